// General camera operations: versions, serial numbers, power, temperatures, time-out, connection,
// external-trigger forwarding, the board's virtual name and raw instructions.
#include <cstdio>
#include <cstring>

#include "board/VirtualCamera.h"
#include "driver/CameraZQ.h"
#include "parts/BlackBalancer.h"
#include "parts/WhiteBalancer.h"
#include "platform/Path.h"
#include "platform/VersionRecord.h"

namespace {

// Where each device's version text is read: head parameter, bytes read, word offset of the text,
// characters taken.
struct VersionRow {
  // The parameter whose words are read through GetCameraParam.
  tagE_PRMID parameter;
  // The byte count passed to the board. It must fit the 16-word (32-byte) buffer in
  // GetVersionFromHW; the largest row asks for 30.
  int32_t bytes;
  // The offset is in 16-bit words and becomes 2*wordOffset bytes. For example,
  // {E_PRMID_IMAGE_PROCESSOR_VERSIONS, 30, 10, 9} copies 9 characters starting at byte 20.
  int32_t wordOffset;
  // The number of bytes copied into text. text needs one more byte for the terminator.
  int32_t characters;
};
// clang-format off
constexpr VersionRow kVersionRows[18] = {
    {E_PRMID_HEAD_VERSION, 10, 0, 9},                  {E_PRMID_BOARD_VERSION, 10, 0, 9},
    {E_PRMID_IMAGE_PROCESSOR_VERSIONS, 20, 5, 9},      {E_PRMID_IMAGE_PROCESSOR_VERSIONS, 30, 10, 9},
    {E_PRMID_IMAGE_PROCESSOR_VERSIONS, 10, 0, 9},      {E_PRMID_BOARD_CPU_VERSIONS, 10, 0, 9},
    {E_PRMID_BOARD_IDENTIFICATION, 6, 0, 6},           {E_PRMID_BOARD_IDENTIFICATION, 6, 0, 6},
    {E_PRMID_BOARD_IDENTIFICATION, 6, 0, 6},           {E_PRMID_BOARD_CPU_VERSIONS, 20, 5, 9},
    {E_PRMID_BOARD_IDENTIFICATION, 6, 0, 6},           {E_PRMID_EXTENDED_IP_VARIANT, 3, 0, 3},
    {E_PRMID_EXTENDED_IP_VERSION, 2, 0, 2},            {E_PRMID_HEAD_MODEL, 6, 0, 6},
    {E_PRMID_DEVICE14_VERSION, 2, 0, 2},               {E_PRMID_TIMING_GENERATOR_VERSION, 2, 0, 2},
    {E_PRMID_DEVICE16_VERSION, 2, 0, 2},               {E_PRMID_HEAD_MICROCONTROLLER_VERSION, 2, 0, 2},
};
// clang-format on

// Serial-number parameters by device: {device, parameter}.
struct SerialRow {
  int32_t device;
  tagE_PRMID parameter;
};
// Only these two devices have a serial number. Any other id fails FindSerial and is reported as an
// invalid device id.
constexpr SerialRow kSerialRows[] = {{kCAM_DEVICE_HEAD, E_PRMID_HEAD_SERIAL},
                                     {kCAM_DEVICE_PCI_BOARD, E_PRMID_BOARD_SERIAL}};

// A linear search that returns the first row for device, or null when none matches.
const SerialRow* FindSerial(int32_t device) {
  for (const SerialRow& row : kSerialRows) {
    if (row.device == device) return &row;
  }
  return nullptr;
}

// Power state -> head status word: {state, word}.
struct PowerRow {
  int32_t state;
  uint16_t word;
};
// The word written to E_PRMID_STATUS. GetPowerState reads the same bit 0x0002 back to decide
// between on and off.
constexpr PowerRow kPowerRows[] = {{kCAM_POWER_ON, 2}, {kCAM_POWER_OFF, 0}};

// The serial field is 8 bytes, held as four 16-bit words, so text is limited to 7 characters plus
// the terminator.
constexpr int32_t kSerialFieldBytes = 8;

// Only its address matters: GetDllVersion passes it to ModulePathOf.
const int kLibraryAnchor = 0;

}  // namespace

// Accepts ids 0 to 10 except 9, returning 1 or 0.
int CCameraZQ::CheckDeviceID(tagCAM_DEVICE_ID device) { return device >= 0 && device <= 10 && device != 9 ? 1 : 0; }

// These four trigger methods report NotSupported. The external-trigger wrappers further down check
// enable and sync mode and then end here.
int CCameraZQ::SetTriggerCondition(int, int, int, double, int, int, int) { return NotSupported(); }
int CCameraZQ::GetTriggerCondition(int, int*, int*, double*, int*, int*, int*) { return NotSupported(); }
int CCameraZQ::SetTriggerState(int, tagCAM_EXTERNAL_TRIGGER_STATE_EX) { return NotSupported(); }
int CCameraZQ::GetTriggerState(int, tagCAM_EXTERNAL_TRIGGER_STATE_EX*) { return NotSupported(); }

// Bits 4 to 7 of the word are dropped. The high byte becomes the upper eight bits of a 12-bit
// value and the low nibble the lowest four, at 1/16 degree per step. For example, 0x1905 gives
// 0x195 = 405, or 25.3125. 0xFF0F gives 0xFFF, which is -1 after the sign step, or -0.0625.
double CCameraZQ::ConvertCCDHwTempToAppTemp(uint16_t word) {
  int32_t t = ((word >> 8) << 4) | (word & 0x000F);
  if ((t & 0x800) != 0) t -= 0x1000;  // signed 12-bit
  return t * 0.0625;
}

int CCameraZQ::GetDllVersion(char* text) {
  if (text == nullptr) return 0;
  const std::string path = zq::platform::ModulePathOf(&kLibraryAnchor);
  zq::platform::VersionResource resource;
  if (path.empty() || !zq::platform::ReadVersionResource(path, resource)) return 0;
  // Only this string table is queried; a resource without it yields 0.
  const auto value = resource.Query("\\StringFileInfo\\040904B0\\FileVersion");
  if (!value) return 0;
  int a = 0, b = 0, c = 0, d = 0;
  // A space in the format matches any amount of whitespace, including none, so "1,2,0,15" also
  // parses. Anything with fewer than four numbers returns 0.
  if (std::sscanf(value->c_str(), "%d, %d, %d, %d", &a, &b, &c, &d) != 4) return 0;
  std::snprintf(text, 32, "%d.%d.%d.%d", a, b, c, d);
  return 1;
}

// An FPGA check shared by the board operations: 1 when the board reports configured.
static int CheckConfigured(CCameraZQ& camera, CVirtualCamera* board) {
  tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
  const tagVRELRESULT result = board->GetFPGAConfigurationStatus(&status);
  // A board call failure is mapped through ConvertCameraBoardFuncError, and the comma expression
  // then yields 0.
  if (result != VREL_OK) return camera.ConvertCameraBoardFuncError(result), 0;
  if (status != E_CONFIGSTATUS_CONFIGURED) {
    camera.SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED);
    return 0;
  }
  return 1;
}

// With no board there is nothing to check, so this reports success, as the other board operations
// do.
int CCameraZQ::CheckFPGAConfigured() { return m_pBoard != nullptr ? CheckConfigured(*this, m_pBoard.get()) : 1; }

// Checks run in a fixed order: sync mode and enable, then null text, then device id, then a
// powered-off head. Only then does the device choose the source. The driver library's version
// comes from the module's resource, the board library and id 10 come from the board, and every
// other id comes from the hardware.
int CCameraZQ::GetVersion(int mode, tagCAM_DEVICE_ID device, char* text) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetVersion)) return 0;
  if (text == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (CheckDeviceID(device) == 0) {
    SetError(kCAM_EST_INVALID_DEVICE_ID);
    return 0;
  }
  if (device == kCAM_DEVICE_HEAD && State() == kCamStatePoweredOff) {
    SetError(kCAM_EST_CANNOT_GET_DEVICE_VERSION);
    return 0;
  }
  if (device == kCAM_DEVICE_DRIVER_LIBRARY) {
    if (GetDllVersion(text) == 0) return SetError(kCAM_WINAPI_ERROR), 0;
    return 1;
  }
  if (device == kCAM_DEVICE_BOARD_LIBRARY || device == static_cast<tagCAM_DEVICE_ID>(10)) {
    // With no board, this reports success and leaves text as it was.
    if (m_pBoard == nullptr) return 1;
    char version[64] = {};
    const tagVRELRESULT result =
        device == kCAM_DEVICE_BOARD_LIBRARY ? m_pBoard->GetVersion(version) : m_pBoard->GetSysVersion(version);
    if (result != VREL_OK) return SetError(kCAM_WINAPI_ERROR), 0;
    // The board's text of up to 64 bytes is cut to 31 characters plus the terminator.
    std::snprintf(text, 32, "%s", version);
    return 1;
  }
  return GetVersionFromHW(device, text);
}

// Has its own 0 to 17 range check because it indexes kVersionRows[device] directly. It reads
// row.bytes from the head into a zeroed buffer, then copies row.characters bytes from byte
// 2*wordOffset and terminates text. With no board it returns 1 and leaves text untouched.
int CCameraZQ::GetVersionFromHW(tagCAM_DEVICE_ID device, char* text) {
  if (text == nullptr || device < 0 || device > 17) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_pBoard == nullptr) return 1;
  if (CheckConfigured(*this, m_pBoard.get()) == 0) return 0;
  const VersionRow& row = kVersionRows[device];
  uint16_t words[16] = {};
  int32_t bytes = row.bytes;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(row.parameter, words, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  const auto* source = reinterpret_cast<const char*>(words) + 2 * row.wordOffset;
  std::memcpy(text, source, static_cast<size_t>(row.characters));
  text[row.characters] = '\0';
  return 1;
}

// Takes no range check, so 0 is stored as given. The value also goes to the white and black
// balancers when they exist. GetTimeout returns the stored copy, not anything read from those
// parts.
int CCameraZQ::SetTimeout(int mode, uint32_t timeoutMs) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncSetTimeout)) return 0;
  m_timeoutMs = timeoutMs;
  if (m_pWhiteBalancer != nullptr) m_pWhiteBalancer->SetTimeout(timeoutMs);
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SetTimeout(timeoutMs);
  return 1;
}

int CCameraZQ::GetTimeout(int mode, uint32_t* timeoutMs) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetTimeout)) return 0;
  if (timeoutMs == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *timeoutMs = m_timeoutMs;
  return 1;
}

int CCameraZQ::SetSerialNumber(int mode, tagCAM_DEVICE_ID device, const char* text) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncSetSerialNumber)) return 0;
  // The device is looked up before text is checked, so an unknown device with null text reports an
  // invalid device id.
  const SerialRow* row = FindSerial(device);
  if (row == nullptr) return SetError(kCAM_EST_INVALID_DEVICE_ID), 0;
  if (text == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (device == kCAM_DEVICE_HEAD && State() == kCamStatePoweredOff) {
    return SetError(kCAM_EST_CANNOT_SET_DEVICE_SERIAL_NUMBER), 0;
  }
  if (m_pBoard == nullptr) return 1;
  if (CheckConfigured(*this, m_pBoard.get()) == 0) return 0;
  uint16_t field[kSerialFieldBytes / 2] = {};
  // The field is zeroed and at most 7 characters are copied, so it always ends in a terminator.
  // Longer text is cut without error, and all 8 bytes are written.
  std::strncpy(reinterpret_cast<char*>(field), text, kSerialFieldBytes - 1);
  const tagVRELRESULT result = m_pBoard->SetCameraParam(row->parameter, field, kSerialFieldBytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// text must hold 8 bytes. With no board it receives the fixed text "STUB".
int CCameraZQ::GetSerialNumber(int mode, tagCAM_DEVICE_ID device, char* text) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetSerialNumber)) return 0;
  const SerialRow* row = FindSerial(device);
  if (row == nullptr) return SetError(kCAM_EST_INVALID_DEVICE_ID), 0;
  if (text == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (device == kCAM_DEVICE_HEAD && State() == kCamStatePoweredOff) {
    return SetError(kCAM_EST_CANNOT_GET_DEVICE_SERIAL_NUMBER), 0;
  }
  if (m_pBoard == nullptr) {
    std::strcpy(text, "STUB");
    return 1;
  }
  if (CheckConfigured(*this, m_pBoard.get()) == 0) return 0;
  uint16_t field[kSerialFieldBytes / 2] = {};
  int32_t bytes = kSerialFieldBytes;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(row->parameter, field, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  const auto* raw = reinterpret_cast<const unsigned char*>(field);
  // A byte of 0x80 or more becomes a terminator, which ends the string early. The last byte is
  // forced to a terminator, so at most 7 characters come back.
  for (int i = 0; i < kSerialFieldBytes; ++i) text[i] = raw[i] >= 0x80 ? '\0' : static_cast<char>(raw[i]);
  text[kSerialFieldBytes - 1] = '\0';
  return 1;
}

int CCameraZQ::SetPowerState(int mode, tagCAM_POWER_STATE state) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncSetPowerState)) return 0;
  const PowerRow* row = nullptr;
  // The loop does not stop at a match, so the last matching row is the one kept.
  for (const PowerRow& candidate : kPowerRows) {
    if (candidate.state == state) row = &candidate;
  }
  if (row == nullptr) return SetError(kCAM_INVALID_POWER_STATE), 0;
  // This is checked against m_powerState before the board is looked at, so it applies even with no
  // board. With no board the call returns 1 and neither m_powerState nor State changes.
  if (state == m_powerState) return SetError(kCAM_ALREADY_POWER_STATE_SET), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckConfigured(*this, m_pBoard.get()) == 0) return 0;
  uint16_t word = row->word;
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_STATUS, &word, 2);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  // m_powerState and State change only after the head accepted the status word.
  m_powerState = state;
  SetState(state == kCAM_POWER_ON ? kCamStatePoweredOn : kCamStatePoweredOff);
  return 1;
}

// The answer comes from the head's status bit 0x0002, not from m_powerState. With no board the
// call returns 1 and *state stays as it was.
int CCameraZQ::GetPowerState(int mode, tagCAM_POWER_STATE* state) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetPowerState)) return 0;
  if (state == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckConfigured(*this, m_pBoard.get()) == 0) return 0;
  uint16_t status = 0;
  int32_t bytes = 2;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  *state = (status & 0x0002) != 0 ? kCAM_POWER_ON : kCAM_POWER_OFF;
  return 1;
}

// Reads one 16-bit head word for the temperature operations.
static int ReadWord(CCameraZQ& camera, CVirtualCamera* board, tagE_PRMID parameter, uint16_t* word) {
  // Every single-word read checks the board's configuration first.
  if (CheckConfigured(camera, board) == 0) return 0;
  int32_t bytes = 2;
  const tagVRELRESULT result = board->GetCameraParam(parameter, word, &bytes);
  if (result != VREL_OK) return camera.ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int CCameraZQ::GetCCDTemperature(int mode, double* temperature) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetCCDTemperature)) return 0;
  if (temperature == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  uint16_t word = 0;
  if (ReadWord(*this, m_pBoard.get(), E_PRMID_SENSOR_TEMPERATURE, &word) == 0) return 0;
  *temperature = ConvertCCDHwTempToAppTemp(word);
  return 1;
}

int CCameraZQ::GetOutSideTemperature(int mode, double* temperature) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetOutSideTemperature)) return 0;
  if (temperature == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  uint16_t word = 0;
  if (ReadWord(*this, m_pBoard.get(), E_PRMID_OUTSIDE_TEMPERATURE, &word) == 0) return 0;
  *temperature = ConvertCCDHwTempToAppTemp(word);
  return 1;
}

int CCameraZQ::SetCCDTargetTemperature(int mode, int32_t temperature) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncSetCCDTargetTemperature)) return 0;
  // Only -15 to 15 is accepted. The value is stored as a two's-complement low byte, for example -5
  // as 0xFB, and GetCCDTargetTemperature turns 0xFB back into -5 through int8_t.
  if (temperature < -15 || temperature > 15) return SetError(kCAM_INVALID_CCD_TARGET_TEMPERATURE), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckConfigured(*this, m_pBoard.get()) == 0) return 0;
  uint16_t word = static_cast<uint16_t>(temperature & 0xFF);
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_TARGET_TEMPERATURE, &word, 2);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int CCameraZQ::GetCCDTargetTemperature(int mode, int32_t* temperature) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetCCDTargetTemperature)) return 0;
  if (temperature == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  uint16_t word = 0;
  if (ReadWord(*this, m_pBoard.get(), E_PRMID_TARGET_TEMPERATURE, &word) == 0) return 0;
  *temperature = static_cast<int8_t>(word & 0xFF);
  return 1;
}

int CCameraZQ::GetCameraConnectionStatus(int mode, tagCAM_CONNECT_STATUS* status) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetCameraConnectionStatus)) return 0;
  if (status == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // With no board, the camera reports connected.
  if (m_pBoard == nullptr) {
    *status = kCAM_CONNECTED;
    return 1;
  }
  uint16_t word = 0;
  if (ReadWord(*this, m_pBoard.get(), E_PRMID_STATUS, &word) == 0) return 0;
  *status = (word & 0x0001) != 0 ? kCAM_CONNECTED : static_cast<tagCAM_CONNECT_STATUS>(1);
  return 1;
}

int CCameraZQ::SetExternalTriggerCondition(int mode, int source, int polarity, double delay, int count, int interval,
                                           int option) {
  // Here the enable check runs before the sync-mode check, the reverse of the general operations
  // above. When both would fail, it is the enable check's result that stands.
  if (!CheckFuncEnable(kFuncSetExternalTriggerCondition) || !CheckSyncMode(mode)) return 0;
  return SetTriggerCondition(mode, source, polarity, delay, count, interval, option);
}

int CCameraZQ::GetExternalTriggerCondition(int mode, int* source, int* polarity, double* delay, int* count,
                                           int* interval, int* option) {
  if (!CheckFuncEnable(kFuncGetExternalTriggerCondition) || !CheckSyncMode(mode)) return 0;
  return GetTriggerCondition(mode, source, polarity, delay, count, interval, option);
}

int CCameraZQ::SetExternalTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX state) {
  if (!CheckFuncEnable(kFuncSetExternalTriggerState) || !CheckSyncMode(mode)) return 0;
  return SetTriggerState(mode, state);
}

int CCameraZQ::GetExternalTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state) {
  if (!CheckFuncEnable(kFuncGetExternalTriggerState) || !CheckSyncMode(mode)) return 0;
  return GetTriggerState(mode, state);
}

int CCameraZQ::GetVirtualCameraName(int mode, char* name, uint32_t size, tagCAM_VIRTUAL_LEVEL* level) {
  if (!CheckFuncEnable(kFuncGetVirtualCameraName) || !CheckSyncMode(mode)) return 0;
  // A missing board is reported with the same out-of-range error as null arguments or a zero size.
  if (name == nullptr || size == 0 || level == nullptr || m_pBoard == nullptr) {
    return SetError(kCAM_API_PARAM_OUT_OF_RANGE), 0;
  }
  if (m_pBoard->GetVirtualName(name, size) == 0) return SetError(kCAM_API_PARAM_OUT_OF_RANGE), 0;
  const int32_t boardLevel = m_pBoard->GetVirtualLevel();
  *level = static_cast<tagCAM_VIRTUAL_LEVEL>(boardLevel >= 1 && boardLevel <= 5 ? boardLevel : 0);
  return 1;
}

// Takes no enable check, and mode is ignored. It returns 1 even with no board, and the result of
// InstructCamera is not looked at.
int CCameraZQ::SetInstructCamera(int, int32_t instruction) {
  if (m_pBoard != nullptr) m_pBoard->InstructCamera(static_cast<tagE_INSID>(instruction));
  return 1;
}

// Two debug-register writes, the second only if the first succeeds. Turning on writes 1 and then
// 2; turning off writes 0 to both.
int CCameraZQ::SetDgbTestPattern(bool on) {
  const int first = SetCameraDebugReg(1, static_cast<tagCAM_DEBUG_REGISTER_EX>(4), 224, on ? 1 : 0);
  if (first == 0) return 0;
  return SetCameraDebugReg(1, static_cast<tagCAM_DEBUG_REGISTER_EX>(4), 209, on ? 2 : 0);
}
