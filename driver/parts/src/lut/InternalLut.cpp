// The internal default curves: monotonic curves through the anchor points below, linear between
// them. Every curve starts at 0; the colour curves end at the largest value, the Bayer curves
// lower.
#include <algorithm>
#include <cmath>

#include "parts/DefaultLut.h"

namespace zq::parts {
namespace {

// Values at x = N/64, N/16, N/4, N/2, 3N/4 and N - 1.
using Anchors = int32_t[6];

struct CurveRow {
  LutModel model;
  int32_t contrast;  // 0 low, 1 normal, 2 high
  Anchors colour;
};

constexpr CurveRow kColourCurves[] = {
    {LutModel::kZQ40, 1, {202, 838, 2573, 3444, 3851, 4095}},
    {LutModel::kZQ40, 0, {488, 1289, 2565, 3336, 3789, 4095}},
    {LutModel::kZQ40, 2, {184, 732, 2430, 3627, 4059, 4095}},
    {LutModel::kZQ10, 1, {101, 419, 1291, 1740, 1931, 2047}},
    {LutModel::kZQ10, 0, {250, 656, 1300, 1688, 1914, 2047}},
    {LutModel::kZQ10, 2, {92, 366, 1215, 1813, 2029, 2047}},
    {LutModel::kZQ11, 1, {202, 838, 2583, 3481, 3862, 4095}},
    {LutModel::kZQ11, 0, {501, 1313, 2601, 3376, 3829, 4095}},
    {LutModel::kZQ11, 2, {184, 732, 2430, 3627, 4059, 4095}},
    {LutModel::kZQ12, 1, {202, 838, 2583, 3481, 3862, 4095}},
    {LutModel::kZQ12, 0, {501, 1313, 2601, 3376, 3829, 4095}},
    {LutModel::kZQ12, 2, {96, 384, 1514, 2825, 3733, 4095}},
    {LutModel::kZQ13, 1, {922, 3484, 10753, 14741, 15864, 16383}},
    {LutModel::kZQ13, 0, {1831, 5253, 10405, 13505, 15318, 16383}},
    {LutModel::kZQ13, 2, {385, 1536, 6057, 11299, 14935, 16383}},
};

// The Bayer curve of each model, the same for low, normal and high.
constexpr struct {
  LutModel model;
  Anchors bayer;
} kBayerCurves[] = {
    {LutModel::kZQ40, {191, 761, 1961, 2947, 3367, 3586}},     {LutModel::kZQ10, {91, 388, 983, 1479, 1694, 1800}},
    {LutModel::kZQ11, {183, 776, 1966, 2958, 3389, 3600}},     {LutModel::kZQ12, {183, 776, 1966, 2958, 3389, 3600}},
    {LutModel::kZQ13, {732, 3105, 7864, 11833, 13557, 14403}},
};

int32_t Interpolate(const int32_t* anchors, int32_t entries, int32_t x) {
  const int32_t xs[7] = {0, entries / 64, entries / 16, entries / 4, entries / 2, 3 * entries / 4, entries - 1};
  const int32_t ys[7] = {0, anchors[0], anchors[1], anchors[2], anchors[3], anchors[4], anchors[5]};
  if (x <= 0) return 0;
  if (x >= xs[6]) return ys[6];
  int k = 0;
  while (x > xs[k + 1]) ++k;
  const double t = static_cast<double>(x - xs[k]) / (xs[k + 1] - xs[k]);
  return static_cast<int32_t>(std::lround(ys[k] + t * (ys[k + 1] - ys[k])));
}

const int32_t* ColourAnchors(LutModel model, int32_t contrast) {
  for (const CurveRow& row : kColourCurves) {
    if (row.model == model && row.contrast == contrast) return row.colour;
  }
  return nullptr;
}

const int32_t* BayerAnchors(LutModel model) {
  for (const auto& row : kBayerCurves) {
    if (row.model == model) return row.bayer;
  }
  return kBayerCurves[0].bayer;
}

}  // namespace

LutEntry InternalLutEntry(LutModel model, int32_t contrast, int32_t entry) {
  const LutModelSize size = DefaultLutSize(model);
  if (entry < 0) entry = 0;
  if (entry >= size.entries) entry = size.entries - 1;
  if (contrast == 3 && model == LutModel::kZQ40) {
    const auto v = static_cast<int16_t>(entry);
    return {v, v, v, v};
  }
  if (contrast == 3 && (model == LutModel::kZQ11 || model == LutModel::kZQ12)) {
    const auto v =
        static_cast<int16_t>(std::min<int64_t>(4095, static_cast<int64_t>(std::floor(entry * 4095.0 / 3967.0 + 0.5))));
    return {v, v, v, v};
  }
  if (contrast == 3 && model == LutModel::kZQ13) {
    // The colour planes are stretched; the Bayer plane keeps the shared Bayer curve.
    const auto v = static_cast<int16_t>(
        std::min<int64_t>(16383, static_cast<int64_t>(std::floor(entry * 16383.0 / 15872.0 + 0.5))));
    const auto b = static_cast<int16_t>(Interpolate(BayerAnchors(model), size.entries, entry));
    return {v, v, v, b};
  }
  // Low, normal and high; any other mode (and linear on ZQ10, which has none) is normal.
  const int32_t mode = contrast >= 0 && contrast <= 2 ? contrast : 1;
  const int32_t* colour = ColourAnchors(model, mode);
  const auto c = static_cast<int16_t>(Interpolate(colour, size.entries, entry));
  const auto b = static_cast<int16_t>(Interpolate(BayerAnchors(model), size.entries, entry));
  return {c, c, c, b};
}

}  // namespace zq::parts
