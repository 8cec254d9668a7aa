/*
 * Helpers for a recording's output file: FullOutputPath checks the name, CreateTemporaryBeside
 * opens a new file under a random suffix, WriteAllAt fills it, and ReplaceWithTemporary renames it
 * over the final name. Errors come back as errno values.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/Path.h"
#include "services/VideoCoder.h"

namespace zq::services {

std::string FullOutputPath(const char* name) {
  if (name == nullptr || name[0] == '\0') return {};
  std::string full = zq::platform::AbsolutePath(name);
  // The limit counts the terminator, so a path of exactly kVideoPathChars characters is rejected.
  if (full.empty() || full.size() >= kVideoPathChars) return {};
  return full;
}

int CreateTemporaryBeside(const std::string& finalPath, std::string* tempPath) {
  // The random part keeps two writers (or two processes) from meeting on one name.
  thread_local std::mt19937_64 random{std::random_device{}()};
  // With O_EXCL, a taken name fails with EEXIST. Only that error leads to another try, up to 16
  // names, after which EEXIST is reported.
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".~%08x", static_cast<unsigned>(random()));
    std::string candidate = finalPath + suffix;
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *tempPath = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int ReplaceWithTemporary(const std::string& tempPath, const std::string& finalPath) {
  return std::rename(tempPath.c_str(), finalPath.c_str()) == 0 ? 0 : LastErrorOrIo();
}

int WriteAllAt(int fd, const void* data, uint64_t bytes, uint64_t offset) {
  const auto* from = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    // pwrite may write only part of the bytes, so the loop advances by what was written; an
    // interrupted call is retried.
    const ssize_t written = ::pwrite(fd, from, bytes, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastErrorOrIo();
    }
    if (written == 0) return EIO;
    from += written;
    bytes -= static_cast<uint64_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return 0;
}

int LastErrorOrIo() { return errno != 0 ? errno : EIO; }

}  // namespace zq::services
