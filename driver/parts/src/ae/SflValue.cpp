// The SFL AE value: the mean level of the brightest fifth of a channel's level range in the AE
// region, without its brightest few pixels (the histogram shift, per mille).
#include <algorithm>
#include <cstring>

#include "ae/AutoExposureState.h"
#include "driver/BitmapInfo.h"
#include "driver/PixelRoutines.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureController.h"

using zq::parts::ae::SflFrameState;
using zq::parts::ae::State;

namespace {

constexpr int32_t kBins = 256;
// A top bin of 255 with bin 254 empty and at most this many pixels is a few stray saturated
// pixels: they do not count as the top.
constexpr uint32_t kStraySaturatedPixels = 20;

struct ChannelValue {
  uint32_t value = 0;
  int32_t top = 0;
};

// One channel's SFL value from its histogram (which the cut reduces) and its lowest and highest
// non-empty bins.
ChannelValue SflValueOfChannel(uint32_t* histogram, int32_t lowest, int32_t highest, int32_t shiftPerMille) {
  ChannelValue result;
  if (highest < 0 || lowest < 0) return result;
  int32_t top = highest;
  if (top == kBins - 1 && histogram[kBins - 2] == 0 && histogram[kBins - 1] <= kStraySaturatedPixels) {
    top = kBins - 1;
    for (int32_t bin = kBins - 3; bin >= 0; --bin) {
      if (histogram[bin] != 0) {
        top = bin;
        break;
      }
    }
  }
  result.top = top;
  const int32_t low = std::clamp(static_cast<int32_t>((top - lowest) * 0.8 + lowest), 0, top);
  uint64_t pixels = 0;
  for (int32_t bin = low; bin <= top; ++bin) pixels += histogram[bin];
  const double wantedCut = shiftPerMille / 1000.0 * static_cast<double>(pixels);
  const uint64_t cut = wantedCut <= 0.0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(wantedCut), pixels);
  uint64_t left = cut;
  for (int32_t bin = top; bin >= 0 && left > 0; --bin) {
    const uint64_t taken = std::min<uint64_t>(histogram[bin], left);
    histogram[bin] -= static_cast<uint32_t>(taken);
    left -= taken;
  }
  if (pixels <= cut) return result;
  uint64_t weighted = 0;
  for (int32_t bin = low; bin <= top; ++bin) weighted += static_cast<uint64_t>(bin) * histogram[bin];
  result.value = static_cast<uint32_t>(weighted / (pixels - cut));
  return result;
}

// The histogram of the high bytes of a rectangle of 16-bit pixels (every columnStep-th pixel of
// every rowStep-th row), with its first and last non-empty bins and its fullest bin (the first
// of equal ones); with steps other than 1 x 1 each bin is scaled up to the whole image.
void MakeHistogram48Mono(uint32_t* histogram, int32_t* first, int32_t* last, int32_t* peak, const unsigned char* image,
                         int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y, int32_t width, int32_t height,
                         int32_t columnStep, int32_t rowStep) {
  for (int32_t row = y; row < y + height; row += rowStep) {
    const unsigned char* line = image + (static_cast<size_t>(row) * imageWidth) * 2;
    for (int32_t column = x; column < x + width; column += columnStep) ++histogram[line[column * 2 + 1]];
  }
  const int64_t samples = static_cast<int64_t>(columnStep) * rowStep;
  double scale = 1.0;
  if (samples > 1) {
    const int64_t whole = static_cast<int64_t>(imageWidth) * imageHeight;
    const int64_t sampled = whole / samples;
    scale = sampled > 0 ? static_cast<double>(whole) / static_cast<double>(sampled) : 1.0;
  }
  *first = *last = -1;
  uint32_t most = 0;
  for (int32_t bin = 0; bin < kBins; ++bin) {
    if (histogram[bin] == 0) continue;
    if (samples > 1) histogram[bin] = static_cast<uint32_t>(histogram[bin] * scale);
    if (*first < 0) *first = bin;
    *last = bin;
    if (histogram[bin] > most) {
      most = histogram[bin];
      *peak = bin;
    }
  }
}

// Pushes the change of the top and answers whether the top stood still over the last two frames.
bool TrackTop(SflFrameState& state, int32_t top) {
  state.topChanges[1] = state.topChanges[0];
  state.topChanges[0] = top - state.previousTop;
  state.previousTop = top;
  return state.topChanges[0] == 0 && state.topChanges[1] == 0;
}

// The value with the AE value offset added (never below 0).
uint32_t WithOffset(uint32_t value, int32_t offset) {
  const int64_t sum = static_cast<int64_t>(value) + offset;
  return sum < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(sum, UINT32_MAX));
}

// The AE region (in current live-view coordinates) cut to a width x height frame, as a pixel
// rectangle; false when they do not meet.
bool RegionInFrame(CCoordinatesConverterZQ* converter, const tagCAM_RECTANGLE_EX& region, int width, int height,
                   tagCAM_RECTANGLE_EX* out) {
  if (converter == nullptr || width <= 0 || height <= 0) return false;
  tagRECT wanted{};
  tagRECT frame{};
  converter->ConvertPixelRegionToLineRegion(region, &wanted);
  converter->ConvertPixelRegionToLineRegion(tagCAM_RECTANGLE_EX{0, 0, width - 1, height - 1}, &frame);
  const tagRECT both{std::max(wanted.left, frame.left), std::max(wanted.top, frame.top),
                     std::min(wanted.right, frame.right), std::min(wanted.bottom, frame.bottom)};
  if (both.left >= both.right || both.top >= both.bottom) return false;
  converter->ConvertLineRegionToPixelRegion(both, out);
  return true;
}

}  // namespace

int CExposureControllerZQ::GetAeValueInRegionForSFLAuto(const unsigned char* image, int width, int height,
                                                        uint32_t* value, int32_t* channel) {
  SflFrameState& state = State().sfl32;
  const int32_t offset = m_aeValueOffset.load();
  tagCAM_RECTANGLE_EX area{};
  if (image == nullptr || !RegionInFrame(m_converter, m_regionBuffer, width, height, &area)) {
    *value = WithOffset(state.lastValue, offset);
    *channel = state.lastChannel;
    return 0;
  }
  uint32_t histograms[3][kBins];
  std::memset(histograms, 0, sizeof(histograms));
  int32_t lowest[3] = {-1, -1, -1};
  int32_t highest[3] = {-1, -1, -1};
  int32_t peak[3] = {0, 0, 0};
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  // Red from byte 2, green from byte 1, blue from byte 0.
  CalcRGBHistogramsInRegion(histograms[0], &lowest[0], &highest[0], &peak[0], histograms[1], &lowest[1], &highest[1],
                            &peak[1], histograms[2], &lowest[2], &highest[2], &peak[2], &header, image, area.left,
                            area.top, area.right - area.left + 1, area.bottom - area.top + 1, 1, 1);
  const int32_t shift = m_aeParams[zq::parts::kAeHistogramShift].load();
  ChannelValue channels[3];
  for (int32_t c = 0; c < 3; ++c) channels[c] = SflValueOfChannel(histograms[c], lowest[c], highest[c], shift);

  const uint32_t red = channels[0].value;
  const uint32_t green = channels[1].value;
  const uint32_t blue = channels[2].value;
  const uint32_t redOrGreen = red >= green ? red : green;
  const uint32_t result = std::max(redOrGreen, blue);
  const int32_t chosen = blue >= redOrGreen ? 2 : (green > red ? 1 : 0);
  state.lastValue = result;
  state.lastChannel = chosen;
  *value = WithOffset(result, offset);
  *channel = chosen;
  m_histogramTopUnchanged.store(TrackTop(state, channels[chosen].top) ? 1 : 0);
  return 1;
}

int CExposureControllerZQ::GetAeValueInRegionForSFLAuto16(const unsigned char* image, int width, int height,
                                                          uint32_t* value, int32_t* channel) {
  SflFrameState& state = State().sfl16;
  const int32_t offset = m_aeValueOffset.load();
  tagCAM_RECTANGLE_EX area{};
  if (image == nullptr || !RegionInFrame(m_converter, m_regionBuffer, width, height, &area)) {
    *value = WithOffset(state.lastValue, offset);
    *channel = state.lastChannel;
    return 0;
  }
  uint32_t histogram[kBins] = {};
  int32_t lowest = -1;
  int32_t highest = -1;
  int32_t peak = 0;
  MakeHistogram48Mono(histogram, &lowest, &highest, &peak, image, width, height, area.left, area.top,
                      area.right - area.left + 1, area.bottom - area.top + 1, 1, 1);
  const ChannelValue mono =
      SflValueOfChannel(histogram, lowest, highest, m_aeParams[zq::parts::kAeHistogramShift].load());
  state.lastValue = mono.value;
  state.lastChannel = 0;
  *value = WithOffset(mono.value, offset);
  *channel = 0;
  m_histogramTopUnchanged.store(TrackTop(state, mono.top) ? 1 : 0);
  return 1;
}
