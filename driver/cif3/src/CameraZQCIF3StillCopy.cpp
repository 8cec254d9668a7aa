// The CIF3 still copy: camera-developed frames into the capture buffer, the copy rectangle, the
// in-place orientation, the capture size, the still-image information, the plug-in record and
// the board's USERo output around the captures.
//
// Threads: the copy, the turn and the rectangle run inside the still completions (board event
// thread or task thread) under the still-image mutex; the queries run on the application's thread
// without a lock and read settings and the frame record that the completions write.
#include <cstdlib>

#include "Cif3Internal.h"
#include "board/VirtualCamera.h"
#include "cif3/CameraZQCIF3.h"
#include "cif3/StillDevelopCopy.h"
#include "driver/CamError.h"
#include "driver/FunctionEnable.h"
#include "driver/ImageInfo2.h"
#include "driver/PixelRoutines.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ImageProcessor.h"
#include "services/Plugin.h"

namespace {

using namespace zq::cif3;

// The USERo output: bit 16 of board register word 108.
constexpr tagVREL_SPACE kRegisterSpace = static_cast<tagVREL_SPACE>(2);
constexpr uint32_t kUSERoWord = 108;
constexpr uint32_t kUSERoBit = 0x10000;

// Image types of camera-developed frames: 32-bit colour and 8-bit grey.
bool IsColour32Type(int32_t type) { return type == 1 || type == 2; }
bool IsGrey8Type(int32_t type) { return type >= 17 && type <= 19; }

bool IsRawCcdType(int32_t ccd) { return ccd == kCcdTypeRaw || ccd == kCcdTypeRawCombined || ccd == kCcdTypeRawShots; }

int32_t Span(int32_t first, int32_t last) { return std::abs(last - first) + 1; }

}  // namespace

// --- USERo -----------------------------------------------------------------------------------------

int CCameraZQCIF3::SetUSERoToLow() {
  if (m_pBoard == nullptr) return 0;
  uint32_t word = 0;
  if (m_pBoard->ReadRegister(kRegisterSpace, kUSERoWord, 1, &word) != VREL_OK) return 0;
  word &= ~kUSERoBit;
  return m_pBoard->WriteRegister(kRegisterSpace, kUSERoWord, 1, &word) == VREL_OK ? 1 : 0;
}

int CCameraZQCIF3::SetUSERoToHigh() {
  if (m_pBoard == nullptr) return 0;
  uint32_t word = 0;
  if (m_pBoard->ReadRegister(kRegisterSpace, kUSERoWord, 1, &word) != VREL_OK) return 0;
  word |= kUSERoBit;
  return m_pBoard->WriteRegister(kRegisterSpace, kUSERoWord, 1, &word) == VREL_OK ? 1 : 0;
}

// --- Sizes and the copy rectangle ------------------------------------------------------------------

void CCameraZQCIF3::GetSIAStillDestinationSize(int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return;
  DetermineSIADestinationSizeForCopy(width, height);
}

int CCameraZQCIF3::GetSIACopyRegion(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (x == nullptr || y == nullptr || width == nullptr || height == nullptr) return 0;
  const int32_t destWidth = m_siaDestWidth.load();
  const int32_t destHeight = m_siaDestHeight.load();
  *x = 0;
  *y = 0;
  *width = destWidth;
  *height = destHeight;
  if (m_siaTrimming == 0 || m_pCoordinatesConverter == nullptr) return 1;
  tagCAM_RECTANGLE_EX region{};
  if (m_pCoordinatesConverter->ConvertTrimmingRegion(&m_siaTrimmingRegion, &region, 0) == 0) return 1;
  tagCAM_IP_ORIENTATION orientation{};
  m_pCoordinatesConverter->GetLVOrientation(&orientation);
  // The copy comes before the turn in place, so the rectangle is taken mirrored as the turn will
  // mirror the image.
  const bool mirrorRows = orientation == 2 || orientation == 3;
  const bool flipRows = orientation == 1 || orientation == 3;
  *x = mirrorRows ? destWidth - region.right - 1 : region.left;
  *y = flipRows ? destHeight - region.bottom - 1 : region.top;
  *width = Span(region.left, region.right);
  *height = Span(region.top, region.bottom);
  return 1;
}

int CCameraZQCIF3::GetSIACaptureImageSize(int mode, int32_t* width, int32_t* height, int32_t*, int32_t*) {
  if (!CheckFuncEnable(kFuncGetSIACaptureImageSize) || !CheckSyncMode(mode)) return 0;
  if (width == nullptr || height == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  int32_t destWidth = 0;
  int32_t destHeight = 0;
  GetSIAStillDestinationSize(&destWidth, &destHeight);
  if (IsRawCcdType(m_siaCcdType) || m_siaTrimming == 0) {
    *width = destWidth;
    *height = destHeight;
    return 1;
  }
  tagCAM_RECTANGLE_EX region{};
  if (m_pCoordinatesConverter == nullptr ||
      m_pCoordinatesConverter->ConvertTrimmingRegion(&m_siaTrimmingRegion, &region, 0) == 0) {
    return SetError(kCAM_SIA_INVALID_TRIMMING_REGION), 0;
  }
  *width = Span(region.left, region.right);
  *height = Span(region.top, region.bottom);
  return 1;
}

// --- Copy and turn ---------------------------------------------------------------------------------

int CCameraZQCIF3::CopySIAImageData(tagE_IMAGETYPE type) {
  if (m_siaCcdType != kCcdTypeDeveloped) return 0;
  const int32_t imageType = type;
  if (!IsColour32Type(imageType) && !IsGrey8Type(imageType)) return 1;  // nothing to copy for other types
  const int32_t width = GetSIATransSizeXPixel(type);
  const int32_t height = GetSIATransSizeYPixel(type);
  unsigned char* block = SIADMABuffer();
  void* capture = m_siaCaptureBuffer.load();
  const size_t pixelBytes =
      static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) * 4;
  if (block == nullptr || capture == nullptr || width <= 0 || height <= 0 ||
      !SIADMABufferHolds(kHeaderBytes, pixelBytes)) {
    return 0;
  }
  int32_t operation = 0;
  int32_t divisor = 0;
  if (DetermineMMXOperationForSIACopy(&operation, &divisor, m_siaAccumulateMode, m_siaAccumulateTimes,
                                      GetSIAPreCaptureModeValue(), m_siaBytesAChannel) == 0) {
    return 0;
  }
  StillCopyRect rect;
  GetSIACopyRegion(&rect.x, &rect.y, &rect.width, &rect.height);
  // The rectangle is read from the transferred frame and sizes the capture buffer: it must lie
  // inside both the frame and the destination.
  if (!CopyRectInside(rect, width, height) || !CopyRectInside(rect, m_siaDestWidth.load(), m_siaDestHeight.load())) {
    return 0;
  }
  unsigned char* source = block + kHeaderBytes;
  if (IsGrey8Type(imageType)) ExpandGray8ToBGRA32(source, width, height);
  return CopyTrimmedBGRA32ToRGB24(capture, rect.width, 0, 0, source, width, rect.x, rect.y, rect.width, rect.height,
                                  operation, divisor) != 0
             ? 1
             : 0;
}

int CCameraZQCIF3::RotateSIAImage(tagE_IMAGETYPE) {
  if (IsRawCcdType(m_siaCcdType)) return 1;
  void* capture = m_siaCaptureBuffer.load();
  if (capture == nullptr || m_pImageProcessor == nullptr) return 1;
  tagCAM_IP_ORIENTATION index{};
  int32_t mount = 0;
  if (m_pImageProcessor->GetOrientation(1, &index, &mount) == 0 || index < 0 || index > 3) return 1;
  const int32_t code = kOrientationCodes[index];
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  GetSIACopyRegion(&x, &y, &width, &height);
  if (width <= 0 || height <= 0) return 1;
  if (m_siaBytesAChannel == 1) {
    OrientRGB24InPlace(capture, width, height, code);
  } else {
    OrientRGB48InPlace(capture, width, height, code);
  }
  return 1;
}

// --- Image information and the plug-in record ------------------------------------------------------

int CCameraZQCIF3::GetSIAImageInformation(int mode, CAM_SIA_IMAGE_INFO* info) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetSIAImageInformation)) return 0;
  if (m_imageInfo2 == nullptr || info == nullptr) return SetError(kCAM_CANNOT_HEAD_AND_FOOT_INFO), 0;
  CAM_IMAGE_INFO_V2 record{};
  if (m_imageInfo2->GetImageInfo(&record) == 0) return SetError(kCAM_CANNOT_HEAD_AND_FOOT_INFO), 0;
  tagCAM_SIA_BINNING_MODE binning{};
  int32_t bytes = 0;
  tagCAM_IP_ORIENTATION orientation{};
  int32_t mount = 0;
  tagCAM_IP_COLOR_SPACE_MODE colorSpace{};
  if (GetSIABinningMode(1, &binning) == 0 || GetSIABytesAChannel(1, &bytes) == 0 ||
      GetIPOrientation(1, &orientation, &mount) == 0 || GetIPColorSpace(1, &colorSpace) == 0) {
    return 0;
  }
  CAM_SIA_IMAGE_INFO out{};
  out.width = record.width;
  out.height = record.height;
  out.binningMode = static_cast<uint32_t>(binning);
  tagCAM_IP_COLOR_MODE colour{};
  out.colorMode = static_cast<uint32_t>(GetIPColor(1, &colour) != 0 ? colour : m_colorMode);
  out.orientation = static_cast<uint32_t>(orientation);
  out.bytesAChannel = static_cast<uint32_t>(bytes);
  out.shutterNumerator = record.shutterFirst;
  out.shutterDenominator = record.shutterSecond;
  out.colorSpace = static_cast<uint32_t>(colorSpace);
  out.extra = static_cast<uint32_t>(record.param156);
  *info = out;
  return 1;
}

int CCameraZQCIF3::PluginGetSIAImageInfo(PLUGIN_IMAGE& image) {
  if (!FillPluginSIAImageSize(image)) return 1;
  const bool wide = m_siaCcdType == kCcdTypeDeveloped && m_siaBytesAChannel == 2;
  image.channels = 3;
  image.bytesPerChannel = wide ? 2 : 1;
  image.bits = wide ? 16 : 8;
  image.stride = (image.width * (wide ? 6 : 3) + 3) / 4 * 4;
  return 1;
}

void CCameraZQCIF3::SetSIACaptureTargetForTests(void* buffer, int32_t width, int32_t height) {
  m_siaCaptureBuffer.store(buffer);
  m_siaDestWidth.store(width);
  m_siaDestHeight.store(height);
}
