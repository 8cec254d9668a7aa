#pragma once
// Records and images for the engine tests: a record with the module's defaults and a level's
// curve, images of B, G, R samples from a function. Threads: the test's.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "DRCorrection.h"
#include "HalationTables.h"
#include "VeskalParam.h"

namespace halationtest {

using pavvick::CurveDepth;
using pavvick::DrDomain;
using pavvick::VeskalParam;
namespace veskal = pavvick::veskal;

template <size_t N>
inline void Put(VeskalParam& record, int first, const std::array<int32_t, N>& values) {
  std::copy(values.begin(), values.end(), record.Field(first));
}

// The custom command's defaults with the curve of level (8-bit set for the 8-bit domain, else 14-bit).
inline VeskalParam DefaultRecord(int width, int height, DrDomain domain, int level = 50) {
  VeskalParam record;
  record[veskal::kWidth] = width;
  record[veskal::kHeight] = height;
  record[veskal::kStrength] = pavvick::kDefaultStrength;
  record[veskal::kSaturation] = pavvick::kDefaultSaturation;
  record[veskal::kAsymMode] = 1;
  record[veskal::kBlendMode] = 1;
  record[veskal::kExecSwitch] = 1;
  record[veskal::kLpfCoefSum] = pavvick::kDefaultLpfCoefSum;
  record[veskal::kLpfCoefSumDiv] = pavvick::kDefaultLpfCoefSumDiv;
  record[veskal::kLpfCoefSumDivBit] = pavvick::kDefaultLpfCoefSumDivBit;
  const pavvick::CurveSet& set =
      pavvick::CurveTables(domain == DrDomain::k8bit ? CurveDepth::k8bit : CurveDepth::k14bit);
  Put(record, veskal::kAsymmetryIn, set.in[level / 10]);
  Put(record, veskal::kAsymmetrySlp, set.slp[level / 10]);
  Put(record, veskal::kAsymmetryOut, set.out[level / 10]);
  Put(record, veskal::kNoiseSupSlp1, pavvick::kDefaultNoiseSupSlp1);
  Put(record, veskal::kNoiseSupSlp2, pavvick::kDefaultNoiseSupSlp2);
  Put(record, veskal::kNoiseSupBin, pavvick::kDefaultNoiseSupBin);
  Put(record, veskal::kNoiseSupTanhIn, pavvick::kDefaultNoiseSupTanhIn);
  Put(record, veskal::kNoiseSupTanhSlp, pavvick::kDefaultNoiseSupTanhSlp);
  Put(record, veskal::kNoiseSupTanhOut, pavvick::kDefaultNoiseSupTanhOut);
  Put(record, veskal::kRgb2YCbCr, pavvick::kDefaultRgb2YCbCr);
  Put(record, veskal::kYCbCr2Rgb, pavvick::kDefaultYCbCr2Rgb);
  Put(record, veskal::kFilterCoef, pavvick::kDefaultFilterCoef);
  return record;
}

// B, G, R samples of width x height pixels; sample(x, y, channel).
inline std::vector<int16_t> MakeImage(int width, int height, const std::function<int(int, int, int)>& sample) {
  std::vector<int16_t> image(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c)
        image[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<int16_t>(sample(x, y, c));
    }
  }
  return image;
}

// A scene with dark and bright areas, a gradient and some texture, within maxValue.
inline std::vector<int16_t> Scene(int width, int height, int maxValue) {
  return MakeImage(width, height, [=](int x, int y, int c) {
    const bool window = x > width / 2 && y < height / 2;  // a bright window in a dark room
    const int base = window ? maxValue * 9 / 10 : maxValue * (x + y) / (4 * (width + height));
    const int texture = ((x * 7 + y * 13 + c * 5) % 17) * maxValue / 400;
    return std::min(maxValue, base + texture + c * maxValue / 64);
  });
}

// Runs the whole-image pass and the strips of rows rows (count strips, the last from the
// bottom) over a copy of image; returns the corrected samples (empty on failure).
inline std::vector<int16_t> Correct(const std::vector<int16_t>& image, const VeskalParam& record, DrDomain domain,
                                    int count, int rows) {
  pavvick::CCrdcVeskDRCorrection engine;
  if (!engine.WholeImagePass(domain, image.data(), record)) return {};
  const int width = record[veskal::kWidth];
  const int height = record[veskal::kHeight];
  std::vector<int16_t> result = image;
  for (int k = 1; k <= count; ++k) {
    const int first = k == count ? height - rows : rows * (k - 1);
    // Strips are read from the input, so an overlapping last strip starts from input rows too.
    std::vector<int16_t> strip(image.begin() + static_cast<ptrdiff_t>(first) * width * 3,
                               image.begin() + static_cast<ptrdiff_t>(first + rows) * width * 3);
    if (!engine.StripPass(domain, strip.data(), record, count, k, rows)) return {};
    std::copy(strip.begin(), strip.end(), result.begin() + static_cast<ptrdiff_t>(first) * width * 3);
  }
  return result;
}

}  // namespace halationtest
