// Part of the example: until the camera records, a short synthetic clip (a moving colour ramp)
// goes through the video recorder into an uncompressed AVI file and an MPEG-1 file.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "services/VideoRecorder.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;
constexpr uint32_t kAviChannel = 1, kMpegChannel = 2;

struct ClosedFiles {
  std::mutex mutex;
  std::condition_variable changed;
  int closed = 0;
};

int64_t OnRecording(int code, uint64_t channel, int64_t user) {
  auto* files = reinterpret_cast<ClosedFiles*>(user);
  std::printf("  recording channel %llu: notification %d\n", static_cast<unsigned long long>(channel), code);
  if (code == CVideoRecoder::kNotifyStopped) {
    std::lock_guard<std::mutex> lock(files->mutex);
    ++files->closed;
    files->changed.notify_all();
  }
  return 0;
}

}  // namespace

void RunRecordingDemo() {
  const std::string folder = zq::platform::TempFolder();
  const std::string avi = folder + "zqdemo-clip.avi";
  const std::string mpeg = folder + "zqdemo-clip.mpg";
  ClosedFiles files;
  CVideoRecoder recorder;
  recorder.SetCallback(&OnRecording, reinterpret_cast<int64_t>(&files));
  recorder.SetColorDepth(24);
  recorder.SetImageSize(kWidth, kHeight);
  // Frames 33 ms apart in the files, whatever the pace at which they are handed over.
  const bool aviStarted = recorder.StartRecord(kAviChannel, 0, 33, 0, nullptr, 0, avi.c_str(),
                                               static_cast<int32_t>(kWriterCodeAVIR), nullptr, 0, 30);
  const bool mpegStarted = recorder.StartRecord(kMpegChannel, 0, 33, 0, nullptr, 0, mpeg.c_str(),
                                                static_cast<int32_t>(kWriterCodeMPG1), nullptr, 5000000, 30);
  if (!mpegStarted) std::printf("  MPEG-1 recording did not start (failure %u)\n", recorder.GetFailure());

  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int k = 0; k < 60; ++k) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* pixel = frame.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
        pixel[0] = static_cast<uint8_t>(x + 4 * k);
        pixel[1] = static_cast<uint8_t>(y + 2 * k);
        pixel[2] = static_cast<uint8_t>((x + y) / 2);
      }
    }
    recorder.SetFrameTime();
    recorder.ContinueRecord(frame.data());
  }
  int expected = 0;
  for (uint32_t channel : {kAviChannel, kMpegChannel}) expected += recorder.StopRecord(channel, FALSE) ? 1 : 0;
  std::unique_lock<std::mutex> lock(files.mutex);
  files.changed.wait_for(lock, std::chrono::seconds(30), [&] { return files.closed >= expected; });
  if (aviStarted) std::printf("recorded %s\n", avi.c_str());
  if (mpegStarted) std::printf("recorded %s\n", mpeg.c_str());
}
