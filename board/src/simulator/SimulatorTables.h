#pragma once
// The simulated head's tables, kept as data: initial register contents per model, notification
// codes and their callbacks, the messages that writes and instructions post, and the status
// changes of a held camera error.
//
// Thread-safe: constant data.
#include <cstddef>
#include <cstdint>

#include "board/VrelTypes.h"

namespace zq::board::simulator {

// Initial bytes of one register (by wire read code).
struct RegisterBytes {
  uint16_t code;
  const char* bytes;
  uint8_t length;
};

// Step 1: the models, matched on the first compareLength characters of the key `Board`.
struct ModelRegisters {
  const char* board;
  size_t compareLength;
  int32_t boardKind;
  const char* id2;  // code 0x0002
  const char* id5;  // code 0x0005
  const char* status;
  uint8_t statusLength;
  bool zeroSettings;  // ids 107, 75, 85 = 00
};
const ModelRegisters* ModelTable(size_t* count);
// Step 2: registers of every model (the shutter count, code 0x0F21, is added from the ini).
const RegisterBytes* CommonRegisterTable(size_t* count);
// Step 3: the CIF3 generation (ZQ13, ZQ20).
struct Cif3Model {
  const char* board;  // compared on 4 characters
  int32_t boardKind;
  const RegisterBytes* registers;
  size_t registerCount;
};
const Cif3Model* Cif3ModelTable(size_t* count);
const RegisterBytes* Cif3CommonRegisterTable(size_t* count);
// Status word of the CIF3 generation: E2, then 04 with `PWDExist` 1 and 14 otherwise, then 00.
constexpr uint8_t kCif3StatusByte0 = 0xE2;
constexpr uint8_t kCif3StatusByte1WithPwd = 0x04;
constexpr uint8_t kCif3StatusByte1WithoutPwd = 0x14;
// The settings cleared on ZQ12 and the CIF3 generation: ids 107, 75, 85.
const uint16_t* ZeroedSettingCodes(size_t* count);

// Messages of the message thread: the head's delay before it answers and the notification code it
// then raises (0: none).
struct HeadAnswer {
  uint32_t message;
  uint32_t delayMs;
  uint16_t notifyCode;
};
const HeadAnswer* HeadAnswerTable(size_t* count);
const HeadAnswer* FindHeadAnswer(uint32_t message);

// Writes a whole file (a Windows-style path) through a temporary file and a rename: either the
// new file is complete or the old one (or none) is left.
bool WriteWholeFile(const char* windowsPath, const uint8_t* data, size_t bytes);

// Instructions that only post a message to the message thread.
struct InstructionMessage {
  int32_t instruction;
  uint32_t message;
};
const InstructionMessage* InstructionMessageTable(size_t* count);
uint32_t MessageOfInstruction(int32_t instruction);  // 0 when none

// Status word changes of a held camera error: byte = (byte AND andMask) OR orMask.
struct HeldErrorStatus {
  int32_t error;
  uint8_t byteIndex;
  uint8_t andMask;
  uint8_t orMask;
};
const HeldErrorStatus* HeldErrorStatusTable(size_t* count);
// The rule for errors not in the table.
extern const HeldErrorStatus kHeldErrorOther;
// Error 0 replaces the status word with these bytes.
constexpr uint8_t kNoHeldErrorStatus[2] = {0xEB, 0x00};

// Message numbers of the simulator's threads.
enum SimulatorMessage : uint32_t {
  kMsgHeadInitialise = 1724,
  kMsgShutterRelease = 1725,
  kMsgEnterUpdateMode = 1726,
  kMsgLeaveUpdateMode = 1727,
  kMsgHeadReinitialise = 1728,
  kMsgPowerOn = 1729,
  kMsgPowerOff = 1730,
  kMsgLinkOpen = 1731,
  kMsgNothing = 1732,
  kMsgLinkSend = 1733,
  kMsgUpdateStart = 1734,
  kMsgUpdateEnd = 1735,
  kMsgLinkReceive = 1736,
  kMsgLinkClose = 1737,
  kMsgSelectColourSensor = 1774,
  kMsgSelectMonoSensor = 1776,
  kMsgPowerOnDefaultEeprom = 1778,
  kMsgHeadUpdateStart = 1779,  // the CIF3 extension's instruction 68: update mode, code 0x0F06
  kMsgEchoBack = 2124,
  kMsgLinkTestBase = 2224,  // + 5, 6, 7 of id 133
};

// Registers by wire code.
constexpr uint16_t kStatusCode = 0x0000;
constexpr uint16_t kCameraErrorCode = 0x0001;
constexpr uint16_t kLinkStatusCode = 0x0901;
constexpr uint16_t kTestSettingCode = 0x0F0F;
constexpr uint16_t kShutterCountCode = 0x0F21;
constexpr uint16_t kFlashHighCode = 0x0F13;
constexpr uint16_t kFlashLowCode = 0x0F14;
constexpr uint16_t kCpuRomAddressCode = 0x0F18;
constexpr uint16_t kCpuRomReadCode = 0x0F19;
// Write codes with their own behaviour.
constexpr uint16_t kStatusWriteCode = 0x1000;
constexpr uint16_t kRefusedWriteCode = 0x170C;         // id 93
constexpr uint16_t kShutterReleaseWriteCode = 0x1F20;  // id 114
// Link echo-back of a link send (byte 0 of the test setting).
constexpr uint8_t kEchoBackTest = 9;
// The camera error word that a link test leaves.
constexpr uint16_t kLinkTestError = 0x0059;

}  // namespace zq::board::simulator
