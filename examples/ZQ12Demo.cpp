// Part of the example: the ZQ12's own features. Each live frame's counter, exposure words and
// exposure averages from its header and footer (CAM_GetImageInformation), and a 2040 x 1536
// pixel-shift still, cut from the head's 2070 x 1548 shots, written as a PNG file with its still
// image information (CAM_SIA_GetImageInformation).
// Threads: the main thread; reports arrive through CameraEvents.
#include <cstdio>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"
#include "PngFile.h"

using namespace std::chrono_literals;

namespace {

// Runs two ZQ12 checks, one after the other. The first is a five-frame live view that prints each
// frame's header and footer information. The second is a single pixel-shift still written to a PNG
// file. The live view reuses one 4-byte-a-pixel buffer, and after each report it asks for the next
// frame into that same buffer. The still changes the still size and then sets it to the live
// view's 680 x 512 again.
constexpr int32_t kLiveWidth = 680;
constexpr int32_t kLiveHeight = 512;
constexpr int kFrames = 5;
constexpr int32_t kStillWidth = 2040;
constexpr int32_t kStillHeight = 1536;

bool FrameInformation(void* camera, CameraEvents& events) {
  std::vector<unsigned char> frame(static_cast<size_t>(kLiveWidth) * kLiveHeight * 4);
  events.Clear();
  if (CAM_LV_StartMovieEx(camera, 0, frame.data()) == 0) {
    std::printf("frame information: live view refused (error %d)\n", LastError(camera));
    return false;
  }
  bool all = true;
  for (int n = 0; n < kFrames && all; ++n) {
    const auto report = events.WaitFor(kCAM_CALLBACK_LV_FRAME, 5s);
    CAM_IMAGE_INFO info{};
    // The information is read only after a frame report without an error, so it describes the
    // frame that has just arrived.
    if (!report || report->error != kCAM_NO_ERROR || CAM_GetImageInformation(camera, 1, &info) == 0) {
      std::printf("frame information: no frame (error %d)\n",
                  report ? static_cast<int>(report->error) : LastError(camera));
      all = false;
      break;
    }
    std::printf("frame %u: %u x %u, exposure words %u / %u, AE averages R %u Gr %u Gb %u B %u\n", info.frameCount,
                info.width, info.height, info.exposureWord1, info.exposureWord2, info.aeAverage[0], info.aeAverage[1],
                info.aeAverage[2], info.aeAverage[3]);
    // The next frame is requested only while more are awaited, so after the fifth frame the live
    // view goes straight to the stop.
    if (n + 1 < kFrames) CAM_LV_ContinueMovieEx(camera, 0, frame.data());
  }
  CAM_LV_StopMovieEx(camera, 1);
  return all;
}

bool PixelShiftStill(void* camera, CameraEvents& events) {
  if (CAM_SIA_SetBytesAChannelEx(camera, 1, 1) == 0 ||
      CAM_SIA_SetImageSizeEx(camera, 1, kStillWidth, kStillHeight) == 0) {
    std::printf("pixel shift: size refused (error %d)\n", LastError(camera));
    return false;
  }
  // Three bytes a pixel, rounded up to a multiple of 4: 2040 * 3 = 6120, (6120 + 3) / 4 * 4 =
  // 6120, so no padding is needed at this width.
  const int32_t stride = (3 * kStillWidth + 3) / 4 * 4;
  std::vector<unsigned char> image(static_cast<size_t>(stride) * kStillHeight);
  events.Clear();
  bool done = CAM_SIA_CaptureEx(camera, 0, image.data()) != 0;
  if (!done) std::printf("pixel shift: capture refused (error %d)\n", LastError(camera));
  // The wait of up to 30 s happens only when the capture was accepted; otherwise there is no
  // report.
  const auto report = done ? events.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 30s) : std::nullopt;
  if (done && (!report || report->error != kCAM_NO_ERROR)) {
    std::printf("pixel shift: no image (error %d)\n", report ? static_cast<int>(report->error) : LastError(camera));
    done = false;
  }
  if (done) {
    CAM_SIA_IMAGE_INFO info{};
    // A failed information read only skips this print; it does not fail the still.
    if (CAM_SIA_GetImageInformation(camera, 1, &info) != 0) {
      std::printf(
          "pixel shift: %u x %u delivered, binning %u, colour %u, orientation %u, %u byte(s), "
          "exposure words %u / %u\n",
          info.width, info.height, info.binningMode, info.colorMode, info.orientation, info.bytesAChannel,
          info.shutterNumerator, info.shutterDenominator);
    }
    const std::string failure = WritePngBgr24("zqdemo-ZQ12-shift.png", image.data(), kStillWidth, kStillHeight, stride);
    done = failure.empty();
    std::printf("pixel shift: %s\n", done ? "written to zqdemo-ZQ12-shift.png" : failure.c_str());
  }
  // This runs whether or not the capture succeeded.
  CAM_SIA_SetImageSizeEx(camera, 1, kLiveWidth, kLiveHeight);
  return done;
}

bool RunZQ12Features(void* camera, CameraEvents& events) {
  // The result is kept rather than short-circuited, so the still is taken even when the live
  // frames fail.
  const bool information = FrameInformation(camera, events);
  return PixelShiftStill(camera, events) && information;
}

}  // namespace

ZQ_DEMO_MODEL_FEATURES("ZQ12",
                       "each live frame's header and footer, a 2040 x 1536 pixel-shift still cut from larger shots",
                       &RunZQ12Features);
