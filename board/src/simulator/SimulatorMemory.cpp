// CCameraBoardZQSimulator: the board memory image, the firmware-update memory with its handshake
// and timers, and the LUT tables.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <string>

#include "SimulatorRegisters.h"
#include "board/CameraBoardZQSimulator.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/Path.h"

namespace sim = zq::board::simulator;
using sim::Reg;
using zq::board::simulator::Reg;

namespace {

constexpr size_t kIniTextBytes = 260;
constexpr uint32_t kPrepareAnswerMs = 1000;
constexpr uint32_t kWrittenAnswerMs = 20;
constexpr uint32_t kResentAnswerMs = 30;

// Update states (id 121).
enum UpdateState : uint8_t {
  kStateIdle = 0,
  kStateErasing = 1,
  kStateErased = 2,
  kStateWriting = 3,
  kStateWritten = 4,
  kStateEraseError = 5,
  kStateWriteError = 6,
};

// The key `ROM Status` by the beginning of its value (any case); -1 leaves the simulation alone.
struct RomStatus {
  const char* prefix;
  int32_t state;
};
constexpr RomStatus kRomStatusTable[] = {
    {"Auto", -1},
    {"Idle", kStateIdle},
    {"Erasing", kStateErasing},
    {"Erased", kStateErased},
    {"Writing", kStateWriting},
    {"Written", kStateWritten},
    {"Erase Error", kStateEraseError},
    {"Write Error", kStateWriteError},
};

// The read windows: an address range and the area (and its offset) it shows.
struct ReadWindow {
  uint32_t first;
  uint32_t last;
  int area;
};
constexpr ReadWindow kFlashWindows[] = {
    {0x000000, 0x01FFFF, 0}, {0x080000, 0x1FFFFF, 2}, {0x200000, 0x37FFFF, 3}, {0x390000, 0x3BFFFF, 1}};
constexpr ReadWindow kCpuRomWindows[] = {{0x0E0000, 0x0FF6FF, 0}, {0x080000, 0x0DFFFF, 1}};

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
      return false;
    }
  }
  return true;
}

// A timer that has run longer than limit is cleared (once, whichever thread sees it first).
bool TimerExpired(std::atomic<uint32_t>& started, uint32_t now, uint32_t limit) {
  uint32_t start = started.load();
  if (start == 0 || now - start <= limit) return false;
  return started.compare_exchange_strong(start, 0);
}

}  // namespace

namespace zq::board::simulator {

// Writes a whole file through a temporary file and a rename: either the new file is complete or
// the old one (or none) is left.
bool WriteWholeFile(const char* windowsPath, const uint8_t* data, size_t bytes) {
  const std::string path = zq::platform::ToNativePath(windowsPath);
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    out.close();
    if (out.fail()) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace zq::board::simulator

using zq::board::simulator::WriteWholeFile;

// --- Board memory image ---

bool CCameraBoardZQSimulator::LoadPCIMemory(uint8_t* image) {
  if (image == nullptr) return false;
  std::ifstream in(zq::platform::ToNativePath(kPCIMemoryFile), std::ios::binary);
  if (!in) return false;
  // Read aside first: a short (truncated) file leaves the image as it was.
  std::unique_ptr<uint8_t[]> loaded(new (std::nothrow) uint8_t[kBoardMemoryBytes]);
  if (!loaded) return false;
  in.read(reinterpret_cast<char*>(loaded.get()), kBoardMemoryBytes);
  if (in.gcount() != static_cast<std::streamsize>(kBoardMemoryBytes)) return false;
  std::memcpy(image, loaded.get(), kBoardMemoryBytes);
  return true;
}

bool CCameraBoardZQSimulator::StorePCIMemory(const uint8_t* image) {
  if (image == nullptr) return false;
  return WriteWholeFile(kPCIMemoryFile, image, kBoardMemoryBytes);
}

// --- Firmware-update memory ---

void CCameraBoardZQSimulator::SetUpdateState(uint8_t state) {
  g_clPCIRegister.SetByte(Reg(E_PRMID_UPDATE_STATE), 0, state);
}

void CCameraBoardZQSimulator::FWorFPGAInit() {
  SetUpdateState(kStateErasing);
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kUpdateImageBytes]());
  std::unique_ptr<uint8_t[]> areas[4];
  bool ok = static_cast<bool>(image);
  for (int i = 0; i < 4 && ok; ++i) {
    areas[i].reset(new (std::nothrow) uint8_t[kUpdateAreaBytes[i]]);
    ok = static_cast<bool>(areas[i]);
    if (ok) std::memset(areas[i].get(), 0xFF, kUpdateAreaBytes[i]);
  }
  if (!ok) {
    SetUpdateState(kStateEraseError);
    return;
  }
  {
    zq::platform::MutexLock lock(m_updateMutex);
    m_pUpdateImage = std::move(image);
    m_dwUpdateOffset = 0;
    for (int i = 0; i < 4; ++i) m_pUpdateArea[i] = std::move(areas[i]);
  }
  m_bPacketRefused.store(0);
  SetUpdateState(kStateErased);
}

void CCameraBoardZQSimulator::FWorFPGAWrite(int resend) {
  SetUpdateState(kStateWriting);
  const uint32_t bytes = g_clPCIRegister.Dword(Reg(E_PRMID_UPDATE_PACKET_SIZE), 0);
  const uint8_t area = g_clPCIRegister.Byte(Reg(E_PRMID_UPDATE_AREA), 0);
  uint32_t sum = 0;
  bool refused = false;
  {
    zq::platform::MutexPairLock lock(m_updateMutex, m_memoryMutex);
    // The packet must come from the board memory after the window and land inside the update
    // image and its area; a resend goes back over bytes already written.
    const uint64_t start = resend != 0 ? static_cast<uint64_t>(m_dwUpdateOffset) - bytes : m_dwUpdateOffset;
    refused = !m_pUpdateImage || !m_pPCIMemory || bytes > kBoardMemoryBytes - kUpdateWindowOffset ||
              (resend != 0 && bytes > m_dwUpdateOffset) || start + bytes > kUpdateImageBytes ||
              (area < 4 && start + bytes > kUpdateAreaBytes[area]);
    if (!refused) {
      const uint8_t* packet = m_pPCIMemory.get() + kUpdateWindowOffset;
      uint8_t* target = area < 4 ? m_pUpdateArea[area].get() : nullptr;
      for (uint32_t i = 0; i < bytes; ++i) {
        m_pUpdateImage[start + i] = packet[i];
        if (target != nullptr) target[start + i] = packet[i];
        sum += packet[i];
      }
      m_dwUpdateOffset = static_cast<uint32_t>(start + bytes);
    }
  }
  if (refused) {
    // Reported as a failed write: state 6 now, callback 10 with the write result.
    m_bPacketRefused.store(1);
    SetUpdateState(kStateWriteError);
    return;
  }
  // The checksum countdown adds its value to the low byte: after a good packet, the next three
  // (or four) checksums are too high by 3, 2, 1 (or 4, 3, 2, 1).
  const int32_t countdown = g_nCheckSumErrorCount.load();
  const uint8_t checksum[4] = {static_cast<uint8_t>((sum & 0xFF) + (static_cast<uint32_t>(countdown) & 0xFF)),
                               static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum >> 16),
                               static_cast<uint8_t>(sum >> 24)};
  g_clPCIRegister.Store(Reg(E_PRMID_UPDATE_CHECKSUM), checksum, sizeof(checksum));
  int32_t next = countdown >= 0 ? countdown - 1 : countdown;
  if (next < 0) {
    GetIniUpdateCheckSumError();  // read, as the head does, but the test path decides
    next = GetTestPathUpdateCheckSumError();
  }
  g_nCheckSumErrorCount.store(next);
  SetUpdateState(kStateWritten);
}

bool CCameraBoardZQSimulator::StoreFWorFPGA() {
  zq::platform::MutexLock lock(m_updateMutex);
  if (!m_pUpdateImage) return false;
  return WriteWholeFile(kFWorFPGAMemoryFile, m_pUpdateImage.get(), kUpdateImageBytes);
}

void CCameraBoardZQSimulator::FWorFPGAExit() {
  StoreFWorFPGA();  // a file that cannot be written is skipped
  zq::platform::MutexLock lock(m_updateMutex);
  m_pUpdateImage.reset();
  m_dwUpdateOffset = 0;
}

void CCameraBoardZQSimulator::ClearUpdateMemory() {
  zq::platform::MutexLock lock(m_updateMutex);
  m_pUpdateImage.reset();
  m_dwUpdateOffset = 0;
  for (auto& area : m_pUpdateArea) area.reset();
  for (auto& area : m_cif3Areas) area.reset();
}

void CCameraBoardZQSimulator::FreeUpdateMemory() { ClearUpdateMemory(); }

void CCameraBoardZQSimulator::ReadFlashRom(uint16_t* word) const {
  if (word == nullptr) return;
  const uint32_t address = m_dwFlashAddress.load();
  zq::platform::MutexLock lock(m_updateMutex);
  if (!m_pUpdateArea[0]) {
    *word = 0;
    return;
  }
  for (const ReadWindow& window : kFlashWindows) {
    if (address >= window.first && address <= window.last) {
      *word = m_pUpdateArea[window.area][address - window.first];
      return;
    }
  }
  *word = static_cast<uint16_t>((*word & 0xFF00) | 0x00FF);
}

void CCameraBoardZQSimulator::ReadCPURom(uint16_t* word) const {
  if (word == nullptr) return;
  const uint32_t address = m_dwCPURomAddress.load();
  zq::platform::MutexLock lock(m_updateMutex);
  if (!m_pUpdateArea[0]) {
    *word = 0;
    return;
  }
  for (const ReadWindow& window : kCpuRomWindows) {
    if (address >= window.first && address <= window.last) {
      *word = m_pUpdateArea[window.area][address - window.first];
      return;
    }
  }
  *word = static_cast<uint16_t>((*word & 0xFF00) | 0x00FF);
}

// --- Update timers and error injection ---

int32_t CCameraBoardZQSimulator::GetTestPathUpdateCheckSumError() const {
  const int32_t path = m_nTestPath.load();
  return path == 1 ? 3 : path == 2 ? 4 : 0;
}

int32_t CCameraBoardZQSimulator::GetTestPathUpdateWriteError() const {
  const int32_t path = m_nTestPath.load();
  return path == 3 ? 3 : path == 4 ? 4 : 0;
}

int32_t CCameraBoardZQSimulator::GetIniUpdateCheckSumError() const {
  const std::string ini = IniPath();
  return static_cast<int32_t>(
      zq::platform::GetPrivateProfileInt(kIniSection, "ROM Update Checksum Error", 0, ini.c_str()));
}

int32_t CCameraBoardZQSimulator::GetIniUpdateWriteError() const {
  const std::string ini = IniPath();
  return static_cast<int32_t>(
      zq::platform::GetPrivateProfileInt(kIniSection, "ROM Update Write Error", 0, ini.c_str()));
}

void CCameraBoardZQSimulator::GetIniROMStatus() {
  const std::string ini = IniPath();
  char text[kIniTextBytes] = {};
  zq::platform::GetPrivateProfileString(kIniSection, "ROM Status", "Auto", text, sizeof(text), ini.c_str());
  int32_t state = kStateIdle;
  for (const RomStatus& status : kRomStatusTable) {
    if (StartsWithNoCase(text, status.prefix)) {
      state = status.state;
      break;
    }
  }
  if (state < 0) return;
  // Held: the register becomes exactly this one byte.
  const uint8_t value = static_cast<uint8_t>(state);
  g_clPCIRegister.Store(Reg(E_PRMID_UPDATE_STATE), &value, 1);
}

void CCameraBoardZQSimulator::UpdateWriteResult(uint16_t code) {
  if (m_bPacketRefused.exchange(0) != 0) {
    SetUpdateState(kStateWriteError);
    Notify(0x0F03);
    return;
  }
  if (m_bCif3Extension) {  // the CIF3 packet's own write took the countdown
    Notify(code);
    return;
  }
  int32_t countdown = g_nWriteErrorCount.load();
  if (countdown != 0) {
    SetUpdateState(kStateWriteError);
    code = 0x0F03;
    countdown -= 1;
    if (countdown < 0) {
      GetIniUpdateWriteError();
      countdown = GetTestPathUpdateWriteError();
    }
  } else {
    GetIniUpdateWriteError();
    countdown = GetTestPathUpdateWriteError();
  }
  g_nWriteErrorCount.store(countdown);
  Notify(code);
}

void CCameraBoardZQSimulator::ROMUpdate() {
  GetIniROMStatus();
  const uint32_t now = zq::platform::GetTickCount();
  if (TimerExpired(m_dwPrepareTime, now, kPrepareAnswerMs)) Notify(0x0F00);
  if (TimerExpired(m_dwWrittenTime, now, kWrittenAnswerMs)) UpdateWriteResult(0x0F01);
  if (TimerExpired(m_dwResentTime, now, kResentAnswerMs)) UpdateWriteResult(0x0F02);
}

// --- LUT tables ---

bool CCameraBoardZQSimulator::AllocateLutTables() {
  zq::platform::MutexLock lock(m_lutMutex);
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    m_pLutRaw[i].reset(new (std::nothrow) uint8_t[kLutTableBytes]());
    m_pLut[i].reset(new (std::nothrow) uint8_t[kDerivedLutBytes]());
    ok = ok && m_pLutRaw[i] && m_pLut[i];
  }
  m_pLutBoosted.reset(new (std::nothrow) uint8_t[kDerivedLutBytes]());
  if (!ok || !m_pLutBoosted) return false;
  // Until the driver writes a table, samples pass unchanged (the boosted table as from an
  // identity table).
  for (uint32_t k = 0; k < kDerivedLutBytes; ++k) {
    for (int i = 0; i < 4; ++i) m_pLut[i][k] = static_cast<uint8_t>(k);
    m_pLutBoosted[k] = static_cast<uint8_t>(static_cast<int>(k * 1.1));
  }
  return true;
}

void CCameraBoardZQSimulator::CopyLUT(tagE_PRMID id, const uint16_t* table, int32_t bytes) {
  if (!IsLutParameter(id) || table == nullptr || bytes <= 0) return;
  const int32_t kind = CurrentBoardKind();
  // ZQ10 keeps 4096 bytes, the other models 8192; never more than the driver wrote.
  const size_t keep = kind == kBoardKindZQ10 ? kLutTableBytes / 2 : kLutTableBytes;
  const size_t copied = static_cast<size_t>(bytes) < keep ? static_cast<size_t>(bytes) : keep;
  // The 8-bit table takes word k * 2^S, shifted right by R.
  const int shift = kind == kBoardKindZQ10 ? 3 : 4;
  const int right = (kind == kBoardKindZQ40 || kind == kBoardKindZQ20Mono) ? 4 : 2;
  const int index = id - E_PRMID_LUT_FIRST;
  zq::platform::MutexLock lock(m_lutMutex);
  uint8_t* raw = m_pLutRaw[index].get();
  uint8_t* derived = m_pLut[index].get();
  if (raw == nullptr || derived == nullptr) return;
  std::memcpy(raw, table, copied);
  for (uint32_t k = 0; k < kDerivedLutBytes; ++k) {
    const size_t word = static_cast<size_t>(k) << shift;
    const uint16_t value = static_cast<uint16_t>(raw[2 * word] | raw[2 * word + 1] << 8);
    derived[k] = static_cast<uint8_t>(value >> right);
  }
  if (index == 1 && m_pLutBoosted) {
    for (uint32_t k = 0; k < kDerivedLutBytes; ++k) {
      m_pLutBoosted[k] = static_cast<uint8_t>(static_cast<int>(derived[k] * 1.1));
    }
  }
}
