#pragma once
// CHalationRejectionCmd: halation rejection with every parameter from the image-parameter object
// attached to the input image, and the tone curves of the three table sets.
//
// SetParam borrows the input's samples (the caller keeps the input alive until Execute has
// returned) and keeps the parameter object with one reference. Each successful Execute makes a
// new output image (an 8-bit container for an 8-bit B, G, R input, else 16 bits), which
// GetOutput hands over once with a clone of the parameter object attached; an output never
// fetched is released at the next Execute or with the command.
//
// Threads: the caller's (operations on one command must not overlap); the work runs in OpenMP
// loops that join before Execute returns. The sink is called on the caller's thread only.
#include <cstdint>

#include "HalationCommandCore.h"
#include "HalationTables.h"
#include "imageparam/Lumbrel.h"
#include "modules/ModuleInterfaces.h"
#include "modules/common/QelObjects.h"

namespace pavvick {

// The curve of a level (0, 10, ..., 100) of a set into out[0 .. 44]; E_INVALIDARG otherwise, out
// untouched.
HRESULT CopyCurveTable(CurveDepth depth, int32_t level, int32_t* out);

class CHalationRejectionCmd final : public qelmodule::QelCommand<PAVVICK::IHalationRejectionCmd> {
 public:
  CHalationRejectionCmd() : core_("CHalationRejectionCmd") {}

  HRESULT SetParam(IQelImage* input) override;
  HRESULT GetOutput(IQelImage** out) override;
  HRESULT GetCurveTable8bit(int32_t level, int32_t* out) override;
  HRESULT GetCurveTable10bit(int32_t level, int32_t* out) override;
  HRESULT GetCurveTable14bit(int32_t level, int32_t* out) override;

 private:
  ~CHalationRejectionCmd() override;
  HRESULT RunCommand() override;
  void ReadParameterObject(Lumbrel::IQelZQImageParam* object, VeskalParam& record);

  HalationCommandCore core_;
  Lumbrel::IQelZQImageParam* parameterObject_ = nullptr;
  IQelImage* output_ = nullptr;  // made by Execute, handed over by GetOutput
};

}  // namespace pavvick
