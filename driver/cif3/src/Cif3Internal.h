#pragma once
// Private helpers of the CIF3 sources: the camera's mutex lock, the part-error copy, the pause
// and restart around a setting change, and the function ids the generation checks that the
// shared id list does not name.
#include <mutex>

#include "cif3/CameraZQCIF3.h"

namespace zq::cif3 {

using CameraLock = std::unique_lock<std::recursive_timed_mutex>;
inline CameraLock LockMutex(std::recursive_timed_mutex* mutex) {
  return mutex != nullptr ? CameraLock(*mutex) : CameraLock();
}

// Function ids of the generation's own operations.
constexpr int32_t kFuncSetRandomTriggerCondition = 201;
constexpr int32_t kFuncGetRandomTriggerCondition = 202;
constexpr int32_t kFuncExposureRotation = 202;
constexpr int32_t kFuncSetEXPAeHistRegion = 203;
constexpr int32_t kFuncGetEXPAeHistRegion = 204;
constexpr int32_t kFuncSetEXPAeHistCoef = 205;
constexpr int32_t kFuncGetEXPAeHistCoef = 206;

}  // namespace zq::cif3

template <typename Part>
int CCameraZQCIF3::PartFailed(Part* part) {
  tagCAM_ERROR error = kCAM_API_INTERNAL_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  if (part != nullptr) part->GetDetailError(&error, &detail);
  SetErrors(error, detail);
  return 0;
}

template <typename Body>
int CCameraZQCIF3::WithLVPaused(Body body) {
  zq::cif3::CameraLock lock = zq::cif3::LockMutex(m_lvMutex.get());
  PauseLVMovie();
  const int result = body();
  RestartLVMovie();
  return result;
}
