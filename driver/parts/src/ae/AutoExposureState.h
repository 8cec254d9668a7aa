#pragma once
// The process-wide values of the automatic exposure (see parts/AutoExposureState.h).
#include <atomic>
#include <cstdint>

namespace zq::parts::ae {

// One kind of status judgement (normal or SFL).
struct JudgementState {
  bool started = false;  // the previous index is set on the first call
  int32_t previousIndex = 0;
  int32_t step = 1;         // k: how far the appropriate band reaches
  int32_t oscillating = 0;  // set while the band is widened
  int32_t changes[5] = {};  // the last index changes, newest first
};

// The SFL value's memory for one kind of frame (32-bit or 16-bit).
struct SflFrameState {
  int32_t previousTop = 255;
  int32_t topChanges[2] = {};  // newest first
  uint32_t lastValue = 0;
  int32_t lastChannel = 0;
};

struct MovementState {
  int32_t current = 0;  // which block buffer was written last
  bool firstUse = true;
  int32_t width = 0;  // the frame size the buffers were made for
  int32_t height = 0;
};

struct PauseState {
  int32_t waitCount = 0;
  uint32_t deadline = 0;  // a tick count
};

// The live-view conditions a model's wait count compares: those of the current call against
// those of its previous call, which are kept here.
struct WaitCountConditions {
  int32_t width = 0;
  int32_t height = 0;
  int32_t orientation = 0;
  int32_t zoomX = 0;
  int32_t zoomY = 0;
  int32_t zoomRate = 0;
  int32_t colorMode = 0;
  int32_t iso = 0;
  int32_t binning = 0;
  uint32_t effectiveTarget = 0;
  int32_t adjustment = 0;
  double weights[3] = {0.0, 0.0, 0.0};
  int32_t ccdSensitivity = 0;
  uint32_t tick = 0;  // a tick count
};
using WaitCountMemory = WaitCountConditions;

struct ModuleState {
  JudgementState normal;
  JudgementState sfl;
  bool sflPreviousTimeSet = false;  // until the first SFL step: the table's first time
  double sflPreviousTime = 0.0;
  JudgementState sfl2;  // the SFL2 step of the CIF3 models
  bool sfl2PreviousTimeSet = false;
  double sfl2PreviousTime = 0.0;
  SflFrameState sfl32;
  SflFrameState sfl16;
  MovementState movement;
  PauseState pause;
  std::atomic<uint32_t> oneTimeStart{0};  // 0: not started
  int32_t oneTimeRun = 0;                 // appropriate frames in a row
  WaitCountMemory waitZQ40;
  WaitCountMemory waitZQ10;
  WaitCountMemory waitZQ11;  // also ZQ12
};

ModuleState& State();

}  // namespace zq::parts::ae
