// The FireWire camera object's capture on a simulated ZQ31 head: live view (one frame an armed
// destination, the head's pattern converted), its sizes and binning, frames that stop (failed
// entries and the time-out on a manual clock), still capture with its settings, and recording
// (the start's refusals, the record frames, the recorder's reports and a file ffprobe reads).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../../services/RecordingTestSupport.h"
#include "FwBusFixture.h"
#include "driver/PixelRoutines.h"
#include "fw1394/Fw1394DriverInterface.h"
#include "platform/Clock.h"
#include "services/VideoRecorder.h"

namespace zq::firewire::test {
namespace {

using fw1394::kHeadAdvancedBase;
using fw1394::kHeadCommandBase;

// Live view runs at 800 x 600 in every test that does not change it. kLiveBytes holds 4 bytes per
// pixel, matching YuvToRgb32: 800 * 600 * 4 = 1,920,000. kStillBytes holds 3 bytes per pixel,
// matching YuvToRgb24: 1,440,000.
constexpr uint32_t kLiveWidth = 800, kLiveHeight = 600;
constexpr size_t kLiveBytes = size_t{kLiveWidth} * kLiveHeight * 4;
constexpr size_t kStillBytes = size_t{kLiveWidth} * kLiveHeight * 3;
// Destinations are filled with this byte before capture, so ExpectFrame can see any write past the
// frame's end.
constexpr uint8_t kCanary = 0xEE;

// One recorded callback. For record frames, value2 carries a pointer to the FwRecordFrame. For
// kCAM_CALLBACK_REC_EVENT_10 it carries a file name pointer, so the tests cast it back.
struct Call {
  uint32_t id;
  int64_t value2;
  int32_t error;
};

// Records every callback; a hook may act inside it (on the camera's thread).
class Callbacks {
 public:
  // The hook is copied under the lock and run without it, so a hook can call into the camera
  // (ContinueLVMovie, ContinueRECRecord) without holding the mutex. The call is appended only
  // after the hook returns, so a waiter that sees N calls also knows the hook for the Nth has
  // finished.
  static void Callback(void*, tagCAM_CALLBACK_ID id, uint64_t, int64_t value2, tagCAM_ERROR error, void* user) {
    auto* self = static_cast<Callbacks*>(user);
    const Call call{static_cast<uint32_t>(id), value2, static_cast<int32_t>(error)};
    std::function<void(const Call&)> hook;
    {
      std::lock_guard lock(self->mutex);
      hook = self->hook;
    }
    if (hook) hook(call);
    std::lock_guard lock(self->mutex);
    self->calls.push_back(call);
    self->changed.notify_all();
  }
  // The count is cumulative and includes the calls made during setup. It returns false if the
  // count is not reached within ms milliseconds.
  bool WaitFor(size_t count, int ms = 10000) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls.size() >= count; });
  }
  // Waits for a call with this id.
  bool WaitForId(uint32_t id, int ms = 10000) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      return std::any_of(calls.begin(), calls.end(), [id](const Call& c) { return c.id == id; });
    });
  }
  // Returns a copy taken under the lock, so the test can inspect it while the camera's thread
  // keeps appending.
  std::vector<Call> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  // Takes effect from the next callback; a callback already running keeps the copy it took.
  // Passing nullptr clears the hook.
  void SetHook(std::function<void(const Call&)> function) {
    std::lock_guard lock(mutex);
    hook = std::move(function);
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
  std::function<void(const Call&)> hook;
};

// The head's YUV 4:2:2 frame at half the sensor's resolution, as it sends it.
std::vector<uint8_t> HeadYuvFrame(uint32_t width, uint32_t height, uint32_t scale, uint64_t sequence) {
  std::vector<uint8_t> frame;
  frame.reserve(size_t{width} * height * 2);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; x += 2) {
      const uint32_t sx = x * scale, sy = y * scale;
      frame.push_back(fw1394::HeadPatternU(sx, sy, sequence));
      frame.push_back(fw1394::HeadPatternY(sx, sy, sequence));
      frame.push_back(fw1394::HeadPatternV(sx, sy, sequence));
      frame.push_back(fw1394::HeadPatternY(sx + scale, sy, sequence));
    }
  }
  return frame;
}

// The head keeps shutter times as float bits in its registers. memcpy moves the bits unchanged,
// and FloatOf below reverses it.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}
float FloatOf(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Lets the tests set the camera's speed code directly and ask whether its stressor is active. The
// stressor is expected on during live view or a still and off when idle.
class CaptureCamera : public TestCamera {
 public:
  using TestCamera::TestCamera;
  void SetCameraSpeedForTests(uint8_t speed) { m_cameraSpeed = speed; }
  bool Stressed() const { return m_stressor.IsStressed(); }
};

class CaptureTest : public FwBusTest {
 protected:
  // The register handshakes poll without sleeping, so they also run while a manual clock stands.
  std::string IniText() const override { return "[TimerSetting]\nRetrySleepTime=0\n"; }
  // The camera is deleted before the bus fixture's teardown, so its transfer thread has ended
  // before the simulated bus goes away.
  void TearDown() override {
    if (camera) {
      camera->DeleteCamera();
      camera.reset();
    }
    FwBusTest::TearDown();
  }
  // An initialised camera on the ZQ31 head with live view at 800 x 600.
  void MakeReadyCamera() {
    // The order matters: ReadConfigRom, then RegisterCallback, then InitCamera. InitCamera's
    // single callback is what WaitFor(1) waits for. initCalls then marks where the test's own
    // callbacks begin.
    camera = std::make_unique<CaptureCamera>(Table().Adapter(), PhysicalOf(kZq31Guid), Table().SpeedCode(),
                                             Table().ManagerNodeId());
    ASSERT_TRUE(camera->ReadConfigRom());
    ASSERT_TRUE(camera->RegisterCallback(&Callbacks::Callback, &callbacks));
    ASSERT_TRUE(camera->InitCamera(1));
    ASSERT_TRUE(callbacks.WaitFor(1));
    ASSERT_EQ(camera->State(), kFwStateIdle);
    ASSERT_TRUE(camera->SetLVImageSize(kLiveWidth, kLiveHeight));
    initCalls = callbacks.Calls().size();
  }
  // Delivers one isochronous frame on the camera's channel with the given entry status. It returns
  // how many frames were pumped, which the tests expect to be 1.
  uint32_t Pump(uint32_t status = fw1394::kEntryOk) { return driver->PumpIsochronous(0, camera->Channel(), 1, status); }
  // Waits until the camera has taken `frames` frames from its queue.
  bool WaitCompleted(uint32_t frames) {
    // Polls once per millisecond, giving up after about ten seconds.
    for (int tries = 0; tries < 10000; ++tries) {
      if (camera->CompletedFrames() >= frames) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Returns only the callbacks made after MakeReadyCamera, by skipping the first initCalls
  // entries.
  std::vector<Call> NewCalls() {
    std::vector<Call> calls = callbacks.Calls();
    return {calls.begin() + static_cast<std::ptrdiff_t>(initCalls), calls.end()};
  }
  bool WaitNew(size_t count) { return callbacks.WaitFor(initCalls + count); }
  // The low six bits of a 1394 node ID are its physical ID, which is what ReadMemory is addressed
  // with here.
  uint8_t Manager() const { return static_cast<uint8_t>(driver->ManagerNodeId(0) & 0x3F); }
  uint32_t ManagerQuadlet(uint64_t address) const {
    const std::vector<uint8_t> bytes = driver->ReadMemory(0, Manager(), address, 4);
    // Quadlets are big-endian on the bus. For example, bytes 00 00 13 33 give 0x1333 = 4915.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  }
  // Checks that everything a start allocated has been given back. Bandwidth must be at 4915, both
  // halves of the channel mask must be all ones (every channel free), and the driver must hold no
  // resources.
  void ExpectNothingHeld() {
    EXPECT_EQ(ManagerQuadlet(fw1394::kBandwidthAvailableAddress), 4915u);
    EXPECT_EQ(ManagerQuadlet(fw1394::kChannelsAvailableHiAddress), 0xFFFFFFFFu);
    EXPECT_EQ(ManagerQuadlet(fw1394::kChannelsAvailableLoAddress), 0xFFFFFFFFu);
    EXPECT_EQ(driver->Resources(0), 0u);
  }
  std::vector<uint8_t> ExpectedLive(uint64_t sequence) {
    // Uses the camera's own conversion table, so the check is that the head's frame reaches the
    // destination intact, not the colour arithmetic itself.
    const std::vector<uint8_t> yuv = HeadYuvFrame(kLiveWidth, kLiveHeight, 2, sequence);
    std::vector<uint8_t> expected(kLiveBytes);
    EXPECT_TRUE(YuvToRgb32(camera->ConversionTable(), expected.data(), yuv.data(), kLiveWidth, kLiveHeight, 0));
    return expected;
  }
  // The frame must match byte for byte, and every byte after it must still be the canary. The
  // ASSERT stops at the first overwritten byte and reports its index.
  static void ExpectFrame(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected) {
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), expected.size()), 0);
    for (size_t i = expected.size(); i < got.size(); ++i) ASSERT_EQ(got[i], kCanary) << i;
  }

  Callbacks callbacks;
  std::unique_ptr<CaptureCamera> camera;
  size_t initCalls = 0;
};

// The first frame fills the first destination. The second arrives with nothing armed, so it is
// dropped. ContinueLVMovie then arms the second destination for the third frame, which is why that
// one compares against sequence 2.
TEST_F(CaptureTest, EachArmedDestinationReceivesOneFrameOfTheHeadsPattern) {
  MakeReadyCamera();
  std::vector<uint8_t> first(kLiveBytes + 64, kCanary), second(kLiveBytes + 64, kCanary);
  ASSERT_TRUE(camera->StartLVMovie(first.data(), nullptr));
  EXPECT_EQ(camera->State(), kFwStateMovie);
  EXPECT_TRUE(camera->Stressed());
  // With every channel free, the first channel, 0, is the one allocated.
  EXPECT_EQ(camera->Channel(), 0);
  // The stream holds bandwidth while it runs; ExpectNothingHeld checks it is returned after the
  // stop.
  EXPECT_LT(ManagerQuadlet(fw1394::kBandwidthAvailableAddress), 4915u);
  int32_t movieState = -1;
  // The state reads 0 while live view runs and 1 after the stop at the end of the test.
  ASSERT_TRUE(camera->GetLVMovieState(&movieState));
  EXPECT_EQ(movieState, 0);

  ASSERT_EQ(Pump(), 1u);
  ASSERT_TRUE(WaitNew(1));
  ExpectFrame(first, ExpectedLive(0));
  // Not re-armed: the next frame is taken and requeued, and nobody is called.
  ASSERT_EQ(Pump(), 1u);
  ASSERT_TRUE(WaitCompleted(2));
  ASSERT_TRUE(camera->ContinueLVMovie(second.data()));
  ASSERT_EQ(Pump(), 1u);
  ASSERT_TRUE(WaitNew(2));
  ExpectFrame(second, ExpectedLive(2));

  ASSERT_TRUE(camera->StopLVMovie());
  EXPECT_EQ(camera->State(), kFwStateIdle);
  EXPECT_FALSE(camera->Stressed());
  EXPECT_EQ(zq31->Command(0x614), 0u);
  ExpectNothingHeld();
  ASSERT_TRUE(camera->GetLVMovieState(&movieState));
  EXPECT_EQ(movieState, 1);
  const std::vector<Call> calls = NewCalls();
  // Only two callbacks: frames 0 and 2. The unarmed frame 1 produces none.
  ASSERT_EQ(calls.size(), 2u);
  for (const Call& call : calls) {
    EXPECT_EQ(call.id, uint32_t{kCAM_CALLBACK_LV_FRAME});
    EXPECT_EQ(call.error, kCAM_NO_ERROR);
  }
}

TEST_F(CaptureTest, NoFrameIsReportedAfterTheLiveViewStop) {
  MakeReadyCamera();
  std::vector<uint8_t> destination(kLiveBytes);
  // The application re-arms from inside each callback while the head streams on its own.
  callbacks.SetHook([&](const Call& call) {
    if (call.id == kCAM_CALLBACK_LV_FRAME) camera->ContinueLVMovie(destination.data());
  });
  // StartPacing(1) makes the simulated head stream on its own instead of waiting for Pump, so
  // frames can still be in flight when the stop comes.
  ASSERT_TRUE(camera->StartLVMovie(destination.data(), nullptr));
  driver->StartPacing(1);
  ASSERT_TRUE(WaitNew(5));
  ASSERT_TRUE(camera->StopLVMovie());
  // Snapshot taken right after the stop returns. Any callback after this point would make the
  // count below differ.
  const size_t atStop = callbacks.Calls().size();
  driver->StartPacing(0);
  // Deleting joins the transfer thread: whatever it still had is over.
  ASSERT_TRUE(camera->DeleteCamera());
  // The hook is cleared only after DeleteCamera, because the transfer thread may run it until it
  // is joined.
  callbacks.SetHook(nullptr);
  EXPECT_EQ(callbacks.Calls().size(), atStop);
  for (const Call& call : NewCalls()) EXPECT_EQ(call.error, kCAM_NO_ERROR);
  ExpectNothingHeld();
}

TEST_F(CaptureTest, AHeadReachedAtSpeedCodeOneCannotStream) {
  MakeReadyCamera();
  // The camera is forced to speed code 1. The start must then be refused with kCAM_OUT_OF_MEMORY,
  // leaving the state idle and no bandwidth or channel allocated.
  camera->SetCameraSpeedForTests(1);
  std::vector<uint8_t> destination(kLiveBytes);
  EXPECT_FALSE(camera->StartLVMovie(destination.data(), nullptr));
  EXPECT_EQ(camera->LastError(), kCAM_OUT_OF_MEMORY);
  EXPECT_EQ(camera->State(), kFwStateIdle);
  ExpectNothingHeld();
}

TEST_F(CaptureTest, NullDestinationsAreRefused) {
  MakeReadyCamera();
  // Both live view and still capture reject a null destination before changing state or allocating
  // anything.
  EXPECT_FALSE(camera->StartLVMovie(nullptr, nullptr));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);
  EXPECT_FALSE(camera->CaptureSIA(nullptr));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);
  EXPECT_EQ(camera->State(), kFwStateIdle);
  ExpectNothingHeld();
}

// Frames that stop: a failed queue entry, or no frame before the time-out (manual clock).
struct StopCase {
  const char* name;
  bool still;
  bool timeOut;
  uint32_t id;
  int32_t error;
};

TEST_F(CaptureTest, FramesThatStopAreReportedOnce) {
  const StopCase cases[] = {
      {"live entry failed", false, false, kCAM_CALLBACK_LV_FRAME, kCAM_LV_MOVIE_TIMEOUT},
      {"still entry failed", true, false, kCAM_CALLBACK_SIA_IMAGE, kCAM_SIA_CAPTURE_TIMEOUT},
      {"live time-out", false, true, kCAM_CALLBACK_LV_FRAME, kCAM_LV_MOVIE_TIMEOUT},
      {"still time-out", true, true, kCAM_CALLBACK_SIA_IMAGE, kCAM_SIA_CAPTURE_TIMEOUT},
  };
  MakeReadyCamera();
  // The transfer mode and still size are set once before the loop, so each still case can start
  // directly.
  ASSERT_TRUE(camera->SetIPImageTransferMode(1));
  ASSERT_TRUE(camera->SetSIAImageSize(kLiveWidth, kLiveHeight));
  std::vector<uint8_t> destination(kLiveBytes);
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = callbacks.Calls().size();
    std::unique_ptr<platform::ManualClock> clock;
    if (c.timeOut) {
      // While this ManualClock exists the camera's time stands still. Dropping it at the end of
      // the iteration returns the real clock.
      clock = std::make_unique<platform::ManualClock>();
      ASSERT_TRUE(camera->SetTimeout(1000));
    }
    ASSERT_TRUE(c.still ? camera->CaptureSIA(destination.data()) : camera->StartLVMovie(destination.data(), nullptr));
    if (c.timeOut) {
      // At 999 of the 1000 ms nothing may have been reported yet. The next millisecond reaches the
      // time-out.
      clock->Advance(999);
      EXPECT_EQ(callbacks.Calls().size(), before);
      clock->Advance(1);
      // The stop that follows polls the queue's abort on the clock: keep it moving meanwhile.
      for (int tries = 0; tries < 10000 && callbacks.Calls().size() == before; ++tries) {
        clock->Advance(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else {
      // A queue entry that completes with kEntryTimeout stands for a frame that failed on the bus.
      ASSERT_EQ(Pump(fw1394::kEntryTimeout), 1u);
    }
    ASSERT_TRUE(callbacks.WaitFor(before + 1));
    const Call call = callbacks.Calls().back();
    EXPECT_EQ(call.id, c.id);
    EXPECT_EQ(call.error, c.error);
    EXPECT_EQ(camera->LastError(), c.error);
    // A failed live entry leaves live view running (state Movie), so that branch stops it itself.
    // A time-out or a failed still ends the capture on its own.
    if (c.still || c.timeOut) {
      // A still that failed, or a live view that timed out, is over.
      EXPECT_EQ(camera->State(), kFwStateIdle);
      EXPECT_FALSE(camera->Stressed());
      ExpectNothingHeld();
      EXPECT_NE(zq31->Command(0x81C) & (1u << 24), 0u);  // automatic exposure is back
    } else {
      EXPECT_EQ(camera->State(), kFwStateMovie);
      ASSERT_TRUE(camera->StopLVMovie());
      ExpectNothingHeld();
    }
    // Still exactly one callback after the state checks: the stop was reported once.
    EXPECT_EQ(callbacks.Calls().size(), before + 1);
    // Resets the time-out so the next case does not start with the 1000 ms one still set.
    ASSERT_TRUE(camera->SetTimeout(0));
  }
}

TEST_F(CaptureTest, AStillInAutomaticExposureUsesTheLastLiveShutterAndGivesAutomaticExposureBack) {
  MakeReadyCamera();
  std::vector<uint8_t> live(kLiveBytes);
  ASSERT_TRUE(camera->StartLVMovie(live.data(), nullptr));
  // Simulates the automatic exposure moving the shutter register to 1/30 while live view runs. The
  // stop leaves that value in place, which the still then uses.
  zq31->SetRegister(kHeadAdvancedBase + 0x930, FloatBits(1.0f / 30));
  ASSERT_TRUE(camera->StopLVMovie());
  EXPECT_EQ(zq31->Advanced(0x930), FloatBits(1.0f / 30));

  ASSERT_TRUE(camera->SetIPImageTransferMode(1));
  ASSERT_TRUE(camera->SetSIAImageSize(kLiveWidth, kLiveHeight));
  std::vector<uint8_t> still(kStillBytes + 64, kCanary);
  ASSERT_TRUE(camera->CaptureSIA(still.data()));
  EXPECT_EQ(camera->State(), kFwStateStill);
  EXPECT_TRUE(camera->Stressed());
  // During the still the shutter is manual, at the time the AE had.
  EXPECT_EQ(zq31->Command(0x81C) & (1u << 24), 0u);
  // The still's manual shutter is written as float bits to the command register at 0x978.
  EXPECT_FLOAT_EQ(FloatOf(zq31->Command(0x978)), 1.0f / 30);
  EXPECT_EQ(zq31->Advanced(0x840) & 1u, 1u);  // still capture mode

  ASSERT_EQ(Pump(), 1u);
  ASSERT_TRUE(callbacks.WaitForId(kCAM_CALLBACK_SIA_IMAGE));
  EXPECT_EQ(NewCalls().back().error, kCAM_NO_ERROR);
  // After the one still frame, all of the following are undone: state, stressor, resources,
  // automatic exposure and still capture mode.
  EXPECT_EQ(camera->State(), kFwStateIdle);
  EXPECT_FALSE(camera->Stressed());
  ExpectNothingHeld();
  EXPECT_NE(zq31->Command(0x81C) & (1u << 24), 0u);
  EXPECT_EQ(camera->ExposureMode(), 1);
  EXPECT_EQ(zq31->Advanced(0x840) & 1u, 0u);

  const std::vector<uint8_t> yuv = HeadYuvFrame(kLiveWidth, kLiveHeight, 2, 0);
  std::vector<uint8_t> expected(kStillBytes);
  // The still is RGB24 (3 bytes per pixel), unlike the RGB32 live frames, so it is compared
  // against kStillBytes.
  ASSERT_TRUE(YuvToRgb24(camera->ConversionTable(), expected.data(), yuv.data(), kLiveWidth, kLiveHeight, 0));
  ExpectFrame(still, expected);

  FwStillInformation info{};
  ASSERT_TRUE(camera->GetSIAImageInformation(&info));
  // The information reports the shutter the still actually used, 1/30, as a fraction.
  EXPECT_EQ(FwFraction({info.shutterNumerator, info.shutterDenominator}), FwFraction({1, 30}));
}

TEST_F(CaptureTest, SizesAndBinningFollowTheirRules) {
  MakeReadyCamera();
  struct Row {
    const char* name;
    std::function<BOOL()> call;
    bool ok;
    int32_t error;
  };
  CaptureCamera& c = *camera;
  // Rows run in order and depend on the settings left by earlier rows. For example, binning 1 is
  // accepted at 800 wide but then blocks 1600 x 1200. After binning 0, 1600 x 1200 is accepted and
  // binning 1 is refused there. The last row checks that ContinueLVMovie outside live view fails
  // on state.
  const Row rows[] = {
      {"live 1600 x 600", [&] { return c.SetLVImageSize(1600, 600); }, false, kCAM_LV_INVALID_IMAGE_SIZE},
      {"live 640 x 480", [&] { return c.SetLVImageSize(640, 480); }, false, kCAM_LV_INVALID_IMAGE_SIZE},
      {"live binning 2", [&] { return c.SetLVBinningMode(2); }, false, kCAM_LV_INVALID_BINNING_MODE},
      {"live binning 1 at 800", [&] { return c.SetLVBinningMode(1); }, true, kCAM_NO_ERROR},
      {"live 1600 x 1200 binned", [&] { return c.SetLVImageSize(1600, 1200); }, false,
       kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE},
      {"live binning 0", [&] { return c.SetLVBinningMode(0); }, true, kCAM_NO_ERROR},
      {"live 1600 x 1200", [&] { return c.SetLVImageSize(1600, 1200); }, true, kCAM_NO_ERROR},
      {"live binning 1 at 1600", [&] { return c.SetLVBinningMode(1); }, false,
       kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE},
      {"record 408 x 320", [&] { return c.SetRECImageSize(408, 320); }, false, kCAM_REC_INVALID_IMAGE_SIZE},
      {"record 400 x 300", [&] { return c.SetRECImageSize(400, 300); }, true, kCAM_NO_ERROR},
      {"record binning 3", [&] { return c.SetRECBinningMode(3); }, false, kCAM_REC_INVALID_BINNING_MODE},
      {"still 1024 x 768", [&] { return c.SetSIAImageSize(1024, 768); }, false, kCAM_SIA_INVALID_IMAGE_SIZE},
      {"still binning 1 at 1600", [&] { return c.SetSIABinningMode(1); }, false,
       kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE},
      {"still binning 5", [&] { return c.SetSIABinningMode(5); }, false, kCAM_SIA_INVALID_BINNING_MODE},
      {"still 800 x 600", [&] { return c.SetSIAImageSize(800, 600); }, true, kCAM_NO_ERROR},
      {"still binning 1 at 800", [&] { return c.SetSIABinningMode(1); }, true, kCAM_NO_ERROR},
      {"still 1600 x 1200 binned", [&] { return c.SetSIAImageSize(1600, 1200); }, false,
       kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE},
      {"live view not running: no continue", [&] { return c.ContinueLVMovie(nullptr); }, false,
       kCAM_API_CALLED_IN_INVALID_STATE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clearing the last error first lets a success row prove the call left kCAM_NO_ERROR, rather
    // than passing on a stale value.
    ASSERT_TRUE(camera->SetLastError(kCAM_NO_ERROR));
    EXPECT_EQ(row.call(), row.ok ? TRUE : FALSE);
    EXPECT_EQ(camera->LastError(), row.error);
  }
  // The settings left by the rows: live view ends at 1600 x 1200, and the still at 800 wide with
  // binning 1.
  int32_t width = 0, height = 0, binning = -1;
  ASSERT_TRUE(camera->GetLVImageSize(&width, &height));
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 1200);
  ASSERT_TRUE(camera->GetSIAImageSize(&width, &height));
  EXPECT_EQ(width, 800);
  ASSERT_TRUE(camera->GetSIABinningMode(&binning));
  EXPECT_EQ(binning, 1);
  // A null output pointer is refused with kCAM_API_INVALID_PARAM.
  EXPECT_FALSE(camera->GetRECImageSize(nullptr, &height));
  EXPECT_EQ(camera->LastError(), kCAM_API_INVALID_PARAM);
}

TEST_F(CaptureTest, BinningMovesTheAeShutterInsideItsLimits) {
  MakeReadyCamera();
  // 0x930 holds the automatic exposure shutter, and 0x928 and 0x92C hold its lower and upper
  // limits: 1/100 and 1/50.
  zq31->SetRegister(kHeadAdvancedBase + 0x930, FloatBits(1.0f / 30));
  zq31->SetRegister(kHeadAdvancedBase + 0x928, FloatBits(1.0f / 100));
  zq31->SetRegister(kHeadAdvancedBase + 0x92C, FloatBits(1.0f / 50));
  // Binning halves the shutter: 1/30 becomes 1/60, which lies inside 1/100 to 1/50.
  ASSERT_TRUE(camera->SetLVBinningMode(1));
  EXPECT_FLOAT_EQ(FloatOf(zq31->Advanced(0x930)), 1.0f / 60);
  ASSERT_TRUE(camera->SetLVBinningMode(0));
  EXPECT_FLOAT_EQ(FloatOf(zq31->Advanced(0x930)), 1.0f / 50);  // twice 1/60 is above the upper limit
  // The lower limit holds too.
  zq31->SetRegister(kHeadAdvancedBase + 0x930, FloatBits(1.0f / 150));
  // Halving 1/150 gives 1/300, which is below the lower limit, so the register is held at 1/100.
  ASSERT_TRUE(camera->SetLVBinningMode(1));
  EXPECT_FLOAT_EQ(FloatOf(zq31->Advanced(0x930)), 1.0f / 100);
}

TEST_F(CaptureTest, ANewLiveSizeRestartsLiveViewIntoTheSameDestination) {
  MakeReadyCamera();
  // The single destination is sized for the larger frame from the start, plus 64 canary bytes, so
  // the restart can reuse it.
  std::vector<uint8_t> destination(1600 * 1200 * 4 + 64, kCanary);
  ASSERT_TRUE(camera->StartLVMovie(destination.data(), nullptr));
  ASSERT_TRUE(camera->SetLVImageSize(1600, 1200));
  EXPECT_EQ(camera->State(), kFwStateMovie);
  EXPECT_TRUE(camera->TransferRunning());
  EXPECT_EQ(camera->Geometry().width, 1600u);
  ASSERT_EQ(Pump(), 1u);
  ASSERT_TRUE(WaitNew(1));
  // At 1600 x 1200 the head sends full resolution, so the pattern is sampled at scale 1.
  const std::vector<uint8_t> yuv = HeadYuvFrame(1600, 1200, 1, 0);
  std::vector<uint8_t> expected(1600 * 1200 * 4);
  ASSERT_TRUE(YuvToRgb32(camera->ConversionTable(), expected.data(), yuv.data(), 1600, 1200, 0));
  ExpectFrame(destination, expected);
  // The same width again: nothing to do.
  ASSERT_TRUE(camera->SetLVImageSize(1600, 1200));
  EXPECT_TRUE(camera->TransferRunning());
  ASSERT_TRUE(camera->StopLVMovie());
  ExpectNothingHeld();
}

// --- Recording -----------------------------------------------------------------------------------

class RecordingTest : public CaptureTest {
 protected:
  // Adds the camera's Initialize call to the ready camera, and names the clip inside the test's
  // temporary folder.
  void MakeRecordingCamera() {
    MakeReadyCamera();
    ASSERT_TRUE(camera->Initialize());
    path = temp.File("clip.avi");
  }
  // Starts recording on the given channel with a time limit (0 in most tests) and rate 0, mode 0
  // and format 0. It uses the default clip path unless another file is given.
  BOOL Start(uint32_t channel, uint32_t limit = 0, const std::string& file = "") {
    return camera->StartRECRecord(channel, limit, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0,
                                  (file.empty() ? path : file).c_str(), static_cast<tagCAM_REC_FORMAT>(0), nullptr);
  }
  std::string path;
};

TEST_F(RecordingTest, TheStartsRefusalsComeInTheirOrder) {
  MakeRecordingCamera();
  // A full path of exactly 255 characters.
  const std::string folder = temp.File("");
  // The padding is sized so the whole path is exactly 255 characters. For example, a 40-character
  // folder gets 211 'a's plus ".avi".
  const std::string longName = folder + std::string(255 - folder.size() - 4, 'a') + ".avi";
  const std::string clip = temp.File("clip.avi");
  const std::string mpg = temp.File("clip.mpg");
  struct Row {
    const char* name;
    uint32_t limit, rate;
    int32_t mode, format;
    const char* path;
    int32_t state;
    int32_t error;
  };
  // Each row also breaks every rule checked after the one it expects.
  const Row rows[] = {
      {"limit", 7199001, 14, 2, 1, mpg.c_str(), kFwStateStill, kCAM_REC_INVALID_TIME},
      {"rate", 0, 14, 2, 1, mpg.c_str(), kFwStateStill, kCAM_REC_INVALID_FRAMETIME},
      {"rate above", 0, 1001, 2, 1, mpg.c_str(), kFwStateStill, kCAM_REC_INVALID_FRAMETIME},
      {"mode", 7199000, 15, 2, 1, mpg.c_str(), kFwStateStill, kCAM_REC_INVALID_MODE},
      {"format", 0, 0, 1, 1, mpg.c_str(), kFwStateStill, kCAM_REC_INVALID_FORMAT},
      {"extension", 0, 0, 1, 4, mpg.c_str(), kFwStateStill, kCAM_REC_INVALID_FILENAME},
      {"no path", 0, 0, 1, 4, nullptr, kFwStateStill, kCAM_REC_INVALID_FILENAME},
      {"permission", 0, 0, 1, 4, clip.c_str(), kFwStateStill, kCAM_API_CALLED_IN_INVALID_STATE},
      {"path length", 0, 0, 1, 4, longName.c_str(), kFwStateIdle, kCAM_REC_INVALID_FILENAME},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    camera->SetState(row.state);
    EXPECT_FALSE(camera->StartRECRecord(1, row.limit, row.rate, static_cast<tagCAM_REC_RECORD_MODE>(row.mode), nullptr,
                                        0, row.path, static_cast<tagCAM_REC_FORMAT>(row.format), nullptr));
    EXPECT_EQ(camera->LastError(), row.error);
    EXPECT_FALSE(camera->Recording());
  }
  // None of the refused starts may have started the recorder or created the .mpg file.
  camera->SetState(kFwStateIdle);
  EXPECT_EQ(camera->Recorder()->AskRunning(-1), FALSE);
  EXPECT_FALSE(zq::test::FileExists(mpg));
  // Compressed AVI with the extension in capitals passes.
  const std::string capitals = temp.File("CLIP.AVI");
  // Format 4 with an upper-case .AVI extension is accepted, and recording on its own puts the
  // camera into Movie state.
  ASSERT_TRUE(camera->StartRECRecord(1, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, capitals.c_str(),
                                     static_cast<tagCAM_REC_FORMAT>(4), nullptr));
  EXPECT_TRUE(camera->Recording());
  EXPECT_EQ(camera->State(), kFwStateMovie);
  ASSERT_TRUE(camera->StopRECRecord(1, 0));
  EXPECT_EQ(camera->State(), kFwStateIdle);
  ExpectNothingHeld();
}

TEST_F(RecordingTest, RecordFramesAlternateAndTheFileHoldsEveryFrameHandedOver) {
  if (!zq::test::HaveFfmpegTools()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  MakeRecordingCamera();
  constexpr int kFrames = 5;
  std::vector<uint8_t*> recordBuffers;
  std::vector<uint8_t> firstRecorded;
  // Inside callback 7 the application hands the filled buffer over and arms the other one.
  callbacks.SetHook([&](const Call& call) {
    if (call.id != kCAM_CALLBACK_REC_FRAME) return;
    // value2 points at the camera's own FwRecordFrame. The first frame's pixels are copied at
    // once, because the buffer is reused two frames later.
    const auto* record = reinterpret_cast<const FwRecordFrame*>(call.value2);
    EXPECT_EQ(record, &camera->RecordFrame());
    EXPECT_EQ(record->width, 400);
    EXPECT_EQ(record->height, 300);
    recordBuffers.push_back(record->frame);
    if (firstRecorded.empty()) firstRecorded.assign(record->frame, record->frame + 400 * 300 * 4);
    EXPECT_TRUE(camera->ContinueRECRecord());
  });
  ASSERT_TRUE(Start(3));
  EXPECT_TRUE(camera->Recording());
  EXPECT_EQ(camera->State(), kFwStateMovie);
  for (int frame = 0; frame < kFrames; ++frame) {
    ASSERT_EQ(Pump(), 1u);
    // Each frame is pumped only after the previous callback, with its ContinueRECRecord, has
    // returned, so every frame finds a buffer armed.
    ASSERT_TRUE(WaitNew(static_cast<size_t>(frame) + 1));
  }
  callbacks.SetHook(nullptr);
  // The last frame reaches the recorder after its callback returns.
  uint32_t taken = 0, dropped = 0;
  uint64_t bytes = 0;
  // Polls the recorder's count on channel 3 for up to about five seconds, until all five frames
  // are taken.
  for (int tries = 0; tries < 5000 && taken < kFrames; ++tries) {
    ASSERT_TRUE(camera->Recorder()->GetRecordState(3, &taken, &dropped, &bytes));
    if (taken < kFrames) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(taken, uint32_t{kFrames});
  ASSERT_TRUE(camera->StopRECRecord(3, 0));
  EXPECT_FALSE(camera->Recording());
  EXPECT_EQ(camera->State(), kFwStateIdle);
  ExpectNothingHeld();
  ASSERT_TRUE(callbacks.WaitForId(kCAM_CALLBACK_REC_EVENT_10));

  const std::vector<Call> calls = NewCalls();
  ASSERT_GE(calls.size(), static_cast<size_t>(kFrames) + 2);
  for (int frame = 0; frame < kFrames; ++frame) EXPECT_EQ(calls[frame].id, uint32_t{kCAM_CALLBACK_REC_FRAME});
  // After the five frames, kCAM_CALLBACK_REC_EVENT_8 reports the stop, and the last call,
  // kCAM_CALLBACK_REC_EVENT_10, carries the file name.
  EXPECT_EQ(calls[kFrames].id, uint32_t{kCAM_CALLBACK_REC_EVENT_8});
  EXPECT_EQ(calls[kFrames].value2, 0);  // the stop was asked for
  EXPECT_EQ(calls.back().id, uint32_t{kCAM_CALLBACK_REC_EVENT_10});
  const auto* name = reinterpret_cast<const char*>(calls.back().value2);
  ASSERT_NE(name, nullptr);
  EXPECT_NE(std::string(name).find("clip.avi"), std::string::npos);
  ASSERT_EQ(recordBuffers.size(), static_cast<size_t>(kFrames));
  // Consecutive buffers differ while frames 0 and 2 share one, so the record frames alternate
  // between two buffers.
  for (int frame = 1; frame < kFrames; ++frame) EXPECT_NE(recordBuffers[frame], recordBuffers[frame - 1]);
  EXPECT_EQ(recordBuffers[0], recordBuffers[2]);

  // The first record frame is the live frame resampled to 400 x 300.
  const std::vector<uint8_t> live = ExpectedLive(0);
  std::vector<uint8_t> resized(400 * 300 * 4);
  // Rows are 800 * 4 = 3200 bytes in the source and 400 * 4 = 1600 in the target.
  // ResizeImageNearest returns nonzero when it succeeds.
  const ImagePlaneRecord source{const_cast<uint8_t*>(live.data()), 800, 600, 4, 1, 800 * 4};
  const ImagePlaneRecord target{resized.data(), 400, 300, 4, 1, 400 * 4};
  ASSERT_NE(ResizeImageNearest(&target, &source), 0);
  EXPECT_EQ(firstRecorded, resized);

  // ffprobe reads the file back. All five frames must be in it at the record size.
  const auto video = zq::test::ProbeVideo(path);
  EXPECT_EQ(video.at("width"), "400");
  EXPECT_EQ(video.at("height"), "300");
  EXPECT_EQ(video.at("nb_read_frames"), std::to_string(kFrames));
}

TEST_F(RecordingTest, TheRecordersEndIsReportedAfterTheLastFrame) {
  MakeRecordingCamera();
  std::vector<uint8_t> live(kLiveBytes);
  ASSERT_TRUE(camera->StartLVMovie(live.data(), nullptr));
  // The manual clock starts after live view is running, so only the recording's time stands still.
  auto clock = std::make_unique<platform::ManualClock>();
  callbacks.SetHook([&](const Call& call) {
    if (call.id == kCAM_CALLBACK_REC_FRAME) {
      EXPECT_TRUE(camera->ContinueRECRecord());
    }
  });
  // Started during live view, with a recording time of one second.
  ASSERT_TRUE(Start(2, 1000));
  ASSERT_EQ(Pump(), 1u);
  ASSERT_TRUE(WaitNew(1));
  // The transfer thread hands the first frame to the recorder after callback 7 returns; the clock
  // moves only once the recorder has taken it, so that frame is recorded at time 0.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  uint32_t taken = 0;
  // Polls on channel 2 for up to ten seconds. It stops early if GetRecordState fails, which the
  // ASSERT below then catches.
  while (camera->Recorder()->GetRecordState(2, &taken, nullptr, nullptr) && taken < 1 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(taken, 1u);
  // 1500 ms passes the 1000 ms limit, so the next frame is the one that ends the recording.
  clock->Advance(1500);
  ASSERT_EQ(Pump(), 1u);
  ASSERT_TRUE(callbacks.WaitForId(kCAM_CALLBACK_REC_EVENT_10));
  callbacks.SetHook(nullptr);
  // The stops below poll the queue's abort on the clock: back to the real one.
  clock.reset();
  // Frame, frame (the one that reaches the recording time), then the recorder's reports.
  std::vector<Call> calls = NewCalls();
  // Exactly five calls: two frames, the recording-time report, kCAM_CALLBACK_REC_FINISHED and the
  // file report.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].id, uint32_t{kCAM_CALLBACK_REC_FRAME});
  EXPECT_EQ(calls[1].id, uint32_t{kCAM_CALLBACK_REC_FRAME});
  EXPECT_EQ(calls[2].id, uint32_t{kCAM_CALLBACK_REC_EVENT_8});
  EXPECT_EQ(calls[2].value2, CVideoRecoder::kNotifyRecordingTime - 1);
  EXPECT_EQ(calls[3].id, uint32_t{kCAM_CALLBACK_REC_FINISHED});
  EXPECT_EQ(calls[4].id, uint32_t{kCAM_CALLBACK_REC_EVENT_10});
  // Live view was running before the recording: it keeps running until the application stops.
  EXPECT_EQ(camera->State(), kFwStateMovie);
  // The recorder ended it: the application's stop succeeds and stops nothing more.
  ASSERT_TRUE(camera->StopRECRecord(2, 0));
  // The stop after the recorder's own end succeeds without kCAM_REC_STOP_ERROR, and leaves live
  // view running.
  EXPECT_NE(camera->LastError(), kCAM_REC_STOP_ERROR);
  EXPECT_FALSE(camera->Recording());
  EXPECT_EQ(camera->State(), kFwStateMovie);
  ASSERT_TRUE(camera->StopLVMovie());
  ExpectNothingHeld();
}

TEST_F(RecordingTest, AnInternalStopStopsTheChannelThatWasStartedOnce) {
  MakeRecordingCamera();
  // Live binning is set before recording, so the test can check that it is still 1 after the stop.
  ASSERT_TRUE(camera->SetLVBinningMode(1));
  ASSERT_TRUE(Start(5));
  // Asking with -1 reports whether the recorder is running at all.
  EXPECT_TRUE(camera->Recorder()->AskRunning(-1));
  // The live-view stop ends the recording on channel 5 and puts the live settings back.
  ASSERT_TRUE(camera->StopLVMovie());
  EXPECT_FALSE(camera->Recording());
  EXPECT_FALSE(camera->Recorder()->AskRunning(-1));
  EXPECT_NE(camera->LastError(), kCAM_REC_STOP_ERROR);
  // A second stop is not repeated.
  EXPECT_TRUE(camera->StopRecording(0, 0));
  EXPECT_NE(camera->LastError(), kCAM_REC_STOP_ERROR);
  int32_t binning = -1;
  ASSERT_TRUE(camera->GetLVBinningMode(&binning));
  EXPECT_EQ(binning, 1);
  ExpectNothingHeld();
  ASSERT_TRUE(callbacks.WaitForId(kCAM_CALLBACK_REC_EVENT_10));
  size_t stops = 0;
  // Counts kCAM_CALLBACK_REC_EVENT_8 reports; exactly one means the recording on channel 5 was
  // stopped a single time.
  for (const Call& call : NewCalls()) stops += call.id == kCAM_CALLBACK_REC_EVENT_8 ? 1 : 0;
  EXPECT_EQ(stops, 1u);
}

}  // namespace
}  // namespace zq::firewire::test
