#pragma once
// CCustomHalationRejectionCmd: halation rejection with a level, strength, saturation and
// noise-suppression values from the caller and the module's defaults for everything else,
// written into the caller's own output image.
//
// SetParam borrows the input's samples and the output image (the caller keeps both alive);
// a bad value becomes -1 in the record and fails Execute's validation. Execute checks the output
// image (the input's size, three channels, an 8-bit container for an 8-bit B, G, R input, else 16
// bits) before writing. GetOutput hands out the output with one more reference after a
// successful Execute.
//
// Threads: the caller's (operations on one command must not overlap); the work runs in OpenMP
// loops that join before Execute returns. The sink is called on the caller's thread only.
#include <cstdint>

#include "HalationCommandCore.h"
#include "modules/ModuleInterfaces.h"
#include "modules/common/QelObjects.h"

namespace pavvick {

class CCustomHalationRejectionCmd final : public qelmodule::QelCommand<PAVVICK::ICustomHalationRejectionCmd> {
 public:
  CCustomHalationRejectionCmd() : core_("CCustomHalationRejectionCmd") {}

  HRESULT SetParam(IQelImage* input, IQelImage* output, int32_t* level, int32_t* saturation, int32_t* strength,
                   PAVVICK::HalationNoiseSuppression* values) override;
  HRESULT GetLevel(int32_t* out) override;
  HRESULT GetLevelRange(int32_t* minimum, int32_t* maximum, int32_t* step) override;
  HRESULT GetSaturation(int32_t* out) override;
  HRESULT GetSaturationRange(int32_t* minimum, int32_t* maximum, int32_t* step) override;
  HRESULT GetStrength(int32_t* out) override;
  HRESULT GetStrengthRange(int32_t* minimum, int32_t* maximum, int32_t* step) override;
  HRESULT GetNoiseSuppression(PAVVICK::HalationNoiseSuppression* out) override;
  HRESULT GetNoiseSuppressionRange(int32_t* slope1Min, int32_t* slope1Max, int32_t* slope1Step, int32_t* slope2Min,
                                   int32_t* slope2Max, int32_t* slope2Step, int32_t* binMin, int32_t* binMax,
                                   int32_t* binStep) override;
  HRESULT GetOutput(IQelImage** out) override;

 private:
  ~CCustomHalationRejectionCmd() override = default;
  HRESULT RunCommand() override;
  // E_INVALIDARG (with its message) for an output the run cannot write.
  HRESULT CheckOutput() const;

  HalationCommandCore core_;
  IQelImage* output_ = nullptr;  // borrowed
  void* outputSamples_ = nullptr;
  int32_t level_ = -1;
  bool executed_ = false;  // a successful Execute since the last SetParam
};

}  // namespace pavvick
