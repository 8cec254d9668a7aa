// CCameraBoardZQSimulator: head parameters, the camera error and instructions.
#include <cstring>
#include <mutex>
#include <new>

#include "PixelDefectJig.h"
#include "SimulatorLock.h"
#include "SimulatorTables.h"
#include "board/CameraBoardZQSimulator.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"

using zq::board::simulator::BoardLock;
namespace sim = zq::board::simulator;

namespace {

// Passed to WaitHighResolutionTime by InstructCamera, after an instruction has been applied and
// before the wait for the head's done notification starts.
constexpr uint32_t kInstructionPauseUs = 500;
// The limit given to WaitForNotificationDone; whatever that wait returns becomes InstructCamera's
// result.
constexpr uint32_t kNotificationDoneLimitUs = 10000;

// The rows that may be written / read through the parameter table.
const tagE_PRMID_CODES* WritableRow(tagE_PRMID id) {
  // A row counts as writable only when it has both a write code and a write instruction. A missing
  // row, or either one equal to kNoWireCode, makes the setters answer VREL_INVALID_ARG.
  const tagE_PRMID_CODES* row = ParameterCodes(id);
  if (row == nullptr || row->writeCode == kNoWireCode || row->writeInstruction == kNoWireCode) return nullptr;
  return row;
}

const tagE_PRMID_CODES* ReadableRow(tagE_PRMID id) {
  // Mirrors WritableRow for the read code and read instruction used by GetCameraParam.
  const tagE_PRMID_CODES* row = ParameterCodes(id);
  if (row == nullptr || row->readCode == kNoWireCode || row->readInstruction == kNoWireCode) return nullptr;
  return row;
}

// A negative count is rejected. A zero count is accepted even with null words, so an empty write
// needs no buffer. For example, 4 bytes with null words is bad, and 0 bytes with null words is
// not.
bool BadWrite(const uint16_t* words, int32_t bytes) { return bytes < 0 || (bytes > 0 && words == nullptr); }

bool BadRead(const uint16_t* words, const int32_t* bytes) {
  // The count pointer itself must be present because callers dereference it. A zero count allows a
  // null buffer.
  return bytes == nullptr || *bytes < 0 || (*bytes > 0 && words == nullptr);
}

// Writes of the live and still image settings wait for a live frame being built.
bool IsImageSizeWriteCode(uint16_t writeCode) {
  // These are the five write codes, before StoreParameter subtracts 0x1000, for which the store is
  // made while g_csImage is held.
  return (writeCode >= 0x1600 && writeCode <= 0x1602) || writeCode == 0x1700 || writeCode == 0x1701;
}

// A tick count for an update timer (0 means the timer is off).
uint32_t TimerTick() {
  // A real reading of 0 is turned into 1, so a started timer never looks like it is off.
  const uint32_t tick = zq::platform::GetTickCount();
  return tick != 0 ? tick : 1;
}

}  // namespace

// --- Writes ---

uint16_t CCameraBoardZQSimulator::StoreParameter(uint16_t writeCode, const uint16_t* words, int32_t bytes) {
  // Codes above kStatusWriteCode lose 0x1000 to form the map key, and every other code maps to key
  // 0. For example, if 0x1701 is above kStatusWriteCode it is stored under 0x0701. The key is
  // returned so AfterStore can react to it.
  const uint16_t key = writeCode > sim::kStatusWriteCode ? static_cast<uint16_t>(writeCode - 0x1000) : 0;
  // Both branches store the same bytes. The only difference is that image-size writes take
  // g_csImage, so they cannot interleave with a live frame being built under that lock.
  if (IsImageSizeWriteCode(writeCode)) {
    std::lock_guard image(g_csImage);
    g_clPCIRegister.Store(key, words, static_cast<size_t>(bytes));
  } else {
    g_clPCIRegister.Store(key, words, static_cast<size_t>(bytes));
  }
  return key;
}

tagVRELRESULT CCameraBoardZQSimulator::WriteStatusWord(uint16_t value) {
  // The head answers on the message thread; the written word itself is not kept.
  if (value == 10) {
    PostToMessageThread(sim::kMsgHeadInitialise);
  } else if ((value & 0x0100) != 0) {
    g_bUpdateMode.store(1);
    PostToMessageThread(sim::kMsgEnterUpdateMode);
  } else if (g_bUpdateMode.exchange(0) == 1) {
    PostToMessageThread(sim::kMsgLeaveUpdateMode);
    // The same order as E_INSID_UPDATE_END: the Cif3 exit runs first, then FWorFPGAExit.
    if (m_bCif3Extension) Cif3LeaveUpdateMode();
    FWorFPGAExit();
  }
  return VREL_OK;
}

// Runs only after the three-argument SetCameraParam has stored the bytes, so the reads below see
// the new value. Keys not listed here are only stored.
void CCameraBoardZQSimulator::AfterStore(uint16_t key) {
  switch (key) {
    case sim::kTestSettingCode: {
      // The test word is taken little-endian from bytes 0 and 1. A value of 0 clears link status
      // bytes 1 and 2, turns link notifications back on and resets the test path. Values 1 to 4
      // select a path. Values 5 to 7 post kMsgLinkTestBase plus the value, so 6 posts base+6, with
      // the word at byte 2. A value of 256 turns link notifications off. Any other value changes
      // nothing.
      const uint16_t test = g_clPCIRegister.Word(key, 0);
      if (test == 0) {
        g_clPCIRegister.SetByte(sim::kLinkStatusCode, 1, 0);
        g_clPCIRegister.SetByte(sim::kLinkStatusCode, 2, 0);
        m_bLnkNotifyOff.store(0);
        m_nTestPath.store(0);
      } else if (test >= 1 && test <= 4) {
        m_nTestPath.store(test);
      } else if (test >= 5 && test <= 7) {
        PostToEchoBackThread(sim::kMsgLinkTestBase + test, 1, g_clPCIRegister.Word(key, 2));
      } else if (test == 256) {
        m_bLnkNotifyOff.store(1);
      }
      break;
    }
    case sim::kFlashHighCode:
      // Only the upper half is replaced. For example, a word of 0x0012 with the address at
      // 0x0000ABCD gives 0x0012ABCD.
      m_dwFlashAddress.store((m_dwFlashAddress.load() & 0xFFFFu) | static_cast<uint32_t>(g_clPCIRegister.Word(key, 0))
                                                                       << 16);
      m_nTestPath.store(g_clPCIRegister.Word(key, 2));
      break;
    case sim::kFlashLowCode:
      // Keeps the upper half. For example, 0x0012ABCD with a word of 0x3456 gives 0x00123456.
      m_dwFlashAddress.store((m_dwFlashAddress.load() & 0xFFFF0000u) | g_clPCIRegister.Word(key, 0));
      break;
    case sim::kCpuRomAddressCode:
      // Kept to 20 bits, so a stored 0x12345678 becomes 0x45678.
      m_dwCPURomAddress.store(g_clPCIRegister.Dword(key, 0) & 0xFFFFFu);
      break;
    default:
      break;
  }
}

// Operation 45.
tagVRELRESULT CCameraBoardZQSimulator::SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) {
  BoardLock lock(m_hBoardMutex.get());
  // If the board mutex is not obtained, nothing is validated or stored.
  if (!lock.Owned()) return VREL_IO_ERROR;
  LogLine("SetCameraParameter(%p, %ld, %ld)", static_cast<void*>(this), static_cast<long>(id),
          static_cast<long>(bytes));
  const tagE_PRMID_CODES* row = WritableRow(id);
  // The row is checked before the buffer, so an unknown id reports VREL_INVALID_ARG even when the
  // buffer is also bad.
  if (row == nullptr || BadWrite(words, bytes)) return VREL_INVALID_ARG;
  // LUT ids go to CopyLUT and bypass both the register map and AfterStore.
  if (IsLutParameter(id)) {
    CopyLUT(id, words, bytes);
    return VREL_OK;
  }
  // These three write codes act directly and are never stored in the register map.
  switch (row->writeCode) {
    case sim::kStatusWriteCode:
      // At least one whole word is needed, so a 1-byte write is rejected.
      if (bytes < 2) return VREL_INVALID_ARG;
      return WriteStatusWord(words[0]);
    case sim::kRefusedWriteCode:
      // Without Cif3 still shots, or without a whole word, the answer is VREL_NOT_SUPPORTED rather
      // than VREL_INVALID_ARG.
      if (!Cif3StillShots() || bytes < 2) return VREL_NOT_SUPPORTED;
      m_cif3ShiftPattern.store(words[0]);  // the shift pattern of the next cycle
      return VREL_OK;
    case sim::kShutterReleaseWriteCode:
      // The payload is ignored; the message thread produces the head's answer.
      PostToMessageThread(sim::kMsgShutterRelease);
      return VREL_OK;
    default:
      break;
  }
  // Store allocates before it locks, so bad_alloc leaves the map unchanged and AfterStore does not
  // run.
  try {
    AfterStore(StoreParameter(row->writeCode, words, bytes));
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
  return VREL_OK;
}

// Operation 43: the entry becomes the written bytes (the index does not move them); indexes of the
// pixel-defect list also go to the jig file.
tagVRELRESULT CCameraBoardZQSimulator::SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t index) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  LogLine("SetCameraParameter(%p, %ld, %ld, 0x%04X)", static_cast<void*>(this), static_cast<long>(id),
          static_cast<long>(bytes), static_cast<unsigned>(index));
  const tagE_PRMID_CODES* row = WritableRow(id);
  // Unlike the three-argument form, this form rejects LUT ids instead of copying them.
  if (row == nullptr || IsLutParameter(id) || BadWrite(words, bytes)) return VREL_INVALID_ARG;
  try {
    // With the Cif3 extension and an index outside the pixel-defect list, the words go to byte
    // offset index*2. For example, index 3 with 4 bytes grows the entry to at least 10 bytes and
    // fills bytes 6 to 9. Later bytes stay as they were, no jig write happens, and the key is
    // formed as in StoreParameter.
    if (m_bCif3Extension && !IsPixelDefectIndex(index)) {
      // The words land at the index; the entry grows with zeros.
      const uint16_t key = row->writeCode > sim::kStatusWriteCode ? static_cast<uint16_t>(row->writeCode - 0x1000) : 0;
      const size_t first = static_cast<size_t>(index) * 2;
      // The resize and the copy both run inside Update while the map mutex is held, so readers
      // never see the grown entry before it is filled.
      g_clPCIRegister.Update(key, [&](CSimulatorRegisterMap::Bytes& entry) {
        if (entry.size() < first + static_cast<size_t>(bytes)) entry.resize(first + static_cast<size_t>(bytes), 0);
        if (bytes > 0) std::memcpy(entry.data() + first, words, static_cast<size_t>(bytes));
      });
      return VREL_OK;
    }
    // Here the index does not position anything: the whole entry is replaced, and AfterStore is
    // not run. The jig receives bytes/2 words, so a 7-byte write passes 3 words.
    StoreParameter(row->writeCode, words, bytes);
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
  // A jig file that cannot be written is left as it was; the head's write itself succeeded.
  sim::WritePixelDefects(CurrentBoardKind(), index, words, static_cast<size_t>(bytes) / 2);
  return VREL_OK;
}

// Operations 42 and 44: raw codes are not simulated.
tagVRELRESULT CCameraBoardZQSimulator::SetCameraParam(uint32_t code, uint16_t*, int32_t bytes, uint16_t) {
  // Even though nothing is stored, the board mutex is still taken and the call logged, so a held
  // mutex still yields VREL_IO_ERROR.
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  LogLine("SetCameraParameter(%p, %ld, %ld)", static_cast<void*>(this), static_cast<long>(code),
          static_cast<long>(bytes));
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::SetCameraParam(uint32_t code, uint16_t* words, int32_t bytes) {
  // Forwards with index 0 to the four-argument raw form.
  return SetCameraParam(code, words, bytes, 0);
}

// --- Reads ---

// Operations 46 and 48: raw codes are not simulated; nothing is read or written.
tagVRELRESULT CCameraBoardZQSimulator::GetCameraParam(uint32_t, uint16_t*, int32_t*, uint16_t) { return VREL_OK; }
tagVRELRESULT CCameraBoardZQSimulator::GetCameraParam(uint32_t, uint16_t*, int32_t*) { return VREL_OK; }

// Operation 47: only the pixel-defect list (indexes 0x2000 and 8200) is read, from the jig file.
tagVRELRESULT CCameraBoardZQSimulator::GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t index) {
  // Unlike the other readers, this one takes no board lock and logs nothing.
  if (BadRead(words, bytes)) return VREL_INVALID_ARG;
  // Cif3 indexes outside the pixel-defect list are answered by Cif3IndexedRead. Every other index
  // reaches the jig read.
  if (m_bCif3Extension && !IsPixelDefectIndex(index)) return Cif3IndexedRead(id, words, bytes, index);
  // The requested byte count is passed unchanged. No result of ReadPixelDefects is checked, so
  // VREL_OK follows.
  sim::ReadPixelDefects(CurrentBoardKind(), index, words, *bytes);
  return VREL_OK;
}

// Operation 49.
tagVRELRESULT CCameraBoardZQSimulator::GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  // The log runs before BadRead, so it guards against a null count itself.
  LogLine("GetCameraParameter(%p, %ld, %ld)", static_cast<void*>(this), static_cast<long>(id),
          static_cast<long>(bytes != nullptr ? *bytes : 0));
  const tagE_PRMID_CODES* row = ReadableRow(id);
  if (row == nullptr || BadRead(words, bytes)) return VREL_INVALID_ARG;
  if (IsLutParameter(id)) {
    // A request larger than the table is clamped, and the clamp is written back to the caller. For
    // example, kLutTableBytes+10 becomes kLutTableBytes.
    if (*bytes > static_cast<int32_t>(kLutTableBytes)) *bytes = static_cast<int32_t>(kLutTableBytes);
    // m_lutMutex is held across both the pointer fetch and the copy.
    zq::platform::MutexLock lut(m_lutMutex);
    const uint8_t* table = m_pLutRaw[id - E_PRMID_LUT_FIRST].get();
    // A LUT that has not been loaded yet reports VREL_NOT_READY instead of copying.
    if (table == nullptr) return VREL_NOT_READY;
    // Only whole words are copied. A count of 7 copies 6 bytes, and *bytes stays 7.
    std::memcpy(words, table, static_cast<size_t>(*bytes / 2) * 2);
    return VREL_OK;
  }
  // The update read windows answer one word, whatever the count asked for.
  if (m_bCif3Extension && *bytes >= 2 && Cif3ReadBack(row->readCode, words, *bytes)) return VREL_OK;
  // The flash and CPU ROM read codes are served by their readers rather than the map. They need at
  // least one whole word and leave *bytes unchanged.
  if (row->readCode == sim::kFlashLowCode || row->readCode == sim::kCpuRomReadCode) {
    if (*bytes < 2) return VREL_INVALID_ARG;
    if (row->readCode == sim::kFlashLowCode) {
      ReadFlashRom(words);
    } else {
      ReadCPURom(words);
    }
    return VREL_OK;
  }
  try {
    // ReadExtending pads the entry with zeros up to the requested size. A code never stored
    // therefore reads as zeros and is created in the map.
    g_clPCIRegister.ReadExtending(row->readCode, words, static_cast<size_t>(*bytes));
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::GetCameraError(int32_t* error) {
  if (error == nullptr) return VREL_INVALID_ARG;
  {
    BoardLock lock(m_hBoardMutex.get());
    if (lock.Owned()) {
      uint16_t word = 0;
      int32_t bytes = 2;
      // *error is written only when the read succeeds; otherwise the caller's value stays.
      if (GetCameraParam(E_PRMID_CAMERA_ERROR_OR_INIT_MODE, &word, &bytes) == VREL_OK) *error = word;
      uint16_t zero = 0;
      // The clear's result is returned, not the read's.
      return SetCameraParam(E_PRMID_CAMERA_ERROR_OR_INIT_MODE, &zero, 2);
    }
  }
  // The error word is cleared even when the mutex was not obtained (the write then reports).
  uint16_t zero = 0;
  return SetCameraParam(E_PRMID_CAMERA_ERROR_OR_INIT_MODE, &zero, 2);
}

// --- Instructions ---

tagVRELRESULT CCameraBoardZQSimulator::ApplyInstruction(tagE_INSID id) {
  // When the Cif3 handler claims the id, nothing below runs, not even the message post.
  if (m_bCif3Extension && ApplyCif3Instruction(id)) return VREL_OK;
  switch (id) {
    // Live start sets mode 0, clears the frame marker, restarts frame numbering at 1 and counts
    // one more start.
    case E_INSID_LV_START:
      m_nCaptureMode.store(0);
      g_dwFrameMarker.store(0);
      m_bStopCapture.store(0);
      m_nLiveFrameNumber.store(1);
      m_lStartCount.fetch_add(1);
      break;
    case E_INSID_SIA_SINGLE_CAPTURE:
      StartSingleStill();
      break;
    case E_INSID_SIA_SINGLE_END:
    case E_INSID_SIA_TRANSFER_ABORT:
    // All three ids stop the capture and mark the part transfer done. They also reset the start
    // count to 0 rather than decrementing it.
    case E_INSID_SIA_SHIFT_END:  // stop
      m_bStopCapture.store(1);
      m_bPartTransferDone.store(1);
      m_lStartCount.store(0);
      break;
    case E_INSID_SIA_SINGLE_TRANSFER:
    // The three still starts differ only in the gate and trigger flags. StartSingleStill clears
    // both. These transfers open the gate and leave the trigger as it is.
    // E_INSID_SIA_SHIFT_CAPTURE closes the gate and sets the trigger.
    case E_INSID_SIA_SHIFT_TRANSFER:  // still start with the shot gate open
      m_nCaptureMode.store(1);
      g_bShotGate.store(1);
      m_bStopCapture.store(0);
      m_lStartCount.fetch_add(1);
      break;
    case E_INSID_SIA_TRANSFER_READ:
    case E_INSID_SIA_SHIFT_PART_TAKEN:
    case E_INSID_SIA_SHIFT_LAST_PART_TAKEN: {  // part taken
      m_bPartTransferDone.store(1);
      zq::platform::MutexLock trigger(m_randomTriggerMutex);
      // The rearm event is set only when both the thread and the event exist. Both are checked
      // while m_randomTriggerMutex is held.
      if (m_hRandomTriggerThread && m_hRandomTriggerRearmEvent) m_hRandomTriggerRearmEvent->Set();
      break;
    }
    case E_INSID_UPDATE_PREPARE:
      // TimerTick never returns 0, so storing it always marks the timer as running.
      m_dwPrepareTime.store(TimerTick());
      if (m_bCif3Extension) {
        Cif3Prepare();
      } else {
        FWorFPGAInit();
      }
      break;
    case E_INSID_UPDATE_WRITE_PACKET:
      m_dwWrittenTime.store(TimerTick());
      if (m_bCif3Extension) {
        Cif3WritePacket();
      } else {
        FWorFPGAWrite(0);
      }
      break;
    case E_INSID_UPDATE_RESEND_PACKET:
      // Resend has no Cif3 branch. It differs from a normal write only in the argument 1 passed to
      // FWorFPGAWrite.
      m_dwResentTime.store(TimerTick());
      FWorFPGAWrite(1);
      break;
    case E_INSID_UPDATE_START:
      // Only the flag is set here; kMsgUpdateStart is posted after the switch through
      // MessageOfInstruction.
      g_bUpdateMode.store(1);
      break;
    case E_INSID_UPDATE_END:
      g_bUpdateMode.store(0);
      if (m_bCif3Extension) Cif3LeaveUpdateMode();
      FWorFPGAExit();
      break;
    case E_INSID_SIA_SHIFT_CAPTURE:  // trigger still
      m_nCaptureMode.store(1);
      m_bTriggerCapture.store(1);
      m_bStopCapture.store(0);
      g_bShotGate.store(0);
      m_lStartCount.fetch_add(1);
      break;
    case E_INSID_RANDOM_OR_SW_TRIGGER_START:
      // Returns straight away, so no message is posted for this id.
      return StartRandomTriggerThread();
    case E_INSID_RANDOM_OR_SW_TRIGGER_STOP:
      StopRandomTriggerThread();
      break;
    default:
      break;
  }
  // Ids listed in kInstructionMessages post their message after their switch case. For example,
  // E_INSID_POWER_ON posts kMsgPowerOn. A result of 0 means there is no message.
  if (const uint32_t message = sim::MessageOfInstruction(id); message != 0) PostToMessageThread(message);
  return VREL_OK;
}

// Opens a single still with the shot gate closed and the trigger flag cleared.
void CCameraBoardZQSimulator::StartSingleStill() {
  m_nCaptureMode.store(1);
  m_bStopCapture.store(0);
  g_bShotGate.store(0);
  m_bTriggerCapture.store(0);
  m_lStartCount.fetch_add(1);
}

tagVRELRESULT CCameraBoardZQSimulator::InstructCamera(tagE_INSID id) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  LogLine("InstructCamera(%p, %d)", static_cast<void*>(this), static_cast<int>(id));
  // Ids outside the instruction range, or without a wire code, are rejected before any state
  // changes.
  if (id < E_INSID_FIRST_INSTRUCTION || id > E_INSID_LAST || InstructionCode(id) == kNoWireCode) {
    return VREL_INVALID_ARG;
  }
  // Cleared before the instruction is applied, so the wait below only counts a done status set
  // after this point.
  ResetNotificationDoneStatus();
  const tagVRELRESULT applied = ApplyInstruction(id);
  // A failed instruction returns without the pause or the wait.
  if (applied != VREL_OK) return applied;
  WaitHighResolutionTime(kInstructionPauseUs);
  return WaitForNotificationDone(kNotificationDoneLimitUs);
}
