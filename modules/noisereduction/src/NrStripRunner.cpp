// The strip loop both noise-reduction commands share. Threads: see NrStripRunner.h.
#include "NrStripRunner.h"

#include <chrono>
#include <cstring>

#include "NrAlgorithm.h"
#include "StripPlan.h"
#include "drallow/Drallow.h"
#include "modules/common/SupportRoutines.h"

namespace nostrid {

namespace {

// The working depth for 10- to 16-bit input: Run shifts those samples to 14 bits before the
// algorithm and shifts them back after the last strip.
constexpr uint32_t kWorkingHighBits = 14;
// Check accepts only this many samples per pixel, which every copy and colour conversion in Run
// relies on.
constexpr uint32_t kChannels = 3;

// The largest padded side the strips can take when the set pads by margin (the range check
// refuses sets whose stage count leaves no valid margin; they are refused by the algorithm).
bool PlanFits(const NrVarnParam& param, uint32_t width, const StripPlan& plan, uint32_t height) {
  static_assert(kStripBytes == 10000000, "the runner's default budget");
  if (param.cStageNum < 1 || param.cStageNum > kNrMaxStageNum) return true;
  uint32_t tallest = 0;
  // Strips can differ in height, so the padding is sized for the tallest strip's read rows (its
  // delivered rows plus the context rows around them). If that one fits, every strip fits, since
  // all strips share the width.
  for (uint32_t s = 0; s < plan.count; ++s) tallest = std::max(tallest, RowsOfStrip(plan, height, s).readRows);
  const NrPadding pad = PaddingFor(param, width, tallest);
  return pad.paddedWidth <= kNrMaxPaddedSide && pad.paddedHeight <= kNrMaxPaddedSide;
}

}  // namespace

// Maps an input depth to a working depth. For example, 8 gives 8, 12 gives 14 and 9 gives 0; a 0
// makes IsSupportedInput false and makes Check refuse the input.
uint32_t WorkingBits(uint32_t effectiveBits) {
  switch (effectiveBits) {
    case 8:
      return 8;
    case 10:
    case 12:
    case 14:
    case 16:
      return kWorkingHighBits;
    default:
      return 0;
  }
}

bool IsSupportedInput(uint32_t signalType, uint32_t effectiveBits) {
  // Both tests must pass: YCbCr input at 9 bits fails because WorkingBits gives 0.
  return (signalType == QEL_SIGNAL_BGR || signalType == QEL_SIGNAL_YCBCR) && WorkingBits(effectiveBits) != 0;
}

NrInput DescribeInput(IQelImage* image) {
  NrInput input;
  input.signalType = image->GetSignalType();
  input.effectiveBits = image->GetEffectiveBitPerCh();
  input.containerBits = image->GetBitPerCh();
  input.samples = image->GetBuffer();
  NrImage& d = input.desc;
  d.width = image->GetWidth();
  d.height = image->GetHeight();
  d.channels = image->GetChPerPel();
  // desc carries the working depth, while input.effectiveBits keeps the image's own depth so that
  // Run can derive the shift from it.
  d.effectiveBits = WorkingBits(input.effectiveBits);
  d.format = 1;
  // Any other signal type becomes kNrColorInvalid, which is the first property of the image that
  // Check refuses.
  d.colorType = input.signalType == QEL_SIGNAL_BGR     ? kNrColorBgr
                : input.signalType == QEL_SIGNAL_YCBCR ? kNrColorYCbCr
                                                       : kNrColorInvalid;
  d.reserved0 = d.reserved1 = 0;
  // Left null here; Run gives each strip's copy of desc its own buffer.
  d.data = nullptr;
  return input;
}

void NrStripRunner::Message(const char* text) const {
  const std::string line = name_ + "::Execute()  " + text;
  OutputDebugLog(line.c_str());
}

HRESULT NrStripRunner::Check(const NrVarnParam* param, const NrInput* input) const {
  const auto refuse = [this](const char* text) {
    Message(text);
    return E_INVALIDARG;
  };
  // The checks run in this order and stop at the first failure, so only one message is logged per
  // call.
  if (param == nullptr) return refuse("NrVarnParam is NULL or invalid");
  if (input == nullptr) return refuse("InputImage is NULL or invalid");
  const NrImage& d = input->desc;
  if (d.colorType == kNrColorInvalid) return refuse("ImageType of InputImage is invalid");
  // A width or height of 1 is refused as well as 0.
  if (d.width <= 1) return refuse("Width of InputImage is NULL or invalid");
  if (d.height <= 1) return refuse("Height of InputImage is NULL or invalid");
  // The strips and the algorithm work on three samples per pixel of a supported depth, read
  // from the container the copy expects; anything else is refused before a sample is read.
  const bool eightBitBgr = d.effectiveBits == 8 && d.colorType == kNrColorBgr;
  // 8-bit BGR arrives as bytes; every other accepted input (8-bit YCbCr and 10 to 16 bits) arrives
  // in 16-bit containers. These are exactly the three copy branches in Run.
  const uint32_t container = eightBitBgr ? 8 : 16;
  if (d.channels != kChannels || d.effectiveBits == 0 || input->containerBits != container ||
      input->samples == nullptr) {
    return refuse("Format of InputImage is not supported");
  }
  // An empty plan means the image cannot be split within stripBytes_. Run repeats this call and
  // dereferences the result without testing it, so Run must only follow a passing Check on the
  // same input.
  const auto plan = MakeStripPlan(d.width, d.height, d.channels, stripBytes_);
  if (!plan || !PlanFits(*param, d.width, *plan, d.height)) return refuse("Size of InputImage is not supported");
  return S_OK;
}

HRESULT NrStripRunner::Run(NrVarnParam* param, const NrInput& input, const NrOutput& output,
                           const std::function<void(uint32_t, uint32_t)>& progress) {
  const NrImage& in = input.desc;
  const uint32_t W = in.width, H = in.height, K = in.channels;
  const StripPlan plan = *MakeStripPlan(W, H, K, stripBytes_);
  const bool bgr = in.colorType == kNrColorBgr;
  const bool sixteen = input.effectiveBits == 16;
  // The left shift toward 14 bits: 10-bit input gives 4, 12-bit gives 2 and 14-bit gives 0. The
  // value is unused for 8-bit input, and 16-bit input takes the fixed right shift by 2 instead.
  const int shift = static_cast<int>(kWorkingHighBits) - static_cast<int>(input.effectiveBits);
  progress(0, plan.count);
  const auto started = std::chrono::steady_clock::now();
  // Kept as 64 bits so the offsets and sample counts of large images cannot wrap.
  const uint64_t rowSamples = uint64_t{W} * K;
  // One work context and one pair of strip buffers serve every strip, so that the memory of the
  // buffers is taken (and first touched) once, not once a strip.
  NrWork work(&errorLog_);
  NrArray inStrip, outStrip;

  for (uint32_t s = 0; s < plan.count; ++s) {
    const StripRows rows = RowsOfStrip(plan, H, s);
    const uint64_t samples = rowSamples * rows.readRows;
    // Create keeps memory that is already large enough, so the buffers grow only for a taller
    // strip. A failure here returns mid-image, and the rows of earlier strips stay written in the
    // output.
    if (!inStrip.Create(samples) || !outStrip.Create(samples)) return E_OUTOFMEMORY;
    int16_t* buffer = inStrip.Data();
    const int64_t total = static_cast<int64_t>(samples);
    const uint64_t first = rowSamples * rows.firstRead;
    if (in.effectiveBits == 8 && bgr) {
      const uint8_t* src = static_cast<const uint8_t*>(input.samples) + first;
#pragma omp parallel for schedule(static) if (total > kNrParallelSamples)
      for (int64_t i = 0; i < total; ++i) buffer[i] = src[i];
    } else if (in.effectiveBits == 8) {
      const uint16_t* src = static_cast<const uint16_t*>(input.samples) + first;
#pragma omp parallel for schedule(static) if (total > kNrParallelSamples)
      for (int64_t i = 0; i < total; ++i) buffer[i] = static_cast<int16_t>(src[i]);
    } else {
      const uint16_t* src = static_cast<const uint16_t*>(input.samples) + first;
      if (sixteen) {
#pragma omp parallel for schedule(static) if (total > kNrParallelSamples)
        // For example, 65535 becomes 16383, which fits both 14 bits and int16_t.
        for (int64_t i = 0; i < total; ++i) buffer[i] = static_cast<int16_t>(src[i] >> 2);
      } else {
#pragma omp parallel for schedule(static) if (total > kNrParallelSamples)
        // For example, 10-bit 1023 becomes 16368.
        for (int64_t i = 0; i < total; ++i) buffer[i] = static_cast<int16_t>(src[i] << shift);
      }
    }
    // The strip keeps the input's width, working depth and format; only its height and buffer
    // differ.
    NrImage strip = in;
    strip.height = rows.readRows;
    strip.data = buffer;
    if (bgr) {
      qelmodule::ConvertRGBToYCbCr(buffer, static_cast<int>(W), static_cast<int>(rows.readRows));
      strip.colorType = kNrColorYCbCr;
    }
    // The algorithm fills in the rest of result, and the conversion and delivery below read its
    // size and depth.
    NrImage result{};
    result.data = outStrip.Data();
    const bool ok = NoiseReductionVarn(&work, &strip, param, &result);
    if (!ok) {
      // The work context logs into errorLog_, so the algorithm's messages are written to the trace
      // here and cleared before the refusal is returned.
      for (const std::string& line : errorLog_) LogTraceV("%s\n", line.c_str());
      errorLog_.clear();
      return E_INVALIDARG;
    }
    if (bgr) {
      qelmodule::ConvertYCbCrToRGB(result.data, static_cast<int>(result.width), static_cast<int>(result.height),
                                   result.effectiveBits);
    }
    // The first rows.skip rows of the result are context rows only. The delivered rows begin after
    // them and land at row firstOutput of the output.
    const int16_t* delivered = result.data + rowSamples * rows.skip;
    const int64_t count = static_cast<int64_t>(rowSamples * rows.outputRows);
    const uint64_t at = rowSamples * rows.firstOutput;
    if (output.lowBytes) {
      uint8_t* dst = static_cast<uint8_t*>(output.samples) + at;
#pragma omp parallel for schedule(static) if (count > kNrParallelSamples)
      for (int64_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(delivered[i]);
    } else {
      int16_t* dst = static_cast<int16_t*>(output.samples) + at;
#pragma omp parallel for schedule(static) if (count > kNrParallelSamples)
      for (int64_t i = 0; i < count; ++i) dst[i] = delivered[i];
    }
    // Cleared after each successful strip so that messages do not carry over into the next strip
    // or a later refusal.
    errorLog_.clear();
    progress(s + 1, plan.count);
  }

  // The shift back runs once over the whole output after all strips, and only for 16-bit output at
  // the 14-bit working depth. Low-byte output and 8-bit input are left as delivered.
  if (in.effectiveBits == kWorkingHighBits && !output.lowBytes) {
    int16_t* dst = static_cast<int16_t*>(output.samples);
    const int64_t count = static_cast<int64_t>(rowSamples * H);
    if (sixteen) {
#pragma omp parallel for schedule(static) if (count > kNrParallelSamples)
      // The sample is widened to unsigned before shifting, so 16383 becomes 65532 and is stored as
      // the same 16 bits.
      for (int64_t i = 0; i < count; ++i) dst[i] = static_cast<int16_t>(static_cast<uint16_t>(dst[i]) << 2);
    } else {
#pragma omp parallel for schedule(static) if (count > kNrParallelSamples)
      // This undoes the shift made on input: 16368 >> 4 gives 1023 again. For 14-bit input the
      // shift is 0 and nothing changes.
      for (int64_t i = 0; i < count; ++i) dst[i] = static_cast<int16_t>(dst[i] >> shift);
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  LogTraceV("%s::time(%d )\n", name_.c_str(),
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  return S_OK;
}

}  // namespace nostrid
