// The ZQ36 head's camera object on the simulated head: its defaults and information, the
// measuring areas on the head's area registers, regions of interest, sizes and binnings, the
// Format 7 modes, white-balance gains as YUV, and frames converted with resample and crop.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../../services/RecordingTestSupport.h"
#include "FwBusFixture.h"
#include "firewire/ToskerCameraObj.h"
#include "fw1394/Fw1394DriverInterface.h"
#include "services/VideoRecorder.h"

namespace zq::firewire::test {
namespace {

using fw1394::kHeadAdvancedBase;
using fw1394::kHeadCommandBase;

class TestTosker : public CToskerCameraObj {
 public:
  using CBrambelCameraObj::SetState;
  using CToskerCameraObj::CToskerCameraObj;
  void SetExposureStateForTests(int32_t state) { m_exposureState = state; }
  int32_t LiveWidth() const { return m_lvWidth; }
  int32_t LiveHeight() const { return m_lvHeight; }
  int32_t LiveBinning() const { return m_lvBinning; }
  int32_t StillWidth() const { return m_siaWidth; }
  int32_t StillBinning() const { return m_siaBinning; }
  int32_t RecordBinning() const { return m_recBinning; }
  FwRect RecordRoi() const { return m_recRoi; }
  int32_t CurrentMode() const { return m_currentMode; }
};

struct Call {
  uint32_t id;
  int32_t error;
};
class CallLog {
 public:
  static void Callback(void*, tagCAM_CALLBACK_ID id, uint64_t, int64_t, tagCAM_ERROR error, void* user) {
    auto* self = static_cast<CallLog*>(user);
    std::lock_guard lock(self->mutex_);
    self->calls_.push_back({static_cast<uint32_t>(id), static_cast<int32_t>(error)});
    self->changed_.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
  }
  std::vector<Call> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

constexpr FwRect kFull{0, 0, 2448, 1920};

class ToskerTest : public FwBusTest {
 protected:
  // An object on the ZQ36 head, its ROM read, idle.
  std::unique_ptr<TestTosker> MakeTosker() {
    auto camera = std::make_unique<TestTosker>(Table().Adapter(), PhysicalOf(kZq36Guid), Table().SpeedCode(),
                                               Table().ManagerNodeId());
    EXPECT_TRUE(camera->ReadConfigRom());
    camera->SetState(kFwStateIdle);
    return camera;
  }
  // An area register set of the head as {x, y, x + width, y + height}.
  FwRect HeadArea(uint32_t valueOffset) const {
    const auto at = [&](uint32_t i) { return static_cast<int32_t>(zq36->Advanced(valueOffset + 4 * i) & 0xFFF); };
    return {at(0), at(2), at(0) + at(1), at(2) + at(3)};
  }
  void SetHeadArea(uint32_t valueOffset, const FwRect& r) {
    const int32_t values[4] = {r.left, r.right - r.left, r.top, r.bottom - r.top};
    for (uint32_t i = 0; i < 4; ++i) {
      zq36->SetRegister(kHeadAdvancedBase + valueOffset + 4 * i, 0x80000000u | static_cast<uint32_t>(values[i]));
    }
  }
};

TEST_F(ToskerTest, TheNodeTableCreatesTheZq36ObjectForHeadType3) {
  int count = 0;
  ASSERT_TRUE(Table().FindCameraNodes("KESTROM", "ZQ36", &count));
  ASSERT_EQ(count, 1);
  CBrambelCameraObj* camera = Table().CreateCameraObject(0, kFwHeadZq36, 0);
  ASSERT_NE(camera, nullptr);
  EXPECT_NE(dynamic_cast<CToskerCameraObj*>(camera), nullptr);
  EXPECT_EQ(camera->Format7Base(5), fw1394::kHeadFormat7Base + 5 * fw1394::kHeadFormat7Stride);
  Table().DeleteCameraObject(camera);
}

TEST_F(ToskerTest, DefaultsAndInformation) {
  // A small serial shows the four-digit print.
  zq36->PokeRom(SimulatedCameraHead::kUniqueIdLeaf + 8, 42);
  auto camera = MakeTosker();
  EXPECT_EQ(camera->LiveWidth(), 2448);
  EXPECT_EQ(camera->LiveHeight(), 1920);
  EXPECT_EQ(camera->StillWidth(), 2448);
  EXPECT_EQ(camera->ManualGains().red, 300.0);
  EXPECT_EQ(camera->ManualGains().blue, 200.0);
  EXPECT_EQ(camera->RecordRoi(), kFull);
  char text[32] = {};
  ASSERT_TRUE(camera->GetSerialNumber(0, text));
  EXPECT_STREQ(text, "0042");
  double x = 0, y = 0;
  ASSERT_TRUE(camera->GetImagerPixelSize(2448, 1920, &x, &y));
  EXPECT_DOUBLE_EQ(x, 8445.6 / 2448);
  EXPECT_DOUBLE_EQ(y, 6624.0 / 1920);

  // Register spaces 2..7 are the Format 7 modes 0..5.
  uint32_t value = 0;
  ASSERT_TRUE(camera->GetCameraRegister(7, 0x00, &value));
  EXPECT_EQ(value, (2448u << 16) | 1920u);
  ASSERT_TRUE(camera->GetCameraRegister(5, 0x00, &value));
  EXPECT_EQ(value, (612u << 16) | 480u);
  EXPECT_FALSE(camera->GetCameraRegister(10, 0x00, &value));
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);

  // ISO through GAIN 0, 84 and 168.
  const struct {
    int32_t iso;
    uint32_t gain;
  } isos[] = {{400, 168}, {200, 84}, {100, 0}};
  for (const auto& c : isos) {
    ASSERT_TRUE(camera->SetEXPIso(c.iso)) << c.iso;
    EXPECT_EQ(zq36->Command(0x820) & 0xFFF, c.gain);
    int32_t iso = 0;
    ASSERT_TRUE(camera->GetEXPIso(&iso));
    EXPECT_EQ(iso, c.iso);
  }
  EXPECT_FALSE(camera->SetEXPIso(800));
  EXPECT_EQ(camera->LastError(), kCAM_EXP_INVALID_ISO);
}

TEST_F(ToskerTest, ASettingsRestorePutsThisHeadsIsoGainBack) {
  auto camera = MakeTosker();
  ASSERT_TRUE(camera->SetEXPIso(400));
  zq36->ResetRegisters();
  ASSERT_EQ(zq36->Command(0x820) & 0xFFF, 0u);
  ASSERT_TRUE(camera->RestoreCameraSettings());
  EXPECT_EQ(zq36->Command(0x820) & 0xFFF, 168u);
  int32_t iso = 0;
  ASSERT_TRUE(camera->GetEXPIso(&iso));
  EXPECT_EQ(iso, 400);
}

TEST_F(ToskerTest, InitialisationPutsFullSensorAreasOnTheHead) {
  for (const uint32_t area : {fwarea::kAe, fwarea::kFocus, fwarea::kWb}) SetHeadArea(area, {64, 32, 320, 256});
  auto camera = MakeTosker();
  camera->SetState(kFwStateUninitialised);
  CallLog log;
  int handle = 0;
  camera->SetCameraHandle(&handle);
  ASSERT_TRUE(camera->RegisterCallback(&CallLog::Callback, &log));
  ASSERT_TRUE(camera->InitCamera(1));
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Calls()[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(camera->State(), kFwStateIdle);
  for (const uint32_t area : {fwarea::kAe, fwarea::kFocus, fwarea::kWb}) EXPECT_EQ(HeadArea(area), kFull) << area;
  EXPECT_EQ(camera->PendingAe(), kFull);
  EXPECT_EQ(camera->PendingFocus(), kFull);
  EXPECT_EQ(camera->PendingWb(), kFull);
  FwRect region{};
  ASSERT_TRUE(camera->GetEXPAeRegion(&region));
  EXPECT_EQ(region, kFull);
  ASSERT_TRUE(camera->GetFCSRegion(&region));
  EXPECT_EQ(region, kFull);
  ASSERT_TRUE(camera->GetWBRegion(&region));
  EXPECT_EQ(region, kFull);
  EXPECT_FALSE(camera->GetWBRegion(nullptr));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);
  camera->DeleteCamera();
}

TEST_F(ToskerTest, MeasuringAreasAreFittedCheckedAndWritten) {
  auto camera = MakeTosker();
  struct Case {
    FwRect region;
    bool accepted;
    FwRect written;  // on the head (and the camera area); the application region where accepted
    FwRect application;
  };
  const Case cases[] = {
      {kFull, true, kFull, kFull},
      // Edges rounded inwards to the area alignment 32.
      {{100, 50, 1000, 700}, true, {128, 64, 992, 672}, {128, 64, 992, 672}},
      // Widened to the minimum 128 x 96.
      {{0, 0, 10, 10}, true, {0, 0, 128, 96}, {0, 0, 128, 96}},
      {{2400, 1900, 2448, 1920}, true, {2304, 1824, 2432, 1920}, {2304, 1824, 2432, 1920}},
      // Right left of left, and a region reaching left of the frame.
      {{500, 400, 100, 900}, false, {}, {}},
      {{-64, 0, 200, 200}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SetHeadArea(fwarea::kAe, {0, 0, 64, 48});
    const FwRect before = camera->AeArea();
    const BOOL done = camera->CheckAeRegion(&c.region, 0, 0);
    ASSERT_EQ(done != FALSE, c.accepted) << c.region.left << "," << c.region.top;
    if (!c.accepted) {
      EXPECT_EQ(camera->LastError(), kCAM_API_PARAM_OUT_OF_RANGE);
      EXPECT_EQ(HeadArea(fwarea::kAe), (FwRect{0, 0, 64, 48}));
      EXPECT_EQ(camera->AeArea(), before);
      continue;
    }
    EXPECT_EQ(HeadArea(fwarea::kAe), c.written);
    EXPECT_EQ(camera->AeArea(), c.written);
    FwRect region{};
    ASSERT_TRUE(camera->GetEXPAeRegion(&region));
    EXPECT_EQ(region, c.application);
  }

  // The focus area goes to its own registers; null stands for the live frame.
  ASSERT_TRUE(camera->CheckFCSRegion(&cases[1].region, 0, 0));
  EXPECT_EQ(HeadArea(fwarea::kFocus), cases[1].written);
  ASSERT_TRUE(camera->CheckFCSRegion(nullptr, 0, 0));
  EXPECT_EQ(HeadArea(fwarea::kFocus), kFull);

  // A failed write: FALSE with 4, the stored areas as they were.
  const FwRect focusBefore = camera->FocusArea();
  zq36->FailRegister(kHeadAdvancedBase + fwarea::kFocus + 8);
  EXPECT_FALSE(camera->CheckFCSRegion(&cases[2].region, 0, 0));
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  EXPECT_EQ(camera->FocusArea(), focusBefore);
  zq36->FailRegister(kHeadAdvancedBase + fwarea::kFocus + 8, false);

  // The WB area needs manual white balance unless the permission is skipped.
  EXPECT_FALSE(camera->CheckWBRegion(&cases[1].region, 0, 0, 1));
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  ASSERT_TRUE(camera->SetWBMode(2));
  ASSERT_TRUE(camera->CheckWBRegion(&cases[1].region, 0, 0, 1));
  EXPECT_EQ(HeadArea(fwarea::kWb), cases[1].written);
  EXPECT_EQ(camera->WbArea(), cases[1].written);
  FwRect region{};
  ASSERT_TRUE(camera->GetWBRegion(&region));
  EXPECT_EQ(region, cases[1].application);
  // While a still is taken the area commands are refused unless the permission is skipped.
  camera->SetState(kFwStateStill);
  EXPECT_FALSE(camera->CheckAeRegion(&cases[1].region, 0, 0));
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  EXPECT_TRUE(camera->CheckAeRegion(&cases[1].region, 0, 1));
}

TEST_F(ToskerTest, RegionsOfInterestInLiveView) {
  auto camera = MakeTosker();
  const FwRect roi{100, 50, 1000, 700};
  ASSERT_TRUE(camera->SetLVROI(&roi));
  EXPECT_EQ(camera->LiveRoiRequested(), roi);
  EXPECT_EQ(camera->LiveRoiAligned(), (FwRect{96, 32, 1024, 704}));
  FwRect got{};
  ASSERT_TRUE(camera->GetLVROI(&got));
  EXPECT_EQ(got, roi);
  // The full-frame AE area moved into the ROI and mapped onto the head's window.
  EXPECT_EQ(HeadArea(fwarea::kAe), (FwRect{4, 18, 928, 672}));
  EXPECT_EQ(HeadArea(fwarea::kFocus), (FwRect{4, 18, 928, 672}));

  // With an ROI set only the full frame is accepted; null is the full frame.
  const FwRect other{0, 0, 500, 500};
  EXPECT_FALSE(camera->SetLVROI(&other));
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  EXPECT_EQ(camera->LiveRoiRequested(), roi);
  ASSERT_TRUE(camera->SetLVROI(nullptr));
  EXPECT_EQ(camera->LiveRoiRequested(), kFull);
  EXPECT_EQ(camera->LiveRoiAligned(), kFull);

  // Out of limits: error 3, nothing stored.
  const FwRect outside[] = {{0, 0, 2449, 100}, {-8, 0, 100, 100}, {10, 10, 10, 20}, {0, 0, 100, 1921}};
  for (const FwRect& r : outside) {
    EXPECT_FALSE(camera->SetLVROI(&r)) << r.right;
    EXPECT_EQ(camera->LastError(), kCAM_API_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(camera->LiveRoiRequested(), kFull);
  }
  EXPECT_FALSE(camera->GetLVROI(nullptr));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);

  // At 1224 the ROI is aligned to 16 and the 160 x 128 minimum, and kept x2 on the sensor.
  ASSERT_TRUE(camera->SetLVImageSize(1224, 960));
  const FwRect small{0, 0, 100, 100};
  ASSERT_TRUE(camera->SetLVROI(&small));
  EXPECT_EQ(camera->LiveRoiAligned(), (FwRect{0, 0, 320, 256}));
  EXPECT_EQ(camera->LiveRoiRequested(), (FwRect{0, 0, 200, 200}));
  ASSERT_TRUE(camera->GetLVROI(&got));
  EXPECT_EQ(got, small);
  // Binning needs the full frame at 1224; at 2448 the binning itself is refused first.
  EXPECT_FALSE(camera->SetLVBinningMode(1));
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  ASSERT_TRUE(camera->SetLVROI(nullptr));
  ASSERT_TRUE(camera->SetLVBinningMode(1));
  EXPECT_FALSE(camera->SetLVROI(&small));  // binned: no ROI
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  ASSERT_TRUE(camera->SetLVBinningMode(0));
  ASSERT_TRUE(camera->SetLVImageSize(2448, 1920));
  ASSERT_TRUE(camera->SetLVROI(&roi));
  EXPECT_FALSE(camera->SetLVBinningMode(1));
  EXPECT_EQ(camera->LastError(), kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE);
}

TEST_F(ToskerTest, RegionsOfInterestForStills) {
  auto camera = MakeTosker();
  ASSERT_TRUE(camera->SetSIAImageSize(1224, 960));
  const FwRect roi{0, 0, 100, 100};
  ASSERT_TRUE(camera->SetSIAROI(&roi));
  EXPECT_EQ(camera->StillRoiRequested(), (FwRect{0, 0, 200, 200}));
  EXPECT_EQ(camera->StillRoiAligned(), (FwRect{0, 0, 320, 256}));
  FwRect got{};
  ASSERT_TRUE(camera->GetSIAROI(&got));
  EXPECT_EQ(got, roi);
  int32_t width = 0, height = 0, a = 0, b = 0;
  ASSERT_TRUE(camera->GetROIInfo(&width, &height, &a, &b));
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 200);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  EXPECT_FALSE(camera->GetROIInfo(&width, nullptr, &a, &b));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);

  const FwRect other{16, 16, 200, 200};
  EXPECT_FALSE(camera->SetSIAROI(&other));
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  EXPECT_FALSE(camera->SetSIABinningMode(1));  // an ROI is set
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  ASSERT_TRUE(camera->SetSIAROI(nullptr));
  const FwRect wide{0, 0, 1225, 100};
  EXPECT_FALSE(camera->SetSIAROI(&wide));
  EXPECT_EQ(camera->LastError(), kCAM_API_PARAM_OUT_OF_RANGE);
  ASSERT_TRUE(camera->SetSIABinningMode(1));
  EXPECT_FALSE(camera->SetSIAROI(&roi));  // binned: no ROI
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  // The record ROI cannot be set; it follows the live size.
  EXPECT_TRUE(camera->SetRECROI(&roi));
  ASSERT_TRUE(camera->GetRECROI(&got));
  EXPECT_EQ(got, kFull);
}

TEST_F(ToskerTest, SizesAndBinningsWithTheirErrors) {
  auto camera = MakeTosker();
  // Each step in order: (operation, argument pair, expected error or kCAM_NO_ERROR).
  enum Op { kLvSize, kLvBinning, kSiaSize, kSiaBinning, kRecBinning };
  const struct {
    Op op;
    int32_t a, b;
    int32_t error;
  } steps[] = {
      {kLvSize, 1600, 1200, kCAM_LV_INVALID_IMAGE_SIZE},
      {kLvSize, 1224, 961, kCAM_LV_INVALID_IMAGE_SIZE},
      {kLvSize, 408, 320, kCAM_LV_INVALID_IMAGE_SIZE},
      {kLvBinning, 3, 0, kCAM_LV_INVALID_BINNING_MODE},
      {kLvBinning, 1, 0, kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE},
      {kLvBinning, 2, 0, kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE},
      {kLvSize, 612, 480, kCAM_NO_ERROR},
      {kLvBinning, 1, 0, kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE},
      {kLvBinning, 2, 0, kCAM_NO_ERROR},
      {kLvSize, 1224, 960, kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE},  // binning 2 at 1224
      {kLvSize, 2448, 1920, kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE},
      {kLvBinning, 0, 0, kCAM_NO_ERROR},
      {kSiaSize, 100, 100, kCAM_SIA_INVALID_IMAGE_SIZE},
      {kSiaBinning, 3, 0, kCAM_SIA_INVALID_BINNING_MODE},
      {kSiaBinning, 1, 0, kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE},
      {kSiaSize, 1224, 960, kCAM_NO_ERROR},
      {kSiaBinning, 1, 0, kCAM_NO_ERROR},
      {kSiaSize, 612, 480, kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE},  // binning 1 at 612
      {kRecBinning, 3, 0, kCAM_REC_INVALID_BINNING_MODE},
      {kRecBinning, 1, 0, kCAM_API_CALLED_IN_INVALID_STATE},  // the record ROI is the 612 frame
      {kLvSize, 2448, 1920, kCAM_NO_ERROR},
      {kRecBinning, 1, 0, kCAM_NO_ERROR},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    BOOL done = FALSE;
    switch (s.op) {
      case kLvSize:
        done = camera->SetLVImageSize(s.a, s.b);
        break;
      case kLvBinning:
        done = camera->SetLVBinningMode(s.a);
        break;
      case kSiaSize:
        done = camera->SetSIAImageSize(s.a, s.b);
        break;
      case kSiaBinning:
        done = camera->SetSIABinningMode(s.a);
        break;
      case kRecBinning:
        done = camera->SetRECBinningMode(s.a);
        break;
    }
    EXPECT_EQ(done != FALSE, s.error == kCAM_NO_ERROR) << "step " << i;
    if (s.error != kCAM_NO_ERROR) {
      EXPECT_EQ(camera->LastError(), s.error) << "step " << i;
    }
  }
  EXPECT_EQ(camera->LiveWidth(), 2448);
  EXPECT_EQ(camera->RecordRoi(), kFull);
  EXPECT_EQ(camera->StillWidth(), 1224);
  EXPECT_EQ(camera->StillBinning(), 1);
  EXPECT_EQ(camera->RecordBinning(), 1);
}

TEST_F(ToskerTest, ANewLiveSizeScalesTheAreas) {
  auto camera = MakeTosker();
  const FwRect region{128, 64, 992, 672};
  ASSERT_TRUE(camera->CheckAeRegion(&region, 0, 0));
  ASSERT_TRUE(camera->CheckFCSRegion(nullptr, 0, 0));
  ASSERT_TRUE(camera->SetLVImageSize(1224, 960));
  // Halved with the frame; the full area becomes the new full frame.
  EXPECT_EQ(camera->PendingAe(), (FwRect{64, 32, 496, 336}));
  EXPECT_EQ(camera->PendingFocus(), (FwRect{0, 0, 1224, 960}));
  EXPECT_EQ(camera->RecordRoi(), (FwRect{0, 0, 1224, 960}));
  EXPECT_EQ(HeadArea(fwarea::kAe), (FwRect{64, 32, 496, 336}));
  EXPECT_EQ(HeadArea(fwarea::kFocus), (FwRect{0, 0, 1224, 960}));
  FwRect got{};
  ASSERT_TRUE(camera->GetEXPAeRegion(&got));
  EXPECT_EQ(got, (FwRect{64, 32, 496, 336}));
}

TEST_F(ToskerTest, ABinningChangeMovesTheAeShutter) {
  auto camera = MakeTosker();
  const auto floatBits = [](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  };
  zq36->SetRegister(kHeadAdvancedBase + 0x928, floatBits(1.0f / 100));
  zq36->SetRegister(kHeadAdvancedBase + 0x92C, floatBits(0.03f));
  zq36->SetAeShutter(1.0f / 30);
  ASSERT_TRUE(camera->SetLVImageSize(612, 480));
  ASSERT_TRUE(camera->SetLVBinningMode(2));  // x 0.25 = 1/120, held at the lower limit
  EXPECT_FLOAT_EQ(zq36->AdvancedFloat(0x930), 1.0f / 100);
  ASSERT_TRUE(camera->SetLVBinningMode(0));  // x 4 = 1/25, held at the upper limit
  EXPECT_FLOAT_EQ(zq36->AdvancedFloat(0x930), 0.03f);
  ASSERT_TRUE(camera->SetLVImageSize(1224, 960));
  zq36->SetAeShutter(1.0f / 30);
  ASSERT_TRUE(camera->SetLVBinningMode(1));
  EXPECT_FLOAT_EQ(zq36->AdvancedFloat(0x930), 1.0f / 60);
  // Manual exposure leaves the AE shutter alone.
  camera->SetExposureStateForTests(kFwExposureManual);
  ASSERT_TRUE(camera->SetLVBinningMode(0));
  EXPECT_FLOAT_EQ(zq36->AdvancedFloat(0x930), 1.0f / 60);
}

TEST_F(ToskerTest, PendingRegionsWaitForTheNextLiveStart) {
  auto camera = MakeTosker();
  const FwRect region{100, 50, 1000, 700};
  ASSERT_TRUE(camera->SetAeRegion(&region));
  ASSERT_TRUE(camera->SetFCSRegion(&region));
  ASSERT_TRUE(camera->SetWBRegion(nullptr));
  EXPECT_EQ(camera->PendingAe(), (FwRect{128, 64, 992, 672}));
  EXPECT_EQ(camera->PendingFocus(), (FwRect{128, 64, 992, 672}));
  EXPECT_EQ(camera->PendingWb(), CToskerCameraObj::kNoRegion);
  EXPECT_EQ(HeadArea(fwarea::kAe), kFull);  // nothing written yet
  camera->SetState(kFwStateMovie);
  ASSERT_TRUE(camera->SetAeRegion(nullptr));  // live view: nothing changes
  EXPECT_EQ(camera->PendingAe(), (FwRect{128, 64, 992, 672}));
}

TEST_F(ToskerTest, WhiteBalanceAsYuvGains) {
  auto camera = MakeTosker();
  EXPECT_FALSE(camera->SetWBYUVGain(0, 100, 200));  // automatic white balance
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  ASSERT_TRUE(camera->SetWBMode(2));
  // Manual: the WB area and the manual gains (300, 200) go to the head.
  EXPECT_EQ(zq36->Command(0x80C) & 0xFFFFFFu, (200u << 12) | 300u);
  const struct { double y, u, v; } refused[] = {{0.5, 100, 200}, {0, 384, 0}, {0, 0, -1}};
  for (const auto& r : refused) {
    EXPECT_FALSE(camera->SetWBYUVGain(r.y, r.u, r.v));
    EXPECT_EQ(camera->LastError(), kCAM_WB_INVALID_GAIN);
  }
  ASSERT_TRUE(camera->SetWBYUVGain(0, 100, 200));
  EXPECT_EQ(zq36->Command(0x80C) & 0xFFFFFFu, (100u << 12) | 200u);
  EXPECT_EQ(camera->ManualGains().red, 200.0);
  EXPECT_EQ(camera->ManualGains().blue, 100.0);
  double y = -1, u = 0, v = 0;
  ASSERT_TRUE(camera->GetWBYUVGain(&y, &u, &v));
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(u, 100.0);
  EXPECT_EQ(v, 200.0);
  EXPECT_FALSE(camera->GetWBYUVGain(&y, nullptr, &v));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);
  // Automatic: the whole window is measured and the gains come from the automatic read-back.
  SetHeadArea(fwarea::kWb, {0, 0, 64, 48});
  ASSERT_TRUE(camera->SetWBMode(0));
  EXPECT_EQ(HeadArea(fwarea::kWb), kFull);
  ASSERT_TRUE(camera->GetWBYUVGain(&y, &u, &v));
  EXPECT_EQ(u, 190.0);
  EXPECT_EQ(v, 230.0);

  // One push: the gains found become the manual gains, the mode stays.
  zq36->SetOnePushResult(210, 180);
  ASSERT_TRUE(camera->ExecOnePushWB());
  EXPECT_EQ(camera->ManualGains().red, 210.0);
  EXPECT_EQ(camera->ManualGains().blue, 180.0);
  EXPECT_EQ(camera->WbMode(), 0);
}

TEST_F(ToskerTest, VideoFormatModesAndTheRoiWindow) {
  auto camera = MakeTosker();
  const struct {
    int32_t width, height, binning;
    int mode;
  } cases[] = {
      {2448, 1920, 0, 5}, {1224, 960, 0, 1}, {1224, 960, 1, 2}, {612, 480, 0, 3}, {612, 480, 2, 4}, {800, 608, 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(camera->SetVideoFormat(c.width, c.height, c.binning, 1, nullptr)) << c.width;
    EXPECT_EQ(zq36->Command(0x604) >> 29, static_cast<uint32_t>(c.mode)) << c.width;
    EXPECT_EQ(zq36->Format7(c.mode, 0x08), 0u);
    EXPECT_EQ(zq36->Format7(c.mode, 0x0C), (static_cast<uint32_t>(c.width) << 16) | static_cast<uint32_t>(c.height));
    ASSERT_TRUE(camera->GetVideoGeometry());
    EXPECT_EQ(camera->Geometry().width, static_cast<uint32_t>(c.width));
  }
  // A region of interest: mode 0 with the window's position and size.
  const FwRect window{96, 32, 1024, 704};
  ASSERT_TRUE(camera->SetVideoFormat(2448, 1920, 0, 1, &window));
  EXPECT_EQ(zq36->Command(0x604) >> 29, 0u);
  EXPECT_EQ(zq36->Format7(0, 0x08), (96u << 16) | 32u);
  EXPECT_EQ(zq36->Format7(0, 0x0C), (928u << 16) | 672u);
  ASSERT_TRUE(camera->GetVideoGeometry());
  EXPECT_EQ(camera->Geometry().width, 928u);
  EXPECT_EQ(camera->Geometry().height, 672u);
  // Without a region the aligned live ROI is the window; the full sensor goes back to mode 5.
  ASSERT_TRUE(camera->SetVideoFormat(2448, 1920, 0, 1, nullptr));
  EXPECT_EQ(zq36->Command(0x604) >> 29, 5u);
}

TEST_F(ToskerTest, ConvertROIFrameResamplesTheRecordRoi) {
  auto camera = MakeTosker();
  ASSERT_TRUE(camera->SetLVImageSize(612, 480));
  std::vector<uint16_t> samples(612 * 480);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i * 7);
  const std::vector<uint16_t> source = samples;
  ASSERT_TRUE(camera->ConvertROIFrame(samples.data()));
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 408; ++x) {
      // Nearest neighbour: 612 / 408 and 480 / 320 are 1.5 steps.
      const size_t from = static_cast<size_t>(y * 3 / 2) * 612 + static_cast<size_t>(x * 3 / 2);
      ASSERT_EQ(samples[static_cast<size_t>(y) * 408 + static_cast<size_t>(x)], source[from]) << x << "," << y;
    }
  }
  EXPECT_FALSE(camera->ConvertROIFrame(nullptr));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);
}

// --- Frames converted with resample and crop ----------------------------------------------------

class ToskerFrameTest : public ToskerTest {
 protected:
  // One frame of the head into the armed destination, converted in the given state. The frame is
  // collected while idle, where the transfer thread leaves frames alone.
  bool DeliverOneFrame(TestTosker& camera, uint8_t* destination, bool rgb24, int32_t state) {
    EXPECT_TRUE(camera.StartTransferThread());
    camera.SetState(kFwStateIdle);
    if (!camera.StartTransfer()) return false;
    camera.ArmDestination(destination);
    EXPECT_EQ(driver->PumpIsochronous(0, camera.Channel(), 1), 1u);
    bool collected = false;
    for (int tries = 0; tries < 5000 && !collected; ++tries) {
      collected = camera.CollectFrame() != FALSE;
      if (!collected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    camera.SetState(state);
    const bool converted = collected && (rgb24 ? camera.ConvertFrameToRGB24() : camera.ConvertFrameToRGB32());
    camera.StopTransfer();
    return converted;
  }
};

// The converted value of the head's pixel at sensor (sx, sy) in the first frame: the 4:2:2 pair
// that holds it in a frame whose first column is the sensor column left.
void ExpectedPixel(const CConversionTable* table, uint32_t left, uint32_t sx, uint32_t sy, uint32_t scale, bool rgb24,
                   uint8_t* out) {
  const uint32_t pair = left + ((sx - left) / scale & ~1u) * scale;
  const uint8_t yuv[4] = {fw1394::HeadPatternU(pair, sy, 0), fw1394::HeadPatternY(pair, sy, 0),
                          fw1394::HeadPatternV(pair, sy, 0), fw1394::HeadPatternY(pair + scale, sy, 0)};
  // Four pixels (two pairs) keep the 32-bit routine on whole groups; the first pair is ours.
  const uint8_t group[8] = {yuv[0], yuv[1], yuv[2], yuv[3], yuv[0], yuv[1], yuv[2], yuv[3]};
  uint8_t pixels[16] = {};
  if (rgb24) {
    YuvToRgb24(table, pixels, group, 4, 1, 0);
  } else {
    YuvToRgb32(table, pixels, group, 4, 1, 0);
  }
  const uint32_t bytes = rgb24 ? 3 : 4;
  const uint32_t which = pair == sx ? 0 : 1;
  std::memcpy(out, pixels + which * bytes, bytes);
}

// The destination holds the head's first frame cropped to roi (output coordinates at the given
// width), read through the sensor window (the full sensor for a mode without a window), and the
// bytes after it are untouched (0xEE).
void ExpectRoiFrame(const CConversionTable* table, const std::vector<uint8_t>& destination, int32_t width,
                    const FwRect& roi, const FwRect& window, bool rgb24) {
  const size_t bytes = rgb24 ? 3 : 4;
  const int32_t outWidth = roi.right - roi.left, outHeight = roi.bottom - roi.top;
  const size_t size = static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * bytes;
  ASSERT_LE(size, destination.size());
  for (size_t i = size; i < destination.size(); ++i) ASSERT_EQ(destination[i], 0xEE) << "canary " << i - size;
  // Output pixel (x, y) of the ROI shows the sensor pixel ((roi.left + x) s, (roi.top + y) s).
  const uint32_t scale = static_cast<uint32_t>(2448 / width);
  // A window is read at the sensor's resolution; a full mode at the width's.
  const uint32_t frameScale = window == kFull ? scale : 1;
  for (int32_t y = 0; y < outHeight; ++y) {
    for (int32_t x = 0; x < outWidth; ++x) {
      const uint32_t sx = static_cast<uint32_t>(roi.left + x) * scale;
      const uint32_t sy = static_cast<uint32_t>(roi.top + y) * scale;
      uint8_t expected[4] = {};
      ExpectedPixel(table, static_cast<uint32_t>(window.left), sx, sy, frameScale, rgb24, expected);
      const uint8_t* got = destination.data() +
                           (static_cast<size_t>(y) * static_cast<size_t>(outWidth) + static_cast<size_t>(x)) * bytes;
      ASSERT_EQ(std::memcmp(got, expected, bytes), 0) << "pixel " << x << "," << y;
    }
  }
}

TEST_F(ToskerFrameTest, RoiFramesMatchThePatternAtEachWidth) {
  struct Case {
    int32_t width, height;
    FwRect roi;  // output coordinates; the full frame for none
    bool still;
  };
  const Case cases[] = {
      {2448, 1920, {100, 50, 1000, 700}, false},
      {1224, 960, {10, 20, 110, 120}, false},
      {612, 480, {8, 8, 90, 70}, false},
      // The ROI is its own aligned window: no crop, but a frame twice the output's size.
      {1224, 960, {0, 0, 160, 128}, false},
      {612, 480, {0, 0, 612, 480}, false},
      {1224, 960, {40, 30, 140, 130}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << (c.still ? " still " : " live ") << c.roi.left << "," << c.roi.top);
    auto camera = MakeTosker();
    const bool full = c.roi == (FwRect{0, 0, c.width, c.height});
    if (c.still) {
      ASSERT_TRUE(camera->SetSIAImageSize(c.width, c.height));
      if (!full) {
        ASSERT_TRUE(camera->SetSIAROI(&c.roi));
      }
      const FwRect window = camera->StillRoiAligned();
      ASSERT_TRUE(camera->SetVideoFormat(c.width, c.height, 0, 1, &window));
    } else {
      ASSERT_TRUE(camera->SetLVImageSize(c.width, c.height));
      if (!full) {
        ASSERT_TRUE(camera->SetLVROI(&c.roi));
      }
      ASSERT_TRUE(camera->SetVideoFormat(c.width, c.height, 0, 1, nullptr));
    }
    ASSERT_TRUE(camera->GetVideoGeometry());
    const bool rgb24 = c.still;
    const size_t size =
        static_cast<size_t>(c.roi.right - c.roi.left) * static_cast<size_t>(c.roi.bottom - c.roi.top) * (rgb24 ? 3 : 4);
    std::vector<uint8_t> destination(size + 256, 0xEE);
    ASSERT_TRUE(DeliverOneFrame(*camera, destination.data(), rgb24, c.still ? kFwStateStill : kFwStateMovie));
    ExpectRoiFrame(camera->ConversionTable(), destination, c.width, c.roi,
                   c.still ? camera->StillRoiAligned() : camera->LiveRoiAligned(), rgb24);
  }
}

// --- Live view and stills through the transfer thread -------------------------------------------

class ToskerLiveTest : public ToskerTest {
 protected:
  void TearDown() override {
    if (camera) {
      camera->DeleteCamera();
      camera.reset();
    }
    ToskerTest::TearDown();
  }
  // An initialised object on the ZQ36 head.
  void MakeReady() {
    camera = std::make_unique<TestTosker>(Table().Adapter(), PhysicalOf(kZq36Guid), Table().SpeedCode(),
                                          Table().ManagerNodeId());
    ASSERT_TRUE(camera->ReadConfigRom());
    ASSERT_TRUE(camera->RegisterCallback(&CallLog::Callback, &log));
    ASSERT_TRUE(camera->InitCamera(1));
    ASSERT_TRUE(log.WaitFor(1));
    ASSERT_EQ(camera->State(), kFwStateIdle);
  }
  // One frame of the head; the callback it gives.
  Call PumpOne() {
    const size_t before = log.Calls().size();
    EXPECT_EQ(driver->PumpIsochronous(0, camera->Channel(), 1), 1u);
    if (!log.WaitFor(before + 1)) return {~0u, -1};
    return log.Calls()[before];
  }

  CallLog log;
  std::unique_ptr<TestTosker> camera;
};

TEST_F(ToskerLiveTest, LiveViewCropsTheRoiAndAnRoiChangeRestartsIntoTheSameDestination) {
  MakeReady();
  ASSERT_TRUE(camera->SetLVImageSize(612, 480));
  const FwRect roi{8, 8, 90, 70};
  ASSERT_TRUE(camera->SetLVROI(&roi));
  std::vector<uint8_t> destination(612 * 480 * 4 + 256, 0xEE);
  ASSERT_TRUE(camera->StartLVMovie(destination.data(), nullptr));
  EXPECT_EQ(zq36->Command(0x604) >> 29, 0u);  // the window mode
  Call call = PumpOne();
  ASSERT_EQ(call.id, static_cast<uint32_t>(kCAM_CALLBACK_LV_FRAME));
  EXPECT_EQ(call.error, kCAM_NO_ERROR);
  ExpectRoiFrame(camera->ConversionTable(), destination, 612, roi, camera->LiveRoiAligned(), false);

  // Back to the full frame while live: live view restarts into the same destination in mode 3.
  std::fill(destination.begin(), destination.end(), 0xEE);
  ASSERT_TRUE(camera->SetLVROI(nullptr));
  EXPECT_EQ(camera->State(), kFwStateMovie);
  EXPECT_EQ(zq36->Command(0x604) >> 29, 3u);
  call = PumpOne();
  ASSERT_EQ(call.id, static_cast<uint32_t>(kCAM_CALLBACK_LV_FRAME));
  ExpectRoiFrame(camera->ConversionTable(), destination, 612, {0, 0, 612, 480}, kFull, false);
  ASSERT_TRUE(camera->StopLVMovie());
}

TEST_F(ToskerLiveTest, TheLiveStartReadsTheAreasBackAndAppliesThePendingRegions) {
  MakeReady();
  const FwRect region{100, 50, 1000, 700};
  ASSERT_TRUE(camera->SetAeRegion(&region));
  ASSERT_TRUE(camera->SetFCSRegion(nullptr));
  ASSERT_TRUE(camera->SetWBRegion(nullptr));
  SetHeadArea(fwarea::kWb, {64, 32, 320, 256});
  SetHeadArea(fwarea::kFocus, {0, 0, 256, 192});
  std::vector<uint8_t> destination(2448 * 1920 * 4);
  ASSERT_TRUE(camera->StartLVMovie(destination.data(), nullptr));
  // The pending AE region went to the head; the others were read back as the head holds them.
  EXPECT_EQ(HeadArea(fwarea::kAe), (FwRect{128, 64, 992, 672}));
  EXPECT_EQ(camera->AeArea(), (FwRect{128, 64, 992, 672}));
  EXPECT_EQ(camera->WbArea(), (FwRect{64, 32, 320, 256}));
  EXPECT_EQ(camera->FocusArea(), (FwRect{0, 0, 256, 192}));
  EXPECT_EQ(camera->PendingAe(), CToskerCameraObj::kNoRegion);
  // While live, a region set for the next start changes nothing.
  ASSERT_TRUE(camera->SetAeRegion(&kFull));
  EXPECT_EQ(camera->PendingAe(), CToskerCameraObj::kNoRegion);
  EXPECT_EQ(HeadArea(fwarea::kAe), (FwRect{128, 64, 992, 672}));
  ASSERT_TRUE(camera->StopLVMovie());
}

TEST_F(ToskerLiveTest, AStillWithAnRoiIsCroppedAndLeavesTheStressThreadsIdle) {
  MakeReady();
  ASSERT_TRUE(camera->SetSIAImageSize(1224, 960));
  const FwRect roi{40, 30, 140, 130};
  ASSERT_TRUE(camera->SetSIAROI(&roi));
  ASSERT_TRUE(camera->SetIPImageTransferMode(1));
  std::vector<uint8_t> destination(1224 * 960 * 3 + 256, 0xEE);
  ASSERT_TRUE(camera->CaptureSIA(destination.data()));
  EXPECT_FALSE(camera->Stressor().IsStressed());
  EXPECT_EQ(zq36->Command(0x604) >> 29, 0u);
  const FwRect window = camera->StillRoiAligned();
  EXPECT_EQ(zq36->Format7(0, 0x08), (static_cast<uint32_t>(window.left) << 16) | static_cast<uint32_t>(window.top));
  const Call call = PumpOne();
  ASSERT_EQ(call.id, static_cast<uint32_t>(kCAM_CALLBACK_SIA_IMAGE));
  EXPECT_EQ(call.error, kCAM_NO_ERROR);
  ExpectRoiFrame(camera->ConversionTable(), destination, 1224, roi, window, true);
  EXPECT_EQ(camera->State(), kFwStateIdle);
}

TEST_F(ToskerLiveTest, ARecordingResamplesTheWholeLiveFrameTo408x320) {
  if (!zq::test::HaveFfmpegTools()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  MakeReady();
  ASSERT_TRUE(camera->SetLVImageSize(612, 480));
  ASSERT_TRUE(camera->Initialize());
  int32_t width = 0, height = 0;
  ASSERT_TRUE(camera->GetRECImageSize(&width, &height));
  EXPECT_EQ(width, 408);
  EXPECT_EQ(height, 320);
  EXPECT_FALSE(camera->SetRECImageSize(400, 300));
  EXPECT_EQ(camera->LastError(), kCAM_REC_INVALID_IMAGE_SIZE);
  std::vector<uint8_t> small(7680000);
  EXPECT_FALSE(camera->SetRECWorkBuffer(small.data(), static_cast<uint32_t>(small.size())));  // below 2448 x 1920 x 4

  const std::string path = temp.File("zq36.avi");
  ASSERT_TRUE(camera->StartRECRecord(0, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, path.c_str(),
                                     static_cast<tagCAM_REC_FORMAT>(0), nullptr));
  EXPECT_EQ(camera->State(), kFwStateMovie);
  const Call call = PumpOne();
  ASSERT_EQ(call.id, static_cast<uint32_t>(kCAM_CALLBACK_REC_FRAME));
  const FwRecordFrame& record = camera->RecordFrame();
  // Record pixel (x, y) is live pixel (1.5 x, 1.5 y) of the whole 612 x 480 frame.
  for (int32_t y = 0; y < 320; ++y) {
    for (int32_t x = 0; x < 408; ++x) {
      uint8_t expected[4] = {};
      ExpectedPixel(camera->ConversionTable(), 0, static_cast<uint32_t>(x * 3 / 2 * 4),
                    static_cast<uint32_t>(y * 3 / 2 * 4), 4, false, expected);
      const uint8_t* got = record.frame + (static_cast<size_t>(y) * 408 + static_cast<size_t>(x)) * 4;
      ASSERT_EQ(std::memcmp(got, expected, 4), 0) << "pixel " << x << "," << y;
    }
  }
  uint32_t taken = 0, dropped = 0;
  uint64_t bytes = 0;
  for (int tries = 0; tries < 5000 && taken < 1; ++tries) {
    ASSERT_TRUE(camera->Recorder()->GetRecordState(0, &taken, &dropped, &bytes));
    if (taken < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(camera->StopRECRecord(0, 0));
  EXPECT_EQ(camera->State(), kFwStateIdle);
  for (int tries = 0; tries < 5000; ++tries) {
    bool ended = false;
    for (const Call& c : log.Calls()) ended = ended || c.id == static_cast<uint32_t>(kCAM_CALLBACK_REC_EVENT_10);
    if (ended) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto video = zq::test::ProbeVideo(path);
  EXPECT_EQ(video.at("width"), "408");
  EXPECT_EQ(video.at("height"), "320");
  EXPECT_EQ(video.at("nb_read_frames"), "1");
}

}  // namespace
}  // namespace zq::firewire::test
