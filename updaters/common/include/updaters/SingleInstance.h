#pragma once
// SingleInstanceGuard: one running copy of an updater per user. The first copy holds an flock on
// "<folder>/<name>-<uid>.lock" (freed by the system when the process ends, however it ends) and
// listens on the local socket "<folder>/<name>-<uid>.sock"; a later copy fails to lock, asks the
// first through the socket to raise its window, and ends. The folder is $XDG_RUNTIME_DIR, else
// the temporary folder.
//
// Threads: one thread (the program's main thread).
#include <string>

namespace zq::updaters {

class SingleInstanceGuard {
 public:
  // folder "" picks the default folder.
  explicit SingleInstanceGuard(std::string name, std::string folder = "");
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when this copy is now the only one (it holds the lock and listens).
  bool Acquire();
  // From a later copy: asks the first to raise its window; true when the request was delivered.
  bool AskFirstToRaise() const;
  // The listening socket (non-blocking; -1 before Acquire), for a toolkit's socket watcher.
  int ListenFd() const { return listenFd_; }
  // Takes every waiting raise request; true when there was at least one.
  bool TakeRaiseRequests();

  std::string LockPath() const;
  std::string SocketPath() const;

 private:
  std::string name_;
  std::string folder_;
  int lockFd_ = -1;
  int listenFd_ = -1;
};

}  // namespace zq::updaters
