// Part of the example: live view for a number of frames, one application buffer handed back
// after each frame.
#include <cstdio>
#include <vector>

#include "CameraEvents.h"

using namespace std::chrono_literals;

// Starts live view into one application buffer and waits for each frame's callback, printing the
// centre pixel. The buffer is handed back after every frame but the last, and the movie is stopped
// in every case where start succeeded. Returns false on any failure, including a refused stop
// after all frames arrived.
bool RunLiveView(void* camera, CameraEvents& events, int frames) {
  int32_t width = 0, height = 0;
  if (CAM_LV_GetImageSizeEx(camera, 1, &width, &height) == 0) {
    std::printf("live view: no image size (error %d)\n", LastError(camera));
    return false;
  }
  // Four bytes a pixel, as the B, G, R reading below assumes; both sides are widened before
  // multiplying so that a large width × height cannot overflow int.
  std::vector<unsigned char> buffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // Clearing first drops any frame report left from an earlier run, so the first WaitFor answers
  // only this one.
  events.Clear();
  if (CAM_LV_StartMovieEx(camera, 0, buffer.data()) == 0) {
    std::printf("live view: start refused (error %d)\n", LastError(camera));
    return false;
  }
  std::printf("live view: %d x %d, 32-bit pixels\n", width, height);
  bool ok = true;
  for (int frame = 1; frame <= frames; ++frame) {
    const auto report = events.WaitFor(kCAM_CALLBACK_LV_FRAME, 10s);
    if (!report) {
      std::printf("live view: frame %d did not arrive\n", frame);
      ok = false;
      break;
    }
    // The centre pixel (B, G, R) shows that a picture arrived.
    const size_t centre = (static_cast<size_t>(height / 2) * static_cast<size_t>(width) + width / 2) * 4;
    // For 640 × 480 the offset is (240 × 640 + 320) × 4 = 615680; bytes +0, +1 and +2 are B, G and
    // R.
    std::printf("live view: frame %2d error %d centre B %3u G %3u R %3u\n", frame, static_cast<int>(report->error),
                buffer[centre], buffer[centre + 1], buffer[centre + 2]);
    // For a run of frames reports, there is one start and frames − 1 continues.
    if (frame < frames && CAM_LV_ContinueMovieEx(camera, 0, buffer.data()) == 0) {
      std::printf("live view: continue refused (error %d)\n", LastError(camera));
      ok = false;
      break;
    }
  }
  // Stop also runs after a missing frame or a refused continue, so a failed loop does not skip it.
  if (CAM_LV_StopMovieEx(camera, 1) == 0) {
    std::printf("live view: stop refused (error %d)\n", LastError(camera));
    return false;
  }
  std::printf("live view: stopped\n");
  return ok;
}
