#pragma once
// Objects shared between processes: named events (POSIX named semaphores) that another process
// can signal, a named process-shared mutex, and named shared memory (POSIX shared memory) for
// counters that all processes loading a library see.
//
// Names are used as "/" + name, with every character other than letters, digits, '.', '_' and
// '-' turned into '_'. The names live until unlinked (or the machine restarts), as the objects
// would not vanish with the last process otherwise being able to signal them.
//
// Threads: LocalEvent, Lock, Unlock, Data and the static members may be called from any thread.
// Open and Close of a CrossProcessEvent may be too; those of a CrossProcessMutex or SharedMemory
// belong to the owner, while no other thread uses that object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Event.h"
#include "platform/Export.h"

namespace zq::platform {

// A named event that any process may signal. Inside this process it is seen as a local
// auto-reset Event (usable with WaitForAny), fed by a watcher thread while the object lives.
class ZQ_EXPORT CrossProcessEvent {
 public:
  CrossProcessEvent();
  ~CrossProcessEvent();
  CrossProcessEvent(const CrossProcessEvent&) = delete;
  CrossProcessEvent& operator=(const CrossProcessEvent&) = delete;

  // Opens (creating when absent) the event of that name. False on failure.
  bool Open(const std::string& name);
  void Close();
  Event& LocalEvent();

  // Signals the named event from any process, without keeping it open. False when no process
  // has created it. A signal that is already pending is not counted twice.
  static bool Signal(const std::string& name);
  // Removes the name (tests); objects already open keep working.
  static void Unlink(const std::string& name);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A mutex shared by all processes that open the same name. Not recursive: a second Lock from the
// owner waits like any other. A process that dies holding it leaves it locked.
class ZQ_EXPORT CrossProcessMutex {
 public:
  CrossProcessMutex();
  ~CrossProcessMutex();
  CrossProcessMutex(const CrossProcessMutex&) = delete;
  CrossProcessMutex& operator=(const CrossProcessMutex&) = delete;

  // Opens (creating unlocked when absent) the mutex of that name. False on failure.
  bool Open(const std::string& name);
  void Close();
  // True when acquired within timeoutMs of real time (0 tries once; kInfinite waits for ever).
  bool Lock(uint32_t timeoutMs = kInfinite);
  void Unlock();
  // Removes the name (tests); objects already open keep working.
  static void Unlink(const std::string& name);

 private:
  void* semaphore_ = nullptr;
};

// A named block of shared memory, zero-filled when first created.
class ZQ_EXPORT SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens or creates the block; created tells which. False on failure.
  bool Open(const std::string& name, size_t size, bool* created = nullptr);
  void Close();
  void* Data() const { return data_; }
  size_t Size() const { return size_; }
  // Removes the name (tests); processes that have it open keep their mapping.
  static void Unlink(const std::string& name);

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace zq::platform
