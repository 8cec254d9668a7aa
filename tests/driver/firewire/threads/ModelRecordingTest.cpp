// A FireWire recording through the function interface, continued from the application's thread
// instead of from inside callback 7: the recorder gets each frame once, the one its callback 7
// announced, and the continue never races the transfer thread (run under TSan too).
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../../services/RecordingTestSupport.h"
#include "FwModelFixture.h"
#include "services/VideoRecorder.h"

namespace zq::firewire::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kRecorderChannel = 4;
constexpr int kRecordWidth = 400, kRecordHeight = 300;
constexpr size_t kRecordBytes = size_t{kRecordWidth} * kRecordHeight * 4;
// Our AVI writer's 'movi' list starts here; an index offset counts from its fourcc.
constexpr size_t kMoviAt = 2036;

// The frames of an AVI file of our writer, in file order (empty chunks left out).
std::vector<std::vector<uint8_t>> AviFrames(const std::string& path) {
  const std::vector<uint8_t> bytes = zq::test::ReadBytes(path);
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& entry : zq::test::ReadAviIndex(bytes, kMoviAt)) {
    const size_t at = kMoviAt + 8 + entry.offset + 8;
    if (entry.size == 0 || at + entry.size > bytes.size()) continue;
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + entry.size));
  }
  return frames;
}

TEST_F(FwModelTest, ARecordingContinuedFromTheApplicationsThreadRecordsEachFrameItsCallbackAnnounced) {
  StartStandardBus();
  void* handle = CreateInitialised("ZQ31:1");
  ASSERT_NE(handle, nullptr);
  CBrambelCameraObj* camera = Model(handle)->CameraObject();
  // What each callback 7 hands the application: a copy of its record frame's pixels.
  std::mutex announcedMutex;
  std::vector<std::vector<uint8_t>> announced;
  log.hook = [&](void*, uint32_t id) {
    if (id != kCAM_CALLBACK_REC_FRAME) return;
    const FwRecordFrame& record = camera->RecordFrame();
    std::lock_guard lock(announcedMutex);
    announced.emplace_back(record.frame, record.frame + kRecordBytes);
  };
  std::string path = temp.File("continued.avi");
  ASSERT_TRUE(CAM_REC_StartRecordEx(handle, 0, kRecorderChannel, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr,
                                    0, path.data(), static_cast<tagCAM_REC_FORMAT>(0), nullptr));
  constexpr uint32_t kFrames = 4;
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE(frame);
    // The application asks for the next frame after the recorder took the last one, on its own
    // thread: nothing orders the continue after the transfer thread's hand-over but its result.
    if (frame > 0) {
      ASSERT_TRUE(CAM_REC_ContinueRecordEx(handle, 0, nullptr));
    }
    ASSERT_EQ(driver->PumpIsochronous(0, camera->Channel(), 1), 1u);
    ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_REC_FRAME, frame + 1));
    uint32_t taken = 0;
    for (int tries = 0; tries < 5000 && taken <= frame; ++tries) {
      ASSERT_TRUE(camera->Recorder()->GetRecordState(kRecorderChannel, &taken, nullptr, nullptr));
      if (taken <= frame) std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(taken, frame + 1);
  }
  log.hook = nullptr;
  ASSERT_TRUE(CAM_REC_StopRecordEx(handle, 0, kRecorderChannel, 0));
  ASSERT_TRUE(log.WaitFor(kCAM_CALLBACK_REC_EVENT_10, 1));  // the file is closed

  const std::vector<std::vector<uint8_t>> recorded = AviFrames(path);
  ASSERT_EQ(recorded.size(), size_t{kFrames});
  ASSERT_EQ(announced.size(), size_t{kFrames});
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    EXPECT_TRUE(recorded[frame] == zq::test::RingFrameOf(announced[frame], kRecordWidth, kRecordHeight))
        << "recorded frame " << frame << " is not the one its callback announced";
    if (frame > 0) {
      EXPECT_FALSE(announced[frame] == announced[frame - 1]) << "the head's frames differ";
    }
  }
  CAM_LV_StopMovieEx(handle, 1);
  EXPECT_TRUE(CAM_DeleteCameraEx(handle, 1));
}

}  // namespace
}  // namespace zq::firewire::test
