#pragma once
// The automatic exposure keeps some values for the whole process rather than per controller (the
// two sensor controllers of ZQ20 share them): the status judgements' step widths and histories,
// the SFL histogram tops, the movement detection's bookkeeping, the auto-pause wait and deadline,
// the one-time AE time-out measurement, and each model's memory of the conditions its wait count
// compares against. They live from the library's load to its unload.
//
// Threads: the owner's task thread; the one-time time-out start is an atomic that mode changes
// reset from the application's threads.
#include "platform/Export.h"

// Puts every process-wide value of the automatic exposure back to its state at load (tests).
ZQ_EXPORT void ResetAutoExposureModuleState();
