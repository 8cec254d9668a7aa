/*
 * Checks named objects that several processes share: an event that one process signals and another
 * watches through a local Event, a mutex that shuts out other openers, and shared memory mapped by
 * name. Each cross-process test forks a Child before the parent opens anything. The parent then
 * releases the child through a pipe with Go() and collects its exit code with Wait(), so the
 * child's result becomes a test assertion. Names carry the process id. Each test unlinks its names
 * at the end because a name outlives the objects that opened it.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/CrossProcess.h"
#include "platform/Event.h"

namespace zq::platform {
namespace {

// Names unique to this test process, so parallel tests never share an object.
std::string UniqueName(const char* what) { return std::string("zqtest-") + what + "-" + std::to_string(getpid()); }

// A child process that runs body once the parent calls Go(), and exits with its result.
// Forking before the parent opens anything keeps the child free of the parent's threads.
class Child {
 public:
  // When pipe fails, pid_ stays -1 and Started() reports false. When fork fails, pid_ is -1 and
  // the gate's write end is left for the destructor to close.
  explicit Child(const std::function<int()>& body) {
    if (pipe(gate_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(gate_[1]);
      char go = 0;
      // read returns 0 when the parent drops the write end without calling Go(). A test that gives
      // up early therefore leaves a child that exits with 99 instead of running body.
      const bool released = read(gate_[0], &go, 1) == 1;
      // _exit skips the exit handlers and static destructors inherited from the parent, including
      // the test framework's, so the child reports only through its exit code.
      _exit(released ? body() : 99);
    }
    close(gate_[0]);
  }
  ~Child() {
    // Closing the write end before waitpid is what lets a child that was never released see end of
    // file and exit. In the other order waitpid would block forever.
    if (gate_[1] >= 0) close(gate_[1]);
    if (pid_ > 0 && !waited_) waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }
  void Go() {
    const char go = 1;
    EXPECT_EQ(write(gate_[1], &go, 1), 1);
  }
  // The child's exit code, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    waited_ = waitpid(pid_, &status, 0) == pid_;
    // A child killed by a signal, or a failed waitpid, gives -1. No body returns -1, so it fails
    // any EXPECT_EQ against 0.
    return waited_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Both ends start at -1 so the destructor can tell an unopened pipe from an open one.
  int gate_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool waited_ = false;
};

TEST(CrossProcessEvent, ASignalFromAnotherProcessSetsTheLocalEventOnce) {
  const std::string name = UniqueName("event") + "/odd\\name";  // made safe for the name space
  // The child signals only after Go(), so the parent's Open below has already created the object
  // by then. Signalling a name nobody opened fails, as the next test shows.
  Child child([&name] { return CrossProcessEvent::Signal(name) ? 0 : 1; });
  ASSERT_TRUE(child.Started());

  CrossProcessEvent event;
  ASSERT_TRUE(event.Open(name));
  EXPECT_FALSE(event.LocalEvent().Wait(0));
  child.Go();
  Event other(false, false);
  Event* events[] = {&other, &event.LocalEvent()};
  // Index 1 is the cross-process event's local event. The unrelated other event checks that
  // WaitForAny reports which one fired; the child gets up to 10 seconds.
  EXPECT_EQ(WaitForAny(events, 2, 10000), 1u);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(event.LocalEvent().Wait(0)) << "auto-reset: the wait consumed the one signal";
  event.Close();
  CrossProcessEvent::Unlink(name);
}

TEST(CrossProcessEvent, ASignalWhileNobodyWatchesWaitsForTheNextOpen) {
  const std::string name = UniqueName("pending");
  EXPECT_FALSE(CrossProcessEvent::Signal(name)) << "nobody created it yet";
  CrossProcessEvent event;
  ASSERT_TRUE(event.Open(name));
  event.Close();
  // After Close the name still exists, so Signal succeeds and the signal is kept until an opener
  // takes it.
  ASSERT_TRUE(CrossProcessEvent::Signal(name));
  EXPECT_FALSE(event.LocalEvent().Wait(50)) << "a closed event no longer watches";
  ASSERT_TRUE(event.Open(name));
  // Reopening picks up the signal that was left pending while nobody watched.
  EXPECT_TRUE(event.LocalEvent().Wait(10000));
  CrossProcessEvent::Unlink(name);
  // Unlink removes the name itself, so signalling fails as it did before the first Open.
  EXPECT_FALSE(CrossProcessEvent::Signal(name));
}

TEST(CrossProcessEvent, BadNamesFailCleanly) {
  CrossProcessEvent event;
  EXPECT_FALSE(event.Open(""));
  EXPECT_FALSE(CrossProcessEvent::Signal(""));
  event.Close();
  // After a failed Open and a Close, the local event still exists and stays unsignaled.
  EXPECT_FALSE(event.LocalEvent().Wait(0));
}

TEST(CrossProcessMutex, ExcludesOtherOpenersAndTimesOut) {
  const std::string name = UniqueName("mutex") + std::string(300, 'x');  // longer than the system allows
  CrossProcessMutex first, second, unopened;
  // Open succeeds even though the name is over 300 characters long, and both handles reach one
  // mutex.
  ASSERT_TRUE(first.Open(name));
  ASSERT_TRUE(second.Open(name));
  EXPECT_FALSE(unopened.Lock(0));
  EXPECT_FALSE(unopened.Open(""));

  ASSERT_TRUE(first.Lock());
  // first holds the lock, so second cannot take it, and Lock(0) returns at once.
  EXPECT_FALSE(second.Lock(0));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.Lock(40));
  const auto waited = std::chrono::steady_clock::now() - start;
  // The 40 ms timeout must really be waited. The 35 ms floor allows for clock granularity, and 5 s
  // catches a wait that never times out.
  EXPECT_GE(waited, std::chrono::milliseconds(35));
  EXPECT_LT(waited, std::chrono::seconds(5));
  first.Unlock();
  EXPECT_TRUE(second.Lock(1000));
  // Ownership has moved to second, so now first is the one shut out.
  EXPECT_FALSE(first.Lock(0));
  second.Unlock();
  CrossProcessMutex::Unlink(name);
}

TEST(CrossProcessMutex, GuardsASharedCounterAcrossProcesses) {
  const std::string mutexName = UniqueName("counter-mutex");
  const std::string memoryName = UniqueName("counter-memory");
  constexpr int kProcesses = 3;
  constexpr int kRounds = 1000;
  // A read, a yield and a write: without the mutex, increments get lost.
  auto work = [&]() -> int {
    CrossProcessMutex mutex;
    SharedMemory memory;
    // Each worker opens both objects itself, after the fork. Whoever opens the memory first
    // creates it, and it starts zero-filled.
    if (!mutex.Open(mutexName) || !memory.Open(memoryName, sizeof(int64_t))) return 2;
    // volatile keeps each read and write a real memory access, so the compiler cannot merge them
    // across the yield.
    volatile int64_t* counter = static_cast<int64_t*>(memory.Data());
    for (int i = 0; i < kRounds; ++i) {
      if (!mutex.Lock(10000)) return 3;
      const int64_t value = *counter;
      // Yielding on every 8th round, between the read and the write, widens the window in which
      // another process could slip in.
      if (i % 8 == 0) sched_yield();
      *counter = value + 1;
      mutex.Unlock();
    }
    return 0;
  };
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(std::make_unique<Child>(work));
    ASSERT_TRUE(children.back()->Started());
  }
  for (auto& child : children) child->Go();
  // The parent works as a fourth process while the three children run.
  EXPECT_EQ(work(), 0);
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0);

  SharedMemory memory;
  bool created = true;
  ASSERT_TRUE(memory.Open(memoryName, sizeof(int64_t), &created));
  // The name persists after every worker's SharedMemory is gone, so this open attaches instead of
  // creating.
  EXPECT_FALSE(created);
  // 4 workers times 1000 rounds gives 4000. Any lost increment leaves less.
  EXPECT_EQ(*static_cast<int64_t*>(memory.Data()), int64_t{kProcesses + 1} * kRounds);
  CrossProcessMutex::Unlink(mutexName);
  SharedMemory::Unlink(memoryName);
}

TEST(SharedMemory, CreatedZeroFilledAndSharedByName) {
  const std::string name = UniqueName("memory");
  // 4196 bytes is not a whole number of 4096-byte pages, so the checks reach a partial last page.
  constexpr size_t kSize = 4096 + 100;
  Child child([&name] {
    SharedMemory memory;
    bool created = true;
    // The parent opens first, before Go(), so the child must attach to an existing object. created
    // being true would mean the child made its own.
    if (!memory.Open(name, kSize, &created) || created) return 1;
    std::memset(memory.Data(), 0x5A, kSize);
    return 0;
  });
  ASSERT_TRUE(child.Started());

  SharedMemory first;
  bool created = false;
  ASSERT_TRUE(first.Open(name, kSize, &created));
  EXPECT_TRUE(created);
  EXPECT_EQ(first.Size(), kSize);
  const auto* bytes = static_cast<const unsigned char*>(first.Data());
  // A newly created object reads as zeros across its whole size.
  for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;

  SharedMemory second;
  ASSERT_TRUE(second.Open(name, kSize, &created));
  EXPECT_FALSE(created);
  static_cast<unsigned char*>(second.Data())[7] = 42;
  // Two mappings in one process share the same bytes.
  EXPECT_EQ(bytes[7], 42);

  child.Go();
  ASSERT_EQ(child.Wait(), 0);
  // The child's fill shows through the parent's mapping. This includes the tail byte 4195 and byte
  // 7, whose 42 is overwritten.
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(bytes[kSize - 1], 0x5A);

  // Once unlinked, the name starts afresh; the old mappings stay usable.
  SharedMemory::Unlink(name);
  SharedMemory fresh;
  ASSERT_TRUE(fresh.Open(name, kSize, &created));
  EXPECT_TRUE(created);
  EXPECT_EQ(static_cast<const unsigned char*>(fresh.Data())[0], 0);
  EXPECT_EQ(bytes[0], 0x5A);
  SharedMemory::Unlink(name);
}

TEST(SharedMemory, BadArgumentsFailCleanly) {
  SharedMemory memory;
  bool created = true;
  EXPECT_FALSE(memory.Open("", 16, &created));
  // A failed Open still sets created to false rather than leaving the caller's true.
  EXPECT_FALSE(created);
  EXPECT_FALSE(memory.Open(UniqueName("empty"), 0));
  // A failed Open leaves the object empty, and Close on it has no effect.
  EXPECT_EQ(memory.Data(), nullptr);
  EXPECT_EQ(memory.Size(), 0u);
  memory.Close();
}

}  // namespace
}  // namespace zq::platform
