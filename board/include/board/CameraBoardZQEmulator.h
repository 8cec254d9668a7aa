#pragma once
// CCameraBoardZQEmulator: the board simulator with a real head's timing. It behaves exactly like
// CCameraBoardZQSimulator, except that it waits as long as a head would:
//   - for the exposure of live and still frames (ids 27, 28, 29), in 15-ms steps that end early
//     when the capture is stopped;
//   - 20 ms for each step of a link echo-back;
//   - 100 ms for the board's initialisation.
// It reports virtualisation level 2 (the simulator 3). All waits follow the process clock, so a
// test moves a manual clock instead of sleeping, and all of them end at once when the simulator's
// threads are being stopped (Exit never waits out an exposure).
//
// The camera driver creates it with its constructor (ELF has no virtual table to install in a
// simulator's block).
//
// Threads: as the simulator; the waits run on its capture, echo-back and message threads.
#include <cstdint>

#include "board/CameraBoardZQSimulator.h"

class ZQ_EXPORT CCameraBoardZQEmulator : public CCameraBoardZQSimulator {
 public:
  static constexpr const char* kVirtualName = "CCameraBoardZQEmulator";
  static constexpr uint32_t kBoardInitialiseMs = 100;
  static constexpr uint32_t kExposureStepMs = 15;
  // Exposures shorter than this are not waited for (ms).
  static constexpr uint32_t kShortestExposureMs = 16;
  // Live exposures longer than this are not waited for (ms).
  static constexpr uint64_t kLongestLiveExposureMs = 600000;

  CCameraBoardZQEmulator();
  CCameraBoardZQEmulator(const CCameraBoardZQEmulator& other);
  CCameraBoardZQEmulator& operator=(const CCameraBoardZQEmulator& other);
  // Stops the threads before the emulator's part goes (they call its waits).
  ~CCameraBoardZQEmulator() override;

  tagE_INTERNAL_VIRTUAL_LEVEL GetVirtualLevel() override;
  // "CCameraBoardZQEmulator": 1 when copied, 0 when size is 0 or not above the name's length (22).
  int GetVirtualName(char* text, uint32_t size) const override;

  void InitializeZQBoard() const override;
  // Still exposure (id 27) times times; nothing below 16 ms.
  void WaitSIAExposureTime(uint16_t times) override;
  // Live exposure on ZQ40BW, ZQ11 and ZQ12 with id 28 = 1: the shorter of ids 29 and 27, times
  // times; nothing below 16 ms or above 600,000 ms.
  void WaitLVExposureTime(uint16_t times) override;
  void WaitLnkEchoBackTimer(uint32_t milliseconds) const override;

 protected:
  // The exposure of a register holding (denominator, numerator) in ms, truncated; -1 for a zero
  // denominator (no exposure to wait for).
  int64_t ExposureMs(uint16_t code) const;
  // Waits ms in 15-ms steps (the last one whole), ending early when the capture is stopped.
  void WaitInSteps(uint64_t ms);
};
