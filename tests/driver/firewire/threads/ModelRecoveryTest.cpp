// The FireWire models while a camera streams: the live restart interval, bus-reset recovery (a
// renumbering reset in live view, a head that left, a reset during a recording), creation and
// enumeration beside a streaming camera, and resets and deletion racing (run under TSan too).
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "FwModelFixture.h"
#include "platform/Clock.h"

namespace zq::firewire::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kPaceMs = 5;

fw1394::BusResetChange Renumber() {
  fw1394::BusResetChange change;
  change.renumber = true;
  return change;
}
fw1394::BusResetChange Remove(uint64_t guid) {
  fw1394::BusResetChange change;
  change.remove = {guid};
  return change;
}

class FwStreamingTest : public FwModelTest {
 protected:
  void TearDown() override {
    if (driver) driver->StartPacing(0);
    FwModelTest::TearDown();
  }
  // Starts live view into the buffer (the live size, 32-bit pixels).
  bool StartLive(void* handle, std::vector<uint8_t>& buffer) {
    int32_t width = 0, height = 0;
    if (!CAM_LV_GetImageSizeEx(handle, 1, &width, &height)) return false;
    buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return CAM_LV_StartMovieEx(handle, 0, buffer.data()) != 0;
  }
  // Hands the buffer back and waits for a new live frame, `frames` times.
  bool MoreFrames(void* handle, std::vector<uint8_t>& buffer, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      const size_t seen = log.Count(kCAM_CALLBACK_LV_FRAME);
      if (!CAM_LV_ContinueMovieEx(handle, 0, buffer.data())) return false;
      if (!log.WaitFor(kCAM_CALLBACK_LV_FRAME, seen + 1)) return false;
    }
    return true;
  }
};

// The model waits before a live start until the interval since the last stop has passed.
TEST_F(FwStreamingTest, TheLiveRestartIntervalIsWaitedOnTheClock) {
  StartStandardBus("[Interval]\nLiveRestartInterval=500\n");
  void* handle = Create("ZQ31:1");  // not initialised: the camera refuses at once, after the wait
  ASSERT_NE(handle, nullptr);
  platform::ManualClock clock;
  CAM_LV_StopMovieEx(handle, 1);
  const uint64_t stopped = clock.NowMs();
  clock.Advance(200);
  std::atomic<uint64_t> returnedAt{0};
  std::vector<uint8_t> buffer(16);
  std::thread start([&] {
    CAM_LV_StartMovieEx(handle, 0, buffer.data());
    returnedAt = platform::NowMs();
  });
  // The clock moves a millisecond at a time until the start returns.
  for (int step = 0; step < 2000 && returnedAt == 0; ++step) {
    clock.Advance(1);
    std::this_thread::sleep_for(1ms);
  }
  start.join();
  EXPECT_GE(returnedAt - stopped, 500u);
  EXPECT_LT(returnedAt - stopped, 600u);  // the clock runs on while the thread wakes
  EXPECT_EQ(Model(handle)->CameraObject()->LastError(), kCAM_API_CALLED_IN_INVALID_STATE);
  // Long after the stop, the start does not wait.
  clock.Advance(1000);
  CAM_LV_StartMovieEx(handle, 0, buffer.data());
}

TEST_F(FwStreamingTest, WithoutAnIntervalTheStartDoesNotWait) {
  StartStandardBus();
  void* handle = Create("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  platform::ManualClock clock;
  CAM_LV_StopMovieEx(handle, 1);
  std::vector<uint8_t> buffer(16);
  EXPECT_FALSE(CAM_LV_StartMovieEx(handle, 0, buffer.data()));  // returns without the clock moving
}

// A renumbering reset in live view: the camera is found at its new node id, its settings are put
// back on the head, and frames resume into the application's buffer.
TEST_F(FwStreamingTest, ARenumberingResetInLiveViewRestoresAndResumes) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(CAM_EXP_SetIsoEx(handle, 1, 200));
  auto head = heads[kZq31Guid];
  const uint32_t gain = head->Command(0x820) & 0xFFF;
  std::vector<uint8_t> buffer;
  driver->StartPacing(kPaceMs);
  ASSERT_TRUE(StartLive(handle, buffer));
  ASSERT_TRUE(MoreFrames(handle, buffer, 2));
  const uint16_t before = driver->NodeIdOf(0, kZq31Guid);

  // The last frame disarmed the buffer: only the recovery's restart can fill it again.
  const size_t seen = log.Count(kCAM_CALLBACK_LV_FRAME);
  std::memset(buffer.data(), 0xA5, buffer.size());
  // The head lost its gain setting across the reset.
  head->SetRegister(fw1394::kHeadCommandBase + 0x820, head->Command(0x820) & ~0xFFFu);
  driver->BusReset(0, Renumber());
  EXPECT_NE(driver->NodeIdOf(0, kZq31Guid), before);
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_LV_FRAME, seen + 1));
  EXPECT_EQ(head->Command(0x820) & 0xFFF, gain);
  EXPECT_NE(buffer[buffer.size() / 2], 0xA5);
  ASSERT_TRUE(MoreFrames(handle, buffer, 2));
  tagCAM_LV_MOVIE_STATE state = static_cast<tagCAM_LV_MOVIE_STATE>(1);
  ASSERT_TRUE(CAM_LV_GetMovieStateEx(handle, 1, &state));
  EXPECT_EQ(state, 0);
  EXPECT_EQ(log.Count(kCAM_CALLBACK_CAMERA_ERROR), 0u);
  EXPECT_TRUE(CAM_LV_StopMovieEx(handle, 1));
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
}

// A head that left the bus: three looks 500 ms apart, then callback 1 with error 113.
TEST_F(FwStreamingTest, ARemovedHeadIsReportedAfterThreeTries) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  platform::ManualClock clock;
  const uint64_t start = clock.NowMs();
  std::atomic<uint64_t> reportedAt{0};
  log.hook = [&](void*, uint32_t id) {
    if (id == kCAM_CALLBACK_CAMERA_ERROR) reportedAt = platform::NowMs();
  };
  driver->BusReset(0, Remove(kZq31Guid));
  for (int step = 0; step < 1000 && reportedAt == 0; ++step) {
    clock.Advance(2);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_NE(reportedAt.load(), 0u);
  EXPECT_GE(reportedAt - start, 1000u);
  EXPECT_LT(reportedAt - start, 1300u);  // the clock runs on while the report is on its way
  const auto entries = log.Entries();
  ASSERT_EQ(log.Count(kCAM_CALLBACK_CAMERA_ERROR), 1u);
  EXPECT_EQ(entries.back().error, kCAM_CAMERA_NOHEAD);
  EXPECT_EQ(entries.back().camera, handle);
  log.hook = nullptr;
}

TEST_F(FwStreamingTest, AResetStopsARecording) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  driver->StartPacing(kPaceMs);
  std::string path = temp.File("reset.avi");
  // Each recorded frame asks for the next one from inside its callback.
  log.hook = [](void* camera, uint32_t id) {
    if (id == kCAM_CALLBACK_REC_FRAME) CAM_REC_ContinueRecordEx(camera, 0, nullptr);
  };
  ASSERT_TRUE(CAM_REC_StartRecordEx(handle, 0, 0, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, path.data(),
                                    static_cast<tagCAM_REC_FORMAT>(0), nullptr));
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_REC_FRAME, 2));
  driver->BusReset(0, Renumber());
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_REC_EVENT_10, 1));  // the file is closed
  for (int i = 0; i < 500 && Model(handle)->CameraObject()->Recording(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Model(handle)->CameraObject()->Recording());
  log.hook = nullptr;
  CAM_LV_StopMovieEx(handle, 1);
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
}

// Another create of a FireWire name, or an enumeration, finds the adapter held and leaves the
// streaming camera alone.
TEST_F(FwStreamingTest, CreateAndEnumerateBesideAStreamingCameraLeaveItStreaming) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> buffer;
  driver->StartPacing(kPaceMs);
  ASSERT_TRUE(StartLive(handle, buffer));
  ASSERT_TRUE(MoreFrames(handle, buffer, 1));
  for (const char* name : {"ZQ31:1", "ZQ36:1"}) {
    EXPECT_EQ(CAM_CreateCameraEx(name, 1), nullptr);
    EXPECT_EQ(GlobalPair().first, kCAM_API_LIB_INITIALIZE_ERROR);
  }
  EnumNames names(3, 12);
  CAM_Enum1394CameraEx(1, names.names(), 3, 12);
  EXPECT_EQ(CurrentCamera(), handle);
  EXPECT_EQ(driver->OpenFiles(), 1);
  ASSERT_TRUE(MoreFrames(handle, buffer, 3));
  EXPECT_EQ(log.Count(kCAM_CALLBACK_CAMERA_ERROR), 0u);
  EXPECT_TRUE(CAM_LV_StopMovieEx(handle, 1));
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
}

// Bus resets from another thread while the application streams, stops and deletes the camera.
TEST_F(FwStreamingTest, ResetsAndDeletionWhileStreaming) {
  StartStandardBus();
  driver->StartPacing(kPaceMs);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    void* handle = CreateInitialised("ZQ31:1");
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> buffer;
    ASSERT_TRUE(StartLive(handle, buffer));
    std::thread resets([&] {
      for (int i = 0; i < 3; ++i) {
        driver->BusReset(0, Renumber());
        std::this_thread::sleep_for(15ms);
      }
    });
    MoreFrames(handle, buffer, 2);  // a reset may stop a wait short
    // A recovery may have restarted live view after a stop: stop again until the deletion holds.
    bool deleted = false;
    for (int i = 0; i < 200 && !deleted; ++i) {
      CAM_LV_StopMovieEx(handle, 1);
      deleted = CAM_DeleteCameraEx(handle, 1) != 0;
      if (!deleted) std::this_thread::sleep_for(10ms);
    }
    resets.join();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(CurrentCamera(), nullptr);
    EXPECT_EQ(driver->OpenFiles(), 0);
  }
}

}  // namespace
}  // namespace zq::firewire::test
