// Reads the eight-colour groups of an image-parameter object (see ParameterObjectGroups.h).
// The getters are called directly (no member pointers: GCC 12's UBSan build calls the wrong
// entry through a member pointer this far down the interface's table).
// Threads: the caller's thread.
#include "ParameterObjectGroups.h"

#include <algorithm>

#include "ColorAdjustEngine.h"

namespace corvale {

namespace {

HRESULT CallGetter(Lumbrel::IQelZQImageParam* parameters, ColourGroup group, IQelArray<int32_t>** out) {
  switch (group) {
    case ColourGroup::kAngles:
      return parameters->GetColorAdjustAngle(out);
    case ColourGroup::kHue:
      return parameters->GetColorAdjustHue(out);
    case ColourGroup::kSat:
      return parameters->GetColorAdjustSat(out);
  }
  return E_INVALIDARG;
}

}  // namespace

HRESULT ReadColourGroup(Lumbrel::IQelZQImageParam* parameters, ColourGroup group, int32_t* eight) {
  if (parameters == nullptr || eight == nullptr) return E_INVALIDARG;
  IQelArray<int32_t>* array = nullptr;
  const HRESULT hr = CallGetter(parameters, group, &array);
  if (FAILED(hr)) {
    if (array != nullptr) array->Release();
    return hr;
  }
  if (array == nullptr) return E_FAIL;
  const int32_t* values = array->GetPointer();
  const bool complete = values != nullptr && array->GetCount() >= kAxes;
  if (complete) std::copy(values, values + kAxes, eight);
  array->Release();
  return complete ? S_OK : E_FAIL;
}

void ReadColourBlock(Lumbrel::IQelZQImageParam* parameters, int32_t* block24) {
  constexpr struct {
    ColourGroup group;
    int offset;
  } kGroups[] = {{ColourGroup::kAngles, kAngleGroup}, {ColourGroup::kHue, kHueGroup}, {ColourGroup::kSat, kSatGroup}};
  for (const auto& g : kGroups) {
    if (FAILED(ReadColourGroup(parameters, g.group, block24 + g.offset))) {
      std::fill(block24 + g.offset, block24 + g.offset + kAxes, 0);
    }
  }
}

}  // namespace corvale
