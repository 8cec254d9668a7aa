/*
 * Declares the service object behind I8ColorAdjustmentService: two overloads each of CalcOrgColor
 * and CalcEmphasisParam, one taking loose arrays and one an image-parameter object, plus an
 * override of Commands() that supplies this service's command entries.
 */
#pragma once
// C8ColorAdjustmentService (see 8ColorAdjustmentService.cpp).
// Threads: the caller's thread (AddRef and Release from any).
#include <span>

#include "modules/QelModules.h"
#include "modules/common/ModuleService.h"

namespace corvale {

class C8ColorAdjustmentService final : public qelmodule::QelService<CORVALE::I8ColorAdjustmentService> {
 public:
  HRESULT CalcOrgColor(int32_t* degree, uint16_t r, uint16_t g, uint16_t b, IQelArray<int32_t>* hue,
                       IQelArray<int32_t>* angles) override;
  HRESULT CalcOrgColor(int32_t* degree, uint16_t r, uint16_t g, uint16_t b,
                       Lumbrel::IQelZQImageParam* parameters) override;
  // The outputs come back through the three double pointers, and the inputs are the hue,
  // saturation and angle arrays together with the chosen degree and angleRange.
  HRESULT CalcEmphasisParam(IQelArray<int32_t>** outHue, IQelArray<int32_t>** outSat, IQelArray<int32_t>** outAngles,
                            IQelArray<int32_t>* hue, IQelArray<int32_t>* sat, IQelArray<int32_t>* angles,
                            int32_t degree, int32_t angleRange) override;
  HRESULT CalcEmphasisParam(int32_t degree, int32_t angleRange, int32_t* out24,
                            Lumbrel::IQelZQImageParam* parameters) override;

 protected:
  // A protected override, so only the base class and subclasses can read the command table.
  std::span<const qelmodule::QelCommandEntry> Commands() const override;
};

}  // namespace corvale
