// CCameraZQ20: the parts lifecycle over the two sensor channels, the time-out of their balancers,
// the defaults after initialisation, the exposure condition, LUT modes, live transfer geometry
// and the live-view and recording descriptors.
//
// Threads: creation and deletion inside InitializeCamera and Exit (application's thread);
// InitDefaultZQ on the task core's delivery thread; the rest on the caller's thread.
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "driver/ErrorConverterZQ.h"

// Each channel that exists gives up its common parts, and then clearing the map destroys the
// channels themselves. Channel() returns null for a missing key, so this also runs after a
// creation that stopped half way. The error converter goes last.
void CCameraZQ20::DeleteCameraCommonParts() {
  for (int32_t key : {kColorSensor, kMonoSensor}) {
    if (CCameraZQ20Sub* channel = Channel(key)) channel->DeleteCommonParts();
  }
  m_channels.clear();
  m_errorConverter.reset();
}

// Only the channels' own parts are deleted. The channels and their common parts stay, so
// CreateCameraParts can run again on the same channels.
void CCameraZQ20::DeleteCameraParts() {
  for (int32_t key : {kColorSensor, kMonoSensor}) {
    if (CCameraZQ20Sub* channel = Channel(key)) channel->DeleteParts();
  }
}

// A failed allocation of the error converter is not fatal: the converter stays empty and the
// channels are still made. The colour channel is made before the monochrome one. The first channel
// that cannot be allocated or refuses its common parts undoes everything made so far, the
// converter included, and 0 is returned. On success the result is the monochrome channel's
// CreateCommonParts result.
int CCameraZQ20::CreateCameraCommonParts() {
  try {
    m_errorConverter = std::make_unique<CErrorConverterZQ>(m_pBoard.get());
  } catch (const std::bad_alloc&) {
    m_errorConverter.reset();
  }
  int result = 0;
  for (int32_t key : {kColorSensor, kMonoSensor}) {
    std::unique_ptr<CCameraZQ20Sub> channel(new (std::nothrow) CCameraZQ20Sub(key, m_pBoard.get(), &m_imageInfoV2));
    // A failed allocation counts as a refusal, so both take the same clean-up path.
    result = channel != nullptr ? channel->CreateCommonParts() : 0;
    if (result == 0) {
      channel.reset();  // this channel first, then the ones already kept
      DeleteCameraCommonParts();
      return 0;
    }
    // The camera's time-out, for the balancers the channel makes next.
    channel->SetCalibrationTimeout(m_timeoutMs);
    // From here on, Channel(key), SetTimeout and InitDefaultZQ find the channel through the map.
    m_channels[key] = std::move(channel);
  }
  return result;
}

// The result starts at 1, so a camera with no channels reports success. A refusal by either
// channel deletes the parts of both, including those already made, but leaves the channels and
// their common parts in place.
int CCameraZQ20::CreateCameraParts() {
  int result = 1;
  for (int32_t key : {kColorSensor, kMonoSensor}) {
    CCameraZQ20Sub* channel = Channel(key);
    if (channel == nullptr) continue;
    result = channel->CreateParts();
    if (result == 0) {
      DeleteCameraParts();
      return 0;
    }
  }
  return result;
}

// When the base refuses, the channels keep their old time-out. Otherwise every kept channel's
// balancers take the new value, the same value CreateCameraCommonParts gives a new channel.
int CCameraZQ20::SetTimeout(int mode, uint32_t timeoutMs) {
  if (CCameraZQCIF3::SetTimeout(mode, timeoutMs) == 0) return 0;
  for (auto& [key, channel] : m_channels) channel->SetCalibrationTimeout(timeoutMs);
  return 1;
}

// The firmware's asymmetry flag is read once and given to each channel before that channel
// initialises. The camera's last error is cleared first, so a channel error copied later is the
// one that stands. The first channel that fails stops the loop, and later channels stay
// uninitialised.
int CCameraZQ20::InitDefaultZQ() {
  uint32_t asymmetry = 0;
  if (IsNewAsymmetryCmdFirmware(&asymmetry) == 0) return 0;
  if (SetLastError(1, kCAM_NO_ERROR, nullptr) == 0) return 0;
  for (auto& [key, channel] : m_channels) {
    channel->SetNewAsymmetryCmdFlag(asymmetry);
    if (channel->InitDefaultZQ() == 0) return CopyChannelError(channel.get());
  }
  // Only with the extended image processor are the colour channel's anti-halation and development
  // noise-reduction modes set to 0, and this happens before the base defaults.
  if (m_extendImageProcessor != 0) {
    CCameraZQ20Sub* colour = Channel(kColorSensor);
    if (colour == nullptr) return 0;
    // A refusal here leaves the channel's pair in the camera rather than the (0, 1000) above.
    if (colour->SetAntiHalationMode(static_cast<tagCAM_IP_ANTI_HALATION_MODE>(0), 0, 0, 0) == 0) {
      return CopyChannelError(colour);
    }
    if (colour->SetDevNoiseReductionMode(static_cast<tagCAM_IP_DEV_NR_MODE>(0)) == 0) {
      return CopyChannelError(colour);
    }
  }
  // The base defaults run last, after every channel, and any non-zero result becomes 1.
  return InitDefault() != 0 ? 1 : 0;
}

// The active channel alone decides; when it refuses, its error is copied into the camera.
int CCameraZQ20::UpdateExposureControlCondition() {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr) return 0;
  return channel->UpdateExposureControlCondition() != 0 ? 1 : CopyChannelError(channel);
}

// The first argument is ignored, and the active channel is only checked for presence. The mode
// comes from the channel class's table by binning and exposure mode, or is 0 without an active
// channel.
tagE_IP_LUT_MODE CCameraZQ20::GetIPLUTModeForLV(int32_t, int32_t binning, int32_t expMode) {
  return ActiveChannel() != nullptr ? CCameraZQ20Sub::GetIPLUTModeForLV(binning, expMode)
                                    : static_cast<tagE_IP_LUT_MODE>(0);
}

tagE_IP_LUT_MODE CCameraZQ20::GetIPLUTModeForSIA(int32_t, int32_t binning) {
  return ActiveChannel() != nullptr ? CCameraZQ20Sub::GetIPLUTModeForSIA(binning) : static_cast<tagE_IP_LUT_MODE>(0);
}

CCameraZQCIF3::TransData CCameraZQ20::GetLvTransData(int32_t imageType) {
  TransData data;
  GetImageTypeGeometry(imageType, &data);
  tagCAM_LV_CCD_IMAGE_TYPE ccdType{};
  // The ROI line count applies only when the live CCD image type reads back as 0. A failed read or
  // any other type keeps the image type's own geometry.
  if (GetLVCCDImageType(1, &ccdType) == 0 || ccdType != 0) return data;
  CCameraZQ20Sub* channel = ActiveChannel();
  if (channel == nullptr || channel->IsLVROIEnabled() == 0) return data;
  tagCAM_RECTANGLE_EX roi{};
  channel->GetROIForImageType(&roi);
  // Rows are counted with both ends included: top 100 and bottom 611 give 512.
  int32_t lines = std::abs(roi.bottom - roi.top + 1);
  if (m_colorMode == kMonoSensor) {
    // The monochrome head sends two more lines, or its whole frame once the ROI is that tall.
    lines += 2;
    // Worked case: ROI rows 0 to 1021 give 1022, plus 2 is 1024, so type 31 sends 1050 lines. A
    // 1020-row ROI gives 1022 and stays at 1022.
    if (imageType == 31 && lines >= 1024) lines = 1050;
    if (imageType == 32 && lines >= 512) lines = 525;
    if (imageType == 34 && lines >= 256) lines = 263;
  }
  data.lines = lines;
  // The transfer's bytes are words per line times lines times 4, plus kBlockBytes.
  data.packetBytes = static_cast<uint32_t>(data.words * lines * 4) + kBlockBytes;
  return data;
}

int CCameraZQ20::GetLVImageDescriptor(tagCAM_LV_CONDITION* condition) {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (condition == nullptr || channel == nullptr) return 0;
  *condition = {};
  tagCAM_IP_ORIENTATION orientation{};
  int32_t flag = 0;
  tagCAM_LV_BINNING_MODE binning{};
  int32_t width = 0;
  int32_t height = 0;
  if (GetIPOrientation(1, &orientation, &flag) == 0 || GetLVBinningMode(1, &binning) == 0 ||
      GetLVImageSize(1, &width, &height) == 0) {
    return 0;
  }
  // Zeroed, so the ROI fields stay 0 when no ROI is enabled; SetupBinningSize reads an all-zero
  // ROI as no ROI.
  tagCAM_RECTANGLE_EX roi{};
  // The ROI is read only when it is enabled, and a failed read then fails the whole descriptor.
  if (IsLVROIEnabled() == 1 && GetLVROI(1, &roi) == 0) return 0;
  condition->width = width;
  condition->height = height;
  // The live descriptor takes the channel's current size id, while the recording descriptor looks
  // its id up from width and height.
  condition->imageSize = channel->LVSizeId();
  condition->binningMode = binning;
  condition->orientation = orientation;
  condition->roiLeft = roi.left;
  condition->roiTop = roi.top;
  condition->roiRight = roi.right;
  condition->roiBottom = roi.bottom;
  return 1;
}

// Unlike the live descriptor, the ROI fields stay 0 and the size id comes from the recording width
// and height. Handing this descriptor to SetupBinningSize therefore switches live view to the
// recording geometry with no ROI.
int CCameraZQ20::GetRECImageDescriptor(tagCAM_LV_CONDITION* condition) {
  CCameraZQ20Sub* channel = ActiveChannel();
  if (condition == nullptr || channel == nullptr) return 0;
  *condition = {};
  tagCAM_IP_ORIENTATION orientation{};
  int32_t flag = 0;
  tagCAM_REC_BINNING_MODE binning{};
  int32_t width = 0;
  int32_t height = 0;
  if (GetIPOrientation(1, &orientation, &flag) == 0 || GetRECBinningMode(1, &binning) == 0 ||
      GetRECImageSize(1, &width, &height) == 0) {
    return 0;
  }
  condition->width = width;
  condition->height = height;
  condition->imageSize = CCameraZQ20Sub::GetLVImageSizeID(width, height);
  condition->binningMode = binning;
  condition->orientation = orientation;
  return 1;
}

// Size and binning are written only when there is an active channel and the size id maps to a
// width and height, and their results are not checked. The ROI is always written, and the call
// always returns 1.
int CCameraZQ20::SetupBinningSize(const tagCAM_LV_CONDITION& condition) {
  int32_t width = 0;
  int32_t height = 0;
  if (ActiveChannel() != nullptr && CCameraZQ20Sub::SetupBinningSize(condition.imageSize, &width, &height) == 1) {
    SetLVImageSize(1, width, height);
    SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(condition.binningMode));
  }
  const tagCAM_RECTANGLE_EX roi{condition.roiLeft, condition.roiTop, condition.roiRight, condition.roiBottom};
  // An all-zero rectangle means no ROI and is passed as null to clear it.
  const bool none = roi.left == 0 && roi.top == 0 && roi.right == 0 && roi.bottom == 0;
  SetLVROI(1, none ? nullptr : &roi);
  return 1;
}
