// The regular halation-rejection command. Threads: see HalationRejectionCmd.h.
#include "HalationRejectionCmd.h"

#include <algorithm>

#include "HalationTables.h"
#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"
#include "modules/common/ModuleLog.h"

namespace pavvick {

namespace {

// Copies the elements of an array object handed out by a getter into a record field (at most
// capacity, widened to 32 bits) and releases it. A failing getter leaves the field alone.
template <class T, class Getter>
void CopyArrayField(Getter&& get, int32_t* field, size_t capacity) {
  // The array is released whenever the getter hands one out, even if the getter failed. Worked
  // example: with capacity 8, a 12-element array fills 8 fields, while a 5-element array fills 5
  // and leaves the other 3 as they were.
  IQelArray<T>* array = nullptr;
  const HRESULT hr = get(&array);
  if (SUCCEEDED(hr) && array != nullptr && array->GetPointer() != nullptr) {
    const size_t count = std::min<size_t>(capacity, array->GetCount());
    const T* values = array->GetPointer();
    for (size_t i = 0; i < count; ++i) field[i] = static_cast<int32_t>(values[i]);
  }
  if (array != nullptr) array->Release();
}

// The field is written only when the getter succeeds; otherwise it keeps the record's earlier
// value.
template <class Getter>
void CopyIntField(Getter&& get, int32_t* field) {
  int32_t value = 0;
  if (SUCCEEDED(get(&value))) *field = value;
}

}  // namespace

HRESULT CopyCurveTable(CurveDepth depth, int32_t level, int32_t* out) {
  // The cast to uint32_t turns a negative level into a large value, so one comparison rejects both
  // ends of the range.
  if (static_cast<uint32_t>(level) > 100 || level % 10 != 0 || out == nullptr) return E_INVALIDARG;
  const CurveSet& set = CurveTables(depth);
  // Worked example: level 70 selects row 7. Input knots go to out[0..], slopes to
  // out[kCurveKnots..], and outputs to out[2 x kCurveKnots..].
  const int row = level / 10;
  std::copy(set.in[row].begin(), set.in[row].end(), out);
  std::copy(set.slp[row].begin(), set.slp[row].end(), out + kCurveKnots);
  std::copy(set.out[row].begin(), set.out[row].end(), out + 2 * kCurveKnots);
  return S_OK;
}

// This releases an output that was never fetched, along with the kept parameter object.
CHalationRejectionCmd::~CHalationRejectionCmd() {
  qelmodule::ReleaseAndNull(output_);
  qelmodule::ReleaseAndNull(parameterObject_);
}

HRESULT CHalationRejectionCmd::GetCurveTable8bit(int32_t level, int32_t* out) {
  QEL_COVERAGE();
  return CopyCurveTable(CurveDepth::k8bit, level, out);
}

HRESULT CHalationRejectionCmd::GetCurveTable10bit(int32_t level, int32_t* out) {
  QEL_COVERAGE();
  return CopyCurveTable(CurveDepth::k10bit, level, out);
}

HRESULT CHalationRejectionCmd::GetCurveTable14bit(int32_t level, int32_t* out) {
  QEL_COVERAGE();
  return CopyCurveTable(CurveDepth::k14bit, level, out);
}

// Each getter is independent: one that fails leaves its field as NewRecord filled it, and the
// other fields are still read.
void CHalationRejectionCmd::ReadParameterObject(Lumbrel::IQelZQImageParam* object, VeskalParam& record) {
  using Lumbrel::IQelZQImageParam;
  CopyIntField([object](int32_t* v) { return object->GetStrength(v); }, record.Field(veskal::kStrength));
  CopyIntField([object](int32_t* v) { return object->GetSaturation(v); }, record.Field(veskal::kSaturation));
  CopyIntField([object](int32_t* v) { return object->GetAsymMode(v); }, record.Field(veskal::kAsymMode));
  CopyIntField([object](int32_t* v) { return object->GetBlendMode(v); }, record.Field(veskal::kBlendMode));
  CopyIntField([object](int32_t* v) { return object->GetExecSwitch(v); }, record.Field(veskal::kExecSwitch));
  CopyIntField([object](int32_t* v) { return object->GetLpfCoefSum(v); }, record.Field(veskal::kLpfCoefSum));
  CopyIntField([object](int32_t* v) { return object->GetLpfCoefSumDiv(v); }, record.Field(veskal::kLpfCoefSumDiv));
  CopyIntField([object](int32_t* v) { return object->GetLpfCoefSumDivBit(v); },
               record.Field(veskal::kLpfCoefSumDivBit));
  CopyArrayField<unsigned short>([object](IQelArray<unsigned short>** a) { return object->GetFilterCoef(a); },
                                 record.Field(veskal::kFilterCoef), kFilterCoefs);
  CopyArrayField<uint32_t>([object](IQelArray<uint32_t>** a) { return object->GetAsymmetryIn(a); },
                           record.Field(veskal::kAsymmetryIn), kCurveKnots);
  CopyArrayField<uint32_t>([object](IQelArray<uint32_t>** a) { return object->GetAsymmetrySlp(a); },
                           record.Field(veskal::kAsymmetrySlp), kCurveKnots);
  CopyArrayField<uint32_t>([object](IQelArray<uint32_t>** a) { return object->GetAsymmetryOut(a); },
                           record.Field(veskal::kAsymmetryOut), kCurveKnots);
  CopyArrayField<unsigned short>([object](IQelArray<unsigned short>** a) { return object->GetNoiseSupSlp1(a); },
                                 record.Field(veskal::kNoiseSupSlp1), 8);
  CopyArrayField<unsigned short>([object](IQelArray<unsigned short>** a) { return object->GetNoiseSupSlp2(a); },
                                 record.Field(veskal::kNoiseSupSlp2), 8);
  CopyArrayField<unsigned short>([object](IQelArray<unsigned short>** a) { return object->GetNoiseSupBin(a); },
                                 record.Field(veskal::kNoiseSupBin), 8);
  CopyArrayField<unsigned short>([object](IQelArray<unsigned short>** a) { return object->GetNoiseSupTanhIn(a); },
                                 record.Field(veskal::kNoiseSupTanhIn), 7);
  CopyArrayField<unsigned short>([object](IQelArray<unsigned short>** a) { return object->GetNoiseSupTanhSlp(a); },
                                 record.Field(veskal::kNoiseSupTanhSlp), 7);
  CopyArrayField<unsigned short>([object](IQelArray<unsigned short>** a) { return object->GetNoiseSupTanhOut(a); },
                                 record.Field(veskal::kNoiseSupTanhOut), 7);
  CopyArrayField<short>([object](IQelArray<short>** a) { return object->GetRgb2YCbCr(a); },
                        record.Field(veskal::kRgb2YCbCr), 9);
  CopyArrayField<short>([object](IQelArray<short>** a) { return object->GetYCbCr2Rgb(a); },
                        record.Field(veskal::kYCbCr2Rgb), 9);
}

HRESULT CHalationRejectionCmd::SetParam(IQelImage* input) {
  // Images are forgotten first, so a null input leaves the command unable to run until a later
  // SetParam succeeds.
  core_.ForgetImages();
  if (input == nullptr) {
    LogTraceV("CHalationRejectionCmd::SetParam(%p)\n", static_cast<void*>(input));
    return S_OK;
  }
  core_.DescribeInput(input);
  VeskalParam& record = core_.NewRecord();
  void* attachment = nullptr;
  const HRESULT hr = input->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &attachment);
  auto* object = static_cast<Lumbrel::IQelZQImageParam*>(attachment);
  if (FAILED(hr) || object == nullptr) {
    // An object returned alongside a failed query is released before the failure is returned. The
    // previously kept parameter object is left unchanged.
    if (object != nullptr) object->Release();
    return FAILED(hr) ? hr : E_FAIL;
  }
  ReadParameterObject(object, record);
  // The old object is released before the new one is stored, so exactly one reference is ever
  // held.
  qelmodule::ReleaseAndNull(parameterObject_);
  parameterObject_ = object;  // the query's reference is the one kept
  LogTraceV("CHalationRejectionCmd::SetParam(%p)\n", static_cast<void*>(input));
  return S_OK;
}

HRESULT CHalationRejectionCmd::RunCommand() {
  // An output never fetched goes with the next run.
  qelmodule::ReleaseAndNull(output_);
  const HRESULT checked = core_.CheckBeforeRun();
  if (FAILED(checked)) return checked;
  const HalationImageInfo& input = *core_.Input();

  HalationCommandCore::RunTarget target;
  target.plan = RegularStripPlan(input.channels, input.width, input.height);
  target.progress = [this](uint32_t done, uint32_t total) { ReportProgress(done, total); };
  target.wholeImagePass = [this](CCrdcVeskDRCorrection& engine) {
    return core_.WholeImagePassOverInput(engine) ? S_OK : E_FAIL;
  };
  // An 8-bit B, G, R input gets an output of bytes; every other input 16-bit samples.
  const bool bytes = core_.ReadsBytes();
  IQelImage* made = nullptr;
  void* outputSamples = nullptr;
  // The lambda captures made and outputSamples by reference. This is sound only because Run calls
  // it synchronously within this frame.
  target.prepareOutput = [&]() -> HRESULT {
    const HRESULT created =
        QelCreateImage(&made, core_.SignalType(), static_cast<uint32_t>(input.width),
                       static_cast<uint32_t>(input.height), bytes ? 8 : 16, 3, core_.EffectiveBits());
    if (FAILED(created) || made == nullptr) return FAILED(created) ? created : E_OUTOFMEMORY;
    outputSamples = made->GetBuffer();
    return outputSamples != nullptr ? S_OK : E_OUTOFMEMORY;
  };
  const int shift = input.depthClass == 8 ? 0 : core_.Shift();
  target.writeStrip = [&](const int16_t* strip, int64_t first, int64_t count) {
    if (bytes) {
      CopyOutOfWork8(strip, first, count, static_cast<uint8_t*>(outputSamples));
    } else {
      CopyOutOfWork(strip, shift, first, count, static_cast<uint16_t*>(outputSamples));
    }
  };
  // On failure, made is released (a null made is left as it is); on success its reference passes
  // to output_.
  const HRESULT hr = core_.Run(target);
  if (FAILED(hr)) {
    qelmodule::ReleaseAndNull(made);
    return hr;
  }
  output_ = made;
  return S_OK;
}

HRESULT CHalationRejectionCmd::GetOutput(IQelImage** out) {
  if (out == nullptr) {
    OutputDebugLog("CHalationRejectionCmd::Execute()  Output image memory is NULL");
    return E_INVALIDARG;
  }
  *out = nullptr;
  // This returns E_FAIL after the output has already been handed over once, or after a SetParam
  // with a null input.
  if (output_ == nullptr || !core_.Input()) return E_FAIL;
  IQelImageParam* clone = nullptr;
  if (parameterObject_ != nullptr) {
    // The clone is made before output_ is cleared, so a failed clone leaves the output available
    // for a later call.
    const HRESULT cloned = parameterObject_->Clone(&clone);
    if (FAILED(cloned) || clone == nullptr) return FAILED(cloned) ? cloned : E_FAIL;
  }
  // The command's reference goes to the caller.
  IQelImage* handed = output_;
  output_ = nullptr;
  if (clone != nullptr) {
    handed->SetAttachment(clone);
    // The command drops its own reference to the clone once the clone has been attached.
    clone->Release();
  }
  *out = handed;
  LogTraceV("CHalationRejectionCmd::GetOutput(%p)\n", static_cast<void*>(out));
  return S_OK;
}

}  // namespace pavvick
