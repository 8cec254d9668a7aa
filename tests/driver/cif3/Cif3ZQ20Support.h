#pragma once
// Shared pieces of the ZQ20 tests: the camera with its protected members open, a scripted ZQ20
// head (display areas of both sensors, the sensor switch answered with the ready bits and the
// initialisation-complete event, temperatures), a fixture making the camera on that head, and a
// fixture making it on the board simulator through the function interface.
//
// Threads: the test's thread plays the application (and, where a test says so, the board event
// thread); the camera's task thread handles the switch's initialisation-complete event.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cif3LiveSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "board/HeadProtocol.h"
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "driver/CamApi.h"
#include "driver/CamError.h"
#include "services/ModuleLoader.h"

namespace zq::driver::cif3test {

class OpenZQ20 : public CCameraZQ20 {
 public:
  using CCameraZQ20::CCameraZQ20;
  using CCameraZQ20::m_channels;
  using CCameraZQ20::m_colorMode;
  using CCameraZQ20::m_extendImageProcessor;
  using CCameraZQ20::m_frameBuffers;
  using CCameraZQ20::m_imageInfoV2;
  using CCameraZQ20::m_lvImageType;
  using CCameraZQ20::m_lvMutex;
  using CCameraZQ20::m_lvStartStamp;
  using CCameraZQ20::m_lvState;
  using CCameraZQ20::m_pVideoRecorder;
  using CCameraZQ20::m_sensorSwitching;
  using CCameraZQ20::m_siaPhase;
  using CCameraZQ20::m_siaSingleType;
  using CCameraZQ20::m_swTriggerRequest;
  using CCameraZQ20::m_swTriggerShot;
  using CCameraZQ20::m_timeoutMs;
  ~OpenZQ20() override { this->Exit(); }
};

// The display areas the scripted head answers: the full read-outs with a margin of 8 samples,
// the trimmed ones centred in them, the pixel-shift regions three times rectangles 0 and 4.
constexpr tagCAM_ZQ_DISP_AREA kZQ20DisplayArea = {{
    {8, 8, 1360, 1024},
    {4, 4, 680, 512},
    {2, 2, 340, 256},
    {24, 24, 4080, 3072},
    {80, 64, 1216, 912},
    {40, 32, 608, 456},
    {20, 16, 304, 228},
    {240, 192, 3648, 2736},
}};

// Parameter 96 (44 words) and 167 (24 words) laid out from a display area.
inline std::vector<uint16_t> ColorDisplayAreaWords(const tagCAM_ZQ_DISP_AREA& area) {
  std::vector<uint16_t> words(CCameraZQ20Sub::kDispAreaBytesColor / 2, 0);
  auto put = [&](size_t at, const tagCAM_ZQ_DISP_RECT& r) {
    words[at] = static_cast<uint16_t>(r.x);
    words[at + 1] = static_cast<uint16_t>(r.y);
    words[at + 2] = static_cast<uint16_t>(r.width);
    words[at + 3] = static_cast<uint16_t>(r.height);
  };
  for (size_t i = 0; i < 4; ++i) put(i * 4, area.rect[i]);
  for (size_t i = 0; i < 4; ++i) put(24 + i * 4, area.rect[4 + i]);
  return words;
}
inline std::vector<uint16_t> MonoDisplayAreaWords(const tagCAM_ZQ_DISP_AREA& area) {
  std::vector<uint16_t> words(CCameraZQ20Sub::kDispAreaBytesMono / 2, 0);
  const int rects[] = {0, 1, 2, 4, 5, 6};
  for (size_t i = 0; i < 6; ++i) {
    const tagCAM_ZQ_DISP_RECT& r = area.rect[rects[i]];
    words[i * 4] = static_cast<uint16_t>(r.x);
    words[i * 4 + 1] = static_cast<uint16_t>(r.y);
    words[i * 4 + 2] = static_cast<uint16_t>(r.width);
    words[i * 4 + 3] = static_cast<uint16_t>(r.height);
  }
  return words;
}

// The scripted ZQ20 head. Instruction 55 (monochrome) and 53 (colour) set the target sensor's
// ready bits and raise the initialisation-complete event, unless switchAnswers is false (a head
// that never answers). Temperatures answer their parameters' words.
class ZQ20Board : public StillBoard {
 public:
  explicit ZQ20Board(BoardFate* fate) : StillBoard(fate) {
    SetReadWords(E_PRMID_DISPLAY_AREA, ColorDisplayAreaWords(kZQ20DisplayArea));
    SetReadWords(E_PRMID_MONO_DISPLAY_AREA, MonoDisplayAreaWords(kZQ20DisplayArea));
  }
  // The camera whose initialisation-complete event the switch raises (null: none).
  CCameraZQ20* switchNotify = nullptr;
  std::atomic<bool> switchAnswers{true};
  // Runs on the switch's thread once the switch instruction is sent, before the head answers.
  std::function<void()> onSwitch;

  // Every instruction sent, kept by the test so that it outlives the board (which the camera
  // frees when it is deleted).
  std::shared_ptr<std::vector<int32_t>> journal = std::make_shared<std::vector<int32_t>>();

  // The parameters read, in order.
  std::vector<int32_t> ParamReads() {
    std::lock_guard lock(mutex_);
    return paramReads_;
  }
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t index) override {
    {
      std::lock_guard lock(mutex_);
      paramReads_.push_back(id);
    }
    return StillBoard::GetCameraParam(id, words, bytes, index);
  }
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes) override {
    {
      std::lock_guard lock(mutex_);
      paramReads_.push_back(id);
    }
    return LiveBoard::GetCameraParam(id, words, bytes);  // StillBoard records indexed reads only
  }
  using StillBoard::GetCameraParam;
  // An indexed write the head refuses (parameter, first index; -1: none).
  std::atomic<int32_t> refusedParam{-1};
  std::atomic<int32_t> refusedIndex{-1};
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t first) override {
    if (id == refusedParam.load() && first == refusedIndex.load()) return VREL_FAILED;
    return LockedBoard::SetCameraParam(id, words, bytes, first);
  }
  using StillBoard::SetCameraParam;

  tagVRELRESULT InstructCamera(tagE_INSID id) override {
    {
      std::lock_guard lock(mutex_);
      journal->push_back(id);
    }
    const tagVRELRESULT result = StillBoard::InstructCamera(id);
    if (result != VREL_OK || (id != E_INSID_INIT_CAMERA && id != E_INSID_INIT_CAMERA_MONO)) return result;
    if (onSwitch) onSwitch();
    if (!switchAnswers.load() || switchNotify == nullptr) return result;
    const uint16_t ready = id == E_INSID_INIT_CAMERA_MONO ? kHEAD_STATUS_SENSOR2_READY : kHEAD_STATUS_SENSOR_READY;
    SetStatus(static_cast<uint16_t>((Status() & ~(kHEAD_STATUS_SENSOR_READY | kHEAD_STATUS_SENSOR2_READY)) | ready |
                                    kHEAD_STATUS_INIT_BITS));
    // The event's handler runs at once (as the task thread would), so the switch's polls find it.
    switchNotify->meExecInitComplete(0, 0, nullptr);
    return result;
  }

 private:
  std::vector<int32_t> paramReads_;
};

// A ZQ20 made on the scripted head (fake work buffers), the colour sensor ready, state 4, with
// a callback registered. InitDefaults() runs the model's defaults.
class ZQ20ModelTest : public ScriptedCameraTest<ZQ20Board, OpenZQ20> {
 protected:
  uint16_t HeadStatus() const override { return kHeadOn | CCameraZQ20::kColorReadyMask; }
  void SetUp() override {
    ScriptedCameraTest::SetUp();
    if (HasFatalFailure()) return;
    board_->switchNotify = camera_.get();
    Ready();
  }
  CCameraZQ20Sub* Channel(int32_t key) { return camera_->Channel(key); }
  void InitDefaults() { ASSERT_EQ(camera_->InitDefaultZQ(), 1) << Pair().first << "," << Pair().second; }
};

// A ZQ20 on the board simulator with its CIF3 extension, through the function interface.
class ZQ20SimulatorTest : public SimulatorCameraTest<CCameraZQ20> {
 protected:
  std::string Model() const override { return "ZQ20"; }
  // A sensor switch polls for the head's answer every ms milliseconds (a second by default).
  void SetSwitchPollMs(int ms) {
    WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:" + Model() +
             "\n[DEBUG]\nWaitTimeForCCDChange=" + std::to_string(ms) + "\n");
  }
};

}  // namespace zq::driver::cif3test
