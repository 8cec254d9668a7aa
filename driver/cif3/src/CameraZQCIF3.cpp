// CCameraZQCIF3: construction, board and camera initialisation, the function-enable lookup, the
// version items, the enumeration probes, the head CPU-memory reader, and the registration of the
// bare board object and the probe with the function interface.
//
// Threads: the application's thread (the enumeration's for the probes); see the class.
#include "cif3/CameraZQCIF3.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "board/HeadProtocol.h"
#include "board/VirtualCamera.h"
#include "cif3/Cif3Tables.h"
#include "driver/CameraModels.h"
#include "driver/ErrorConverterZQ.h"
#include "driver/ImageInfo2.h"
#include "driver/TimeOut.h"
#include "ipcommon/QelIPBuffer.h"
#include "parts/ROIController.h"
#include "platform/Ini.h"
#include "services/RawProcMgr.h"

namespace {

// Bit tested in the status word that ReadStatus returns. When the bit is set, GetVersionFromHW
// fetches the head error and converts it before it reads the version item.
constexpr uint16_t kStatusError = 0x0200;
// Index passed with E_PRMID_CPU_DATA when the byte is read back. The address itself is written by
// a call that passes no index.
constexpr uint16_t kCpuMemoryDataIndex = 2;
constexpr uint16_t kFlashDataIndex = 2;
// Byte count requested for one flash read, so the caller of GetFlsData must supply room for eight
// 16-bit words.
constexpr int32_t kFlashDataBytes = 16;
// Version-item id whose text must read back equal to kBoardInterfaceName before either probe
// accepts the board as this generation's.
constexpr tagCAM_DEVICE_ID kDeviceInterfaceName = static_cast<tagCAM_DEVICE_ID>(6);
// Version-item id that ProbeHeadModel reads after powering the head on, before it fetches the raw
// model code.
constexpr tagCAM_DEVICE_ID kDeviceHeadModel = static_cast<tagCAM_DEVICE_ID>(13);
constexpr const char* kBoardInterfaceName = "PCIF3";
constexpr int32_t kHeadModelBytes = 8;  // the 6-character code and what follows it

// Pairs a raw head model code with the prefix that ProbeHeadModel writes before the one-based
// board number.
struct HeadModelName {
  const char* code;
  const char* prefix;
};
// Matched by exact string comparison. For example, code "M7727Q" on board index 0 produces the
// name "ZQ20:1".
constexpr HeadModelName kHeadModels[] = {{"M7726Q", "ZQ13:"}, {"M7727Q", "ZQ20:"}};

}  // namespace

// Only the shift value and the two helpers are set here; the board is first touched in
// InitializeCamera. The nothrow allocations leave a helper null on failure, and InitCamera and
// GetImageInformation2 check for that before use.
CCameraZQCIF3::CCameraZQCIF3(uint32_t frameBufferBytes) : CCameraZQ(frameBufferBytes) {
  m_siaShiftBits = 4;
  m_imageInfo2.reset(new (std::nothrow) CImageInfo2());
  m_rawProcMgr.reset(new (std::nothrow) CRawProcMgr());
}

CCameraZQCIF3::~CCameraZQCIF3() {
  // The board and task threads may still reach the manager, the image information and the
  // buffers: they stop first.
  Exit();
  // Parts are released only after Exit, in this order. The head data block and the work buffers go
  // last.
  m_roiController.reset();
  m_imageInfo2.reset();
  m_rawProcMgr.reset();
  m_headDataBlock.reset();
  ReleaseWorkBuffers();
}

// --- Initialisation -----------------------------------------------------------------------------

int CCameraZQCIF3::InitializeCamera(int32_t boardIndex, int32_t* result, int callerWorkBuffers) {
  // The base returns 0 on failure, and that is passed straight through. A converter is created
  // only when none is installed yet, so the one installed by InitializeBoard is kept.
  if (CCameraZQ::InitializeCamera(boardIndex, result, callerWorkBuffers) == 0) return 0;
  if (ErrorConverter() == nullptr) SetErrorConverter(std::make_unique<CErrorConverterZQ>(m_pBoard.get()));
  return SetupWorkBuffers(callerWorkBuffers != 0);
}

// InitializeBoard steps: create, then board and task-core initialisation. CreateCameraBoard
// signals failure with 0, while the two Init calls signal it with nonzero. Each failure calls Exit
// to undo the partial setup, then records the initialise error with a detail naming the failed
// step.
int CCameraZQCIF3::InitializeBoard(int32_t boardIndex, int32_t*) {
  if (CreateCameraBoard(boardIndex) == 0) {
    Exit();
    SetErrors(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA_BOARD);
    return 0;
  }
  if (InitCameraBoard(boardIndex) != 0 || InitVrelTaskCore() != 0) {
    Exit();
    SetErrors(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_INITIALIZE_CAMERA_BOARD);
    return 0;
  }
  // The converter is bound to the board only after every step succeeded.
  SetErrorConverter(std::make_unique<CErrorConverterZQ>(m_pBoard.get()));
  return 1;
}

int CCameraZQCIF3::InitCamera(int mode, void* initializeParameters) {
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered() || !CheckFuncEnable(kFuncInitCamera)) return 0;
  // The pointer argument carries a plain option value, not an address. Only 0 and 1 pass; for
  // example, (void*)1 stores 1 in m_initializeParameters.
  const auto option = reinterpret_cast<intptr_t>(initializeParameters);
  if (option < 0 || option > 1) return SetError(kCAM_API_INVALID_PARAM), 0;
  m_initializeParameters = option;
  // Without its modules the camera cannot develop stills: the initialisation fails.
  if (m_rawProcMgr != nullptr && m_rawProcMgr->Initialize() == 0) return SetError(kCAM_API_INTERNAL_ERROR), 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INVALID_OBJECT), 0;
  uint16_t zero = 0;
  // A two-byte zero is written to this parameter before the head is instructed. Failure stops
  // InitCamera before any power, timer or state change.
  const tagVRELRESULT written = m_pBoard->SetCameraParam(E_PRMID_CAMERA_ERROR_OR_INIT_MODE, &zero, 2);
  if (written != VREL_OK) return ConvertCameraBoardFuncError(written), 0;
  // Head power is set only when the state is kCamStatePoweredOff. SetHeadPower records its own
  // error on failure.
  if (State() == kCamStatePoweredOff && SetHeadPower(0) == 0) return 0;
  int fitted = 0;
  // fitted starts at 0, so a query that fails without writing it counts as no extended processor.
  // The cached flag gates the halation and development noise-reduction operations.
  IsExtendImageProcessor(&fitted);
  m_extendImageProcessor = fitted;
  // The timer starts before the state changes, so a failure here leaves the state as it was.
  if (StartInitTimeOut() == 0) return SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER), 0;
  // The previous state is saved so that a failed send can restore it and stop the init timer.
  // After a successful send, the state remains kCamStateInitializing when this returns.
  const int32_t previous = State();
  SetState(kCamStateInitializing);
  const tagVRELRESULT sent = m_pBoard->InstructCamera(E_INSID_INIT_CAMERA);
  if (sent != VREL_OK) {
    SetState(previous);
    StopTimeOutDetection(m_initTimerId, m_timeoutMs);
    ConvertCameraBoardFuncError(sent);
    return 0;
  }
  return 1;
}

int CCameraZQCIF3::DeleteCamera(int mode) {
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncDeleteCamera)) return 0;
  // (The software trigger of the ZQ20 stops here; the base has none.)
  if (State() != kCamStatePoweredOff && SetHeadPower(1) == 0) return 0;
  Exit();
  return 1;
}

int CCameraZQCIF3::SetDetectAndSetPixelDefectsDone(int) {
  // Records only the state change; no board access is made.
  SetState(kCamStateDefectsDetected);
  return 1;
}

// --- Tables and versions ------------------------------------------------------------------------

int CCameraZQCIF3::GetTypeID(char* text, int32_t size) {
  // snprintf truncates to size-1 characters and terminates the text, so a short buffer yields a
  // cut-off id rather than an overflow.
  if (text == nullptr || size <= 0) return 0;
  std::snprintf(text, static_cast<size_t>(size), "%s", kTypeID);
  return 1;
}

int CCameraZQCIF3::GetFuncEnable(int32_t function, int32_t state) {
  // When the camera is idle and a software-trigger request is pending, the table is consulted in
  // the armed column instead. For example, idle with m_swTriggerRequest true looks up
  // kCamStateSWTriggerArmed; other states use their own column.
  const int32_t column = state == kCamStateIdle && m_swTriggerRequest.load() ? kCamStateSWTriggerArmed : state;
  return zq::cif3::FuncEnableTableCIF3(function, column);
}

int CCameraZQCIF3::CheckDeviceID(tagCAM_DEVICE_ID device) {
  // Returns 1 only for device ids that have an entry in the CIF3 version table.
  return zq::cif3::FindVersionItem(device) != nullptr ? 1 : 0;
}

int CCameraZQCIF3::CheckConfiguration() {
  // Starts as not configured, so only an explicit configured answer from the board passes.
  tagE_CONFIGSTATUS config = E_CONFIGSTATUS_NOT_CONFIGURED;
  const tagVRELRESULT result = m_pBoard->GetFPGAConfigurationStatus(&config);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  if (config != E_CONFIGSTATUS_CONFIGURED) return SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED), 0;
  return 1;
}

bool CCameraZQCIF3::ReadStatus(uint16_t* status) {
  *status = 0;
  int32_t bytes = 2;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(E_PRMID_STATUS, status, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), false;
  return true;
}

int CCameraZQCIF3::GetVersionFromHW(tagCAM_DEVICE_ID device, char* text) {
  // GetVersionFromHW order: validate the table entry and the text pointer, confirm the FPGA is
  // configured, optionally check the head error bit, then read and format the value.
  const zq::cif3::VersionItem* item = zq::cif3::FindVersionItem(device);
  if (text == nullptr || item == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INVALID_OBJECT), 0;
  if (CheckConfiguration() == 0) return 0;
  if (item->headErrorCheck) {
    uint16_t status = 0;
    if (!ReadStatus(&status)) return 0;
    if ((status & kStatusError) != 0) {
      int32_t headError = 0;
      // The return of GetCameraError is not checked. Without a converter, code stays kCAM_NO_ERROR
      // and the read continues. Of the converted codes, only kCAM_CAMERA_FW_ERROR ends the call;
      // the others stay recorded while the version is still read.
      m_pBoard->GetCameraError(&headError);
      tagCAM_ERROR code = kCAM_NO_ERROR;
      tagCAM_ERROR detail = static_cast<tagCAM_ERROR>(kCAM_NO_DETAIL_ERROR);
      if (ErrorConverter() != nullptr) {
        ErrorConverter()->ConvertCameraError(headError, &code, &detail);
        SetErrors(code, detail);
      }
      if (code == kCAM_CAMERA_FW_ERROR) return 0;
    }
  }
  // The buffer holds 16 bytes, so the table's byte count for an item must fit within them.
  uint16_t words[8] = {};
  int32_t bytes = item->bytes;
  const tagVRELRESULT result = m_pBoard->GetCameraParam(item->parameter, words, &bytes);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  if (item->format == zq::cif3::VersionFormat::Decimal) {
    // A decimal item prints a single word into at most 7 bytes; for example, word 1234 gives
    // "1234".
    std::snprintf(text, 7, "%d", static_cast<int>(words[item->wordIndex]));
  } else {
    // A text item copies the table's character count and adds a terminator, so text needs
    // characters+1 bytes.
    std::memcpy(text, words, static_cast<size_t>(item->characters));
    text[item->characters] = '\0';
  }
  return 1;
}

int32_t CCameraZQCIF3::ReadDebugKey(const char* key) {
  char path[1024] = {};
  GetIniFilePath(path, sizeof(path));
  // Reads an integer from the Debug section of the ini file that GetIniFilePath names. The result
  // is 0 when the key is absent.
  return static_cast<int32_t>(zq::platform::GetPrivateProfileInt("Debug", key, 0, path));
}

int CCameraZQCIF3::CheckHWVersion() {
  // Set to 1 unconditionally. SetIPContrastMode later feeds m_hardwareFlag into GetIPLUTModeForLV.
  m_hardwareFlag = 1;
  return 1;
}

int CCameraZQCIF3::InitDefault() {
  // Only a value of exactly 1 enables the test pattern. Its failure stops the defaults before the
  // head data block is read.
  const bool testPattern = ReadDebugKey("TestPattern") == 1;
  if (SetDgbTestPattern(testPattern) == 0) return 0;
  ReadHeadDataBlock();
  return PostInitDefault();
}

// --- Probes -------------------------------------------------------------------------------------

int CCameraZQCIF3::ProbeBoard(int32_t boardIndex, char* name, int32_t size) {
  // ProbeBoard builds a short-lived board session, compares the interface name, and ends with Exit
  // in every path, so the probe object leaves no board open.
  if (name == nullptr || size <= 0 || CreateCameraBoard(boardIndex) == 0) return Exit(), 0;
  int found = 0;
  if (InitCameraBoard(boardIndex) == 0 && InitVrelTaskCore() == 0) {
    SetErrorConverter(std::make_unique<CErrorConverterZQ>(m_pBoard.get()));
    char text[16] = {};
    if (GetVersion(1, kDeviceInterfaceName, text) != 0 && std::strcmp(text, kBoardInterfaceName) == 0) {
      // The board number is one-based; for example, boardIndex 2 gives "PCIF3:3", truncated to
      // size.
      std::snprintf(name, static_cast<size_t>(size), "%s:%ld", kBoardInterfaceName, static_cast<long>(boardIndex) + 1);
      found = 1;
    }
  }
  Exit();
  return found;
}

int CCameraZQCIF3::ProbeHeadModel(int32_t boardIndex, char* name, int32_t size) {
  if (name == nullptr || size <= 0 || CreateCameraBoard(boardIndex) == 0) return Exit(), 0;
  // Unlike ProbeBoard, a failed initialisation returns at once, again after Exit.
  if (InitCameraBoard(boardIndex) != 0 || InitVrelTaskCore() != 0) return Exit(), 0;
  SetErrorConverter(std::make_unique<CErrorConverterZQ>(m_pBoard.get()));
  char text[16] = {};
  if (GetVersion(1, kDeviceInterfaceName, text) == 0 || std::strcmp(text, kBoardInterfaceName) != 0) {
    return Exit(), 0;
  }
  const char* prefix = nullptr;
  // The head is powered on before its model can be read. If power-on or the version read fails,
  // prefix stays null and the probe reports not found.
  if (SetPowerState(1, kCAM_POWER_ON) != 0 && GetVersion(1, kDeviceHeadModel, text) != 0) {
    // The code must be exactly six characters: the byte after it is read too.
    char code[kHeadModelBytes + 2] = {};
    int32_t bytes = kHeadModelBytes;
    if (m_pBoard->GetCameraParam(E_PRMID_HEAD_MODEL, reinterpret_cast<uint16_t*>(code), &bytes) == VREL_OK) {
      // The loop does not stop at a match; with distinct codes at most one entry can match.
      for (const HeadModelName& model : kHeadModels) {
        if (std::strcmp(code, model.code) == 0) prefix = model.prefix;
      }
    }
  }
  // name is left untouched when no model matched.
  if (prefix != nullptr)
    std::snprintf(name, static_cast<size_t>(size), "%s%ld", prefix, static_cast<long>(boardIndex) + 1);
  // DeleteCamera and Exit run whether or not a model matched, undoing the power-on and closing the
  // board.
  DeleteCamera(1);
  Exit();
  return prefix != nullptr ? 1 : 0;
}

// --- Head CPU memory ----------------------------------------------------------------------------

int CCameraZQCIF3::GetFWCPUMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) {
  // Memory is read one byte per round trip. The 32-bit address is written as two words, low first;
  // the word is read back at kCpuMemoryDataIndex and its low byte kept. For example, 0x00012345 is
  // sent as {0x2345, 0x0001}. A count of 0 returns 1 with nothing written.
  if (!CheckSyncMode(mode) || !CheckFuncEnable(kFuncGetFWCPUMemoryData)) return 0;
  if (data == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INVALID_OBJECT), 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = address + i;
    uint16_t words[2] = {static_cast<uint16_t>(at & 0xFFFFu), static_cast<uint16_t>(at >> 16)};
    tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_CPU_DATA, words, 4);
    // A failure stops the loop, and bytes already stored in data stay there.
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    uint16_t word = 0;
    int32_t bytes = 2;
    result = m_pBoard->GetCameraParam(E_PRMID_CPU_DATA, &word, &bytes, kCpuMemoryDataIndex);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    data[i] = static_cast<unsigned char>(word & 0xFFu);
  }
  return 1;
}

// --- Board flash data -------------------------------------------------------------------------

int CCameraZQCIF3::GetFlsData(int, uint32_t address, uint16_t* data) {
  // The mode argument is ignored, and no function-enable check is made. The address is split the
  // same way as for CPU memory.
  if (data == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  if (m_pBoard == nullptr) return SetError(kCAM_API_INVALID_OBJECT), 0;
  uint16_t words[2] = {static_cast<uint16_t>(address & 0xFFFFu), static_cast<uint16_t>(address >> 16)};
  tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_FLASH_DATA, words, 4);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  int32_t bytes = kFlashDataBytes;
  result = m_pBoard->GetCameraParam(E_PRMID_FLASH_DATA, data, &bytes, kFlashDataIndex);
  if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
  return 1;
}

// --- Operations the models complete -------------------------------------------------------------

int CCameraZQCIF3::SetLightPathShutterState(int, tagCAM_LIGHTPATH_SHUTTER_STATE) { return NotSupported(); }
int CCameraZQCIF3::GetLightPathShutterState(int, tagCAM_LIGHTPATH_SHUTTER_STATE*) { return NotSupported(); }
int CCameraZQCIF3::SetEXPMode(int, tagCAM_EXP_MODE) { return NotSupported(); }
int CCameraZQCIF3::SetEXPCCDSensitivityMode(int, tagCAM_EXP_CCD_SENSITIVITY_MODE) { return NotSupported(); }
int CCameraZQCIF3::GetEXPCCDSensitivityMode(int, tagCAM_EXP_CCD_SENSITIVITY_MODE*) { return NotSupported(); }
int CCameraZQCIF3::SetBBRGBOffset(int, int16_t, int16_t, int16_t) { return NotSupported(); }
int CCameraZQCIF3::SetIPColor(int, tagCAM_IP_COLOR_MODE) { return NotSupported(); }
int CCameraZQCIF3::SetIPChromaKeyMatrix(int, tagCAM_EST_DECIMAL (*)[2]) { return NotSupported(); }
int CCameraZQCIF3::GetIPChromaKeyMatrix(int, tagCAM_EST_DECIMAL (*)[2]) { return NotSupported(); }
int CCameraZQCIF3::SetIPNoiseReduction(int, tagCAM_IP_NOISE_REDUCTION) { return NotSupported(); }
int CCameraZQCIF3::GetIPNoiseReduction(int, tagCAM_IP_NOISE_REDUCTION*) { return NotSupported(); }
int CCameraZQCIF3::SetIPDarkImageTimes(int, int32_t) { return NotSupported(); }
int CCameraZQCIF3::GetIPDarkImageTimes(int, int32_t*) { return NotSupported(); }
int CCameraZQCIF3::SetSIAPreCaptureMode(int, tagCAM_SIA_PRECAPTUREMODE) { return NotSupported(); }
int CCameraZQCIF3::GetTemperature(int, tagCAM_TEMPERATURE_TYPE_EX, double*) { return NotSupported(); }
int CCameraZQCIF3::GetLightPathShutterCounter(int, uint32_t*) { return NotSupported(); }
int CCameraZQCIF3::GetFWMemoryData(int, uint32_t, uint32_t, unsigned char*) { return NotSupported(); }
int CCameraZQCIF3::SetBehaviorMode(int, tagCAM_EST_BEHAVIOR_MODE, uint32_t) { return NotSupported(); }
int CCameraZQCIF3::GetImageInformation(int, CAM_IMAGE_INFO*) { return NotSupported(); }

// --- Registration -------------------------------------------------------------------------------

namespace {

// Uses plain new, so an allocation failure throws, whereas the probe below uses nothrow and
// reports CannotCreate.
CCameraCore* MakeCIF3Board(uint32_t frameBufferBytes) { return new CCameraZQCIF3(frameBufferBytes); }

CameraProbeResult ProbeCIF3(bool boardMode, uint32_t boardIndex, char* text, size_t size) {
  // The temporary camera exists only for one probe. The unique_ptr destroys it on return, and the
  // destructor calls Exit.
  std::unique_ptr<CCameraZQCIF3> probe(new (std::nothrow) CCameraZQCIF3(CCameraZQCIF3::kProbeFrameBufferBytes));
  if (probe == nullptr) return CameraProbeResult::CannotCreate;
  const auto index = static_cast<int32_t>(boardIndex);
  const auto bytes = static_cast<int32_t>(size);
  // boardMode selects the interface-name probe; otherwise the head-model probe runs, which also
  // powers the head.
  const int found = boardMode ? probe->ProbeBoard(index, text, bytes) : probe->ProbeHeadModel(index, text, bytes);
  return found != 0 ? CameraProbeResult::Found : CameraProbeResult::NotFound;
}

// These namespace-scope initialisers run the registrations during static initialisation. Their
// returned values are not read in this file.
[[maybe_unused]] const CameraModelHooks kPreviousCIF3Board =
    RegisterCameraModel(CameraModel::CIF3Board, {&MakeCIF3Board, nullptr});
[[maybe_unused]] const Cif3EnumerationProbe kPreviousCif3Probe = RegisterCif3EnumerationProbe(&ProbeCIF3);

}  // namespace
