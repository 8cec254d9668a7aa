// Cross-process events and mutexes over POSIX named semaphores, and POSIX shared memory.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/CrossProcess.h"

namespace zq::platform {

namespace {

// "/" + the name made safe for the POSIX name space; "" when there is no name. Long names are
// shortened with a hash, keeping well under the limit of named semaphores.
std::string PosixName(const std::string& name) {
  // Every caller turns the empty result into a failure: Open and Signal return false, and Unlink
  // does nothing.
  if (name.empty()) return {};
  std::string safe = "/";
  for (const char c : name) {
    // Only ASCII letters, digits, '.', '_' and '-' are kept, and every other byte becomes '_',
    // including any further '/'. So "Global\a b" maps to "/Global_a_b", and "a b" and "a_b" name
    // the same object.
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    safe += keep ? c : '_';
  }
  constexpr size_t kMaxLength = 200;
  // Over 200 characters, the name is cut to 183 and then gets "_" plus 16 hex digits of the hash
  // of the original name, 17 characters in all, so the result is exactly 200 long.
  if (safe.size() > kMaxLength) {
    char hash[20];
    std::snprintf(hash, sizeof hash, "_%016zx", std::hash<std::string>{}(name));
    safe.resize(kMaxLength - std::char_traits<char>::length(hash));
    safe += hash;
  }
  return safe;
}

// Returns the absolute CLOCK_MONOTONIC time that is timeoutMs from now, as sem_clockwait expects.
// Both nanosecond parts are below 1e9, so one carry is enough. Example: now 5 s 900000000 ns plus
// 250 ms gives 1150000000 ns, which becomes 6 s 150000000 ns.
timespec MonotonicDeadline(uint32_t timeoutMs) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  return deadline;
}

// How long the watcher sleeps between looks at its stop flag; bounds the time Close takes.
constexpr uint32_t kWatchSliceMs = 20;

}  // namespace

// ---------------------------------------------------------------------------------------------

struct CrossProcessEvent::Impl {
  Event local{false, false};
  std::mutex mutex;  // Open and Close
  sem_t* semaphore = nullptr;
  std::thread watcher;
  std::atomic<bool> stop{false};

  // Turns each post to the named semaphore into a Set of the local event.
  void Watch() {
    // Each successful wait takes one post and sets the local event. A time-out or an interrupted
    // wait just loops, so the stop flag is seen within one slice.
    while (!stop.load(std::memory_order_acquire)) {
      const timespec deadline = MonotonicDeadline(kWatchSliceMs);
      if (sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline) == 0) local.Set();
    }
  }

  // The caller holds mutex. The watcher is stopped and joined before sem_close, so it never waits
  // on a closed semaphore. The local event is left as it is.
  void CloseLocked() {
    if (semaphore == nullptr) return;
    stop.store(true, std::memory_order_release);
    if (watcher.joinable()) watcher.join();
    sem_close(semaphore);
    semaphore = nullptr;
  }
};

CrossProcessEvent::CrossProcessEvent() : impl_(std::make_unique<Impl>()) {}

CrossProcessEvent::~CrossProcessEvent() { Close(); }

bool CrossProcessEvent::Open(const std::string& name) {
  // The name is checked only after closing, so a failed Open always leaves the object closed.
  const std::string posixName = PosixName(name);
  std::lock_guard lock(impl_->mutex);
  impl_->CloseLocked();
  if (posixName.empty()) return false;
  // With O_CREAT and a count of 0, this creates the semaphore, or joins it if another process made
  // it first; an existing count is kept.
  sem_t* semaphore = sem_open(posixName.c_str(), O_CREAT, 0666, 0);
  if (semaphore == SEM_FAILED) return false;
  impl_->semaphore = semaphore;
  impl_->stop.store(false, std::memory_order_release);
  try {
    // The thread holds a raw Impl pointer. This is sound because the destructor's Close joins it
    // before impl_ is destroyed.
    impl_->watcher = std::thread([impl = impl_.get()] { impl->Watch(); });
  } catch (...) {
    sem_close(semaphore);
    impl_->semaphore = nullptr;
    return false;
  }
  return true;
}

void CrossProcessEvent::Close() {
  std::lock_guard lock(impl_->mutex);
  impl_->CloseLocked();
}

Event& CrossProcessEvent::LocalEvent() { return impl_->local; }

bool CrossProcessEvent::Signal(const std::string& name) {
  const std::string posixName = PosixName(name);
  if (posixName.empty()) return false;
  // There is no O_CREAT here, so signalling fails until some process has opened the name.
  sem_t* semaphore = sem_open(posixName.c_str(), 0);
  if (semaphore == SEM_FAILED) return false;
  // An event is set or not: a pending signal is not counted again.
  int value = 0;
  bool ok = sem_getvalue(semaphore, &value) == 0;
  if (ok && value == 0) ok = sem_post(semaphore) == 0;
  sem_close(semaphore);
  return ok;
}

void CrossProcessEvent::Unlink(const std::string& name) {
  const std::string posixName = PosixName(name);
  // Removes only the name. Handles already open stay usable, and a later Open creates a new
  // semaphore.
  if (!posixName.empty()) sem_unlink(posixName.c_str());
}

// ---------------------------------------------------------------------------------------------

CrossProcessMutex::CrossProcessMutex() = default;

CrossProcessMutex::~CrossProcessMutex() { Close(); }

bool CrossProcessMutex::Open(const std::string& name) {
  Close();
  const std::string posixName = PosixName(name);
  if (posixName.empty()) return false;
  // A count of 1 makes the first Lock succeed. The count has no owner, so each Unlock must match a
  // successful Lock.
  sem_t* semaphore = sem_open(posixName.c_str(), O_CREAT, 0666, 1);
  if (semaphore == SEM_FAILED) return false;
  semaphore_ = semaphore;
  return true;
}

void CrossProcessMutex::Close() {
  if (semaphore_ != nullptr) {
    sem_close(static_cast<sem_t*>(semaphore_));
    semaphore_ = nullptr;
  }
}

bool CrossProcessMutex::Lock(uint32_t timeoutMs) {
  auto* semaphore = static_cast<sem_t*>(semaphore_);
  if (semaphore == nullptr) return false;
  // 0 tries once without blocking. kInfinite blocks and retries after signals. Any other value
  // uses a deadline fixed once, so retrying after EINTR does not lengthen the wait. A time-out
  // returns false.
  if (timeoutMs == 0) return sem_trywait(semaphore) == 0;
  if (timeoutMs == kInfinite) {
    while (sem_wait(semaphore) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  const timespec deadline = MonotonicDeadline(timeoutMs);
  while (sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void CrossProcessMutex::Unlock() {
  if (semaphore_ != nullptr) sem_post(static_cast<sem_t*>(semaphore_));
}

void CrossProcessMutex::Unlink(const std::string& name) {
  const std::string posixName = PosixName(name);
  if (!posixName.empty()) sem_unlink(posixName.c_str());
}

// ---------------------------------------------------------------------------------------------

SharedMemory::~SharedMemory() { Close(); }

bool SharedMemory::Open(const std::string& name, size_t size, bool* created) {
  Close();
  if (created != nullptr) *created = false;
  const std::string posixName = PosixName(name);
  if (posixName.empty() || size == 0) return false;
  bool isNew = true;
  // O_EXCL tells this call whether it created the block; on EEXIST the block is opened without
  // creating it.
  int fd = shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    isNew = false;
    fd = shm_open(posixName.c_str(), O_RDWR | O_CLOEXEC, 0);
  }
  if (fd < 0) return false;
  // Growing fills with zeros. An opener may come between the creator's shm_open and its
  // ftruncate, so whoever finds the block short grows it; nobody shrinks it.
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (ok && static_cast<size_t>(st.st_size) < size) ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
  void* data = ok ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  // The mapping stays valid after the descriptor is closed. Only the first size bytes are mapped,
  // even when the block is larger.
  close(fd);
  if (data == MAP_FAILED) {
    // A block this call created is unlinked on failure, so the next opener starts fresh.
    if (isNew) shm_unlink(posixName.c_str());
    return false;
  }
  data_ = data;
  size_ = size;
  if (created != nullptr) *created = isNew;
  return true;
}

void SharedMemory::Close() {
  if (data_ != nullptr) {
    // Unmaps only. The named block persists until Unlink.
    munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }
}

void SharedMemory::Unlink(const std::string& name) {
  const std::string posixName = PosixName(name);
  if (!posixName.empty()) shm_unlink(posixName.c_str());
}

}  // namespace zq::platform
