// Part of the example: one still image, its progress, and the image written as a PNG file.
#include <cstdio>
#include <vector>

#include "CameraEvents.h"
#include "PngFile.h"

using namespace std::chrono_literals;

// Sets one byte a channel before asking the size; the buffer is sized from width and height, not
// from the full sizes.
bool RunStillCapture(void* camera, CameraEvents& events, const char* pngPath) {
  int32_t width = 0, height = 0, fullWidth = 0, fullHeight = 0;
  if (CAM_SIA_SetBytesAChannelEx(camera, 1, 1) == 0 ||
      CAM_SIA_GetCaptureImageSizeEx(camera, 1, &width, &height, &fullWidth, &fullHeight) == 0) {
    std::printf("still: no capture size (error %d)\n", LastError(camera));
    return false;
  }
  // Three bytes a pixel, rows padded to four bytes.
  const int32_t stride = (3 * width + 3) / 4 * 4;
  // One stride per row: a width of 5 gives (15 + 3) / 4 * 4 = 16 bytes, so a 5 x 2 image takes 32
  // bytes.
  std::vector<unsigned char> image(static_cast<size_t>(stride) * static_cast<size_t>(height));
  // Cleared before the capture starts, so a report that the capture sends at once is not cleared
  // away with older ones.
  events.Clear();
  if (CAM_SIA_CaptureEx(camera, 0, image.data()) == 0) {
    std::printf("still: capture refused (error %d)\n", LastError(camera));
    return false;
  }
  std::printf("still: capturing %d x %d\n", width, height);
  std::optional<CameraReport> report;
  // Polls progress between waits of up to 100 ms each and gives up after 100 waits, about ten
  // seconds.
  for (int waited = 0; waited < 100 && !report; ++waited) {
    int32_t percent = 0, done = 0, total = 0;
    if (CAM_SIA_GetCaptureProgressEx(camera, 1, &percent, &done, &total) != 0) {
      std::printf("still: progress %3d %% (%d of %d shots)\n", percent, done, total);
    }
    report = events.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 100ms);
  }
  if (!report || report->error != kCAM_NO_ERROR) {
    // Without a report the driver's last error is shown instead.
    std::printf("still: no image (error %d)\n", report ? static_cast<int>(report->error) : LastError(camera));
    return false;
  }
  // The PNG writer returns an empty string on success and the failure text otherwise.
  const std::string failure = WritePngBgr24(pngPath, image.data(), width, height, stride);
  if (!failure.empty()) {
    std::printf("still: %s: %s\n", pngPath, failure.c_str());
    return false;
  }
  std::printf("still: written to %s\n", pngPath);
  return true;
}
