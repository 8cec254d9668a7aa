#pragma once
// CVrelCore: the root class of the board framework. Every board object and the camera driver's
// task core derive from it (also from other libraries: the class is exported whole). It gives
// each object
//   - a list of registered callbacks and the rules by which events reach them;
//   - an event-wait thread that takes thread messages and hands them to HookCallback;
//   - an optional indirect-call thread that forwards events to a window, another thread or the
//     object's own callbacks;
//   - a send list of peer objects to which messages can be broadcast;
//   - memory hooks that driver classes replace;
//   - access to the process-wide log and the file-version query.
//
// Delivery rules: ordinary events reach only the first entry of the list, which is the callback
// most recently registered with RegisterCallback (it always goes to the front), or else the
// oldest RegisterCallbackEx registration, or else the placeholder NoCallback. Other entries are
// reached only by requests that name them or that address every callback.
//
// Threads:
//   - registration, requests, sends, the send list and the log may be used from any thread;
//   - InitializeVrelCore / ExitVrelCore (and the derived InitializeBaseClass / ExitBaseClass)
//     are called by the owner's controlling thread, never concurrently with each other;
//   - callbacks run on the event-wait thread, on the indirect-call thread, on the thread that
//     created the hidden callback window (window mode), or on the caller's thread for
//     CallbackFuncEx and direct CallbackFunc calls.
// No lock is held while a callback runs: deliveries take a snapshot of the list first. A callback
// that is being unregistered while events flow may therefore still be called once; its user data
// must stay valid until the object's threads have stopped.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/VrelTypes.h"
#include "board/VrelWindow.h"
#include "platform/Export.h"
#include "platform/Mutex.h"
#include "platform/SystemInfo.h"
#include "platform/ThreadSafety.h"

namespace zq::platform {
class Event;
class Thread;
}  // namespace zq::platform

// The object's own indirect-call record: what ThrowEventIndirectly hands to the indirect-call
// thread (one per object; a second call overwrites it).
struct tagVREL_INDIRECT_CALL {
  int64_t lParam;
  uint32_t threadId;
  IVrelWindow* window;
  void* p1;
};

class ZQ_EXPORT CVrelCore {
 public:
  CVrelCore();
  // A copy gets its own mutex, its own copy of the callback list and send list (entries that
  // named the source as user data name the copy), and no threads.
  CVrelCore(const CVrelCore& other);
  // Replaces the callback list, send list and delivery settings with copies of other's; the
  // object's own threads and log reference stay.
  CVrelCore& operator=(const CVrelCore& other);
  // Stops threads that are still running (owners call the exit operation first).
  virtual ~CVrelCore();

  // --- Virtual operations, in declaration order ---
  virtual tagVRELRESULT Initialize(int32_t mode, int32_t* const result) = 0;
  virtual tagVRELRESULT Exit() = 0;
  virtual tagVRELRESULT Reset() = 0;
  virtual tagVRELRESULT SetDefaultState() = 0;
  virtual tagVRELRESULT GetCurrentSpec(int32_t* spec, int32_t* const size);  // 2
  virtual tagVRELRESULT GetDefaultSpec(int32_t* spec, int32_t* const size);  // 2
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Entry for every message of the event-wait thread: CallbackFunc(message, wParam, lParam,
  // null, this).
  virtual tagVRELRESULT HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam);
  // Appends callback (3 for null; 0 and no change when already registered; 6 without memory).
  virtual tagVRELRESULT RegisterCallbackEx(VRELCALLBACK callback, void* userData);
  // Removes callback (3 for null; 0 when not registered). The placeholder returns when the
  // list becomes empty.
  virtual tagVRELRESULT UnregisterCallbackEx(VRELCALLBACK callback);
  // Puts callback at the front with userData, moving it when already registered (3 for null,
  // 6 without memory).
  virtual tagVRELRESULT RegisterCallback(VRELCALLBACK callback, void* userData);
  // Window-text mode: every event is sent to window as text. Null switches the mode off and
  // removes the text callback (result 3).
  virtual tagVRELRESULT RegisterCallbackHWND(IVrelWindow* window);
  virtual tagVRELRESULT SetCallbackCondition(tagVREL_PERMITION permission, tagVREL_MESSAGE message, uint64_t wParam,
                                             int64_t lParam);                            // 2
  virtual tagVRELRESULT QueryComponentCategory(int32_t* category, int32_t* const size);  // 2
  virtual tagVRELRESULT QueryComponentVersion(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e) = 0;
  // Stores the process-wide logging level.
  virtual tagVRELRESULT SetLoggingLevel(tagVREL_LOGGINGLEVEL level);
  virtual tagVRELRESULT AddSendList(CVrelCore* peer);
  // 1 for an empty list; 0 otherwise (also when peer is not listed).
  virtual tagVRELRESULT DeleteSendList(CVrelCore* peer);
  // Posts the message to the own event-wait thread; 0 whether or not the post succeeded.
  virtual tagVRELRESULT SendVrelMessage(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam);
  // SendVrelMessage of every peer in list order (not of this object).
  virtual tagVRELRESULT SendVrelMessageAll(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam);
  // A new request record (nullptr for message 1122 or without memory).
  virtual tagCALLBACK_EX_MSG* CreateCallbackExMsg(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                                                  void* p2, VRELCALLBACK target);
  // Frees a record that was never posted (3 for null).
  virtual tagVRELRESULT ReleaseCallbackExMsg(tagCALLBACK_EX_MSG* record);
  // Queues a callback request for the event-wait thread (3 for message 1122 or a null target).
  virtual tagVRELRESULT RequestCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                        VRELCALLBACK target);
  // Queues a record made by CreateCallbackExMsg; it belongs to the framework from here on.
  virtual tagVRELRESULT RequestCallback(tagCALLBACK_EX_MSG* record);
  // The last-error triple: returns the first value, writes the two companions.
  virtual int32_t GetLastVrelErr(uint32_t* detail, int32_t* extra);
  virtual tagVRELRESULT InitializeBaseClass(void* parameter) = 0;
  virtual tagVRELRESULT ExitBaseClass() = 0;
  // Delivers to an explicit target on the calling thread (see the class comment).
  virtual tagVRELRESULT CallbackFuncEx(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                       VRELCALLBACK target);
  // The delivery rule for one event (see the class comment).
  virtual tagVRELRESULT CallbackFunc(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2);
  // Position of the first entry with this callback (and user data), or -1.
  virtual int32_t SearchCallback(VRELCALLBACK callback);
  virtual int32_t SearchCallback(VRELCALLBACK callback, void* userData);
  // Fills the object's indirect-call record and posts (message, wParam, record) to the
  // indirect-call thread. 0 whether or not the post succeeded.
  virtual tagVRELRESULT ThrowEventIndirectly(IVrelWindow* window, tagVREL_MESSAGE message, uint64_t wParam,
                                             int64_t lParam, void* p1);
  virtual tagVRELRESULT ThrowEventIndirectly(uint32_t threadId, tagVREL_MESSAGE message, uint64_t wParam,
                                             int64_t lParam, void* p1);
  // Memory hooks: a heap block (6 and *out null without memory; 3 for a null out or a negative
  // size), and its release.
  virtual tagVRELRESULT AllocateMemory(void** out, int32_t bytes);
  virtual tagVRELRESULT FreeMemory(void* block);

 protected:
  // Thread bodies; both end with exit code 1.
  virtual int WaitEvents();
  virtual int IndirectCall();
  // Stops the event-wait thread: stop flag, message 1125, up to 3000 ms.
  virtual tagVRELRESULT NoWaitEvents();
  // Frees what a message left in a thread's queue carries, when that thread stops before
  // taking it (the base frees callback requests). Called on the stopping thread.
  virtual void DiscardMessage(bool indirectCallThread, uint32_t message, uint64_t wParam, int64_t lParam);

 public:
  // Window mode: callbacks posted to the hidden callback window run on the thread that created
  // it, when that thread calls this. Returns the number of messages handled (0 on other threads).
  static int32_t DispatchCallbackWindowMessages();
  // Writes out every log line handed over, closes the file and ends the log thread. Runs at
  // process exit by itself; the next initialisation with a log interval starts a new log.
  static void CloseLog();

 protected:
  // Starts the event-wait thread (and the indirect-call thread when asked), and joins the
  // process-wide log for a log interval other than 0. 2 when the threads already run, 6 when a
  // thread or event cannot be made. Priorities are hints given when a thread starts; the
  // priority-boost flag and the log owner are accepted for the interface (the log belongs to
  // the process, not to an object).
  tagVRELRESULT InitializeVrelCore(int32_t indirectCall, int32_t priorityBoost, int32_t priority,
                                   uint32_t logIntervalMs, CVrelCore* logOwner);
  // Gives up the log reference, stops both threads and closes the ready event. Returns 0.
  tagVRELRESULT ExitVrelCore();
  // 1 when the thread does not exist, else 0. The priority is kept as a hint.
  tagVRELRESULT SetPriorityWaitEvents(int32_t priority);
  tagVRELRESULT SetPriorityIndirectCall(int32_t priority);
  // Stops the indirect-call thread (up to 3000 ms).
  void NoIndirectCall();
  // Window mode on (making the process's hidden callback window when there is none) / remove
  // the hidden window (only its creator acts; queued records are freed).
  tagVRELRESULT CreateWindowProcForCallBack();
  tagVRELRESULT DestroyWindowProcForCallBack();

  // The placeholder callback: does nothing, returns 0.
  static tagVRELRESULT NoCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                  void* userData);

  // --- Log (process-wide) ---
  // The next ring slot to format a line into, or nullptr when no line is to be written.
  char* GetLogPointer();
  // Hands a formatted slot to the log thread (the text is copied here).
  void RegisterLog(char* text);
  // Asks the log thread to write the file out now.
  void FlushLog();
  // Ring of slots x width bytes: 3 for slots <= 0 or width < 3 (nothing changes), 6 without memory.
  static tagVRELRESULT SetLogBufferSize(int32_t slots, int32_t width);
  // The log file's path (read when the log starts; ".\VrelTestLog.txt" when none). 3 for null.
  static tagVRELRESULT SetLogFileName(const char* path);
  // Gives up this object's log reference (only when it holds one).
  void NoLog();

  // The version word of a file: PrivateBuild in bits 63..32, FileVersion a.b.c.d one byte each
  // in bits 31..0. 0 success, 1 no FileVersion, 3 no version record or a malformed version,
  // 6 no memory.
  static tagVRELRESULT QueryFileVersion(const char* path, uint64_t* out);

  // --- For derived thread bodies and stop procedures ---
  uint32_t WaitEventsThreadId() const { return m_waitThreadId.load(); }
  uint32_t IndirectCallThreadId() const { return m_indirectThreadId.load(); }
  // The stop flag of the event-wait loop, and whether the indirect-call loop is to end.
  int32_t GetStopFlag() const { return m_stop.load(); }
  int32_t SetStopFlag(int32_t value) { return m_stop.exchange(value); }
  bool IsIndirectCallStopping() const { return m_indirectStop.load() != 0; }
  int32_t SetIndirectCallStopFlag(int32_t value) { return m_indirectStop.exchange(value); }
  // Signalled by a starting thread once its message queue exists.
  zq::platform::Event* ReadyEvent() { return m_readyEvent.get(); }
  // Waits up to timeoutMs for the event-wait thread to end and forgets it either way (a thread
  // that does not end is waited for by the destructor). False on time-out or without a thread.
  bool JoinWaitEventsThread(uint32_t timeoutMs);
  // Posts a message that carries a record to one of the object's threads. False when the thread
  // does not exist or has stopped taking messages; the caller then keeps (frees) the record.
  bool PostToWaitEvents(uint32_t message, uint64_t wParam, int64_t lParam);
  bool PostToIndirectCall(uint32_t message, uint64_t wParam, int64_t lParam);
  // A copy of the object's indirect-call record, and whether lParam names it.
  tagVREL_INDIRECT_CALL GetIndirectCallRecord() const;
  bool IsOwnIndirectCallRecord(int64_t lParam) const;
  // Delivers a window-text line for (message, wParam, lParam, p1, p2, tag) to window.
  static void SendWindowText(IVrelWindow* window, tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                             void* p2, void* tag);

  // The operating-system version, read by the first construction in the process.
  static zq::platform::OsVersion m_stOSVerInfo;
  // Class name of the hidden callback window ("Dummy hh:mm:ss.ms" once made).
  static char m_szWindowClass[64];

 private:
  friend class CVrelCallbackWindow;

  tagVRELRESULT CallbackHWND(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2);
  static tagVRELRESULT PreCallbackHWND(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                       void* userData);
  static intptr_t CallbackWndProc(IVrelWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static uint32_t PreWaitEvents(CVrelCore* self);
  static uint32_t PreIndirectCall(CVrelCore* self);

  // Callback list helpers (each takes the list mutex for its own duration only).
  tagVRELRESULT AddEntryLocked(VRELCALLBACK callback, void* userData, bool atFront);
  bool FirstEntry(tagCALLBACK_FUNC* out) const;
  bool FindEntry(VRELCALLBACK callback, tagCALLBACK_FUNC* out) const;
  bool SnapshotEntries(std::vector<tagCALLBACK_FUNC>* out) const;
  void FreeAllEntries();
  // Deliveries of a request record (1122) and through the hidden window.
  tagVRELRESULT DeliverRequest(tagCALLBACK_EX_MSG* record);
  tagVRELRESULT PostEveryEntryToWindow(const tagCALLBACK_EX_MSG& pattern);
  tagVRELRESULT PostRecordToWindow(tagCALLBACK_EX_MSG* record);
  void CopyStateFrom(const CVrelCore& other);
  void CloseQueue(bool indirectCallThread);
  bool PostGuarded(bool indirectCallThread, uint32_t message, uint64_t wParam, int64_t lParam);
  bool StopThread(std::unique_ptr<zq::platform::Thread>& thread, std::atomic<uint32_t>& id, uint32_t timeoutMs);

  // Threads.
  std::unique_ptr<zq::platform::Thread> m_waitThread;
  std::unique_ptr<zq::platform::Thread> m_indirectThread;
  std::vector<std::unique_ptr<zq::platform::Thread>> m_abandonedThreads;
  std::atomic<uint32_t> m_waitThreadId{0};
  std::atomic<uint32_t> m_indirectThreadId{0};
  std::unique_ptr<zq::platform::Event> m_readyEvent;
  std::atomic<int32_t> m_stop{0};
  std::atomic<int32_t> m_indirectStop{0};
  std::atomic<int32_t> m_waitPriority{0};
  std::atomic<int32_t> m_indirectPriority{0};
  // Record-carrying posts and the end of a thread's queue meet under this lock.
  zq::platform::Mutex m_postMutex;
  bool m_waitQueueOpen ZQ_GUARDED_BY(m_postMutex) = false;
  bool m_indirectQueueOpen ZQ_GUARDED_BY(m_postMutex) = false;

  // Send list.
  mutable zq::platform::Mutex m_sendMutex;
  uint32_t m_sendCount ZQ_GUARDED_BY(m_sendMutex) = 0;
  CVrelCore** m_sendList ZQ_GUARDED_BY(m_sendMutex) = nullptr;

  // Indirect-call record.
  mutable zq::platform::Mutex m_indirectMutex;
  tagVREL_INDIRECT_CALL m_indirect ZQ_GUARDED_BY(m_indirectMutex){};

  // Callback list, in delivery order, guarded by the named list mutex.
  std::shared_ptr<zq::platform::RecursiveTimedMutex> m_listMutex;
  std::vector<tagCALLBACK_FUNC*> m_callbacks ZQ_GUARDED_BY(*m_listMutex);

  // Delivery modes.
  std::atomic<int32_t> m_windowMode{0};
  std::atomic<int32_t> m_windowTextMode{0};
  std::atomic<IVrelWindow*> m_textWindow{nullptr};

  // Last-error triple: {257, 0, 0}; nothing in the framework changes it.
  uint32_t m_lastError = 257;
  uint32_t m_lastErrorDetail = 0;
  int32_t m_lastErrorExtra = 0;

  // Set while the object holds a process-wide log reference.
  std::atomic<int32_t> m_logUser{0};
};
