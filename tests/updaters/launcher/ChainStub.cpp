// A stand-in for an updater that the launcher's chain tests start under the updaters' file names.
// It appends "start <name> argc=<n> argv0=<argv[0]> args=<...> cwd=<dir> fds=<descriptors above 2
// it was given>" and, after a short
// while, "end <name>" to the file ZQ_CHAIN_LOG names (so the launcher's environment reaches it).
// ZQ_CHAIN_ACTION_<name> = "exit3" ends it with code 3, "kill" kills it before "end".
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void Append(const std::string& line) {
  const char* log = std::getenv("ZQ_CHAIN_LOG");
  if (log == nullptr) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

// Descriptors above the standard three that the process holds (the listing's own excepted).
int InheritedDescriptors() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(listing)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(listing)) ++count;
  }
  closedir(listing);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  const std::string name = slash != nullptr ? slash + 1 : argv[0];
  std::string arguments;
  for (int i = 1; i < argc; ++i) arguments += std::string(i > 1 ? " " : "") + argv[i];
  char cwd[4096] = {};
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  Append("start " + name + " argc=" + std::to_string(argc) + " argv0=" + argv[0] + " args=" + arguments +
         " cwd=" + cwd + " fds=" + std::to_string(InheritedDescriptors()));
  // Long enough that a launcher which did not wait would start the next program meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const char* action = std::getenv(("ZQ_CHAIN_ACTION_" + name).c_str());
  const std::string what = action != nullptr ? action : "";
  if (what == "kill") raise(SIGKILL);
  Append("end " + name);
  return what == "exit3" ? 3 : 0;
}
