// The replacement capture-board kernel driver: device registration, the answers to the control
// codes and a small model of one board and one head.
#include "boarddriver/ReplacementBoardDriver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "boarddriver/BoardDriverInterface.h"
#include "platform/Device.h"

namespace zq::boarddriver {

namespace {

using platform::DeviceRequest;
using platform::kDeviceGenFailure;
using platform::kDeviceInsufficientBuffer;
using platform::kDeviceInvalidFunction;
using platform::kDeviceInvalidParameter;
using platform::kDeviceNotEnoughMemory;
using platform::kDeviceOk;
using platform::kDeviceSharingViolation;

using namespace ioctl;  // the codes this file answers

// The two instructions that move the selected parameter word. A write stores selectedValue under
// the selected code and index and raises notification 0x0004. A read copies the stored word into
// readValue and raises 0x0003. Either one can be swallowed by dropAfter.
constexpr uint16_t kReadWordInstruction = 0x1003;
constexpr uint16_t kWriteWordInstruction = 0x1004;
// Cleared from a selected code before it keys parameters, so 0x1005 and 0x0005 name the same
// parameter. An instruction carrying it whose cleared value is in kNotificationCodes is answered
// with that notification when autoAcknowledge is on.
constexpr uint16_t kInstructionBit = 0x1000;

// Notification codes the head sends (the codes without bit 0x1000 of the instruction table).
constexpr uint16_t kNotificationCodes[] = {
    0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0200, 0x0209, 0x0202, 0x0203, 0x0F00, 0x0F01, 0x0F02, 0x0F03,
    0x0F04, 0x0F05, 0x000A, 0x0008, 0x0009, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F, 0x0010, 0x0012, 0x0014, 0x0F06};

// A linear search of the table; it only decides whether a sent instruction earns an automatic
// acknowledgement.
bool IsNotificationCode(uint16_t code) {
  return std::find(std::begin(kNotificationCodes), std::end(kNotificationCodes), code) != std::end(kNotificationCodes);
}

// The record or value at the start of a request's input; zero when the input is shorter.
template <typename T>
T InputAs(const std::vector<uint8_t>& input) {
  // Value-initialised so a short input yields zero, e.g. a 3-byte input read as uint32_t gives 0,
  // not a partial value; memcpy keeps a misaligned input buffer readable.
  T value{};
  if (input.size() >= sizeof(value)) std::memcpy(&value, input.data(), sizeof(value));
  return value;
}

// An injected failure for one control code: the first skip matching requests pass, then the next
// times requests fail with error. A negative times fails forever and 0 marks a spent fault.
struct Fault {
  uint32_t code;
  uint32_t error;
  int32_t times;
  int32_t skip;
};

// A pending data request, queued in transfers until PumpSourceLocked or CompleteTransfer takes it;
// for a device read, bytes is the request's output size.
struct Transfer {
  DeviceRequest request;
  bool fill;  // a fill request (0x80002028) into address, else a device read
  uint64_t address;
  uint32_t bytes;
};

// A block handed out by kAllocateMemory, keyed in blocks by its address; connection lets Closed
// free what that file allocated.
struct Block {
  size_t bytes;
  uint64_t connection;
};

}  // namespace

// All fields below are guarded by mutex. Jobs capture a shared_ptr to the model, and so do open
// connections, so the model can outlive the driver object while either remains.
struct ReplacementBoardDriver::Model : std::enable_shared_from_this<Model> {
  Options options;
  // Trimmed after construction to the paths that actually registered; Path returns the first.
  std::vector<std::string> paths;
  std::string serviceName;

  // Mutable so the const accessors can lock; jobsChanged waits on it too.
  mutable std::mutex mutex;
  bool removed = false;
  // openFiles counts files open now (Closed lowers it); openCount counts every successful open
  // ever made.
  int32_t openFiles = 0;
  int32_t openCount = 0;
  // Connection ids start at 1 and are never reused; blocks record them as owners.
  uint64_t nextConnection = 1;
  int32_t serviceStarts = 0;
  int32_t serviceStops = 0;
  // Nonzero makes every open fail with this error, checked before the exclusive rule.
  uint32_t refuseOpen = 0;
  bool refuseMemory = false;

  std::vector<ControlRecord> requests;
  // Only the newest input per code is kept; it is overwritten on each request.
  std::map<uint32_t, std::vector<uint8_t>> lastInputs;
  std::vector<Fault> faults;

  // Waiting kWaitEvent requests, oldest first; backlog holds events that arrived while none was
  // waiting, and the next wait takes the oldest one.
  std::deque<DeviceRequest> eventRequests;
  std::deque<EventRecord> backlog;
  std::deque<Transfer> transfers;
  // Ordered by address so LiveBlockLocked can find the one block that could contain an address.
  std::map<uint64_t, Block> blocks;

  // Keyed by (space, byte offset); a control read of an unset register inserts and returns 0.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> registers;
  // Answered together with info2 as the 16 output bytes of kDriverInfo.
  uint64_t info1 = 0x0001000200030004ull;
  uint64_t info2 = 0;
  bool fpgaConfigured = true;
  // Set by kStartTransfer and cleared by kStopTransfer; transfers are pumped from the source only
  // while it is true.
  bool scanning = false;
  TransferSource transferSource;
  // Numbers the pumped transfers in queue order from 0 for the whole life of the model, and is
  // passed to the source.
  uint64_t transferSequence = 0;

  // Head.
  std::map<uint16_t, std::map<uint16_t, uint16_t>> parameters;
  // The word picked by kSelectParamWord, used by the next read or write instruction.
  uint16_t selectedCode = 0;
  uint16_t selectedIndex = 0;
  uint16_t selectedValue = 0;
  // Set by a read instruction and returned by kTakeReadWord.
  uint16_t readValue = 0;
  // Answers to the state queries, replaced only by SetWordStates.
  uint32_t writeState = kWriteAccepted;
  uint32_t sendStatus = kSendGood;
  uint32_t readDataState = kReadDataReady;
  // donePolls is how many notification-state queries answer waiting before done; pollsLeft counts
  // them down. For example, with 2 the answers are waiting, waiting, done. A negative value stays
  // waiting for good because it is never decremented.
  int32_t donePolls = 0;
  int32_t pollsLeft = 0;
  // lastNotification and asyncCode are written by the worker just before their event is delivered.
  uint16_t lastNotification = 0;
  uint16_t asyncCode = 0;
  bool autoAcknowledge = true;
  // When false, notification and completion events carry 0 in lParam instead of the code.
  bool codeInLParam = true;
  // -1 never drops. With N ≥ 0, the first N read or write instructions act and the next one is
  // silently ignored, after which the count sits at -1 again. For example, with 2, the third is
  // dropped and the fourth acts.
  int32_t dropAfter = -1;
  uint32_t wordsWritten = 0;
  std::vector<uint16_t> instructions;
  std::vector<uint16_t> asyncAcks;
  // Four zeroed tables of kLutBytes / 2 words each; kWriteLut, kReadLut, Lut and SetLut reach them
  // by indices 0 to 3.
  std::vector<std::vector<uint16_t>> luts{4, std::vector<uint16_t>(kLutBytes / 2, 0)};

  // Worker.
  std::thread worker;
  // Signals the worker about new jobs or a stop, and signals WaitIdle when a job finishes.
  std::condition_variable jobsChanged;
  // Run one at a time, in posting order, on the single worker thread.
  std::deque<std::function<void()>> jobs;
  // True while a job runs with the lock released, so WaitIdle does not report idle in the middle
  // of the last job.
  bool busy = false;
  bool stopWorker = false;

  void Start() {
    // The thread holds a raw pointer to the model, so Stop must join it before the model goes
    // away; the driver's destructor does so.
    worker = std::thread([this] { WorkerLoop(); });
  }

  void Stop() {
    {
      std::lock_guard lock(mutex);
      // Set under the lock so the worker's wait predicate cannot miss it.
      stopWorker = true;
    }
    jobsChanged.notify_all();
    if (worker.joinable()) worker.join();
  }

  void WorkerLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
      jobsChanged.wait(lock, [&] { return stopWorker || !jobs.empty(); });
      // Jobs still queued at stop run first; the loop only exits once the queue is empty.
      if (jobs.empty() && stopWorker) return;
      std::function<void()> job = std::move(jobs.front());
      jobs.pop_front();
      busy = true;
      // Unlocked because jobs take mutex themselves (DeliverEvent, FinishTransfer); running them
      // locked would deadlock.
      lock.unlock();
      job();
      lock.lock();
      busy = false;
      jobsChanged.notify_all();
    }
  }

  // Lock held.
  void PostLocked(std::function<void()> job) {
    // The caller must hold mutex, since jobs is shared with the worker.
    jobs.push_back(std::move(job));
    jobsChanged.notify_all();
  }

  // Worker side: completes the oldest pending event request, or keeps the event for the next one.
  void DeliverEvent(const EventRecord& record) {
    for (;;) {
      DeviceRequest request;
      {
        std::lock_guard lock(mutex);
        if (eventRequests.empty()) {
          backlog.push_back(record);
          return;
        }
        request = eventRequests.front();
        eventRequests.pop_front();
      }
      // Completed outside the lock. A false result means the request had already gone, so the loop
      // moves on to the next one or to the backlog.
      if (request.Complete(kDeviceOk, &record, sizeof(record))) return;
      // Cancelled meanwhile: try the next one.
    }
  }

  // Lock held: a camera notification or an asynchronous completion through the worker; the code
  // register the library reads it back from (last notification, pending completion) follows it.
  void RaiseCodeLocked(uint32_t message, uint16_t Model::*codeRegister, uint16_t code) {
    // Setting the register on the worker, in order with the other jobs and just before delivery,
    // means a library that reads it after the event sees this code. codeRegister is a pointer to a
    // member and selects lastNotification or asyncCode.
    PostLocked([self = shared_from_this(), message, codeRegister, code] {
      bool inLParam;
      {
        std::lock_guard lock(self->mutex);
        (*self).*codeRegister = code;
        inLParam = self->codeInLParam;
      }
      // wParam is always 0; lParam is the code or 0, depending on codeInLParam.
      self->DeliverEvent({message, 0, inLParam ? static_cast<int32_t>(code) : 0});
    });
  }

  void NotifyLocked(uint16_t code) { RaiseCodeLocked(kEventCameraNotification, &Model::lastNotification, code); }
  void AsyncLocked(uint16_t code) { RaiseCodeLocked(kEventAsyncCompletion, &Model::asyncCode, code); }

  // Lock held: the block that holds [address, address + bytes), or null.
  const Block* LiveBlockLocked(uint64_t address, uint64_t bytes, uint64_t* base) const {
    // upper_bound gives the first block starting after address, so the one before it is the only
    // candidate. For a 16-byte block at 0x1000, address 0x1008 with 8 bytes fits (end 0x1010), but
    // 9 bytes does not. An address below every block returns null.
    auto found = blocks.upper_bound(address);
    if (found == blocks.begin()) return nullptr;
    --found;
    if (address + bytes > found->first + found->second.bytes) return nullptr;
    *base = found->first;
    return &found->second;
  }

  // Completes a transfer with data (worker side, or the caller of CompleteTransfer).
  void FinishTransfer(Transfer transfer, const std::vector<uint8_t>& data) {
    if (!transfer.fill) {
      // A device read gets the data as its output.
      transfer.request.Complete(kDeviceOk, data.data(), static_cast<uint32_t>(data.size()));
      return;
    }
    bool valid = true;
    {
      std::lock_guard lock(mutex);
      uint64_t base = 0;
      // A buffer inside driver memory must still be a live block; other buffers are the caller's.
      const bool inside = LiveBlockLocked(transfer.address, 1, &base) != nullptr;
      // An address that starts inside a live block but runs past its end fails the request with a
      // general failure.
      if (inside) valid = LiveBlockLocked(transfer.address, transfer.bytes, &base) != nullptr;
    }
    if (!valid) {
      transfer.request.Complete(kDeviceGenFailure);
      return;
    }
    // The copy into the target address happens inside CompleteWith's callback and is capped at the
    // smaller of data.size() and transfer.bytes; for example, 10 bytes of data into a 4-byte fill
    // copies 4.
    transfer.request.CompleteWith(kDeviceOk, [&](void*, uint32_t) -> uint32_t {
      const uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(data.size(), transfer.bytes));
      std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(transfer.address)), data.data(), bytes);
      return bytes;
    });
  }

  // Lock held: fills every pending transfer from the source while scanning.
  void PumpSourceLocked() {
    // Called from start, fill, read and SetTransferSource, so a transfer is taken as soon as both
    // scanning and a source exist. Each transfer is dequeued now, but filled later on the worker.
    if (!scanning || !transferSource) return;
    while (!transfers.empty()) {
      Transfer transfer = transfers.front();
      transfers.pop_front();
      const uint64_t sequence = transferSequence++;
      PostLocked([self = shared_from_this(), transfer, sequence] {
        TransferSource source;
        {
          std::lock_guard lock(self->mutex);
          // Read again when the job runs; if the source was cleared by then, the data stays all
          // zero.
          source = self->transferSource;
        }
        const uint32_t bytes = transfer.fill ? transfer.bytes : transfer.request.OutputBytes();
        std::vector<uint8_t> data(bytes, 0);
        if (source) source(data.data(), bytes, sequence);
        self->FinishTransfer(transfer, data);
        // One data-block event follows each pumped transfer, with wParam and lParam 0.
        self->DeliverEvent({kEventDataBlock, 0, 0});
      });
    }
  }

  // Lock held: a fault for code, when one applies now.
  bool FaultLocked(uint32_t code, uint32_t* error) {
    // The first matching fault that is not spent decides. A fault still skipping ends the search
    // with false even when a later fault for the same code would apply. For example, with times 2
    // and skip 1, request one passes, two and three fail, and four passes.
    for (Fault& fault : faults) {
      if (fault.code != code || fault.times == 0) continue;
      if (fault.skip > 0) {
        --fault.skip;
        return false;
      }
      if (fault.times > 0) --fault.times;
      *error = fault.error;
      return true;
    }
    return false;
  }

  // Called with the lock held, from Closed.
  void FreeBlocksOf(uint64_t connection) {
    for (auto it = blocks.begin(); it != blocks.end();) {
      if (it->second.connection == connection) {
        std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(it->first)));
        it = blocks.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Control(uint64_t connection, DeviceRequest request);
  void Read(DeviceRequest request);
  void Closed(uint64_t connection);
};

namespace {

// Forwards each device call to the model, tagged with its connection id; holding the shared_ptr
// keeps the model alive while the file is open.
class Connection : public platform::DeviceConnection {
 public:
  Connection(std::shared_ptr<ReplacementBoardDriver::Model> model, uint64_t id) : model_(std::move(model)), id_(id) {}
  void Control(DeviceRequest request) override { model_->Control(id_, std::move(request)); }
  void Read(DeviceRequest request) override { model_->Read(std::move(request)); }
  void Closed() override { model_->Closed(id_); }

 private:
  std::shared_ptr<ReplacementBoardDriver::Model> model_;
  uint64_t id_;
};

// Expected input and output sizes of a code (0 output: none).
struct Shape {
  uint32_t code;
  uint32_t input;
  uint32_t output;
};
// Minimum sizes: larger inputs and outputs are accepted. A code missing from this table is
// answered as an invalid function before the switch; a listed code with no case reaches the
// default.
constexpr Shape kShapes[] = {
    {kWaitEvent, 0, sizeof(EventRecord)},
    {kSetCallbackCondition, sizeof(CallbackConditionInput), 0},
    {kAllocateMemory, 4, 8},
    {kFreeMemory, 8, 0},
    {kReadRegister, sizeof(RegisterReadInput), 4},
    {kWriteRegister, sizeof(RegisterWriteInput), 0},
    {kDriverInfo, 0, 16},
    {kSampleFormat, 4, 0},
    {kClockDivider, 4, 0},
    {kClockSelect, 4, 0},
    {kSamplingMode, 4, 0},
    {kSynchronousMode, 4, 0},
    {kConverterWord, 8, 0},
    {kLineGeometry, 4, 0},
    {kTimingWindows, 32, 0},
    {kLowPassFilter, 8, 0},
    {kAmplifier, 16, 0},
    {kAssignChannel, 8, 0},
    {kTransferSetup, sizeof(TransferSetup), 0},
    {kStartTransfer, 4, 0},
    {kStopTransfer, 4, 0},
    {kFillBuffer, sizeof(FillBufferInput), 0},
    {kSelectParamWord, sizeof(SelectWordInput), 0},
    {kTakeReadWord, 0, sizeof(ReadWordOutput)},
    {kResetNotification, 8, 0},
    {kQueryState, 4, 4},
    {kAckReadWord, 8, 0},
    {kReadDataState, 4, 4},
    {kSendInstruction, 2, 0},
    {kTakeNotification, 0, 2},
    {kWriteLut, sizeof(LutInput), 0},
    {kReadLut, sizeof(LutInput), 0},
    {kTakeAsyncCompletion, 0, 2},
    {kAckAsyncCompletion, 2, 0},
    {kFpgaState, 0, 2},
};

// A linear search of kShapes.
const Shape* ShapeOf(uint32_t code) {
  for (const Shape& shape : kShapes) {
    if (shape.code == code) return &shape;
  }
  return nullptr;
}

}  // namespace

void ReplacementBoardDriver::Model::Control(uint64_t connection, DeviceRequest request) {
  const uint32_t code = request.Code();
  const std::vector<uint8_t>& input = request.Input();
  // Held across the whole answer, including each Complete call.
  std::unique_lock lock(mutex);
  if (removed) {
    request.Complete(kDeviceGenFailure);
    return;
  }
  try {
    // Recorded before any check, so rejected and faulted requests also show in Requests and
    // LastInput; a failure to record them answers not enough memory.
    requests.push_back({code, input, request.OutputBytes()});
    lastInputs[code] = input;
  } catch (...) {
    request.Complete(kDeviceNotEnoughMemory);
    return;
  }
  const Shape* shape = ShapeOf(code);
  if (shape == nullptr) {
    request.Complete(kDeviceInvalidFunction);
    return;
  }
  if (input.size() < shape->input) {
    request.Complete(kDeviceInvalidParameter);
    return;
  }
  if (request.OutputBytes() < shape->output) {
    request.Complete(kDeviceInsufficientBuffer);
    return;
  }
  uint32_t error = 0;
  // Faults are checked after the shape checks, so a malformed request never uses up a fault.
  if (FaultLocked(code, &error)) {
    request.Complete(error);
    return;
  }

  switch (code) {
    case kWaitEvent: {
      if (!backlog.empty()) {
        const EventRecord record = backlog.front();
        backlog.pop_front();
        request.Complete(kDeviceOk, &record, sizeof(record));
        return;
      }
      // Left pending in eventRequests until DeliverEvent completes it on the worker.
      request.MarkPending();
      eventRequests.push_back(request);
      return;
    }
    case kAllocateMemory: {
      if (refuseMemory) {
        request.Complete(kDeviceNotEnoughMemory);
        return;
      }
      const uint32_t bytes = InputAs<uint32_t>(input);
      // A zero-size request still gets one zeroed byte, so the address is nonzero, distinct and
      // recorded as a 1-byte block.
      void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
      if (block == nullptr) {
        request.Complete(kDeviceNotEnoughMemory);
        return;
      }
      const uint64_t address = reinterpret_cast<uintptr_t>(block);
      blocks[address] = {bytes == 0 ? 1 : bytes, connection};
      request.Complete(kDeviceOk, &address, sizeof(address));
      return;
    }
    case kFreeMemory: {
      const uint64_t address = InputAs<uint64_t>(input);
      // Only the exact start address of a live block frees it; an inner address or a second free
      // answers invalid parameter.
      auto found = blocks.find(address);
      if (found == blocks.end()) {
        request.Complete(kDeviceInvalidParameter);
        return;
      }
      std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
      blocks.erase(found);
      request.Complete(kDeviceOk);
      return;
    }
    case kReadRegister: {
      const auto read = InputAs<RegisterReadInput>(input);
      const uint32_t value = registers[{read.space, read.offset}];
      request.Complete(kDeviceOk, &value, sizeof(value));
      return;
    }
    case kWriteRegister: {
      const auto write = InputAs<RegisterWriteInput>(input);
      registers[{write.space, write.offset}] = write.value;
      request.Complete(kDeviceOk);
      return;
    }
    case kDriverInfo: {
      const uint64_t info[2] = {info1, info2};
      request.Complete(kDeviceOk, info, sizeof(info));
      return;
    }
    case kSampleFormat: {
      const uint32_t format = InputAs<uint32_t>(input);
      // Only these five values are accepted; 3, for example, answers invalid parameter.
      const bool valid = format == 0 || format == 1 || format == 2 || format == 4 || format == 8;
      request.Complete(valid ? kDeviceOk : kDeviceInvalidParameter);
      return;
    }
    case kStartTransfer:
      scanning = true;
      // Starts the transfers that were queued while scanning was off.
      PumpSourceLocked();
      request.Complete(kDeviceOk);
      return;
    case kStopTransfer:
      // Queued transfers stay queued until the next start; jobs already posted still run.
      scanning = false;
      request.Complete(kDeviceOk);
      return;
    case kFillBuffer: {
      const auto fill = InputAs<FillBufferInput>(input);
      // Zero address or size is refused before queueing; the address range is checked only when
      // the fill completes.
      if (fill.address == 0 || fill.bytes == 0) {
        request.Complete(kDeviceInvalidParameter);
        return;
      }
      request.MarkPending();
      transfers.push_back({request, true, fill.address, fill.bytes});
      PumpSourceLocked();
      return;
    }
    case kSelectParamWord: {
      const auto select = InputAs<SelectWordInput>(input);
      selectedCode = select.code;
      selectedIndex = select.index;
      selectedValue = select.value;
      request.Complete(kDeviceOk);
      return;
    }
    case kResetNotification:
      // Re-arms the poll countdown only for the notification selector; other selectors are
      // accepted and change nothing.
      if (InputAs<uint32_t>(input) == kStateSelectorNotification) pollsLeft = donePolls;
      request.Complete(kDeviceOk);
      return;
    case kSendInstruction: {
      const uint16_t instruction = InputAs<uint16_t>(input);
      instructions.push_back(instruction);
      const uint16_t key = static_cast<uint16_t>(selectedCode & ~kInstructionBit);
      if (instruction == kWriteWordInstruction || instruction == kReadWordInstruction) {
        // For example, with dropAfter 0 this instruction is dropped, and the count then becomes
        // -1.
        const bool drop = dropAfter == 0;
        if (dropAfter >= 0) --dropAfter;
        if (!drop) {
          if (instruction == kWriteWordInstruction) {
            parameters[key][selectedIndex] = selectedValue;
            ++wordsWritten;
            NotifyLocked(0x0004);
          } else {
            readValue = parameters[key][selectedIndex];
            NotifyLocked(0x0003);
          }
        }
      } else {
        // Any other instruction re-arms the countdown. One carrying kInstructionBit, such as
        // 0x1200, is answered with notification 0x0200 when that code is in the table.
        pollsLeft = donePolls;
        const uint16_t acknowledgement = static_cast<uint16_t>(instruction & ~kInstructionBit);
        if (autoAcknowledge && (instruction & kInstructionBit) != 0 && IsNotificationCode(acknowledgement)) {
          NotifyLocked(acknowledgement);
        }
      }
      request.Complete(kDeviceOk);
      return;
    }
    case kQueryState: {
      const uint32_t selector = InputAs<uint32_t>(input);
      uint32_t state = 0;
      if (selector == kStateSelectorWrite) {
        state = writeState;
      } else if (selector == kStateSelectorSend) {
        state = sendStatus;
      } else if (selector == kStateSelectorNotification) {
        // Counts down once per query.
        if (pollsLeft != 0) {
          if (pollsLeft > 0) --pollsLeft;
          state = kNotificationWaiting;
        } else {
          state = kNotificationDone;
        }
      } else {
        // An unknown selector answers invalid parameter, with no output.
        request.Complete(kDeviceInvalidParameter);
        return;
      }
      request.Complete(kDeviceOk, &state, sizeof(state));
      return;
    }
    case kReadDataState:
      request.Complete(kDeviceOk, &readDataState, sizeof(readDataState));
      return;
    case kTakeReadWord: {
      // Returns the selected code as it was sent, including kInstructionBit, together with the
      // last value read.
      const ReadWordOutput output{selectedCode, selectedIndex, readValue};
      request.Complete(kDeviceOk, &output, sizeof(output));
      return;
    }
    case kTakeNotification:
      // Reading does not clear the register; the same code returns until the next notification job
      // runs.
      request.Complete(kDeviceOk, &lastNotification, sizeof(lastNotification));
      return;
    case kTakeAsyncCompletion:
      request.Complete(kDeviceOk, &asyncCode, sizeof(asyncCode));
      return;
    case kAckAsyncCompletion:
      asyncAcks.push_back(InputAs<uint16_t>(input));
      request.Complete(kDeviceOk);
      return;
    case kWriteLut:
    case kReadLut: {
      const auto lut = InputAs<LutInput>(input);
      const uint32_t table = lut.table;
      const uint64_t address = lut.address;
      const uint32_t bytes = lut.bytes;
      uint64_t base = 0;
      // The table must be 0 to 3, at most kLutBytes long, and held inside a live driver block, so
      // table buffers must come from kAllocateMemory.
      if (table > 3 || bytes > kLutBytes || LiveBlockLocked(address, bytes, &base) == nullptr) {
        request.Complete(kDeviceInvalidParameter);
        return;
      }
      void* memory = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
      if (code == kWriteLut) {
        // A write copies client memory into the table; a read copies the table back out.
        std::memcpy(luts[table].data(), memory, bytes);
      } else {
        std::memcpy(memory, luts[table].data(), bytes);
      }
      request.Complete(kDeviceOk);
      return;
    }
    case kFpgaState: {
      const uint16_t state = fpgaConfigured ? 1 : 0;
      request.Complete(kDeviceOk, &state, sizeof(state));
      return;
    }
    default:
      // Set-up words: stored as sent (LastInput) and accepted.
      request.Complete(kDeviceOk);
      return;
  }
}

// Queued like a fill but answered with the data as its output; a removed driver fails it at once.
void ReplacementBoardDriver::Model::Read(DeviceRequest request) {
  std::lock_guard lock(mutex);
  if (removed) {
    request.Complete(kDeviceGenFailure);
    return;
  }
  request.MarkPending();
  transfers.push_back({request, false, 0, request.OutputBytes()});
  PumpSourceLocked();
}

void ReplacementBoardDriver::Model::Closed(uint64_t connection) {
  std::lock_guard lock(mutex);
  --openFiles;
  // Every request of the file is complete by now (cancelled); forget them.
  eventRequests.clear();
  transfers.clear();
  backlog.clear();
  FreeBlocksOf(connection);
}

// --- The driver object ---

ReplacementBoardDriver::ReplacementBoardDriver() : ReplacementBoardDriver(Options{}) {}

// Besides the board's own path, aliases add board 0's path (when the index is not 0) and the
// oldest family path. The worker starts before registration so that any open can already post
// jobs.
ReplacementBoardDriver::ReplacementBoardDriver(const Options& options) : model_(std::make_shared<Model>()) {
  model_->options = options;
  model_->paths.push_back(DevicePathOf(options.boardIndex));
  if (options.registerAliases) {
    if (options.boardIndex != 0) model_->paths.push_back(DevicePathOf(0));
    model_->paths.push_back(kOldestFamilyDevicePath);
  }
  model_->Start();
  // The open factories hold only a weak pointer, so registration does not keep the model alive.
  // Once it is gone or removed, opens answer file not found.
  std::weak_ptr<Model> weak = model_;
  std::vector<std::string> registered;
  for (const std::string& path : model_->paths) {
    const bool ok = platform::RegisterDevice(
        path, [weak](const std::string&, uint32_t* error) -> std::shared_ptr<platform::DeviceConnection> {
          std::shared_ptr<Model> model = weak.lock();
          if (!model) {
            *error = platform::kDeviceFileNotFound;
            return nullptr;
          }
          std::lock_guard lock(model->mutex);
          if (model->removed) {
            *error = platform::kDeviceFileNotFound;
            return nullptr;
          }
          if (model->refuseOpen != 0) {
            *error = model->refuseOpen;
            return nullptr;
          }
          // With exclusive set, a second open while one is open answers a sharing violation.
          if (model->options.exclusive && model->openFiles > 0) {
            *error = kDeviceSharingViolation;
            return nullptr;
          }
          ++model->openFiles;
          ++model->openCount;
          return std::make_shared<Connection>(model, model->nextConnection++);
        });
    if (ok) registered.push_back(path);
  }
  // Only the paths that registered are kept, so the destructor unregisters exactly those.
  model_->paths = registered;
  // Optional. The name is kept only if registration succeeds, so the destructor unregisters only
  // then; the callback just counts starts and stops.
  if (options.registerService && platform::RegisterDriverService(kServiceName, [weak](bool start) {
        std::shared_ptr<Model> model = weak.lock();
        if (!model) return false;
        std::lock_guard lock(model->mutex);
        if (start) {
          ++model->serviceStarts;
        } else {
          ++model->serviceStops;
        }
        return true;
      })) {
    model_->serviceName = kServiceName;
  }
}

ReplacementBoardDriver::~ReplacementBoardDriver() {
  // Unregistering first stops new opens. Stop then runs the queued jobs, and anything posted
  // afterwards by still-open files is taken below.
  for (const std::string& path : model_->paths) platform::UnregisterDevice(path);
  if (!model_->serviceName.empty()) platform::UnregisterDriverService(model_->serviceName);
  model_->Stop();
  std::deque<std::function<void()>> jobs;  // jobs hold the model: let them go
  std::deque<DeviceRequest> events;
  std::deque<Transfer> transfers;
  {
    std::lock_guard lock(model_->mutex);
    model_->removed = true;
    jobs.swap(model_->jobs);
    events.swap(model_->eventRequests);
    transfers.swap(model_->transfers);
  }
  // Completed outside the lock, as everywhere else.
  for (DeviceRequest& request : events) request.Complete(kDeviceGenFailure);
  for (Transfer& transfer : transfers) transfer.request.Complete(kDeviceGenFailure);
}

// A static empty string when no path registered, so the reference stays valid.
const std::string& ReplacementBoardDriver::Path() const {
  static const std::string none;
  return model_->paths.empty() ? none : model_->paths.front();
}

// Unlocked; paths only changes in the constructor.
std::vector<std::string> ReplacementBoardDriver::Paths() const { return model_->paths; }

int32_t ReplacementBoardDriver::OpenFiles() const {
  std::lock_guard lock(model_->mutex);
  return model_->openFiles;
}

int32_t ReplacementBoardDriver::OpenCount() const {
  std::lock_guard lock(model_->mutex);
  return model_->openCount;
}

int32_t ReplacementBoardDriver::ServiceStarts() const {
  std::lock_guard lock(model_->mutex);
  return model_->serviceStarts;
}

int32_t ReplacementBoardDriver::ServiceStops() const {
  std::lock_guard lock(model_->mutex);
  return model_->serviceStops;
}

// Leaves out kWaitEvent records; RequestsOf(kWaitEvent) still returns them.
std::vector<ControlRecord> ReplacementBoardDriver::Requests() const {
  std::lock_guard lock(model_->mutex);
  std::vector<ControlRecord> found;
  for (const ControlRecord& record : model_->requests) {
    if (record.code != kWaitEvent) found.push_back(record);
  }
  return found;
}

std::vector<ControlRecord> ReplacementBoardDriver::RequestsOf(uint32_t code) const {
  std::lock_guard lock(model_->mutex);
  std::vector<ControlRecord> found;
  for (const ControlRecord& record : model_->requests) {
    if (record.code == code) found.push_back(record);
  }
  return found;
}

size_t ReplacementBoardDriver::CountOf(uint32_t code) const { return RequestsOf(code).size(); }

std::vector<uint8_t> ReplacementBoardDriver::LastInput(uint32_t code) const {
  std::lock_guard lock(model_->mutex);
  auto found = model_->lastInputs.find(code);
  return found == model_->lastInputs.end() ? std::vector<uint8_t>{} : found->second;
}

// The first four input bytes, or 0 when the code was never sent or its input was shorter.
uint32_t ReplacementBoardDriver::LastWord(uint32_t code) const { return InputAs<uint32_t>(LastInput(code)); }

// Faults, counters and head state are kept.
void ReplacementBoardDriver::ClearRequests() {
  std::lock_guard lock(model_->mutex);
  model_->requests.clear();
  model_->lastInputs.clear();
}

uint32_t ReplacementBoardDriver::PendingEventRequests() const {
  std::lock_guard lock(model_->mutex);
  uint32_t count = 0;
  // A cancelled request may stay queued until DeliverEvent passes it over, so only pending ones
  // are counted.
  for (const DeviceRequest& request : model_->eventRequests) count += request.IsPending() ? 1 : 0;
  return count;
}

uint32_t ReplacementBoardDriver::PendingTransfers() const {
  std::lock_guard lock(model_->mutex);
  uint32_t count = 0;
  for (const Transfer& transfer : model_->transfers) count += transfer.request.IsPending() ? 1 : 0;
  return count;
}

uint32_t ReplacementBoardDriver::MemoryBlocks() const {
  std::lock_guard lock(model_->mutex);
  return static_cast<uint32_t>(model_->blocks.size());
}

void ReplacementBoardDriver::SetDriverInfo(uint64_t info1, uint64_t info2) {
  std::lock_guard lock(model_->mutex);
  model_->info1 = info1;
  model_->info2 = info2;
}

void ReplacementBoardDriver::SetRegister(uint32_t space, uint32_t byteOffset, uint32_t value) {
  std::lock_guard lock(model_->mutex);
  model_->registers[{space, byteOffset}] = value;
}

uint32_t ReplacementBoardDriver::Register(uint32_t space, uint32_t byteOffset) const {
  std::lock_guard lock(model_->mutex);
  auto found = model_->registers.find({space, byteOffset});
  return found == model_->registers.end() ? 0 : found->second;
}

void ReplacementBoardDriver::SetFpgaConfigured(bool configured) {
  std::lock_guard lock(model_->mutex);
  model_->fpgaConfigured = configured;
}

// The index wraps at 16 bits: firstIndex 0xFFFF with two words writes indices 0xFFFF and 0x0000.
void ReplacementBoardDriver::SetParameterWords(uint16_t code, uint16_t firstIndex, const std::vector<uint16_t>& words) {
  std::lock_guard lock(model_->mutex);
  auto& parameter = model_->parameters[static_cast<uint16_t>(code & ~kInstructionBit)];
  for (size_t i = 0; i < words.size(); ++i) parameter[static_cast<uint16_t>(firstIndex + i)] = words[i];
}

uint16_t ReplacementBoardDriver::ParameterWord(uint16_t code, uint16_t index) const {
  std::lock_guard lock(model_->mutex);
  // Uses find, so reading an unset word returns 0 without creating it.
  auto parameter = model_->parameters.find(static_cast<uint16_t>(code & ~kInstructionBit));
  if (parameter == model_->parameters.end()) return 0;
  auto word = parameter->second.find(index);
  return word == parameter->second.end() ? 0 : word->second;
}

std::vector<uint16_t> ReplacementBoardDriver::ParameterWords(uint16_t code, uint16_t count) const {
  std::vector<uint16_t> words;
  // Each word takes the lock separately, so the result is not one consistent snapshot; it covers
  // indices 0 to count - 1.
  for (uint16_t i = 0; i < count; ++i) words.push_back(ParameterWord(code, i));
  return words;
}

uint32_t ReplacementBoardDriver::WordsWritten() const {
  std::lock_guard lock(model_->mutex);
  return model_->wordsWritten;
}

std::vector<uint16_t> ReplacementBoardDriver::Instructions() const {
  std::lock_guard lock(model_->mutex);
  return model_->instructions;
}

std::vector<uint16_t> ReplacementBoardDriver::Lut(int table) const {
  std::lock_guard lock(model_->mutex);
  // Out-of-range tables return an empty vector.
  if (table < 0 || table > 3) return {};
  return model_->luts[static_cast<size_t>(table)];
}

void ReplacementBoardDriver::SetLut(int table, const std::vector<uint16_t>& words) {
  std::lock_guard lock(model_->mutex);
  if (table < 0 || table > 3) return;
  auto& lut = model_->luts[static_cast<size_t>(table)];
  // Zeroed first, so a short input leaves the rest of the table 0; a longer one is cut to the
  // table size.
  std::fill(lut.begin(), lut.end(), 0);
  std::copy_n(words.begin(), std::min(words.size(), lut.size()), lut.begin());
}

void ReplacementBoardDriver::SetAutoAcknowledge(bool on) {
  std::lock_guard lock(model_->mutex);
  model_->autoAcknowledge = on;
}

void ReplacementBoardDriver::SetNotificationCodeInLParam(bool on) {
  std::lock_guard lock(model_->mutex);
  model_->codeInLParam = on;
}

void ReplacementBoardDriver::SetNotificationDonePolls(int32_t polls) {
  std::lock_guard lock(model_->mutex);
  // Sets both the count and its current countdown, so it takes effect at once.
  model_->donePolls = polls;
  model_->pollsLeft = polls;
}

void ReplacementBoardDriver::SetWordStates(uint32_t writeState, uint32_t sendStatus, uint32_t readDataState) {
  std::lock_guard lock(model_->mutex);
  model_->writeState = writeState;
  model_->sendStatus = sendStatus;
  model_->readDataState = readDataState;
}

void ReplacementBoardDriver::RaiseEvent(uint32_t message, int32_t wParam, int32_t lParam) {
  std::lock_guard lock(model_->mutex);
  // Delivered through the worker, after every job posted earlier.
  model_->PostLocked([self = model_, message, wParam, lParam] { self->DeliverEvent({message, wParam, lParam}); });
}

void ReplacementBoardDriver::RaiseNotification(uint16_t code) {
  std::lock_guard lock(model_->mutex);
  model_->NotifyLocked(code);
}

void ReplacementBoardDriver::RaiseAsyncCompletion(uint16_t code) {
  std::lock_guard lock(model_->mutex);
  model_->AsyncLocked(code);
}

std::vector<uint16_t> ReplacementBoardDriver::AsyncAcknowledgements() const {
  std::lock_guard lock(model_->mutex);
  return model_->asyncAcks;
}

bool ReplacementBoardDriver::WaitIdle(uint32_t timeoutMs) const {
  std::unique_lock lock(model_->mutex);
  // True once the queue is empty and no job is running within the timeout; requests still pending
  // do not count.
  return model_->jobsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return model_->jobs.empty() && !model_->busy; });
}

bool ReplacementBoardDriver::CompleteTransfer(const std::vector<uint8_t>& data, int32_t events, int32_t wParam,
                                              int32_t lParam) {
  std::lock_guard lock(model_->mutex);
  while (!model_->transfers.empty() && !model_->transfers.front().request.IsPending()) model_->transfers.pop_front();
  if (model_->transfers.empty()) return false;
  Transfer transfer = model_->transfers.front();
  model_->transfers.pop_front();
  // Works whether or not scanning is on. events data-block events with the given wParam and lParam
  // follow the data; zero or a negative number sends none.
  model_->PostLocked([self = model_, transfer, data, events, wParam, lParam] {
    self->FinishTransfer(transfer, data);
    for (int32_t i = 0; i < events; ++i) self->DeliverEvent({kEventDataBlock, wParam, lParam});
  });
  return true;
}

void ReplacementBoardDriver::SetTransferSource(TransferSource source) {
  std::lock_guard lock(model_->mutex);
  model_->transferSource = std::move(source);
  // Starts the queued transfers at once if scanning is already on.
  model_->PumpSourceLocked();
}

bool ReplacementBoardDriver::Scanning() const {
  std::lock_guard lock(model_->mutex);
  return model_->scanning;
}

void ReplacementBoardDriver::FailControl(uint32_t code, uint32_t error, int32_t times, int32_t skip) {
  std::lock_guard lock(model_->mutex);
  // Faults accumulate; FaultLocked honours the first one that applies.
  model_->faults.push_back({code, error, times, skip});
}

void ReplacementBoardDriver::ClearFaults() {
  std::lock_guard lock(model_->mutex);
  model_->faults.clear();
}

void ReplacementBoardDriver::DropDoneNotificationAfter(int32_t afterWords) {
  std::lock_guard lock(model_->mutex);
  model_->dropAfter = afterWords;
}

void ReplacementBoardDriver::CompleteNextEventRequestAtOnce(uint32_t message, int32_t wParam, int32_t lParam) {
  std::lock_guard lock(model_->mutex);
  // Only a kWaitEvent made after this call gets the record at once; one already waiting does not.
  model_->backlog.push_back({message, wParam, lParam});
}

void ReplacementBoardDriver::RefuseOpen(uint32_t error) {
  std::lock_guard lock(model_->mutex);
  // 0 lets opens succeed again.
  model_->refuseOpen = error;
}

void ReplacementBoardDriver::RefuseMemory(bool refuse) {
  std::lock_guard lock(model_->mutex);
  // While true, every allocation request answers not enough memory.
  model_->refuseMemory = refuse;
}

}  // namespace zq::boarddriver
