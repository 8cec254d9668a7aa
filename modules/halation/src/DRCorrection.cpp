// The dynamic-range correction engine: validation, whole-image pass and strip pass (see
// DRCorrection.h). Threads: see the header.
#include "DRCorrection.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "HalationTables.h"
#include "ipcommon/Plimmet.h"

namespace pavvick {

namespace {

using qelmodule::AddErrorLog;
using qelmodule::kLogError;

// ---- Validation: the ranges of every field, in the order they are checked ----

struct FieldCheck {
  // The field's index in the record, or its element 0 for an indexed field.
  int first;
  // Inclusive bounds for the 8-bit and for the 14-bit domain.
  int32_t min8, max8, min14, max14;
  const char* format;  // with the value, or with index and value for an indexed field
};

// Scalar fields, then groups of indexed fields checked index by index.
constexpr FieldCheck kScalarChecks[] = {
    {veskal::kAsymMode, 0, 1, 0, 1, "AsymMode parameter invalid: AsymMode = %d"},
    {veskal::kBlendMode, 0, 1, 0, 1, "BlendMode parameter invalid: BlendMode = %d"},
    {veskal::kStrength, 0, 255, 0, 255, "Strength parameter invalid: Strength = %d"},
    {veskal::kSaturation, 0, 255, 0, 255, "Saturation parameter invalid: Saturation = %d"},
    {veskal::kLpfCoefSum, 1, 7623, 1, 7623, "LpfCoefSum parameter invalid: LfpCoefSum = %d"},
    {veskal::kLpfCoefSumDiv, 34, 262143, 34, 262143, "LpfCoefSumDiv parameter invalid: LfpCoefSumDiv = %d"},
    {veskal::kLpfCoefSumDivBit, 18, 18, 18, 18, "LpfCoefSumDivBit parameter invalid: LfpCoefSumDivBit = %d"},
    {veskal::kExecSwitch, 0, 1, 0, 1, "ExecSwitch parameter invalid: ExecSwitch = %d"},
};

// A group checks count indices. At each index it checks its fields entries in turn before moving
// on, so the first bad index is found across all of its fields.
struct GroupCheck {
  int count;
  int fields;
  FieldCheck field[3];
};

// The order matters because Validate stops at the first failure and logs only that one.
constexpr GroupCheck kGroupChecks[] = {
    {15,
     3,
     {{veskal::kAsymmetryIn, 0, 255, 0, 16383, "AsymmetryIn parameter invalid: AsymmetryIn[%d] = %d"},
      {veskal::kAsymmetryOut, 0, 8191, 0, 262143, "AsymmetryOut parameter invalid: AsymmetryOut[%d] = %d"},
      {veskal::kAsymmetrySlp, 0, 131071, 0, 4194303, "AsymmetrySlp parameter invalid: AsymmetrySlp[%d] = %d"}}},
    {8,
     3,
     {{veskal::kNoiseSupSlp1, 0, 32767, 0, 32767, "NoiseSupSlp1 parameter invalid: NoiseSupSlp1[%d] = %d"},
      {veskal::kNoiseSupSlp2, 0, 8191, 0, 8191, "NoiseSupSlp2 parameter invalid: NoiseSupSlp2[%d] = %d"},
      {veskal::kNoiseSupBin, 0, 1023, 0, 1023, "NoiseSupBin parameter invalid: NoiseSupBin[%d] = %d"}}},
    {7,
     3,
     {{veskal::kNoiseSupTanhIn, 0, 16383, 0, 16383, "NoiseSupTanhIn parameter invalid: NoiseSupTanhIn[%d] = %d"},
      {veskal::kNoiseSupTanhSlp, 0, 63, 0, 63, "NoiseSupTanhSlp parameter invalid: NoiseSupTanhSlp[%d] = %d"},
      {veskal::kNoiseSupTanhOut, 0, 4095, 0, 4095, "NoiseSupTanhOut parameter invalid: NoiseSupTanhOut[%d] = %d"}}},
    {9,
     2,
     {{veskal::kRgb2YCbCr, -1023, 1023, -1023, 1023, "Rgb2YCbCr colour matrix  parameter invalid: Rgb2YCbCr[%d] = %d"},
      {veskal::kYCbCr2Rgb, -2047, 2047, -2047, 2047,
       "YCbCr2Rgb colour matrix  parameter invalid: YCbCr2Rgb[%d] = %d"}}},
    {kFilterCoefs, 1, {{veskal::kFilterCoef, 0, 7, 0, 7, "FilterCoef parameter invalid: FilterCoef[%d] = %d"}}},
};

// The numbers of a domain.
template <bool Deep>
struct Dom {
  // Deep selects the 14-bit numbers, otherwise the 8-bit ones.
  static constexpr int kGridBits = Deep ? 17 : 13;  // grid step fraction bits
  static constexpr int32_t kToneMax = Deep ? 262143 : 8191;
  static constexpr int kBinShift = Deep ? 15 : 10;  // tone bin of a tone value
  static constexpr int kSlopeBits = Deep ? 12 : 6;  // tone-curve slope fraction bits
  static constexpr int kSampleBits = Deep ? 14 : 8;
  static constexpr int32_t kLookupMax = Deep ? 262143 : 4095;
  static constexpr int kGainUnit = Deep ? 16 : 4;  // (64 - Strength) x unit is the base gain
  static constexpr int kGainScale = Deep ? 64 : 16;
  static constexpr int32_t kGainMax = Deep ? 16383 : 32767;
  static constexpr int kGainBits = Deep ? 10 : 8;   // gain fraction bits
  static constexpr int kEdgeScale = Deep ? 32 : 1;  // edges are in the 8-bit tone scale
  // Remap segment i starts at i times kRemapSegment and rises by at most kRemapLimit. Segment 0
  // has its own limit, kRemapFirstLimit.
  static constexpr int32_t kRemapSegment = Deep ? 32768 : 1024;
  static constexpr int32_t kRemapLimit = Deep ? 32767 : 1023;
  static constexpr int32_t kRemapFirstLimit = Deep ? 32767 : 8190;
  static constexpr const char* kPassError = Deep ? "Error OrvexThumScaleLpfMix14bit" : "Error OrvexThumScaleLpfMix8bit";
  static constexpr const char* kFilterError =
      Deep ? "Error when run LpfProcFilter14bit function" : "Error when run LpfProcFilter8bit function";
  static constexpr const char* kBuffError = Deep ? "Can't allocate memory for psBuff(LpfProcFilter14bit)"
                                                 : "Can't allocate memory for psBuff(LpfProcFilter8bit)";
  static constexpr const char* kLookupError8 =
      Deep ? "Error when run MakeOutExt_mod14bit function(pnLPF)" : "Error when run MakeOutExt_mod8bit function(pnLPF)";
  static constexpr const char* kLookupError16 = Deep ? "Error when run MakeOutExt_mod14bit function(pnLPF2)"
                                                     : "Error when run MakeOutExt_mod8bit function(pnLPF2)";
};

int64_t Clamp64(int64_t value, int64_t low, int64_t high) { return std::min(std::max(value, low), high); }

// The tone curve of the record at v (low 16 bits, unsigned). A result below 0 (possible only for
// a record whose first knot input is above v) is taken as 0, so that it always names a bin.
template <bool Deep>
inline int32_t ToneOf(int32_t value, const int32_t* in, const int32_t* slp, const int32_t* out) {
  // Only the low 16 bits count, read unsigned, so a sample of -1 is treated as 65535.
  const int64_t v = static_cast<uint16_t>(value);
  // k stops at the first knot whose input exceeds v, or at the last knot. Segment k - 1 is then
  // used; when in[1] > v that is segment 0.
  int k = 1;
  while (k < kCurveKnots && in[k] <= v) ++k;
  using D = Dom<Deep>;
  // The slope has kSlopeBits fraction bits and is rounded half up. In the 8-bit domain, slope 64
  // (1.0) with v - in = 10 gives (640 + 32) >> 6 = 10.
  int64_t t = ((v - in[k - 1]) * slp[k - 1] + (int64_t{1} << (D::kSlopeBits - 1))) >> D::kSlopeBits;
  // The rise is capped before the knot output is added, and the total is then clamped to the tone
  // range.
  t = std::min<int64_t>(t, D::kToneMax) + out[k - 1];
  return static_cast<int32_t>(Clamp64(t, 0, D::kToneMax));
}

// The bin remap of a tone value with the adapted edges and slopes.
template <bool Deep>
inline int32_t RemapOf(int32_t d, const int32_t* edges, const int32_t* slopes) {
  using D = Dom<Deep>;
  const int64_t value = d;
  // Edges are in the 8-bit tone scale; kEdgeScale 32 lifts them to 14-bit tones.
  if (value < int64_t{edges[0]} * D::kEdgeScale) {
    // Slopes carry 9 fraction bits, so 512 is 1.0. With the initial edges and slopes, d = 500
    // gives (500 × 512 + 256) >> 9 = 500.
    return static_cast<int32_t>(Clamp64((value * slopes[0] + 256) >> 9, 0, D::kRemapFirstLimit));
  }
  // Segments 1 to 6 are tested in order. A value lands in the first segment whose upper edge is
  // above it, measured from the edge below.
  for (int i = 1; i <= 6; ++i) {
    if (value < int64_t{edges[i]} * D::kEdgeScale) {
      const int64_t part = ((value - int64_t{edges[i - 1]} * D::kEdgeScale) * slopes[i] + 256) >> 9;
      return static_cast<int32_t>(D::kRemapSegment * i + Clamp64(part, 0, D::kRemapLimit));
    }
  }
  // Values at or above edge 6 fall in segment 7 however large they are, capped by kRemapLimit.
  const int64_t part = ((value - int64_t{edges[6]} * D::kEdgeScale) * slopes[7] + 256) >> 9;
  return static_cast<int32_t>(D::kRemapSegment * 7 + Clamp64(part, 0, D::kRemapLimit));
}

// The normalisation of the reciprocal: n and v with v from 8192 to 16383; d from 1 to 16383.
inline uint32_t InterpolatedReciprocal(uint32_t d, int* shift) {
  int n = 0;
  uint32_t v = d;
  // The threshold is halved while v doubles, until v lies in 8192 to 16383. For d = 100 this gives
  // n = 7 and v = 12800.
  while (d < (8192u >> n)) {
    v <<= 1;
    ++n;
  }
  // The high bits of v - 8192 pick entry 0 to 127, and the low 6 bits blend it with the next
  // entry, so entries up to index 128 are read.
  const uint32_t i = (v - 8192) >> 6;
  const uint32_t f = v & 63;
  *shift = n;
  // The blend weights sum to 64, so the result is 64 times the interpolated table value.
  return kReciprocalTable[i] * (64 - f) + kReciprocalTable[i + 1] * f;
}

// a / 1024 rounded half away from zero.
inline int64_t Round10(int64_t a) { return a >= 0 ? ((a >> 9) + 1) >> 1 : -((((-a) >> 9) + 1) >> 1); }

// Edge ladder: the edge from the count of the bin above against the bin below it.
int32_t LadderEdge(int64_t above, int64_t below, int32_t base, const int32_t (&steps)[5]) {
  // An empty upper bin keeps the base edge.
  if (above == 0) return base;
  // Ratios are tested from the largest down (10, 5, 10/3, 5/2, 2), and the first that holds picks
  // its step. For example, above 40 and below 10 fail the first two tests and pass 120 ≥ 100,
  // giving steps[2].
  if (above >= 10 * below) return steps[0];
  if (above >= 5 * below) return steps[1];
  if (3 * above >= 10 * below) return steps[2];
  if (2 * above >= 5 * below) return steps[3];
  if (above >= 2 * below) return steps[4];
  return base;
}

// Grid steps of an image: 79 / (width - 2) and 59 / (height - 2) with gridBits fraction bits.
void GridSteps(int gridBits, int32_t width, int32_t height, int32_t* stepX, int32_t* stepY) {
  // In the 8-bit domain with width 122: 79 / 120 × 8192 + 0.5 gives a stepX of 5393. A width of 2
  // would divide by zero, so callers check the minimum size first.
  const double scale = static_cast<double>(1 << gridBits);
  *stepX = static_cast<int32_t>(79.0 / (width - 2) * scale + 0.5);
  *stepY = static_cast<int32_t>(59.0 / (height - 2) * scale + 0.5);
}

// Visits the first pixel of each grid cell, row by row: visit(grid row, grid column, pixel).
// Returns the last grid row and column that got a pixel.
template <class Visit>
std::pair<int, int> VisitGrid(int gridBits, int32_t stepX, int32_t stepY, int32_t width, int32_t height,
                              Visit&& visit) {
  int lastRow = -1;
  int lastColumn = -1;
  for (int64_t y = 0; y < height; ++y) {
    // The grid row is y times the step plus half a step, in fixed point. A pixel row mapping to
    // the same grid row as the previous one is skipped, so only the first pixel row of each grid
    // row is visited.
    const int row = static_cast<int>(((stepY >> 1) + y * stepY) >> gridBits);
    if (row == lastRow || row >= kGridRows) continue;
    lastRow = row;
    int column = -1;
    for (int64_t x = 0; x < width; ++x) {
      const int c = static_cast<int>(((stepX >> 1) + x * stepX) >> gridBits);
      // Within a visited row, only the first pixel of each grid column is visited. Indices past
      // the grid are ignored.
      if (c == column || c >= kGridColumns) continue;
      column = c;
      visit(row, c, y * width + x);
    }
    // Every visited row reaches the same columns because the width is fixed, so the last row's
    // value stands for all of them.
    lastColumn = column;
  }
  return {lastRow, lastColumn};
}

// Eight segment edges in the 8-bit tone scale, 1024 apart. AdaptEdges sets edges 4 to 6.
constexpr int32_t kInitialEdges[kToneBins] = {1024, 2048, 3072, 4096, 5120, 6144, 7168, 8192};

// Owns one reference of an array and releases it.
template <class T>
class HeldArray {
 public:
  // Takes over the reference passed in. Null is allowed and tests false.
  explicit HeldArray(IQelArray<T>* array) : array_(array) {}
  ~HeldArray() { Reset(); }
  HeldArray(const HeldArray&) = delete;
  HeldArray& operator=(const HeldArray&) = delete;
  explicit operator bool() const { return array_ != nullptr; }
  // Only valid while the holder is not empty.
  T* Data() const { return array_->GetPointer(); }
  // Releases at most once; later calls and the destructor do nothing.
  void Reset() {
    if (array_ != nullptr) array_->Release();
    array_ = nullptr;
  }

 private:
  IQelArray<T>* array_;
};

}  // namespace

// Edges and slopes start as the initial remap. Values set by AdaptEdges stay until its next call.
CCrdcVeskDRCorrection::CCrdcVeskDRCorrection() {
  std::copy(std::begin(kInitialEdges), std::end(kInitialEdges), edges_);
  std::fill(std::begin(slopes_), std::end(slopes_), 512);
}

CCrdcVeskDRCorrection::~CCrdcVeskDRCorrection() { ReleasePlanes(); }

// planes_ points into lpf_ or lpf2_, so it is cleared together with them.
void CCrdcVeskDRCorrection::ReleasePlanes() {
  if (lpf_ != nullptr) lpf_->Release();
  if (lpf2_ != nullptr) lpf2_->Release();
  lpf_ = nullptr;
  lpf2_ = nullptr;
  planes_ = nullptr;
  planeCount_ = 0;
}

template <class T>
IQelArray<T>* CCrdcVeskDRCorrection::NewArray(uint64_t count, const char* entry) {
  void* created = nullptr;
  if (FAILED(QelCreateArray(QelArrayIid<T>(), &created)) || created == nullptr) {
    outOfMemory_ = true;
    if (entry != nullptr) AddErrorLog(this, kLogError, "%s", entry);
    return nullptr;
  }
  auto* array = static_cast<IQelArray<T>*>(created);
  if (FAILED(array->Allocate(count)) || array->GetPointer() == nullptr) {
    outOfMemory_ = true;
    array->Release();
    return nullptr;
  }
  return array;
}

uint32_t CCrdcVeskDRCorrection::Reciprocal(uint32_t d) {
  // Zero and anything past 16383 give 0.
  if (d == 0 || d > 16383) return 0;
  int n = 0;
  const uint32_t r = InterpolatedReciprocal(d, &n);
  // (r << 19) >> (38 - n) comes to r >> (19 - n), which undoes the normalisation by n bits.
  return static_cast<uint32_t>((static_cast<uint64_t>(r) << 19) >> (38 - n));
}

// The domain picks the bounds. The check returns false at the first field out of range, after one
// log line.
bool CCrdcVeskDRCorrection::Validate(const VeskalParam& param, DrDomain domain) {
  const bool deep = domain == DrDomain::k14bit;
  const auto outside = [deep](const FieldCheck& check, int32_t value) {
    return deep ? (value < check.min14 || value > check.max14) : (value < check.min8 || value > check.max8);
  };
  for (const FieldCheck& check : kScalarChecks) {
    if (outside(check, param[check.first])) {
      AddErrorLog(this, kLogError, check.format, param[check.first]);
      return false;
    }
  }
  for (const GroupCheck& group : kGroupChecks) {
    for (int i = 0; i < group.count; ++i) {
      for (int f = 0; f < group.fields; ++f) {
        const FieldCheck& check = group.field[f];
        if (outside(check, param[check.first + i])) {
          AddErrorLog(this, kLogError, check.format, i, param[check.first + i]);
          return false;
        }
      }
    }
  }
  return true;
}

bool CCrdcVeskDRCorrection::WholeImagePass(DrDomain domain, const int16_t* samples, const VeskalParam& param) {
  // Samples compared as signed 16-bit values.
  return WholeImagePassWith(
      domain, samples,
      [samples](int64_t pixel) {
        // The pixel's maximum over its three samples, compared signed, so a negative sample never
        // wins over a non-negative one.
        const int16_t* p = samples + 3 * pixel;
        return std::max({int32_t{p[0]}, int32_t{p[1]}, int32_t{p[2]}});
      },
      param);
}

bool CCrdcVeskDRCorrection::WholeImagePass8bitSamples(const uint8_t* samples, const VeskalParam& param) {
  // Samples compared as unsigned bytes.
  return WholeImagePassWith(
      DrDomain::k8bit, samples,
      [samples](int64_t pixel) {
        const uint8_t* p = samples + 3 * pixel;
        return std::max({int32_t{p[0]}, int32_t{p[1]}, int32_t{p[2]}});
      },
      param);
}

bool CCrdcVeskDRCorrection::WholeImagePassWith(DrDomain domain, const void* samples, const PixelMax& maxOfPixel,
                                               const VeskalParam& param) {
  return domain == DrDomain::k14bit ? RunWholeImagePass<true>(samples, maxOfPixel, param)
                                    : RunWholeImagePass<false>(samples, maxOfPixel, param);
}

template <bool Deep>
bool CCrdcVeskDRCorrection::RunWholeImagePass(const void* samples, const PixelMax& maxOfPixel,
                                              const VeskalParam& param) {
  // Validation comes before the sample and size checks, so a bad record is reported even for a
  // null image.
  if (!Validate(param, Deep ? DrDomain::k14bit : DrDomain::k8bit)) return false;
  if (samples == nullptr) {
    AddErrorLog(this, kLogError, "Input image is NULL");
    return false;
  }
  const int32_t width = param[veskal::kWidth];
  const int32_t height = param[veskal::kHeight];
  // The grid only fits images of at least 121 x 91 pixels; the commands refuse smaller ones.
  if (width < kMinWidth || width > kMaxSide || height < kMinHeight || height > kMaxSide) {
    AddErrorLog(this, kLogError, "Image size invalid: width = %d, height = %d", width, height);
    return false;
  }
  // With ExecSwitch 0 no planes are built. RunStripPass also returns before its planes check in
  // that case.
  if (param[veskal::kExecSwitch] == 0) return true;
  // Planes of an earlier pass are dropped before new ones are built.
  ReleasePlanes();
  if (!BuildPlanes<Deep>(maxOfPixel, param)) {
    // A partial build may already hold lpf_ or lpf2_; releasing again leaves no planes behind.
    ReleasePlanes();
    AddErrorLog(this, kLogError, "%s", Dom<Deep>::kPassError);
    return false;
  }
  return true;
}

template <bool Deep>
bool CCrdcVeskDRCorrection::BuildPlanes(const PixelMax& maxOfPixel, const VeskalParam& param) {
  using D = Dom<Deep>;
  const int32_t width = param[veskal::kWidth];
  const int32_t height = param[veskal::kHeight];
  // Per-cell pixel maxima. The holder releases them on every early return.
  HeldArray<int32_t> maxThum(NewArray<int32_t>(kGridCells, "Error when create new memory for pnMaxThum"));
  if (!maxThum) return false;
  int32_t* cells = maxThum.Data();

  // The steps are kept in members because RunStripPass maps pixels to the grid with the same
  // steps.
  GridSteps(D::kGridBits, width, height, &stepX_, &stepY_);
  // Grid sampling: each grid cell takes the first pixel that maps to it.
  const auto [lastRow, lastColumn] =
      VisitGrid(D::kGridBits, stepX_, stepY_, width, height,
                [&](int row, int column, int64_t pixel) { cells[row * kGridColumns + column] = maxOfPixel(pixel); });
  // Cells without a sample (the last grid column or row for some sizes) repeat the nearest
  // sampled cell of their row, then of their column.
  for (int r = 0; r <= lastRow; ++r) {
    // In each sampled row, the unsampled columns take the value of the last sampled column.
    for (int c = lastColumn + 1; c < kGridColumns; ++c)
      cells[r * kGridColumns + c] = cells[r * kGridColumns + lastColumn];
  }
  // Each unsampled row then copies the last sampled row, which is already filled to full width.
  for (int r = lastRow + 1; r < kGridRows; ++r) {
    std::memcpy(cells + r * kGridColumns, cells + lastRow * kGridColumns, sizeof(int32_t) * kGridColumns);
  }

  if (taps_.grid != nullptr) std::memcpy(taps_.grid, cells, sizeof(int32_t) * kGridCells);

  const int32_t* in = param.Field(veskal::kAsymmetryIn);
  const int32_t* slp = param.Field(veskal::kAsymmetrySlp);
  const int32_t* out = param.Field(veskal::kAsymmetryOut);
  const bool asym = param[veskal::kAsymMode] == 1;
  // In asymmetric mode, edges and slopes are adapted to this image's grid before the tones are
  // remapped.
  if (asym) AdaptEdges<Deep>(cells, param);

  HeldArray<int32_t> fThum(NewArray<int32_t>(kGridCells, "Error when create new memory for pnFThum"));
  if (!fThum) return false;
  int32_t* tones = fThum.Data();
  const int32_t* edges = edges_;
  const int32_t* slopes = slopes_;
#pragma omp parallel for schedule(static)
  // Each cell's tone comes from the record's curve. In asymmetric mode it then goes through the
  // adapted remap.
  for (int i = 0; i < kGridCells; ++i) tones[i] = ToneOf<Deep>(cells[i], in, slp, out);
  if (asym) {
#pragma omp parallel for schedule(static)
    for (int i = 0; i < kGridCells; ++i) tones[i] = RemapOf<Deep>(tones[i], edges, slopes);
  }
  // The maxima are no longer needed once the tones exist.
  maxThum.Reset();

  // One plane of kGridCells per tone bin, plane after plane. lpf_ keeps its reference until
  // ReleasePlanes.
  lpf_ = NewArray<int32_t>(kGridCells * kToneBins, "Error when create new memory for pnLPF");
  if (lpf_ == nullptr) return false;
  int32_t* planes = lpf_->GetPointer();
  // On failure lpf_ stays held, and the caller's ReleasePlanes frees it.
  if (!LpfProcFilter<Deep>(tones, param, planes)) {
    AddErrorLog(this, kLogError, "%s", D::kFilterError);
    return false;
  }
  fThum.Reset();
  if (taps_.filterPlanes != nullptr) std::memcpy(taps_.filterPlanes, planes, sizeof(int32_t) * kGridCells * kToneBins);

  // Noise suppression, cell by cell.
  const int32_t* slp1 = param.Field(veskal::kNoiseSupSlp1);
  const int32_t* slp2 = param.Field(veskal::kNoiseSupSlp2);
  const int32_t* bin = param.Field(veskal::kNoiseSupBin);
  const int32_t* tanhIn = param.Field(veskal::kNoiseSupTanhIn);
  const int32_t* tanhSlp = param.Field(veskal::kNoiseSupTanhSlp);
  const int32_t* tanhOut = param.Field(veskal::kNoiseSupTanhOut);
#pragma omp parallel for schedule(static)
  for (int cell = 0; cell < kGridCells; ++cell) {
    int64_t z[kToneBins];
    int64_t sum = 0;
    for (int j = 0; j < kToneBins; ++j) {
      // x is the bin's filtered weight scaled by slp1 with 4 fraction bits, capped at 12288. For
      // example, slp1 32 and weight 100 give (3200 + 8) >> 4 = 200.
      const int64_t x = std::min<int64_t>((int64_t{slp1[j]} * planes[j * kGridCells + cell] + 8) >> 4, 12288);
      // A curve over 7 knots with the same search as ToneOf and 6 slope fraction bits; its output
      // is capped at 4095.
      int k = 1;
      while (k < 7 && tanhIn[k] <= x) ++k;
      int64_t y = std::min<int64_t>(((x - tanhIn[k - 1]) * tanhSlp[k - 1] + 32) >> 6, 4095) + tanhOut[k - 1];
      y = std::min<int64_t>(y, 4095);
      // slp2 scales with 8 fraction bits, and each bin's value is capped at 4095.
      z[j] = std::min<int64_t>((int64_t{slp2[j]} * y + 128) >> 8, 4095);
      sum += z[j];
    }
    // Whatever the bins leave short of 4095 is shared out by the bin weights, which have 10
    // fraction bits. A residual of 1000 with weight 512 gives that bin 500.
    const int64_t residual = std::max<int64_t>(4095 - sum, 0);
    for (int j = 0; j < kToneBins; ++j) {
      const int64_t share = std::min<int64_t>((int64_t{bin[j]} * residual + 512) >> 10, 4095);
      // The result overwrites the filtered plane in place. Each cell belongs to one loop
      // iteration, so the threads touch disjoint entries.
      planes[j * kGridCells + cell] = static_cast<int32_t>(std::min<int64_t>(z[j] + share, 4095));
    }
  }

  // Blend mode splits each bin into two halves. The first half is (3 × own + lower) / 8 and the
  // second (3 × own + upper) / 8; the halves at the outer ends take own / 2.
  if (param[veskal::kBlendMode] == 1) {
    lpf2_ = NewArray<int32_t>(kGridCells * 2 * kToneBins, "Error when create new memory for pnLPF2");
    if (lpf2_ == nullptr) return false;
    int32_t* halves = lpf2_->GetPointer();
#pragma omp parallel for schedule(static)
    for (int p = 0; p < kToneBins; ++p) {
      const int32_t* own = planes + p * kGridCells;
      const int32_t* lower = planes + (p > 0 ? p - 1 : p) * kGridCells;
      const int32_t* upper = planes + (p < kToneBins - 1 ? p + 1 : p) * kGridCells;
      int32_t* first = halves + 2 * p * kGridCells;
      int32_t* second = first + kGridCells;
      for (int cell = 0; cell < kGridCells; ++cell) {
        const int64_t value = own[cell];
        first[cell] = p == 0 ? static_cast<int32_t>(value >> 1) : static_cast<int32_t>((3 * value + lower[cell]) >> 3);
        second[cell] = p == kToneBins - 1 ? static_cast<int32_t>(value >> 1)
                                          : static_cast<int32_t>((3 * value + upper[cell]) >> 3);
      }
    }
    // The split planes replace the filtered ones, so lpf_ is released and only lpf2_ stays held.
    lpf_->Release();
    lpf_ = nullptr;
    // planeCount_ tells RunStripPass which layout planes_ has.
    planes_ = halves;
    planeCount_ = 2 * kToneBins;
  } else {
    planes_ = planes;
    planeCount_ = kToneBins;
  }
  return true;
}

template <bool Deep>
void CCrdcVeskDRCorrection::AdaptEdges(const int32_t* maxThum, const VeskalParam& param) {
  using D = Dom<Deep>;
  const int32_t* in = param.Field(veskal::kAsymmetryIn);
  const int32_t* slp = param.Field(veskal::kAsymmetrySlp);
  const int32_t* out = param.Field(veskal::kAsymmetryOut);
  // Grid cells per tone bin, counted on the tone before any remap.
  int64_t counts[kToneBins] = {};
#pragma omp parallel for schedule(static)
  for (int i = 0; i < kGridCells; ++i) {
    // The bin is the tone's top bits, clamped to the last bin.
    const int bin = std::min(ToneOf<Deep>(maxThum[i], in, slp, out) >> D::kBinShift, kToneBins - 1);
#pragma omp atomic
    counts[bin] += 1;
  }
  // Only edges 4 to 6 are set here. Each is lowered according to how far the bin above it
  // outnumbers the bin below.
  edges_[6] = LadderEdge(counts[7], counts[6], 7168, {6912, 6944, 7008, 7072, 7136});
  edges_[5] = LadderEdge(counts[6], counts[5], 6144, {6016, 6032, 6064, 6096, 6128});
  edges_[4] = LadderEdge(counts[5], counts[4], 5120, {5056, 5064, 5080, 5096, 5112});
  // Slopes 4 to 7 come from the reciprocal of each segment's width, so a narrower segment gets a
  // steeper slope.
  slopes_[7] = Reciprocal(static_cast<uint32_t>(8192 - edges_[6]));
  slopes_[6] = Reciprocal(static_cast<uint32_t>(edges_[6] - edges_[5]));
  slopes_[5] = Reciprocal(static_cast<uint32_t>(edges_[5] - edges_[4]));
  slopes_[4] = Reciprocal(static_cast<uint32_t>(edges_[4] - edges_[3]));
}

template <bool Deep>
bool CCrdcVeskDRCorrection::LpfProcFilter(const int32_t* fThum, const VeskalParam& param, int32_t* planes) {
  using D = Dom<Deep>;
  // A mirrored border of 16 cells on every side lets the filter window reach past the grid's edge.
  constexpr int kBorder = 16;
  constexpr int kBuffWidth = kGridColumns + 2 * kBorder;  // 112
  constexpr int kBuffHeight = kGridRows + 2 * kBorder;    // 92
  HeldArray<short> buff(NewArray<short>(kBuffWidth * kBuffHeight, D::kBuffError));
  if (!buff) return false;
  short* bins = buff.Data();
#pragma omp parallel for schedule(static)
  for (int r = 0; r < kGridRows; ++r) {
    short* line = bins + (r + kBorder) * kBuffWidth;
    // Each tone is reduced to its bin number.
    for (int c = 0; c < kGridColumns; ++c)
      line[kBorder + c] = static_cast<short>(fThum[r * kGridColumns + c] >> D::kBinShift);
    for (int j = 0; j < kBorder; ++j) {
      // Rows are mirrored left and right first. Columns are then mirrored top and bottom across
      // the full buffer width, which also fills the corners.
      line[kBorder - 1 - j] = line[kBorder + j];
      line[kBorder + kGridColumns + j] = line[kBorder + kGridColumns - 1 - j];
    }
  }
#pragma omp parallel for schedule(static)
  for (int column = 0; column < kBuffWidth; ++column) {
    for (int k = 0; k < kBorder; ++k) {
      bins[(kBorder - 1 - k) * kBuffWidth + column] = bins[(kBorder + k) * kBuffWidth + column];
      bins[(kBorder + kGridRows + k) * kBuffWidth + column] = bins[(kBorder + kGridRows - 1 - k) * kBuffWidth + column];
    }
  }
  const int32_t* coef = param.Field(veskal::kFilterCoef);
  const int64_t limit = param[veskal::kLpfCoefSum];
  // Widened to 64 bits: the 32-bit product overflows for large sums and divisors in range.
  const int64_t factor = static_cast<int64_t>(param[veskal::kLpfCoefSumDiv]) << 12;
  const int shift = param[veskal::kLpfCoefSumDivBit];
#pragma omp parallel for schedule(static)
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kGridColumns; ++c) {
      int64_t sums[kToneBins] = {};
      for (int u = 0; u < kFilterSide; ++u) {
        const short* line = bins + (r + u) * kBuffWidth + c;
        const int32_t* weights = coef + u * kFilterSide;
        // Each coefficient is added to the bin of the cell under it, so sums[b] is the window's
        // weight of bin b. The mask keeps the index within the bins.
        for (int v = 0; v < kFilterSide; ++v) sums[line[v] & (kToneBins - 1)] += weights[v];
      }
      for (int b = 0; b < kToneBins; ++b) {
        // Each bin's sum is capped at LpfCoefSum, multiplied by LpfCoefSumDiv × 4096 and shifted
        // right by LpfCoefSumDivBit.
        planes[b * kGridCells + r * kGridColumns + c] =
            static_cast<int32_t>((factor * std::min(sums[b], limit)) >> shift);
      }
    }
  }
  return true;
}

bool CCrdcVeskDRCorrection::StripPass(DrDomain domain, int16_t* strip, const VeskalParam& param, int count, int number,
                                      int rows) {
  return domain == DrDomain::k14bit ? RunStripPass<true>(strip, param, count, number, rows)
                                    : RunStripPass<false>(strip, param, count, number, rows);
}

template <bool Deep>
bool CCrdcVeskDRCorrection::RunStripPass(int16_t* strip, const VeskalParam& param, int count, int number, int rows) {
  using D = Dom<Deep>;
  // The strip's position is recorded even when the pass does nothing.
  stripNumber_ = number;
  stripCount_ = count;
  stripRows_ = rows;
  if (param[veskal::kExecSwitch] == 0) return true;
  const int32_t width = param[veskal::kWidth];
  const int32_t height = param[veskal::kHeight];
  // A strip must lie inside the image and follow a whole-image pass whose planes are still held.
  if (strip == nullptr || planes_ == nullptr || count < 1 || number < 1 || number > count || rows < 1 ||
      rows > height || width < 1 || (number<count&& static_cast<int64_t>(rows) * number> height)) {
    // A strip other than the last must also end inside the image. With rows 30, number 3 needs a
    // height of at least 90.
    AddErrorLog(this, kLogError, "%s", D::kPassError);
    return false;
  }
  // Strips are rows high, and the last is aligned to the image's bottom. With height 100, rows 30
  // and count 4, the strips start at 0, 30, 60 and 70.
  const int firstRow = number == count ? height - rows : rows * (number - 1);
  const bool lastStrip = number == count;
  const int planeCount = planeCount_;
  const bool halves = planeCount == 2 * kToneBins;

  // The planes made cumulative: plane p holds the share of the bins 0 to p.
  HeldArray<int32_t> cumulative(NewArray<int32_t>(static_cast<uint64_t>(kGridCells) * planeCount, nullptr));
  if (!cumulative) {
    AddErrorLog(this, kLogError, "%s", halves ? D::kLookupError16 : D::kLookupError8);
    // The planes are dropped on this failure, so later strips of the same pass fail the planes
    // check.
    ReleasePlanes();
    AddErrorLog(this, kLogError, "%s", D::kPassError);
    return false;
  }
  int32_t* sums = cumulative.Data();
  {
    const int32_t* planes = planes_;
#pragma omp parallel for schedule(static)
    for (int cell = 0; cell < kGridCells; ++cell) {
      int32_t running = 0;
      for (int p = 0; p < planeCount; ++p) {
        running += planes[p * kGridCells + cell];
        sums[p * kGridCells + cell] = running;
      }
    }
  }
  // Row buffers of each thread: maxima, tones and gains of one row.
  const int threads = std::max(1, omp_get_max_threads());
  HeldArray<int32_t> rowBuffers(NewArray<int32_t>(static_cast<uint64_t>(threads) * 3 * width, nullptr));
  if (!rowBuffers) {
    AddErrorLog(this, kLogError, "Can't allocate memory for pnGainMap");
    return false;
  }

  const int32_t* in = param.Field(veskal::kAsymmetryIn);
  const int32_t* slp = param.Field(veskal::kAsymmetrySlp);
  const int32_t* out = param.Field(veskal::kAsymmetryOut);
  const int32_t* edges = edges_;
  const int32_t* slopes = slopes_;
  const bool asym = param[veskal::kAsymMode] == 1;
  const int32_t* m = param.Field(veskal::kRgb2YCbCr);
  const int32_t* n = param.Field(veskal::kYCbCr2Rgb);
  const int64_t strength = param[veskal::kStrength];
  const int64_t saturation = param[veskal::kSaturation];
  // At strength 0 this is 256 in the 8-bit domain and 1024 in the 14-bit one, which is a gain of
  // 1.0 at their fraction bits.
  const int64_t base = (64 - strength) * D::kGainUnit;
  constexpr int s = D::kGridBits;
  constexpr int64_t kFractionMask = (int64_t{1} << s) - 1;
  constexpr int64_t kGridHalf = int64_t{1} << (s - 1);
  constexpr int64_t kMax = (int64_t{1} << D::kSampleBits) - 1;
  constexpr int64_t kOffset = int64_t{1} << (D::kSampleBits - 1);
  constexpr int64_t kGainHalf = int64_t{1} << (D::kGainBits - 1);
  const int64_t stepX = stepX_;
  const int64_t stepY = stepY_;
  // With split halves there are twice as many planes, so the plane index takes one more bit of the
  // tone.
  const int binShift = halves ? D::kBinShift - 1 : D::kBinShift;
  // w is the tone's position within its plane. It is 9 bits in the 8-bit domain, halved first when
  // there are no halves, matching the lookup's 9-bit shift.
  const int fractionShift = halves ? 0 : 1;
  const int64_t fractionMask = Deep ? 16383 : 511;
  int32_t* gainTap = taps_.gains;
  int32_t* buffers = rowBuffers.Data();

  // Tables of the per-pixel functions of a pixel's maximum over the domain's sample range: its
  // tone (curve, then remap) and its reciprocal with the normalising shift. Values outside the
  // range (bad input only) are worked out directly.
  constexpr int32_t kToneEntries = Deep ? 16384 : 256;
  constexpr int32_t kReciprocalEntries = 16384;
  // Built on the calling thread for each strip, before the parallel region.
  std::vector<int32_t> toneTable(kToneEntries);
  std::vector<uint32_t> reciprocalTable(kReciprocalEntries);
  std::vector<uint8_t> shiftTable(kReciprocalEntries);
  const auto toneAt = [&](int32_t maximum) {
    const int32_t tone = ToneOf<Deep>(maximum, in, slp, out);
    return asym ? RemapOf<Deep>(tone, edges, slopes) : tone;
  };
  for (int32_t v = 0; v < kToneEntries; ++v) toneTable[v] = toneAt(v);
  // Index 0 stays 0 and is never read, since maxima of 0 or less take the black path.
  for (int32_t v = 1; v < kReciprocalEntries; ++v) {
    int shift = 0;
    reciprocalTable[v] = InterpolatedReciprocal(static_cast<uint32_t>(v), &shift);
    shiftTable[v] = static_cast<uint8_t>(shift);
  }
  const int32_t* tonesOf = toneTable.data();
  const uint32_t* reciprocals = reciprocalTable.data();
  const uint8_t* shifts = shiftTable.data();

  // Every pixel is worked on its own (maximum, tone, local lookup, gain, conversion, amplification
  // and conversion back), row by row; only the cumulative planes are shared, and only read.
#pragma omp parallel num_threads(threads)
  {
    // This thread's own slice of the row buffers.
    int32_t* maxima = buffers + static_cast<int64_t>(omp_get_thread_num()) * 3 * width;
    int32_t* tones = maxima + width;
    int32_t* gains = tones + width;
#pragma omp for schedule(static)
    for (int row = 0; row < rows; ++row) {
      int16_t* line = strip + static_cast<int64_t>(row) * width * 3;
      for (int x = 0; x < width; ++x) {
        const int32_t maximum = std::max({int32_t{line[3 * x]}, int32_t{line[3 * x + 1]}, int32_t{line[3 * x + 2]}});
        maxima[x] = maximum;
        // Maxima outside the table, whether negative or above the sample range, are computed
        // directly with the same function.
        tones[x] = maximum >= 0 && maximum < kToneEntries ? tonesOf[maximum] : toneAt(maximum);
      }
      // Local lookup: the tone's share in the cumulative planes at the four grid corners.
      const int64_t gy = static_cast<int64_t>(firstRow + row) * stepY;
      // The grid position uses the image row, not the strip row, without VisitGrid's half-step
      // offset. It is clamped to the last grid row or column, and fy and fx keep the fractions for
      // the bilinear blend.
      const int r0 = static_cast<int>(std::min<int64_t>(gy >> s, kGridRows - 1));
      const int r1 = static_cast<int>(std::min<int64_t>((gy >> s) + 1, kGridRows - 1));
      const int64_t fy = gy & kFractionMask;
      for (int x = 0; x < width; ++x) {
        const int64_t gx = static_cast<int64_t>(x) * stepX;
        const int c0 = static_cast<int>(std::min<int64_t>(gx >> s, kGridColumns - 1));
        const int c1 = static_cast<int>(std::min<int64_t>((gx >> s) + 1, kGridColumns - 1));
        const int64_t fx = gx & kFractionMask;
        const int32_t tone = tones[x];
        // u is the plane holding the tone, clamped to the last plane.
        const int u = std::min(tone >> binShift, planeCount - 1);
        const int64_t w = (tone >> fractionShift) & fractionMask;
        const int32_t* upper = sums + u * kGridCells;
        const int32_t* lower = u > 0 ? upper - kGridCells : nullptr;
        const auto corner = [&](int c, int r) {
          const int cell = r * kGridColumns + c;
          const int64_t cu = upper[cell];
          int64_t value;
          // In the 14-bit domain w has 14 bits, so the blend shifts by 8 and the lower plane is
          // scaled by 64 to match. The lookup is thus 64 times the 8-bit scale.
          if constexpr (Deep) {
            value = lower != nullptr ? ((128 + w * (cu - lower[cell])) >> 8) + int64_t{lower[cell]} * 64
                                     : (128 + w * cu) >> 8;
          } else {
            // lower + w / 512 × (upper - lower), rounded. Without a lower plane the blend starts
            // from 0.
            value = lower != nullptr ? lower[cell] + ((w * (cu - lower[cell]) + 256) >> 9) : (w * cu + 256) >> 9;
          }
          return std::min<int64_t>(value, D::kLookupMax);
        };
        const int64_t v00 = corner(c0, r0);
        const int64_t v10 = corner(c1, r0);
        const int64_t v01 = corner(c0, r1);
        const int64_t v11 = corner(c1, r1);
        // Bilinear blend of the four corners, with s-bit fractions, rounded.
        const int64_t top = v00 + ((fx * (v10 - v00) + kGridHalf) >> s);
        const int64_t bottom = v01 + ((fx * (v11 - v01) + kGridHalf) >> s);
        const int64_t local = std::min<int64_t>(top + ((fy * (bottom - top) + kGridHalf) >> s), D::kLookupMax);
        // Gain: about scale x local / maximum, weighted by the strength.
        const int32_t maximum = maxima[x];
        if (maximum <= 0) {  // black (a negative sample of a bad input counts as black)
          gains[x] = static_cast<int32_t>(base);
        } else {
          // The reciprocal and its shift come from the tables; maxima past 16383 use the last
          // entry.
          const int32_t clamped = std::min(maximum, kReciprocalEntries - 1);
          const uint32_t r = reciprocals[clamped];
          const int shift = shifts[clamped];
          const uint64_t scaled = static_cast<uint64_t>(local * D::kGainScale);
          // This equals Reciprocal(maximum) × scaled >> 19, done in one shift so that the
          // reciprocal keeps its low bits, and it is capped at kGainMax.
          const int64_t h = static_cast<int64_t>(std::min<uint64_t>((static_cast<uint64_t>(r) * scaled) >> (38 - shift),
                                                                    static_cast<uint64_t>(D::kGainMax)));
          // Strength weights h with 6 fraction bits over the base: at strength 64 the gain is h
          // alone, and at 0 it is the base.
          gains[x] = static_cast<int32_t>(Clamp64(base + ((strength * h + 32) >> 6), 0, D::kGainMax));
        }
      }
      // Tap rows are counted within the strip, so each strip overwrites the same rows of the tap.
      if (gainTap != nullptr) std::copy(gains, gains + width, gainTap + static_cast<int64_t>(row) * width);
      for (int x = 0; x < width; ++x) {
        int16_t* pixel = line + 3 * x;
        // Samples sit in memory as B, G, R, while the matrices take R, G, B.
        const int64_t b = pixel[0];
        const int64_t g = pixel[1];
        const int64_t r = pixel[2];
        // Forward conversion.
        const int64_t luma = Clamp64(Round10(m[0] * r + m[1] * g + m[2] * b), 0, kMax);
        // Matrix coefficients have 10 fraction bits. Chroma is offset to mid-range and, like luma,
        // clamped to the sample range.
        const int64_t cb = Clamp64(kOffset + Round10(m[3] * r + m[4] * g + m[5] * b), 0, kMax);
        const int64_t cr = Clamp64(kOffset + Round10(m[6] * r + m[7] * g + m[8] * b), 0, kMax);
        // Amplification: luma by the gain, chroma by the saturation-weighted gain.
        const int64_t gain = gains[x];
        // The chroma gain blends 1.0 and the luma gain by the saturation: saturation 0 leaves
        // chroma unchanged, and 64 applies the full luma gain.
        const int64_t t = Clamp64((64 - saturation) * D::kGainUnit + ((saturation * gain + 32) >> 6), 0, D::kGainMax);
        // Stored as 16-bit Y, Cb, Cr in the original; kept as such here.
        const int64_t y2 = static_cast<int16_t>(std::min((gain * luma + kGainHalf) >> D::kGainBits, kMax));
        // Chroma is scaled about its offset and clamped to the signed half range before the offset
        // is added back.
        const int64_t cb2 = static_cast<int16_t>(
            kOffset + Clamp64((t * (cb - kOffset) + kGainHalf) >> D::kGainBits, -kOffset, kOffset - 1));
        const int64_t cr2 = static_cast<int16_t>(
            kOffset + Clamp64((t * (cr - kOffset) + kGainHalf) >> D::kGainBits, -kOffset, kOffset - 1));
        // Backward conversion.
        const int64_t cb0 = cb2 - kOffset;
        const int64_t cr0 = cr2 - kOffset;
        // Chroma goes back to signed values for the inverse matrix, and the results are written
        // back in B, G, R order.
        pixel[2] = static_cast<int16_t>(Clamp64(Round10(n[0] * y2 + n[1] * cb0 + n[2] * cr0), 0, kMax));
        pixel[1] = static_cast<int16_t>(Clamp64(Round10(n[3] * y2 + n[4] * cb0 + n[5] * cr0), 0, kMax));
        pixel[0] = static_cast<int16_t>(Clamp64(Round10(n[6] * y2 + n[7] * cb0 + n[8] * cr0), 0, kMax));
      }
    }
  }
  // The last strip frees the planes, so the next image needs a new whole-image pass.
  if (lastStrip) ReleasePlanes();
  return true;
}

// Pixel indices in the order the whole-image pass samples them, with the same size limits. The
// vector is empty for sizes those limits reject.
std::vector<int64_t> CCrdcVeskDRCorrection::GridPixels(DrDomain domain, int32_t width, int32_t height) {
  std::vector<int64_t> pixels;
  if (width < kMinWidth || width > kMaxSide || height < kMinHeight || height > kMaxSide) return pixels;
  const int gridBits = domain == DrDomain::k14bit ? Dom<true>::kGridBits : Dom<false>::kGridBits;
  int32_t stepX = 0;
  int32_t stepY = 0;
  GridSteps(gridBits, width, height, &stepX, &stepY);
  pixels.reserve(kGridCells);
  // Cells that get no pixel are not filled here, so the vector can be shorter than kGridCells.
  VisitGrid(gridBits, stepX, stepY, width, height, [&pixels](int, int, int64_t pixel) { pixels.push_back(pixel); });
  return pixels;
}

// The record's tone curve alone, without the asymmetric remap.
int32_t CCrdcVeskDRCorrection::ToneCurve(DrDomain domain, int32_t value, const VeskalParam& param) {
  const int32_t* in = param.Field(veskal::kAsymmetryIn);
  const int32_t* slp = param.Field(veskal::kAsymmetrySlp);
  const int32_t* out = param.Field(veskal::kAsymmetryOut);
  return domain == DrDomain::k14bit ? ToneOf<true>(value, in, slp, out) : ToneOf<false>(value, in, slp, out);
}

}  // namespace pavvick
