// The two noise-reduction commands. Threads: see NoiseReductionCmd.h.
#include "NoiseReductionCmd.h"

#include <algorithm>

#include "drallow/Drallow.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"

namespace nostrid {

namespace {

using Lumbrel::IQelZQImageParam;

// Element i of a getter's array into entries[i], for as many as both hold. A failing getter
// leaves the entries as they were (zero).
template <class Element, class Field, class Getter>
void ReadArray(Getter getter, Field* entries, size_t count) {
  // The pointer starts null, so a getter that reports success without handing out an array is
  // caught by the same test as a failing one; in both cases there is nothing to release.
  IQelArray<Element>* array = nullptr;
  if (FAILED(getter(&array)) || array == nullptr) return;
  const Element* values = array->GetPointer();
  // The copy stops at the smaller of the array's count and the field's capacity: nine elements
  // into a six-entry field fill all six and drop three. A null data pointer copies nothing, but
  // the array is still released.
  const size_t n = values != nullptr ? std::min<uint64_t>(array->GetCount(), count) : 0;
  // An unsigned short converted to an int16_t field keeps its bit pattern, so 65535 is stored as
  // -1.
  for (size_t i = 0; i < n; ++i) entries[i] = static_cast<Field>(values[i]);
  array->Release();
}

using UShortGetter = HRESULT (*)(IQelZQImageParam*, IQelArray<unsigned short>**);
using ShortGetter = HRESULT (*)(IQelZQImageParam*, IQelArray<short>**);

// Rows 10 to 12: the per-stage values in the getters' slot order. Lambdas rather than member
// pointers: a call through a member pointer far down this large interface is miscompiled under
// one compiler's sanitizer.
struct ValueRow {
  UShortGetter get;
  // A pointer to a whole per-stage array member, so a single loop in FillFrom fills every family
  // through p.*row.field.
  int16_t (NrVarnParam::*field)[kNrStages];
};
// A lambda without captures converts to the plain UShortGetter function pointer, so each table
// entry stays a constant pair of two pointers.
#define NR_GETTER(name) [](IQelZQImageParam* p, IQelArray<unsigned short>** a) { return p->Get##name(a); }
// Thirty-three rows: eleven families, each with its Y, Cb and Cr member.
const ValueRow kValueRows[] = {
    {NR_GETTER(NrLvlGainY), &NrVarnParam::sNrLvlGainY},   {NR_GETTER(NrLvlGainCb), &NrVarnParam::sNrLvlGainCb},
    {NR_GETTER(NrLvlGainCr), &NrVarnParam::sNrLvlGainCr}, {NR_GETTER(VarThY), &NrVarnParam::sVarThY},
    {NR_GETTER(VarThCb), &NrVarnParam::sVarThCb},         {NR_GETTER(VarThCr), &NrVarnParam::sVarThCr},
    {NR_GETTER(CoefMaxY), &NrVarnParam::sCoefMaxY},       {NR_GETTER(CoefMaxCb), &NrVarnParam::sCoefMaxCb},
    {NR_GETTER(CoefMaxCr), &NrVarnParam::sCoefMaxCr},     {NR_GETTER(VarSlopeY), &NrVarnParam::sVarSlopeY},
    {NR_GETTER(VarSlopeCb), &NrVarnParam::sVarSlopeCb},   {NR_GETTER(VarSlopeCr), &NrVarnParam::sVarSlopeCr},
    {NR_GETTER(CoefMinY), &NrVarnParam::sCoefMinY},       {NR_GETTER(CoefMinCb), &NrVarnParam::sCoefMinCb},
    {NR_GETTER(CoefMinCr), &NrVarnParam::sCoefMinCr},     {NR_GETTER(CrThY), &NrVarnParam::sCrThY},
    {NR_GETTER(CrThCb), &NrVarnParam::sCrThCb},           {NR_GETTER(CrThCr), &NrVarnParam::sCrThCr},
    {NR_GETTER(SmtThY), &NrVarnParam::sSmtThY},           {NR_GETTER(SmtThCb), &NrVarnParam::sSmtThCb},
    {NR_GETTER(SmtThCr), &NrVarnParam::sSmtThCr},         {NR_GETTER(SmtSlopeY), &NrVarnParam::sSmtSlopeY},
    {NR_GETTER(SmtSlopeCb), &NrVarnParam::sSmtSlopeCb},   {NR_GETTER(SmtSlopeCr), &NrVarnParam::sSmtSlopeCr},
    {NR_GETTER(CrGainMinY), &NrVarnParam::sCrGainMinY},   {NR_GETTER(CrGainMinCb), &NrVarnParam::sCrGainMinCb},
    {NR_GETTER(CrGainMinCr), &NrVarnParam::sCrGainMinCr}, {NR_GETTER(NrGainY), &NrVarnParam::sNrGainY},
    {NR_GETTER(NrGainCb), &NrVarnParam::sNrGainCb},       {NR_GETTER(NrGainCr), &NrVarnParam::sNrGainCr},
    {NR_GETTER(OrGainY), &NrVarnParam::sOrGainY},         {NR_GETTER(OrGainCb), &NrVarnParam::sOrGainCb},
    {NR_GETTER(OrGainCr), &NrVarnParam::sOrGainCr},
};
#undef NR_GETTER

// Row 13: the flags, low byte of each element.
struct FlagRow {
  ShortGetter get;
  int8_t (NrVarnParam::*field)[kNrStages];
};
#define NR_FLAG(name) [](IQelZQImageParam* p, IQelArray<short>** a) { return p->Get##name(a); }
// Nine rows: three flag families, each with its Y, Cb and Cr member.
const FlagRow kFlagRows[] = {
    {NR_FLAG(OriFlgY), &NrVarnParam::cOriFlgY},   {NR_FLAG(OriFlgCb), &NrVarnParam::cOriFlgCb},
    {NR_FLAG(OriFlgCr), &NrVarnParam::cOriFlgCr}, {NR_FLAG(SmtFlgY), &NrVarnParam::cSmtFlgY},
    {NR_FLAG(SmtFlgCb), &NrVarnParam::cSmtFlgCb}, {NR_FLAG(SmtFlgCr), &NrVarnParam::cSmtFlgCr},
    {NR_FLAG(CsFlgY), &NrVarnParam::cCsFlgY},     {NR_FLAG(CsFlgCb), &NrVarnParam::cCsFlgCb},
    {NR_FLAG(CsFlgCr), &NrVarnParam::cCsFlgCr},
};
#undef NR_FLAG

// Only stages 0 to 2 come from the object; FillFrom fills the higher stages of the two weight
// tables by copying stage 0.
constexpr int kStagesFromObject = 3;

// A per-stage table getter: stages 0 to 2 from the object.
using TableGetter = HRESULT (*)(IQelZQImageParam*, IQelArray<unsigned short>**, int32_t);

// N is deduced from the row length. Each stage asks for its own array, so a failing stage leaves
// only its own row as it was.
template <size_t N>
void ReadTable(IQelZQImageParam* source, TableGetter get, int16_t (&rows)[kNrStages][N]) {
  for (int stage = 0; stage < kStagesFromObject; ++stage) {
    // The lambda takes stage by reference, which is sound because ReadArray calls it before the
    // loop moves on.
    ReadArray<unsigned short>([&](IQelArray<unsigned short>** a) { return get(source, a, stage); }, rows[stage], N);
  }
}

}  // namespace

// ---- CNoiseReductionCmd ----

CNoiseReductionCmd::~CNoiseReductionCmd() { DropOutput(); }

void CNoiseReductionCmd::DropOutput() { qelmodule::ReleaseAndNull(output_); }

// Every getter is read on its own, and any one that fails leaves its field as ClearParam set it,
// so a partial object still gives a complete set.
void CNoiseReductionCmd::FillFrom(IQelZQImageParam* source) {
  NrVarnParam& p = *param_;
  int32_t value = 0;
  if (SUCCEEDED(source->GetStageNum(&value))) p.cStageNum = static_cast<int8_t>(value);
  // Reset so that a getter which succeeds without writing cannot carry stageNum's value into
  // cAdpcMode.
  value = 0;
  if (SUCCEEDED(source->GetAdpcMode(&value))) p.cAdpcMode = static_cast<int8_t>(value);
  ReadArray<unsigned short>([&](IQelArray<unsigned short>** a) { return source->GetKerSize(a); }, p.cKerSize,
                            kNrStages);
  ReadTable(
      source, [](IQelZQImageParam* o, IQelArray<unsigned short>** a, int32_t s) { return o->GetCffy(a, s); }, p.cCffy);
  // Stages 3 and up of the weights repeat stage 0, kNrWeights entries each.
  for (int s = kStagesFromObject; s < kNrStages; ++s) std::copy_n(p.cCffy[0], kNrWeights, p.cCffy[s]);
  ReadTable(
      source, [](IQelZQImageParam* o, IQelArray<unsigned short>** a, int32_t s) { return o->GetCffc(a, s); }, p.cCffc);
  for (int s = kStagesFromObject; s < kNrStages; ++s) std::copy_n(p.cCffc[0], kNrWeights, p.cCffc[s]);
  // The model tables get no such copy: their stages past 2 keep the cleared values.
  ReadTable(
      source, [](IQelZQImageParam* o, IQelArray<unsigned short>** a, int32_t s) { return o->GetNrMdlY(a, s); },
      p.sNrMdlY);
  ReadTable(
      source, [](IQelZQImageParam* o, IQelArray<unsigned short>** a, int32_t s) { return o->GetNrMdlCb(a, s); },
      p.sNrMdlCb);
  ReadTable(
      source, [](IQelZQImageParam* o, IQelArray<unsigned short>** a, int32_t s) { return o->GetNrMdlCr(a, s); },
      p.sNrMdlCr);
  for (const ValueRow& row : kValueRows) {
    ReadArray<unsigned short>([&](IQelArray<unsigned short>** a) { return row.get(source, a); }, p.*row.field,
                              kNrStages);
  }
  for (const FlagRow& row : kFlagRows) {
    ReadArray<short>([&](IQelArray<short>** a) { return row.get(source, a); }, p.*row.field, kNrStages);
  }
}

// All state is cleared first, so a SetParam that fails partway leaves a command whose Check is
// given no input or no parameters. A null input clears the command and still answers S_OK.
HRESULT CNoiseReductionCmd::SetParam(IQelImage* input) {
  return qelmodule::QelGuard([&]() -> HRESULT {
    input_.reset();
    param_.reset();
    DropOutput();
    // Clearing handedOver_ allows a new run after an earlier hand-over.
    executed_ = handedOver_ = false;
    if (input == nullptr) {
      LogTraceV("CNoiseReductionCmd::SetParam(InputImage = %p)\n", static_cast<void*>(input));
      return S_OK;
    }
    input_ = DescribeInput(input);
    // An unsupported input gets no output image, so RunCommand ends with E_FAIL unless Check
    // refuses the input first.
    if (IsSupportedInput(input_->signalType, input_->effectiveBits)) {
      // The engine's rows are written as three 16-bit samples a pixel, whatever the input's depth;
      // GetOutput narrows 8-bit B, G, R later.
      const HRESULT created = QelCreateImage(&output_, input_->signalType, input_->desc.width, input_->desc.height, 16,
                                             3, input_->effectiveBits);
      if (FAILED(created)) {
        // Nulled so that DropOutput never releases whatever a failed create left behind.
        output_ = nullptr;
        return created;
      }
    }
    // The set is made and cleared before the attachment query, so a missing attachment still
    // leaves a zero set, with the query's error returned.
    param_ = std::make_unique<NrVarnParam>();
    ClearParam(param_.get());
    void* face = nullptr;
    const HRESULT query = input->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &face);
    // The query's own error is passed on; a query that succeeds but gives no interface becomes
    // E_FAIL.
    if (FAILED(query) || face == nullptr) return FAILED(query) ? query : E_FAIL;
    auto* source = static_cast<IQelZQImageParam*>(face);
    FillFrom(source);
    // FillFrom has copied every value by this point, so the reference from QueryAttachment can go.
    source->Release();
    LogTraceV("CNoiseReductionCmd::SetParam(InputImage = %p)\n", static_cast<void*>(input));
    return S_OK;
  });
}

HRESULT CNoiseReductionCmd::Execute() {
  const HRESULT hr = QelCommand::Execute();
  if (SUCCEEDED(hr)) OutputDebugLog("CNoiseReductionCmd::Execute()\n");
  return hr;
}

HRESULT CNoiseReductionCmd::RunCommand() {
  // Cleared first, so a run that fails leaves GetOutput refusing until a later run succeeds.
  executed_ = false;
  const HRESULT checked = runner_.Check(param_.get(), input_ ? &*input_ : nullptr);
  if (FAILED(checked)) return checked;
  // output_ is null after a hand-over or when the input was unsupported; either way there is
  // nowhere to write.
  if (handedOver_ || output_ == nullptr || output_->GetBuffer() == nullptr) {
    runner_.Message("Output image was handed over");
    return E_FAIL;
  }
  // false: the engine writes 16-bit samples into the command's own image.
  const HRESULT hr = runner_.Run(param_.get(), *input_, NrOutput{output_->GetBuffer(), false},
                                 [this](uint32_t done, uint32_t total) { ReportProgress(done, total); });
  executed_ = SUCCEEDED(hr);
  return hr;
}

HRESULT CNoiseReductionCmd::GetOutput(IQelImage** out) {
  if (out == nullptr) {
    OutputDebugLog("CNoiseReductionCmd::Execute()  Output image memory is NULL");
    return E_INVALIDARG;
  }
  *out = nullptr;
  // Only a successful run not yet handed over has output to give.
  if (!executed_ || output_ == nullptr) return E_FAIL;
  return qelmodule::QelGuard([&]() -> HRESULT {
    const NrImage& d = input_->desc;
    if (d.effectiveBits == 8 && d.colorType == kNrColorBgr) {
      IQelImage* bytes = nullptr;
      // If creating the 8-bit image fails, output_ and executed_ stay as they were, so GetOutput
      // can be called again.
      const HRESULT created = QelCreateImage(&bytes, QEL_SIGNAL_BGR, d.width, d.height, 8, 3, 8);
      if (FAILED(created)) return created;
      const auto* src = static_cast<const int16_t*>(output_->GetBuffer());
      auto* dst = static_cast<uint8_t*>(bytes->GetBuffer());
      // 64-bit so the count cannot overflow: 30000 x 30000 x 3 is 2.7 x 10^9, above the int32
      // limit.
      const int64_t count = static_cast<int64_t>(d.width) * d.height * 3;
#pragma omp parallel for schedule(static) if (count > nostrid::kNrParallelSamples)
      // Keeps the low byte of each 16-bit sample.
      for (int64_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(src[i]);
      // The caller gets the new 8-bit image, so the 16-bit one is released here.
      DropOutput();
      *out = bytes;
    } else {
      *out = output_;
      // The command's reference now belongs to the caller; nulling it stops DropOutput in the
      // destructor from releasing it a second time.
      output_ = nullptr;
    }
    executed_ = false;
    // From here RunCommand answers E_FAIL until the next SetParam.
    handedOver_ = true;
    LogTraceV("CNoiseReductionCmd::GetOutput(%p)\n", static_cast<void*>(out));
    return S_OK;
  });
}

// ---- CCustomNoiseReductionCmd ----

CCustomNoiseReductionCmd::CCustomNoiseReductionCmd(const std::vector<std::unique_ptr<CNoiseReductionParam>>* sets)
    : sets_(sets), count_(static_cast<uint32_t>(sets != nullptr ? sets->size() : 0)) {}

// A pattern id of 0, or one above count_, answers S_OK but leaves param_ null, so Check refuses at
// run time. With three sets, id 3 uses entry 2 and id 4 uses none.
HRESULT CCustomNoiseReductionCmd::SetParam(IQelImage* input, IQelImage* output, uint32_t patternId) {
  return qelmodule::QelGuard([&]() -> HRESULT {
    input_.reset();
    param_ = nullptr;
    output_ = nullptr;
    executed_ = false;
    if (input == nullptr || output == nullptr) {
      LogTraceV("CCustomNoiseReductionCmd::SetParam(InputImage = %p . PatternID=%d)\n", static_cast<void*>(input),
                static_cast<int>(patternId));
      return S_OK;
    }
    input_ = DescribeInput(input);
    if (patternId == 0 || patternId > count_) return S_OK;
    param_ = (*sets_)[patternId - 1]->Param();
    // Borrowed without AddRef; the caller keeps it alive.
    output_ = output;
    LogTraceV("CCustomNoiseReductionCmd::SetParam(InputImage = %p . PatternID=%d)\n", static_cast<void*>(input),
              static_cast<int>(patternId));
    return S_OK;
  });
}

HRESULT CCustomNoiseReductionCmd::Execute() {
  const HRESULT hr = QelCommand::Execute();
  if (SUCCEEDED(hr)) OutputDebugLog("CCustomNoiseReductionCmd::Execute()\n");
  return hr;
}

HRESULT CCustomNoiseReductionCmd::RunCommand() {
  executed_ = false;
  const HRESULT checked = runner_.Check(param_, input_ ? &*input_ : nullptr);
  if (FAILED(checked)) return checked;
  // The caller's output must hold what the delivered rows are written as: the input's size, three
  // samples a pixel, 8-bit samples for 8-bit B, G, R input and 16-bit ones otherwise.
  const NrImage& d = input_->desc;
  // Only 8-bit B, G, R input is delivered as bytes; every other kind is delivered as 16-bit
  // samples.
  const bool lowBytes = d.effectiveBits == 8 && d.colorType == kNrColorBgr;
  if (output_->GetWidth() != d.width || output_->GetHeight() != d.height || output_->GetChPerPel() != 3 ||
      output_->GetBitPerCh() != (lowBytes ? 8u : 16u) || output_->GetBuffer() == nullptr) {
    runner_.Message("OutputImage is invalid");
    return E_INVALIDARG;
  }
  // lowBytes tells the engine to write 8-bit samples directly into the caller's buffer, so no
  // conversion follows.
  const HRESULT hr = runner_.Run(param_, *input_, NrOutput{output_->GetBuffer(), lowBytes},
                                 [this](uint32_t done, uint32_t total) { ReportProgress(done, total); });
  executed_ = SUCCEEDED(hr);
  return hr;
}

HRESULT CCustomNoiseReductionCmd::GetOutput(IQelImage** out) {
  if (out == nullptr) {
    OutputDebugLog("CCustomNoiseReductionCmd::Execute()  Output image memory is NULL");
    return E_INVALIDARG;
  }
  *out = nullptr;
  if (!executed_ || output_ == nullptr) return E_FAIL;
  // The caller gets a reference of its own, while the command's pointer stays borrowed.
  output_->AddRef();
  *out = output_;
  // One hand-back per successful run.
  executed_ = false;
  LogTraceV("CCustomNoiseReductionCmd::GetOutput(%p)\n", static_cast<void*>(out));
  return S_OK;
}

}  // namespace nostrid
