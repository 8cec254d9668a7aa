#pragma once
// The device channel: the stand-in for opening a kernel driver's device by path and talking to it
// with control codes and reads (CreateFile / DeviceIoControl / ReadFile with overlapped
// requests). There is no kernel here: a device is a handler registered in this process under a
// path (the replacement drivers in outside/ register themselves), and opening the path connects
// to it. With nothing registered under a path, opening it fails with kDeviceFileNotFound.
//
// Requests. Each control request or read becomes a DeviceRequest that the handler answers:
//   - at once, by completing it inside its Control / Read call (a synchronous answer), or
//   - later, by calling MarkPending() and keeping the request; it completes it from any thread
//     (its own worker thread, typically).
// The caller either waits (no overlapped record: the call returns when the request completes) or
// issues it overlapped with a DeviceOverlapped record: the call returns kDeviceOk when the request
// completed at once, kDeviceIoPending when it is pending, or the error. The record's event is
// reset when the request is issued and set when it completes, also when it completes at once
// (as Windows does for overlapped handles); a request that fails at once does not set it.
//
// Lifetime rules (those of overlapped I/O): the caller keeps the output buffer, the record and its
// event alive until the request has completed, or has been cancelled (Cancel or Close). Cancel and
// Close complete every request they cancel with kDeviceOperationAborted before they return; once
// a request is complete the channel and the handler never touch the caller's memory again.
//
// Threads: registration, open, requests, cancel and close may be called from any thread; a
// DeviceFile may be used by several threads at once. Handlers are called on the requesting thread
// without any lock of the channel held.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/Types.h"

namespace zq::platform {

// Request results: the Windows error numbers (0 success).
constexpr uint32_t kDeviceOk = 0;
constexpr uint32_t kDeviceInvalidFunction = 1;  // the handler does not know the control code
constexpr uint32_t kDeviceFileNotFound = 2;     // no device answers the path
constexpr uint32_t kDeviceInvalidHandle = 6;    // the file is closed
constexpr uint32_t kDeviceNotEnoughMemory = 8;
constexpr uint32_t kDeviceGenFailure = 31;        // the device failed the request
constexpr uint32_t kDeviceSharingViolation = 32;  // the device is open already (exclusive)
constexpr uint32_t kDeviceNotSupported = 50;
constexpr uint32_t kDeviceInvalidParameter = 87;  // the handler rejected the arguments
constexpr uint32_t kDeviceInsufficientBuffer = 122;
constexpr uint32_t kDeviceNotFound = 1168;         // no service of that name
constexpr uint32_t kDeviceOperationAborted = 995;  // cancelled
constexpr uint32_t kDeviceIoIncomplete = 996;      // GetOverlappedResult without wait: not done yet
constexpr uint32_t kDeviceIoPending = 997;         // issued overlapped and pending

namespace detail {
struct DeviceRequestState;
}

// The caller's record of an overlapped request (OVERLAPPED): bound to an event, and reused for one
// request at a time. Keep it alive (and in place) while its request is pending.
class ZQ_EXPORT DeviceOverlapped {
 public:
  explicit DeviceOverlapped(Event* event = nullptr);
  ~DeviceOverlapped();
  DeviceOverlapped(const DeviceOverlapped&) = delete;
  DeviceOverlapped& operator=(const DeviceOverlapped&) = delete;

  // The event set when the request completes (may be null).
  Event* event;
  // Forgets the last request (ZeroMemory of the record). Does not cancel it.
  void Clear();
  // Whether the last request issued with this record is still pending.
  bool IsPending() const;
  // When the last request completed, as a process-wide sequence number (later completions have
  // larger numbers); 0 while it is pending or when the record carried none. Lets a waiter that
  // finds several records complete take them in the order they completed.
  uint64_t CompletionOrder() const;

 private:
  friend class DeviceFile;
  std::shared_ptr<detail::DeviceRequestState> request_;
};

// The handler's view of one request. A cheap handle: copies name the same request.
class ZQ_EXPORT DeviceRequest {
 public:
  enum class Kind { Control, Read };

  DeviceRequest() = default;

  Kind GetKind() const;
  // The control code (0 for a read).
  uint32_t Code() const;
  // A copy of the caller's input, taken when the request was issued (empty for a read).
  const std::vector<uint8_t>& Input() const;
  // The caller's output size (the read size for a read).
  uint32_t OutputBytes() const;
  // The caller's output buffer, for a synchronous answer only: valid while the handler's Control
  // or Read call runs and the request is not marked pending. Null otherwise.
  void* Output() const;

  // Tells the channel that the handler keeps the request and completes it later. Call it before
  // handing the request to another thread.
  void MarkPending();
  // Completes the request: copies min(bytes, OutputBytes()) bytes of data to the caller's output
  // (data may be null for none), stores the status and the byte count, and sets the caller's
  // event. False (and nothing is written) when the request is no longer pending (completed or
  // cancelled).
  bool Complete(uint32_t status, const void* data = nullptr, uint32_t bytes = 0);
  // As Complete, with a filler that writes the caller's memory itself: fill(output, outputBytes)
  // runs under the request's lock, only while the request is still pending, and returns the byte
  // count to report. Use it to write into caller memory that the input names (a buffer address).
  // The filler must not wait for other requests or for the channel.
  bool CompleteWith(uint32_t status, const std::function<uint32_t(void* output, uint32_t outputBytes)>& fill);
  bool IsPending() const;
  // A number that identifies the request within the process (never 0 for a real request).
  uint64_t Id() const;
  explicit operator bool() const { return state_ != nullptr; }

 private:
  friend class DeviceFile;
  explicit DeviceRequest(std::shared_ptr<detail::DeviceRequestState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::DeviceRequestState> state_;
};

// One open of a device, on the handler's side.
class ZQ_EXPORT DeviceConnection {
 public:
  virtual ~DeviceConnection();
  // A control request: complete it, or MarkPending and keep it.
  virtual void Control(DeviceRequest request) = 0;
  // A read of the device (default: kDeviceNotSupported at once).
  virtual void Read(DeviceRequest request);
  // The file was closed. Every request of it is complete (pending ones cancelled) by then.
  virtual void Closed();
};

// Answers an open of a registered path: a connection, or null with *error set (for example
// kDeviceSharingViolation).
using DeviceOpener = std::function<std::shared_ptr<DeviceConnection>(const std::string& path, uint32_t* error)>;

// Registers a device under path (compared ignoring case; '\' and '/' are the same). False when the
// path is taken or empty.
ZQ_EXPORT bool RegisterDevice(const std::string& path, DeviceOpener opener);
// Removes the registration (files already open stay connected). False when none.
ZQ_EXPORT bool UnregisterDevice(const std::string& path);
ZQ_EXPORT bool IsDeviceRegistered(const std::string& path);

// An open device (the device handle).
class ZQ_EXPORT DeviceFile {
 public:
  // Opens the device registered under path. Null with *error (when given) set to
  // kDeviceFileNotFound when nothing answers the path, or to the handler's refusal.
  static std::unique_ptr<DeviceFile> Open(const std::string& path, uint32_t* error = nullptr);
  // Closes the file (see Close).
  ~DeviceFile();
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;

  // Cancels every pending request, then tells the handler. Later requests give kDeviceInvalidHandle.
  void Close();
  bool IsOpen() const;
  const std::string& Path() const;

  // A control request (DeviceIoControl). Without overlapped, waits for the request and returns
  // its status. With overlapped: kDeviceOk when it completed at once, kDeviceIoPending, or the
  // error. *bytesReturned (when given) gets the output byte count of a completed request.
  uint32_t Control(uint32_t code, const void* input, uint32_t inputBytes, void* output, uint32_t outputBytes,
                   uint32_t* bytesReturned = nullptr, DeviceOverlapped* overlapped = nullptr);
  // A read of the device (ReadFile), with the same rules.
  uint32_t Read(void* buffer, uint32_t bytes, uint32_t* bytesRead = nullptr, DeviceOverlapped* overlapped = nullptr);
  // The outcome of the last request issued with overlapped: its status once complete; with
  // wait, waits for it; without, kDeviceIoIncomplete while pending. kDeviceOk for a record that
  // never carried a request.
  static uint32_t GetOverlappedResult(DeviceOverlapped& overlapped, uint32_t* bytes, bool wait);
  // Cancels the pending requests of this file that were issued with overlapped (every pending
  // request of the file for null). Each completes with kDeviceOperationAborted before this returns.
  void Cancel(DeviceOverlapped* overlapped = nullptr);
  // Number of requests of this file still pending.
  uint32_t PendingCount() const;
  // The completion order the next completion in the process will get. Every request whose
  // CompletionOrder is below a value read here had completed when it was read, so a waiter can
  // take completions in order without missing an earlier one that completed meanwhile.
  static uint64_t NextCompletionOrder();

  struct Impl;

 private:
  explicit DeviceFile(std::shared_ptr<Impl> impl);
  uint32_t Issue(DeviceRequest::Kind kind, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                 uint32_t outputBytes, uint32_t* bytes, DeviceOverlapped* overlapped);
  std::shared_ptr<Impl> impl_;
};

// Device interfaces (the device-interface enumeration of SetupDi): a driver registers each of its
// devices' paths under an interface class GUID, and a library enumerates the class in the order
// of registration. An entry registered unreadable stands for an interface whose details cannot be
// read: it is listed (so an enumeration counts it) but has no path.
struct DeviceInterfaceEntry {
  std::string path;
  bool readable = true;
};
// Registers an interface; returns its id for UnregisterDeviceInterface (never 0).
ZQ_EXPORT uint64_t RegisterDeviceInterface(const GUID& interfaceClass, const std::string& path, bool readable = true);
// Removes an interface; false when the id is unknown.
ZQ_EXPORT bool UnregisterDeviceInterface(uint64_t id);
// The interfaces of a class registered now, in registration order.
ZQ_EXPORT std::vector<DeviceInterfaceEntry> EnumerateDeviceInterfaces(const GUID& interfaceClass);

// Driver services (the service control manager of the oldest system family): a replacement driver
// registers a service by name, and the board library starts and stops it.
using DriverServiceControl = std::function<bool(bool start)>;
ZQ_EXPORT bool RegisterDriverService(const std::string& name, DriverServiceControl control);
ZQ_EXPORT bool UnregisterDriverService(const std::string& name);
// kDeviceOk, kDeviceNotFound without such a service, or kDeviceGenFailure when it refused.
ZQ_EXPORT uint32_t StartDriverService(const std::string& name);
ZQ_EXPORT uint32_t StopDriverService(const std::string& name);

// The system folder (where kernel-driver files sit under "Drivers/"), ending with '/': a test
// override, else the environment variable ZQ_SYSTEM_FOLDER, else the folder of the platform
// library.
ZQ_EXPORT std::string SystemFolder();
// Sets the override ("" removes it).
ZQ_EXPORT void SetSystemFolderForTests(const std::string& folder);

}  // namespace zq::platform
