// The single-instance guard: flock on a lock file and a local socket for raise requests.
// Threads: the program's main thread.
#include "updaters/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zq::updaters {

namespace {

constexpr char kRaiseRequest[] = "raise\n";

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(std::string name, std::string folder)
    : name_(std::move(name)), folder_(std::move(folder)) {
  if (folder_.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    folder_ = runtime != nullptr && *runtime != '\0' ? runtime : std::filesystem::temp_directory_path(error).string();
    if (folder_.empty()) folder_ = "/tmp";
  }
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(SocketPath().c_str());
  }
  if (lockFd_ >= 0) ::close(lockFd_);  // closing frees the lock
}

std::string SingleInstanceGuard::LockPath() const {
  return folder_ + "/" + name_ + "-" + std::to_string(::getuid()) + ".lock";
}

std::string SingleInstanceGuard::SocketPath() const {
  return folder_ + "/" + name_ + "-" + std::to_string(::getuid()) + ".sock";
}

bool SingleInstanceGuard::Acquire() {
  if (lockFd_ >= 0) return true;
  const int fd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd_ = fd;
  // A socket left by a copy that was killed is stale: the lock proves nobody listens on it.
  const std::string socketPath = SocketPath();
  ::unlink(socketPath.c_str());
  sockaddr_un address{};
  if (!FillAddress(socketPath, address)) return true;
  const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd < 0) return true;
  if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listenFd, 4) != 0) {
    ::close(listenFd);
    return true;  // still the only copy; it just cannot be raised
  }
  ::chmod(socketPath.c_str(), 0600);
  listenFd_ = listenFd;
  return true;
}

bool SingleInstanceGuard::AskFirstToRaise() const {
  sockaddr_un address{};
  if (!FillAddress(SocketPath(), address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    sent = ::send(fd, kRaiseRequest, sizeof(kRaiseRequest) - 1, MSG_NOSIGNAL) ==
           static_cast<ssize_t>(sizeof(kRaiseRequest) - 1);
  }
  ::close(fd);
  return sent;
}

bool SingleInstanceGuard::TakeRaiseRequests() {
  if (listenFd_ < 0) return false;
  bool any = false;
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    // Only the same user's copies may raise the window; what they send is read and dropped:
    // a raise is the only request.
    ucred peer{};
    socklen_t peerSize = sizeof(peer);
    const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == ::getuid();
    char buffer[16];
    ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    ::close(fd);
    any = any || sameUser;
  }
  return any;
}

}  // namespace zq::updaters
