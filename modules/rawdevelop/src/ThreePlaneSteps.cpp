// Steps 3 to 11 of the three-plane pipeline: plane split, colour matrix with six-sector
// correction and gamma, RGB to YCrCb, tone table, edge band-pass, eight-axis adjustment, edge
// enhancement, chroma and output. Parallel loops with a static schedule (the band-pass and the
// output over rows, the others over samples); every sample is written at its own index. The
// band-pass (DevelopKernels.h), RGB to YCrCb, the chroma and the RGB output (ColourKernels.h) run
// as per-instruction-set kernels.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "ColourKernels.h"
#include "DevelopKernels.h"
#include "DevelopParams.h"
#include "RawDevelopVarnBase.h"
#include "EightAxis.h"
#include "ThreePlaneDevelop.h"

namespace keddrin {
namespace {

// Luma is kept in 18 bits (0 .. 2^18 - 1) from RGBToYCrCb until EdgeEnhance, and chroma in signed
// 14 bits (-8192 .. 8191) where it is packed for the eight-axis adjustment.
constexpr int32_t kLumaMax = 262143;
constexpr int32_t kChromaMin = -8192;
constexpr int32_t kChromaMax = 8191;
// The band-pass mask arrives as 9 x 9 = 81 shorts, row-major, with offset -4 at index 0 of each
// row and column.
constexpr uint32_t kMaskSide = 9;
constexpr uint32_t kReach = 4;  // the band-pass mask reaches 4 samples each way

inline int32_t Clamp32(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// The mask entry (row, column offsets -4 .. 4) that a symmetry class takes its coefficient from,
// by the larger and the smaller of the two offsets' magnitudes.
constexpr int kClassSource[kReach + 1][kReach + 1][2] = {
    // smaller 0     1          2          3          4
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},             // larger 0
    {{-1, 0}, {-1, -1}, {0, 0}, {0, 0}, {0, 0}},          // larger 1
    {{-2, 0}, {-2, -1}, {-2, -2}, {0, 0}, {0, 0}},        // larger 2
    {{-3, 0}, {-3, -1}, {-3, -2}, {-3, -3}, {0, 0}},      // larger 3
    {{-4, -1}, {-4, -1}, {-4, -2}, {-4, -4}, {-4, -4}}};  // larger 4

// The weights of the band-pass by row and column offset magnitude (symmetric).
struct BandPassWeights {
  // Indexed by the magnitude of the row offset, then of the column offset; k[a][b] and k[b][a]
  // hold the same coefficient.
  int64_t k[kReach + 1][kReach + 1];
};

// Reads one mask entry per symmetry class, so the mask must hold at least 81 entries. For a = 1, b
// = 2 the class is larger 2, smaller 1, whose source is (-2, -1), so the index is (2 * 9) + 3 =
// 21; k[1][2] and k[2][1] both take mask[21].
BandPassWeights WeightsFromMask(const std::vector<short>& mask) {
  BandPassWeights w{};
  for (uint32_t a = 0; a <= kReach; ++a) {
    for (uint32_t b = 0; b <= kReach; ++b) {
      const uint32_t larger = std::max(a, b), smaller = std::min(a, b);
      const int* source = kClassSource[larger][smaller];
      w.k[a][b] = mask[(source[0] + 4) * kMaskSide + (source[1] + 4)];
    }
  }
  return w;
}

template <typename T>
bool AllPresent(std::initializer_list<const Plane<T>*> planes) {
  for (const Plane<T>* plane : planes) {
    if (plane->empty()) return false;
  }
  return true;
}

}  // namespace

// Copies the interior width x height of each of the three window planes, which lie one after
// another in run.window, into the red, green and blue planes in that order, skipping kWindowMargin
// rows and columns on each side.
HRESULT CQel3CCDRawDevelop::SplitPlanes(ThreePlaneRun& run) {
  if (run.window.empty() || run.Samples() == 0) return E_INVALIDARG;
  HRESULT hr = run.red.Create(run.Samples());
  if (SUCCEEDED(hr)) hr = run.green.Create(run.Samples());
  if (SUCCEEDED(hr)) hr = run.blue.Create(run.Samples());
  if (FAILED(hr)) return hr;
  short* planes[3] = {run.red.data(), run.green.data(), run.blue.data()};
  const uint16_t* window = run.window.data();
  const uint64_t windowWidth = run.WindowWidth();
  const uint64_t planeSamples = run.WindowPlaneSamples();
  const uint32_t width = run.width;
  // Formed in 64 bits so that three times a 32-bit height cannot wrap; each of the 3 x height
  // lines is one row of one plane.
  const int64_t rows = 3 * int64_t{run.height};
  const int64_t height = run.height;
#pragma omp parallel for schedule(static)
  for (int64_t line = 0; line < rows; ++line) {
    const int64_t plane = line / height;
    const int64_t row = line % height;
    const uint16_t* from = window + plane * planeSamples + (row + kWindowMargin) * windowWidth + kWindowMargin;
    // A 16-bit sample becomes the short of the same bits (two's complement), so the row is copied.
    std::memcpy(planes[plane] + row * width, from, uint64_t{width} * sizeof(short));
  }
  return S_OK;
}

// Builds a 3 x 3 matrix from the 12 fetched entries by merging the two green columns of each row,
// takes six hue and six saturation values and one gamma table per plane, then runs the
// per-instruction-set colour kernel in place on the red, green and blue planes. Every table
// obtained is released on each path after the fetch.
HRESULT CQel3CCDRawDevelop::ColorMatrixGamma(ThreePlaneRun& run) {
  if (!AllPresent<short>({&run.red, &run.green, &run.blue}) || run.Samples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  std::vector<short> matrix, hue, sat;
  HRESULT hr = FetchColourCorrection(run.param, &matrix, &hue, &sat);
  if (FAILED(hr)) return hr;
  // Starts null so releaseTables skips any table the call did not return.
  IQelArray<unsigned short>* tables[3] = {};
  hr = run.param->GetGammaTable(&tables[0], &tables[1], &tables[2]);
  if (SUCCEEDED(hr)) {
    for (auto* table : tables) {
      // One missing or empty table fails the whole step, and the tables already returned are still
      // released.
      if (table == nullptr || table->GetPointer() == nullptr || table->GetCount() == 0) hr = E_FAIL;
    }
  }
  const auto releaseTables = [&] {
    for (auto* table : tables) {
      if (table != nullptr) table->Release();
    }
  };
  if (FAILED(hr)) {
    releaseTables();
    return hr;
  }
  // The two green columns merged, their sums formed in 16 bits.
  const auto merged = [](short a, short b) {
    // Rounds half up after the sum is cut to 16 bits: 100 and 101 give 202, then (202 + 1) >> 1 =
    // 101.
    return int64_t{static_cast<int16_t>(static_cast<uint16_t>(a + b + 1))} >> 1;
  };
  ThreePlaneColourJob job;
  const int64_t m[9] = {matrix[0], merged(matrix[1], matrix[2]),  matrix[3],
                        matrix[4], merged(matrix[5], matrix[6]),  matrix[7],
                        matrix[8], merged(matrix[9], matrix[10]), matrix[11]};
  std::copy(std::begin(m), std::end(m), job.m);
  for (int n = 0; n < 6; ++n) {
    job.hue[n] = hue[static_cast<size_t>(n)];
    job.sat[n] = sat[static_cast<size_t>(n)];
  }
  for (int c = 0; c < 3; ++c) {
    job.table[c] = tables[c]->GetPointer();
    // The last index a lookup may use, limited by both the table length and kMaxSample, so an
    // oversized sample reads this entry rather than past the table.
    job.last[c] = static_cast<int64_t>(std::min<uint64_t>(tables[c]->GetCount() - 1, kMaxSample));
  }
  job.R = run.red.data();
  job.G = run.green.data();
  job.B = run.blue.data();
  const int64_t count = static_cast<int64_t>(run.Samples());
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(count, &begin, &end);
    // Each thread works only on the sample range ThreadRows gives it, so no two threads write the
    // same index.
    ThreePlaneColourSamples(job, begin, end);
  }
  // Released only after the parallel region, because job.table points into these arrays.
  releaseTables();
  return S_OK;
}

// With run.flag equal to 1, forms luma from weights fetched from the parameters and sets both
// chroma planes to zero; otherwise the luma kernel fills Y, Cr and Cb from the three planes.
HRESULT CQel3CCDRawDevelop::RGBToYCrCb(ThreePlaneRun& run) {
  if (!AllPresent<short>({&run.red, &run.green, &run.blue}) || run.Samples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  const bool grey = run.flag == 1;
  int64_t w0 = 77, w1 = 150, w2 = 29;
  if (grey) {
    uint16_t a = 0, b = 0, c = 0;
    const HRESULT hr = run.param->GetLumaWeights(&a, &b, &c);
    if (FAILED(hr)) return hr;
    w0 = a;
    w1 = b;
    w2 = c;
  }
  HRESULT hr = run.luma.Create(run.Samples());
  if (SUCCEEDED(hr)) hr = run.cr.Create(run.Samples());
  if (SUCCEEDED(hr)) hr = run.cb.Create(run.Samples());
  if (FAILED(hr)) return hr;
  const short* R = run.red.data();
  const short* G = run.green.data();
  const short* B = run.blue.data();
  int32_t* Y = run.luma.data();
  short* Cr = run.cr.data();
  short* Cb = run.cb.data();
  const int64_t count = static_cast<int64_t>(run.Samples());
  if (grey) {
#pragma omp parallel for schedule(static)
    for (int64_t n = 0; n < count; ++n) {
      const int64_t s = w0 * R[n] + w1 * G[n] + w2 * B[n];
      // Scales by 1/16 and clamps to 18 bits; weights summing to 256 with R = G = B = 1000 give
      // 256000 >> 4 = 16000.
      Y[n] = static_cast<int32_t>(Clamp<int64_t>(s >> 4, 0, kLumaMax));
      Cr[n] = 0;
      Cb[n] = 0;
    }
    return S_OK;
  }
  ThreePlaneLumaJob job;
  job.R = R;
  job.G = G;
  job.B = B;
  job.Y = Y;
  job.Cr = Cr;
  job.Cb = Cb;
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(count, &begin, &end);
    ThreePlaneLumaSamples(job, begin, end);
  }
  return S_OK;
}

// Maps the whole green plane of the window, margins included, through the tone table in place.
// EdgeBandPass reads this same window plane, so when it runs afterwards it sees the toned values.
// The split green plane is left as it is.
HRESULT CQel3CCDRawDevelop::ToneTable(ThreePlaneRun& run) {
  if (run.window.empty() || run.WindowPlaneSamples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  IQelArray<unsigned short>* tone = nullptr;
  HRESULT hr = run.param->GetToneTable(&tone);
  if (SUCCEEDED(hr) && (tone == nullptr || tone->GetPointer() == nullptr || tone->GetCount() == 0)) hr = E_FAIL;
  if (FAILED(hr)) {
    if (tone != nullptr) tone->Release();
    return hr;
  }
  const unsigned short* table = tone->GetPointer();
  // Samples above 14 bits take the last entry (and no table is read past its end).
  const uint16_t last = static_cast<uint16_t>(std::min<uint64_t>(tone->GetCount() - 1, kMaxSample));
  const int64_t planeSamples = static_cast<int64_t>(run.WindowPlaneSamples());
  uint16_t* green = run.window.data() + planeSamples;
#pragma omp parallel for schedule(static)
  // Each sample is read before its own index is written, so the in-place update needs no copy.
  for (int64_t n = 0; n < planeSamples; ++n) green[n] = table[std::min(green[n], last)];
  tone->Release();
  return S_OK;
}

// Reduces the 81 mask entries to 5 x 5 symmetric weights and runs the band-pass kernel over the
// rows of the window's green plane, whose margin supplies the neighbouring samples. The kernel
// writes one edge value per output sample.
HRESULT CQel3CCDRawDevelop::EdgeBandPass(ThreePlaneRun& run) {
  if (run.window.empty() || run.Samples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  std::vector<short> mask;
  HRESULT hr = FetchArray<short>([&](IQelArray<short>** a) { return run.param->GetNyquist0BPF_CoefH(a); },
                                 kMaskSide * kMaskSide, &mask);
  if (FAILED(hr)) return hr;
  hr = run.edge.Create(run.Samples());
  if (FAILED(hr)) return hr;
  const BandPassWeights weights = WeightsFromMask(mask);
  // Every partial sum is bounded by the sum of |weight| x 65535 over the 81 taps: when that fits
  // 31 bits, 32-bit arithmetic gives the same sums as 64-bit.
  int64_t bound = 0;
  for (uint32_t a = 0; a <= kReach; ++a) {
    for (uint32_t b = 0; b <= kReach; ++b) {
      // An offset of 0 is one tap and a non-zero offset is two (plus and minus), so the classes
      // cover (1 + 2 x 4)^2 = 81 taps; a = 0, b = 3 counts 2.
      const int64_t taps = (a == 0 ? 1 : 2) * (b == 0 ? 1 : 2);
      bound += taps * std::abs(weights.k[a][b]) * 65535;
    }
  }
  // The mask is symmetric in both directions: rows at equal distance above and below are added
  // first, then columns at equal distance left and right, so each sample takes 25 products
  // instead of 81.
  ThreePlaneBandPassJob job;
  job.green = run.window.data() + run.WindowPlaneSamples();
  job.windowWidth = run.WindowWidth();
  job.width = run.width;
  for (uint32_t a = 0; a <= kReach; ++a) {
    for (uint32_t b = 0; b <= kReach; ++b) job.k[a][b] = weights.k[a][b];
  }
  // Chooses the 32-bit path in the kernel only when the worst-case sum cannot exceed INT32_MAX.
  job.fits32 = bound <= INT32_MAX;
  job.edge = run.edge.data();
  const int64_t rows = run.height;
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(rows, &begin, &end);
    ThreePlaneBandPassRows(job, begin, end);
  }
  return S_OK;
}

// Returns S_OK at once when colour adjustment is off, before the luma and chroma planes are
// checked. Otherwise it packs Y, Cb and Cr into an interleaved 16-bit image, runs AdjustEightAxis
// on it and unpacks the result back into the same planes.
HRESULT CQel3CCDRawDevelop::EightAxisCorrect(ThreePlaneRun& run) {
  if (run.param == nullptr) return E_INVALIDARG;
  if (run.param->IsColorAdjustEnable() == 0) return S_OK;
  if (run.luma.empty() || run.cr.empty() || run.cb.empty() || run.Samples() == 0) return E_INVALIDARG;
  Held<IQelImage> packed;
  HRESULT hr = QelCreateImage(&packed.object, QEL_SIGNAL_YCBCR, run.width, run.height, 16, 3, 14);
  if (FAILED(hr)) return hr;
  auto* samples = static_cast<uint16_t*>(packed.object->GetBuffer());
  if (samples == nullptr) return E_FAIL;
  AdviseHugePages(samples, uint64_t{packed.object->GetLineBytes()} * run.height);
  int32_t* Y = run.luma.data();
  short* Cr = run.cr.data();
  short* Cb = run.cb.data();
  const int64_t count = static_cast<int64_t>(run.Samples());
#pragma omp parallel for schedule(static)
  for (int64_t n = 0; n < count; ++n) {
    // Rounds 18-bit luma to 14 bits: Y = 1000 gives (125 + 1) >> 1 = 63, which is 62.5 rounded up.
    samples[3 * n] = static_cast<uint16_t>(std::min<int64_t>(((int64_t{Y[n]} >> 3) + 1) >> 1, kMaxSample));
    samples[3 * n + 1] = static_cast<uint16_t>(Clamp<int64_t>(Cb[n], kChromaMin, kChromaMax));
    samples[3 * n + 2] = static_cast<uint16_t>(Clamp<int64_t>(Cr[n], kChromaMin, kChromaMax));
  }
  // Attaches run.param to the packed image before it is passed to AdjustEightAxis.
  packed.object->SetAttachment(run.param);
  Held<IQelImage> adjusted;
  hr = AdjustEightAxis(packed.object, &adjusted.object);
  if (FAILED(hr)) return hr;
  const auto* result = static_cast<const uint16_t*>(adjusted.object->GetBuffer());
#pragma omp parallel for schedule(static)
  for (int64_t n = 0; n < count; ++n) {
    // Scales back by 16, so 63 becomes 1008; the round trip drops the low four bits of luma.
    Y[n] = static_cast<int32_t>(std::min<int64_t>(int64_t{result[3 * n]} << 4, kLumaMax));
    // Read as int16 first, so a negative chroma stored as its 16-bit pattern comes back negative.
    Cb[n] = static_cast<short>(Clamp<int64_t>(static_cast<int16_t>(result[3 * n + 1]), kChromaMin, kChromaMax));
    Cr[n] = static_cast<short>(Clamp<int64_t>(static_cast<int16_t>(result[3 * n + 2]), kChromaMin, kChromaMax));
  }
  return S_OK;
}

// Cores the edge signal, scales it by the gain and clamps it between the two thresholds, adds it
// to luma and rounds the result into 14-bit luma14. The luma plane itself is then cut down by 256
// for the later steps.
HRESULT CQel3CCDRawDevelop::EdgeEnhance(ThreePlaneRun& run) {
  if (run.luma.empty() || run.edge.empty() || run.Samples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  uint16_t coringValue = 0, gainValue = 0;
  HRESULT hr = run.param->GetYCKCoring(&coringValue);
  if (FAILED(hr)) return hr;
  hr = run.param->GetYCKEdge(&gainValue);
  if (FAILED(hr)) return hr;
  std::vector<short> thresholds;
  hr = FetchArray<short>([&](IQelArray<short>** a) { return run.param->GetYCEdgeTH(a); }, 2, &thresholds);
  if (FAILED(hr)) return hr;
  hr = run.luma14.Create(run.Samples());
  if (FAILED(hr)) return hr;
  const int64_t coring = int64_t{coringValue} * 16;
  const int64_t gain = gainValue;
  // thresholds[1] is the lower limit and thresholds[0] the upper, each scaled by 256 and kept
  // within ±262144.
  const int64_t lo = std::max<int64_t>(int64_t{thresholds[1]} * 256, -262144);
  const int64_t hi = std::min<int64_t>(int64_t{thresholds[0]} * 256, 262144);
  int32_t* Y = run.luma.data();
  const int32_t* E = run.edge.data();
  uint16_t* Y14 = run.luma14.data();
  const int64_t count = static_cast<int64_t>(run.Samples());
#pragma omp parallel for schedule(static)
  for (int64_t n = 0; n < count; ++n) {
    int64_t f = E[n];
    // A dead zone of width ±coring: with a coring value of 10 (160 after scaling), E = 500 gives f
    // = 340, and any |E| <= 160 gives 0.
    f = f > coring ? f - coring : (f < -coring ? f + coring : 0);
    const int64_t e = Clamp<int64_t>((gain * f) >> 6, lo, hi);
    // Continuing the example with a gain of 64: e = (64 x 340) >> 6 = 340, and Y = 16000 gives
    // (16000 + 8 + 340) >> 4 = 1021.
    Y14[n] = static_cast<uint16_t>(Clamp<int64_t>((int64_t{Y[n]} + 8 + e) >> 4, 0, kMaxSample));
    // Must come after luma14 is formed, which uses the unshifted value; 16000 becomes 62. Running
    // this step twice would shift luma again.
    Y[n] = Y[n] >> 8;
  }
  return S_OK;
}

// Runs the chroma kernel with six coefficients over the RGB planes, luma, edge, Cr and Cb, and
// writes the new Cr2 and Cb2 planes; the inputs are only read.
HRESULT CQel3CCDRawDevelop::Chroma(ThreePlaneRun& run) {
  if (!AllPresent<short>({&run.red, &run.green, &run.blue, &run.cr, &run.cb}) || run.luma.empty() || run.edge.empty() ||
      run.Samples() == 0) {
    return E_INVALIDARG;
  }
  if (run.param == nullptr) return E_FAIL;
  std::vector<unsigned short> k;
  HRESULT hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return run.param->GetYCCSK(a); }, 6, &k);
  if (FAILED(hr)) return hr;
  hr = run.cr2.Create(run.Samples());
  if (SUCCEEDED(hr)) hr = run.cb2.Create(run.Samples());
  if (FAILED(hr)) return hr;
  ThreePlaneChromaJob job;
  for (int n = 0; n < 6; ++n) job.k[n] = k[static_cast<size_t>(n)];
  job.R = run.red.data();
  job.G = run.green.data();
  job.B = run.blue.data();
  job.Y = run.luma.data();
  job.E = run.edge.data();
  job.Cr = run.cr.data();
  job.Cb = run.cb.data();
  job.Cr2 = run.cr2.data();
  job.Cb2 = run.cb2.data();
  const int64_t count = static_cast<int64_t>(run.Samples());
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(count, &begin, &end);
    ThreePlaneChromaSamples(job, begin, end);
  }
  return S_OK;
}

// Writes the output image row by row. Mode 5 stores Y with doubled chroma, or zero chroma when
// run.flag is 1. The other modes with run.flag equal to 1 store Y three times, and the rest go
// through the RGB kernel. After the out check, every later failure leaves *out null.
HRESULT CQel3CCDRawDevelop::YCrCbToRGB(ThreePlaneRun& run, IQelImage** out) {
  if (out == nullptr || !AllPresent<short>({&run.cr2, &run.cb2}) || run.luma14.empty() || run.Samples() == 0) {
    return E_INVALIDARG;
  }
  *out = nullptr;
  // The commands take modes 1, 3 and 5 only, the three with three samples per pixel.
  if (run.mode != 1 && run.mode != 3 && run.mode != 5) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  Held<IQelImage> image;
  HRESULT hr = QelCreateImage(&image.object, GetOutputSignalType(run.mode), run.width, run.height, 16, 3, 14);
  if (FAILED(hr)) return hr;
  auto* buffer = static_cast<uint8_t*>(image.object->GetBuffer());
  if (buffer == nullptr) return E_FAIL;
  const uint32_t lineBytes = image.object->GetLineBytes();
  AdviseHugePages(buffer, uint64_t{lineBytes} * run.height);
  const uint16_t* Y14 = run.luma14.data();
  const short* Cr2 = run.cr2.data();
  const short* Cb2 = run.cb2.data();
  const bool grey = run.flag == 1;
  const uint16_t mode = run.mode;
  const uint32_t width = run.width;
  const int64_t rows = run.height;
  // One loop per case, so that each is a plain loop over the row.
  const auto rowsOf = [&](auto&& pixel) {
#pragma omp parallel for schedule(static)
    for (int64_t row = 0; row < rows; ++row) {
      // Each row starts at row x lineBytes, so any padding at the end of an image line is skipped,
      // while the planes are indexed row x width + x.
      auto* line = reinterpret_cast<uint16_t*>(buffer + static_cast<uint64_t>(row) * lineBytes);
      const uint64_t first = static_cast<uint64_t>(row) * width;
      for (uint32_t x = 0; x < width; ++x) pixel(line + 3 * x, first + x);
    }
  };
  // Values pass through int16, so a negative chroma is stored as its two's-complement 16-bit
  // pattern.
  const auto store = [](uint16_t* to, int32_t a, int32_t b, int32_t c) {
    to[0] = static_cast<uint16_t>(static_cast<int16_t>(a));
    to[1] = static_cast<uint16_t>(static_cast<int16_t>(b));
    to[2] = static_cast<uint16_t>(static_cast<int16_t>(c));
  };
  if (mode == 5) {
    rowsOf([&](uint16_t* to, uint64_t n) {
      const int32_t y = std::min<int32_t>(Y14[n], kMaxSample);
      if (grey) {
        store(to, y, 0, 0);
      } else {
        // Doubling is clamped to signed 15 bits: Cb2 = -5000 stores -10000, and Cb2 = 9000 stores
        // 16383.
        store(to, y, Clamp32(2 * int32_t{Cb2[n]}, -16384, 16383), Clamp32(2 * int32_t{Cr2[n]}, -16384, 16383));
      }
    });
  } else if (grey) {
    rowsOf([&](uint16_t* to, uint64_t n) {
      const int32_t y = std::min<int32_t>(Y14[n], kMaxSample);
      store(to, y, y, y);
    });
  } else {
    ThreePlaneRgbJob job;
    job.Y14 = Y14;
    job.Cr2 = Cr2;
    job.Cb2 = Cb2;
    job.buffer = buffer;
    job.lineBytes = lineBytes;
    job.width = width;
    // The kernel writes blue first only for mode 1; modes 3 and 5 reach here only as mode 3.
    job.bgr = mode == 1;
#pragma omp parallel
    {
      int64_t begin = 0, end = 0;
      ThreadRows(rows, &begin, &end);
      ThreePlaneRgbRows(job, begin, end);
    }
  }
  // Passes the image, run.param and out on together; on every earlier return the image stays in
  // the Held wrapper.
  return HandOverWithParamClone(&image.object, run.param, out);
}

}  // namespace keddrin
