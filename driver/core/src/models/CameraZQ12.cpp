// The ZQ12 model: its transfer tables with the frame blocks, parts bound to its image-information
// record, acknowledged power, head memory and behaviour mode, the image information, and its
// still copy's frame. Live view is in CameraZQ12LiveView.cpp.
#include "driver/CameraZQ12.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "../camera/CameraLocking.h"
#include "../camera/PartErrors.h"
#include "board/VirtualCamera.h"
#include "driver/CameraModels.h"
#include "driver/ErrorConverterZQ.h"
#include "driver/FrameFormat.h"
#include "driver/FunctionEnable.h"
#include "driver/TimeOut.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureControllerModels.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/PartsTypes.h"
#include "parts/WhiteBalancer.h"
#include "platform/Clock.h"

namespace {

// Live types of the ZQ12: every one in a single transfer; 1360 x 1024 colour is one transfer.
constexpr int32_t kLiveTypes[] = {1, 2, 3, 14, 15, 16, 18, 19, 20, 24, 25, 26};
// Type 3 is forced to 1360 x 1024 in GetLvTransData, whatever the shared geometry says.
constexpr int32_t kTypeFullColour = 3;
constexpr int32_t kFullColourX = 1360;
constexpr int32_t kFullColourY = 1024;

// Still rows that differ from the ZQ11's: {type, X, Y, packet bytes before the frame blocks}.
struct StillRow {
  int32_t type;
  int32_t x;
  int32_t y;
  // The bytes without the frame blocks; GetSIATransData adds kFrameBlockBytes.
  uint32_t packet;
};
constexpr StillRow kStillRows[] = {
    {4, 690, 1548, 4272480},  {5, 1380, 774, 4272480},  {21, 173, 1548, 1068120},
    {22, 345, 3096, 4272480}, {27, 345, 1548, 2136240}, {28, 690, 1548, 4272480},
};
// Type 21's pixel width overrides the ZQ11's, apart from the row's X.
constexpr int32_t kType21PixelWidth = 690;

// Sizes actually captured, by still size id.
struct CaptureSize {
  int32_t id;
  int32_t width;
  int32_t height;
};
// Ids 5 and 6 capture the same sizes as 3 and 4; an id not listed makes GetSIAImageSizeAcceptable
// return 0.
constexpr CaptureSize kCaptureSizes[] = {
    {0, 340, 256}, {1, 680, 512}, {2, 1360, 1024}, {3, 2070, 1548}, {5, 2070, 1548}, {4, 4140, 3096}, {6, 4140, 3096},
};

// Instructions and parameters.
constexpr int32_t kLargestPacket = 32768;
// The update's acknowledgement waits: every 10 ms, at most 1000 times.
constexpr int32_t kUpdateAckPolls = 1000;
constexpr uint16_t kBehaviorOff = 256;  // the code of behaviour mode 10

// The acknowledgement wait.
constexpr uint32_t kAckPollMs = 10;
// Power acknowledgements wait about 100 × 10 ms, roughly one second; update acknowledgements wait
// about ten seconds.
constexpr int32_t kAckPolls = 100;

// The head is ready when bits 4 and 5 of the status word read exactly 0x0020, and a head is
// connected when bit 0 is set.
constexpr uint16_t kStatusHeadMask = 0x0030;
constexpr uint16_t kStatusHeadOk = 0x0020;
constexpr uint16_t kStatusConnected = 0x0001;

// The still flag of a frame's header, and the still sizes the capture is cut from.
constexpr bool IsCroppedSize(int32_t width, int32_t height) {
  // Only 2040 x 1536 and 4080 x 3072 count; DescribeSIACopyFrame turns trimming on for them.
  return (width == 2040 && height == 1536) || (width == 4080 && height == 3072);
}

// A field of the image-information record kept when it is one of the listed values, else 0.
uint32_t Listed(uint8_t value, std::initializer_list<uint8_t> allowed) {
  // Listed(2, {1, 2, 3}) gives 2, and Listed(7, {1, 2, 3}) gives 0.
  for (uint8_t v : allowed) {
    if (v == value) return value;
  }
  return 0;
}

CCameraCore* MakeZQ12(uint32_t bytes) { return new CCameraZQ12(bytes); }
// Registration runs during static initialization; the second hook is null.
[[maybe_unused]] const CameraModelHooks kPreviousZQ12 = RegisterCameraModel(CameraModel::ZQ12, {&MakeZQ12, nullptr});

}  // namespace

// The live and record frame-information pointers are aimed at this object's own records, so the
// frame decoding fills them.
CCameraZQ12::CCameraZQ12(uint32_t frameBufferBytes) : CCameraZQ11(frameBufferBytes) {
  m_lvFrameInformation = &m_lvRecord;
  m_pRecFrameInfo = &m_recRecord;
}
CCameraZQ12::~CCameraZQ12() { Exit(); }

int CCameraZQ12::GetTypeID(char* text, int32_t size) {
  if (text == nullptr || size <= 0) return 0;
  // snprintf truncates to size - 1 characters and always terminates; a size of 5 gives "CCam".
  std::snprintf(text, static_cast<size_t>(size), "%s", "CCameraZQ12");
  return 1;
}

int CCameraZQ12::CreateCameraCommonParts() {
  return CreateCommonPartsAround(
      std::unique_ptr<CCoordinatesConverterZQ12>(new (std::nothrow) CCoordinatesConverterZQ12()));
}

int CCameraZQ12::CreateCameraParts() {
  if (m_partsContext == nullptr) return 0;
  try {
    // Every part is built on the shared parts context; the exposure, focus and white-balance parts
    // also read m_imageInfo, so it must outlive them.
    m_pExposureController = std::make_unique<CExposureControllerZQ12>(m_partsContext.get(), &m_imageInfo);
    m_pFocusIndicator = std::make_unique<CFocusIndicatorZQ12>(m_partsContext.get(), &m_imageInfo);
    m_pWhiteBalancer = std::make_unique<CWhiteBalancerZQ12>(m_partsContext.get(), &m_imageInfo, 3);
    m_pBlackBalancer = std::make_unique<CBlackBalancerZQ>(m_partsContext.get(), 3);
    m_pImageProcessor = std::make_unique<CImageProcesserZQ12>(m_partsContext.get());
  } catch (...) {
    return 0;  // InitializeCamera deletes the parts made so far
  }
  return 1;
}

// --- Geometry -------------------------------------------------------------------------------------

CCameraZQ10::TransData CCameraZQ12::GetLvTransData(int32_t imageType) {
  TransData data = GetTransGeometry(imageType);
  // A type missing from the live table gets zero size and a zero packet, which marks it as
  // unusable.
  if (std::find(std::begin(kLiveTypes), std::end(kLiveTypes), imageType) == std::end(kLiveTypes)) {
    data.x = data.y = 0;
    data.packetBytes = 0;
    return data;
  }
  if (imageType == kTypeFullColour) {
    data.x = kFullColourX;
    data.y = kFullColourY;
  }
  data.transfers = 1;
  // Type 3 gives 1360 × 1024 × 4 = 5,570,560 bytes plus the frame blocks.
  data.packetBytes = static_cast<uint32_t>(data.x) * static_cast<uint32_t>(data.y) * 4u + kFrameBlockBytes;
  return data;
}

CCameraZQ10::TransData CCameraZQ12::GetSIATransData(int32_t imageType) {
  TransData data = GetTransGeometry(imageType);
  // The loop does not stop at a match; the row types are distinct, so at most one row applies.
  for (const StillRow& row : kStillRows) {
    if (row.type == imageType) {
      data.x = row.x;
      data.y = row.y;
      data.packetBytes = row.packet;
    }
  }
  // Frame blocks are added only to types with a packet; unknown types keep 0.
  if (data.packetBytes != 0) data.packetBytes += kFrameBlockBytes;
  return data;
}

int32_t CCameraZQ12::GetSIATransSizeXPixel(int32_t imageType) {
  if (imageType == 21) return kType21PixelWidth;
  return CCameraZQ11::GetSIATransSizeXPixel(imageType);
}

// The binning argument is ignored; only the size id picks the size.
int CCameraZQ12::GetSIAImageSizeAcceptable(int32_t, int32_t sizeId, int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return 0;
  for (const CaptureSize& size : kCaptureSizes) {
    if (size.id == sizeId) {
      *width = size.width;
      *height = size.height;
      return 1;
    }
  }
  return 0;
}

int32_t CCameraZQ12::GetLVDecodeType() {
  // 8-bit grey returns 4 because it is widened fourfold in place; LVHalfOffset multiplies the
  // packet by this, so the second DMA half starts four packets in.
  if (m_colorMode == 1 || m_colorMode == 5) return m_lvBytesAChannel == 1 ? 4 : 1;
  return 1;
}

int32_t CCameraZQ12::FrameBytesPerPixel(const CAM_IMAGE_INFO& info) {
  switch (info.colorMode) {
    case 0:
      return 4;
    case 1:
    case 5:
      // An even sample size means 1 byte and an odd one 2 bytes; unknown colour modes give 0,
      // which DescribeSIACopyFrame refuses.
      return (info.sampleSize & 1) == 0 ? 1 : 2;
    case 4:
      return 2;
    default:
      return 0;
  }
}

// --- Power ----------------------------------------------------------------------------------------

int CCameraZQ12::CheckConfiguration() {
  tagE_CONFIGSTATUS config = E_CONFIGSTATUS_NOT_CONFIGURED;
  const tagVRELRESULT result = m_pBoard->GetFPGAConfigurationStatus(&config);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  if (config != E_CONFIGSTATUS_CONFIGURED) return SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED), 0;
  return 1;
}

int CCameraZQ12::InstructAndAwait(tagE_INSID instruction, std::atomic<int32_t>& flag) {
  // Cleared before instructing, so an acknowledgement left from earlier cannot end this wait.
  flag.store(0);
  const tagVRELRESULT result = m_pBoard->InstructCamera(instruction);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  for (int32_t poll = 0; poll < kAckPolls; ++poll) {
    // exchange reads and clears in one step, so one acknowledgement is consumed once.
    if (flag.exchange(0) != 0) return 1;
    zq::platform::Sleep(kAckPollMs);
  }
  // One more check after the last sleep catches an acknowledgement that came during it.
  if (flag.exchange(0) != 0) return 1;
  return SetError(kCAM_IFCARD_ERROR), 0;
}

int CCameraZQ12::InitCamera(int mode, void* initializeParameters) {
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered() || !CheckFuncEnable(kFuncInitCamera)) return 0;
  // The pointer argument carries a flag; only the values 0 and 1 are accepted.
  const auto flag = reinterpret_cast<intptr_t>(initializeParameters);
  if (flag < 0 || flag > 1) return SetError(kCAM_API_INVALID_PARAM), 0;
  m_initializeParameters = flag;
  if (m_pBoard == nullptr) return 0;
  // The configuration, head status, power-on and initial checks run only when the camera is
  // powered off; otherwise initialization starts straight away.
  if (State() == kCamStatePoweredOff) {
    if (CheckConfiguration() == 0) return 0;
    uint16_t status = 0;
    int32_t bytes = 2;
    tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &bytes);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    // Head-status mismatch is checked before connection, so an unready head reports an interface
    // error rather than a missing head.
    if ((status & kStatusHeadMask) != kStatusHeadOk) return SetError(kCAM_IFCARD_ERROR), 0;
    if ((status & kStatusConnected) == 0) return SetError(kCAM_CAMERA_NOHEAD), 0;
    if (CheckPrePowerOn(status) == 0) return 0;
    if (InstructAndAwait(E_INSID_POWER_ON, m_powerOnAck) == 0) return 0;
    m_powerState = kCAM_POWER_ON;
    bytes = 2;
    result = m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &bytes);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    if (CheckInit(status) == 0) return 0;
  }
  if (PreInit() == 0) return 0;
  if (StartInitTimeOut() == 0) return SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER), 0;
  const int32_t previous = State();
  // The state is set before the instruction so that its completion finds the camera initializing;
  // on failure the state and the timeout timer are both undone.
  SetState(kCamStateInitializing);
  const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_INITIALISE);
  if (result != VREL_OK) {
    SetState(previous);
    StopTimeOutDetection(m_initTimerId, m_timeoutMs);
    return ConvertCameraBoardFuncError(result), 0;
  }
  // A return of 1 means only that initialization began; it finishes asynchronously.
  return 1;
}

int CCameraZQ12::DeleteCamera(int mode) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncDeleteCamera)) return 0;
  // Power-off is skipped when the camera is already off or there is no board; Exit runs either
  // way.
  if (State() != kCamStatePoweredOff && m_pBoard != nullptr) {
    if (CheckConfiguration() == 0) return 0;
    if (InstructAndAwait(E_INSID_POWER_OFF, m_powerOffAck) == 0) return 0;
    m_powerState = kCAM_POWER_OFF;
  }
  Exit();
  return 1;
}

int CCameraZQ12::SetPowerState(int mode, tagCAM_POWER_STATE state) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncSetPowerState)) return 0;
  if (state != kCAM_POWER_ON && state != kCAM_POWER_OFF) return SetError(kCAM_INVALID_POWER_STATE), 0;
  if (state == m_powerState) return SetError(kCAM_ALREADY_POWER_STATE_SET), 0;
  // Without a board, 1 is returned and neither the power state nor the camera state changes.
  if (m_pBoard == nullptr) return 1;
  if (CheckConfiguration() == 0) return 0;
  const bool on = state == kCAM_POWER_ON;
  if (InstructAndAwait(on ? E_INSID_POWER_ON : E_INSID_POWER_OFF, on ? m_powerOnAck : m_powerOffAck) == 0) return 0;
  m_powerState = state;
  SetState(on ? kCamStatePoweredOn : kCamStatePoweredOff);
  return 1;
}

// This runs on the board's event thread; it only raises the flags that the waiting loops poll, or
// answers a waiting link frame.
int CCameraZQ12::EstEventFunc(int32_t, int64_t value, void*) {
  switch (value) {
    case VRELMSG_UPDATE_MODE_ENTERED:
      m_updateStartAck.store(1);
      return 1;
    case VRELMSG_UPDATE_MODE_LEFT:
      m_updateEndAck.store(1);
      return 1;
    case VRELMSG_POWER_ON_DONE:
      m_powerOnAck.store(1);
      return 1;
    case VRELMSG_POWER_OFF_DONE:
      m_powerOffAck.store(1);
      return 1;
    case VRELMSG_LINK_FRAME_WAITING: {
      CompleteAsynchronous();
      if (m_pBoard == nullptr) return 1;
      const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_LINK_RECEIVE);
      if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
      return 1;
    }
    default:
      return 1;
  }
}

// --- Firmware update ------------------------------------------------------------------------------

int CCameraZQ12::Update(int mode, tagCAM_EST_UPDATE_DATA* data) {
  uint16_t status = 0;
  if (CheckUpdateRequest(mode, data, &status) == 0) return 0;
  // The copy comes first, so that a failed allocation leaves nothing sent and no update begun.
  if (CopyCAM_EST_UPDATE_DATA(*data) == 0) return 0;
  m_updateStep.store(E_UPDATE_STEP_PREPARE);
  m_updateStartAck.store(0);  // an acknowledgement left from an earlier attempt ends no wait
  const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_UPDATE_START);
  if (result != VREL_OK) {
    m_updateFailed.store(true);
    return ConvertCameraBoardFuncError(result), 0;
  }
  // Polls for about ten seconds; a late acknowledgement is caught by the check after the loop.
  for (int32_t poll = 0; poll < kUpdateAckPolls; ++poll) {
    if (m_updateStartAck.exchange(0) != 0) return 1;
    zq::platform::Sleep(kAckPollMs);
  }
  if (m_updateStartAck.exchange(0) != 0) return 1;
  // No answer: the update is over before it began, and the head is taken out of update mode.
  m_updateFailed.store(true);
  LeaveUpdateMode();
  return SetError(kCAM_UPDATE_ERROR), 0;
}

int CCameraZQ12::UpdateWritePacket(int32_t first, int32_t last) {
  // The count is computed in 64 bits so that extreme bounds cannot overflow; first 0 and last
  // 32767 pass, while last 32768 is refused.
  if (int64_t{last} - first + 1 > kLargestPacket) return SetError(kCAM_EST_INVALID_UPDATE_DATA), 0;
  return CCameraZQ11::UpdateWritePacket(first, last);
}

tagVRELRESULT CCameraZQ12::UpdateAllPacketEnd() {
  uint16_t end = 1;
  return m_pBoard->SetCameraParam(E_PRMID_UPDATE_END, &end, 2);
}

// Task thread: the acknowledgement arrives on the board's event thread meanwhile.
int CCameraZQ12::UpdateEnd() {
  m_updateEndAck.store(0);
  const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_UPDATE_END);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  for (int32_t poll = 0; poll < kUpdateAckPolls; ++poll) {
    if (m_updateEndAck.exchange(0) != 0) return 1;
    // If UpdateWait fails, the wait ends at once with 0, even when an acknowledgement is pending.
    if (!UpdateWait(kAckPollMs)) return 0;  // the camera is being deleted
  }
  return m_updateEndAck.exchange(0) != 0 ? 1 : 0;
}

int32_t CCameraZQ12::SetCallbackConditions() {
  int32_t sum = 0;
  // The three board results are summed, so the sum is what a caller checks.
  for (int32_t message : {1231, 1224, 1233}) {
    sum +=
        m_pBoard->SetCallbackCondition(static_cast<tagVREL_PERMITION>(0), static_cast<tagVREL_MESSAGE>(message), 0, 0);
  }
  return sum;
}

void CCameraZQ12::CompleteAsynchronous() {
  if (m_pBoard != nullptr) m_pBoard->CompleteAsynchronous();
}

int CCameraZQ12::ApplyIPColorSpace() {
  if (m_pImageProcessor == nullptr ||
      m_pImageProcessor->SetColorSpace(static_cast<tagCAM_IP_COLOR_SPACE_MODE>(0)) == 0) {
    return CopyPartError(*this, m_pImageProcessor.get());
  }
  return 1;
}

// --- Settings, memory, behaviour, image information ---------------------------------------------

int CCameraZQ12::SetIPLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) {
  if (!CheckFuncEnable(kFuncSetIPLuminanceLevel)) return 0;
  CameraLock lock = LockCameraMutex(m_lvMutex.get());
  if (m_pImageProcessor == nullptr || m_pImageProcessor->SetLuminanceLevel(mode, level) == 0) {
    return CopyImageProcessorError();
  }
  // The low bit is forced to 1, so the stamp is never 0, even at a tick count of 0; the pass count
  // restarts with it.
  m_lvStartStamp.store(static_cast<int32_t>(zq::platform::GetTickCount() | 1u));
  m_lvPassCount = 0;
  return 1;
}

int CCameraZQ12::GetFWCPUMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) {
  if (!CheckFuncEnable(kFuncGetFWCPUMemoryData) || !CheckSyncMode(mode)) return 0;
  if (data == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  for (uint32_t offset = 0; offset < count; offset += 2) {
    const uint32_t at = address + offset;
    // The address goes as a low word and then a high word; 0x00012344 becomes {0x2344, 0x0001}.
    uint16_t where[2] = {static_cast<uint16_t>(at & 0xFFFFu), static_cast<uint16_t>(at >> 16)};
    tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_CPU_ADDRESS, where, 4);
    uint16_t word = 0;
    int32_t size = 2;
    if (result == VREL_OK) result = m_pBoard->GetCameraParam(E_PRMID_CPU_DATA, &word, &size);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    data[offset] = static_cast<unsigned char>(word & 0xFFu);
    // Each read returns two bytes, low byte first; an odd count takes only the low byte of the
    // last word, so a count of 3 writes bytes 0 to 2.
    if (offset + 1 < count) data[offset + 1] = static_cast<unsigned char>(word >> 8);
  }
  return 1;
}

int CCameraZQ12::SetBehaviorMode(int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) {
  if (!CheckSyncMode(mode)) return 0;
  uint16_t words[2] = {};
  // Modes 0 to 4 and 8 send no value; 5, 6, 7 and 9 send its low 16 bits; 10 sends its own code;
  // anything else is refused before the board is touched.
  if ((behavior >= 0 && behavior <= 4) || behavior == 8) {
    words[0] = static_cast<uint16_t>(behavior);
  } else if (behavior == 5 || behavior == 6 || behavior == 7 || behavior == 9) {
    words[0] = static_cast<uint16_t>(behavior);
    words[1] = static_cast<uint16_t>(value);
  } else if (behavior == 10) {
    words[0] = kBehaviorOff;
  } else {
    return SetError(kCAM_API_INVALID_PARAM), 0;
  }
  if (m_pBoard == nullptr) return 1;
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_BEHAVIOR_MODE, words, 4);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int CCameraZQ12::GetImageInformation(int mode, CAM_IMAGE_INFO* info) {
  if (!CheckFuncEnable(kFuncGetImageInformation) || !CheckSyncMode(mode)) return 0;
  if (info == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // Read under the live-view lock, so the copy is not torn by a frame being decoded.
  CameraLock lock = LockCameraMutex(m_lvMutex.get());
  *info = m_imageInfo;
  return 1;
}

int CCameraZQ12::GetSIAImageInformation(int mode, CAM_SIA_IMAGE_INFO* info) {
  if (!CheckFuncEnable(kFuncGetSIAImageInformation) || !CheckSyncMode(mode)) return 0;
  if (info == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  CameraLock lock = LockCameraMutex(m_lvMutex.get());
  const CAM_IMAGE_INFO record = m_imageInfo;
  // The record is copied under the lock and checked after it is released.
  lock.unlock();
  // Refused unless the record came from a head frame with the still flag set.
  if (record.headId != zq::driver::frame::kHeadMagic || record.still != 1) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  CAM_SIA_IMAGE_INFO out{};
  out.width = record.deliveredWidth;
  out.height = record.deliveredHeight;
  out.binningMode = Listed(record.binningMode, {1, 2, 3});
  out.colorMode = Listed(record.colorMode, {1, 4, 5});
  out.orientation = Listed(record.orientation, {1, 2, 3});
  // Sample size 1 means 2 bytes a channel; any other value means 1.
  out.bytesAChannel = record.sampleSize == 1 ? 2 : 1;
  out.shutterNumerator = record.exposureWord1;
  out.shutterDenominator = record.exposureWord2;
  out.colorSpace = record.cs == 1 ? 1 : 0;
  out.extra = 0;  // the tenth field carries nothing
  *info = out;
  return 1;
}

// --- Still capture --------------------------------------------------------------------------------

int CCameraZQ12::SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) {
  // The pending flag is cleared before the null check, so even a refused call clears it.
  m_siaPreCapturePending.store(0);
  if (type == nullptr) return 0;
  // Size ids 5 and 6 are the captured sizes of 3 and 4: the same shots.
  const int32_t requested = m_siaSizeId;
  // The size id is swapped only for the base call and restored afterwards, whatever the base
  // returns.
  if (requested == 5 || requested == 6) m_siaSizeId = requested - 2;
  const int selected = CCameraZQ11::SelectSIAShiftImageTypeID(type);
  m_siaSizeId = requested;
  return selected;
}

int CCameraZQ12::DescribeSIACopyFrame(tagE_IMAGETYPE type, SIACopyFrame* frame) {
  unsigned char* dma = SIADMABuffer();
  if (frame == nullptr || dma == nullptr) return 0;
  const CAM_IMAGE_INFO& record = m_imageInfo;
  // Refused for a colour mode without a pixel size, or a first transfer outside 1 to 15.
  if (FrameBytesPerPixel(record) == 0 || record.transferFirst < 1 || record.transferFirst > 15) return 0;
  // The packet is capped by both the allocated buffer and the configured size.
  const size_t buffer = std::min(m_frameBuffers[0].size(), static_cast<size_t>(m_frameBufferBytes));
  // The pixels of this transfer: behind the header, before the footer.
  const size_t transfer = std::min<size_t>(GetSIAPacketSize(type), buffer);
  if (transfer < kFrameBlockBytes) return 0;
  frame->pixels = dma + zq::driver::frame::kHeaderBytes;
  // For a packet that fits, the pixel bytes are the packet less the header and footer; a
  // 4272480-byte row gives 4272480.
  frame->bytes = transfer - kFrameBlockBytes;
  // The shot number and the tiling come from the head's frame: a part that would not fit wholly
  // is refused.
  frame->part = record.transferFirst;
  frame->strict = true;
  int32_t width = m_siaWidth;
  int32_t height = m_siaHeight;
  // For CCD type 0 the captured size comes from the size-id table, so 2040 x 1536 requests report
  // 2070 x 1548; other CCD types keep the application's size and tile height.
  if (m_siaCcdType == 0) GetSIAImageSizeAcceptable(m_siaBinning, m_siaSizeId, &width, &height);
  frame->tileHeight = m_siaCcdType == 0 ? height : m_siaDestHeight.load();
  frame->capturedWidth = width;
  frame->capturedHeight = height;
  // The application's 2040 x 1536 and 4080 x 3072 images are cut out of the larger shots.
  frame->trim = m_siaTrimming != 0 || (m_siaCcdType == 0 && IsCroppedSize(m_siaWidth, m_siaHeight));
  return 1;
}

int CCameraZQ12::ConvertSIACopyTrimming(const SIACopyFrame& frame, tagCAM_RECTANGLE_EX* region) {
  // Without trimming, the whole movie region is converted and mirrored instead, for the cropped
  // sizes.
  if (m_siaTrimming != 0) return CCameraZQ11::ConvertSIACopyTrimming(frame, region);
  if (m_pCoordinatesConverter == nullptr || region == nullptr) return 0;
  tagCAM_RECTANGLE_EX whole{};
  if (m_pCoordinatesConverter->GetMovieFullRegion(&whole) == 0 ||
      m_pCoordinatesConverter->ConvertTrimmingRegion(&whole, region, 0) == 0) {
    return 0;
  }
  return MirrorSIATrimming(frame, region);
}
