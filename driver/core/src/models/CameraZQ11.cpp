// The ZQ11 model: its transfer table, parts, defaults, colour and sample-width settings under
// the live-view pause, trigger registers, firmware memory and behaviour mode, and the checks of
// its lifecycle. Live view and stills are in CameraZQ11LiveView.cpp and CameraZQ11Still.cpp.
#include "driver/CameraZQ11.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "../camera/CameraLocking.h"
#include "../camera/PartErrors.h"
#include "board/ColorFormat.h"
#include "board/VirtualCamera.h"
#include "driver/CameraModels.h"
#include "driver/ErrorConverterZQ.h"
#include "driver/FunctionEnable.h"
#include "parts/BlackBalancer.h"
#include "parts/ExposureControllerModels.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/PartsTypes.h"
#include "parts/WhiteBalancer.h"
#include "platform/Clock.h"

namespace {

// Transfer geometry of the ZQ11's own types: {type, 32-bit words a line, lines a transfer,
// transfers a frame}. Types 1 to 5, 29 and 30 are the ZQ10's.
struct TransferRow {
  // x is in 32-bit words a line, y in lines a transfer, and transfers is the number of transfers a
  // frame.
  int32_t type;
  int32_t x;
  int32_t y;
  int32_t transfers;
};
// Packet bytes are x x y x 4: type 15 gives 340 x 512 x 4 = 696320.
constexpr TransferRow kTransferZQ11[] = {
    {14, 170, 256, 1},  {15, 340, 512, 1},  {16, 680, 1024, 1},  // YCbCr 4:2:2 live
    {18, 85, 256, 1},   {19, 170, 512, 1},  {20, 340, 1024, 1},  // 8-bit grey
    {21, 170, 1536, 3}, {22, 340, 3072, 3},                      // 8-bit grey, pixel shift
    {24, 170, 256, 1},  {25, 340, 512, 1},  {26, 680, 1024, 1},  // 16-bit grey
    {27, 340, 1536, 3}, {28, 680, 1536, 6},                      // 16-bit grey, pixel shift
};
// These types take the ZQ10's geometry unchanged.
constexpr int32_t kZQ10Types[] = {1, 2, 3, 4, 5, 29, 30};

// Head parameters and their sizes.
constexpr uint16_t kStatusUpdateMode = 0x0100;
// Trigger condition bits 0 to 4 and the trigger state bits of parameter 130.
constexpr uint16_t kTriggerConditionBits = 0x001F;
constexpr uint16_t kTriggerArmed = 0x0040;
// The both-state sets the armed bit and bit 5 together, so a cleared pair means state 0.
constexpr uint16_t kTriggerBoth = 0x0060;
// The trigger delay is written as a fraction over 10000, with at most 2 s.
constexpr uint16_t kDelayDenominator = 10000;
constexpr double kDelayLimitSeconds = 2.0;

// Status word bits.
constexpr uint16_t kStatusPowered = 0x0002;
constexpr uint16_t kStatusError = 0x0200;
constexpr uint16_t kStatusReady = 0x0040;
constexpr uint16_t kStatusInitialised = 0x0080;

// Correct times (ms) of the ZQ11 by still binning: {binning, types with that time..., ms}.
struct CorrectTimeRow {
  int32_t binning;
  int32_t types[3];
  int32_t ms;
};
// Each row lists up to three types that share one time. Example: binning 0 with type 20 gives 400
// ms.
constexpr CorrectTimeRow kCorrectTimesZQ11[] = {
    {0, {2, 19, 25}, 270},  {0, {3, 20, 26}, 400}, {0, {4, 21, 27}, 1430},
    {0, {5, 22, 28}, 2250}, {1, {2, 19, 25}, 190}, {2, {1, 18, 24}, 120},
};
// The raw times apply at every binning from 0 to 2 and are checked before the table.
constexpr int32_t kRawCorrectMs = 420;        // type 29
constexpr int32_t kRawShiftCorrectMs = 1060;  // type 30

CCameraCore* MakeZQ11(uint32_t bytes) { return new CCameraZQ11(bytes); }
// Registration runs during static initialisation. Its result is kept only so the call is made.
[[maybe_unused]] const CameraModelHooks kPreviousZQ11 = RegisterCameraModel(CameraModel::ZQ11, {&MakeZQ11, nullptr});

}  // namespace

CCameraZQ11::CCameraZQ11(uint32_t frameBufferBytes)
    : CCameraZQ10(frameBufferBytes), m_colorFormat(std::make_unique<CColorFormat>()) {}
// The threads stop while this model's operations still exist (as in the ZQ10).
CCameraZQ11::~CCameraZQ11() { Exit(); }

int CCameraZQ11::GetTypeID(char* text, int32_t size) {
  if (text == nullptr || size <= 0) return 0;
  // snprintf cuts the name to size - 1 characters and always ends it with a null.
  std::snprintf(text, static_cast<size_t>(size), "%s", "CCameraZQ11");
  return 1;
}

int CCameraZQ11::CreateCameraParts() {
  if (m_partsContext == nullptr) return 0;
  // Any exception returns 0. Parts assigned before it keep their objects in their members.
  try {
    m_pExposureController = std::make_unique<CExposureControllerZQ11>(m_partsContext.get());
    m_pFocusIndicator = std::make_unique<CFocusIndicatorZQ>(m_partsContext.get());
    m_pWhiteBalancer = std::make_unique<CWhiteBalancerZQ10>(m_partsContext.get(), 3);
    m_pBlackBalancer = std::make_unique<CBlackBalancerZQ>(m_partsContext.get(), 3);
    m_pImageProcessor = std::make_unique<CImageProcesserZQ11>(m_partsContext.get());
  } catch (...) {
    return 0;  // InitializeCamera deletes the parts made so far
  }
  return 1;
}

int CCameraZQ11::CheckHWVersion() {
  // The ZQ11 always uses hardware flag 1, so every table indexed by the flag reads its second row
  // here. The flag is also passed to the black balancer as its offset correction.
  m_hardwareFlag = 1;
  if (m_pBlackBalancer != nullptr)
    m_pBlackBalancer->SetRGBOffsetCorrection(static_cast<tagE_BB_CORRECTION>(m_hardwareFlag));
  return 1;
}

// --- Transfer geometry ------------------------------------------------------------------------

CCameraZQ10::TransData CCameraZQ11::GetTransGeometry(int32_t imageType) {
  for (int32_t type : kZQ10Types) {
    if (type == imageType) return CCameraZQ10::GetLvTransData(imageType);
  }
  for (const TransferRow& row : kTransferZQ11) {
    if (row.type == imageType) {
      // The packet is sized from the line words and lines at 4 bytes a word.
      const uint32_t packet = static_cast<uint32_t>(row.x) * static_cast<uint32_t>(row.y) * 4u;
      return {row.x, row.y, packet, row.transfers, GetTransDivision(imageType)};
    }
  }
  // Unknown types get zero size and one transfer.
  return {0, 0, 0, 1, GetTransDivision(imageType)};
}

CCameraZQ10::TransData CCameraZQ11::GetLvTransData(int32_t imageType) { return GetTransGeometry(imageType); }
CCameraZQ10::TransData CCameraZQ11::GetSIATransData(int32_t imageType) { return GetTransGeometry(imageType); }

int32_t CCameraZQ11::GetTransDivision(int32_t imageType) {
  // YCbCr live types and 16-bit grey split into 2, 8-bit grey into 4, and all others into 1.
  if ((imageType >= 14 && imageType <= 16) || (imageType >= 24 && imageType <= 28)) return 2;
  if (imageType >= 18 && imageType <= 22) return 4;
  return 1;
}

int32_t CCameraZQ11::GetLVDecodeType() {
  // Colours 1 and 5 give decode type 4 at one byte a channel and 1 otherwise. Colour 4 gives 2,
  // and every other colour gives 1.
  if (m_colorMode == 1 || m_colorMode == 5) return m_lvBytesAChannel == 1 ? 4 : 1;
  return m_colorMode == 4 ? 2 : 1;
}

int32_t CCameraZQ11::GetSIACorrectTime(int32_t, int32_t binning, int32_t imageType) {
  // The hardware flag is ignored: the ZQ11 has one set of times.
  if (binning >= 0 && binning <= 2) {
    if (imageType == 29) return kRawCorrectMs;
    if (imageType == 30) return kRawShiftCorrectMs;
  }
  for (const CorrectTimeRow& row : kCorrectTimesZQ11) {
    if (row.binning != binning) continue;
    for (int32_t type : row.types) {
      if (type == imageType) return row.ms;
    }
  }
  return 0;
}

// --- Defaults ----------------------------------------------------------------------------------

int CCameraZQ11::InitDefault7X() {
  for (int32_t channel = 0; channel <= 3; ++channel) {
    // Channels 0 to 3 all get the same level. Any failing channel stops the defaults there.
    const tagCAM_IP_LEVEL_ADJUST_EX level{channel, 0, 4095, 1.0, 0, 1023};
    if (SetIPLuminanceLevel(1, &level) == 0) return 0;
  }
  if (SetEXPGainedExposureMode(1, static_cast<tagCAM_EXP_GAINED_EXPOSURE_MODE>(0)) == 0) return 0;
  tagCAM_RATIONAL limit{1, 4};
  if (SetEXPRealExposureLimit(1, &limit) == 0) return 0;
  // The ITU-R BT.601 luma weights.
  if (SetIPCustomBWCoefficient(1, 0.299, 0.587, 0.114) == 0) return 0;
  if (m_pImageProcessor == nullptr || m_pBlackBalancer == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  int32_t clamp = 0;
  // The same clamp read from the image processor is given to both parts.
  if (m_pImageProcessor->GetOBClamp(1, &clamp) == 0) return CopyPartError(*this, m_pImageProcessor.get());
  m_pImageProcessor->SetOBCorrection(clamp);
  m_pBlackBalancer->SetOBCorrection(clamp);
  if (SetTriggerCondition(1, 0, 0, 0.0, 0, 0, 0) == 0) return 0;
  if (SetTriggerState(1, static_cast<tagCAM_EXTERNAL_TRIGGER_STATE_EX>(0)) == 0) return 0;
  // The head's test-pattern bits off (results ignored: the register may not exist).
  const tagCAM_ERROR error = ErrorCode();
  const int32_t detail = DetailCode();
  uint16_t debug = 0;
  if (GetCameraDebugReg(1, static_cast<tagCAM_DEBUG_REGISTER_EX>(4), 209, &debug) != 0) {
    // Only bits 0 and 1 of register 209 are cleared; the other bits are written back as read.
    SetCameraDebugReg(1, static_cast<tagCAM_DEBUG_REGISTER_EX>(4), 209, static_cast<uint16_t>(debug & ~0x0003u));
  }
  SetErrors(error, detail);
  return ApplyIPColorSpace();
}

// This model applies no extra colour-space step.
int CCameraZQ11::ApplyIPColorSpace() { return 1; }

// --- Settings under the live-view pause --------------------------------------------------------

template <typename Change>
int CCameraZQ11::UnderLVPause(bool stamp, bool changed, Change change) {
  // The live-view mutex is held through the pause, the change and the restart. The restart runs
  // even when the change fails, and success needs both to succeed.
  CameraLock lock = LockCameraMutex(m_lvMutex.get());
  PauseLVMovie();
  const int result = change();
  const int restarted = RestartLVMovie();
  if (stamp) {
    // Frames taken before the change are dropped: a transfer completing within the start window
    // of this stamp is discarded.
    m_lvStartStamp.store(changed ? static_cast<int32_t>(zq::platform::GetTickCount() | 1u) : 0);
    // The pass count restarts whenever a stamp is written.
    m_lvPassCount = 0;
  }
  return result != 0 && restarted != 0 ? 1 : 0;
}

int CCameraZQ11::SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) {
  if (!CheckFuncEnable(kFuncSetIPColor)) return 0;
  const int32_t state = State();
  // Colour and bytes a channel are checked together only in live view or recording.
  if ((state == kCamStateLiveView || state == kCamStateRecording) &&
      CheckColorAndBytesAChannel(color, m_lvBytesAChannel) == 0) {
    return SetError(kCAM_LV_INVALID_COLOR_MODE_AND_BYTES_A_CHANNEL), 0;
  }
  const bool changed = color != m_colorMode;
  // Frames are dropped only when the colour really changes.
  return UnderLVPause(true, changed, [&]() -> int {
    if (m_pImageProcessor == nullptr || m_pExposureController == nullptr || m_pBlackBalancer == nullptr) {
      return SetError(kCAM_API_INTERNAL_ERROR), 0;
    }
    if (m_pImageProcessor->SetColor(mode, color) == 0) return CopyPartError(*this, m_pImageProcessor.get());
    if (m_pExposureController->SetIPColor(color) == 0) return CopyPartError(*this, m_pExposureController.get());
    m_colorMode = color;
    // Colour 5 weighs the channels with the custom luminance coefficients.
    if (m_pExposureController->SetAECoefficientUse(color == 5 ? 1 : 0) == 0) {
      return CopyPartError(*this, m_pExposureController.get());
    }
    // The exposed status is reset only on switching into colour 5. Its result is not checked.
    if (color == 5 && changed) m_pExposureController->ResetExposedStatus();
    if (m_pBlackBalancer->SetBBCoefficientUse(color == 5 ? 1 : 0) == 0)
      return CopyPartError(*this, m_pBlackBalancer.get());
    // The still size is checked again against the new colour's types.
    if (SetSIAImageSize(1, m_siaWidth, m_siaHeight) == 0) return 0;
    // The clamp is read again, because it may depend on the new colour.
    int32_t clamp = 0;
    if (m_pImageProcessor->GetOBClamp(1, &clamp) == 0) return CopyPartError(*this, m_pImageProcessor.get());
    m_pImageProcessor->SetOBCorrection(clamp);
    if (m_pBlackBalancer->SetOBCorrection(clamp) == 0) return CopyPartError(*this, m_pBlackBalancer.get());
    tagCAM_IP_CONTRAST_MODE contrast{};
    // The current contrast is set again, and that also recomputes the LUT mode for the new colour.
    if (GetIPContrastMode(1, &contrast) == 0) return 0;
    return SetIPContrastMode(1, contrast);
  });
}

int CCameraZQ11::SetIPLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) {
  if (!CheckFuncEnable(kFuncSetIPLuminanceLevel)) return 0;
  // Any level change drops the earlier frames, even one that sets the same values.
  return UnderLVPause(true, true, [&]() -> int {
    if (m_pImageProcessor == nullptr || m_pImageProcessor->SetLuminanceLevel(mode, level) == 0) {
      return CopyImageProcessorError();
    }
    return 1;
  });
}

int CCameraZQ11::SetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) {
  if (!CheckFuncEnable(kFuncSetIPContrastMode)) return 0;
  // A contrast change writes no stamp and drops no frames.
  return UnderLVPause(false, false, [&]() -> int {
    if (m_pImageProcessor == nullptr || m_pImageProcessor->SetContrastMode(mode, contrast) == 0) {
      return CopyImageProcessorError();
    }
    tagCAM_EXP_MODE expMode = static_cast<tagCAM_EXP_MODE>(1);
    if (GetEXPMode(1, &expMode) == 0) return 0;
    // The LUT mode follows the contrast, the live-view binning and the current exposure mode.
    return ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, m_lvBinning, expMode), 1);
  });
}

int CCameraZQ11::SetShiftBitsFor16(int32_t bits) {
  // The bits are only stored: there is no range check and no write to the head.
  m_lvShiftBits = bits;
  return 1;
}

int CCameraZQ11::GetShiftBitsFor16(int32_t* bits) {
  if (bits == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *bits = m_lvShiftBits;
  return 1;
}

int CCameraZQ11::SetBytesAChannel(int32_t bytes) {
  const int32_t state = State();
  // The colour check runs before the value check, so a bad value in live view may fail with the
  // combined error.
  if ((state == kCamStateLiveView || state == kCamStateRecording) &&
      CheckColorAndBytesAChannel(static_cast<tagCAM_IP_COLOR_MODE>(m_colorMode), bytes) == 0) {
    return SetError(kCAM_LV_INVALID_COLOR_MODE_AND_BYTES_A_CHANNEL), 0;
  }
  if (bytes != 1 && bytes != 2) return SetError(kCAM_LV_INVALID_BYTES_A_CHANNEL), 0;
  const bool changed = bytes != m_lvBytesAChannel;
  return UnderLVPause(true, changed, [&]() -> int {
    if (m_pBoard != nullptr) {
      // The head codes 1 byte as 0 and 2 bytes as 1.
      uint16_t code = bytes == 1 ? 0 : 1;
      const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_LV_BYTES_A_CHANNEL, &code, 2);
      if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    }
    m_lvBytesAChannel = bytes;
    // The black balancer switches to the LUT for the new sample width.
    if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SelectLUT(bytes);
    return 1;
  });
}

int CCameraZQ11::GetBytesAChannel(int32_t* bytes) {
  if (bytes == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // Without a board, the stored value is reported.
  if (m_pBoard == nullptr) {
    *bytes = m_lvBytesAChannel;
    return 1;
  }
  uint16_t code = 0;
  int32_t size = 2;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_LV_BYTES_A_CHANNEL, &code, &size);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // Codes above 1 are refused, so only 1 or 2 is ever returned.
  if (code > 1) return SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR), 0;
  *bytes = code == 0 ? 1 : 2;
  return 1;
}

int CCameraZQ11::SetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) {
  if (!CheckFuncEnable(kFuncSetEXPGainedExposureMode)) return 0;
  // A missing controller takes the same error path as a failed call.
  if (m_pExposureController == nullptr || m_pExposureController->SetGainedExposureMode(mode, gained) == 0) {
    return CopyPartError(*this, m_pExposureController.get());
  }
  return 1;
}

int CCameraZQ11::GetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) {
  if (!CheckFuncEnable(kFuncGetEXPGainedExposureMode)) return 0;
  if (m_pExposureController == nullptr || m_pExposureController->GetGainedExposureMode(mode, gained) == 0) {
    return CopyPartError(*this, m_pExposureController.get());
  }
  return 1;
}

// --- Trigger ------------------------------------------------------------------------------------

int CCameraZQ11::SetTriggerCondition(int, int first, int second, double delay, int third, int fourth, int fifth) {
  // Without a board, the call succeeds and writes nothing.
  if (m_pBoard == nullptr) return 1;
  uint16_t condition = 0;
  int32_t size = 2;
  tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_TRIGGER_CONTROL, &condition, &size);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // Bits 0 to 4 are rebuilt and all other bits are kept. Bits 0 and 2 are set when first and third
  // are not 1; bits 1, 3 and 4 are set when second, fourth and fifth are 1.
  condition = static_cast<uint16_t>(condition & ~kTriggerConditionBits);
  condition |= first != 1 ? 0x01 : 0;
  condition |= second == 1 ? 0x02 : 0;
  condition |= third != 1 ? 0x04 : 0;
  condition |= fourth == 1 ? 0x08 : 0;
  condition |= fifth == 1 ? 0x10 : 0;
  // The range is checked after the control word is read, so a bad delay still costs one board
  // read.
  if (!(delay >= 0.0 && delay <= kDelayLimitSeconds)) return SetError(kCAM_API_PARAM_OUT_OF_RANGE), 0;
  // Example: 0.5 s gives {10000, 5000}, with the product truncated. The delay is written before
  // the control word.
  uint16_t fraction[2] = {kDelayDenominator, static_cast<uint16_t>(delay * kDelayDenominator)};
  result = m_pBoard->SetCameraParam(E_PRMID_TRIGGER_DELAY, fraction, 4);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  result = m_pBoard->SetCameraParam(E_PRMID_TRIGGER_CONTROL, &condition, 2);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int CCameraZQ11::GetTriggerCondition(int, int* first, int* second, double* delay, int* third, int* fourth, int* fifth) {
  if (m_pBoard == nullptr) return 1;
  uint16_t fraction[2] = {};
  int32_t size = 4;
  tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_TRIGGER_DELAY, fraction, &size);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  if (delay != nullptr) {
    *delay = fraction[0] != 0 && fraction[1] != 0 ? static_cast<double>(fraction[1]) / fraction[0] : 0.0;
  }
  uint16_t condition = 0;
  size = 2;
  result = m_pBoard->GetCameraParam(E_PRMID_TRIGGER_CONTROL, &condition, &size);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // This undoes the mapping in SetTriggerCondition: clear bits 0 and 2 read as 1.
  if (first != nullptr) *first = (condition & 0x01) == 0 ? 1 : 0;
  if (second != nullptr) *second = (condition & 0x02) != 0 ? 1 : 0;
  if (third != nullptr) *third = (condition & 0x04) == 0 ? 1 : 0;
  if (fourth != nullptr) *fourth = (condition & 0x08) != 0 ? 1 : 0;
  if (fifth != nullptr) *fifth = (condition & 0x10) != 0 ? 1 : 0;
  return 1;
}

int CCameraZQ11::SetTriggerState(int, tagCAM_EXTERNAL_TRIGGER_STATE_EX state) {
  // Only states 0 to 2 are accepted, and the check comes before the board test.
  if (state < 0 || state > 2) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  uint16_t condition = 0;
  int32_t size = 2;
  tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_TRIGGER_CONTROL, &condition, &size);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // Bits 5 and 6 are cleared, then state 1 sets 0x40 and state 2 sets 0x60.
  condition = static_cast<uint16_t>(condition & ~kTriggerBoth);
  if (state == 1) condition |= kTriggerArmed;
  if (state == 2) condition |= kTriggerBoth;
  result = m_pBoard->SetCameraParam(E_PRMID_TRIGGER_CONTROL, &condition, 2);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int CCameraZQ11::GetTriggerState(int, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state) {
  if (m_pBoard == nullptr) return 1;
  uint16_t condition = 0;
  int32_t size = 2;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_TRIGGER_CONTROL, &condition, &size);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  if (state == nullptr) return 1;
  int32_t value = 0;
  // Without the armed bit the state is 0, even when bit 5 is set.
  if ((condition & kTriggerArmed) != 0) value = (condition & kTriggerBoth) == kTriggerBoth ? 2 : 1;
  *state = static_cast<tagCAM_EXTERNAL_TRIGGER_STATE_EX>(value);
  return 1;
}

// --- Firmware memory, behaviour mode, versions -----------------------------------------------------

int CCameraZQ11::GetFWMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) {
  if (!CheckFuncEnable(kFuncGetFWMemoryData) || !CheckSyncMode(mode)) return 0;
  if (data == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  // For each byte, the high half of the address goes to the address register and the low half to
  // the data register, and the data register is then read back. Only its low byte is kept. A count
  // of 0 reads nothing.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = address + i;
    uint16_t high = static_cast<uint16_t>(at >> 16);
    uint16_t low = static_cast<uint16_t>(at & 0xFFFFu);
    tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_MEMORY_ADDRESS, &high, 2);
    if (result == VREL_OK) result = m_pBoard->SetCameraParam(E_PRMID_MEMORY_DATA, &low, 2);
    uint16_t word = 0;
    int32_t size = 2;
    if (result == VREL_OK) result = m_pBoard->GetCameraParam(E_PRMID_MEMORY_DATA, &word, &size);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    data[i] = static_cast<unsigned char>(word & 0xFFu);
  }
  return 1;
}

// --- Firmware update ------------------------------------------------------------------------------

int CCameraZQ11::Update(int mode, tagCAM_EST_UPDATE_DATA* data) {
  uint16_t status = 0;
  // The request check also supplies the current status word.
  if (CheckUpdateRequest(mode, data, &status) == 0) return 0;
  // The copy comes first, so that a failed allocation leaves nothing sent and no update begun.
  if (CopyCAM_EST_UPDATE_DATA(*data) == 0) return 0;
  // The step is set to prepare only after the data copy succeeds.
  m_updateStep.store(E_UPDATE_STEP_PREPARE);
  // Update mode is entered by writing the current status with the update-mode bit added.
  uint16_t enter = static_cast<uint16_t>(status | kStatusUpdateMode);
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_STATUS, &enter, 2);
  if (result != VREL_OK) {
    // The failure is flagged as well as converted into an error.
    m_updateFailed.store(true);
    return ConvertCameraBoardFuncError(result), 0;
  }
  return 1;
}

tagVRELRESULT CCameraZQ11::UpdateAllPacketEnd() {
  // Two words of 0xFFFF mark the end of the packets.
  uint16_t words[2] = {0xFFFF, 0xFFFF};
  return m_pBoard->SetCameraParam(E_PRMID_UPDATE_PACKET_SIZE, words, 4);
}

int CCameraZQ11::UpdateEnd() {
  uint16_t status = 0;
  // Writing status 0 leaves update mode. Board errors are not converted here.
  return m_pBoard->SetCameraParam(E_PRMID_STATUS, &status, 2) == VREL_OK ? 1 : 0;
}

int CCameraZQ11::SetBehaviorMode(int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t) {
  if (!CheckFuncEnable(kFuncSetBehaviorMode) || !CheckSyncMode(mode)) return 0;
  // Behaviours 0 to 4 are accepted.
  if (behavior < 0 || behavior > 4) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  uint16_t words[2] = {};
  int32_t size = 4;
  tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_MEMORY_DATA, words, &size);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // Two words are read from the data register, the second is replaced by the behaviour, and both
  // are written to the address register.
  words[1] = static_cast<uint16_t>(behavior);
  result = m_pBoard->SetCameraParam(E_PRMID_MEMORY_ADDRESS, words, 4);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int32_t CCameraZQ11::ReadHeadError() {
  int32_t headError = 0;
  const tagVRELRESULT read = m_pBoard->GetCameraError(&headError);
  // If the read fails, or there is no converter, the board error is converted instead and the
  // error code so set is returned.
  if (read != VREL_OK || m_errorConverter == nullptr) {
    ConvertCameraBoardFuncError(read != VREL_OK ? read : VREL_FAILED);
    return ErrorCode();
  }
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  // Both converted codes are stored, and the main code is returned.
  m_errorConverter->ConvertCameraError(headError, &error, &detail);
  SetErrors(error, detail);
  return error;
}

int CCameraZQ11::GetVersionFromHW(tagCAM_DEVICE_ID device, char* text) {
  // The status is checked only for devices 2, 3 and 5, and only with a board and an output buffer.
  if (m_pBoard != nullptr && text != nullptr && (device == 2 || device == 3 || device == 5)) {
    uint16_t status = 0;
    int32_t size = 2;
    const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &size);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    // A head error is stored; only a firmware error keeps the version from being read.
    if ((status & kStatusError) != 0 && ReadHeadError() == kCAM_CAMERA_FW_ERROR) return 0;
  }
  return CCameraZQ10::GetVersionFromHW(device, text);
}

// --- Lifecycle checks ------------------------------------------------------------------------------

int CCameraZQ11::CheckDeviceID(tagCAM_DEVICE_ID device) { return device >= 0 && device <= 10 ? 1 : 0; }

int CCameraZQ11::CheckInit(uint16_t status) {
  // Both bits give 1. Ready without initialised is a Peltier power error, and anything else is a
  // head power error.
  if ((status & kStatusReady) != 0 && (status & kStatusInitialised) != 0) return 1;
  SetError((status & kStatusReady) != 0 ? kCAM_CAMERA_PELTIER_POWER_ERROR : kCAM_CAMERA_HEAD_POWER_ERROR);
  return 0;
}

int CCameraZQ11::CheckPrePowerOn(uint16_t status) {
  if ((status & kStatusError) == 0) return 1;
  // With the error bit set, the head's error is read and stored when there is a board, and 0 is
  // returned either way.
  if (m_pBoard != nullptr) ReadHeadError();
  return 0;
}

int CCameraZQ11::PreInit() {
  if (m_pBoard == nullptr) return 1;
  // The status is written with only the powered bit set.
  uint16_t status = kStatusPowered;
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_STATUS, &status, 2);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}
