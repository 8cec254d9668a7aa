// Part of the example: a few seconds of live view recorded to an AVI and an MPEG file at once,
// with the progress of each channel.
#include <cstdio>
#include <string>

#include "CameraEvents.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kAviChannel = 1;
constexpr uint32_t kMpegChannel = 2;

// Hands the driver a writable copy of the path; a zero return means the channel was refused,
// reported with the camera's last error, and nothing is recorded on it.
bool Start(void* camera, uint32_t channel, const char* path, tagCAM_REC_FORMAT format) {
  std::string name = path;
  if (CAM_REC_StartRecordEx(camera, 0, channel, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, name.data(),
                            format, nullptr) == 0) {
    std::printf("recording: channel %u refused (error %d)\n", channel, LastError(camera));
    return false;
  }
  std::printf("recording: channel %u -> %s\n", channel, path);
  return true;
}

}  // namespace

// Both channels must start before any frame is awaited; if the second is refused, the first is
// stopped again so no channel is left running. The result is true only when both stops succeed, a
// finished report arrives and at least one frame was counted, so a run of zero or fewer seconds
// returns false.
bool RunRecording(void* camera, CameraEvents& events, const char* aviPath, const char* mpegPath, int seconds) {
  events.Clear();
  if (!Start(camera, kAviChannel, aviPath, static_cast<tagCAM_REC_FORMAT>(0))) return false;
  if (!Start(camera, kMpegChannel, mpegPath, static_cast<tagCAM_REC_FORMAT>(1))) {
    CAM_REC_StopRecordEx(camera, 0, kAviChannel, 0);
    return false;
  }
  // Each recorded frame (callback 7) is handed back so that the next one is taken.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Progress is due at once, then at fixed one-second steps from this start rather than from the
  // time of printing, so one late print does not shift the later ones.
  auto nextProgress = std::chrono::steady_clock::now();
  int frames = 0;
  while (std::chrono::steady_clock::now() < end) {
    const auto report = events.WaitFor(kCAM_CALLBACK_REC_FRAME, 5s);
    if (!report) {
      std::printf("recording: no frame arrived\n");
      break;
    }
    ++frames;
    // A frame that reports an error is still counted and handed back; only a missing report or a
    // refused continue ends the loop early.
    if (report->error != kCAM_NO_ERROR) std::printf("recording: frame %d error %d\n", frames, report->error);
    if (CAM_REC_ContinueRecordEx(camera, 0, nullptr) == 0) {
      std::printf("recording: continue refused (error %d)\n", LastError(camera));
      break;
    }
    if (std::chrono::steady_clock::now() >= nextProgress) {
      for (uint32_t channel : {kAviChannel, kMpegChannel}) {
        uint32_t elapsed = 0, length = 0, queued = 0, userBytes = 0, taken = 0, dropped = 0;
        tagCAM_DISK_SIZE_EX written{};
        if (CAM_REC_GetRecordProgressEx(camera, 1, channel, nullptr, &elapsed, &length, &queued, &userBytes) != 0 &&
            CAM_REC_GetRecordStateEx(camera, 1, channel, &taken, &dropped, &written) != 0) {
          std::printf("recording: channel %u: %u ms, %u frames taken, %u dropped\n", channel, elapsed, taken, dropped);
        }
      }
      nextProgress += 1s;
    }
  }
  bool ok = true;
  // Stops in the reverse order of starting and tries each channel even when the other is refused.
  for (uint32_t channel : {kMpegChannel, kAviChannel}) {
    if (CAM_REC_StopRecordEx(camera, 0, channel, 0) == 0) {
      std::printf("recording: stop of channel %u refused (error %d)\n", channel, LastError(camera));
      ok = false;
    }
  }
  const auto finished = events.WaitFor(kCAM_CALLBACK_REC_FINISHED, 30s);
  std::printf("recording: %d frames, %s\n", frames, finished ? "finished" : "no end reported");
  return ok && finished.has_value() && frames > 0;
}
