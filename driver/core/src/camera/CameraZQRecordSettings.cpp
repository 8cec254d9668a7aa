// Recording settings: binning, image size and each channel's trimming region. The recorder
// keeps the regions in the live-view geometry of the moment (live-view changes convert them);
// while recording, the application gives and reads them in the geometry of the recording's start.
#include <mutex>

#include "CameraLocking.h"
#include "RecordRegions.h"
#include "driver/CameraZQ.h"
#include "parts/CoordinatesConverter.h"
#include "platform/Types.h"
#include "services/VideoRecorder.h"

namespace {

constexpr int32_t kDefaultRecWidth = 680;
constexpr int32_t kDefaultRecHeight = 512;

}  // namespace

int CCameraZQ::SetRECBinningMode(int mode, tagCAM_REC_BINNING_MODE binning) {
  if (!CheckFuncEnable(kFuncSetRECBinningMode) || !CheckSyncMode(mode)) return 0;
  if (IsOutsideLVBinningModeParam(binning) != 0 || GetLVZoomBinningEnable(0, binning) == 0) {
    return SetError(kCAM_API_INVALID_PARAM), 0;
  }
  m_recBinning = binning;
  return 1;
}

int CCameraZQ::GetRECBinningMode(int mode, tagCAM_REC_BINNING_MODE* binning) {
  if (!CheckFuncEnable(kFuncGetRECBinningMode) || !CheckSyncMode(mode)) return 0;
  if (binning == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *binning = static_cast<tagCAM_REC_BINNING_MODE>(m_recBinning);
  return 1;
}

int CCameraZQ::SetRECImageSize(int mode, int32_t width, int32_t height) {
  if (!CheckFuncEnable(kFuncSetRECImageSize) || !CheckSyncMode(mode)) return 0;
  if (State() == kCamStateRecording) return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  if (CheckLVImageSize(width, height) == 0) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pVideoRecorder == nullptr || m_pVideoRecorder->SetImageSize(width, height) == 0) {
    return SetError(kCAM_REC_LACK_OF_MEMORY), 0;
  }
  return 1;
}

int CCameraZQ::GetRECImageSize(int mode, int32_t* width, int32_t* height) {
  if (!CheckFuncEnable(kFuncGetRECImageSize) || !CheckSyncMode(mode)) return 0;
  if (width == nullptr || height == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  int32_t w = 0;
  int32_t h = 0;
  if (m_pVideoRecorder != nullptr) m_pVideoRecorder->GetImageSize(&w, &h);
  *width = w == 0 && h == 0 ? kDefaultRecWidth : w;
  *height = w == 0 && h == 0 ? kDefaultRecHeight : h;
  return 1;
}

int CCameraZQ::SetRECTrimmingRegion(int mode, uint32_t channel, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncSetRECTrimmingRegion) || !CheckSyncMode(mode)) return 0;
  if (m_pVideoRecorder == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  RECT rect{};
  if (region != nullptr) rect = RECT{region->left, region->top, region->right, region->bottom};
  // The recorder keeps regions in the live-view geometry of the moment; while recording the
  // application still speaks in the geometry of the recording's start.
  if (!IsEmptyRect(rect)) ConvertRecordRect(rect, 1);
  // Under the live-view mutex: the board thread applies the regions at each frame
  // (UpdateRecTrimming) and live-view changes convert them, both under that mutex.
  auto lock = LockCameraMutex(m_lvMutex.get());
  const int result = m_pVideoRecorder->SetTrimmingRegion(channel, &rect);
  m_recTrimmingRenewed.store(1);
  if (result == 0) SetError(kCAM_REC_INVALID_TRIMMINGREGION);
  return result != 0 ? 1 : 0;
}

int CCameraZQ::GetRECTrimmingRegion(int mode, uint32_t channel, tagCAM_RECTANGLE_EX* region) {
  if (!CheckFuncEnable(kFuncGetRECTrimmingRegion) || !CheckSyncMode(mode)) return 0;
  if (region == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pVideoRecorder == nullptr) return 0;
  RECT rect{};
  auto lock = LockCameraMutex(m_lvMutex.get());
  if (m_pVideoRecorder->GetTrimmingRegion(channel, &rect) == 0) return 0;
  if (IsEmptyRect(rect)) {
    // The whole image: the recording's while one runs, else live view's.
    int32_t width = m_lvWidth;
    int32_t height = m_lvHeight;
    if (m_recording.load() != 0 || m_recordingEnd.load() != 0) {
      width = m_lvCondition.width;
      height = m_lvCondition.height;
    } else {
      GetLVImageSize(1, &width, &height);
    }
    rect.right = width - 1;
    rect.bottom = height - 1;
  }
  const tagCAM_RECTANGLE_EX stored{rect.left, rect.top, rect.right, rect.bottom};
  tagCAM_RECTANGLE_EX converted = stored;
  if (m_pCoordinatesConverter != nullptr &&
      m_pCoordinatesConverter->ConvertRegionInCurrentLVCondition(&m_lvCondition, &stored, &converted, 0) == 0) {
    converted = stored;
  }
  RECT user{converted.left, converted.top, converted.right, converted.bottom};
  ConvertRecordRect(user, 0);
  *region = tagCAM_RECTANGLE_EX{user.left, user.top, user.right, user.bottom};
  return 1;
}
