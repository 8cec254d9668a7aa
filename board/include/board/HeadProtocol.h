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

// Instruction and notification ids (71 values), by area. Each name is the id's one name in the
// system; where a model reads an id its own way, the name says both.
enum tagE_INSID : int32_t {
  E_INSID_FIRST = 0,
  // --- Notifications the head sends back ---
  E_INSID_NOTIFY_READ_DONE = 2,   // 0x0003: a parameter word was read
  E_INSID_NOTIFY_WRITE_DONE = 3,  // 0x0004: a parameter word was written
  // --- Parameter words ---
  E_INSID_FIRST_INSTRUCTION = 8,  // InstructCamera accepts 8 to 70
  E_INSID_READ_PARAM = 8,         // 0x1003: read one parameter word
  E_INSID_WRITE_PARAM = 9,        // 0x1004: write one parameter word
  // --- Live view ---
  E_INSID_LV_START = 11,          // start sending live frames
  E_INSID_LV_STOP = 12,           // stop them
  E_INSID_LV_NEXT_TRANSFER = 15,  // the driver took a frame: send the next
  // --- Stills: exposure, transfer and the parts of a shot ---
  E_INSID_SIA_SINGLE_CAPTURE = 16,         // expose one still shot (ZQ40: its dark image too)
  E_INSID_SIA_SINGLE_END = 17,             // end of a single capture; PCI heads: abort the exposure
  E_INSID_SIA_SINGLE_TRANSFER = 18,        // PCI heads: send the single shot
  E_INSID_SIA_SHIFT_TRANSFER = 19,         // PCI heads: send the pixel-shift shots
  E_INSID_SIA_TRANSFER_ABORT = 20,         // PCI heads: abort the transfer
  E_INSID_SIA_TRANSFER_READ = 21,          // the shot's transfer (a single shot's part) was read
  E_INSID_SIA_SHIFT_PART_TAKEN = 22,       // PCI heads: a pixel-shift part was read
  E_INSID_SIA_SHIFT_LAST_PART_TAKEN = 23,  // PCI heads: the last pixel-shift part was read
  // --- Firmware update ---
  E_INSID_UPDATE_PREPARE = 30,
  E_INSID_UPDATE_WRITE_PACKET = 31,
  E_INSID_UPDATE_RESEND_PACKET = 32,
  E_INSID_UPDATE_START = 33,
  E_INSID_UPDATE_END = 35,
  // --- Power and initialisation ---
  E_INSID_INITIALISE = 37,  // ZQ12: initialise the head
  E_INSID_POWER_ON = 39,
  E_INSID_POWER_OFF = 41,
  // --- Serial link through the head ---
  E_INSID_LINK_OPEN = 43,
  E_INSID_LINK_CLOSE = 45,
  E_INSID_LINK_SEND = 47,
  E_INSID_LINK_RECEIVE = 51,
  // --- Initialisation and power of the CIF3 heads ---
  E_INSID_INIT_CAMERA = 53,
  E_INSID_INIT_CAMERA_MONO = 55,
  E_INSID_POWER_ON_DEFAULT_EEPROM = 57,
  // --- Stills of the CIF3 heads: pixel shift and triggers ---
  E_INSID_SIA_SHIFT_CAPTURE = 60,  // take a pixel-shift cycle
  E_INSID_SIA_SHIFT_END = 61,      // end the pixel-shift series
  // ZQ13: start the random-trigger capture; ZQ20: arm the software trigger.
  E_INSID_RANDOM_OR_SW_TRIGGER_START = 62,
  // ZQ13: stop the random-trigger capture; ZQ20: disarm the software trigger.
  E_INSID_RANDOM_OR_SW_TRIGGER_STOP = 63,
  E_INSID_HEAD_COMMAND_66 = 66,  // outside the range that boards of kinds 3 to 6 wait for
  E_INSID_UPDATE_START_HEAD = 68,
  E_INSID_SOFTWARE_TRIGGER_SHOT = 70,  // ZQ20: one still shot on the armed software trigger
  E_INSID_LAST = 70,
};
constexpr int32_t kInstructionIdCount = 71;

// Head parameter ids (176 values), by area. Each is a run of 16-bit words; the comment says what
// the words hold. Where a model reads an id its own way, the name says both.
enum tagE_PRMID : int32_t {
  E_PRMID_FIRST = 0,
  // --- Head state ---
  E_PRMID_STATUS = 0,  // the head status word
  // The camera error word, read and cleared by GetCameraError; CIF3 heads: the init mode,
  // written 0 before an initialisation.
  E_PRMID_CAMERA_ERROR_OR_INIT_MODE = 1,
  // --- Versions, serial numbers and identification (GetVersion, GetSerialNumber) ---
  E_PRMID_HEAD_MODEL = 2,                     // the head model code (text)
  E_PRMID_HEAD_VERSION = 3,                   // the head firmware version
  E_PRMID_HEAD_SERIAL = 4,                    // the head serial number (8 bytes)
  E_PRMID_BOARD_IDENTIFICATION = 5,           // the identification text (CIF3: the interface name)
  E_PRMID_BOARD_VERSION = 6,                  // the PCI board version
  E_PRMID_BOARD_SERIAL = 7,                   // the PCI board serial number (8 bytes)
  E_PRMID_IMAGE_PROCESSOR_VERSIONS = 8,       // image processors 1 and 2, SDRAM controller
  E_PRMID_BOARD_CPU_VERSIONS = 9,             // board CPU, boot loader (word 1)
  E_PRMID_EEPROM = 10,                        // head EEPROM words, the index being the word offset
  E_PRMID_EXTENDED_IP_VARIANT = 12,           // the extended image processor's variant (text)
  E_PRMID_EXTENDED_IP_VERSION = 13,           // the extended image processor's version
  E_PRMID_DEVICE16_VERSION = 14,              // the version of device 16
  E_PRMID_HEAD_MICROCONTROLLER_VERSION = 15,  // device 17
  E_PRMID_DEVICE14_VERSION = 17,              // the version of device 14
  E_PRMID_TIMING_GENERATOR_VERSION = 18,      // device 15
  // --- Exposure ---
  E_PRMID_ISO = 19,                  // the ISO (gain step) code
  E_PRMID_AE_CATEGORY = 20,          // ZQ40: the AE category
  E_PRMID_AE_AREA = 21,              // the AE measuring area
  E_PRMID_AE_ADJUSTMENT = 22,        // the AE adjustment step
  E_PRMID_AE_AMPLITUDE = 23,         // the AE amplitude
  E_PRMID_AE_AVERAGES = 24,          // the head's R, G, B averages, a byte each
  E_PRMID_EXPOSURE_STATUS = 26,      // the exposure status word
  E_PRMID_SHUTTER = 27,              // denominator, numerator (one pair per rotation frame)
  E_PRMID_GAINED_EXPOSURE = 28,      // the gained-exposure mode
  E_PRMID_REAL_EXPOSURE_LIMIT = 29,  // the real exposure limit
  E_PRMID_ROTATION_COUNT = 30,       // frames of the exposure rotation
  E_PRMID_AE_HIST_AREA = 31,         // the AE histogram area
  E_PRMID_AE_HIST_COEF = 32,         // the AE histogram coefficients
  // --- White and black balance, focus ---
  E_PRMID_WB_AREA = 34,        // the white-balance area
  E_PRMID_WB_AVERAGES = 36,    // the white-balance averages
  E_PRMID_WB_GAINS = 37,       // the R, G, B gains in 1/128 steps
  E_PRMID_WB_WRITE_ONLY = 38,  // a word of the white-balance group that has no read code
  E_PRMID_BB_AREA = 41,        // the black-balance area
  E_PRMID_BB_TARGET = 42,      // the black-balance target level
  E_PRMID_BB_EVALUATION = 43,  // the black levels measured
  E_PRMID_BB_OFFSET = 44,      // the R, G, B offsets (10-bit)
  E_PRMID_FOCUS_AREA = 48,     // the focus-indicator area
  E_PRMID_FOCUS_VALUE = 49,    // the focus-indicator measurement
  // --- Image processing ---
  E_PRMID_COLOR_MATRIX = 52,  // the 3 x 4 colour matrix
  E_PRMID_CHROMA_KEY = 53,    // the chroma-key matrix
  E_PRMID_SHARPNESS = 54,     // the sharpness
  E_PRMID_LUT_FIRST = 55,     // the four LUT tables 55 to 58, moved as one block of at most 8192 bytes
  E_PRMID_LUT_RED = 55,
  E_PRMID_LUT_GREEN = 56,
  E_PRMID_LUT_BLUE = 57,
  E_PRMID_LUT_BAYER = 58,
  E_PRMID_LUT_LAST = 58,
  E_PRMID_CONTRAST = 59,                  // the contrast mode
  E_PRMID_CCD_SENSITIVITY = 60,           // the CCD sensitivity words
  E_PRMID_NOISE_REDUCTION = 61,           // the noise-reduction mode
  E_PRMID_DARK_IMAGE_TIMES = 62,          // the dark images taken per shot
  E_PRMID_OB_CLAMP = 63,                  // the optical-black clamp
  E_PRMID_EIGHT_COLOUR_CURRENT = 64,      // ZQ13: the eight-colour emphasis in use
  E_PRMID_EIGHT_COLOUR = 65,              // ZQ13: the eight-colour emphasis words
  E_PRMID_ANTI_HALATION = 66,             // ZQ13: the anti-halation strength (word 9: asymmetry level)
  E_PRMID_ANTI_HALATION_SATURATION = 67,  // ZQ13: the anti-halation saturation
  E_PRMID_ASYMMETRY_CURVE = 68,           // ZQ13: the asymmetry curve, indexed
  E_PRMID_DEV_NOISE_REDUCTION = 69,       // ZQ13: the development noise reduction
  E_PRMID_IP_SWITCH = 70,                 // the image-processing switch array, indexed words
  // --- Live view ---
  E_PRMID_LV_FULL_SIZE = 71,        // the live read-out size
  E_PRMID_LV_BINNING = 72,          // the live binning
  E_PRMID_LV_FORMAT = 73,           // the live sensor image type (colour development)
  E_PRMID_LV_BYTES_A_CHANNEL = 74,  // the live bytes a channel (bits per pixel)
  E_PRMID_LV_DIRECTION = 75,        // the live read-out direction
  E_PRMID_LV_ZOOM_POSITION = 76,    // the zoom origin
  E_PRMID_LV_ZOOM_CODE = 77,        // the zoom code
  E_PRMID_LV_DMA_LINE_SIZE = 78,    // the bytes of one transferred line
  E_PRMID_LV_WINDOW = 79,           // the live line window: first row, height
  // --- Stills ---
  E_PRMID_SIA_SIZE = 81,             // the still image size
  E_PRMID_SIA_BINNING = 82,          // the still binning
  E_PRMID_SIA_FORMAT = 83,           // the still sensor image type (colour development)
  E_PRMID_SIA_BYTES_A_CHANNEL = 84,  // the still bytes a channel
  E_PRMID_ORIENTATION = 85,          // the image orientation
  // ZQ10: the pre-capture mode; ZQ40 and the others: the accumulation (times and mode).
  E_PRMID_PRECAPTURE_MODE_OR_ACCUMULATION = 86,
  E_PRMID_SIA_SINGLE_LINE_SIZE = 89,  // the line bytes of a single shot
  E_PRMID_SIA_SHIFT_LINE_SIZE = 90,   // the line bytes of a pixel-shift shot
  E_PRMID_RANDOM_TRIGGER = 92,        // the random-trigger condition
  E_PRMID_SHIFT_PATTERN = 93,         // the pixel-shift pattern
  // The head's read-out rectangles: ZQ13's capture regions, the ZQ20 colour sensor's display
  // area (44 words).
  E_PRMID_DISPLAY_AREA = 96,
  // --- Temperatures ---
  E_PRMID_SENSOR_TEMPERATURE = 97,           // the sensor temperature (ZQ20: the colour sensor's)
  E_PRMID_OUTSIDE_TEMPERATURE = 98,          // the outside temperature
  E_PRMID_TARGET_TEMPERATURE = 99,           // the sensor's target temperature
  E_PRMID_COOLING_TARGET_TEMPERATURE = 100,  // ZQ40: the cooled sensor's target temperature
  E_PRMID_COOLED_SENSOR_TEMPERATURE = 101,   // ZQ40: the cooled sensor's temperature
  // --- Serial link ---
  E_PRMID_LINK_BAUD_RATE = 102,
  E_PRMID_LINK_ERROR = 103,
  E_PRMID_LINK_SETTING = 104,
  // --- Sensor image types, development, debug registers ---
  E_PRMID_LV_CCD_TYPE = 105,   // the live CCD image type
  E_PRMID_SIA_CCD_TYPE = 106,  // the still CCD image type (raw capture)
  E_PRMID_IP_PROCESS = 107,    // the image-processing steps switched on
  E_PRMID_ISO_GAIN = 108,      // the ISO gain
  E_PRMID_AFE_DATA = 109,      // the AFE data (index 0: 16 bits, 1: 32 bits); debug register 0
  E_PRMID_DEBUG_REGISTER_1 = 110,
  E_PRMID_DEBUG_REGISTER_2 = 111,
  E_PRMID_DEBUG_REGISTER_3 = 112,
  E_PRMID_FRAME_MARKER = 113,        // the frame marker; debug register 4
  E_PRMID_LIGHT_PATH = 114,          // ZQ40: the light-path shutter
  E_PRMID_LIGHT_PATH_COUNTER = 115,  // ZQ40: the light-path shutter counter (32 bits)
  E_PRMID_BW_COEFFICIENTS = 117,     // the monochrome conversion coefficients
  E_PRMID_OPEN_DELAY = 118,          // the shutter open delay: denominator, numerator
  // --- Firmware update ---
  E_PRMID_UPDATE_AREA = 119,
  E_PRMID_UPDATE_PACKET_SIZE = 120,
  E_PRMID_UPDATE_STATE = 121,
  E_PRMID_UPDATE_CHECKSUM = 122,
  E_PRMID_UPDATE_END = 123,
  E_PRMID_UPDATE_ADDRESS = 124,
  E_PRMID_FLASH_DATA = 125,  // CIF3: the configuration areas read back (address, then data)
  // --- Memory, triggers, behaviour ---
  E_PRMID_MEMORY_ADDRESS = 128,   // ZQ11: the board memory address
  E_PRMID_MEMORY_DATA = 129,      // ZQ11: the board memory data
  E_PRMID_TRIGGER_CONTROL = 130,  // the external-trigger control (condition) word
  E_PRMID_TRIGGER_DELAY = 131,    // the external-trigger delay (32 bits)
  E_PRMID_BEHAVIOR_MODE = 133,    // ZQ12: the behaviour mode
  E_PRMID_COLOR_SPACE = 134,      // the colour space (boosted green)
  E_PRMID_CPU_ADDRESS = 135,      // ZQ12: the head CPU memory address
  E_PRMID_CPU_DATA = 136,         // the head CPU memory data (CIF3: address, then data)
  // --- The ZQ20 monochrome sensor's own parameters ---
  // The monochrome sensor of ZQ20 keeps these settings in parameters of its own; the colour
  // sensor (and every other model) uses the usual ones above.
  E_PRMID_MONO_ISO = 137,
  E_PRMID_MONO_AE_AREA = 138,
  E_PRMID_MONO_AE_ADJUSTMENT = 139,
  E_PRMID_MONO_SHUTTER = 140,
  E_PRMID_MONO_GAINED_EXPOSURE = 141,
  E_PRMID_MONO_REAL_EXPOSURE_LIMIT = 142,
  E_PRMID_MONO_ROTATION_COUNT = 143,
  E_PRMID_MONO_AE_HIST_AREA = 144,
  E_PRMID_MONO_AE_HIST_COEF = 145,
  E_PRMID_MONO_BB_AREA = 146,
  E_PRMID_MONO_BB_TARGET = 147,
  E_PRMID_MONO_BB_OFFSET = 149,
  E_PRMID_MONO_FOCUS_AREA = 150,
  E_PRMID_MONO_OB_CLAMP = 154,
  E_PRMID_MONO_IP_SWITCH = 155,  // 4 words: switches 0, 1, 4, 5
  E_PRMID_MONO_LV_BINNING = 156,
  E_PRMID_MONO_LV_FORMAT = 157,
  E_PRMID_MONO_LV_WINDOW = 158,
  E_PRMID_MONO_SIA_BINNING = 160,
  E_PRMID_MONO_STILL_COLOR = 161,
  E_PRMID_MONO_DISPLAY_AREA = 167,  // the read-out rectangles, 24 words
  E_PRMID_MONO_SENSOR_TEMPERATURE = 168,
  E_PRMID_MONO_ISO_GAIN = 169,
  E_PRMID_AFE_DATA2 = 170,  // ZQ20: the second AFE (index 0: 16 bits, 1: 32 bits)
  E_PRMID_DEBUG_REGISTER_5 = 175,
  E_PRMID_LAST = 175,
};
constexpr int32_t kParameterIdCount = 176;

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

// --- ZQ20 head: status bits ---
// Status word bits: the colour sensor ready, the monochrome sensor ready, a head error pending.
constexpr uint16_t kHEAD_STATUS_SENSOR_READY = 0x0400;
constexpr uint16_t kHEAD_STATUS_SENSOR2_READY = 0x0800;
constexpr uint16_t kHEAD_STATUS_ERROR_PENDING = 0x0200;
// The other bits an initialised head sets beside its sensor's ready bit.
constexpr uint16_t kHEAD_STATUS_INIT_BITS = 0x00E2;
