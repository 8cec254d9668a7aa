#pragma once
// Process-wide state of the simulator's frame flow kept outside the class, with its reset for
// tests.
namespace zq::board::simulator {

// Forgets the live settings of the previous frames (the settings-changed flag of the footers).
void ResetFrameBlockState();

}  // namespace zq::board::simulator
