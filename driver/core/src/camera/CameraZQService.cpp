// Service operations: head EEPROM, camera memory, debug registers, raw head parameters and the
// driver's internal values.
#include "board/VirtualCamera.h"
#include "driver/CameraZQ.h"
#include "parts/ExposureController.h"

namespace {

// EEPROM size in 16-bit words. kEepromBytes below is the same size in bytes: 16384 words × 2 =
// 32768.
constexpr uint32_t kEepromWords = 0x4000;
constexpr int32_t kEepromBytes = 32768;
// Byte-address range accepted by Set/GetMemoryData. Each value moved there is a 32-bit word, so a
// run of count words covers count × 4 bytes.
constexpr uint32_t kMemoryBytes = 0x100000;
// Addresses from the limit up are rebased before going to the board. For example, 0x1800 reaches
// space 0 at offset 0x800, while 0x0800 reaches space 2 unchanged.
constexpr uint32_t kRegisterSpaceLimit = 4096;  // below: board space 2; from here: space 0
// The head parameter behind each debug register.
constexpr tagE_PRMID kDebugRegisterParams[6] = {E_PRMID_AFE_DATA,         E_PRMID_DEBUG_REGISTER_1,
                                                E_PRMID_DEBUG_REGISTER_2, E_PRMID_DEBUG_REGISTER_3,
                                                E_PRMID_FRAME_MARKER,     E_PRMID_DEBUG_REGISTER_5};
// Index into kDebugRegisterParams, the E_PRMID_FRAME_MARKER entry. It is the only debug register
// that Set/GetCameraDebugReg accept while the camera state is powered off.
constexpr int32_t kDebugRegisterAlwaysAllowed = 4;

// Counts that run past the end are refused, not passed on to the board.
bool EepromRangeFits(uint32_t address, uint32_t count) {
  // Written as a subtraction instead of address + count so the check cannot wrap. The subtraction
  // is done only after address < kEepromWords holds. Example: address 0x3FFF with count 1 fits,
  // but count 2 is refused. A count of 0 passes here, and the callers reject it themselves.
  return address < kEepromWords && count <= kEepromWords - address;
}

// A run of 32-bit words must stay in one register space and inside the camera memory.
bool MemoryRangeFits(uint32_t address, uint32_t count) {
  if (address >= kMemoryBytes) return false;
  // Widened to 64 bits so a huge count cannot wrap the end back into range. For example, count
  // 0x40000000 gives an end of 4 GiB, which is refused instead of wrapping to 0.
  const uint64_t end = uint64_t{address} + uint64_t{count} * 4u;
  if (end > kMemoryBytes) return false;
  // The run must lie wholly on one side of the limit. Example: address 4088 with count 2 ends at
  // 4096 and is accepted; count 3 ends at 4100, straddles the limit and is refused.
  return address >= kRegisterSpaceLimit || end <= kRegisterSpaceLimit;
}

}  // namespace

// Configured-board check of the EEPROM and debug-register operations.
static int CheckBoardConfigured(CCameraZQ& camera, CVirtualCamera* board) {
  tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
  const tagVRELRESULT result = board->GetFPGAConfigurationStatus(&status);
  // The comma expression records the converted board error and still yields 0. A failing status
  // query is therefore reported as the board's own error, not as "not configured".
  if (result != VREL_OK) return camera.ConvertCameraBoardFuncError(result), 0;
  if (status != E_CONFIGSTATUS_CONFIGURED) {
    camera.SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED);
    return 0;
  }
  return 1;
}

// Writes count words starting at EEPROM word address. After the function-enable and sync-mode
// checks, the range, the zero count and the null pointer are all refused with an invalid-parameter
// error. The board receives the length in bytes.
int CCameraZQ::SetEepromData(int mode, uint32_t address, uint32_t count, uint16_t* words) {
  if (!CheckFuncEnable(kFuncSetEepromData) || !CheckSyncMode(mode)) return 0;
  if (!EepromRangeFits(address, count) || count == 0 || words == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  // With no board attached, the call succeeds and nothing is written. The other service operations
  // here (except the raw-parameter ones) do the same.
  if (m_pBoard == nullptr) return 1;
  if (CheckBoardConfigured(*this, m_pBoard.get()) == 0) return 0;
  const tagVRELRESULT result =
      m_pBoard->SetCameraParam(E_PRMID_EEPROM, words, static_cast<int32_t>(count * 2), static_cast<uint16_t>(address));
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Mirror of SetEepromData for reading. The byte count goes in by pointer, and whatever the board
// leaves in it afterwards is not looked at.
int CCameraZQ::GetEepromData(int mode, uint32_t address, uint32_t count, uint16_t* words) {
  if (!CheckFuncEnable(kFuncGetEepromData) || !CheckSyncMode(mode)) return 0;
  if (!EepromRangeFits(address, count) || count == 0 || words == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckBoardConfigured(*this, m_pBoard.get()) == 0) return 0;
  int32_t bytes = static_cast<int32_t>(count * 2);
  const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_EEPROM, words, &bytes, static_cast<uint16_t>(address));
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Writes the whole EEPROM in one call with no index. words must hold kEepromWords entries, and
// there is no length argument to check that against.
int CCameraZQ::SetEepromDataAll(int mode, uint16_t* words) {
  if (!CheckFuncEnable(kFuncSetEepromDataAll) || !CheckSyncMode(mode)) return 0;
  if (words == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckBoardConfigured(*this, m_pBoard.get()) == 0) return 0;
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_EEPROM, words, kEepromBytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Reads the whole EEPROM into words, which must have room for kEepromWords entries. Its checks and
// failure handling are the same as SetEepromDataAll's.
int CCameraZQ::GetEepromDataAll(int mode, uint16_t* words) {
  if (!CheckFuncEnable(kFuncGetEepromDataAll) || !CheckSyncMode(mode)) return 0;
  if (words == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckBoardConfigured(*this, m_pBoard.get()) == 0) return 0;
  int32_t bytes = kEepromBytes;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_EEPROM, words, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Writes count 32-bit values at a byte address. No FPGA-configured check is made here, unlike the
// EEPROM and debug-register calls.
int CCameraZQ::SetMemoryData(int mode, uint32_t address, uint32_t count, uint32_t* values) {
  if (!CheckFuncEnable(kFuncSetMemoryData) || !CheckSyncMode(mode)) return 0;
  if (!MemoryRangeFits(address, count) || count == 0 || values == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  // MemoryRangeFits already guaranteed the whole run sits on one side of kRegisterSpaceLimit.
  // Testing the start address therefore decides the space for every word.
  const bool registers = address < kRegisterSpaceLimit;
  const tagVRELRESULT result =
      m_pBoard->WriteRegister(static_cast<tagVREL_SPACE>(registers ? 2 : 0),
                              registers ? address : address - kRegisterSpaceLimit, count, values);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Read counterpart of SetMemoryData, using the same range split and rebasing.
int CCameraZQ::GetMemoryData(int mode, uint32_t address, uint32_t count, uint32_t* values) {
  if (!CheckFuncEnable(kFuncGetMemoryData) || !CheckSyncMode(mode)) return 0;
  if (!MemoryRangeFits(address, count) || count == 0 || values == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  const bool registers = address < kRegisterSpaceLimit;
  const tagVRELRESULT result =
      m_pBoard->ReadRegister(static_cast<tagVREL_SPACE>(registers ? 2 : 0),
                             registers ? address : address - kRegisterSpaceLimit, count, values);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

int CCameraZQ::SetCameraDebugReg(int mode, tagCAM_DEBUG_REGISTER_EX reg, uint16_t address, uint16_t value) {
  if (!CheckFuncEnable(kFuncSetCameraDebugReg) || !CheckSyncMode(mode)) return 0;
  // The range check must come before reg is used to index the six-entry kDebugRegisterParams
  // table.
  if (reg < 0 || reg > 5) return SetError(kCAM_EST_INVALID_DEVICE_ID), 0;
  if (State() == kCamStatePoweredOff && reg != kDebugRegisterAlwaysAllowed) {
    return SetError(kCAM_EST_CANNOT_SET_DEVICE_DEBUG_REG), 0;
  }
  if (m_pBoard == nullptr) return 1;
  if (CheckBoardConfigured(*this, m_pBoard.get()) == 0) return 0;
  uint16_t word = value;
  // A single 16-bit word (2 bytes) is written. address is passed as the parameter's index.
  const tagVRELRESULT result = m_pBoard->SetCameraParam(kDebugRegisterParams[reg], &word, 2, address);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// The state check comes before the null check on value. A powered-off call on a register other
// than 4 therefore reports the debug-register error, even when value is null.
int CCameraZQ::GetCameraDebugReg(int mode, tagCAM_DEBUG_REGISTER_EX reg, uint16_t address, uint16_t* value) {
  if (!CheckFuncEnable(kFuncGetCameraDebugReg) || !CheckSyncMode(mode)) return 0;
  if (reg < 0 || reg > 5) return SetError(kCAM_EST_INVALID_DEVICE_ID), 0;
  if (State() == kCamStatePoweredOff && reg != kDebugRegisterAlwaysAllowed) {
    return SetError(kCAM_EST_CANNOT_GET_DEVICE_DEBUG_REG), 0;
  }
  if (value == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return 1;
  if (CheckBoardConfigured(*this, m_pBoard.get()) == 0) return 0;
  int32_t bytes = 2;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(kDebugRegisterParams[reg], value, &bytes, address);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// Raw wire codes: passed through unchanged.
int CCameraZQ::SetCameraParam(uint32_t code, uint16_t* data, int32_t length, uint16_t index) {
  // These four raw forwards skip the function-enable and sync-mode checks. A missing board is an
  // internal error here, not a silent success.
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  const tagVRELRESULT result = m_pBoard->SetCameraParam(code, data, length, index);
  return result == VREL_OK ? 1 : (ConvertCameraBoardFuncError(result), 0);
}

int CCameraZQ::SetCameraParam(uint32_t code, uint16_t* data, int32_t length) {
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  const tagVRELRESULT result = m_pBoard->SetCameraParam(code, data, length);
  return result == VREL_OK ? 1 : (ConvertCameraBoardFuncError(result), 0);
}

int CCameraZQ::GetCameraParam(uint32_t code, uint16_t* data, int32_t* length, uint16_t index) {
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(code, data, length, index);
  return result == VREL_OK ? 1 : (ConvertCameraBoardFuncError(result), 0);
}

int CCameraZQ::GetCameraParam(uint32_t code, uint16_t* data, int32_t* length) {
  if (m_pBoard == nullptr) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(code, data, length);
  return result == VREL_OK ? 1 : (ConvertCameraBoardFuncError(result), 0);
}

// Returns 1 for every id once value is non-null. Whether *value is written depends on the id: ids
// 3, 6 and 9 may leave the caller's value as it was.
int CCameraZQ::GetInternalParam(int32_t id, int32_t* value) {
  if (value == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  switch (id) {
    case 2:
      *value = GetCameraType();
      break;
    case 3: {
      uint32_t ae = 0;
      // *value changes only when the exposure controller exists and GetSFLAeValue reports success.
      // Otherwise the caller's value stays.
      if (m_pExposureController != nullptr && m_pExposureController->GetSFLAeValue(1, &ae) != 0) {
        *value = static_cast<int32_t>(ae);
      }
      break;
    }
    case 6:
      if (m_pBoard != nullptr) m_pBoard->InstructCamera(E_INSID_SIA_SINGLE_CAPTURE);
      break;  // then as 9: the PCI-board controllers leave the output as it was
    case 9:
      break;
    case 1:  // still-capture duration, recording frame rate and data-ready age come with their pipelines
    case 4:
    case 5:
    default:
      *value = id == 4 ? 60 : 0;
      break;
  }
  return 1;
}
