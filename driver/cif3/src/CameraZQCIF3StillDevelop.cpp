// Host development of the CIF3 raw stills: the progress plan, the development LUTs, the single and
// pixel-shift developments through the raw-processing manager, halation rejection and noise
// reduction with the head's data block, and the passes that bring the developed image into the
// application's capture buffer (2-bit shift, scaling, trimmed and accumulated copy).
//
// Threads: the board event thread under the still-image mutex (PrepareSIADevelopment also on the
// application's thread in CaptureSIA and on the task thread before an accumulated series);
// StopSIA reaches a running development only through the manager's cancel flag.
#include <cstring>
#include <memory>
#include <new>

#include "Cif3Internal.h"
#include "cif3/CameraZQCIF3.h"
#include "cif3/StillDevelopCopy.h"
#include "driver/PixelRoutines.h"
#include "ipcommon/Plimmet.h"
#include "parts/ExposureController.h"
#include "parts/ImageProcessor.h"
#include "platform/Ini.h"
#include "rawproc/RawProcSupport.h"
#include "services/RawProcMgr.h"

namespace {

using rawproc::Held;
using LutArray = IQelArray<unsigned short>;
using namespace zq::cif3;

// Passed to SetBits for every single-shot development, and for a shift-series development when the
// channel has 2 bytes.
constexpr uint16_t kDevelopBits16 = 14;  // significant bits of a 2-byte development
constexpr uint16_t kDevelopBits8 = 8;
constexpr uint16_t kDevelopMode = 1;
// Each development LUT is allocated with this many entries, and each source LUT must hold as many
// 16-bit values. The count is 2 to the 14th.
constexpr uint32_t kLutEntries = 16384;
// Starting ISO for halation rejection, used as it stands when there is no exposure controller.
// GetIso's result is not checked.
constexpr int32_t kDefaultIso = 200;
// Starting contrast for halation rejection. GetContrastMode's result is not checked, so this stays
// unless the call writes a value.
constexpr tagCAM_IP_CONTRAST_MODE kDefaultContrast = static_cast<tagCAM_IP_CONTRAST_MODE>(1);

// Shot steps of the progress plan by shift mode, without and with bleach correction.
struct ShotSteps {
  // Steps when bleach mode is off.
  uint16_t plain;
  // Steps when bleach mode is 1.
  uint16_t bleach;
};
// Indexed by m_siaShiftMode from 0 to 4. For example, mode 1 gives 10 steps plain and 11 with
// bleach correction.
constexpr ShotSteps kShotSteps[] = {{1, 1}, {1 + 9, 2 + 9}, {1 + 4, 2 + 4}, {1 + 36, 2 + 36}, {1 + 4, 2 + 4}};
// Used for any shift mode outside 0 to 4.
constexpr ShotSteps kOtherShotSteps = {1, 2};

// Raises USERo when it goes, whichever way the development ends.
class USERoRaiser {
 public:
  // Keeps the camera pointer without owning it, so the camera must outlive the raiser.
  explicit USERoRaiser(CCameraZQCIF3* camera) : camera_(camera) {}
  // Raises USERo from every return path after construction, including early failures. The result
  // of SetUSERoToHigh is ignored.
  ~USERoRaiser() { camera_->SetUSERoToHigh(); }
  USERoRaiser(const USERoRaiser&) = delete;
  USERoRaiser& operator=(const USERoRaiser&) = delete;

 private:
  CCameraZQCIF3* camera_;
};

// Writes the low 16 bits of value, low byte first. For example, 0x1234 becomes 0x34 then 0x12;
// higher bits are dropped.
void PutLE16(uint8_t* bytes, size_t offset, uint32_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// --- The passes after a development (shared with the benchmark) --------------------------------

namespace zq::cif3 {

// The developed image as RGB of bytesPerSample samples: packed rows are required by the pixel
// routines, so a padded image has its rows moved together (in place, front to back).
bool DevelopedPixels(IQelImage* image, uint32_t bytesPerSample, uint8_t** pixels, int32_t* width, int32_t* height) {
  // Requires 3 channels and 8 bits per channel for each sample byte, for example 16 bits when
  // bytesPerSample is 2.
  if (image == nullptr || image->GetChPerPel() != 3 || image->GetBitPerCh() != bytesPerSample * 8) return false;
  auto* buffer = static_cast<uint8_t*>(image->GetBuffer());
  const uint32_t w = image->GetWidth();
  const uint32_t h = image->GetHeight();
  const size_t rowBytes = static_cast<size_t>(w) * 3 * bytesPerSample;
  const size_t lineBytes = image->GetLineBytes();
  // The data must reach the end of the last row. For example, with w=3, 2-byte samples (rowBytes
  // 18), lineBytes 20 and h=2, at least 20+18=38 bytes are needed.
  if (buffer == nullptr || w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || lineBytes < rowBytes ||
      image->GetDataSize() < lineBytes * (h - 1) + rowBytes) {
    return false;
  }
  // Row 0 never moves. Each later row moves to a lower or equal address, so a front-to-back
  // memmove never overwrites a row before it has been moved.
  if (lineBytes != rowBytes) {
    for (uint32_t row = 1; row < h; ++row) std::memmove(buffer + row * rowBytes, buffer + row * lineBytes, rowBytes);
  }
  *pixels = buffer;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  // The buffer is now packed, so the image's own line bytes no longer describe its layout.
  return true;
}

// Divides each sample by 4. For example, 16383 becomes 4095.
void ShiftSamplesRight2(uint16_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint16_t>(samples[i] >> 2);
}

// The sums are taken in 64 bits so that a large x plus width cannot overflow int32 and pass the
// check.
bool CopyRectInside(const StillCopyRect& rect, int32_t width, int32_t height) {
  return rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 &&
         static_cast<int64_t>(rect.x) + rect.width <= width && static_cast<int64_t>(rect.y) + rect.height <= height;
}

// The rectangle is checked against the destination size, not the developed size, because the copy
// reads from the scaled block.
int CopyDevelopedRGB48(void* capture, uint16_t* developed, int32_t width, int32_t height, void* block,
                       int32_t destWidth, int32_t destHeight, const StillCopyRect& rect, int32_t operation,
                       int32_t shiftBits, int32_t divisor) {
  if (capture == nullptr || developed == nullptr || block == nullptr || width <= 0 || height <= 0 ||
      !CopyRectInside(rect, destWidth, destHeight)) {
    return 0;
  }
  // Shifts every sample of the developed image in place: width × height × 3 samples. The image's
  // contents are changed for any later user.
  ShiftSamplesRight2(developed, static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  // Scales the developed image into block at destWidth × destHeight. The copy then reads only from
  // block.
  if (ResizeOrient48(block, destWidth, destHeight, developed, width, height, kPixelOrientNoneResize) == 0) return 0;
  // Capture rows are rect.width pixels wide, starting at its origin.
  return CopyTrimmedRGB48(capture, rect.width, 0, 0, block, destWidth, rect.x, rect.y, rect.width, rect.height,
                          operation, shiftBits, divisor);
}

}  // namespace zq::cif3

// --- Progress plan ---------------------------------------------------------------------------------

uint16_t CCameraZQCIF3::GetSIADevelopmentSteps() {
  const int32_t shift = m_siaShiftMode;
  const ShotSteps steps =
      shift >= 0 && shift < static_cast<int32_t>(std::size(kShotSteps)) ? kShotSteps[shift] : kOtherShotSteps;
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  // Example: shift mode 1 with bleach on, halation on and noise reduction off gives 11 + 1 + 1 + 0
  // = 13 steps.
  return static_cast<uint16_t>((m_bleachMode == 1 ? steps.bleach : steps.plain) + 1 + (halation != 0 ? 1 : 0) +
                               (noiseReduction != 0 ? 1 : 0));
}

void CCameraZQCIF3::PrepareSIADevelopment() {
  // The progress plan is set up only for a shift series or a 2-byte development, and only when a
  // manager exists.
  if ((m_siaShiftMode == 0 && m_siaBytesAChannel != 2) || m_rawProcMgr == nullptr) return;
  m_rawProcMgr->ClearProgress();
  // The buffer-size argument is always 0, as GetSIADevelopBufferSize returns.
  m_rawProcMgr->InitProgress(GetSIADevelopmentSteps(), GetSIADevelopBufferSize(),
                             static_cast<uint16_t>(m_siaShiftMode));
}

uint32_t CCameraZQCIF3::GetSIADevelopBufferSize() { return 0; }

// --- Development LUTs ------------------------------------------------------------------------------

int CCameraZQCIF3::CreateIPCommands(LutArray** red, LutArray** green, LutArray** blue, LutArray** edge) {
  if (m_pImageProcessor == nullptr) return 0;
  // Three colour LUTs (indices 0 to 2) and the edge LUT, in the order red, green, blue, edge.
  const int16_t* sources[4] = {m_pImageProcessor->GetSWDevelopLUT(0), m_pImageProcessor->GetSWDevelopLUT(1),
                               m_pImageProcessor->GetSWDevelopLUT(2), m_pImageProcessor->GetSWDevelopEdgeLUT()};
  return CreateDevelopLUTs(sources, red, green, blue, edge);
}

// All or nothing: the outputs are written only once all four arrays are made. On any failure, the
// arrays already made are released by their holders.
int CCameraZQCIF3::CreateDevelopLUTs(const int16_t* const sources[4], LutArray** red, LutArray** green, LutArray** blue,
                                     LutArray** edge) {
  if (red == nullptr || green == nullptr || blue == nullptr || edge == nullptr) return 0;
  Held<LutArray> made[4];
  for (int i = 0; i < 4; ++i) {
    // A null source fails before anything is created for that index.
    if (sources[i] == nullptr) return 0;
    void* array = nullptr;
    if (FAILED(QelCreateArray(QelArrayIid<unsigned short>(), &array)) || array == nullptr) return 0;
    *made[i].Out() = static_cast<LutArray*>(array);
    if (FAILED(made[i]->Allocate(kLutEntries)) || made[i]->GetCount() < kLutEntries ||
        made[i]->GetPointer() == nullptr) {
      return 0;
    }
    // Copies kLutEntries 16-bit values bit for bit from the signed source into the unsigned array.
    std::memcpy(made[i]->GetPointer(), sources[i], kLutEntries * sizeof(unsigned short));
  }
  *red = made[0].Detach();
  *green = made[1].Detach();
  *blue = made[2].Detach();
  *edge = made[3].Detach();
  return 1;
}

// --- The development's shared steps ----------------------------------------------------------------

// Hands the manager a fresh LUT set and the development's bits, flag and mode.
int CCameraZQCIF3::SetupDevelopment(uint16_t bits) {
  // The holders release this LUT set when the method returns, whatever the outcome.
  Held<LutArray> luts[4];
  if (CreateIPCommands(luts[0].Out(), luts[1].Out(), luts[2].Out(), luts[3].Out()) == 0) return 0;
  // Stops at the first setter that fails. The flag is 1 for any nonzero colour mode.
  return m_rawProcMgr->SetDevelopLUTs(luts[0].Get(), luts[1].Get(), luts[2].Get(), luts[3].Get()) != 0 &&
         m_rawProcMgr->SetFlag(m_colorMode != 0 ? 1 : 0) != 0 && m_rawProcMgr->SetBits(bits) != 0 &&
         m_rawProcMgr->SetMode(kDevelopMode) != 0;
}

// Halation rejection and noise reduction of the developed image as the flags ask; the result
// replaces *developed (one reference).
int CCameraZQCIF3::CorrectDevelopedImage(IQelImage** developed, int halation, int noiseReduction) {
  // With neither correction asked for, the image is left untouched and the call succeeds.
  if (halation == 0 && noiseReduction == 0) return 1;
  // The key defaults to 1, so the head's data block is loaded into the image parameters unless the
  // key is set to 0. Loading fails without a head data block.
  if (ReadDevelopEepromKey() != 0) {
    Held<Lumbrel::IQelZQImageParam> param;
    if (FAILED(rawproc::QueryImageParam(*developed, &param)) || m_headDataBlock == nullptr ||
        FAILED(param->SetEepromData(m_headDataBlock.get(), kHeadDataWords))) {
      return 0;
    }
  }
  // Halation rejection runs first; noise reduction then works on its result.
  if (halation != 0) {
    int32_t level = 0;
    int32_t saturation = 0;
    int32_t strength = 0;
    if (m_pImageProcessor == nullptr ||
        m_pImageProcessor->GetAntiHalationMode(1, nullptr, &level, &saturation, &strength) == 0) {
      return 0;
    }
    int32_t iso = kDefaultIso;
    if (m_pExposureController != nullptr) m_pExposureController->GetIso(1, &iso);
    tagCAM_IP_CONTRAST_MODE contrast = kDefaultContrast;
    m_pImageProcessor->GetContrastMode(1, &contrast);
    if (zq::cif3::RejectHalation(*m_rawProcMgr, developed, strength, saturation, level, iso, contrast) == 0) return 0;
  }
  if (noiseReduction != 0) {
    tagCAM_IP_DEV_NR_MODE mode{};
    if (m_pImageProcessor == nullptr || m_pImageProcessor->GetDevNoiseReductionMode(1, &mode) == 0) return 0;
    if (zq::cif3::ReduceNoise(*m_rawProcMgr, developed, mode) == 0) return 0;
  }
  return 1;
}

namespace zq::cif3 {

int RejectHalation(CRawProcMgr& manager, IQelImage** developed, int32_t strength, int32_t saturation, int32_t level,
                   int32_t iso, tagCAM_IP_CONTRAST_MODE contrast) {
  IQelImage* result = nullptr;
  // ISO is cut to its low 16 bits as a signed value. For example, 200 stays 200.
  if (manager.ExecHalationRejection(&result, *developed, static_cast<uint32_t>(strength),
                                    static_cast<uint32_t>(saturation), static_cast<uint32_t>(level),
                                    static_cast<int16_t>(iso & 0xFFFF), contrast) == 0 ||
      result == nullptr) {
    // On failure *developed is unchanged and the caller still owns it.
    return 0;
  }
  (*developed)->Release();
  *developed = result;
  return 1;
}

int ReduceNoise(CRawProcMgr& manager, IQelImage** developed, tagCAM_IP_DEV_NR_MODE mode) {
  IQelImage* result = nullptr;
  // Same ownership rule as RejectHalation: the input reference is released only when a result is
  // returned.
  if (manager.ExecNoiseReduction(&result, *developed, mode) == 0 || result == nullptr) return 0;
  (*developed)->Release();
  *developed = result;
  return 1;
}

}  // namespace zq::cif3

int32_t CCameraZQCIF3::ReadDevelopEepromKey() {
  char path[1024] = {};
  GetIniFilePath(path, sizeof(path));
  // Reads the key from the Debug section of the INI file, with 1 as the default.
  return static_cast<int32_t>(zq::platform::GetPrivateProfileInt("Debug", kKeyDevelopEeprom, 1, path));
}

// The developed image scaled to the destination and copied, trimmed and accumulated, into the
// capture buffer: RGB48 (shifted right by 2 first) with 2 bytes a channel, else RGB24.
int CCameraZQCIF3::CopyDevelopedImage(IQelImage* developed, int32_t bytesAChannel, bool zeroBlock) {
  void* capture = m_siaCaptureBuffer.load();
  const int32_t destWidth = m_siaDestWidth.load();
  const int32_t destHeight = m_siaDestHeight.load();
  if (capture == nullptr || destWidth <= 0 || destHeight <= 0) return 0;
  int32_t operation = 0;
  int32_t divisor = 0;
  if (DetermineMMXOperationForSIACopy(&operation, &divisor, m_siaAccumulateMode, m_siaAccumulateTimes,
                                      GetSIAPreCaptureModeValue(), bytesAChannel) == 0) {
    return 0;
  }
  StillCopyRect rect;
  // The copy reads from the scaled block, so the rectangle must lie inside the destination size.
  GetSIACopyRegion(&rect.x, &rect.y, &rect.width, &rect.height);
  if (!CopyRectInside(rect, destWidth, destHeight)) return 0;  // never read outside the scaled image

  const bool wide = bytesAChannel == 2;
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // Besides checking the format, this packs the rows of the developed image in place.
  if (!DevelopedPixels(developed, wide ? 2 : 1, &pixels, &width, &height)) return 0;
  // Example: a 4000 × 3000 destination with 2-byte channels needs 4000 × 3000 × 6 = 72,000,000
  // bytes.
  const size_t blockBytes = static_cast<size_t>(destWidth) * static_cast<size_t>(destHeight) * (wide ? 6 : 3);
  uint8_t* block = SIAScaleBlock(blockBytes, zeroBlock);
  if (block == nullptr) return 0;
  if (wide) {
    return CopyDevelopedRGB48(capture, reinterpret_cast<uint16_t*>(pixels), width, height, block, destWidth, destHeight,
                              rect, operation, m_siaShiftBits, divisor);
  }
  if (ResizeOrient24(block, destWidth, destHeight, pixels, width, height, kPixelOrientNoneResize) == 0) return 0;
  return CopyTrimmedRGB24(capture, rect.width, 0, 0, block, destWidth, rect.x, rect.y, rect.width, rect.height,
                          operation, divisor);
}

// The block only grows and is reused across calls. A smaller request returns the same larger
// block.
uint8_t* CCameraZQCIF3::SIAScaleBlock(size_t bytes, bool zeroed) {
  if (bytes == 0) return nullptr;
  if (m_siaScaleBlockBytes < bytes) {
    // The old block is freed and its size cleared before allocating. A failed allocation then
    // leaves no block and size 0, so the next call retries.
    m_siaScaleBlock.reset();
    m_siaScaleBlockBytes = 0;
    m_siaScaleBlock.reset(new (std::nothrow) uint8_t[bytes]);
    if (m_siaScaleBlock == nullptr) return nullptr;
    m_siaScaleBlockBytes = bytes;
  }
  // Zeroes only the requested bytes, not the whole block.
  if (zeroed) std::memset(m_siaScaleBlock.get(), 0, bytes);
  return m_siaScaleBlock.get();
}

// --- Single shot -----------------------------------------------------------------------------------

int CCameraZQCIF3::DevelopSIASingleImage() {
  if (m_rawProcMgr == nullptr) return 0;
  m_rawProcMgr->UpdateProgress(1, 1, 1);
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  // USERo stays low while the development runs. The raiser built next raises it on every return.
  SetUSERoToLow();
  const USERoRaiser raiser(this);

  if (SetupDevelopment(kDevelopBits16) == 0) return 0;
  const auto type = static_cast<tagE_IMAGETYPE>(m_siaSingleType.load());
  const uint32_t packet = GetSIAPacketSize(type);
  const unsigned char* block = SIADMABuffer();
  // The packet must be larger than kBlockBytes and fit in the DMA buffer.
  if (block == nullptr || packet <= kBlockBytes || !SIADMABufferHolds(0, packet)) return 0;
  Held<IQelImage> developed;
  if (m_rawProcMgr->DevelopRawData(developed.Out(), block, packet, CRawProcMgr::kDevelopRaw) == 0 || !developed) {
    return 0;
  }
  // The reference is moved to a raw pointer so that CorrectDevelopedImage can replace it. It is
  // put back into the holder right away, so it is released whether or not correction succeeded.
  IQelImage* image = developed.Detach();
  const int corrected = CorrectDevelopedImage(&image, halation, noiseReduction);
  *developed.Out() = image;
  if (corrected == 0) return 0;
  // A single shot is always copied as 2 bytes a channel into an unzeroed block.
  return CopyDevelopedImage(developed.Get(), 2, false);
}

// --- Pixel-shift series ----------------------------------------------------------------------------

int CCameraZQCIF3::PatchCombinedHeader(IQelImage* combined) {
  Held<Lumbrel::IQelZQImageParam> param;
  Held<IQelArray<unsigned char>> header;
  // The header must hold at least kHeaderHeight + 2 bytes so that the height field fits.
  if (combined == nullptr || FAILED(rawproc::QueryImageParam(combined, &param)) ||
      FAILED(param->GetImageHeader(header.Out())) || !header || header->GetPointer() == nullptr ||
      header->GetCount() < kHeaderHeight + 2) {
    return 0;
  }
  uint8_t* bytes = header->GetPointer();
  // The four values of m_captureRegions[1], then width and height, are written as 16-bit
  // little-endian values. For example, a width of 70000 would be stored as 4464.
  for (int i = 0; i < 4; ++i) PutLE16(bytes, kHeaderCaptureRegion + 2 * i, m_captureRegions[1][i]);
  PutLE16(bytes, kHeaderWidth, combined->GetWidth());
  PutLE16(bytes, kHeaderHeight, combined->GetHeight());
  return 1;
}

int CCameraZQCIF3::DevelopSIAShiftImage() {
  if (m_rawProcMgr == nullptr) return 0;
  int halation = 0;
  int noiseReduction = 0;
  GetNoiseReductionFlags(&halation, &noiseReduction);
  SetUSERoToLow();
  const USERoRaiser raiser(this);

  const auto shift = static_cast<uint16_t>(m_siaShiftMode);
  // The manager's images are cleared on a bleach failure too, as they are after combining.
  if (m_bleachMode == 1 && m_rawProcMgr->ExecBleachCorrection(shift) == 0) {
    m_rawProcMgr->ClearImages();
    return 0;
  }
  Held<IQelImage> combined;
  const BOOL combinedOk = m_rawProcMgr->CombineImages(combined.Out(), shift);
  // Cleared whether or not combining succeeded.
  m_rawProcMgr->ClearImages();
  if (combinedOk == 0 || !combined) return 0;

  // Only these two raw types skip development. kCcdTypeRawShots goes on to be developed.
  if (m_siaCcdType == kCcdTypeRaw || m_siaCcdType == kCcdTypeRawCombined) {
    // The combined raw image as it is; it must fit the destination of 2-byte samples.
    void* capture = m_siaCaptureBuffer.load();
    const void* data = combined->GetBuffer();
    const uint64_t bytes = combined->GetDataSize();
    // Computed in 64 bits. For example, 6000 × 4000 × 2 gives 48,000,000 bytes.
    const uint64_t room =
        static_cast<uint64_t>(m_siaDestWidth.load()) * static_cast<uint64_t>(m_siaDestHeight.load()) * 2;
    if (capture == nullptr || data == nullptr || bytes > room) return 0;
    std::memcpy(capture, data, bytes);
    return 1;
  }

  if (PatchCombinedHeader(combined.Get()) == 0) return 0;

  // Any value other than 2 is treated as 1 byte a channel.
  const int32_t bytesAChannel = m_siaBytesAChannel == 2 ? 2 : 1;
  if (SetupDevelopment(bytesAChannel == 2 ? kDevelopBits16 : kDevelopBits8) == 0) return 0;
  Held<IQelImage> developed;
  const BOOL developedOk = m_rawProcMgr->DevelopImage(developed.Out(), combined.Get(), shift);
  // The combined image is released before correction and copying, so it is not held alongside the
  // developed image.
  combined.Reset();
  if (developedOk == 0 || !developed) return 0;
  IQelImage* image = developed.Detach();
  const int corrected = CorrectDevelopedImage(&image, halation, noiseReduction);
  *developed.Out() = image;
  if (corrected == 0) return 0;
  // A shift series asks for a zeroed scale block, unlike the single shot.
  return CopyDevelopedImage(developed.Get(), bytesAChannel, true);
}
