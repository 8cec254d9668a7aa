// CCameraBoardZQSimulator: notifications, and the message, echo-back and random-trigger threads.
#include <cstring>
#include <mutex>
#include <new>

#include "SimulatorTables.h"
#include "board/CameraBoardZQSimulator.h"
#include "platform/CrossProcess.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "protocol/HeadNotifications.h"

namespace sim = zq::board::simulator;

namespace {

// Echo-back and link-test waits are cut into 20 ms steps so that the cancel and stop flags are
// checked between steps. A delay of 110 gives 5 steps; the remainder is dropped.
constexpr uint32_t kEchoBackStepMs = 20;
// Wait for an echo-back message that is neither the echo nor one of the three link tests.
constexpr uint32_t kUnknownMessageDelayMs = 50;
// Travels as wParam of kMsgEchoBack, and HandleEchoBackMessage raises it as the callback when no
// uplink thread takes the echoed frame.
constexpr int32_t kEchoBackCallback = VRELMSG_LINK_FRAME_WAITING;

// Where the board routes the head's link codes when the driver has given the link threads' ids:
// frame sent and requested frame ready as "done" to the downlink and uplink thread, a frame
// waiting (asynchronous) to the uplink thread.
using zq::board::kAsyncLinkFrameWaiting;
using zq::board::kNotifyLinkFrameReady;
using zq::board::kNotifyLinkFrameSent;

// Posts to a link thread; false when there is none (the notification then takes its callback).
bool PostToLinkThread(const std::atomic<uint32_t>& threadId, tagVREL_MESSAGE message) {
  // An id of 0 means the driver has given no thread, so nothing is posted and the caller falls
  // back to the callback.
  const uint32_t id = threadId.load();
  return id != 0 && zq::platform::PostThreadMessage(id, static_cast<uint32_t>(message), 0, 0);
}

}  // namespace

// --- Notifications ---

void CCameraBoardZQSimulator::Notify(uint16_t code, tagVREL_MESSAGE via) {
  // The code travels with the call, so notifications raised on two threads at once keep theirs.
  HookCallback(via, 0, static_cast<int64_t>(code));
}

// Dispatches one message from the head: anything but a notification or an asynchronous completion
// goes to the message thread; completions go to the uplink thread or become a callback; read and
// write completions wake their waiters; other notifications are posted to a link thread or raised
// as a callback; a link send may also queue an echo.
tagVRELRESULT CCameraBoardZQSimulator::HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) {
  if (message != VRELMSG_CAMERA_NOTIFY && message != VRELMSG_ASYNC_COMPLETE) {
    // Data blocks (1224) and anything else reach the A/D layer on the message thread.
    PostToMessageThread(static_cast<uint32_t>(message), static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
    return VREL_OK;
  }
  // A nonzero lParam carries the code in its low 16 bits, so 0x00010005 gives 0x0005. An lParam of
  // 0 falls back to the global g_nNotifyCode, which also makes Notify with code 0 read the global.
  const uint16_t code = lParam != 0 ? static_cast<uint16_t>(lParam & 0xFFFF) : g_nNotifyCode.load();
  if (message == VRELMSG_ASYNC_COMPLETE) {
    // The && order means the post is tried only for a frame-waiting code, and a failed post falls
    // through to the mapped callback.
    if (code == kAsyncLinkFrameWaiting && PostToLinkThread(m_dwUplinkThreadId, VRELMSG_ASYNC_COMPLETE)) {
      return VREL_OK;
    }
    // A completion code with no mapped message is dropped without a callback.
    if (const auto raised = zq::board::MessageOfAsyncCompletion(code)) CallbackFunc(*raised, 0, 0, nullptr, this);
    return VREL_OK;
  }
  if (code == zq::board::kNotifyReadDone) {
    // The event is set only while a waiter has raised m_bWaitReadDone and the event exists;
    // otherwise the code is consumed with no callback at all.
    if (m_bWaitReadDone.load() != 0 && m_hReadDoneEvent) m_hReadDoneEvent->Set();
    return VREL_OK;
  }
  if (code == zq::board::kNotifyWriteDone) {
    if (m_bWaitWriteDone.load() != 0 && m_hWriteDoneEvent) m_hWriteDoneEvent->Set();
    return VREL_OK;
  }
  // Each post is tried only for its own code. When the thread id is 0 the post fails, routed stays
  // false and the callback is raised instead.
  const bool routed = (code == kNotifyLinkFrameSent && PostToLinkThread(m_dwDownlinkThreadId, VRELMSG_CAMERA_NOTIFY)) ||
                      (code == kNotifyLinkFrameReady && PostToLinkThread(m_dwUplinkThreadId, VRELMSG_CAMERA_NOTIFY));
  // Only the CIF3 generation's heads announce an update of their program.
  const bool raises = !routed && (code != zq::board::kNotifyHeadUpdateStarted || m_bCif3Extension);
  if (raises) {
    const auto raised = zq::board::MessageOfNotification(code);
    if (!raised) return VREL_OK;
    CallbackFunc(*raised, 0, 0, nullptr, this);
  }
  // A link send echoes back when the link test asks for it.
  if (code == kNotifyLinkFrameSent && g_clPCIRegister.Byte(sim::kTestSettingCode, 0) == sim::kEchoBackTest) {
    PostToEchoBackThread(sim::kMsgEchoBack, kEchoBackCallback, g_clPCIRegister.Word(sim::kTestSettingCode, 2));
  }
  return VREL_OK;
}

// Returns false when the message thread has not started or the post fails; the message is then
// lost.
bool CCameraBoardZQSimulator::PostToMessageThread(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const uint32_t thread = m_dwMessageThreadId.load();
  return thread != 0 && zq::platform::PostThreadMessage(thread, message, wParam, lParam);
}

// Returns false when the echo-back thread id is 0 or the post fails.
bool CCameraBoardZQSimulator::PostToEchoBackThread(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const uint32_t thread = m_dwEchoBackThreadId.load();
  return thread != 0 && zq::platform::PostThreadMessage(thread, message, wParam, lParam);
}

void CCameraBoardZQSimulator::MarkHeadInitialised() {
  // ORs into byte 0 of the status register, so bits already set there are kept.
  g_clPCIRegister.OrByte(sim::kStatusCode, 0, IsPendrix() != 0 ? 0x60 : 0x68);
}

// --- Message thread ---

uint32_t CCameraBoardZQSimulator::PreTranslateMessageProc(void* object) {
  // Static entry point for the thread: object is the simulator, and the int result is widened to
  // the thread's return type.
  return static_cast<uint32_t>(static_cast<CCameraBoardZQSimulator*>(object)->TranslateMessageProc());
}

int CCameraBoardZQSimulator::TranslateMessageProc() {
  zq::platform::ThreadMessage message;
  // The stop flag is read again after GetMessage because it may be set while the thread is blocked
  // there. The loop also ends on a failed GetMessage or on VRELMSG_STOP.
  while (m_bStopMessageThread.load() == 0) {
    if (!zq::platform::GetMessage(message)) break;
    if (message.message == VRELMSG_STOP || m_bStopMessageThread.load() != 0) break;
    HandleHeadMessage(message.message, message.wParam, message.lParam);
  }
  return 1;
}

void CCameraBoardZQSimulator::HandleHeadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A message without a head answer goes to the A/D layer's own HookCallback, with no delay and no
  // notification.
  const sim::HeadAnswer* answer = sim::FindHeadAnswer(message);
  if (answer == nullptr) {
    CVrelAd::HookCallback(static_cast<tagVREL_MESSAGE>(message), static_cast<uint64_t>(wParam),
                          static_cast<int64_t>(lParam));
    return;
  }
  // A HeadDelay that returns false leaves the registers unchanged and sends no notification.
  if (answer->delayMs != 0 && !HeadDelay(answer->delayMs)) return;  // stopping
  switch (message) {
    case sim::kMsgHeadInitialise:
      // The initialised bits are ORed in after InitializeZQBoard, so they land on the freshly
      // initialised status.
      InitializeZQBoard();
      MarkHeadInitialised();
      break;
    case sim::kMsgShutterRelease:
      // The shutter count is a little-endian 32-bit value, and a shorter register is first padded
      // with zeros to 4 bytes. Bytes FF 00 00 00 become 00 01 00 00; FF FF FF FF wraps to 0.
      g_clPCIRegister.Update(sim::kShutterCountCode, [](CSimulatorRegisterMap::Bytes& bytes) {
        if (bytes.size() < 4) bytes.resize(4, 0);
        uint32_t count = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        ++count;
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(count >> (8 * i));
      });
      break;
    case sim::kMsgEnterUpdateMode:
    case sim::kMsgUpdateStart:
    case sim::kMsgHeadUpdateStart:
      // Sets bit 0 of status byte 1 for all three update-start messages; the leave and end
      // messages below clear it again with AND 0xFE.
      g_clPCIRegister.OrByte(sim::kStatusCode, 1, 0x01);
      break;
    case sim::kMsgLeaveUpdateMode:
    case sim::kMsgUpdateEnd:
      g_clPCIRegister.AndByte(sim::kStatusCode, 1, 0xFE);
      break;
    case sim::kMsgHeadReinitialise:
      MarkHeadInitialised();
      break;
    case sim::kMsgLinkOpen:
      // Opening the link clears link-status bytes 0 and 2 and turns link notifications back on.
      g_clPCIRegister.SetByte(sim::kLinkStatusCode, 0, 0);
      g_clPCIRegister.SetByte(sim::kLinkStatusCode, 2, 0);
      m_bLnkNotifyOff.store(0);
      break;
    case sim::kMsgLinkSend:
      if (g_clPCIRegister.Byte(sim::kTestSettingCode, 0) == sim::kEchoBackTest) {
        // The sent block comes back as the received one: n bytes, n being its first word.
        constexpr uint32_t kSendBlock = 0x44000;
        constexpr uint32_t kReceiveBlock = 0x40000;
        zq::platform::MutexLock lock(m_memoryMutex);
        if (m_pPCIMemory) {
          uint8_t* image = m_pPCIMemory.get();
          const size_t bytes = static_cast<size_t>(image[kSendBlock]) | static_cast<size_t>(image[kSendBlock + 1]) << 8;
          std::memmove(image + kReceiveBlock, image + kSendBlock, bytes);
        }
      }
      // With link notifications off, the handler returns before Notify, so the answer's
      // notification code is skipped.
      if (m_bLnkNotifyOff.load() != 0) return;
      break;
    case sim::kMsgLinkClose:
      m_bLnkNotifyOff.store(0);
      break;
    case sim::kMsgSelectColourSensor:
      // Selecting the colour sensor only moves mono ZQ20 back to ZQ20; other kinds stay unchanged.
      // Selecting mono always sets ZQ20 mono.
      if (CurrentBoardKind() == kBoardKindZQ20Mono) SetBoardKind(kBoardKindZQ20);
      break;
    case sim::kMsgSelectMonoSensor:
      SetBoardKind(kBoardKindZQ20Mono);
      break;
    default:
      break;
  }
  // A notifyCode of 0 in the table means the answer raises nothing.
  if (answer->notifyCode != 0) Notify(answer->notifyCode);
}

// --- Echo-back thread ---

uint32_t CCameraBoardZQSimulator::PreEchoBackMessageProc(void* object) {
  return static_cast<uint32_t>(static_cast<CCameraBoardZQSimulator*>(object)->EchoBackMessageProc());
}

// Only raises the flag. The echo thread clears it with exchange, so a cancel made while no echo is
// pending makes the next echo return at once without a callback.
int32_t CCameraBoardZQSimulator::EchoBackMessageStop() {
  m_bCancelEchoBack.store(1);
  return 1;
}

int CCameraBoardZQSimulator::EchoBackMessageProc() {
  zq::platform::ThreadMessage message;
  while (m_bStopEchoBackThread.load() == 0) {
    if (!zq::platform::GetMessage(message)) break;
    if (message.message == VRELMSG_STOP || m_bStopEchoBackThread.load() != 0) break;
    HandleEchoBackMessage(message.message, message.wParam, message.lParam);
  }
  return 1;
}

void CCameraBoardZQSimulator::HandleEchoBackMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The delay is the low 16 bits of lParam in milliseconds: 0x0064 (100) gives 5 waits of 20 ms.
  const uint32_t steps = static_cast<uint16_t>(lParam) / kEchoBackStepMs;
  if (message == sim::kMsgEchoBack) {
    for (uint32_t i = 0; i < steps && m_bCancelEchoBack.load() == 0 && m_bStopEchoBackThread.load() == 0; ++i) {
      WaitLnkEchoBackTimer(kEchoBackStepMs);
    }
    // exchange(0) clears the cancel, so each cancel stops a single echo.
    if (m_bCancelEchoBack.exchange(0) != 0 || m_bStopEchoBackThread.load() != 0) return;
    // The echoed frame waits in the receive block: the asynchronous notice goes to the uplink
    // thread when there is one.
    if (PostToLinkThread(m_dwUplinkThreadId, VRELMSG_ASYNC_COMPLETE)) return;
    CallbackFunc(static_cast<tagVREL_MESSAGE>(wParam), 0, 0, nullptr, this);
    return;
  }
  // Messages 2229 to 2231 select link status 1, 2 or 4 for byte 2; for example 2230 gives index 1,
  // so the status is 2. The error word 0x0059 is then stored as bytes 59 00, and code 0x0005 is
  // raised as an asynchronous completion.
  if (message >= sim::kMsgLinkTestBase + 5 && message <= sim::kMsgLinkTestBase + 7) {
    for (uint32_t i = 0; i < steps && m_bStopEchoBackThread.load() == 0; ++i) WaitLnkEchoBackTimer(kEchoBackStepMs);
    if (m_bStopEchoBackThread.load() != 0) return;
    static constexpr uint8_t kLinkStatus[3] = {1, 2, 4};
    g_clPCIRegister.SetByte(sim::kLinkStatusCode, 2, kLinkStatus[message - sim::kMsgLinkTestBase - 5]);
    const uint8_t error[2] = {static_cast<uint8_t>(sim::kLinkTestError),
                              static_cast<uint8_t>(sim::kLinkTestError >> 8)};
    g_clPCIRegister.Store(sim::kCameraErrorCode, error, sizeof(error));
    Notify(0x0005, VRELMSG_ASYNC_COMPLETE);
    return;
  }
  // Any other message only takes up the echo thread for 50 ms.
  HeadDelay(kUnknownMessageDelayMs);
}

// --- Random-trigger thread ---

uint32_t CCameraBoardZQSimulator::PreRandomTriggerProc(void* object) {
  return static_cast<uint32_t>(static_cast<CCameraBoardZQSimulator*>(object)->RandomTriggerProc());
}

// Runs under m_randomTriggerMutex, which StopRandomTriggerThread also holds. Returns VREL_FAILED
// if a thread already exists and VREL_NO_RESOURCES if any of the three events is missing.
tagVRELRESULT CCameraBoardZQSimulator::StartRandomTriggerThread() {
  zq::platform::MutexLock lock(m_randomTriggerMutex);
  if (m_hRandomTriggerThread) return VREL_FAILED;
  if (!m_hRandomTriggerStopEvent || !m_hRandomTriggerRearmEvent || !m_hRandomTriggerInputEvent) {
    return VREL_NO_RESOURCES;
  }
  std::unique_ptr<zq::platform::Thread> thread(new (std::nothrow) zq::platform::Thread());
  if (!thread) return VREL_NO_RESOURCES;
  // If Start throws, the exception is caught and the unique_ptr frees the Thread object.
  try {
    if (!thread->Start([this] { return PreRandomTriggerProc(this); }, true, zq::platform::ThreadPriority::Normal,
                       "SimRandomTrigger")) {
      return VREL_NO_RESOURCES;
    }
  } catch (const std::exception&) {
    return VREL_NO_RESOURCES;
  }
  // The thread is resumed only after its id and handle have been stored.
  m_dwRandomTriggerThreadId.store(thread->Id());
  m_hRandomTriggerThread = std::move(thread);
  m_hRandomTriggerThread->Resume();
  return VREL_OK;
}

void CCameraBoardZQSimulator::StopRandomTriggerThread() {
  // Held to the end, so that a new thread never takes the stop meant for the old one.
  zq::platform::MutexLock lock(m_randomTriggerMutex);
  if (!m_hRandomTriggerThread) return;
  // Order: signal the stop, join, drop the handle and id, then reset the stop event so that the
  // next thread does not start with it already signalled.
  m_hRandomTriggerStopEvent->Set();
  m_hRandomTriggerThread->Join();
  m_hRandomTriggerThread.reset();
  m_dwRandomTriggerThreadId.store(0);
  m_hRandomTriggerStopEvent->Reset();
}

int CCameraBoardZQSimulator::RandomTriggerProc() {
  // The stop event is at index 0, so a stop wins over the other events. The input event is the
  // local event of m_hRandomTriggerInputEvent.
  zq::platform::Event* events[3] = {m_hRandomTriggerStopEvent.get(), m_hRandomTriggerRearmEvent.get(),
                                    &m_hRandomTriggerInputEvent->LocalEvent()};
  // Each arming allows one capture. Inputs input, input, rearm, input give captures on the first
  // and third inputs and a count of 3.
  bool armed = true;
  for (;;) {
    const uint32_t signalled = zq::platform::WaitForAny(events, 3, zq::platform::kInfinite);
    if (signalled == 0) return 1;
    if (signalled == 1) {
      armed = true;
    } else if (signalled == 2) {
      m_dwRandomTriggerInputs.fetch_add(1);
      if (armed) {
        RandomTriggerCapture();
        armed = false;
      }
    }
    // A failed wait is tried again.
  }
}

void CCameraBoardZQSimulator::RandomTriggerCapture() {
  // Puts the capture state for one triggered shot: mode 1, stop, shot gate and trigger flags
  // cleared, and the start count raised once per armed input.
  m_nCaptureMode.store(1);
  m_bStopCapture.store(0);
  g_bShotGate.store(0);
  m_bTriggerCapture.store(0);
  m_lStartCount.fetch_add(1);
}
