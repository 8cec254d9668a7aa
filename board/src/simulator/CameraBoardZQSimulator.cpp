// CCameraBoardZQSimulator: construction, start and exit, and the board operations that need no
// head protocol.
#include "board/CameraBoardZQSimulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "CaptureResources.h"
#include "SimulatorLock.h"
#include "SimulatorState.h"
#include "SimulatorTables.h"
#include "board/TestPattern.h"
#include "board/VeltraneIni.h"
#include "platform/Clock.h"
#include "platform/CrossProcess.h"
#include "platform/Event.h"
#include "platform/Ini.h"
#include "platform/MessageQueue.h"
#include "platform/Path.h"
#include "platform/Thread.h"
#include "platform/VersionRecord.h"

using zq::board::simulator::BoardLock;
namespace sim = zq::board::simulator;

// --- Process-wide state ---

CSimulatorRegisterMap& CCameraBoardZQSimulator::g_clPCIRegister = *new CSimulatorRegisterMap();
// Every simulator instance in the process shares these atomics. ResetProcessStateForTests stores
// zero into each of them, but not into g_csImage.
std::atomic<uint16_t> CCameraBoardZQSimulator::g_nNotifyCode{0};
zq::platform::CriticalSection CCameraBoardZQSimulator::g_csImage;
std::atomic<int32_t> CCameraBoardZQSimulator::g_bUpdateMode{0};
std::atomic<int32_t> CCameraBoardZQSimulator::g_bShotGate{0};
std::atomic<uint32_t> CCameraBoardZQSimulator::g_dwFrameMarker{0};
std::atomic<uint32_t> CCameraBoardZQSimulator::g_dwFrameCounter{0};
std::atomic<int32_t> CCameraBoardZQSimulator::g_bLiveShot{0};
std::atomic<int32_t> CCameraBoardZQSimulator::g_bFieldMark{0};
std::atomic<int32_t> CCameraBoardZQSimulator::g_nCheckSumErrorCount{0};
std::atomic<int32_t> CCameraBoardZQSimulator::g_nWriteErrorCount{0};

namespace {

constexpr size_t kBoardTextBytes = 128;   // `Board`: up to 127 characters
constexpr size_t kSourceTextBytes = 260;  // image sources: up to 259 characters
// GetIniFilePath formats at most this many characters and adds one byte for the terminator.
constexpr size_t kIniPathChars = 260;
// GetVersion writes at most this many bytes, terminator included, so the caller's buffer must hold
// that much.
constexpr size_t kVersionTextBytes = 32;
// GetSysVersion copies this text verbatim, terminator included.
constexpr const char* kSysVersion = "2.3.14.1";

// Guards g_eventNameOverride. An empty override means RandomTriggerEventName returns
// kRandomTriggerEventName.
std::mutex g_eventNameMutex;
std::string g_eventNameOverride;

// "a, b, c, d" (commas or dots) into four numbers; false when fewer than four.
bool ParseVersionText(const std::string& text, unsigned numbers[4]) {
  // Each pass skips non-digit characters and then parses one run of digits, so "2, 3, 14, 1" gives
  // 2, 3, 14, 1. "1.2.3" runs out of text before the fourth number.
  const char* cursor = text.c_str();
  for (int i = 0; i < 4; ++i) {
    while (*cursor != '\0' && (*cursor < '0' || *cursor > '9')) ++cursor;
    if (*cursor == '\0') return false;
    char* end = nullptr;
    // Each number is cut to 16 bits, so 70000 becomes 4464. strtoul moves end past the digits, and
    // the next pass starts scanning there.
    numbers[i] = static_cast<unsigned>(std::strtoul(cursor, &end, 10)) & 0xFFFFu;
    cursor = end;
  }
  return true;
}

}  // namespace

// --- Construction, copies, destruction ---

CCameraBoardZQSimulator::CCameraBoardZQSimulator() {
  // Every allocation uses nothrow, so a failure leaves a null member rather than throwing;
  // Initialize checks these members and returns VREL_NO_RESOURCES.
  m_hBoardMutex.reset(new (std::nothrow) zq::platform::RecursiveTimedMutex());
  m_hReadDoneEvent.reset(new (std::nothrow) zq::platform::Event(false, false));
  m_hWriteDoneEvent.reset(new (std::nothrow) zq::platform::Event(false, false));
  m_hRandomTriggerStopEvent.reset(new (std::nothrow) zq::platform::Event(false, false));
  m_hRandomTriggerRearmEvent.reset(new (std::nothrow) zq::platform::Event(false, false));
  m_hStopWorkers.reset(new (std::nothrow) zq::platform::Event(true, false));
  m_hRandomTriggerInputEvent.reset(new (std::nothrow) zq::platform::CrossProcessEvent());

  // Fills the process-wide register map from the ini file and sets the board kind. This comes
  // before the PCI memory so the kind is already known.
  LoadRegisters();

  // The trailing () zeroes the buffer. LoadPCIMemory runs only when allocation succeeded;
  // otherwise register reads and writes return VREL_NOT_READY.
  m_pPCIMemory.reset(new (std::nothrow) uint8_t[kBoardMemoryBytes]());
  if (m_pPCIMemory) LoadPCIMemory(m_pPCIMemory.get());
  ClearUpdateMemory();
  // Live frame numbering starts at 1.
  m_nLiveFrameNumber.store(1);
  AllocateLutTables();
}

// The copy gets its own mutex and events rather than sharing the source's. LoadRegisters is not
// called because the register map is process-wide. The zeroed PCI memory is then overwritten by
// CopyConfigurationFrom.
CCameraBoardZQSimulator::CCameraBoardZQSimulator(const CCameraBoardZQSimulator& other) : CVirtualCamera(other) {
  m_hBoardMutex.reset(new (std::nothrow) zq::platform::RecursiveTimedMutex());
  m_hReadDoneEvent.reset(new (std::nothrow) zq::platform::Event(false, false));
  m_hWriteDoneEvent.reset(new (std::nothrow) zq::platform::Event(false, false));
  m_hRandomTriggerStopEvent.reset(new (std::nothrow) zq::platform::Event(false, false));
  m_hRandomTriggerRearmEvent.reset(new (std::nothrow) zq::platform::Event(false, false));
  m_hStopWorkers.reset(new (std::nothrow) zq::platform::Event(true, false));
  m_hRandomTriggerInputEvent.reset(new (std::nothrow) zq::platform::CrossProcessEvent());
  m_pPCIMemory.reset(new (std::nothrow) uint8_t[kBoardMemoryBytes]());
  AllocateLutTables();
  CopyConfigurationFrom(other);
}

// Keeps this object's own threads, events and started state, and copies only the configuration.
CCameraBoardZQSimulator& CCameraBoardZQSimulator::operator=(const CCameraBoardZQSimulator& other) {
  if (this == &other) return *this;
  CVirtualCamera::operator=(other);
  CopyConfigurationFrom(other);
  return *this;
}

// Copies each atomic by loading from the source and storing here. Threads, events, the initialized
// and exited flags, and the frame buffer pointer are not copied.
void CCameraBoardZQSimulator::CopyConfigurationFrom(const CCameraBoardZQSimulator& other) {
  SetBoardKind(other.CurrentBoardKind());
  m_bCif3Extension = other.m_bCif3Extension;
  m_lReadTimeOut.store(other.m_lReadTimeOut.load());
  m_lWriteTimeOut.store(other.m_lWriteTimeOut.load());
  m_bLnkNotifyOff.store(other.m_bLnkNotifyOff.load());
  m_nCaptureMode.store(other.m_nCaptureMode.load());
  m_nLiveFrameNumber.store(other.m_nLiveFrameNumber.load());
  m_dwFlashAddress.store(other.m_dwFlashAddress.load());
  m_dwCPURomAddress.store(other.m_dwCPURomAddress.load());
  m_nTestPath.store(other.m_nTestPath.load());
  m_dwTransferBytes.store(other.m_dwTransferBytes.load());
  m_nLiveSource = other.m_nLiveSource;
  m_nStillSource = other.m_nStillSource;
  m_nStillBayerSource = other.m_nStillBayerSource;
  m_strLiveSource = other.m_strLiveSource;
  m_strStillSource = other.m_strStillSource;
  m_strStillBayerSource = other.m_strStillBayerSource;
  {
    // Holds both objects' memory mutexes for the whole copy. If either buffer is missing, the copy
    // is skipped and this side keeps its current bytes.
    zq::platform::MutexPairLock lock(m_memoryMutex, other.m_memoryMutex);
    if (m_pPCIMemory && other.m_pPCIMemory) {
      std::memcpy(m_pPCIMemory.get(), other.m_pPCIMemory.get(), kBoardMemoryBytes);
    }
  }
  // Raw tables and derived tables have different sizes, so each is copied with its own byte count.
  // A missing table on either side is skipped.
  zq::platform::MutexPairLock lock(m_lutMutex, other.m_lutMutex);
  for (int i = 0; i < 4; ++i) {
    if (m_pLutRaw[i] && other.m_pLutRaw[i]) std::memcpy(m_pLutRaw[i].get(), other.m_pLutRaw[i].get(), kLutTableBytes);
    if (m_pLut[i] && other.m_pLut[i]) std::memcpy(m_pLut[i].get(), other.m_pLut[i].get(), kDerivedLutBytes);
  }
  if (m_pLutBoosted && other.m_pLutBoosted) {
    std::memcpy(m_pLutBoosted.get(), other.m_pLutBoosted.get(), kDerivedLutBytes);
  }
}

CCameraBoardZQSimulator::~CCameraBoardZQSimulator() {
  // The threads use this object: they stop before anything of it goes.
  StopThreads();
  if (m_hRandomTriggerInputEvent) m_hRandomTriggerInputEvent->Close();
  FreeUpdateMemory();
}

// --- Configuration ---

std::string CCameraBoardZQSimulator::IniPath() const { return zq::board::VeltraneIniPath(); }

// Null or zero size leaves the buffer untouched. The path is first cut to 260 characters and then
// to the caller's size, so size 10 receives 9 characters and a terminator.
void CCameraBoardZQSimulator::GetIniFilePath(char* path, uint32_t size) const {
  if (path == nullptr || size == 0) return;
  char formatted[kIniPathChars + 1];
  std::snprintf(formatted, sizeof(formatted), "%.260s", IniPath().c_str());
  std::snprintf(path, size, "%s", formatted);
}

// The base class stores the kind as a plain int32_t. atomic_ref lets worker threads and setters
// read and write it without tearing.
void CCameraBoardZQSimulator::SetBoardKind(int32_t kind) { std::atomic_ref<int32_t>(m_nBoardKind).store(kind); }

int32_t CCameraBoardZQSimulator::CurrentBoardKind() const {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(m_nBoardKind)).load();
}

// Relies on every Pendrix kind lying between kBoardKindZQ13 and kBoardKindZQ20Mono in the kind
// numbering.
int32_t CCameraBoardZQSimulator::IsPendrix() const {
  const int32_t kind = CurrentBoardKind();
  return kind >= kBoardKindZQ13 && kind <= kBoardKindZQ20Mono ? 1 : 0;
}

// Only ZQ20Mono shifts register codes, by 0x2000, so 0x0005 becomes 0x2005; every other kind
// returns the code unchanged.
uint16_t CCameraBoardZQSimulator::DetectRegID(uint16_t code) const {
  return CurrentBoardKind() == kBoardKindZQ20Mono ? static_cast<uint16_t>(code + 0x2000) : code;
}

// Reads Board (default "ZQ10") and writes it back, so the key exists in the file afterwards.
void CCameraBoardZQSimulator::LoadRegisters() {
  const std::string ini = IniPath();
  const char* path = ini.c_str();
  char board[kBoardTextBytes] = {};
  zq::platform::GetPrivateProfileString(kIniSection, "Board", "ZQ10", board, sizeof(board), path);
  zq::platform::WritePrivateProfileString(kIniSection, "Board", board, path);

  auto store = [](const sim::RegisterBytes& entry) { g_clPCIRegister.Store(entry.code, entry.bytes, entry.length); };
  // Stays ZQ10 when neither the model table nor the CIF3 table matches the Board text.
  int32_t kind = kBoardKindZQ10;
  size_t count = 0;

  // Step 1: the model's identification texts and status.
  const sim::ModelRegisters* models = sim::ModelTable(&count);
  for (size_t i = 0; i < count; ++i) {
    const sim::ModelRegisters& model = models[i];
    // Compares each model's own prefix length against Board. The break means the first matching
    // entry wins.
    if (std::strncmp(board, model.board, model.compareLength) != 0) continue;
    kind = model.boardKind;
    g_clPCIRegister.Store(0x0002, model.id2, std::strlen(model.id2));
    g_clPCIRegister.Store(0x0005, model.id5, std::strlen(model.id5));
    g_clPCIRegister.Store(sim::kStatusCode, model.status, model.statusLength);
    if (model.zeroSettings) {
      size_t zeroed = 0;
      const uint16_t* codes = sim::ZeroedSettingCodes(&zeroed);
      // Each listed setting code is stored as a single zero byte.
      for (size_t z = 0; z < zeroed; ++z) g_clPCIRegister.Store(codes[z], "\0", 1);
    }
    break;
  }

  // Step 2: every model.
  const sim::RegisterBytes* common = sim::CommonRegisterTable(&count);
  // Common registers are stored for every board after the model step, matched or not.
  for (size_t i = 0; i < count; ++i) store(common[i]);
  const uint32_t shutterCount = zq::platform::GetPrivateProfileInt(kIniSection, "ShutterCount", 0, path);
  // Stores the count low byte first, so 0x01020304 becomes 04 03 02 01.
  const uint8_t shutterBytes[4] = {static_cast<uint8_t>(shutterCount), static_cast<uint8_t>(shutterCount >> 8),
                                   static_cast<uint8_t>(shutterCount >> 16), static_cast<uint8_t>(shutterCount >> 24)};
  g_clPCIRegister.Store(sim::kShutterCountCode, shutterBytes, sizeof(shutterBytes));
  // Writes the count back. ExternalTrigger and Error are reset to 0 on every load.
  zq::platform::WritePrivateProfileString(kIniSection, "ShutterCount", std::to_string(shutterCount).c_str(), path);
  zq::platform::WritePrivateProfileString(kIniSection, "ExternalTrigger", "0", path);
  zq::platform::WritePrivateProfileString(kIniSection, "Error", "0", path);

  // Step 3: the CIF3 generation.
  const sim::Cif3Model* cif3 = sim::Cif3ModelTable(&count);
  for (size_t i = 0; i < count; ++i) {
    // A CIF3 match overrides the kind and status set in step 1.
    if (std::strncmp(board, cif3[i].board, 4) != 0) continue;
    kind = cif3[i].boardKind;
    for (size_t r = 0; r < cif3[i].registerCount; ++r) store(cif3[i].registers[r]);
    size_t commonCount = 0;
    const sim::RegisterBytes* cif3Common = sim::Cif3CommonRegisterTable(&commonCount);
    for (size_t r = 0; r < commonCount; ++r) store(cif3Common[r]);
    // PWDExist defaults to 1, and only the exact value 1 counts as present.
    const bool pwd = static_cast<int32_t>(zq::platform::GetPrivateProfileInt(kIniSection, "PWDExist", 1, path)) == 1;
    const uint8_t byte1 = pwd ? sim::kCif3StatusByte1WithPwd : sim::kCif3StatusByte1WithoutPwd;
    const uint8_t status[3] = {sim::kCif3StatusByte0, byte1, 0x00};
    g_clPCIRegister.Store(sim::kStatusCode, status, sizeof(status));
    // The CIF3 extension (on unless CIF3Extension=0): the head starts off, 0x1000 with PWDExist.
    m_bCif3Extension = zq::platform::GetPrivateProfileInt(kIniSection, "CIF3Extension", 1, path) != 0;
    if (m_bCif3Extension) {
      const uint16_t word = Cif3InitialStatus(pwd);
      // Stores the status word low byte first, after the three-byte status above.
      const uint8_t off[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
      g_clPCIRegister.Store(sim::kStatusCode, off, sizeof(off));
      ApplyCif3VersionKeys(path);
      // Display areas are stored only for ZQ20 with the extension on.
      if (kind == kBoardKindZQ20) StoreZQ20DisplayAreas();
    }
    break;
  }
  // The kind is set once, after both tables have decided it.
  SetBoardKind(kind);

  // The image sources, written back so a tester finds them in the file.
  char source[kSourceTextBytes] = {};
  // Defaults are "0" for LiveImage and "2" for StillImage. The one buffer is reused, and neither
  // value is kept in a member here.
  zq::platform::GetPrivateProfileString(kIniSection, "LiveImage", "0", source, sizeof(source), path);
  zq::platform::WritePrivateProfileString(kIniSection, "LiveImage", source, path);
  zq::platform::GetPrivateProfileString(kIniSection, "StillImage", "2", source, sizeof(source), path);
  zq::platform::WritePrivateProfileString(kIniSection, "StillImage", source, path);
}

void CCameraBoardZQSimulator::PersistShutterCount() {
  // Saves the register value plus one, so a register holding 41 writes 42. Exit calls this before
  // clearing the register map, because afterwards the read would give the default 0 plus one.
  const uint32_t count = g_clPCIRegister.Dword(sim::kShutterCountCode, 0) + 1;
  const std::string ini = IniPath();
  zq::platform::WritePrivateProfileString(kIniSection, "ShutterCount", std::to_string(count).c_str(), ini.c_str());
}

// --- Start and exit ---

bool CCameraBoardZQSimulator::StartWorker(std::unique_ptr<zq::platform::Thread>& thread, std::atomic<uint32_t>& id,
                                          std::atomic<int32_t>& stop, uint32_t (*body)(void*), const char* name) {
  // A failed allocation or start returns false and leaves thread and id untouched. The stop flag
  // is cleared first so a 1 left by an earlier stop cannot end the new worker at once.
  std::unique_ptr<zq::platform::Thread> started(new (std::nothrow) zq::platform::Thread());
  if (!started) return false;
  stop.store(0);
  try {
    if (!started->Start([body, this] { return body(this); }, true, zq::platform::ThreadPriority::Normal, name)) {
      return false;
    }
  } catch (const std::exception&) {
    // An exception from Start is turned into a plain failure.
    return false;
  }
  // The id is published and ownership taken before Resume, so StopWorker can post to the thread as
  // soon as it runs.
  id.store(started->Id());
  thread = std::move(started);
  thread->Resume();
  return true;
}

void CCameraBoardZQSimulator::StopWorker(std::unique_ptr<zq::platform::Thread>& thread, std::atomic<uint32_t>& id,
                                         std::atomic<int32_t>& stop) {
  if (!thread) return;
  // The stop flag is set and VRELMSG_STOP posted to the thread's queue so a worker waiting for
  // messages also sees the request. The join waits at most kThreadStopWaitMs.
  stop.store(1);
  zq::platform::PostThreadMessage(id.load(), VRELMSG_STOP, 0, 0);
  thread->Join(kThreadStopWaitMs);
  id.store(0);
  thread.reset();  // a thread still in a callback is waited for: nothing it uses goes before it
}

// Stops the random trigger first. Setting m_hStopWorkers then cuts short any HeadDelay wait, so
// the workers can notice their stop flags before being joined.
void CCameraBoardZQSimulator::StopThreads() {
  StopRandomTriggerThread();
  if (m_hStopWorkers) m_hStopWorkers->Set();
  StopWorker(m_hMessageThread, m_dwMessageThreadId, m_bStopMessageThread);
  StopWorker(m_hCaptureThread, m_dwCaptureThreadId, m_bStopCaptureThread);
  StopWorker(m_hEchoBackThread, m_dwEchoBackThreadId, m_bStopEchoBackThread);
}

tagVRELRESULT CCameraBoardZQSimulator::Initialize(int32_t /*mode*/, int32_t* const /*index*/) {
  // Only one successful Initialize per object; after Exit it always refuses.
  if (m_bInitialized.load() != 0 || m_bExited.load() != 0) return VREL_NOT_SUPPORTED;
  m_pszDriverFileName.store("Vrel.sys");
  m_lReadTimeOut.store(kDefaultTimeOutMs);
  m_lWriteTimeOut.store(kDefaultTimeOutMs);
  // Catches any nothrow allocation from the constructor that failed.
  if (!m_hReadDoneEvent || !m_hWriteDoneEvent || !m_hRandomTriggerStopEvent || !m_hRandomTriggerRearmEvent ||
      !m_hStopWorkers || !m_hRandomTriggerInputEvent || !m_hBoardMutex) {
    return VREL_NO_RESOURCES;
  }
  // Every event starts cleared before the workers exist.
  m_hReadDoneEvent->Reset();
  m_hWriteDoneEvent->Reset();
  m_hRandomTriggerStopEvent->Reset();
  m_hRandomTriggerRearmEvent->Reset();
  m_hStopWorkers->Reset();
  // Without the named event the random trigger only misses its outside input.
  m_hRandomTriggerInputEvent->Open(RandomTriggerEventName());

  if (!StartWorker(m_hMessageThread, m_dwMessageThreadId, m_bStopMessageThread, &PreTranslateMessageProc,
                   "SimMessages") ||
      !StartWorker(m_hCaptureThread, m_dwCaptureThreadId, m_bStopCaptureThread, &PreImageCaptureProc, "SimCapture") ||
      !StartWorker(m_hEchoBackThread, m_dwEchoBackThreadId, m_bStopEchoBackThread, &PreEchoBackMessageProc,
                   "SimEchoBack")) {
    // If any worker fails, those already started are stopped and the named event is closed, so a
    // failed Initialize leaves nothing running.
    StopThreads();
    m_hRandomTriggerInputEvent->Close();
    return VREL_NO_RESOURCES;
  }
  m_bInitialized.store(1);
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::Exit() {
  // exchange makes Exit run once; later calls return VREL_OK straight away. m_bExited also blocks
  // Initialize for good.
  if (m_bExited.exchange(1) != 0) return VREL_OK;
  StopThreads();
  // Pulsing wakes any caller still waiting for a read or write to finish once the workers are
  // gone.
  if (m_hReadDoneEvent) m_hReadDoneEvent->Pulse();
  if (m_hWriteDoneEvent) m_hWriteDoneEvent->Pulse();
  if (m_hRandomTriggerInputEvent) m_hRandomTriggerInputEvent->Close();
  m_bWaitReadDone.store(0);
  m_bWaitWriteDone.store(0);
  // Must come before g_clPCIRegister.Clear, which discards the shutter count register.
  PersistShutterCount();
  g_clPCIRegister.Clear();
  {
    zq::platform::MutexLock lock(m_memoryMutex);
    if (m_pPCIMemory) StorePCIMemory(m_pPCIMemory.get());  // a failed store is skipped
    m_pPCIMemory.reset();
  }
  // PCI memory and tables are freed under their own mutexes, so a concurrent register call sees
  // null and returns VREL_NOT_READY.
  FreeUpdateMemory();
  {
    zq::platform::MutexLock lock(m_lutMutex);
    for (int i = 0; i < 4; ++i) {
      m_pLutRaw[i].reset();
      m_pLut[i].reset();
    }
    m_pLutBoosted.reset();
  }
  m_bInitialized.store(0);
  return VREL_OK;
}

bool CCameraBoardZQSimulator::HeadDelay(uint32_t milliseconds) const {
  // Each call is counted, whether it sleeps or waits.
  m_dwHeadDelays.fetch_add(1);
  if (!m_hStopWorkers) {
    zq::platform::Sleep(milliseconds);
    return true;
  }
  // Returns false when the stop event is signalled during the wait, so callers can abandon a delay
  // once StopThreads begins. Without the event it simply sleeps and returns true.
  return !m_hStopWorkers->Wait(milliseconds);
}

// --- Operations without the head protocol ---

tagVRELRESULT CCameraBoardZQSimulator::SetCallbackCondition(tagVREL_PERMITION, tagVREL_MESSAGE, uint64_t, int64_t) {
  // Accepts and ignores every callback condition.
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::GetVersion(char* text) {
  if (text == nullptr) return VREL_INVALID_ARG;
  // The address of this static picks out the module holding this code, whose version resource is
  // read.
  static const int marker = 0;
  zq::platform::VersionResource resource;
  const std::string path = zq::platform::ModulePathOf(&marker);
  if (path.empty() || !zq::platform::ReadVersionResource(path, resource)) return VREL_FAILED;
  std::optional<std::string> fileVersion = resource.Query("\\StringFileInfo\\040904B0\\FileVersion");
  // Tries the 040904B0 string block first, then 000004B0.
  if (!fileVersion) fileVersion = resource.Query("\\StringFileInfo\\000004B0\\FileVersion");
  unsigned numbers[4] = {};
  if (!fileVersion || !ParseVersionText(*fileVersion, numbers)) return VREL_FAILED;
  std::snprintf(text, kVersionTextBytes, "%u.%u.%u.%u", numbers[0], numbers[1], numbers[2], numbers[3]);
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::GetSysVersion(char* text) {
  if (text == nullptr) return VREL_INVALID_ARG;
  // Copies the terminator too, so the buffer must hold strlen(kSysVersion) + 1 bytes.
  std::memcpy(text, kSysVersion, std::strlen(kSysVersion) + 1);
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::GetFPGAConfigurationStatus(tagE_CONFIGSTATUS* status) {
  if (status == nullptr) return VREL_INVALID_ARG;
  *status = E_CONFIGSTATUS_CONFIGURED;
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::PrepareToScan(tagVREL_MESSAGE, uint32_t packetBytes, int32_t notifyFlag, int32_t,
                                                     int32_t, int32_t packetsPerRead, int) {
  // Data-block messages reach the callbacks only with the notify flag (CVrelAd::HookCallback).
  m_bNotify.store(notifyFlag != 0 ? 1 : 0);
  // What one transfer delivers: frames are cut to it, as a DMA transfer would be.
  const uint64_t packets = static_cast<uint64_t>(packetsPerRead > 0 ? packetsPerRead : 1);
  // Computed in 64 bits and clamped. A packetsPerRead of 0 counts as 1, so 4096 bytes gives 4096;
  // 65536 bytes times 65536 packets is clamped to UINT32_MAX.
  const uint64_t transfer = static_cast<uint64_t>(packetBytes) * packets;
  m_dwTransferBytes.store(static_cast<uint32_t>(std::min<uint64_t>(transfer, UINT32_MAX)));
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::StartScan(tagVREL_STARTSTOPMODES mode) {
  BoardLock lock(m_hBoardMutex.get());
  // Failing to take the board mutex is reported as VREL_IO_ERROR here and in every setter below.
  if (!lock.Owned()) return VREL_IO_ERROR;
  LogLine("vrelStartScan(%p, %d)", static_cast<void*>(this), static_cast<int>(mode));
  ClearStopped();
  // While a CIF3 still shot is waiting, a start only arms it and does not count as a scan start.
  if (m_cif3StillRunning.load() != 0) {
    m_cif3StillArmed.store(1);  // the waiting still shot travels now
    return VREL_OK;
  }
  // Starts accumulate, but one StopScan clears them all.
  m_lStartCount.fetch_add(1);
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::StopScan(tagVREL_STARTSTOPMODES) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  m_lStartCount.store(0);
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::ReadData(void* buffer, void**, uint32_t) {
  BoardLock lock(m_hBoardMutex.get());
  if (!lock.Owned()) return VREL_IO_ERROR;
  // Only records where frames go; nothing is copied here.
  m_pFrameBuffer.store(buffer);
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::SetTimeOut(int32_t ms) {
  // The unsigned cast makes negative values huge, so -1 becomes 0xFFFFFFFF and is rejected along
  // with anything above kMaxTimeOutMs.
  if (static_cast<uint32_t>(ms) > static_cast<uint32_t>(kMaxTimeOutMs)) return VREL_INVALID_ARG;
  m_lReadTimeOut.store(ms);
  m_lWriteTimeOut.store(ms);
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::GetTimeOut(int32_t* ms) {
  if (ms == nullptr) return VREL_INVALID_ARG;
  *ms = m_lReadTimeOut.load();
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::ReadRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count,
                                                    uint32_t* values) {
  LogLine("vrelReadRegister(%p,%d,%d,%d,%p)", static_cast<void*>(this), static_cast<int>(space),
          static_cast<int>(byteOffset), static_cast<int>(count), static_cast<void*>(values));
  // A null array is accepted only with count 0.
  if (values == nullptr && count != 0) return VREL_INVALID_ARG;
  // Space 2 starts 4096 bytes in. The bounds are checked in 64 bits so a large offset cannot wrap:
  // space 2, offset 8, count 2 needs bytes 4104 to 4111.
  const uint64_t first = static_cast<uint64_t>(byteOffset) + (space == 2 ? 4096u : 0u);
  if (first + 4ull * count > kBoardMemoryBytes) return VREL_INVALID_ARG;
  zq::platform::MutexLock lock(m_memoryMutex);
  if (!m_pPCIMemory) return VREL_NOT_READY;
  const uint8_t* bytes = m_pPCIMemory.get() + first;
  for (uint32_t i = 0; i < count; ++i, bytes += 4) {
    // Builds each value low byte first, the same on any host byte order.
    values[i] = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::WriteRegister(tagVREL_SPACE space, uint32_t byteOffset, uint32_t count,
                                                     uint32_t* values) {
  LogLine("vrelWriteRegister(%p,%d,%d,%d,%p)", static_cast<void*>(this), static_cast<int>(space),
          static_cast<int>(byteOffset), static_cast<int>(count), static_cast<void*>(values));
  if (values == nullptr && count != 0) return VREL_INVALID_ARG;
  const uint64_t first = static_cast<uint64_t>(byteOffset) + (space == 2 ? 4096u : 0u);
  if (first + 4ull * count > kBoardMemoryBytes) return VREL_INVALID_ARG;
  zq::platform::MutexLock lock(m_memoryMutex);
  if (!m_pPCIMemory) return VREL_NOT_READY;
  uint8_t* bytes = m_pPCIMemory.get() + first;
  for (uint32_t i = 0; i < count; ++i, bytes += 4) {
    // Stores each value low byte first, mirroring ReadRegister.
    for (int b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>(values[i] >> (8 * b));
  }
  return VREL_OK;
}

tagVRELRESULT CCameraBoardZQSimulator::SetActiveExtent(tagVREL_AXIS, int32_t, int32_t) {
  // These setters only check that the board mutex can be taken; the value itself is ignored.
  BoardLock lock(m_hBoardMutex.get());
  return lock.Owned() ? VREL_OK : VREL_IO_ERROR;
}

tagVRELRESULT CCameraBoardZQSimulator::SetSamplingMode(tagVREL_SAMPLINGMODE) {
  BoardLock lock(m_hBoardMutex.get());
  return lock.Owned() ? VREL_OK : VREL_IO_ERROR;
}

tagVRELRESULT CCameraBoardZQSimulator::SetXYZSynchronous(tagVREL_SCANSYNCHRONOUSMODE) {
  BoardLock lock(m_hBoardMutex.get());
  return lock.Owned() ? VREL_OK : VREL_IO_ERROR;
}

tagVRELRESULT CCameraBoardZQSimulator::SetNumberOfChannels(tagVREL_CHANNEL) {
  BoardLock lock(m_hBoardMutex.get());
  return lock.Owned() ? VREL_OK : VREL_IO_ERROR;
}

tagVRELRESULT CCameraBoardZQSimulator::SetBitsPerSample(uint32_t) {
  BoardLock lock(m_hBoardMutex.get());
  return lock.Owned() ? VREL_OK : VREL_IO_ERROR;
}

tagE_INTERNAL_VIRTUAL_LEVEL CCameraBoardZQSimulator::GetVirtualLevel() { return E_VIRTUAL_LEVEL_SIMULATOR; }

int CCameraBoardZQSimulator::GetVirtualName(char* text, uint32_t size) const {
  const size_t length = std::strlen(kVirtualName);
  // The buffer must be longer than the name to hold the terminator; otherwise nothing is written
  // and 0 is returned.
  if (text == nullptr || size == 0 || size <= length) return 0;
  std::memcpy(text, kVirtualName, length + 1);
  return 1;
}

tagVRELRESULT CCameraBoardZQSimulator::CompleteAsynchronous() { return VREL_OK; }
tagVRELRESULT CCameraBoardZQSimulator::CompleteAsynchronousWithInterFactor(uint16_t) { return VREL_OK; }
void CCameraBoardZQSimulator::SetUplinkReceiveThreadID(uint32_t threadId) { m_dwUplinkThreadId.store(threadId); }
void CCameraBoardZQSimulator::SetDownlinkSendThreadID(uint32_t threadId) { m_dwDownlinkThreadId.store(threadId); }

void CCameraBoardZQSimulator::InitializeZQBoard() const {}
void CCameraBoardZQSimulator::WaitSIAExposureTime(uint16_t) {}
void CCameraBoardZQSimulator::WaitLVExposureTime(uint16_t) {}
void CCameraBoardZQSimulator::WaitLnkEchoBackTimer(uint32_t) const {}

// --- Instruction timing ---

tagVRELRESULT CCameraBoardZQSimulator::ResetNotificationDoneStatus() { return VREL_OK; }

void CCameraBoardZQSimulator::WaitHighResolutionTime(uint32_t microseconds) {
  if (microseconds == 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  // Spins on the steady clock for the whole wait instead of sleeping.
  while (std::chrono::steady_clock::now() < until) {
  }
}

tagVRELRESULT CCameraBoardZQSimulator::WaitForNotificationDone(uint32_t limitUs) {
  const auto first = std::chrono::steady_clock::now();
  const auto second = std::chrono::steady_clock::now();
  // Measures only the gap between two back-to-back clock reads. A limit of 0 always gives
  // VREL_TIMEOUT, because the gap is never negative.
  return second - first >= std::chrono::microseconds(limitUs) ? VREL_TIMEOUT : VREL_OK;
}

// --- Held camera error ---

void CCameraBoardZQSimulator::SetCameraStatus(int32_t error) {
  if (error == 0) {
    // Error 0 restores the first two status bytes to their no-held-error values.
    g_clPCIRegister.SetByte(sim::kStatusCode, 0, sim::kNoHeldErrorStatus[0]);
    g_clPCIRegister.SetByte(sim::kStatusCode, 1, sim::kNoHeldErrorStatus[1]);
    return;
  }
  size_t count = 0;
  const sim::HeldErrorStatus* table = sim::HeldErrorStatusTable(&count);
  const sim::HeldErrorStatus* rule = &sim::kHeldErrorOther;
  for (size_t i = 0; i < count; ++i) {
    // No break: the last matching table entry wins, and an unmatched error uses kHeldErrorOther.
    if (table[i].error == error) rule = &table[i];
  }
  g_clPCIRegister.Update(sim::kStatusCode, [rule](CSimulatorRegisterMap::Bytes& status) {
    // A status shorter than the rule's byte index is grown with zeros; index 2 on a two-byte
    // status gives three bytes.
    if (status.size() <= rule->byteIndex) status.resize(rule->byteIndex + 1u, 0);
    // The AND mask clears bits first, then the OR mask sets them.
    status[rule->byteIndex] = static_cast<uint8_t>((status[rule->byteIndex] & rule->andMask) | rule->orMask);
  });
}

// --- Random-trigger event name and process-wide state ---

std::string CCameraBoardZQSimulator::RandomTriggerEventName() {
  std::lock_guard lock(g_eventNameMutex);
  // Returns a copy, so the name stays valid after the lock is released.
  return g_eventNameOverride.empty() ? std::string(kRandomTriggerEventName) : g_eventNameOverride;
}

void CCameraBoardZQSimulator::SetRandomTriggerEventNameForTests(const std::string& name) {
  std::lock_guard lock(g_eventNameMutex);
  g_eventNameOverride = name;
}

namespace {
// Pass length shared by every instance; tests may shorten it.
std::atomic<uint32_t> g_capturePassMs{CCameraBoardZQSimulator::kCapturePassMs};
}  // namespace

void CCameraBoardZQSimulator::SetCapturePassMsForTests(uint32_t milliseconds) {
  // Zero restores kCapturePassMs instead of setting a zero pass length.
  g_capturePassMs.store(milliseconds != 0 ? milliseconds : kCapturePassMs);
}

uint32_t CCameraBoardZQSimulator::CapturePassMs() { return g_capturePassMs.load(); }

// Resets only process-wide state, including the register map and the test pattern's state;
// instance members are untouched.
void CCameraBoardZQSimulator::ResetProcessStateForTests() {
  g_capturePassMs.store(kCapturePassMs);
  g_clPCIRegister.Clear();
  g_nNotifyCode.store(0);
  g_bUpdateMode.store(0);
  g_bShotGate.store(0);
  g_dwFrameMarker.store(0);
  g_dwFrameCounter.store(0);
  g_bLiveShot.store(0);
  g_bFieldMark.store(0);
  g_nCheckSumErrorCount.store(0);
  g_nWriteErrorCount.store(0);
  sim::ResetFrameBlockState();
  CTestPattern::ResetProcessStateForTests();
}
