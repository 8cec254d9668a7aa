// CVrelDriver: the device handle, the standing event requests and their event-wait thread,
// driver memory, raw registers, the driver user count and the driver's versions.
#include "board/VrelDriver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <new>
#include <utility>
#include <vector>
#include <string>

#include "platform/Device.h"
#include "platform/Event.h"

namespace {

using zq::platform::DeviceFile;
using zq::platform::DeviceOverlapped;
using zq::platform::Event;
using zq::platform::kDeviceInvalidParameter;
using zq::platform::kDeviceIoPending;
using zq::platform::kDeviceOk;

// The per-process driver user count (the original's ".VrelSeg" section, not shared).
std::atomic<int32_t> g_driverUsers{0};

// How long StopEventWaitThread waits to join the event-wait thread before it restores the stop
// flag and goes on.
constexpr uint32_t kStopWaitMs = 3000;
// Size of the log slot that LogLine writes into; vsnprintf cuts longer lines to fit, terminator
// included.
constexpr size_t kLogLineBytes = 245;
// QueryDriverInfo cuts the system folder to this many characters before it appends the driver
// path.
constexpr size_t kSystemFolderMax = 150;

using zq::boarddriver::RegisterReadInput;
using zq::boarddriver::RegisterWriteInput;

}  // namespace

// --- Construction, copies, destruction ---

CVrelDriver::CVrelDriver() : m_hWaitLoopEnded(std::make_unique<Event>(true, true)) {}

// Copies the core state, the driver file name, the service-start flag and the raw-register
// permission; the device, the event arrays and the wait-loop flag are not copied, and the copy
// gets its own wait-loop-ended event.
CVrelDriver::CVrelDriver(const CVrelDriver& other)
    : CVrelCore(other), m_hWaitLoopEnded(std::make_unique<Event>(true, true)) {
  m_pszDriverFileName.store(other.m_pszDriverFileName.load());
  m_bServiceStart = other.m_bServiceStart;
  m_nRawRegisterPermission.store(other.m_nRawRegisterPermission.load());
}

// Copies the same fields as the copy constructor and keeps this object's own device, events and
// wait-loop-ended event.
CVrelDriver& CVrelDriver::operator=(const CVrelDriver& other) {
  if (this == &other) return *this;
  CVrelCore::operator=(other);
  m_pszDriverFileName.store(other.m_pszDriverFileName.load());
  m_bServiceStart = other.m_bServiceStart;
  m_nRawRegisterPermission.store(other.m_nRawRegisterPermission.load());
  return *this;
}

CVrelDriver::~CVrelDriver() {
  // A thread that did not end in time still uses the events: wait for it before freeing them.
  StopFrameworkThreads();
  if (m_hDevice) m_hDevice->Close();
  FreeEventMachinery();
  m_hDevice.reset();
}

// --- Driver user count and service ---

int32_t CVrelDriver::TakeDriverUser() {
  // The driver service is started only when m_stOSVerInfo.major is 4, no user is counted yet and
  // m_bServiceStart is non-zero. It uses the file name that QueryDriverInfo stored, or "Vrel.sys";
  // a failed start returns 0 without counting.
  if (m_stOSVerInfo.major == 4 && g_driverUsers.load() == 0 && m_bServiceStart != 0) {
    const char* name = m_pszDriverFileName.load();
    if (NetStart(name != nullptr ? name : "Vrel.sys") != 0) return 0;
  }
  // Returns the count after the increment, so the first user gets 1.
  return g_driverUsers.fetch_add(1) + 1;
}

uint32_t CVrelDriver::AddRef() {
  const int32_t count = TakeDriverUser();
  // A count of 0 or less, as after a failed service start that counted nothing, is still reported
  // as 1.
  return count > 0 ? static_cast<uint32_t>(count) : 1u;
}

// Returns the count after the decrement; no service is stopped here.
uint32_t CVrelDriver::Release() { return static_cast<uint32_t>(g_driverUsers.fetch_sub(1) - 1); }

int32_t CVrelDriver::DriverUserCount() { return g_driverUsers.load(); }

namespace {
// The service name is the file name up to its first dot: "Vrel.sys" gives "Vrel", and a null name
// gives an empty one.
std::string ServiceName(const char* fileName) {
  std::string name = fileName != nullptr ? fileName : "";
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}
}  // namespace

uint32_t CVrelDriver::NetStart(const char* fileName) {
  const std::string name = ServiceName(fileName);
  // An empty service name fails with 1 before any service call is made; success is 0.
  if (name.empty()) return 1;
  return zq::platform::StartDriverService(name) == kDeviceOk ? 0 : 1;
}

uint32_t CVrelDriver::NetStop(const char* fileName) {
  const std::string name = ServiceName(fileName);
  if (name.empty()) return 1;
  return zq::platform::StopDriverService(name) == kDeviceOk ? 0 : 1;
}

// --- Device requests ---

uint32_t CVrelDriver::DeviceControl(uint32_t code, const void* input, uint32_t inputBytes, void* output,
                                    uint32_t outputBytes, uint32_t* bytesReturned) {
  // Without an open device no request is made, and the invalid-handle status comes back.
  if (!m_hDevice) return zq::platform::kDeviceInvalidHandle;
  // The bytes-returned word of the original was shared by every request; each call keeps its own.
  uint32_t bytes = 0;
  const uint32_t status = m_hDevice->Control(code, input, inputBytes, output, outputBytes, &bytes);
  if (bytesReturned != nullptr) *bytesReturned = bytes;
  return status;
}

// Only the invalid-parameter status maps to VREL_INVALID_ARG; every other failure becomes
// VREL_IO_ERROR.
tagVRELRESULT CVrelDriver::ControlFailure(uint32_t status) {
  return status == kDeviceInvalidParameter ? VREL_INVALID_ARG : VREL_IO_ERROR;
}

void CVrelDriver::LogLine(const char* format, ...) {
  char* slot = GetLogPointer();
  if (slot == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(slot, kLogLineBytes, format, arguments);
  va_end(arguments);
  RegisterLog(slot);
}

// --- Initialisation and exit ---

tagVRELRESULT CVrelDriver::InitializeBaseClass(void* devicePath) {
  // A device that is already open refuses the call before anything changes.
  if (m_hDevice) return VREL_NOT_SUPPORTED;
  if (m_phEvents) return VREL_NOT_SUPPORTED;  // a stuck event-wait thread still holds them
  const char* path = static_cast<const char*>(devicePath);
  if (path == nullptr) return VREL_FAILED;
  m_hDevice = DeviceFile::Open(path);
  if (!m_hDevice) return VREL_FAILED;

  // Nothrow allocation turns a failed array allocation into VREL_NO_RESOURCES instead of an
  // exception; the records start zeroed.
  m_pEventRecords.reset(new (std::nothrow) tagVREL_EVENT_RECORD[kEventRequestCount]());
  m_phEvents.reset(new (std::nothrow) std::unique_ptr<Event>[kEventCount]);
  m_pOverlapped.reset(new (std::nothrow) DeviceOverlapped[kEventCount]);
  if (!m_pEventRecords || !m_phEvents || !m_pOverlapped) return VREL_NO_RESOURCES;
  try {
    // Event 0 stops the wait loop and event 1 only wakes it. Event k+2, with overlapped block k+2,
    // belongs to standing request k.
    for (int32_t i = 0; i < kEventCount; ++i) {
      m_phEvents[i] = std::make_unique<Event>(true, false);
      m_pOverlapped[i].event = m_phEvents[i].get();
    }
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }

  // Each standing request is queued once here. A pending one (SetCallbackEvent gives 1) needs
  // nothing more; any other must already hold a successful result.
  for (int32_t k = 0; k < kEventRequestCount; ++k) {
    if (SetCallbackEvent(k) != 0) continue;
    // Completed at once: its event is set and the event-wait thread delivers it. A failure
    // leaves the event machinery incomplete.
    if (DeviceFile::GetOverlappedResult(m_pOverlapped[k + 2], nullptr, false) != kDeviceOk) return VREL_NO_RESOURCES;
  }

  // Raised before InitializeVrelCore so that a wait thread it starts runs with the flag set. When
  // no thread id exists afterwards, both are put back; otherwise StopEventWaitThread(true) would
  // wait forever on the ended event.
  m_hWaitLoopEnded->Reset();
  m_bWaitLoopRunning.store(1);
  const tagVRELRESULT result = InitializeVrelCore(1, 1, 0, 0, this);
  if (WaitEventsThreadId() == 0) {
    m_bWaitLoopRunning.store(0);
    m_hWaitLoopEnded->Set();
  }
  return result;
}

tagVRELRESULT CVrelDriver::ExitBaseClass() {
  // Stops and releases the event machinery before the device closes and the core exits.
  NoWaitEvents();
  if (m_hDevice) {
    m_hDevice->Close();
    m_hDevice.reset();
  }
  ExitVrelCore();
  return VREL_OK;
}

int CVrelDriver::SetCallbackEvent(int32_t index) {
  // Returns 1 only when the request is left pending. A missing device or array, an index out of
  // range, an immediate completion or a failure all give 0, so callers check the overlapped result
  // to tell these apart.
  if (!m_hDevice || !m_pEventRecords || !m_pOverlapped || index < 0 || index >= kEventRequestCount) return 0;
  const uint32_t status = m_hDevice->Control(vrel_ioctl::kWaitEvent, nullptr, 0, &m_pEventRecords[index],
                                             sizeof(tagVREL_EVENT_RECORD), nullptr, &m_pOverlapped[index + 2]);
  return status == kDeviceIoPending ? 1 : 0;
}

int CVrelDriver::WaitEvents() {
  Event* events[kEventCount];
  // The loop runs only when every event exists; otherwise control falls straight through to signal
  // its end.
  bool ready = m_phEvents != nullptr;
  for (int32_t i = 0; ready && i < kEventCount; ++i) {
    events[i] = m_phEvents[i].get();
    ready = events[i] != nullptr;
  }
  std::vector<std::pair<uint64_t, int32_t>> completed;
  completed.reserve(kEventRequestCount);
  while (ready && GetStopFlag() == 0) {
    const uint32_t index = zq::platform::WaitForAny(events, kEventCount, zq::platform::kInfinite);
    if (index >= static_cast<uint32_t>(kEventCount)) break;
    if (index == 0) {
      // Reset so that a later loop does not stop at once.
      events[0]->Reset();
      break;
    }
    if (index == 1) {
      // Event 1 only wakes the loop so it checks the stop flag again.
      events[1]->Reset();
      continue;
    }
    // The lowest signalled index is not the oldest event: take the requests that had completed
    // when the scan began, in the order the driver completed them, so that board events keep
    // their order. Later completions stay signalled for the next round.
    const uint64_t horizon = DeviceFile::NextCompletionOrder();
    completed.clear();
    for (int32_t k = 0; k < kEventRequestCount; ++k) {
      if (!events[k + 2]->IsSignaled()) continue;
      const uint64_t order = m_pOverlapped[k + 2].CompletionOrder();
      if (order == 0) {
        events[k + 2]->Reset();  // nothing completed behind it
      } else if (order < horizon) {
        completed.emplace_back(order, k);
      }
    }
    // Example: request 3 completed at order 5 and request 0 at order 7, with a horizon of 9.
    // Request 3 is delivered first, then request 0, and a completion at order 9 or later waits for
    // the next round.
    std::sort(completed.begin(), completed.end());
    for (const auto& [order, k] : completed) {
      // Checked before each delivery; completions not yet delivered keep their events set.
      if (GetStopFlag() != 0 || events[0]->IsSignaled()) break;
      events[k + 2]->Reset();
      // A request that failed (or was cancelled) is not queued again: it stays quiet.
      if (DeviceFile::GetOverlappedResult(m_pOverlapped[k + 2], nullptr, false) != kDeviceOk) continue;
      // Copied before SetCallbackEvent hands the same record slot back to the driver for the next
      // event.
      const tagVREL_EVENT_RECORD record = m_pEventRecords[k];
      HookCallback(static_cast<tagVREL_MESSAGE>(record.message),
                   static_cast<uint64_t>(static_cast<int64_t>(record.wParam)), static_cast<int64_t>(record.lParam));
      SetCallbackEvent(k);
    }
  }
  // Signalled on every way out of the loop, so waits on the ended event in StopEventWaitThread
  // return.
  m_bWaitLoopRunning.store(0);
  m_hWaitLoopEnded->Set();
  return 1;
}

void CVrelDriver::StopEventWaitThread(bool waitForEnd) {
  if (WaitEventsThreadId() != 0) {
    // The previous stop flag is put back after the join so that a later loop can run; event 0
    // stays set until a loop resets it.
    const int32_t previous = SetStopFlag(1);
    if (m_phEvents && m_phEvents[0]) m_phEvents[0]->Set();
    JoinWaitEventsThread(kStopWaitMs);
    SetStopFlag(previous);
  }
  // Only with waitForEnd: the wait on the ended event then has no time limit, even after the join
  // gave up.
  if (waitForEnd && m_bWaitLoopRunning.load() != 0) m_hWaitLoopEnded->Wait(zq::platform::kInfinite);
}

void CVrelDriver::CancelEventRequests() {
  if (!m_hDevice || !m_pOverlapped) return;
  // Only indexes from 2 up carry device requests; events 0 and 1 are never queued.
  for (int32_t i = 2; i < kEventCount; ++i) m_hDevice->Cancel(&m_pOverlapped[i]);
}

void CVrelDriver::FreeEventMachinery() {
  m_pOverlapped.reset();
  m_phEvents.reset();
  m_pEventRecords.reset();
}

void CVrelDriver::StopFrameworkThreads() {
  // NoIndirectCall runs before the event-wait thread is stopped and waited for.
  NoIndirectCall();
  StopEventWaitThread(true);
}

tagVRELRESULT CVrelDriver::NoWaitEvents() {
  StopEventWaitThread(false);
  // Still running (a callback that does not return): the events stay until it ends; event 0
  // stays set, so the loop ends as soon as it waits again.
  if (m_bWaitLoopRunning.load() != 0) return VREL_OK;
  CancelEventRequests();
  FreeEventMachinery();
  return VREL_OK;
}

// --- Driver memory ---

tagVRELRESULT CVrelDriver::AllocateMemory(void** out, int32_t bytes) {
  // Negative sizes are refused. *out is nulled first, so any later failure leaves it null.
  if (out == nullptr || bytes < 0) return VREL_INVALID_ARG;
  *out = nullptr;
  const uint32_t input = static_cast<uint32_t>(bytes);
  uint64_t address = 0;
  const uint32_t status = DeviceControl(vrel_ioctl::kAllocateMemory, &input, sizeof(input), &address, sizeof(address));
  // A zero address counts as failure even when the status is successful.
  if (status != kDeviceOk || address == 0) return VREL_NO_RESOURCES;
  *out = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
  return VREL_OK;
}

tagVRELRESULT CVrelDriver::FreeMemory(void* block) {
  // Null is accepted without a request, even when no device is open.
  if (block == nullptr) return VREL_OK;
  if (!m_hDevice) return VREL_NOT_READY;
  const uint64_t address = reinterpret_cast<uintptr_t>(block);
  return DeviceControl(vrel_ioctl::kFreeMemory, &address, sizeof(address), nullptr, 0) == kDeviceOk ? VREL_OK
                                                                                                    : VREL_IO_ERROR;
}

// --- Versions ---

tagVRELRESULT CVrelDriver::QueryDriverInfo(uint64_t* version, uint64_t* info1, uint64_t* info2) {
  if (version == nullptr || info1 == nullptr || info2 == nullptr) return VREL_INVALID_ARG;
  *version = 0;
  *info1 = 0;
  *info2 = 0;
  std::string folder = zq::platform::SystemFolder();
  if (folder.size() > kSystemFolderMax) folder.resize(kSystemFolderMax);
  // Also stored for TakeDriverUser's service start; with major 4 the path becomes the folder plus
  // "Drivers/Vrel.sys".
  const char* fileName = m_stOSVerInfo.major == 4 ? "Vrel.sys" : "VrelIo.sys";
  m_pszDriverFileName.store(fileName);
  const std::string path = folder + "Drivers/" + fileName;
  const tagVRELRESULT versionResult = CVrelCore::QueryFileVersion(path.c_str(), version);
  // A failed file version returns before the driver is asked, leaving info1 and info2 at 0.
  if (versionResult != VREL_OK) return versionResult;
  uint64_t info[2] = {0, 0};
  if (DeviceControl(vrel_ioctl::kDriverInfo, nullptr, 0, info, sizeof(info)) != kDeviceOk) return VREL_IO_ERROR;
  *info1 = info[0];
  *info2 = info[1];
  return VREL_OK;
}

tagVRELRESULT CVrelDriver::QueryComponentVersionFor(const char* componentFile, uint64_t* a, uint64_t* b, uint64_t* c,
                                                    uint64_t* d, uint64_t* e) {
  if (a == nullptr || b == nullptr || c == nullptr || d == nullptr || e == nullptr) return VREL_INVALID_ARG;
  *a = *b = *c = *d = *e = 0;
  // a gets the component file's version, b the driver file's version, and c and e the two driver
  // info words; d always stays 0.
  if (CVrelCore::QueryFileVersion(componentFile, a) != VREL_OK) return VREL_FAILED;
  if (QueryDriverInfo(b, c, e) != VREL_OK) return VREL_FAILED;
  return VREL_OK;
}

tagVRELRESULT CVrelDriver::QueryComponentVersion(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e) {
  return QueryComponentVersionFor("VrelDriver.dll", a, b, c, d, e);
}

// --- Raw registers ---

tagVRELRESULT CVrelDriver::ReadRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values) {
  return ReadRegisters(space, byteOffset, count, values, true);
}

tagVRELRESULT CVrelDriver::WriteRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values) {
  return WriteRegisters(space, byteOffset, count, values, true);
}

tagVRELRESULT CVrelDriver::ReadRegisters(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values,
                                         bool checkPermission) {
  LogLine("vrelReadRegister(%p,%d,%d,%d,%p)", static_cast<void*>(this), static_cast<int>(space),
          static_cast<int>(byteOffset), static_cast<int>(count), static_cast<void*>(values));
  // Logged before the permission check, so refused calls appear in the log too.
  if (checkPermission && m_nRawRegisterPermission.load() == 0) return VREL_NOT_SUPPORTED;
  if (values == nullptr && count != 0) return VREL_INVALID_ARG;
  for (uint32_t i = 0; i < count; ++i) {
    // Register i sits at byteOffset + 4*i, so offset 0x10 with count 3 reads 0x10, 0x14 and 0x18.
    // A failed read returns at once and keeps the values already stored.
    const RegisterReadInput input{static_cast<uint32_t>(space), byteOffset + 4 * i};
    uint32_t value = 0;
    if (DeviceControl(vrel_ioctl::kReadRegister, &input, sizeof(input), &value, sizeof(value)) != kDeviceOk) {
      return VREL_IO_ERROR;
    }
    values[i] = value;
  }
  return VREL_OK;
}

tagVRELRESULT CVrelDriver::WriteRegisters(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count,
                                          const uint32_t* values, bool checkPermission) {
  LogLine("vrelWriteRegister(%p,%d,%d,%d,%p)", static_cast<void*>(this), static_cast<int>(space),
          static_cast<int>(byteOffset), static_cast<int>(count), static_cast<const void*>(values));
  if (checkPermission && m_nRawRegisterPermission.load() == 0) return VREL_NOT_SUPPORTED;
  if (values == nullptr && count != 0) return VREL_INVALID_ARG;
  for (uint32_t i = 0; i < count; ++i) {
    // Same stepping as reads; writes done before a failure stay done.
    const RegisterWriteInput input{static_cast<uint32_t>(space), byteOffset + 4 * i, values[i]};
    if (DeviceControl(vrel_ioctl::kWriteRegister, &input, sizeof(input), nullptr, 0) != kDeviceOk) return VREL_IO_ERROR;
  }
  return VREL_OK;
}

tagVRELRESULT CVrelDriver::SetDebugMode(int32_t mode, int32_t b, int32_t c, void* d) {
  LogLine("vrelSetDebugMode(%p,%d,%d,%d,%p)", static_cast<void*>(this), static_cast<int>(mode), static_cast<int>(b),
          static_cast<int>(c), d);
  // The original reopened access for a built-in code until a cut-off year; that door is gone.
  m_nRawRegisterPermission.store(0);
  return VREL_OK;
}

tagVRELRESULT CVrelDriver::SetDebugModeEx(int32_t permission, int32_t* old) {
  // Any non-zero permission lets the checked register calls through; the previous value goes to
  // old when old is given.
  if (old != nullptr) *old = m_nRawRegisterPermission.load();
  m_nRawRegisterPermission.store(permission);
  return VREL_OK;
}
