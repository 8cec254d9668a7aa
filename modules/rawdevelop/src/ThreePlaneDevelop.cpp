// The three-plane developers' common part: start checks, the order of the eleven steps, the
// window copy with its profiling lines and the white balance.
#include "ThreePlaneDevelop.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

#include "DevelopParams.h"
#include "RawDevelopVarnBase.h"
#include "drallow/Drallow.h"

namespace keddrin {
namespace {

// Profiling counter ids: one for the whole window copy, one for its checks and allocation, and one
// for its row loop.
constexpr int32_t kCopyCounter = 2;
constexpr int32_t kSetUpCounter = 3;
constexpr int32_t kWindowCounter = 4;

void LogProfile(int32_t counter) {
  LogTraceV("Profile[%d]: Time=%lf[ms], Count=%" PRId64 "\n", counter, GetCycleTimeSpan(counter),
            GetCallCount(counter));
}

// Measures a block with one profiling counter and logs its line at the end of the block.
class ProfileScope {
 public:
  // Starts the counter on construction, and ends and logs it on destruction. An early return
  // inside the block therefore still closes its measurement. Copying is deleted so that each
  // counter is ended once per scope.
  explicit ProfileScope(int32_t counter) : counter_(counter) { CycleStart(counter_); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;
  ~ProfileScope() {
    CycleEnd(counter_);
    LogProfile(counter_);
  }

 private:
  int32_t counter_;
};

// One balanced sample: d = sample - offset; 0 below 1, else the gained (or plain) d capped at
// 16383.
inline uint16_t Balance(uint16_t sample, int64_t offset, int64_t gain, bool gained) {
  // Gain 128 is unity, and adding 64 rounds to nearest. Example: sample 300, offset 100, gain 160
  // gives d = 200 and (32000 + 64) >> 7 = 250. A sample equal to the offset gives 0.
  const int64_t d = int64_t{sample} - offset;
  if (d < 1) return 0;
  const int64_t v = gained ? (gain * d + 64) >> 7 : d;
  return static_cast<uint16_t>(std::min<int64_t>(v, kMaxSample));
}

}  // namespace

CQel3CCDRawDevelop::CQel3CCDRawDevelop() = default;

CQel3CCDRawDevelop::~CQel3CCDRawDevelop() = default;

HRESULT CQel3CCDRawDevelop::Develop(IQelImage** out) {
  // BeginRun and EndRun bracket one run. The run lives in an inner block, so it and its planes are
  // gone, with their arrays returned to cache_, before EndRun.
  return DevelopFramed(out, [&] {
    cache_.BeginRun();
    HRESULT hr = S_OK;
    {
      ThreePlaneRun run;
      run.UseCache(&cache_);
      hr = PrepareRun(run);
      if (SUCCEEDED(hr)) hr = DevelopSteps(run, out);
    }
    cache_.EndRun();
    return hr;
  });
}

HRESULT CQel3CCDRawDevelop::PrepareRun(ThreePlaneRun& run) {
  if (param_ == nullptr || input_ == nullptr) return E_INVALIDARG;
  run.param = param_;
  run.input = input_;
  run.bits = bits_;
  run.mode = mode_;
  run.flag = flag_;
  // One channel of 16-bit samples, three planes of equal height.
  if (input_->GetChPerPel() != 1 || input_->GetBitPerCh() != 16) return E_INVALIDARG;
  const uint32_t stackedHeight = input_->GetHeight();
  if (stackedHeight % 3 != 0) return E_INVALIDARG;
  run.inputWidth = input_->GetWidth();
  // The stacked height must divide by 3, and each plane gets a third: 3000 rows give planes of
  // 1000.
  run.planeHeight = stackedHeight / 3;
  uint16_t validBits = 0;
  HRESULT hr = param_->GetValidBitsPerPixel(&validBits);
  if (FAILED(hr)) return hr;
  if (validBits != 14) return E_INVALIDARG;
  Rect area;
  hr = param_->GetOutputArea(&area.x, &area.y, &area.width, &area.height);
  if (FAILED(hr)) return hr;
  run.width = regionSet_ ? region_.width : area.width;
  run.height = regionSet_ ? region_.height : area.height;
  // A set region replaces the size and is offset from the output area's corner. The window starts
  // kWindowMargin samples before it: area.x 100 with region.x 20 gives cornerX 112. The corner can
  // be negative, and CopyInputROI rejects that.
  run.cornerX = int64_t{area.x} + (regionSet_ ? region_.x : 0) - kWindowMargin;
  run.cornerY = int64_t{area.y} + (regionSet_ ? region_.y : 0) - kWindowMargin;
  if (run.width == 0 || run.height == 0) return E_INVALIDARG;
  // The window is w + 16 wide and 3 (h + 16) rows when stacked. Both must fit in 32 bits, hence
  // the division by 3.
  if (uint64_t{run.width} + 2 * kWindowMargin > UINT32_MAX ||
      uint64_t{run.height} + 2 * kWindowMargin > UINT32_MAX / 3) {
    return E_INVALIDARG;
  }
  workWidth_ = run.WindowWidth();
  // workHeight_ counts all three stacked windows.
  workHeight_ = 3 * run.WindowHeight();
  outputWidth_ = run.width;
  outputHeight_ = run.height;
  return S_OK;
}

HRESULT CQel3CCDRawDevelop::DevelopSteps(ThreePlaneRun& run, IQelImage** out) {
  HRESULT hr = S_OK;
  // A step runs only while hr holds no failure, so the first failing step skips the rest. After
  // each success, progress is reported as the step number out of 11.
  const auto step = [&](int number, auto&& body) {
    if (FAILED(hr)) return;
    hr = body();
    if (FAILED(hr)) return;
    hr = ReportProgress(static_cast<uint16_t>(number), kThreePlaneSteps);
  };
  step(1, [&] { return CopyInputROI(run); });
  step(2, [&] { return WhiteBalance(run); });
  step(3, [&] { return SplitPlanes(run); });
  step(4, [&] { return ColorMatrixGamma(run); });
  step(5, [&] { return RGBToYCrCb(run); });
  step(6, [&] { return ToneTable(run); });
  step(7, [&] { return EdgeBandPass(run); });
  // The window is released after step 7, so steps 8 to 11 cannot read it. The planes below are
  // released before step 11 creates the output image.
  run.window.Reset();
  step(8, [&] { return EightAxisCorrect(run); });
  step(9, [&] { return EdgeEnhance(run); });
  step(10, [&] { return Chroma(run); });
  for (Plane<short>* plane : {&run.red, &run.green, &run.blue, &run.cr, &run.cb}) plane->Reset();
  run.luma.Reset();
  run.edge.Reset();
  IQelImage* output = nullptr;
  step(11, [&] { return YCrCbToRGB(run, &output); });
  // On failure, any output made by step 11 is released so no reference is kept. On success, the
  // caller owns it.
  if (FAILED(hr)) {
    if (output != nullptr) output->Release();
    return hr;
  }
  *out = output;
  return S_OK;
}

// Copies the whole stacked image, reading each row through the input's line stride and packing it
// to width samples.
HRESULT CQel3CCDRawDevelop::CopyInput(ThreePlaneRun& run, Plane<uint16_t>* copy) {
  if (copy == nullptr || run.input == nullptr) return E_INVALIDARG;
  const ProfileScope profile(kCopyCounter);
  const auto* source = static_cast<const uint8_t*>(run.input->GetBuffer());
  const uint32_t width = run.input->GetWidth();
  const uint32_t height = run.input->GetHeight();
  const uint32_t lineBytes = run.input->GetLineBytes();
  if (source == nullptr || width == 0 || height == 0 || run.input->GetBitPerCh() != 16 ||
      run.input->GetChPerPel() != 1) {
    return E_INVALIDARG;
  }
  const HRESULT hr = copy->Create(uint64_t{width} * height);
  if (FAILED(hr)) return hr;
  uint16_t* target = copy->data();
#pragma omp parallel for schedule(static)
  for (int64_t row = 0; row < int64_t{height}; ++row) {
    std::memcpy(target + static_cast<uint64_t>(row) * width, source + static_cast<uint64_t>(row) * lineBytes,
                uint64_t{width} * sizeof(uint16_t));
  }
  return S_OK;
}

HRESULT CQel3CCDRawDevelop::CopyInputROI(ThreePlaneRun& run) {
  if (run.input == nullptr || run.width == 0 || run.height == 0) return E_INVALIDARG;
  // There are three nested scopes: whole spans the call, setUp the checks and allocation, and copy
  // the row loop. A return from the checks still logs setUp and whole.
  const ProfileScope whole(kCopyCounter);
  const uint32_t windowWidth = run.WindowWidth();
  const uint32_t windowHeight = run.WindowHeight();
  const uint8_t* source = nullptr;
  uint32_t lineBytes = 0;
  {
    const ProfileScope setUp(kSetUpCounter);
    if (run.cornerX < 0 || run.cornerY < 0) return E_INVALIDARG;
    // planeHeight * 3 < height * 3 + 48 means planeHeight < h + 16, so each plane must be at least
    // one window high.
    if (run.inputWidth < windowWidth || uint64_t{run.planeHeight} * 3 < uint64_t{run.height} * 3 + 48) {
      return E_INVALIDARG;
    }
    // The window must also end inside each plane: nothing is read past its right or bottom edge.
    if (static_cast<uint64_t>(run.cornerX) + windowWidth > run.inputWidth ||
        static_cast<uint64_t>(run.cornerY) + windowHeight > run.planeHeight) {
      return E_INVALIDARG;
    }
    source = static_cast<const uint8_t*>(run.input->GetBuffer());
    lineBytes = run.input->GetLineBytes();
    if (source == nullptr || lineBytes < uint64_t{run.inputWidth} * sizeof(uint16_t)) return E_INVALIDARG;
    const HRESULT hr = run.window.Create(3 * run.WindowPlaneSamples());
    if (FAILED(hr)) return hr;
  }
  const ProfileScope copy(kWindowCounter);
  uint16_t* window = run.window.data();
  const int64_t rows = 3 * int64_t{windowHeight};
  const uint64_t cornerX = static_cast<uint64_t>(run.cornerX);
  const uint64_t cornerY = static_cast<uint64_t>(run.cornerY);
  const uint64_t planeHeight = run.planeHeight;
#pragma omp parallel for schedule(static)
  for (int64_t row = 0; row < rows; ++row) {
    const uint64_t plane = static_cast<uint64_t>(row) / windowHeight;
    const uint64_t inPlane = static_cast<uint64_t>(row) % windowHeight;
    const uint8_t* line = source + (plane * planeHeight + cornerY + inPlane) * lineBytes;
    // The line is addressed in bytes through lineBytes, then indexed in 16-bit samples by cornerX.
    std::memcpy(window + static_cast<uint64_t>(row) * windowWidth, reinterpret_cast<const uint16_t*>(line) + cornerX,
                uint64_t{windowWidth} * sizeof(uint16_t));
  }
  return S_OK;
}

// The base class leaves the window exactly as copied.
HRESULT CQel3CCDRawDevelop::WhiteBalance(ThreePlaneRun&) { return S_OK; }

HRESULT CQelWhiteBalance3CCDRawDevelop::WhiteBalance(ThreePlaneRun& run) {
  if (run.window.empty() || run.WindowPlaneSamples() == 0) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  std::vector<unsigned short> offsets, gains;
  HRESULT hr =
      FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return run.param->GetOBOffset(a); }, 4, &offsets);
  if (FAILED(hr)) return hr;
  hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return run.param->GetWBGain(a); }, 4, &gains);
  if (FAILED(hr)) return hr;
  // Planes red, green, blue: offsets 0, 1, 3; gains 0 and 3 (green keeps its level).
  const int64_t offset[3] = {offsets[0], offsets[1], offsets[3]};
  const int64_t gain[3] = {gains[0], 0, gains[3]};
  const int64_t planeSamples = static_cast<int64_t>(run.WindowPlaneSamples());
  uint16_t* window = run.window.data();
  // Each plane is balanced in its own parallel loop. The green plane only loses its offset and is
  // never scaled.
  for (int plane = 0; plane < 3; ++plane) {
    uint16_t* samples = window + plane * planeSamples;
    const int64_t o = offset[plane], g = gain[plane];
    const bool gained = plane != 1;
#pragma omp parallel for schedule(static)
    for (int64_t n = 0; n < planeSamples; ++n) samples[n] = Balance(samples[n], o, g, gained);
  }
  return S_OK;
}

uint32_t CQel3CCDRawDevelop::GetOutputSignalType(uint16_t mode) const {
  switch (mode) {
    case 0:
      return QEL_SIGNAL_RAW;
    case 1:
    case 2:
      return QEL_SIGNAL_BGR;
    case 3:
    case 4:
      return QEL_SIGNAL_RGB;
    case 5:
      return QEL_SIGNAL_YCBCR;
    case 6:
      return QEL_SIGNAL_MONO;
    default:
      return 0;
  }
}

// Any type other than kDeveloperWhiteBalance3CCD gives the plain developer, and S_OK is returned
// for every type.
HRESULT CreateThreePlaneDevelop(uint16_t type, IQelRawDevelop** out) {
  *out = type == kDeveloperWhiteBalance3CCD ? new CQelWhiteBalance3CCDRawDevelop() : new CQel3CCDRawDevelop();
  return S_OK;
}

}  // namespace keddrin
