// The simulated head's tables.
#include "SimulatorTables.h"

#include "board/HeadProtocol.h"
#include "protocol/HeadNotifications.h"

namespace zq::board::simulator {

namespace {

// Expands to the literal followed by its length without the terminating NUL, so embedded zero
// bytes count. For example, "\x00\x00" has length 2, and "" has length 0.
#define ZQ_BYTES(literal) literal, static_cast<uint8_t>(sizeof(literal) - 1)

// One row per model, handed out with its element count by ModelTable.
constexpr ModelRegisters kModels[] = {
    {"ZQ10", 4, 0, "M7720R", "M7720Q", ZQ_BYTES("\x63\x00"), false},
    {"ZQ40BW", 6, 1, "M7721R", "M7721Q", ZQ_BYTES("\x63\x00"), false},
    {"ZQ11", 4, 2, "M7722R", "M7722Q", ZQ_BYTES("\xE1\x00"), false},
    {"ZQ12", 4, 3, "M7723R", "M7723Q", ZQ_BYTES("\xE1\x00"), true},
};

// Pairs of register key and initial bytes, with each length supplied by ZQ_BYTES.
// CommonRegisterTable returns the array with its count.
constexpr RegisterBytes kCommon[] = {
    {0x0F08, ZQ_BYTES("\x00")},
    {0x0101, ZQ_BYTES("\x00")},
    {0x010A, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x0003, ZQ_BYTES("1A12345")},
    {0x0006, ZQ_BYTES("V01.01.01")},
    {0x0007, ZQ_BYTES("1A12345")},
    {0x0008, ZQ_BYTES("V01.02.01 V01.03.01 V01.04.01")},
    {0x0009, ZQ_BYTES("V01.05.01 V01.06.01")},
    {0x0502, ZQ_BYTES("\x10")},
    {0x0506, ZQ_BYTES("\x00\x00")},
    {0x0105, ZQ_BYTES("\x64\x64\x64\x64")},
    {0x0104, ZQ_BYTES("\x32\x32")},
    {0x0109, ZQ_BYTES("\x00")},
    {0x0402, ZQ_BYTES("\x32\x32\x00")},
    {0x0303, ZQ_BYTES("\x00\x00\x00")},
    {0x0203, ZQ_BYTES("\x00\x00\x00")},
    {0x0800, ZQ_BYTES("\x00\x00")},
    {0x0509, ZQ_BYTES("\x00")},
    {0x050A, ZQ_BYTES("\x4C\x00\x96\x00\x1D\x00")},
    {0x0100, ZQ_BYTES("\x01")},
    {0x0F0C, ZQ_BYTES("\x00\x00")},
    {0x0F0D, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x0F0E, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x0F32, ZQ_BYTES("\x00")},
    {0x0F31, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x0F33, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x0F34, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x0505, ZQ_BYTES("\x02")},
    {0x0304, ZQ_BYTES("\x00\x00\x00\x00\x00\x00")},
    {0x0F01, ZQ_BYTES("\x00")},
    {0x0705, ZQ_BYTES("\x00")},
    {0x0108, ZQ_BYTES("\x01\x00\x01\x00")},
    {0x0605, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x0606, ZQ_BYTES("\x00")},
    {0x0900, ZQ_BYTES("\x00\x00")},
    {0x0901, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x0F0F, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x050B, ZQ_BYTES("\x00")},
};

// Extra rows for a single model, reached only through kCif3Models.
constexpr RegisterBytes kZQ13[] = {
    {0x0002, ZQ_BYTES("M7726Q")},
};

constexpr RegisterBytes kZQ20[] = {
    {0x0002, ZQ_BYTES("M7727Q")},
    {0x000E, ZQ_BYTES("Q13")},
    {0x000F, ZQ_BYTES("\x01")},
};

// Each model's row count comes from sizeof division, so adding rows to its array updates the
// count.
constexpr Cif3Model kCif3Models[] = {
    {"ZQ13", 4, kZQ13, sizeof(kZQ13) / sizeof(kZQ13[0])},
    {"ZQ20", 5, kZQ20, sizeof(kZQ20) / sizeof(kZQ20[0])},
};

// Key and byte rows returned by Cif3CommonRegisterTable. The empty literals produce entries with
// length 0.
constexpr RegisterBytes kCif3Common[] = {
    {0x0005, ZQ_BYTES("PCIF3")},
    {0x0F02, ZQ_BYTES("\x00")},
    {0x0604, ZQ_BYTES("\x00")},
    {0x0704, ZQ_BYTES("\x00")},
    {0x0003, ZQ_BYTES("\x01")},
    {0x0006, ZQ_BYTES("\x01")},
    {0x0008, ZQ_BYTES("\x01")},
    {0x0009, ZQ_BYTES("\x01")},
    {0x000B, ZQ_BYTES("Q20")},
    {0x000C, ZQ_BYTES("PWD")},
    {0x000D, ZQ_BYTES("\x01")},
    {0x010B, ZQ_BYTES("\x01")},
    {0x050C, ZQ_BYTES("")},
    {0x050D, ZQ_BYTES("")},
    {0x050E, ZQ_BYTES("")},
    {0x050F, ZQ_BYTES("")},
    {0x0520, ZQ_BYTES("\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00"
                      "\x01\x00\x01\x00\x01\x00")},
    {0x0601, ZQ_BYTES("\x00")},
    {0x0602, ZQ_BYTES("\x00")},
    {0x0603, ZQ_BYTES("\x00")},
    {0x0608, ZQ_BYTES("\x00\x00\xB0\x04")},
    {0x070B, ZQ_BYTES("\x00\x00\x00\x00")},
    {0x070C, ZQ_BYTES("\x00")},
};

#undef ZQ_BYTES

// Returned with its count by ZeroedSettingCodes. Each of these codes also has a row in
// kCif3Common.
constexpr uint16_t kZeroedSettings[] = {0x0F02, 0x0604, 0x0704};

// Searched by message in FindHeadAnswer, where the first matching row wins. A message not listed
// gives nullptr.
constexpr HeadAnswer kHeadAnswers[] = {
    {kMsgHeadInitialise, 0, 0x0001},
    {kMsgShutterRelease, 100, 0x0006},
    {kMsgEnterUpdateMode, 100, 0x0001},
    {kMsgLeaveUpdateMode, 100, 0x0001},
    {kMsgHeadReinitialise, 0, 0x000A},
    {kMsgPowerOn, 0, 0x0008},
    {kMsgPowerOff, 0, 0x0009},
    {kMsgLinkOpen, 0, 0x000B},
    {kMsgNothing, 0, 0},
    {kMsgLinkSend, 0, 0x000D},
    {kMsgUpdateStart, 100, 0x0F04},
    {kMsgUpdateEnd, 100, 0x0F05},
    {kMsgLinkReceive, 0, 0x000F},
    {kMsgLinkClose, 0, 0x000C},
    {kMsgSelectColourSensor, 0, 0x0010},
    {kMsgSelectMonoSensor, 0, 0x0012},
    {kMsgPowerOnDefaultEeprom, 0, 0x0014},
    {kMsgHeadUpdateStart, 100, kNotifyHeadUpdateStarted},
};

// MessageOfInstruction maps an instruction to the message ApplyInstruction posts after its switch.
// An instruction listed twice would only ever use its first row.
constexpr InstructionMessage kInstructionMessages[] = {
    {E_INSID_UPDATE_START, kMsgUpdateStart},
    {E_INSID_UPDATE_END, kMsgUpdateEnd},
    {E_INSID_INITIALISE, kMsgHeadReinitialise},
    {E_INSID_POWER_ON, kMsgPowerOn},
    {E_INSID_POWER_OFF, kMsgPowerOff},
    {E_INSID_LINK_OPEN, kMsgLinkOpen},
    {E_INSID_LINK_CLOSE, kMsgLinkClose},
    {E_INSID_LINK_SEND, kMsgLinkSend},
    {E_INSID_LINK_RECEIVE, kMsgLinkReceive},
    {E_INSID_INIT_CAMERA, kMsgSelectColourSensor},
    {E_INSID_INIT_CAMERA_MONO, kMsgSelectMonoSensor},
    {E_INSID_POWER_ON_DEFAULT_EEPROM, kMsgPowerOnDefaultEeprom},
};

// Returned with its count by HeldErrorStatusTable. kHeldErrorOther is kept outside this array.
constexpr HeldErrorStatus kHeldErrors[] = {
    {33, 0, 0xFE, 0x00}, {78, 0, 0xBF, 0x00}, {82, 0, 0xBF, 0x00},
    {83, 0, 0x7F, 0x00}, {86, 1, 0xFF, 0x02}, {87, 1, 0xFF, 0x02},
};

template <typename T, size_t N>
const T* Table(const T (&table)[N], size_t* count) {
  if (count != nullptr) *count = N;
  return table;
}

}  // namespace

// Exported separately; it is not counted by HeldErrorStatusTable.
const HeldErrorStatus kHeldErrorOther = {-1, 0, 0xFF, 0x0C};

const ModelRegisters* ModelTable(size_t* count) { return Table(kModels, count); }
const RegisterBytes* CommonRegisterTable(size_t* count) { return Table(kCommon, count); }
const Cif3Model* Cif3ModelTable(size_t* count) { return Table(kCif3Models, count); }
const RegisterBytes* Cif3CommonRegisterTable(size_t* count) { return Table(kCif3Common, count); }
const uint16_t* ZeroedSettingCodes(size_t* count) { return Table(kZeroedSettings, count); }
const HeadAnswer* HeadAnswerTable(size_t* count) { return Table(kHeadAnswers, count); }
const InstructionMessage* InstructionMessageTable(size_t* count) { return Table(kInstructionMessages, count); }
const HeldErrorStatus* HeldErrorStatusTable(size_t* count) { return Table(kHeldErrors, count); }

const HeadAnswer* FindHeadAnswer(uint32_t message) {
  // A linear scan in table order that returns a pointer into the static array.
  for (const HeadAnswer& answer : kHeadAnswers) {
    if (answer.message == message) return &answer;
  }
  return nullptr;
}

uint32_t MessageOfInstruction(int32_t instruction) {
  // Returns 0 when the instruction has no row, and ApplyInstruction treats 0 as meaning no message
  // to post.
  for (const InstructionMessage& entry : kInstructionMessages) {
    if (entry.instruction == instruction) return entry.message;
  }
  return 0;
}

}  // namespace zq::board::simulator
