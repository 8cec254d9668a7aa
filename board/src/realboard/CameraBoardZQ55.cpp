// CCameraBoardZQ55: the real PCI capture board.
#include "board/CameraBoardZQ55.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/MessageQueue.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/VersionRecord.h"
#include "protocol/HeadNotifications.h"

namespace {

using zq::platform::kDeviceOk;

using zq::boarddriver::kNotificationDone;
using zq::boarddriver::kNotificationWaiting;
using zq::boarddriver::kReadDataReady;
using zq::boarddriver::kSendGood;
using zq::boarddriver::kStateSelectorNotification;
using zq::boarddriver::kStateSelectorSend;
using zq::boarddriver::kStateSelectorWrite;
using zq::boarddriver::kWriteAccepted;
using zq::boarddriver::LutInput;
using zq::boarddriver::ReadWordOutput;
using zq::boarddriver::SelectWordInput;

// The codes of the word read and write instructions, from the head protocol table.
const uint16_t kReadWordInstruction = InstructionCode(E_INSID_READ_PARAM);
const uint16_t kWriteWordInstruction = InstructionCode(E_INSID_WRITE_PARAM);
// How long StopMessageThread waits in Join for the message thread to finish before it clears the
// id and drops the thread object.
constexpr uint32_t kMessageThreadStopMs = 3000;
// CopyVersionText writes at most this many bytes including the terminator. std::snprintf cuts
// longer text short and still ends it with a NUL.
constexpr size_t kVersionTextBytes = 64;

using zq::board::kAsyncLinkFrameWaiting;
using zq::board::kNotifyLinkFrameReady;
using zq::board::kNotifyLinkFrameSent;
using zq::board::kNotifyReadDone;
using zq::board::kNotifyWriteDone;
using zq::board::MessageOfAsyncCompletion;
using zq::board::MessageOfNotification;

// Hands a link code to the driver's link thread when it has given one (true), whatever becomes
// of the post; false when there is none and the code raises its callback.
bool PostToLinkThread(const std::atomic<uint32_t>& threadId, tagVREL_MESSAGE message) {
  // A stored id of 0 means no link thread has been registered. Calling SetUplinkReceiveThreadID(0)
  // or SetDownlinkSendThreadID(0) therefore sends the code back to the callback tables.
  const uint32_t thread = threadId.load();
  if (thread == 0) return false;
  zq::platform::PostThreadMessage(thread, message, 0, 0);
  return true;
}

// Packet header bytes by board kind.
uint32_t HeaderBytesOfKind(int32_t kind) {
  // Kinds 0 to 2 have no header and kind 3 has 8192 bytes. Every other value, negative ones
  // included, gets 12288; for example kind 7 or kind -1 both give 12288.
  if (kind >= 0 && kind <= 2) return 0;
  if (kind == 3) return 8192;
  return 12288;
}

// "a, b, c, d" (commas or dots) into four numbers; false when fewer than four.
bool ParseVersionText(const std::string& text, unsigned numbers[4]) {
  const char* cursor = text.c_str();
  for (int i = 0; i < 4; ++i) {
    while (*cursor != '\0' && (*cursor < '0' || *cursor > '9')) ++cursor;
    // The text ended before the fourth number, as in "1.2.3". The numbers already parsed stay in
    // the array, but the caller gets false.
    if (*cursor == '\0') return false;
    char* end = nullptr;
    // Each number keeps only its low 16 bits. For example, "70000" becomes 70000 & 0xFFFF = 4464.
    numbers[i] = static_cast<unsigned>(std::strtoul(cursor, &end, 10)) & 0xFFFFu;
    cursor = end;
  }
  return true;
}

// Copies text into a caller's buffer of kVersionTextBytes.
void CopyVersionText(char* out, const std::string& text) { std::snprintf(out, kVersionTextBytes, "%s", text.c_str()); }

}  // namespace

// The board mutex for one operation: taken with a 5 s wait, released on every path.
class CCameraBoardZQ55::BoardLock {
 public:
  // owned_ is false when there is no mutex or the timed Lock gives up. Every caller then returns
  // VREL_IO_ERROR without touching the board. The mutex is recursive, so a method that already
  // holds it (GetCameraError) can call others that take it again.
  explicit BoardLock(zq::platform::RecursiveTimedMutex* mutex)
      : mutex_(mutex), owned_(mutex != nullptr && mutex->Lock(kBoardMutexWaitMs)) {}
  // Unlocks only what this object locked, so a failed or skipped Lock never releases a lock held
  // by someone else.
  ~BoardLock() {
    if (owned_) mutex_->Unlock();
  }
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;
  bool Owned() const { return owned_; }

 private:
  zq::platform::RecursiveTimedMutex* mutex_;
  bool owned_;
};

// --- Construction, copies, destruction ---

CCameraBoardZQ55::CCameraBoardZQ55(int32_t boardKind) : CVirtualCamera(boardKind) {}

// The time-outs are atomics, which cannot be copied, so they are moved across by load and store.
// Everything else comes from CVirtualCamera's copy.
CCameraBoardZQ55::CCameraBoardZQ55(const CCameraBoardZQ55& other) : CVirtualCamera(other) {
  m_lReadTimeOut.store(other.m_lReadTimeOut.load());
  m_lWriteTimeOut.store(other.m_lWriteTimeOut.load());
}

CCameraBoardZQ55& CCameraBoardZQ55::operator=(const CCameraBoardZQ55& other) {
  if (this == &other) return *this;
  CVirtualCamera::operator=(other);
  m_lReadTimeOut.store(other.m_lReadTimeOut.load());
  m_lWriteTimeOut.store(other.m_lWriteTimeOut.load());
  return *this;
}

// The pending flags are cleared only after every thread that could set an event has stopped. The
// driver user is released last, and only if Initialize took one.
CCameraBoardZQ55::~CCameraBoardZQ55() {
  // HookCallback and the message thread use this object's members: both stop first.
  StopFrameworkThreads();
  StopMessageThread();
  StopLineScanThread();
  m_bReadPending.store(0);
  m_bWritePending.store(0);
  if (m_bHoldsDriverUser) {
    Release();
    m_bHoldsDriverUser = false;
  }
}

// --- Initialisation and exit ---

tagVRELRESULT CCameraBoardZQ55::Initialize(int32_t /*mode*/, int32_t* const boardIndex) {
  // A second Initialize is refused while the message thread or the driver user from the first one
  // still exists. Exit clears both, which allows a new Initialize.
  if (m_pMessageThread || m_bHoldsDriverUser) return VREL_NOT_SUPPORTED;
  m_pszDriverFileName.store("Vrel.sys");
  m_bServiceStart = 1;
  // Only a positive result from TakeDriverUser counts as holding a user. That flag decides whether
  // Exit and the destructor call Release.
  m_bHoldsDriverUser = TakeDriverUser() > 0;
  m_lReadTimeOut.store(kDefaultTimeOutMs);
  m_lWriteTimeOut.store(kDefaultTimeOutMs);
  try {
    // The events and the board mutex are created once and kept across Exit and a later Initialize.
    // Each check creates only the objects that are missing.
    if (!m_hReadDone) m_hReadDone = std::make_unique<zq::platform::Event>(false, false);
    if (!m_hWriteDone) m_hWriteDone = std::make_unique<zq::platform::Event>(false, false);
    if (!m_hBoardMutex) m_hBoardMutex = std::make_unique<zq::platform::RecursiveTimedMutex>();
    auto thread = std::make_unique<zq::platform::Thread>();
    // StopMessageThread leaves this flag at 1, so it must be reset before the new thread runs.
    // Otherwise TranslateMessageProc would leave its loop at once.
    m_bStopMessageThread.store(0);
    if (!thread->Start([this] { return PreTranslateMessageProc(this); }, true, zq::platform::ThreadPriority::Normal,
                       "ZQ55Messages")) {
      // When the thread cannot be started, the A/D initialisation is never attempted and
      // m_nAdInitResult keeps its previous value.
      return VREL_NO_RESOURCES;
    }
    m_dwMessageThreadId.store(thread->Id());
    m_pMessageThread = std::move(thread);
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
  // Resume comes only after the thread's id and object are stored. By then HookCallback can post
  // to it and StopMessageThread can find it.
  m_pMessageThread->Resume();
  // The result is kept so that Exit calls CVrelAd::Exit only when it is not VREL_FAILED.
  m_nAdInitResult = CVrelAd::Initialize(1, boardIndex);
  return m_nAdInitResult;
}

// Sets the stop flag and posts VRELMSG_STOP to wake a thread blocked in GetMessage, then joins.
// The id is cleared so HookCallback stops posting to the old thread.
void CCameraBoardZQ55::StopMessageThread() {
  if (!m_pMessageThread) return;
  m_bStopMessageThread.store(1);
  zq::platform::PostThreadMessage(m_dwMessageThreadId.load(), VRELMSG_STOP, 0, 0);
  m_pMessageThread->Join(kMessageThreadStopMs);
  m_dwMessageThreadId.store(0);
  m_pMessageThread.reset();  // waits for a thread still in a callback
}

tagVRELRESULT CCameraBoardZQ55::Exit() {
  // Order of the shutdown: free the bulk buffer, then pulse both events so a WriteWords or GetData
  // still waiting wakes up. After that come the message thread, the A/D exit and the driver
  // release.
  if (m_pBulkBuffer != nullptr) {
    FreeMemory(m_pBulkBuffer);
    m_pBulkBuffer = nullptr;
  }
  if (m_hReadDone) m_hReadDone->Pulse();
  if (m_hWriteDone) m_hWriteDone->Pulse();
  StopMessageThread();
  tagVRELRESULT result = VREL_OK;
  if (m_nAdInitResult != VREL_FAILED) result = CVrelAd::Exit();
  m_nAdInitResult = VREL_FAILED;
  if (m_bHoldsDriverUser) {
    m_bHoldsDriverUser = false;
    // A positive count from Release is reported as VREL_IO_ERROR, replacing whatever CVrelAd::Exit
    // returned.
    if (static_cast<int32_t>(Release()) > 0) result = VREL_IO_ERROR;
  }
  return result;
}

// A static entry point for the thread lambda; it only forwards to the member loop of the given
// object.
uint32_t CCameraBoardZQ55::PreTranslateMessageProc(CCameraBoardZQ55* self) { return self->TranslateMessageProc(); }

// The loop ends when GetMessage fails, on VRELMSG_STOP, or when the stop flag is seen after a
// wake. The qualified call reaches CVrelAd's HookCallback, not this class's, which posts unknown
// messages back to this same thread.
uint32_t CCameraBoardZQ55::TranslateMessageProc() {
  zq::platform::ThreadMessage message;
  while (m_bStopMessageThread.load() == 0) {
    if (!zq::platform::GetMessage(message)) break;
    if (message.message == VRELMSG_STOP || m_bStopMessageThread.load() != 0) break;
    CVrelAd::HookCallback(static_cast<tagVREL_MESSAGE>(message.message), static_cast<uint64_t>(message.wParam),
                          static_cast<int64_t>(message.lParam));
  }
  // Returns 1 on every exit path; the thread result carries no error.
  return 1;
}

// --- Requests ---

tagVRELRESULT CCameraBoardZQ55::Send(uint32_t code, const void* input, uint32_t inputBytes, void* output,
                                     uint32_t outputBytes) {
  // Any device status other than kDeviceOk is mapped through ControlFailure, so callers see a
  // tagVRELRESULT and never a raw driver status.
  const uint32_t status = DeviceControl(code, input, inputBytes, output, outputBytes);
  return status == kDeviceOk ? VREL_OK : ControlFailure(status);
}

void CCameraBoardZQ55::FetchNotificationCode() {
  // Takes the pending notification code off the driver and discards both the code and the result.
  // It is used after a time-out so that a stale code does not stay queued.
  uint16_t code = 0;
  Send(vrel_ioctl::kTakeNotification, nullptr, 0, &code, sizeof(code));
}

void CCameraBoardZQ55::WaitHighResolutionTime(uint32_t microseconds) {
  // Busy-waits on the steady clock without sleeping. A value of 0 returns at once. In
  // InstructCamera the board lock is held for the whole spin.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  while (std::chrono::steady_clock::now() < until) {
  }
}

tagVRELRESULT CCameraBoardZQ55::CheckFWSendStatus() {
  const uint32_t selector = kStateSelectorSend;
  uint32_t state = 0;
  const tagVRELRESULT sent = Send(vrel_ioctl::kQueryState, &selector, sizeof(selector), &state, sizeof(state));
  if (sent != VREL_OK) return sent;
  // A failed query returns its own code. A successful query whose state is not kSendGood gives
  // VREL_INVALID_ARG.
  return state == kSendGood ? VREL_OK : VREL_INVALID_ARG;
}

tagVRELRESULT CCameraBoardZQ55::ResetNotificationDoneStatus() {
  const uint32_t input[2] = {kStateSelectorNotification, kNotificationWaiting};
  return Send(vrel_ioctl::kResetNotification, input, sizeof(input));
}

// --- Parameter words ---

tagVRELRESULT CCameraBoardZQ55::WriteWords(uint16_t code, uint16_t instruction, const uint16_t* words, int32_t count,
                                           uint16_t firstIndex, bool fetchOnTimeOut) {
  // Each word goes through the same steps: select (code, index, value), reset the notification,
  // arm the event, send the instruction, wait for HookCallback to signal write done, then check
  // the write and send states. The first failure stops the loop; words already written stay
  // written. A count of 0 or less returns VREL_OK without sending anything.
  tagVRELRESULT result = VREL_OK;
  for (int32_t i = 0; i < count && result == VREL_OK; ++i) {
    // The index is 16-bit and wraps. For example, firstIndex 0xFFFE with three words writes
    // indexes 0xFFFE, 0xFFFF and 0.
    const SelectWordInput select{code, static_cast<uint16_t>(firstIndex + i), words[i]};
    result = Send(vrel_ioctl::kSelectParamWord, &select, sizeof(select));
    if (result != VREL_OK) break;
    const uint32_t reset[2] = {0, 1};
    result = Send(vrel_ioctl::kResetNotification, reset, sizeof(reset));
    if (result != VREL_OK) break;
    m_hWriteDone->Reset();  // a late notification of an earlier word does not count
    // HookCallback sets m_hWriteDone only while this flag is 1. It is raised before the
    // instruction goes out, so a fast notification is not lost.
    m_bWritePending.store(1);
    result = Send(vrel_ioctl::kSendInstruction, &instruction, sizeof(instruction));
    if (result != VREL_OK) break;
    if (!m_hWriteDone->Wait(static_cast<uint32_t>(m_lWriteTimeOut.load()))) {
      // Operation 43 passes false here, so after its time-out the notification code stays queued
      // in the driver.
      if (fetchOnTimeOut) FetchNotificationCode();
      result = VREL_TIMEOUT;
      break;
    }
    m_bWritePending.store(0);
    uint32_t selector = kStateSelectorWrite;
    uint32_t state = 0;
    result = Send(vrel_ioctl::kQueryState, &selector, sizeof(selector), &state, sizeof(state));
    if (result != VREL_OK) break;
    if (state != kWriteAccepted) {
      result = VREL_FAILED;
      break;
    }
    result = CheckFWSendStatus();
  }
  // The pending flag is also cleared on every break, including a time-out. A notification arriving
  // later is then ignored instead of signalling the next call.
  m_bWritePending.store(0);
  return result;
}

tagVRELRESULT CCameraBoardZQ55::GetData(uint16_t code, uint16_t instruction, uint16_t* words, int32_t* bytes,
                                        uint16_t firstIndex) {
  // An odd byte count rounds down. For example, 5 bytes reads 2 words, and *bytes becomes 4 on
  // success.
  const int32_t count = *bytes / 2;
  // 0xFFFF is the value operations 48 and 49 use to mean "no index"; reading then starts at word
  // 0.
  const uint16_t start = firstIndex == 0xFFFF ? 0 : firstIndex;
  tagVRELRESULT result = VREL_OK;
  for (int32_t i = 0; i < count && result == VREL_OK; ++i) {
    const SelectWordInput select{code, static_cast<uint16_t>(start + i), 0};
    result = Send(vrel_ioctl::kSelectParamWord, &select, sizeof(select));
    if (result != VREL_OK) break;
    const uint32_t reset[2] = {0, 1};
    result = Send(vrel_ioctl::kResetNotification, reset, sizeof(reset));
    if (result != VREL_OK) break;
    m_hReadDone->Reset();
    m_bReadPending.store(1);
    result = Send(vrel_ioctl::kSendInstruction, &instruction, sizeof(instruction));
    if (result != VREL_OK) break;
    if (!m_hReadDone->Wait(static_cast<uint32_t>(m_lReadTimeOut.load()))) {
      // Unlike WriteWords, a read time-out always fetches the pending notification code.
      FetchNotificationCode();
      result = VREL_TIMEOUT;
      break;
    }
    m_bReadPending.store(0);
    result = CheckFWSendStatus();
    if (result != VREL_OK) break;
    const uint32_t zero = 0;
    uint32_t ready = 0;
    result = Send(vrel_ioctl::kReadDataState, &zero, sizeof(zero), &ready, sizeof(ready));
    if (result != VREL_OK) break;
    if (ready != kReadDataReady) {
      result = VREL_FAILED;
      break;
    }
    ReadWordOutput taken{};
    // Each word is taken and then acknowledged with {0, 0}. A failed acknowledgement ends the loop
    // with that error even though the word is already in words[i].
    result = Send(vrel_ioctl::kTakeReadWord, nullptr, 0, &taken, sizeof(taken));
    if (result != VREL_OK) break;
    words[i] = taken.value;
    const uint32_t ack[2] = {0, 0};
    result = Send(vrel_ioctl::kAckReadWord, ack, sizeof(ack));
  }
  m_bReadPending.store(0);
  // On failure *bytes keeps the caller's value, even when some words have already been stored in
  // words.
  if (result == VREL_OK) *bytes = count * 2;
  return result;
}

tagVRELRESULT CCameraBoardZQ55::WriteLut(uint16_t code, const uint16_t* words, int32_t bytes) {
  // A block larger than kLutBlockMaxBytes is refused before anything is allocated. Zero bytes
  // succeeds without a request.
  if (bytes > kLutBlockMaxBytes) return VREL_INVALID_ARG;  // the original reported success
  if (bytes == 0) return VREL_OK;
  void* block = nullptr;
  // The caller's words are copied into memory from AllocateMemory, and the driver is given that
  // block's address. The block is freed whatever the request returns.
  if (AllocateMemory(&block, bytes) != VREL_OK || block == nullptr) return VREL_NO_RESOURCES;
  std::memcpy(block, words, static_cast<size_t>(bytes));
  const LutInput input{code, 0, reinterpret_cast<uintptr_t>(block), static_cast<uint32_t>(bytes), 0};
  const tagVRELRESULT result = Send(vrel_ioctl::kWriteLut, &input, sizeof(input));
  FreeMemory(block);
  return result;
}

tagVRELRESULT CCameraBoardZQ55::ReadLut(uint16_t code, uint16_t* words, int32_t* bytes) {
  const int32_t wanted = *bytes;
  if (wanted == 0) return VREL_OK;
  void* block = nullptr;
  if (AllocateMemory(&block, wanted) != VREL_OK || block == nullptr) return VREL_NO_RESOURCES;
  // The allocation is the full requested size, but at most kLutBlockMaxBytes are read. For
  // example, 7 bytes requested copies 3 words and sets *bytes to 6.
  const int32_t count = wanted > kLutBlockMaxBytes ? kLutBlockMaxBytes : wanted;
  const LutInput input{code, 0, reinterpret_cast<uintptr_t>(block), static_cast<uint32_t>(count), 0};
  const tagVRELRESULT result = Send(vrel_ioctl::kReadLut, &input, sizeof(input));
  if (result == VREL_OK) {
    std::memcpy(words, block, static_cast<size_t>(count / 2) * sizeof(uint16_t));
    *bytes = count & ~1;
  }
  FreeMemory(block);
  return result;
}

tagVRELRESULT CCameraBoardZQ55::SetTableParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t firstIndex,
                                              bool indexed) {
  // A parameter id must have a table row and both a write code and a write instruction. LUT
  // parameters then go to the board as one block; all others are written word by word.
  const tagE_PRMID_CODES* row = ParameterCodes(id);
  if (row == nullptr) return VREL_INVALID_ARG;
  if (row->writeCode == kNoWireCode || row->writeInstruction == kNoWireCode) return VREL_INVALID_ARG;
  // Byte counts of 0 or 1 with null words pass here, since bytes / 2 words are written and that is
  // 0.
  if (bytes < 0 || (bytes >= 2 && words == nullptr)) return VREL_INVALID_ARG;
  if (IsLutParameter(id)) {
    if (indexed) return VREL_INVALID_ARG;
    if (bytes > 0 && words == nullptr) return VREL_INVALID_ARG;
    BoardLock lock(m_hBoardMutex.get());
    if (!lock.Owned()) return VREL_IO_ERROR;
    return WriteLut(row->writeCode, words, bytes);
  }
  // The instruction id from the row still has to map to a wire code, or the write is refused
  // before the board lock is taken.
  const uint16_t instruction = InstructionCode(row->writeInstruction);
  if (instruction == kNoWireCode) return VREL_INVALID_ARG;
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  // Operation 43 does not fetch the pending notification after a time-out.
  return WriteWords(row->writeCode, instruction, words, bytes / 2, indexed ? firstIndex : 0, !indexed);
}

tagVRELRESULT CCameraBoardZQ55::GetTableParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t firstIndex,
                                              bool indexed) {
  const tagE_PRMID_CODES* row = ParameterCodes(id);
  if (row == nullptr) return VREL_INVALID_ARG;
  if (row->readCode == kNoWireCode || row->readInstruction == kNoWireCode) return VREL_INVALID_ARG;
  // The same checks as SetTableParam apply, plus a non-null byte count, which GetData reads and
  // updates.
  if (bytes == nullptr || *bytes < 0 || (*bytes >= 2 && words == nullptr)) return VREL_INVALID_ARG;
  if (IsLutParameter(id)) {
    if (indexed) return VREL_INVALID_ARG;
    if (*bytes > 0 && words == nullptr) return VREL_INVALID_ARG;
    BoardLock lock(m_hBoardMutex.get());
    if (!lock.Owned()) return VREL_IO_ERROR;
    return ReadLut(row->readCode, words, bytes);
  }
  const uint16_t instruction = InstructionCode(row->readInstruction);
  if (instruction == kNoWireCode) return VREL_INVALID_ARG;
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  // For the unindexed form firstIndex is 0xFFFF, which GetData turns into word 0.
  return GetData(row->readCode, instruction, words, bytes, firstIndex);
}

// Operation 42.
tagVRELRESULT CCameraBoardZQ55::SetCameraParam(uint32_t code, uint16_t* words, int32_t bytes, uint16_t firstIndex) {
  LogLine("SetCameraParameter( %p, %ld, %ld, %ld )", static_cast<void*>(this), static_cast<long>(code),
          static_cast<long>(bytes), static_cast<long>(firstIndex));
  // The code travels as a 16-bit word, so larger values are refused rather than cut short.
  if (code > 0xFFFF || bytes < 0 || (bytes >= 2 && words == nullptr)) return VREL_INVALID_ARG;
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  // Operation 42 writes from firstIndex and always fetches the pending notification after a
  // time-out.
  return WriteWords(static_cast<uint16_t>(code), kWriteWordInstruction, words, bytes / 2, firstIndex, true);
}

// Operation 43.
tagVRELRESULT CCameraBoardZQ55::SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t firstIndex) {
  LogLine("SetCameraParameter(%p, %ld, %ld, 0x%04X)", static_cast<void*>(this), static_cast<long>(id),
          static_cast<long>(bytes), static_cast<unsigned>(firstIndex));
  return SetTableParam(id, words, bytes, firstIndex, true);
}

// Operation 44.
tagVRELRESULT CCameraBoardZQ55::SetCameraParam(uint32_t code, uint16_t* words, int32_t bytes) {
  LogLine("SetCameraParameter(%p, %ld, %ld)", static_cast<void*>(this), static_cast<long>(code),
          static_cast<long>(bytes));
  if (code > 0xFFFF || bytes < 0 || (bytes >= 2 && words == nullptr)) return VREL_INVALID_ARG;
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  return WriteWords(static_cast<uint16_t>(code), kWriteWordInstruction, words, bytes / 2, 0, true);
}

// Operation 45.
tagVRELRESULT CCameraBoardZQ55::SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) {
  LogLine("SetCameraParameter(%p, %ld, %ld)", static_cast<void*>(this), static_cast<long>(id),
          static_cast<long>(bytes));
  return SetCameraParamSub(id, words, bytes);
}

tagVRELRESULT CCameraBoardZQ55::SetCameraParamSub(tagE_PRMID id, uint16_t* words, int32_t bytes) {
  return SetTableParam(id, words, bytes, 0, false);
}

// Operation 46.
tagVRELRESULT CCameraBoardZQ55::GetCameraParam(uint32_t code, uint16_t* words, int32_t* bytes, uint16_t firstIndex) {
  LogLine("GetCameraParameter(%p, %ld, %ld)", static_cast<void*>(this), static_cast<long>(code),
          static_cast<long>(bytes != nullptr ? *bytes : 0));
  if (code > 0xFFFF || bytes == nullptr || *bytes < 0 || (*bytes >= 2 && words == nullptr)) return VREL_INVALID_ARG;
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  return GetData(static_cast<uint16_t>(code), kReadWordInstruction, words, bytes, firstIndex);
}

// Operation 47.
tagVRELRESULT CCameraBoardZQ55::GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t firstIndex) {
  LogLine("GetCameraParameter(%p, %ld, %ld, 0x%04X)", static_cast<void*>(this), static_cast<long>(id),
          static_cast<long>(bytes != nullptr ? *bytes : 0), static_cast<unsigned>(firstIndex));
  return GetTableParam(id, words, bytes, firstIndex, true);
}

// Operation 48.
tagVRELRESULT CCameraBoardZQ55::GetCameraParam(uint32_t code, uint16_t* words, int32_t* bytes) {
  LogLine("GetCameraParameter(%p, %ld, %ld)", static_cast<void*>(this), static_cast<long>(code),
          static_cast<long>(bytes != nullptr ? *bytes : 0));
  if (code > 0xFFFF || bytes == nullptr || *bytes < 0 || (*bytes >= 2 && words == nullptr)) return VREL_INVALID_ARG;
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  return GetData(static_cast<uint16_t>(code), kReadWordInstruction, words, bytes, 0xFFFF);
}

// Operation 49.
tagVRELRESULT CCameraBoardZQ55::GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes) {
  LogLine("GetCameraParameter(%p, %ld, %ld)", static_cast<void*>(this), static_cast<long>(id),
          static_cast<long>(bytes != nullptr ? *bytes : 0));
  return GetTableParam(id, words, bytes, 0xFFFF, false);
}

// Reads the error word and then writes 0 back to it, clearing it on the board. The outer lock
// keeps both steps together; the inner calls lock again, which the recursive mutex allows.
tagVRELRESULT CCameraBoardZQ55::GetCameraError(int32_t* error) {
  if (error == nullptr) return VREL_INVALID_ARG;
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  uint16_t word = 0;
  int32_t bytes = 2;
  const tagVRELRESULT read = GetCameraParam(E_PRMID_CAMERA_ERROR_OR_INIT_MODE, &word, &bytes);
  // On a failed read *error is left as it was and nothing is written back.
  if (read != VREL_OK) return read;  // the original wrote 0 anyway and returned the write's result
  *error = word;
  uint16_t zero = 0;
  // After a successful read, bytes is 2 (GetData set it), so exactly one zero word is written.
  return SetCameraParam(E_PRMID_CAMERA_ERROR_OR_INIT_MODE, &zero, bytes);
}

// --- Instructions ---

bool CCameraBoardZQ55::IsRxNDNWaitInstruction(tagE_INSID id) const {
  // Board kinds 3 to 6 wait for the notification only on instruction codes 0x1100 to 0x12FF. Every
  // other kind waits for every instruction.
  if (m_nBoardKind >= 3 && m_nBoardKind <= 6) {
    const uint16_t code = InstructionCode(id);
    return code >= 0x1100 && code <= 0x12FF;
  }
  return true;
}

// Polls the notification state in a tight loop with no sleep. A state that has left "waiting"
// within the limit counts as success. After the limit, only kNotificationDone does. For example,
// with a 1000 µs limit, a done state seen at 1200 µs still gives VREL_OK, while any other final
// state seen then gives VREL_TIMEOUT.
tagVRELRESULT CCameraBoardZQ55::WaitForNotificationDone(uint32_t limitUs) {
  const uint64_t start = zq::platform::NowUs();
  uint32_t last = kNotificationWaiting;
  for (;;) {
    const uint32_t selector = kStateSelectorNotification;
    uint32_t state = kNotificationWaiting;
    const tagVRELRESULT polled = Send(vrel_ioctl::kQueryState, &selector, sizeof(selector), &state, sizeof(state));
    const bool over = zq::platform::NowUs() - start >= limitUs;
    // A failed poll returns its own code unless the limit has passed without a done state; in that
    // case it gives VREL_TIMEOUT.
    if (polled != VREL_OK) return (over && last != kNotificationDone) ? VREL_TIMEOUT : polled;
    last = state;
    if (state != kNotificationWaiting) return (!over || state == kNotificationDone) ? VREL_OK : VREL_TIMEOUT;
    if (over) return VREL_TIMEOUT;
  }
}

tagVRELRESULT CCameraBoardZQ55::InstructCamera(tagE_INSID id) {
  LogLine("InstructCamera(%p, %d)", static_cast<void*>(this), static_cast<int>(id));
  // Ids outside the instruction range are refused before any table lookup or lock.
  if (id < E_INSID_FIRST_INSTRUCTION || id > E_INSID_LAST) return VREL_INVALID_ARG;
  const uint16_t code = InstructionCode(id);
  if (code == kNoWireCode) return VREL_INVALID_ARG;
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  // The done status is reset before the instruction is sent, so the wait below sees only this
  // instruction's notification.
  tagVRELRESULT result = ResetNotificationDoneStatus();
  if (result == VREL_OK) result = Send(vrel_ioctl::kSendInstruction, &code, sizeof(code));
  if (result == VREL_OK) {
    WaitHighResolutionTime(kInstructionPauseUs);
    if (IsRxNDNWaitInstruction(id)) {
      result = WaitForNotificationDone(kNotificationDoneLimitUs);
      // After a failed wait, the queued notification code is fetched so that it is not left for
      // the next instruction.
      if (result != VREL_OK) FetchNotificationCode();
    }
  }
  // This pause runs on every path once the lock is owned, including failures, and the board lock
  // is still held during it.
  WaitHighResolutionTime(kReleasePauseUs);
  return result;
}

// --- Notifications ---

void CCameraBoardZQ55::Raise(tagVREL_MESSAGE callback) { CallbackFunc(callback, 0, 0, nullptr, this); }

// Notification and async-completion messages are handled on the calling thread. Everything else is
// forwarded to the board's message thread, whose loop calls CVrelAd's HookCallback.
tagVRELRESULT CCameraBoardZQ55::HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) {
  if (message == VRELMSG_CAMERA_NOTIFY) {
    uint16_t code = static_cast<uint16_t>(lParam & 0xFFFF);
    // A non-zero lParam carries the code in its low 16 bits; 0x00010003, for example, is read
    // done. Zero means the code must be taken from the driver.
    if (lParam == 0) {
      const tagVRELRESULT fetched = Send(vrel_ioctl::kTakeNotification, nullptr, 0, &code, sizeof(code));
      if (fetched != VREL_OK) return fetched;
    }
    switch (code) {
      // Read and write done return early in every case. With nothing pending they are dropped and
      // never raise a callback.
      case kNotifyWriteDone:
        if (m_bWritePending.load() != 0 && m_hWriteDone) m_hWriteDone->Set();
        return VREL_OK;
      case kNotifyReadDone:
        if (m_bReadPending.load() != 0 && m_hReadDone) m_hReadDone->Set();
        return VREL_OK;
      case kNotifyLinkFrameSent:
        if (PostToLinkThread(m_dwDownlinkSendThreadId, VRELMSG_CAMERA_NOTIFY)) return VREL_OK;
        break;
      case kNotifyLinkFrameReady:
        if (PostToLinkThread(m_dwUplinkReceiveThreadId, VRELMSG_CAMERA_NOTIFY)) return VREL_OK;
        break;
      default:
        break;
    }
    // A code that no link thread took, or any other code, raises the message from the table. A
    // code with no row is silently dropped.
    if (const auto raised = MessageOfNotification(code)) Raise(*raised);
    return VREL_OK;
  }
  if (message == VRELMSG_ASYNC_COMPLETE) {
    uint16_t code = static_cast<uint16_t>(lParam & 0xFFFF);
    if (lParam == 0) {
      const tagVRELRESULT fetched = Send(vrel_ioctl::kTakeAsyncCompletion, nullptr, 0, &code, sizeof(code));
      if (fetched != VREL_OK) return fetched;
    }
    // The waiting frame is acknowledged to the driver before it is routed. When no uplink thread
    // is registered, it also raises VRELMSG_LINK_FRAME_WAITING from the table.
    if (code == kAsyncLinkFrameWaiting) {
      CompleteAsynchronousWithInterFactor(kAsyncLinkFrameWaiting);
      if (PostToLinkThread(m_dwUplinkReceiveThreadId, VRELMSG_ASYNC_COMPLETE)) return VREL_OK;
    }
    if (const auto raised = MessageOfAsyncCompletion(code)) Raise(*raised);
    return VREL_OK;
  }
  // Data blocks (1224) and every other message go to the board's message thread.
  if (const uint32_t thread = m_dwMessageThreadId.load(); thread != 0) {
    zq::platform::PostThreadMessage(thread, static_cast<uint32_t>(message), static_cast<uintptr_t>(wParam),
                                    static_cast<intptr_t>(lParam));
  }
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQ55::CompleteAsynchronous() {
  uint16_t code = 0;
  const tagVRELRESULT fetched = Send(vrel_ioctl::kTakeAsyncCompletion, nullptr, 0, &code, sizeof(code));
  if (fetched != VREL_OK) return fetched;
  // The taken code is acknowledged with kInstructionBit set. If taking the code fails, nothing is
  // acknowledged.
  code = static_cast<uint16_t>(code | kInstructionBit);
  return Send(vrel_ioctl::kAckAsyncCompletion, &code, sizeof(code));
}

// Acknowledges a code the caller already knows, without taking one from the driver first.
tagVRELRESULT CCameraBoardZQ55::CompleteAsynchronousWithInterFactor(uint16_t factor) {
  const uint16_t code = static_cast<uint16_t>(factor | kInstructionBit);
  return Send(vrel_ioctl::kAckAsyncCompletion, &code, sizeof(code));
}

void CCameraBoardZQ55::SetUplinkReceiveThreadID(uint32_t threadId) { m_dwUplinkReceiveThreadId.store(threadId); }
void CCameraBoardZQ55::SetDownlinkSendThreadID(uint32_t threadId) { m_dwDownlinkSendThreadId.store(threadId); }

tagVRELRESULT CCameraBoardZQ55::GetFPGAConfigurationStatus(tagE_CONFIGSTATUS* status) {
  if (status == nullptr) return VREL_INVALID_ARG;
  uint16_t word = 0;
  const tagVRELRESULT result = Send(vrel_ioctl::kFpgaState, nullptr, 0, &word, sizeof(word));
  // A failed query also reports "not configured", so *status is always written once status is
  // non-null.
  if (result != VREL_OK) {
    *status = E_CONFIGSTATUS_NOT_CONFIGURED;
    return result;
  }
  *status = word != 0 ? E_CONFIGSTATUS_CONFIGURED : E_CONFIGSTATUS_NOT_CONFIGURED;
  return VREL_OK;
}

// --- Transfer ---

tagVRELRESULT CCameraBoardZQ55::PrepareToScan(tagVREL_MESSAGE message, uint32_t packetBytes, int32_t notifyFlag,
                                              int32_t driverFlagA, int32_t bufferFlag, int32_t packetsPerRead,
                                              int driverFlagB) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  LogLine("vrelPrepareToScan(%p, %d, %d, %d, %d, %d, %d, %d)", static_cast<void*>(this), static_cast<int>(message),
          static_cast<int>(packetBytes), static_cast<int>(notifyFlag), static_cast<int>(driverFlagA),
          static_cast<int>(bufferFlag), static_cast<int>(packetsPerRead), static_cast<int>(driverFlagB));
  const uint32_t header = HeaderBytesOfKind(m_nBoardKind);
  // Board kinds with no header bytes set the second rule flag. The two remaining flags are always
  // false here.
  const PacketRules rules{header, header == 0, false, false};
  return PrepareTransfer(rules, packetBytes, notifyFlag, driverFlagA, bufferFlag, packetsPerRead, driverFlagB);
}

tagVRELRESULT CCameraBoardZQ55::StartScan(tagVREL_STARTSTOPMODES mode) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  LogLine("vrelStartScan(%p, %d)", static_cast<void*>(this), static_cast<int>(mode));
  // The stopped state is cleared before the transfer starts. A failing device status is always
  // reported as VREL_IO_ERROR and is not passed through ControlFailure.
  ClearStopped();
  const uint32_t word = static_cast<uint32_t>(mode);
  return DeviceControl(vrel_ioctl::kStartTransfer, &word, sizeof(word), nullptr, 0) == kDeviceOk ? VREL_OK
                                                                                                 : VREL_IO_ERROR;
}

tagVRELRESULT CCameraBoardZQ55::StopScan(tagVREL_STARTSTOPMODES mode) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  // These wrappers only hold the board lock around the CVrelAd operation, so it does not
  // interleave with parameter or instruction traffic.
  return CVrelAd::StopScan(mode);
}

tagVRELRESULT CCameraBoardZQ55::ReadData(void* buffer, void** data, uint32_t selector) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  return CVrelAd::ReadData(buffer, data, selector);
}

tagVRELRESULT CCameraBoardZQ55::SetActiveExtent(tagVREL_AXIS axis, int32_t extent, int32_t offset) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  return CVrelAd::SetActiveExtent(axis, extent, offset);
}

tagVRELRESULT CCameraBoardZQ55::SetSamplingMode(tagVREL_SAMPLINGMODE mode) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  return CVrelAd::SetSamplingMode(mode);
}

tagVRELRESULT CCameraBoardZQ55::SetXYZSynchronous(tagVREL_SCANSYNCHRONOUSMODE mode) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  return CVrelAd::SetXYZSynchronous(mode);
}

tagVRELRESULT CCameraBoardZQ55::SetNumberOfChannels(tagVREL_CHANNEL channels) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  return CVrelAd::SetNumberOfChannels(channels);
}

tagVRELRESULT CCameraBoardZQ55::SetBitsPerSample(uint32_t bits) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  return CVrelAd::SetBitsPerSample(bits);
}

tagVRELRESULT CCameraBoardZQ55::SetTimeOut(int32_t ms) {
  // The unsigned cast turns a negative value into a huge one, so -1 becomes 0xFFFFFFFF and is
  // refused along with anything above kMaxTimeOutMs.
  if (static_cast<uint32_t>(ms) > static_cast<uint32_t>(kMaxTimeOutMs)) return VREL_INVALID_ARG;
  m_lReadTimeOut.store(ms);
  m_lWriteTimeOut.store(ms);
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQ55::GetTimeOut(int32_t* ms) {
  if (ms == nullptr) return VREL_INVALID_ARG;
  *ms = m_lReadTimeOut.load();
  return VREL_OK;
}

// --- Registers (not locked by the debug permission) ---

tagVRELRESULT CCameraBoardZQ55::ReadRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count,
                                             uint32_t* values) {
  return ReadRegisters(space, byteOffset, count, values, false);
}

tagVRELRESULT CCameraBoardZQ55::WriteRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count,
                                              uint32_t* values) {
  return WriteRegisters(space, byteOffset, count, values, false);
}

// --- Versions and names ---

tagVRELRESULT CCameraBoardZQ55::GetDllVersion(char* text) {
  // The address of this local static lies inside this module's image, so ModulePathOf finds the
  // file this code was loaded from.
  static const int marker = 0;
  zq::platform::VersionResource resource;
  const std::string path = zq::platform::ModulePathOf(&marker);
  if (path.empty() || !zq::platform::ReadVersionResource(path, resource)) return VREL_FAILED;
  // The US English Unicode block is tried first, then the language-neutral one.
  std::optional<std::string> fileVersion = resource.Query("\\StringFileInfo\\040904B0\\FileVersion");
  if (!fileVersion) fileVersion = resource.Query("\\StringFileInfo\\000004B0\\FileVersion");
  unsigned numbers[4] = {};
  if (!fileVersion || !ParseVersionText(*fileVersion, numbers)) return VREL_FAILED;
  std::snprintf(text, 32, "%u.%u.%u.%u", numbers[0], numbers[1], numbers[2], numbers[3]);
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQ55::GetVersion(char* text) {
  if (text == nullptr) return VREL_FAILED;
  return GetDllVersion(text);
}

tagVRELRESULT CCameraBoardZQ55::QueryFileVersion(const char* path, char* text) {
  if (path == nullptr || text == nullptr) return VREL_INVALID_ARG;
  try {
    zq::platform::VersionResource resource;
    if (!zq::platform::ReadVersionResource(path, resource)) return VREL_INVALID_ARG;
    char language[16];
    // The user's language id is formatted as four hex digits followed by 04B0. The blocks are then
    // tried in order, and the first FileVersion found is copied unparsed into the caller's 64-byte
    // buffer.
    std::snprintf(language, sizeof(language), "%04X04B0", static_cast<unsigned>(zq::platform::UserDefaultLanguageId()));
    for (const char* block : {static_cast<const char*>(language), "000004B0", "040904b0"}) {
      const std::optional<std::string> value =
          resource.Query(std::string("\\StringFileInfo\\") + block + "\\FileVersion");
      if (value) {
        CopyVersionText(text, *value);
        return VREL_OK;
      }
    }
    return VREL_FAILED;
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
}

tagVRELRESULT CCameraBoardZQ55::GetSysVersion(char* text) {
  if (text == nullptr) return VREL_FAILED;
  // The driver's path is built from the system folder. Every failure of QueryFileVersion, an
  // invalid argument included, is reported as VREL_FAILED.
  const std::string path = zq::platform::SystemFolder() + "Drivers/VrelAD.sys";
  return QueryFileVersion(path.c_str(), text) == VREL_OK ? VREL_OK : VREL_FAILED;
}

tagE_INTERNAL_VIRTUAL_LEVEL CCameraBoardZQ55::GetVirtualLevel() { return E_VIRTUAL_LEVEL_REAL; }

int CCameraBoardZQ55::GetVirtualName(char* text, uint32_t size) const {
  const size_t length = std::strlen(kVirtualName);
  // The name must fit with its terminator. A name of 5 characters, for example, needs size 6; a
  // smaller size returns 0 and leaves text untouched.
  if (text == nullptr || size == 0 || size < length + 1) return 0;
  std::memcpy(text, kVirtualName, length + 1);
  return 1;
}
