// The custom halation-rejection command. Threads: see CustomHalationRejectionCmd.h.
#include "CustomHalationRejectionCmd.h"

#include <algorithm>

#include "HalationTables.h"
#include "drallow/Drallow.h"
#include "modules/common/ModuleLog.h"

namespace pavvick {

namespace {

// Each range is minimum, maximum and step. The step is reported by the range getters and, for the
// level only, enforced in SetParam.
constexpr int32_t kLevelRange[3] = {0, 100, 10};
constexpr int32_t kSaturationRange[3] = {0, 255, 1};
constexpr int32_t kStrengthRange[3] = {0, 255, 1};
constexpr int32_t kSlope1Range[3] = {0, 16383, 1};
constexpr int32_t kSlope2Range[3] = {0, 8191, 1};
constexpr int32_t kBinRange[3] = {0, 1023, 1};

// Both ends are inclusive.
bool InRange(int32_t value, const int32_t (&range)[3]) { return value >= range[0] && value <= range[1]; }

// A null pointer or -1 gives the default, a value in range itself, anything else -1.
int32_t ValueOrDefault(const int32_t* value, int32_t fallback, const int32_t (&range)[3]) {
  // On input, -1 means "use the default". A value out of range becomes -1, which Validate refuses
  // at Execute; for example, strength 300 is stored as -1 and logs "Strength parameter invalid".
  if (value == nullptr || *value == -1) return fallback;
  return InRange(*value, range) ? *value : -1;
}

HRESULT WriteRange(const int32_t (&range)[3], int32_t* minimum, int32_t* maximum, int32_t* step) {
  if (minimum == nullptr || maximum == nullptr || step == nullptr) return E_INVALIDARG;
  *minimum = range[0];
  *maximum = range[1];
  *step = range[2];
  return S_OK;
}

template <size_t N>
void Put(VeskalParam& record, int first, const std::array<int32_t, N>& values) {
  // Copies the whole array starting at field first, so the record needs N slots from there.
  std::copy(values.begin(), values.end(), record.Field(first));
}

}  // namespace

HRESULT CCustomHalationRejectionCmd::SetParam(IQelImage* input, IQelImage* output, int32_t* level, int32_t* saturation,
                                              int32_t* strength, PAVVICK::HalationNoiseSuppression* values) {
  // State from an earlier SetParam is dropped first. GetOutput therefore fails until a new
  // SetParam with images and a successful Execute.
  core_.ForgetImages();
  output_ = nullptr;
  outputSamples_ = nullptr;
  executed_ = false;
  // Null images are not an error here; the command just has no images to run on.
  if (input == nullptr || output == nullptr) {
    LogTraceV("CCustomHalationRejectionCmd::SetParam(%p)\n", static_cast<void*>(input));
    return S_OK;
  }
  core_.DescribeInput(input);
  output_ = output;
  // The output's buffer pointer is taken now, so the output must keep that buffer until Execute
  // has written it.
  outputSamples_ = output->GetBuffer();

  VeskalParam& record = core_.NewRecord();
  record[veskal::kAsymMode] = kDefaultAsymMode;
  record[veskal::kBlendMode] = kDefaultBlendMode;
  record[veskal::kExecSwitch] = kDefaultExecSwitch;
  record[veskal::kLpfCoefSum] = kDefaultLpfCoefSum;
  record[veskal::kLpfCoefSumDiv] = kDefaultLpfCoefSumDiv;
  record[veskal::kLpfCoefSumDivBit] = kDefaultLpfCoefSumDivBit;
  record[veskal::kStrength] = ValueOrDefault(strength, kDefaultStrength, kStrengthRange);
  record[veskal::kSaturation] = ValueOrDefault(saturation, kDefaultSaturation, kSaturationRange);
  level_ = ValueOrDefault(level, kDefaultLevel, kLevelRange);
  // The level must also be a multiple of the step: 30 is kept, while 35 becomes -1.
  if (level_ != -1 && level_ % kLevelRange[2] != 0) level_ = -1;

  // An invalid level fills all three curve fields with -1. Validate then fails at Execute rather
  // than running with any curve.
  if (level_ == -1) {
    std::fill_n(record.Field(veskal::kAsymmetryIn), kCurveKnots, -1);
    std::fill_n(record.Field(veskal::kAsymmetrySlp), kCurveKnots, -1);
    std::fill_n(record.Field(veskal::kAsymmetryOut), kCurveKnots, -1);
  } else {
    // The table depends on the input's effective depth, which DescribeInput set above, so that
    // call must come first.
    const CurveSet& set = CurveTables(core_.EffectiveBits() == 8 ? CurveDepth::k8bit : CurveDepth::k14bit);
    // Levels 0 to 100 in steps of 10 pick rows 0 to 10; level 70 uses row 7.
    const int row = level_ / 10;
    Put(record, veskal::kAsymmetryIn, set.in[row]);
    Put(record, veskal::kAsymmetrySlp, set.slp[row]);
    Put(record, veskal::kAsymmetryOut, set.out[row]);
  }

  // Caller values are used only when the first entry of all three arrays is not -1. Otherwise all
  // 24 values come from the defaults.
  if (values != nullptr && values->slope1[0] != -1 && values->slope2[0] != -1 && values->binWeights[0] != -1) {
    for (int j = 0; j < 8; ++j) {
      // Each index is judged as a triple. If any of its three values is out of range, all three
      // become -1, so Validate refuses the record.
      const bool good = InRange(values->slope1[j], kSlope1Range) && InRange(values->slope2[j], kSlope2Range) &&
                        InRange(values->binWeights[j], kBinRange);
      record[veskal::kNoiseSupSlp1 + j] = good ? values->slope1[j] : -1;
      record[veskal::kNoiseSupSlp2 + j] = good ? values->slope2[j] : -1;
      record[veskal::kNoiseSupBin + j] = good ? values->binWeights[j] : -1;
    }
  } else {
    Put(record, veskal::kNoiseSupSlp1, kDefaultNoiseSupSlp1);
    Put(record, veskal::kNoiseSupSlp2, kDefaultNoiseSupSlp2);
    Put(record, veskal::kNoiseSupBin, kDefaultNoiseSupBin);
  }
  // The remaining fields never come from the caller.
  Put(record, veskal::kFilterCoef, kDefaultFilterCoef);
  Put(record, veskal::kNoiseSupTanhIn, kDefaultNoiseSupTanhIn);
  Put(record, veskal::kNoiseSupTanhSlp, kDefaultNoiseSupTanhSlp);
  Put(record, veskal::kNoiseSupTanhOut, kDefaultNoiseSupTanhOut);
  Put(record, veskal::kRgb2YCbCr, kDefaultRgb2YCbCr);
  Put(record, veskal::kYCbCr2Rgb, kDefaultYCbCr2Rgb);
  LogTraceV("CCustomHalationRejectionCmd::SetParam(%p)\n", static_cast<void*>(input));
  return S_OK;
}

HRESULT CCustomHalationRejectionCmd::CheckOutput() const {
  // Input() is dereferenced without a check; RunCommand calls this only after CheckBeforeRun has
  // succeeded.
  const HalationImageInfo& input = *core_.Input();
  // An input read as bytes needs an 8-bit output container. Every other input needs 16 bits,
  // whatever its significant bits.
  const uint32_t container = core_.ReadsBytes() ? 8 : 16;
  if (output_ == nullptr || outputSamples_ == nullptr || output_->GetWidth() != static_cast<uint32_t>(input.width) ||
      output_->GetHeight() != static_cast<uint32_t>(input.height) || output_->GetChPerPel() != 3 ||
      output_->GetBitPerCh() != container) {
    core_.Message("OutputImage is NULL or invalid");
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT CCustomHalationRejectionCmd::RunCommand() {
  // Cleared first so that a failed run leaves GetOutput refusing.
  executed_ = false;
  HRESULT hr = core_.CheckBeforeRun();
  if (FAILED(hr)) return hr;
  hr = CheckOutput();
  if (FAILED(hr)) return hr;
  const HalationImageInfo& input = *core_.Input();
  const bool bytes = core_.ReadsBytes();

  HalationCommandCore::RunTarget target;
  target.plan = CustomStripPlan(input.channels, input.width, input.height);
  target.progress = [this](uint32_t done, uint32_t total) { ReportProgress(done, total); };
  // The pass reads the input where it samples it; the output is written only by the strips.
  target.wholeImagePass = [this](CCrdcVeskDRCorrection& engine) {
    // Failure of the pass becomes E_FAIL for the core's Run.
    return core_.WholeImagePassOverInput(engine) ? S_OK : E_FAIL;
  };
  // The output needs no preparation, since every pixel is written by writeStrip.
  target.prepareOutput = [] { return S_OK; };
  // No shift is used for an 8-bit depth class. Otherwise the core's shift is passed to
  // CopyOutOfWork.
  const int shift = input.depthClass == 8 ? 0 : core_.Shift();
  // first and count go straight to the copy helpers together with the output buffer. The bytes
  // flag picks 8-bit or 16-bit output samples.
  target.writeStrip = [this, bytes, shift](const int16_t* strip, int64_t first, int64_t count) {
    if (bytes) {
      CopyOutOfWork8(strip, first, count, static_cast<uint8_t*>(outputSamples_));
    } else {
      CopyOutOfWork(strip, shift, first, count, static_cast<uint16_t*>(outputSamples_));
    }
  };
  hr = core_.Run(target);
  if (FAILED(hr)) return hr;
  executed_ = true;
  return S_OK;
}

HRESULT CCustomHalationRejectionCmd::GetOutput(IQelImage** out) {
  if (out == nullptr) {
    OutputDebugLog("CCustomHalationRejectionCmd::Execute()  Output image memory is NULL");
    return E_INVALIDARG;
  }
  *out = nullptr;
  // Output is given only after a successful run since the last SetParam.
  if (!executed_ || output_ == nullptr) return E_FAIL;
  // The caller receives its own reference and must release it.
  output_->AddRef();
  *out = output_;
  LogTraceV("CCustomHalationRejectionCmd::GetOutput(%p)\n", static_cast<void*>(out));
  return S_OK;
}

HRESULT CCustomHalationRejectionCmd::GetLevel(int32_t* out) {
  QEL_COVERAGE();
  if (out == nullptr) return E_INVALIDARG;
  *out = level_;
  return S_OK;
}

HRESULT CCustomHalationRejectionCmd::GetLevelRange(int32_t* minimum, int32_t* maximum, int32_t* step) {
  QEL_COVERAGE();
  return WriteRange(kLevelRange, minimum, maximum, step);
}

HRESULT CCustomHalationRejectionCmd::GetSaturation(int32_t* out) {
  QEL_COVERAGE();
  if (out == nullptr) return E_INVALIDARG;
  *out = core_.Record() != nullptr ? (*core_.Record())[veskal::kSaturation] : 0;
  return S_OK;
}

HRESULT CCustomHalationRejectionCmd::GetSaturationRange(int32_t* minimum, int32_t* maximum, int32_t* step) {
  QEL_COVERAGE();
  return WriteRange(kSaturationRange, minimum, maximum, step);
}

HRESULT CCustomHalationRejectionCmd::GetStrength(int32_t* out) {
  QEL_COVERAGE();
  if (out == nullptr) return E_INVALIDARG;
  *out = core_.Record() != nullptr ? (*core_.Record())[veskal::kStrength] : 0;
  return S_OK;
}

HRESULT CCustomHalationRejectionCmd::GetStrengthRange(int32_t* minimum, int32_t* maximum, int32_t* step) {
  QEL_COVERAGE();
  return WriteRange(kStrengthRange, minimum, maximum, step);
}

HRESULT CCustomHalationRejectionCmd::GetNoiseSuppression(PAVVICK::HalationNoiseSuppression* out) {
  QEL_COVERAGE();
  if (out == nullptr) return E_INVALIDARG;
  const VeskalParam* record = core_.Record();
  for (int j = 0; j < 8; ++j) {
    // These are the record's values, so refused triples read back as -1 and unset custom values as
    // the defaults.
    out->slope1[j] = record != nullptr ? (*record)[veskal::kNoiseSupSlp1 + j] : 0;
    out->slope2[j] = record != nullptr ? (*record)[veskal::kNoiseSupSlp2 + j] : 0;
    out->binWeights[j] = record != nullptr ? (*record)[veskal::kNoiseSupBin + j] : 0;
  }
  return S_OK;
}

HRESULT CCustomHalationRejectionCmd::GetNoiseSuppressionRange(int32_t* slope1Min, int32_t* slope1Max,
                                                              int32_t* slope1Step, int32_t* slope2Min,
                                                              int32_t* slope2Max, int32_t* slope2Step, int32_t* binMin,
                                                              int32_t* binMax, int32_t* binStep) {
  QEL_COVERAGE();
  // All nine pointers are checked before any is written, so a failure writes nothing, and the
  // WriteRange calls below cannot fail.
  if (slope1Min == nullptr || slope1Max == nullptr || slope1Step == nullptr || slope2Min == nullptr ||
      slope2Max == nullptr || slope2Step == nullptr || binMin == nullptr || binMax == nullptr || binStep == nullptr) {
    return E_INVALIDARG;
  }
  WriteRange(kSlope1Range, slope1Min, slope1Max, slope1Step);
  WriteRange(kSlope2Range, slope2Min, slope2Max, slope2Step);
  WriteRange(kBinRange, binMin, binMax, binStep);
  return S_OK;
}

}  // namespace pavvick
