// The shared part of the halation-rejection commands. Threads: see HalationCommandCore.h.
#include "HalationCommandCore.h"

#include <algorithm>
#include <chrono>
#include <vector>
#include <string>

#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"

namespace pavvick {

namespace {
constexpr uint64_t kSamplesPerHalfStrip = 13000000;  // one strip per 6,500,000 samples
}

// Worked example: 3 channels, 4000 x 3000 gives total 36,000,000; 72,000,000 / 13,000,000 = 5,
// plus 1 is 6, and 3000 % 6 == 0, so the plan is 6 strips of 500 rows and 6,000,000 samples each.
StripPlan RegularStripPlan(int32_t channels, int32_t width, int32_t height) {
  StripPlan plan;
  plan.total = static_cast<int64_t>(channels) * width * height;
  // The total is doubled as an unsigned 64-bit value, so the doubling cannot overflow a signed
  // integer. Flooring and adding 1 gives at least one strip per 6,500,000 samples.
  int64_t count = static_cast<int64_t>((2 * static_cast<uint64_t>(plan.total)) / kSamplesPerHalfStrip + 1);
  // Searches upward from the estimate for the smallest count that divides the height. If the
  // search reaches the height, it falls back to a single strip covering the whole image.
  while (height % count != 0) {
    ++count;
    if (count >= height) {
      count = 1;
      break;
    }
  }
  plan.count = static_cast<int>(count);
  // Because count divides height here, rows x count equals height and samples x count equals
  // total, so the strips tile the image with no remainder.
  plan.rows = height / plan.count;
  plan.samples = plan.total / plan.count;
  return plan;
}

// Worked example: total 36,000,000 gives n = 5, so 6 strips of 3000 / 6 + 1 = 501 rows (6,012,000
// samples). Strips 0 to 4 start at rows 0, 501, ..., 2004, and the last starts at row 2499, so it
// overlaps the one before it.
StripPlan CustomStripPlan(int32_t channels, int32_t width, int32_t height) {
  StripPlan plan;
  plan.total = static_cast<int64_t>(channels) * width * height;
  const int64_t n = static_cast<int64_t>((2 * static_cast<uint64_t>(plan.total)) / kSamplesPerHalfStrip);
  plan.count = static_cast<int>(n + 1);
  // With n == 0 the plan is a single strip of the full height, and the size check that follows
  // always passes.
  plan.rows = n != 0 ? static_cast<int>(height / (n + 1) + 1) : height;
  // Every strip but the last starts at k x rows and must end inside the image.
  if (static_cast<int64_t>(plan.rows) * (plan.count - 1) > height) {
    plan.count = 1;
    plan.rows = height;
  }
  plan.samples = static_cast<int64_t>(channels) * width * plan.rows;
  plan.lastFromBottom = true;
  return plan;
}

// Worked example: with 12 effective bits the shift is 2, so 4095 becomes 16380; with 16 bits the
// shift is -2, so 65535 becomes 16383. Bytes are returned as they are.
int16_t WorkSample(const void* input, bool eightBitContainer, int shift, int64_t index) {
  if (eightBitContainer) return static_cast<const uint8_t*>(input)[index];
  const uint16_t sample = static_cast<const uint16_t*>(input)[index];
  // The uint16_t cast keeps a left shift inside 16 bits before the value is reinterpreted as
  // int16_t.
  return static_cast<int16_t>(shift >= 0 ? static_cast<uint16_t>(sample << shift) : sample >> -shift);
}

void CopyIntoWork(const void* input, bool eightBitContainer, int shift, int64_t first, int64_t count,
                  int16_t* destination) {
#pragma omp parallel for schedule(static)
  // Each iteration writes only its own element, so the static OpenMP split needs no
  // synchronisation.
  for (int64_t i = 0; i < count; ++i) destination[i] = WorkSample(input, eightBitContainer, shift, first + i);
}

// This undoes WorkSample's shift. The work samples are indexed from 0, while the destination is
// offset by first.
void CopyOutOfWork(const int16_t* work, int shift, int64_t first, int64_t count, uint16_t* destination) {
  uint16_t* target = destination + first;
  if (shift >= 0) {
#pragma omp parallel for schedule(static)
    // Worked example: a shift of 2 turns 16380 back into 4095.
    for (int64_t i = 0; i < count; ++i) target[i] = static_cast<uint16_t>(work[i] >> shift);
  } else {
#pragma omp parallel for schedule(static)
    // Worked example: a shift of -2 multiplies by 4, so 16383 becomes 65532; the two low bits
    // dropped on input are not recovered.
    for (int64_t i = 0; i < count; ++i)
      target[i] = static_cast<uint16_t>(static_cast<int32_t>(work[i]) * (1 << -shift));
  }
}

void CopyOutOfWork8(const int16_t* work, int64_t first, int64_t count, uint8_t* destination) {
  uint8_t* target = destination + first;
#pragma omp parallel for schedule(static)
  // Only the low byte is kept. For 8-bit class samples in 0..255, that byte is the value itself.
  for (int64_t i = 0; i < count; ++i) target[i] = static_cast<uint8_t>(work[i] & 0xFF);
}

// The record and the format fields are left in place. With input_ empty, CheckBeforeRun fails
// until DescribeInput is called again.
void HalationCommandCore::ForgetImages() {
  input_.reset();
  inputSamples_ = nullptr;
}

void HalationCommandCore::DescribeInput(IQelImage* image) {
  HalationImageInfo info;
  info.width = static_cast<int32_t>(image->GetWidth());
  info.height = static_cast<int32_t>(image->GetHeight());
  info.channels = static_cast<int32_t>(image->GetChPerPel());
  signalType_ = static_cast<uint8_t>(image->GetSignalType());
  effectiveBits_ = static_cast<uint8_t>(image->GetEffectiveBitPerCh());
  containerBits_ = image->GetBitPerCh();
  // Any signal type other than B, G, R or Y, Cb, Cr gets -1, which CheckBeforeRun rejects.
  info.colourCode = signalType_ == QEL_SIGNAL_BGR ? 0 : signalType_ == QEL_SIGNAL_YCBCR ? 1 : -1;
  // Worked example: 12 effective bits give depthClass 14 and Shift() 2. Unlisted depths get 0,
  // which CheckBeforeRun rejects.
  switch (effectiveBits_) {
    case 8:
      info.depthClass = 8;
      break;
    case 10:
    case 12:
    case 14:
    case 16:
      info.depthClass = 14;
      break;
    default:
      info.depthClass = 0;
      break;
  }
  input_ = info;
  // Only the buffer pointer is stored, and no reference is taken on the image.
  inputSamples_ = image->GetBuffer();
}

// This replaces any earlier record, so references to the old one become dangling. The width and
// height are 0 when no input is described.
VeskalParam& HalationCommandCore::NewRecord() {
  record_ = std::make_unique<VeskalParam>();
  (*record_)[veskal::kWidth] = input_ ? input_->width : 0;
  (*record_)[veskal::kHeight] = input_ ? input_->height : 0;
  return *record_;
}

// An 8-bit Y, Cb, Cr input is in the 8-bit domain (see Domain), yet it is not read as bytes, so it
// must come in a 16-bit container.
bool HalationCommandCore::ReadsBytes() const { return input_ && input_->depthClass == 8 && input_->colourCode == 0; }

DrDomain HalationCommandCore::Domain() const {
  return input_ && input_->depthClass == 8 ? DrDomain::k8bit : DrDomain::k14bit;
}

void HalationCommandCore::Message(const char* tail) const {
  const std::string text = std::string(className_) + "::Execute()  " + tail;
  OutputDebugLog(text.c_str());
}

void HalationCommandCore::WriteErrorLines(const qelmodule::ErrorLogList& lines) {
  for (const std::string& line : lines) LogTraceV("%s\n", line.c_str());
}

// The record and input checks come first because every later check dereferences input_.
HRESULT HalationCommandCore::CheckBeforeRun() const {
  if (!record_) {
    Message("VeskalParam is NULL or invalid");
    return E_INVALIDARG;
  }
  if (!input_) {
    Message("InputImage is NULL or invalid");
    return E_INVALIDARG;
  }
  if (input_->colourCode == -1) {
    Message("ImageType of InputImage is invalid");
    return E_INVALIDARG;
  }
  if (input_->width < kMinWidth || input_->width > kMaxSide) {
    Message("Width of InputImage is NULL or invalid");
    return E_INVALIDARG;
  }
  if (input_->height < kMinHeight || input_->height > kMaxSide) {
    Message("Height of InputImage is NULL or invalid");
    return E_INVALIDARG;
  }
  // The engine handles three channels of a depth it knows, read from the container it expects.
  const uint32_t expectedContainer = ReadsBytes() ? 8 : 16;
  // Worked example: an 8-bit B, G, R input needs an 8-bit container, while every other accepted
  // input needs a 16-bit one.
  if (input_->channels != 3 || input_->depthClass == 0 || containerBits_ != expectedContainer ||
      inputSamples_ == nullptr) {
    Message("Format of InputImage is invalid");
    return E_INVALIDARG;
  }
  return S_OK;
}

// The caller receives the single reference. If allocation fails, the new array is released here,
// so nothing leaks.
IQelArray<short>* HalationCommandCore::NewWorkArray(uint64_t count) {
  void* created = nullptr;
  if (FAILED(QelCreateArray(QelArrayIid<short>(), &created)) || created == nullptr) return nullptr;
  auto* array = static_cast<IQelArray<short>*>(created);
  if (FAILED(array->Allocate(count)) || array->GetPointer() == nullptr) {
    array->Release();
    return nullptr;
  }
  return array;
}

void HalationCommandCore::FillWork(int64_t first, int64_t count, int rows, int16_t* destination) const {
  CopyIntoWork(inputSamples_, ReadsBytes(), Shift(), first, count, destination);
  // The conversion runs in place over rows rows of the input's width.
  if (input_->colourCode == 1) {
    qelmodule::ConvertYCbCrToRGB(destination, input_->width, rows, static_cast<unsigned>(input_->depthClass));
  }
}

bool HalationCommandCore::WholeImagePassOverInput(CCrdcVeskDRCorrection& engine) const {
  // Only the pixels the pass samples are taken into the engine's class (and converted to B, G, R
  // for a Y, Cb, Cr input): the same maxima as a copy of the whole image would give.
  const std::vector<int64_t> pixels = CCrdcVeskDRCorrection::GridPixels(Domain(), input_->width, input_->height);
  // Three interleaved samples are kept per sampled pixel, which is why the input index below is
  // pixel x 3 + c.
  std::vector<int16_t> gathered(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      gathered[3 * i + c] = WorkSample(inputSamples_, ReadsBytes(), Shift(), pixels[i] * 3 + c);
    }
  }
  if (input_->colourCode == 1 && !pixels.empty()) {
    // The gathered pixels are converted as if they were a single row of pixels.size() pixels.
    qelmodule::ConvertYCbCrToRGB(gathered.data(), static_cast<int>(pixels.size()), 1,
                                 static_cast<unsigned>(input_->depthClass));
  }
  const auto maxOfPixel = [&pixels, &gathered](int64_t pixel) -> int32_t {
    // The binary search assumes GridPixels returns its indices in ascending order. A pixel outside
    // the grid yields 0.
    const auto found = std::lower_bound(pixels.begin(), pixels.end(), pixel);
    if (found == pixels.end() || *found != pixel) return 0;
    const int16_t* p = gathered.data() + 3 * (found - pixels.begin());
    return std::max({int32_t{p[0]}, int32_t{p[1]}, int32_t{p[2]}});
  };
  return engine.WholeImagePassWith(Domain(), inputSamples_, maxOfPixel, *record_);
}

HRESULT HalationCommandCore::Run(const RunTarget& target) {
  const StripPlan& plan = target.plan;
  // Worked example: 6 strips give 8 steps, reported as 0, then 1 after the whole-image pass and
  // output, 2..7 after each strip, and finally 8.
  const uint32_t steps = static_cast<uint32_t>(plan.count) + 2;
  target.progress(0, steps);

  qelmodule::ErrorLogList errors;
  CCrdcVeskDRCorrection engine;
  engine.AttachErrorLog(&errors);
  const auto started = std::chrono::steady_clock::now();
  const HRESULT passed = target.wholeImagePass(engine);
  // An out-of-memory result from the pass is returned as it is, and no engine lines are written.
  if (passed == E_OUTOFMEMORY) return passed;
  if (FAILED(passed)) {
    WriteErrorLines(errors);
    return engine.OutOfMemory() ? E_OUTOFMEMORY : E_INVALIDARG;
  }
  // The output is made only after the pass has succeeded, so a failed pass creates no output
  // image.
  const HRESULT prepared = target.prepareOutput();
  if (FAILED(prepared)) return prepared;
  target.progress(1, steps);

  const bool ycbcr = input_->colourCode == 1;
  // One strip array serves every strip (they all hold the same number of samples).
  IQelArray<short>* stripArray = NewWorkArray(static_cast<uint64_t>(plan.samples));
  // If the array cannot be made, the run returns without writing engine lines.
  if (stripArray == nullptr) return E_OUTOFMEMORY;
  int16_t* strip = stripArray->GetPointer();
  for (int k = 0; k < plan.count; ++k) {
    const int64_t first = plan.Start(k);
    // Start(k) puts the custom plan's last strip at total - samples, so overlapping rows are
    // written twice.
    FillWork(first, plan.samples, plan.rows, strip);
    const bool passed = engine.StripPass(Domain(), strip, *record_, plan.count, k + 1, plan.rows);
    if (!passed) {
      // A failed strip ends the run: the strips after it would read released planes.
      stripArray->Release();
      WriteErrorLines(errors);
      return engine.OutOfMemory() ? E_OUTOFMEMORY : E_INVALIDARG;
    }
    // For a Y, Cb, Cr input, the corrected strip is converted back to Y, Cb, Cr before it is
    // written.
    if (ycbcr) qelmodule::ConvertRGBToYCbCr(strip, input_->width, plan.rows);
    target.writeStrip(strip, first, plan.samples);
    target.progress(static_cast<uint32_t>(k) + 2, steps);
  }
  stripArray->Release();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // The elapsed time is measured from before the whole-image pass, so it covers the whole run.
  LogTraceV("%s::time(%d )\n", className_, static_cast<int>(elapsed));
  const std::string done = std::string(className_) + "::Execute()\n";
  OutputDebugLog(done.c_str());
  target.progress(steps, steps);
  return S_OK;
}

}  // namespace pavvick
