// The camera's lifecycle: board binding by "Veltrane.ini", parts, buffers, recorder, task core
// and plug-in host; InitCamera; the defaults; deletion in order.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "CameraTaskCore.h"
#include "board/CameraBoardZQ55.h"
#include "board/CameraBoardZQEmulator.h"
#include "board/CameraBoardZQSimulator.h"
#include "board/VeltraneIni.h"
#include "board/VirtualCamera.h"
#include "driver/CameraZQ.h"
#include "driver/ErrorConverterZQ.h"
#include "driver/TimeOut.h"
#include "parts/CoordinatesConverter.h"
#include "parts/BlackBalancer.h"
#include "parts/ExposureController.h"
#include "parts/FocusIndicator.h"
#include "parts/ImageProcessor.h"
#include "parts/WhiteBalancer.h"
#include "parts/PartsTypes.h"
#include "platform/Ini.h"
#include "services/Plugin.h"
#include "services/VideoRecorder.h"

namespace {

// Section of the ini file that CreateCameraBoard reads. Its "EnumMode" key selects the board class
// by name, and its "Name<index>" keys hold those names.
constexpr const char* kSectionVirtualCamera = "VirtualCamera";
// Fallback for a missing "Name<index>" entry. The text before the colon selects the board class.
// The text after it is written to the "Simulator" section's "Board" key.
constexpr const char* kDefaultBoardName = "CCameraBoardZQSimulator:ZQ11";
// Words written to parameter E_PRMID_STATUS. InitCamera writes the power-on and start-init values,
// and DeleteCamera writes the power-off value.
constexpr uint16_t kStatusPowerOn = 2;
constexpr uint16_t kStatusPowerOff = 0;
constexpr uint16_t kStatusStartInit = 10;

// When non-null, CreateCameraBoard builds boards with this function and never reads the ini file.
CCameraZQ::BoardFactory g_boardFactory = nullptr;

// An address inside the driver library, for the folder of its "Veltrane.ini".
const int kLibraryAnchor = 0;

// The path is found from where the library holding kLibraryAnchor lives, not from the current
// directory.
std::string IniPath() { return zq::board::VeltraneIniPath(&kLibraryAnchor); }

}  // namespace

// Returns the factory it replaces, so a test can put it back afterwards.
CCameraZQ::BoardFactory CCameraZQ::SetBoardFactoryForTests(BoardFactory factory) {
  const BoardFactory previous = g_boardFactory;
  g_boardFactory = factory;
  return previous;
}

// Returns 0 only for a null or empty buffer. A buffer shorter than the path gets it truncated
// (snprintf still ends it with a NUL) and 1 is still returned.
int CCameraZQ::GetIniFilePath(char* path, uint32_t size) {
  if (path == nullptr || size == 0) return 0;
  std::snprintf(path, size, "%s", IniPath().c_str());
  return 1;
}

// --- Model operations of the base -------------------------------------------------------------

int CCameraZQ::CreateCameraCommonParts() { return 1; }
// Takes ownership of the converter, then builds the error converter and the parts context from raw
// pointers to the board and converters. Those objects must therefore outlive both, which is why
// DeleteCameraCommonParts frees the context last.
int CCameraZQ::CreateCommonPartsAround(std::unique_ptr<CCoordinatesConverterZQ> converter) {
  m_pCoordinatesConverter = std::move(converter);
  try {
    m_errorConverter = std::make_unique<CErrorConverterZQ>(m_pBoard.get());
    m_partsContext = std::make_unique<tagCAM_PARTS_CONTEXT>(
        tagCAM_PARTS_CONTEXT{m_pBoard.get(), m_pCoordinatesConverter.get(), m_errorConverter.get()});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // A null converter gives 0, but the error converter and context just made are kept until Exit
  // frees them.
  return m_pCoordinatesConverter != nullptr ? 1 : 0;
}
// In this base each model step succeeds and each transfer size is 0.
int CCameraZQ::CreateCameraParts() { return 1; }
int CCameraZQ::CheckPrePowerOn(uint16_t) { return 1; }
int CCameraZQ::CheckInit(uint16_t) { return 1; }
int CCameraZQ::PreInit() { return 1; }
// True only when InitCamera was last given the flag 1.
int CCameraZQ::IsInitializeParam() { return m_initializeParameters == 1 ? 1 : 0; }
int CCameraZQ::InitDefault() { return 1; }
int CCameraZQ::CheckHWVersion() { return 1; }
void CCameraZQ::WarmupDMA() {}
// Because these return 0, InitCameraBoard sets both active extents to 0 unless the model supplies
// real sizes.
int32_t CCameraZQ::GetLvTransSizeX(int32_t) { return 0; }
int32_t CCameraZQ::GetLvTransSizeY(int32_t) { return 0; }
int32_t CCameraZQ::GetLvTransSizeXPixel(int32_t) { return 0; }
int32_t CCameraZQ::GetLvTransSizeYPixel(int32_t) { return 0; }
int32_t CCameraZQ::GetLvDMALineSize(int32_t) { return 0; }
uint32_t CCameraZQ::GetLvPacketSize(int32_t) { return 0; }
int32_t CCameraZQ::GetLvTotalTransNum(int32_t) { return 0; }
int32_t CCameraZQ::GetSIATransSizeX(int32_t) { return 0; }
int32_t CCameraZQ::GetSIATransSizeY(int32_t) { return 0; }
int32_t CCameraZQ::GetSIATransSizeXPixel(int32_t) { return 0; }
int32_t CCameraZQ::GetSIATransSizeYPixel(int32_t) { return 0; }
int32_t CCameraZQ::GetSIADMALineSize(int32_t) { return 0; }
uint32_t CCameraZQ::GetSIAPacketSize(int32_t) { return 0; }
int32_t CCameraZQ::GetSIATotalTransNum(int32_t) { return 0; }

// --- Board ---------------------------------------------------------------------------------------

int CCameraZQ::CreateCameraBoard(int32_t boardIndex) {
  // A board still bound is unbound before its owner lets it go for the new one.
  DeleteCameraBoard();
  // The factory takes priority over the ini file, so tests can inject any board.
  if (g_boardFactory != nullptr) {
    // The camera takes ownership of the raw pointer. A null result makes the function return 0
    // below.
    m_pBoard.reset(g_boardFactory(boardIndex));  // the camera owns what the factory made
  } else {
    const std::string ini = IniPath();
    namespace ini_api = zq::platform;
    // Only EnumMode 2 chooses the board class by name. Any other value, including a missing key
    // (0), builds the hardware board class.
    if (ini_api::GetPrivateProfileInt(kSectionVirtualCamera, "EnumMode", 0, ini.c_str()) == 2) {
      char key[32];
      // The key holds the decimal board index: index 0 gives "Name0", index 3 gives "Name3".
      std::snprintf(key, sizeof(key), "Name%ld", static_cast<long>(boardIndex));
      char value[256] = {};
      ini_api::GetPrivateProfileString(kSectionVirtualCamera, key, kDefaultBoardName, value, sizeof(value),
                                       ini.c_str());
      // Writing the value back puts the fallback name into the file on first use.
      ini_api::WritePrivateProfileString(kSectionVirtualCamera, key, value, ini.c_str());
      // Splits at the first colon. "A:B" gives class "A" and head "B". A value with no colon
      // becomes the class, with an empty head.
      const char* colon = std::strchr(value, ':');
      const std::string boardClass =
          colon != nullptr ? std::string(value, static_cast<size_t>(colon - value)) : std::string(value);
      const std::string head = colon != nullptr ? std::string(colon + 1) : std::string();
      // An empty head is still written, replacing any earlier value.
      ini_api::WritePrivateProfileString("Simulator", "Board", head.c_str(), ini.c_str());
      try {
        // Any class name other than the two tested here builds the emulator board.
        if (boardClass == "CCameraBoardZQ55") {
          m_pBoard = std::make_unique<CCameraBoardZQ55>(GetBoard());
        } else if (boardClass == "CCameraBoardZQSimulator") {
          m_pBoard = std::make_unique<CCameraBoardZQSimulator>();
        } else {
          m_pBoard = std::make_unique<CCameraBoardZQEmulator>();
        }
      } catch (...) {
        // A throwing constructor leaves no board, so the function returns 0.
        m_pBoard.reset();
      }
    } else {
      try {
        m_pBoard = std::make_unique<CCameraBoardZQ55>(GetBoard());
      } catch (...) {
        m_pBoard.reset();
      }
    }
  }
  if (m_pBoard == nullptr) return 0;
  char name[128] = {};
  m_pBoard->GetVirtualName(name, sizeof(name));
  return 1;
}

// Unlike most methods here, this returns 0 on success and 1 on failure. With no board it reports
// failure.
int32_t CCameraZQ::InitCameraBoard(int32_t boardIndex) {
  if (m_pBoard == nullptr) return 1;
  CCameraTaskCore::UseCameraLogFile();
  int32_t index = boardIndex;
  // The index is passed by address, so the board may adjust the local copy; the caller's value is
  // unchanged.
  if (m_pBoard->Initialize(0, &index) != VREL_OK) return 1;
  // The results are OR-ed, so every step runs even after one fails. Any non-zero result makes the
  // whole call fail.
  int32_t sum = 0;
  sum |= m_pBoard->RegisterCallback(&CCameraZQ::PreCameraBoardCallback, this);
  sum |= SetCallbackConditions();
  sum |= m_pBoard->SetNumberOfChannels(static_cast<tagVREL_CHANNEL>(2));
  sum |= m_pBoard->SetBitsPerSample(12);
  sum |= m_pBoard->SetXYZSynchronous(static_cast<tagVREL_SCANSYNCHRONOUSMODE>(0));
  sum |= m_pBoard->SetSamplingMode(static_cast<tagVREL_SAMPLINGMODE>(0));
  // The extents come from the live-view sizes of the current m_lvImageType, so that type must
  // already be set.
  sum |= m_pBoard->SetActiveExtent(static_cast<tagVREL_AXIS>(0), GetLvTransSizeX(m_lvImageType), 0);
  sum |= m_pBoard->SetActiveExtent(static_cast<tagVREL_AXIS>(1), GetLvTransSizeY(m_lvImageType), 0);
  sum |= m_pBoard->SetTimeOut(2000);
  return sum != 0 ? 1 : 0;
}

// The two results are added, so the sum is 0 only if both conditions succeed.
int32_t CCameraZQ::SetCallbackConditions() {
  int32_t sum = 0;
  sum += m_pBoard->SetCallbackCondition(static_cast<tagVREL_PERMITION>(0), static_cast<tagVREL_MESSAGE>(1231), 0, 0);
  sum += m_pBoard->SetCallbackCondition(static_cast<tagVREL_PERMITION>(0), static_cast<tagVREL_MESSAGE>(1224), 0, 0);
  return sum;
}

// With no board this does nothing, so a repeat call, or one after a failed create, is harmless.
void CCameraZQ::DeleteCameraBoard() {
  if (m_pBoard == nullptr) return;
  // Unbinds first: no board thread may call into a camera that is going away.
  m_pBoard->Exit();
  m_pBoard.reset();
}

// Order among the parts themselves carries no dependency shown here. All of them must go before
// DeleteCameraCommonParts.
void CCameraZQ::DeleteCameraParts() {
  // The parts go before the common parts: each holds the context, converters and board.
  m_pExposureController.reset();
  m_pFocusIndicator.reset();
  m_pWhiteBalancer.reset();
  m_pBlackBalancer.reset();
  m_pImageProcessor.reset();
}

void CCameraZQ::DeleteCameraCommonParts() {
  // Runs after DeleteCameraParts: no part is left to reach the converters or the context.
  m_pCoordinatesConverter.reset();
  m_errorConverter.reset();
  m_partsContext.reset();
}

// --- InitializeCamera / Exit ----------------------------------------------------------------

int CCameraZQ::InitializeCamera(int32_t boardIndex, int32_t*, int) {
  // Exit checks each member before freeing it, so it can undo a partly finished initialisation at
  // any step.
  auto fail = [this](int32_t code, int32_t detail) {
    // Everything made so far goes, the board first unbound and stopped.
    Exit();
    SetErrors(code, detail);
    return 0;
  };
  if (CreateCameraBoard(boardIndex) == 0)
    return fail(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA_BOARD);
  // InitCameraBoard reports failure as non-zero.
  if (InitCameraBoard(boardIndex) != 0)
    return fail(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_INITIALIZE_CAMERA_BOARD);
  if (CreateCameraCommonParts() == 0 || CreateCameraParts() == 0) {
    return fail(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA_PARTS);
  }
  // CheckCreateLUTBuf sets its own codes. They are read before fail() runs Exit, then passed on
  // unchanged.
  if (CheckCreateLUTBuf() == 0) {
    const int32_t code = m_error.load();
    const int32_t detail = m_detail.load();
    return fail(code, detail);
  }
  try {
    // Each frame buffer gets 4 bytes beyond m_frameBufferBytes, all zero. For example, 1000 gives
    // 1004 bytes.
    for (auto& buffer : m_frameBuffers) buffer.assign(static_cast<size_t>(m_frameBufferBytes) + 4, 0);
  } catch (const std::bad_alloc&) {
    return fail(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_ALLOCATE_DMA_TRANS_BUFFER);
  }
  // Each mutex is made only once. Exit keeps them, so a later InitializeCamera reuses the same
  // objects.
  if (!m_shiftSection) m_shiftSection = std::make_unique<std::recursive_mutex>();
  if (!m_lvMutex) m_lvMutex = std::make_unique<zq::platform::RecursiveTimedMutex>();
  if (!m_siaMutex) m_siaMutex = std::make_unique<zq::platform::RecursiveTimedMutex>();
  if (!m_recMutex) m_recMutex = std::make_unique<zq::platform::RecursiveTimedMutex>();
  // The nothrow form turns a failed allocation into null, which is reported as a recorder memory
  // shortage.
  m_pVideoRecorder.reset(new (std::nothrow) CVideoRecoder());
  if (m_pVideoRecorder == nullptr) return fail(kCAM_REC_LACK_OF_MEMORY, kCAM_NO_DETAIL_ERROR);
  {
    // Reopens recorder reports that an earlier Exit closed. This must happen before the recorder
    // can call back.
    zq::platform::MutexLock lock(m_recReportMutex);
    m_recReportsClosed = false;
  }
  // The camera's address travels as the 64-bit user value, which SitCallback is handed back.
  m_pVideoRecorder->SetCallback(&CCameraZQ::SitCallback, reinterpret_cast<int64_t>(this));
  // The record-cache size is read once per initialisation, and every cache buffer gets that size.
  m_recCacheBytes = GetRecCacheSize();
  try {
    for (auto& buffer : m_recCacheBuffers) buffer.assign(m_recCacheBytes, 0);
  } catch (const std::bad_alloc&) {
    return fail(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_ALLOCATE_CACHE);
  }
  // InitVrelTaskCore also uses 0 for success and 1 for failure.
  if (InitVrelTaskCore() != 0) return fail(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_CREATE_CAMERA_PARTS);
  // These run only after every resource above exists, since a failure no longer unwinds anything
  // here.
  MemoryLVCondition();
  PluginInit();
  ReadDefaultLut();
  return 1;
}

int32_t CCameraZQ::InitVrelTaskCore() {
  // An existing task core counts as success and is not set up again.
  if (m_pTaskCore != nullptr) return 0;
  m_pTaskCore.reset(new (std::nothrow) CCameraTaskCore(*this));
  if (m_pTaskCore == nullptr) return 1;
  tagVREL_TASKCORE_BASE_PARAM start{1, 0, 1, 0, 0, 0};
  // Setup stops at the first failing call. The core stays allocated, and the caller's fail() path
  // stops and frees it through Exit.
  if (m_pTaskCore->InitializeBaseClass(&start) != VREL_OK ||
      m_pTaskCore->SetTaskTable(m_SCAMStateTable, 1, 16) != VREL_OK ||
      m_pTaskCore->SetIndirectCallCallback(1) != VREL_OK ||
      m_pTaskCore->RegisterCallback(&CCameraZQ::DummyCallbackFunc, this) != VREL_OK) {
    return 1;
  }
  return 0;
}

// Always returns 0. Every step checks for null, so Exit can be repeated and can run after a
// partial initialisation.
int CCameraZQ::Exit() {
  // An update's waits on the task thread end now, so that the task core can stop below.
  m_updateCancel.Set();
  // The link threads use the board and queue reports: they end first.
  ExitLink();
  // A live view still running ends here: its time-out goes, and the board is unbound (its
  // threads no longer write into the DMA buffers) before the buffers are freed. The board is
  // also unbound before the task core stops, so that no board thread posts into a stopped (or
  // freed) task core.
  StopTimeOutDetection(m_lvTimerId.load(), m_timeoutMs);
  StopTimeOutDetection(m_siaTimerId.load(), m_siaTimeoutMs.load());  // a still capture running
  if (m_pBoard != nullptr) m_pBoard->Exit();
  // Swapping with an empty buffer releases the memory itself, which clear() would keep.
  for (auto& buffer : m_frameBuffers) zq::platform::FrameBytes().swap(buffer);
  // Ends an InitCamera time-out that may still be pending.
  StopTimeOutDetection(m_initTimerId, m_timeoutMs);
  // The recorder queues no more reports, and the delivery thread (which hands recorded frames
  // to the recorder) ends before the recorder and the record-cache buffers go.
  {
    zq::platform::MutexLock lock(m_recReportMutex);
    m_recReportsClosed = true;
  }
  // ExitBaseClass stops the core before the object is destroyed.
  if (m_pTaskCore != nullptr) {
    m_pTaskCore->ExitBaseClass();
    m_pTaskCore.reset();
  }
  // The plug-in is called from the board and task threads: it goes once both have stopped.
  PluginExit();
  // The task core's delivery thread hands frames to the recorder: the recorder goes after it.
  m_pVideoRecorder.reset();
  // Released here, after the recorder that used them is gone.
  for (auto& buffer : m_recCacheBuffers) std::vector<unsigned char>().swap(buffer);
  // The parts hold the context, the converters and the board; the converters hold the board.
  DeleteCameraParts();
  // Common parts go after the parts that use them, and the board goes last because both groups
  // hold it.
  DeleteCameraCommonParts();
  DeleteCameraBoard();
  // Frees the update copy's memory, not just its contents.
  std::vector<uint8_t>().swap(m_updateCopy.bytes);
  return 0;
}

// --- InitCamera / DeleteCamera --------------------------------------------------------------

int CCameraZQ::InitCamera(int mode, void* initializeParameters) {
  if (!CheckAsyncMode(mode) || !CheckCallbackRegistered() || !CheckFuncEnable(kFuncInitCamera)) return 0;
  // The pointer argument carries a plain 0 or 1 as its value. It is not read through.
  const auto flag = reinterpret_cast<intptr_t>(initializeParameters);
  if (flag != 0 && flag != 1) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // Stored before the board check, so it takes effect even when no board exists.
  m_initializeParameters = flag;
  // Without a board nothing is sent to the head, and the call counts as done.
  if (m_pBoard == nullptr) return 1;

  // The power-on sequence runs only from the powered-off state. Other states go straight to
  // PreInit.
  if (State() == kCamStatePoweredOff) {
    tagE_CONFIGSTATUS config = E_CONFIGSTATUS_NOT_CONFIGURED;
    tagVRELRESULT result = m_pBoard->GetFPGAConfigurationStatus(&config);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    if (config != E_CONFIGSTATUS_CONFIGURED) {
      SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED);
      return 0;
    }
    uint16_t status = 0;
    int32_t bytes = 2;
    result = m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &bytes);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    // Bits 4–5 must be exactly 10. For example, status 0x0021 passes this check, while 0x0031 and
    // 0x0011 fail.
    if ((status & 0x0030) != 0x0020) {
      SetError(kCAM_IFCARD_ERROR);
      return 0;
    }
    // Bit 0 clear means no head is reported.
    if ((status & 0x0001) == 0) {
      SetError(kCAM_CAMERA_NOHEAD);
      return 0;
    }
    if (CheckPrePowerOn(status) == 0) return 0;
    uint16_t power = kStatusPowerOn;
    result = m_pBoard->SetCameraParam(E_PRMID_STATUS, &power, 2);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    // The power state is recorded as on before the re-read, so a failed re-read leaves it on.
    m_powerState = kCAM_POWER_ON;
    bytes = 2;
    // The status is read again after powering on, for the model's CheckInit.
    result = m_pBoard->GetCameraParam(E_PRMID_STATUS, &status, &bytes);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    if (CheckInit(status) == 0) return 0;
  }
  if (PreInit() == 0) return 0;
  // The time-out is started before the start word is written, so a head that never answers is
  // still caught.
  if (StartInitTimeOut() == 0) {
    SetError(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER);
    return 0;
  }
  // The earlier state is kept so a failed write can restore it along with stopping the timer.
  const int32_t previous = State();
  SetState(kCamStateInitializing);
  uint16_t start = kStatusStartInit;
  const tagVRELRESULT result = m_pBoard->SetCameraParam(E_PRMID_STATUS, &start, 2);
  if (result != VREL_OK) {
    SetState(previous);
    StopTimeOutDetection(m_initTimerId, m_timeoutMs);
    ConvertCameraBoardFuncError(result);
    return 0;
  }
  return 1;
}

int CCameraZQ::DeleteCamera(int mode) {
  if (!CheckSyncMode(mode)) return 0;
  // A camera whose head never answered stays initialising; it may still be deleted.
  if (State() != kCamStateInitializing && !CheckFuncEnable(kFuncDeleteCamera)) return 0;
  // The power-off sequence runs only when the camera is powered on and a board exists. Otherwise
  // Exit runs straight away.
  if (State() != kCamStatePoweredOff && m_pBoard != nullptr) {
    // The debug test pattern is switched off before the head is powered off.
    SetDgbTestPattern(false);
    tagE_CONFIGSTATUS config = E_CONFIGSTATUS_NOT_CONFIGURED;
    tagVRELRESULT result = m_pBoard->GetFPGAConfigurationStatus(&config);
    // Any failure before Exit returns 0 and leaves everything allocated.
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    if (config != E_CONFIGSTATUS_CONFIGURED) {
      SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED);
      return 0;
    }
    uint16_t power = kStatusPowerOff;
    result = m_pBoard->SetCameraParam(E_PRMID_STATUS, &power, 2);
    if (result != VREL_OK) return ConvertCameraBoardFuncError(result), 0;
    m_powerState = kCAM_POWER_OFF;
  }
  Exit();
  return 1;
}

// --- Defaults -------------------------------------------------------------------------------

int CCameraZQ::SetDefaultParameters() {
  // With no exposure controller, setting the defaults counts as success.
  if (m_pExposureController == nullptr) return 1;
  // Non-zero from the controller means success. On 0 its own error and detail codes are copied to
  // the camera.
  if (m_pExposureController->SetDefaultParameters() != 0) return 1;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  m_pExposureController->GetDetailError(&error, &detail);
  SetErrors(error, detail);
  return 0;
}

int CCameraZQ::InitDefaultZQ() {
  // Defaults are written only when InitCamera was given flag 1. Otherwise this succeeds without
  // changes.
  if (IsInitializeParam() == 0) return 1;
  // Inclusive corners of a 680 × 512 area, matching the image sizes set below.
  const tagCAM_RECTANGLE_EX fullArea{0, 0, 679, 511};
  // A shutter of 1/15000 as numerator and denominator.
  tagCAM_RATIONAL shutter{1, 15000};
  // The chain stops at the first setter that returns 0, and settings already applied stay. The
  // manual shutter is set while the mode is 0, before the mode is changed to 1.
  const bool done =
      SetLastError(1, kCAM_NO_ERROR, nullptr) != 0 && SetEXPAdjustment(1, 0) != 0 &&
      SetEXPAeRegion(1, &fullArea) != 0 && SetEXPTargetValue(1, 87) != 0 &&
      SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)) != 0 && SetEXPManualShutterSpeed(1, &shutter) != 0 &&
      SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(1)) != 0 &&
      SetEXPAeLock(1, static_cast<tagCAM_AE_LOCK_STATE>(1)) != 0 && SetEXPIso(1, 200) != 0 &&
      SetEXPOneTimeAEConditions(1, 5, 10000) != 0 && SetFCSRegion(1, &fullArea) != 0 &&
      SetBBMode(1, static_cast<tagCAM_BB_MODE>(0)) != 0 && SetBBRegion(1, nullptr) != 0 &&
      SetBBRGBOffset(1, 0, 0, 0) != 0 && SetIPOrientation(1, static_cast<tagCAM_IP_ORIENTATION>(0), 0) != 0 &&
      SetIPSharpness(1, static_cast<tagCAM_IP_SHARPNESS>(1)) != 0 &&
      SetLVCCDImageType(1, static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(0)) != 0 && SetLVImageSize(1, 680, 512) != 0 &&
      SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(0)) != 0 && SetLVZoom(1, 0, 0, 1.0) != 0 &&
      SetLVBitAPixel(1, 8) != 0 && SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(0)) != 0 &&
      SetSIAAccumulateTimes(1, 1) != 0 && SetSIACCDImageType(1, static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(0)) != 0 &&
      SetSIABytesAChannel(1, 1) != 0 && SetSIAImageSize(1, 680, 512) != 0 &&
      SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(0)) != 0 && SetSIATrimmingRegion(1, nullptr) != 0 &&
      SetRECBinningMode(1, static_cast<tagCAM_REC_BINNING_MODE>(0)) != 0 && SetRECImageSize(1, 680, 512) != 0 &&
      SetRECTrimmingRegion(1, 1, nullptr) != 0 && InitDefault() != 0;
  if (!done) return 0;
  // Only the value 1 turns the pattern on; any other value, including a missing key, turns it off.
  const bool testPattern = zq::platform::GetPrivateProfileInt("Debug", "TestPattern", 0, IniPath().c_str()) == 1;
  // The result of SetDgbTestPattern becomes this method's result.
  return SetDgbTestPattern(testPattern);
}
