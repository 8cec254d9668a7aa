// The launcher's process chain: its own folder, and the two updaters started one after the other
// by explicit path. Threads: the caller's; it blocks while a child runs.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "updaters/TarnwickCore.h"

extern char** environ;

namespace zq::updaters::tarnwick {

std::optional<std::string> OwnFolder(const char* exeLink) {
  if (exeLink == nullptr) return std::nullopt;
  std::vector<char> buffer(PATH_MAX);
  const ssize_t length = readlink(exeLink, buffer.data(), buffer.size());
  // A result that fills the buffer may have been cut.
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::nullopt;
  const std::string path(buffer.data(), static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return path.substr(0, slash + 1);
}

bool RunAndWait(const std::string& path) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The child inherits no descriptor of the launcher beyond the standard three.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string argument0 = path;
  char* argv[] = {argument0.data(), nullptr};
  pid_t child = 0;
  // posix_spawn, not posix_spawnp: the explicit path, no search, no shell.
  const int started = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

ChainResult RunUpdaterChain(const std::optional<std::string>& folder) {
  if (!folder || folder->empty()) return ChainResult::NoOwnFolder;
  std::string base = *folder;
  if (base.back() != '/') base += '/';
  if (!RunAndWait(base + kUnitUpdaterFile)) return ChainResult::FirstNotStarted;
  if (!RunAndWait(base + kBoardUpdaterFile)) return ChainResult::SecondNotStarted;
  return ChainResult::BothRan;
}

}  // namespace zq::updaters::tarnwick
