#pragma once
// The camera-head protocol ids that every layer above the board uses, and their wire-code tables,
// kept as data:
//   - tagE_INSID: instructions to the head (ids 8 to 70) and the notification codes the head
//     sends back (ids 0 to 7, and the completion codes without bit 0x1000 further on);
//   - tagE_PRMID: head parameters, each a run of 16-bit words with a read and a write code.
// A board turns an id into the 16-bit code on the link to the head through these tables.
//
// Thread-safe: constant data and pure lookups.
#include <cstddef>
#include <cstdint>

#include "platform/Export.h"

// Instruction and notification ids (71 values). Ids without a name in the system are used by
// number (static_cast<tagE_INSID>(n)).
enum tagE_INSID : int32_t {
  E_INSID_FIRST = 0,
  E_INSID_NOTIFY_READ_DONE = 2,   // 0x0003: a parameter word was read
  E_INSID_NOTIFY_WRITE_DONE = 3,  // 0x0004: a parameter word was written
  E_INSID_FIRST_INSTRUCTION = 8,  // InstructCamera accepts 8 to 70
  E_INSID_READ_PARAM = 8,         // 0x1003: read one parameter word
  E_INSID_WRITE_PARAM = 9,        // 0x1004: write one parameter word
  E_INSID_UPDATE_PREPARE = 30,
  E_INSID_UPDATE_WRITE_PACKET = 31,
  E_INSID_UPDATE_RESEND_PACKET = 32,
  E_INSID_UPDATE_START = 33,
  E_INSID_UPDATE_END = 35,
  E_INSID_POWER_ON = 39,
  E_INSID_POWER_OFF = 41,
  E_INSID_INIT_CAMERA = 53,
  E_INSID_INIT_CAMERA_MONO = 55,
  E_INSID_POWER_ON_DEFAULT_EEPROM = 57,
  E_INSID_UPDATE_START_HEAD = 68,
  // --- Board simulator: the ZQ20 head ---
  E_INSID_SOFTWARE_TRIGGER_SHOT = 70,  // one still shot on the armed software trigger
  E_INSID_LAST = 70,
};
constexpr int32_t kInstructionIdCount = 71;

// --- Stills: the instructions that end and continue a still shot ---
constexpr tagE_INSID E_INSID_SIA_SINGLE_CAPTURE = static_cast<tagE_INSID>(16);  // expose one still shot
constexpr tagE_INSID E_INSID_SIA_SINGLE_END = static_cast<tagE_INSID>(17);      // end of a single capture
constexpr tagE_INSID E_INSID_SIA_TRANSFER_READ = static_cast<tagE_INSID>(21);   // the shot's transfer was read

// Head parameter ids (176 values).
enum tagE_PRMID : int32_t {
  E_PRMID_FIRST = 0,
  E_PRMID_STATUS = 0,        // the head status word
  E_PRMID_CAMERA_ERROR = 1,  // the camera error word, read and cleared by GetCameraError
  E_PRMID_EEPROM = 10,       // head EEPROM words, the index being the word offset
  E_PRMID_LUT_FIRST = 55,    // the four LUT tables 55 to 58, moved as one block of at most 8192 bytes
  E_PRMID_LUT_LAST = 58,
  E_PRMID_UPDATE_AREA = 119,
  E_PRMID_UPDATE_PACKET_SIZE = 120,
  E_PRMID_UPDATE_STATE = 121,
  E_PRMID_UPDATE_CHECKSUM = 122,
  E_PRMID_UPDATE_END = 123,
  E_PRMID_UPDATE_ADDRESS = 124,
  // --- Board simulator: the ZQ20 head ---
  E_PRMID_ZQ20_DISPLAY_AREA = 96,        // colour sensor's read-out rectangles, 44 words
  E_PRMID_ZQ20_DISPLAY_AREA_MONO = 167,  // monochrome sensor's read-out rectangles, 24 words
  E_PRMID_LAST = 175,
};
constexpr int32_t kParameterIdCount = 176;

// --- ZQ20 sensor channel: head parameters of each sensor ---
constexpr tagE_PRMID kPrmIdZQ20LVBinningColour = static_cast<tagE_PRMID>(72);   // live-view binning
constexpr tagE_PRMID kPrmIdZQ20LVFormatColour = static_cast<tagE_PRMID>(73);    // live-view sensor image type
constexpr tagE_PRMID kPrmIdZQ20LVBytesColour = static_cast<tagE_PRMID>(74);     // live-view bytes a channel
constexpr tagE_PRMID kPrmIdZQ20SIABinningColour = static_cast<tagE_PRMID>(82);  // still binning
constexpr tagE_PRMID kPrmIdZQ20LVBinningMono = static_cast<tagE_PRMID>(156);
constexpr tagE_PRMID kPrmIdZQ20LVFormatMono = static_cast<tagE_PRMID>(157);
constexpr tagE_PRMID kPrmIdZQ20SIABinningMono = static_cast<tagE_PRMID>(160);

// 0 real board, 2 emulator, 3 simulator.
enum tagE_INTERNAL_VIRTUAL_LEVEL : int32_t {
  E_VIRTUAL_LEVEL_REAL = 0,
  E_VIRTUAL_LEVEL_EMULATOR = 2,
  E_VIRTUAL_LEVEL_SIMULATOR = 3,
};

// Whether the board's FPGA is configured.
enum tagE_CONFIGSTATUS : int32_t {
  E_CONFIGSTATUS_NOT_CONFIGURED = 0,
  E_CONFIGSTATUS_CONFIGURED = 1,
};

// --- Control parts: the ZQ20 monochrome sensor's own parameters ---
// The monochrome sensor of ZQ20 keeps these settings in parameters of its own; the colour sensor
// (and every other model) uses the usual ones.
constexpr tagE_PRMID E_PRMID_MONO_ISO = static_cast<tagE_PRMID>(137);
constexpr tagE_PRMID E_PRMID_MONO_AE_AREA = static_cast<tagE_PRMID>(138);
constexpr tagE_PRMID E_PRMID_MONO_AE_ADJUSTMENT = static_cast<tagE_PRMID>(139);
constexpr tagE_PRMID E_PRMID_MONO_SHUTTER = static_cast<tagE_PRMID>(140);
constexpr tagE_PRMID E_PRMID_MONO_GAINED_EXPOSURE = static_cast<tagE_PRMID>(141);
constexpr tagE_PRMID E_PRMID_MONO_REAL_EXPOSURE_LIMIT = static_cast<tagE_PRMID>(142);
constexpr tagE_PRMID E_PRMID_MONO_ROTATION_COUNT = static_cast<tagE_PRMID>(143);
constexpr tagE_PRMID E_PRMID_MONO_AE_HIST_AREA = static_cast<tagE_PRMID>(144);
constexpr tagE_PRMID E_PRMID_MONO_AE_HIST_COEF = static_cast<tagE_PRMID>(145);
constexpr tagE_PRMID E_PRMID_MONO_BB_AREA = static_cast<tagE_PRMID>(146);
constexpr tagE_PRMID E_PRMID_MONO_BB_TARGET = static_cast<tagE_PRMID>(147);
constexpr tagE_PRMID E_PRMID_MONO_BB_OFFSET = static_cast<tagE_PRMID>(149);
constexpr tagE_PRMID E_PRMID_MONO_FOCUS_AREA = static_cast<tagE_PRMID>(150);
constexpr tagE_PRMID E_PRMID_MONO_OB_CLAMP = static_cast<tagE_PRMID>(154);
constexpr tagE_PRMID E_PRMID_MONO_IP_SWITCH = static_cast<tagE_PRMID>(155);  // 4 words: switches 0, 1, 4, 5
constexpr tagE_PRMID E_PRMID_MONO_STILL_COLOR = static_cast<tagE_PRMID>(161);
constexpr tagE_PRMID E_PRMID_MONO_ISO_GAIN = static_cast<tagE_PRMID>(169);

// The value of a table entry that does not exist (no code, no instruction).
constexpr uint16_t kNoWireCode = 0xFFFF;
// Bit that marks an instruction code (sent to the head); codes without it are notifications.
constexpr uint16_t kInstructionBit = 0x1000;
// The largest LUT block the board moves (ids 55 to 58).
constexpr int32_t kLutBlockMaxBytes = 8192;

// One row of the parameter table.
struct tagE_PRMID_CODES {
  uint16_t readCode;          // kNoWireCode when the parameter cannot be read
  uint16_t readInstruction;   // a tagE_INSID (always 8), or kNoWireCode
  uint16_t writeCode;         // kNoWireCode when the parameter cannot be written
  uint16_t writeInstruction;  // a tagE_INSID (always 9), or kNoWireCode
};

// The tables: 71 instruction codes by id, 176 parameter rows by id.
ZQ_EXPORT const uint16_t* InstructionCodeTable(size_t* count);
ZQ_EXPORT const tagE_PRMID_CODES* ParameterCodeTable(size_t* count);

// The wire code of an instruction id, or kNoWireCode outside 0 to 70.
ZQ_EXPORT uint16_t InstructionCode(int32_t id);
// The row of a parameter id, or nullptr outside 0 to 175.
ZQ_EXPORT const tagE_PRMID_CODES* ParameterCodes(int32_t id);
// The instruction id whose code is code (the lowest such id), or -1.
ZQ_EXPORT int32_t InstructionIdOfCode(uint16_t code);
// Whether a parameter id is one of the four LUT tables (55 to 58).
constexpr bool IsLutParameter(int32_t id) { return id >= E_PRMID_LUT_FIRST && id <= E_PRMID_LUT_LAST; }

// --- ZQ20 head: the two-sensor head's instructions, parameters and status bits ---
// Instructions.
constexpr tagE_INSID kInsZQ20SWTriggerArm = static_cast<tagE_INSID>(62);   // arm the software trigger
constexpr tagE_INSID kInsZQ20SWTriggerStop = static_cast<tagE_INSID>(63);  // disarm it
// Parameters of the colour sensor / of the monochrome sensor (the channel's own ones above).
constexpr tagE_PRMID kParamZQ20TemperatureColor = static_cast<tagE_PRMID>(97);
constexpr tagE_PRMID kParamZQ20TemperatureMono = static_cast<tagE_PRMID>(168);
constexpr tagE_PRMID kParamZQ20AFEData2 = static_cast<tagE_PRMID>(170);  // index 0: 16 bits, 1: 32 bits
// Status word bits: the colour sensor ready, the monochrome sensor ready, a head error pending.
constexpr uint16_t kHEAD_STATUS_SENSOR_READY = 0x0400;
constexpr uint16_t kHEAD_STATUS_SENSOR2_READY = 0x0800;
constexpr uint16_t kHEAD_STATUS_ERROR_PENDING = 0x0200;
// The other bits an initialised head sets beside its sensor's ready bit.
constexpr uint16_t kHEAD_STATUS_INIT_BITS = 0x00E2;
