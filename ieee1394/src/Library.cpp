// Library lifecycle, the adapter list, the shared counters, the driver channel and the top of the
// three service threads.
// Threads: any caller thread; K1394Initialize and K1394Terminate are serialised. The service
// threads' tops run on those threads.
// Each K1394 function of this file runs under the library's guard (K1394Guard.h).
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "K1394Guard.h"
#include "Library.h"
#include "ieee1394/SorbelTesting.h"

namespace zq::ieee1394 {

namespace {

constexpr char kSharedMemoryName[] = "KALP1394API_SharedMemory";
constexpr char kSharedMutexName[] = "KALP1394API_SharedMemory_Mutex";
constexpr char kSuffixVariable[] = "ZQ_K1394_SHARED_SUFFIX";
constexpr uint32_t kSharedBytes = 16;
constexpr uint32_t kSharedLockMs = 10000;
// The pause of a service thread whose pass threw before it runs its loop again.
constexpr uint32_t kRestartPauseMs = 10;

// The throws a test forced on this thread (ForceThrowsForTests).
thread_local ForcedThrow t_forcedThrow = ForcedThrow::Other;
thread_local uint32_t t_forcedThrows = 0;

std::string SharedSuffix() {
  const char* suffix = std::getenv(kSuffixVariable);
  return suffix != nullptr ? suffix : "";
}

[[noreturn]] void ThrowForced(ForcedThrow what) {
  if (what == ForcedThrow::OutOfMemory) throw std::bad_alloc();
  throw std::runtime_error("forced by a test");
}

// The top of a service thread: no exception ends the process. What a pass throws becomes the
// thread's error, with the code a K1394 call would return for it (K1394Guard.h); the thread waits
// its pause (the stop event ends it there) and runs its loop again, so the library stays usable.
// Each loop leaves nothing half done when it throws: it gives back the work it had in hand.
void RunServiceThread(ServiceThread& service, void (*main)(Event*), Event* stop) {
  bool restart = false;
  for (;;) {
    try {
      if (restart && stop->Wait(kRestartPauseMs)) return;
      main(stop);
      return;
    } catch (...) {
      service.error = ResultOfCurrentException();
      ++service.failures;
      restart = true;
    }
  }
}

void StartThread(ServiceThread& service, void (*main)(Event*)) {
  service.stop = std::make_unique<Event>(true, false);
  service.error = K1394_SUCCESS;
  service.failures = 0;
  service.running = true;
  Event* stop = service.stop.get();
  service.thread = std::thread([&service, main, stop] {
    RunServiceThread(service, main, stop);
    service.running = false;
  });
}

ServiceThread& ServiceThreadOf(ServiceThreadKind kind) {
  Library& lib = Lib();
  switch (kind) {
    case ServiceThreadKind::BusReset:
      return lib.resetThread;
    case ServiceThreadKind::IncomingRequest:
      return lib.requestThread;
    case ServiceThreadKind::Completion:
    default:
      return lib.completionThread;
  }
}

void StopThread(ServiceThread& service) {
  if (service.stop) service.stop->Set();
  if (service.thread.joinable()) service.thread.join();
  service.stop.reset();
  service.running = false;
}

void ReleaseEverything(Library& lib) {
  StopThread(lib.resetThread);
  StopThread(lib.completionThread);
  StopThread(lib.requestThread);
  FreeAllPending();
  FreeAllRanges();
  {
    std::lock_guard lock(lib.listsMutex);
    lib.resources.clear();
    lib.devices.clear();
    lib.adapters.clear();
  }
  lib.newWork.reset();
  lib.shared.Close();
  lib.sharedMutex.Close();
}

// Makes the adapter records from the device interfaces; returns the number of interfaces.
uint32_t EnumerateAdapters(Library& lib) {
  const auto interfaces = platform::EnumerateDeviceInterfaces(fw1394::kAdapterInterfaceClass);
  uint32_t index = 0;
  for (const platform::DeviceInterfaceEntry& entry : interfaces) {
    const uint32_t number = ++index;
    if (!entry.readable) continue;  // its details cannot be read: counted, no record
    if (lib.adapters.size() >= K1394_MAX_ADAPTERS) continue;
    auto state = std::make_unique<AdapterState>();
    state->handleBlock = std::make_unique<uint64_t>(0);
    K1394AdapterRecord& record = state->record;
    record.position = static_cast<uint32_t>(lib.adapters.size());
    record.number = number;
    record.device = K1394_INVALID_DEVICE;
    record.adapter = reinterpret_cast<K1394AdapterHandle>(state->handleBlock.get());
    std::strncpy(record.path, entry.path.c_str(), K1394_PATH_BYTES - 1);
    if (!lib.adapters.empty()) lib.adapters.back()->record.next = &record;
    lib.adapters.push_back(std::move(state));
  }
  return index;
}

AdapterState* FindAdapterLocked(Library& lib, K1394AdapterHandle handle) {
  if (handle == nullptr) return nullptr;
  for (auto& adapter : lib.adapters) {
    if (adapter->record.adapter == handle) return adapter.get();
  }
  return nullptr;
}

}  // namespace

Library& Lib() {
  static Library* library = new Library;  // never destroyed: the unload hook still needs it
  return *library;
}

std::string SharedMemoryName() { return kSharedMemoryName + SharedSuffix(); }
std::string SharedMutexName() { return kSharedMutexName + SharedSuffix(); }

void SetSharedNameSuffixForTests(const std::string& suffix) {
  if (suffix.empty()) {
    unsetenv(kSuffixVariable);
  } else {
    setenv(kSuffixVariable, suffix.c_str(), 1);
  }
}

void ForceThrowsForTests(ForcedThrow what, uint32_t times) {
  t_forcedThrow = what;
  t_forcedThrows = times;
}

void ThrowIfForced() {
  if (t_forcedThrows == 0) return;
  --t_forcedThrows;
  ThrowForced(t_forcedThrow);
}

void ThrowIfForcedOn(ServiceThread& thread) {
  uint32_t left = thread.forcedThrows.load();
  while (left != 0 && !thread.forcedThrows.compare_exchange_weak(left, left - 1)) {
  }
  if (left != 0) ThrowForced(thread.forcedThrow.load());
}

void ForceServiceThreadThrowsForTests(ServiceThreadKind thread, ForcedThrow what, uint32_t times) {
  ServiceThread& service = ServiceThreadOf(thread);
  service.forcedThrow = what;
  service.forcedThrows = times;
}

K1394Result ServiceThreadErrorForTests(ServiceThreadKind thread, uint32_t* failures) {
  const ServiceThread& service = ServiceThreadOf(thread);
  if (failures != nullptr) *failures = service.failures.load();
  return service.error.load();
}

uint64_t NextSharedId(int counter) {
  Library& lib = Lib();
  auto* counters = static_cast<uint64_t*>(lib.shared.Data());
  if (counters == nullptr) return 0;
  if (!lib.sharedMutex.Lock(kSharedLockMs)) return 0;
  const uint64_t id = ++counters[counter];
  lib.sharedMutex.Unlock();
  return id;
}

std::shared_ptr<platform::DeviceFile> OpenFileOf(K1394AdapterHandle adapter) {
  Library& lib = Lib();
  std::lock_guard lock(lib.listsMutex);
  AdapterState* state = FindAdapterLocked(lib, adapter);
  return state != nullptr ? state->file : nullptr;
}

bool IsOpenAdapter(K1394AdapterHandle adapter) { return OpenFileOf(adapter) != nullptr; }

uint32_t DriverCall(platform::DeviceFile& file, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                    uint32_t outputBytes) {
  ThrowIfForced();
  return file.Control(code, input, inputBytes, output, outputBytes);
}

K1394Result StatusCall(K1394AdapterHandle adapter, uint32_t code, const void* input, uint32_t inputBytes,
                       bool noResourcesIs6) {
  auto file = OpenFileOf(adapter);
  if (!file) return K1394_INVALID_HANDLE;
  uint8_t status = 0;
  const uint32_t error = DriverCall(*file, code, input, inputBytes, &status, 1);
  if (error != platform::kDeviceOk) {
    return noResourcesIs6 && error == fw1394::kNoSystemResources ? K1394_NO_MEMORY : K1394_FAILURE;
  }
  if (status == fw1394::kReplyOk) return K1394_SUCCESS;
  return status == fw1394::kReplyBusReset ? K1394_BUS_RESET : K1394_FAILURE;
}

}  // namespace zq::ieee1394

using namespace zq::ieee1394;
namespace platform = zq::platform;

extern "C" {

K1394Result K1394Initialize() {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    std::lock_guard lifecycle(lib.lifecycleMutex);
    if (lib.initialized) return K1394_ALREADY_INITIALIZED;
    // There is no 32-bit process on a 64-bit system here: handles always travel as they are.
    if (!lib.shared.Open(SharedMemoryName(), kSharedBytes) || !lib.sharedMutex.Open(SharedMutexName())) {
      ReleaseEverything(lib);
      return K1394_FAILURE;
    }
    try {
      lib.newWork = std::make_unique<Event>(true, false);
      lib.sentinel.next = lib.sentinel.prev = &lib.sentinel;
      lib.pendingCount = 0;
      lib.receiveBufferBytes = zq::fw1394::kRequestPayloadBytes;
      if (EnumerateAdapters(lib) == 0) {
        ReleaseEverything(lib);
        return K1394_NOT_FOUND;
      }
    } catch (...) {
      ReleaseEverything(lib);  // a start that throws takes down what it made, as a failed one does
      throw;
    }
    try {
      StartThread(lib.resetThread, ResetThreadMain);
      lib.resetThreadId = lib.resetThread.thread.get_id();
      StartThread(lib.requestThread, RequestThreadMain);
      StartThread(lib.completionThread, CompletionThreadMain);
    } catch (...) {
      ReleaseEverything(lib);  // a failed start takes down what it made
      return K1394_FAILURE;
    }
    lib.initialized = true;
    return K1394_SUCCESS;
  });
}

void K1394Terminate() {
  return GuardedWithoutCode([&]() -> void {
    Library& lib = Lib();
    std::lock_guard lifecycle(lib.lifecycleMutex);
    if (!lib.initialized) return;
    for (K1394AdapterRecord* record = DevList_GetFirst(); record != nullptr;) {
      K1394AdapterRecord* next = record->next;
      K1394CloseAdapter(record->adapter);
      record = next;
    }
    ReleaseEverything(lib);
    lib.initialized = false;
  });
}

K1394Result K1394GetAdapters(uint32_t* count) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (count == nullptr) return K1394_INVALID_ARGUMENT;
    std::lock_guard lock(lib.listsMutex);
    *count = static_cast<uint32_t>(lib.adapters.size());
    return K1394_SUCCESS;
  });
}

K1394Result K1394OpenAdapter(uint32_t adapterNumber, K1394AdapterHandle* handle) {
  return Guarded([&]() -> K1394Result {
    if (handle == nullptr) return K1394_INVALID_ARGUMENT;
    *handle = nullptr;
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (adapterNumber == 0 || adapterNumber > K1394_MAX_ADAPTERS) return K1394_INVALID_ARGUMENT;
    std::string path;
    K1394AdapterHandle adapter = nullptr;
    {
      std::lock_guard lock(lib.listsMutex);
      AdapterState* state = nullptr;
      for (auto& each : lib.adapters) {
        if (each->record.number == adapterNumber) state = each.get();
      }
      if (state == nullptr) return K1394_NOT_FOUND;
      if (state->record.path[0] == '\0') return K1394_FAILURE;
      adapter = state->record.adapter;
      if (state->file) {
        *handle = adapter;
        return K1394_ALREADY_OPEN;
      }
      path = state->record.path;
    }
    std::shared_ptr<zq::platform::DeviceFile> file = zq::platform::DeviceFile::Open(path);
    if (!file) return K1394_FAILURE;
    {
      std::lock_guard lock(lib.listsMutex);
      AdapterState* state = FindAdapterLocked(lib, adapter);
      if (state == nullptr || state->file) {  // opened by another thread meanwhile
        *handle = adapter;
        return state == nullptr ? K1394_FAILURE : K1394_ALREADY_OPEN;
      }
      state->file = file;
      state->record.device = file.get();
    }
    // Register the client with the notification thread's handle; the outcome does not matter.
    const uint64_t thread = std::hash<std::thread::id>{}(lib.resetThreadId);
    DriverCall(*file, zq::fw1394::ioctl::kRegisterClient, &thread, sizeof(thread), nullptr, 0);
    *handle = adapter;
    return K1394_SUCCESS;
  });
}

K1394Result K1394CloseAdapter(K1394AdapterHandle adapter) {
  return Guarded([&]() -> K1394Result {
    Library& lib = Lib();
    if (!lib.initialized) return K1394_NOT_INITIALIZED;
    if (!IsOpenAdapter(adapter)) return K1394_INVALID_HANDLE;
    K1394NotifyBusResetStart(adapter, nullptr, nullptr);
    K1394NotifyBusResetComplete(adapter, nullptr, nullptr);
    auto unfreed = FreeResourcesOf(adapter);
    CloseDevicesOf(adapter);
    UnmapRangesOf(adapter);
    std::shared_ptr<zq::platform::DeviceFile> file;
    {
      std::lock_guard lock(lib.listsMutex);
      AdapterState* state = FindAdapterLocked(lib, adapter);
      if (state == nullptr || !state->file) return K1394_INVALID_HANDLE;
      file = std::move(state->file);
      state->record.device = K1394_INVALID_DEVICE;
    }
    // Once the file is closed the driver touches none of the library's memory: what it left
    // pending is finished here, so no synchronous caller waits for ever.
    file->Close();
    FinishPendingOf(adapter);
    for (auto& resource : unfreed) DropResource(std::move(resource));
    return K1394_SUCCESS;
  });
}

K1394AdapterRecord* DevList_GetFirst() {
  return GuardedWithoutCode([&]() -> K1394AdapterRecord* {
    Library& lib = Lib();
    std::lock_guard lock(lib.listsMutex);
    ThrowIfForced();
    return lib.adapters.empty() ? nullptr : &lib.adapters.front()->record;
  });
}

}  // extern "C"

// Unloading the library (or the process ending) terminates it.
__attribute__((destructor)) static void TerminateAtUnload() { K1394Terminate(); }
