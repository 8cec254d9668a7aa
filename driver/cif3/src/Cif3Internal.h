#pragma once
// Private helpers of the CIF3 sources: the camera's mutex lock, the part-error copy, the pause
// and restart around a setting change, and the function ids the generation checks that the
// shared id list does not name.
#include <mutex>

#include "driver/PixelRoutines.h"

#include "cif3/CameraZQCIF3.h"

namespace zq::cif3 {

using CameraLock = std::unique_lock<zq::platform::RecursiveTimedMutex>;
inline CameraLock LockMutex(zq::platform::RecursiveTimedMutex* mutex) {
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

// --- Still development and copy ---
// Still CCD image types: developed colour, raw sensor data, the raw combined forms.
constexpr int32_t kCcdTypeDeveloped = 0;
constexpr int32_t kCcdTypeRaw = 1;
constexpr int32_t kCcdTypeRawCombined = 7;
constexpr int32_t kCcdTypeRawShots = 8;
// The image processor's orientation index (none, flip, mirror, rotate) as a pixel-routine code.
constexpr int32_t kOrientationCodes[4] = {kPixelOrientNone, kPixelOrientFlip, kPixelOrientMirror,
                                          kPixelOrientRotate180};
// Header bytes the driver writes into a block or a combined image before they are parsed.
constexpr size_t kHeaderCaptureRegion = 240;
constexpr size_t kHeaderWidth = 248;
constexpr size_t kHeaderHeight = 250;
// [Debug] key: the head's data block goes to the developed image before halation rejection and
// noise reduction (default on).
constexpr const char* kKeyDevelopEeprom = "VeskalNR_EEPROM";
// The manager's halation rejection of *developed with these settings, and its noise reduction:
// the result replaces *developed (one reference); 0 on failure, *developed unchanged.
int RejectHalation(CRawProcMgr& manager, IQelImage** developed, int32_t strength, int32_t saturation, int32_t level,
                   int32_t iso, tagCAM_IP_CONTRAST_MODE contrast);
int ReduceNoise(CRawProcMgr& manager, IQelImage** developed, tagCAM_IP_DEV_NR_MODE mode);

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
