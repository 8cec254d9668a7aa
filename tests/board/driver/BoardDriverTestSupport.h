#pragma once
// Shared pieces of the real-board tests: a recorder of callback calls that tests can wait on, the
// replacement kernel driver, little-endian decoding of the requests it received, and access to
// the operating-system version the framework recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "board/VrelCore.h"
#include "boarddriver/ReplacementBoardDriver.h"
#include "platform/SystemInfo.h"
#include "platform/Thread.h"

namespace zq::board::test {

struct CallbackCall {
  int32_t message;
  uint64_t wParam;
  int64_t lParam;
  void* p1;
  void* p2;
  void* userData;
  uint32_t threadId;
};

// Every call of the recording callback, in order; tests wait for a number of calls.
class CallbackRecorder {
 public:
  static CallbackRecorder& Instance() {
    static CallbackRecorder recorder;
    return recorder;
  }
  static tagVRELRESULT Callback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                void* userData) {
    Instance().Add({message, wParam, lParam, p1, p2, userData, zq::platform::CurrentThreadId()});
    return VREL_OK;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  void Add(const CallbackCall& call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    }
    changed_.notify_all();
  }
  std::vector<CallbackCall> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<int32_t> Messages() {
    std::vector<int32_t> messages;
    for (const CallbackCall& call : Calls()) messages.push_back(call.message);
    return messages;
  }
  // Waits (real time) until at least count calls were recorded.
  bool WaitFor(size_t count, int timeoutMs = 5000) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return calls_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CallbackCall> calls_;
};

// Opens board index 0 in mode and sends its callbacks, with the board as user data, to the
// cleared recorder. Call it through ASSERT_NO_FATAL_FAILURE.
template <typename Board>
void OpenWithRecorder(Board& board, int32_t mode) {
  CallbackRecorder::Instance().Clear();
  int32_t index = 0;
  ASSERT_EQ(board.Initialize(mode, &index), VREL_OK);
  board.RegisterCallback(&CallbackRecorder::Callback, &board);
}

// Reads little-endian values out of a request's input.
inline uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  if (bytes.size() >= offset + 4) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}
inline uint16_t U16(const std::vector<uint8_t>& bytes, size_t offset) {
  uint16_t value = 0;
  if (bytes.size() >= offset + 2) std::memcpy(&value, bytes.data() + offset, 2);
  return value;
}
inline uint64_t U64(const std::vector<uint8_t>& bytes, size_t offset) {
  uint64_t value = 0;
  if (bytes.size() >= offset + 8) std::memcpy(&value, bytes.data() + offset, 8);
  return value;
}

// Sets the operating-system version that the framework uses to choose device paths (the one it
// records at its first construction in the process, and the platform's answer).
struct OsVersionAccess : CVrelCore {
  static void Set(const zq::platform::OsVersion& version) {
    zq::platform::SetOsVersionForTests(version);
    m_stOSVerInfo = version;
  }
  static void Restore() {
    zq::platform::ResetOsVersionForTests();
    m_stOSVerInfo = zq::platform::GetOsVersion();
  }
};

}  // namespace zq::board::test
