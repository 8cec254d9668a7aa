// CBrambelCameraObj: the video format in Format 7 (mode, position, size, colour coding and packet
// size with the value-setting handshake) and the capture mode. Called on the application's
// thread and the bus-reset thread, never while frames are converted.
#include "firewire/BrambelCameraObj.h"
#include "platform/Clock.h"

namespace {
// Switches the camera to Format 7 and programs its mode, window position, window size, colour
// coding and bytes per packet. After each register change it runs the value-setting handshake.
// SetVideoFormat is the entry point. It waits for ISO to stop, selects Format 7, picks the mode
// from the requested size, resets the position, writes the size if it differs, and then calls
// FinishVideoFormat. FinishVideoFormat sets the colour coding and the largest packet size, then
// rereads the geometry. The handshake and SetColorCoding fail unless SelectFormat7 has already
// recorded Format 7 in m_currentFormat.
constexpr int kFormat7Polls = 50;
constexpr uint32_t kFormat7 = 7;
constexpr uint32_t kSettingRequest = 0xC0000000u;
constexpr uint32_t kSettingInProgress = 1u << 30;
constexpr uint32_t kSettingError1 = 1u << 23;
constexpr uint32_t kSettingError2 = 1u << 22;
constexpr uint32_t kGeometryAfterChange = 0x2FC0;
constexpr uint32_t kCodingRgb8 = 4, kCodingYuv422 = 2;
enum Format7Mode : uint32_t { kModeFull = 0, kModeHalf = 1, kModeOther = 2 };
}  // namespace

// Polls the ISO enable register up to kFormat7Polls times, sleeping m_retrySleepTime between
// reads. It returns TRUE only once the register reads zero. A failed read, or running out of
// polls, returns FALSE.
BOOL CBrambelCameraObj::WaitIsoStopped() {
  for (int read = 0; read < kFormat7Polls; ++read) {
    uint32_t enable = 0;
    if (!ReadCommand(fwreg::kIsoEnable, &enable)) return FALSE;
    if (enable == 0) return TRUE;
    zq::platform::Sleep(m_retrySleepTime);
  }
  return FALSE;
}

// Kind 0 checks only kSettingError1, kind 1 only kSettingError2, and kind 2 both; any other kind
// checks neither. Kind 1 skips the request write and only waits for the in-progress bit to clear.
BOOL CBrambelCameraObj::ApplyFormat7Settings(int32_t kind) {
  if (m_currentFormat != static_cast<int32_t>(kFormat7)) return FALSE;
  if (kind != 1 && !WriteFormat7(fwreg::kF7ValueSetting, kSettingRequest)) return FALSE;
  uint32_t setting = kSettingInProgress;
  for (int read = 0; read < kFormat7Polls; ++read) {
    if (!ReadFormat7(fwreg::kF7ValueSetting, &setting)) return FALSE;
    if ((setting & kSettingInProgress) == 0) break;
    zq::platform::Sleep(m_retrySleepTime);
  }
  // If all kFormat7Polls reads still show the in-progress bit, the handshake fails here.
  if ((setting & kSettingInProgress) != 0) return FALSE;
  if ((kind == 0 || kind == 2) && (setting & kSettingError1) != 0) return FALSE;
  if ((kind == 1 || kind == 2) && (setting & kSettingError2) != 0) return FALSE;
  return TRUE;
}

// Rewrites the bytes-per-packet register with the value just read, then waits with kind 1, which
// does no request write and checks only kSettingError2.
BOOL CBrambelCameraObj::RefreshBytePerPacket() {
  uint32_t bytesPerPacket = 0;
  return ReadFormat7(fwreg::kF7BytesPerPacket, &bytesPerPacket) &&
         WriteFormat7(fwreg::kF7BytesPerPacket, bytesPerPacket) && ApplyFormat7Settings(1);
}

BOOL CBrambelCameraObj::SetColorCoding(uint32_t id) {
  if (m_currentFormat != static_cast<int32_t>(kFormat7)) return FALSE;
  // The coding id goes in the top byte, so id 4 is written as 0x04000000.
  if (!WriteFormat7(fwreg::kF7Coding, id << 24)) return FALSE;
  // The id is cached before the handshake, so it keeps the new value even if a later step fails.
  m_geometry.colourCodingId = static_cast<uint8_t>(id);
  return ApplyFormat7Settings(0) && RefreshBytePerPacket() && ReadFormat7Geometry(kGeometryAfterChange);
}

BOOL CBrambelCameraObj::SetCaptureMode(uint32_t still) {
  uint32_t mode = 0;
  if (!ReadAdvanced(fwreg::kCaptureMode, &mode)) return FALSE;
  // Only bit 0 is compared, so a match skips the write even when other low bits of still differ.
  // Otherwise the low 12 bits are replaced and the bits above are kept.
  if ((mode & 1u) == (still & 1u)) return TRUE;
  return WriteAdvanced(fwreg::kCaptureMode, (mode & ~0xFFFu) | (still & 0xFFFu));
}

BOOL CBrambelCameraObj::SetVideoFormat(int32_t width, int32_t height, int32_t binning, int32_t colourSelector,
                                       const FwRect* /*region*/) {
  // The requested size is stored before any register access; StartTransfer later refuses a
  // geometry that doesn't match it.
  m_askedWidth = width;
  m_askedHeight = height;
  if (!WaitIsoStopped() || !SelectFormat7()) return FALSE;

  uint32_t mode = kModeOther;
  // 1600x1200 or 800x600 with no binning picks kModeFull or kModeHalf; any binning or other size
  // picks kModeOther.
  if (binning == 0 && width == 1600 && height == 1200) mode = kModeFull;
  if (binning == 0 && width == 800 && height == 600) mode = kModeHalf;
  if (!WriteCurrentMode(mode)) return FALSE;

  uint32_t window[3] = {};  // position, size, coding
  if (!ReadFormat7(fwreg::kF7Position, window, 3)) return FALSE;
  // A nonzero position is reset to the origin, and the handshake runs before the size is written.
  if (window[0] != 0) {
    if (!WriteFormat7(fwreg::kF7Position, 0) || !ApplyFormat7Settings(0) || !RefreshBytePerPacket()) return FALSE;
  }
  // Width goes in the upper 16 bits and height in the lower, so 800x600 gives 0x03200258. The
  // register is written only if it differs.
  const uint32_t size = (static_cast<uint32_t>(width) << 16) | (static_cast<uint32_t>(height) & 0xFFFFu);
  if (window[1] != size) {
    if (!WriteFormat7(fwreg::kF7Size, size) || !ApplyFormat7Settings(0) || !RefreshBytePerPacket()) return FALSE;
  }
  return FinishVideoFormat(colourSelector);
}

BOOL CBrambelCameraObj::SelectFormat7() {
  uint32_t format = 0;
  if (!ReadCommand(fwreg::kVideoFormat, &format)) return FALSE;
  // The top three bits hold the current format, which is written only when it isn't already 7.
  // m_currentFormat is set either way.
  if ((format >> 29) != kFormat7) {
    if (!WriteCurrentFormat(kFormat7)) return FALSE;
  }
  m_currentFormat = static_cast<int32_t>(kFormat7);
  return TRUE;
}

BOOL CBrambelCameraObj::FinishVideoFormat(int32_t colourSelector) {
  // Selector 0 picks RGB8 and 1 picks YUV422; any other value leaves the coding unchanged.
  if (colourSelector == 0 && !SetColorCoding(kCodingRgb8)) return FALSE;
  if (colourSelector == 1 && !SetColorCoding(kCodingYuv422)) return FALSE;

  uint32_t packets[2] = {};  // packet parameters, bytes per packet
  if (!ReadFormat7(fwreg::kF7PacketParameters, packets, 2)) return FALSE;
  // The current bytes per packet is the upper half of the second register and the maximum is the
  // lower half of the first. If they differ, the maximum is written into the upper half and the
  // lower half is kept.
  uint32_t bytesPerPacket = packets[1] >> 16;
  const uint32_t maximum = packets[0] & 0xFFFFu;
  if (bytesPerPacket != maximum) {
    if (!WriteFormat7(fwreg::kF7BytesPerPacket, (maximum << 16) | (packets[1] & 0xFFFFu)) || !ApplyFormat7Settings(1)) {
      return FALSE;
    }
    bytesPerPacket = maximum;
  }
  m_geometry.bytesPerPacket = static_cast<uint16_t>(bytesPerPacket);
  return ReadFormat7Geometry(kGeometryAfterChange);
}
