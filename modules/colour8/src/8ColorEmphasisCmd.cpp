// C8ColorEmphasisCmd: keeps the hue of one colour within an angle range and greys the rest of
// the image, through the eight-axis engine with emphasis parameters.
//
// A type-2 input is converted in place into Y, Cb, Cr by Execute and stays so afterwards (no
// whole-image copy); the result is in the input's signal type.
//
// Threads: one caller thread at a time; the engine's loops run inside Execute.
#include "ColourCommand.h"
#include "ColourCommands.h"
#include "HueCalculations.h"
#include "drallow/Drallow.h"
#include "modules/common/ModuleLog.h"

namespace corvale {

namespace {

using qelmodule::QelGuard;
using qelmodule::ReleaseAndNull;

// Log lines handed to the shared colour-command helpers, which use them both for the input checks
// and for handing out the result.
constexpr ColourCommandTexts kEmphasisTexts{
    "C8ColorEmphasisCmd::Execute()  InputImage is NULL or invalid",
    "C8ColorEmphasisCmd::Execute()  Width of InputImage is invalid\n",
    "C8ColorEmphasisCmd::Execute()  Height of InputImage is invalid\n",
    "C8ColorEmphasisCmd::Execute()  ChPerPel of InputImage is invalid\n",
    "C8ColorEmphasisCmd::Execute()  SignalType of InputImage is invalid\n",
    "C8ColorEmphasisCmd::Execute()  EffectiveBitPerCh of InputImage is invalid",
    "C8ColorEmphasisCmd::GetResult()  Output image memory is NULL",
    "C8ColorEmphasisCmd::GetResult(%p)\n",
};

// Both bounds are inclusive, so CheckInput accepts 2 and 354 and refuses 1 or 355.
constexpr int32_t kRangeMin = 2;
constexpr int32_t kRangeMax = 354;

class C8ColorEmphasisCmd final : public qelmodule::QelCommand<CORVALE::I8ColorEmphasisCmd> {
 public:
  // A null image fails before anything changes. A failure in TakeColourInput returns after
  // ResetParam has already zeroed the colour and the range.
  HRESULT SetParam(IQelImage* image, uint16_t r, uint16_t g, uint16_t b, int32_t angleRange) override {
    return QelGuard([&] {
      if (image == nullptr) return E_INVALIDARG;
      ResetParam();
      const HRESULT hr = TakeColourInput(image, &input_);
      if (FAILED(hr)) return hr;
      r_ = r;
      g_ = g;
      b_ = b;
      angleRange_ = angleRange;
      return S_OK;
    });
  }

  HRESULT GetResult(IQelImage** out) override {
    return QelGuard([&] { return HandOutColourResult(result_, out, kEmphasisTexts); });
  }

  HRESULT CheckInput() override {
    return QelGuard([&] {
      const HRESULT hr = CheckColourImage(input_, kEmphasisTexts);
      if (FAILED(hr)) return hr;
      // A grey colour (R = G = B, for example 128, 128, 128) is refused before any hue is computed
      // from it.
      if (r_ == g_ && g_ == b_) {
        OutputDebugLog("C8ColorEmphasisCmd::Execute()  R,G,B of InputParameter is invalid(R = G = B)\n");
        return E_INVALIDARG;
      }
      if (angleRange_ < kRangeMin || angleRange_ > kRangeMax) {
        OutputDebugLog("C8ColorEmphasisCmd::Execute()  AngleRange of InputParameter is invalid\n");
        return E_INVALIDARG;
      }
      return S_OK;
    });
  }

  // Only the colour and the range are cleared; input_, result_ and degree_ keep their values.
  HRESULT ResetParam() override {
    r_ = g_ = b_ = 0;
    angleRange_ = 0;
    return S_OK;
  }

 private:
  // The event sink is cleared first; the two image pointers are references this command holds and
  // gives back here.
  ~C8ColorEmphasisCmd() override {
    SetEventSink(nullptr);
    ReleaseAndNull(result_);
    ReleaseAndNull(input_);
  }

  // Reports progress 0 of 1, validates, turns the colour into a hue degree, and times the emphasis
  // parameters. It then runs the engine into result_ and reports 1 of 1 only when a sink is
  // attached.
  HRESULT RunCommand() override {
    QEL_COVERAGE();
    ReportProgress(0, 1);
    HRESULT hr = CheckInput();
    if (FAILED(hr)) {
      OutputDebugLog("C8ColorEmphasisCmd::Execute():E_INVALIDARG\n");
      return hr;
    }
    // Narrowed to 16 bits; it is kept only as the last computed hue.
    degree_ = static_cast<int16_t>(HueOfColour(r_, g_, b_));
    // Zero-filled so that any entry CalcEmphasis leaves alone reaches the engine as 0.
    int32_t parameters[kParameterCount] = {};
    const Stopwatch stopwatch;
    hr = CalcEmphasis(degree_, angleRange_, nullptr, parameters);
    const double seconds = stopwatch.Seconds();
    LogTraceV("[CalcEmphasisParam] Time = %8d us - %3.8f seconds\n", static_cast<int>(seconds * 1e6), seconds);
    if (FAILED(hr)) return hr;
    const EngineRun run =
        RunColourEngine(input_, parameters, "[Color Emphasis] Time = %8d ms - %3.8f seconds\n", &result_, &hr);
    if (run == EngineRun::kImageFailed) return hr;
    if (run == EngineRun::kEngineFailed) {
      OutputDebugLog("C8ColorEmphasisCmd::Execute():E-FAIL\n");
      return E_FAIL;
    }
    if (HasSink()) {
      ReportProgress(1, 1);
    } else {
      LogTraceV("C8ColorEmphasisCmd::Execute()\n");
    }
    return S_OK;
  }

  IQelImage* input_ = nullptr;
  IQelImage* result_ = nullptr;
  uint16_t r_ = 0;
  uint16_t g_ = 0;
  uint16_t b_ = 0;
  int32_t angleRange_ = 0;
  int16_t degree_ = 0;
};

}  // namespace

// Casts to the interface before erasing the type, so the caller must cast the void* back to
// I8ColorEmphasisCmd and not to the class.
void* NewColorEmphasisCmd() { return static_cast<CORVALE::I8ColorEmphasisCmd*>(new C8ColorEmphasisCmd()); }

}  // namespace corvale
