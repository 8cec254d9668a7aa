#pragma once
// The argument sweep over the CAM_ interface: every export that addresses a camera, called with
// the values a careless application passes (call modes 0, 1 and 2, each pointer null in turn,
// each number at the edges of its documented range, ArgumentRanges.h, or else of its type), on a
// simulated ZQ10. Each call must return; a refused call must leave an error pair and every setting
// as it was; a value outside its documented range must be refused.
//
// Threads: the test's thread makes every call; a watchdog thread ends the program with the name
// of a call that does not return in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "ArgumentRanges.h"
#include "driver/CamApi.h"
#include "driver/CameraOperations.h"

namespace zq::driver::sweep {

// Memory every valid pointer of a call points into: large enough for any record, table or text
// the interface fills, and starting with pointers into itself for the parameters that take an
// array of pointers (look-up tables, buffer lists).
class Scratch {
 public:
  static constexpr size_t kBytes = 32u << 20;
  static constexpr size_t kPointerArea = 4096;
  Scratch() : bytes_(kBytes) { Reset(); }
  void Reset() {
    std::memset(bytes_.data(), 0, bytes_.size());
    auto** pointers = reinterpret_cast<uint8_t**>(bytes_.data());
    for (size_t i = 0; i < kPointerArea / sizeof(uint8_t*); ++i)
      pointers[i] = bytes_.data() + (1u << 20) * (1 + i % 16);
  }
  uint8_t* At(size_t index) { return bytes_.data() + (index == 0 ? 0 : kPointerArea * index); }

 private:
  std::vector<uint8_t> bytes_;
};

// Ends the program when one call takes longer than the limit: a hang shows as a failed test
// that names the call.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { Run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Enter(const std::string& what) {
    std::lock_guard lock(mutex_);
    what_ = what;
    since_ = std::chrono::steady_clock::now();
    busy_ = true;
    changed_.notify_all();
  }
  void Leave() {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      changed_.wait_for(lock, std::chrono::milliseconds(200));
      if (busy_ && std::chrono::steady_clock::now() - since_ > limit_) {
        std::fprintf(stderr, "call did not return within %lld s: %s\n", static_cast<long long>(limit_.count()),
                     what_.c_str());
        std::abort();
      }
    }
  }
  std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string what_;
  std::chrono::steady_clock::time_point since_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// One call of an export with chosen arguments.
struct Variant {
  std::string label;
  std::function<int(void*)> call;
  bool valid;                 // all arguments as a careful caller passes them (nothing null, no edge value)
  bool outsideRange = false;  // one number lies outside every documented interval of its argument
};

// What the sweep knows of an export.
struct Export {
  std::string name;
  bool hasMode;  // its first argument after the handle is the call mode
  bool getter;   // reads settings only, every argument after the mode an output pointer
  std::function<std::vector<Variant>(Scratch&)> variants;
  std::function<std::vector<uint8_t>(void*, Scratch&)> read;  // getters: result and outputs
  std::vector<bool> numeric;  // per argument after the handle: a number or an enumeration
};

// Every export that addresses a camera: the operation table's, and those that shape their
// arguments on the way. Built in SweepExports.cpp: its call adapters are one template
// instantiation per export, compiled once for the whole suite.
std::vector<Export> AllExports();

// Exports whose valid calls change the camera for good, or start or stop something that runs on
// (their sweep takes a fresh camera of its own each), and those that replace what the sweep
// relies on (its callback, the reports it counts, the time-out).
inline const std::set<std::string>& LastingExports() {
  static const std::set<std::string> names = {
      "CAM_InitCameraEx",
      "CAM_RegisterCallbackEx",
      "CAM_OnRegisteredCallbackEx",
      "CAM_SetTimeoutEx",
      "CAM_SetSerialNumberEx",
      "CAM_SetPowerStateEx",
      "CAM_EST_UpdateEx",
      "CAM_EST_SetEepromDataEx",
      "CAM_EST_SetEepromDataAllEx",
      "CAM_EST_SetMemoryDataEx",
      "CAM_EST_SetCameraDebugRegEx",
      "CAM_EST_SetCameraRegisterEx",
      "CAM_EST_SetAFEData",
      "CAM_EST_SetAFEData2",
      "CAM_EST_SetInstructCamera",
      "CAM_EST_SetCameraEx",
      "CAM_EST_SetCameraEx2",
      "CAM_LV_StartMovieEx",
      "CAM_LV_StopMovieEx",
      "CAM_LV_ContinueMovieEx",
      "CAM_REC_StartRecordEx",
      "CAM_REC_StopRecordEx",
      "CAM_REC_ContinueRecordEx",
      "CAM_REC_FlushBufferEx",
      "CAM_REC_SetWorkBuffer",
      "CAM_SIA_CaptureEx",
      "CAM_SIA_StopEx",
      "CAM_SIA_ContinueCaptureEx",
      "CAM_SIA_StartRandomTriggerCapture",
      "CAM_SIA_ContinueRandomTriggerCapture",
      "CAM_SIA_StopRandomTriggerCapture",
      "CAM_SIA_StartSWTrigger",
      "CAM_SIA_StopSWTrigger",
      "CAM_SIA_AttachWorkBuffer",
      "CAM_SIA_DetachWorkBuffer",
      "CAM_LNK_OpenEx",
      "CAM_LNK_Open",
      "CAM_LNK_Close",
      "CAM_LNK_Send",
      "CAM_WB_CalibrateBalanceEx",
      "CAM_BB_CalibrateBalanceEx",
      "CAM_FCS_StartEx",
      "CAM_FCS_StopEx",
      "CAM_EST_CreateBlackShadingCorrectionData",
      "CAM_EST_CreateWhiteShadingCorrectionData",
      "CAM_EST_ApplyShadingCorrectionData",
      "CAM_SetDetectAndSetPixelDefectsDone",
      "CAM_WB_SetGainOtwbEx",
      "CAM_AE_StopOneTimeEx",
      "CAM_EXP_SetModeEx",
  };
  return names;
}

}  // namespace zq::driver::sweep
