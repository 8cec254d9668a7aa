// The read-back check of an update record against what the board holds.
// Threads: the dialog thread.
#include <algorithm>
#include <cstring>
#include <vector>

#include "updaters/NextDlg.h"

namespace zq::updaters::moskel {

namespace {

// Passed as the mode argument of every driver read below.
constexpr int kCallMode = 1;
// Written right after the record's length in the read buffer; a read that writes past the length
// changes them, and the check then answers 0.
constexpr uint8_t kGuard[2] = {0xAA, 0x55};
// Bytes per GetFlsData call: the block below is eight 16-bit words.
constexpr uint32_t kFlashBlock = 16;

enum class ReadCall { None, FwMemory, CpuMemory, Flash };

struct ReadWindow {
  const char* boardKind;
  int32_t target;
  uint32_t address;
  ReadCall call;
};
// FindWindow takes the first row whose board kind appears in the board name and whose target
// matches; a PCIF3 board with target 3, for example, has no row, so its check answers 0.
constexpr ReadWindow kWindows[] = {
    {"ZQ11", 0, 0x390000, ReadCall::FwMemory},  {"ZQ11", 1, 0x80000, ReadCall::FwMemory},
    {"ZQ11", 2, 0x200000, ReadCall::FwMemory},  {"ZQ11", 3, 0, ReadCall::FwMemory},
    {"ZQ12", 0, 0x80000, ReadCall::CpuMemory},  {"ZQ12", 3, 0xE0000, ReadCall::CpuMemory},
    {"ZQ12", 1, 0x80000, ReadCall::FwMemory},   {"ZQ12", 2, 0x200000, ReadCall::FwMemory},
    {"PCIF3", 0, 0x80000, ReadCall::CpuMemory}, {"PCIF3", 1, 0, ReadCall::Flash},
    {"PCIF3", 2, 0x800000, ReadCall::Flash},    {"PCIF3", 4, 0x1000000, ReadCall::Flash},
    {"PCIF3", 5, 0x1800000, ReadCall::Flash},
};

const ReadWindow* FindWindow(const std::string& boardName, int32_t target) {
  for (const ReadWindow& window : kWindows) {
    if (window.target == target && boardName.find(window.boardKind) != std::string::npos) return &window;
  }
  return nullptr;
}

// Flash data comes in whole 16-byte blocks: the last, partial one is read into a scratch block
// so that nothing is written past the data (where the guard bytes sit).
bool ReadFlash(CamDriver& driver, void* camera, uint32_t address, uint8_t* data, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    uint16_t block[kFlashBlock / 2] = {};
    if (driver.GetFlsData(camera, kCallMode, address + done, block) == 0) return false;
    // For a length of 40 the passes take 16, 16 and 8 bytes, reading at address, address + 16 and
    // address + 32.
    const uint32_t take = std::min(kFlashBlock, length - done);
    std::memcpy(data + done, block, take);
    done += take;
  }
  return true;
}

}  // namespace

int CheckReadBack(CamDriver& driver, void* camera, const std::string& boardName, const tagCAM_EST_UPDATE_DATA& record) {
  const ReadWindow* window = FindWindow(boardName, record.target);
  if (window == nullptr || record.data == nullptr || camera == nullptr) return 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(record.length) + sizeof(kGuard));
  std::memcpy(buffer.data() + record.length, kGuard, sizeof(kGuard));
  bool read = false;
  switch (window->call) {
    case ReadCall::FwMemory:
      read = driver.GetFWMemoryDataEx(camera, kCallMode, window->address, record.length, buffer.data()) != 0;
      break;
    case ReadCall::CpuMemory:
      read = driver.GetFWCPUMemoryDataEx(camera, kCallMode, window->address, record.length, buffer.data()) != 0;
      break;
    case ReadCall::Flash:
      read = ReadFlash(driver, camera, window->address, buffer.data(), record.length);
      break;
    case ReadCall::None:
      break;
  }
  if (!read || std::memcmp(buffer.data() + record.length, kGuard, sizeof(kGuard)) != 0) return 0;
  return std::memcmp(buffer.data(), record.data, record.length) == 0 ? 1 : 0;
}

}  // namespace zq::updaters::moskel
