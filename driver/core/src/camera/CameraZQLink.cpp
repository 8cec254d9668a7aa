// The serial link between the application and a device behind the camera head: open and close,
// frames sent down through the head's send window by the downlink thread, frames received from
// the receive window by the uplink thread, the send time-out, and the link's task handlers.
//
// Threads: the application's threads call the operations; the downlink thread owns its queue and
// the frames posted to it, the uplink thread its ring of receive buffers; the board routes the
// head's link notifications to the two threads by thread message (or to the board callback when
// no thread id is set); the time-out runs on the timer thread and talks to the downlink thread
// only by message. Statuses, flags and counts are atomics; the thread handles are guarded by the
// link mutex (open, close and Exit).
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <utility>

#include "CameraTaskCore.h"
#include "board/VirtualCamera.h"
#include "driver/CameraZQ.h"
#include "driver/TimeOut.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace {

// Thread messages of the link threads.
constexpr uint32_t kMsgQuit = 1125;
// kMsgQuit, kMsgSendRequest and kMsgSendTimeOut are posted by this file. The other two arrive from
// the board. kMsgHeadDone goes to both threads.
constexpr uint32_t kMsgSendRequest = 1194;
constexpr uint32_t kMsgHeadDone = 1231;
constexpr uint32_t kMsgFrameWaiting = 1233;
constexpr uint32_t kMsgSendTimeOut = 1636;

// Camera memory windows and the frame: a u16 total length (payload + 2), then the payload.
constexpr uint32_t kSendWindow = 0x45000;
// The head's receive window, read by LnkReceiveFrame. Frames go down through kSendWindow.
constexpr uint32_t kReceiveWindow = 0x41000;
// With the 2-byte length in front, the largest frame is 642 bytes, or 161 words: (642 + 3) / 4 =
// 161.
constexpr uint32_t kLargestPayload = 640;
constexpr uint32_t kLargestFrame = kLargestPayload + 2;
constexpr uint32_t kLargestFrameWords = (kLargestFrame + 3) / 4;
// Means "leave the link setting parameter unchanged" when passed to LnkUartOpen.
constexpr uint32_t kNoSetting = 0xFFFFFFFFu;
constexpr uint32_t kSendTimeOutMs = 2000;
// The downlink queue holds at most 50 frames. A request arriving while busy with 50 queued gets
// the overflow report instead.
constexpr size_t kLargestQueue = 50;
// Received frames go into these ten buffers in turn. A reported buffer is overwritten by the tenth
// frame after it.
constexpr int kRingBuffers = 10;
constexpr size_t kRingBufferBytes = 1000;
// Waits of open and close: 100 ms polls; the link threads are given 2 s to end.
constexpr uint32_t kPollMs = 100;
// Open and close wait at most about 1 s for confirmation: 10 polls of 100 ms.
constexpr int kConfirmationPolls = 10;
constexpr uint32_t kThreadEndMs = 2000;

// Baud rates and the head's codes for them.
struct BaudCode {
  uint32_t baud;
  uint16_t code;
};
// LnkUartOpen accepts only these three rates. For example, 115200 is sent to the head as code 1.
constexpr BaudCode kBaudCodes[] = {{19200, 0}, {57600, 2}, {115200, 1}};

// Error kinds of parameter 103 (as 4 bytes) and the error status they give.
struct LinkErrorKind {
  uint32_t bit;
  int32_t status;
};
// The first set bit in table order wins. For example, 0x30000 gives 2, 0x60000 gives 3, and no bit
// set gives 0.
constexpr LinkErrorKind kLinkErrorKinds[] = {{0x10000, 2}, {0x20000, 3}, {0x40000, 4}};

// A frame going down: whole words, zero-padded, so the window write never reads past it.
using FrameWords = std::unique_ptr<uint32_t[]>;
struct SendRequest {
  FrameWords words;
  // The payload length plus the 2-byte length field.
  uint32_t total;
};

// Builds the frame in zeroed whole words. For example, a 5-byte payload gives total 7, two words,
// bytes 0–1 = 7, 0 (low byte first), the payload in bytes 2–6, and byte 7 zero. Returns null if
// allocation fails.
FrameWords NewFrame(const unsigned char* payload, uint32_t length) {
  const uint32_t total = length + 2;
  FrameWords words(new (std::nothrow) uint32_t[(total + 3) / 4]());
  if (words == nullptr) return nullptr;
  auto* bytes = reinterpret_cast<unsigned char*>(words.get());
  bytes[0] = static_cast<unsigned char>(total & 0xFFu);
  bytes[1] = static_cast<unsigned char>(total >> 8);
  std::memcpy(bytes + 2, payload, length);
  return words;
}

// A send request's message: the frame it carries is owned again by the thread that takes it.
SendRequest TakeRequest(const zq::platform::ThreadMessage& message) {
  // wParam holds the frame pointer released by LnkSendFrame, and lParam holds its total length.
  return {FrameWords(reinterpret_cast<uint32_t*>(message.wParam)), static_cast<uint32_t>(message.lParam)};
}

// The timer's user value is the camera that started the send.
void PreMmTimerProcForLinkSendTimeOut(uint32_t timerId, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  reinterpret_cast<CCameraZQ*>(user)->ExecLnkSendMmTimeOutProc(timerId);
}

}  // namespace

// --- Checks and small pieces ------------------------------------------------------------------

bool CCameraZQ::HasLink() {
  // Only these three camera types have a link. Any other type sets "not supported".
  const tagCAMTYPRE type = GetCameraType();
  if (type == kCamTypeZQ12 || type == kCamTypeZQ13 || type == kCamTypeZQ20) return true;
  SetError(kCAM_NOT_SUPPORTED);
  return false;
}

void CCameraZQ::SetLinkStatuses(int32_t status) {
  // Values outside closed..error are ignored, leaving both statuses unchanged.
  if (status < kCAM_LNK_CLOSED || status > kCAM_LNK_ERROR) return;
  m_linkSendStatus.store(status);
  m_linkReceiveStatus.store(status);
}

int CCameraZQ::WriteLinkFrame(const uint32_t* words, uint32_t total) {
  // Writes whole words. A 7-byte frame writes 2 words, and the zero padding fills the rest.
  return SetMemoryData(1, kSendWindow, (total + 3) / 4, const_cast<uint32_t*>(words));
}

void CCameraZQ::ReportLinkSent(int64_t error) { ReserveReport(kCAM_CALLBACK_LNK_SENT, 0, error); }

// Read without the link mutex: the board's thread asks while open or close may hold it.
uint32_t CCameraZQ::UplinkThreadId() const { return m_uplinkId.load(); }
// Zero means no thread, and then LnkSendFrame writes frames itself.
uint32_t CCameraZQ::DownlinkThreadId() const { return m_downlinkId.load(); }

// --- Threads -----------------------------------------------------------------------------------

bool CCameraZQ::StartLinkThread(LinkThread& link, bool uplink) {
  // The stop flag is cleared even when a thread is still held. That held thread is kept as it is,
  // not started again.
  link.stop.store(false);
  if (link.thread) return true;
  auto thread = std::make_unique<zq::platform::Thread>();
  const bool started =
      thread->Start([this, uplink] { return uplink ? UplinkReceiveProc() : DownlinkSendProc(); }, false,
                    zq::platform::ThreadPriority::Normal, uplink ? "LinkUplink" : "LinkDownlink");
  // On a failed start nothing is recorded, and the board keeps its previous thread id.
  if (!started) return false;
  if (m_pBoard != nullptr) {
    if (uplink) {
      // Giving the board this id makes it post the head's link notifications to this thread.
      m_pBoard->SetUplinkReceiveThreadID(thread->Id());
    } else {
      m_pBoard->SetDownlinkSendThreadID(thread->Id());
    }
  }
  (uplink ? m_uplinkId : m_downlinkId).store(thread->Id());
  // The handle is kept under the link mutex for later stop and join.
  link.thread = std::move(thread);
  return true;
}

bool CCameraZQ::StopLinkThread(LinkThread& link, bool uplink, uint32_t waitMs) {
  // The flag and the id are cleared first, so LnkSendFrame and the send time-out stop posting to
  // this thread.
  link.stop.store(true);
  (uplink ? m_uplinkId : m_downlinkId).store(0);
  if (!link.thread) return true;
  if (m_pBoard != nullptr) {
    if (uplink) {
      m_pBoard->SetUplinkReceiveThreadID(0);
    } else {
      m_pBoard->SetDownlinkSendThreadID(0);
    }
  }
  // Both the quit message and the platform quit are posted. Either one ends the thread's
  // GetMessage loop.
  zq::platform::PostThreadMessage(link.thread->Id(), kMsgQuit, 0, 0);
  zq::platform::PostQuit(link.thread->Id());
  // A thread that does not end in time is kept and joined at the next close or at Exit.
  if (!link.thread->Join(waitMs)) return false;
  // Released only once the thread has ended.
  link.thread.reset();
  return true;
}

uint32_t CCameraZQ::DownlinkSendProc() {
  m_downlink.running.store(true);
  std::deque<SendRequest> queue;
  // True while no sent frame is waiting for the head's completion or a time-out.
  bool ready = true;
  const auto discard = [this](SendRequest& request) {
    request.words.reset();
    ReportLinkSent(kCAM_LNK_SEND_REQUEST_DELETED);
  };
  // A send that cannot go out reports 156 and leaves the thread ready, the send status idle.
  const auto failed = [this](int64_t error) {
    m_linkSendStatus.store(kCAM_LNK_IDLE);
    ReportLinkSent(error);
  };
  // Any failure leaves ready set and reports the error. Success clears ready until the head
  // answers or the time-out fires.
  const auto send = [&](SendRequest request) {
    m_linkSendStatus.store(kCAM_LNK_SENDING);
    const int written = WriteLinkFrame(request.words.get(), request.total);
    request.words.reset();
    if (written == 0) return failed(kCAM_LNK_COMMUNICATION_ERROR);
    // The count grows by total − 1. For example, total 7 adds 6.
    m_linkSendCount.fetch_add(request.total - 1);
    uint32_t timer = 0;
    if (StartTimeOutDetection(kSendTimeOutMs, &PreMmTimerProcForLinkSendTimeOut, this, &timer) == 0) {
      SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER);
      return failed(kCAM_LNK_COMMUNICATION_ERROR);
    }
    m_linkTimerId.store(timer);
    // If the send instruction fails, the timer is stopped by exchanging its id to 0, so a late
    // timer callback does nothing.
    const tagVRELRESULT result = m_pBoard != nullptr ? m_pBoard->InstructCamera(E_INSID_LINK_SEND) : VREL_FAILED;
    if (result != VREL_OK) {
      StopTimeOutDetection(m_linkTimerId.exchange(0), kSendTimeOutMs);
      ConvertCameraBoardFuncError(result);
      return failed(kCAM_LNK_COMMUNICATION_ERROR);
    }
    ready = false;
  };
  zq::platform::ThreadMessage message;
  while (!m_downlink.stop.load()) {
    // Queued frames go out before the thread waits for new messages, one per completion.
    if (ready && !queue.empty()) {
      SendRequest next = std::move(queue.front());
      queue.pop_front();
      send(std::move(next));
      continue;
    }
    // A failed GetMessage ends the thread just like a quit message.
    if (!zq::platform::GetMessage(message) || message.message == kMsgQuit) break;
    switch (message.message) {
      case kMsgSendRequest: {
        SendRequest request = TakeRequest(message);
        // A request sent straight away skips the queue entirely.
        if (ready) {
          send(std::move(request));
        } else if (queue.size() >= kLargestQueue) {
          request.words.reset();
          ReportLinkSent(kCAM_LNK_SENDQUE_OVERFLOW);
        } else {
          queue.push_back(std::move(request));
        }
        break;
      }
      // Stops the send timer, sets the send status to idle, reports success, and lets the next
      // queued frame go out.
      case kMsgHeadDone:
        LnkSendFrameComplete();
        ReportLinkSent(kCAM_NO_ERROR);
        ready = true;
        break;
      // The timed-out frame was already reported by the timer thread. Each queued frame gets the
      // "deleted" report.
      case kMsgSendTimeOut:
        for (SendRequest& request : queue) discard(request);
        queue.clear();
        ready = true;
        break;
      default:
        break;
    }
  }
  // Frames still queued, or still in the message queue, are given up with report 19 / 180.
  for (SendRequest& request : queue) discard(request);
  // The message queue is drained after the loop. Only send requests are taken, so their frames are
  // freed rather than lost.
  while (zq::platform::PeekMessage(message, true)) {
    if (message.message != kMsgSendRequest) continue;
    SendRequest request = TakeRequest(message);
    discard(request);
  }
  // Lets observers see that the thread has finished its clean-up.
  m_downlink.running.store(false);
  return 0;
}

uint32_t CCameraZQ::UplinkReceiveProc() {
  m_uplink.running.store(true);
  // Each thread run allocates its own ring. Nothing in it outlives the thread.
  std::vector<std::vector<unsigned char>> ring(kRingBuffers, std::vector<unsigned char>(kRingBufferBytes, 0));
  int next = 0;
  bool ready = true;
  // Counts "frame waiting" notices that arrived while a receive was outstanding. Each one is
  // served after the next completion.
  int pending = 0;
  // On a failed instruction the thread stays ready and reports an error with the camera's receive
  // buffer, not a ring buffer.
  const auto request = [&] {
    const tagVRELRESULT result = m_pBoard != nullptr ? m_pBoard->InstructCamera(E_INSID_LINK_RECEIVE) : VREL_FAILED;
    if (result == VREL_OK) {
      ready = false;
      return;
    }
    ConvertCameraBoardFuncError(result);
    ReserveReport(kCAM_CALLBACK_LNK_RECEIVED, reinterpret_cast<uintptr_t>(m_linkReceiveBuffer.data()),
                  kCAM_LNK_COMMUNICATION_ERROR);
  };
  zq::platform::ThreadMessage message;
  while (!m_uplink.stop.load()) {
    // One pending notice is served per pass, so receives never overlap.
    if (ready && pending > 0) {
      --pending;
      request();
      continue;
    }
    if (!zq::platform::GetMessage(message) || message.message == kMsgQuit) break;
    if (message.message == kMsgFrameWaiting) {
      if (ready) {
        request();
      } else {
        ++pending;
      }
    } else if (message.message == kMsgHeadDone) {
      // The head's completion is read into the next ring buffer. A successful read adds payload +
      // 1 to the receive count.
      std::vector<unsigned char>& buffer = ring[static_cast<size_t>(next)];
      uint32_t payload = 0;
      // Mode 1 is passed so that LnkReceiveFrame's synchronous-mode check accepts the call from
      // this thread.
      const int received = LnkReceiveFrame(1, buffer.data(), &payload);
      if (received != 0) m_linkReceiveCount.fetch_add(payload + 1);
      ReserveReport(kCAM_CALLBACK_LNK_RECEIVED, reinterpret_cast<uintptr_t>(buffer.data()),
                    received != 0 ? kCAM_NO_ERROR : kCAM_LNK_COMMUNICATION_ERROR);
      // Wraps from buffer 9 back to 0.
      next = (next + 1) % kRingBuffers;
      ready = true;
    }
  }
  m_uplink.running.store(false);
  return 0;
}

// Timer thread.
void CCameraZQ::ExecLnkSendMmTimeOutProc(uint32_t timerId) {
  // The timer is stopped first, whether or not it still owns the send.
  StopTimeOutDetection(timerId, kSendTimeOutMs);
  uint32_t expected = timerId;
  // Only the timer whose id is still stored acts. A completion or a failed send has already
  // exchanged the id to 0.
  if (!m_linkTimerId.compare_exchange_strong(expected, 0)) return;  // the send completed first
  SetLinkStatuses(kCAM_LNK_ERROR);
  SetError(kCAM_LNK_SEND_TIMEOUT);
  ReportLinkSent(kCAM_LNK_SEND_TIMEOUT);
  const uint32_t downlink = m_downlinkId.load();
  // With no downlink thread, the queue clean-up is skipped and only the statuses and the report
  // remain.
  if (downlink != 0) zq::platform::PostThreadMessage(downlink, kMsgSendTimeOut, 0, 0);
}

void CCameraZQ::ExitLink() {
  // The wait is unbounded, so Exit does not go on while a link thread might still use the board.
  zq::platform::MutexLock lock(m_linkMutex);
  StopLinkThread(m_uplink, true, zq::platform::kInfinite);
  StopLinkThread(m_downlink, false, zq::platform::kInfinite);
  // Exchanging the id to 0 also stops a timer callback that fires later from acting.
  StopTimeOutDetection(m_linkTimerId.exchange(0), kSendTimeOutMs);
}

// --- Operations ----------------------------------------------------------------------------------

int CCameraZQ::LnkUartOpen(int mode, uint32_t baudRate, uint32_t setting) {
  if (!HasLink() || !CheckSyncMode(mode)) return 0;
  const BaudCode* baud = nullptr;
  // An unlisted rate leaves baud null and is rejected below.
  for (const BaudCode& row : kBaudCodes) {
    if (row.baud == baudRate) baud = &row;
  }
  if (baud == nullptr) return SetError(kCAM_LNK_INVALID_BAUDRATE), 0;
  if (!CheckFuncEnable(kFuncLnkUartOpen)) return 0;
  const auto closedOrFailed = [](int32_t status) { return status == kCAM_LNK_CLOSED || status == kCAM_LNK_ERROR; };
  // Opening is refused only when neither status is closed or failed. If either one is, opening may
  // proceed.
  if (!closedOrFailed(m_linkSendStatus.load()) && !closedOrFailed(m_linkReceiveStatus.load())) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  // Parameter 104 holds 2 bytes.
  if (setting != kNoSetting && setting > 0xFFFF) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  zq::platform::MutexLock lock(m_linkMutex);
  // Stops any link threads that are running and waits up to 2 s for each. kCAM_NO_ERROR keeps an
  // error already set by the board conversion.
  const auto fail = [this](int32_t error) ZQ_REQUIRES(m_linkMutex) {
    if (error != kCAM_NO_ERROR) SetError(error);
    StopLinkThread(m_uplink, true, kThreadEndMs);
    StopLinkThread(m_downlink, false, kThreadEndMs);
    return 0;
  };
  // Each value is written and then read back. A mismatch counts as a communication error.
  const auto writeAndCheck = [this](tagE_PRMID id, uint16_t value) -> int32_t {
    uint16_t word = value;
    tagVRELRESULT result = m_pBoard->SetCameraParam(id, &word, 2);
    uint16_t back = 0;
    int32_t bytes = 2;
    if (result == VREL_OK) result = m_pBoard->GetCameraParam(id, &back, &bytes);
    // The board failure is converted first, and ErrorCode returns the converted code.
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), ErrorCode();
    return back == value ? kCAM_NO_ERROR : kCAM_LNK_COMMUNICATION_ERROR;
  };
  int32_t error = writeAndCheck(E_PRMID_LINK_BAUD_RATE, baud->code);
  if (error != kCAM_NO_ERROR) return fail(error);
  if (setting != kNoSetting) {
    error = writeAndCheck(E_PRMID_LINK_SETTING, static_cast<uint16_t>(setting));
    if (error != kCAM_NO_ERROR) return fail(error);
  }
  // The counts and the completion flag are cleared before the open instruction, so only this
  // open's confirmation counts.
  m_linkSendCount.store(0);
  m_linkReceiveCount.store(0);
  m_linkOpenComplete.store(0);
  const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_LINK_OPEN);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), fail(kCAM_NO_ERROR);
  bool confirmed = false;
  for (int poll = 0; poll < kConfirmationPolls && !confirmed; ++poll) {
    zq::platform::Sleep(kPollMs);
    // The flag is taken and cleared in one step by exchanging it to 0.
    confirmed = m_linkOpenComplete.exchange(0) != 0;
  }
  if (!confirmed) return fail(kCAM_LNK_COMMUNICATION_ERROR);
  uint16_t linkError = 0;
  int32_t bytes = 2;
  const tagVRELRESULT read = m_pBoard->GetCameraParam(E_PRMID_LINK_ERROR, &linkError, &bytes);
  if (read != VREL_OK) return ConvertCameraBoardFuncError(read), fail(kCAM_NO_ERROR);
  // Any non-zero link error after opening fails the open with a UART error.
  if (linkError != 0) return fail(kCAM_LNK_UART_ERROR);
  std::fill(m_linkSendBuffer.begin(), m_linkSendBuffer.end(), 0);
  std::fill(m_linkReceiveBuffer.begin(), m_linkReceiveBuffer.end(), 0);
  // The statuses are set to idle before the threads start, so their first sends and receives see
  // an open link.
  SetLinkStatuses(kCAM_LNK_IDLE);
  // If the second thread fails, fail() stops the first one too.
  if (!StartLinkThread(m_uplink, true) || !StartLinkThread(m_downlink, false)) {
    SetLinkStatuses(kCAM_LNK_ERROR);
    return fail(kCAM_WINAPI_ERROR);
  }
  return 1;
}

int CCameraZQ::LnkSendFrame(int mode, unsigned char* frame, uint32_t length) {
  if (!HasLink() || !CheckAsyncMode(mode) || !CheckFuncEnable(kFuncLnkSendFrame)) return 0;
  // A zero-length payload with a non-null pointer is accepted and gives a 2-byte frame.
  if (frame == nullptr || length > kLargestPayload) return SetError(kCAM_LNK_INVALID_SEND_SIZE), 0;
  const uint32_t downlink = m_downlinkId.load();
  if (downlink != 0) {
    FrameWords words = NewFrame(frame, length);
    if (words == nullptr) return SetError(kCAM_LNK_NOT_ENOUGH_RESOURCES), 0;
    // The thread's message queue carries the raw pointer. The frame is released only after posting
    // succeeds, so a failed post frees it here.
    if (!zq::platform::PostThreadMessage(downlink, kMsgSendRequest, reinterpret_cast<uintptr_t>(words.get()),
                                         static_cast<intptr_t>(length + 2))) {
      return SetError(kCAM_LNK_NOT_ENOUGH_RESOURCES), 0;
    }
    (void)words.release();  // the downlink thread owns it now (TakeRequest)
    // Success means only that the frame was queued. The result comes later through the "sent"
    // report.
    return 1;
  }
  // No downlink thread: the frame goes at once.
  int32_t idle = kCAM_LNK_IDLE;
  // Only an idle link moves to sending, so a second direct send before completion is refused.
  if (!m_linkSendStatus.compare_exchange_strong(idle, kCAM_LNK_SENDING)) {
    return SetError(kCAM_API_CALLED_IN_INVALID_STATE), 0;
  }
  FrameWords words = NewFrame(frame, length);
  if (words == nullptr) return SetLinkStatuses(kCAM_LNK_ERROR), SetError(kCAM_LNK_NOT_ENOUGH_RESOURCES), 0;
  const int written = WriteLinkFrame(words.get(), length + 2);
  words.reset();
  // A failed window write leaves the statuses at error and starts no timer.
  if (written == 0) return SetLinkStatuses(kCAM_LNK_ERROR), 0;
  uint32_t timer = 0;
  if (StartTimeOutDetection(kSendTimeOutMs, &PreMmTimerProcForLinkSendTimeOut, this, &timer) == 0) {
    return SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER), 0;
  }
  // The timer id is stored before the send instruction, so a completion can always find it and
  // stop it.
  m_linkTimerId.store(timer);
  // With no board the send counts as failed, the timer is stopped and the statuses are set to
  // error.
  const tagVRELRESULT result = m_pBoard != nullptr ? m_pBoard->InstructCamera(E_INSID_LINK_SEND) : VREL_FAILED;
  if (result != VREL_OK) {
    StopTimeOutDetection(m_linkTimerId.exchange(0), kSendTimeOutMs);
    SetLinkStatuses(kCAM_LNK_ERROR);
    return ConvertCameraBoardFuncError(result), 0;
  }
  return 1;
}

int CCameraZQ::LnkSendFrameComplete() {
  // Exchanging the id to 0 both stops the timer and makes a late timer callback ignore this send.
  StopTimeOutDetection(m_linkTimerId.exchange(0), kSendTimeOutMs);
  m_linkSendStatus.store(kCAM_LNK_IDLE);
  return 1;
}

int CCameraZQ::LnkReceiveFrame(int mode, unsigned char* frame, uint32_t* length) {
  if (!HasLink() || !CheckSyncMode(mode) || !CheckFuncEnable(kFuncLnkReceiveFrame)) return 0;
  // A null argument fails without setting an error code.
  if (frame == nullptr || length == nullptr) return 0;
  m_linkReceiveStatus.store(kCAM_LNK_RECEIVING);
  // The frame is read into words of its own and only its bytes are copied out.
  uint32_t words[kLargestFrameWords] = {};
  // The first word is read alone to learn the frame length from its low 16 bits.
  if (GetMemoryData(1, kReceiveWindow, 1, words) == 0) return SetLinkStatuses(kCAM_LNK_ERROR), 0;
  const uint32_t total = words[0] & 0xFFFFu;
  // Only totals 2–642 are read. An out-of-range total is still passed to the caller, and the
  // statuses are set to error.
  if (total > kLargestFrame || total < 2) {
    *length = total;
    return SetLinkStatuses(kCAM_LNK_ERROR), 0;
  }
  // For example, total 7 reads 2 words and copies 7 bytes, giving payload length 5. The caller's
  // buffer must hold the whole frame, up to 642 bytes.
  if (GetMemoryData(1, kReceiveWindow, (total + 3) / 4, words) == 0) return SetLinkStatuses(kCAM_LNK_ERROR), 0;
  // The copy includes the 2-byte length field, so the payload starts at frame + 2.
  std::memcpy(frame, words, total);
  *length = total - 2;
  m_linkReceiveStatus.store(kCAM_LNK_IDLE);
  return 1;
}

int CCameraZQ::LnkGetReceiveStatus(int mode, tagCAM_LNK_STATUS* status) {
  if (!HasLink() || !CheckSyncMode(mode) || !CheckFuncEnable(kFuncLnkGetReceiveStatus)) return 0;
  if (status == nullptr) return 0;
  *status = static_cast<tagCAM_LNK_STATUS>(m_linkReceiveStatus.load());
  return 1;
}

int CCameraZQ::LnkGetSendStatus(int mode, tagCAM_LNK_STATUS* status) {
  if (!HasLink() || !CheckSyncMode(mode) || !CheckFuncEnable(kFuncLnkGetSendStatus)) return 0;
  if (status == nullptr) return 0;
  *status = static_cast<tagCAM_LNK_STATUS>(m_linkSendStatus.load());
  return 1;
}

int CCameraZQ::LnkGetErrStatus(int mode, tagCAM_LNK_ERROR_STATUS* status) {
  if (!HasLink() || !CheckSyncMode(mode) || !CheckFuncEnable(kFuncLnkGetErrStatus)) return 0;
  if (status == nullptr) return 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  // A 4-byte read into two 16-bit words, combined low word first. For example, {0x0000, 0x0002}
  // gives 0x20000, which maps to 3.
  uint16_t words[2] = {0, 0};
  int32_t bytes = 4;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_LINK_ERROR, words, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  const uint32_t value = static_cast<uint32_t>(words[0]) | static_cast<uint32_t>(words[1]) << 16;
  int32_t kind = 0;
  for (const LinkErrorKind& row : kLinkErrorKinds) {
    if (kind == 0 && (value & row.bit) != 0) kind = row.status;
  }
  *status = static_cast<tagCAM_LNK_ERROR_STATUS>(kind);
  return 1;
}

int CCameraZQ::LnkUartClose(int mode) {
  if (!HasLink() || !CheckSyncMode(mode) || !CheckFuncEnable(kFuncLnkUartClose)) return 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  zq::platform::MutexLock lock(m_linkMutex);
  // A link thread that does not end within 2 s stops the close. That thread is kept and joined at
  // the next close or at Exit.
  if (!StopLinkThread(m_uplink, true, kThreadEndMs)) return SetError(kCAM_LNK_COMMUNICATION_ERROR), 0;
  if (!StopLinkThread(m_downlink, false, kThreadEndMs)) return SetError(kCAM_LNK_COMMUNICATION_ERROR), 0;
  StopTimeOutDetection(m_linkTimerId.exchange(0), kSendTimeOutMs);
  // The flag is cleared before the close instruction, so only this close's confirmation counts.
  m_linkCloseComplete.store(0);
  const tagVRELRESULT result = m_pBoard->InstructCamera(E_INSID_LINK_CLOSE);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // Both statuses become closed before the confirmation wait. A missing confirmation still leaves
  // them closed.
  SetLinkStatuses(kCAM_LNK_CLOSED);
  bool confirmed = false;
  for (int poll = 0; poll < kConfirmationPolls && !confirmed; ++poll) {
    zq::platform::Sleep(kPollMs);
    confirmed = m_linkCloseComplete.exchange(0) != 0;
  }
  if (!confirmed) return SetError(kCAM_LNK_COMMUNICATION_ERROR), 0;
  uint16_t linkError = 0;
  int32_t bytes = 2;
  const tagVRELRESULT read = m_pBoard->GetCameraParam(E_PRMID_LINK_ERROR, &linkError, &bytes);
  if (read != VREL_OK) return ConvertCameraBoardFuncError(read), 0;
  if (linkError != 0) return SetError(kCAM_LNK_UART_ERROR), 0;
  return 1;
}

int CCameraZQ::LnkGetSendCount(int mode, uint32_t* count) {
  const tagCAMTYPRE type = GetCameraType();
  // Only ZQ13 and ZQ20 keep counts. ZQ12 has a link but is refused here.
  if (type != kCamTypeZQ13 && type != kCamTypeZQ20) return SetError(kCAM_NOT_SUPPORTED), 0;
  // A null count pointer fails without setting an error code.
  if (!CheckSyncMode(mode) || count == nullptr) return 0;
  *count = m_linkSendCount.load();
  return 1;
}

int CCameraZQ::LnkGetReceiveCount(int mode, uint32_t* count) {
  const tagCAMTYPRE type = GetCameraType();
  if (type != kCamTypeZQ13 && type != kCamTypeZQ20) return SetError(kCAM_NOT_SUPPORTED), 0;
  if (!CheckSyncMode(mode) || count == nullptr) return 0;
  *count = m_linkReceiveCount.load();
  return 1;
}

// --- Task handlers (task thread) -----------------------------------------------------------------

tagVRELNCODE CCameraZQ::meExecLnkOpenComplete(int32_t, int64_t, void*) {
  // Sets the flag that LnkUartOpen polls for.
  m_linkOpenComplete.store(1);
  return VRELN_KEEP_STATE;
}

tagVRELNCODE CCameraZQ::meExecLnkCloseComplete(int32_t, int64_t, void*) {
  // Sets the flag that LnkUartClose polls for.
  m_linkCloseComplete.store(1);
  return VRELN_KEEP_STATE;
}

tagVRELNCODE CCameraZQ::meExecLnkSendFrameComplete(int32_t, int64_t, void*) {
  // Reports success without touching the send timer or the send status.
  ReportLinkSent(kCAM_NO_ERROR);
  return VRELN_KEEP_STATE;
}

tagVRELNCODE CCameraZQ::meExecLnkReceiveFrame(int32_t, int64_t, void*) {
  // A report is queued only while no receive is in progress. Its value 0 makes the delivery thread
  // read the frame through ReadReportedLinkFrame.
  if (m_linkReceiveStatus.load() == kCAM_LNK_IDLE) ReserveReport(kCAM_CALLBACK_LNK_RECEIVED, 0, kCAM_NO_ERROR);
  return VRELN_KEEP_STATE;
}

// Delivery thread: report 18 with value 0 reads the frame into the camera's receive buffer.
int64_t CCameraZQ::ReadReportedLinkFrame(uint64_t* value) {
  uint32_t payload = 0;
  *value = reinterpret_cast<uintptr_t>(m_linkReceiveBuffer.data());
  // Mode 1 satisfies the synchronous-mode check, and any read failure is reported as a
  // communication error.
  return LnkReceiveFrame(1, m_linkReceiveBuffer.data(), &payload) != 0 ? kCAM_NO_ERROR : kCAM_LNK_COMMUNICATION_ERROR;
}
