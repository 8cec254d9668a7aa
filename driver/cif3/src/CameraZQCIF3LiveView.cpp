// CCameraZQCIF3: live view. Start, continue, restart and stop program the board for the live
// image type the model chooses; each received block has its header patched, its image
// information loaded for the parts, the next transfer armed into the other frame buffer, and its
// pixels copied into the application's buffer with the ROI, orientation and bit depth applied.
// Also the transfer-geometry getters (live and still), the live-view binning, and the region and
// capability helpers the other CIF3 operations use.
//
// Threads: start, continue, stop and the setters on the application's thread under the live-view
// mutex; PossessContinuativeLV, PossessPassContinuativeLV and CopyLVImageData on the board event
// thread inside the base's read-complete handler (which holds the mutex); the time-out on the
// timer thread.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Cif3Internal.h"
#include "board/VirtualCamera.h"
#include "driver/ImageInfo2.h"
#include "driver/PixelRoutines.h"
#include "driver/TimeOut.h"
#include "ipcommon/QelIPBuffer.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ExposureController.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/ROIController.h"
#include "parts/WhiteBalancer.h"
#include "platform/Clock.h"
#include "services/RawProcMgr.h"

namespace {

using zq::cif3::CameraLock;
using zq::cif3::LockMutex;

// Start mode handed to StartScan each time a live transfer is armed.
constexpr tagVREL_STARTSTOPMODES kScanMode = static_cast<tagVREL_STARTSTOPMODES>(0);
// Device whose version text IsNewAsymmetryCmdFirmware reads from the hardware.
constexpr tagCAM_DEVICE_ID kDeviceBoardCPU = static_cast<tagCAM_DEVICE_ID>(5);
// Value of m_lvCcdType for which CopyLVImageData copies the 16-bit samples straight out of the
// block, with no decoding, ROI or orientation.
constexpr int32_t kCcdTypeRaw = 1;

using zq::cif3::kOrientationCodes;

// Header bytes the driver writes before a block is parsed.
constexpr size_t kHeaderWeightRed = 232;
using zq::cif3::kHeaderCaptureRegion;
using zq::cif3::kHeaderHeight;
using zq::cif3::kHeaderWidth;
// Header byte for the layout code of the frame's image type, taken from kLayouts.
constexpr size_t kHeaderLayout = 252;
// Header byte for the significant bits of the frame's image type.
constexpr size_t kHeaderBits = 253;
// Header byte set to 1 for a kCamTypeZQ20 camera and to 0 for any other.
constexpr size_t kHeaderCameraType = 254;
// Weights SetupFrameHeader writes unless the colour mode is kColorCustomMono and an image
// processor supplies its own.
constexpr uint16_t kDefaultWeights[3] = {77, 150, 29};
// Colour mode in which SetupFrameHeader asks the image processor for the three weights.
constexpr int32_t kColorCustomMono = 5;

// Pixel layout code and significant bits of each image type (any type not listed: 0 and 8).
struct LayoutRow {
  int32_t type;
  uint8_t layout;
  uint8_t bits;
};
// Searched front to back by LayoutOf, so only the first row for a type counts.
constexpr LayoutRow kLayouts[] = {
    {0, 4, 10},  {1, 4, 10},  {2, 4, 10},  {6, 4, 10},  {7, 4, 10},  {8, 4, 10},  {18, 6, 8},  {19, 6, 8},
    {24, 6, 10}, {25, 6, 10}, {31, 0, 14}, {32, 0, 14}, {33, 0, 14}, {34, 0, 14}, {35, 0, 14},
};
// Returned for any type missing from kLayouts.
constexpr LayoutRow kOtherLayout{0, 0, 8};

// Returns a reference to static storage, so it stays valid after the call. Example: type 18 gives
// layout 6 and 8 bits; type 3 is not listed and gives kOtherLayout, layout 0 and 8 bits.
const LayoutRow& LayoutOf(int32_t type) {
  for (const LayoutRow& row : kLayouts) {
    if (row.type == type) return row;
  }
  return kOtherLayout;
}

// Writes low byte first whatever the host byte order: 0x1234 becomes 0x34 then 0x12.
void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Ranges of board CPU versions that take the new asymmetry command.
struct VersionRange {
  // Both bounds are inclusive.
  int32_t first;
  int32_t last;
};
// A version of 1113 or 1999 matches the second range; 1000 or 1112 matches none.
constexpr VersionRange kNewAsymmetryVersions[] = {{202, 999}, {1113, 1999}, {2113, 2999}, {3113, 3999}};

// Whether a rectangle lies inside a w x h frame with its corners ordered.
bool InsideFrame(const tagCAM_RECTANGLE_EX& r, int32_t w, int32_t h) {
  // Coordinates are inclusive, so right must be below w: with w 640 a right of 639 passes and 640
  // fails. A one-pixel rectangle, right equal to left, passes.
  return r.left >= 0 && r.top >= 0 && r.right >= r.left && r.bottom >= r.top && r.right < w && r.bottom < h;
}

}  // namespace

// --- Geometry -----------------------------------------------------------------------------------

CCameraZQCIF3::TransData CCameraZQCIF3::GetLvTransData(int32_t) { return {}; }
CCameraZQCIF3::TransData CCameraZQCIF3::GetSIATransData(int32_t) { return {}; }
int32_t CCameraZQCIF3::GetTransPixelsPerWord(int32_t) { return 0; }

// Each getter asks GetLvTransData again, so it reflects the type passed in and nothing is cached.
int32_t CCameraZQCIF3::GetLvTransSizeX(int32_t t) { return GetLvTransData(t).words; }
int32_t CCameraZQCIF3::GetLvTransSizeY(int32_t t) { return GetLvTransData(t).lines; }
// Width in pixels is words times pixels per word: 320 words at 2 pixels a word give 640 pixels.
int32_t CCameraZQCIF3::GetLvTransSizeXPixel(int32_t t) { return GetLvTransData(t).words * GetTransPixelsPerWord(t); }
int32_t CCameraZQCIF3::GetLvTransSizeYPixel(int32_t t) { return GetLvTransData(t).lines; }
// The DMA line size is the same line count as the transfer height.
int32_t CCameraZQCIF3::GetLvDMALineSize(int32_t t) { return GetLvTransData(t).lines; }
uint32_t CCameraZQCIF3::GetLvPacketSize(int32_t t) { return GetLvTransData(t).packetBytes; }
int32_t CCameraZQCIF3::GetLvTotalTransNum(int32_t t) { return GetLvTransData(t).transfers; }
// Still-image getters mirror the live ones, but read GetSIATransData.
int32_t CCameraZQCIF3::GetSIATransSizeX(int32_t t) { return GetSIATransData(t).words; }
int32_t CCameraZQCIF3::GetSIATransSizeY(int32_t t) { return GetSIATransData(t).lines; }
int32_t CCameraZQCIF3::GetSIATransSizeXPixel(int32_t t) { return GetSIATransData(t).words * GetTransPixelsPerWord(t); }
int32_t CCameraZQCIF3::GetSIATransSizeYPixel(int32_t t) { return GetSIATransData(t).lines; }
int32_t CCameraZQCIF3::GetSIADMALineSize(int32_t t) { return GetSIATransData(t).lines; }
uint32_t CCameraZQCIF3::GetSIAPacketSize(int32_t t) { return GetSIATransData(t).packetBytes; }
int32_t CCameraZQCIF3::GetSIATotalTransNum(int32_t t) { return GetSIATransData(t).transfers; }

// --- Frame header -------------------------------------------------------------------------------

int CCameraZQCIF3::SetupFrameHeader(uint8_t* block, uint16_t kind) {
  // A null block gets nothing written and reports 0.
  if (block == nullptr) return 0;
  // The defaults are replaced only in custom mono mode with an image processor present.
  uint16_t weights[3] = {kDefaultWeights[0], kDefaultWeights[1], kDefaultWeights[2]};
  if (m_colorMode == kColorCustomMono && m_pImageProcessor != nullptr) {
    m_pImageProcessor->GetCustomBWCoefficient(&weights[0], &weights[1], &weights[2]);
  }
  // The three weights go to kHeaderWeightRed, +2 and +4 as little-endian 16-bit words.
  for (int i = 0; i < 3; ++i) Put16(block + kHeaderWeightRed + 2 * i, weights[i]);
  for (int i = 0; i < 4; ++i) {
    // Only the first capture region is written, each value cut to its low 16 bits: 0x12345 is
    // stored as 0x2345.
    Put16(block + kHeaderCaptureRegion + 2 * i, static_cast<uint16_t>(m_captureRegions[0][i] & 0xFFFF));
  }
  // For a kind that is neither live nor still, width and height stay 0 and type 2 selects the
  // layout row, so the header gets 0 x 0, layout 4 and 10 bits.
  int32_t type = 2;
  int32_t width = 0;
  int32_t height = 0;
  switch (kind) {
    case kFrameLive:
      type = m_lvImageType;
      width = GetLvTransSizeXPixel(type);
      height = GetLvTransSizeYPixel(type);
      break;
    case kFrameStillSingle:
    case kFrameStillShift:
      // The two still types are atomics and are read once here.
      type = kind == kFrameStillSingle ? m_siaSingleType.load() : m_siaShiftType.load();
      width = GetSIATransSizeXPixel(type);
      height = GetSIATransSizeYPixel(type);
      break;
    default:
      break;
  }
  // Width and height are cut to 16 bits; anything above 65535 wraps.
  Put16(block + kHeaderWidth, static_cast<uint16_t>(width));
  Put16(block + kHeaderHeight, static_cast<uint16_t>(height));
  const LayoutRow& layout = LayoutOf(type);
  block[kHeaderLayout] = layout.layout;
  block[kHeaderBits] = layout.bits;
  block[kHeaderCameraType] = GetCameraType() == kCamTypeZQ20 ? 1 : 0;
  // Any non-null block reports success, including one with an unknown kind.
  return 1;
}

// --- Helpers ------------------------------------------------------------------------------------

int CCameraZQCIF3::GetNoiseReductionFlags(int* halation, int* noiseReduction) {
  // Both flags stay 0 unless m_extendImageProcessor is set and an image processor exists. A flag
  // becomes 1 only when its query succeeds and reports a non-zero mode. Null out-pointers are
  // skipped, and the result is always 1.
  int h = 0;
  int n = 0;
  if (m_extendImageProcessor != 0 && m_pImageProcessor != nullptr) {
    tagCAM_IP_ANTI_HALATION_MODE on{};
    int32_t level = 0;
    int32_t saturation = 0;
    int32_t strength = 0;
    if (m_pImageProcessor->GetAntiHalationMode(1, &on, &level, &saturation, &strength) != 0 && on != 0) h = 1;
    tagCAM_IP_DEV_NR_MODE nr{};
    if (m_pImageProcessor->GetDevNoiseReductionMode(1, &nr) != 0 && nr != 0) n = 1;
  }
  if (halation != nullptr) *halation = h;
  if (noiseReduction != nullptr) *noiseReduction = n;
  return 1;
}

// Line mode is 1 only with anti-halation off, device noise reduction off and binning 0. Any
// binning, for example 1, gives 0.
int CCameraZQCIF3::ROILineMode(int32_t binning) {
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  return halation == 0 && noiseReduction == 0 && binning == 0 ? 1 : 0;
}

int CCameraZQCIF3::IsLVROIEnabled() { return m_roiController != nullptr && m_roiController->IsROIActive() != 0; }

// Writes the current ROI back with the line mode worked out again from m_lvBinning. Without an ROI
// controller there is nothing to update and it reports success.
int CCameraZQCIF3::UpdateROILineMode() {
  if (m_roiController == nullptr) return 1;
  tagCAM_RECTANGLE_EX roi{};
  if (m_roiController->GetROI(1, &roi, nullptr) == 0) return PartFailed(m_roiController.get());
  if (m_roiController->SetROI(1, &roi, ROILineMode(m_lvBinning)) == 0) return PartFailed(m_roiController.get());
  return 1;
}

// Makes a full-frame region relative to the live ROI by subtracting the ROI origin. With the ROI
// at left 100, top 50, the region (120,60,200,90) becomes (20,10,100,40). No bounds are checked in
// this direction.
int CCameraZQCIF3::ConvertRegionToROI(tagCAM_RECTANGLE_EX* out, const tagCAM_RECTANGLE_EX* in) {
  if (out == nullptr || in == nullptr) return 0;
  if (IsLVROIEnabled() == 0) {
    *out = *in;
    return 1;
  }
  tagCAM_RECTANGLE_EX roi{};
  if (GetLVROI(1, &roi) == 0) return 0;
  *out = {in->left - roi.left, in->top - roi.top, in->right - roi.left, in->bottom - roi.top};
  return 1;
}

// Makes an ROI-relative region full-frame by adding the ROI origin; a null in stands for the whole
// ROI. With the ROI (100,50,299,249), the region (0,0,250,10) becomes (100,50,350,60). Its right
// edge, 350, lies past 299, so the call returns 0 and out is left unchanged.
int CCameraZQCIF3::ConvertRegionFromROI(tagCAM_RECTANGLE_EX* out, const tagCAM_RECTANGLE_EX* in) {
  if (out == nullptr) return 0;
  // When the ROI is off but in is null, this copy is skipped and the region comes from GetLVROI.
  if (IsLVROIEnabled() == 0 && in != nullptr) {
    *out = *in;
    return 1;
  }
  tagCAM_RECTANGLE_EX roi{};
  if (GetLVROI(1, &roi) == 0) return 0;
  tagCAM_RECTANGLE_EX result = roi;
  if (in != nullptr) result = {in->left + roi.left, in->top + roi.top, in->right + roi.left, in->bottom + roi.top};
  // Corner test with inclusive bounds on all four sides.
  const auto inside = [&roi](int32_t x, int32_t y) {
    return x >= roi.left && x <= roi.right && y >= roi.top && y <= roi.bottom;
  };
  if (!inside(result.left, result.top) || !inside(result.right, result.bottom) || !inside(result.left, result.bottom) ||
      !inside(result.right, result.top)) {
    return 0;
  }
  *out = result;
  return 1;
}

int CCameraZQCIF3::IsNewAsymmetryCmdFirmware(uint32_t* out) {
  // A null out sets kCAM_API_INVALID_PARAM and returns 0 without reading the hardware.
  if (out == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *out = 0;
  char text[16] = {};
  if (GetVersionFromHW(kDeviceBoardCPU, text) == 0) return 0;
  // Parsing stops at the first non-digit; text with no leading digits gives 0, which lies in no
  // range.
  const long version = std::strtol(text, nullptr, 10);
  for (const VersionRange& range : kNewAsymmetryVersions) {
    if (version >= range.first && version <= range.last) *out = 1;
  }
  // Reports 1 whenever the version was read, whether it matched or not; *out carries the answer.
  return 1;
}

int CCameraZQCIF3::MaskTopAndBottomOfLVImageData(void* data, int32_t a, int32_t b, int32_t c) {
  // Writes no pixels. The result is 1 only when data is non-null, a is 0, b is non-zero, and
  // either c is 0 or a channel takes one byte.
  return data != nullptr && a == 0 && b != 0 && (c == 0 || m_lvBytesAChannel == 1) ? 1 : 0;
}

int CCameraZQCIF3::MaskTopAndBottomOfSIAImageData(void* data, int32_t a, int32_t b, int32_t c) {
  // The qualified call always runs this class's LV version, whatever a derived class puts in its
  // place.
  return CCameraZQCIF3::MaskTopAndBottomOfLVImageData(data, a, b, c);
}

// Run on each start and continue, before the live-view state is set to running: it cancels any
// focus calculation still waiting, refreshes the exposure conditions, then lets both balancers
// accept calibration requests again.
int CCameraZQCIF3::NotifyPartsLVStart() {
  if (m_pFocusIndicator != nullptr) m_pFocusIndicator->CancelWaitingIndicatorCalculation();
  UpdateExposureControlCondition();
  if (m_pWhiteBalancer != nullptr) m_pWhiteBalancer->NotifyCalibrationRequestAcceptance();
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->NotifyCalibrationRequestAcceptance();
  return 1;
}

int CCameraZQCIF3::UpdateLVImageSize() {
  tagCAM_RECTANGLE_EX roi{};
  // The camera's own ROI controller, asked directly: a model may answer IsLVROIEnabled from a
  // controller of its own and leave this one unmade.
  if (m_roiController != nullptr && m_roiController->IsROIActive() != 0 &&
      m_roiController->GetROI(1, &roi, nullptr) != 0) {
    // ROI bounds are inclusive, so a ROI from left 100 to right 739 delivers 640 pixels.
    m_lvDeliveredWidth.store(roi.right - roi.left + 1);
    m_lvDeliveredHeight.store(roi.bottom - roi.top + 1);
  } else {
    // Without an active ROI the delivered size is the full live size.
    m_lvDeliveredWidth.store(m_lvWidth);
    m_lvDeliveredHeight.store(m_lvHeight);
  }
  return 1;
}

int CCameraZQCIF3::GetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE* type) {
  // The function check and mode check run before the pointer check, so their errors take
  // precedence.
  if (!CheckFuncEnable(kFuncGetLVCCDImageType) || !CheckSyncMode(mode)) return 0;
  if (type == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *type = static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(m_lvCcdType);
  return 1;
}

// --- Board programming --------------------------------------------------------------------------

bool CCameraZQCIF3::ChooseLVTransfer(int32_t* width, int32_t* height, tagE_IMAGETYPE* type) {
  *width = 0;
  *height = 0;
  *type = E_IMAGETYPE_NONE;
  // The destination size comes first, then the type; the packet size is looked up afterwards
  // because it depends on the type.
  DetermineLVDestinationSizeForCopy(width, height);
  SelectLVImageTypeID(type);
  const uint32_t packet = GetLvPacketSize(*type);
  // A block must hold its header and trailer and fit each frame buffer.
  if (*type == E_IMAGETYPE_NONE || packet < kBlockBytes || packet > m_frameBufferBytes || *width <= 0 || *height <= 0 ||
      m_frameBuffers[1].size() < m_frameBufferBytes) {
    // On any failed check the outputs may already hold partial values; callers return 0 and keep
    // none of them.
    SetError(kCAM_API_INTERNAL_ERROR);
    return false;
  }
  return true;
}

// Programs the extents in transfer words and lines, then the packet size. This must run for a type
// before any transfer of it is armed, and again whenever the type changes.
void CCameraZQCIF3::PrepareLVTransfer(int32_t type) {
  m_pBoard->SetActiveExtent(VREL_AXIS_HORIZONTAL, GetLvTransSizeX(type), 0);
  m_pBoard->SetActiveExtent(VREL_AXIS_VERTICAL, GetLvTransSizeY(type), 0);
  m_pBoard->PrepareToScan(static_cast<tagVREL_MESSAGE>(0), GetLvPacketSize(type), 1, 1, 0, 1, 0);
}

// Adds up the board results, and callers take any non-zero sum as a failure. AdvanceExpectedFrame
// runs even when the read or scan failed.
int32_t CCameraZQCIF3::ArmLVTransfer(int32_t index) {
  void* data = nullptr;
  int32_t sum = m_pBoard->ReadData(ReceiveBuffer(index), &data, 0);
  sum += m_pBoard->StartScan(kScanMode);
  AdvanceExpectedFrame();
  return sum;
}

int32_t CCameraZQCIF3::ArmNextLVTransfer() {
  // XOR with 1 flips between frame buffers 0 and 1. The index moves only after arming, and it
  // moves even if arming failed.
  const int32_t next = m_lvReceiveIndex ^ 1;
  const int32_t sum = ArmLVTransfer(next);
  m_lvReceiveIndex = next;
  return sum;
}

// Always starts from frame buffer 0. The arming result is not checked before the camera is told to
// start live view.
void CCameraZQCIF3::ArmFirstLVTransfer() {
  m_lvReceiveIndex = 0;
  ArmLVTransfer(0);
  m_pBoard->InstructCamera(E_INSID_LV_START);
}

// The header is patched before LoadImageParam because the parser reads the bytes SetupFrameHeader
// writes. The stored width and height are then replaced with the destination size the application
// receives.
int CCameraZQCIF3::TakeLVFrameInformation(uint8_t* block, uint32_t packet, int32_t destWidth, int32_t destHeight) {
  bool informed = true;
  if (m_imageInfo2 != nullptr) {
    SetupFrameHeader(block, kFrameLive);
    CAM_IMAGE_INFO_V2 record{};
    if (m_imageInfo2->LoadImageParam(block, packet) != 1 || m_imageInfo2->GetImageInfo(&record) == 0) {
      informed = false;
    } else {
      m_imageInfoV2 = record;
      m_imageInfo2->DumpHeaderAndFooter();
      m_imageInfoV2.width = static_cast<uint16_t>(destWidth);
      m_imageInfoV2.height = static_cast<uint16_t>(destHeight);
    }
  }
  // The next frame lands in the other frame buffer while this one is copied out of its own.
  if (ArmNextLVTransfer() != 0) return 0;
  // Reached only after the next transfer was armed, so the stream goes on even when this frame's
  // information could not be read. An arming failure returns 0 first, without setting an error
  // here.
  if (!informed) return SetError(kCAM_CANNOT_HEAD_AND_FOOT_INFO), 0;
  return 1;
}

// The members change only when a transfer could be chosen. m_lvBufferPixels records the buffer's
// capacity in pixels, computed in 64 bits: 1920 x 1080 gives 2073600. Copy and restart both check
// it later.
bool CCameraZQCIF3::TakeLVDestination(unsigned char* buffer, tagE_IMAGETYPE* type) {
  int32_t width = 0;
  int32_t height = 0;
  if (!ChooseLVTransfer(&width, &height, type)) return false;
  m_lvBuffer = buffer;
  m_lvDestWidth = width;
  m_lvDestHeight = height;
  m_lvBufferPixels = static_cast<int64_t>(width) * height;
  return true;
}

bool CCameraZQCIF3::StartLVTimeOut() {
  uint32_t timerId = 0;
  // The time-out fires PreMmTimerProcForLVMovieTimeOut on the timer thread after m_timeoutMs; its
  // id is kept for the base class.
  if (StartTimeOutDetection(m_timeoutMs, &CCameraZQ::PreMmTimerProcForLVMovieTimeOut, this, &timerId) == 0) {
    SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER);
    return false;
  }
  m_lvTimerId.store(timerId);
  return true;
}

// --- Start, continue, restart, stop -------------------------------------------------------------

int CCameraZQCIF3::StartLVMovie(int mode, unsigned char* buffer) {
  // The lock is checked only in the board branch; without a board only the buffer pointer changes.
  CameraLock lock = LockMutex(m_lvMutex.get());
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered() || !CheckFuncEnable(kFuncStartLVMovie)) return 0;
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard != nullptr) {
    if (!lock.owns_lock()) return SetError(kCAM_API_INTERNAL_ERROR), 0;
    tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
    if (!TakeLVDestination(buffer, &type)) return 0;
    m_lvImageType = type;
    m_lvPartCounter = 0;
    m_lvPendingWarning = 0;
    PrepareLVTransfer(type);
    NotifyPartsLVStart();
    // Failures from here on return after the board has already been programmed, and the state is
    // left as it was.
    if (ExecLVPatchProcessInMovieStart() == 0) return 0;
    if (!StartLVTimeOut()) return 0;
  } else {
    m_lvBuffer = buffer;
  }
  m_lvPassCount = 0;
  m_lvStopRequest.store(0);
  // OR with 1 makes the stamp odd and never zero: a tick of 1000 is stored as 1001.
  m_lvStartStamp.store(static_cast<int32_t>(zq::platform::GetTickCount() | 1u));
  if (m_workBuffer != nullptr) m_workBuffer->Activate();
  // The states are set before the first transfer is armed: a transfer that completes at once
  // must find live view running.
  SetState(kCamStateLiveView);
  SetLVState(E_CAMSTATE_LV_RUNNING);
  if (m_pBoard != nullptr) ArmFirstLVTransfer();
  return 1;
}

int CCameraZQCIF3::ContinueLVMovie(int mode, unsigned char* buffer) {
  CameraLock lock = LockMutex(m_lvMutex.get());
  if (!CheckAsyncMode(mode)) return 0;
  // Continue is accepted only after a frame has been delivered.
  if (!IsFuncEnabled(kFuncContinueLVMovie) || m_lvState.load() != E_CAMSTATE_LV_DELIVERED) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  if (buffer == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard != nullptr) {
    tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
    if (!TakeLVDestination(buffer, &type)) return 0;
    // The part counter restarts for every frame handed over.
    m_lvPartCounter = 0;
    // The transfer armed after the last frame stays in force; only a new type is set up.
    if (type != m_lvImageType) {
      m_lvImageType = type;
      PrepareLVTransfer(type);
    }
    NotifyPartsLVStart();
    if (!StartLVTimeOut()) return 0;
  } else {
    m_lvBuffer = buffer;
  }
  // State goes back to running only after the new destination and time-out are in place.
  SetLVState(E_CAMSTATE_LV_RUNNING);
  return 1;
}

int CCameraZQCIF3::RestartLVMovie() {
  // Outside the two paused states there is nothing to restart, and it reports success.
  const int32_t paused = m_lvState.load();
  if (paused != E_CAMSTATE_LV_PAUSED_RUNNING && paused != E_CAMSTATE_LV_PAUSED_DELIVERED) return 1;
  // Each paused state resumes into the state it paused from.
  int32_t resumed = paused == E_CAMSTATE_LV_PAUSED_DELIVERED ? E_CAMSTATE_LV_DELIVERED : E_CAMSTATE_LV_RUNNING;
  bool armed = false;
  bool frameLost = false;
  int result = 1;
  if (m_pBoard != nullptr) {
    int32_t width = 0;
    int32_t height = 0;
    tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
    if (!ChooseLVTransfer(&width, &height, &type)) {
      result = 0;
    } else {
      // A frame for a destination larger than the buffer handed over is not copied: the
      // application hears of it (73) and hands over a buffer for the new size with its continue.
      if (resumed == E_CAMSTATE_LV_RUNNING && static_cast<int64_t>(width) * height > m_lvBufferPixels) {
        // Example: a 640 x 480 buffer holds 307200 pixels; an 800 x 600 destination needs 480000,
        // so live view resumes as delivered.
        resumed = E_CAMSTATE_LV_DELIVERED;
        frameLost = true;
      }
      m_lvDestWidth = width;
      m_lvDestHeight = height;
      m_lvImageType = type;
      m_lvPartCounter = 0;
      PrepareLVTransfer(type);
      UpdateExposureControlCondition();
      ArmFirstLVTransfer();
      armed = true;
    }
  }
  // A failed restart leaves the pause, so that the time-out can end live view; a time-out during
  // the pause has ended it already, and the transfer just armed is stopped again.
  int32_t expected = paused;
  // A failed choice returns before the state is touched, so the pause stays.
  if (result == 0) return 0;
  // The state changes only if it still holds the paused value read at entry. The time-out thread
  // may have changed it in between.
  if (!m_lvState.compare_exchange_strong(expected, resumed)) {
    if (armed) LiveStopFirmAndDMA();
  } else if (frameLost) {
    // The report is reserved only when the resume succeeded, so a stopped live view gets no frame
    // error.
    ReserveReport(kCAM_CALLBACK_LV_FRAME, reinterpret_cast<uintptr_t>(m_lvFrameInformation), kCAM_LV_MOVIE_ERROR);
  }
  return 1;
}

int CCameraZQCIF3::StopLVMovie(int mode) {
  // The base stop runs before the mutex is taken here, so the cleanup below follows it.
  const int result = CCameraZQ::StopLVMovie(mode);
  CameraLock lock = LockMutex(m_lvMutex.get());
  if (m_imageInfo2 != nullptr) m_imageInfo2->ReleaseImageParam();
  if (m_rawProcMgr != nullptr) m_rawProcMgr->ClearInputs();
  if (m_workBuffer != nullptr && FAILED(m_workBuffer->Deactivate())) {
    // Images still use the buffer: the stop did not complete, and says so.
    if (result != 0) SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  return result;
}

void CCameraZQCIF3::ExecLVMovieMmTimeOutProc(uint32_t timerId) {
  // The state is read before the base handler so a time-out can be told apart from a call that
  // found live view already over.
  const int32_t before = m_lvState.load();
  CCameraZQ::ExecLVMovieMmTimeOutProc(timerId);
  // Cleanup runs only when the base handler moved live view from running, paused-running or
  // frame-complete to stopped.
  const bool timedOut = (before == E_CAMSTATE_LV_RUNNING || before == E_CAMSTATE_LV_PAUSED_RUNNING ||
                         before == E_CAMSTATE_LV_FRAME_COMPLETE) &&
                        m_lvState.load() == E_CAMSTATE_LV_STOPPED;
  if (!timedOut) return;
  CameraLock lock = LockMutex(m_lvMutex.get());
  if (m_imageInfo2 != nullptr) m_imageInfo2->ReleaseImageParam();
  // The result of Deactivate is ignored here, unlike in StopLVMovie.
  if (m_workBuffer != nullptr) m_workBuffer->Deactivate();
}

// --- Binning ------------------------------------------------------------------------------------

int CCameraZQCIF3::SetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE binning) {
  // The checks and validation run before live view is paused, so a rejected mode never pauses it.
  if (!CheckFuncEnable(kFuncSetLVBinningMode) || !CheckSyncMode(mode)) return 0;
  if (IsOutsideLVBinningModeParam(binning) != 0) return SetError(kCAM_LV_INVALID_BINNING_MODE), 0;
  if (GetLVZoomBinningEnable(m_lvZoomValue, binning) == 0 || GetLVBinningSizeEnable(binning, m_lvSizeId) == 0) {
    return SetError(kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE), 0;
  }
  // The steps run with live view paused, in this order. m_lvBinning changes only once every step
  // has succeeded.
  return WithLVPaused([&]() {
    if (m_pBoard != nullptr) {
      // The binning goes to the board as one 16-bit word, 2 bytes.
      uint16_t word = static_cast<uint16_t>(binning);
      const tagVRELRESULT written = m_pBoard->SetCameraParam(E_PRMID_LV_BINNING, &word, 2);
      if (written != VREL_OK) return ConvertCameraBoardFuncError(written), 0;
    }
    if (m_pCoordinatesConverter != nullptr && m_pCoordinatesConverter->SetLVBinningMode(binning) == 0) return 0;
    // Each part's region is read and written back unchanged after the binning change.
    tagCAM_RECTANGLE_EX region{};
    if (m_roiController != nullptr) {
      if (m_roiController->GetROI(1, &region, nullptr) == 0 ||
          m_roiController->SetROI(1, &region, ROILineMode(binning)) == 0) {
        return PartFailed(m_roiController.get());
      }
    }
    if (m_pExposureController != nullptr) {
      if (m_pExposureController->GetRegion(1, &region) == 0 || m_pExposureController->SetRegion(1, &region) == 0) {
        return PartFailed(m_pExposureController.get());
      }
      // The LUT mode is changed only while the camera is in live view.
      if (State() == kCamStateLiveView) {
        tagCAM_EXP_MODE expMode{};
        if (m_pExposureController->GetMode(1, &expMode) == 0) return PartFailed(m_pExposureController.get());
        if (ChangeIPLUTMode(GetIPLUTModeForLV(m_hardwareFlag, binning, expMode), 0) == 0) return 0;
      }
    }
    if (m_pFocusIndicator != nullptr &&
        (m_pFocusIndicator->GetRegion(1, &region) == 0 || m_pFocusIndicator->SetRegion(1, &region) == 0)) {
      return PartFailed(m_pFocusIndicator.get());
    }
    if (m_pWhiteBalancer != nullptr &&
        (m_pWhiteBalancer->GetRegion(1, &region) == 0 || m_pWhiteBalancer->SetRegion(1, &region) == 0)) {
      return PartFailed(m_pWhiteBalancer.get());
    }
    if (m_pBlackBalancer != nullptr &&
        (m_pBlackBalancer->GetRegion(1, &region) == 0 || m_pBlackBalancer->SetRegion(1, &region) == 0 ||
         m_pBlackBalancer->SetLVBinningMode(binning) == 0 ||
         m_pBlackBalancer->CorrectCurrentRGBOffset(1, static_cast<tagE_BB_CORRECTION_MODE>(0)) == 0)) {
      return PartFailed(m_pBlackBalancer.get());
    }
    m_lvBinning = binning;
    return 1;
  });
}

// --- Frames (board event thread, live-view mutex held) ------------------------------------------

int32_t CCameraZQCIF3::PossessPassContinuativeLV(int32_t result) {
  // Without a board the result passes through unchanged.
  if (m_pBoard == nullptr) return result;
  // Nothing is copied from a frame let pass: the next one may land in the same buffer.
  return result + ArmLVTransfer(m_lvReceiveIndex);
}

// A failed copy adds 1 to the running result; a successful one leaves it as it is.
int32_t CCameraZQCIF3::PossessContinuativeLV(int32_t result) { return CopyLVImageData() == 0 ? result + 1 : result; }

int CCameraZQCIF3::CopyLVImageData() {
  const int32_t type = m_lvImageType;
  const int32_t x = GetLvTransSizeXPixel(type);
  const int32_t y = GetLvTransSizeYPixel(type);
  const uint32_t packet = GetLvPacketSize(type);
  const int32_t w = m_lvDestWidth;
  const int32_t h = m_lvDestHeight;
  unsigned char* const destination = m_lvBuffer;
  uint8_t* const block = ReceiveBuffer(m_lvReceiveIndex);
  const bool raw = m_lvCcdType == kCcdTypeRaw;
  // 16-bit samples are read as they came; every other picture as 32-bit pixels (grey 8-bit
  // frames are widened in place first).
  const bool samples16 = raw || (m_lvBytesAChannel == 2 && type != 7 && type != 8);
  // Bytes the copy reads: 640 x 480 pixels at 4 bytes give 1228800.
  const uint64_t frameBytes = static_cast<uint64_t>(x) * static_cast<uint64_t>(y) * (samples16 ? 2 : 4);
  // Bytes the board sends, counted as transfer words of 4 bytes times lines. Together with the
  // block overhead they must fit in the packet.
  const uint64_t sentBytes = static_cast<uint64_t>(GetLvTransSizeX(type)) * static_cast<uint64_t>(y) * 4;
  // Nothing is read outside the frame buffer or the block the board was told to fill, nor
  // written beyond the destination the application handed over.
  if (m_pBoard == nullptr || destination == nullptr || x <= 0 || y <= 0 || w <= 0 || h <= 0 ||
      packet > m_frameBufferBytes || sentBytes + kBlockBytes > packet ||
      kHeaderBytes + frameBytes > m_frameBufferBytes || static_cast<int64_t>(w) * h > m_lvBufferPixels ||
      (raw && static_cast<int64_t>(x) * y > static_cast<int64_t>(w) * h)) {
    // A rejected frame still arms the next transfer so live view keeps running, and
    // PossessContinuativeLV counts the failure.
    if (m_pBoard != nullptr) ArmNextLVTransfer();
    return 0;
  }
  int32_t orientation = kPixelOrientNone;
  if (m_pImageProcessor != nullptr) {
    tagCAM_IP_ORIENTATION index = kCAM_IP_ORIENTATION_NONE;
    int32_t mount = 0;
    // Only indices 0 to 3 map through kOrientationCodes. A failed query or any other index leaves
    // the picture unrotated.
    if (m_pImageProcessor->GetOrientation(1, &index, &mount) != 0 && index >= 0 && index <= 3) {
      orientation = kOrientationCodes[index];
    }
  }

  // Also arms the next transfer, so the other frame buffer is filling while this block is copied.
  if (TakeLVFrameInformation(block, packet, w, h) == 0) return 0;

  const uint8_t* pixels = block + kHeaderBytes;
  if (m_lvCcdType == kCcdTypeRaw) {
    // Copies x*y 16-bit samples; the check above made sure x*y fits in w*h.
    std::memcpy(destination, pixels, static_cast<size_t>(x) * static_cast<size_t>(y) * 2);
    return 1;
  }
  // When the frame's information has param30Set, nothing is decoded or copied, and the frame still
  // counts as delivered.
  if (m_imageInfo2 != nullptr && m_imageInfoV2.param30Set != 0) return 1;
  // Decodes in place, inside the block.
  DecodeLVImageData(block + kHeaderBytes, x, y);

  // Without an ROI the whole transferred frame is the source.
  tagCAM_RECTANGLE_EX roi{0, 0, x - 1, y - 1};
  bool roiActive = false;
  if (m_roiController != nullptr && m_roiController->IsROIActive() != 0) {
    // An ROI that does not lie in the transferred frame reads nothing.
    if (m_roiController->GetLVROI(&roi, type) == 0 || !InsideFrame(roi, x, y)) return 0;
    roiActive = true;
  }
  // ROI bounds are inclusive, hence the +1.
  const int32_t roiWidth = roi.right - roi.left + 1;
  const int32_t roiHeight = roi.bottom - roi.top + 1;
  // The picture in 32-bit pixels: the whole frame, or the ROI rows gathered into the block.
  const auto picture32 = [&](void* out) {
    if (!roiActive) return ResizeOrient32(out, w, h, pixels, x, y, orientation);
    // Whole lines lie one after another in the frame: no gathering.
    if (roi.left == 0 && roiWidth == x) {
      // Example: with a ROI top of 100 and x of 640, reading starts 100*640*4 = 256000 bytes into
      // the pixels.
      return ResizeOrient32(out, w, h, pixels + static_cast<size_t>(roi.top) * static_cast<size_t>(x) * 4, roiWidth,
                            roiHeight, orientation);
    }
    // The gathering block only grows and is kept from frame to frame; a failed allocation reports
    // 0.
    const size_t bytes = static_cast<size_t>(roiWidth) * static_cast<size_t>(roiHeight) * 4;
    try {
      if (m_lvRoiBlock.size() < bytes) m_lvRoiBlock.resize(bytes);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    // Gathers the ROI rows into one dense block, stored without blending.
    CopyTrimmedBGRA32(m_lvRoiBlock.data(), roiWidth, 0, 0, pixels, x, roi.left, roi.top, roiWidth, roiHeight,
                      kPixelOpStore, 0);
    return ResizeOrient32(out, w, h, m_lvRoiBlock.data(), roiWidth, roiHeight, orientation);
  };
  // One byte a channel writes 32-bit pixels straight to the destination. Two bytes go either to
  // 16-bit samples or to 30-bit packed pixels widened to 48-bit RGB. Any other count copies
  // nothing.
  switch (m_lvBytesAChannel) {
    case 1:
      return picture32(destination) != 0 ? 1 : 0;
    case 2:
      if (type != 7 && type != 8) {
        // With no ROI the ROI arguments are 0, so CopyLVSubImage works on the whole frame.
        return CopyLVSubImage(reinterpret_cast<uint16_t*>(destination), w, h, reinterpret_cast<const uint16_t*>(pixels),
                              x, y, roiActive ? roi.left : 0, roiActive ? roi.top : 0, roiActive ? roiWidth : 0,
                              roiActive ? roiHeight : 0, orientation, m_lvShiftBits16);
      } else {
        // A frame of the destination's size, whole and upright, converts straight from the block.
        if (!roiActive && w == x && h == y && orientation == kPixelOrientNone) {
          return CopyTrimmedPacked30ToRGB48(destination, w, 0, 0, pixels, x, 0, 0, w, h, kPixelOpStore, m_lvShiftBits16,
                                            1) != 0
                     ? 1
                     : 0;
        }
        // Otherwise a 32-bit picture is first built at the destination size in a block kept
        // between frames, then converted.
        const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        try {
          if (m_lvPackedBlock.size() < bytes) m_lvPackedBlock.resize(bytes);
        } catch (const std::bad_alloc&) {
          return 0;
        }
        if (picture32(m_lvPackedBlock.data()) == 0) return 0;
        return CopyTrimmedPacked30ToRGB48(destination, w, 0, 0, m_lvPackedBlock.data(), w, 0, 0, w, h, kPixelOpStore,
                                          m_lvShiftBits16, 1) != 0
                   ? 1
                   : 0;
      }
    default:
      return 0;
  }
}

// The last argument is ignored. A zero ROI width or height means the whole source; otherwise the
// ROI is gathered as 12-bit mono samples into m_lvRoiBlock, the same block the 32-bit path uses,
// before it is resized and turned.
int CCameraZQCIF3::CopyLVSubImage(uint16_t* destination, int32_t destWidth, int32_t destHeight, const uint16_t* source,
                                  int32_t sourceWidth, int32_t sourceHeight, int32_t roiLeft, int32_t roiTop,
                                  int32_t roiWidth, int32_t roiHeight, int32_t orientation, int32_t) {
  if (roiWidth != 0 && roiHeight != 0) {
    const size_t bytes = static_cast<size_t>(roiWidth) * static_cast<size_t>(roiHeight) * 2;
    try {
      if (m_lvRoiBlock.size() < bytes) m_lvRoiBlock.resize(bytes);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    CopyTrimmedMono12(m_lvRoiBlock.data(), roiWidth, 0, 0, source, sourceWidth, roiLeft, roiTop, roiWidth, roiHeight,
                      kPixelOpStore, 0, 1);
    return ResizeOrient16(destination, destWidth, destHeight, m_lvRoiBlock.data(), roiWidth, roiHeight, orientation);
  }
  return ResizeOrient16(destination, destWidth, destHeight, source, sourceWidth, sourceHeight, orientation);
}
