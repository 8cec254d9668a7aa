// CCameraBoardZQEmulator: the simulator with a head's waits.
#include "board/CameraBoardZQEmulator.h"

#include <cstring>

#include "simulator/SimulatorRegisters.h"

namespace sim = zq::board::simulator;
using sim::Reg;

CCameraBoardZQEmulator::CCameraBoardZQEmulator() = default;

CCameraBoardZQEmulator::CCameraBoardZQEmulator(const CCameraBoardZQEmulator& other) : CCameraBoardZQSimulator(other) {}

CCameraBoardZQEmulator& CCameraBoardZQEmulator::operator=(const CCameraBoardZQEmulator& other) {
  CCameraBoardZQSimulator::operator=(other);
  return *this;
}

// Threads are stopped before the simulator base part is destroyed.
CCameraBoardZQEmulator::~CCameraBoardZQEmulator() { StopThreads(); }

tagE_INTERNAL_VIRTUAL_LEVEL CCameraBoardZQEmulator::GetVirtualLevel() { return E_VIRTUAL_LEVEL_EMULATOR; }

int CCameraBoardZQEmulator::GetVirtualName(char* text, uint32_t size) const {
  const size_t length = std::strlen(kVirtualName);
  // The buffer must hold the name and its terminator, so size must exceed the name's length;
  // otherwise the call returns 0 and writes nothing.
  if (text == nullptr || size == 0 || size <= length) return 0;
  std::memcpy(text, kVirtualName, length + 1);
  return 1;
}

void CCameraBoardZQEmulator::InitializeZQBoard() const { HeadDelay(kBoardInitialiseMs); }

void CCameraBoardZQEmulator::WaitLnkEchoBackTimer(uint32_t milliseconds) const { HeadDelay(milliseconds); }

// Word 0 of the code's register is the denominator and word 2 the numerator. For example, 1/60
// gives 16 ms after truncation, and a zero denominator gives -1.
int64_t CCameraBoardZQEmulator::ExposureMs(uint16_t code) const {
  const uint16_t denominator = g_clPCIRegister.Word(code, 0);
  const uint16_t numerator = g_clPCIRegister.Word(code, 2);
  if (denominator == 0) return -1;
  return static_cast<int64_t>(static_cast<double>(numerator) / static_cast<double>(denominator) * 1000.0);
}

void CCameraBoardZQEmulator::WaitInSteps(uint64_t ms) {
  // Waits in kExposureStepMs steps and stops early when capture is stopped or HeadDelay fails; the
  // total rounds up to a whole number of steps.
  for (uint64_t waited = 0; waited < ms; waited += kExposureStepMs) {
    if (m_bStopCapture.load() == 1 || !HeadDelay(kExposureStepMs)) return;
  }
}

void CCameraBoardZQEmulator::WaitSIAExposureTime(uint16_t times) {
  const int64_t exposure = ExposureMs(Reg(E_PRMID_SHUTTER));
  if (exposure < 0) return;
  // Longer exposures wrap: 70000 ms becomes 4464.
  const uint16_t ms = static_cast<uint16_t>(exposure);  // the head's 16-bit count
  if (ms < kShortestExposureMs) return;
  WaitInSteps(static_cast<uint64_t>(ms) * times);
}

void CCameraBoardZQEmulator::WaitLVExposureTime(uint16_t times) {
  const int32_t kind = CurrentBoardKind();
  // Only the ZQ40, ZQ11 and ZQ12 kinds wait here, and only with the gained-exposure byte at 1.
  if (kind != kBoardKindZQ40 && kind != kBoardKindZQ11 && kind != kBoardKindZQ12) return;
  if (g_clPCIRegister.Byte(Reg(E_PRMID_GAINED_EXPOSURE), 0) != 1) return;
  const int64_t live = ExposureMs(Reg(E_PRMID_REAL_EXPOSURE_LIMIT));
  const int64_t still = ExposureMs(Reg(E_PRMID_SHUTTER));
  if (live < 0 || still < 0) return;
  const int64_t shorter = live < still ? live : still;
  // The shorter of the live limit and the shutter is waited only when it lies within
  // kShortestExposureMs to kLongestLiveExposureMs.
  if (shorter < static_cast<int64_t>(kShortestExposureMs) || shorter > static_cast<int64_t>(kLongestLiveExposureMs)) {
    return;
  }
  WaitInSteps(static_cast<uint64_t>(shorter) * times);
}
