// The FireWire camera object on a simulated ZQ31 head: initialisation (its thread, time-out and
// failures), the settings with their errors and the head's registers, one-push white balance,
// the focus indicator, versions, registers and the settings restore.
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "FwBusFixture.h"
#include "platform/Clock.h"
#include "platform/Thread.h"
#include "platform/Timer.h"

namespace zq::firewire::test {
namespace {

using fw1394::kHeadAdvancedBase;
using fw1394::kHeadCommandBase;
using fw1394::kHeadVendorBase;

// One recorded callback, including the thread it ran on, so tests can see that initialisation
// reports from a thread other than the test's.
struct Call {
  void* camera;
  tagCAM_CALLBACK_ID id;
  int32_t error;
  uint32_t thread;
};

// Records every callback.
class Recorder {
 public:
  // The user pointer is the Recorder passed to RegisterCallback in Camera(). The call appends
  // under the mutex and wakes every WaitFor.
  static void Callback(void* camera, tagCAM_CALLBACK_ID id, uint64_t, int64_t, tagCAM_ERROR error, void* user) {
    auto* self = static_cast<Recorder*>(user);
    std::lock_guard lock(self->mutex);
    self->calls.push_back({camera, id, static_cast<int32_t>(error), platform::CurrentThreadId()});
    self->changed.notify_all();
  }
  // Counts callbacks of every id, and waits in real time rather than on the manual clock. It
  // returns false if fewer than count have arrived after ms milliseconds.
  bool WaitFor(size_t count, int ms = 10000) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls.size() >= count; });
  }
  // Returns a copy, so a test can inspect it while callbacks may still be arriving on other
  // threads.
  std::vector<Call> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
};

// Reinterprets a 32-bit register as a float through memcpy. The shutter registers are compared
// this way: setting 5/2 must leave 2.5f in advanced 0x930.
float FloatOf(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

class CameraObjectTest : public FwBusTest {
 protected:
  // Callbacks carry &handle, as the first initialisation test checks. Registering the recorder
  // here matters, because InitCamera(1) without a callback fails with kCAM_NO_CALLBACK_FUNC.
  std::unique_ptr<TestCamera> Camera() {
    auto camera = MakeCamera();
    camera->SetCameraHandle(&handle);
    EXPECT_TRUE(camera->RegisterCallback(&Recorder::Callback, &recorder));
    return camera;
  }
  // A camera initialised on the head.
  std::unique_ptr<TestCamera> InitialisedCamera() {
    auto camera = Camera();
    // Mode 1 programs the head; mode 0 only reports and leaves 0x608 at 0. Initialisation is
    // asynchronous, so the single INIT_COMPLETE callback is awaited before the idle state is
    // checked.
    EXPECT_TRUE(camera->InitCamera(1));
    EXPECT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(camera->State(), kFwStateIdle);
    return camera;
  }
  // Only its address is used, as the handle that callbacks carry.
  int handle = 0;
  Recorder recorder;
};

TEST_F(CameraObjectTest, InitialisationReportsOnceOnItsOwnThreadAndSetsTheDefaults) {
  auto camera = InitialisedCamera();
  const auto calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].camera, &handle);
  EXPECT_EQ(calls[0].id, kCAM_CALLBACK_INIT_COMPLETE);
  EXPECT_EQ(calls[0].error, kCAM_NO_ERROR);
  EXPECT_NE(calls[0].thread, platform::CurrentThreadId());
  EXPECT_EQ(zq31->Command(0x608), 7u << 29);
  EXPECT_EQ(zq31->Advanced(0x930), 0x3B23D70Au);
  EXPECT_EQ(zq31->Command(0x978), 0x3B23D70Au);
  EXPECT_EQ(zq31->Command(0x614), 0u);
  EXPECT_EQ(zq31->Command(0x81C) & 0x03000000u, 0x03000000u);  // shutter on and automatic
  EXPECT_NE(zq31->Command(0x804) & (1u << 25), 0u);            // AE lock switch
  EXPECT_EQ(zq31->Command(0x808) & 0xFFF, 2u);                 // sharpness 1
  EXPECT_EQ(zq31->Command(0x814) & 0xFFF, 1u);                 // colour 6
  EXPECT_EQ(zq31->Command(0x810) & 0xFFF, 0u);
  EXPECT_EQ(zq31->Advanced(0x800) & 0xFFF, 1u);                     // AE mode 0
  // Blue sits in bits 12-23 and red in bits 0-11, which matches the manual gains of 180 and 220
  // below.
  EXPECT_EQ(zq31->Command(0x80C) & 0xFFFFFF, (220u << 12) | 180u);  // preset 4
  EXPECT_EQ(camera->ExposureMode(), 1);
  EXPECT_EQ(camera->WbMode(), 0);
  EXPECT_DOUBLE_EQ(camera->ManualGains().red, 180.0);
  EXPECT_DOUBLE_EQ(camera->ManualGains().blue, 220.0);
  // The image is 1600 x 1200 at 2 bytes per pixel, so 3,840,000 bytes in total.
  EXPECT_EQ(camera->Geometry().width, 1600u);
  EXPECT_EQ(camera->Geometry().height, 1200u);
  EXPECT_EQ(camera->Geometry().totalBytes, 1600u * 1200u * 2u);
  FwRect focus{};
  ASSERT_TRUE(camera->GetFCSRegion(&focus));
  // The focus region is 800 x 600 with an inclusive right and bottom, centred in the 1600 x 1200
  // frame: (1600-800)/2 = 400 and (1200-600)/2 = 300.
  EXPECT_EQ(focus, (FwRect{400, 300, 1199, 899}));
  EXPECT_TRUE(camera->TransferThreadStarted());
}

TEST_F(CameraObjectTest, InitialisationArgumentsAndCallback) {
  auto camera = MakeCamera();
  // Mode 2 is rejected as an invalid parameter before the missing callback is noticed. Mode 1 then
  // fails only because no callback is registered.
  EXPECT_FALSE(camera->InitCamera(2));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);
  EXPECT_FALSE(camera->InitCamera(1));
  EXPECT_EQ(camera->LastError(), kCAM_NO_CALLBACK_FUNC);
  EXPECT_FALSE(camera->RegisterCallback(nullptr, nullptr));
  EXPECT_EQ(camera->LastError(), kCAM_INVALID_CALLBACK_FUNC);
}

TEST_F(CameraObjectTest, InitialisationWithoutTheHeadStepsOnlyReports) {
  auto camera = Camera();
  ASSERT_TRUE(camera->InitCamera(0));
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(recorder.Calls()[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(camera->State(), kFwStateIdle);
  EXPECT_EQ(zq31->Command(0x608), 0u);
}

// The failing register is the one initialisation writes the sharpness to (0x808). The error
// arrives in the callback, not from InitCamera, which still returns true.
TEST_F(CameraObjectTest, AFailingRegisterReportsFiveAndRestoresTheState) {
  auto camera = Camera();
  zq31->FailRegister(kHeadCommandBase + 0x808);
  ASSERT_TRUE(camera->InitCamera(1));
  ASSERT_TRUE(recorder.WaitFor(1));
  // Resetting the camera before reading the calls means no second report can arrive after the
  // count is checked.
  camera.reset();  // joins the initialisation thread
  const auto calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].error, kCAM_API_LIB_INITIALIZE_ERROR);
}

TEST_F(CameraObjectTest, AStalledHeadTimesOutOnceAndTheLateThreadStaysSilent) {
  auto camera = Camera();
  platform::ManualClock clock;
  ASSERT_TRUE(camera->SetTimeout(1000));
  zq31->StallRegister(kHeadVendorBase + 0x1040);
  ASSERT_TRUE(camera->InitCamera(1));
  while (driver->PendingTransactions() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // With a 1000 ms timeout, nothing is reported at 999 ms and the time-out is reported at exactly
  // 1000 ms.
  clock.Advance(999);
  EXPECT_EQ(recorder.Calls().size(), 0u);
  clock.Advance(1);
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(recorder.Calls()[0].error, kCAM_INITIALIZE_TIMEOUT);
  EXPECT_EQ(camera->State(), kFwStateUninitialised);
  EXPECT_EQ(camera->LastError(), kCAM_INITIALIZE_TIMEOUT);
  // Closing the adapter ends the read the thread waits for; the object waits for its thread.
  EXPECT_TRUE(camera->DeleteCamera());
  // Closing the table ends the stalled read, so the destructor can join the thread. The count must
  // stay at one, so the late thread adds no second report.
  table->Close();
  camera.reset();
  EXPECT_EQ(recorder.Calls().size(), 1u);
}

TEST_F(CameraObjectTest, ATimerThatCannotStartRefusesTheInitialisation) {
  auto camera = Camera();
  ASSERT_TRUE(camera->SetTimeout(1000));
  // The refusal is cleared right after the call so that TearDown and later tests can start timers.
  // The failure is synchronous: no callback, no state change and no transfer thread.
  platform::SetTimerStartRefused(true);
  EXPECT_FALSE(camera->InitCamera(1));
  platform::SetTimerStartRefused(false);
  EXPECT_EQ(camera->LastError(), kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER);
  EXPECT_EQ(camera->State(), kFwStateUninitialised);
  EXPECT_FALSE(camera->TransferThreadStarted());
}

TEST_F(CameraObjectTest, ExposureSettings) {
  auto camera = InitialisedCamera();
  FwFraction fraction{5, 2};
  ASSERT_TRUE(camera->SetEXPAeShutterSpeed(&fraction));
  EXPECT_FLOAT_EQ(FloatOf(zq31->Advanced(0x930)), 2.5f);
  fraction = {3, 1};
  // 3/1 is refused.
  EXPECT_FALSE(camera->SetEXPAeShutterSpeed(&fraction));
  EXPECT_EQ(camera->LastError(), kCAM_EXP_INVALID_SHUTTER_SPEED);
  // 1/20001 is refused; it is shorter than the table's shortest entry, 1/20000.
  fraction = {1, 20001};
  EXPECT_FALSE(camera->SetEXPAeShutterSpeed(&fraction));
  EXPECT_EQ(camera->LastError(), kCAM_EXP_INVALID_SHUTTER_SPEED);
  // The AE shutter read back from the head goes through the table lookup: 0.0185 s gives 1/50, as
  // in the shutter-table cases.
  zq31->SetAeShutter(0.0185f);
  ASSERT_TRUE(camera->GetEXPAeShutterSpeed(&fraction));
  EXPECT_EQ(fraction, (FwFraction{1, 50}));

  ASSERT_TRUE(camera->SetEXPAdjustment(-3));
  // An adjustment of -3 is written as 13, while +2 is written as 2 in the restore test. 7 is out
  // of range.
  EXPECT_EQ(zq31->Command(0x804) & 0xFFF, 13u);
  int32_t value = 0;
  ASSERT_TRUE(camera->GetEXPAdjustment(&value));
  EXPECT_EQ(value, -3);
  EXPECT_FALSE(camera->SetEXPAdjustment(7));
  EXPECT_EQ(camera->LastError(), kCAM_AE_INVALID_ADJUSTMENT_PARAM);

  // Automatic exposure, locked: the manual shutter is refused; unlocked too.
  fraction = {1, 100};
  EXPECT_FALSE(camera->SetEXPManualShutterSpeed(&fraction));
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  // Unlocking sets the running AE state and clears bit 25 of 0x804. That state refuses both the
  // manual shutter and a switch to manual exposure, so AE has to be relocked first.
  ASSERT_TRUE(camera->SetEXPAeLock(0));
  EXPECT_EQ(camera->ExposureState(), kFwExposureAeRunning);
  EXPECT_EQ(zq31->Command(0x804) & (1u << 25), 0u);
  EXPECT_FALSE(camera->SetEXPManualShutterSpeed(&fraction));
  EXPECT_FALSE(camera->SetEXPMode(0));  // refused while AE runs
  ASSERT_TRUE(camera->SetEXPAeLock(1));
  ASSERT_TRUE(camera->SetEXPMode(0));
  EXPECT_EQ(zq31->Command(0x81C) & (1u << 24), 0u);
  EXPECT_FALSE(camera->SetEXPAeLock(1));  // manual exposure: no AE lock
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  // In manual exposure, 1/100 lands as 0.01f in 0x978 and sets bit 30 of 0x81C. 9/1 is above the
  // table's 8/1 top, and exposure modes beyond 1 are invalid.
  ASSERT_TRUE(camera->SetEXPManualShutterSpeed(&fraction));
  EXPECT_FLOAT_EQ(FloatOf(zq31->Command(0x978)), 0.01f);
  EXPECT_NE(zq31->Command(0x81C) & (1u << 30), 0u);
  ASSERT_TRUE(camera->GetEXPManualShutterSpeed(&fraction));
  EXPECT_EQ(fraction, (FwFraction{1, 100}));
  fraction = {9, 1};
  EXPECT_FALSE(camera->SetEXPManualShutterSpeed(&fraction));
  EXPECT_EQ(camera->LastError(), kCAM_EXP_INVALID_SHUTTER_SPEED);
  EXPECT_FALSE(camera->SetEXPMode(2));
  EXPECT_EQ(camera->LastError(), kCAM_EXP_INVALID_MODE);

  ASSERT_TRUE(camera->SetEXPIso(400));
  // ISO 400 is written as 75, and ISO 200 as 38 in the restore test. ISO 300 has no encoding and
  // is refused.
  EXPECT_EQ(zq31->Command(0x820) & 0xFFF, 75u);
  ASSERT_TRUE(camera->GetEXPIso(&value));
  EXPECT_EQ(value, 400);
  EXPECT_FALSE(camera->SetEXPIso(300));
  EXPECT_EQ(camera->LastError(), kCAM_EXP_INVALID_ISO);
  ASSERT_TRUE(camera->SetAeMode(1));
  // AE mode 1 writes 0, while the default AE mode 0 leaves 1 in advanced 0x800, so the register
  // holds the inverse. Mode 2 is invalid.
  EXPECT_EQ(zq31->Advanced(0x800) & 0xFFF, 0u);
  ASSERT_TRUE(camera->GetAeMode(&value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(camera->SetAeMode(2));
  EXPECT_EQ(camera->LastError(), kCAM_AE_INVALID_MODE);
}

TEST_F(CameraObjectTest, WhiteBalanceColourAndSharpness) {
  auto camera = InitialisedCamera();
  // The arguments are red, green and blue. A green of 0.5 is an invalid gain. A green of 0 is
  // accepted as a value, but setting gains is refused in automatic white balance.
  EXPECT_FALSE(camera->SetWBRGBGain(100, 0.5, 100));
  EXPECT_EQ(camera->LastError(), kCAM_WB_INVALID_GAIN);
  EXPECT_FALSE(camera->SetWBRGBGain(100, 0, 100));  // automatic white balance
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  double red = 0, green = 1, blue = 0;
  ASSERT_TRUE(camera->GetWBRGBGain(&red, &green, &blue));  // from the automatic gains
  EXPECT_DOUBLE_EQ(red, 230.0);
  EXPECT_DOUBLE_EQ(blue, 190.0);
  ASSERT_TRUE(camera->SetWBMode(2));
  EXPECT_EQ(zq31->Command(0x80C) & (1u << 24), 0u);
  // Manual mode clears bit 24 of 0x80C. The register keeps the red gain truncated to 120, while
  // ManualGains keeps 120.5.
  ASSERT_TRUE(camera->SetWBRGBGain(120.5, 0, 250));
  EXPECT_EQ(zq31->Command(0x80C) & 0xFFFFFF, (250u << 12) | 120u);
  EXPECT_DOUBLE_EQ(camera->ManualGains().red, 120.5);
  // Colour temperature 2 writes the preset gains red 140 and blue 260; the default preset 4 gives
  // 180 and 220. 6 is out of range.
  ASSERT_TRUE(camera->SetWBColorTemperature(2));
  EXPECT_EQ(zq31->Command(0x80C) & 0xFFFFFF, (260u << 12) | 140u);
  int32_t value = 0;
  ASSERT_TRUE(camera->GetWBColorTemperature(&value));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(camera->SetWBColorTemperature(6));
  EXPECT_EQ(camera->LastError(), kCAM_AE_INVALID_WB_COLOR_TEMPERATURE);
  EXPECT_FALSE(camera->SetWBMode(3));
  EXPECT_EQ(camera->LastError(), kCAM_WB_INVALID_MODE);

  // Colour 7 sets 0x810 to 1, while colour 1 clears 0x814, so the colour modes use two registers.
  // Mode 2 is invalid.
  ASSERT_TRUE(camera->SetIPColor(7));
  EXPECT_EQ(zq31->Command(0x810) & 0xFFF, 1u);
  ASSERT_TRUE(camera->GetIPColor(&value));
  EXPECT_EQ(value, 7);
  ASSERT_TRUE(camera->SetIPColor(1));
  EXPECT_EQ(zq31->Command(0x814) & 0xFFF, 0u);
  ASSERT_TRUE(camera->GetIPColor(&value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(camera->SetIPColor(2));
  EXPECT_EQ(camera->LastError(), kCAM_IP_INVALID_COLOR_MODE);

  // The head's raw value 2 reads back as sharpness 1, and sharpness 3 writes 0. Sharpness 2,
  // orientation 4 and transfer mode 2 are each refused with their own error.
  zq31->SetRegister(kHeadCommandBase + 0x808, 0x80000002);
  ASSERT_TRUE(camera->GetIPSharpness(&value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(camera->SetIPSharpness(2));
  EXPECT_EQ(camera->LastError(), kCAM_IP_INVALID_SHARPNESS);
  ASSERT_TRUE(camera->SetIPSharpness(3));
  EXPECT_EQ(zq31->Command(0x808) & 0xFFF, 0u);
  EXPECT_FALSE(camera->SetIPOrientation(4));
  EXPECT_EQ(camera->LastError(), kCAM_IP_INVALID_ORIENTATION);
  EXPECT_FALSE(camera->SetIPImageTransferMode(2));
  EXPECT_EQ(camera->LastError(), kCAM_IP_INVALID_TRANSFER_MODE);
}

TEST_F(CameraObjectTest, InformationAndRegisters) {
  auto camera = InitialisedCamera();
  char text[32];
  ASSERT_TRUE(camera->GetVersion(5, text));
  EXPECT_STREQ(text, "0.0.0.0");
  ASSERT_TRUE(camera->GetVersion(0, text));
  EXPECT_STREQ(text, "04.05.06");
  ASSERT_TRUE(camera->GetVersion(2, text));
  EXPECT_STREQ(text, "01.02.03");
  ASSERT_TRUE(camera->GetVersion(7, text));
  EXPECT_EQ(std::count(text, text + std::strlen(text), '.'), 3);
  ASSERT_TRUE(camera->GetSerialNumber(0, text));
  // The serial is the decimal form of the GUID's low part, 0x12345 = 74565. Device 1 is invalid.
  EXPECT_STREQ(text, "74565");
  EXPECT_FALSE(camera->GetSerialNumber(1, text));
  EXPECT_EQ(camera->LastError(), kCAM_EST_INVALID_DEVICE_ID);
  double x = 0, y = 0;
  ASSERT_TRUE(camera->GetImagerPixelSize(1600, 1200, &x, &y));
  // The pixel size is 7040.000000000001 / 1600 for a 1600-wide image. A width of 0 is rejected as
  // an invalid parameter.
  EXPECT_DOUBLE_EQ(x, 7040.000000000001 / 1600);
  EXPECT_FALSE(camera->GetImagerPixelSize(0, 1200, &x, &y));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);

  // Space 5 is refused as an invalid state. Offsets into the vendor space keep only their low 16
  // bits, so 0x10E4C addresses 0xE4C.
  EXPECT_FALSE(camera->SetCameraRegister(5, 0, 1));
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  ASSERT_TRUE(camera->SetCameraRegister(kFwSpaceVendor, 0x10E4C, 77));  // the offset is cut to 16 bits
  EXPECT_EQ(zq31->Register(kHeadVendorBase + 0xE4C), 77u);
  uint32_t value = 0;
  ASSERT_TRUE(camera->GetCameraRegister(kFwSpaceAdvanced, 0x930, &value));
  EXPECT_EQ(value, 0x3B23D70Au);
  // The first register of Format 7 mode 1 reads (800 << 16) | 600. The raw space reads the
  // configuration ROM directly.
  ASSERT_TRUE(camera->GetCameraRegister(kFwSpaceFormat7Mode0 + 1, 0x00, &value));
  EXPECT_EQ(value, (800u << 16) | 600u);
  ASSERT_TRUE(camera->GetCameraRegister(kFwSpaceRaw, 0x404, &value));
  EXPECT_EQ(value, kFwRomBusName);

  // Error codes beyond kCamErrorLast and callback ids beyond kCamCallbackIdLast are refused. A
  // valid id is forwarded through the registered callback as the second call after INIT_COMPLETE.
  EXPECT_FALSE(camera->SetLastError(kCamErrorLast + 1));
  EXPECT_EQ(camera->LastError(), kCAM_INVALID_ERROR);
  ASSERT_TRUE(camera->SetLastError(kCAM_LV_MISSED_FRAME));
  EXPECT_FALSE(camera->OnRegisteredCallback(kCamCallbackIdLast + 1, 0, 0, kCAM_NO_ERROR));
  EXPECT_EQ(camera->LastError(), kCAM_INVALID_CALLBACK_ID);
  ASSERT_TRUE(camera->OnRegisteredCallback(kCAM_CALLBACK_SIA_IMAGE, 1, 2, kCAM_NO_ERROR));
  ASSERT_TRUE(recorder.WaitFor(2));
  EXPECT_EQ(recorder.Calls()[1].id, kCAM_CALLBACK_SIA_IMAGE);
}

TEST_F(CameraObjectTest, OnePushFinishesWhenTheHeadClearsItsBit) {
  auto camera = InitialisedCamera();
  // One push runs only in the movie state. The head reports the bit cleared on its third read, and
  // its gains 210 and 180 become the one-push gains in WB mode 1 with bits 24 and 26 of 0x80C
  // clear.
  camera->SetState(kFwStateMovie);
  zq31->SetOnePushReads(3);
  zq31->SetOnePushResult(210, 180);
  ASSERT_TRUE(camera->SetWBGainOtwb());
  EXPECT_EQ(camera->WbMode(), 1);
  EXPECT_DOUBLE_EQ(camera->OnePushGains().red, 210.0);
  EXPECT_DOUBLE_EQ(camera->OnePushGains().blue, 180.0);
  EXPECT_EQ(zq31->Command(0x80C) & ((1u << 24) | (1u << 26)), 0u);
  camera->SetState(kFwStateIdle);
  EXPECT_FALSE(camera->SetWBGainOtwb());  // live view only
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
}

TEST_F(CameraObjectTest, OnePushGivesUpByExposureState) {
  auto camera = InitialisedCamera();
  camera->SetState(kFwStateMovie);
  zq31->SetNeverFinishOnePush(true);
  platform::ManualClock clock;
  // The baseline counts timed waiters that already exist, so only the one-push poll's sleep makes
  // the count rise.
  const uint32_t idleWaiters = platform::detail::TimedWaiterCount();
  for (int32_t exposure : {kFwExposureAeLocked, kFwExposureManual}) {
    camera->SetExposureStateForTests(exposure);
    const uint64_t start = clock.NowMs();
    auto run = std::async(std::launch::async, [&] { return camera->SetWBGainOtwb(); });
    // The clock moves only while the poll sleeps, so the give-up is seen where it happens.
    while (run.wait_for(std::chrono::microseconds(200)) != std::future_status::ready) {
      // The clock moves 10 ms only while the poll sleeps, so the elapsed time measures the poll
      // itself.
      if (platform::detail::TimedWaiterCount() > idleWaiters) clock.Advance(10);
    }
    EXPECT_FALSE(run.get());
    EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
    // With AE locked the give-up falls between 6200 and 24200 ms. In manual exposure it falls
    // between 24200 and 26200 ms.
    const uint64_t limit = exposure == kFwExposureManual ? 24200 : 6200;
    EXPECT_GT(clock.NowMs() - start, limit);
    EXPECT_LT(clock.NowMs() - start, exposure == kFwExposureManual ? limit + 2000 : 24200);
  }
}

class FocusTest : public CameraObjectTest {
 protected:
  // Derived fixtures set the INI text before SetUp writes Veltrane.ini, so the threshold is read
  // from it.
  std::string IniText() const override { return threshold; }
  std::string threshold = "[FOCUS]\nThreshold=20\n";
};

TEST_F(FocusTest, IndicatorHoldsAndResets) {
  auto camera = InitialisedCamera();
  platform::ManualClock clock;
  ASSERT_TRUE(camera->StartFCS());
  // A threshold of 20 is replaced by 99. The first frame sets the reference 1000, which shows as
  // 80.
  EXPECT_EQ(camera->FocusThreshold(), 99);  // 20 is out of range
  uint32_t value = 0, peak = 0, raw = 0, rawPeak = 0;
  const auto frame = [&](uint32_t focus) {
    zq31->SetFocusValue(focus);
    camera->UpdateFocusIndicator();
    ASSERT_TRUE(camera->GetFCSIndicatorValue(&value, &peak, &raw, &rawPeak));
  };
  frame(1000);
  EXPECT_EQ(value, 80u);
  EXPECT_EQ(raw, 1000u);
  // Against the reference 1000, 1020 shows as 81 and 1010 as 80.
  frame(1020);  // 81, held
  EXPECT_EQ(value, 81u);
  // At 4999 ms after the previous frame the reference has not moved. At 5000 ms of stable readings
  // it becomes 1010.
  clock.Advance(4999);
  frame(1010);
  EXPECT_EQ(value, 80u);
  EXPECT_EQ(camera->FocusReference(), 1000u);
  clock.Advance(1);
  frame(1010);  // stable for 5000 ms: a new reference
  EXPECT_EQ(camera->FocusReference(), 1010u);
  EXPECT_EQ(value, 80u);
  // A reading far outside the range replaces the reference immediately, with no 5000 ms wait,
  // while the shown value stays 80 and the raw peak records 2525.
  frame(2525);  // 200: out of range, the reference follows
  EXPECT_EQ(camera->FocusReference(), 2525u);
  EXPECT_EQ(value, 80u);
  EXPECT_EQ(rawPeak, 2525u);
  // The reset zeroes the value and the peak. Null raw pointers are accepted by
  // GetFCSIndicatorValue.
  ASSERT_TRUE(camera->ResetFCS());
  ASSERT_TRUE(camera->GetFCSIndicatorValue(&value, &peak, nullptr, nullptr));
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(peak, 0u);
}

TEST_F(CameraObjectTest, RestoreCameraSettingsPutsAResetHeadBack) {
  auto camera = InitialisedCamera();
  ASSERT_TRUE(camera->SetEXPIso(200));
  ASSERT_TRUE(camera->SetIPSharpness(3));
  ASSERT_TRUE(camera->SetIPColor(7));
  ASSERT_TRUE(camera->SetEXPAdjustment(2));
  ASSERT_TRUE(camera->SetWBMode(2));
  ASSERT_TRUE(camera->SetWBRGBGain(120, 0, 250));
  // These settings all differ from the defaults, so the register checks below show that they are
  // rewritten after the head is reset.
  ASSERT_TRUE(camera->SetEXPMode(0));
  FwFraction fraction{1, 100};
  ASSERT_TRUE(camera->SetEXPManualShutterSpeed(&fraction));
  zq31->ResetRegisters();
  ASSERT_TRUE(camera->RestoreCameraSettings());
  EXPECT_EQ(zq31->Command(0x608), 7u << 29);
  EXPECT_EQ(zq31->Command(0x820) & 0xFFF, 38u);
  EXPECT_EQ(zq31->Command(0x808) & 0xFFF, 0u);
  EXPECT_EQ(zq31->Command(0x810) & 0xFFF, 1u);
  EXPECT_EQ(zq31->Command(0x814) & 0xFFF, 1u);
  EXPECT_EQ(zq31->Command(0x804) & 0xFFF, 2u);
  EXPECT_NE(zq31->Command(0x804) & (1u << 25), 0u);
  // The mask includes bit 24, which is cleared for manual white balance together with the gains
  // 250 and 120.
  EXPECT_EQ(zq31->Command(0x80C) & 0x01FFFFFFu, (250u << 12) | 120u);
  EXPECT_EQ(zq31->Command(0x81C) & (1u << 24), 0u);
  EXPECT_FLOAT_EQ(FloatOf(zq31->Command(0x978)), 0.01f);
  EXPECT_EQ(zq31->Command(0x60C) & 0x03000000u, 2u << 24);
}

TEST_F(CameraObjectTest, CommandsAreRefusedOutsideTheirStates) {
  auto camera = Camera();
  int32_t value = 0;
  // Before initialisation even a getter is refused.
  EXPECT_FALSE(camera->GetEXPIso(&value));  // not initialised
  EXPECT_EQ(camera->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  // In the still state SetTimeout is refused, while GetLastError and GetImagerPixelSize pass, as
  // in the permission table.
  camera->SetState(kFwStateStill);
  EXPECT_FALSE(camera->SetTimeout(10));
  EXPECT_TRUE(camera->GetLastError(&value));
  double x, y;
  EXPECT_TRUE(camera->GetImagerPixelSize(10, 10, &x, &y));
  // The object is put back in the uninitialised state before it is destroyed.
  camera->SetState(kFwStateUninitialised);
}

}  // namespace
}  // namespace zq::firewire::test

namespace zq::firewire::test {
namespace {

class FocusThresholdTest : public CameraObjectTest {
 protected:
  std::string IniText() const override { return "[FOCUS]\nThreshold=50\n"; }
};

TEST_F(FocusThresholdTest, AnIndicatorAboveTheThresholdIsNeverHeld) {
  auto camera = InitialisedCamera();
  platform::ManualClock clock;
  // A threshold of 50 is within range and kept as it is.
  ASSERT_TRUE(camera->StartFCS());
  EXPECT_EQ(camera->FocusThreshold(), 50);
  uint32_t value = 0, peak = 0;
  zq31->SetFocusValue(1000);
  camera->UpdateFocusIndicator();
  zq31->SetFocusValue(1100);
  // 1100 against 1000 shows as 88, above the threshold of 50. Over 8000 ms of stable readings the
  // reference is never replaced, so the value and the peak stay at 88.
  for (int frame = 0; frame < 4; ++frame) {
    camera->UpdateFocusIndicator();
    clock.Advance(2000);
  }
  camera->UpdateFocusIndicator();
  ASSERT_TRUE(camera->GetFCSIndicatorValue(&value, &peak, nullptr, nullptr));
  EXPECT_EQ(value, 88u);  // still against the first reference
  EXPECT_EQ(camera->FocusReference(), 1000u);
  EXPECT_EQ(peak, 88u);
}

}  // namespace
}  // namespace zq::firewire::test

namespace zq::firewire::test {
namespace {

// Stores a float as the head register's 32-bit contents, the inverse of FloatOf.
uint32_t FloatBitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// The shutter times the head used reach the still information: the automatic one while AE runs,
// the manual one in manual exposure; a failed read or a zero time keeps the last fraction.
TEST_F(CameraObjectTest, ReadBackShutterFillsTheStillInformation) {
  auto camera = InitialisedCamera();
  // The AE time of 1/60 s is what reaches the still information while AE runs, although the manual
  // register holds 1/125.
  zq31->SetAeShutter(1.0f / 60.0f);
  zq31->SetRegister(kHeadCommandBase + 0x978, FloatBitsOf(1.0f / 125.0f));
  ASSERT_TRUE(camera->ReadBackShutter());
  FwStillInformation info{};
  ASSERT_TRUE(camera->GetSIAImageInformation(&info));
  EXPECT_EQ(info.shutterNumerator, 1u);
  EXPECT_EQ(info.shutterDenominator, 60u);

  // With a zero AE time and a failing manual register, the read fails and the fraction stays 1/60.
  zq31->SetAeShutter(0.0f);
  zq31->FailRegister(kHeadCommandBase + 0x978);
  EXPECT_FALSE(camera->ReadBackShutter());
  zq31->FailRegister(kHeadCommandBase + 0x978, false);
  ASSERT_TRUE(camera->GetSIAImageInformation(&info));
  EXPECT_EQ(info.shutterDenominator, 60u);

  // After switching to manual exposure, the information gives the manual 1/125 without a further
  // ReadBackShutter call.
  ASSERT_TRUE(camera->SetEXPMode(0));
  ASSERT_TRUE(camera->GetSIAImageInformation(&info));
  EXPECT_EQ(info.shutterNumerator, 1u);
  EXPECT_EQ(info.shutterDenominator, 125u);
}

}  // namespace
}  // namespace zq::firewire::test
