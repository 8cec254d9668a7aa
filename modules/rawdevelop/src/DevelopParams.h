#pragma once
// Reading the development parameters from the image-parameter object, and the piecewise-linear
// knot tables built from its knot arrays. Every getter is called once per run, outside the loops.
// Threads: the calling thread of a step.
#include <cstdint>
#include <vector>

#include "DevelopPlanes.h"
#include "imageparam/Lumbrel.h"

namespace keddrin {

// Copies the first count elements of the array a getter hands out, then releases the array.
// The getter's failure is returned; an array shorter than count gives E_FAIL.
template <typename T, typename Getter>
HRESULT FetchArray(Getter getter, uint32_t count, std::vector<T>* out) {
  IQelArray<T>* array = nullptr;
  const HRESULT hr = getter(&array);
  if (FAILED(hr)) {
    if (array != nullptr) array->Release();
    return hr;
  }
  if (array == nullptr) return E_FAIL;
  HRESULT result = S_OK;
  if (array->GetCount() < count || array->GetPointer() == nullptr) {
    result = E_FAIL;
  } else {
    out->assign(array->GetPointer(), array->GetPointer() + count);
  }
  array->Release();
  return result;
}

// The colour matrix (12 entries) and the six-sector hue and saturation corrections (6 each);
// the first failure of the three fetches.
HRESULT FetchColourCorrection(Lumbrel::IQelZQImageParam* param, std::vector<short>* matrix, std::vector<short>* hue,
                              std::vector<short>* sat);

// Attaches a clone of param to *image and hands *image over to *out (its reference moves, *image
// becomes null). The clone's failure (E_FAIL for no clone) leaves both as they were.
HRESULT HandOverWithParamClone(IQelImage** image, Lumbrel::IQelZQImageParam* param, IQelImage** out);

// Entries of the knot tables: KT1 to KT4 have 64, KT5 and KT6 128.
inline constexpr uint32_t kKnotTableShort = 64;
inline constexpr uint32_t kKnotTableLong = 128;

// Builds the table of count entries from the eight values x0, y0, ... x3, y3 into a new u16 typed
// array. The product of a segment is formed in 32 bits (a steep table would bend in 16).
HRESULT BuildKnotTable(const uint16_t knots[8], uint32_t count, Plane<uint16_t>* table);

// One entry of such a table (the same rule; for tests and the table build).
uint16_t KnotTableEntry(const uint16_t knots[8], uint32_t entry);

// Knot table number (1 .. 6) of the parameter object, built with its documented size.
HRESULT FetchKnotTable(Lumbrel::IQelZQImageParam* param, int number, Plane<uint16_t>* table);

}  // namespace keddrin
