#pragma once
// CCameraBoardZQ55: the CVirtualCamera of the real PCI capture board. It reaches the
// camera head through the board's kernel driver (control codes on the device that CVrelDriver
// opened):
//   - writes and reads head parameters word by word, each word confirmed by a done notification;
//   - sends head instructions (polling the notification-done state where the board kind asks);
//   - moves the four LUT tables as one driver-memory block;
//   - turns the driver's notifications into the framework's callback messages 0 to 25;
//   - hands image-transfer set-up and reads to the A/D layer under its board mutex.
//
// Differences from the original, on purpose (a refusal sends nothing and changes nothing):
//   - a packet smaller than its header gives 3; a LUT write over 8192 bytes gives 3;
//   - GetCameraError returns the read's failure and writes nothing when the read fails;
//   - null pointers, negative byte counts and raw codes above 0xFFFF give 3;
//   - the events and the board mutex live until destruction (Exit pulses the events and stops
//     the message thread; operations after Exit find no device and give 5);
//   - Exit gives back the driver user reference only once, and only when Initialize took one;
//     the destructor gives it back when Exit was not called;
//   - the destructor stops the event-wait and message threads before anything of the object goes.
// A parameter write or read with 0 bytes (also a LUT block) gives 0 and sends nothing.
//
// Threads: camera threads call the operations; the board mutex (recursive, 5 s wait) serialises
// the parameter, instruction and transfer operations. HookCallback runs on the event-wait thread
// without the mutex; callbacks 0 to 25 run there. Data-block messages (1224) run on the board's
// message thread. The time-outs (word transfers, the 100 ms notification-done poll) follow the
// process clock (platform/Clock.h); the 500 us and 70 us pauses are real-time busy waits.
#include <atomic>
#include <cstdint>
#include <memory>

#include "board/VirtualCamera.h"
#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"

class ZQ_EXPORT CCameraBoardZQ55 : public CVirtualCamera {
 public:
  static constexpr int32_t kDefaultTimeOutMs = 500;
  static constexpr int32_t kMaxTimeOutMs = 30000;
  static constexpr uint32_t kBoardMutexWaitMs = 5000;
  static constexpr uint32_t kInstructionPauseUs = 500;
  static constexpr uint32_t kReleasePauseUs = 70;
  static constexpr uint32_t kNotificationDoneLimitUs = 100000;
  static constexpr const char* kVirtualName = "CCameraBoardZQ55";

  explicit CCameraBoardZQ55(int32_t boardKind = kBoardKindZQ10);
  // A copy takes the board kind, time-outs and the A/D configuration, and starts closed.
  CCameraBoardZQ55(const CCameraBoardZQ55& other);
  CCameraBoardZQ55& operator=(const CCameraBoardZQ55& other);
  ~CCameraBoardZQ55() override;

  // --- Overrides of CVrelCore's operations ---
  // Takes a driver user reference, makes the done events, the board mutex and the message thread,
  // and opens the device of the board index (mode is not used). The A/D layer's result: 1 when no
  // device answers. 2 when already initialised.
  tagVRELRESULT Initialize(int32_t mode, int32_t* const boardIndex) override;
  // Stops the message thread, closes the device and gives back the user reference: 5 when other
  // users remain, else the A/D layer's exit result (0 when no device was open).
  tagVRELRESULT Exit() override;
  tagVRELRESULT HookCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam) override;

  // --- The board interface ---
  tagVRELRESULT GetVersion(char* text) override;
  tagVRELRESULT GetSysVersion(char* text) override;
  tagVRELRESULT InstructCamera(tagE_INSID id) override;
  tagVRELRESULT SetCameraParam(uint32_t code, uint16_t* words, int32_t bytes, uint16_t firstIndex) override;
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t firstIndex) override;
  tagVRELRESULT SetCameraParam(uint32_t code, uint16_t* words, int32_t bytes) override;
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) override;
  tagVRELRESULT GetCameraParam(uint32_t code, uint16_t* words, int32_t* bytes, uint16_t firstIndex) override;
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t firstIndex) override;
  tagVRELRESULT GetCameraParam(uint32_t code, uint16_t* words, int32_t* bytes) override;
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes) override;
  tagVRELRESULT GetCameraError(int32_t* error) override;
  tagVRELRESULT GetFPGAConfigurationStatus(tagE_CONFIGSTATUS* status) override;
  tagVRELRESULT PrepareToScan(tagVREL_MESSAGE message, uint32_t packetBytes, int32_t notifyFlag, int32_t driverFlagA,
                              int32_t bufferFlag, int32_t packetsPerRead, int driverFlagB) override;
  tagVRELRESULT StartScan(tagVREL_STARTSTOPMODES mode) override;
  tagVRELRESULT SetTimeOut(int32_t ms) override;
  tagVRELRESULT GetTimeOut(int32_t* ms) override;
  tagVRELRESULT ReadRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values) override;
  tagVRELRESULT WriteRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count, uint32_t* values) override;
  tagVRELRESULT SetActiveExtent(tagVREL_AXIS axis, int32_t extent, int32_t offset) override;
  tagVRELRESULT SetSamplingMode(tagVREL_SAMPLINGMODE mode) override;
  tagVRELRESULT SetXYZSynchronous(tagVREL_SCANSYNCHRONOUSMODE mode) override;
  tagVRELRESULT SetNumberOfChannels(tagVREL_CHANNEL channels) override;
  tagVRELRESULT SetBitsPerSample(uint32_t bits) override;
  tagVRELRESULT ReadData(void* buffer, void** data, uint32_t selector) override;
  tagVRELRESULT StopScan(tagVREL_STARTSTOPMODES mode) override;
  tagE_INTERNAL_VIRTUAL_LEVEL GetVirtualLevel() override;
  int GetVirtualName(char* text, uint32_t size) const override;
  tagVRELRESULT CompleteAsynchronous() override;
  tagVRELRESULT CompleteAsynchronousWithInterFactor(uint16_t factor) override;
  void SetUplinkReceiveThreadID(uint32_t threadId) override;
  void SetDownlinkSendThreadID(uint32_t threadId) override;

  // The FileVersion text of a file's version record, trying the user default language block,
  // "000004B0" and "040904b0" in turn (text holds at least 64 bytes). 0; 1 no value; 3 no version
  // record (or null arguments).
  tagVRELRESULT QueryFileVersion(const char* path, char* text);
  // The body of operation 45 (write through the table from index 0; ids 55 to 58 as a LUT block).
  tagVRELRESULT SetCameraParamSub(tagE_PRMID id, uint16_t* words, int32_t bytes);

 protected:
  // The board's message thread: takes messages until 1125 or the stop flag, and passes each to
  // the A/D layer's HookCallback.
  uint32_t TranslateMessageProc();
  static uint32_t PreTranslateMessageProc(CCameraBoardZQ55* self);

  // --- Fields ---
  std::unique_ptr<zq::platform::Event> m_hReadDone;   // auto-reset
  std::unique_ptr<zq::platform::Event> m_hWriteDone;  // auto-reset
  std::atomic<int32_t> m_lReadTimeOut{kDefaultTimeOutMs};
  std::atomic<int32_t> m_lWriteTimeOut{kDefaultTimeOutMs};
  std::atomic<int32_t> m_bReadPending{0};
  std::atomic<int32_t> m_bWritePending{0};
  tagVRELRESULT m_nAdInitResult = VREL_FAILED;
  std::unique_ptr<zq::platform::RecursiveTimedMutex> m_hBoardMutex;
  void* m_pBulkBuffer = nullptr;
  std::atomic<int32_t> m_bStopMessageThread{0};
  std::unique_ptr<zq::platform::Thread> m_pMessageThread;
  std::atomic<uint32_t> m_dwMessageThreadId{0};
  std::atomic<uint32_t> m_dwUplinkReceiveThreadId{0};
  std::atomic<uint32_t> m_dwDownlinkSendThreadId{0};

 private:
  class BoardLock;

  tagVRELRESULT Send(uint32_t code, const void* input, uint32_t inputBytes, void* output = nullptr,
                     uint32_t outputBytes = 0);
  tagVRELRESULT WriteWords(uint16_t code, uint16_t instruction, const uint16_t* words, int32_t count,
                           uint16_t firstIndex, bool fetchOnTimeOut);
  tagVRELRESULT GetData(uint16_t code, uint16_t instruction, uint16_t* words, int32_t* bytes, uint16_t firstIndex);
  tagVRELRESULT WriteLut(uint16_t code, const uint16_t* words, int32_t bytes);
  tagVRELRESULT ReadLut(uint16_t code, uint16_t* words, int32_t* bytes);
  tagVRELRESULT SetTableParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t firstIndex, bool indexed);
  tagVRELRESULT GetTableParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t firstIndex, bool indexed);
  tagVRELRESULT CheckFWSendStatus();
  tagVRELRESULT ResetNotificationDoneStatus();
  tagVRELRESULT WaitForNotificationDone(uint32_t limitUs);
  static void WaitHighResolutionTime(uint32_t microseconds);
  bool IsRxNDNWaitInstruction(tagE_INSID id) const;
  tagVRELRESULT GetDllVersion(char* text);
  void FetchNotificationCode();
  void StopMessageThread();
  void Raise(tagVREL_MESSAGE callback);

  bool m_bHoldsDriverUser = false;
};
