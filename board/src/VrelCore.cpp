// CVrelCore: construction, copies, the callback list and its delivery rules, requests, the send
// list and the memory hooks. Threads are in VrelCoreThreads.cpp, the log in VrelCoreLog.cpp.
#include "board/VrelCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "CallbackWindow.h"
#include "VrelLog.h"
#include "board/VrelMemory.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"

// Filled once by the first constructor through the call_once below, and shared by every object.
zq::platform::OsVersion CVrelCore::m_stOSVerInfo{};
// Process-wide buffer; CVrelCallbackWindow::CreateFor overwrites it when it makes the window.
char CVrelCore::m_szWindowClass[64] = "Dummy";

namespace {

using ListGuard = zq::platform::RecursiveMutexLock;

// Returns a framework block holding a copy of values, or nullptr when VrelAllocate fails; the
// caller owns the block.
tagCALLBACK_EX_MSG* NewRecord(const tagCALLBACK_EX_MSG& values) {
  auto* record = static_cast<tagCALLBACK_EX_MSG*>(VrelAllocate(sizeof(tagCALLBACK_EX_MSG)));
  if (record != nullptr) *record = values;
  return record;
}

// Passes the entry's registered userData, not the record's, so the record's userData field is not
// read here.
void CallEntry(const tagCALLBACK_FUNC& entry, const tagCALLBACK_EX_MSG& values) {
  entry.callback(values.message, values.wParam, values.lParam, values.p1, values.p2, entry.userData);
}

}  // namespace

// --- Construction, copies, destruction ---

CVrelCore::CVrelCore() {
  char name[64];
  // The name includes this object's address, so two live objects do not share a list mutex.
  std::snprintf(name, sizeof(name), "CVrelCore(%p)-MutexCallbackFuncList", static_cast<void*>(this));
  try {
    m_listMutex = zq::platform::OpenNamedMutex(name);
  } catch (...) {
    m_listMutex.reset();
  }
  // Every list operation locks this mutex, so without it construction fails.
  if (!m_listMutex) throw std::runtime_error("CVrelCore::CVrelCore() Can't create the handle of mutex.");

  zq::board::VrelLog::Instance().ResetIfIdle();
  static std::once_flag osVersionOnce;
  std::call_once(osVersionOnce, [] { m_stOSVerInfo = zq::platform::GetOsVersion(); });

  // The placeholder NoCallback, with this as userData, makes the list non-empty from the start;
  // the first real registration replaces it.
  if (AddEntryLocked(&NoCallback, this, true) != VREL_OK) throw std::bad_alloc();
}

// The delegated constructor builds a complete object first, so CopyStateFrom only has to replace
// its state.
CVrelCore::CVrelCore(const CVrelCore& other) : CVrelCore() { CopyStateFrom(other); }

CVrelCore& CVrelCore::operator=(const CVrelCore& other) {
  if (this != &other) CopyStateFrom(other);
  return *this;
}

void CVrelCore::CopyStateFrom(const CVrelCore& other) {
  // Build every copy first, so a failure leaves this object as it was.
  std::vector<tagCALLBACK_FUNC> entries;
  if (!other.SnapshotEntries(&entries)) throw std::bad_alloc();
  std::vector<tagCALLBACK_FUNC*> copies;
  copies.reserve(entries.size());
  auto freeCopies = [&copies] {
    for (tagCALLBACK_FUNC* entry : copies) VrelFree(entry);
  };
  for (const tagCALLBACK_FUNC& entry : entries) {
    auto* copy = static_cast<tagCALLBACK_FUNC*>(VrelAllocate(sizeof(tagCALLBACK_FUNC)));
    if (copy == nullptr) {
      freeCopies();
      throw std::bad_alloc();
    }
    *copy = entry;
    // Entries that name the source object itself (placeholder, window text) name the copy.
    if (copy->userData == &other) copy->userData = this;
    copies.push_back(copy);
  }
  // The peer list is copied under the source's send mutex, so a concurrent AddSendList or
  // DeleteSendList cannot change it mid-copy. On failure the entry copies are freed and this
  // object is still untouched.
  uint32_t sendCount;
  CVrelCore** sendList = nullptr;
  {
    zq::platform::MutexLock lock(other.m_sendMutex);
    sendCount = other.m_sendCount;
    if (sendCount != 0) {
      sendList = static_cast<CVrelCore**>(VrelAllocate(sendCount * sizeof(CVrelCore*)));
      if (sendList == nullptr) {
        freeCopies();
        throw std::bad_alloc();
      }
      std::memcpy(sendList, other.m_sendList, sendCount * sizeof(CVrelCore*));
    }
  }

  {
    ListGuard lock(*m_listMutex);
    // Only the swap runs under this object's list lock; after it, copies holds the previous
    // entries, placeholder included.
    std::swap(m_callbacks, copies);
  }
  freeCopies();  // now the old entries
  {
    zq::platform::MutexLock lock(m_sendMutex);
    VrelFree(m_sendList);
    m_sendList = sendList;
    m_sendCount = sendCount;
  }
  const tagVREL_INDIRECT_CALL indirect = other.GetIndirectCallRecord();
  {
    zq::platform::MutexLock lock(m_indirectMutex);
    m_indirect = indirect;
  }
  // Mode flags and the text window are copied as values. The copy does not become the creator of
  // the callback window, so its destructor will not remove it.
  m_windowMode.store(other.m_windowMode.load());
  m_windowTextMode.store(other.m_windowTextMode.load());
  m_textWindow.store(other.m_textWindow.load());
  m_lastError = other.m_lastError;
  m_lastErrorDetail = other.m_lastErrorDetail;
  m_lastErrorExtra = other.m_lastErrorExtra;
}

CVrelCore::~CVrelCore() {
  // Owners stop the threads with their exit operation; this is the safety net.
  if (m_indirectThread) NoIndirectCall();
  // Both threads are stopped, and abandoned ones joined, before the log, the callback entries, the
  // window and the send list are released below.
  if (m_waitThread) CVrelCore::NoWaitEvents();
  for (auto& thread : m_abandonedThreads) thread->Join(zq::platform::kInfinite);
  m_abandonedThreads.clear();
  if (m_logUser.load() != 0) NoLog();
  m_readyEvent.reset();
  zq::board::VrelLog::Instance().ReleaseIfIdle();
  FreeAllEntries();
  // Removes the process's callback window only when this object created it.
  DestroyWindowProcForCallBack();
  VrelFree(m_sendList);
}

// --- Callback list ---

tagVRELRESULT CVrelCore::NoCallback(tagVREL_MESSAGE, uint64_t, int64_t, void*, void*, void*) { return VREL_OK; }

// Entries are unique by callback; userData does not count. Re-adding at the front moves the entry
// there and takes the new userData, e.g. [A, B, C] with C again gives [C, A, B]. Re-adding at the
// back changes nothing and keeps the old userData.
tagVRELRESULT CVrelCore::AddEntryLocked(VRELCALLBACK callback, void* userData, bool atFront) {
  ListGuard lock(*m_listMutex);
  auto found = std::find_if(m_callbacks.begin(), m_callbacks.end(),
                            [callback](const tagCALLBACK_FUNC* e) { return e->callback == callback; });
  if (found != m_callbacks.end()) {
    if (atFront) {
      (*found)->userData = userData;
      std::rotate(m_callbacks.begin(), found, found + 1);
    }
    return VREL_OK;
  }
  auto* entry = static_cast<tagCALLBACK_FUNC*>(VrelAllocate(sizeof(tagCALLBACK_FUNC)));
  if (entry == nullptr) return VREL_NO_RESOURCES;
  // Capacity is reserved before anything changes, so the insertion below cannot throw and a
  // failure leaves the list as it was.
  try {
    m_callbacks.reserve(m_callbacks.size() + 1);
  } catch (const std::bad_alloc&) {
    VrelFree(entry);
    return VREL_NO_RESOURCES;
  }
  *entry = {callback, userData};
  // The placeholder leaves with the first real registration.
  auto placeholder = std::find_if(m_callbacks.begin(), m_callbacks.end(),
                                  [](const tagCALLBACK_FUNC* e) { return e->callback == &NoCallback; });
  // E.g. [NoCallback] followed by RegisterCallbackEx(A) gives [A]; adding NoCallback itself never
  // removes the placeholder.
  if (placeholder != m_callbacks.end() && callback != &NoCallback) {
    VrelFree(*placeholder);
    m_callbacks.erase(placeholder);
  }
  if (atFront) {
    m_callbacks.insert(m_callbacks.begin(), entry);
  } else {
    m_callbacks.push_back(entry);
  }
  return VREL_OK;
}

// Front insertion: the newest RegisterCallback entry is the one that CallbackFunc and
// kVrelCallbackFirst reach.
tagVRELRESULT CVrelCore::RegisterCallback(VRELCALLBACK callback, void* userData) {
  if (callback == nullptr) return VREL_INVALID_ARG;
  return AddEntryLocked(callback, userData, true);
}

// Appends, so the entry is reached through kVrelCallbackAll or by naming it, and by CallbackFunc
// only while it is at the front.
tagVRELRESULT CVrelCore::RegisterCallbackEx(VRELCALLBACK callback, void* userData) {
  if (callback == nullptr) return VREL_INVALID_ARG;
  return AddEntryLocked(callback, userData, false);
}

// Unregistering a callback that is not listed still returns VREL_OK.
tagVRELRESULT CVrelCore::UnregisterCallbackEx(VRELCALLBACK callback) {
  if (callback == nullptr) return VREL_INVALID_ARG;
  ListGuard lock(*m_listMutex);
  auto found = std::find_if(m_callbacks.begin(), m_callbacks.end(),
                            [callback](const tagCALLBACK_FUNC* e) { return e->callback == callback; });
  if (found == m_callbacks.end()) return VREL_OK;
  // Reusing the entry's block needs no allocation, so removing the last entry cannot fail.
  if (m_callbacks.size() == 1) {
    // The list is never empty: the placeholder takes the last entry's place.
    (*found)->callback = &NoCallback;
    (*found)->userData = this;
    return VREL_OK;
  }
  VrelFree(*found);
  m_callbacks.erase(found);
  return VREL_OK;
}

// Returns the zero-based position counted from the front, or -1 when the callback is absent.
int32_t CVrelCore::SearchCallback(VRELCALLBACK callback) {
  ListGuard lock(*m_listMutex);
  for (size_t i = 0; i < m_callbacks.size(); ++i) {
    if (m_callbacks[i]->callback == callback) return static_cast<int32_t>(i);
  }
  return -1;
}

// Matches on both fields, so a callback registered with different userData gives -1.
int32_t CVrelCore::SearchCallback(VRELCALLBACK callback, void* userData) {
  ListGuard lock(*m_listMutex);
  for (size_t i = 0; i < m_callbacks.size(); ++i) {
    if (m_callbacks[i]->callback == callback && m_callbacks[i]->userData == userData) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Copies the entry out so the caller can use it after the lock is released; false when the list is
// empty, as after FreeAllEntries.
bool CVrelCore::FirstEntry(tagCALLBACK_FUNC* out) const {
  ListGuard lock(*m_listMutex);
  if (m_callbacks.empty()) return false;
  *out = *m_callbacks.front();
  return true;
}

bool CVrelCore::FindEntry(VRELCALLBACK callback, tagCALLBACK_FUNC* out) const {
  // kVrelCallbackFirst names whatever entry is at the front; any other value must equal a
  // registered callback.
  if (callback == kVrelCallbackFirst) return FirstEntry(out);
  ListGuard lock(*m_listMutex);
  for (const tagCALLBACK_FUNC* entry : m_callbacks) {
    if (entry->callback == callback) {
      *out = *entry;
      return true;
    }
  }
  return false;
}

// Delivery loops iterate this copy rather than the list, so callbacks run without the list lock
// and may register or unregister without disturbing the loop. False when the copy cannot be
// allocated.
bool CVrelCore::SnapshotEntries(std::vector<tagCALLBACK_FUNC>* out) const {
  ListGuard lock(*m_listMutex);
  try {
    out->clear();
    out->reserve(m_callbacks.size());
    for (const tagCALLBACK_FUNC* entry : m_callbacks) out->push_back(*entry);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Leaves the list really empty, placeholder included, so FirstEntry fails afterwards.
void CVrelCore::FreeAllEntries() {
  ListGuard lock(*m_listMutex);
  for (tagCALLBACK_FUNC* entry : m_callbacks) VrelFree(entry);
  m_callbacks.clear();
}

// --- Delivery ---

tagVRELRESULT CVrelCore::HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) {
  // Raises an event with no data (p1 nullptr) and this object as p2.
  return CallbackFunc(message, wParam, lParam, nullptr, this);
}

tagVRELRESULT CVrelCore::CallbackFunc(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2) {
  // Window-text mode is checked first: the event becomes a line of text for the window, tagged
  // with the front entry's userData, and no callback runs.
  IVrelWindow* textWindow = m_textWindow.load();
  if (m_windowTextMode.load() != 0 && textWindow != nullptr) {
    tagCALLBACK_FUNC first{};
    FirstEntry(&first);
    SendWindowText(textWindow, message, wParam, lParam, p1, p2, first.userData);
    // A request shown as text is done with.
    if (message == VRELMSG_REQUEST_CALLBACK) VrelFree(reinterpret_cast<void*>(lParam));
    return VREL_OK;
  }
  if (message == VRELMSG_REQUEST_CALLBACK) {
    return DeliverRequest(reinterpret_cast<tagCALLBACK_EX_MSG*>(lParam));
  }
  // Ordinary events reach only the front entry. In window mode a record naming that entry is
  // queued and runs later on the window's thread.
  tagCALLBACK_FUNC first{};
  if (!FirstEntry(&first)) return VREL_FAILED;
  if (m_windowMode.load() != 0) {
    tagCALLBACK_EX_MSG* record = NewRecord({message, wParam, lParam, p1, p2, first.userData, first.callback});
    if (record == nullptr) return VREL_NO_RESOURCES;
    return PostRecordToWindow(record);
  }
  first.callback(message, wParam, lParam, p1, p2, first.userData);
  return VREL_OK;
}

// Takes ownership of the record on every path: it is freed here or handed to the window queue.
tagVRELRESULT CVrelCore::DeliverRequest(tagCALLBACK_EX_MSG* record) {
  if (record == nullptr) return VREL_INVALID_ARG;
  if (record->target == nullptr) {
    VrelFree(record);
    return VREL_INVALID_ARG;
  }
  if (record->target != kVrelCallbackAll) {
    tagCALLBACK_FUNC entry{};
    if (!FindEntry(record->target, &entry)) {
      VrelFree(record);
      return VREL_INVALID_ARG;
    }
    // The record now names the resolved callback, e.g. kVrelCallbackFirst becomes the front
    // entry's callback, so the window procedure can call it directly.
    record->target = entry.callback;
    record->userData = entry.userData;
    if (m_windowMode.load() != 0) return PostRecordToWindow(record);
    CallEntry(entry, *record);
    VrelFree(record);
    return VREL_OK;
  }
  tagVRELRESULT result = VREL_OK;
  // For every entry, window mode queues one new record per entry and the original is freed;
  // otherwise each entry runs now from a snapshot.
  if (m_windowMode.load() != 0) {
    result = PostEveryEntryToWindow(*record);
  } else {
    std::vector<tagCALLBACK_FUNC> entries;
    if (SnapshotEntries(&entries)) {
      for (const tagCALLBACK_FUNC& entry : entries) CallEntry(entry, *record);
    } else {
      result = VREL_NO_RESOURCES;
    }
  }
  VrelFree(record);
  return result;
}

// Follows DeliverRequest's rules but owns no record: window mode makes new records, and otherwise
// the callbacks run directly.
tagVRELRESULT CVrelCore::CallbackFuncEx(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                        VRELCALLBACK target) {
  if (target == nullptr) return VREL_INVALID_ARG;
  const tagCALLBACK_EX_MSG values{message, wParam, lParam, p1, p2, nullptr, target};
  if (target != kVrelCallbackAll) {
    tagCALLBACK_FUNC entry{};
    if (!FindEntry(target, &entry)) return VREL_INVALID_ARG;
    if (m_windowMode.load() != 0) {
      tagCALLBACK_EX_MSG* record = NewRecord({message, wParam, lParam, p1, p2, entry.userData, entry.callback});
      if (record == nullptr) return VREL_NO_RESOURCES;
      return PostRecordToWindow(record);
    }
    CallEntry(entry, values);
    return VREL_OK;
  }
  if (m_windowMode.load() != 0) return PostEveryEntryToWindow(values);
  std::vector<tagCALLBACK_FUNC> entries;
  if (!SnapshotEntries(&entries)) return VREL_NO_RESOURCES;
  for (const tagCALLBACK_FUNC& entry : entries) CallEntry(entry, values);
  return VREL_OK;
}

// Each record names one entry's callback and userData. The results of the single posts are not
// checked; if an allocation fails the loop stops, and records already queued stay queued.
tagVRELRESULT CVrelCore::PostEveryEntryToWindow(const tagCALLBACK_EX_MSG& pattern) {
  std::vector<tagCALLBACK_FUNC> entries;
  if (!SnapshotEntries(&entries)) return VREL_NO_RESOURCES;
  for (const tagCALLBACK_FUNC& entry : entries) {
    tagCALLBACK_EX_MSG values = pattern;
    values.target = entry.callback;
    values.userData = entry.userData;
    tagCALLBACK_EX_MSG* record = NewRecord(values);
    if (record == nullptr) return VREL_NO_RESOURCES;
    PostRecordToWindow(record);
  }
  return VREL_OK;
}

// Takes ownership: on success the window's queue holds the record, on failure it is freed here and
// VREL_FAILED is returned.
tagVRELRESULT CVrelCore::PostRecordToWindow(tagCALLBACK_EX_MSG* record) {
  std::shared_ptr<CVrelCallbackWindow> window = CVrelCallbackWindow::Current();
  if (!window || !window->PostMessage(VRELMSG_WINDOW_CALLBACK, reinterpret_cast<uintptr_t>(record),
                                      reinterpret_cast<intptr_t>(this))) {
    VrelFree(record);
    return VREL_FAILED;
  }
  return VREL_OK;
}

// --- Requests ---

tagCALLBACK_EX_MSG* CVrelCore::CreateCallbackExMsg(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                                                   void* p2, VRELCALLBACK target) {
  // A record may not carry the request message itself; that refusal returns nullptr, the same as
  // an allocation failure.
  if (message == VRELMSG_REQUEST_CALLBACK) return nullptr;
  return NewRecord({message, wParam, lParam, p1, p2, nullptr, target});
}

// Frees a record that was never handed to RequestCallback; once handed over, the delivery path
// owns it.
tagVRELRESULT CVrelCore::ReleaseCallbackExMsg(tagCALLBACK_EX_MSG* record) {
  if (record == nullptr) return VREL_INVALID_ARG;
  VrelFree(record);
  return VREL_OK;
}

tagVRELRESULT CVrelCore::RequestCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                         VRELCALLBACK target) {
  // Checked here too, so that this refusal reports VREL_INVALID_ARG rather than the
  // VREL_NO_RESOURCES a null record would give.
  if (message == VRELMSG_REQUEST_CALLBACK || target == nullptr) return VREL_INVALID_ARG;
  tagCALLBACK_EX_MSG* record = CreateCallbackExMsg(message, wParam, lParam, p1, p2, target);
  if (record == nullptr) return VREL_NO_RESOURCES;
  return CVrelCore::RequestCallback(record);
}

tagVRELRESULT CVrelCore::RequestCallback(tagCALLBACK_EX_MSG* record) {
  // A rejected record is not freed; the caller still owns it.
  if (record == nullptr || record->message == VRELMSG_REQUEST_CALLBACK || record->target == nullptr) {
    return VREL_INVALID_ARG;
  }
  // A request that cannot be posted (no thread) is dropped; the result stays 0.
  if (!PostToWaitEvents(VRELMSG_REQUEST_CALLBACK, 0, reinterpret_cast<int64_t>(record))) VrelFree(record);
  return VREL_OK;
}

// --- Send list ---

tagVRELRESULT CVrelCore::AddSendList(CVrelCore* peer) {
  // Adding a peer that is already listed returns VREL_OK without a second copy.
  if (peer == nullptr) return VREL_INVALID_ARG;
  zq::platform::MutexLock lock(m_sendMutex);
  for (uint32_t i = 0; i < m_sendCount; ++i) {
    if (m_sendList[i] == peer) return VREL_OK;
  }
  // The list grows by one into a new block each time; on failure the old list stays untouched.
  auto* grown = static_cast<CVrelCore**>(VrelAllocate((m_sendCount + 1) * sizeof(CVrelCore*)));
  if (grown == nullptr) return VREL_NO_RESOURCES;
  if (m_sendCount != 0) std::memcpy(grown, m_sendList, m_sendCount * sizeof(CVrelCore*));
  grown[m_sendCount] = peer;
  VrelFree(m_sendList);
  m_sendList = grown;
  ++m_sendCount;
  return VREL_OK;
}

// An empty list gives VREL_FAILED. A peer that is not listed still gives VREL_OK, after the list
// is copied into a new block of the same size.
tagVRELRESULT CVrelCore::DeleteSendList(CVrelCore* peer) {
  if (peer == nullptr) return VREL_INVALID_ARG;
  zq::platform::MutexLock lock(m_sendMutex);
  if (m_sendCount == 0) return VREL_FAILED;
  // Allocating before anything changes keeps the list intact when memory runs out.
  auto* kept = static_cast<CVrelCore**>(VrelAllocate(m_sendCount * sizeof(CVrelCore*)));
  if (kept == nullptr) return VREL_NO_RESOURCES;
  uint32_t count = 0;
  for (uint32_t i = 0; i < m_sendCount; ++i) {
    if (m_sendList[i] != peer) kept[count++] = m_sendList[i];
  }
  VrelFree(m_sendList);
  m_sendList = kept;
  m_sendCount = count;
  return VREL_OK;
}

// Posts to this object's event-wait thread; whether the message was queued is not reported.
tagVRELRESULT CVrelCore::SendVrelMessage(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) {
  PostToWaitEvents(static_cast<uint32_t>(message), wParam, lParam);
  return VREL_OK;
}

tagVRELRESULT CVrelCore::SendVrelMessageAll(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) {
  // The peers are copied under the lock and reached after it is released, so no peer is called
  // while this object's send mutex is held.
  std::vector<CVrelCore*> peers;
  {
    zq::platform::MutexLock lock(m_sendMutex);
    try {
      peers.assign(m_sendList, m_sendList + m_sendCount);
    } catch (const std::bad_alloc&) {
      return VREL_NO_RESOURCES;
    }
  }
  for (CVrelCore* peer : peers) peer->SendVrelMessage(message, wParam, lParam);
  return VREL_OK;
}

// --- Window text ---

tagVRELRESULT CVrelCore::RegisterCallbackHWND(IVrelWindow* window) {
  // A null window switches window-text mode off and removes PreCallbackHWND, yet still reports
  // VREL_INVALID_ARG.
  if (window == nullptr) {
    // Off means off: the text callback leaves the list as well.
    m_windowTextMode.store(0);
    m_textWindow.store(nullptr);
    UnregisterCallbackEx(&PreCallbackHWND);
    return VREL_INVALID_ARG;
  }
  // The window is stored only after the registration succeeds, so a failed registration leaves the
  // mode unchanged.
  const tagVRELRESULT result = RegisterCallback(&PreCallbackHWND, this);
  if (result == VREL_OK) {
    m_textWindow.store(window);
    m_windowTextMode.store(1);
  }
  return result;
}

// Reached when the entry is called through the list, e.g. by CallbackFuncEx with kVrelCallbackAll;
// userData is the object that registered it.
tagVRELRESULT CVrelCore::PreCallbackHWND(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                         void* userData) {
  return static_cast<CVrelCore*>(userData)->CallbackHWND(message, wParam, lParam, p1, p2);
}

tagVRELRESULT CVrelCore::CallbackHWND(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2) {
  IVrelWindow* window = m_textWindow.load();
  if (window != nullptr) SendWindowText(window, message, wParam, lParam, p1, p2, this);
  return VREL_OK;
}

void CVrelCore::SendWindowText(IVrelWindow* window, tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1,
                               void* p2, void* tag) {
  char text[256];
  // wParam and lParam are cut to 32 signed bits, e.g. wParam 0x100000005 prints as 5.
  std::snprintf(text, sizeof(text), "%d,%d,%d,%p,%p,%p", static_cast<int>(message),
                static_cast<int>(static_cast<int32_t>(wParam)), static_cast<int>(static_cast<int32_t>(lParam)), p1, p2,
                tag);
  // The text lives in this stack frame, so the window may read it only during SendMessage and must
  // copy it to keep it.
  window->SendMessage(kVrelWindowTextMessage, 0, reinterpret_cast<intptr_t>(text));
}

// --- Plain operations ---

tagVRELRESULT CVrelCore::GetCurrentSpec(int32_t*, int32_t* const) { return VREL_NOT_SUPPORTED; }
// These operations report VREL_NOT_SUPPORTED and leave their outputs untouched.
tagVRELRESULT CVrelCore::GetDefaultSpec(int32_t*, int32_t* const) { return VREL_NOT_SUPPORTED; }
tagVRELRESULT CVrelCore::SetCallbackCondition(tagVREL_PERMITION, tagVREL_MESSAGE, uint64_t, int64_t) {
  return VREL_NOT_SUPPORTED;
}
tagVRELRESULT CVrelCore::QueryComponentCategory(int32_t*, int32_t* const) { return VREL_NOT_SUPPORTED; }

// Null outputs are skipped; the result is the stored error code.
int32_t CVrelCore::GetLastVrelErr(uint32_t* detail, int32_t* extra) {
  if (detail != nullptr) *detail = m_lastErrorDetail;
  if (extra != nullptr) *extra = m_lastErrorExtra;
  return static_cast<int32_t>(m_lastError);
}

tagVRELRESULT CVrelCore::AllocateMemory(void** out, int32_t bytes) {
  if (out == nullptr) return VREL_INVALID_ARG;
  *out = nullptr;
  // *out is cleared first, so every failure leaves it nullptr. Zero bytes is accepted, and
  // VrelAllocate still gives a block of at least 1 byte.
  if (bytes < 0) return VREL_INVALID_ARG;
  *out = VrelAllocate(static_cast<size_t>(bytes));
  return *out == nullptr ? VREL_NO_RESOURCES : VREL_OK;
}

tagVRELRESULT CVrelCore::FreeMemory(void* block) {
  // Always VREL_OK, since VrelFree reports nothing.
  VrelFree(block);
  return VREL_OK;
}
