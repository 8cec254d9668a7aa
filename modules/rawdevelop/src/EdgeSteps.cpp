// The edge branch of the Bayer pipeline: edge gamma (step 7), the adaptive edge band-pass filter
// (step 8) with the pixel-shift developer's fixed filter in its place, and edge coring (step 9).
// Parallel loops with a static schedule; every plane is written at each sample's own index.
#include <array>
#include <cstdlib>
#include <vector>

#include "DevelopParams.h"
#include "RawDevelopVarnBase.h"

namespace keddrin {
namespace {

constexpr int kShift = 1;  // 15 - 14 valid bits
constexpr int32_t kEdgeMin = -262144;
constexpr int32_t kEdgeMax = 262143;
constexpr int kWindow = 9;
constexpr int kWindowReach = 4;

inline int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }
inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// One position of the 9 x 9 window that lies on a green site: its offset in the frame and its
// weights in the four Nyquist masks and the green-gap detection mask.
struct WindowTap {
  int64_t offset;
  int32_t nh, nv, n0h, n0v;
  int32_t g;
  bool evenColumn;
};

// The green-site taps around a centre of the given kind (green or not) in a frame of the width.
std::vector<WindowTap> GreenTaps(bool greenCentre, int64_t width, const std::vector<short>& nh,
                                 const std::vector<short>& nv, const std::vector<short>& n0h,
                                 const std::vector<short>& n0v, const std::vector<unsigned short>& g) {
  std::vector<WindowTap> taps;
  for (int r = -kWindowReach; r <= kWindowReach; ++r) {
    for (int c = -kWindowReach; c <= kWindowReach; ++c) {
      const bool evenSum = ((r + c) & 1) == 0;
      if (evenSum != greenCentre) continue;
      const int index = (r + kWindowReach) * kWindow + (c + kWindowReach);
      taps.push_back({r * width + c, nh[index], nv[index], n0h[index], n0v[index], g[index], (c & 1) == 0});
    }
  }
  return taps;
}

// The intermediate planes of the base filter, made only for their dump.
struct BandPassIntermediates {
  Plane<uint16_t> rvh, gap, wy;
  Plane<int32_t> gh, gv, ghl, gvl, qnt1, qnt2, wg, ydao;
  HRESULT Create(uint64_t count) {
    HRESULT hr = S_OK;
    for (Plane<uint16_t>* p : {&rvh, &gap, &wy}) {
      if (SUCCEEDED(hr)) hr = p->Create(count);
    }
    for (Plane<int32_t>* p : {&gh, &gv, &ghl, &gvl, &qnt1, &qnt2, &wg, &ydao}) {
      if (SUCCEEDED(hr)) hr = p->Create(count);
    }
    return hr;
  }
};

DumpColumn U16Column(const Plane<uint16_t>& p) {
  return [d = p.data()](uint64_t i) { return uint32_t{d[i]}; };
}
DumpColumn S32Column(const Plane<int32_t>& p) {
  return [d = p.data()](uint64_t i) { return static_cast<uint32_t>(d[i]); };
}

}  // namespace

HRESULT CQelRawDevelopVarnBase::EdgeGamma(DevelopRun& run) {
  if (run.greenGap.empty() || run.FrameSamples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  std::vector<unsigned short> tone;
  HRESULT hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return run.param->GetToneTable(a); },
                                          16384, &tone);
  if (FAILED(hr)) return hr;
  hr = run.edgeGamma.Create(run.FrameSamples());
  if (FAILED(hr)) return hr;
  const uint16_t* p = run.greenGap.data();
  uint16_t* q = run.edgeGamma.data();
  const unsigned short* table = tone.data();
  const int64_t count = static_cast<int64_t>(run.FrameSamples());
#pragma omp parallel for schedule(static)
  for (int64_t n = 0; n < count; ++n) q[n] = table[(p[n] >> kShift) & 16383];
  return S_OK;
}

HRESULT CQelRawDevelopVarnBase::EdgeBandPass(DevelopRun& run) {
  if (run.greenGap.empty() || run.edgeGamma.empty() || run.FrameSamples() == 0 || run.AreaSamples() == 0) {
    return E_INVALIDARG;
  }
  if (run.param == nullptr) return E_FAIL;
  if (run.width < run.area.width || run.height < run.area.height) return E_FAIL;
  Lumbrel::IQelZQImageParam* param = run.param;
  uint16_t bnpValue = 0, gnpValue = 0, ynpValue = 0, edgeHValue = 0, edgeVValue = 0, edgeHVValue = 0, edgeDValue = 0,
           limit = 0;
  HRESULT hr = param->GetBNP(&bnpValue);
  if (SUCCEEDED(hr)) hr = param->GetGNP(&gnpValue);
  if (SUCCEEDED(hr)) hr = param->GetYNP(&ynpValue);
  if (SUCCEEDED(hr)) hr = param->GetEdgeHGain(&edgeHValue);
  if (SUCCEEDED(hr)) hr = param->GetEdgeVGain(&edgeVValue);
  if (SUCCEEDED(hr)) hr = param->GetEdgeHVGain(&edgeHVValue);
  if (SUCCEEDED(hr)) hr = param->GetEdgeDGain(&edgeDValue);
  if (FAILED(hr)) return hr;
  std::vector<unsigned short> homo, detect;
  std::vector<short> nh, nv, n0h, n0v, f, e;
  hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return param->GetHomoLPFCoef(a); }, 6, &homo);
  if (SUCCEEDED(hr)) {
    hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return param->GetGGapDetectLPFCoef(a); },
                                    81, &detect);
  }
  if (SUCCEEDED(hr)) hr = param->GetGGapLimit(&limit);
  if (SUCCEEDED(hr)) hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetNyquistBPF_CoefH(a); }, 81, &nh);
  if (SUCCEEDED(hr)) hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetNyquistBPF_CoefV(a); }, 81, &nv);
  if (SUCCEEDED(hr)) hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetNyquist0BPF_CoefH(a); }, 81, &n0h);
  if (SUCCEEDED(hr)) hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetNyquist0BPF_CoefV(a); }, 81, &n0v);
  if (SUCCEEDED(hr)) hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetYEdgeBPFCoef1(a); }, 6, &f);
  if (SUCCEEDED(hr)) hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetYEdgeBPFCoef2(a); }, 8, &e);
  if (FAILED(hr)) return hr;
  Plane<uint16_t> kt[6];
  for (int n = 0; n < 6; ++n) {
    hr = FetchKnotTable(param, n + 1, &kt[n]);
    if (FAILED(hr)) return hr;
  }
  const bool intermediate = switches_.On("OutputEdgeBPF_IntermediateData");
  BandPassIntermediates im;
  if (intermediate) {
    hr = im.Create(run.AreaSamples());
    if (FAILED(hr)) return hr;
  }

  const int64_t width = run.width;
  const int64_t height = run.height;
  const uint16_t* P = run.greenGap.data();
  const uint16_t* Q = run.edgeGamma.data();

  // 8a: the weight plane T over Q (zero outside rows and columns 5 .. size - 6).
  Plane<int32_t> weight;
  hr = weight.CreateZeroed(run.FrameSamples());
  if (FAILED(hr)) return hr;
  int32_t* T = weight.data();
  const int32_t bnp = int32_t{bnpValue} * 16;
#pragma omp parallel for schedule(static)
  for (int64_t i = 5; i < height - 5; ++i) {
    const uint16_t* qm2 = Q + (i - 2) * width;
    const uint16_t* qm1 = Q + (i - 1) * width;
    const uint16_t* q0 = Q + i * width;
    const uint16_t* q1 = Q + (i + 1) * width;
    const uint16_t* q2 = Q + (i + 2) * width;
    const uint16_t* q3 = Q + (i + 3) * width;
    for (int64_t j = 5; j < width - 5; ++j) {
      const int32_t u1 = 4 * (q0[j] + q0[j + 1] + q1[j] + q1[j + 1]) -
                         (qm1[j] + qm1[j + 1] + q0[j - 1] + q0[j + 2] + q1[j - 1] + q1[j + 2] + q2[j] + q2[j + 1] +
                          qm2[j] + qm2[j + 1] + q0[j - 2] + q0[j + 3] + q1[j - 2] + q1[j + 3] + q3[j] + q3[j + 1]);
      const int32_t u2 = (q0[j] + q1[j + 1] + qm1[j - 1] + q2[j + 2] + q0[j - 1] + qm1[j] + q1[j + 2] + q2[j + 1]) -
                         (q0[j + 1] + q1[j] + qm1[j + 2] + q2[j - 1] + qm1[j + 1] + q0[j + 2] + q1[j - 1] + q2[j]);
      const int32_t d1 = Abs32(u1 - 2 * u2);
      const int32_t d2 = Abs32(u1 + 2 * u2);
      const int32_t divisor = bnp + d1 + d2;
      T[i * width + j] = divisor == 0 ? 0 : Clamp(64 * (d1 - d2) / divisor, -63, 63);
    }
  }

  // dh and dv of every position of the 5 x 5 windows around the output area, computed once.
  const Rect area = run.area;
  const int64_t dWidth = int64_t{area.width} + 4;
  const int64_t dHeight = int64_t{area.height} + 4;
  Plane<int32_t> dhPlane, dvPlane;
  hr = dhPlane.Create(static_cast<uint64_t>(dWidth * dHeight));
  if (SUCCEEDED(hr)) hr = dvPlane.Create(static_cast<uint64_t>(dWidth * dHeight));
  if (FAILED(hr)) return hr;
  int32_t* DH = dhPlane.data();
  int32_t* DV = dvPlane.data();
#pragma omp parallel for schedule(static)
  for (int64_t y = 0; y < dHeight; ++y) {
    const int64_t i = area.y - 2 + y;
    for (int64_t x = 0; x < dWidth; ++x) {
      const int64_t j = area.x - 2 + x;
      const uint16_t* c = P + i * width + j;
      const int32_t h = ((c[2] + c[0]) >> 2) - ((c[-2] + c[0]) >> 2) - (c[1] >> 1) + (c[-1] >> 1);
      const int32_t v = ((c[2 * width] + c[0]) >> 2) - ((c[-2 * width] + c[0]) >> 2) - (c[width] >> 1) + (c[-width] >> 1);
      DH[y * dWidth + x] = Abs32(h) / 2;
      DV[y * dWidth + x] = Abs32(v) / 2;
    }
  }

  const int64_t hw[6] = {homo[0], homo[1], homo[2], homo[3], homo[4], homo[5]};
  const int64_t gnp = int64_t{gnpValue} * 4;
  const int32_t ynp = int32_t{ynpValue} * 4;
  const int64_t edgeH = edgeHValue, edgeV = edgeVValue, edgeHV = edgeHVValue, edgeD = edgeDValue;
  const int64_t L = limit;
  const int32_t f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3], f4 = f[4], f5 = f[5];
  const int32_t e0 = e[0], e1c = e[1], e2 = e[2], e3 = e[3], e4 = e[4], e5 = e[5], e6 = e[6], e7 = e[7];
  const std::vector<WindowTap> greenTaps = GreenTaps(true, width, nh, nv, n0h, n0v, detect);
  const std::vector<WindowTap> otherTaps = GreenTaps(false, width, nh, nv, n0h, n0v, detect);
  const uint16_t *kt1 = kt[0].data(), *kt2 = kt[1].data(), *kt3 = kt[2].data(), *kt4 = kt[3].data(),
                 *kt5 = kt[4].data(), *kt6 = kt[5].data();
  hr = run.edgeBandPass.Create(run.AreaSamples());
  if (FAILED(hr)) return hr;
  int32_t* out = run.edgeBandPass.data();
  const uint32_t greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;

#pragma omp parallel for schedule(static)
  for (int64_t row = 0; row < int64_t{area.height}; ++row) {
    const int64_t i = area.y + row;
    for (int64_t column = 0; column < int64_t{area.width}; ++column) {
      const int64_t j = area.x + column;
      const uint64_t index = static_cast<uint64_t>(row) * area.width + static_cast<uint64_t>(column);
      const bool green = ((i + j + greenParity) & 1) != 0;

      // 1. Direction balance from the 5 x 5 sums of dh and dv.
      const int32_t* dh = DH + (row + 2) * dWidth + (column + 2);
      const int32_t* dv = DV + (row + 2) * dWidth + (column + 2);
      const auto weighted = [&](const int32_t* d) {
        const int64_t s1 = d[-dWidth] + d[dWidth] + d[-1] + d[1];
        const int64_t d1 = d[-dWidth - 1] + d[-dWidth + 1] + d[dWidth - 1] + d[dWidth + 1];
        const int64_t s2 = d[-2 * dWidth] + d[2 * dWidth] + d[-2] + d[2];
        const int64_t n8 = d[-dWidth - 2] + d[-dWidth + 2] + d[dWidth - 2] + d[dWidth + 2] + d[-2 * dWidth - 1] +
                           d[-2 * dWidth + 1] + d[2 * dWidth - 1] + d[2 * dWidth + 1];
        const int64_t d2 = d[-2 * dWidth - 2] + d[-2 * dWidth + 2] + d[2 * dWidth - 2] + d[2 * dWidth + 2];
        return std::min<int64_t>((hw[0] * d[0] + hw[1] * s1 + hw[2] * d1 + hw[3] * s2 + hw[4] * n8 + hw[5] * d2 + 8) >> 4,
                                 32767);
      };
      const int64_t hh = weighted(dh);
      const int64_t hv = weighted(dv);
      const int64_t den = (hh + hv) / 4 + gnp;
      const int32_t rvh = static_cast<int32_t>(Clamp<int64_t>(den == 0 ? 0 : 16 * (hh - hv) / den + 64, 0, 127));
      const int32_t a = std::min(Abs32(rvh - 64), 63);

      // 2. Diagonal balance.
      const uint16_t* pc = P + i * width + j;
      const int64_t W1 = width;
      const auto at = [&](int64_t r, int64_t c) { return int32_t{pc[r * W1 + c]}; };
      int32_t dA, dB;
      if (green) {
        dA = (Abs32(at(1, -1) - at(2, 0)) + Abs32(at(1, 1) - at(2, 2)) + Abs32(at(-1, -1) - at(0, 0)) +
              4 * Abs32(at(0, 0) - at(1, 1)) + Abs32(at(-1, 1) - at(0, 2))) / 8;
        dB = (Abs32(at(1, 1) - at(2, 0)) + Abs32(at(-1, 1) - at(0, 0)) + Abs32(at(0, 0) - at(1, -1)) +
              Abs32(at(0, 2) - at(1, 1))) / 4;
      } else {
        dA = (Abs32(at(1, 0) - at(2, 1)) + Abs32(at(-1, 0) - at(0, 1)) + Abs32(at(0, 1) - at(1, 2)) +
              Abs32(at(0, -1) - at(1, 0))) / 4;
        dB = (Abs32(at(1, 2) - at(2, 1)) + Abs32(at(1, 0) - at(2, -1)) + Abs32(at(-1, 2) - at(0, 1)) +
              4 * Abs32(at(0, 1) - at(1, 0)) + Abs32(at(-1, 0) - at(0, -1))) / 8;
      }
      const int32_t den2 = ynp + 2 * ((dB >> 1) + (dA >> 1));
      const int32_t q = Clamp(den2 == 0 ? 0 : ((dB >> 1) - (dA >> 1)) * 128 / den2 + 64, 0, 127);

      // 3. Diagonal band-pass on Q, in 32-bit two's complement.
      const uint16_t* qc = Q + i * width + j;
      const auto qa = [&](int64_t r, int64_t c) { return int64_t{qc[r * W1 + c]}; };
      const int64_t S1 = qa(-1, 0) + qa(1, 0) + qa(0, -1) + qa(0, 1);
      const int64_t D1 = qa(-1, -1) + qa(-1, 1) + qa(1, -1) + qa(1, 1);
      const int64_t S2 = qa(-2, 0) + qa(2, 0) + qa(0, -2) + qa(0, 2);
      const int64_t D2 = qa(-2, -2) + qa(-2, 2) + qa(2, -2) + qa(2, 2);
      const int64_t N8 = qa(-1, -2) + qa(-1, 2) + qa(1, -2) + qa(1, 2) + qa(-2, -1) + qa(-2, 1) + qa(2, -1) + qa(2, 1);
      const int64_t Dm = qa(-1, -1) + qa(1, 1);
      const int64_t Da = qa(-1, 1) + qa(1, -1);
      const int64_t Ka = qa(1, -2) + qa(2, -1) + qa(-2, 1) + qa(-1, 2);
      const int64_t Kb = qa(1, 2) + qa(2, 1) + qa(-1, -2) + qa(-2, -1);
      const int32_t A1 = Wrap32(Mul32(f0, qa(0, 0)) + int64_t{Mul32(f1, S1)} + Mul32(f2, D1) + Mul32(f3, S2) +
                                Mul32(f4, N8) + Mul32(f5, D2));
      const int32_t A2 = Wrap32(Mul32(e0, qa(0, 0)) + int64_t{Mul32(e1c, S1)} + Mul32(e2, Dm) + Mul32(e3, Da) +
                                Mul32(e4, S2) + Mul32(e5, Kb) + Mul32(e6, Ka) + Mul32(e7, D2));
      const int32_t t1 = kt5[q], t2 = kt5[127 - q];
      const int32_t sum = Wrap32(int64_t{Mul32(Mul32(t1 + t2, 2), A1)} + Mul32(Mul32(t1 - t2, 2), A2) + 1);
      const int32_t ydao = Clamp(((sum >> 1) + 256) >> 9, -65536, 65535);

      // 4. Nyquist filters and green-gap detection over the green sites of the 9 x 9 window.
      int64_t sumNH = 0, sumNV = 0, sumN0H = 0, sumN0V = 0, ge = 0, go = 0;
      for (const WindowTap& tap : green ? greenTaps : otherTaps) {
        const int64_t qv = qc[tap.offset];
        sumNH += tap.nh * qv;
        sumNV += tap.nv * qv;
        sumN0H += tap.n0h * qv;
        sumN0V += tap.n0v * qv;
        const int64_t gp = int64_t{tap.g} * pc[tap.offset];
        if (tap.evenColumn) {
          ge += gp;
        } else {
          go += gp;
        }
      }
      const int64_t gh = (sumNH + 4) >> 3, gv = (sumNV + 4) >> 3;
      const int64_t ghl = (sumN0H + 16) >> 5, gvl = (sumN0V + 16) >> 5;
      const int64_t s = (ge + go) >> 8;
      int64_t gap = 63;
      if (L != 0 && s >= 1) {
        const int32_t numerator = Mul32(Abs64((go >> 7) - (ge >> 7)), 130048);
        const int32_t divisor = Mul32(L, s);
        gap = divisor == 0 ? 63 : Clamp<int64_t>((int64_t{numerator} / divisor + 1) >> 1, 0, 63);
      }

      // 5. Blending.
      const int64_t wH = int64_t{kt6[127 - rvh]} * edgeH;
      const int64_t wV = int64_t{kt6[rvh]} * edgeV;
      const int64_t b1 = Add64(Mul64(wH + wV, gh), 128) >> 8;
      const int64_t b2 = Add64(Mul64(wH - wV, gv), 128) >> 8;
      const int64_t eN = Add64(Add64(b1, 128), b2) >> 8;
      const int64_t b3 = Add64(Mul64(wH - wV, gvl), 128) >> 8;
      const int64_t b4 = Add64(Mul64(wH + wV, ghl), 128) >> 8;
      int64_t eZ = Add64(Add64(b3, 128), b4) >> 8;
      eZ = Add64(Mul64(eZ, edgeHV), 128) >> 8;
      const int64_t wg = std::max(kt1[gap], kt2[a]);
      const int64_t edge1 = Clamp<int64_t>(Add64(Mul64(128 - wg, eN), Mul64(wg, eZ)) >> 7, kEdgeMin, kEdgeMax);
      const int32_t* tc = T + i * width + j;
      const int32_t tIndex = Abs32((tc[0] + tc[-1] + tc[-width] + tc[-width - 1]) >> 2);
      const int64_t wy = (int64_t{kt3[tIndex]} * kt4[a]) >> 7;
      const int64_t edge =
          Clamp<int64_t>(Add64(Mul64(127 - wy, edge1) - Mul64((edgeD * ydao + 128) >> 8, wy), 64) >> 7, kEdgeMin, kEdgeMax);
      out[index] = static_cast<int32_t>(edge);

      if (intermediate) {
        im.rvh[index] = static_cast<uint16_t>(rvh);
        im.gap[index] = static_cast<uint16_t>(gap);
        im.gh[index] = static_cast<int32_t>(gh);
        im.gv[index] = static_cast<int32_t>(gv);
        im.ghl[index] = static_cast<int32_t>(ghl);
        im.gvl[index] = static_cast<int32_t>(gvl);
        im.qnt1[index] = static_cast<int32_t>(wH - wV);
        im.qnt2[index] = static_cast<int32_t>(wH + wV);
        im.wg[index] = static_cast<int32_t>(wg);
        im.wy[index] = static_cast<uint16_t>(wy);
        im.ydao[index] = ydao;
      }
    }
  }
  if (intermediate) {
    const uint64_t count = run.AreaSamples();
    switches_.Dump("EdgeBPF_rvh.txt", count, {U16Column(im.rvh)});
    switches_.Dump("EdgeBPF_gap.txt", count, {U16Column(im.gap)});
    switches_.Dump("EdgeBPF_GhGvGhlGvl.txt", count, {S32Column(im.gh), S32Column(im.gv), S32Column(im.ghl), S32Column(im.gvl)});
    switches_.Dump("EdgeBPF_qnt1qnt2.txt", count, {S32Column(im.qnt1), S32Column(im.qnt2)});
    switches_.Dump("EdgeBPF_wg.txt", count, {S32Column(im.wg)});
    switches_.Dump("EdgeBPF_wy.txt", count, {U16Column(im.wy)});
    switches_.Dump("EdgeBPF_ydao.txt", count, {S32Column(im.ydao)});
  }
  return S_OK;
}

HRESULT CQelShiftRawDevelopVarn::EdgeBandPass(DevelopRun& run) {
  if (run.edgeGamma.empty() || run.FrameSamples() == 0 || run.AreaSamples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  if (run.width < run.area.width || run.height < run.area.height) return E_FAIL;
  Lumbrel::IQelZQImageParam* param = run.param;
  std::vector<short> n0h;
  uint16_t edgeHValue = 0, edgeHVValue = 0;
  HRESULT hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetNyquist0BPF_CoefH(a); }, 81, &n0h);
  if (SUCCEEDED(hr)) hr = param->GetEdgeHGain(&edgeHValue);
  if (SUCCEEDED(hr)) hr = param->GetEdgeHVGain(&edgeHVValue);
  if (FAILED(hr)) return hr;
  Plane<uint16_t> kt6;
  hr = FetchKnotTable(param, 6, &kt6);
  if (FAILED(hr)) return hr;
  const int64_t k = kt6[kKnotTableLong - 1];
  hr = run.edgeBandPass.Create(run.AreaSamples());
  if (FAILED(hr)) return hr;
  const int64_t width = run.width;
  const std::vector<short> none(81, 0);
  const std::vector<unsigned short> noDetect(81, 0);
  const std::vector<WindowTap> greenTaps = GreenTaps(true, width, none, none, n0h, none, noDetect);
  const std::vector<WindowTap> otherTaps = GreenTaps(false, width, none, none, n0h, none, noDetect);
  const uint16_t* Q = run.edgeGamma.data();
  int32_t* out = run.edgeBandPass.data();
  const Rect area = run.area;
  const int64_t edgeH = edgeHValue, edgeHV = edgeHVValue;
  const uint32_t greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;
#pragma omp parallel for schedule(static)
  for (int64_t row = 0; row < int64_t{area.height}; ++row) {
    const int64_t i = area.y + row;
    for (int64_t column = 0; column < int64_t{area.width}; ++column) {
      const int64_t j = area.x + column;
      const uint16_t* qc = Q + i * width + j;
      int64_t s = 0;
      for (const WindowTap& tap : ((i + j + greenParity) & 1) != 0 ? greenTaps : otherTaps) s += tap.n0h * int64_t{qc[tap.offset]};
      int64_t t = (s + 16) >> 5;
      t = (Add64(Mul64(Mul64(t, edgeH), k), 128) >> 8);
      t = (t + 128) >> 8;
      t = Add64(Mul64(t, edgeHV), 128) >> 8;
      // The low 25 bits as a signed number.
      t = static_cast<int64_t>((static_cast<uint64_t>(t) & 0x1FFFFFFu) ^ 0x1000000u) - 0x1000000;
      t = Clamp<int64_t>(t, kEdgeMin, kEdgeMax);
      out[static_cast<uint64_t>(row) * area.width + static_cast<uint64_t>(column)] =
          static_cast<int32_t>(Clamp<int64_t>((t * 127 + 64) >> 7, kEdgeMin, kEdgeMax));
    }
  }
  return S_OK;
}

HRESULT CQelRawDevelopVarnBase::EdgeCoring(DevelopRun& run) {
  if (run.edgeBandPass.empty() || run.AreaSamples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  uint16_t coringValue = 0, gainValue = 0;
  HRESULT hr = run.param->GetYCKCoring(&coringValue);
  if (SUCCEEDED(hr)) hr = run.param->GetYCKEdge(&gainValue);
  if (FAILED(hr)) return hr;
  std::vector<short> limits;
  hr = FetchArray<short>([&](IQelArray<short>** a) { return run.param->GetYCEdgeTH(a); }, 2, &limits);
  if (FAILED(hr)) return hr;
  hr = run.edgeCoring.Create(run.AreaSamples());
  if (FAILED(hr)) return hr;
  const int64_t coring = int64_t{coringValue} * 16;
  const int64_t gain = gainValue;
  const int64_t hi = int64_t{limits[0]} * 256;
  const int64_t lo = int64_t{limits[1]} * 256;
  const int32_t* in = run.edgeBandPass.data();
  int32_t* out = run.edgeCoring.data();
  const int64_t count = static_cast<int64_t>(run.AreaSamples());
#pragma omp parallel for schedule(static)
  for (int64_t n = 0; n < count; ++n) {
    int64_t f = in[n];
    f = f > coring ? f - coring : (f < -coring ? f + coring : 0);
    const int64_t g = Clamp<int64_t>((gain * f) >> 6, kEdgeMin, kEdgeMax);
    out[n] = static_cast<int32_t>(g > hi ? hi : std::max(g, lo));
  }
  return S_OK;
}

}  // namespace keddrin
