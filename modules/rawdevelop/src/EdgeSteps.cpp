// The edge branch of the Bayer pipeline: edge gamma (step 7), the adaptive edge band-pass filter
// (step 8) with the pixel-shift developer's fixed filter in its place, and edge coring (step 9).
// Parallel loops with a static schedule; every plane is written at each sample's own index.
#include <array>
#include <cstdlib>
#include <vector>

#include "Correlate.h"
#include "DevelopParams.h"
#include "RawDevelopVarnBase.h"

namespace keddrin {
namespace {

constexpr int kShift = 1;  // 15 - 14 valid bits
constexpr int32_t kEdgeMin = -262144;
constexpr int32_t kEdgeMax = 262143;

inline int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }
inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// The largest dh or dv: a difference of 15-bit samples, halved.
constexpr int64_t kMaxDirection = 16383;

bool AnyColumn(int32_t) { return true; }
bool EvenColumn(int32_t c) { return (c & 1) == 0; }
bool OddColumn(int32_t c) { return (c & 1) != 0; }

// The taps of the diagonal band-pass A2 with e0 .. e7 (centre, S1, Dm, Da, S2, Kb, Ka, D2).
std::vector<Tap> DiagonalTaps(const std::vector<short>& e) {
  const std::vector<std::vector<std::pair<int32_t, int32_t>>> classes = {
      {{0, 0}},
      {{-1, 0}, {1, 0}, {0, -1}, {0, 1}},
      {{-1, -1}, {1, 1}},
      {{-1, 1}, {1, -1}},
      {{-2, 0}, {2, 0}, {0, -2}, {0, 2}},
      {{1, 2}, {2, 1}, {-1, -2}, {-2, -1}},
      {{1, -2}, {2, -1}, {-2, 1}, {-1, 2}},
      {{-2, -2}, {-2, 2}, {2, -2}, {2, 2}}};
  std::vector<Tap> taps;
  for (size_t k = 0; k < classes.size(); ++k) {
    if (e[k] == 0) continue;
    for (const auto& [r, c] : classes[k]) taps.push_back({r, c, e[k]});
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

  // The weight plane T (8a), dh and dv and the green-masked Q and P are formed row by row for
  // the rows each output row needs, in buffers of its thread: the same values as whole planes,
  // without the memory traffic of planes the size of the frame.
  const int32_t bnp = int32_t{bnpValue} * 16;
  const Rect area = run.area;
  const uint32_t greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;

  // The window sums as tap lists.
  const int32_t hw[6] = {homo[0], homo[1], homo[2], homo[3], homo[4], homo[5]};
  const std::vector<Tap> hTaps = FiveByFiveTaps(hw);
  const bool hFits = Fits32(hTaps, kMaxDirection);
  const int32_t fw[6] = {f[0], f[1], f[2], f[3], f[4], f[5]};
  const std::vector<Tap> a1Taps = FiveByFiveTaps(fw);
  const std::vector<Tap> a2Taps = DiagonalTaps(e);
  int32_t masks[5][81];
  for (int n = 0; n < 81; ++n) {
    masks[0][n] = nh[n];
    masks[1][n] = nv[n];
    masks[2][n] = n0h[n];
    masks[3][n] = n0v[n];
    masks[4][n] = detect[n];
  }
  const std::vector<Tap> nhTaps = MaskTaps(masks[0], AnyColumn), nvTaps = MaskTaps(masks[1], AnyColumn),
                         n0hTaps = MaskTaps(masks[2], AnyColumn), n0vTaps = MaskTaps(masks[3], AnyColumn),
                         geTaps = MaskTaps(masks[4], EvenColumn), goTaps = MaskTaps(masks[4], OddColumn);
  const std::vector<TapGroup> hGroups = GroupTaps(hTaps), a1Groups = GroupTaps(a1Taps), a2Groups = GroupTaps(a2Taps),
                              nhGroups = GroupTaps(nhTaps), nvGroups = GroupTaps(nvTaps), n0hGroups = GroupTaps(n0hTaps),
                              n0vGroups = GroupTaps(n0vTaps), geGroups = GroupTaps(geTaps), goGroups = GroupTaps(goTaps);
  const bool nhFits = Fits32(nhTaps, 65535), nvFits = Fits32(nvTaps, 65535), n0hFits = Fits32(n0hTaps, 65535),
             n0vFits = Fits32(n0vTaps, 65535), geFits = Fits32(geTaps, 65535), goFits = Fits32(goTaps, 65535);

  const int32_t gnp = int32_t{gnpValue} * 4;
  const int32_t ynp = int32_t{ynpValue} * 4;
  const int64_t edgeH = edgeHValue, edgeV = edgeVValue, edgeHV = edgeHVValue, edgeD = edgeDValue;
  const int64_t L = limit;
  const uint16_t *kt1 = kt[0].data(), *kt2 = kt[1].data(), *kt3 = kt[2].data(), *kt4 = kt[3].data(),
                 *kt5 = kt[4].data(), *kt6 = kt[5].data();
  hr = run.edgeBandPass.Create(run.AreaSamples());
  if (FAILED(hr)) return hr;
  int32_t* out = run.edgeBandPass.data();
  const int64_t n = area.width;

#pragma omp parallel
  {
    // Row buffers of this thread, made once per run.
    std::vector<int64_t> hh(n), hv(n), sumNH(n), sumNV(n), sumN0H(n), sumN0V(n), ge(n), go(n);
    std::vector<uint32_t> a1(n), a2(n), upartial(n);
    std::vector<int32_t> scratch(2 * n), rvhRow(n), qRow(n);
    std::vector<int64_t> partial(n);
    // Masked Q and P of rows i - 4 .. i + 4 (columns A.x - 4 ..), dh and dv of rows i - 2 .. i + 2
    // (columns A.x - 2 ..), T of rows i - 1 and i (columns A.x - 1 ..).
    const int64_t lw = n + 8, dw = n + 4, tw = n + 1;
    std::vector<uint16_t> qg(9 * lw), pg(9 * lw);
    std::vector<int32_t> dhb(5 * dw), dvb(5 * dw), tb(2 * tw);
#pragma omp for schedule(static)
    for (int64_t row = 0; row < int64_t{area.height}; ++row) {
      const int64_t i = area.y + row;
      for (int64_t r = 0; r < 9; ++r) {
        const int64_t y = i - 4 + r;
        const uint16_t* qs = Q + y * width + area.x - 4;
        const uint16_t* ps = P + y * width + area.x - 4;
        const int64_t parity = (y + area.x - 4 + greenParity) & 1;
        for (int64_t u = 0; u < lw; ++u) {
          const bool green = ((u + parity) & 1) != 0;
          qg[r * lw + u] = green ? qs[u] : 0;
          pg[r * lw + u] = green ? ps[u] : 0;
        }
      }
      for (int64_t r = 0; r < 5; ++r) {
        const uint16_t* c = P + (i - 2 + r) * width + area.x - 2;
        for (int64_t x = 0; x < dw; ++x) {
          const int32_t h = ((c[x + 2] + c[x]) >> 2) - ((c[x - 2] + c[x]) >> 2) - (c[x + 1] >> 1) + (c[x - 1] >> 1);
          const int32_t v = ((c[x + 2 * width] + c[x]) >> 2) - ((c[x - 2 * width] + c[x]) >> 2) - (c[x + width] >> 1) +
                            (c[x - width] >> 1);
          dhb[r * dw + x] = Abs32(h) / 2;
          dvb[r * dw + x] = Abs32(v) / 2;
        }
      }
      // 8a: T, zero outside rows and columns 5 .. size - 6.
      for (int64_t t = 0; t < 2; ++t) {
        const int64_t y = i - 1 + t;
        const bool rowInside = y >= 5 && y < height - 5;
        const uint16_t* qm2 = Q + (y - 2) * width;
        const uint16_t* qm1 = Q + (y - 1) * width;
        const uint16_t* q0 = Q + y * width;
        const uint16_t* q1 = Q + (y + 1) * width;
        const uint16_t* q2 = Q + (y + 2) * width;
        const uint16_t* q3 = Q + (y + 3) * width;
        for (int64_t x = 0; x < tw; ++x) {
          const int64_t j = area.x - 1 + x;
          if (!rowInside || j < 5 || j >= width - 5) {
            tb[t * tw + x] = 0;
            continue;
          }
          const int32_t u1 = 4 * (q0[j] + q0[j + 1] + q1[j] + q1[j + 1]) -
                             (qm1[j] + qm1[j + 1] + q0[j - 1] + q0[j + 2] + q1[j - 1] + q1[j + 2] + q2[j] + q2[j + 1] +
                              qm2[j] + qm2[j + 1] + q0[j - 2] + q0[j + 3] + q1[j - 2] + q1[j + 3] + q3[j] + q3[j + 1]);
          const int32_t u2 = (q0[j] + q1[j + 1] + qm1[j - 1] + q2[j + 2] + q0[j - 1] + qm1[j] + q1[j + 2] + q2[j + 1]) -
                             (q0[j + 1] + q1[j] + qm1[j + 2] + q2[j - 1] + qm1[j + 1] + q0[j + 2] + q1[j - 1] + q2[j]);
          const int32_t d1 = Abs32(u1 - 2 * u2);
          const int32_t d2 = Abs32(u1 + 2 * u2);
          const int32_t divisor = bnp + d1 + d2;
          // The quotient in double precision: |64 (d1 - d2)| < 2^28 and the divisor below 2^31
          // give the truncated integer quotient exactly.
          const int32_t quotient = static_cast<int32_t>(static_cast<double>(64 * (d1 - d2)) /
                                                        static_cast<double>(divisor == 0 ? 1 : divisor));
          tb[t * tw + x] = divisor == 0 ? 0 : Clamp(quotient, -63, 63);
        }
      }
      CorrelateRow64(dhb.data(), dw, 2, 2, n, hGroups, hFits, scratch.data(), partial.data(), hh.data());
      CorrelateRow64(dvb.data(), dw, 2, 2, n, hGroups, hFits, scratch.data(), partial.data(), hv.data());
      CorrelateRow<uint32_t>(Q, width, i, area.x, n, a1Groups, a1.data(), upartial.data());
      CorrelateRow<uint32_t>(Q, width, i, area.x, n, a2Groups, a2.data(), upartial.data());
      CorrelateRow64(qg.data(), lw, 4, 4, n, nhGroups, nhFits, scratch.data(), partial.data(), sumNH.data());
      CorrelateRow64(qg.data(), lw, 4, 4, n, nvGroups, nvFits, scratch.data(), partial.data(), sumNV.data());
      CorrelateRow64(qg.data(), lw, 4, 4, n, n0hGroups, n0hFits, scratch.data(), partial.data(), sumN0H.data());
      CorrelateRow64(qg.data(), lw, 4, 4, n, n0vGroups, n0vFits, scratch.data(), partial.data(), sumN0V.data());
      CorrelateRow64(pg.data(), lw, 4, 4, n, geGroups, geFits, scratch.data(), partial.data(), ge.data());
      CorrelateRow64(pg.data(), lw, 4, 4, n, goGroups, goFits, scratch.data(), partial.data(), go.data());
      // 1. Direction balance, a row at a time. The quotients are formed in double precision:
      // numerators below 2^21 and divisors below 2^31 give the truncated integer quotient exactly.
      for (int64_t x = 0; x < n; ++x) {
        const int32_t hhv = static_cast<int32_t>(std::min<int64_t>((hh[x] + 8) >> 4, 32767));
        const int32_t hvv = static_cast<int32_t>(std::min<int64_t>((hv[x] + 8) >> 4, 32767));
        const int32_t den = (hhv + hvv) / 4 + gnp;
        const int32_t quotient =
            static_cast<int32_t>(static_cast<double>(16 * (hhv - hvv)) / static_cast<double>(den == 0 ? 1 : den));
        rvhRow[x] = Clamp(den == 0 ? 0 : quotient + 64, 0, 127);
      }
      // 2. Diagonal balance, both site formulas over the row, the site's own taken.
      {
        const uint16_t* m1 = P + (i - 1) * width + area.x;
        const uint16_t* r0 = P + i * width + area.x;
        const uint16_t* p1 = P + (i + 1) * width + area.x;
        const uint16_t* p2 = P + (i + 2) * width + area.x;
        const int64_t firstParity = (i + area.x + greenParity) & 1;
        for (int64_t x = 0; x < n; ++x) {
          const int32_t gA = (Abs32(p1[x - 1] - p2[x]) + Abs32(p1[x + 1] - p2[x + 2]) + Abs32(m1[x - 1] - r0[x]) +
                              4 * Abs32(r0[x] - p1[x + 1]) + Abs32(m1[x + 1] - r0[x + 2])) >> 3;
          const int32_t gB = (Abs32(p1[x + 1] - p2[x]) + Abs32(m1[x + 1] - r0[x]) + Abs32(r0[x] - p1[x - 1]) +
                              Abs32(r0[x + 2] - p1[x + 1])) >> 2;
          const int32_t oA = (Abs32(p1[x] - p2[x + 1]) + Abs32(m1[x] - r0[x + 1]) + Abs32(r0[x + 1] - p1[x + 2]) +
                              Abs32(r0[x - 1] - p1[x])) >> 2;
          const int32_t oB = (Abs32(p1[x + 2] - p2[x + 1]) + Abs32(p1[x] - p2[x - 1]) + Abs32(m1[x + 2] - r0[x + 1]) +
                              4 * Abs32(r0[x + 1] - p1[x]) + Abs32(m1[x] - r0[x - 1])) >> 3;
          const bool green = ((x + firstParity) & 1) != 0;
          const int32_t dA = green ? gA : oA;
          const int32_t dB = green ? gB : oB;
          const int32_t den2 = ynp + 2 * ((dB >> 1) + (dA >> 1));
          const int32_t quotient = static_cast<int32_t>(static_cast<double>(((dB >> 1) - (dA >> 1)) * 128) /
                                                        static_cast<double>(den2 == 0 ? 1 : den2));
          qRow[x] = Clamp(den2 == 0 ? 0 : quotient + 64, 0, 127);
        }
      }
      for (int64_t column = 0; column < n; ++column) {
        const uint64_t index = static_cast<uint64_t>(row) * area.width + static_cast<uint64_t>(column);

        const int32_t rvh = rvhRow[column];
        const int32_t a = std::min(Abs32(rvh - 64), 63);
        const int32_t q = qRow[column];

        // 3. Diagonal band-pass on Q, in 32-bit two's complement.
        const int32_t A1 = static_cast<int32_t>(a1[column]);
        const int32_t A2 = static_cast<int32_t>(a2[column]);
        const int32_t t1 = kt5[q], t2 = kt5[127 - q];
        const int32_t sum = Wrap32(int64_t{Mul32(Mul32(t1 + t2, 2), A1)} + Mul32(Mul32(t1 - t2, 2), A2) + 1);
        const int32_t ydao = Clamp(((sum >> 1) + 256) >> 9, -65536, 65535);

        // 4. Nyquist filters and green-gap detection.
        const int64_t gh = (sumNH[column] + 4) >> 3, gv = (sumNV[column] + 4) >> 3;
        const int64_t ghl = (sumN0H[column] + 16) >> 5, gvl = (sumN0V[column] + 16) >> 5;
        const int64_t geValue = ge[column], goValue = go[column];
        const int64_t s = (geValue + goValue) >> 8;
        int64_t gap = 63;
        if (L != 0 && s >= 1) {
          const int32_t numerator = Mul32(Abs64((goValue >> 7) - (geValue >> 7)), 130048);
          const int32_t divisor = Mul32(L, s);
          // A 32-bit division, except the one quotient that does not fit 32 bits.
          const int64_t quotient = divisor == -1 ? -int64_t{numerator} : int64_t{divisor == 0 ? 0 : numerator / divisor};
          gap = divisor == 0 ? 63 : Clamp<int64_t>((quotient + 1) >> 1, 0, 63);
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
        const int32_t* tc = tb.data() + tw + column + 1;  // T(i, j)
        const int32_t tIndex = Abs32((tc[0] + tc[-1] + tc[-tw] + tc[-tw - 1]) >> 2);
        const int64_t wy = (int64_t{kt3[tIndex]} * kt4[a]) >> 7;
        const int64_t edge = Clamp<int64_t>(Add64(Mul64(127 - wy, edge1) - Mul64((edgeD * ydao + 128) >> 8, wy), 64) >> 7,
                                            kEdgeMin, kEdgeMax);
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
  const int64_t height = run.height;
  const uint16_t* Q = run.edgeGamma.data();
  // Q at the green sites, 0 elsewhere: the filter sums the green sites of its window.
  Plane<uint16_t> qGreenPlane;
  hr = qGreenPlane.Create(run.FrameSamples());
  if (FAILED(hr)) return hr;
  uint16_t* qGreen = qGreenPlane.data();
  const uint32_t greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < height; ++i) {
    for (int64_t j = 0; j < width; ++j) qGreen[i * width + j] = ((i + j + greenParity) & 1) != 0 ? Q[i * width + j] : 0;
  }
  int32_t mask[81];
  for (int m = 0; m < 81; ++m) mask[m] = n0h[m];
  const std::vector<Tap> taps = MaskTaps(mask, AnyColumn);
  const bool fits = Fits32(taps, 65535);
  const std::vector<TapGroup> groups = GroupTaps(taps);
  int32_t* out = run.edgeBandPass.data();
  const Rect area = run.area;
  const int64_t edgeH = edgeHValue, edgeHV = edgeHVValue;
  const int64_t n = area.width;
#pragma omp parallel
  {
    std::vector<int64_t> sums(n), partial(n);
    std::vector<int32_t> scratch(2 * n);
#pragma omp for schedule(static)
    for (int64_t row = 0; row < int64_t{area.height}; ++row) {
      CorrelateRow64(qGreen, width, area.y + row, area.x, n, groups, fits, scratch.data(), partial.data(), sums.data());
      for (int64_t column = 0; column < n; ++column) {
        int64_t t = (sums[column] + 16) >> 5;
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
