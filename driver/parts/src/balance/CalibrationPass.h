#pragma once
// The calibration steps the white and black balancers share around their CCalibrationMachine:
// the call check, the start (and wait) of an application call, and one pass of the task thread.
// Each runs on the thread of the balancer call it serves (see CalibrationMachine.h).
#include "parts/CalibrationMachine.h"
#include "parts/CameraPartBase.h"

namespace zq::parts {

// The error a balancer call gets before doing anything: a call the running calibration forbids,
// then an asynchronous call mode; kCAM_NO_ERROR when it may go on.
inline tagCAM_ERROR BalanceCallError(BalanceOperation operation, bool calibrating, int mode) {
  if (!IsBalanceOperationAllowed(operation, calibrating)) return kCAM_API_CALLED_IN_INVALID_STATE;
  if (!IsSynchronousCallMode(mode)) return kCAM_WRONG_SYNCHRONIZED_MODE;
  return kCAM_NO_ERROR;
}

// Starts a calibration and, when `wait`, blocks until the task thread has run it. False with the
// error pair to record when the start is refused or the calibration failed.
inline bool StartCalibration(CCalibrationMachine& machine, bool wait, tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  *error = machine.Start(wait);
  *detail = kCAM_NO_DETAIL_ERROR;
  if (*error != kCAM_NO_ERROR) return false;
  return !wait || machine.Wait(error, detail);
}

// One pass of the task thread: runs `calibrate` when a request is due and hands its outcome (the
// part's error pair) to the machine; a request that timed out gets `timeoutError`, recorded
// through `recordError`. *done (when given) says whether a request ended in this pass.
template <class Calibrate, class RecordError>
int RunCalibrationPass(CCalibrationMachine& machine, const CCameraPartBase& part, tagCAM_ERROR timeoutError, int* done,
                       Calibrate calibrate, RecordError recordError) {
  int ignored = 0;
  int* out = done != nullptr ? done : &ignored;
  switch (machine.Poll()) {
    case CCalibrationMachine::Step::kIdle:
    case CCalibrationMachine::Step::kNotYet:
      *out = 0;
      return 1;
    case CCalibrationMachine::Step::kTimedOut:
      recordError(timeoutError);
      machine.Finish(false, timeoutError, kCAM_NO_DETAIL_ERROR);
      *out = 1;
      return 0;
    case CCalibrationMachine::Step::kRun:
      break;
  }
  const int result = calibrate();
  machine.Finish(result != 0, part.LastErrorCode(), part.LastDetailCode());
  *out = 1;
  return result;
}

}  // namespace zq::parts
