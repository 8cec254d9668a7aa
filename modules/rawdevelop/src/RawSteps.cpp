// The raw-domain steps of the Bayer pipeline: input copy (step 1), white balance of the
// white-balance developer (step 2), green-gap correction (step 3), interpolation with false-colour
// suppression (step 4). Each is a parallel loop over rows with a static schedule.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ColourKernels.h"
#include "Correlate.h"
#include "DevelopKernels.h"
#include "DevelopParams.h"
#include "RawDevelopVarnBase.h"

namespace keddrin {
namespace {

// Clears what pass 1 of the interpolation leaves unwritten in the detection plane: rows 0 .. 2
// and H - 3 .. H - 1, and columns 0 .. 3 and W - 2, W - 1 of the rows between.
void ClearDetectionBorder(short* det, int64_t width, int64_t height) {
  // top is capped at the height, so a frame of under 3 rows is cleared whole. bottom is kept at or
  // above top, so the two bands never overlap. For H = 5, top = 3 and bottom = max(3, 2) = 3: rows
  // 0 .. 2 and 3 .. 4 are cleared, and no middle row is left for the loop.
  const int64_t top = std::min<int64_t>(3, height);
  const int64_t bottom = std::max<int64_t>(top, height - 3);
  std::memset(det, 0, static_cast<size_t>(top * width) * sizeof(short));
  std::memset(det + bottom * width, 0, static_cast<size_t>((height - bottom) * width) * sizeof(short));
  // Columns are clamped the same way. With W = 5, left = 4 and right = max(4, 3) = 4, so each
  // middle row has columns 0 .. 3 and then column 4 cleared.
  const int64_t left = std::min<int64_t>(4, width);
  const int64_t right = std::max<int64_t>(left, width - 2);
  for (int64_t i = top; i < bottom; ++i) {
    short* row = det + i * width;
    std::memset(row, 0, static_cast<size_t>(left) * sizeof(short));
    std::memset(row + right, 0, static_cast<size_t>(width - right) * sizeof(short));
  }
}

}  // namespace

// Reads the input as packed rows of run.width samples, with no line stride. It sets run.phase to
// 0, which the later steps turn into green parity 0.
HRESULT CQelRawDevelopVarnBase::CopyInput(DevelopRun& run) {
  if (run.input == nullptr || run.width == 0 || run.height == 0) return E_INVALIDARG;
  const auto* source = static_cast<const uint16_t*>(run.input->GetBuffer());
  if (source == nullptr) return E_FAIL;
  HRESULT hr = run.raw.Create(run.FrameSamples());
  if (FAILED(hr)) return hr;
  uint16_t* target = run.raw.data();
  const int64_t rows = run.height;
  const uint64_t width = run.width;
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < rows; ++i) {
    std::memcpy(target + i * width, source + i * width, width * sizeof(uint16_t));
  }
  run.phase = 0;
  return S_OK;
}

HRESULT CQelRawDevelopVarnBase::CopyInputROI(DevelopRun& run) {
  if (run.input == nullptr || run.width == 0 || run.height == 0) return E_INVALIDARG;
  const uint64_t sourceWidth = run.input->GetWidth();
  const uint64_t left = run.area.x;  // the window's corner in the input (PrepareRun)
  const uint64_t top = run.area.y;
  // The sums are 64-bit, so a corner near the 32-bit limit cannot wrap past the bounds test.
  if (left + run.width > sourceWidth || top + run.height > run.input->GetHeight()) return E_FAIL;
  const auto* source = static_cast<const uint16_t*>(run.input->GetBuffer());
  if (source == nullptr) return E_FAIL;
  HRESULT hr = run.raw.Create(run.FrameSamples());
  if (FAILED(hr)) return hr;
  uint16_t* target = run.raw.data();
  const int64_t rows = run.height;
  const uint64_t width = run.width;
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < rows; ++i) {
    std::memcpy(target + i * width, source + (top + i) * sourceWidth + left, width * sizeof(uint16_t));
  }
  // From here run.area no longer holds the corner in the input. It is the inner rectangle of the
  // copied frame, kRegionMargin in from each side. InterpolateLPF sizes its colour planes and
  // splits its pass-2 rows by this rectangle.
  run.area = Rect{kRegionMargin, kRegionMargin, run.width - 2 * kRegionMargin, run.height - 2 * kRegionMargin};
  return S_OK;
}

// Colours are picked by ColourAt, and threads split the frame by pairs of rows so each owns whole
// 2 x 2 cells. With an odd height or width, the last row or column keeps its input value.
HRESULT CQelWhiteBalanceRawDevelopVarn::WhiteBalance(DevelopRun& run) {
  if (run.raw.empty() || run.width == 0 || run.height == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  std::vector<unsigned short> offsets;
  std::vector<unsigned short> gains;
  HRESULT hr =
      FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return run.param->GetOBOffset(a); }, 4, &offsets);
  if (FAILED(hr)) return hr;
  hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return run.param->GetWBGain(a); }, 4, &gains);
  if (FAILED(hr)) return hr;
  uint16_t* raw = run.raw.data();
  const uint64_t width = run.width;
  const int64_t cellRows = run.height / 2;
  const uint32_t cellColumns = run.width / 2;
  const DevelopRun& r = run;
#pragma omp parallel for schedule(static)
  for (int64_t cellRow = 0; cellRow < cellRows; ++cellRow) {
    for (uint32_t i = static_cast<uint32_t>(2 * cellRow); i < 2 * cellRow + 2; ++i) {
      uint16_t* row = raw + i * width;
      for (uint32_t j = 0; j < 2 * cellColumns; ++j) {
        const uint32_t colour = r.ColourAt(i, j);
        // Subtracting the offset floors at 0, and only colours 0 and 3 are then scaled, with gain
        // 128 as unity. Example: sample 1000, offset 64, gain 192 gives (936 * 192) >> 7 = 1404. A
        // 16-bit value times a 16-bit gain stays below 2^32, so the product cannot wrap.
        uint32_t v = row[j] > offsets[colour] ? uint32_t{row[j]} - offsets[colour] : 0;
        if (colour == 0 || colour == 3) v = (v * gains[colour]) >> 7;
        row[j] = static_cast<uint16_t>(v > kMaxSample ? kMaxSample : v);
      }
    }
  }
  return S_OK;
}

HRESULT CQelRawDevelopVarnBase::GGapCorrect(DevelopRun& run) {
  if (run.raw.empty() || run.width == 0 || run.height == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  if (run.raw.size() < run.FrameSamples()) return E_FAIL;
  uint16_t g = 0;
  HRESULT hr = run.param->GetGGapCorrectValue(&g);
  if (FAILED(hr)) return hr;
  hr = run.greenGap.Create(run.FrameSamples());
  if (FAILED(hr)) return hr;
  const uint16_t* raw = run.raw.data();
  uint16_t* out = run.greenGap.data();
  const int64_t width = run.width;
  const int64_t height = run.height;
  // The outermost rows and columns stay 0.
  std::memset(out, 0, width * sizeof(uint16_t));
  std::memset(out + (height - 1) * width, 0, width * sizeof(uint16_t));
  GreenGapJob job;
  job.width = width;
  job.raw = raw;
  job.out = out;
  // The parity comes from the two low bits of phase: phases 0 and 3 give 0, phases 1 and 2 give 1.
  // InterpolateLPF derives it by the same formula, so both steps use the same value.
  job.greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;
  job.g = g;
  // For H of 2 or less there are no interior rows, and only the zeroed rows remain. Each thread's
  // range is shifted by 1 so that rows 0 and H - 1 are never handed to GreenGapRows.
  const int64_t rows = std::max<int64_t>(0, height - 2);
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(rows, &begin, &end);
    GreenGapRows(job, 1 + begin, 1 + end);
  }
  return S_OK;
}

HRESULT CQelRawDevelopVarnBase::InterpolateLPF(DevelopRun& run) {
  if (run.greenGap.empty() || run.width == 0 || run.height == 0 || run.area.width == 0 || run.area.height == 0) {
    return E_INVALIDARG;
  }
  if (run.param == nullptr) return E_FAIL;
  if (run.width < run.area.width || run.height < run.area.height || run.greenGap.size() < run.FrameSamples()) {
    return E_FAIL;
  }
  // Every parameter is fetched before any plane is created, so a parameter failure returns with
  // nothing allocated.
  std::vector<short> lpf, ca, cb;
  HRESULT hr = FetchArray<short>([&](IQelArray<short>** a) { return run.param->GetYCLPF(a); }, 6, &lpf);
  if (FAILED(hr)) return hr;
  uint16_t lmtValue = 0;
  hr = run.param->GetFCSLMT(&lmtValue);
  if (FAILED(hr)) return hr;
  hr = FetchArray<short>([&](IQelArray<short>** a) { return run.param->GetFCSCA(a); }, 2, &ca);
  if (FAILED(hr)) return hr;
  hr = FetchArray<short>([&](IQelArray<short>** a) { return run.param->GetFCSCB(a); }, 2, &cb);
  if (FAILED(hr)) return hr;
  int16_t saValue = 0, sbValue = 0;
  hr = run.param->GetFCSSA(&saValue);
  if (FAILED(hr)) return hr;
  hr = run.param->GetFCSSB(&sbValue);
  if (FAILED(hr)) return hr;

  // The detection plane: pass 1 writes columns 4 .. W - 3 of rows 3 .. H - 4; the rest is read
  // as 0.
  Plane<short> detection;
  detection.UseCache(run.cache);
  hr = detection.Create(run.FrameSamples());
  if (FAILED(hr)) return hr;
  // The detection array may come from the cache with earlier values. Pass 2 reads the border that
  // pass 1 skips as 0, so the border must be cleared before the passes.
  ClearDetectionBorder(detection.data(), run.width, run.height);
  for (auto& plane : run.colour) {
    hr = plane.Create(run.AreaSamples());
    if (FAILED(hr)) return hr;
  }

  InterpolateJob job;
  job.width = run.width;
  job.height = run.height;
  job.P = run.greenGap.data();
  job.detection = detection.data();
  job.area = run.area;
  job.greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;
  job.phase = run.phase;
  // lmt, cb and sb enter the job scaled by 4, while ca and sa are taken as given. sb is first read
  // as unsigned 16-bit, so -1 becomes 65535 * 4 = 262140.
  job.lmt = int64_t{lmtValue} * 4;
  job.ca0 = ca[0];
  job.ca1 = ca[1];
  job.cb0 = cb[0] * 4;
  job.cb1 = cb[1] * 4;
  job.sa = saValue;
  job.sb = int64_t{static_cast<uint16_t>(sbValue)} * 4;
  for (int n = 0; n < 4; ++n) job.out[n] = run.colour[n].data();
  // The four neighbour sums as row correlations over P (32-bit sums where the weights prove
  // they cannot pass 32 bits, else 64-bit).
  const auto u = [&](int n) { return static_cast<int32_t>(static_cast<uint16_t>(lpf[n])); };
  // Group 0 is the centre plus the eight taps two samples away (weights 0, 3, 5). Groups 1 and 2
  // are transposes of each other, with an odd offset along one axis (weights 1, 4). Group 3 is the
  // four diagonal neighbours (weight 2). Grouping and the 32-bit choice are made once, before any
  // thread starts.
  const std::vector<Tap> sumTaps[4] = {
      {{-2, -2, u(5)},
       {-2, 2, u(5)},
       {2, -2, u(5)},
       {2, 2, u(5)},
       {0, -2, u(3)},
       {0, 2, u(3)},
       {-2, 0, u(3)},
       {2, 0, u(3)},
       {0, 0, u(0)}},
      {{-2, -1, u(4)}, {-2, 1, u(4)}, {2, -1, u(4)}, {2, 1, u(4)}, {0, -1, u(1)}, {0, 1, u(1)}},
      {{-1, -2, u(4)}, {-1, 2, u(4)}, {1, -2, u(4)}, {1, 2, u(4)}, {-1, 0, u(1)}, {1, 0, u(1)}},
      {{-1, -1, u(2)}, {-1, 1, u(2)}, {1, -1, u(2)}, {1, 1, u(2)}}};
  for (int n = 0; n < 4; ++n) {
    job.sumGroups[n] = GroupTaps(sumTaps[n]);
    job.sumFits[n] = Fits32(sumTaps[n], 32767);
  }
  // Pass 1: the detection plane of rows and columns 3 .. size - 4; pass 2: the four colours of
  // every output sample and the false-colour suppression.
  const int64_t detectionRows = std::max<int64_t>(0, int64_t{run.height} - 6);
  const int64_t rows = run.area.height;
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(detectionRows, &begin, &end);
    InterpolateDetectionRows(job, 3 + begin, 3 + end);
#pragma omp barrier
    ThreadRows(rows, &begin, &end);
    InterpolateColourRows(job, begin, end);
  }
  return S_OK;
}

}  // namespace keddrin
