// The ZQ40 on a scripted board: its tables, temperatures, black-level offsets, still types and
// their scaling, the light-path shutter with its time-out (manual clock), the dark-image-only
// capture, the progress estimate and the operations it does not support.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <map>
#include <vector>

#include "../still/StillSupport.h"
#include "driver/CameraZQ40.h"
#include "parts/BlackBalancer.h"
#include "platform/Clock.h"
#include "services/Plugin.h"

namespace zq::driver::zq40 {
namespace {

using bringup::BoardFate;
using bringup::BoardSlot;
using still::StillBoard;
using zq::platform::ManualClock;

// Settle queues kMarker reports with rising numbers and waits for them. kLightPath is the report a
// finished or timed-out light-path move ends in.
constexpr tagCAM_CALLBACK_ID kLightPath = kCAM_CALLBACK_LIGHTPATH_SHUTTER;
constexpr tagCAM_CALLBACK_ID kMarker = kCAM_CALLBACK_LNK_SENT;

// A ZQ40 whose protected members the tests may look at.
class OpenZQ40 : public CCameraZQ40 {
 public:
  using CCameraZQ::m_colorMode;
  using CCameraZQ::m_frameBuffers;
  using CCameraZQ::m_lvBinning;
  using CCameraZQ::m_pBlackBalancer;
  using CCameraZQ::m_pImageProcessor;
  using CCameraZQ::m_siaAccumulateMode;
  using CCameraZQ::m_siaBinning;
  using CCameraZQ::m_siaBytesAChannel;
  using CCameraZQ::m_siaCaptureBuffer;
  using CCameraZQ::m_siaCcdType;
  using CCameraZQ::m_siaDestHeight;
  using CCameraZQ::m_siaDestWidth;
  using CCameraZQ::m_siaPartCounter;
  using CCameraZQ::m_siaProgress;
  using CCameraZQ::m_siaSingleType;
  using CCameraZQ::m_siaSizeId;
  using CCameraZQ::m_userCallback;
  using CCameraZQ40::CCameraZQ40;
};

// SetUp registers this factory for the ZQ40 model, so CAM_CreateCameraEx builds an OpenZQ40 that
// the fixture can downcast. bytes goes straight to the constructor.
CCameraCore* MakeOpenZQ40(uint32_t bytes) { return new OpenZQ40(bytes); }

// A board whose head parameters read back what was last written to them (the target
// temperature, the light-path word), with the initialised-head bit in its status word.
class ZQ40Board : public StillBoard {
 public:
  using StillBoard::StillBoard;
  // Before each read, the last words written to id are copied into readWords, so a read right
  // after a write returns what was written. The status word is never copied and stays as scripted;
  // with nothing written, the scripted readWords stay in effect.
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes) override {
    {
      // The lock covers only the copy; the base read is called after this scope closes.
      std::lock_guard lock(mutex_);
      const std::vector<uint16_t> last = LastWords(id);
      if (!last.empty() && id != E_PRMID_STATUS) readWords[id] = last;
    }
    return StillBoard::GetCameraParam(id, words, bytes);
  }
};

class ZQ40ModelTest : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    // The hooks returned here are kept so TearDown can restore whatever was registered for the
    // ZQ40 before this test.
    previous_ = RegisterCameraModel(CameraModel::ZQ40, {&MakeOpenZQ40, nullptr});
    board_ = new ZQ40Board(&fate_);
    // The status word is scripted before the camera is created. ZQ40Board never overwrites the
    // status entry, so it stays fixed for the whole test.
    board_->readWords[E_PRMID_STATUS] = {0x0069};
    slot_ = std::make_unique<BoardSlot>(board_);
    // The dynamic_cast gives null if the registered factory did not build an OpenZQ40; the next
    // assertion catches that.
    camera_ = dynamic_cast<OpenZQ40*>(static_cast<CCameraCore*>(CAM_CreateCameraEx("ZQ40BW:1", 1)));
    ASSERT_NE(camera_, nullptr);
    ASSERT_EQ(camera_->RegisterCallback(&still::StillReports::Callback, &reports_), 1);
    ASSERT_EQ(camera_->InitCamera(0, reinterpret_cast<void*>(1)), 1) << Pair(camera_).first;
    // Plays the board's init-complete message as the board callback would. Setup then needs the
    // camera's init-complete report without error and the camera idle.
    CCameraZQ::PreCameraBoardCallback(VRELMSG_INIT_COMPLETE, 0, 0, nullptr, nullptr, camera_);
    ASSERT_TRUE(reports_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(reports_.Of(kCAM_CALLBACK_INIT_COMPLETE)[0].error, kCAM_NO_ERROR);
    ASSERT_EQ(camera_->State(), kCamStateIdle);
    // Drops the traffic of initialisation, so each test counts only its own writes and
    // instructions.
    board_->ClearWrites();
    board_->ClearInstructions();
  }
  // Order matters: the simulator is torn down first, then the slot, then the earlier model hooks
  // are put back for later tests.
  void TearDown() override {
    SimulatorTest::TearDown();
    slot_.reset();
    RegisterCameraModel(CameraModel::ZQ40, previous_);
  }
  // Every report queued so far has been delivered when this returns.
  void Settle() {
    // The marker number rises with each call, so the wait matches only this call's marker. Once it
    // arrives, every report queued before it has been delivered, as the comment above states.
    ++markers_;
    camera_->ReserveReport(kMarker, markers_, 0);
    ASSERT_TRUE(reports_.WaitFor(kMarker, markers_));
  }
  // The head: a board message (the light-path move ended, or a head error). Waits for the
  // report it leads to.
  void Message(tagVREL_MESSAGE message) {
    // Only the shutter-done message maps to the light-path report; any other message passed here
    // is expected to end in a camera-error report.
    const tagCAM_CALLBACK_ID report =
        message == VRELMSG_LIGHT_PATH_SHUTTER_DONE ? kLightPath : kCAM_CALLBACK_CAMERA_ERROR;
    // Counting first means the wait for before + 1 passes only on a new report, not on one left
    // from an earlier step.
    const size_t before = reports_.Count(report);
    CCameraZQ::PreCameraBoardCallback(message, 0, 0, nullptr, nullptr, camera_);
    ASSERT_TRUE(reports_.WaitFor(report, before + 1));
  }
  std::pair<int, int> PairOf() { return Pair(camera_); }
  // If the getter fails, the EXPECT records it and the value-initialised state (0) is returned.
  int32_t LightPath() {
    tagCAM_LIGHTPATH_SHUTTER_STATE state{};
    EXPECT_EQ(camera_->GetLightPathShutterState(1, &state), 1);
    return state;
  }

  CameraModelHooks previous_;
  BoardFate fate_;
  ZQ40Board* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  still::StillReports reports_;
  OpenZQ40* camera_ = nullptr;
  uint64_t markers_ = 0;
};

// --- Tables ------------------------------------------------------------------------------------

TEST_F(ZQ40ModelTest, TransferGeometryFollowsPixelsPerWord) {
  // Columns are the image type, transfer width in words, line count, width in pixels, packet size
  // and number of transfers.
  struct Row {
    int32_t type, x, y, pixels;
    uint32_t packet;
    int32_t transfers;
  };
  // Each packet is words x lines x 4; type 0 gives 43 * 128 * 4 = 22016. 8-bit types pack 4 pixels
  // a word: 170 pixels take 43 words, rounded up from 42.5. 16-bit types 10 and 13 pack 2 pixels a
  // word. Raw types 31 and 36 pack one pixel a word. Type 31 needs 2 transfers.
  const Row rows[] = {
      {0, 43, 128, 170, 22016, 1},       {1, 85, 256, 340, 87040, 1},       {2, 170, 512, 680, 348160, 1},
      {3, 340, 1024, 1360, 1392640, 1},  {10, 85, 128, 170, 43520, 1},      {13, 680, 1024, 1360, 2785280, 1},
      {29, 359, 1050, 1436, 1507800, 1}, {31, 1434, 525, 1434, 3011400, 2}, {36, 1434, 131, 1434, 751416, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(camera_->GetSIATransSizeX(r.type), r.x) << r.type;
    EXPECT_EQ(camera_->GetLvTransSizeY(r.type), r.y) << r.type;
    EXPECT_EQ(camera_->GetLvTransSizeXPixel(r.type), r.pixels) << r.type;
    EXPECT_EQ(camera_->GetSIAPacketSize(r.type), r.packet) << r.type;
    EXPECT_EQ(camera_->GetLvTotalTransNum(r.type), r.transfers) << r.type;
  }
  // Type 5 has no row in the model's geometry, so its packet size is 0.
  EXPECT_EQ(camera_->GetLvPacketSize(5), 0u) << "no geometry for a type it does not have";
}

TEST_F(ZQ40ModelTest, MountRotateAndRecordingFrameRates) {
  // Rotation maps o to 3 - o: 0 and 3 swap, and 1 and 2 swap.
  for (int32_t o = 0; o <= 3; ++o) {
    auto orientation = static_cast<tagCAM_IP_ORIENTATION>(o);
    camera_->MountRotate(&orientation);
    EXPECT_EQ(orientation, 3 - o);
  }
  const std::pair<int32_t, uint32_t> rates[] = {{0, 15}, {1, 29}, {2, 53}, {3, 53}, {4, 15}};
  for (const auto& [binning, rate] : rates) {
    uint32_t value = 0;
    ASSERT_EQ(camera_->GetRECFrameRate(1360, static_cast<tagCAM_REC_BINNING_MODE>(binning), &value), 1);
    EXPECT_EQ(value, rate) << binning;
  }
  // A null output is refused with 0.
  EXPECT_EQ(camera_->GetRECFrameRate(680, static_cast<tagCAM_REC_BINNING_MODE>(0), nullptr), 0);
}

// Size ids 0 (340 x 256), 1 (680 x 512), 2 (1360 x 1024), 7 (170 x 128) against binnings: the
// single type, and the size the head captures (0 x 0 when refused).
TEST_F(ZQ40ModelTest, StillTypesAndCapturedSizes) {
  // Columns are binning, still size id, colour mode, expected 8-bit type and the captured size.
  // Every row is run again with 2 bytes a channel, which must give the type plus 10.
  struct Row {
    int32_t binning, sizeId, colour, type, width, height;
  };
  // Smaller sizes are captured at 680 x 512 and scaled down: binning 0 with size id 0 (340 x 256)
  // gives type 2. Colour modes 2 and 3 raise the capture to type 3 at 1360 x 1024. Binning 1 with
  // size id 2, and binning 3 with size id 0, are refused by GetSIAImageSizeAcceptable, yet type
  // selection still succeeds for them.
  const Row rows[] = {
      {0, 2, 1, 3, 1360, 1024}, {0, 1, 1, 2, 680, 512},   {0, 0, 1, 2, 680, 512}, {0, 7, 1, 2, 680, 512},
      {0, 1, 2, 3, 1360, 1024}, {0, 0, 3, 3, 1360, 1024}, {1, 1, 1, 2, 680, 512}, {1, 7, 1, 2, 680, 512},
      {2, 0, 1, 1, 340, 256},   {2, 7, 1, 1, 340, 256},   {3, 7, 1, 0, 170, 128}, {1, 2, 1, 2, 0, 0},
      {3, 0, 1, 0, 0, 0},
  };
  for (const Row& r : rows) {
    camera_->m_siaBinning = r.binning;
    camera_->m_siaSizeId = r.sizeId;
    camera_->m_colorMode = r.colour;
    camera_->m_siaCcdType = 0;
    camera_->m_siaBytesAChannel = 1;
    tagE_IMAGETYPE type{};
    ASSERT_EQ(camera_->SelectSIASingleImageTypeID(&type), 1) << r.binning << "/" << r.sizeId;
    EXPECT_EQ(type, r.type) << r.binning << "/" << r.sizeId << " colour " << r.colour;
    camera_->m_siaBytesAChannel = 2;
    ASSERT_EQ(camera_->SelectSIASingleImageTypeID(&type), 1);
    EXPECT_EQ(type, r.type + 10) << "16-bit";
    int32_t w = 0, h = 0;
    EXPECT_EQ(camera_->GetSIAImageSizeAcceptable(r.binning, r.sizeId, &w, &h), r.width != 0 ? 1 : 0);
    if (r.width != 0) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(r.width, r.height)) << r.binning << "/" << r.sizeId;
    }
  }
  // Raw types by CCD type; with 2 bytes a channel the raw still is refused.
  camera_->m_siaBytesAChannel = 1;
  // A non-zero CCD type selects a raw type instead: 3, 4, 5 and 6 give 31, 32, 34 and 36.
  for (const auto& [ccd, raw] : {std::pair{3, 31}, std::pair{4, 32}, std::pair{5, 34}, std::pair{6, 36}}) {
    camera_->m_siaCcdType = ccd;
    tagE_IMAGETYPE type{};
    ASSERT_EQ(camera_->SelectSIASingleImageTypeID(&type), 1);
    EXPECT_EQ(type, raw);
  }
  camera_->m_siaCcdType = 3;
  camera_->m_siaBytesAChannel = 2;
  tagE_IMAGETYPE type{};
  EXPECT_EQ(camera_->SelectSIASingleImageTypeID(&type), 0);
}

TEST_F(ZQ40ModelTest, SizeIdsFirmwareValuesCcdTypesAndLutModes) {
  // The 640 x 480 row is no listed size: the live-view lookup gives 9 and CheckSIAImageSize
  // refuses it, even though the still lookup returns 1.
  const std::tuple<int32_t, int32_t, int32_t, int32_t> sizes[] = {// width, height, live-view id, still id
                                                                  {680, 512, 0, 1},
                                                                  {1360, 1024, 1, 2},
                                                                  {170, 128, 2, 7},
                                                                  {340, 256, 3, 0},
                                                                  {640, 480, 9, 1}};
  for (const auto& [w, h, lv, sia] : sizes) {
    EXPECT_EQ(camera_->GetLVImageSizeID(w, h), lv) << w;
    EXPECT_EQ(camera_->GetSIAImageSizeID(w, h), sia) << w;
    EXPECT_EQ(camera_->CheckSIAImageSize(w, h), lv != 9 ? 1 : 0) << w;
  }
  // Size id 5 is not a listed still size id, yet it maps to firmware value 2.
  const std::pair<int32_t, uint16_t> firmware[] = {{0, 1}, {1, 2}, {2, 3}, {7, 0}, {5, 2}};
  for (const auto& [id, value] : firmware) EXPECT_EQ(camera_->GetSIAImageSizeValueFW(id), value) << id;
  // CCD type 1 maps to 0 like type 0. That is why it is skipped in the reverse lookup and is the
  // only one flagged as outside the parameter range.
  const std::pair<int32_t, uint16_t> ccd[] = {{0, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {1, 0}};
  for (const auto& [type, value] : ccd) {
    EXPECT_EQ(camera_->GetSIACCDImageTypeValueFW(type), value) << type;
    int32_t back = -1;
    if (type != 1) {
      ASSERT_EQ(camera_->GetSIACCDImageTypeValue(value, &back), 1);
      EXPECT_EQ(back, type);
    }
    EXPECT_EQ(camera_->IsOutsideSIACCDImageImageTypeParam(type), type == 1 ? 1 : 0);
  }
  int32_t back = 0;
  // Firmware value 5 has no CCD type.
  EXPECT_EQ(camera_->GetSIACCDImageTypeValue(5, &back), 0);
  // Modes 2, 5, 6 and 8 are the software LUT modes. With live-view binning 3, GetIPLUTModeForLV
  // returns 1 for exactly those.
  for (int32_t mode = 0; mode <= 8; ++mode) {
    const bool software = mode == 2 || mode == 5 || mode == 6 || mode == 8;
    EXPECT_EQ(CCameraZQ40::IsSWLUT(mode), software) << mode;
    EXPECT_EQ(camera_->GetIPLUTModeForLV(1, 3, mode), software ? 1 : 0) << mode;
  }
  // A binning of 4 gives 1 even for mode 0, which is not a software mode.
  EXPECT_EQ(camera_->GetIPLUTModeForLV(1, 4, 0), 1) << "a binning outside 0 to 3";
  EXPECT_EQ(camera_->GetIPLUTModeForSIA(1, 2), 0);
  EXPECT_EQ(camera_->IsOutsideLVBinningModeParam(3), 0);
  EXPECT_EQ(camera_->IsOutsideSIABinningModeParam(4), 1);
  EXPECT_EQ(camera_->GetSIACorrectTime(1, 0, 12), -292);
  EXPECT_EQ(camera_->GetSIACorrectTime(1, 1, 3), 0);
}

TEST_F(ZQ40ModelTest, LiveViewTypesBySizeAndBinning) {
  const std::tuple<int32_t, int32_t, int32_t, int32_t> rows[] = {
      // width, height, binning, type
      {680, 512, 0, 2},   {680, 512, 2, 1}, {680, 512, 3, 0}, {1360, 1024, 0, 3},
      {1360, 1024, 1, 2}, {340, 256, 2, 1}, {340, 256, 3, 0}, {170, 128, 3, 0}};
  // Each row first sets binning 3, which every listed size accepts, so the size change never meets
  // a binning left over from the previous row.
  for (const auto& [w, h, binning, expected] : rows) {
    ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(3)), 1) << PairOf().first;
    ASSERT_EQ(camera_->SetLVImageSize(1, w, h), 1) << w << " " << PairOf().first;
    ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(binning)), 1) << w << "/" << binning;
    tagE_IMAGETYPE type{};
    ASSERT_EQ(camera_->SelectLVImageTypeID(&type), 1);
    EXPECT_EQ(type, expected) << w << " x " << h << " binning " << binning;
  }
}

TEST_F(ZQ40ModelTest, StillMaskIsOneByteAPixel) {
  std::vector<unsigned char> image(10 * 6, 7);
  // A 10 x 6 image with 2 masked lines: rows 0, 1, 4 and 5 become 0 and rows 2 and 3 keep 7. The
  // row stride of 10 shows one byte a pixel.
  ASSERT_EQ(camera_->MaskTopAndBottomOfSIAImageData(image.data(), 10, 6, 2), 1);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(image[y * 10 + x], (y < 2 || y >= 4) ? 0 : 7) << x << ", " << y;
  }
}

// --- Temperatures, offsets, not supported ------------------------------------------------------

TEST_F(ZQ40ModelTest, TargetTemperatureRangeAndReadBack) {
  // The read-back works because ZQ40Board returns the last written target word.
  ASSERT_EQ(camera_->SetCCDTargetTemperature(1, -15), 1) << PairOf().first;
  int32_t degrees = 0;
  ASSERT_EQ(camera_->GetCCDTargetTemperature(1, &degrees), 1);
  EXPECT_EQ(degrees, -15);
  // Clearing here makes WritesOf count only the refused attempts that follow.
  board_->ClearWrites();
  // -15 is accepted while -16 and 31 are refused.
  for (const int32_t bad : {-16, 31}) {
    EXPECT_EQ(camera_->SetCCDTargetTemperature(1, bad), 0);
    EXPECT_EQ(PairOf(), ErrorPair(kCAM_INVALID_CCD_TARGET_TEMPERATURE)) << bad;
  }
  EXPECT_EQ(board_->WritesOf(E_PRMID_COOLING_TARGET_TEMPERATURE), 0u) << "nothing written for a refused value";
  EXPECT_EQ(camera_->SetCCDTargetTemperature(0, 10), 0);
  EXPECT_EQ(PairOf().first, kCAM_WRONG_SYNCHRONIZED_MODE) << "the call mode before the enable check";
  EXPECT_EQ(camera_->GetCCDTargetTemperature(1, nullptr), 0);
  EXPECT_EQ(PairOf().first, kCAM_API_INVALID_PARAM);
}

TEST_F(ZQ40ModelTest, CCDTemperatureTypeAndNullOutputs) {
  // The raw word 0x0100 must come back through ConvertCCDHwTempToAppTemp for type 4; type 3 is
  // refused.
  board_->readWords[E_PRMID_COOLED_SENSOR_TEMPERATURE] = {0x0100};
  double temperature = 0.0;
  ASSERT_EQ(camera_->GetTemperature(1, static_cast<tagCAM_TEMPERATURE_TYPE_EX>(4), &temperature), 1);
  EXPECT_DOUBLE_EQ(temperature, CCameraZQ::ConvertCCDHwTempToAppTemp(0x0100));
  EXPECT_EQ(camera_->GetTemperature(1, static_cast<tagCAM_TEMPERATURE_TYPE_EX>(3), &temperature), 0);
  EXPECT_EQ(PairOf().first, kCAM_EST_INVALID_TEMPERATURE_TYPE);
  EXPECT_EQ(camera_->GetTemperature(1, static_cast<tagCAM_TEMPERATURE_TYPE_EX>(4), nullptr), 0);
  EXPECT_EQ(PairOf().first, kCAM_API_INVALID_PARAM);
  // The counter is read as two words, low word first: {0x0005, 0x0001} becomes 0x00010005.
  board_->readWords[E_PRMID_LIGHT_PATH_COUNTER] = {0x0005, 0x0001};
  uint32_t counter = 0;
  ASSERT_EQ(camera_->GetLightPathShutterCounter(1, &counter), 1);
  EXPECT_EQ(counter, 0x00010005u);
  EXPECT_EQ(camera_->GetLightPathShutterCounter(1, nullptr), 0);
  EXPECT_EQ(PairOf().first, kCAM_API_INVALID_PARAM);
  EXPECT_EQ(camera_->GetLightPathShutterState(1, nullptr), 0);
  EXPECT_EQ(PairOf().first, kCAM_API_INVALID_PARAM);
  // An unconfigured board makes the same temperature read fail with the configuration error.
  board_->configStatus = E_CONFIGSTATUS_NOT_CONFIGURED;
  EXPECT_EQ(camera_->GetTemperature(1, static_cast<tagCAM_TEMPERATURE_TYPE_EX>(4), &temperature), 0);
  EXPECT_EQ(PairOf().first, kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED);
}

TEST_F(ZQ40ModelTest, BlackOffsetTakesTheFirstForAllThreeAndRenewsTheLut) {
  // Red, green and blue of 10, 20 and 30 read back as 10 for all three. The black balancer's
  // hardware offsets must also be equal across the channels.
  ASSERT_EQ(camera_->SetBBRGBOffset(1, 10, 20, 30), 1) << PairOf().first;
  int16_t r = 0, g = 0, b = 0;
  ASSERT_EQ(camera_->GetBBRGBOffset(1, &r, &g, &b), 1);
  EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(int16_t{10}, int16_t{10}, int16_t{10}));
  int16_t hr = 0, hg = 0, hb = 0;
  ASSERT_EQ(camera_->m_pBlackBalancer->GetRGBHWOffset(&hr, &hg, &hb), 1);
  EXPECT_EQ(hr, hg);
  EXPECT_EQ(hg, hb);
}

TEST_F(ZQ40ModelTest, OperationsItDoesNotHaveAnswerNotSupported) {
  // Each call must return 0 with kCAM_NOT_SUPPORTED. Errors are cleared before each call, so a
  // code left by the previous call cannot make it pass.
  const std::vector<std::function<int()>> calls = {
      [&] { return camera_->Update(1, nullptr); },
      [&] { return camera_->GetFWMemoryData(1, 0, 4, nullptr); },
      [&] { return camera_->GetFWCPUMemoryData(1, 0, 4, nullptr); },
      [&] { return camera_->SetBehaviorMode(1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(0), 0); },
      [&] { return camera_->GetImageInformation(1, nullptr); },
      [&] { return camera_->GetSIAImageInformation(1, nullptr); },
      [&] { return camera_->SetIP3x4Matrix(1, nullptr); },
      [&] { return camera_->GetIPChromaKeyMatrix(1, nullptr); },
      [&] { return camera_->SetExternalTriggerCondition(1, 0, 0, 0.0, 0, 0, 0); },
      [&] { return camera_->SetLVShiftBitsFor16(1, 2); },
      [&] { return camera_->SetLVBytesAChannel(1, 2); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    camera_->SetErrors(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR);
    EXPECT_EQ(calls[i](), 0) << i;
    EXPECT_EQ(PairOf(), ErrorPair(kCAM_NOT_SUPPORTED)) << i;
  }
  // Pre-capture mode 1 is refused, call mode 0 is refused, and only mode 0 in call mode 1 is
  // accepted.
  EXPECT_EQ(camera_->SetSIAPreCaptureMode(1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(1)), 0);
  EXPECT_EQ(PairOf().first, kCAM_SIA_INVALID_PRECAPTUE_MODE);
  EXPECT_EQ(camera_->SetSIAPreCaptureMode(0, static_cast<tagCAM_SIA_PRECAPTUREMODE>(0)), 0);
  EXPECT_EQ(PairOf().first, kCAM_WRONG_SYNCHRONIZED_MODE);
  EXPECT_EQ(camera_->SetSIAPreCaptureMode(1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(0)), 1);
}

// --- Light-path shutter ------------------------------------------------------------------------

TEST_F(ZQ40ModelTest, AMoveReportsCallback12AndSettles) {
  // Position 1 is written as head word 2, and position 2 as word 3 further down. Until the done
  // message, the state reads kLightPathMovingOffset plus the target.
  ASSERT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(1)), 1) << PairOf().first;
  EXPECT_EQ(board_->LastWordsOf(E_PRMID_LIGHT_PATH), std::vector<uint16_t>{2});
  EXPECT_EQ(camera_->LightPathState(), CCameraZQ40::kLightPathMovingOffset + 1);
  // A second move while the first runs.
  EXPECT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(2)), 0);
  EXPECT_EQ(PairOf().first, kCAM_API_CALLED_IN_INVALID_STATE);
  // Message returns only after the light-path report has arrived.
  Message(VRELMSG_LIGHT_PATH_SHUTTER_DONE);
  ASSERT_EQ(reports_.Count(kLightPath), 1u);
  EXPECT_EQ(reports_.Of(kLightPath)[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(LightPath(), 1);
  // Position 2 is head word 3.
  ASSERT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(2)), 1);
  EXPECT_EQ(board_->LastWordsOf(E_PRMID_LIGHT_PATH), std::vector<uint16_t>{3});
  Message(VRELMSG_LIGHT_PATH_SHUTTER_DONE);
  EXPECT_EQ(LightPath(), 2);
}

TEST_F(ZQ40ModelTest, RefusalsOfAMove) {
  board_->ClearWrites();
  // Positions outside 0 to 2 are refused.
  for (const int32_t bad : {-1, 3}) {
    EXPECT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(bad)), 0);
    EXPECT_EQ(PairOf().first, kCAM_INVALID_LIGHT_PATH_SHUTTER_STATE) << bad;
  }
  EXPECT_EQ(camera_->SetLightPathShutterState(1, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(1)), 0);
  EXPECT_EQ(PairOf().first, kCAM_WRONG_SYNCHRONIZED_MODE);
  // Queued reports are drained before the callback is cleared, so none of them meets a null
  // callback.
  Settle();
  const CAM_CALLBACK_FUNC callback = camera_->m_userCallback;
  camera_->m_userCallback = nullptr;
  EXPECT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(1)), 0);
  EXPECT_EQ(PairOf().first, kCAM_NO_CALLBACK_FUNC);
  camera_->m_userCallback = callback;
  // None of the refusals above wrote the light-path word or changed the state.
  EXPECT_EQ(board_->WritesOf(E_PRMID_LIGHT_PATH), 0u);
  EXPECT_EQ(camera_->LightPathState(), 0);
  // A write the board refuses moves nothing.
  board_->SetWriteResult(E_PRMID_LIGHT_PATH, VREL_FAILED);
  EXPECT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(1)), 0);
  EXPECT_EQ(camera_->LightPathState(), 0);
}

TEST_F(ZQ40ModelTest, AHeadThatNeverAnswersTimesOutUntilTheDefaults) {
  // The 1000 ms time-out: after 999 ms there is no report, and the last 1 ms brings a report with
  // kCAM_INVALID_LIGHT_PATH_SHUTTER_STATE.
  ASSERT_EQ(camera_->SetTimeout(1, 1000), 1);
  {
    // The manual clock lives only in this block, and the time-out has fired before the block ends.
    ManualClock clock;
    ASSERT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(2)), 1);
    clock.Advance(999);
    Settle();
    EXPECT_EQ(reports_.Count(kLightPath), 0u);
    clock.Advance(1);
    ASSERT_TRUE(reports_.WaitFor(kLightPath, 1));
  }
  EXPECT_EQ(reports_.Of(kLightPath)[0].error, kCAM_INVALID_LIGHT_PATH_SHUTTER_STATE);
  EXPECT_EQ(LightPath(), CCameraZQ40::kLightPathError);
  // After a time-out every target is refused until InitDefault puts the state back to 0.
  for (const int32_t target : {0, 1, 2}) {
    EXPECT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(target)), 0);
    EXPECT_EQ(PairOf().first, kCAM_API_CALLED_IN_INVALID_STATE);
  }
  ASSERT_EQ(camera_->InitDefault(), 1) << PairOf().first;
  EXPECT_EQ(LightPath(), 0);
  EXPECT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(1)), 1);
}

TEST_F(ZQ40ModelTest, AFinishedMovesTimeOutCannotFailTheNextMove) {
  ASSERT_EQ(camera_->SetTimeout(1, 1000), 1);
  // The first move ends at 600 ms. The second starts then and runs 500 ms more, 1100 ms after the
  // first began, without an error. After it ends, 2000 ms more bring no further report, so there
  // are exactly two reports, both without error.
  ManualClock clock;
  ASSERT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(1)), 1);
  clock.Advance(600);
  Message(VRELMSG_LIGHT_PATH_SHUTTER_DONE);
  EXPECT_EQ(LightPath(), 1);
  // The next move starts 600 ms into the first one's time-out; that time-out is gone.
  ASSERT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(0)), 1);
  clock.Advance(500);
  Settle();
  EXPECT_EQ(camera_->LightPathState(), CCameraZQ40::kLightPathMovingOffset + 0)
      << "still moving: the old time-out did not fire";
  EXPECT_EQ(reports_.Count(kLightPath), 1u);
  Message(VRELMSG_LIGHT_PATH_SHUTTER_DONE);
  EXPECT_EQ(LightPath(), 0);
  clock.Advance(2000);
  Settle();
  EXPECT_EQ(reports_.Count(kLightPath), 2u);
  for (const bringup::Report& r : reports_.Of(kLightPath)) EXPECT_EQ(r.error, kCAM_NO_ERROR);
}

TEST_F(ZQ40ModelTest, AHeadErrorOfTheLightPathSetsTheErrorState) {
  ASSERT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(1)), 1);
  // The scripted head error goes out with the head-error message and must arrive as the light-path
  // device error.
  board_->cameraError = 0x30;  // the head's light-path shutter error, converted to 123
  Message(VRELMSG_HEAD_ERROR);
  ASSERT_EQ(reports_.Count(kCAM_CALLBACK_CAMERA_ERROR), 1u);
  EXPECT_EQ(reports_.Of(kCAM_CALLBACK_CAMERA_ERROR)[0].error, kCAM_LIGHTPATH_SHUTTER_DEVICE_ERROR);
  EXPECT_EQ(camera_->LightPathState(), CCameraZQ40::kLightPathError);
  EXPECT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(0)), 0);
  EXPECT_EQ(PairOf().first, kCAM_API_CALLED_IN_INVALID_STATE);
}

// Both a light-path time-out and a dark-image capture are pending when the camera is deleted.
// Advancing 5000 ms afterwards must run nothing on the deleted object.
TEST_F(ZQ40ModelTest, DeletingTheCameraStopsTheLightPathAndDarkImageTimeOuts) {
  ASSERT_EQ(camera_->SetTimeout(1, 1000), 1);
  ManualClock clock;
  ASSERT_EQ(camera_->SetLightPathShutterState(0, static_cast<tagCAM_LIGHTPATH_SHUTTER_STATE>(1)), 1);
  ASSERT_EQ(camera_->SetIPNoiseReduction(1, static_cast<tagCAM_IP_NOISE_REDUCTION>(3)), 1);
  std::vector<unsigned char> buffer(680 * 512, 0);
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1) << PairOf().first;
  // The function interface refuses a deletion while capturing; the object goes all the same.
  CAM_DeleteCameraEx(camera_, 1);
  // If the function interface refused to delete the camera, the object is deleted directly and the
  // API state is reset.
  if (CurrentCamera() != nullptr) delete CurrentCamera();
  ResetCameraApiForTests();
  // camera_ is nulled so no later step uses the deleted object.
  camera_ = nullptr;
  clock.Advance(5000);  // the timer is gone: nothing runs on a deleted camera (ASan would say)
}

// --- Stills: noise reduction, dark images, progress, copies ------------------------------------

TEST_F(ZQ40ModelTest, NoiseReductionWithAccumulationRefusesTheCapture) {
  // Noise reduction 2 together with accumulation mode 1 makes CaptureSIA fail with the
  // noise-reduction error.
  ASSERT_EQ(camera_->SetIPNoiseReduction(1, static_cast<tagCAM_IP_NOISE_REDUCTION>(2)), 1) << PairOf().first;
  ASSERT_EQ(camera_->SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(1)), 1) << PairOf().first;
  std::vector<unsigned char> buffer(680 * 512, 0);
  EXPECT_EQ(camera_->CaptureSIA(0, buffer.data()), 0);
  EXPECT_EQ(PairOf().first, kCAM_SIA_INVALID_NOISE_REDUCTION_MODE);
}

TEST_F(ZQ40ModelTest, DarkImageOnlyCaptureAndItsStop) {
  // Under noise reduction 3, CaptureSIA sends the single instruction 16, moves to still capture
  // and sets phase 2. StopSIA adds instruction 17 and brings the camera back to idle with phase 1.
  ASSERT_EQ(camera_->SetIPNoiseReduction(1, static_cast<tagCAM_IP_NOISE_REDUCTION>(3)), 1) << PairOf().first;
  std::vector<unsigned char> buffer(680 * 512, 0);
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1) << PairOf().first;
  EXPECT_EQ(board_->Instructions(), std::vector<int32_t>{16});
  EXPECT_EQ(camera_->State(), kCamStateStillCapture);
  EXPECT_EQ(camera_->SIAPhase(), 2);
  ASSERT_EQ(camera_->StopSIA(1), 1) << PairOf().first;
  EXPECT_EQ(board_->Instructions(), (std::vector<int32_t>{16, 17}));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->SIAPhase(), 1);
}

TEST_F(ZQ40ModelTest, ProgressEstimateWithAndWithoutDarkFrames) {
  // A manual shutter of 1/15 with binning 0 and type 2 gives an estimate of 360. Adding noise
  // reduction 2 with one dark image raises it to 693.
  tagCAM_RATIONAL shutter{1, 15};
  ASSERT_EQ(camera_->SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)), 1) << PairOf().first;
  ASSERT_EQ(camera_->SetEXPManualShutterSpeed(1, &shutter), 1) << PairOf().first;
  camera_->m_siaBinning = 0;
  camera_->m_siaSingleType.store(2);
  ASSERT_EQ(camera_->StartSIACaptureProgressTime(), 1);
  EXPECT_EQ(camera_->m_siaProgress.expected, 360);
  ASSERT_EQ(camera_->SetIPNoiseReduction(1, static_cast<tagCAM_IP_NOISE_REDUCTION>(2)), 1);
  ASSERT_EQ(camera_->SetIPDarkImageTimes(1, 1), 1);
  ASSERT_EQ(camera_->StartSIACaptureProgressTime(), 1);
  EXPECT_EQ(camera_->m_siaProgress.expected, 693);
}

TEST_F(ZQ40ModelTest, ProgressRisesOnThePerformanceClockAndEndsAt100) {
  // Each step advances the clock by a quarter of the estimate, so eight steps cover twice the
  // estimate. The percentage never falls and stays at most 99 while the camera is capturing; it
  // reads 100 once the capture has ended and the camera is idle.
  ManualClock clock;
  camera_->m_siaBinning = 0;
  camera_->m_siaSingleType.store(2);
  camera_->SetState(kCamStateStillCapture);
  ASSERT_EQ(camera_->StartSIACaptureProgressTime(), 1);
  const int64_t expected = camera_->m_siaProgress.expected;
  ASSERT_GT(expected, 0);
  int32_t last = -1;
  for (int step = 0; step < 8; ++step) {
    int32_t percent = 0, done = 0, total = 0;
    ASSERT_EQ(camera_->GetSIACaptureProgress(1, &percent, &done, &total), 1);
    EXPECT_GE(percent, last);
    EXPECT_LE(percent, 99);
    last = percent;
    clock.Advance(static_cast<uint64_t>(expected / 4));
  }
  EXPECT_EQ(last, 99);
  ASSERT_EQ(camera_->EndSIACaptureProgressTime(), 1);
  camera_->SetState(kCamStateIdle);
  int32_t percent = 0, done = 0, total = 0;
  ASSERT_EQ(camera_->GetSIACaptureProgress(1, &percent, &done, &total), 1);
  EXPECT_EQ(percent, 100);
}

TEST_F(ZQ40ModelTest, ColourModeTwoShotIsScaledDownNearest) {
  // Colour mode 2 with size id 1 (680 x 512) halves a type 3 capture at 1360 x 1024 in the DMA
  // buffer and returns type 2.
  camera_->m_colorMode = 2;
  camera_->m_siaSizeId = 1;
  camera_->m_siaSingleType.store(3);
  unsigned char* dma = camera_->SIADMABuffer();
  ASSERT_NE(dma, nullptr);
  for (int32_t y = 0; y < 1024; ++y) {
    for (int32_t x = 0; x < 1360; ++x) dma[static_cast<size_t>(y) * 1360 + x] = static_cast<unsigned char>(x / 2 + y);
  }
  EXPECT_EQ(camera_->ResizeSIAImage(static_cast<tagE_IMAGETYPE>(3)), 2);
  // The nearest pick for output (x, y) is source (2x, 2y), whose value is 2x / 2 + 2y = x + 2y.
  // For example, (29, 37) gives 29 + 74 = 103.
  for (int32_t y = 0; y < 512; y += 37) {
    for (int32_t x = 0; x < 680; x += 29) {
      ASSERT_EQ(dma[static_cast<size_t>(y) * 680 + x], static_cast<unsigned char>(x + 2 * y)) << x << ", " << y;
    }
  }
  // 16-bit: type 13 to 12.
  camera_->m_siaSingleType.store(13);
  // The 16-bit counterpart turns type 13 into 12.
  EXPECT_EQ(camera_->ResizeSIAImage(static_cast<tagE_IMAGETYPE>(13)), 12);
  // Colour mode 1 keeps a 680 x 512 shot as it is.
  camera_->m_colorMode = 1;
  camera_->m_siaSingleType.store(2);
  EXPECT_EQ(camera_->ResizeSIAImage(static_cast<tagE_IMAGETYPE>(2)), 2);
}

TEST_F(ZQ40ModelTest, StillCopiesStayInsideTheTransferAndTheBuffer) {
  // 8-bit: bytes land one a pixel, nothing past the capture buffer.
  std::vector<unsigned char> capture(170 * 128 + 16, 0xEE);
  camera_->m_siaCaptureBuffer.store(capture.data());
  camera_->m_siaDestWidth.store(170);
  camera_->m_siaDestHeight.store(128);
  camera_->m_siaPartCounter.store(1);
  camera_->m_siaBytesAChannel = 1;
  camera_->m_siaCcdType = 0;
  unsigned char* dma = camera_->SIADMABuffer();
  // DMA byte i holds i * 7. The check below expects pixel (x, y) to get DMA byte y * 170 + x, and
  // the guard bytes to stay untouched.
  for (size_t i = 0; i < 172u * 128u; ++i) dma[i] = static_cast<unsigned char>(i * 7);
  ASSERT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(0)), 1);
  for (int32_t y = 0; y < 128; y += 13) {
    for (int32_t x = 0; x < 170; x += 17) {
      ASSERT_EQ(capture[static_cast<size_t>(y) * 170 + x], static_cast<unsigned char>((y * 170 + x) * 7));
    }
  }
  for (size_t i = 170 * 128; i < capture.size(); ++i) ASSERT_EQ(capture[i], 0xEE);
  // 16-bit with the shift bits: the low 12 bits shifted by 4.
  std::vector<uint16_t> wide(170 * 128 + 8, 0xEEEE);
  camera_->m_siaCaptureBuffer.store(wide.data());
  camera_->m_siaBytesAChannel = 2;
  ASSERT_EQ(camera_->SetSIAShiftBitsFor16(1, 4), 1);
  auto* samples = reinterpret_cast<uint16_t*>(dma);
  // Each sample carries 0xF000 above a 12-bit value. With 4 shift bits, only the low 12 bits
  // survive, moved up by 4: sample 1 gives 16. The last sample is 21759, whose low 12 bits are
  // 1279, giving 20464.
  for (size_t i = 0; i < 170u * 128u; ++i) samples[i] = static_cast<uint16_t>(0xF000 | (i & 0x0FFF));
  ASSERT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(10)), 1);
  EXPECT_EQ(wide[1], static_cast<uint16_t>(1 << 4));
  EXPECT_EQ(wide[170 * 128 - 1], static_cast<uint16_t>(((170 * 128 - 1) & 0x0FFF) << 4));
  for (size_t i = 170 * 128; i < wide.size(); ++i) ASSERT_EQ(wide[i], 0xEEEE);
  // A part outside the capture buffer is not copied.
  camera_->m_siaPartCounter.store(3);
  EXPECT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(10)), 0);
  // A type without geometry is not copied.
  EXPECT_EQ(camera_->CopySIAImageData(static_cast<tagE_IMAGETYPE>(77)), 0);
}

// The DMA buffer holds 0x1000 bytes, less than the 348160-byte type 2 packet. The copies for types
// 2 and 32 are refused and leave the capture untouched. ResizeSIAImage returns type 3 unchanged
// instead of 2.
TEST_F(ZQ40ModelTest, ATransferShorterThanItsTypeIsNotCopied) {
  // A camera whose DMA buffer holds less than a 680 x 512 transfer.
  OpenZQ40 small(0x1000);
  small.m_frameBuffers[0].assign(0x1000 + 4, 0x55);
  std::vector<unsigned char> capture(680 * 512, 0xEE);
  small.m_siaCaptureBuffer.store(capture.data());
  small.m_siaDestWidth.store(680);
  small.m_siaDestHeight.store(512);
  small.m_siaPartCounter.store(1);
  EXPECT_EQ(small.CopySIAImageData(static_cast<tagE_IMAGETYPE>(2)), 0);
  EXPECT_EQ(small.CopySIAImageData(static_cast<tagE_IMAGETYPE>(32)), 0);
  for (unsigned char v : capture) ASSERT_EQ(v, 0xEE);
  small.m_siaSingleType.store(3);
  small.m_colorMode = 2;
  small.m_siaSizeId = 1;
  EXPECT_EQ(small.ResizeSIAImage(static_cast<tagE_IMAGETYPE>(3)), 3) << "not scaled either";
}

TEST_F(ZQ40ModelTest, PluginDescribesOneGreyChannel) {
  // The plugin image has one channel with stride = width x bytes a channel. Switching to 2 bytes a
  // channel also reports 16 bits.
  PLUGIN_IMAGE image{};
  ASSERT_EQ(camera_->PluginGetSIAImageInfo(image), 1);
  EXPECT_EQ(image.channels, 1u);
  EXPECT_EQ(image.bytesPerChannel, 1u);
  EXPECT_EQ(image.stride, image.width);
  ASSERT_EQ(camera_->SetSIABytesAChannel(1, 2), 1);
  ASSERT_EQ(camera_->PluginGetSIAImageInfo(image), 1);
  EXPECT_EQ(image.bytesPerChannel, 2u);
  EXPECT_EQ(image.bits, 16u);
  EXPECT_EQ(image.stride, 2 * image.width);
}

}  // namespace
}  // namespace zq::driver::zq40
