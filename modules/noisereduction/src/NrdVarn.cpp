// The per-stage filter of the noise-reduction pipeline: noise level from the per-stage noise
// model over the local luma level, directional smoothing of the detail, coring by a threshold
// that shrinks where the neighbourhood has structure, and the blend of cored and unfiltered
// detail. The last stage uses the reduced form without smoothing.
//
// Threads: the caller's; result rows are split among OpenMP worker threads (static schedule).
// The σ tables and the planes held apart are filled whole before the rows run, so the workers
// only read them.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "NrAlgorithm.h"
#include "NrdVarnRows.h"

namespace nostrid {

using qelmodule::AddErrorLog;
using qelmodule::kLogError;

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// σ of every level of the table (1.5 * 2^b + 1 entries).
void FillSigma(std::vector<int16_t>& table, const int16_t* knots, int gain, int bits) {
  for (size_t lv = 0; lv < table.size(); ++lv) table[lv] = NrSigma(knots, gain, static_cast<int>(lv), bits);
}

// Planes [0, planes) of an interleaved image of width x height pixels, held apart in `out`
// (plane c at c * width * height), so that the row kernel reads neighbours one sample apart.
void SplitPlanes(const int16_t* image, int width, int height, int planes, std::vector<int16_t>& out) {
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (out.size() < area * static_cast<size_t>(planes)) out.resize(area * static_cast<size_t>(planes));
  int16_t* const base = out.data();
#pragma omp parallel for schedule(static) if (int64_t{width} * height * 3 > kNrParallelSamples)
  for (int y = 0; y < height; ++y) {
    const int16_t* row = image + static_cast<ptrdiff_t>(y) * width * 3;
    for (int c = 0; c < planes; ++c) {
      int16_t* plane = base + area * static_cast<size_t>(c) + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) plane[x] = row[3 * x + c];
    }
  }
}

}  // namespace

int16_t NrSigma(const int16_t* knots, int gain, int lv, int bits) {
  const int g = bits - 3;
  const int half = 1 << (bits - 4);
  const int seg = (lv >> g) & 7;
  const int sigma = ((((lv - (seg << g)) * (knots[seg + 1] - knots[seg]) + half) >> g) + knots[seg]) * gain >> 4;
  return static_cast<int16_t>(sigma);
}

bool NrdVarn(NrWork* work, int16_t* result, int16_t* stageImage, int16_t* prediction, int8_t bits, int8_t stage,
             NrVarnParam* param) {
  if (work == nullptr) return false;  // no context, nowhere to log
  if (stageImage == nullptr || param == nullptr || result == nullptr || prediction == nullptr) {
    AddErrorLog(work, kLogError, "NrdVarn: One of params is NULL.");
    return false;
  }
  if (bits < kNrMinBits || bits > kNrMaxBits) {
    AddErrorLog(work, kLogError, "NrdVarn: Effective bit number is invalid. (%d)", bits);
    return false;
  }
  if (stage < 0 || stage > 6) {
    AddErrorLog(work, kLogError, "NrdVarn: input stage is invalid. (%d)", stage);
    return false;
  }
  const int s = stage;
  const int b = bits;
  const size_t tableSize = (size_t{3} << (b - 1)) + 1;
  std::vector<int16_t> tables[3];
  try {
    for (auto& table : tables) table.resize(tableSize);
  } catch (const std::bad_alloc&) {
    AddErrorLog(work, kLogError, "NrVarn: Error create new memory for optimize.");
    return false;
  }
  const NrVarnParam& p = *param;
  const int16_t(*models[3])[kNrKnots] = {p.sNrMdlY, p.sNrMdlCb, p.sNrMdlCr};
  const int16_t* gains[3] = {p.sNrLvlGainY, p.sNrLvlGainCb, p.sNrLvlGainCr};
  for (int c = 0; c < 3; ++c) FillSigma(tables[c], models[c][s], gains[c][s], b);

  const int lo = -(1 << b), hi = (1 << b) - 1;
  const int e = b - 6;
  const int n = p.cStageNum;
  const bool last = s == n - 1;
  const int offD = (p.sMargin[n] - p.sMargin[s]) >> s;
  const int offL = (p.sMargin[n] - p.sMargin[s + 1]) >> s;
  int wC = 0, wN = 0, wF = 0, sh = 0;
  const bool knownMode = p.cAdpcMode >= 0 && p.cAdpcMode <= 2;
  switch (p.cAdpcMode) {
    case 0:
      wC = 1, sh = b - 6;
      break;
    case 1:
      wN = 1, sh = b - 4;
      break;
    case 2:
      wN = 1, wF = 1, sh = b - 3;
      break;
    default:
      break;
  }
  NrPlaneConstants planes[3];
  const int8_t* smt[3] = {p.cSmtFlgY, p.cSmtFlgCb, p.cSmtFlgCr};
  const int8_t* ori[3] = {p.cOriFlgY, p.cOriFlgCb, p.cOriFlgCr};
  const int8_t* cs[3] = {p.cCsFlgY, p.cCsFlgCb, p.cCsFlgCr};
  const int16_t* varTh[3] = {p.sVarThY, p.sVarThCb, p.sVarThCr};
  const int16_t* varSlope[3] = {p.sVarSlopeY, p.sVarSlopeCb, p.sVarSlopeCr};
  const int16_t* coefMax[3] = {p.sCoefMaxY, p.sCoefMaxCb, p.sCoefMaxCr};
  const int16_t* coefMin[3] = {p.sCoefMinY, p.sCoefMinCb, p.sCoefMinCr};
  const int16_t* smtTh[3] = {p.sSmtThY, p.sSmtThCb, p.sSmtThCr};
  const int16_t* smtSlope[3] = {p.sSmtSlopeY, p.sSmtSlopeCb, p.sSmtSlopeCr};
  const int16_t* crGainMin[3] = {p.sCrGainMinY, p.sCrGainMinCb, p.sCrGainMinCr};
  const int16_t* crTh[3] = {p.sCrThY, p.sCrThCb, p.sCrThCr};
  const int16_t* orGain[3] = {p.sOrGainY, p.sOrGainCb, p.sOrGainCr};
  const int16_t* nrGain[3] = {p.sNrGainY, p.sNrGainCb, p.sNrGainCr};
  for (int c = 0; c < 3; ++c) {
    planes[c] = NrPlaneConstants{smt[c][s] == 1,        ori[c][s] == 1, cs[c][s] == 1, varTh[c][s],    varSlope[c][s],
                                 coefMax[c][s],         coefMin[c][s],  smtTh[c][s],   smtSlope[c][s], crGainMin[c][s],
                                 crTh[c][s] << (b - 8), orGain[c][s],   nrGain[c][s]};
  }

  const int rw = p.sResWidth[s], rh = p.sResHeight[s];
  const int firstPlane = 0, endPlane = s == 0 ? 1 : 3;
  const int maxLevel = static_cast<int>(tableSize) - 1;
  const int oneAboveTop = 1 << b;

  const int dWidth = p.sImgWidth[s], lWidth = p.sLowWidth[s];
  SplitPlanes(stageImage, dWidth, p.sImgHeight[s], endPlane, work->planesD);
  SplitPlanes(prediction, lWidth, p.sLowHeight[s], endPlane, work->planesL);
  const size_t dArea = static_cast<size_t>(dWidth) * static_cast<size_t>(p.sImgHeight[s]);
  const size_t lArea = static_cast<size_t>(lWidth) * static_cast<size_t>(p.sLowHeight[s]);

#pragma omp parallel if (int64_t{rw} * rh * 3 > kNrParallelSamples)
  {
    // Each thread's row buffers: levels, σ and the filtered samples of each plane.
    std::vector<int> levels(static_cast<size_t>(rw));
    std::vector<int32_t> sigma(static_cast<size_t>(rw));
    std::vector<int16_t> filtered(static_cast<size_t>(rw) * 3);
#pragma omp for schedule(static)
    for (int y = 0; y < rh; ++y) {
      int16_t* out = result + static_cast<ptrdiff_t>(y) * rw * 3;
      const ptrdiff_t dAt = static_cast<ptrdiff_t>(y + offD) * dWidth + offD;
      const ptrdiff_t lAt = static_cast<ptrdiff_t>(y + offL) * lWidth + offL;
      // Level of every pixel of the row, from the Y plane of D, kept inside the σ tables.
      const int16_t* dY = work->planesD.data() + dAt;
      for (int x = 0; x < rw; ++x) {
        const int16_t* dc = dY + x;
        const int s8 = dc[-dWidth - 1] + dc[-dWidth] + dc[-dWidth + 1] + dc[-1] + dc[1] + dc[dWidth - 1] + dc[dWidth] +
                       dc[dWidth + 1];
        int lv = (((s8 >> 3) * 7) + dc[0]) >> 3;
        if (lv < 0) lv = oneAboveTop - lv;
        levels[static_cast<size_t>(x)] = Clamp(lv, 0, maxLevel);
      }
      for (int c = firstPlane; c < endPlane; ++c) {
        const int16_t* table = tables[c].data();
        for (int x = 0; x < rw; ++x) sigma[static_cast<size_t>(x)] = table[levels[static_cast<size_t>(x)]];
        NrRowJob job;
        job.d = work->planesD.data() + dArea * static_cast<size_t>(c) + dAt;
        job.l = work->planesL.data() + lArea * static_cast<size_t>(c) + lAt;
        job.dStride = dWidth;
        job.lStride = lWidth;
        job.sigma = sigma.data();
        job.out = filtered.data() + static_cast<size_t>(rw) * static_cast<size_t>(c);
        job.width = rw;
        job.e = e, job.lo = lo, job.hi = hi, job.wC = wC, job.wN = wN, job.wF = wF, job.sh = sh;
        job.last = last;
        job.plane = planes[c];
        FilterPlaneRow(job);
      }
      // Stage 0 filters Y only; its chroma samples are 0.
      const int16_t* y0 = filtered.data();
      const int16_t* cb = filtered.data() + rw;
      const int16_t* cr = filtered.data() + 2 * static_cast<size_t>(rw);
      if (endPlane == 1) {
        for (int x = 0; x < rw; ++x) out[3 * x] = y0[x], out[3 * x + 1] = 0, out[3 * x + 2] = 0;
      } else {
        for (int x = 0; x < rw; ++x) out[3 * x] = y0[x], out[3 * x + 1] = cb[x], out[3 * x + 2] = cr[x];
      }
    }
  }
  return knownMode;
}

}  // namespace nostrid
