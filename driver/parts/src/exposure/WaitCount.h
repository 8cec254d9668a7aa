#pragma once
// The auto pause's wait count after a change of the live-view condition: each model compares the
// current conditions with those of its previous call and answers the largest count that applies
// (16 beats 12, 12 beats 4, 4 beats 2, 2 beats 0).
#include <cstdint>

#include "ae/AutoExposureState.h"

namespace zq::parts {

// The conditions of the current call.
struct WaitCountInputs : ae::WaitCountConditions {};

// Which comparisons a model makes beyond frame size, orientation, zoom, ISO, binning, target,
// adjustment and time.
struct WaitCountRules {
  bool colorMode = false;       // 4 for a colour-mode change
  bool weights = false;         // 12 for a weight change while the colour mode is 5
  bool ccdSensitivity = false;  // 16 for a CCD sensitivity change
};

// Compares with memory, stores the inputs in it and answers the count.
int32_t CompareWaitCountConditions(ae::WaitCountMemory& memory, const WaitCountInputs& inputs,
                                   const WaitCountRules& rules);

}  // namespace zq::parts
