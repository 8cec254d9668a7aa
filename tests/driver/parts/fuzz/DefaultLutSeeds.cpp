// Writes seed files for the default-LUT fuzz target into the folder argv[1]: short valid files of
// both readers' forms, written as the readers expect them.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string folder = std::string(argv[1]) + "/";
  {
    std::ofstream out(folder + "lut14.txt");
    for (int i = 0; i < 64; ++i) out << i << ' ' << i * 4 << ' ' << i * 4 << ' ' << i * 4 << ' ' << i * 3 << '\n';
  }
  {
    std::ofstream out(folder + "lut12_crlf.txt");
    for (int i = 0; i < 32; ++i) out << i << ' ' << i << '\t' << i << ' ' << i << ' ' << i << "\r\n";
  }
  {
    std::ofstream out(folder + "short_line.txt");
    out << "0 1 2 3\n4 5 6 7 8\n";
  }
  return 0;
}
