// The raw-domain steps of the Bayer pipeline: input copy (step 1), white balance of the
// white-balance developer (step 2), green-gap correction (step 3), interpolation with false-colour
// suppression (step 4). Each is a parallel loop over rows with a static schedule.
#include <cstdlib>
#include <vector>

#include "Correlate.h"
#include "DevelopParams.h"
#include "RawDevelopVarnBase.h"

namespace keddrin {
namespace {

constexpr int kShift = 1;  // 15 - 14 valid bits

inline int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }
inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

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
  run.area = Rect{kRegionMargin, kRegionMargin, run.width - 2 * kRegionMargin, run.height - 2 * kRegionMargin};
  return S_OK;
}

HRESULT CQelWhiteBalanceRawDevelopVarn::WhiteBalance(DevelopRun& run) {
  if (run.raw.empty() || run.width == 0 || run.height == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  std::vector<unsigned short> offsets;
  std::vector<unsigned short> gains;
  HRESULT hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return run.param->GetOBOffset(a); }, 4,
                                          &offsets);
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
  const uint32_t greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;
#pragma omp parallel for schedule(static)
  for (int64_t i = 1; i < height - 1; ++i) {
    const uint16_t* up = raw + (i - 1) * width;
    const uint16_t* row = raw + i * width;
    const uint16_t* down = raw + (i + 1) * width;
    uint16_t* target = out + i * width;
    target[0] = 0;
    target[width - 1] = 0;
    for (int64_t j = 1; j < width - 1; ++j) {
      int32_t c = row[j];
      if (((i + j + greenParity) & 1) == 0) {
        target[j] = static_cast<uint16_t>((c > kMaxSample ? kMaxSample : c) << kShift);
        continue;
      }
      const int32_t ul = up[j - 1], ur = up[j + 1], dl = down[j - 1], dr = down[j + 1];
      const int32_t v = (ul + ur + dl + dr + 4 * c) / 8;
      int32_t d = Abs32(ul - dl);
      d = std::max(d, Abs32(ul - ur));
      d = std::max(d, Abs32(ul - dr));
      d = std::max(d, Abs32(ur - dl));
      d = std::max(d, Abs32(ur - dr));
      d = std::max(d, Abs32(dl - dr));
      const int16_t t = static_cast<int16_t>(static_cast<uint16_t>(((uint64_t{g} * static_cast<uint32_t>(v)) >> 10) - d));
      const int32_t band = t > 0 ? t : 0;
      if (c > v + 2 * band) {
      } else if (c > v + band) {
        c = 2 * c - 2 * band - v;
      } else if (c > v - band) {
        c = v;
      } else if (c > v - 2 * band) {
        c = 2 * c + 2 * band - v;
      }
      target[j] = static_cast<uint16_t>(Clamp(c, 0, kMaxSample) << kShift);
    }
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

  Plane<short> detection;
  hr = detection.CreateZeroed(run.FrameSamples());
  if (FAILED(hr)) return hr;
  for (auto& plane : run.colour) {
    hr = plane.Create(run.AreaSamples());
    if (FAILED(hr)) return hr;
  }

  const int64_t width = run.width;
  const int64_t height = run.height;
  const uint16_t* p = run.greenGap.data();
  short* det = detection.data();
  const uint32_t greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;

  // Pass 1: the detection plane; the value of (i, j) is stored at (i, j + 1).
#pragma omp parallel for schedule(static)
  for (int64_t i = 3; i < height - 3; ++i) {
    const uint16_t* m2 = p + (i - 2) * width;
    const uint16_t* m1 = p + (i - 1) * width;
    const uint16_t* r0 = p + i * width;
    const uint16_t* p1 = p + (i + 1) * width;
    const uint16_t* p2 = p + (i + 2) * width;
    short* target = det + i * width;
    for (int64_t j = 3; j < width - 3; ++j) {
      int32_t jv, iv;
      const int32_t c = r0[j];
      if (((i + j + greenParity) & 1) != 0) {
        const int32_t diag = m1[j - 1] + m1[j + 1] + p1[j - 1] + p1[j + 1];
        jv = 4 * c - diag;
        iv = (m2[j - 2] + m2[j + 2] + p2[j - 2] + p2[j + 2]) + 8 * (r0[j - 2] + r0[j + 2] + m2[j] + p2[j]) + 92 * c -
             32 * diag;
      } else {
        const int32_t h = r0[j - 1] + r0[j + 1];
        const int32_t v = m1[j] + p1[j];
        jv = 2 * h - 2 * v;
        iv = 5 * (m2[j - 1] + m2[j + 1] + p2[j - 1] + p2[j + 1]) - 5 * (m1[j - 2] + m1[j + 2] + p1[j - 2] + p1[j + 2]) +
             54 * h - 54 * v;
      }
      target[j + 1] = static_cast<short>(std::min(Abs32(jv >> (kShift + 2)), Abs32(iv >> (kShift + 7))));
    }
  }

  // Pass 2: the four colours of every output sample and the false-colour suppression.
  const int64_t lmt = int64_t{lmtValue} * 4;
  const int32_t ca0 = ca[0], ca1 = ca[1];
  const int32_t cb0 = cb[0] * 4, cb1 = cb[1] * 4;
  const int64_t sa = saValue;
  const int64_t sb = int64_t{static_cast<uint16_t>(sbValue)} * 4;
  const Rect area = run.area;
  short* out0 = run.colour[0].data();
  short* out1 = run.colour[1].data();
  short* out2 = run.colour[2].data();
  short* out3 = run.colour[3].data();
  const uint16_t phase = run.phase;
  // The four neighbour sums as row correlations over P (32-bit sums where the weights prove
  // they cannot pass 32 bits, else 64-bit).
  const auto u = [&](int n) { return static_cast<int32_t>(static_cast<uint16_t>(lpf[n])); };
  const std::vector<Tap> sumTaps[4] = {
      {{-2, -2, u(5)}, {-2, 2, u(5)}, {2, -2, u(5)}, {2, 2, u(5)}, {0, -2, u(3)}, {0, 2, u(3)}, {-2, 0, u(3)},
       {2, 0, u(3)}, {0, 0, u(0)}},
      {{-2, -1, u(4)}, {-2, 1, u(4)}, {2, -1, u(4)}, {2, 1, u(4)}, {0, -1, u(1)}, {0, 1, u(1)}},
      {{-1, -2, u(4)}, {-1, 2, u(4)}, {1, -2, u(4)}, {1, 2, u(4)}, {-1, 0, u(1)}, {1, 0, u(1)}},
      {{-1, -1, u(2)}, {-1, 1, u(2)}, {1, -1, u(2)}, {1, 1, u(2)}}};
  std::vector<TapGroup> sumGroups[4];
  bool sumFits[4];
  for (int n = 0; n < 4; ++n) {
    sumGroups[n] = GroupTaps(sumTaps[n]);
    sumFits[n] = Fits32(sumTaps[n], 32767);
  }
  const int64_t n = area.width;
#pragma omp parallel
  {
    std::vector<int64_t> sums[4] = {std::vector<int64_t>(n), std::vector<int64_t>(n), std::vector<int64_t>(n),
                                    std::vector<int64_t>(n)};
    std::vector<int64_t> partial(n);
    std::vector<int32_t> scratch(2 * n);
#pragma omp for schedule(static)
  for (int64_t row = 0; row < int64_t{area.height}; ++row) {
    const int64_t i = area.y + row;
    for (int s = 0; s < 4; ++s) {
      CorrelateRow64(p, width, i, area.x, n, sumGroups[s], sumFits[s], scratch.data(), partial.data(), sums[s].data());
    }
    const uint64_t base = static_cast<uint64_t>(row) * area.width;
    for (int64_t column = 0; column < n; ++column) {
      const int64_t j = area.x + column;
      const int64_t a[4] = {sums[0][column] >> kShift, sums[1][column] >> kShift, sums[2][column] >> kShift,
                            sums[3][column] >> kShift};
      const uint32_t k = ((static_cast<uint32_t>(j) & 1u) + 2u * (static_cast<uint32_t>(i) & 1u)) ^ phase;
      const int64_t x0 = (a[0 ^ k] + 64) >> 7;
      const int64_t x1 = (a[1 ^ k] + 64) >> 7;
      const int64_t x2 = (a[2 ^ k] + 64) >> 7;
      const int64_t x3 = (a[3 ^ k] + 64) >> 7;

      int32_t detValue;
      if (i < 6 || j < 6) {
        detValue = det[i * width + j + 1];
      } else {
        // The detection of site (r, c) is stored at (r, c + 1).
        const short* d2 = det + (i - 2) * width + j - 1;
        const short* d1 = det + (i - 1) * width + j - 1;
        const short* d0 = det + i * width + j - 1;
        detValue = (d2[0] + 2 * d2[1] + d2[2] + 2 * d1[0] + 4 * d1[1] + 2 * d1[2] + d0[0] + 2 * d0[1] + d0[2]) >> 4;
      }
      detValue = std::min(detValue, kMaxSample);
      const int32_t gain = Clamp(std::max(cb0 + ((ca0 * detValue) >> 4), cb1 + ((ca1 * detValue) >> 4)), 0, kMaxSample);
      const int64_t e = std::min<int64_t>(Abs64(x0 - x1 - x2 + x3), kMaxSample);
      const int64_t lim = Clamp<int64_t>(((e * sa) >> 6) + sb, 0, 1023);
      int64_t corr = std::min(std::min(Abs64(x0 - x3) >> 1, lmt), (lim * gain) >> 10);
      if (x0 <= x3) corr = -corr;
      const uint64_t index = base + static_cast<uint64_t>(column);
      out0[index] = static_cast<short>(Clamp<int64_t>(x0 - corr, 0, kMaxSample));
      out1[index] = static_cast<short>(Clamp<int64_t>(x1, 0, kMaxSample));
      out2[index] = static_cast<short>(Clamp<int64_t>(x2, 0, kMaxSample));
      out3[index] = static_cast<short>(Clamp<int64_t>(x3 + corr, 0, kMaxSample));
    }
  }
  }
  return S_OK;
}

}  // namespace keddrin
