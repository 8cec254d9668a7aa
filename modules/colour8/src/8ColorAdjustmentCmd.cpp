// C8ColorAdjustmentCmd: the eight-axis adjustment of an image with parameters given as arrays or
// read from the image's parameter object.
//
// A type-2 input is converted in place into Y, Cb, Cr by Execute and stays so afterwards (no
// whole-image copy); the result is in the input's signal type.
//
// Threads: one caller thread at a time; the engine's loops run inside Execute.
#include <array>
#include <memory>

#include "ColourCommand.h"
#include "ColourCommands.h"
#include "ParameterObjectGroups.h"
#include "drallow/Drallow.h"
#include "modules/common/ModuleLog.h"

namespace corvale {

namespace {

using qelmodule::QelGuard;
using qelmodule::ReleaseAndNull;

constexpr ColourCommandTexts kAdjustTexts{
    "C8ColorAdjustmentCmd::Execute()  InputImage is NULL or invalid",
    "C8ColorAdjustmentCmd::Execute()  Width of InputImage is invalid\n",
    "C8ColorAdjustmentCmd::Execute()  Height of InputImage is invalid\n",
    "C8ColorAdjustmentCmd::Execute()  ChPerPel of InputImage is invalid\n",
    "C8ColorAdjustmentCmd::Execute()  SignalType of InputImage is invalid\n",
    "C8ColorAdjustmentCmd::Execute()  EffectiveBitPerCh of InputImage is invalid",
    "C8ColorAdjustCmd::GetResult()  Output image memory is NULL",
    "C8ColorAdjustCmd::GetResult(%p)\n",
};

using ParameterBlock = std::array<int32_t, kParameterCount>;

// The first 8 values of an array into block[offset ...]; false for a null or short array.
bool CopyGroup(IQelArray<int32_t>* array, ParameterBlock* block, int offset) {
  if (array == nullptr || array->GetCount() < kAxes) return false;
  const int32_t* values = array->GetPointer();
  if (values == nullptr) return false;
  for (int i = 0; i < kAxes; ++i) (*block)[offset + i] = values[i];
  return true;
}

class C8ColorAdjustmentCmd final : public qelmodule::QelCommand<CORVALE::I8ColorAdjustmentCmd> {
 public:
  HRESULT SetParamWithParam(IQelImage* image, CORVALE::ColorAdjustParamArrays* arrays) override {
    return QelGuard([&] {
      if (image == nullptr || arrays == nullptr) {
        OutputDebugLog("C8ColorAdjustmentCmd::SetParamWithParam()  at least pInputImage or pParam is NULL");
        return E_INVALIDARG;
      }
      auto block = std::make_unique<ParameterBlock>();
      block->fill(0);
      if (!CopyGroup(arrays->angles, block.get(), kAngleGroup) || !CopyGroup(arrays->hue, block.get(), kHueGroup) ||
          !CopyGroup(arrays->sat, block.get(), kSatGroup)) {
        return E_INVALIDARG;
      }
      parameters_.reset();
      const HRESULT hr = TakeColourInput(image, &input_);
      if (FAILED(hr)) return hr;
      parameters_ = std::move(block);
      LogTraceV("C8ColorAdjustmentCmd::SetParamWithParameter(%p)\n", static_cast<void*>(image));
      return S_OK;
    });
  }

  HRESULT SetParam(IQelImage* image) override {
    return QelGuard([&] {
      if (image == nullptr) return E_INVALIDARG;
      parameters_.reset();
      HRESULT hr = TakeColourInput(image, &input_);
      if (FAILED(hr)) return hr;
      parameters_ = std::make_unique<ParameterBlock>();
      parameters_->fill(0);
      void* attachment = nullptr;
      // The attachment asked for by the parameter object's interface id comes back as that face.
      hr = image->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &attachment);
      if (FAILED(hr)) return hr;
      auto* parameterObject = static_cast<Lumbrel::IQelZQImageParam*>(attachment);
      // A group whose getter fails (or hands out fewer than 8 values) stays 0.
      ReadColourBlock(parameterObject, parameters_->data());
      if (input_ != image) input_->SetAttachment(parameterObject);
      parameterObject->Release();
      LogTraceV("C8ColorAdjustmentCmd::SetParam(pInputImage = %p)\n", static_cast<void*>(image));
      return S_OK;
    });
  }

  HRESULT GetResult(IQelImage** out) override {
    return QelGuard([&] { return HandOutColourResult(result_, out, kAdjustTexts); });
  }

  HRESULT CheckInput() override {
    return QelGuard([&] {
      const HRESULT hr = CheckColourImage(input_, kAdjustTexts);
      if (FAILED(hr)) return hr;
      if (!parameters_) {
        OutputDebugLog("C8ColorAdjustmentCmd::Execute()  InputParameter is NULL");
        return E_INVALIDARG;
      }
      return S_OK;
    });
  }

  HRESULT ReleaseParam() override {
    parameters_.reset();
    return S_OK;
  }

 private:
  ~C8ColorAdjustmentCmd() override {
    SetEventSink(nullptr);
    parameters_.reset();
    ReleaseAndNull(result_);
    ReleaseAndNull(input_);
  }

  HRESULT RunCommand() override {
    QEL_COVERAGE();
    ReportProgress(0, 1);
    HRESULT hr = CheckInput();
    if (FAILED(hr)) {
      OutputDebugLog("C8ColorAdjustmentCmd::Execute():E_INVALIDARG\n");
      return hr;
    }
    const EngineRun run =
        RunColourEngine(input_, parameters_->data(), "[Color Adjust] Time = %8d ms - %3.8f seconds\n", &result_, &hr);
    if (run == EngineRun::kImageFailed) return hr;
    if (run == EngineRun::kEngineFailed) {
      OutputDebugLog("C8ColorAdjustmentCmd::Execute():E-FAIL\n");
      return E_INVALIDARG;
    }
    if (HasSink()) {
      ReportProgress(1, 1);
    } else {
      LogTraceV("C8ColorAdjustmentCmd::Execute()\n");
    }
    return S_OK;
  }

  IQelImage* input_ = nullptr;
  IQelImage* result_ = nullptr;
  std::unique_ptr<ParameterBlock> parameters_;
};

}  // namespace

void* NewColorAdjustmentCmd() { return static_cast<CORVALE::I8ColorAdjustmentCmd*>(new C8ColorAdjustmentCmd()); }

}  // namespace corvale
