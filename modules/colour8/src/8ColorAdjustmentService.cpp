// C8ColorAdjustmentService: the eight-colour module's service. It makes the adjustment and the
// emphasis commands and answers the hue calculations in its slots 3 to 6.
//
// The forms that take an image-parameter object (slots 4 and 6) read its eight-colour groups
// through the object's interface; the module does not link the image-parameter library.
//
// Threads: the service is used by its caller's thread (AddRef and Release from any); the
// calculations run on that thread without parallel loops.
#include "8ColorAdjustmentService.h"

#include <cstring>

#include "ColorAdjustEngine.h"
#include "ColourCommand.h"
#include "ColourCommands.h"
#include "HueCalculations.h"
#include "ParameterObjectGroups.h"
#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"

namespace corvale {

namespace {

using qelmodule::CoverageSite;
using qelmodule::QelCommandEntry;
using qelmodule::QelGuard;
using qelmodule::SourceFileName;

CoverageSite adjustmentCommandSite{SourceFileName(__FILE__), __LINE__};
CoverageSite emphasisCommandSite{SourceFileName(__FILE__), __LINE__};

constexpr QelCommandEntry kColourCommands[] = {
    {&CORVALE::IID_I8ColorAdjustmentCmd, &NewColorAdjustmentCmd,
     "C8ColorAdjustmentService::CreateCmdInstance(REFIID = IID_I8ColorAdjustmentCmd . ppv =%p)\n",
     &adjustmentCommandSite},
    {&CORVALE::IID_I8ColorEmphasisCmd, &NewColorEmphasisCmd,
     "C8ColorAdjustmentService::CreateCmdInstance(REFIID = IID_I8ColorEmphasisCmd . ppv =%p)\n", &emphasisCommandSite},
};

// The first 8 values of an array, or null for a null or short array.
const int32_t* EightValues(IQelArray<int32_t>* array) {
  if (array == nullptr || array->GetCount() < kAxes) return nullptr;
  return array->GetPointer();
}

// A new array of 8 values copied from values, with one reference.
HRESULT NewEightArray(const int32_t* values, IQelArray<int32_t>** out) {
  void* created = nullptr;
  HRESULT hr = QelCreateArray(IID_IQelArrayInt, &created);
  if (FAILED(hr)) return hr;
  auto* array = static_cast<IQelArray<int32_t>*>(created);
  hr = array->Allocate(kAxes);
  if (FAILED(hr) || array->GetPointer() == nullptr) {
    array->Release();
    return FAILED(hr) ? hr : E_OUTOFMEMORY;
  }
  std::memcpy(array->GetPointer(), values, kAxes * sizeof(int32_t));
  *out = array;
  return S_OK;
}

}  // namespace

std::span<const QelCommandEntry> C8ColorAdjustmentService::Commands() const { return kColourCommands; }

HRESULT C8ColorAdjustmentService::CalcOrgColor(int32_t* degree, uint16_t r, uint16_t g, uint16_t b,
                                               IQelArray<int32_t>* hue, IQelArray<int32_t>* angles) {
  return QelGuard([&] {
    const int32_t* hueValues = EightValues(hue);
    const int32_t* angleValues = EightValues(angles);
    if (hueValues == nullptr || angleValues == nullptr) return E_INVALIDARG;
    if (degree == nullptr) {
      OutputDebugLog("C8ColorAdjustmentService::CalcOrgColor Degree is invalid");
      return E_INVALIDARG;
    }
    const Stopwatch stopwatch;
    const HRESULT hr = CalcOriginalHue(r, g, b, hueValues, angleValues, degree);
    const double seconds = stopwatch.Seconds();
    LogTraceV("[Color Emphasis] Time = %8d us - %3.8f seconds\n", static_cast<int>(seconds * 1e6), seconds);
    return hr;
  });
}

HRESULT C8ColorAdjustmentService::CalcOrgColor(int32_t* degree, uint16_t r, uint16_t g, uint16_t b,
                                               Lumbrel::IQelZQImageParam* parameters) {
  return QelGuard([&] {
    if (parameters == nullptr || degree == nullptr) return E_INVALIDARG;
    int32_t hue[kAxes];
    int32_t angles[kAxes];
    HRESULT hr = ReadColourGroup(parameters, ColourGroup::kHue, hue);
    if (FAILED(hr)) return hr;
    hr = ReadColourGroup(parameters, ColourGroup::kAngles, angles);
    if (FAILED(hr)) return hr;
    return CalcOriginalHue(r, g, b, hue, angles, degree);
  });
}

HRESULT C8ColorAdjustmentService::CalcEmphasisParam(IQelArray<int32_t>** outHue, IQelArray<int32_t>** outSat,
                                                    IQelArray<int32_t>** outAngles, IQelArray<int32_t>* hue,
                                                    IQelArray<int32_t>* sat, IQelArray<int32_t>* angles, int32_t degree,
                                                    int32_t angleRange) {
  return QelGuard([&] {
    if (outHue == nullptr || outSat == nullptr || outAngles == nullptr) return E_INVALIDARG;
    *outHue = *outSat = *outAngles = nullptr;
    const int32_t* hueValues = EightValues(hue);
    const int32_t* satValues = EightValues(sat);
    const int32_t* angleValues = EightValues(angles);
    if (hueValues == nullptr || satValues == nullptr || angleValues == nullptr) return E_INVALIDARG;
    if (degree < 0 || degree >= kDegrees) return E_INVALIDARG;
    int32_t current[kParameterCount];
    std::memcpy(current + kAngleGroup, angleValues, kAxes * sizeof(int32_t));
    std::memcpy(current + kHueGroup, hueValues, kAxes * sizeof(int32_t));
    std::memcpy(current + kSatGroup, satValues, kAxes * sizeof(int32_t));
    int32_t result[kParameterCount];
    HRESULT hr = CalcEmphasis(degree, angleRange, current, result);
    if (FAILED(hr)) return hr;
    IQelArray<int32_t>* made[3] = {};
    const int32_t offsets[3] = {kHueGroup, kSatGroup, kAngleGroup};
    for (int i = 0; i < 3 && SUCCEEDED(hr); ++i) hr = NewEightArray(result + offsets[i], &made[i]);
    if (FAILED(hr)) {
      for (IQelArray<int32_t>*& array : made) qelmodule::ReleaseAndNull(array);
      return hr;
    }
    *outHue = made[0];
    *outSat = made[1];
    *outAngles = made[2];
    return S_OK;
  });
}

HRESULT C8ColorAdjustmentService::CalcEmphasisParam(int32_t degree, int32_t angleRange, int32_t* out24,
                                                    Lumbrel::IQelZQImageParam* parameters) {
  return QelGuard([&] {
    if (out24 == nullptr) return E_INVALIDARG;
    if (degree < 0 || degree >= kDegrees || angleRange < 2 || angleRange > 354) return E_INVALIDARG;
    if (parameters == nullptr) return CalcEmphasis(degree, angleRange, nullptr, out24);
    // A group whose getter fails counts as all 0, as in the adjustment command's SetParam.
    int32_t current[kParameterCount];
    ReadColourBlock(parameters, current);
    return CalcEmphasis(degree, angleRange, current, out24);
  });
}

}  // namespace corvale
