#pragma once
// Shared pieces of the board simulator tests: a fixture that gives each test its own current
// directory and its own Veltrane.ini and random-trigger event, a simulator that opens its
// protected parts to the tests, and a recorder of board callbacks that tests can wait on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/CameraBoardZQSimulator.h"
#include "board/VeltraneIni.h"
#include "platform/Clock.h"
#include "platform/CrossProcess.h"
#include "platform/Event.h"
#include "platform/Ini.h"
#include "platform/Thread.h"
#include "testsupport/TempDir.h"

namespace zq::board::simtest {

constexpr int kWaitMs = 10000;  // generous real-time bound for things that happen "soon"

// Polls condition (real time) until it holds or kWaitMs pass.
inline bool Eventually(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct CallbackCall {
  int32_t message;
  void* p2;
  uint32_t threadId;
};

// Every call of the recording callback, in order.
class CallbackRecorder {
 public:
  static CallbackRecorder& Instance() {
    static CallbackRecorder recorder;
    return recorder;
  }
  static tagVRELRESULT Callback(tagVREL_MESSAGE message, uint64_t, int64_t, void*, void* p2, void*) {
    Instance().Add({message, p2, zq::platform::CurrentThreadId()});
    return VREL_OK;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
  }
  void Add(const CallbackCall& call) {
    {
      std::lock_guard lock(m_mutex);
      m_calls.push_back(call);
    }
    m_changed.notify_all();
  }
  std::vector<CallbackCall> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  std::vector<int32_t> Messages() {
    std::vector<int32_t> messages;
    for (const CallbackCall& call : Calls()) messages.push_back(call.message);
    return messages;
  }
  // Waits (real time) until at least count calls were recorded.
  bool WaitFor(size_t count, int timeoutMs = kWaitMs) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_calls.size() >= count; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<CallbackCall> m_calls;
};

// The simulator with its protected parts open to the tests. Its link echo-back step can be held
// on a gate, so a test can act while an echo-back waits.
class TestSimulator : public CCameraBoardZQSimulator {
 public:
  TestSimulator() = default;
  ~TestSimulator() override { StopThreads(); }

  void WaitLnkEchoBackTimer(uint32_t milliseconds) const override {
    m_echoSteps.fetch_add(1);
    m_echoStepMs.store(milliseconds);
    if (m_holdEchoBack.load()) {
      m_echoEntered.Set();
      m_echoRelease.Wait(zq::platform::kInfinite);
    }
  }

  static CSimulatorRegisterMap& Registers() { return g_clPCIRegister; }
  static std::atomic<uint16_t>& NotifyCode() { return g_nNotifyCode; }
  static std::atomic<int32_t>& UpdateMode() { return g_bUpdateMode; }
  static std::atomic<int32_t>& ShotGate() { return g_bShotGate; }
  static std::atomic<uint32_t>& FrameMarker() { return g_dwFrameMarker; }

  using CCameraBoardZQSimulator::m_bCancelEchoBack;
  using CCameraBoardZQSimulator::m_bLnkNotifyOff;
  using CCameraBoardZQSimulator::m_bPartTransferDone;
  using CCameraBoardZQSimulator::m_bStopCapture;
  using CCameraBoardZQSimulator::m_bTriggerCapture;
  using CCameraBoardZQSimulator::m_dwCPURomAddress;
  using CCameraBoardZQSimulator::m_dwEchoBackThreadId;
  using CCameraBoardZQSimulator::m_dwFlashAddress;
  using CCameraBoardZQSimulator::m_dwMessageThreadId;
  using CCameraBoardZQSimulator::m_dwRandomTriggerInputs;
  using CCameraBoardZQSimulator::m_dwRandomTriggerThreadId;
  using CCameraBoardZQSimulator::m_lStartCount;
  using CCameraBoardZQSimulator::m_nCaptureMode;
  using CCameraBoardZQSimulator::m_nLiveFrameNumber;
  using CCameraBoardZQSimulator::m_nTestPath;
  using CCameraBoardZQSimulator::m_pFrameBuffer;
  using CCameraBoardZQSimulator::m_pLut;
  using CCameraBoardZQSimulator::m_pLutBoosted;
  using CCameraBoardZQSimulator::m_pLutRaw;
  using CCameraBoardZQSimulator::PostToEchoBackThread;
  using CCameraBoardZQSimulator::PostToMessageThread;
  // Capture and frame flow.
  using CCameraBoardZQSimulator::CaptureLiveFrame;
  using CCameraBoardZQSimulator::CapturePassTail;
  using CCameraBoardZQSimulator::CaptureStill;
  using CCameraBoardZQSimulator::GetCaptureTransNum;
  using CCameraBoardZQSimulator::GetLiveImageSize;
  using CCameraBoardZQSimulator::GetPreCaptureTransNum;
  using CCameraBoardZQSimulator::GetStillImageSize;
  using CCameraBoardZQSimulator::m_bEffectStageEnabled;
  using CCameraBoardZQSimulator::m_dwCapturesTaken;
  using CCameraBoardZQSimulator::m_dwTransferBytes;
  using CCameraBoardZQSimulator::WaitSIAPartTransferComplete;
  // Frame processing and evaluation values.
  using CCameraBoardZQSimulator::CalcAEValue;
  using CCameraBoardZQSimulator::CalcBBValue;
  using CCameraBoardZQSimulator::CalcFCSValue;
  using CCameraBoardZQSimulator::CalcWBValue;
  using CCameraBoardZQSimulator::GetBlackBalance;
  using CCameraBoardZQSimulator::GetNoiseReduction;
  using CCameraBoardZQSimulator::GetSharpness;
  using CCameraBoardZQSimulator::GetWhiteBalance;
  using CCameraBoardZQSimulator::GetZoom;
  using CCameraBoardZQSimulator::MaxRGB;
  using CCameraBoardZQSimulator::Overlay19bitFrameMarker;
  using CCameraBoardZQSimulator::WriteFrameHeaderFooter;
  using CCameraBoardZQSimulator::ZQ_Filter;
  using CCameraBoardZQSimulator::ZQEeffect;
  using CCameraBoardZQSimulator::ZQLVFormat;
  using CCameraBoardZQSimulator::ZQSIAFormat;
  // Firmware update.
  using CCameraBoardZQSimulator::m_dwHeadDelays;
  using CCameraBoardZQSimulator::m_dwPrepareTime;
  using CCameraBoardZQSimulator::m_dwResentTime;
  using CCameraBoardZQSimulator::m_dwWrittenTime;
  using CCameraBoardZQSimulator::ROMUpdate;

  // The ZQ20's sensor switch without its message thread.
  void SetBoardKindForTests(int32_t kind) { std::atomic_ref<int32_t>(m_nBoardKind).store(kind); }

  static std::atomic<uint32_t>& FrameCounter() { return g_dwFrameCounter; }
  static std::atomic<int32_t>& WriteErrorCount() { return g_nWriteErrorCount; }
  static std::atomic<int32_t>& CheckSumErrorCount() { return g_nCheckSumErrorCount; }
  // Captures started and not yet begun, plus those begun (the capture thread moves starts from
  // one count to the other).
  uint32_t StartsSeen() const { return static_cast<uint32_t>(m_lStartCount.load()) + m_dwCapturesTaken.load(); }

  mutable std::atomic<uint32_t> m_echoSteps{0};
  mutable std::atomic<uint32_t> m_echoStepMs{0};
  std::atomic<bool> m_holdEchoBack{false};
  mutable zq::platform::Event m_echoEntered{false, false};
  mutable zq::platform::Event m_echoRelease{true, false};
};

// A register's bytes as the map holds them (empty when absent; see Present).
inline std::vector<uint8_t> Register(uint16_t code) {
  std::vector<uint8_t> bytes;
  TestSimulator::Registers().Find(code, &bytes);
  return bytes;
}
inline bool Present(uint16_t code) { return TestSimulator::Registers().Find(code, nullptr); }
inline void SetRegister(uint16_t code, const std::vector<uint8_t>& bytes) {
  TestSimulator::Registers().Store(code, bytes.data(), bytes.size());
}
inline std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Each test: its own current directory (jig and memory files), its own Veltrane.ini, its own
// random-trigger event name and a fresh process-wide simulator state.
class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ini = m_dir.File("Veltrane.ini");
    zq::board::testing::SetVeltraneIniPath(m_ini);
    m_eventName = "ZQRandomTriggerInputEvent-test-" + std::to_string(getpid());
    CCameraBoardZQSimulator::SetRandomTriggerEventNameForTests(m_eventName);
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    CallbackRecorder::Instance().Clear();
    // These tests hold the simulator to the board library's own head; the CIF3 extension has
    // tests of its own.
    SetKey("CIF3Extension", "0");
  }
  void TearDown() override {
    zq::platform::CrossProcessEvent::Unlink(m_eventName);
    CCameraBoardZQSimulator::SetRandomTriggerEventNameForTests("");
    zq::board::testing::SetVeltraneIniPath("");
  }

  void SetKey(const char* key, const char* value) {
    ASSERT_TRUE(zq::platform::WritePrivateProfileString("Simulator", key, value, m_ini.c_str()));
  }
  std::string Key(const char* key, const char* missing = "<missing>") {
    return zq::platform::ReadIniString(m_ini, "Simulator", key, missing);
  }

  // A simulator for the model, initialised, with the recording callback registered.
  std::unique_ptr<TestSimulator> Start(const char* board = "ZQ10") {
    if (board != nullptr) SetKey("Board", board);
    auto simulator = std::make_unique<TestSimulator>();
    EXPECT_EQ(simulator->Initialize(0, nullptr), VREL_OK);
    EXPECT_EQ(simulator->RegisterCallback(&CallbackRecorder::Callback, nullptr), VREL_OK);
    return simulator;
  }

  zq::test::ScopedTempDir m_dir;
  std::string m_ini;
  std::string m_eventName;
};

}  // namespace zq::board::simtest
