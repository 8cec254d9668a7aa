// Development parameters and knot tables (see DevelopParams.h).
#include "DevelopParams.h"

namespace keddrin {

// Interpolates linearly between the four knots (x0, y0) .. (x3, y3) taken from the even and odd
// entries; entries from x3 on give y3 and entries below x0 give y0. Example: knots 0,0, 16,100,
// 32,200, 63,300 and entry 24 pick segment 1, p = 8 * 100 = 800, span = 16, result 100 + 800 / 16
// = 150.
uint16_t KnotTableEntry(const uint16_t knots[8], uint32_t entry) {
  const uint32_t x[4] = {knots[0], knots[2], knots[4], knots[6]};
  const int32_t y[4] = {knots[1], knots[3], knots[5], knots[7]};
  if (entry >= x[3]) return static_cast<uint16_t>(y[3]);
  if (entry < x[0]) return static_cast<uint16_t>(y[0]);
  const int segment = entry < x[1] ? 0 : (entry < x[2] ? 1 : 2);
  // The y difference is signed, so a falling segment gives a negative product, and the division
  // truncates it toward zero, that is toward y[segment].
  const int32_t p = static_cast<int32_t>(entry - x[segment]) * (y[segment + 1] - y[segment]);
  const int32_t span = static_cast<int32_t>(x[segment + 1] - x[segment]);
  return static_cast<uint16_t>(y[segment] + p / span);
}

// Every entry 0 .. count - 1 is written below, so the uncleared array is enough; a failed Create
// returns before any write.
HRESULT BuildKnotTable(const uint16_t knots[8], uint32_t count, Plane<uint16_t>* table) {
  const HRESULT hr = table->Create(count);
  if (FAILED(hr)) return hr;
  for (uint32_t e = 0; e < count; ++e) (*table)[e] = KnotTableEntry(knots, e);
  return S_OK;
}

// Tables 5 and 6 get 128 entries, the others 64; any number other than 1 .. 5 reads table 6. Fewer
// than eight knot values fail in FetchArray before a table is made.
HRESULT FetchKnotTable(Lumbrel::IQelZQImageParam* param, int number, Plane<uint16_t>* table) {
  std::vector<unsigned short> knots;
  const auto getter = [param, number](IQelArray<unsigned short>** out) -> HRESULT {
    switch (number) {
      case 1:
        return param->GetKnotTable1(out);
      case 2:
        return param->GetKnotTable2(out);
      case 3:
        return param->GetKnotTable3(out);
      case 4:
        return param->GetKnotTable4(out);
      case 5:
        return param->GetKnotTable5(out);
      default:
        return param->GetKnotTable6(out);
    }
  };
  const HRESULT hr = FetchArray<unsigned short>(getter, 8, &knots);
  if (FAILED(hr)) return hr;
  return BuildKnotTable(knots.data(), number >= 5 ? kKnotTableLong : kKnotTableShort, table);
}

HRESULT FetchColourCorrection(Lumbrel::IQelZQImageParam* param, std::vector<short>* matrix, std::vector<short>* hue,
                              std::vector<short>* sat) {
  HRESULT hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetWBColorMatrix(a); }, 12, matrix);
  if (FAILED(hr)) return hr;
  hr = FetchArray<short>([&](IQelArray<short>** a) { return param->GetWBKHue(a); }, 6, hue);
  if (FAILED(hr)) return hr;
  return FetchArray<short>([&](IQelArray<short>** a) { return param->GetWBKSat(a); }, 6, sat);
}

HRESULT HandOverWithParamClone(IQelImage** image, Lumbrel::IQelZQImageParam* param, IQelImage** out) {
  IQelImageParam* clone = nullptr;
  const HRESULT hr = param->Clone(&clone);
  if (FAILED(hr) || clone == nullptr) {
    if (clone != nullptr) clone->Release();
    return FAILED(hr) ? hr : E_FAIL;
  }
  (*image)->SetAttachment(clone);
  clone->Release();
  *out = *image;
  *image = nullptr;
  return S_OK;
}

}  // namespace keddrin
