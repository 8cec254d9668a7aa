// Writes the seeds of the ini-reader fuzz target into the folder given as argument: files made by
// the platform's own ini writer (a simulator configuration, a jig-like file with many sections, a
// file with a deleted key and section, values with quotes, blanks and numbers), a file whose
// last value is followed by stray carriage returns, and a file whose lines hold NUL bytes.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "platform/Ini.h"

namespace zp = zq::platform;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string work = zq::fuzz::ScratchFolder();
  int seeds = 0;
  auto keep = [&](const std::string& path) { return zq::fuzz::WriteSeed(folder, seeds++, Contents(path)); };

  const std::string config = work + "Veltrane.ini";
  bool ok = zp::WriteIniString(config, "VirtualCamera", "Board", "ZQ10:1");
  ok = ok && zp::WriteIniString(config, "Simulator", "Board", "0");
  ok = ok && zp::WriteIniString(config, "Simulator", "LiveImage", "\"C:\\images\\live.bmp\"");
  ok = ok && zp::WriteIniString(config, "Simulator", "ROM Status", "Auto");
  ok = ok && zp::WriteIniString(config, "Simulator", "ShutterCount", "0x7FFFFFFF");
  ok = ok && zp::WriteIniString(config, "Debug", "ImageInfoLog", "-1");
  ok = ok && keep(config);

  const std::string jig = work + "Jig.ini";
  ok = ok && zp::WriteIniString(jig, "PixelDefectCnt", "brightccdCnt", "3");
  for (int n = 1; n <= 3 && ok; ++n) {
    const std::string section = "PixelDefect_" + std::to_string(n);
    ok = zp::WriteIniString(jig, section, "XPosition", std::to_string(100 * n)) &&
         zp::WriteIniString(jig, section, "YPosition", std::to_string(4095 - n)) &&
         zp::WriteIniString(jig, section, "T0", "1");
  }
  ok = ok && keep(jig);

  const std::string edited = work + "Edited.ini";
  ok = ok && zp::WriteIniString(edited, "A", "one", "  'quoted'  ");
  ok = ok && zp::WriteIniString(edited, "B", "two", "2");
  ok = ok && zp::WriteIniString(edited, "a", "Three", "");
  ok = ok && zp::WritePrivateProfileString("B", "two", nullptr, edited.c_str()) != 0;
  ok = ok && zp::WriteIniString(edited, "C", "four", "= 4 =");
  ok = ok && zp::WritePrivateProfileString("C", nullptr, nullptr, edited.c_str()) != 0;
  ok = ok && keep(edited);

  // A value followed by carriage returns and no line feed at the end of the file.
  ok = ok && zq::fuzz::WriteSeed(folder, seeds++, "[S]\none=q\r\r");

  // Lines holding NUL bytes (a key line with a '[' after its first NUL, lines of NULs and tabs,
  // and names cut by a bracket), as a damaged jig file may hold them.
  const char nulLines[] =
      "[PixelDefectCnt]\nbrightccdCnt[Virtua[\x0e\0e3\0[\0=iPxl\n\nDef\0\0\0\t\0\0\0\0\0\0\0\n"
      "lCabmereca]\nrt_1]";
  ok = ok && zq::fuzz::WriteSeed(folder, seeds++, std::string(nulLines, sizeof nulLines - 1));
  return ok ? 0 : 1;
}
