// The Bayer developers' common part: start checks, the order of the steps, dumps and the
// factory.
#include "RawDevelopVarnBase.h"

#include <new>

namespace keddrin {
namespace {

// The dumps written right after a step: key, file, columns.
void DumpPlanes(const DebugSwitches& switches, int step, DevelopRun& run) {
  // Most dumps cover the output area's samples; the green-gap and edge-gamma dumps cover the whole
  // frame.
  const uint64_t a = run.AreaSamples();
  const auto u16 = [](const Plane<uint16_t>& p) {
    return DumpColumn([d = p.data()](uint64_t i) { return uint32_t{d[i]}; });
  };
  const auto s16 = [](const Plane<short>& p) {
    // Sign-extended before the unsigned cast, so -1 dumps as 4294967295.
    return DumpColumn([d = p.data()](uint64_t i) { return static_cast<uint32_t>(static_cast<int32_t>(d[i])); });
  };
  const auto s32 = [](const Plane<int32_t>& p) {
    return DumpColumn([d = p.data()](uint64_t i) { return static_cast<uint32_t>(d[i]); });
  };
  const auto u32 = [](const Plane<uint32_t>& p) { return DumpColumn([d = p.data()](uint64_t i) { return d[i]; }); };
  // Cases follow DevelopSteps' step numbers; steps 1, 2 and 13 dump nothing here.
  switch (step) {
    case 3:
      if (switches.On("OutputGGapCorrect")) switches.Dump("GGap.txt", run.FrameSamples(), {u16(run.greenGap)});
      break;
    case 4:
      if (switches.On("OutputLPF")) {
        switches.Dump("LPF.txt", a, {s16(run.colour[0]), s16(run.colour[1]), s16(run.colour[2]), s16(run.colour[3])});
      }
      break;
    case 5:
      if (switches.On("OutputColorMatrix")) {
        switches.Dump("ColorMatrix.txt", a,
                      {s16(run.colour[0]), s16(run.colour[1]), s16(run.colour[2]), s16(run.colour[3])});
      }
      break;
    case 6:
      // Plane 2 is no longer dumped here because it was reset after step 5.
      if (switches.On("OutputGamma"))
        switches.Dump("Gamma.txt", a, {s16(run.colour[0]), s16(run.colour[1]), s16(run.colour[3])});
      break;
    case 7:
      if (switches.On("OutputEdgeGamma")) switches.Dump("EdgeGamma.txt", run.FrameSamples(), {u16(run.edgeGamma)});
      break;
    case 8:
      if (switches.On("OutputEdgeBPF")) switches.Dump("EdgeBPF.txt", a, {s32(run.edgeBandPass)});
      break;
    case 9:
      if (switches.On("OutputEdgeCoring")) switches.Dump("EdgeCoring.txt", a, {s32(run.edgeCoring)});
      break;
    case 10:
      if (switches.On("OutputRGBCvtYCrCb"))
        switches.Dump("RGBCvtYCrCb.txt", a, {u32(run.luma), s16(run.cr), s16(run.cb)});
      break;
    case 11:
      if (switches.On("Output8AxisCorrect"))
        switches.Dump("8AxisCorrect.txt", a, {u32(run.luma), s16(run.cr), s16(run.cb)});
      break;
    case 12:
      if (switches.On("OutputChrom")) switches.Dump("Chrom.txt", a, {u32(run.luma), s16(run.cr), s16(run.cb)});
      break;
    default:
      break;
  }
}

}  // namespace

CQelRawDevelopVarnBase::CQelRawDevelopVarnBase() = default;

CQelRawDevelopVarnBase::~CQelRawDevelopVarnBase() = default;

HRESULT CQelRawDevelopVarnBase::Develop(IQelImage** out) {
  // BeginRun and EndRun bracket every run, whatever PrepareRun or the steps return.
  return DevelopFramed(out, [&] {
    cache_.BeginRun();
    HRESULT hr = S_OK;
    {
      // The inner scope destroys run and its planes before cache_.EndRun is called.
      DevelopRun run;
      run.UseCache(&cache_);
      hr = PrepareRun(run);
      if (SUCCEEDED(hr)) hr = DevelopSteps(run, out);
    }
    cache_.EndRun();
    return hr;
  });
}

// Copies the developer's settings into run and checks the geometry; phase_ is written on every
// success, so tests see the last run's phase.
HRESULT CQelRawDevelopVarnBase::PrepareRun(DevelopRun& run) {
  if (param_ == nullptr || input_ == nullptr) return E_INVALIDARG;
  run.param = param_;
  run.input = input_;
  run.bits = bits_;
  run.mode = mode_;
  run.flag = flag_;
  HRESULT hr = param_->GetImageWidth(&run.width);
  if (FAILED(hr)) return hr;
  hr = param_->GetImageHeight(&run.height);
  if (FAILED(hr)) return hr;
  uint16_t validBits = 0;
  hr = param_->GetValidBitsPerPixel(&validBits);
  if (FAILED(hr)) return hr;
  // Only inputs with 14 valid bits are developed.
  if (validBits != 14) return E_FAIL;
  hr = param_->GetOutputArea(&run.area.x, &run.area.y, &run.area.width, &run.area.height);
  if (FAILED(hr)) return hr;
  // The input must be one channel of 16-bit samples.
  if (input_->GetChPerPel() != 1 || input_->GetBitPerCh() != 16) return E_FAIL;
  const uint64_t inputWidth = input_->GetWidth();
  const uint64_t inputHeight = input_->GetHeight();
  // Without a region the whole frame is used with phase 0, and the output area needs a margin of 4
  // on every side: for a frame 6000 wide, x 4 with width 5992 passes, x 3 fails.
  if (!regionSet_) {
    run.phase = 0;
    phase_ = 0;
    if (run.width == 0 || run.height == 0) return E_FAIL;
    // Compared with the input's total sample count, not row by row.
    if (run.FrameSamples() > inputWidth * inputHeight) return E_FAIL;
    const Rect& a = run.area;
    if (a.width == 0 || a.height == 0) return E_FAIL;
    if (a.x < kAreaMargin || a.y < kAreaMargin) return E_FAIL;
    if (uint64_t{a.x} + a.width + kAreaMargin > run.width || uint64_t{a.y} + a.height + kAreaMargin > run.height) {
      return E_FAIL;
    }
    return S_OK;
  }
  // The region's window: the region with a margin of 8 samples on every side, inside the input.
  const int64_t left = int64_t{run.area.x} + region_.x - kRegionMargin;
  const int64_t top = int64_t{run.area.y} + region_.y - kRegionMargin;
  const uint64_t windowWidth = uint64_t{region_.width} + 2 * kRegionMargin;
  const uint64_t windowHeight = uint64_t{region_.height} + 2 * kRegionMargin;
  if (region_.width == 0 || region_.height == 0) return E_FAIL;
  if (left < 0 || top < 0) return E_FAIL;
  if (static_cast<uint64_t>(left) + windowWidth > inputWidth ||
      static_cast<uint64_t>(top) + windowHeight > inputHeight) {
    return E_FAIL;
  }
  // The window sizes must fit run's 32-bit width and height.
  if (windowWidth > UINT32_MAX || windowHeight > UINT32_MAX) return E_FAIL;
  run.width = static_cast<uint32_t>(windowWidth);
  run.height = static_cast<uint32_t>(windowHeight);
  run.area = Rect{run.area.x + region_.x - kRegionMargin, run.area.y + region_.y - kRegionMargin, 0, 0};
  // run.area keeps the window's corner in the input until the copy; the copy sets the area.
  run.phase = static_cast<uint16_t>((left & 1) | ((top & 1) << 1));
  phase_ = run.phase;
  return S_OK;
}

HRESULT CQelRawDevelopVarnBase::DevelopSteps(DevelopRun& run, IQelImage** out) {
  HRESULT hr = S_OK;
  // After any failure every later step is skipped; dumps and progress follow only a successful
  // step, and a failing ReportProgress also stops the steps that follow.
  const auto step = [&](int number, auto&& body) {
    if (FAILED(hr)) return;
    hr = body();
    if (FAILED(hr)) return;
    DumpPlanes(switches_, number, run);
    hr = ReportProgress(static_cast<uint16_t>(number), kBayerSteps);
  };
  step(1, [&] { return regionSet_ ? CopyInputROI(run) : CopyInput(run); });
  step(2, [&] { return WhiteBalance(run); });
  step(3, [&] { return GGapCorrect(run); });
  // The resets free planes between steps; they also run after a failure, when every later step is
  // skipped anyway.
  run.raw.Reset();
  step(4, [&] { return InterpolateLPF(run); });
  step(5, [&] { return ColorMatrix(run); });
  // Plane 2 goes after step 5; the later steps shown read only planes 0, 1 and 3.
  run.colour[2].Reset();
  step(6, [&] { return Gamma(run); });
  step(7, [&] { return EdgeGamma(run); });
  step(8, [&] { return EdgeBandPass(run); });
  run.greenGap.Reset();
  run.edgeGamma.Reset();
  step(9, [&] { return EdgeCoring(run); });
  step(10, [&] { return RGBToYCrCb(run); });
  step(11, [&] { return EightAxisCorrect(run); });
  step(12, [&] { return Chroma(run); });
  run.edgeBandPass.Reset();
  run.edgeCoring.Reset();
  IQelImage* output = nullptr;
  step(13, [&] { return CreateOutput(run, &output); });
  // If step 13 made an image but its progress report failed, that image is released here.
  if (FAILED(hr)) {
    if (output != nullptr) output->Release();
    return hr;
  }
  *out = output;
  return S_OK;
}

// The base developer's step 2 does nothing.
HRESULT CQelRawDevelopVarnBase::WhiteBalance(DevelopRun&) { return S_OK; }

// Each new developer is handed out with one reference; std::bad_alloc becomes E_OUTOFMEMORY, and
// any other exception, including one thrown by CreateThreePlaneDevelop, becomes E_UNEXPECTED.
HRESULT CreateRawDevelop(uint16_t type, IQelRawDevelop** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  try {
    switch (type) {
      case kDeveloperBayer:
        *out = new CQelRawDevelopVarnBase();
        return S_OK;
      case kDeveloperShiftBayer:
        *out = new CQelShiftRawDevelopVarn();
        return S_OK;
      case kDeveloperWhiteBalanceBayer:
        *out = new CQelWhiteBalanceRawDevelopVarn();
        return S_OK;
      case kDeveloper3CCD:
      case kDeveloperWhiteBalance3CCD:
        return CreateThreePlaneDevelop(type, out);
      default:
        return E_INVALIDARG;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace keddrin
