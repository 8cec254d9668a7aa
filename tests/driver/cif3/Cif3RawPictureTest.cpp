// The CIF3 raw paths end to end on the board simulator, through the function interface with the
// real image-processing modules: the ZQ13's raw still developed on the host (single shot, 16 bits
// a channel) and its four-shot pixel-shift still (combined and developed once, 8 bits), the
// ZQ20 colour sensor's raw still developed on the host, and the ZQ13's raw live frame (live
// format 6, the samples as the head sends them). Each result, as the application receives it, is
// compared with the picture the simulator drew for it (its raw source, a bitmap the test writes).
//
// The measure: for each colour channel, the correlation coefficient (Pearson's r) between the
// delivered channel and the drawn one over the output area (the developed part of the raw frame),
// and the smallest of the three. The drawn picture is made for it: blocks of about 200 x 200
// pixels, each channel at a level of its own that follows the block's column (red), its row
// (green) or both (blue), so that no channel predicts another (their mutual r stays below 0.2).
// Development changes the levels (white balance, the colour matrix, the tone curve) but keeps
// each channel a rising function of the drawn one, and edge enhancement and demosaicking touch
// only the pixels along the block edges; the levels stay in the darker half, where the tone curve
// is nearly straight and the development's chroma suppression of bright areas does not act. The
// developed channels then reach r of about 0.94 (red, green) and 0.90 (blue, which development
// draws a little towards the pixel's luminance); the raw live frame, whose samples of each
// colour's sites are that colour's channel, reaches 1. A result that is not the drawn picture
// (samples of the wrong colour, place or bits) correlates with a channel that was not meant: the
// earlier packing (the blue byte over six bits of the green byte in every sample) gave r of about
// 0.1 (red), 0.0 (green) and 0.98 (blue) in every case. The threshold on the smallest r, 0.6,
// lies between, about 0.3 below the correct pictures and 0.6 above that packing; each case prints
// its figures.
//
// Threads: the test's thread plays the application; the camera's and the simulator's threads run
// the captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../../board/patterns/PictureFiles.h"
#include "Cif3LiveSupport.h"
#include "Cif3ZQ20Support.h"
#include "board/CameraBoardZQSimulator.h"
#include "cif3/CameraZQ13.h"
#include "driver/CamApi.h"
#include "driver/CamError.h"
#include "services/ModuleLoader.h"

// (A namespace of its own: the suite's files share a unity build.)
namespace zq::driver::cif3test::rawpicture {

constexpr double kThreshold = 0.6;

// The drawn picture on a raw frame of width x height: 8 x 6 blocks; red follows the block's
// column, green its row, blue both, through four levels in the darker half.
struct Rgb {
  uint8_t r, g, b;
};
constexpr std::array<uint8_t, 4> kLevels = {20, 45, 70, 95};
Rgb DrawnAt(int x, int y, int width, int height) {
  const int column = x * 8 / width;
  const int row = y * 6 / height;
  return {kLevels[column % 4], kLevels[row % 4], kLevels[(column + row) % 4]};
}

// The part of the raw frame that development delivers.
struct Area {
  int x, y, width, height;
};

// Pearson's r of pairs (a, b).
class Correlation {
 public:
  void Add(double a, double b) {
    ++n_;
    sa_ += a;
    sb_ += b;
    saa_ += a * a;
    sbb_ += b * b;
    sab_ += a * b;
  }
  double Value() const {
    const double cov = n_ * sab_ - sa_ * sb_;
    const double va = n_ * saa_ - sa_ * sa_;
    const double vb = n_ * sbb_ - sb_ * sb_;
    return va <= 0 || vb <= 0 ? 0.0 : cov / std::sqrt(va * vb);
  }

 private:
  double n_ = 0, sa_ = 0, sb_ = 0, saa_ = 0, sbb_ = 0, sab_ = 0;
};

// The figures of one result: r of red, green and blue, and the smallest.
struct Figures {
  std::array<double, 3> r{};
  double Smallest() const { return *std::min_element(r.begin(), r.end()); }
};

void Report(const char* what, const Figures& f) {
  std::printf("[ picture ] %s: r red %.4f, green %.4f, blue %.4f; smallest %.4f (threshold %.2f, margin %+.4f)\n", what,
              f.r[0], f.r[1], f.r[2], f.Smallest(), kThreshold, f.Smallest() - kThreshold);
}

// A delivered picture of the area's size, 3 samples a pixel in the order B, G, R (the driver's
// still layout).
template <typename Sample>
Figures CompareDeveloped(const std::vector<uint8_t>& buffer, const Area& area, int frameWidth, int frameHeight) {
  const auto* samples = reinterpret_cast<const Sample*>(buffer.data());
  std::array<Correlation, 3> channels;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const Rgb drawn = DrawnAt(area.x + x, area.y + y, frameWidth, frameHeight);
      const Sample* pixel = samples + (static_cast<size_t>(y) * area.width + x) * 3;
      channels[0].Add(pixel[2], drawn.r);
      channels[1].Add(pixel[1], drawn.g);
      channels[2].Add(pixel[0], drawn.b);
    }
  }
  return {{channels[0].Value(), channels[1].Value(), channels[2].Value()}};
}

// A raw frame of 16-bit samples: each site's sample against the drawn channel of its colour
// (red at even column and row, blue at odd column and row, green elsewhere).
Figures CompareRaw(const std::vector<uint8_t>& buffer, const Area& area, int frameWidth, int frameHeight) {
  const auto* samples = reinterpret_cast<const uint16_t*>(buffer.data());
  std::array<Correlation, 3> channels;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      const Rgb drawn = DrawnAt(x, y, frameWidth, frameHeight);
      const int colour = (x & 1) + 2 * (y & 1);
      const int channel = colour == 0 ? 0 : colour == 3 ? 2 : 1;
      const uint8_t level = channel == 0 ? drawn.r : channel == 1 ? drawn.g : drawn.b;
      channels[static_cast<size_t>(channel)].Add(samples[static_cast<size_t>(y) * frameWidth + x], level);
    }
  }
  return {{channels[0].Value(), channels[1].Value(), channels[2].Value()}};
}

// The simulator's raw source: the drawn picture as a top-down bitmap of the raw frame's size, so
// that the simulator draws it pixel for pixel.
std::string WriteRawSource(const std::string& path, int width, int height) {
  zq::board::pictest::WriteFile(path, zq::board::pictest::MakeBitmap(width, -height, 24, [=](int row, int byte) {
                                  if (byte >= 3 * width) return uint8_t{0};
                                  const Rgb p = DrawnAt(byte / 3, row, width, height);
                                  const uint8_t bgr[3] = {p.b, p.g, p.r};
                                  return bgr[byte % 3];
                                }));
  return path;
}

// The camera of Model() on the simulator with the real modules, its raw source the drawn
// picture at the raw frame size.
template <typename Fixture>
class RawPictureTest : public Fixture {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the real modules' OpenMP loops run in a runtime the thread sanitizer cannot see into";
#endif
    Fixture::SetUp();
    if (this->HasFatalFailure()) return;
    CModuleLoader::SetFolderForTests(ZQ_MODULE_FOLDER_CIF3_PICTURE_MODULES);
  }
  // The raw source (read by the simulator at its next pass) of a raw frame of width x height.
  void DrawRawSource(int width, int height) {
    const std::string path = WriteRawSource(this->dir_.File("raw-source.bmp"), width, height);
    this->WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:" + this->Model() +
                   "\n[Simulator]\nStillImage_Bayer=" + path + "\n");
  }
  // One still into capture; false (with a failure) unless callback 3 reports it done.
  void Capture(std::vector<uint8_t>& capture) {
    const size_t before = this->log_.Count(kCAM_CALLBACK_SIA_IMAGE);
    ASSERT_EQ(CAM_SIA_CaptureEx(this->handle_, 0, capture.data()), 1) << this->Error();
    ASSERT_TRUE(this->log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, before + 1));
    ASSERT_EQ(this->log_.Of(kCAM_CALLBACK_SIA_IMAGE).back().error, kCAM_NO_ERROR);
  }
};

class ZQ13Camera : public SimulatorCameraTest<CCameraZQ13> {
 protected:
  std::string Model() const override { return "ZQ13"; }
};
using ZQ13RawPictureTest = RawPictureTest<ZQ13Camera>;
using ZQ20RawPictureTest = RawPictureTest<ZQ20SimulatorTest>;

// The ZQ13's raw frame and its output area (parameter 96's capture region of 1600 x 1200 stills,
// single shot and four shots alike).
constexpr int kZQ13RawWidth = 1688;
constexpr int kZQ13RawHeight = 1248;
constexpr Area kZQ13OutputArea = {26, 28, 1600, 1200};

TEST_F(ZQ13RawPictureTest, HostDevelopedStillsShowTheDrawnPicture) {
  struct Case {
    const char* name;
    int32_t bytes;
    int32_t shiftMode;
  };
  const Case cases[] = {{"ZQ13 raw still, single shot, 16 bits", 2, 0},
                        {"ZQ13 four-shot pixel-shift still, 8 bits", 1, 2}};
  Init(1);
  DrawRawSource(kZQ13RawWidth, kZQ13RawHeight);
  std::vector<uint8_t> capture(static_cast<size_t>(kZQ13OutputArea.width) * kZQ13OutputArea.height * 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CAM_SIA_SetBytesAChannelEx(handle_, 1, c.bytes), 1) << Error();
    ASSERT_EQ(CAM_SIA_SetImageSizeAndMode(handle_, 1, kZQ13OutputArea.width, kZQ13OutputArea.height,
                                          static_cast<tagCAM_SIA_SHIFT_MODE>(c.shiftMode)),
              1)
        << Error();
    Capture(capture);
    if (HasFatalFailure()) return;
    const Figures figures = c.bytes == 2
                                ? CompareDeveloped<uint16_t>(capture, kZQ13OutputArea, kZQ13RawWidth, kZQ13RawHeight)
                                : CompareDeveloped<uint8_t>(capture, kZQ13OutputArea, kZQ13RawWidth, kZQ13RawHeight);
    Report(c.name, figures);
    EXPECT_GE(figures.Smallest(), kThreshold);
  }
}

TEST_F(ZQ13RawPictureTest, RawLiveFramesCarryTheDrawnPicture) {
  Init(0);
  DrawRawSource(kZQ13RawWidth, kZQ13RawHeight);
  ASSERT_EQ(CAM_LV_SetCCDImageTypeEx(handle_, 1, static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(1)), 1) << Error();
  std::vector<uint8_t> frame(static_cast<size_t>(kZQ13RawWidth) * kZQ13RawHeight * 2);
  // The second frame: the simulator has read the source by then.
  const size_t before = log_.Count(kCAM_CALLBACK_LV_FRAME);
  ASSERT_EQ(CAM_LV_StartMovieEx(handle_, 0, frame.data()), 1) << Error();
  for (size_t i = 1; i <= 2; ++i) {
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, before + i)) << i;
    ASSERT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, kCAM_NO_ERROR) << i;
    if (i < 2) {
      ASSERT_EQ(CAM_LV_ContinueMovieEx(handle_, 0, frame.data()), 1) << Error();
    }
  }
  ASSERT_EQ(CAM_LV_StopMovieEx(handle_, 1), 1) << Error();
  const Figures figures = CompareRaw(frame, kZQ13OutputArea, kZQ13RawWidth, kZQ13RawHeight);
  Report("ZQ13 raw live frame, live format 6", figures);
  EXPECT_GE(figures.Smallest(), kThreshold);
}

// The ZQ20 colour sensor's raw frame and its output area (the full read-out of binning 0, which
// the still of 1360 x 1024 shows whole).
constexpr int kZQ20RawWidth = 1434;
constexpr int kZQ20RawHeight = 1050;
constexpr Area kZQ20OutputArea = {36, 12, 1360, 1024};

TEST_F(ZQ20RawPictureTest, ColourSensorRawStillShowsTheDrawnPicture) {
  ASSERT_EQ(CAM_InitCameraEx(handle_, 0, reinterpret_cast<void*>(1)), 1) << camera_->ErrorCode();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
  // Without default LUT files beside the library the initialisation ends with a warning.
  const int64_t error = log_.Of(kCAM_CALLBACK_INIT_COMPLETE).front().error;
  ASSERT_TRUE(error == kCAM_NO_ERROR || IsCamWarning(error)) << error;
  DrawRawSource(kZQ20RawWidth, kZQ20RawHeight);
  ASSERT_EQ(CAM_SIA_SetBytesAChannelEx(handle_, 1, 2), 1) << camera_->ErrorCode();
  std::vector<uint8_t> capture(static_cast<size_t>(kZQ20OutputArea.width) * kZQ20OutputArea.height * 6);
  Capture(capture);
  if (HasFatalFailure()) return;
  const Figures figures = CompareDeveloped<uint16_t>(capture, kZQ20OutputArea, kZQ20RawWidth, kZQ20RawHeight);
  Report("ZQ20 colour-sensor raw still, 16 bits", figures);
  EXPECT_GE(figures.Smallest(), kThreshold);
}

}  // namespace zq::driver::cif3test::rawpicture
