// Live-view settings: size, binning, zoom, CCD image type, bits a pixel, shift and bytes a
// channel. The setters that change the head's readout hold the live-view mutex from the pause of
// a running live view to its restart, so that no transfer completes half-configured. Each check
// fails before anything changes.
#include <algorithm>
#include <mutex>

#include "CameraLocking.h"
#include "RecordRegions.h"
#include "board/VirtualCamera.h"
#include "PartErrors.h"
#include "driver/CameraZQ.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureController.h"
#include "parts/FocusIndicator.h"
#include "parts/PartsTypes.h"
#include "platform/Clock.h"
#include "platform/Types.h"
#include "services/VideoRecorder.h"

namespace {

// Zoom-rate value -> {rate, head zoom code}.
struct ZoomRow {
  double rate;
  uint16_t code;
};
// The index of each row is the zoom value used throughout: 1.0 gives 0, 2.0 gives 1, 4.0 gives 2
// and 8.0 gives 3. Every zoomed row sends the same head code 1, because the head zooms only by 2
// and the software zoom does the rest.
constexpr ZoomRow kZoomRows[4] = {{1.0, 0}, {2.0, 1}, {4.0, 1}, {8.0, 1}};

// A zoom window at rate r is kSensorWidth/r wide. Its left edge may go up to kSensorWidth -
// kSensorWidth/r: 680 at 2.0, 1020 at 4.0 and 1190 at 8.0.
constexpr int32_t kSensorWidth = 1360;
constexpr int32_t kSensorHeight = 1024;
// These are the farthest offsets at which the head's x2 window still fits on the sensor (1360 -
// 1360/2 = 680, 1024 - 1024/2 = 512). SetLVZoom clamps the head position to them.
constexpr int32_t kHeadZoomLimitX = 680;
constexpr int32_t kHeadZoomLimitY = 512;

}  // namespace

int CCameraZQ::CheckLVImageSize(int32_t, int32_t) { return 0; }
int32_t CCameraZQ::GetLVImageSizeID(int32_t, int32_t) { return 9; }
int CCameraZQ::GetLVBinningSizeEnable(int32_t, int32_t) { return 0; }
int CCameraZQ::GetLVZoomBinningEnable(int32_t, int32_t) { return 0; }
// Only binning modes 0, 1 and 2 pass. For example, 3 or -1 returns 1, and SetLVBinningMode rejects
// it with an invalid-binning error.
int CCameraZQ::IsOutsideLVBinningModeParam(int32_t binning) { return binning < 0 || binning > 2 ? 1 : 0; }
// The shift and bytes-a-channel accessors all answer through NotSupported, so the public LV
// wrappers further down return its result after their own checks.
int CCameraZQ::SetShiftBitsFor16(int32_t) { return NotSupported(); }
int CCameraZQ::GetShiftBitsFor16(int32_t*) { return NotSupported(); }
int CCameraZQ::SetBytesAChannel(int32_t) { return NotSupported(); }
int CCameraZQ::GetBytesAChannel(int32_t*) { return NotSupported(); }

// The search compares doubles exactly, so only the four table rates match. For example, 4.0 sets
// *value to 2, while 3.9 or 1.5 returns false and leaves *value as it was. A null value just tests
// the rate.
bool CCameraZQ::GetZoomRateValue(double rate, int32_t* value) {
  for (int32_t i = 0; i < 4; ++i) {
    if (kZoomRows[i].rate == rate) {
      if (value != nullptr) *value = i;
      return true;
    }
  }
  return false;
}

// The bytes argument counts bytes, not words: 2 for one word, 4 for a position pair. A board
// failure is turned into the camera's error, and 0 is returned.
static int WriteWords(CCameraZQ& camera, CVirtualCamera* board, tagE_PRMID parameter, uint16_t* words, int32_t bytes) {
  const tagVRELRESULT result = board->SetCameraParam(parameter, words, bytes);
  if (result != VREL_OK) return camera.ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// The size goes to the board as the buffer length. What the board returns in it is not checked.
static int ReadWords(CCameraZQ& camera, CVirtualCamera* board, tagE_PRMID parameter, uint16_t* words, int32_t bytes) {
  int32_t size = bytes;
  const tagVRELRESULT result = board->GetCameraParam(parameter, words, &size);
  if (result != VREL_OK) return camera.ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// The head's full-size flag is 1 only for size ID 1 with no zoom and no binning. For example, ID 1
// with zoom value 1 gives 0. An unchanged flag skips the write. The cached flag changes only after
// a successful write (or when there is no board), so a failed write is sent again by the next
// setter.
int CCameraZQ::SetLVImageSizeDataToCamera(int32_t sizeId, int32_t zoomValue, int32_t binning) {
  const int32_t wanted = sizeId == 1 && zoomValue == 0 && binning == 0 ? 1 : 0;
  if (wanted == m_fullSizeFlag) return 1;
  if (m_pBoard != nullptr) {
    uint16_t word = static_cast<uint16_t>(wanted);
    if (WriteWords(*this, m_pBoard.get(), E_PRMID_LV_FULL_SIZE, &word, 2) == 0) return 0;
  }
  m_fullSizeFlag = wanted;
  return 1;
}

// While a recording runs, or its end is still being processed, the getters report the live-view
// condition saved at its start.
static bool ReportsSavedCondition(const std::atomic<int32_t>& recording, const std::atomic<int32_t>& ending) {
  return recording.load() != 0 || ending.load() != 0;
}

// The size and pairing checks run before the lock, so a rejected size never pauses live view.
int CCameraZQ::SetLVImageSize(int mode, int32_t width, int32_t height) {
  if (!CheckFuncEnable(kFuncSetLVImageSize) || !CheckSyncMode(mode)) return 0;
  const int32_t id = GetLVImageSizeID(width, height);
  if (CheckLVImageSize(width, height) == 0 || GetLVBinningSizeEnable(m_lvBinning, id) == 0) {
    return SetError(kCAM_LV_INVALID_IMAGE_SIZE), 0;
  }
  auto lock = LockCameraMutex(m_lvMutex.get());
  PauseLVMovie();
  // The converter and the cached size change only after the head accepted the flag. A failed write
  // leaves the old geometry everywhere.
  int result = SetLVImageSizeDataToCamera(id, m_lvZoomValue, m_lvBinning);
  bool widthChanged = false;
  if (result != 0) {
    if (m_pCoordinatesConverter != nullptr) {
      m_pCoordinatesConverter->SetLVImageSize(width, height, static_cast<tagCAM_LV_IMAGE_SIZE>(id));
    }
    widthChanged = width != m_lvWidth;
    m_lvWidth = width;
    m_lvHeight = height;
    m_lvSizeId = id;
    // This call must run after the new size is stored in the converter. The trimming regions are
    // converted from the condition remembered before this change to the one just set.
    result = RenewSIATrimmingRegion();
  }
  // The restart runs even when the setting failed, so that a running live view is not left paused.
  const int restarted = RestartLVMovie();
  // After a new width the first transfers may still carry the old geometry: a transfer that
  // completes right after the restart is let pass (see the transfer completion).
  m_lvStartStamp.store(widthChanged ? static_cast<int32_t>(zq::platform::GetTickCount() | 1u) : 0);
  return result != 0 && restarted != 0 ? 1 : 0;
}

// In live view the delivered width and height are refreshed only when a frame completes. A size
// just set is therefore reported after the next delivered frame.
int CCameraZQ::GetLVImageSize(int mode, int32_t* width, int32_t* height) {
  if (!CheckFuncEnable(kFuncGetLVImageSize) || !CheckSyncMode(mode)) return 0;
  if (width == nullptr || height == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (ReportsSavedCondition(m_recording, m_recordingEnd)) {
    *width = m_savedLvCondition.width;
    *height = m_savedLvCondition.height;
  } else if (State() == kCamStateLiveView) {
    *width = m_lvDeliveredWidth.load();
    *height = m_lvDeliveredHeight.load();
  } else {
    *width = m_lvWidth;
    *height = m_lvHeight;
  }
  return 1;
}

int CCameraZQ::SetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE binning) {
  if (!CheckFuncEnable(kFuncSetLVBinningMode) || !CheckSyncMode(mode)) return 0;
  if (IsOutsideLVBinningModeParam(binning) != 0) return SetError(kCAM_LV_INVALID_BINNING_MODE), 0;
  // The new binning must pair with both the current zoom value and the current size ID. Otherwise
  // nothing is paused or written.
  if (GetLVZoomBinningEnable(m_lvZoomValue, binning) == 0 || GetLVBinningSizeEnable(binning, m_lvSizeId) == 0) {
    return SetError(kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE), 0;
  }
  auto lock = LockCameraMutex(m_lvMutex.get());
  PauseLVMovie();
  int result = 1;
  if (m_pBoard != nullptr) {
    uint16_t code = static_cast<uint16_t>(binning);
    result = WriteWords(*this, m_pBoard.get(), E_PRMID_LV_BINNING, &code, 2);
  }
  if (result != 0) {
    if (m_pCoordinatesConverter != nullptr) m_pCoordinatesConverter->SetLVBinningMode(binning);
    m_lvBinning = binning;
    // The full-size flag is worked out again with the new binning. For example, going from 1 back
    // to 0 at size ID 1 without zoom sets it to 1.
    result = SetLVImageSizeDataToCamera(m_lvSizeId, m_lvZoomValue, binning);
  }
  // The parts convert their regions again for the new binning.
  if (result != 0 && m_pFocusIndicator != nullptr) {
    tagCAM_RECTANGLE_EX region{};
    // Each region is read and written back unchanged, which makes the part convert it for the
    // binning now stored in the converter.
    if (m_pFocusIndicator->GetRegion(1, &region) == 0 || m_pFocusIndicator->SetRegion(1, &region) == 0) {
      result = CopyPartError(*this, m_pFocusIndicator.get());
    }
  }
  if (result != 0 && m_pExposureController != nullptr) {
    tagCAM_RECTANGLE_EX region{};
    if (m_pExposureController->GetRegion(1, &region) == 0 || m_pExposureController->SetRegion(1, &region) == 0) {
      result = CopyExposureError();
    }
  }
  // In live view the LUT mode follows the binning.
  if (result != 0 && State() == kCamStateLiveView) {
    tagCAM_EXP_MODE expMode{};
    if (m_pExposureController == nullptr || m_pExposureController->GetMode(1, &expMode) == 0) {
      result = CopyExposureError();
    } else {
      result = ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, binning, expMode), 0);
    }
  }
  if (result != 0 && m_pBlackBalancer != nullptr) {
    if (m_pBlackBalancer->SetLVBinningMode(binning) == 0 ||
        m_pBlackBalancer->CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(0)) == 0) {
      result = CopyPartError(*this, m_pBlackBalancer.get());
    }
  }
  const int restarted = RestartLVMovie();
  return result != 0 && restarted != 0 ? 1 : 0;
}

int CCameraZQ::GetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE* binning) {
  if (!CheckFuncEnable(kFuncGetLVBinningMode) || !CheckSyncMode(mode)) return 0;
  if (binning == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (ReportsSavedCondition(m_recording, m_recordingEnd)) {
    *binning = static_cast<tagCAM_LV_BINNING_MODE>(m_savedLvCondition.binningMode);
    return 1;
  }
  if (m_pBoard == nullptr) {
    *binning = static_cast<tagCAM_LV_BINNING_MODE>(m_lvBinning);
    return 1;
  }
  uint16_t code = 0;
  if (ReadWords(*this, m_pBoard.get(), E_PRMID_LV_BINNING, &code, 2) == 0) return 0;
  // Only board codes 0 to 3 are accepted. Any other code is reported as an undefined parameter
  // instead of being cast into the enum.
  if (code > 3) return SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR), 0;
  *binning = static_cast<tagCAM_LV_BINNING_MODE>(code);
  return 1;
}

int CCameraZQ::SetLVZoom(int mode, int32_t x, int32_t y, double rate) {
  if (!CheckFuncEnable(kFuncSetLVZoom) || !CheckSyncMode(mode)) return 0;
  int32_t value = 0;
  if (!GetZoomRateValue(rate, &value)) return SetError(kCAM_LV_INVALID_ZOOM), 0;
  if (GetLVZoomBinningEnable(value, m_lvBinning) == 0) return SetError(kCAM_LV_CANNOT_SET_SPECIFIED_ZOOM), 0;
  int32_t headX = 0;
  int32_t headY = 0;
  // A zoom back to rate 1.0 keeps the previous software offsets, and nothing reads them while the
  // zoom value is 0 or 1.
  int32_t softX = m_softZoomX;
  int32_t softY = m_softZoomY;
  if (value == 0) {
    x = 0;
    y = 0;
    if (m_pCoordinatesConverter != nullptr) {
      m_pCoordinatesConverter->ConvertCCDAxis(&x, &y, static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(value));
    }
  } else {
    // The bound is computed in double. At rate 4.0, x may run from 0 to 1020 and y from 0 to 768.
    // Anything beyond that fails before the lock is taken.
    if (x < 0 || y < 0 || x > kSensorWidth - kSensorWidth / rate || y > kSensorHeight - kSensorHeight / rate) {
      return SetError(kCAM_LV_INVALID_ZOOM_REGION), 0;
    }
    if (m_pCoordinatesConverter != nullptr) {
      m_pCoordinatesConverter->ConvertCCDAxis(&x, &y, static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(value));
    }
    // The head zooms by 2 from a position it can reach; the software zoom takes the rest.
    headX = std::min(x, kHeadZoomLimitX);
    headY = std::min(y, kHeadZoomLimitY);
    softX = x > kHeadZoomLimitX ? x - kHeadZoomLimitX : 0;
    softY = y > kHeadZoomLimitY ? y - kHeadZoomLimitY : 0;
  }
  auto lock = LockCameraMutex(m_lvMutex.get());
  PauseLVMovie();
  int result = 1;
  if (m_pBoard != nullptr) {
    uint16_t position[2] = {static_cast<uint16_t>(headX), static_cast<uint16_t>(headY)};
    uint16_t code = kZoomRows[value].code;
    // The position pair (4 bytes) is written before the zoom code. If either write fails, no
    // cached zoom state changes.
    result = WriteWords(*this, m_pBoard.get(), E_PRMID_LV_ZOOM_POSITION, position, 4) != 0 &&
                     WriteWords(*this, m_pBoard.get(), E_PRMID_LV_ZOOM_CODE, &code, 2) != 0
                 ? 1
                 : 0;
  }
  if (result != 0) {
    if (m_pCoordinatesConverter != nullptr) {
      m_pCoordinatesConverter->SetLVZoom(x, y, static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(value));
    }
    m_lvZoomValue = value;
    m_softZoomX = softX;
    m_softZoomY = softY;
    result = SetLVImageSizeDataToCamera(m_lvSizeId, value, m_lvBinning);
    if (result != 0) result = RenewSIATrimmingRegion();
    // The rate is stored last, only when the head, the full-size flag and the trimming regions all
    // succeeded. GetLVZoom reads this rate to find the zoom value.
    if (result != 0) m_lvZoomRate = rate;
  }
  const int restarted = RestartLVMovie();
  return result != 0 && restarted != 0 ? 1 : 0;
}

int CCameraZQ::GetLVZoom(int mode, int32_t* x, int32_t* y, double* rate) {
  if (!CheckFuncEnable(kFuncGetLVZoom) || !CheckSyncMode(mode)) return 0;
  if (x == nullptr || y == nullptr || rate == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (ReportsSavedCondition(m_recording, m_recordingEnd)) {
    // While recording, the saved zoom value must be 0 to 3, because it indexes kZoomRows to give
    // the rate back.
    const int32_t value = m_savedLvCondition.zoomRate;
    if (value < 0 || value > 3) return SetError(kCAM_LV_INVALID_ZOOM), 0;
    int32_t px = m_savedLvCondition.zoomX;
    int32_t py = m_savedLvCondition.zoomY;
    if (m_pCoordinatesConverter != nullptr) {
      m_pCoordinatesConverter->ConvertCCDAxis(&px, &py, static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(value));
    }
    *x = px;
    *y = py;
    *rate = kZoomRows[value].rate;
    return 1;
  }
  if (m_pBoard != nullptr) {
    uint16_t position[2] = {};
    // Only the low 12 bits of each position word are kept. Without a board, *x and *y are left
    // untouched and only *rate is written.
    if (ReadWords(*this, m_pBoard.get(), E_PRMID_LV_ZOOM_POSITION, position, 4) == 0) return 0;
    int32_t value = 0;
    if (!GetZoomRateValue(m_lvZoomRate, &value)) return SetError(kCAM_LV_INVALID_ZOOM), 0;
    int32_t px = position[0] & 0xFFF;
    int32_t py = position[1] & 0xFFF;
    if (m_pCoordinatesConverter != nullptr) {
      tagCAM_LV_ZOOM_RATE_VALUE converterValue{};
      m_pCoordinatesConverter->GetLVZoom(&px, &py, &converterValue);
      m_pCoordinatesConverter->ConvertCCDAxis(&px, &py, static_cast<tagCAM_LV_ZOOM_RATE_VALUE>(value));
    }
    *x = px;
    *y = py;
  }
  *rate = m_lvZoomRate;
  return 1;
}

int CCameraZQ::SetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE type) {
  if (!CheckFuncEnable(kFuncSetLVCCDImageType) || !CheckSyncMode(mode)) return 0;
  // Only types 0 and 1 are accepted.
  if (type < 0 || type >= 2) return SetError(kCAM_LV_INVALID_CCD_IMAGE_TYPE), 0;
  if (m_pBoard != nullptr) {
    tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
    const tagVRELRESULT result = m_pBoard->GetFPGAConfigurationStatus(&status);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    // The head is written only once the board's FPGA reports its configuration finished. If it has
    // not, the cached type stays as it was.
    if (status != E_CONFIGSTATUS_CONFIGURED) return SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED), 0;
    uint16_t code = static_cast<uint16_t>(type);
    if (WriteWords(*this, m_pBoard.get(), E_PRMID_LV_CCD_TYPE, &code, 2) == 0) return 0;
  }
  m_lvCcdType = type;
  return 1;
}

int CCameraZQ::GetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE* type) {
  if (!CheckFuncEnable(kFuncGetLVCCDImageType) || !CheckSyncMode(mode)) return 0;
  if (type == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) {
    *type = static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(m_lvCcdType);
    return 1;
  }
  tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
  const tagVRELRESULT result = m_pBoard->GetFPGAConfigurationStatus(&status);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  if (status != E_CONFIGSTATUS_CONFIGURED) return SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED), 0;
  uint16_t code = 0;
  if (ReadWords(*this, m_pBoard.get(), E_PRMID_LV_CCD_TYPE, &code, 2) == 0) return 0;
  // Only board codes 0 and 1 are valid, matching the setter's range.
  if (code > 1) return SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR), 0;
  *type = static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(code);
  return 1;
}

int CCameraZQ::SetLVBitAPixel(int mode, int32_t bits) {
  if (!CheckFuncEnable(kFuncSetLVBitAPixel) || !CheckSyncMode(mode)) return 0;
  if (bits != 8 && bits != 16) return SetError(kCAM_LV_INVALID_BIT_A_PIXEL), 0;
  if (m_pBoard != nullptr) {
    // 8 bits is sent as code 0 and 16 bits as code 1, on the bytes-a-channel parameter. Only
    // m_lvBitsPerPixel is cached here, and m_lvBytesAChannel stays unchanged.
    uint16_t code = bits == 8 ? 0 : 1;
    if (WriteWords(*this, m_pBoard.get(), E_PRMID_LV_BYTES_A_CHANNEL, &code, 2) == 0) return 0;
  }
  m_lvBitsPerPixel = bits;
  return 1;
}

int CCameraZQ::GetLVBitAPixel(int mode, int32_t* bits) {
  if (!CheckFuncEnable(kFuncGetLVBitAPixel) || !CheckSyncMode(mode)) return 0;
  if (bits == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) {
    *bits = m_lvBitsPerPixel;
    return 1;
  }
  uint16_t code = 0;
  if (ReadWords(*this, m_pBoard.get(), E_PRMID_LV_BYTES_A_CHANNEL, &code, 2) == 0) return 0;
  if (code > 1) return SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR), 0;
  *bits = code == 0 ? 8 : 16;
  return 1;
}

int CCameraZQ::SetLVShiftBitsFor16(int mode, int32_t bits) {
  if (!CheckFuncEnable(kFuncSetLVShiftBitsFor16) || !CheckSyncMode(mode)) return 0;
  // The function-enable and sync checks run first, so a disabled or wrong-mode call fails before
  // the not-supported answer.
  return SetShiftBitsFor16(bits);
}

int CCameraZQ::GetLVShiftBitsFor16(int mode, int32_t* bits) {
  if (!CheckFuncEnable(kFuncGetLVShiftBitsFor16) || !CheckSyncMode(mode)) return 0;
  return GetShiftBitsFor16(bits);
}

int CCameraZQ::SetLVBytesAChannel(int mode, int32_t bytes) {
  if (!CheckFuncEnable(kFuncSetLVBytesAChannel) || !CheckSyncMode(mode)) return 0;
  return SetBytesAChannel(bytes);
}

int CCameraZQ::GetLVBytesAChannel(int mode, int32_t* bytes) {
  if (!CheckFuncEnable(kFuncGetLVBytesAChannel) || !CheckSyncMode(mode)) return 0;
  return GetBytesAChannel(bytes);
}

// --- Live-view condition ----------------------------------------------------------------------

int CCameraZQ::MemoryLVCondition() {
  // This snapshots the converter's current size, zoom and orientation into m_lvCondition.
  // RenewSIATrimmingRegion converts regions out of this stored condition, so the snapshot must lag
  // each change until the regions have been converted.
  if (m_pCoordinatesConverter == nullptr) return 1;
  int32_t width = 0;
  int32_t height = 0;
  tagCAM_LV_IMAGE_SIZE size{};
  m_pCoordinatesConverter->GetLVImageSize(&width, &height, &size);
  int32_t zoomX = 0;
  int32_t zoomY = 0;
  tagCAM_LV_ZOOM_RATE_VALUE zoom{};
  m_pCoordinatesConverter->GetLVZoom(&zoomX, &zoomY, &zoom);
  tagCAM_IP_ORIENTATION orientation{};
  m_pCoordinatesConverter->GetLVOrientation(&orientation);
  m_lvCondition.width = width;
  m_lvCondition.height = height;
  m_lvCondition.imageSize = size;
  m_lvCondition.zoomX = zoomX;
  m_lvCondition.zoomY = zoomY;
  m_lvCondition.zoomRate = zoom;
  m_lvCondition.orientation = orientation;
  return 1;
}

int CCameraZQ::RenewSIATrimmingRegion() {
  // If the still-capture region cannot be converted, the channels and the snapshot are left alone
  // and the error is returned.
  if (RenewRectSIATrimmingRegion(&m_lvCondition) == 0) return 0;
  // Every recording channel's region follows the new condition too (regions that cannot be
  // re-expressed stay as they were).
  if (m_pVideoRecorder != nullptr && m_pCoordinatesConverter != nullptr) {
    // Channels are visited by index from AllChannel() - 1 down to 0. Each index is mapped to its
    // channel ID by ForChannel.
    for (int32_t n = m_pVideoRecorder->AllChannel() - 1; n >= 0; --n) {
      const uint32_t channel = m_pVideoRecorder->ForChannel(n);
      RECT rect{};
      if (m_pVideoRecorder->GetTrimmingRegion(channel, &rect) == 0) continue;
      if (IsEmptyRect(rect)) continue;
      const tagCAM_RECTANGLE_EX region{rect.left, rect.top, rect.right, rect.bottom};
      tagCAM_RECTANGLE_EX converted{};
      if (m_pCoordinatesConverter->ConvertRegionInCurrentLVCondition(&m_lvCondition, &region, &converted, 0) != 0) {
        rect = RECT{converted.left, converted.top, converted.right, converted.bottom};
      }
      m_pVideoRecorder->SetTrimmingRegion(channel, &rect);
    }
  }
  // The renewed flag and the new snapshot come after all conversions, because they still needed
  // the old condition.
  m_recTrimmingRenewed.store(1);
  MemoryLVCondition();
  return 1;
}

int CCameraZQ::RenewRectSIATrimmingRegion(tagCAM_LV_CONDITION* condition) {
  tagCAM_RECTANGLE_EX renewed{};
  tagCAM_CCD_REGION sensor{};
  // The converted region is accepted only if it also maps to sensor coordinates. The sensor result
  // itself is not kept. Any failure leaves m_siaTrimmingRegion unchanged and stores an
  // invalid-trimming-region error.
  if (condition == nullptr || m_pCoordinatesConverter == nullptr ||
      m_pCoordinatesConverter->ConvertRegionInCurrentLVCondition(condition, &m_siaTrimmingRegion, &renewed, 0) == 0 ||
      m_pCoordinatesConverter->ConvertToCCDCoordinates(&renewed, &sensor, 0) == 0) {
    return SetError(kCAM_SIA_INVALID_TRIMMING_REGION), 0;
  }
  m_siaTrimmingRegion = renewed;
  return 1;
}
