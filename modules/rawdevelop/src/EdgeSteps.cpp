// The edge branch of the Bayer pipeline: edge gamma (step 7), the adaptive edge band-pass filter
// (step 8) with the pixel-shift developer's fixed filter in its place, and edge coring (step 9).
// Parallel loops with a static schedule; every plane is written at each sample's own index.
#include <array>
#include <cstdlib>
#include <vector>

#include "ColourKernels.h"
#include "Correlate.h"
#include "DevelopKernels.h"
#include "DevelopParams.h"
#include "RawDevelopVarnBase.h"

namespace keddrin {
namespace {

// P samples carry 15 bits; shifting by one and masking with 16383 gives the index into the
// 16384-entry tone table, e.g. 32767 >> 1 = 16383 and 1000 >> 1 = 500.
constexpr int kShift = 1;  // 15 - 14 valid bits

// The largest dh or dv: a difference of 15-bit samples, halved.
constexpr int64_t kMaxDirection = 16383;

// Column filters for MaskTaps: EvenColumn and OddColumn split the one green-gap detection mask
// into taps on even and on odd columns; c & 1 also classes negative offsets, -1 as odd.
bool AnyColumn(int32_t) { return true; }
bool EvenColumn(int32_t c) { return (c & 1) == 0; }
bool OddColumn(int32_t c) { return (c & 1) != 0; }

// The taps of the diagonal band-pass A2 with e0 .. e7 (centre, S1, Dm, Da, S2, Kb, Ka, D2).
std::vector<Tap> DiagonalTaps(const std::vector<short>& e) {
  // Offset classes in the order of e; class k gets weight e[k] at each of its offsets. Example:
  // e[1] = 3 gives four taps at (-1, 0), (1, 0), (0, -1), (0, 1), each of weight 3.
  const std::vector<std::vector<std::pair<int32_t, int32_t>>> classes = {{{0, 0}},
                                                                         {{-1, 0}, {1, 0}, {0, -1}, {0, 1}},
                                                                         {{-1, -1}, {1, 1}},
                                                                         {{-1, 1}, {1, -1}},
                                                                         {{-2, 0}, {2, 0}, {0, -2}, {0, 2}},
                                                                         {{1, 2}, {2, 1}, {-1, -2}, {-2, -1}},
                                                                         {{1, -2}, {2, -1}, {-2, 1}, {-1, 2}},
                                                                         {{-2, -2}, {-2, 2}, {2, -2}, {2, 2}}};
  std::vector<Tap> taps;
  for (size_t k = 0; k < classes.size(); ++k) {
    // A zero weight adds no taps for its whole class; e needs eight entries, which EdgeBandPass
    // fetches.
    if (e[k] == 0) continue;
    for (const auto& [r, c] : classes[k]) taps.push_back({r, c, e[k]});
  }
  return taps;
}

// The intermediate planes of the base filter, made only for their dump.
struct BandPassIntermediates {
  Plane<uint16_t> rvh, gap, wy;
  Plane<int32_t> gh, gv, ghl, gvl, qnt1, qnt2, wg, ydao;
  // Stops at the first failing Create and returns its result; the planes after it stay empty.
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

// The columns keep the plane's data pointer, so the plane must live until the dump is written; U16
// widens, S32 passes a negative value on as its 32-bit two's-complement pattern.
DumpColumn U16Column(const Plane<uint16_t>& p) {
  return [d = p.data()](uint64_t i) { return uint32_t{d[i]}; };
}
DumpColumn S32Column(const Plane<int32_t>& p) {
  return [d = p.data()](uint64_t i) { return static_cast<uint32_t>(d[i]); };
}

}  // namespace

// Maps each frame sample of P through the tone table into Q; a table shorter than 16384 entries
// makes FetchArray fail before Q is made.
HRESULT CQelRawDevelopVarnBase::EdgeGamma(DevelopRun& run) {
  if (run.greenGap.empty() || run.FrameSamples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  std::vector<unsigned short> tone;
  HRESULT hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return run.param->GetToneTable(a); },
                                          16384, &tone);
  if (FAILED(hr)) return hr;
  // Every frame sample is written below, so Create's uncleared array is enough.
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

// Reads every gain, coefficient array and knot table before making the output plane, so a failing
// getter returns without touching edgeBandPass.
HRESULT CQelRawDevelopVarnBase::EdgeBandPass(DevelopRun& run) {
  if (run.greenGap.empty() || run.edgeGamma.empty() || run.FrameSamples() == 0 || run.AreaSamples() == 0) {
    return E_INVALIDARG;
  }
  if (run.param == nullptr) return E_FAIL;
  // The output area must fit inside the frame in both dimensions.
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
    hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return param->GetGGapDetectLPFCoef(a); }, 81,
                                    &detect);
  }
  if (SUCCEEDED(hr)) hr = param->GetGGapLimit(&limit);
  if (SUCCEEDED(hr))
    hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetNyquistBPF_CoefH(a); }, 81, &nh);
  if (SUCCEEDED(hr))
    hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetNyquistBPF_CoefV(a); }, 81, &nv);
  if (SUCCEEDED(hr))
    hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetNyquist0BPF_CoefH(a); }, 81, &n0h);
  if (SUCCEEDED(hr))
    hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetNyquist0BPF_CoefV(a); }, 81, &n0v);
  if (SUCCEEDED(hr)) hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetYEdgeBPFCoef1(a); }, 6, &f);
  if (SUCCEEDED(hr)) hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetYEdgeBPFCoef2(a); }, 8, &e);
  if (FAILED(hr)) return hr;
  // These planes have no cache, so their arrays are released when the step returns.
  Plane<uint16_t> kt[6];
  for (int n = 0; n < 6; ++n) {
    hr = FetchKnotTable(param, n + 1, &kt[n]);
    if (FAILED(hr)) return hr;
  }
  // Without the switch the intermediate pointers of the job stay null, as the job expects when
  // nothing is dumped.
  const bool intermediate = switches_.On("OutputEdgeBPF_IntermediateData");
  BandPassIntermediates im;
  if (intermediate) {
    hr = im.Create(run.AreaSamples());
    if (FAILED(hr)) return hr;
  }

  // The weight rows T (8a), dh and dv and the green-masked Q and P are formed row by row for the
  // rows each output row needs, in buffers of its thread: the same values as whole planes,
  // without the memory traffic of planes the size of the frame.
  EdgeBandPassJob job;
  job.width = run.width;
  job.height = run.height;
  job.P = run.greenGap.data();
  job.Q = run.edgeGamma.data();
  job.area = run.area;
  // The parity that makes IsGreen true: a sample is green when i + j + parity is odd. Phase 1
  // gives (1 + 0) & 1 = 1, phase 3 gives (1 + 1) & 1 = 0.
  job.greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;
  // The noise thresholds are scaled here: BNP by 16, GNP and YNP by 4 further down.
  job.bnp = int32_t{bnpValue} * 16;

  // The window sums as tap lists.
  const int32_t hw[6] = {homo[0], homo[1], homo[2], homo[3], homo[4], homo[5]};
  const std::vector<Tap> hTaps = FiveByFiveTaps(hw);
  // The H window is checked against the largest dh or dv, the nine-by-nine masks below against
  // 65535, the largest 16-bit sample.
  job.hFits = Fits32(hTaps, kMaxDirection);
  const int32_t fw[6] = {f[0], f[1], f[2], f[3], f[4], f[5]};
  const std::vector<Tap> a1Taps = FiveByFiveTaps(fw);
  const std::vector<Tap> a2Taps = DiagonalTaps(e);
  // The five 81-entry masks widened to int32 for MaskTaps; index 4 is the detection mask, split by
  // column parity into geTaps and goTaps.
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
  // Each filter is handed over both as grouped taps and, except a2, as taps folded about the
  // centre.
  job.hGroups = GroupTaps(hTaps);
  job.a1Groups = GroupTaps(a1Taps);
  job.a2Groups = GroupTaps(a2Taps);
  job.nhGroups = GroupTaps(nhTaps);
  job.nvGroups = GroupTaps(nvTaps);
  job.n0hGroups = GroupTaps(n0hTaps);
  job.n0vGroups = GroupTaps(n0vTaps);
  job.geGroups = GroupTaps(geTaps);
  job.goGroups = GroupTaps(goTaps);
  job.hFold = FoldTaps(hTaps);
  job.a1Fold = FoldTaps(a1Taps);
  job.nhFold = FoldTaps(nhTaps);
  job.nvFold = FoldTaps(nvTaps);
  job.n0hFold = FoldTaps(n0hTaps);
  job.n0vFold = FoldTaps(n0vTaps);
  job.geFold = FoldTaps(geTaps);
  job.goFold = FoldTaps(goTaps);
  job.nhFits = Fits32(nhTaps, 65535);
  job.nvFits = Fits32(nvTaps, 65535);
  job.n0hFits = Fits32(n0hTaps, 65535);
  job.n0vFits = Fits32(n0vTaps, 65535);
  job.geFits = Fits32(geTaps, 65535);
  job.goFits = Fits32(goTaps, 65535);

  job.gnp = int32_t{gnpValue} * 4;
  job.ynp = int32_t{ynpValue} * 4;
  job.edgeH = edgeHValue;
  job.edgeV = edgeVValue;
  job.edgeHV = edgeHVValue;
  job.edgeD = edgeDValue;
  job.limit = limit;
  for (int n = 0; n < 6; ++n) job.kt[n] = kt[n].data();
  // The output covers the area only, area.width x area.height samples, whereas P and Q span the
  // frame.
  hr = run.edgeBandPass.Create(run.AreaSamples());
  if (FAILED(hr)) return hr;
  job.out = run.edgeBandPass.data();
  if (intermediate) {
    job.rvh = im.rvh.data();
    job.gap = im.gap.data();
    job.wy = im.wy.data();
    job.gh = im.gh.data();
    job.gv = im.gv.data();
    job.ghl = im.ghl.data();
    job.gvl = im.gvl.data();
    job.qnt1 = im.qnt1.data();
    job.qnt2 = im.qnt2.data();
    job.wg = im.wg.data();
    job.ydao = im.ydao.data();
  }
  // Each thread of the team takes its static block of area rows and writes only those output rows,
  // so the blocks need no locking.
  const int64_t rows = run.area.height;
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(rows, &begin, &end);
    EdgeBandPassRows(job, begin, end);
  }
  // The dumps run after the parallel region has finished every row.
  if (intermediate) {
    const uint64_t count = run.AreaSamples();
    switches_.Dump("EdgeBPF_rvh.txt", count, {U16Column(im.rvh)});
    switches_.Dump("EdgeBPF_gap.txt", count, {U16Column(im.gap)});
    switches_.Dump("EdgeBPF_GhGvGhlGvl.txt", count,
                   {S32Column(im.gh), S32Column(im.gv), S32Column(im.ghl), S32Column(im.gvl)});
    switches_.Dump("EdgeBPF_qnt1qnt2.txt", count, {S32Column(im.qnt1), S32Column(im.qnt2)});
    switches_.Dump("EdgeBPF_wg.txt", count, {S32Column(im.wg)});
    switches_.Dump("EdgeBPF_wy.txt", count, {U16Column(im.wy)});
    switches_.Dump("EdgeBPF_ydao.txt", count, {S32Column(im.ydao)});
  }
  return S_OK;
}

// Pixel-shift variant: one mask from the Nyquist0 H coefficients, the H and HV gains, and a single
// gain k from knot table 6; P is not read.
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
  // k is entry 127, the last of the 128-entry table 6: y3 whenever x3 is at most 127.
  const int64_t k = kt6[kKnotTableLong - 1];
  hr = run.edgeBandPass.Create(run.AreaSamples());
  if (FAILED(hr)) return hr;
  // The filter sums the green sites of its window: Q at the green sites, 0 elsewhere.
  ShiftBandPassJob job;
  job.width = run.width;
  job.Q = run.edgeGamma.data();
  job.area = run.area;
  job.greenParity = ((run.phase & 1u) + (run.phase >> 1)) & 1u;
  int32_t mask[81];
  for (int m = 0; m < 81; ++m) mask[m] = n0h[m];
  const std::vector<Tap> taps = MaskTaps(mask, AnyColumn);
  job.fits = Fits32(taps, 65535);
  job.groups = GroupTaps(taps);
  job.edgeH = edgeHValue;
  job.edgeHV = edgeHVValue;
  job.k = k;
  job.out = run.edgeBandPass.data();
  const int64_t rows = run.area.height;
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(rows, &begin, &end);
    ShiftBandPassRows(job, begin, end);
  }
  return S_OK;
}

// Cores the band-pass output sample by sample; the coring value is scaled by 16, both thresholds
// by 256, with limits[0] taken as the upper and limits[1] as the lower.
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
  CoringJob job;
  job.coring = int64_t{coringValue} * 16;
  job.gain = gainValue;
  job.hi = int64_t{limits[0]} * 256;
  job.lo = int64_t{limits[1]} * 256;
  job.in = run.edgeBandPass.data();
  job.out = run.edgeCoring.data();
  // CoringSamples works on samples, so ThreadRows here splits the AreaSamples count rather than
  // rows; each sample falls to exactly one thread.
  const int64_t count = static_cast<int64_t>(run.AreaSamples());
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(count, &begin, &end);
    CoringSamples(job, begin, end);
  }
  return S_OK;
}

}  // namespace keddrin
