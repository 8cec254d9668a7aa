// The simulated FireWire camera heads (see SimulatedCameraHead.h).
#include "fw1394/SimulatedCameraHead.h"

#include <algorithm>
#include <cstring>

namespace zq::fw1394 {

namespace {

// One entry per Format 7 mode, indexed by mode number. Talk multiplies output coordinates by
// scale, so the test pattern of a reduced mode samples the full sensor grid.
struct ModeGeometry {
  uint32_t width, height;
  uint32_t scale;  // sensor pixels per output pixel
};
// Table sizes match ModeCount: 3 modes for the ZQ31 and 6 for the ZQ36.
constexpr ModeGeometry kZq31Modes[] = {{1600, 1200, 1}, {800, 600, 2}, {800, 600, 2}};
constexpr ModeGeometry kZq36Modes[] = {{2448, 1920, 1}, {1224, 960, 2}, {1224, 960, 2},
                                       {612, 480, 4},   {612, 480, 4},  {2448, 1920, 1}};

// Command offsets.
constexpr uint32_t kFormatInquiry = 0x100;
constexpr uint32_t kFormat7ModeInquiry = 0x19C;
// Start of the per-mode table: one quadlet per mode, each holding that mode's register block
// address divided by 4.
constexpr uint32_t kFormat7Offsets = 0x2E0;
constexpr uint32_t kBasicInquiry = 0x400;
constexpr uint32_t kAdvancedOffset = 0x480;
constexpr uint32_t kWhiteBalance = 0x80C;
constexpr uint32_t kFrameRate = 0x600;
constexpr uint32_t kVideoMode = 0x604;
constexpr uint32_t kVideoFormat = 0x608;
constexpr uint32_t kIsoChannel = 0x60C;
constexpr uint32_t kIsoEnable = 0x614;
constexpr uint32_t kDataDepth = 0x630;
constexpr uint32_t kShutterAbsolute = 0x978;
// Format 7 offsets.
constexpr uint32_t kF7MaxSize = 0x00, kF7UnitSize = 0x04, kF7Position = 0x08, kF7Size = 0x0C, kF7Coding = 0x10,
                   kF7CodingInquiry = 0x14, kF7PixelNumber = 0x34, kF7TotalHigh = 0x38, kF7TotalLow = 0x3C,
                   kF7PacketParameters = 0x40, kF7BytesPerPacket = 0x44, kF7PacketsPerFrame = 0x48,
                   kF7UnitPosition = 0x4C, kF7DataDepth = 0x54, kF7ColourFilter = 0x58, kF7ValueSetting = 0x7C;
// RecomputeGeometryLocked substitutes the maximum for a zero or oversized requested packet size.
// The unit size is reported in the read-only packet parameters register.
constexpr uint32_t kMaxBytesPerPacket = 4096;
constexpr uint32_t kUnitBytesPerPacket = 4;
// The presence bit marks a register or feature as implemented. The setting bit is the Format 7
// value-setting handshake, which reads back cleared after the configured number of reads.
constexpr uint32_t kPresence = 0x80000000u;
constexpr uint32_t kSettingBit = 0x40000000u;

// memcpy moves the IEEE bits without breaking aliasing rules. Advanced absolute-value registers
// store floats this way.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}
float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}
// Packs four characters starting at at into one quadlet, first character in the top byte.
// Positions past the end of the text become zero bytes, so a short final quadlet is zero padded.
uint32_t TextQuadlet(const std::string& text, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(at + i < text.size() ? text[at + i] : 0);
  return value;
}
// The coding code sits in the top byte of the coding register. 0 gives 1 byte per pixel, 4 gives
// 3, and any other value gives 2; the power-on default of 2 is therefore 2 bytes.
uint32_t BytesPerPixel(uint32_t coding) { return coding == 0 ? 1 : coding == 4 ? 3 : 2; }

}  // namespace

// The patterns depend only on sensor coordinates and frame number and wrap at 8 bits, so a reader
// can recompute the expected bytes. For example, Y at (1, 2) in frame 3 is 1 + 4 + 9 = 14.
uint8_t HeadPatternY(uint32_t x, uint32_t y, uint64_t frame) { return static_cast<uint8_t>(x + 2 * y + 3 * frame); }
uint8_t HeadPatternU(uint32_t x, uint32_t y, uint64_t frame) { return static_cast<uint8_t>(x * 5 + y + frame); }
uint8_t HeadPatternV(uint32_t x, uint32_t y, uint64_t frame) {
  return static_cast<uint8_t>(255 - x - 3 * y + 7 * frame);
}

// Both Locked helpers expect mutex_ to be held, and the ROM is built before the registers.
SimulatedCameraHead::SimulatedCameraHead(const HeadOptions& options) : options_(options) {
  std::lock_guard lock(mutex_);
  BuildRomLocked();
  PowerOnLocked();
}

SimulatedCameraHead::~SimulatedCameraHead() = default;

int SimulatedCameraHead::ModeCount() const { return options_.model == HeadModel::ZQ31 ? 3 : 6; }

// Fills rom_, keyed by CSR offset from 0x400. Length headers put a quadlet count in the upper 16
// bits. Directory entries store their target as a distance in quadlets from the entry's own
// address; for example, the entry at 0x420 holds (kUniqueIdLeaf - 0x420) / 4.
void SimulatedCameraHead::BuildRomLocked() {
  rom_.clear();
  const uint32_t guidHigh = static_cast<uint32_t>(options_.guid >> 32);
  const uint32_t guidLow = static_cast<uint32_t>(options_.guid);
  rom_[0x400] = 0x04040000;
  rom_[0x404] = 0x31333934;
  rom_[0x408] = 0xE0008000;
  rom_[0x40C] = guidHigh;
  rom_[0x410] = guidLow;
  rom_[0x414] = 4u << 16;
  rom_[0x418] = 0x03000000 | 0x00A0B0;
  rom_[0x41C] = 0x0C0083C0;
  rom_[0x420] = 0x8D000000 | ((kUniqueIdLeaf - 0x420) / 4);
  rom_[0x424] = 0xD1000000 | ((kUnitDirectory - 0x424) / 4);
  rom_[kUniqueIdLeaf] = 2u << 16;
  rom_[kUniqueIdLeaf + 4] = guidHigh;
  rom_[kUniqueIdLeaf + 8] = guidLow;
  rom_[kUnitDirectory] = 3u << 16;
  rom_[kUnitDirectory + 4] = 0x1200A02D;
  rom_[kUnitDirectory + 8] = 0x13000102;
  rom_[kUnitDirectory + 12] = 0xD4000000 | ((kUnitDependentDirectory - (kUnitDirectory + 12)) / 4);
  rom_[kUnitDependentDirectory] = 3u << 16;
  // Unlike the relative entries around it, this entry holds the absolute command base divided by
  // 4.
  rom_[kUnitDependentDirectory + 4] = 0x40000000 | (kHeadCommandBase / 4);
  rom_[kUnitDependentDirectory + 8] = 0x81000000 | ((kVendorLeaf - (kUnitDependentDirectory + 8)) / 4);
  rom_[kUnitDependentDirectory + 12] = 0x82000000 | ((kModelLeaf - (kUnitDependentDirectory + 12)) / 4);
  // A text leaf is a header giving quadlets + 2, two zero quadlets, then the text packed four
  // bytes per quadlet. "KESTROM" in 2 quadlets is 7 characters plus one zero pad byte.
  const auto leaf = [&](uint32_t at, const std::string& text, uint32_t quadlets) {
    rom_[at] = (quadlets + 2) << 16;
    rom_[at + 4] = 0;
    rom_[at + 8] = 0;
    for (uint32_t i = 0; i < quadlets; ++i) rom_[at + 12 + 4 * i] = TextQuadlet(text, 4 * i);
  };
  leaf(kVendorLeaf, "KESTROM", 2);
  leaf(kModelLeaf, options_.model == HeadModel::ZQ31 ? "ZQ31" : "ZQ36", 1);
}

// Rewrites the vendor leaf's length and text for the requested number of quadlets. The text is
// padded with 'A' so every extra quadlet is nonzero. The two zero quadlets at +4 and +8 are left
// as BuildRomLocked wrote them.
void SimulatedCameraHead::SetVendorLeafLength(uint32_t quadlets) {
  std::lock_guard lock(mutex_);
  const std::string text = "KESTROM" + std::string(4 * quadlets, 'A');
  rom_[kVendorLeaf] = (quadlets + 2) << 16;
  for (uint32_t i = 0; i < quadlets; ++i) rom_[kVendorLeaf + 12 + 4 * i] = TextQuadlet(text, 4 * i);
}

// Clears all registers and restores the power-on defaults, and also resets the handshake and
// one-push countdowns. Injected faults, configured read counts and the read and write counters are
// left unchanged.
void SimulatedCameraHead::PowerOnLocked() {
  registers_.clear();
  const auto command = [&](uint32_t offset, uint32_t value) { registers_[kHeadCommandBase + offset] = value; };
  const auto advanced = [&](uint32_t offset, uint32_t value) { registers_[kHeadAdvancedBase + offset] = value; };
  const auto vendor = [&](uint32_t offset, uint32_t value) { registers_[kHeadVendorBase + offset] = value; };
  const bool zq31 = options_.model == HeadModel::ZQ31;
  command(kFormatInquiry, 0x01000000);
  // One set bit per mode, from the top down: three for the ZQ31 and six for the ZQ36, matching
  // ModeCount.
  command(kFormat7ModeInquiry, zq31 ? 0xE0000000 : 0xFC000000);
  for (int mode = 0; mode < ModeCount(); ++mode) {
    command(kFormat7Offsets + 4 * static_cast<uint32_t>(mode),
            (kHeadFormat7Base + static_cast<uint32_t>(mode) * kHeadFormat7Stride) / 4);
  }
  // Bit 23 is set only when the options declare 1394b capability.
  command(kBasicInquiry, kPresence | (options_.capable1394b ? 1u << 23 : 0));
  command(kAdvancedOffset, kHeadAdvancedBase / 4);
  // Feature inquiries (presence, minimum in bits 23..12, maximum in bits 11..0) and registers.
  command(0x504, kPresence | 15);
  command(0x508, kPresence | 2);
  command(0x50C, kPresence | 383);
  command(0x510, kPresence | 1);
  command(0x514, kPresence | 1);
  command(0x51C, kPresence | 4095);
  command(0x520, kPresence | (zq31 ? 75 : 168));
  command(0x804, kPresence);
  command(0x808, kPresence | 1);
  // The low 24 bits hold 200 in bits 23..12 and 250 in bits 11..0. A finished one-push later
  // replaces them with blue << 12 | red.
  command(kWhiteBalance, kPresence | (200u << 12) | 250);
  command(0x810, kPresence);
  command(0x814, kPresence);
  command(0x81C, kPresence);
  command(0x820, kPresence);
  command(kFrameRate, 0);
  command(kVideoMode, 0);
  command(kVideoFormat, 0);
  command(kIsoChannel, 0);
  command(kIsoEnable, 0);
  command(kDataDepth, 8u << 24);
  command(kShutterAbsolute, 0);
  advanced(0x500, kPresence | 1);
  advanced(0x800, kPresence | 1);
  advanced(0x820, 1000);
  advanced(0x82C, 0);
  advanced(0x830, (190u << 12) | 230);
  advanced(0x840, 0);
  // Stored as float bits; AdvancedFloat reads them back.
  advanced(0x928, FloatBits(1.0f / 20000.0f));
  advanced(0x92C, FloatBits(2.0f));
  advanced(0x930, FloatBits(1.0f / 60.0f));
  if (!zq31) {
    // The ZQ36 head's measuring areas (AE, focus, WB): x, width, y, height, full sensor at power-on.
    for (const uint32_t area : {0x10u, 0x60u, 0x70u}) {
      const uint32_t limits[4] = {2448, 2448, 1920, 1920};
      const uint32_t values[4] = {0, 2448, 0, 1920};
      for (uint32_t i = 0; i < 4; ++i) {
        // Each inquiry sits 0x300 below its value register. WriteQuadletLocked uses that gap to
        // decide whether a written value keeps its presence bit.
        advanced(0x500 + area + 4 * i, kPresence | limits[i]);
        advanced(0x800 + area + 4 * i, kPresence | values[i]);
      }
    }
  }
  vendor(0x20, options_.versionWord20);
  vendor(0x24, options_.versionWord24);
  // Six presets, 8 bytes apart, with red rising and blue falling. Preset 5 gives red 200 and blue
  // 200.
  for (uint32_t preset = 0; preset < 6; ++preset) {
    vendor(0x1040 + 8 * preset, 100 + 20 * preset);      // red
    vendor(0x1040 + 8 * preset + 4, 300 - 20 * preset);  // blue
  }
  // Quarters and halves of the full-resolution size; for the ZQ36 these are 612, 1224, 480 and
  // 960.
  const ModeGeometry& full = zq31 ? kZq31Modes[0] : kZq36Modes[0];
  vendor(0xE4C, full.width / 4);
  vendor(0xE50, full.width / 2);
  vendor(0xE54, full.height / 4);
  vendor(0xE58, full.height / 2);
  // Each mode starts at its own full size with coding 2, then has its derived size registers
  // computed.
  for (int mode = 0; mode < ModeCount(); ++mode) {
    const ModeGeometry& g = zq31 ? kZq31Modes[mode] : kZq36Modes[mode];
    const uint32_t base = kHeadFormat7Base + static_cast<uint32_t>(mode) * kHeadFormat7Stride;
    registers_[base + kF7MaxSize] = (g.width << 16) | g.height;
    registers_[base + kF7UnitSize] = (8u << 16) | 8;
    registers_[base + kF7UnitPosition] = (8u << 16) | 8;
    registers_[base + kF7Position] = 0;
    registers_[base + kF7Size] = (g.width << 16) | g.height;
    registers_[base + kF7Coding] = 2u << 24;
    registers_[base + kF7CodingInquiry] = 0xA8000000;  // mono 8, YUV 4:2:2, RGB 8
    registers_[base + kF7PacketParameters] = (kUnitBytesPerPacket << 16) | kMaxBytesPerPacket;
    registers_[base + kF7BytesPerPacket] = (kMaxBytesPerPacket << 16) | kMaxBytesPerPacket;
    registers_[base + kF7DataDepth] = 8u << 24;
    registers_[base + kF7ColourFilter] = 0;
    registers_[base + kF7ValueSetting] = kPresence;
    RecomputeGeometryLocked(mode);
  }
  handshakeLeft_ = 0;
  onePushLeft_ = 0;
}

// Derives pixel count, total bytes and packets per frame from the stored size, coding and bytes
// per packet. ZQ31 mode 0 (1600x1200, coding 2) gives 1,920,000 pixels and 3,840,000 bytes; at
// 4096 bytes per packet the rounded-up division gives 938 packets.
void SimulatedCameraHead::RecomputeGeometryLocked(int mode) {
  const uint32_t base = kHeadFormat7Base + static_cast<uint32_t>(mode) * kHeadFormat7Stride;
  const uint32_t size = registers_[base + kF7Size];
  const uint32_t pixels = (size >> 16) * (size & 0xFFFF);
  const uint32_t total = pixels * BytesPerPixel(registers_[base + kF7Coding] >> 24);
  uint32_t perPacket = registers_[base + kF7BytesPerPacket] >> 16;
  // The fallback also keeps the division below from dividing by zero.
  if (perPacket == 0 || perPacket > kMaxBytesPerPacket) perPacket = kMaxBytesPerPacket;
  registers_[base + kF7PixelNumber] = pixels;
  registers_[base + kF7TotalHigh] = 0;
  registers_[base + kF7TotalLow] = total;
  registers_[base + kF7PacketsPerFrame] = (total + perPacket - 1) / perPacket;
}

// The mode is the top 3 bits of the video mode register, or 0 when the register is absent.
int SimulatedCameraHead::CurrentModeLocked() const {
  const auto found = registers_.find(kHeadCommandBase + kVideoMode);
  return found == registers_.end() ? 0 : static_cast<int>(found->second >> 29);
}

// Offsets 0x400..0x7FF are served from the ROM map, anything else from registers_. An unknown
// offset reads as 0 and is not inserted.
bool SimulatedCameraHead::ReadQuadletLocked(uint32_t offset, uint32_t* value) {
  if (offset >= 0x400 && offset < 0x800) {
    const auto found = rom_.find(offset);
    *value = found == rom_.end() ? 0 : found->second;
    return true;
  }
  const auto found = registers_.find(offset);
  *value = found == registers_.end() ? 0 : found->second;
  const uint32_t modeOffset = offset - kHeadFormat7Base;
  // While handshakeLeft_ > 0, each read of a value-setting register with the setting bit set
  // counts down. The read that reaches zero clears the stored bit but still returns it set,
  // because *value was copied first. With 2 handshake reads, reads one and two show the bit and
  // read three does not.
  if (offset >= kHeadFormat7Base && modeOffset % kHeadFormat7Stride == kF7ValueSetting && (*value & kSettingBit) != 0 &&
      handshakeLeft_ > 0 && --handshakeLeft_ == 0) {
    registers_[offset] &= ~kSettingBit;
  }
  // Each read of the white balance register while bit 26 is set counts down onePushLeft_. At zero,
  // bit 26 is cleared and the low 24 bits take the configured result; the caller sees the result
  // on the following read. With 0 reads the first read completes it, and onePushNever_ keeps the
  // bit set forever.
  if (offset == kHeadCommandBase + kWhiteBalance && (*value & (1u << 26)) != 0 && !onePushNever_) {
    if (onePushLeft_ > 0) --onePushLeft_;
    if (onePushLeft_ == 0) {
      registers_[offset] = (registers_[offset] & ~((1u << 26) | 0xFFFFFFu)) | (onePushBlue_ << 12) | onePushRed_;
    }
  }
  return true;
}

// Every write is counted per offset, including writes to the ROM and writes that are dropped.
void SimulatedCameraHead::WriteQuadletLocked(uint32_t offset, uint32_t value) {
  ++writesOf_[offset];
  if (offset >= 0x400 && offset < 0x800) return;  // the ROM is read only
  // Command feature value registers 0x800..0x8FF always keep their presence bit, whatever is
  // written.
  if (offset >= kHeadCommandBase + 0x800 && offset < kHeadCommandBase + 0x900) value |= kPresence;
  // Advanced value registers with an inquiry (AE mode, the ZQ36 areas) keep their presence bit.
  if (offset >= kHeadAdvancedBase + 0x800 && offset < kHeadAdvancedBase + 0x900 &&
      (registers_[offset - 0x300] & kPresence) != 0) {
    value |= kPresence;
  }
  // The window spans 8 mode blocks, but writes into blocks at or beyond ModeCount are dropped.
  if (offset >= kHeadFormat7Base && offset < kHeadFormat7Base + 8 * kHeadFormat7Stride) {
    const int mode = static_cast<int>((offset - kHeadFormat7Base) / kHeadFormat7Stride);
    const uint32_t within = (offset - kHeadFormat7Base) % kHeadFormat7Stride;
    if (mode >= ModeCount()) return;
    // Writes without the setting bit are discarded. With it, geometry is recomputed and the
    // register reports error bits 23 and 22. It reports the setting bit only if handshake reads
    // are configured, and that count arms the countdown.
    if (within == kF7ValueSetting) {
      if ((value & kSettingBit) != 0) {
        RecomputeGeometryLocked(mode);
        registers_[offset] =
            kPresence | (error1_ ? 1u << 23 : 0) | (error2_ ? 1u << 22 : 0) | (handshakeReads_ > 0 ? kSettingBit : 0);
        handshakeLeft_ = handshakeReads_;
      }
      return;
    }
    // These fields are silently kept; kF7TotalHigh is not among them, so writes to it are stored.
    if (within == kF7MaxSize || within == kF7PixelNumber || within == kF7TotalLow || within == kF7PacketsPerFrame ||
        within == kF7PacketParameters) {
      return;  // read only
    }
  }
  // Writing bit 26 arms a one-push countdown with the configured read count.
  if (offset == kHeadCommandBase + kWhiteBalance && (value & (1u << 26)) != 0) onePushLeft_ = onePushReads_;
  registers_[offset] = value;
}

namespace {
// The isochronous resource manager's registers of the CSR core: a head that becomes the manager
// after a bus reset keeps them in its node's plain CSR memory.
bool IsResourceManagerRegister(uint64_t address) {
  // An inclusive range, so both end registers count.
  return address >= kBandwidthAvailableAddress && address <= kChannelsAvailableLoAddress;
}
}  // namespace

// Memory tells the caller to treat the request as plain memory. Checks run in a fixed order:
// silent, then busy, then timeout, each consuming one request. Next the per-quadlet failing check
// comes before the stalled check. reads_ counts requests, not quadlets, and quadlets go out
// big-endian.
NodeResponder::Answer SimulatedCameraHead::Read(uint64_t address, uint8_t* data, uint32_t length) {
  std::lock_guard lock(mutex_);
  if (address < kCsrSpaceBase || length == 0 || length % 4 != 0 || IsResourceManagerRegister(address)) {
    return Answer::Memory;
  }
  const uint32_t offset = static_cast<uint32_t>(address - kCsrSpaceBase);
  if (silent_) return Answer::Silent;
  if (busy_ > 0) return --busy_, Answer::Busy;
  if (timeouts_ > 0) return --timeouts_, Answer::Timeout;
  for (uint32_t q = 0; q < length; q += 4) {
    if (failing_.count(offset + q) != 0) return Answer::Busy;
    if (stalled_.count(offset + q) != 0) return Answer::Silent;
  }
  ++reads_;
  for (uint32_t q = 0; q < length; q += 4) {
    uint32_t value = 0;
    ReadQuadletLocked(offset + q, &value);
    for (int i = 0; i < 4; ++i) data[q + static_cast<uint32_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
  return Answer::Data;
}

// Same order as Read, but stalled registers do not affect writes. A failing quadlet rejects the
// whole request before any quadlet is written.
NodeResponder::Answer SimulatedCameraHead::Write(uint64_t address, const uint8_t* data, uint32_t length) {
  std::lock_guard lock(mutex_);
  if (address < kCsrSpaceBase || data == nullptr || length == 0 || length % 4 != 0 ||
      IsResourceManagerRegister(address)) {
    return Answer::Memory;
  }
  const uint32_t offset = static_cast<uint32_t>(address - kCsrSpaceBase);
  if (silent_) return Answer::Silent;
  if (busy_ > 0) return --busy_, Answer::Busy;
  if (timeouts_ > 0) return --timeouts_, Answer::Timeout;
  for (uint32_t q = 0; q < length; q += 4) {
    if (failing_.count(offset + q) != 0) return Answer::Busy;
  }
  ++writes_;
  for (uint32_t q = 0; q < length; q += 4) {
    const uint32_t value =
        (uint32_t{data[q]} << 24) | (uint32_t{data[q + 1]} << 16) | (uint32_t{data[q + 2]} << 8) | data[q + 3];
    WriteQuadletLocked(offset + q, value);
  }
  return Answer::Data;
}

int SimulatedCameraHead::TalkingChannel() const {
  std::lock_guard lock(mutex_);
  const auto enable = registers_.find(kHeadCommandBase + kIsoEnable);
  if (enable == registers_.end() || (enable->second & kPresence) == 0) return -1;
  const uint32_t iso = registers_.at(kHeadCommandBase + kIsoChannel);
  return (iso & (1u << 15)) != 0 ? static_cast<int>((iso >> 8) & 0x3F) : static_cast<int>(iso >> 28);
}

// Fills payload with the current mode's region, converting output coordinates to sensor
// coordinates through scale. Coding 4 writes 3 bytes per pixel as Y, U, V. Any other coding writes
// 4 bytes per pixel pair as U, Y, V, Y, the second Y taken one sensor step to the right. Output
// stops at the first unit that would overrun bytes.
void SimulatedCameraHead::Talk(uint8_t* payload, uint32_t bytes, uint64_t sequence) {
  std::lock_guard lock(mutex_);
  const int mode = CurrentModeLocked();
  // An out-of-range mode leaves payload untouched.
  if (mode >= ModeCount()) return;
  const ModeGeometry& g = options_.model == HeadModel::ZQ31 ? kZq31Modes[mode] : kZq36Modes[mode];
  const uint32_t base = kHeadFormat7Base + static_cast<uint32_t>(mode) * kHeadFormat7Stride;
  const uint32_t size = registers_[base + kF7Size];
  const uint32_t position = registers_[base + kF7Position];
  const uint32_t width = size >> 16, height = size & 0xFFFF;
  const uint32_t left = position >> 16, top = position & 0xFFFF;
  const bool rgb = (registers_[base + kF7Coding] >> 24) == 4;
  uint64_t at = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t sy = (top + y) * g.scale;
    for (uint32_t x = 0; x < width; x += rgb ? 1 : 2) {
      const uint32_t sx = (left + x) * g.scale;
      const uint32_t step = rgb ? 3 : 4;
      if (at + step > bytes) return;
      if (rgb) {
        payload[at] = HeadPatternY(sx, sy, sequence);
        payload[at + 1] = HeadPatternU(sx, sy, sequence);
        payload[at + 2] = HeadPatternV(sx, sy, sequence);
      } else {
        payload[at] = HeadPatternU(sx, sy, sequence);
        payload[at + 1] = HeadPatternY(sx, sy, sequence);
        payload[at + 2] = HeadPatternV(sx, sy, sequence);
        payload[at + 3] = HeadPatternY(sx + g.scale, sy, sequence);
      }
      at += step;
    }
  }
}

// Follows the same ROM or register routing as ReadQuadletLocked, but without handshake or one-push
// side effects and without counting.
uint32_t SimulatedCameraHead::Register(uint32_t csrOffset) const {
  std::lock_guard lock(mutex_);
  if (csrOffset >= 0x400 && csrOffset < 0x800) {
    const auto found = rom_.find(csrOffset);
    return found == rom_.end() ? 0 : found->second;
  }
  const auto found = registers_.find(csrOffset);
  return found == registers_.end() ? 0 : found->second;
}

// Bypasses every write rule: presence bits, read-only fields and geometry recomputation.
void SimulatedCameraHead::SetRegister(uint32_t csrOffset, uint32_t value) {
  std::lock_guard lock(mutex_);
  registers_[csrOffset] = value;
}

float SimulatedCameraHead::CommandFloat(uint32_t offset) const { return BitsFloat(Command(offset)); }
float SimulatedCameraHead::AdvancedFloat(uint32_t offset) const { return BitsFloat(Advanced(offset)); }

// Restores the registers only; the ROM keeps any edits.
void SimulatedCameraHead::ResetRegisters() {
  std::lock_guard lock(mutex_);
  PowerOnLocked();
}

void SimulatedCameraHead::PokeRom(uint32_t csrOffset, uint32_t value) {
  std::lock_guard lock(mutex_);
  rom_[csrOffset] = value;
}

// Replaces the whole ROM with up to 256 quadlets from 0x400; extra quadlets are ignored.
void SimulatedCameraHead::SetRomImage(const std::vector<uint32_t>& quadlets) {
  std::lock_guard lock(mutex_);
  rom_.clear();
  for (size_t i = 0; i < quadlets.size() && i < 0x100; ++i) rom_[0x400 + 4 * static_cast<uint32_t>(i)] = quadlets[i];
}

// Takes effect at the next value-setting write, which copies it into handshakeLeft_.
void SimulatedCameraHead::SetHandshakeReads(uint32_t reads) {
  std::lock_guard lock(mutex_);
  handshakeReads_ = reads;
}
void SimulatedCameraHead::SetErrorBits(bool flag1, bool flag2) {
  std::lock_guard lock(mutex_);
  error1_ = flag1;
  error2_ = flag2;
}
void SimulatedCameraHead::SetOnePushReads(uint32_t reads) {
  std::lock_guard lock(mutex_);
  onePushReads_ = reads;
}
// Masked to 12 bits so each value fits its field in the white balance register.
void SimulatedCameraHead::SetOnePushResult(uint32_t red, uint32_t blue) {
  std::lock_guard lock(mutex_);
  onePushRed_ = red & 0xFFF;
  onePushBlue_ = blue & 0xFFF;
}
void SimulatedCameraHead::SetNeverFinishOnePush(bool never) {
  std::lock_guard lock(mutex_);
  onePushNever_ = never;
}
void SimulatedCameraHead::SetAeShutter(float seconds) {
  std::lock_guard lock(mutex_);
  registers_[kHeadAdvancedBase + 0x930] = FloatBits(seconds);
}
void SimulatedCameraHead::SetFocusValue(uint32_t value) {
  std::lock_guard lock(mutex_);
  registers_[kHeadAdvancedBase + 0x820] = value;
}
// Each busy answer consumes one read or write request.
void SimulatedCameraHead::SetBusyAnswers(uint32_t count) {
  std::lock_guard lock(mutex_);
  busy_ = count;
}
void SimulatedCameraHead::SetTimeoutAnswers(uint32_t count) {
  std::lock_guard lock(mutex_);
  timeouts_ = count;
}
void SimulatedCameraHead::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}
// Any read or write covering this quadlet is answered Busy.
void SimulatedCameraHead::FailRegister(uint32_t csrOffset, bool fail) {
  std::lock_guard lock(mutex_);
  if (fail) {
    failing_.insert(csrOffset);
  } else {
    failing_.erase(csrOffset);
  }
}
// Only reads covering this quadlet go unanswered; writes ignore it.
void SimulatedCameraHead::StallRegister(uint32_t csrOffset, bool stall) {
  std::lock_guard lock(mutex_);
  if (stall) {
    stalled_.insert(csrOffset);
  } else {
    stalled_.erase(csrOffset);
  }
}
// Counts read requests answered with data, not quadlets.
uint32_t SimulatedCameraHead::ReadCount() const {
  std::lock_guard lock(mutex_);
  return reads_;
}
uint32_t SimulatedCameraHead::WriteCount() const {
  std::lock_guard lock(mutex_);
  return writes_;
}
// Counts every write attempt to that offset, including dropped ones.
uint32_t SimulatedCameraHead::WritesOf(uint32_t csrOffset) const {
  std::lock_guard lock(mutex_);
  const auto found = writesOf_.find(csrOffset);
  return found == writesOf_.end() ? 0 : found->second;
}

}  // namespace zq::fw1394
