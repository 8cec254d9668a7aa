#pragma once
// A stand-in for the capture board's kernel driver: it registers itself with the platform's device
// channel under the board's device path and answers the control codes of BoardDriverInterface.h
// with the states the board library expects, so that the real-board code path runs without
// hardware. It is clearly a stand-in: a small model of one board and one camera head, plus fault
// injection for tests.
//
// The model:
//   - event requests (0x8000205C) are kept pending and completed, one per board event, by the
//     driver's own worker thread; an event raised while no request is pending waits in a backlog
//     and completes the next request at once;
//   - driver memory (0x80002054 / 0x80002058) is heap memory handed to the caller, freed when the
//     file is closed;
//   - board registers, the sample format, clock, amplifier and transfer set-up words are stored
//     as sent (LastInput) and recorded (Requests);
//   - the head: parameter words by code (the code with bit 0x1000 cleared, so a write code and its
//     read code name the same words), the word protocol (select, reset, instruction, done
//     notification, states, read word, acknowledge), instructions with their completion
//     notification (the code without bit 0x1000 when that is a notification code of the table),
//     the notification-done state, four LUT tables of 8192 bytes, the FPGA state, the last
//     notification and asynchronous-completion codes;
//   - transfers: reads of the device and fill requests (0x80002028) stay pending until the test
//     completes them (CompleteTransfer), or a transfer source fills them while a scan runs.
//
// Threads: every member may be called from any thread. Events, notifications and transfers are
// completed on the driver's worker thread. WaitIdle waits until the worker has done everything
// asked of it so far.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boarddriver/BoardDriverInterface.h"
#include "platform/Export.h"

namespace zq::boarddriver {

// One control request as the driver received it.
struct ControlRecord {
  uint32_t code;
  std::vector<uint8_t> input;
  uint32_t outputBytes;
};

class ZQ_EXPORT ReplacementBoardDriver {
 public:
  struct Options {
    int32_t boardIndex = 0;
    // Also answer "\\.\VrelAd0" when the index is not 0, and "\\.\AdTest0" (the oldest family).
    bool registerAliases = true;
    // Register the driver service "Vrel" (started by the first board user on the oldest family).
    bool registerService = true;
    // Only one open file at a time (the board library opens the device unshared).
    bool exclusive = true;
  };

  ReplacementBoardDriver();
  explicit ReplacementBoardDriver(const Options& options);
  // Unregisters the paths and the service, and stops the worker. Files still open get
  // kDeviceGenFailure for every later request; their pending requests fail the same way.
  ~ReplacementBoardDriver();
  ReplacementBoardDriver(const ReplacementBoardDriver&) = delete;
  ReplacementBoardDriver& operator=(const ReplacementBoardDriver&) = delete;

  // The main device path ("\\.\VrelAd<index>") and every path registered.
  const std::string& Path() const;
  std::vector<std::string> Paths() const;
  // Number of files open now, and of opens so far.
  int32_t OpenFiles() const;
  int32_t OpenCount() const;
  // Service starts and stops so far.
  int32_t ServiceStarts() const;
  int32_t ServiceStops() const;

  // --- What the library sent ---
  // Every request in order, except the standing event requests (0x8000205C), which are queued
  // again after each event on the library's own schedule; RequestsOf / CountOf report those.
  std::vector<ControlRecord> Requests() const;
  std::vector<ControlRecord> RequestsOf(uint32_t code) const;
  size_t CountOf(uint32_t code) const;
  // Input of the last request of code (empty when none).
  std::vector<uint8_t> LastInput(uint32_t code) const;
  // The first u32 of the last request of code (0 when none).
  uint32_t LastWord(uint32_t code) const;
  void ClearRequests();
  // Event requests pending now; reads and fill requests pending now.
  uint32_t PendingEventRequests() const;
  uint32_t PendingTransfers() const;
  // Driver memory blocks handed out and not yet given back.
  uint32_t MemoryBlocks() const;

  // --- Board ---
  void SetDriverInfo(uint64_t info1, uint64_t info2);
  void SetRegister(uint32_t space, uint32_t byteOffset, uint32_t value);
  uint32_t Register(uint32_t space, uint32_t byteOffset) const;
  void SetFpgaConfigured(bool configured);

  // --- Head ---
  void SetParameterWords(uint16_t code, uint16_t firstIndex, const std::vector<uint16_t>& words);
  uint16_t ParameterWord(uint16_t code, uint16_t index) const;
  // Words 0 .. count-1 of a code.
  std::vector<uint16_t> ParameterWords(uint16_t code, uint16_t count) const;
  // Number of parameter words written by the head so far.
  uint32_t WordsWritten() const;
  // Instruction codes sent (0x8000233C), in order.
  std::vector<uint16_t> Instructions() const;
  // A LUT table (0 to 3) as 4096 words.
  std::vector<uint16_t> Lut(int table) const;
  void SetLut(int table, const std::vector<uint16_t>& words);
  // Completion notifications after instructions (on by default).
  void SetAutoAcknowledge(bool on);
  // Notifications carry their code in lParam (default) or 0, so the library fetches the code.
  void SetNotificationCodeInLParam(bool on);
  // The notification-done state answers 8 for this many polls after each instruction, then 9
  // (0 by default: 9 at once; negative: 8 for ever).
  void SetNotificationDonePolls(int32_t polls);
  // Answers of the state queries after a word transfer (defaults 3 and 4) and of the read-data
  // state (default 1).
  void SetWordStates(uint32_t writeState, uint32_t sendStatus, uint32_t readDataState);

  // --- Events ---
  // A board event {message, wParam, lParam}: completes the oldest pending event request on the
  // worker thread, or waits in the backlog for the next request (which then completes at once).
  void RaiseEvent(uint32_t message, int32_t wParam, int32_t lParam);
  // A camera notification (1231): code becomes the last notification code; lParam per
  // SetNotificationCodeInLParam.
  void RaiseNotification(uint16_t code);
  // An asynchronous completion (1233): code becomes the pending completion code.
  void RaiseAsyncCompletion(uint16_t code);
  // Codes the library acknowledged with 0x80002350.
  std::vector<uint16_t> AsyncAcknowledgements() const;
  // Waits until the worker thread has done everything asked of it so far.
  bool WaitIdle(uint32_t timeoutMs = 5000) const;

  // --- Transfers ---
  // Completes the oldest pending read or fill request with data (the rest of the buffer is left
  // as it was; the byte count is min(size, buffer)), then raises events data blocks (1224) with
  // (wParam, lParam). False when no transfer is pending.
  bool CompleteTransfer(const std::vector<uint8_t>& data, int32_t events = 1, int32_t wParam = 0, int32_t lParam = 0);
  // While a scan runs, every read and fill request is filled by source (buffer, bytes, sequence
  // number) on the worker thread and followed by one event 1224. Null switches it off.
  using TransferSource = std::function<void(uint8_t* buffer, uint32_t bytes, uint64_t sequence)>;
  void SetTransferSource(TransferSource source);
  bool Scanning() const;

  // --- Faults ---
  // The next `times` requests of code (after `skip` of them) fail with error (times < 0: all).
  // Use kDeviceInvalidParameter for a rejected argument, anything else for another failure.
  void FailControl(uint32_t code, uint32_t error, int32_t times = -1, int32_t skip = 0);
  void ClearFaults();
  // The word transfer after `afterWords` more transfers gets no done notification (the library
  // times out); the word is not written. Negative switches it off.
  void DropDoneNotificationAfter(int32_t afterWords);
  // The next event request completes at once with this event (as RaiseEvent into the backlog,
  // without the worker).
  void CompleteNextEventRequestAtOnce(uint32_t message, int32_t wParam, int32_t lParam);
  // Opens are refused with error (0 switches it off).
  void RefuseOpen(uint32_t error);
  // Driver memory requests fail.
  void RefuseMemory(bool refuse);

  struct Model;

 private:
  std::shared_ptr<Model> model_;
};

}  // namespace zq::boarddriver
