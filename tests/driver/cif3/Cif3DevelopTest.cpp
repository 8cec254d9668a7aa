// Host development of ZQ13 raw stills and the still copy, on the scripted board with the
// raw-processing manager bound to the fixture modules: the progress plan, the single and
// pixel-shift developments (shift bits, accumulation, trimming, raw copies, module failures,
// cancel, the head-data hand-over), USERo on every path, the copy rectangle, the turn, the capture
// size, the still information and the plug-in record; whole pixel-shift captures that end in a
// development (the cycles of shift mode 3, a refused shift type, an undeveloped combined copy) and
// a stop during a development.
//
// Threads: the test's thread plays the board event thread; the fixture modules run on it. The
// stop test adds a board thread and a stopping thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "../rawproc/fixtures/FixtureState.h"
#include "Cif3LiveSupport.h"
#include "SyntheticRaw.h"
#include "cif3/StillDevelopCopy.h"
#include "platform/Clock.h"
#include "driver/CamError.h"
#include "driver/ImageInfo2.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ImageProcessor.h"
#include "services/ModuleLoader.h"
#include "services/Plugin.h"
#include "services/RawProcMgr.h"

namespace zq::driver::cif3test {
namespace {

constexpr uint32_t kUSERoWord = 108;
constexpr uint32_t kUSERoBit = 0x10000;
constexpr int32_t kRawBinnedType = 32;  // 844 x 624 raw samples
constexpr int32_t kBinnedWidth = 800;   // output area of the binned raw frame
constexpr int32_t kBinnedHeight = 600;

// The scripted head with the board's USERo register word.
class DevelopBoard : public StillBoard {
 public:
  using StillBoard::StillBoard;
  tagVRELRESULT ReadRegister(tagVREL_SPACE space, uint32_t offset, uint32_t count, uint32_t* values) override {
    std::lock_guard lock(mutex_);
    if (space == 2 && offset == kUSERoWord && count == 1 && values != nullptr) *values = userWord_;
    return VREL_OK;
  }
  tagVRELRESULT WriteRegister(tagVREL_SPACE space, uint32_t offset, uint32_t count, uint32_t* values) override {
    if (space == 2 && offset == kUSERoWord && count == 1 && values != nullptr) {
      std::lock_guard lock(mutex_);
      userWord_ = *values;
      userHistory_.push_back((*values & kUSERoBit) != 0);
      return VREL_OK;
    }
    return StillBoard::WriteRegister(space, offset, count, values);
  }
  // The USERo levels written so far (true: high).
  std::vector<bool> USERoHistory() {
    std::lock_guard lock(mutex_);
    return userHistory_;
  }

 private:
  uint32_t userWord_ = 0x5;  // other bits must survive
  std::vector<bool> userHistory_;
};

// The ZQ13 with its still settings and the steps the tests choose open.
class DevelopZQ13 : public OpenZQ13 {
 public:
  using OpenZQ13::m_bleachMode;
  using OpenZQ13::m_headDataBlock;
  using OpenZQ13::m_siaAccumulateMode;
  using OpenZQ13::m_siaAccumulateTimes;
  using OpenZQ13::m_siaHeight;
  using OpenZQ13::m_siaShiftBits;
  using OpenZQ13::m_siaShotCounter;
  using OpenZQ13::m_siaTrimming;
  using OpenZQ13::m_siaTrimmingRegion;
  using OpenZQ13::m_siaWidth;
  using OpenZQ13::OpenZQ13;
  // -1 keeps the camera's own answer.
  int halation = -1;
  int noiseReduction = -1;
  int GetNoiseReductionFlags(int* h, int* n) override {
    OpenZQ13::GetNoiseReductionFlags(h, n);
    if (halation >= 0 && h != nullptr) *h = halation;
    if (noiseReduction >= 0 && n != nullptr) *n = noiseReduction;
    return 1;
  }
  // A thread that sets watchLock is seen once it asks for the still-image mutex.
  inline static thread_local bool watchLock = false;
  std::atomic<int> watchedAtLock{0};
  int ExclusiveSIAStart() override {
    if (watchLock) watchedAtLock.store(1);
    return OpenZQ13::ExclusiveSIAStart();
  }
};

class Cif3DevelopTest : public bringup::SimulatorTest {
 protected:
  static int32_t MakeBuffer(IQelIPBuffer** buffer) {
    buffers_.push_back(std::make_unique<FakeIPBuffer>());
    *buffer = buffers_.back().get();
    return S_OK;
  }
  void SetUp() override {
    SimulatorTest::SetUp();
    rawfixture::ResetControls();
    CModuleLoader::SetFolderForTests(ZQ_MODULE_FOLDER_CIF3_FIXTURE_MODULES);
    buffers_.clear();
    previous_ = CCameraZQCIF3::SetIPBufferFactoryForTests(&MakeBuffer);
    board_ = new DevelopBoard(&fate_);
    board_->SetStatus(kHeadOn);
    slot_ = std::make_unique<bringup::BoardSlot>(board_);
    camera_ = std::make_unique<DevelopZQ13>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    board_->notify = camera_.get();
    camera_->SetState(kCamStateIdle);
    ASSERT_NE(camera_->RawProcManager(), nullptr);
    ASSERT_EQ(camera_->RawProcManager()->Initialize(), 1);
    camera_->m_siaBytesAChannel = 2;
    camera_->m_siaShiftBits = 4;
  }
  void TearDown() override {
    camera_.reset();
    slot_.reset();
    CCameraZQCIF3::SetIPBufferFactoryForTests(previous_);
    CModuleLoader::SetFolderForTests("");
    buffers_.clear();
    for (const char* module : {"Tindrel", "Keddrin", "Pavvick", "Nostrid"}) {
      EXPECT_EQ(rawfixture::ControlOf(module).liveObjects.load(), 0) << module << " objects left alive";
    }
    SimulatorTest::TearDown();
  }

  // A binned raw shot in the receive buffer, as a single capture leaves it.
  void PutBinnedShot() {
    SyntheticRawSpec spec;
    spec.width = 844;
    spec.height = 624;
    spec.outputArea = {13, 14, kBinnedWidth, kBinnedHeight};
    const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
    ASSERT_EQ(block.size(), camera_->GetSIAPacketSize(static_cast<tagE_IMAGETYPE>(kRawBinnedType)));
    std::memcpy(camera_->m_frameBuffers[0].data(), block.data(), block.size());
    camera_->m_siaSingleType.store(kRawBinnedType);
  }
  // Four small shots in the manager's container (shift mode 2).
  void AddShots(int count, uint16_t width = 16, uint16_t height = 12) {
    for (int i = 0; i < count; ++i) {
      SyntheticRawSpec spec;
      spec.width = width;
      spec.height = height;
      spec.outputArea = {0, 0, width, height};
      const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
      shots_.push_back(block);
      ASSERT_EQ(camera_->RawProcManager()->AddRawImage(block.data(), block.size()), 1);
    }
  }
  // The capture buffer of width x height pixels of `bytes` bytes, handed to the camera.
  std::vector<uint8_t>& Target(int32_t width, int32_t height, size_t bytes, uint8_t fill = 0) {
    capture_.assign(static_cast<size_t>(width) * height * bytes, fill);
    camera_->SetSIACaptureTargetForTests(capture_.data(), width, height);
    return capture_;
  }
  static uint16_t Sample48(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y, int c) {
    uint16_t value = 0;
    std::memcpy(&value, image.data() + ((static_cast<size_t>(y) * width + x) * 3 + c) * 2, 2);
    return value;
  }
  std::pair<int, int> Pair() { return SimulatorTest::Pair(camera_.get()); }
  // Calls of a fixture module that begin with prefix.
  static std::vector<std::string> CallsStartingWith(const std::string& module, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : rawfixture::Calls(module)) {
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
  }
  // Board message 2: the head exposed a shot, the driver arms its transfer.
  void Exposed() { camera_->CameraBoardCallback(VRELMSG_SINGLE_EXPOSURE_DONE, 0, 0, nullptr, nullptr, nullptr); }
  // A binned raw shot (844 x 624, output area `area`) where the transfer was armed, completed on
  // this thread as the board event thread; fill != 0 sets every sample to fill.
  void DeliverRaw(std::array<uint16_t, 4> area, uint16_t fill = 0) {
    SyntheticRawSpec spec;
    spec.width = 844;
    spec.height = 624;
    spec.outputArea = area;
    std::vector<uint8_t> block = WriteSyntheticRaw(spec);
    if (fill != 0) {
      for (size_t at = CCameraZQCIF3::kHeaderBytes; at + 1 < CCameraZQCIF3::kHeaderBytes + 844u * 624u * 2u; at += 2) {
        std::memcpy(block.data() + at, &fill, 2);
      }
    }
    auto* armed = static_cast<uint8_t*>(board_->LastArmed());
    ASSERT_NE(armed, nullptr);
    ASSERT_EQ(block.size(), board_->LastPacket());
    std::memcpy(armed, block.data(), block.size());
    shots_.push_back(std::move(block));
    camera_->ExecReadDataComplete(0, 0, nullptr, nullptr, nullptr);
  }
  int Count(int32_t instruction) {
    const std::vector<int32_t> all = board_->Instructions();
    return static_cast<int>(std::count(all.begin(), all.end(), instruction));
  }
  // A pixel-shift capture of binned raw shots (they keep the series light) into capture_.
  void StartShiftCapture(int32_t shift, int32_t ccd, size_t captureBytes) {
    ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
    camera_->m_siaShiftMode = shift;
    camera_->m_siaCcdType = ccd;
    capture_.assign(captureBytes, 0);
    ASSERT_EQ(camera_->CaptureSIA(0, capture_.data()), 1) << Pair().first;
    camera_->m_siaShiftType.store(kRawBinnedType);
  }
  bool USERoHigh() {
    const std::vector<bool> history = board_->USERoHistory();
    return !history.empty() && history.back();
  }

  inline static std::vector<std::unique_ptr<FakeIPBuffer>> buffers_;
  CCameraZQCIF3::IPBufferFactory previous_ = nullptr;
  bringup::ReportLog log_;
  bringup::BoardFate fate_;
  DevelopBoard* board_ = nullptr;
  std::unique_ptr<bringup::BoardSlot> slot_;
  std::unique_ptr<DevelopZQ13> camera_;
  std::vector<uint8_t> capture_;
  std::vector<std::vector<uint8_t>> shots_;
};

// --- Progress plan -----------------------------------------------------------------------------

TEST_F(Cif3DevelopTest, ProgressPlanCountsShotsBleachHalationAndNoiseReduction) {
  struct Case {
    int32_t shift;
    int32_t bleach;
    int halation;
    int noiseReduction;
    uint32_t steps;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 2},  {0, 1, 0, 0, 2}, {1, 0, 0, 0, 11}, {1, 1, 0, 0, 12}, {1, 1, 1, 0, 13},
      {1, 1, 1, 1, 14}, {2, 0, 0, 0, 6}, {4, 1, 0, 0, 7},  {3, 0, 0, 1, 39}, {3, 1, 1, 1, 41},
  };
  for (const Case& c : cases) {
    camera_->m_siaShiftMode = c.shift;
    camera_->m_bleachMode = c.bleach;
    camera_->halation = c.halation;
    camera_->noiseReduction = c.noiseReduction;
    EXPECT_EQ(camera_->GetSIADevelopmentSteps(), c.steps) << c.shift << " " << c.bleach;
    camera_->PrepareSIADevelopment();
    // The manager adds its strips of the development buffer to the plan.
    CRawProcMgr* manager = camera_->RawProcManager();
    EXPECT_EQ(manager->GetStepTotal(), c.steps + manager->GetStripCount() - 1u) << c.shift << " " << c.bleach;
    EXPECT_EQ(manager->GetStepsDone(), 0u);
  }
}

TEST_F(Cif3DevelopTest, NoPlanWithoutDevelopmentAndACancelStopsTheRunningDevelopment) {
  camera_->m_siaShiftMode = 1;
  camera_->PrepareSIADevelopment();
  camera_->RawProcManager()->UpdateProgress(1, 1, 1);
  const uint32_t total = camera_->RawProcManager()->GetStepTotal();
  // An 8-bit single shot is not developed: the plan of the series stays.
  camera_->m_siaShiftMode = 0;
  camera_->m_siaBytesAChannel = 1;
  camera_->PrepareSIADevelopment();
  EXPECT_EQ(camera_->RawProcManager()->GetStepTotal(), total);
  EXPECT_EQ(camera_->RawProcManager()->GetStepsDone(), 1u);

  // A stop sets the cancel flag while the development command runs: the development fails at
  // its next progress report, USERo is raised.
  camera_->m_siaBytesAChannel = 2;
  camera_->PrepareSIADevelopment();
  PutBinnedShot();
  Target(kBinnedWidth, kBinnedHeight, 6);
  rawfixture::Control& keddrin = rawfixture::ControlOf("Keddrin");
  keddrin.holdExecute.store(1);
  int developed = -1;
  std::thread board([&] { developed = camera_->DevelopSIASingleImage(); });
  for (int i = 0; i < 10000 && keddrin.inExecute.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  camera_->RawProcManager()->SetCancel(1);
  keddrin.release.store(1);
  board.join();
  EXPECT_EQ(developed, 0);
  EXPECT_TRUE(USERoHigh());
  // The next plan starts afresh.
  keddrin.holdExecute.store(0);
  camera_->PrepareSIADevelopment();
  EXPECT_EQ(camera_->DevelopSIASingleImage(), 1);
}

TEST_F(Cif3DevelopTest, DevelopBufferSizeFollowsShiftModeAndBinning) {
  struct Case {
    int32_t shift;
    int32_t binning;
    uint32_t bytes;
  };
  const Case cases[] = {{0, 0, 4213248},  {0, 1, 1053312},  {0, 2, 0},         {1, 0, 37919232},
                        {2, 0, 12639744}, {4, 0, 12639744}, {3, 0, 113757696}, {5, 0, 0}};
  for (const Case& c : cases) {
    camera_->m_siaShiftMode = c.shift;
    camera_->m_siaBinning = c.binning;
    EXPECT_EQ(camera_->GetSIADevelopBufferSize(), c.bytes) << c.shift << " " << c.binning;
  }
  CCameraZQCIF3 base;
  EXPECT_EQ(base.GetSIADevelopBufferSize(), 0u);
}

// --- Single development ------------------------------------------------------------------------

TEST_F(Cif3DevelopTest, SingleShotIsDevelopedShiftedAndCopiedWithTheShiftBits) {
  camera_->PrepareSIADevelopment();
  PutBinnedShot();
  std::vector<uint8_t>& capture = Target(kBinnedWidth, kBinnedHeight, 6);
  ASSERT_EQ(camera_->DevelopSIASingleImage(), 1);
  // The fixture develops sample (x, y, c) = (31 y + 7 x + 3 c + 1) & 0x3FFF; 16383 lies at (2, 528).
  EXPECT_EQ(rawfixture::DevelopedSample(2, 528, 0, 14), 16383);
  EXPECT_EQ(Sample48(capture, kBinnedWidth, 2, 528, 0), 65520);
  for (const auto& [x, y, c] : {std::tuple{0, 0, 0}, {799, 599, 2}, {400, 300, 1}}) {
    const uint16_t developed = rawfixture::DevelopedSample(x, y, c, 14);
    EXPECT_EQ(Sample48(capture, kBinnedWidth, x, y, c), static_cast<uint16_t>((developed >> 2) << 4)) << x << "," << y;
  }
  // One shot step done, USERo low during the development and high after it, other bits kept.
  // The shot's step and the development's are done.
  EXPECT_EQ(camera_->RawProcManager()->GetStepsDone(), 2u);
  EXPECT_EQ(board_->USERoHistory(), std::vector<bool>({false, true}));
  EXPECT_EQ(CallsStartingWith("Keddrin", "Raw.SetBits"), std::vector<std::string>({"Raw.SetBits(14)"}));
}

TEST_F(Cif3DevelopTest, AccumulatedFramesAddWithSaturation) {
  camera_->m_siaAccumulateMode = 1;
  camera_->m_siaAccumulateTimes = 3;
  PutBinnedShot();
  std::vector<uint8_t>& capture = Target(kBinnedWidth, kBinnedHeight, 6);
  for (int frame = 0; frame < 3; ++frame) {
    camera_->m_siaShotCounter.store(frame);  // the capture counts the accumulated frames
    camera_->PrepareSIADevelopment();
    ASSERT_EQ(camera_->DevelopSIASingleImage(), 1) << frame;
  }
  // 16383 -> 65520 saturates; a small sample adds up three times.
  EXPECT_EQ(Sample48(capture, kBinnedWidth, 2, 528, 0), 65535);
  const uint16_t small = static_cast<uint16_t>((rawfixture::DevelopedSample(1, 0, 0, 14) >> 2) << 4);
  EXPECT_LT(small * 3, 65536);
  EXPECT_EQ(Sample48(capture, kBinnedWidth, 1, 0, 0), small * 3);
}

TEST_F(Cif3DevelopTest, ScalingAndTrimmedCopyReadTheMirroredRectangle) {
  // Destination 1600 x 1200 (the developed 800 x 600 doubled), trimming (10, 20)-(109, 69).
  camera_->m_siaTrimming = 1;
  camera_->m_siaTrimmingRegion = {10, 20, 109, 69};
  int32_t x = -1, y = -1, w = -1, h = -1;
  camera_->SetSIACaptureTargetForTests(nullptr, 1600, 1200);
  ASSERT_EQ(camera_->GetSIACopyRegion(&x, &y, &w, &h), 1);
  tagCAM_RECTANGLE_EX converted{};
  ASSERT_EQ(camera_->m_pCoordinatesConverter->ConvertTrimmingRegion(&camera_->m_siaTrimmingRegion, &converted, 0), 1);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(100, 50));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(converted.left, converted.top));

  // The development copies that rectangle of the scaled image.
  camera_->PrepareSIADevelopment();
  PutBinnedShot();
  capture_.assign(static_cast<size_t>(w) * h * 6, 0);
  camera_->SetSIACaptureTargetForTests(capture_.data(), 1600, 1200);
  ASSERT_EQ(camera_->DevelopSIASingleImage(), 1);
  // Destination pixel (X, Y) of the scaled image comes from developed pixel (X / 2, Y / 2).
  const uint16_t developed = rawfixture::DevelopedSample((x + 3) / 2, (y + 4) / 2, 1, 14);
  EXPECT_EQ(Sample48(capture_, w, 3, 4, 1), static_cast<uint16_t>((developed >> 2) << 4));

  // Orientation 3 (rotated) takes the rectangle mirrored both ways, as the turn follows the copy.
  ASSERT_EQ(camera_->SetIPOrientation(1, kCAM_IP_ORIENTATION_ROTATE180, 0), 1) << Pair().first;
  ASSERT_EQ(camera_->GetSIACopyRegion(&x, &y, &w, &h), 1);
  ASSERT_EQ(camera_->m_pCoordinatesConverter->ConvertTrimmingRegion(&camera_->m_siaTrimmingRegion, &converted, 0), 1);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(1600 - converted.right - 1, 1200 - converted.bottom - 1));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(100, 50));
}

TEST_F(Cif3DevelopTest, CopyRectangleOutsideTheImageIsRefused) {
  camera_->m_siaTrimming = 1;
  camera_->m_siaTrimmingRegion = {0, 0, 99, 99};
  PutBinnedShot();
  // A destination smaller than the trimming rectangle: nothing is read outside the scaled image.
  std::vector<uint8_t>& capture = Target(50, 50, 6, 0xAB);
  camera_->PrepareSIADevelopment();
  EXPECT_EQ(camera_->DevelopSIASingleImage(), 0);
  EXPECT_TRUE(USERoHigh());
  EXPECT_EQ(capture[0], 0xAB);
  // The camera-developed copy refuses it too.
  camera_->m_siaCcdType = 0;
  EXPECT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(1)), 0);
  EXPECT_EQ(capture[0], 0xAB);
}

TEST_F(Cif3DevelopTest, ModuleFailuresFailTheDevelopmentAndRaiseUSERo) {
  const int steps[] = {rawfixture::kSetBits, rawfixture::kExecute, rawfixture::kGetResult};
  for (int step : steps) {
    rawfixture::ResetControls();
    rawfixture::ControlOf("Keddrin").failStep.store(step);
    camera_->PrepareSIADevelopment();
    PutBinnedShot();
    Target(kBinnedWidth, kBinnedHeight, 6);
    EXPECT_EQ(camera_->DevelopSIASingleImage(), 0) << step;
    EXPECT_TRUE(USERoHigh()) << step;
  }
  // Without an image processor no LUT set can be made.
  DevelopZQ13 bare;
  EXPECT_EQ(bare.DevelopSIASingleImage(), 0);
  IQelArray<unsigned short>* luts[4] = {};
  EXPECT_EQ(camera_->CreateIPCommands(&luts[0], &luts[1], nullptr, &luts[3]), 0);
  EXPECT_EQ(luts[0], nullptr);
  ASSERT_EQ(camera_->CreateIPCommands(&luts[0], &luts[1], &luts[2], &luts[3]), 1);
  for (int plane = 0; plane < 3; ++plane) {
    ASSERT_NE(luts[plane], nullptr);
    EXPECT_EQ(luts[plane]->GetCount(), 16384u);
    EXPECT_EQ(std::memcmp(luts[plane]->GetPointer(), camera_->m_pImageProcessor->GetSWDevelopLUT(plane), 16384 * 2), 0);
  }
  EXPECT_EQ(std::memcmp(luts[3]->GetPointer(), camera_->m_pImageProcessor->GetSWDevelopEdgeLUT(), 16384 * 2), 0);
  for (IQelArray<unsigned short>* lut : luts) lut->Release();
}

TEST_F(Cif3DevelopTest, HeadDataGoesToTheDevelopedImageUnlessTheKeyTurnsItOff) {
  // Halation rejection is reached only after the head data was handed to the developed image's
  // parameter object, or the hand-over was skipped. The fixture development gives an image
  // without a parameter object: a hand-over fails the development before the rejection.
  const auto reachedHalation = [] { return !CallsStartingWith("Pavvick", "CreateCmdInstance").empty(); };
  camera_->halation = 1;
  camera_->noiseReduction = 0;
  camera_->m_headDataBlock.reset(new uint16_t[CCameraZQCIF3::kHeadDataWords]());
  PutBinnedShot();
  Target(kBinnedWidth, kBinnedHeight, 6);
  EXPECT_EQ(camera_->ReadDevelopEepromKey(), 1);
  camera_->PrepareSIADevelopment();
  EXPECT_EQ(camera_->DevelopSIASingleImage(), 0);
  EXPECT_FALSE(reachedHalation());
  EXPECT_TRUE(USERoHigh());
  // VeskalNR_EEPROM=0 skips the hand-over.
  WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ10\n[Debug]\nVeskalNR_EEPROM=0\n");
  EXPECT_EQ(camera_->ReadDevelopEepromKey(), 0);
  camera_->PrepareSIADevelopment();
  camera_->DevelopSIASingleImage();
  EXPECT_TRUE(reachedHalation());
  EXPECT_TRUE(USERoHigh());
}

// --- Pixel-shift development -------------------------------------------------------------------

TEST_F(Cif3DevelopTest, RawCombinedTypesCopyTheCombinedImageUnchanged) {
  for (int32_t ccd : {1, 7}) {
    camera_->m_siaShiftMode = 2;
    camera_->m_siaCcdType = ccd;
    camera_->PrepareSIADevelopment();
    AddShots(4);
    // Shift mode 2 stacks shots 0, 1 and 2 as three planes of 16 x 12 samples.
    std::vector<uint8_t>& capture = Target(16, 36, 2);
    ASSERT_EQ(camera_->DevelopSIAShiftImage(), 1) << ccd;
    for (int plane = 0; plane < 3; ++plane) {
      EXPECT_EQ(std::memcmp(capture.data() + plane * 16 * 12 * 2, shots_[plane].data() + 4096, 16 * 12 * 2), 0);
    }
    EXPECT_EQ(camera_->RawProcManager()->GetImageCount(), 0u);
    EXPECT_TRUE(USERoHigh());
    EXPECT_EQ(rawfixture::ControlOf("Keddrin").executes.load(), 0);
    shots_.clear();
  }
  // A destination too small for the combined image is refused, nothing written.
  camera_->PrepareSIADevelopment();
  AddShots(4);
  std::vector<uint8_t>& small = Target(16, 35, 2, 0xCD);
  EXPECT_EQ(camera_->DevelopSIAShiftImage(), 0);
  EXPECT_EQ(small[0], 0xCD);
  EXPECT_TRUE(USERoHigh());
}

TEST_F(Cif3DevelopTest, ShiftSeriesIsCombinedDevelopedOnceAndScaled) {
  struct Case {
    int32_t bytes;
    uint16_t bits;
  };
  const uint32_t region[4] = {2, 1, 8, 6};
  std::memcpy(camera_->m_captureRegions[1], region, sizeof(region));
  for (const Case& c : {Case{2, 14}, Case{1, 8}}) {
    rawfixture::ResetControls();
    camera_->m_siaShiftMode = 2;
    camera_->m_siaCcdType = 0;
    camera_->m_siaBytesAChannel = c.bytes;
    camera_->PrepareSIADevelopment();
    AddShots(4);
    std::vector<uint8_t>& capture = Target(8, 6, c.bytes * 3, 0xEE);
    ASSERT_EQ(camera_->DevelopSIAShiftImage(), 1) << c.bytes;
    EXPECT_EQ(rawfixture::ControlOf("Tindrel").executes.load(), 1);
    EXPECT_EQ(rawfixture::ControlOf("Keddrin").executes.load(), 1);
    EXPECT_EQ(CallsStartingWith("Keddrin", "3CCD.SetBits"),
              std::vector<std::string>({"3CCD.SetBits(" + std::to_string(c.bits) + ")"}));
    // The second capture region (8 x 6) went into the combined image's header: the developed
    // image has that size and is copied unscaled (the shots' own 16 x 12 would be halved).
    const uint16_t developed = rawfixture::DevelopedSample(1, 1, 0, c.bits);
    if (c.bytes == 2) {
      EXPECT_EQ(Sample48(capture, 8, 1, 1, 0), static_cast<uint16_t>((developed >> 2) << 4));
    } else {
      EXPECT_EQ(capture[(1 * 8 + 1) * 3], developed);
    }
    EXPECT_EQ(camera_->RawProcManager()->GetImageCount(), 0u);
    EXPECT_TRUE(USERoHigh());
    shots_.clear();
  }
}

TEST_F(Cif3DevelopTest, ShiftFailuresClearTheShotsAndRaiseUSERo) {
  // Shift mode 4 has no combination in the fixtures (nor the kind the real module accepts).
  camera_->m_siaShiftMode = 4;
  camera_->PrepareSIADevelopment();
  AddShots(4);
  Target(8, 6, 6);
  EXPECT_EQ(camera_->DevelopSIAShiftImage(), 0);
  EXPECT_EQ(camera_->RawProcManager()->GetImageCount(), 0u);
  EXPECT_TRUE(USERoHigh());
  // A set that is not complete is refused by the combination.
  camera_->m_siaShiftMode = 2;
  camera_->PrepareSIADevelopment();
  AddShots(3);
  EXPECT_EQ(camera_->DevelopSIAShiftImage(), 0);
  EXPECT_EQ(camera_->RawProcManager()->GetImageCount(), 0u);
  // Bleach correction with the wrong number of shots clears them too.
  camera_->m_bleachMode = 1;
  camera_->PrepareSIADevelopment();
  AddShots(2);
  EXPECT_EQ(camera_->DevelopSIAShiftImage(), 0);
  EXPECT_EQ(camera_->RawProcManager()->GetImageCount(), 0u);
  EXPECT_TRUE(USERoHigh());
}

// --- Captures that end in a development (the test plays the board's messages) -----------------

std::vector<uint16_t> PatternsWritten(DevelopBoard& board) {
  std::vector<uint16_t> patterns;
  for (const zq::parts::test::ParamWrite& write : board.Writes(E_PRMID_SHIFT_PATTERN)) {
    if (!write.words.empty()) patterns.push_back(write.words[0]);
  }
  return patterns;
}

// Shift mode 3 runs four cycles of nine shots, each programmed (93 = 2 + cycle, capture word 9)
// before its instruction 60; the 36 shots are combined and developed once.
TEST_F(Cif3DevelopTest, ShiftModeThreeProgramsEachCycleAndDevelopsOnce) {
  zq::platform::ManualClock clock;
  // The output area must give each of the development's strips (sized for the real series) a row.
  board_->SetReadWords(E_PRMID_DISPLAY_AREA, {2, 1, 160, 120});
  camera_->m_siaWidth = 160;
  camera_->m_siaHeight = 120;
  StartShiftCapture(3, 0, 160 * 120 * 6);
  EXPECT_EQ(board_->RegionIndexes(), (std::vector<uint16_t>{0, 20}));
  for (int shot = 0; shot < 36; ++shot) {
    SCOPED_TRACE(shot);
    if (shot % 9 == 0) {
      const int cycle = shot / 9;
      EXPECT_EQ(Count(E_INSID_SIA_SHIFT_CAPTURE), cycle + 1);
      EXPECT_EQ(board_->Last(E_PRMID_SHIFT_PATTERN), std::vector<uint16_t>{static_cast<uint16_t>(2 + cycle)});
      EXPECT_EQ(board_->CaptureWords().back(), 9u);
    }
    Exposed();
    ASSERT_EQ(camera_->SIAPhase(), 4);
    DeliverRaw({2, 1, 160, 120});
  }
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().value, 0u);
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(PatternsWritten(*board_), (std::vector<uint16_t>{2, 3, 4, 5}));
  EXPECT_EQ(board_->CaptureWords(), (std::vector<uint32_t>{9, 0, 9, 0, 9, 0, 9, 0}));
  EXPECT_EQ(Count(E_INSID_SIA_SHIFT_CAPTURE), 4);
  EXPECT_EQ(Count(E_INSID_SIA_SHIFT_END), 1);
  EXPECT_EQ(CallsStartingWith("Tindrel", "3CCD.SetParam"), std::vector<std::string>{"3CCD.SetParam(36)"});
  EXPECT_EQ(rawfixture::ControlOf("Tindrel").executes.load(), 1);
  // One development command (run strip by strip) for the whole series.
  EXPECT_EQ(CallsStartingWith("Keddrin", "CreateCmdInstance"),
            std::vector<std::string>{"CreateCmdInstance(KEDDRIN::IShift3CCDRawDevelopCmd)"});
  EXPECT_EQ(Sample48(capture_, 160, 1, 1, 0),
            static_cast<uint16_t>((rawfixture::DevelopedSample(1, 1, 0, 14) >> 2) << 4));
  EXPECT_EQ(camera_->RawProcManager()->GetImageCount(), 0u);
  EXPECT_TRUE(USERoHigh());
}

// Shift mode 4 takes four shots like mode 2 (93 = 1, capture word 4) but reads region index 16
// and hands shift type 4 to the combination, which refuses it: the capture ends with 174.
TEST_F(Cif3DevelopTest, ShiftModeFourIsRefusedByTheCombination) {
  zq::platform::ManualClock clock;
  board_->SetReadWords(E_PRMID_DISPLAY_AREA, {2, 1, 8, 6});
  camera_->m_siaWidth = 8;
  camera_->m_siaHeight = 6;
  StartShiftCapture(4, 0, 8 * 6 * 6);
  EXPECT_EQ(board_->RegionIndexes(), (std::vector<uint16_t>{0, 16}));
  EXPECT_EQ(PatternsWritten(*board_), std::vector<uint16_t>{1});
  EXPECT_EQ(board_->CaptureWords(), std::vector<uint32_t>{4});
  for (int shot = 0; shot < 4; ++shot) {
    SCOPED_TRACE(shot);
    Exposed();
    ASSERT_EQ(camera_->SIAPhase(), 4);
    DeliverRaw({2, 1, 8, 6});
  }
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().value, 0u);
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, kCAM_SIA_RAW_DEVELOP_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->SIAPhase(), 1);
  EXPECT_EQ(Count(E_INSID_SIA_SHIFT_CAPTURE), 1);
  EXPECT_EQ(rawfixture::ControlOf("Keddrin").executes.load(), 0);
  EXPECT_EQ(camera_->RawProcManager()->GetImageCount(), 0u);
  EXPECT_TRUE(USERoHigh());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_SIA_IMAGE), 1u);
}

// CCD type 7: the combined image reaches the capture buffer byte for byte, undeveloped.
TEST_F(Cif3DevelopTest, RawCombinedCaptureCopiesTheCombinedImage) {
  zq::platform::ManualClock clock;
  const size_t planeBytes = 844u * 624u * 2u;
  StartShiftCapture(2, 7, 1688u * 3744u * 2u);
  for (int shot = 0; shot < 4; ++shot) {
    SCOPED_TRACE(shot);
    Exposed();
    DeliverRaw({0, 0, 0, 0}, static_cast<uint16_t>(0x101 * (shot + 1)));
  }
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  for (size_t plane = 0; plane < 3; ++plane) {
    EXPECT_EQ(std::memcmp(capture_.data() + plane * planeBytes, shots_[plane].data() + CCameraZQCIF3::kHeaderBytes,
                          planeBytes),
              0)
        << plane;
  }
  EXPECT_TRUE(std::all_of(capture_.begin() + static_cast<std::ptrdiff_t>(3 * planeBytes), capture_.end(),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(rawfixture::ControlOf("Keddrin").executes.load(), 0);
  EXPECT_TRUE(USERoHigh());
}

// A stop while the board thread develops: the development ends by the cancel with 174 and the
// capture is over, so the stop itself finds the camera ready and fails with 4.
TEST_F(Cif3DevelopTest, StopDuringADevelopmentEndsItWith174AndThenFails) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->RegisterCallback(&bringup::ReportLog::Callback, &log_), 1);
  board_->SetReadWords(E_PRMID_DISPLAY_AREA, {13, 14, kBinnedWidth, kBinnedHeight});
  camera_->m_siaBinning = 1;
  camera_->m_siaWidth = kBinnedWidth;
  camera_->m_siaHeight = kBinnedHeight;
  capture_.assign(static_cast<size_t>(kBinnedWidth) * kBinnedHeight * 6, 0);
  ASSERT_EQ(camera_->CaptureSIA(0, capture_.data()), 1) << Pair().first;
  ASSERT_EQ(camera_->m_siaSingleType.load(), kRawBinnedType);
  Exposed();
  rawfixture::Control& keddrin = rawfixture::ControlOf("Keddrin");
  keddrin.holdExecute.store(1);
  std::thread boardThread([&] {
    DeliverRaw({13, 14, static_cast<uint16_t>(kBinnedWidth), static_cast<uint16_t>(kBinnedHeight)});
  });
  for (int i = 0; i < 10000 && keddrin.inExecute.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(keddrin.inExecute.load(), 1);
  int stopped = -1;
  std::thread stopper([&] {
    DevelopZQ13::watchLock = true;
    stopped = camera_->StopSIA(1);
  });
  // The stop has set the cancel flag once it waits for the still-image mutex.
  for (int i = 0; i < 10000 && camera_->watchedAtLock.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  keddrin.release.store(1);
  boardThread.join();
  stopper.join();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().value, 0u);
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, kCAM_SIA_RAW_DEVELOP_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(Pair().first, static_cast<int>(kCAM_API_CALLED_IN_INVALID_STATE));
  EXPECT_TRUE(USERoHigh());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_SIA_IMAGE), 1u);
}

// --- Camera-developed copy, turn, sizes, information -----------------------------------------

TEST_F(Cif3DevelopTest, CameraDevelopedFramesAreCopiedByImageType) {
  // Colour 32-bit frame of 800 x 600 (type 1) into an 800 x 600 RGB24 destination.
  uint8_t* source = camera_->m_frameBuffers[0].data() + CCameraZQCIF3::kHeaderBytes;
  for (size_t i = 0; i < 800u * 600u; ++i) {
    source[i * 4] = static_cast<uint8_t>(i);
    source[i * 4 + 1] = 1;
    source[i * 4 + 2] = 2;
  }
  camera_->m_siaBytesAChannel = 1;
  std::vector<uint8_t>& capture = Target(800, 600, 3, 0x77);
  ASSERT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(1)), 1);
  EXPECT_EQ(capture[5 * 3 + 0], 5);  // bytes 0, 1, 2 of each 32-bit pixel
  EXPECT_EQ(capture[5 * 3 + 2], 2);
  // Types 0 and 20 copy nothing and answer 1; a raw CCD type answers 0.
  capture.assign(capture.size(), 0x77);
  EXPECT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(0)), 1);
  EXPECT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(20)), 1);
  EXPECT_EQ(capture[0], 0x77);
  camera_->m_siaCcdType = 1;
  EXPECT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(1)), 0);
  // Grey 8-bit (type 18: 800 x 600 samples) is widened first.
  camera_->m_siaCcdType = 0;
  for (size_t i = 0; i < 800u * 600u; ++i) source[i] = static_cast<uint8_t>(i * 3);
  ASSERT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(18)), 1);
  EXPECT_EQ(capture[7 * 3], 21);
  EXPECT_EQ(capture[7 * 3 + 1], 21);
}

TEST_F(Cif3DevelopTest, TurnLeavesRawStillsAndTurnsDevelopedOnes) {
  ASSERT_EQ(camera_->SetIPOrientation(1, kCAM_IP_ORIENTATION_ROTATE180, 0), 1) << Pair().first;
  std::vector<uint8_t>& capture = Target(2, 1, 6);
  const uint16_t pixels[6] = {1, 2, 3, 4, 5, 6};
  for (int32_t ccd : {1, 7, 8}) {
    std::memcpy(capture.data(), pixels, sizeof(pixels));
    camera_->m_siaCcdType = ccd;
    camera_->RotateSIAImage(static_cast<tagE_IMAGETYPE>(31));
    EXPECT_EQ(std::memcmp(capture.data(), pixels, sizeof(pixels)), 0) << ccd;
  }
  camera_->m_siaCcdType = 0;
  camera_->RotateSIAImage(static_cast<tagE_IMAGETYPE>(31));
  EXPECT_EQ(Sample48(capture, 2, 0, 0, 0), 4);
  EXPECT_EQ(Sample48(capture, 2, 1, 0, 2), 3);
}

TEST_F(Cif3DevelopTest, CaptureSizeAndPluginRecord) {
  camera_->m_siaWidth = 1600;
  camera_->m_siaHeight = 1200;
  int32_t width = 0;
  int32_t height = 0;
  EXPECT_EQ(camera_->GetSIACaptureImageSize(0, &width, &height, nullptr, nullptr), 0);
  EXPECT_EQ(Pair(), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  ASSERT_EQ(camera_->GetSIACaptureImageSize(1, &width, &height, nullptr, nullptr), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(1600, 1200));
  // Raw types ignore the trimming.
  camera_->m_siaTrimming = 1;
  camera_->m_siaTrimmingRegion = {0, 0, 99, 49};
  camera_->m_siaCcdType = 7;
  camera_->m_siaShiftMode = 2;
  ASSERT_EQ(camera_->GetSIACaptureImageSize(1, &width, &height, nullptr, nullptr), 1);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(1688, 3744));
  camera_->m_siaCcdType = 0;
  camera_->m_siaShiftMode = 0;
  ASSERT_EQ(camera_->GetSIACaptureImageSize(1, &width, &height, nullptr, nullptr), 1);
  tagCAM_RECTANGLE_EX converted{};
  ASSERT_EQ(camera_->m_pCoordinatesConverter->ConvertTrimmingRegion(&camera_->m_siaTrimmingRegion, &converted, 0), 1);
  EXPECT_EQ(width, std::abs(converted.right - converted.left) + 1);

  // The plug-in record of a 16-bit still.
  camera_->m_siaTrimming = 0;
  camera_->m_siaWidth = 1001;
  camera_->m_siaHeight = 10;
  std::vector<uint8_t>& capture = Target(1001, 10, 6);
  PLUGIN_IMAGE image{};
  ASSERT_EQ(camera_->PluginGetSIAImageInfo(image), 1);
  EXPECT_EQ(image.data, capture.data());
  EXPECT_EQ(image.width, 1001u);
  EXPECT_EQ(image.channels, 3u);
  EXPECT_EQ(image.bytesPerChannel, 2u);
  EXPECT_EQ(image.bits, 16u);
  EXPECT_EQ(image.stride, (1001u * 6 + 3) / 4 * 4);
  camera_->m_siaBytesAChannel = 1;
  ASSERT_EQ(camera_->PluginGetSIAImageInfo(image), 1);
  EXPECT_EQ(image.bits, 8u);
  EXPECT_EQ(image.stride, (1001u * 3 + 3) / 4 * 4);
}

TEST_F(Cif3DevelopTest, StillInformationComesFromTheLastFrame) {
  CAM_SIA_IMAGE_INFO info{};
  EXPECT_EQ(camera_->GetSIAImageInformation(0, &info), 0);
  EXPECT_EQ(Pair().first, static_cast<int>(kCAM_WRONG_SYNCHRONIZED_MODE));
  EXPECT_EQ(camera_->GetSIAImageInformation(1, nullptr), 0);
  EXPECT_EQ(Pair().first, static_cast<int>(kCAM_CANNOT_HEAD_AND_FOOT_INFO));
  // No frame parsed yet.
  EXPECT_EQ(camera_->GetSIAImageInformation(1, &info), 0);
  EXPECT_EQ(Pair().first, static_cast<int>(kCAM_CANNOT_HEAD_AND_FOOT_INFO));

  SyntheticRawSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.manualShutterSpeed = {3, 250};
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  ASSERT_EQ(camera_->ImageInfo2()->LoadImageParam(block.data(), block.size()), 1);
  camera_->m_siaBinning = 1;
  ASSERT_EQ(camera_->GetSIAImageInformation(1, &info), 1) << Pair().first;
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 48u);
  EXPECT_EQ(info.binningMode, 1u);
  EXPECT_EQ(info.bytesAChannel, 2u);
  EXPECT_EQ(info.shutterNumerator, 3u);
  EXPECT_EQ(info.shutterDenominator, 250u);
  camera_->SetState(kCamStatePoweredOff);
  EXPECT_EQ(camera_->GetSIAImageInformation(1, &info), 0);
  EXPECT_EQ(Pair().first, static_cast<int>(kCAM_API_CALLED_IN_INVALID_STATE));
}

// --- The passes after a development ------------------------------------------------------------

TEST(StillDevelopCopyTest, PassesRefuseRectanglesOutsideAndBadBuffers) {
  std::vector<uint16_t> developed(4 * 2 * 3, 16383);
  std::vector<uint8_t> block(4 * 2 * 6);
  std::vector<uint8_t> capture(4 * 2 * 6, 0);
  const zq::cif3::StillCopyRect whole{0, 0, 4, 2};
  for (const zq::cif3::StillCopyRect& bad :
       {zq::cif3::StillCopyRect{1, 0, 4, 2}, {0, 0, 0, 2}, {-1, 0, 2, 2}, {0, 1, 4, 2}}) {
    EXPECT_EQ(zq::cif3::CopyDevelopedRGB48(capture.data(), developed.data(), 4, 2, block.data(), 4, 2, bad, 1, 4, 0),
              0);
  }
  EXPECT_EQ(zq::cif3::CopyDevelopedRGB48(nullptr, developed.data(), 4, 2, block.data(), 4, 2, whole, 1, 4, 0), 0);
  EXPECT_EQ(developed[0], 16383);  // nothing shifted by a refused call
  ASSERT_NE(zq::cif3::CopyDevelopedRGB48(capture.data(), developed.data(), 4, 2, block.data(), 4, 2, whole, 1, 4, 0),
            0);
  uint16_t first = 0;
  std::memcpy(&first, capture.data(), 2);
  EXPECT_EQ(first, 65520);
}

}  // namespace
}  // namespace zq::driver::cif3test
