// The board simulator's CIF3 extension: what a CIF3 head (ZQ13, ZQ20, a bare "PCIF3" board) needs
// beyond the PCI-board head so that the driver's power switches, board-component and head-program
// updates and indexed transfers run on it:
//   - the head starts off (status 0x0020, plus 0x1000 when PWDExist is 1); the power instructions
//     set and clear the power bits before their message, instruction 53 sets the init-done bits;
//   - instruction 68 enters update mode like 33 and raises code 0x0F06 (callback 25);
//   - parameter 119 selects an update area of the table below; the prepare fills it with 0xFF; a
//     packet of the area's packet size lands at parameter 124 minus the area's start, its byte sum
//     in 122, and is refused outside the area (state 6, callback 10); leaving update mode writes
//     the area to "_FWorFPGAMemory.mem"; parameters 125 and 136 read the areas back at their own
//     addresses until Exit (0xFF where nothing was written);
//   - indexed writes and reads address the words at the index, the entry growing with zeros
//     (pixel-defect indexes keep their jig files);
//   - the checksum and write-error countdowns act on its packets; the keys "ROM Update Checksum
//     Error" and "ROM Update Write Error" (1 to 4) start them as the test path does;
//   - the keys Version0, Version3, Version5, Version9, Version12, Version15 and Version17 set the
//     version words that the driver reports for those devices.
//   - a ZQ13 head with live format 6 or 7 sends raw live frames: 16-bit samples of 14 valid bits
//     at the raw geometry (1688 x 1248, 844 x 624 binned), the trailer right behind them.
//   - the raw samples of the colour sensors (ZQ13, the ZQ20's colour sensor), in live frames and
//     still shots, are a colour mosaic of the drawn raw source: the site at column c, row r of
//     the frame carries the drawn pixel's red (c, r even), blue (c, r odd) or green (the others)
//     level l as the 14-bit sample l x 64 + l / 4, the filter order the raw developers read. The
//     shots of a pixel-shift series sample one picture, drawn at the series' first shot, at their
//     offsets in the order the driver combines them (one pixel for four shots; thirds of a pixel
//     of a picture three times the size for nine and thirty-six).
//   - ZQ13 still shots: instruction 16 (or a random-trigger input) takes one shot, instruction 60
//     a pixel-shift cycle of as many shots as the capture word (board memory byte 4104); each
//     shot is raised as code 0x0202 and sent once the driver arms its transfer, the next after
//     instruction 21; 61 ends the series. Raw shots (parameter 83 of 6 or 7) are 16-bit samples
//     of 14 valid bits at 1688 x 1248, binned 844 x 624 (1688 x 624 with 83 of 7); developed
//     shots carry the drawn still source at 4 bytes a pixel (1 for grey); the trailer follows.
//     Parameter 93 is kept; parameter 96 answers the capture regions of the head.
//   - the ZQ20 head (board kinds 5 and 6): instruction 55 sets the init-done and second-sensor
//     bits (0x0080, 0x0800) and clears the first sensor's (0x0400) before its message switches
//     the kind; instructions 53 and 41 clear 0x0800. Parameters 96 (colour) and 167 (monochrome)
//     hold the display area: the read-out rectangles inside the raw frames of 1434 x 1050,
//     718 x 525 and 360 x 263 samples (binning 0, 1, 2). Instruction 70 takes one still shot as
//     16 does. Still shots follow the ZQ13's flow in the ZQ20's shapes: raw 1434 x 1050,
//     718 x 525, 360 x 263 (1434 wide at every binning with parameter 83 or 161 of 7), developed
//     1360 x 1024, 680 x 512, 340 x 256. Live frames are raw from the monochrome sensor always and
//     from the colour sensor with live format 6, at the raw shapes; a line window of the
//     monochrome sensor (parameter 158) cuts its frame to the window's lines plus the two lines it
//     sends ahead of them. Grey levels g of the monochrome sensor are the samples g x 64. The
//     colour sensor's developed live frames binned twice are 340 x 256 (the driver's type 0),
//     not 340 x 250.
// It is on for board kinds 4 to 6 unless [Simulator] CIF3Extension=0.
//
// Threads: the driver's threads under the board mutex; the message thread for the update-mode
// answer of instruction 68. The areas are guarded by m_updateMutex.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>

#include "CaptureResources.h"
#include "SimulatorLock.h"
#include "SimulatorRegisters.h"
#include "SimulatorTables.h"
#include "board/CameraBoardZQSimulator.h"
#include "board/FrameBlockLayout.h"
#include "board/HeadProtocol.h"
#include "platform/Ini.h"

namespace sim = zq::board::simulator;
using zq::board::simulator::Reg;

namespace {

constexpr uint16_t kStatusPowered = 0x0002;
constexpr uint16_t kStatusConnected = 0x0020;
constexpr uint16_t kStatusReady = 0x0040;
constexpr uint16_t kStatusInitDone = 0x0080;
constexpr uint16_t kStatusSensorReady = 0x0400;
constexpr uint16_t kStatusSensor2Ready = 0x0800;  // ZQ20's monochrome sensor
constexpr uint16_t kStatusExtendedIP = 0x1000;

// The head's update areas by area code (1 to 10; code 0 is none): start, size, packet size.
struct Cif3Area {
  uint32_t start;
  uint32_t size;
  uint32_t packetSize;
};
constexpr Cif3Area kCif3Areas[11] = {
    {0, 0, 0},
    {0x80000, 0x78000, 32768},     // board CPU firmware
    {0, 0x400000, 32768},          // board FPGA 1
    {0x800000, 0x400000, 32768},   // board FPGA 2
    {0x1000000, 0x600000, 32768},  // extended image processor 1
    {0x1800000, 0x600000, 32768},  // extended image processor 2
    {0x4000, 0x1F800, 64},         // head microcontroller
    {0, 0x399F0, 264},             // head timing generator
    {0x42000, 0x399F0, 264},       // head timing generator 2
    {0, 0x399F0, 264},
    {0x42000, 0x399F0, 264},
};
constexpr uint32_t kCif3AreaCount = 11;

// The read-back windows: E_PRMID_CPU_DATA reads the CPU programs, E_PRMID_FLASH_DATA the
// configurations.
constexpr uint32_t kCpuAreas[] = {1, 6};
constexpr uint32_t kConfigAreas[] = {2, 3, 4, 5, 7, 8, 9, 10};

constexpr uint8_t kStateErased = 2;
constexpr uint8_t kStateWriting = 3;
constexpr uint8_t kStateWritten = 4;
constexpr uint8_t kStateWriteError = 6;
constexpr const char* kAreaFile = "_FWorFPGAMemory.mem";

// The version words behind the driver's device versions: device, head parameter, word index.
struct Cif3VersionWord {
  int32_t device;
  tagE_PRMID parameter;
  uint32_t wordIndex;
};
constexpr Cif3VersionWord kCif3VersionWords[] = {
    {0, E_PRMID_HEAD_VERSION, 0},
    {3, E_PRMID_IMAGE_PROCESSOR_VERSIONS, 0},
    {5, E_PRMID_BOARD_CPU_VERSIONS, 0},
    {9, E_PRMID_BOARD_CPU_VERSIONS, 1},
    {12, E_PRMID_EXTENDED_IP_VERSION, 0},
    {15, E_PRMID_TIMING_GENERATOR_VERSION, 0},
    {17, E_PRMID_HEAD_MICROCONTROLLER_VERSION, 0},
};

const tagE_PRMID_CODES* ReadableRow(tagE_PRMID id) {
  const tagE_PRMID_CODES* row = ParameterCodes(id);
  if (row == nullptr || row->readCode == kNoWireCode || row->readInstruction == kNoWireCode) return nullptr;
  return row;
}

}  // namespace

uint16_t CCameraBoardZQSimulator::Cif3InitialStatus(bool pwdExist) {
  return static_cast<uint16_t>(kStatusConnected | (pwdExist ? kStatusExtendedIP : 0));
}

bool CCameraBoardZQSimulator::IsPixelDefectIndex(uint16_t index) {
  return index == 0x2000 || (index >= 8200 && index <= 10200);
}

bool CCameraBoardZQSimulator::ApplyCif3Instruction(tagE_INSID id) {
  const auto setBits = [](uint16_t bits) {
    g_clPCIRegister.Update(sim::kStatusCode, [bits](CSimulatorRegisterMap::Bytes& bytes) {
      if (bytes.size() < 2) bytes.resize(2, 0);
      bytes[0] = static_cast<uint8_t>(bytes[0] | (bits & 0xFF));
      bytes[1] = static_cast<uint8_t>(bytes[1] | (bits >> 8));
    });
  };
  const auto clearBits = [](uint16_t bits) {
    g_clPCIRegister.Update(sim::kStatusCode, [bits](CSimulatorRegisterMap::Bytes& bytes) {
      if (bytes.size() < 2) bytes.resize(2, 0);
      bytes[0] = static_cast<uint8_t>(bytes[0] & ~(bits & 0xFF));
      bytes[1] = static_cast<uint8_t>(bytes[1] & ~(bits >> 8));
    });
  };
  switch (id) {
    case E_INSID_POWER_ON:
    case E_INSID_POWER_ON_DEFAULT_EEPROM:
      setBits(kStatusPowered | kStatusReady);
      return false;
    case E_INSID_POWER_OFF:
      clearBits(kStatusPowered | kStatusReady | kStatusInitDone | kStatusSensorReady | kStatusSensor2Ready);
      return false;
    case E_INSID_INIT_CAMERA:
      setBits(kStatusInitDone | kStatusSensorReady);
      clearBits(kStatusSensor2Ready);
      return false;
    case E_INSID_INIT_CAMERA_MONO:  // ZQ20: the monochrome sensor takes over
      if (IsZQ20Head()) {
        setBits(kStatusInitDone | kStatusSensor2Ready);
        clearBits(kStatusSensorReady);
      }
      return false;
    case E_INSID_SOFTWARE_TRIGGER_SHOT:
      if (IsZQ20Head()) StartSingleStill();
      return false;
    case E_INSID_UPDATE_START_HEAD:
      g_bUpdateMode.store(1);
      PostToMessageThread(sim::kMsgHeadUpdateStart);
      return true;
    default:
      return false;
  }
}

void CCameraBoardZQSimulator::Cif3Prepare() {
  SetUpdateState(1);
  const uint32_t code = g_clPCIRegister.Byte(Reg(E_PRMID_UPDATE_AREA), 0);
  m_cif3Area.store(code);
  if (code == 0 || code >= kCif3AreaCount) {
    SetUpdateState(5);
    return;
  }
  std::unique_ptr<uint8_t[]> area(new (std::nothrow) uint8_t[kCif3Areas[code].size]);
  if (!area) {
    SetUpdateState(5);
    return;
  }
  std::memset(area.get(), 0xFF, kCif3Areas[code].size);
  {
    zq::platform::MutexLock lock(m_updateMutex);
    m_cif3Areas[code] = std::move(area);
  }
  m_bPacketRefused.store(0);
  SetUpdateState(kStateErased);
}

void CCameraBoardZQSimulator::Cif3WritePacket() {
  SetUpdateState(kStateWriting);
  const uint32_t code = m_cif3Area.load();
  const uint32_t address = g_clPCIRegister.Dword(Reg(E_PRMID_UPDATE_ADDRESS), 0);
  uint32_t sum = 0;
  bool refused = code == 0 || code >= kCif3AreaCount || TakeCif3WriteError();
  if (!refused) {
    const Cif3Area& row = kCif3Areas[code];
    zq::platform::MutexPairLock lock(m_updateMutex, m_memoryMutex);
    const uint64_t offset = static_cast<uint64_t>(address) - row.start;
    refused = !m_cif3Areas[code] || !m_pPCIMemory || address < row.start || offset + row.packetSize > row.size ||
              row.packetSize > kBoardMemoryBytes - kUpdateWindowOffset;
    if (!refused) {
      const uint8_t* packet = m_pPCIMemory.get() + kUpdateWindowOffset;
      std::memcpy(m_cif3Areas[code].get() + offset, packet, row.packetSize);
      for (uint32_t i = 0; i < row.packetSize; ++i) sum += packet[i];
    }
  }
  if (refused) {
    m_bPacketRefused.store(1);
    SetUpdateState(kStateWriteError);
    return;
  }
  // As on the PCI boards, a running checksum countdown adds itself to the low byte.
  const int32_t countdown = g_nCheckSumErrorCount.load();
  const uint8_t checksum[4] = {static_cast<uint8_t>((sum & 0xFF) + (static_cast<uint32_t>(countdown) & 0xFF)),
                               static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum >> 16),
                               static_cast<uint8_t>(sum >> 24)};
  g_clPCIRegister.Store(Reg(E_PRMID_UPDATE_CHECKSUM), checksum, sizeof(checksum));
  int32_t next = countdown - 1;
  if (next < 0) next = Cif3CountdownStart(GetTestPathUpdateCheckSumError(), GetIniUpdateCheckSumError());
  g_nCheckSumErrorCount.store(next);
  SetUpdateState(kStateWritten);
}

bool CCameraBoardZQSimulator::TakeCif3WriteError() {
  int32_t countdown = g_nWriteErrorCount.load();
  const bool fails = countdown > 0;
  countdown = fails ? countdown - 1 : Cif3CountdownStart(GetTestPathUpdateWriteError(), GetIniUpdateWriteError());
  g_nWriteErrorCount.store(countdown);
  return fails;
}

int32_t CCameraBoardZQSimulator::Cif3CountdownStart(int32_t testPath, int32_t iniValue) {
  if (testPath != 0) return testPath;
  return iniValue >= 1 && iniValue <= 4 ? iniValue : 0;
}

void CCameraBoardZQSimulator::ApplyCif3VersionKeys(const char* iniPath) {
  for (const Cif3VersionWord& item : kCif3VersionWords) {
    char key[16] = {};
    std::snprintf(key, sizeof(key), "Version%d", static_cast<int>(item.device));
    const int32_t value = static_cast<int32_t>(zq::platform::GetPrivateProfileInt(kIniSection, key, -1, iniPath));
    if (value < 0 || value > 0xFFFF) continue;
    const size_t first = static_cast<size_t>(item.wordIndex) * 2;
    g_clPCIRegister.Update(sim::Reg(item.parameter), [&](CSimulatorRegisterMap::Bytes& bytes) {
      if (bytes.size() < first + 2) bytes.resize(first + 2, 0);
      bytes[first] = static_cast<uint8_t>(value);
      bytes[first + 1] = static_cast<uint8_t>(value >> 8);
    });
  }
}

void CCameraBoardZQSimulator::Cif3LeaveUpdateMode() {
  const uint32_t code = m_cif3Area.load();
  if (code == 0 || code >= kCif3AreaCount) return;
  zq::platform::MutexLock lock(m_updateMutex);
  if (m_cif3Areas[code]) sim::WriteWholeFile(kAreaFile, m_cif3Areas[code].get(), kCif3Areas[code].size);
}

bool CCameraBoardZQSimulator::Cif3ReadBack(uint16_t readCode, uint16_t* words, int32_t bytes) const {
  const bool cpu = readCode == sim::Reg(E_PRMID_CPU_DATA);
  if (!cpu && readCode != sim::Reg(E_PRMID_FLASH_DATA)) return false;
  const uint32_t address = g_clPCIRegister.Dword(readCode, 0);
  zq::platform::MutexLock lock(m_updateMutex);
  const auto byteAt = [&](uint32_t at) -> uint8_t {
    for (uint32_t code : cpu ? std::span<const uint32_t>(kCpuAreas) : std::span<const uint32_t>(kConfigAreas)) {
      const Cif3Area& row = kCif3Areas[code];
      if (m_cif3Areas[code] && at >= row.start && at - row.start < row.size) return m_cif3Areas[code][at - row.start];
    }
    return 0xFF;
  };
  if (cpu || bytes <= 2) {
    *words = byteAt(address);
    return true;
  }
  // Flash data: the bytes in address order, as the board's flash holds them.
  auto* out = reinterpret_cast<uint8_t*>(words);
  for (int32_t i = 0; i < bytes; ++i) out[i] = byteAt(address + static_cast<uint32_t>(i));
  return true;
}

tagVRELRESULT CCameraBoardZQSimulator::Cif3IndexedRead(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t index) {
  sim::BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  if (Cif3CaptureRegion(id, words, *bytes, index)) return VREL_OK;
  const tagE_PRMID_CODES* row = ReadableRow(id);
  if (row == nullptr) return VREL_INVALID_ARG;
  if (Cif3ReadBack(row->readCode, words, *bytes)) return VREL_OK;
  const size_t first = static_cast<size_t>(index) * 2;
  const size_t count = static_cast<size_t>(*bytes);
  try {
    g_clPCIRegister.Update(row->readCode, [&](CSimulatorRegisterMap::Bytes& entry) {
      if (entry.size() < first + count) entry.resize(first + count, 0);
      std::memcpy(words, entry.data() + first, count);
    });
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
  return VREL_OK;
}

void CCameraBoardZQSimulator::FreeCif3Areas() {
  zq::platform::MutexLock lock(m_updateMutex);
  for (auto& area : m_cif3Areas) area.reset();
}

// --- The ZQ20 head's read-out geometry ------------------------------------------------------------

namespace {
// The raw frames of the ZQ20 sensors by binning 0, 1, 2 (the driver's image types 31, 32 and 34):
// 16-bit samples, a row of 1434 at every binning when only the lines are binned.
struct RawShape {
  int32_t width;
  int32_t height;
};
constexpr RawShape kZQ20RawFrames[3] = {{1434, 1050}, {718, 525}, {360, 263}};
constexpr int32_t kZQ20RawLinesWidth = 1434;
// The live-view lines of a whole read-out by binning (a window of at least this many lines, with
// the two lines the monochrome sensor adds, is the whole frame).
constexpr int32_t kZQ20ReadoutLines[3] = {1024, 512, 256};
// Lines the monochrome sensor sends ahead of a line window.
constexpr int32_t kMonoWindowLeadLines = 2;

// The display area: each sensor's read-outs {x, y, width, height} in those raw frames by binning.
// The full read-outs keep 8 samples of the frame around them (what the raw developer needs); the
// trimmed ones (the 1216 x 912 family) are centred in them. Offsets are even, so each read-out
// starts on the same colour-filter phase. The second regions of a pixel-shift capture are the
// full and trimmed read-outs of binning 0 at three times the size (the nine-shot image).
struct Readout {
  uint16_t x, y, width, height;
};
constexpr Readout kZQ20FullReadouts[3] = {{36, 12, 1360, 1024}, {18, 8, 680, 508}, {10, 8, 340, 244}};
constexpr Readout kZQ20TrimmedReadouts[3] = {{108, 68, 1216, 912}, {54, 34, 608, 456}, {28, 16, 304, 228}};
constexpr uint16_t kPixelShiftScale = 3;
// Parameter 96 (colour): words 0-11 full read-outs, 12-15 the full pixel-shift region, 16-23
// unused, 24-35 trimmed read-outs, 36-39 the trimmed pixel-shift region, 40-43 unused.
// Parameter 167 (monochrome): words 0-11 full read-outs, 12-23 trimmed read-outs.
constexpr size_t kColourAreaWords = 44;
constexpr size_t kMonoAreaWords = 24;

void PutReadout(uint8_t* bytes, size_t word, const Readout& r, uint16_t scale = 1) {
  const uint16_t values[4] = {static_cast<uint16_t>(r.x * scale), static_cast<uint16_t>(r.y * scale),
                              static_cast<uint16_t>(r.width * scale), static_cast<uint16_t>(r.height * scale)};
  for (size_t i = 0; i < 4; ++i) {
    bytes[2 * (word + i)] = static_cast<uint8_t>(values[i] & 0xFF);
    bytes[2 * (word + i) + 1] = static_cast<uint8_t>(values[i] >> 8);
  }
}
}  // namespace

bool CCameraBoardZQSimulator::IsZQ20Head() const {
  const int32_t kind = CurrentBoardKind();
  return kind == kBoardKindZQ20 || kind == kBoardKindZQ20Mono;
}

void CCameraBoardZQSimulator::StoreZQ20DisplayAreas() {
  uint8_t colour[kColourAreaWords * 2] = {};
  uint8_t mono[kMonoAreaWords * 2] = {};
  for (size_t b = 0; b < 3; ++b) {
    PutReadout(colour, 4 * b, kZQ20FullReadouts[b]);
    PutReadout(colour, 24 + 4 * b, kZQ20TrimmedReadouts[b]);
    PutReadout(mono, 4 * b, kZQ20FullReadouts[b]);
    PutReadout(mono, 12 + 4 * b, kZQ20TrimmedReadouts[b]);
  }
  PutReadout(colour, 12, kZQ20FullReadouts[0], kPixelShiftScale);
  PutReadout(colour, 36, kZQ20TrimmedReadouts[0], kPixelShiftScale);
  g_clPCIRegister.Store(sim::Reg(E_PRMID_DISPLAY_AREA), colour, sizeof(colour));
  g_clPCIRegister.Store(sim::Reg(E_PRMID_MONO_DISPLAY_AREA), mono, sizeof(mono));
}

// --- Raw live frames ------------------------------------------------------------------------------

namespace {
constexpr int32_t kRawLiveWidth = 1688;
constexpr int32_t kRawLiveHeight = 1248;
constexpr uint8_t kLiveFormatRaw = 6;
constexpr uint8_t kLiveFormatRawLines = 7;
// A grey sample of the monochrome sensor: the drawn 8-bit grey level in the top eight of the
// fourteen bits (the driver's grey copy takes it back as sample >> 6).
constexpr int kGreySampleShift = 6;

void PutSample(uint8_t* samples, size_t index, uint16_t value) {
  samples[2 * index] = static_cast<uint8_t>(value & 0xFF);
  samples[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

// Packs count drawn 1-byte grey levels into 16-bit little-endian samples, grey x 64.
void PackGreySamples(const uint8_t* drawn, uint8_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) PutSample(samples, i, static_cast<uint16_t>(drawn[i] << kGreySampleShift));
}

// The colour sensors' filter mosaic, as the driver and the raw developers read a raw frame: the
// colour of a site follows the parity of its column and row in the frame, (column & 1) +
// 2 (row & 1) giving 0 red, 1 green of the red rows, 2 green of the blue rows, 3 blue. The drawn
// byte of each colour in a B, G, R, fourth-byte pixel:
constexpr int kDrawnByteOfSite[4] = {2, 1, 1, 0};

// A drawn 8-bit level over the fourteen valid bits, 255 giving the full 16383.
uint16_t FourteenBitLevel(uint8_t level) { return static_cast<uint16_t>((level << 6) | (level >> 2)); }

// Where the sites of one raw frame look in a drawn picture: site (column c, row r) sees the
// picture's pixel (scale c + dx, scale r + dy), clamped to the picture.
struct SiteView {
  int32_t scale = 1;
  int32_t dx = 0;
  int32_t dy = 0;
};

// The raw samples of a colour sensor: each site the drawn pixel's level in its own colour.
void MosaicSamples(const uint8_t* picture, int32_t pictureWidth, int32_t pictureHeight, const SiteView& view,
                   uint8_t* samples, int32_t width, int32_t height) {
  for (int32_t row = 0; row < height; ++row) {
    const int32_t y = std::min(view.scale * row + view.dy, pictureHeight - 1);
    const uint8_t* line = picture + static_cast<size_t>(y) * static_cast<size_t>(pictureWidth) * 4;
    const int* bytes = kDrawnByteOfSite + 2 * (row & 1);
    const size_t first = static_cast<size_t>(row) * static_cast<size_t>(width);
    for (int32_t column = 0; column < width; ++column) {
      const int32_t x = std::min(view.scale * column + view.dx, pictureWidth - 1);
      PutSample(samples, first + static_cast<size_t>(column),
                FourteenBitLevel(line[static_cast<size_t>(x) * 4 + static_cast<size_t>(bytes[column & 1])]));
    }
  }
}
}  // namespace

bool CCameraBoardZQSimulator::Cif3RawLiveFormat() const {
  if (!Cif3Extension()) return false;
  const int32_t kind = CurrentBoardKind();
  // The monochrome sensor reads out raw samples whatever its format.
  if (kind == kBoardKindZQ20Mono) return true;
  if (kind != kBoardKindZQ13 && kind != kBoardKindZQ20) return false;
  const uint8_t format = g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_LV_FORMAT)), 0);
  return format == kLiveFormatRaw || format == kLiveFormatRawLines;
}

bool CCameraBoardZQSimulator::Cif3RawLiveSize(int32_t& width, int32_t& height) const {
  if (!Cif3RawLiveFormat()) return false;
  const uint8_t binning = g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_LV_BINNING)), 0);
  if (CurrentBoardKind() == kBoardKindZQ13) {
    const bool binned = binning == 1;
    width = binned ? kRawLiveWidth / 2 : kRawLiveWidth;
    height = binned ? kRawLiveHeight / 2 : kRawLiveHeight;
    return true;
  }
  const size_t b = binning < 3 ? binning : 0;
  width = kZQ20RawFrames[b].width;
  height = kZQ20RawFrames[b].height;
  int32_t first = 0;
  const int32_t lines = ZQ20WindowLines(first);
  if (lines > 0) height = lines;
  return true;
}

int32_t CCameraBoardZQSimulator::ZQ20WindowLines(int32_t& firstLine) const {
  firstLine = 0;
  // Only the monochrome sensor reads a line window in its raw frames; the colour sensor's raw
  // frames are always whole.
  if (CurrentBoardKind() != kBoardKindZQ20Mono) return 0;
  const CSimulatorRegisterMap& map = g_clPCIRegister;
  const uint8_t binning = map.Byte(DetectRegID(Reg(E_PRMID_LV_BINNING)), 0);
  if (binning >= 3) return 0;
  const uint16_t window = DetectRegID(Reg(E_PRMID_LV_WINDOW));
  const int32_t count = map.Word(window, 2);
  if (count == 0) return 0;  // no window written: the whole frame
  // The driver's transfer: the window's lines and the two lead lines, the whole frame once that
  // reaches the whole read-out.
  const int32_t lines = count + kMonoWindowLeadLines;
  if (lines >= kZQ20ReadoutLines[binning]) return 0;
  firstLine = map.Word(window, 0);
  return lines;
}

int32_t CCameraBoardZQSimulator::Cif3LiveHeightBinnedTwice() const {
  return Cif3Extension() && CurrentBoardKind() == kBoardKindZQ20 ? kZQ20ReadoutLines[2] : 250;
}

size_t CCameraBoardZQSimulator::BuildCif3RawLiveFrame(sim::CaptureResources& r, uint8_t* frame, size_t capacity,
                                                      int32_t width, int32_t height) {
  const size_t header = FrameHeaderOffset();
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (header + count * 2 > capacity) return 0;
  if (CurrentBoardKind() != kBoardKindZQ20Mono) {
    uint8_t* drawn = r.scratch.Reserve(count * 4);
    if (drawn == nullptr) return 0;
    DrawRawSource(r, drawn, width, height, 1, 0);
    MosaicSamples(drawn, width, height, SiteView{}, frame + header, width, height);
  } else {
    // The monochrome sensor: the live source in grey over the whole raw frame, then the rows the
    // line window reads: the lead lines and the window's lines from the read-out's first row on.
    const uint8_t binning = g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_LV_BINNING)), 0);
    const RawShape whole = kZQ20RawFrames[binning < 3 ? binning : 0];
    const size_t wholeCount = static_cast<size_t>(whole.width) * static_cast<size_t>(whole.height);
    if (width != whole.width || height > whole.height) return 0;
    uint8_t* drawn = r.scratch.Reserve(wholeCount);
    if (drawn == nullptr || r.pattern.GetBytesPerPixel() != 1) return 0;
    std::memset(drawn, 0, wholeCount);  // patterns leave the last byte of each row as it was
    if (m_nLiveSource == 3) {
      r.pattern.DrawImageFile(m_strLiveSource.c_str(), drawn, whole.width, whole.height, 0.0, 0.0, 0.0, 1, 0);
    } else {
      const int32_t cycle = g_clPCIRegister.Byte(DetectRegID(Reg(E_PRMID_ROTATION_COUNT)), 0);
      r.pattern.DrawCyclePattern(m_nLiveSource, drawn, whole.width, whole.height,
                                 m_nLiveFrameNumber.load() == cycle ? 1 : 0);
    }
    int32_t startRow = 0;
    if (height < whole.height) {
      int32_t first = 0;
      ZQ20WindowLines(first);
      const int32_t readoutTop = kZQ20FullReadouts[binning < 3 ? binning : 0].y;
      startRow = std::clamp(readoutTop + first - kMonoWindowLeadLines, 0, whole.height - height);
    }
    PackGreySamples(drawn + static_cast<size_t>(startRow) * static_cast<size_t>(width), frame + header, count);
  }
  return std::max(header + count * 2, WriteFrameHeaderFooter(frame, capacity, 1, width, height, 0, 0));
}

// --- Still shots of the ZQ13 and ZQ20 heads -----------------------------------------------------------

namespace {
constexpr uint32_t kCaptureWordByte = 4104;  // the driver's memory word 8200
constexpr uint16_t kShotCode = 0x0202;
constexpr uint32_t kArmPollMs = 1;
// What the simulated head reports in the header of a raw shot (little-endian values at byte
// offsets of the raw block layout): white-balance gains R, Gr, Gb, B of 1.0 (128), the colour
// matrix of rows R, G, B over R, Gr, Gb, B (128 standing for 1.0), an exposure gain of 1.0 (256),
// the shutter 1/15000, the 5000 K gains and the developer's filter and noise settings. Its
// eight-axis colour adjustment is off: bit 0 of byte 590 set (a cleared switch with zero axes
// would ask the developer for an invalid one).
struct RawHeaderField {
  size_t offset;
  uint8_t bytes;   // of each value
  uint8_t stride;  // between values
  uint32_t mask;
  std::initializer_list<int32_t> values;
};
const RawHeaderField kRawShotHeader[] = {
    {8, 2, 2, 0xFFFF, {153, 216}},   // 5000 K gains R, B
    {12, 2, 2, 0xFFFF, {1, 15000}},  // manual shutter
    {436, 2, 2, 0x3FF, {128, 128, 128, 128}},
    {444, 4, 4, 0xFFFFF, {256}},  // exposure gain
    {448, 2, 2, 0x3FF, {128, 0, 0, 0, 0, 64, 64, 0, 0, 0, 0, 128}},
    // The developer's filter and noise settings of the head.
    {256, 2, 2, 0xFFFF, {100}},
    {260, 1, 1, 0xFF, {92, 54, 32, 8, 5, 1}},
    {268, 2, 2, 0xFFFF, {1023}},
    {272, 1, 4, 0x3F, {24, 0}},
    {274, 2, 4, 0x1FFF, {-60, 0}},
    {280, 1, 1, 0xFF, {-55}},
    {282, 2, 2, 0xFFFF, {341}},
    {284, 1, 1, 0xFF, {28, 21, 18, 14, 12, 8, 7, 6, 4, 2, 1}},
    {300, 1, 1, 0x3F, {36, 24, 16, 6, 4, 1}},
    {308, 2, 2, 0xFFFF, {16}},
    {312, 1, 1, 0xFF, {64, 2, -14, -2, -1, 0}},
    {320, 1, 1, 0xFF, {0, -30, 30, 0, -2, 2, -1, 1, 0}},
    {332, 2, 2, 0x3FF, {0, 0, -10, -34, -17, 0, 5, -2, -1, 0, 0, 0, 0}},
    {360, 2, 2, 0x3FF, {0, 0, 46, 0, -34, 0, -17, 17, 10, 0, 5, -5, -2, 0, -1, 0}},
    {392, 2, 2, 0xFFFF, {256, 256, 256}},
    {401, 1, 1, 0xFF, {192}},
    {404, 2, 2, 0xFFFF, {100}},
    {408, 1, 1, 0x1F, {-8, -2, 0, 2, 1, 0}},
    {416, 1, 1, 0x1F, {0, 0, -4, 4, 0, -1, 1, 0}},
    {424, 2, 2, 0xFFFF, {250}},
    {516, 2, 2, 0xFFFF, {16}},
    {548, 2, 2, 0xFFFF, {9, 32, 1023, 512}},
    // Chroma suppression on edges (556, 560) and in bright areas: from 768 of the 1023 of a
    // developed level on (558), so that colours below three quarters of full scale keep their
    // saturation.
    {556, 1, 2, 0xFF, {1}},
    {558, 2, 2, 0xFFFF, {768}},
    {560, 1, 2, 0xFF, {16, 4}},
};
constexpr size_t kHeaderColorAdjustSwitch = 590;
constexpr uint8_t kColorAdjustOff = 0x01;

// The capture regions by parameter word index: left, top, width and height of the output area,
// which leaves the developers their margin of 8 samples around it.
struct CaptureRegionRow {
  uint16_t index;
  uint16_t words[4];
};
constexpr CaptureRegionRow kZQ13CaptureRegions[] = {
    {0, {26, 28, 1600, 1200}},  {16, {26, 28, 1600, 1200}}, {4, {13, 14, 800, 600}},
    {12, {78, 84, 4800, 3600}}, {20, {78, 84, 4800, 3600}},
};

// Still shapes by head and binning 0, 1, 2 (higher binnings take the last row): the raw shot,
// the raw shot with only its lines binned (parameter 83 of 7) and the shot the head develops.
struct StillShape {
  RawShape raw;
  RawShape rawLines;
  RawShape developed;
};
constexpr StillShape kZQ13StillShapes[3] = {
    {{1688, 1248}, {1688, 1248}, {1600, 1200}},
    {{844, 624}, {1688, 624}, {800, 600}},
    {{844, 624}, {1688, 624}, {1600, 1200}},
};
constexpr StillShape kZQ20StillShapes[3] = {
    {kZQ20RawFrames[0], {kZQ20RawLinesWidth, kZQ20RawFrames[0].height}, {1360, 1024}},
    {kZQ20RawFrames[1], {kZQ20RawLinesWidth, kZQ20RawFrames[1].height}, {680, 512}},
    {kZQ20RawFrames[2], {kZQ20RawLinesWidth, kZQ20RawFrames[2].height}, {340, 256}},
};

constexpr uint8_t kStillFormatRaw = 6;
constexpr uint8_t kStillFormatRawLines = 7;
bool IsGreyStillFormat(uint8_t format) { return format == 1 || format == 5; }

// A raw shot's place in its pixel-shift series: the series' shot count and the shot's index in
// it, in the order the driver's combination takes them (the order they arrive).
struct SeriesShot {
  int32_t count;
  int32_t index;
};
// A thirty-six-shot series comes as four cycles of nine, parameter 93 giving the cycle (2 to 5).
constexpr int32_t kShiftCycleShots = 9;
constexpr uint16_t kFirstCyclePattern = 2;
constexpr uint16_t kLastCyclePattern = 5;

SeriesShot SeriesShotOf(int shotCount, int shot, uint16_t pattern) {
  if (shotCount == kShiftCycleShots && pattern >= kFirstCyclePattern && pattern <= kLastCyclePattern) {
    return {4 * kShiftCycleShots, kShiftCycleShots * (pattern - kFirstCyclePattern) + shot};
  }
  return {shotCount, shot};
}

// How each shot of a series sees the series picture, so that the combination gives it back:
//   - four shots at whole pixels: shot 0 in place, 1 one column on, 2 one row down, 3 both;
//   - nine shots at thirds of a pixel over a picture three times the size: shot s at
//     (2 (s mod 3), 2 (s div 3)) thirds, which the 3x3 combination interleaves;
//   - thirty-six shots, a 6 x 6 grid of thirds: shot n at (n mod 6, n div 6), each third's four
//     one-pixel shifts three thirds apart, as the three-plane conversion reads them.
// Any other count (a single shot) sees the picture in place.
constexpr SiteView kFourShotViews[4] = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
constexpr int32_t kThirds = 3;

int32_t SeriesPictureScale(int32_t count) { return count == 9 || count == 36 ? kThirds : 1; }

SiteView ViewOfShot(const SeriesShot& shot) {
  switch (shot.count) {
    case 4:
      return kFourShotViews[shot.index & 3];
    case 9:
      return {kThirds, 2 * (shot.index % 3), 2 * (shot.index / 3)};
    case 36:
      return {kThirds, shot.index % 6, shot.index / 6};
    default:
      return {};
  }
}
}  // namespace

bool CCameraBoardZQSimulator::Cif3StillShots() const {
  return Cif3Extension() && (CurrentBoardKind() == kBoardKindZQ13 || IsZQ20Head());
}

bool CCameraBoardZQSimulator::Cif3StillShape(uint8_t format, uint8_t binning, bool raw, int32_t& width,
                                             int32_t& height) const {
  const StillShape* shapes = CurrentBoardKind() == kBoardKindZQ13 ? kZQ13StillShapes
                             : IsZQ20Head()                       ? kZQ20StillShapes
                                                                  : nullptr;
  if (shapes == nullptr) return false;
  const StillShape& shape = shapes[std::min<uint8_t>(binning, 2)];
  const RawShape& size = !raw ? shape.developed : format == kStillFormatRawLines ? shape.rawLines : shape.raw;
  width = size.width;
  height = size.height;
  return true;
}

bool CCameraBoardZQSimulator::Cif3CaptureRegion(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t index) const {
  if (id != E_PRMID_DISPLAY_AREA || !Cif3Extension() || CurrentBoardKind() != kBoardKindZQ13) {
    return false;
  }
  uint16_t answer[4] = {};
  for (const CaptureRegionRow& row : kZQ13CaptureRegions) {
    if (row.index == index) std::memcpy(answer, row.words, sizeof(answer));
  }
  std::memcpy(words, answer, std::min<size_t>(sizeof(answer), static_cast<size_t>(std::max(bytes, 0))));
  if (static_cast<size_t>(bytes) > sizeof(answer)) {
    std::memset(reinterpret_cast<uint8_t*>(words) + sizeof(answer), 0, static_cast<size_t>(bytes) - sizeof(answer));
  }
  return true;
}

size_t CCameraBoardZQSimulator::BuildCif3StillShot(sim::CaptureResources& r, int32_t width, int32_t height, bool raw,
                                                   int32_t bytesPerPixel, int shotCount, int shot) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t header = FrameHeaderOffset();
  const size_t capacity = header + count * 4 + zq::board::frame::kPendrixFooterBytes;
  uint8_t* frame = r.frame.Reserve(capacity);
  uint8_t* drawn = r.scratch.Reserve(count * 4);
  if (frame == nullptr || drawn == nullptr) return 0;
  uint8_t* pixels = frame + header;
  if (raw && CurrentBoardKind() == kBoardKindZQ20Mono) {
    // The monochrome sensor: the still source in grey, each level g as the sample g x 64.
    if (r.pattern.GetBytesPerPixel() != 1) return 0;
    std::memset(drawn, 0, count);  // patterns leave the last byte of each row as it was
    DrawStillSource(r, drawn, width, height, shotCount, shot);
    PackGreySamples(drawn, pixels, count);
  } else if (raw) {
    // A colour sensor: the mosaic of the series picture, drawn whole at the series' first shot.
    const SeriesShot place = SeriesShotOf(shotCount, shot, m_cif3ShiftPattern.load());
    const int32_t scale = SeriesPictureScale(place.count);
    sim::SeriesPicture& series = r.series;
    const int32_t pictureWidth = scale * width;
    const int32_t pictureHeight = scale * height;
    const size_t pictureBytes = static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight) * 4;
    uint8_t* picture = series.pixels.Reserve(pictureBytes);
    if (picture == nullptr) {
      series.Release();
      return 0;
    }
    if (place.index == 0 || series.width != pictureWidth || series.height != pictureHeight) {
      DrawRawSource(r, picture, pictureWidth, pictureHeight, 1, 0);
      series.width = pictureWidth;
      series.height = pictureHeight;
    }
    MosaicSamples(picture, pictureWidth, pictureHeight, ViewOfShot(place), pixels, width, height);
    if (place.index + 1 >= place.count) series.Release();
  } else {
    DrawStillSource(r, drawn, width, height, shotCount, shot);
    if (bytesPerPixel == 1) {
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = drawn + 4 * i;
        pixels[i] = static_cast<uint8_t>((p[2] * 77 + p[1] * 150 + p[0] * 29) >> 8);
      }
    } else {
      std::memcpy(pixels, drawn, count * 4);
    }
  }
  m_cif3ShotBytesPerPixel.store(bytesPerPixel);
  const size_t end = WriteFrameHeaderFooter(frame, capacity, 0, width, height, shot + 1, shotCount);
  m_cif3ShotBytesPerPixel.store(0);
  // The head's development settings of a raw shot (kRawShotHeader).
  if (raw && end > header) {
    for (const RawHeaderField& field : kRawShotHeader) {
      size_t at = field.offset;
      for (const int32_t value : field.values) {
        const uint32_t bits = static_cast<uint32_t>(value) & field.mask;
        for (uint8_t b = 0; b < field.bytes; ++b) frame[at + b] = static_cast<uint8_t>(bits >> (8 * b));
        at += field.stride;
      }
    }
    frame[kHeaderColorAdjustSwitch] |= kColorAdjustOff;
  }
  const size_t bytes = std::max(end, header + count * static_cast<size_t>(bytesPerPixel));
  DeliverFrame(frame, bytes);
  return bytes;
}

void CCameraBoardZQSimulator::CaptureCif3Still() {
  sim::CaptureResources& r = CaptureBuffers();
  const CSimulatorRegisterMap& map = g_clPCIRegister;
  const bool cycle = m_bTriggerCapture.load() != 0;
  int shots = 1;
  if (cycle) {
    zq::platform::MutexLock lock(m_memoryMutex);
    shots = m_pPCIMemory ? static_cast<int>(m_pPCIMemory[kCaptureWordByte]) : 0;
  }
  const uint8_t format = map.Byte(DetectRegID(Reg(E_PRMID_SIA_FORMAT)), 0);
  const uint8_t binning = map.Byte(DetectRegID(Reg(E_PRMID_SIA_BINNING)), 0);
  // The monochrome sensor sends raw samples whatever its format.
  const bool raw =
      format == kStillFormatRaw || format == kStillFormatRawLines || CurrentBoardKind() == kBoardKindZQ20Mono;
  int32_t width = 0;
  int32_t height = 0;
  if (!Cif3StillShape(format, binning, raw, width, height)) return;
  const int32_t bytesPerPixel = raw ? 2 : (IsGreyStillFormat(format) ? 1 : 4);
  m_cif3StillRunning.store(1);
  for (int i = 0; i < shots; ++i) {
    WaitSIAExposureTime(1);
    if (m_bStopCapture.load() != 0) break;
    m_cif3StillArmed.store(0);
    Notify(kShotCode, VRELMSG_ASYNC_COMPLETE);
    // The shot travels once the driver has armed its transfer.
    bool armed = false;
    while (!(armed = m_cif3StillArmed.load() != 0)) {
      if (m_bStopCapture.load() != 0 || !CaptureSleep(kArmPollMs)) break;
    }
    if (!armed) break;
    // Only the driver's instruction 21 for this shot lets the next one go.
    m_bPartTransferDone.store(0);
    {
      std::lock_guard image(g_csImage);
      BuildCif3StillShot(r, width, height, raw, bytesPerPixel, shots, i);
    }
    HookCallback(VRELMSG_AD_DATA_READY, 0, 0);
    if (WaitSIAPartTransferComplete() != 1) break;
  }
  m_cif3StillRunning.store(0);
}
