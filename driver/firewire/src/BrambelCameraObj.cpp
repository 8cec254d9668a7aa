// CBrambelCameraObj: construction, register access, the configuration ROM, errors, callbacks,
// timers and the initialisation (see BrambelCameraObj.h). Settings are in BrambelSettings.cpp,
// formats and the transfer thread in BrambelTransfer.cpp.
#include "firewire/BrambelCameraObj.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/VeltraneIni.h"
#include "services/VideoRecorder.h"
#include "firewire/NodeTable.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/Timer.h"

namespace {

// An address inside the driver library, for the folder of its "Veltrane.ini".
const int kLibraryAnchor = 0;

// StartTimer reads m_timeout when it arms a timer; these two INI keys fill m_retrySleepTime and
// m_timerResolution once, in the constructor. Nothing in this file reads the file again
// afterwards.
constexpr const char* kSectionTimer = "TimerSetting";
constexpr const char* kKeyRetrySleep = "RetrySleepTime";
constexpr const char* kKeyTimerResolution = "timeSetEventResolution";
// WriteRegister makes at most this many attempts, and only while the bus answers K1394_BUSY. Any
// other failure ends the loop on the first attempt.
constexpr uint32_t kWriteAttempts = 3;
// ReadConfigRomQuadlets adds this base to its offset, so every offset given to it is relative to
// the start of the configuration ROM.
constexpr uint32_t kRomBase = 0x400;
// The quadlet at this address holds, in its low 24 bits, the distance in quadlets from the entry
// to the unique-id leaf. ReadConfigRom uses that distance to find the serial number.
constexpr uint32_t kRomUniqueIdEntry = 0x420;
// The unit directory's command entry must fall in this range. Its low 24 bits, times 4, become
// m_commandBase. For example, 0x40F0F000 gives 0xF0F000 * 4 = 0x3C3C000.
constexpr uint32_t kCommandEntryFirst = 0x40000000;
constexpr uint32_t kCommandEntryLast = 0x40FFFFFF;
// These key bytes are handed to FwReadRomLeafText, one for the vendor text leaf and one for the
// model text leaf.
constexpr uint8_t kKeyVendorLeaf = 0x81;
constexpr uint8_t kKeyModelLeaf = 0x82;
// OnRegisteredCallback accepts ids 0 through 20 inclusive and rejects anything larger with
// kCAM_INVALID_CALLBACK_ID.
constexpr uint32_t kMaxCallbackId = 20;
constexpr uint32_t kFloatShutter1of400 = 0x3B23D70A;  // 0.0025 s

// Both bounds are inclusive. For example, 187 and 10003 pass, while 188, 9999 and -1 fail.
// SetLastError and OnRegisteredCallback then report kCAM_INVALID_ERROR.
bool ErrorInRange(int32_t error) { return (error >= 0 && error <= 187) || (error >= 10000 && error <= 10003); }

}  // namespace

// The address of kLibraryAnchor is what lets the ini path be resolved relative to this library
// rather than the process's current folder.
std::string FwDriverIniPath() { return zq::board::VeltraneIniPath(&kLibraryAnchor); }

// The destination ORs the local-bus bits with only the low 6 bits of nodeId, so nodeId 0x45
// addresses node 5. Register reads mask the same 6 bits back out.
CBrambelCameraObj::CBrambelCameraObj(K1394AdapterHandle adapter, uint8_t nodeId, uint8_t speedCode, uint8_t irmNodeId)
    : m_adapter(adapter),
      m_destination(static_cast<uint16_t>(kFwLocalBus | (nodeId & 0x3F))),
      m_speedCode(speedCode),
      m_managerNodeId(irmNodeId),
      m_table(std::make_unique<CConversionTable>()) {
  // The adapter's GUID and the host's own node id are stored as returned; no result code is
  // checked here.
  K1394GetAdapterGUID(adapter, &m_adapterGuid);
  K1394GetAdapterNodeID(adapter, &m_ownNodeId);
  // The YUV conversion table is built once, before any transfer can start, so every later frame
  // conversion can rely on it.
  BuildYuvTable(m_table.get());
  const std::string ini = FwDriverIniPath();
  m_retrySleepTime = static_cast<uint32_t>(zq::platform::ReadIniInt(ini, kSectionTimer, kKeyRetrySleep, 2));
  m_timerResolution = static_cast<uint32_t>(zq::platform::ReadIniInt(ini, kSectionTimer, kKeyTimerResolution, 10));
  // The stressor gets the same ini path. The destructor stops it last, after every thread that
  // could call SetStress or ClearStress has ended.
  m_stressor.Start(ini.c_str());
}

// Teardown order matters. Killing both timers first means no time-out procedure fires
// mid-teardown. The initialisation thread is then joined, and the transfer thread stopped, before
// the recorder it feeds is deleted.
CBrambelCameraObj::~CBrambelCameraObj() {
  StopTimer(&m_initTimerId);
  StopTimer(&m_transferTimerId);
  JoinInitThread();
  StopTransferThread();
  // The recorder finishes its files and sends nothing more; the transfer thread that fed it is gone.
  delete m_recorder;
  m_stressor.Stop();
}

// --- Errors and checks --------------------------------------------------------------------------

BOOL CBrambelCameraObj::Fail(tagCAM_ERROR error) {
  m_lastError = error;
  return FALSE;
}

BOOL CBrambelCameraObj::CheckCommand(int32_t command) {
  // FwCommandAllowed decides from the command, the current state and whether recording is on. When
  // it refuses, the call records kCAM_API_CALLED_IN_INVALID_STATE and returns FALSE.
  if (FwCommandAllowed(command, m_state.load(), m_recording)) return TRUE;
  return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
}

BOOL CBrambelCameraObj::CheckExposureCommand(int32_t command) {
  if (FwExposureCommandAllowed(command, m_exposureState)) return TRUE;
  return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
}

// The state lock makes this write wait for any check-and-set running in InitTimeoutProc or
// FinishInitialisation, so neither one can overwrite a state set here halfway through.
void CBrambelCameraObj::SetState(int32_t state) {
  std::lock_guard lock(m_stateLock);
  m_state = state;
}

// --- Register access ----------------------------------------------------------------------------

BOOL CBrambelCameraObj::ReadRegister(uint32_t offset, uint32_t* quadlets, uint8_t count, int swap) {
  // A null buffer returns FALSE without touching m_lastError; the callers decide which error to
  // record.
  if (quadlets == nullptr) return FALSE;
  // Retries are left to FwReadRegisterWithRetry. The swap flag is passed through, and all wrappers
  // in this file pass 1.
  return FwReadRegisterWithRetry(m_adapter, static_cast<uint8_t>(m_destination & 0x3F), offset, quadlets, count,
                                 swap) == K1394_SUCCESS
             ? TRUE
             : FALSE;
}

BOOL CBrambelCameraObj::WriteRegister(uint32_t offset, uint32_t* quadlets, uint8_t count) {
  if (quadlets == nullptr) return FALSE;
  // The caller's quadlets are swapped to bus order in place and swapped back at 176, so the buffer
  // holds the caller's values again on return, whether the write succeeded or not.
  for (uint8_t i = 0; i < count; ++i) quadlets[i] = SwapQuadlet(quadlets[i]);
  K1394Result result = K1394_FAILURE;
  for (uint32_t attempt = 0; attempt < kWriteAttempts; ++attempt) {
    // The length is in bytes, count * 4, and kFwCsrBase is added to the offset. A single quadlet
    // therefore writes 4 bytes at kFwCsrBase + offset.
    result = K1394WriteRegister(m_adapter, m_destination, kFwCsrBase + offset, uint32_t{count} * 4, quadlets, nullptr,
                                nullptr);
    if (result != K1394_BUSY) break;
  }
  for (uint8_t i = 0; i < count; ++i) quadlets[i] = SwapQuadlet(quadlets[i]);
  return result == K1394_SUCCESS ? TRUE : FALSE;
}

BOOL CBrambelCameraObj::ReadConfigRomQuadlets(uint32_t offset, uint32_t* quadlets, uint8_t count) {
  return ReadRegister(kRomBase + offset, quadlets, count, 1);
}

BOOL CBrambelCameraObj::ReadCommand(uint32_t offset, uint32_t* quadlets, uint8_t count) {
  // A base of zero means ReadConfigRom has not found that register space yet. The call then fails
  // without any bus access; the same holds for the advanced and vendor wrappers.
  return m_commandBase != 0 && ReadRegister(m_commandBase + offset, quadlets, count, 1);
}
BOOL CBrambelCameraObj::WriteCommand(uint32_t offset, uint32_t value) {
  return m_commandBase != 0 && WriteRegister(m_commandBase + offset, &value, 1);
}
BOOL CBrambelCameraObj::ReadAdvanced(uint32_t offset, uint32_t* quadlets, uint8_t count) {
  return m_advancedBase != 0 && ReadRegister(m_advancedBase + offset, quadlets, count, 1);
}
BOOL CBrambelCameraObj::WriteAdvanced(uint32_t offset, uint32_t value) {
  return m_advancedBase != 0 && WriteRegister(m_advancedBase + offset, &value, 1);
}
BOOL CBrambelCameraObj::ReadVendor(uint32_t offset, uint32_t* quadlets, uint8_t count) {
  return m_vendorBase != 0 && ReadRegister(m_vendorBase + offset, quadlets, count, 1);
}
BOOL CBrambelCameraObj::WriteVendor(uint32_t offset, uint32_t value) {
  return m_vendorBase != 0 && WriteRegister(m_vendorBase + offset, &value, 1);
}
BOOL CBrambelCameraObj::ReadFormat7(uint32_t offset, uint32_t* quadlets, uint8_t count) {
  // m_currentMode indexes the 8-entry table of format 7 bases. A mode outside 0..7, or one whose
  // base was never read, fails without touching the bus.
  if (m_currentMode < 0 || m_currentMode >= 8 || m_format7Bases[m_currentMode] == 0) return FALSE;
  return ReadRegister(m_format7Bases[m_currentMode] + offset, quadlets, count, 1);
}
BOOL CBrambelCameraObj::WriteFormat7(uint32_t offset, uint32_t value) {
  if (m_currentMode < 0 || m_currentMode >= 8 || m_format7Bases[m_currentMode] == 0) return FALSE;
  return WriteRegister(m_format7Bases[m_currentMode] + offset, &value, 1);
}

namespace {
// The shared body of the two feature setters: presence in the inquiry and the register, the value
// inside the inquiry's minimum and maximum, written only when it differs.
template <typename Read, typename Write>
BOOL SetFeature(Read read, Write write, uint32_t inquiryOffset, uint32_t registerOffset, uint32_t value) {
  // The inquiry quadlet carries the minimum in bits 12..23 and the maximum in bits 0..11. For
  // example, low bits 0x0010FF give a minimum of 1 and a maximum of 0xFF, so value 0 or 0x100 is
  // refused.
  uint32_t inquiry = 0;
  uint32_t current = 0;
  if (!read(inquiryOffset, &inquiry) || (inquiry & fwreg::kPresence) == 0) return FALSE;
  if (!read(registerOffset, &current) || (current & fwreg::kPresence) == 0) return FALSE;
  const uint32_t minimum = (inquiry >> 12) & 0xFFF;
  const uint32_t maximum = inquiry & 0xFFF;
  if (value < minimum || value > maximum) return FALSE;
  // A value already in place returns TRUE without writing, so repeated setup costs one read per
  // feature.
  if ((current & 0xFFF) == value) return TRUE;
  // Only the low 12 value bits are replaced; the presence and control flags in the upper bits are
  // written back unchanged.
  return write(registerOffset, (current & ~0xFFFu) | value);
}
}  // namespace

BOOL CBrambelCameraObj::SetFeatureValue(uint32_t inquiryOffset, uint32_t registerOffset, uint32_t value) {
  // The lambdas bind SetFeature to the command register space. SetAdvancedFeatureValue does the
  // same for the advanced space, so one body serves both.
  return SetFeature([this](uint32_t o, uint32_t* v) { return ReadCommand(o, v); },
                    [this](uint32_t o, uint32_t v) { return WriteCommand(o, v); }, inquiryOffset, registerOffset,
                    value);
}

BOOL CBrambelCameraObj::SetAdvancedFeatureValue(uint32_t inquiryOffset, uint32_t registerOffset, uint32_t value) {
  return SetFeature([this](uint32_t o, uint32_t* v) { return ReadAdvanced(o, v); },
                    [this](uint32_t o, uint32_t v) { return WriteAdvanced(o, v); }, inquiryOffset, registerOffset,
                    value);
}

// --- Configuration ROM ----------------------------------------------------------------------------

BOOL CBrambelCameraObj::ReadConfigRom() {
  const uint8_t node = static_cast<uint8_t>(m_destination & 0x3F);
  uint32_t value = 0;
  // Serial number: the second data quadlet of the node-unique-id leaf.
  if (!ReadRegister(kRomUniqueIdEntry, &value, 1, 1)) return FALSE;
  // The leaf address is the entry address plus the entry's low 24 bits in quadlets. For example,
  // low bits 0x000002 put the leaf at 0x420 + 8 = 0x428.
  const uint32_t leaf = kRomUniqueIdEntry + (value & 0xFFFFFF) * 4;
  if (!ReadRegister(leaf + 8, &value, 1, 1)) return FALSE;
  // Only the low 20 bits of that quadlet are kept as the serial number.
  m_serialNumber = value & 0xFFFFF;
  uint32_t directory = 0;
  if (!FwReadUnitDirectory(m_adapter, node, &directory)) return FALSE;
  // The command base, vendor text and model text are read only while still unknown, so a repeated
  // ReadConfigRom reuses them and does not reread those leaves.
  if (m_commandBase == 0) {
    if (!ReadRegister(directory + 4, &value, 1, 1)) return FALSE;
    if (value < kCommandEntryFirst || value > kCommandEntryLast) return FALSE;
    m_commandBase = (value & 0xFFFFFF) * 4;
  }
  if (m_vendor[0] == '\0' && !FwReadRomLeafText(m_adapter, node, directory + 8, kKeyVendorLeaf, m_vendor)) {
    return FALSE;
  }
  if (m_model[0] == '\0' && !FwReadRomLeafText(m_adapter, node, directory + 12, kKeyModelLeaf, m_model)) {
    return FALSE;
  }
  if (K1394GetSpeed(m_adapter, m_destination, &m_cameraSpeed) != K1394_SUCCESS) return FALSE;
  if (!ReadCommand(fwreg::kBasicInquiry, &m_basicInquiry)) return FALSE;
  // The camera counts as 1394b only when three conditions hold: the adapter's speed code exceeds
  // 2, the camera's speed exceeds 2, and bit 23 of the basic inquiry is set.
  m_is1394b = (m_speedCode > 2 && m_cameraSpeed > 2 && (m_basicInquiry & (1u << 23)) != 0) ? 1 : 0;
  if (!ReadCommand(fwreg::kAdvancedOffset, &value)) return FALSE;
  // The advanced offset is in quadlets. If it reads as zero, m_advancedBase stays 0, and every
  // ReadAdvanced and WriteAdvanced call then fails.
  m_advancedBase = value * 4;
  if (!ReadCommand(fwreg::kFormatInquiry, &m_formatInquiry)) return FALSE;
  for (uint32_t format = 0; format < 8; ++format) {
    // Formats are numbered from the most significant bit, so format 0 is bit 31. Only formats the
    // camera reports have their mode inquiry read; the others keep their earlier value.
    if ((m_formatInquiry & (1u << (31 - format))) == 0) continue;
    if (!ReadCommand(fwreg::kModeInquiry + 4 * format, &m_modeInquiry[format])) return FALSE;
  }
  // The bases are cleared so that a camera no longer offering format 7 cannot leave stale bases
  // behind for ReadFormat7 and WriteFormat7.
  std::memset(m_format7Bases, 0, sizeof(m_format7Bases));
  // Bit 24 is format 7, that is 31 - 7. Its modes are the top byte of the mode inquiry, mode 0 at
  // bit 31, and each present mode gets its base.
  if ((m_formatInquiry & (1u << 24)) != 0 && (m_modeInquiry[7] & 0xFF000000u) != 0) {
    for (uint32_t mode = 0; mode < 8; ++mode) {
      if ((m_modeInquiry[7] & (1u << (31 - mode))) == 0) continue;
      if (!ReadCommand(fwreg::kFormat7Offsets + 4 * mode, &value)) return FALSE;
      m_format7Bases[mode] = value * 4;
    }
  }
  uint32_t iso = 0;
  if (!ReadCommand(fwreg::kIsoChannel, &iso)) return FALSE;
  // In 1394b operation, bit 15 is set and the low 3 bits become 3. Otherwise, bits 24..25 become 2
  // and bit 15 is cleared. The register is written only when this value differs from what was
  // read.
  const uint32_t wanted =
      m_is1394b != 0 ? ((iso | (1u << 15)) & ~0x7u) | 3u : ((iso & ~(3u << 24)) | (2u << 24)) & ~(1u << 15);
  if (wanted != iso && !WriteCommand(fwreg::kIsoChannel, wanted)) return FALSE;
  if (!ReadCommand(fwreg::kVideoFormat, &value)) return FALSE;
  // Format, mode and frame rate are each held as an index in the top 3 bits of their register, so
  // the shift by 29 yields 0..7.
  m_currentFormat = static_cast<int32_t>(value >> 29);
  if (!ReadCommand(fwreg::kVideoMode, &value)) return FALSE;
  m_currentMode = static_cast<int32_t>(value >> 29);
  if (!ReadCommand(fwreg::kFrameRate, &value)) return FALSE;
  m_currentFrameRate = static_cast<int32_t>(value >> 29);
  return TRUE;
}

// --- Errors and callbacks -----------------------------------------------------------------------

BOOL CBrambelCameraObj::SetLastError(int32_t error) {
  // The range check comes before the state check, so an out-of-range error is reported as
  // kCAM_INVALID_ERROR even in a state where the command is not allowed.
  if (!ErrorInRange(error)) return Fail(kCAM_INVALID_ERROR);
  if (!CheckCommand(SET_LASTERROR)) return FALSE;
  m_lastError = error;
  return TRUE;
}

BOOL CBrambelCameraObj::GetLastError(int32_t* error) {
  if (!CheckCommand(GET_LASTERROR)) return FALSE;
  // The state check runs before the null check, so a disallowed state wins over a null pointer.
  if (error == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *error = m_lastError;
  return TRUE;
}

void CBrambelCameraObj::RaiseCallback(uint32_t id, uint64_t value, int64_t value2, int32_t error) {
  // The callback and the user pointer are loaded separately and no lock is held, so
  // RegisterCallback may replace them on another thread while this runs.
  const CAM_CALLBACK_FUNC callback = m_callback.load();
  if (callback == nullptr) return;
  callback(m_cameraHandle, static_cast<tagCAM_CALLBACK_ID>(id), value, value2, static_cast<tagCAM_ERROR>(error),
           m_callbackUser.load());
}

BOOL CBrambelCameraObj::OnRegisteredCallback(uint32_t id, uint64_t value, int64_t value2, int32_t error) {
  if (!CheckCommand(ON_REGISTEREDCALLBACK)) return FALSE;
  if (m_callback.load() == nullptr) return Fail(kCAM_NO_CALLBACK_FUNC);
  if (id > kMaxCallbackId) return Fail(kCAM_INVALID_CALLBACK_ID);
  if (!ErrorInRange(error)) return Fail(kCAM_INVALID_ERROR);
  RaiseCallback(id, value, value2, error);
  return TRUE;
}

BOOL CBrambelCameraObj::RegisterCallback(CAM_CALLBACK_FUNC callback, void* user) {
  if (!CheckCommand(REGISTER_CALLBACK)) return FALSE;
  if (callback == nullptr) return Fail(kCAM_INVALID_CALLBACK_FUNC);
  // The user pointer is stored before the callback. A RaiseCallback that loads the new callback
  // therefore also loads the new user pointer, since it reads them in the opposite order.
  m_callbackUser = user;
  m_callback = callback;
  return TRUE;
}

BOOL CBrambelCameraObj::GetRegisteredCallback(CAM_CALLBACK_FUNC* callback, void** user) {
  if (!CheckCommand(GET_REGISTEREDCALLBACK)) return FALSE;
  if (callback == nullptr || user == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *callback = m_callback.load();
  *user = m_callbackUser.load();
  return TRUE;
}

BOOL CBrambelCameraObj::SetTimeout(uint32_t ms) {
  if (!CheckCommand(SET_TIMEOUT)) return FALSE;
  m_timeout = ms;
  return TRUE;
}

BOOL CBrambelCameraObj::GetTimeout(uint32_t* ms) {
  if (!CheckCommand(GET_TIMEOUT)) return FALSE;
  if (ms == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *ms = m_timeout;
  return TRUE;
}

// --- Timers ---------------------------------------------------------------------------------------

BOOL CBrambelCameraObj::StartTimer(uint32_t* id, void (*procedure)(CBrambelCameraObj*)) {
  const uint32_t timeout = m_timeout.load();
  // A zero timeout turns the time-out off. The call succeeds, arms no timer and leaves *id as it
  // was.
  if (timeout == 0) return TRUE;
  uint32_t previous = 0;
  uint32_t started = 0;
  {
    std::lock_guard lock(m_timerLock);
    // The old id is taken and zeroed under the lock, so StopTimer on another thread cannot kill
    // the same timer twice.
    previous = *id;
    *id = 0;
  }
  // The kill runs outside m_timerLock because it waits for a firing procedure, and that procedure
  // may itself call StopTimer, which takes the lock.
  if (previous != 0) zq::platform::KillTimer(previous);
  // The procedure runs on the timer service's thread with this camera as its argument; the timer
  // id it is given is ignored.
  started = zq::platform::StartOneShotTimer(timeout, [this, procedure](uint32_t) { procedure(this); });
  std::lock_guard lock(m_timerLock);
  *id = started;
  // A zero id from StartOneShotTimer means the timer did not start; the zero is still stored, so a
  // later StopTimer kills nothing.
  return started != 0 ? TRUE : FALSE;
}

void CBrambelCameraObj::StopTimer(uint32_t* id) {
  uint32_t running = 0;
  {
    // The id is cleared under the lock; the kill waits for a firing procedure, so it runs outside.
    std::lock_guard lock(m_timerLock);
    running = *id;
    *id = 0;
  }
  if (running != 0) zq::platform::KillTimer(running);
}

void CBrambelCameraObj::InitTimeoutProc(CBrambelCameraObj* camera) {
  {
    std::lock_guard lock(camera->m_stateLock);
    // Only an initialisation still in progress is ended here. If FinishInitialisation already
    // changed the state, the time-out does nothing and raises no callback.
    if (camera->m_state != kFwStateInitialising) return;
    // The state falls back to what InitCamera saved before switching to initialising.
    camera->m_state = camera->m_savedState;
  }
  camera->StopTimer(&camera->m_initTimerId);
  camera->m_lastError = kCAM_INITIALIZE_TIMEOUT;
  // The application learns of the time-out through the same INIT_COMPLETE callback a finished
  // initialisation uses, only carrying kCAM_INITIALIZE_TIMEOUT.
  camera->RaiseCallback(kCAM_CALLBACK_INIT_COMPLETE, 0, 0, kCAM_INITIALIZE_TIMEOUT);
}

// --- Initialisation -------------------------------------------------------------------------------

void CBrambelCameraObj::JoinInitThread() {
  if (m_initThread) {
    // Join blocks until the thread has returned. Resetting the pointer afterwards lets InitCamera
    // start a fresh thread.
    m_initThread->Join();
    m_initThread.reset();
  }
}

BOOL CBrambelCameraObj::InitCamera(int32_t mode) {
  // Only values above 1 are refused. A negative mode passes and, like 1, becomes m_initMode 1 at
  // 416.
  if (mode > 1) return Fail(kCAM_API_INVALID_PARAM);
  if (!CheckCommand(INIT_CAMERA)) return FALSE;
  if (m_callback.load() == nullptr) return Fail(kCAM_NO_CALLBACK_FUNC);
  // A previous initialisation thread has ended (its state was left); collect it.
  JoinInitThread();
  // The transfer thread is started at most once per object; the flag stays set for later
  // InitCamera calls.
  if (m_transferThreadStarted == 0) {
    if (!StartTransferThread()) return Fail(kCAM_API_LIB_INITIALIZE_ERROR);
    m_transferThreadStarted = 1;
  }
  m_initMode = mode != 0 ? 1 : 0;
  {
    std::lock_guard lock(m_stateLock);
    // The saved state is what both the time-out and a failed initialisation restore.
    m_savedState = m_state;
    m_state = kFwStateInitialising;
  }
  // The timer is armed before the thread starts, so even an initialisation that never returns is
  // reported. With a zero timeout there is no such report.
  if (!StartTimer(&m_initTimerId, &CBrambelCameraObj::InitTimeoutProc)) {
    StopTransferThread();
    SetState(m_savedState);
    return Fail(kCAM_WINAPI_CANNOT_START_TIMEOUT_TIMER);
  }
  auto thread = std::make_unique<zq::platform::Thread>();
  // The thread's exit code is 0 on success and 1 on failure. The outcome reaches the application
  // through FinishInitialisation's callback.
  if (!thread->Start([this]() -> uint32_t { return InitCameraThread() ? 0u : 1u; }, false,
                     zq::platform::ThreadPriority::Highest, "fw-init")) {
    StopTimer(&m_initTimerId);
    StopTransferThread();
    SetState(m_savedState);
    return Fail(kCAM_API_LIB_INITIALIZE_ERROR);
  }
  m_initThread = std::move(thread);
  return TRUE;
}

void CBrambelCameraObj::FinishInitialisation(bool success) {
  {
    std::lock_guard lock(m_stateLock);
    // The time-out has already ended this initialisation and reported it.
    if (m_state != kFwStateInitialising) return;
    // Success leaves the camera idle, and failure returns it to the state saved by InitCamera, all
    // under the same lock that InitTimeoutProc uses.
    m_state = success ? kFwStateIdle : m_savedState;
  }
  StopTimer(&m_initTimerId);
  const int32_t error = success ? kCAM_NO_ERROR : kCAM_API_LIB_INITIALIZE_ERROR;
  m_lastError = error;
  RaiseCallback(kCAM_CALLBACK_INIT_COMPLETE, 0, 0, error);
}

BOOL CBrambelCameraObj::InitCameraThread() {
  // Mode 0 skips every register step and reports success at once.
  if (m_initMode == 0) {
    FinishInitialisation(true);
    return TRUE;
  }
  // The focus region is read only after every register step has succeeded; a failure in either
  // reports kCAM_API_LIB_INITIALIZE_ERROR.
  const bool success = RunInitialisationSteps() && ReadFocusRegion(&m_focusRegion) != FALSE;
  FinishInitialisation(success);
  return success ? TRUE : FALSE;
}

bool CBrambelCameraObj::RunInitialisationSteps() {
  {
    uint32_t value = 0;
    // Isochronous transfer is switched off first, so the format, mode and rate below change while
    // no stream is running.
    if (!WriteCommand(fwreg::kIsoEnable, 0)) return false;
    // The camera is put into format 7, mode 0, rate index 0, and GetVideoGeometry then reads the
    // geometry of that mode.
    if (!WriteCurrentFormat(7) || !WriteCurrentMode(0) || !WriteCurrentFrameRate(0) || !GetVideoGeometry()) {
      return false;
    }
    if (!ReadCommand(fwreg::kWhiteBalance, &value) || !WriteCommand(fwreg::kWhiteBalance, value | fwreg::kAutomatic)) {
      return false;
    }
    m_wbMode = 0;
    if (!SetAdvancedFeatureValue(fwreg::kAeModeInquiry, fwreg::kAeMode, 1)) return false;
    m_aeMode = 0;
    if (!ReadCommand(fwreg::kAutoExposure, &value) || !WriteCommand(fwreg::kAutoExposure, value | fwreg::kOnOff)) {
      return false;
    }
    if (!WriteAdvanced(fwreg::kAeShutter, kFloatShutter1of400)) return false;
    m_aeShutter = {1, 400};
    if (!SetFeatureValue(fwreg::kGainInquiry, fwreg::kGain, 0)) return false;
    m_iso = 100;
    if (!SetFeatureValue(fwreg::kSaturationInquiry, fwreg::kSaturation, 1) ||
        !SetFeatureValue(fwreg::kHueInquiry, fwreg::kHue, 0)) {
      return false;
    }
    m_ipColour = 6;
    if (!SetFeatureValue(fwreg::kSharpnessInquiry, fwreg::kSharpness, 2)) return false;
    m_sharpness = 1;
    if (!ReadCommand(fwreg::kShutter, &value) ||
        !WriteCommand(fwreg::kShutter, value | fwreg::kOnOff | fwreg::kAutomatic)) {
      return false;
    }
    m_exposureMode = 1;
    if (!SetFeatureValue(fwreg::kAutoExposureInquiry, fwreg::kAutoExposure, 0)) return false;
    m_aeAdjustment = 0;
    // The vendor space holds the presets as pairs of quadlets, red then blue. Preset 4 seeds both
    // the manual and one-push gains, with green set to 0.
    uint32_t presets[2 * kPresetCount] = {};
    if (!ReadVendor(fwreg::kWbPresets, presets, 2 * kPresetCount)) return false;
    for (int i = 0; i < kPresetCount; ++i) m_presets[i] = {presets[2 * i], presets[2 * i + 1]};
    m_manualGains = {static_cast<double>(m_presets[4].red), 0.0, static_cast<double>(m_presets[4].blue)};
    m_onePushGains = m_manualGains;
    m_fcsRunning = 0;
    m_fcsRaw = m_fcsRawPeak = m_fcsIndicator = m_fcsPeak = 0;
    m_transferMode = 0;
    m_orientation = 0;
    m_lvWidth = 1600, m_lvHeight = 1200, m_lvBinning = 0;
    m_recWidth = 400, m_recHeight = 300, m_recBinning = 0;
    m_siaWidth = 1600, m_siaHeight = 1200, m_siaBinning = 0;
    m_manualShutter = {1, 400};
    if (!WriteCommand(fwreg::kShutterAbsolute, kFloatShutter1of400)) return false;
    if (ReadCommand(fwreg::kWhiteBalance, &value) && (value & fwreg::kPresence) != 0) {
      // The top byte of the white balance register is kept, preset 4's blue goes into bits 12..23,
      // and red into bits 0..11. The write happens only when the feature is present.
      const uint32_t preset = (value & 0xFF000000u) | ((m_presets[4].blue & 0xFFF) << 12) | (m_presets[4].red & 0xFFF);
      if (!WriteCommand(fwreg::kWhiteBalance, preset)) return false;
    }
    return true;
  }
}

BOOL CBrambelCameraObj::DeleteCamera() {
  // Teardown order: the init timer is killed first, then the transfer timer, any recording, and
  // the transfer thread. Only after that is the camera marked uninitialised.
  if (!CheckCommand(DELETE_CAMERA)) return FALSE;
  StopTimer(&m_initTimerId);
  StopTransferTimer();
  StopRecording(m_recordChannel, 0);
  StopTransferThread();
  SetState(kFwStateUninitialised);
  return TRUE;
}
