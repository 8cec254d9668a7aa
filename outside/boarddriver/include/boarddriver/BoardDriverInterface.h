#pragma once
// The interface of the capture board's kernel driver, shared by the board library (which sends the
// requests) and the replacement driver (which answers them): the device path names, the control
// codes, the records the requests carry and the states the driver reports. Kept once, here, so the
// two sides cannot drift apart.
//
// Thread-safe: constants and plain records.
#include <cstdint>
#include <string>

namespace zq::boarddriver {

// --- Device paths and service ---

// The board of index n answers at kDevicePathPrefix followed by n ("\\.\VrelAd0").
constexpr const char kDevicePathPrefix[] = "\\\\.\\VrelAd";
// The one device path of the oldest system family.
constexpr const char kOldestFamilyDevicePath[] = "\\\\.\\AdTest0";
// The driver service, started by the first board user on the oldest system family (the board
// library names it by the driver file "Vrel.sys").
constexpr const char kServiceName[] = "Vrel";

inline std::string DevicePathOf(int32_t boardIndex) { return kDevicePathPrefix + std::to_string(boardIndex); }

// --- Control codes ---
namespace ioctl {
constexpr uint32_t kWaitEvent = 0x8000205C;             // out EventRecord; stays pending until a board event
constexpr uint32_t kSetCallbackCondition = 0x80002194;  // in CallbackConditionInput
constexpr uint32_t kAllocateMemory = 0x80002054;        // in u32 bytes, out u64 address
constexpr uint32_t kFreeMemory = 0x80002058;            // in u64 address
constexpr uint32_t kReadRegister = 0x800020F8;          // in RegisterReadInput, out u32
constexpr uint32_t kWriteRegister = 0x800020FC;         // in RegisterWriteInput
constexpr uint32_t kDriverInfo = 0x80002190;            // out u64 info1, u64 info2
constexpr uint32_t kSampleFormat = 0x80002010;
constexpr uint32_t kClockDivider = 0x80002014;
constexpr uint32_t kClockSelect = 0x80002018;
constexpr uint32_t kSamplingMode = 0x8000201C;
constexpr uint32_t kSynchronousMode = 0x90002034;
constexpr uint32_t kConverterWord = 0x80002030;
constexpr uint32_t kLineGeometry = 0x80002038;
constexpr uint32_t kTimingWindows = 0x80002040;
constexpr uint32_t kLowPassFilter = 0x80002048;
constexpr uint32_t kAmplifier = 0x8000204C;
constexpr uint32_t kAssignChannel = 0x80002118;
constexpr uint32_t kTransferSetup = 0x80002140;  // in TransferSetup
constexpr uint32_t kStartTransfer = 0x80002024;
constexpr uint32_t kStopTransfer = 0x8000202C;
constexpr uint32_t kFillBuffer = 0x80002028;         // in FillBufferInput; pending until filled
constexpr uint32_t kSelectParamWord = 0x80002324;    // in SelectWordInput
constexpr uint32_t kTakeReadWord = 0x80002328;       // out ReadWordOutput
constexpr uint32_t kResetNotification = 0x8000232C;  // in u32 state selector, u32 value
constexpr uint32_t kQueryState = 0x80002330;         // in u32 state selector, out u32 state
constexpr uint32_t kAckReadWord = 0x80002334;
constexpr uint32_t kReadDataState = 0x80002338;        // out u32 (kReadDataReady)
constexpr uint32_t kSendInstruction = 0x8000233C;      // in u16 instruction code
constexpr uint32_t kTakeNotification = 0x80002340;     // out u16 last notification code
constexpr uint32_t kWriteLut = 0x80002344;             // in LutInput
constexpr uint32_t kReadLut = 0x80002348;              // in LutInput
constexpr uint32_t kTakeAsyncCompletion = 0x8000234C;  // out u16 pending completion code
constexpr uint32_t kAckAsyncCompletion = 0x80002350;   // in u16 code
constexpr uint32_t kFpgaState = 0x80002354;            // out u16 (non-zero: configured)
}  // namespace ioctl

// --- Board events (the message of an EventRecord) ---
constexpr uint32_t kEventDataBlock = 1224;
constexpr uint32_t kEventCameraNotification = 1231;
constexpr uint32_t kEventAsyncCompletion = 1233;

// --- Word-protocol states (kQueryState selectors and their answers) ---
constexpr uint32_t kStateSelectorWrite = 1;         // answers kWriteAccepted when a word was taken
constexpr uint32_t kStateSelectorSend = 2;          // answers kSendGood when the link sent it
constexpr uint32_t kStateSelectorNotification = 3;  // the notification-done state
constexpr uint32_t kWriteAccepted = 3;
constexpr uint32_t kSendGood = 4;
constexpr uint32_t kNotificationWaiting = 8;
constexpr uint32_t kNotificationDone = 9;
// The kReadDataState answer when a read word is waiting.
constexpr uint32_t kReadDataReady = 1;

// The largest LUT table the driver holds, in bytes.
constexpr uint32_t kLutBytes = 8192;

// --- Records ---
#pragma pack(push, 1)
// One board event, the output of a kWaitEvent request.
struct EventRecord {
  uint32_t message;  // kEventDataBlock, kEventCameraNotification or kEventAsyncCompletion
  int32_t wParam;
  int32_t lParam;
};

struct CallbackConditionInput {
  int32_t permission;
  int32_t message;
  uint64_t wParam;
  int64_t lParam;
};

struct RegisterReadInput {
  uint32_t space;
  uint32_t offset;
};

struct RegisterWriteInput {
  uint32_t space;
  uint32_t offset;
  uint32_t value;
};

// A fill request: the driver fills bytes at address (a process address).
struct FillBufferInput {
  uint32_t bytes;
  uint32_t zero1;
  uint64_t address;
  uint32_t zero2;
  uint32_t zero3;
};

struct TransferSetup {
  uint8_t driverFlagA;
  uint8_t driverFlagB;
  uint8_t reserved[2];
  uint32_t packetsPerRead;
  uint32_t packetBytes;
  uint32_t linesField;  // lines per packet - 1 (A/D layer) or lines per packet (real board)
};

// Selects a head parameter word: code, word index and (for a write) the value.
struct SelectWordInput {
  uint16_t code;
  uint16_t index;
  uint16_t value;
};

// The word a read instruction brought back, with the code and index it belongs to.
struct ReadWordOutput {
  uint16_t code;
  uint16_t index;
  uint16_t value;
};

// A LUT table (0 to 3) moved from or to driver memory at address.
struct LutInput {
  uint32_t table;
  uint32_t zero1;
  uint64_t address;
  uint32_t bytes;
  uint32_t zero2;
};
#pragma pack(pop)

static_assert(sizeof(EventRecord) == 12, "event record is 12 bytes");
static_assert(sizeof(CallbackConditionInput) == 24, "callback condition record is 24 bytes");
static_assert(sizeof(RegisterReadInput) == 8 && sizeof(RegisterWriteInput) == 12, "register records");
static_assert(sizeof(FillBufferInput) == 24, "fill request record is 24 bytes");
static_assert(sizeof(TransferSetup) == 16, "transfer set-up record is 16 bytes");
static_assert(sizeof(SelectWordInput) == 6 && sizeof(ReadWordOutput) == 6, "word records are 6 bytes");
static_assert(sizeof(LutInput) == 24, "LUT record is 24 bytes");

}  // namespace zq::boarddriver
