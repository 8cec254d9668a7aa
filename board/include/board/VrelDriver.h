#pragma once
// CVrelDriver: the connection to the capture board's kernel driver. It adds to
// CVrelCore
//   - the device handle (the platform's device channel, platform/Device.h), opened by path;
//   - a standing set of 50 overlapped event requests (control code 0x8000205C) through which the
//     driver reports board events, each bound to its own manual-reset event;
//   - the event-wait thread that waits on those events and hands each event to HookCallback,
//     one at a time (it replaces CVrelCore's message loop);
//   - driver-allocated (DMA) memory through the memory hooks;
//   - raw register access, locked by a debug permission;
//   - a per-process count of driver users, whose first user starts the driver service on the
//     oldest system family (major version 4);
//   - the driver's version information.
//
// Differences from the original, on purpose:
//   - SetDebugMode always locks raw register access (the built-in access code with its date
//     cut-off is gone); SetDebugModeEx is the explicit way in.
//   - An event request that completes at once is delivered to HookCallback like any other.
//   - The event-wait thread is stopped, and pending requests cancelled, before the events and
//     records they use are freed; the destructor closes the device it opened.
//   - A copy takes the configuration (driver file name, service flag, permission) but none of the
//     device, events or threads: a copy starts closed.
//
// Threads: InitializeBaseClass / ExitBaseClass on the owner's controlling thread; register,
// memory and control requests from any thread; HookCallback runs on the event-wait thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "board/VrelCore.h"
#include "boarddriver/BoardDriverInterface.h"
#include "platform/Device.h"
#include "platform/Event.h"

// Register space of the board (the meaning of the values belongs to the board).
enum tagVREL_SPACE : int32_t {};

// One board event: the output of a standing event request (control code 0x8000205C).
using tagVREL_EVENT_RECORD = zq::boarddriver::EventRecord;
// The kernel driver's control codes.
namespace vrel_ioctl = zq::boarddriver::ioctl;

static_assert(static_cast<uint32_t>(VRELMSG_AD_DATA_READY) == zq::boarddriver::kEventDataBlock &&
                  static_cast<uint32_t>(VRELMSG_CAMERA_NOTIFY) == zq::boarddriver::kEventCameraNotification &&
                  static_cast<uint32_t>(VRELMSG_ASYNC_COMPLETE) == zq::boarddriver::kEventAsyncCompletion,
              "the driver's event messages are the framework's message numbers");

class ZQ_EXPORT CVrelDriver : public CVrelCore {
 public:
  static constexpr int32_t kEventRequestCount = 50;
  static constexpr int32_t kEventCount = 52;

  CVrelDriver();
  CVrelDriver(const CVrelDriver& other);
  CVrelDriver& operator=(const CVrelDriver& other);
  // Stops the event-wait thread, cancels pending requests and closes the device when still open.
  ~CVrelDriver() override;

  // --- Overrides of CVrelCore's virtual operations ---
  // Takes a driver user reference; on the oldest system family the first user starts the driver
  // service (when the service-start flag is set). Returns the new count, or 1 without counting
  // when the service cannot be started.
  uint32_t AddRef() override;
  // Gives one back; returns the count left.
  uint32_t Release() override;
  // a = "VrelDriver.dll" version word, b = kernel driver file's version word, c / e = driver
  // information 1 / 2, d = 0. 1 when a query fails.
  tagVRELRESULT QueryComponentVersion(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e) override;
  // devicePath: a UTF-8 device path (const char*), for example "\\.\VrelAd0". 1 when no device
  // answers; 6 when events, records or the event requests cannot be made; 2 when a device is
  // open already.
  tagVRELRESULT InitializeBaseClass(void* devicePath) override;
  // Stops the event machinery, closes the device and stops the framework threads. 0.
  tagVRELRESULT ExitBaseClass() override;
  // Driver memory mapped into the process: 0, or *out null and 6 (3 for a null out or a negative
  // size).
  tagVRELRESULT AllocateMemory(void** out, int32_t bytes) override;
  // 0 for null; 4 without a device; else 0 or 5.
  tagVRELRESULT FreeMemory(void* block) override;

  // --- Raw register access (locked by the debug permission) ---
  // One request per dword at byte offset + 4 x i. 2 without the permission, 3 for null values
  // with a count, 5 on the first failure (also without a device).
  tagVRELRESULT ReadRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values);
  tagVRELRESULT WriteRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values);
  // Logs and locks raw register access. Returns 0.
  tagVRELRESULT SetDebugMode(int32_t mode, int32_t, int32_t, void*);
  // Stores the current permission in *old (when given) and sets the given one. Returns 0.
  tagVRELRESULT SetDebugModeEx(int32_t permission, int32_t* old);

  // The process's driver user count (for tests and diagnostics).
  static int32_t DriverUserCount();

 protected:
  // The event-wait thread body: waits on the 52 events, hands each board event to HookCallback
  // and queues its request again.
  int WaitEvents() override;
  // Stops the event-wait thread (event 0, up to 3000 ms), cancels the event requests and frees
  // the events and records.
  tagVRELRESULT NoWaitEvents() override;

  // Kernel driver file version word and the two driver information words (0x80002190).
  tagVRELRESULT QueryDriverInfo(uint64_t* version, uint64_t* info1, uint64_t* info2);
  // Queues event request index (0 to 49). 1 when it is pending; 0 when it completed at once or
  // failed (a request completed at once is still delivered by the event-wait thread).
  int SetCallbackEvent(int32_t index);

  // --- For derived classes ---
  // AddRef's work: the new count, or 0 when the service could not be started (nothing counted).
  int32_t TakeDriverUser();
  // Stops the event-wait thread (event 0, up to 3000 ms). With waitForEnd, then waits without
  // limit until a thread that did not end in time has left its loop.
  void StopEventWaitThread(bool waitForEnd);
  // Stops the framework's indirect-call thread and the event-wait thread (waiting for its end).
  // The destructor of the most derived class calls this first (CVrelAd's and CCameraBoardZQ55's
  // do), so that HookCallback never runs on members being destroyed and no framework thread sees
  // the object's type change while the base destructors run.
  void StopFrameworkThreads();
  bool HasDevice() const { return m_hDevice != nullptr; }
  zq::platform::DeviceFile* Device() const { return m_hDevice.get(); }
  // A synchronous control request on the device: the channel's status (kDeviceInvalidHandle
  // without a device).
  uint32_t DeviceControl(uint32_t code, const void* input, uint32_t inputBytes, void* output, uint32_t outputBytes,
                         uint32_t* bytesReturned = nullptr);
  // Raw register access as ReadRegister / WriteRegister; the debug permission is checked only when
  // checkPermission is set (the real board's register access is not locked).
  tagVRELRESULT ReadRegisters(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values,
                              bool checkPermission);
  tagVRELRESULT WriteRegisters(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, const uint32_t* values,
                               bool checkPermission);
  // The result of a failed control request: 3 when the driver rejected the arguments, else 5.
  static tagVRELRESULT ControlFailure(uint32_t status);
  // Formats one log line (bounded to 245 bytes) into the framework log.
  void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // QueryComponentVersion's work with the given component file name (CVrelAd passes "VrelAd.dll").
  tagVRELRESULT QueryComponentVersionFor(const char* componentFile, uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d,
                                         uint64_t* e);

  // --- Fields ---
  // Driver file name: names the service ("Vrel.sys" as set by the real board), overwritten by the
  // version query.
  std::atomic<const char*> m_pszDriverFileName{nullptr};
  // Set by the real board before AddRef: start the driver service on the oldest family.
  int32_t m_bServiceStart = 0;
  // The device handle (null until opened).
  std::unique_ptr<zq::platform::DeviceFile> m_hDevice;
  // Notify flag, used by CVrelAd.
  std::atomic<int32_t> m_bNotify{0};

 private:
  static uint32_t NetStart(const char* fileName);
  static uint32_t NetStop(const char* fileName);
  void CancelEventRequests();
  void FreeEventMachinery();

  // Event records, the output buffers of the standing requests (50).
  std::unique_ptr<tagVREL_EVENT_RECORD[]> m_pEventRecords;
  // 52 manual-reset events: 0 stops the event-wait thread, 1 is never signalled, 2 to 51 belong
  // to event requests 0 to 49.
  std::unique_ptr<std::unique_ptr<zq::platform::Event>[]> m_phEvents;
  // 52 overlapped records, each bound to the event of the same index.
  std::unique_ptr<zq::platform::DeviceOverlapped[]> m_pOverlapped;
  // Raw-register permission: 1 at construction.
  std::atomic<int32_t> m_nRawRegisterPermission{1};
  // Set while the event-wait loop runs; the loop-ended event is set when it returns.
  std::atomic<int32_t> m_bWaitLoopRunning{0};
  std::unique_ptr<zq::platform::Event> m_hWaitLoopEnded;
};
