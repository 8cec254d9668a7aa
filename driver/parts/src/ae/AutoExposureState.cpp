// The process-wide values of the automatic exposure.
#include "ae/AutoExposureState.h"

#include "parts/AutoExposureState.h"

namespace zq::parts::ae {

// Returns one function-local static that is built on the first call, so every part of the module
// reads and writes the same instance, and the reset below acts on it for all callers.
ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace zq::parts::ae

// Puts each member back to its declared default, so the next judgement starts a fresh history,
// SflFrameState::previousTop goes back to 255, and firstUse makes the next movement check rebuild
// its block buffers.
void ResetAutoExposureModuleState() {
  using namespace zq::parts::ae;
  ModuleState& s = State();
  s.normal = JudgementState{};
  s.sfl = JudgementState{};
  s.sflPreviousTimeSet = false;
  s.sflPreviousTime = 0.0;
  s.sfl2 = JudgementState{};
  s.sfl2PreviousTimeSet = false;
  s.sfl2PreviousTime = 0.0;
  s.sfl32 = SflFrameState{};
  s.sfl16 = SflFrameState{};
  s.movement = MovementState{};
  s.pause = PauseState{};
  s.oneTimeStart.store(0);
  s.oneTimeRun = 0;
  s.waitZQ40 = WaitCountMemory{};
  s.waitZQ10 = WaitCountMemory{};
  s.waitZQ11 = WaitCountMemory{};
}
