// CCameraBoardZQSimulator: the header and footer written around simulated frames of ZQ12 and the
// CIF3 generation. Each frame's values are first gathered from the registers into an
// image-information record of the simulator's own, then laid out as the two blocks.
#include <cstring>
#include <mutex>

#include "SimulatorRegisters.h"
#include "SimulatorState.h"
#include "board/CameraBoardZQSimulator.h"
#include "board/FrameBlockLayout.h"

namespace sim = zq::board::simulator;
using zq::board::simulator::Reg;
namespace layout = zq::board::frame;
using sim::Reg;

namespace zq::board::simulator {

// What the simulator knows of a frame: the decoded header and footer of ZQ12 (CAM_IMAGE_INFO)
// and of the CIF3 generation (CAM_IMAGE_INFO_V2). Neither record leaves the simulator.
struct CAM_IMAGE_INFO {
  bool live = false;
  uint8_t binning = 0;
  uint8_t format = 0;
  uint8_t flag = 0;
  uint8_t direction = 0;
  uint8_t defect = 0;
  uint8_t cs = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t exposure[4] = {};  // id 27: denominator, numerator
  uint8_t ae[3] = {};        // R, G, B
  uint8_t wb[3] = {};
  uint8_t aeRegion[8] = {};
  uint8_t wbRegion[8] = {};
  uint8_t focusRegion[8] = {};
  uint32_t focus = 0;  // scaled by MaxRGB
  uint32_t frameCounter = 0;
  // Filled only for still frames, and left at zero for live ones.
  uint8_t shotCount = 0;
  uint8_t shotNumber = 0;
  // Set only for live frames, from the comparison against the previous live frame of the same
  // record form.
  bool settingsChanged = false;
};

// Unlike the ZQ12 record it has no binning, direction, defect or colour-space field, and it adds
// BB values and a BB region.
struct CAM_IMAGE_INFO_V2 {
  bool live = false;
  uint8_t format = 0;
  uint8_t flag = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t exposure[4] = {};  // the cycle frame's entry of id 27
  // Holds the low eight bits of m_nLiveFrameNumber, which is written into the header unchanged.
  uint8_t frameNumber = 0;
  uint8_t ae[3] = {};
  uint8_t wb[3] = {};
  uint8_t bb[3] = {};
  uint8_t aeRegion[8] = {};
  uint8_t wbRegion[8] = {};
  uint8_t bbRegion[8] = {};
  uint8_t focusRegion[8] = {};
  // The CIF3 trailer stores this with Put64, but it is filled from the same MaxRGB result as ZQ12.
  uint64_t focus = 0;
  uint32_t frameCounter = 0;
  bool settingsChanged = false;
};

}  // namespace zq::board::simulator

namespace {

// The live settings of the previous live frame, per record form: a change sets the frame's flag.
struct LiveSettings {
  // Stays false until the first Update, so the first live frame after start or after
  // ResetFrameBlockState reports no change.
  bool known = false;
  uint8_t binning = 0, format = 0, direction = 0;
  // Compared as the caller's int32 values, before they are narrowed to uint16.
  int32_t width = 0, height = 0;

  // Stores the new settings; true when any of them changed (never for the first frame).
  bool Update(uint8_t newBinning, uint8_t newFormat, uint8_t newDirection, int32_t newWidth, int32_t newHeight) {
    // Computed before the fields are overwritten. For example, 640x480 followed by 800x480 returns
    // true, and a second 800x480 then returns false.
    const bool changed = known && (binning != newBinning || format != newFormat || direction != newDirection ||
                                   width != newWidth || height != newHeight);
    known = true;
    binning = newBinning;
    format = newFormat;
    direction = newDirection;
    width = newWidth;
    height = newHeight;
    return changed;
  }
};

// Guards both LiveSettings records. The frame counter is stepped outside this lock through its own
// atomic compare-exchange.
std::mutex g_settingsMutex;
LiveSettings g_lastLiveSettings;
// Kept apart from g_lastLiveSettings so that ZQ12 and CIF3 frames never compare against each
// other's settings.
LiveSettings g_lastLiveSettingsPendrix;

// Writes little-endian, so 0x1234 puts 0x34 at at[0] and 0x12 at at[1]. Bits above 16 are dropped.
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
// Writes little-endian, lowest byte first.
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
// Writes little-endian, lowest byte first.
void Put64(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutMagic(uint8_t* at, uint32_t magic) { Put32(at, magic); }

// Copies count consecutive bytes of register code starting at byte first. Only the CIF3 exposure
// read uses a nonzero first.
void ReadBytes(const CSimulatorRegisterMap& map, uint16_t code, size_t first, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = map.Byte(code, first + i);
}

// A region b0 to b7 as the ZQ12 footer holds it: b2, b3, b0, b1, b6, b7, b4, b5.
void PutRegion(uint8_t* at, const uint8_t region[8]) {
  // For example, region bytes 10 to 17 are written as 12, 13, 10, 11, 16, 17, 14, 15.
  static constexpr int kOrder[8] = {2, 3, 0, 1, 6, 7, 4, 5};
  for (int i = 0; i < 8; ++i) at[i] = region[kOrder[i]];
}

// A region as the CIF3 trailer holds it: b3, b2, b1, b0, b7, b6, b5, b4.
void PutRegionPendrix(uint8_t* at, const uint8_t region[8]) {
  // For example, region bytes 10 to 17 are written as 13, 12, 11, 10, 17, 16, 15, 14.
  static constexpr int kOrder[8] = {3, 2, 1, 0, 7, 6, 5, 4};
  for (int i = 0; i < 8; ++i) at[i] = region[kOrder[i]];
}

}  // namespace

namespace zq::board::simulator {

// Clears both records under the lock, so the next live frame of either form is treated as the
// first and reports no change.
void ResetFrameBlockState() {
  std::lock_guard lock(g_settingsMutex);
  g_lastLiveSettings = LiveSettings();
  g_lastLiveSettingsPendrix = LiveSettings();
}

}  // namespace zq::board::simulator

// Returns the offset just past the footer, which is the total size of header, pixels and footer,
// or 0 when nothing is written. That happens for a null frame, a dimension outside 1 to 65535,
// zero bytes per pixel, a board that is neither ZQ12 nor CIF3, or a frame too large for capacity.
// The pixel bytes between header and footer are never touched.
size_t CCameraBoardZQSimulator::WriteFrameHeaderFooter(uint8_t* frame, size_t capacity, int live, int32_t width,
                                                       int32_t height, int shotNumber, int shotCount) {
  const int32_t kind = CurrentBoardKind();
  // Keeping width and height within 65535 makes the later uint16 casts lossless.
  if (frame == nullptr || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return 0;
  const CSimulatorRegisterMap& map = g_clPCIRegister;

  if (kind == kBoardKindZQ12) {
    // SetImageInfo: the record from the registers.
    sim::CAM_IMAGE_INFO info;
    info.live = live != 0;
    // Each setting is read from the live register or its still counterpart, and only byte 0 of
    // that register is used.
    info.binning = map.Byte(Reg(live ? E_PRMID_LV_BINNING : E_PRMID_SIA_BINNING), 0);
    info.format = map.Byte(Reg(live ? E_PRMID_LV_FORMAT : E_PRMID_SIA_FORMAT), 0);
    info.flag = map.Byte(Reg(live ? E_PRMID_LV_BYTES_A_CHANNEL : E_PRMID_SIA_BYTES_A_CHANNEL), 0);
    info.direction = map.Byte(Reg(live ? E_PRMID_LV_DIRECTION : E_PRMID_ORIENTATION), 0);
    // Bit 6 of the image-processing register becomes the defect flag, which is later merged into
    // bit 2 of the header's direction byte.
    info.defect = (map.Byte(Reg(E_PRMID_IP_PROCESS), 0) >> 6) & 1;
    info.cs = map.Byte(Reg(E_PRMID_COLOR_SPACE), 0);
    info.width = static_cast<uint16_t>(width);
    info.height = static_cast<uint16_t>(height);
    ReadBytes(map, Reg(E_PRMID_SHUTTER), 0, info.exposure, 4);
    // Averages, regions, focus and the frame counter are filled only for live frames. A still
    // frame carries its shot number and shot count instead.
    if (info.live) {
      ReadBytes(map, Reg(E_PRMID_AE_AVERAGES), 0, info.ae, 3);
      ReadBytes(map, Reg(E_PRMID_WB_AVERAGES), 0, info.wb, 3);
      ReadBytes(map, Reg(E_PRMID_AE_AREA), 0, info.aeRegion, 8);
      ReadBytes(map, Reg(E_PRMID_WB_AREA), 0, info.wbRegion, 8);
      ReadBytes(map, Reg(E_PRMID_FOCUS_AREA), 0, info.focusRegion, 8);
      const uint16_t focus = Reg(E_PRMID_FOCUS_VALUE);
      info.focus = MaxRGB(map.Byte(focus, 0), map.Byte(focus, 1), map.Byte(focus, 2));
      // Advances the shared counter once per live ZQ12 frame, even if the frame is later rejected
      // for lack of capacity.
      info.frameCounter = FrameCounterStep();
      // The lock is held until the end of the live branch, but it only needs to guard the Update
      // call.
      std::lock_guard lock(g_settingsMutex);
      info.settingsChanged = g_lastLiveSettings.Update(info.binning, info.format, info.direction, width, height);
    } else {
      // Both values are narrowed to eight bits, so a shot count of 300 would be stored as 44.
      info.shotCount = static_cast<uint8_t>(shotCount);
      info.shotNumber = static_cast<uint8_t>(shotNumber);
    }

    // The blocks.
    const int32_t p = GetFrameBytesPerPixel(info.format, info.flag);
    if (p == 0) return 0;
    // The footer starts right after the header and the pixels. For example, 640x480 at 2 bytes per
    // pixel puts it at kHeaderBytes + 614400.
    const size_t footerAt = layout::kHeaderBytes + static_cast<size_t>(width) * static_cast<size_t>(height) * p;
    const size_t end = footerAt + layout::kFooterBytes;
    // The size check runs before any write, so a buffer that is too short is left unchanged.
    if (end > capacity) return 0;
    uint8_t* head = frame;
    // Zeroing first leaves every header byte not set below at 0.
    std::memset(head, 0, layout::kHeaderBytes);
    PutMagic(head + layout::head::kMagic, layout::kHeadMagic);
    Put16(head + layout::head::kLength, layout::kHeaderBytes);
    head[layout::head::kVersion] = layout::kFormatVersion;
    head[layout::head::kKind] = info.live ? layout::head::kKindLive : layout::head::kKindStill;
    // Each field is masked to its width: binning to two bits, format to three, and sample size and
    // colour space to one.
    head[layout::head::kBinning] = info.binning & 3;
    head[layout::head::kFormat] = info.format & 7;
    head[layout::head::kDirection] = static_cast<uint8_t>((info.direction & 3) | (info.defect != 0 ? 4 : 0));
    head[layout::head::kSampleSize] = info.flag & 1;
    head[layout::head::kCs] = info.cs & 1;
    Put16(head + layout::head::kWidth, info.width);
    Put16(head + layout::head::kHeight, info.height);
    // The exposure byte pairs are swapped, so register bytes 2 and 3 come first and bytes 0 and 1
    // second.
    head[layout::head::kExposure1] = info.exposure[2];
    head[layout::head::kExposure1 + 1] = info.exposure[3];
    head[layout::head::kExposure2] = info.exposure[0];
    head[layout::head::kExposure2 + 1] = info.exposure[1];

    uint8_t* foot = frame + footerAt;
    std::memset(foot, 0, layout::kFooterBytes);
    PutMagic(foot + layout::foot::kMagic, layout::kFootMagic);
    Put16(foot + layout::foot::kLength, layout::kFooterBytes);
    if (info.live) {
      // The AE red value also stands where the reader takes the focus scale.
      Put32(foot + layout::foot::kFocusScale, info.ae[0]);
      // The G average fills both middle phases, giving the order R, G, G, B, and each byte is
      // widened to a 32-bit sum.
      const uint8_t aePhases[4] = {info.ae[0], info.ae[1], info.ae[1], info.ae[2]};
      const uint8_t wbPhases[4] = {info.wb[0], info.wb[1], info.wb[1], info.wb[2]};
      for (int i = 0; i < 4; ++i) {
        Put32(foot + layout::foot::kAeSums + 4 * i, aePhases[i]);
        Put32(foot + layout::foot::kWbSums + 4 * i, wbPhases[i]);
      }
      PutRegion(foot + layout::foot::kAeArea, info.aeRegion);
      PutRegion(foot + layout::foot::kWbArea, info.wbRegion);
      Put32(foot + layout::foot::kFocusSum, info.focus);
      PutRegion(foot + layout::foot::kFocusArea, info.focusRegion);
      Put32(foot + layout::foot::kFrameCounter, info.frameCounter);
      // Set to 1 only when LiveSettings saw a change from the previous live ZQ12 frame.
      foot[layout::foot::kMc] = info.settingsChanged ? 1 : 0;
    } else {
      // Still footers hold only the shot fields, and everything else stays zero.
      foot[layout::foot::kShotCount] = info.shotCount;
      foot[layout::foot::kShotNumber] = info.shotNumber;
    }
    return end;
  }

  // Any board other than ZQ12 is handled only when IsPendrix reports nonzero.
  if (IsPendrix() == 0) return 0;

  // SetImageInfoPendrix.
  sim::CAM_IMAGE_INFO_V2 info;
  info.live = live != 0;
  // Still frames keep format and flag at zero, so their bytes per pixel come from
  // GetFrameBytesPerPixel(0, 0) unless m_cif3ShotBytesPerPixel overrides it.
  info.format = info.live ? map.Byte(DetectRegID(Reg(E_PRMID_LV_FORMAT)), 0) : 0;
  info.flag = info.live ? map.Byte(DetectRegID(Reg(E_PRMID_LV_BYTES_A_CHANNEL)), 0) : 0;
  info.width = static_cast<uint16_t>(width);
  info.height = static_cast<uint16_t>(height);
  // The frame number is loaded once, so the header's frame number and the exposure entry it
  // selects always agree.
  const int32_t frameNumber = m_nLiveFrameNumber.load();
  // Frame number 3 selects the exposure entry at byte offset 8, while frames 0 and 1 both select
  // offset 0.
  info.frameNumber = static_cast<uint8_t>(frameNumber);
  // Id 27 holds one exposure entry per frame of the cycle.
  const size_t entry = 4 * static_cast<size_t>(frameNumber > 0 ? frameNumber - 1 : 0);
  // The exposure entries and the regions come from the selected sensor's bank (ZQ20's monochrome
  // sensor has its own), as the cycle length does.
  ReadBytes(map, DetectRegID(Reg(E_PRMID_SHUTTER)), entry, info.exposure, 4);
  if (info.live) {
    ReadBytes(map, Reg(E_PRMID_AE_AVERAGES), 0, info.ae, 3);
    ReadBytes(map, Reg(E_PRMID_WB_AVERAGES), 0, info.wb, 3);
    ReadBytes(map, Reg(E_PRMID_BB_EVALUATION), 0, info.bb, 3);
    ReadBytes(map, DetectRegID(Reg(E_PRMID_AE_AREA)), 0, info.aeRegion, 8);
    ReadBytes(map, DetectRegID(Reg(E_PRMID_WB_AREA)), 0, info.wbRegion, 8);
    ReadBytes(map, DetectRegID(Reg(E_PRMID_BB_AREA)), 0, info.bbRegion, 8);
    ReadBytes(map, DetectRegID(Reg(E_PRMID_FOCUS_AREA)), 0, info.focusRegion, 8);
    const uint16_t focus = Reg(E_PRMID_FOCUS_VALUE);
    info.focus = MaxRGB(map.Byte(focus, 0), map.Byte(focus, 1), map.Byte(focus, 2));
    info.frameCounter = FrameCounterStep();
    // Binning and direction are read only for the change check, because the CIF3 header has no
    // field for them.
    const uint8_t binning = map.Byte(DetectRegID(Reg(E_PRMID_LV_BINNING)), 0);
    const uint8_t direction = map.Byte(DetectRegID(Reg(E_PRMID_LV_DIRECTION)), 0);
    std::lock_guard lock(g_settingsMutex);
    info.settingsChanged = g_lastLiveSettingsPendrix.Update(binning, info.format, direction, width, height);
  }

  // A raw live format forces 2 bytes per pixel. For still frames, a nonzero
  // m_cif3ShotBytesPerPixel replaces the computed value.
  int32_t p = info.live && Cif3RawLiveFormat() ? 2 : GetFrameBytesPerPixel(info.format, info.flag);
  if (!info.live && m_cif3ShotBytesPerPixel.load() != 0) p = m_cif3ShotBytesPerPixel.load();
  if (p == 0) return 0;
  const size_t footerAt = layout::kHeaderBytes + static_cast<size_t>(width) * static_cast<size_t>(height) * p;
  const size_t end = footerAt + layout::kPendrixFooterBytes;
  if (end > capacity) return 0;
  namespace ph = layout::pendrix_head;
  namespace pf = layout::pendrix_foot;
  uint8_t* head = frame;
  std::memset(head, 0, layout::kHeaderBytes);
  PutMagic(head + ph::kMagic, layout::kHeadMagic);
  Put16(head + ph::kLength, layout::kHeaderBytes);
  head[ph::kVersion] = layout::kFormatVersion;
  // These fixed fields are written with 1 on every frame, live or still.
  Put16(head + ph::kWord8, 1);
  Put16(head + ph::kWord10, 1);
  // The exposure bytes go in the reverse of register order, byte 3 first.
  head[ph::kExposure + 0] = info.exposure[3];
  head[ph::kExposure + 1] = info.exposure[2];
  head[ph::kExposure + 2] = info.exposure[1];
  head[ph::kExposure + 3] = info.exposure[0];
  Put32(head + ph::kDword16, 1);
  head[ph::kFrameNumber] = info.frameNumber;
  Put32(head + ph::kDword24, 1);

  uint8_t* foot = frame + footerAt;
  std::memset(foot, 0, layout::kPendrixFooterBytes);
  PutMagic(foot + pf::kMagic, layout::kFootMagic);
  Put16(foot + pf::kLength, layout::kPendrixFooterBytes);
  if (info.live) {
    // AE, WB and BB each expand to R, G, G, B phases. Each phase is stored as a 64-bit
    // little-endian sum, 8 bytes apart within its block.
    const uint8_t* values[3] = {info.ae, info.wb, info.bb};
    const uint32_t sums[3] = {pf::kAeSums, pf::kWbSums, pf::kBbSums};
    for (int v = 0; v < 3; ++v) {
      const uint8_t phases[4] = {values[v][0], values[v][1], values[v][1], values[v][2]};
      for (int i = 0; i < 4; ++i) Put64(foot + sums[v] + 8 * i, phases[i]);
    }
    PutRegionPendrix(foot + pf::kAeArea, info.aeRegion);
    PutRegionPendrix(foot + pf::kWbArea, info.wbRegion);
    PutRegionPendrix(foot + pf::kBbArea, info.bbRegion);
    Put64(foot + pf::kFocusSum, info.focus);
    PutRegionPendrix(foot + pf::kFocusArea, info.focusRegion);
    Put32(foot + pf::kFrameCounter, info.frameCounter);
    // Only bit 0 is touched. After the memset it is already clear, so the else branch leaves it at
    // 0.
    if (info.settingsChanged) {
      foot[pf::kSettingsChanged] |= 0x01;
    } else {
      foot[pf::kSettingsChanged] &= 0xFE;
    }
    // Each table block of kTableBlockBytes is filled with its own byte from kTableBlockFill, while
    // still frames leave these blocks zero.
    for (uint32_t i = 0; i < pf::kTableBlockCount; ++i) {
      std::memset(foot + pf::kTableBlocks + pf::kTableBlockBytes * i, pf::kTableBlockFill[i], pf::kTableBlockBytes);
    }
  }
  return end;
}

// Atomically advances the shared frame counter and returns the new value. It wraps to 0 once
// counter + 1 would exceed kFrameCounterLimit, so a counter at the limit returns 0.
uint32_t CCameraBoardZQSimulator::FrameCounterStep() {
  uint32_t counter = g_dwFrameCounter.load();
  uint32_t next = 0;
  do {
    next = counter + 1 > layout::kFrameCounterLimit ? 0 : counter + 1;
  } while (!g_dwFrameCounter.compare_exchange_weak(counter, next));
  return next;
}
