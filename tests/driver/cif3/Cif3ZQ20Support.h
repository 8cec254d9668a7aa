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
class ZQ20ModelTest : public bringup::SimulatorTest {
 protected:
  static int32_t MakeBuffer(IQelIPBuffer** buffer) {
    buffers_.push_back(std::make_unique<FakeIPBuffer>());
    *buffer = buffers_.back().get();
    return S_OK;
  }
  void SetUp() override {
    SimulatorTest::SetUp();
    buffers_.clear();
    previous_ = CCameraZQCIF3::SetIPBufferFactoryForTests(&MakeBuffer);
    board_ = new ZQ20Board(&fate_);
    board_->SetStatus(kHeadOn | CCameraZQ20::kColorReadyMask);
    slot_ = std::make_unique<bringup::BoardSlot>(board_);
    camera_ = std::make_unique<OpenZQ20>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1) << Pair().first;
    board_->notify = camera_.get();
    board_->switchNotify = camera_.get();
    ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
    camera_->SetState(kCamStateIdle);
  }
  void TearDown() override {
    camera_.reset();
    slot_.reset();
    CCameraZQCIF3::SetIPBufferFactoryForTests(previous_);
    buffers_.clear();
    SimulatorTest::TearDown();
  }
  std::pair<int, int> Pair() { return SimulatorTest::Pair(camera_.get()); }
  CCameraZQ20Sub* Channel(int32_t key) { return camera_->Channel(key); }
  void InitDefaults() { ASSERT_EQ(camera_->InitDefaultZQ(), 1) << Pair().first << "," << Pair().second; }

  inline static std::vector<std::unique_ptr<FakeIPBuffer>> buffers_;
  CCameraZQCIF3::IPBufferFactory previous_ = nullptr;
  BoardFate fate_;
  ZQ20Board* board_ = nullptr;
  std::unique_ptr<bringup::BoardSlot> slot_;
  std::unique_ptr<OpenZQ20> camera_;
  bringup::ReportLog log_;
};

// A ZQ20 on the board simulator with its CIF3 extension, through the function interface.
class ZQ20SimulatorTest : public bringup::SimulatorTest {
 protected:
  std::string Model() const override { return "ZQ20"; }
  static int32_t MakeBuffer(IQelIPBuffer** buffer) {
    buffers_.push_back(std::make_unique<FakeIPBuffer>());
    *buffer = buffers_.back().get();
    return S_OK;
  }
  void SetUp() override {
    SimulatorTest::SetUp();
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    CModuleLoader::SetFolderForTests(ZQ_MODULE_FOLDER_CIF3_FIXTURE_MODULES);
    buffers_.clear();
    previous_ = CCameraZQCIF3::SetIPBufferFactoryForTests(&MakeBuffer);
    handle_ = CAM_CreateCameraEx("ZQ20:1", 1);
    ASSERT_NE(handle_, nullptr);
    camera_ = static_cast<CCameraZQ20*>(static_cast<CCameraCore*>(handle_));
    ASSERT_EQ(CAM_RegisterCallbackEx(handle_, &bringup::ReportLog::Callback, &log_), 1);
  }
  void TearDown() override {
    if (handle_ != nullptr) CAM_DeleteCameraEx(handle_, 1);
    handle_ = nullptr;
    SimulatorTest::TearDown();
    CCameraZQCIF3::SetIPBufferFactoryForTests(previous_);
    CModuleLoader::SetFolderForTests("");
    buffers_.clear();
  }
  // defaults 1: the model's defaults are applied before callback 0.
  void Init(intptr_t defaults) {
    ASSERT_EQ(CAM_InitCameraEx(handle_, 0, reinterpret_cast<void*>(defaults)), 1) << Error();
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(log_.Of(kCAM_CALLBACK_INIT_COMPLETE).front().error, kCAM_NO_ERROR);
  }
  int Error() { return camera_->ErrorCode(); }
  // A sensor switch polls for the head's answer every ms milliseconds (a second by default).
  void SetSwitchPollMs(int ms) {
    WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:" + Model() +
             "\n[DEBUG]\nWaitTimeForCCDChange=" + std::to_string(ms) + "\n");
  }

  inline static std::vector<std::unique_ptr<FakeIPBuffer>> buffers_;
  CCameraZQCIF3::IPBufferFactory previous_ = nullptr;
  void* handle_ = nullptr;
  CCameraZQ20* camera_ = nullptr;
  bringup::ReportLog log_;
};

}  // namespace zq::driver::cif3test
