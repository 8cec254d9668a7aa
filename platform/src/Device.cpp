// The device channel: registered device handlers, open files, requests with overlapped records,
// driver services and the system folder.
#include "platform/Device.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "platform/Path.h"

namespace zq::platform {

namespace detail {

// One request. Its lock guards the flags and the caller's memory (output, event): once completed,
// neither is touched again.
struct DeviceRequestState {
  std::mutex mutex;
  std::condition_variable done;
  DeviceRequest::Kind kind = DeviceRequest::Kind::Control;
  uint32_t code = 0;
  std::vector<uint8_t> input;
  void* output = nullptr;
  uint32_t outputBytes = 0;
  Event* event = nullptr;
  const DeviceOverlapped* overlapped = nullptr;  // compared only, never read
  uint64_t id = 0;
  bool inDispatch = true;  // the handler's call is running on the caller's thread
  // Set by MarkPending before completion. Issue then returns pending or waits, instead of treating
  // an unanswered request as a handler fault.
  bool markedPending = false;
  bool completed = false;
  // Stays kDeviceIoPending until the single completion overwrites it together with bytes.
  uint32_t status = kDeviceIoPending;
  uint32_t bytes = 0;
  // Taken from g_nextCompletion when completed. 0 means not completed yet.
  uint64_t completionOrder = 0;
};

}  // namespace detail

using detail::DeviceRequestState;

namespace {

// Both counters start at 1, so Id and CompletionOrder can use 0 for "none".
std::atomic<uint64_t> g_nextRequestId{1};
std::atomic<uint64_t> g_nextCompletion{1};

// Keys ignore case and treat '/' and '\' alike, so "Dev/Port" and "dev\port" are one device or
// service.
std::string NormalizedName(const std::string& path) {
  std::string key = path;
  for (char& c : key) {
    if (c == '/') c = '\\';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

struct RegisteredInterface {
  uint64_t id;
  GUID interfaceClass;
  DeviceInterfaceEntry entry;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, DeviceOpener> devices;
  std::vector<RegisteredInterface> interfaces;  // in registration order
  uint64_t nextInterfaceId = 1;
  std::map<std::string, DriverServiceControl> services;
  std::string systemFolderOverride;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: files may outlive statics
  return *registry;
}

// Completes state (lock held by the caller). fill may be null: then data / bytes are copied.
bool CompleteLocked(DeviceRequestState& state, uint32_t status, const void* data, uint32_t bytes,
                    const std::function<uint32_t(void*, uint32_t)>* fill) {
  // Only the first completion counts; a later Complete, or a Cancel racing with the handler, gets
  // false. With fill, its return is taken as the byte count. Otherwise the count is min(bytes,
  // outputBytes), copied when data and output exist. Example: 100 bytes into a 64-byte buffer
  // copies and reports 64.
  if (state.completed) return false;
  uint32_t transferred = 0;
  if (fill != nullptr && *fill) {
    transferred = (*fill)(state.output, state.outputBytes);
  } else if (data != nullptr && state.output != nullptr) {
    transferred = std::min(bytes, state.outputBytes);
    std::memcpy(state.output, data, transferred);
  } else {
    transferred = std::min(bytes, state.outputBytes);
  }
  state.completed = true;
  state.completionOrder = g_nextCompletion.fetch_add(1);
  state.status = status;
  state.bytes = transferred;
  // Cleared so that nothing writes to the caller's buffer after completion.
  state.output = nullptr;
  // A completion after the handler's call (or after it kept the request) signals the caller's
  // event; an answer at once is signalled by the issuing call, and only for success.
  if ((state.markedPending || !state.inDispatch) && state.event != nullptr) state.event->Set();
  state.event = nullptr;
  state.done.notify_all();
  return true;
}

}  // namespace

// --- DeviceOverlapped ---

DeviceOverlapped::DeviceOverlapped(Event* e) : event(e) {}
DeviceOverlapped::~DeviceOverlapped() = default;

// Only drops the link. Afterwards IsPending is false and GetOverlappedResult reports kDeviceOk
// with 0 bytes, while the request itself lives on in the file or handler.
void DeviceOverlapped::Clear() { request_.reset(); }

bool DeviceOverlapped::IsPending() const {
  if (!request_) return false;
  std::lock_guard lock(request_->mutex);
  return !request_->completed;
}

uint64_t DeviceOverlapped::CompletionOrder() const {
  if (!request_) return 0;
  std::lock_guard lock(request_->mutex);
  return request_->completed ? request_->completionOrder : 0;
}

// --- DeviceRequest ---

DeviceRequest::Kind DeviceRequest::GetKind() const { return state_ ? state_->kind : Kind::Control; }
uint32_t DeviceRequest::Code() const { return state_ ? state_->code : 0; }

const std::vector<uint8_t>& DeviceRequest::Input() const {
  static const std::vector<uint8_t> empty;
  return state_ ? state_->input : empty;
}

uint32_t DeviceRequest::OutputBytes() const { return state_ ? state_->outputBytes : 0; }

void* DeviceRequest::Output() const {
  if (!state_) return nullptr;
  std::lock_guard lock(state_->mutex);
  // The caller's buffer is handed out only during the handler's own call, before MarkPending and
  // before completion. A handler that keeps the request must answer through Complete or
  // CompleteWith, which write under the lock.
  if (!state_->inDispatch || state_->markedPending || state_->completed) return nullptr;
  return state_->output;
}

void DeviceRequest::MarkPending() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  // Ignored after completion, so a handler that answers and then marks the request still takes
  // Issue's immediate-result path.
  if (!state_->completed) state_->markedPending = true;
}

bool DeviceRequest::Complete(uint32_t status, const void* data, uint32_t bytes) {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return CompleteLocked(*state_, status, data, bytes, nullptr);
}

bool DeviceRequest::CompleteWith(uint32_t status, const std::function<uint32_t(void*, uint32_t)>& fill) {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return CompleteLocked(*state_, status, nullptr, 0, &fill);
}

bool DeviceRequest::IsPending() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return !state_->completed;
}

uint64_t DeviceRequest::Id() const { return state_ ? state_->id : 0; }

// --- DeviceConnection ---

DeviceConnection::~DeviceConnection() = default;
// A connection that does not override Read fails every read at once.
void DeviceConnection::Read(DeviceRequest request) { request.Complete(kDeviceNotSupported); }
void DeviceConnection::Closed() {}

// --- Registry ---

bool RegisterDevice(const std::string& path, DeviceOpener opener) {
  // Refuses an empty path or opener. A duplicate after normalisation returns false and keeps the
  // first opener.
  if (path.empty() || !opener) return false;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.devices.emplace(NormalizedName(path), std::move(opener)).second;
}

bool UnregisterDevice(const std::string& path) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.devices.erase(NormalizedName(path)) != 0;
}

bool IsDeviceRegistered(const std::string& path) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.devices.count(NormalizedName(path)) != 0;
}

// --- Device interfaces ---

uint64_t RegisterDeviceInterface(const GUID& interfaceClass, const std::string& path, bool readable) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Interface ids rise from 1 and are never reused. An unreadable interface is stored with an
  // empty path.
  const uint64_t id = registry.nextInterfaceId++;
  registry.interfaces.push_back(
      RegisteredInterface{id, interfaceClass, DeviceInterfaceEntry{readable ? path : "", readable}});
  return id;
}

bool UnregisterDeviceInterface(uint64_t id) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return std::erase_if(registry.interfaces, [id](const RegisteredInterface& entry) { return entry.id == id; }) != 0;
}

std::vector<DeviceInterfaceEntry> EnumerateDeviceInterfaces(const GUID& interfaceClass) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  std::vector<DeviceInterfaceEntry> found;
  for (const RegisteredInterface& entry : registry.interfaces) {
    if (entry.interfaceClass == interfaceClass) found.push_back(entry.entry);
  }
  return found;
}

// --- DeviceFile ---

struct DeviceFile::Impl {
  std::string path;
  mutable std::mutex mutex;
  bool open = true;
  std::shared_ptr<DeviceConnection> connection;
  std::vector<std::shared_ptr<DeviceRequestState>> pending;

  // The caller holds the file mutex, and each request's lock is taken inside it. Locks are always
  // taken in this order, file then request, never the reverse.
  void PruneLocked() {
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const std::shared_ptr<DeviceRequestState>& state) {
                                   std::lock_guard lock(state->mutex);
                                   return state->completed;
                                 }),
                  pending.end());
  }
};

std::unique_ptr<DeviceFile> DeviceFile::Open(const std::string& path, uint32_t* error) {
  uint32_t ignored = 0;
  uint32_t& result = error != nullptr ? *error : ignored;
  DeviceOpener opener;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.devices.find(NormalizedName(path));
    if (found == registry.devices.end()) {
      result = kDeviceFileNotFound;
      return nullptr;
    }
    // The opener is copied out and called without the registry lock, so it may register or
    // unregister devices itself.
    opener = found->second;
  }
  try {
    uint32_t refusal = kDeviceGenFailure;
    std::shared_ptr<DeviceConnection> connection = opener(path, &refusal);
    if (!connection) {
      // A refusal that leaves the code at kDeviceOk, or never sets it, is reported as
      // kDeviceGenFailure.
      result = refusal == kDeviceOk ? kDeviceGenFailure : refusal;
      return nullptr;
    }
    auto impl = std::make_shared<Impl>();
    impl->path = path;
    impl->connection = std::move(connection);
    result = kDeviceOk;
    return std::unique_ptr<DeviceFile>(new DeviceFile(std::move(impl)));
  } catch (const std::bad_alloc&) {
    result = kDeviceNotEnoughMemory;
    return nullptr;
  } catch (...) {
    result = kDeviceGenFailure;
    return nullptr;
  }
}

DeviceFile::DeviceFile(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

DeviceFile::~DeviceFile() { Close(); }

void DeviceFile::Close() {
  std::shared_ptr<DeviceConnection> connection;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->open) return;
    impl_->open = false;
    // Taking the connection makes later requests fail with kDeviceInvalidHandle. Outstanding
    // requests are then aborted, and Closed runs outside the lock. A second Close returns at once.
    connection = std::move(impl_->connection);
  }
  Cancel(nullptr);
  if (connection) connection->Closed();
}

bool DeviceFile::IsOpen() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

const std::string& DeviceFile::Path() const { return impl_->path; }

uint32_t DeviceFile::Control(uint32_t code, const void* input, uint32_t inputBytes, void* output, uint32_t outputBytes,
                             uint32_t* bytesReturned, DeviceOverlapped* overlapped) {
  return Issue(DeviceRequest::Kind::Control, code, input, inputBytes, output, outputBytes, bytesReturned, overlapped);
}

uint32_t DeviceFile::Read(void* buffer, uint32_t bytes, uint32_t* bytesRead, DeviceOverlapped* overlapped) {
  return Issue(DeviceRequest::Kind::Read, 0, nullptr, 0, buffer, bytes, bytesRead, overlapped);
}

uint32_t DeviceFile::Issue(DeviceRequest::Kind kind, uint32_t code, const void* input, uint32_t inputBytes,
                           void* output, uint32_t outputBytes, uint32_t* bytes, DeviceOverlapped* overlapped) {
  if (bytes != nullptr) *bytes = 0;
  // Input is copied into the request, so the caller may free it after Issue returns. Output stays
  // the caller's memory and is written only until completion.
  if ((input == nullptr && inputBytes != 0) || (output == nullptr && outputBytes != 0)) return kDeviceInvalidParameter;
  std::shared_ptr<DeviceRequestState> state;
  try {
    state = std::make_shared<DeviceRequestState>();
    state->input.assign(static_cast<const uint8_t*>(input), static_cast<const uint8_t*>(input) + inputBytes);
  } catch (const std::bad_alloc&) {
    return kDeviceNotEnoughMemory;
  }
  state->kind = kind;
  state->code = code;
  state->output = output;
  state->outputBytes = outputBytes;
  state->id = g_nextRequestId.fetch_add(1);
  if (overlapped != nullptr) {
    state->event = overlapped->event;
    state->overlapped = overlapped;
    // The event is reset before dispatch, so only this request's completion or success can set it.
    if (overlapped->event != nullptr) overlapped->event->Reset();
  }

  std::shared_ptr<DeviceConnection> connection;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->open || !impl_->connection) return kDeviceInvalidHandle;
    connection = impl_->connection;
    // Completed requests are pruned before each push, which keeps the list from growing with
    // finished work.
    impl_->PruneLocked();
    try {
      impl_->pending.push_back(state);
    } catch (const std::bad_alloc&) {
      return kDeviceNotEnoughMemory;
    }
  }
  // The link is set before the handler runs, so GetOverlappedResult works even if another thread
  // completes the request during the call.
  if (overlapped != nullptr) overlapped->request_ = state;

  try {
    if (kind == DeviceRequest::Kind::Control) {
      connection->Control(DeviceRequest(state));
    } else {
      connection->Read(DeviceRequest(state));
    }
  } catch (...) {
    // A throwing handler completes the request with kDeviceGenFailure. If it had already answered,
    // that answer stands.
    DeviceRequest(state).Complete(kDeviceGenFailure);
  }

  std::unique_lock lock(state->mutex);
  // From here on, a completion sets the caller's event itself, through CompleteLocked.
  state->inDispatch = false;
  if (!state->markedPending) {
    // Neither answered nor kept: a handler fault.
    if (!state->completed) CompleteLocked(*state, kDeviceGenFailure, nullptr, 0, nullptr);
    if (bytes != nullptr) *bytes = state->bytes;
    if (overlapped != nullptr && state->status == kDeviceOk && overlapped->event != nullptr) overlapped->event->Set();
    return state->status;
  }
  // A kept request returns pending to an overlapped caller, even if it has already completed. A
  // caller without an overlapped record blocks here until completion.
  if (overlapped != nullptr) return kDeviceIoPending;
  state->done.wait(lock, [&] { return state->completed; });
  if (bytes != nullptr) *bytes = state->bytes;
  return state->status;
}

uint32_t DeviceFile::GetOverlappedResult(DeviceOverlapped& overlapped, uint32_t* bytes, bool wait) {
  if (bytes != nullptr) *bytes = 0;
  std::shared_ptr<DeviceRequestState> state = overlapped.request_;
  // An overlapped record never used, or cleared, reports success with 0 bytes.
  if (!state) return kDeviceOk;
  std::unique_lock lock(state->mutex);
  if (!state->completed) {
    if (!wait) return kDeviceIoIncomplete;
    state->done.wait(lock, [&] { return state->completed; });
  }
  if (bytes != nullptr) *bytes = state->bytes;
  return state->status;
}

void DeviceFile::Cancel(DeviceOverlapped* overlapped) {
  std::vector<std::shared_ptr<DeviceRequestState>> cancelled;
  {
    std::lock_guard lock(impl_->mutex);
    for (const auto& state : impl_->pending) {
      if (overlapped == nullptr || state->overlapped == overlapped) cancelled.push_back(state);
    }
  }
  for (const auto& state : cancelled) {
    std::lock_guard lock(state->mutex);
    CompleteLocked(*state, kDeviceOperationAborted, nullptr, 0, nullptr);
  }
  std::lock_guard lock(impl_->mutex);
  impl_->PruneLocked();
}

// The order the next completion will get, so requests completed after this call compare greater.
uint64_t DeviceFile::NextCompletionOrder() { return g_nextCompletion.load(); }

uint32_t DeviceFile::PendingCount() const {
  std::lock_guard lock(impl_->mutex);
  uint32_t count = 0;
  for (const auto& state : impl_->pending) {
    std::lock_guard stateLock(state->mutex);
    // The list may still hold completed requests, so only incomplete ones are counted.
    if (!state->completed) ++count;
  }
  return count;
}

// --- Driver services ---

bool RegisterDriverService(const std::string& name, DriverServiceControl control) {
  if (name.empty() || !control) return false;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.services.emplace(NormalizedName(name), std::move(control)).second;
}

bool UnregisterDriverService(const std::string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.services.erase(NormalizedName(name)) != 0;
}

namespace {
uint32_t ControlService(const std::string& name, bool start) {
  DriverServiceControl control;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.services.find(NormalizedName(name));
    // An unknown service gives kDeviceNotFound. A control that returns false or throws gives
    // kDeviceGenFailure, and it runs without the registry lock.
    if (found == registry.services.end()) return kDeviceNotFound;
    control = found->second;
  }
  try {
    return control(start) ? kDeviceOk : kDeviceGenFailure;
  } catch (...) {
    return kDeviceGenFailure;
  }
}
}  // namespace

uint32_t StartDriverService(const std::string& name) { return ControlService(name, true); }
uint32_t StopDriverService(const std::string& name) { return ControlService(name, false); }

// --- System folder ---

std::string SystemFolder() {
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // The folder is taken from, in order, the test override, a non-empty ZQ_SYSTEM_FOLDER, and the
    // folder of the module holding this function. A non-empty result always ends in '/'.
    if (!registry.systemFolderOverride.empty()) return registry.systemFolderOverride;
  }
  std::string folder;
  if (const char* text = std::getenv("ZQ_SYSTEM_FOLDER"); text != nullptr && text[0] != '\0') {
    folder = text;
  } else {
    folder = ModuleFolderOf(reinterpret_cast<const void*>(&SystemFolder));
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

void SetSystemFolderForTests(const std::string& folder) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // An empty folder clears the override, so SystemFolder falls back to the environment and module
  // folder.
  registry.systemFolderOverride = folder;
  if (!folder.empty() && folder.back() != '/') registry.systemFolderOverride += '/';
}

}  // namespace zq::platform
