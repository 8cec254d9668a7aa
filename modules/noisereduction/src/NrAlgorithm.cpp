// The noise-reduction pipeline: range check, padding, the low-pass pyramid, up-sampling and the
// stage loop. The per-stage filter is in NrdVarn.cpp. Threads: see NrAlgorithm.h.
#include "NrAlgorithm.h"

#include <algorithm>
#include <new>

#include "ipcommon/Plimmet.h"

namespace nostrid {

using qelmodule::AddErrorLog;
using qelmodule::kLogError;

// Reuses the current array when it already holds at least count samples: only count_ changes and
// capacity_ keeps the larger size. For example, Create(1200) then Create(300) keeps the
// 1200-sample allocation. A count of 0, a larger count or no array releases the old array and
// allocates a new one.
bool NrArray::Create(uint64_t count) {
  if (array_ != nullptr && count != 0 && count <= capacity_) {
    count_ = count;
    return true;
  }
  Reset();
  void* created = nullptr;
  // On any failure the fields are reset, so data_ is null and the next Create allocates afresh.
  if (FAILED(QelCreateArray(IID_IQelArrayShort, &created)) || created == nullptr) return false;
  array_ = static_cast<IQelArray<short>*>(created);
  if (FAILED(array_->Allocate(count)) || array_->GetPointer() == nullptr) {
    Reset();
    return false;
  }
  data_ = array_->GetPointer();
  count_ = capacity_ = count;
  return true;
}

// Drops this object's reference to the array and zeroes the sizes, so a later Create always
// allocates.
void NrArray::Reset() {
  if (array_ != nullptr) array_->Release();
  array_ = nullptr;
  data_ = nullptr;
  count_ = capacity_ = 0;
}

namespace {

bool OutOfRange(int value, int lo, int hi) { return value < lo || value > hi; }

// Logs the name of the first field found out of range and returns false, so a check can end with
// return Fail(...).
bool Fail(NrWork* work, const char* name) {
  AddErrorLog(work, kLogError, "IsValidParam: Error input param value ranger (max,min).. #%s#", name);
  return false;
}

// The per-stage scalar families of step 4, Y, Cb, Cr each.
struct Family {
  // One name per plane (Y, Cb, Cr) in the same order as fields, so a failure logs that plane's own
  // name.
  const char* names[3];
  int16_t (NrVarnParam::*fields[3])[kNrStages];
  int lo, hi;
};

// The table order is the order CheckStage checks the families in, so it decides which name is
// logged when several fields are out of range.
const Family kFamilies[] = {
    {{"sVarThY", "sVarThCb", "sVarThCr"},
     {&NrVarnParam::sVarThY, &NrVarnParam::sVarThCb, &NrVarnParam::sVarThCr},
     0,
     255},
    {{"sVarSlopeY", "sVarSlopeCb", "sVarSlopeCr"},
     {&NrVarnParam::sVarSlopeY, &NrVarnParam::sVarSlopeCb, &NrVarnParam::sVarSlopeCr},
     0,
     63},
    {{"sCoefMaxY", "sCoefMaxCb", "sCoefMaxCr"},
     {&NrVarnParam::sCoefMaxY, &NrVarnParam::sCoefMaxCb, &NrVarnParam::sCoefMaxCr},
     0,
     255},
    {{"sCoefMinY", "sCoefMinCb", "sCoefMinCr"},
     {&NrVarnParam::sCoefMinY, &NrVarnParam::sCoefMinCb, &NrVarnParam::sCoefMinCr},
     0,
     255},
    {{"sSmtThY", "sSmtThCb", "sSmtThCr"},
     {&NrVarnParam::sSmtThY, &NrVarnParam::sSmtThCb, &NrVarnParam::sSmtThCr},
     0,
     255},
    {{"sSmtSlopeY", "sSmtSlopeCb", "sSmtSlopeCr"},
     {&NrVarnParam::sSmtSlopeY, &NrVarnParam::sSmtSlopeCb, &NrVarnParam::sSmtSlopeCr},
     0,
     63},
    {{"sCrGainMinY", "sCrGainMinCb", "sCrGainMinCr"},
     {&NrVarnParam::sCrGainMinY, &NrVarnParam::sCrGainMinCb, &NrVarnParam::sCrGainMinCr},
     0,
     255},
    {{"sCrThY", "sCrThCb", "sCrThCr"}, {&NrVarnParam::sCrThY, &NrVarnParam::sCrThCb, &NrVarnParam::sCrThCr}, 0, 1023},
    {{"sOrGainY", "sOrGainCb", "sOrGainCr"},
     {&NrVarnParam::sOrGainY, &NrVarnParam::sOrGainCb, &NrVarnParam::sOrGainCr},
     0,
     255},
    {{"sNrGainY", "sNrGainCb", "sNrGainCr"},
     {&NrVarnParam::sNrGainY, &NrVarnParam::sNrGainCb, &NrVarnParam::sNrGainCr},
     0,
     255},
};

// Checks only stage s, in a fixed order that decides which name is logged, and stops at the first
// value outside its inclusive range. cAdpcMode has no stage index, so it is checked again for
// every stage.
bool CheckStage(NrWork* work, const NrVarnParam& p, int s) {
  const int16_t(*models[3])[kNrKnots] = {p.sNrMdlY, p.sNrMdlCb, p.sNrMdlCr};
  const char* modelNames[3] = {"sNrMdlY", "sNrMdlCb", "sNrMdlCr"};
  // Knots form the outer loop, so for one knot index Y is checked before Cb and Cr, and the logged
  // name is the plane of the lowest failing knot.
  for (int i = 0; i < kNrKnots; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (OutOfRange(models[c][s][i], 0, 255)) return Fail(work, modelNames[c]);
    }
  }
  const int16_t* gains[3] = {p.sNrLvlGainY, p.sNrLvlGainCb, p.sNrLvlGainCr};
  const char* gainNames[3] = {"sNrLvlGainY", "sNrLvlGainCb", "sNrLvlGainCr"};
  for (int c = 0; c < 3; ++c) {
    if (OutOfRange(gains[c][s], 0, 63)) return Fail(work, gainNames[c]);
  }
  const int8_t* flags[6] = {p.cSmtFlgY, p.cSmtFlgCb, p.cSmtFlgCr, p.cOriFlgY, p.cOriFlgCb, p.cOriFlgCr};
  const char* flagNames[6] = {"cSmtFlgY", "cSmtFlgCb", "cSmtFlgCr", "cOriFlgY", "cOriFlgCb", "cOriFlgCr"};
  for (int f = 0; f < 6; ++f) {
    if (OutOfRange(flags[f][s], 0, 1)) return Fail(work, flagNames[f]);
  }
  for (const Family& family : kFamilies) {
    for (int c = 0; c < 3; ++c) {
      if (OutOfRange((p.*family.fields[c])[s], family.lo, family.hi)) return Fail(work, family.names[c]);
    }
  }
  // Only 3 and 5 are accepted; Lpf1Down also rejects any other size.
  if (p.cKerSize[s] != 3 && p.cKerSize[s] != 5) return Fail(work, "cKerSize");
  const int8_t* smooth[3] = {p.cCsFlgY, p.cCsFlgCb, p.cCsFlgCr};
  const char* smoothNames[3] = {"cCsFlgY", "cCsFlgCb", "cCsFlgCr"};
  for (int c = 0; c < 3; ++c) {
    if (OutOfRange(smooth[c][s], 0, 1)) return Fail(work, smoothNames[c]);
  }
  if (OutOfRange(p.cAdpcMode, 0, 2)) return Fail(work, "cAdpcMode");
  for (int i = 0; i < kNrWeights; ++i) {
    if (OutOfRange(p.cCffy[s][i], 0, 36)) return Fail(work, "cCffy");
    if (OutOfRange(p.cCffc[s][i], 0, 36)) return Fail(work, "cCffc");
  }
  return true;
}

// Pixels the kernel reaches on each side of its centre: 1 for size 3, 2 for size 5.
int KernelBorder(int8_t kernel) { return (kernel - 1) / 2; }

int16_t Low16(int value) { return static_cast<int16_t>(value); }

// The bilinear 2x up-sampling of a three-plane image of w x h into (2w - 1) x (2h - 1).
void Upsample(int16_t* dst, const int16_t* src, int w, int h) {
  const int dw = 2 * w - 1;
#pragma omp parallel for schedule(static) if (int64_t{dw} * h * 3 > kNrParallelSamples)
  // Even output rows and columns copy source samples; between them go rounded averages of two
  // neighbours, and of four at the centres. For example, a = 10 and b = 13 give (10 + 13 + 1) >> 1
  // = 12; with d = 20 and e = 21 the centre is (10 + 13 + 20 + 21 + 2) >> 2 = 16. The last source
  // row and column add no odd output, giving 2w - 1 by 2h - 1.
  for (int y = 0; y < h; ++y) {
    const int16_t* row = src + static_cast<size_t>(y) * w * 3;
    const int16_t* next = y + 1 < h ? row + static_cast<size_t>(w) * 3 : nullptr;
    int16_t* even = dst + static_cast<size_t>(2 * y) * dw * 3;
    int16_t* odd = next != nullptr ? even + static_cast<size_t>(dw) * 3 : nullptr;
    for (int x = 0; x < w; ++x) {
      const bool right = x + 1 < w;
      for (int c = 0; c < 3; ++c) {
        const int a = row[x * 3 + c];
        const int b = right ? row[(x + 1) * 3 + c] : 0;
        even[2 * x * 3 + c] = Low16(a);
        if (right) even[(2 * x + 1) * 3 + c] = Low16((a + b + 1) >> 1);
        if (odd != nullptr) {
          const int d = next[x * 3 + c];
          odd[2 * x * 3 + c] = Low16((a + d + 1) >> 1);
          if (right) {
            const int e = next[(x + 1) * 3 + c];
            odd[(2 * x + 1) * 3 + c] = Low16((a + b + d + e + 2) >> 2);
          }
        }
      }
    }
  }
}

bool IsLastStage(const NrVarnParam& param, int stage) { return stage == param.cStageNum - 1; }

}  // namespace

// margin sums each stage's kernel border shifted left by the stage index. For example, three
// stages with kernels 5, 3, 5 give margin = 2 + (1 << 1) + (2 << 2) = 12. cStageNum must be at
// least 1, because the mask shifts by n - 1.
NrPadding PaddingFor(const NrVarnParam& param, uint64_t width, uint64_t height) {
  NrPadding pad{};
  const int n = param.cStageNum;
  for (int s = 0; s < n; ++s) pad.margin += KernelBorder(param.cKerSize[s]) << s;
  const uint64_t mask = (uint64_t{1} << (n - 1)) - 1;
  // Rounds side - 1 up to a multiple of 2^(n - 1) and adds margin on the far side as well. With n
  // = 3 the mask is 3: width 10 gives low = 1, right = 3 - 1 + 12 + 1 = 15 and a padded width of
  // 37; width 9 gives low = 0, right = 12 and a padded width of 33.
  const auto extra = [&](uint64_t side) -> int {
    const uint64_t low = (side - 1) & mask;
    return low != 0 ? static_cast<int>(mask - low) + pad.margin + 1 : pad.margin;
  };
  pad.right = extra(width);
  pad.bottom = extra(height);
  pad.paddedWidth = pad.margin + width + pad.right;
  pad.paddedHeight = pad.margin + height + pad.bottom;
  return pad;
}

bool IsValidParam(NrWork* work, const NrVarnParam* param) {
  if (param == nullptr) return false;
  // A stage count outside 1 to kNrMaxStageNum is refused before any per-stage field is read.
  if (param->cStageNum < 1 || param->cStageNum > kNrMaxStageNum) return Fail(work, "cStageNum");
  for (int s = 0; s < param->cStageNum; ++s) {
    if (!CheckStage(work, *param, s)) return false;
  }
  return true;
}

bool NoiseReductionVarn(NrWork* work, const NrImage* in, NrVarnParam* param, NrImage* out) {
  if (work == nullptr) return false;  // no context, nowhere to log
  if (in == nullptr) {
    AddErrorLog(work, kLogError, "NoiseReductionVarn: Input image is NULL");
    return false;
  }
  if (out == nullptr) {
    AddErrorLog(work, kLogError, "NoiseReductionVarn: Output image memory has to be allocated.");
    return false;
  }
  if (param == nullptr || !IsValidParam(work, param)) {
    AddErrorLog(work, kLogError, "NoiseReductionVarn: NrVarnParam is NULL or invalid.");
    return false;
  }
  // Only the BGR color type is refused here; every other type goes on.
  if (in->colorType == kNrColorBgr) {
    AddErrorLog(work, kLogError, "NoiseReductionVarn: Error input image color type..");
    return false;
  }
  // The level sizes are 16-bit: an image whose padded size they cannot hold is refused before
  // anything is allocated or read.
  const NrPadding pad = PaddingFor(*param, in->width, in->height);
  if (in->width < 1 || in->height < 1 || pad.paddedWidth > kNrMaxPaddedSide || pad.paddedHeight > kNrMaxPaddedSide) {
    AddErrorLog(work, kLogError, "NoiseReductionVarn: Input image size is invalid. (%u,%u)", in->width, in->height);
    return false;
  }
  // Header fields are copied before any work, so a later failure leaves them set. Width and height
  // are written only after a successful crop.
  out->channels = in->channels;
  out->effectiveBits = in->effectiveBits;
  out->format = in->format;
  out->colorType = in->colorType;
  out->reserved0 = in->reserved0;
  out->reserved1 = in->reserved1;

  const int n = param->cStageNum;
  const int W = static_cast<int>(in->width), H = static_cast<int>(in->height);
  uint32_t PW = static_cast<uint32_t>(pad.paddedWidth), PH = static_cast<uint32_t>(pad.paddedHeight);
  const uint64_t count = uint64_t{PW} * PH * 3;
  // The padded input and the full-size result live in the work context and are reused across calls
  // through NrArray::Create.
  NrArray& P = work->arrPadded;
  NrArray& Q = work->arrResult;
  try {
    if (!P.Create(count) || !Q.Create(count)) return false;
    if (!CpyBndry(work, P.Data(), in->data, pad.margin, pad.right, pad.margin, pad.bottom, W, H)) {
      AddErrorLog(work, kLogError, "NoiseReductionVarn: Noise reduction result false.");
      return false;
    }
    // Each halving stage needs at most a quarter of the previous level's samples. For example, PW
    // = PH = 37 with kernels 5, 3, 5 gives count 4107, then e = 1026, then 256. The levels are 17
    // x 17 (867 samples), 8 x 8 (192) and, since the last stage only trims, 4 x 4 (48).
    uint64_t e = count;
    if (n > 1) {
      e >>= 2;
      if (!work->arrDown1.Create(e) || !work->arrRes1.Create(e)) return false;
      param->pDownImg[1] = work->arrDown1.Data();
      param->pResImg[1] = work->arrRes1.Data();
    }
    if (n > 2) {
      e >>= 2;
      if (!work->arrDown2.Create(e) || !work->arrRes2.Create(e)) return false;
      param->pDownImg[2] = work->arrDown2.Data();
      param->pResImg[2] = work->arrRes2.Data();
    }
    // The coarsest level, index n, gets the last size e. The last stage does not halve, so its
    // level is smaller than the level e was sized for, or than count when n is 1.
    if (!work->arrDownLast.Create(e) || !work->arrResLast.Create(e)) return false;
    param->pDownImg[n] = work->arrDownLast.Data();
    param->pResImg[n] = work->arrResLast.Data();
  } catch (const std::bad_alloc&) {
    AddErrorLog(work, kLogError, "NoiseReductionVarn: Error create new memory.");
    return false;
  }
  // effectiveBits is clamped to 127 to fit int8_t; RunNryVarn then refuses anything outside
  // kNrMinBits to kNrMaxBits.
  const int8_t bits = static_cast<int8_t>(std::min<uint32_t>(in->effectiveBits, 127));
  // RunNryVarn overwrites PW and PH with the level-0 result size, which Crop then uses as the
  // source row stride.
  if (!RunNryVarn(work, Q.Data(), P.Data(), param, &PW, &PH, bits)) {
    AddErrorLog(work, kLogError, "NoiseReductionVarn: Noise reduction result false.");
    return false;
  }
  if (!Crop(work, out->data, Q.Data(), static_cast<int>(PW), static_cast<int>(PH), W, H)) return false;
  out->width = in->width;
  out->height = in->height;
  return true;
}

bool RunNryVarn(NrWork* work, int16_t* result, int16_t* padded, NrVarnParam* param, uint32_t* width, uint32_t* height,
                int8_t bits) {
  if (work == nullptr) return false;
  if (padded == nullptr || param == nullptr || result == nullptr || width == nullptr || height == nullptr) {
    AddErrorLog(work, kLogError, "RunNryVarn: One of params is NULL.");
    return false;
  }
  if (bits < kNrMinBits || bits > kNrMaxBits) {
    AddErrorLog(work, kLogError, "RunNryVarn: Effective bit number is invalid. (%d)", bits);
    return false;
  }
  const int n = param->cStageNum;
  // Level 0 is the padded image. Called from NoiseReductionVarn, its size fits int16_t because
  // larger padded sides were refused there.
  param->sImgWidth[0] = static_cast<int16_t>(*width);
  param->sImgHeight[0] = static_cast<int16_t>(*height);
  param->sMargin[0] = 0;
  param->pDownImg[0] = padded;
  param->pResImg[0] = result;
  // Down pass: stage s filters level s into level s + 1 and records that level's size, so levels 1
  // to n exist before the up pass starts.
  for (int s = 0; s < n; ++s) {
    if (!Lpf1Down(work, param->pDownImg[s + 1], param->pDownImg[s], s, param)) {
      AddErrorLog(work, kLogError, "RunNryVarn: Low pass filter 1 & down sampling result false.");
      return false;
    }
  }
  // The coarsest level, unchanged, is the starting result for the up pass.
  std::copy_n(param->pDownImg[n], static_cast<size_t>(param->sImgWidth[n]) * param->sImgHeight[n] * 3,
              param->pResImg[n]);
  param->sResWidth[n] = param->sImgWidth[n];
  param->sResHeight[n] = param->sImgHeight[n];

  const uint64_t count = uint64_t{*width} * *height * 3;
  // Up pass from the coarsest stage down to 0. Each stage builds its prediction from the coarser
  // level, filters its own detail into pResImg[s], then adds the up-sampled coarser result. The
  // order matters because UpLpf2 sets the sizes that UpLpf2Add reads.
  for (int s = n - 1; s >= 0; --s) {
    NrArray& low = work->arrLow[s];
    NrArray& upTmp = work->arrUpTmp[s];
    // Scratch size for stage s: the full count at 0; otherwise count rounded down to a multiple of
    // 2^n, then halved s times. For example, count 4107 and n = 3 give 4107, 2052 and 1026 for
    // stages 0, 1 and 2.
    const uint64_t elements = s == 0 ? count : (count >> n) << (n - s);
    try {
      if (!low.Create(elements) || !upTmp.Create(elements)) return false;
    } catch (const std::bad_alloc&) {
      AddErrorLog(work, kLogError, "RunNryVarn: Error create new memory.");
      return false;
    }
    param->pLowImg[s] = low.Data();
    param->pUpTmpImg[s] = upTmp.Data();
    bool ok = UpLpf2(work, param->pLowImg[s], param->pDownImg[s + 1], s, param);
    if (!ok) AddErrorLog(work, kLogError, "RunNryVarn: Low pass filter 2 & up result false.");
    if (ok) {
      ok = NrdVarn(work, param->pResImg[s], param->pDownImg[s], param->pLowImg[s], bits, static_cast<int8_t>(s), param);
      if (!ok) AddErrorLog(work, kLogError, "RunNryVarn: NrdVarn result false.");
    }
    if (ok) {
      ok = UpLpf2Add(work, param->pResImg[s], param->pUpTmpImg[s], param->pResImg[s + 1], bits, static_cast<int8_t>(s),
                     param);
      if (!ok) AddErrorLog(work, kLogError, "RunNryVarn: UpLpf2Add result false.");
    }
    // The pointers are cleared on success and failure alike, so param holds no pointer into
    // per-stage scratch once the stage ends.
    param->pLowImg[s] = nullptr;
    param->pUpTmpImg[s] = nullptr;
    if (!ok) return false;
  }
  *width = static_cast<uint32_t>(param->sResWidth[0]);
  *height = static_cast<uint32_t>(param->sResHeight[0]);
  return true;
}

bool Lpf1Down(NrWork* work, int16_t* dst, int16_t* src, int stage, NrVarnParam* param) {
  if (src == nullptr || dst == nullptr || param == nullptr) {
    AddErrorLog(work, kLogError, "Lpf1Down: One of params is NULL.");
    return false;
  }
  if (stage < 0 || stage > 6) {
    AddErrorLog(work, kLogError, "Lpf1Down: input stage is invalid. (%d)", stage);
    return false;
  }
  const int k = param->cKerSize[stage];
  // An unsupported kernel size returns false without a log entry.
  if (k != 3 && k != 5) return false;
  // r is the total shrink, twice the kernel border: 2 for size 3, 4 for size 5.
  const int r = k == 3 ? 2 : 4;
  const int w = param->sImgWidth[stage], h = param->sImgHeight[stage];
  const bool last = IsLastStage(*param, stage);
  // Stages other than the last take every second pixel; the last keeps step 1 and only trims r.
  // For example, w = 37 with k = 5 gives (37 - 4 + 1) >> 1 = 17, and a last stage with w = 8 and k
  // = 5 gives 4.
  const int step = last ? 1 : 2;
  const int16_t ow = last ? Low16(w - r) : Low16((w - r + 1) >> 1);
  const int16_t oh = last ? Low16(h - r) : Low16((h - r + 1) >> 1);
  param->sImgWidth[stage + 1] = ow;
  param->sImgHeight[stage + 1] = oh;
  int cf[3][kNrWeights];
  for (int i = 0; i < kNrWeights; ++i) {
    cf[0][i] = param->cCffy[stage][i];
    cf[1][i] = cf[2][i] = param->cCffc[stage][i];
  }
  // half is the kernel border, so a window centred at step * i + half stays inside the source
  // level.
  const int half = r / 2;
  const ptrdiff_t rowStride = static_cast<ptrdiff_t>(w) * 3;
#pragma omp parallel for schedule(static) if (int64_t{ow} * oh * 3 > kNrParallelSamples)
  for (int j = 0; j < oh; ++j) {
    const int16_t* centreRow = src + (static_cast<ptrdiff_t>(step) * j + half) * rowStride;
    int16_t* out = dst + static_cast<ptrdiff_t>(j) * ow * 3;
    for (int i = 0; i < ow; ++i) {
      const int16_t* p = centreRow + (static_cast<ptrdiff_t>(step) * i + half) * 3;
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](int dy, int dx) -> int { return p[dy * rowStride + dx * 3 + c]; };
        const int* w6 = cf[c];
        int sum;
        // The size-3 kernel weighs the centre, the four edge neighbours and the four corners, then
        // divides by 16 with rounding. Weights 4, 2, 1 add up to 4 + 4 * 2 + 4 * 1 = 16, a gain of
        // one.
        if (k == 3) {
          sum = w6[0] * at(0, 0) + w6[1] * (at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1)) +
                w6[2] * (at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1));
          sum = (sum + 8) >> 4;
        } else {
          // The size-5 kernel adds the rings at distance two, with eight pixels sharing w6[4], and
          // divides by 256 with rounding.
          sum =
              w6[0] * at(0, 0) + w6[1] * (at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1)) +
              w6[2] * (at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1)) +
              w6[3] * (at(-2, 0) + at(2, 0) + at(0, -2) + at(0, 2)) +
              w6[4] * (at(-1, -2) + at(-1, 2) + at(1, -2) + at(1, 2) + at(-2, -1) + at(-2, 1) + at(2, -1) + at(2, 1)) +
              w6[5] * (at(-2, -2) + at(-2, 2) + at(2, -2) + at(2, 2));
          sum = (sum + 128) >> 8;
        }
        out[i * 3 + c] = Low16(sum);
      }
    }
  }
  // The margin grows by this stage's border shifted by the stage index, the same term PaddingFor
  // sums.
  param->sMargin[stage + 1] =
      static_cast<uint16_t>(param->sMargin[stage] + (KernelBorder(static_cast<int8_t>(k)) << stage));
  return true;
}

bool UpLpf2(NrWork* work, int16_t* dst, int16_t* src, int stage, NrVarnParam* param) {
  if (src == nullptr || param == nullptr || dst == nullptr) {
    AddErrorLog(work, kLogError, "UpLpf2: One of params is NULL.");
    return false;
  }
  if (stage < 0 || stage > 6) {
    AddErrorLog(work, kLogError, "UpLpf2: input stage is invalid. (%d)", stage);
    return false;
  }
  const int w = param->sImgWidth[stage + 1], h = param->sImgHeight[stage + 1];
  // On the last stage the level keeps its size, so it is copied and the result size carries over
  // unchanged.
  if (IsLastStage(*param, stage)) {
    std::copy_n(src, static_cast<size_t>(w) * h * 3, dst);
    param->sLowWidth[stage] = Low16(w);
    param->sLowHeight[stage] = Low16(h);
    param->sResWidth[stage] = param->sResWidth[stage + 1];
    param->sResHeight[stage] = param->sResHeight[stage + 1];
    return true;
  }
  Upsample(dst, src, w, h);
  param->sLowWidth[stage] = Low16(2 * w - 1);
  param->sLowHeight[stage] = Low16(2 * h - 1);
  // Reads sResWidth[stage + 1], which is set before the up pass for level n and otherwise by this
  // function in the previous iteration.
  param->sResWidth[stage] = Low16(2 * param->sResWidth[stage + 1] - 1);
  param->sResHeight[stage] = Low16(2 * param->sResHeight[stage + 1] - 1);
  return true;
}

bool UpLpf2Add(NrWork* work, int16_t* result, int16_t* scratch, int16_t* coarser, int8_t bits, int8_t stage,
               NrVarnParam* param) {
  if (result == nullptr || param == nullptr || scratch == nullptr || coarser == nullptr) {
    AddErrorLog(work, kLogError, "UpLpf2Add: One of params is NULL.");
    return false;
  }
  if (bits < kNrMinBits || bits > kNrMaxBits) {
    AddErrorLog(work, kLogError, "UpLpf2Add: input bit is invalid. (%d)", bits);
    return false;
  }
  if (stage < 0 || stage > 6) {
    AddErrorLog(work, kLogError, "UpLpf2Add: input stage is invalid. (%d)", stage);
    return false;
  }
  // Scratch receives the coarser result at this stage's result size: copied on the last stage,
  // otherwise up-sampled to (2cw - 1) x (2ch - 1), which is the size UpLpf2 set for
  // sResWidth[stage].
  const int cw = param->sResWidth[stage + 1], ch = param->sResHeight[stage + 1];
  if (IsLastStage(*param, stage)) {
    std::copy_n(coarser, static_cast<size_t>(cw) * ch * 3, scratch);
  } else {
    Upsample(scratch, coarser, cw, ch);
  }
  // Y is clamped to the unsigned range of bits bits, and Cb and Cr to the signed range. With bits
  // = 10 that is 0 to 1023 and -512 to 511.
  const int yMax = (1 << bits) - 1, cMin = -(1 << (bits - 1)), cMax = (1 << (bits - 1)) - 1;
  const int rw = param->sResWidth[stage], rh = param->sResHeight[stage];
#pragma omp parallel for schedule(static) if (int64_t{rw} * rh * 3 > kNrParallelSamples)
  for (int y = 0; y < rh; ++y) {
    int16_t* row = result + static_cast<ptrdiff_t>(y) * rw * 3;
    const int16_t* add = scratch + static_cast<ptrdiff_t>(y) * rw * 3;
    for (int x = 0; x < rw; ++x) {
      row[3 * x] = Low16(std::clamp(row[3 * x] + add[3 * x], 0, yMax));
      row[3 * x + 1] = Low16(std::clamp(row[3 * x + 1] + add[3 * x + 1], cMin, cMax));
      row[3 * x + 2] = Low16(std::clamp(row[3 * x + 2] + add[3 * x + 2], cMin, cMax));
    }
  }
  return true;
}

bool CpyBndry(NrWork* work, int16_t* dst, const int16_t* src, int left, int right, int top, int bottom, int width,
              int height) {
  if (src == nullptr || dst == nullptr) {
    AddErrorLog(work, kLogError, "CpyBndry: One of params is NULL.");
    return false;
  }
  if (width < 1 || height < 1) {
    AddErrorLog(work, kLogError, "CpyBndry: input size is invalid. (%d,%d)", width, height);
    return false;
  }
  // Padding repeats edge samples: rows above and below copy the first and last source rows, and
  // columns left and right copy each row's first and last pixel. For example, top = 2 maps output
  // rows 0, 1 and 2 all to source row 0.
  const int dw = left + width + right;
  const int dh = top + height + bottom;
#pragma omp parallel for schedule(static) if (int64_t{dw} * dh * 3 > kNrParallelSamples)
  for (int y = 0; y < dh; ++y) {
    const int sy = std::clamp(y - top, 0, height - 1);
    const int16_t* s = src + static_cast<ptrdiff_t>(sy) * width * 3;
    int16_t* d = dst + static_cast<ptrdiff_t>(y) * dw * 3;
    for (int x = 0; x < left; ++x) std::copy_n(s, 3, d + 3 * x);
    std::copy_n(s, static_cast<size_t>(width) * 3, d + 3 * left);
    for (int x = 0; x < right; ++x) std::copy_n(s + 3 * (width - 1), 3, d + 3 * (left + width + x));
  }
  return true;
}

bool Crop(NrWork* work, int16_t* dst, const int16_t* src, int srcWidth, int srcHeight, int width, int height) {
  if (src == nullptr || dst == nullptr) {
    AddErrorLog(work, kLogError, "Crop: One of params is NULL.");
    return false;
  }
  // The source must be at least as wide and as tall as the output.
  if (srcHeight < height || srcWidth < width) {
    AddErrorLog(work, kLogError, "Crop: input size is invalid. (%d,%d)", width, height);
    return false;
  }
#pragma omp parallel for schedule(static) if (int64_t{width} * height * 3 > kNrParallelSamples)
  // Only the row stride differs between the two images: srcWidth pixels in, width pixels out.
  for (int y = 0; y < height; ++y) {
    std::copy_n(src + static_cast<ptrdiff_t>(y) * srcWidth * 3, static_cast<size_t>(width) * 3,
                dst + static_cast<ptrdiff_t>(y) * width * 3);
  }
  return true;
}

}  // namespace nostrid
