// The board updater's second step: opening, package, versions and the update loop.
// Threads: the dialog thread; Callback on the driver's delivery thread (queues only).
#include "updaters/NextDlg.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cif3/UpdateAreaTable.h"
#include "platform/Ini.h"
#include "updaters/ErrorLookupZQ.h"
#include "updaters/MoskelStrings.h"

namespace zq::updaters::moskel {

namespace {

// Every driver call here passes mode 1, except UpdateEx, which passes 0.
constexpr int kCallMode = 1;
constexpr int kUpdateCallMode = 0;
// EnumCameraEx gets ten buffers of 33 bytes, room for a 32-character name and its terminator,
// which OpenBoard forces into the last byte after the call.
constexpr int kNameCount = 10;
constexpr int kNameSize = 33;
constexpr const char* kBoardPrefix = "PCIF3";
constexpr size_t kBoardPrefixLength = 5;
// In ini mode 1 only the first four characters of CameraName are compared. A value starting with
// "PCIF" matches the first listed board, since all of them begin with "PCIF3", while the default
// "NG" matches none.
constexpr size_t kCameraNameCompared = 4;
constexpr int kErrorNameBytes = 256;
// A component is done only when a progress value equals exactly 100; any other value, even one
// above 100, keeps the loop waiting.
constexpr uint64_t kLastPercent = 100;

constexpr tagCAM_DEVICE_ID kDeviceFpga = static_cast<tagCAM_DEVICE_ID>(3);
constexpr tagCAM_DEVICE_ID kDeviceCpu = static_cast<tagCAM_DEVICE_ID>(5);
constexpr tagCAM_DEVICE_ID kDeviceBoot = static_cast<tagCAM_DEVICE_ID>(9);
constexpr tagCAM_DEVICE_ID kDeviceEdip = static_cast<tagCAM_DEVICE_ID>(12);
// Marks Firm(Appl), whose version Initialize already compared with the CPU version, so Start asks
// no question for it.
constexpr int kNoDevice = -1;

// The report ids that wake the update loop; the known others are no concern of it.
constexpr int32_t kReportAreaReady = 14;
constexpr int32_t kReportTransferStart = 15;
constexpr int32_t kReportFailed = 16;
constexpr int32_t kReportProgress = 17;
// Ids from 0 to 20 missing from the switch are dropped. Negative ids or ids above 20 are queued,
// and Expect then fails on them.
constexpr int32_t kLastKnownReport = 20;
// Example: id 2 gives false and never reaches the queue, while id 21 gives true. Ids 1, 3, 4 and 5
// are queued but never awaited, so one arriving during an update fails it.
bool WakesUpdateLoop(int32_t id) {
  switch (id) {
    case 1:
    case 3:
    case 4:
    case 5:
    case kReportAreaReady:
    case kReportTransferStart:
    case kReportFailed:
    case kReportProgress:
      return true;
    default:
      return id < 0 || id > kLastKnownReport;  // an unknown id is out of sequence
  }
}

// One row per package entry: ini key, log string, device compared.
struct EntryRow {
  const char* retryKey;
  int32_t logString;
  int device;
};
// Indexed by CUpdatePackage::Entry, so rows must stay in package order. FPGA1 and FPGA2 share one
// device, and so do EDIP1 and EDIP2.
constexpr EntryRow kEntries[CUpdatePackage::kEntryCount] = {
    {"FPGA1", kIdsLogFpga1, kDeviceFpga},  {"FPGA2", kIdsLogFpga2, kDeviceFpga},
    {"Firm(Appl)", kIdsLogCnt, kNoDevice}, {"Firm(Boot)", kIdsLogLdr, kDeviceBoot},
    {"EDIP1", kIdsLogEdip1, kDeviceEdip},  {"EDIP2", kIdsLogEdip2, kDeviceEdip},
};
constexpr const char* kRetrySection = "NumOfRetryPackets";

// The format needs exactly two %s. snprintf cuts the result at 255 characters and keeps it
// terminated.
std::string Format(const char* format, const std::string& a, const std::string& b) {
  char line[256];
  std::snprintf(line, sizeof(line), format, a.c_str(), b.c_str());
  return line;
}

}  // namespace

CNextDlg::CNextDlg(CamDriver& driver, UpdaterUi& ui, NextDlgOptions options)
    : driver_(driver), ui_(ui), options_(std::move(options)) {}

// camera_ is set as soon as CreateCameraEx succeeds, so the camera is deleted here even when a
// later step of OpenBoard failed.
CNextDlg::~CNextDlg() {
  if (camera_ != nullptr) driver_.DeleteCameraEx(camera_, kCallMode);
}

std::string CNextDlg::Text(int32_t id) const { return Strings().Text(id); }

// Touches nothing of the dialog but its queue, and Expect pops the queue on the dialog thread. The
// camera argument is ignored, and a null user data drops the report.
void CNextDlg::Callback(void*, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error,
                        void* userData) {
  auto* dialog = static_cast<CNextDlg*>(userData);
  const int32_t report = static_cast<int32_t>(id);
  if (dialog == nullptr || !WakesUpdateLoop(report)) return;
  dialog->reports_.Push(Report{report, value, value2, error});
}

// With versionFlag, both texts are read as leading decimal numbers: "1203" against "1150" gives 1,
// and text without digits reads as 0. Without the flag, the result is strcmp's, so only its sign
// counts.
int CNextDlg::CompareDevice(const char* p, const char* d, bool versionFlag) {
  if (p == nullptr || d == nullptr) return 0;
  if (versionFlag) {
    const long package = std::strtol(p, nullptr, 10);
    const long device = std::strtol(d, nullptr, 10);
    return package > device ? 1 : package < device ? -1 : 0;
  }
  char fields[3][16] = {};
  // Missing fields stay empty and read as 0, so "1_2" becomes "V01.02.00". %.2d pads to two digits
  // but never cuts, so 123 stays "123".
  std::sscanf(p, "%15[^_]_%15[^_]_%15[^_]", fields[0], fields[1], fields[2]);
  char text[64];
  std::snprintf(text, sizeof(text), "V%.2d.%.2d.%.2d", std::atoi(fields[0]), std::atoi(fields[1]),
                std::atoi(fields[2]));
  return std::strcmp(text, d);
}

// Example: "1001" gives "ZQ13Update-2.zq"; "1000", text without digits and null all give
// "ZQ13Update-1.zq".
const char* CNextDlg::PackageFileFor(const char* cpuVersion) {
  return std::strtol(cpuVersion != nullptr ? cpuVersion : "", nullptr, 10) > 1000 ? "ZQ13Update-2.zq"
                                                                                  : "ZQ13Update-1.zq";
}

// Example: 3 stays 3, while 0, 5 and -1 all become 0.
int32_t CNextDlg::BehaviorMode(int32_t iniValue) { return iniValue >= 1 && iniValue <= 4 ? iniValue : 0; }

std::string CNextDlg::ErrorName(int32_t code) {
  char name[kErrorNameBytes] = {};
  CErrorLookupZQ lookup;
  return lookup.GetErrorName(code, name, sizeof(name)) != 0 ? std::string(name) : std::string("error");
}

const char* CNextDlg::RetryKey(int entry) {
  return entry >= 0 && entry < CUpdatePackage::kEntryCount ? kEntries[entry].retryKey : "";
}

// The whole accumulated log is sent on each call, so the window replaces its text rather than
// appending to it.
void CNextDlg::LogRaw(const std::string& text) {
  log_ += text;
  ui_.ShowLog(log_);
}

void CNextDlg::Log(int32_t stringId) { LogRaw(Text(stringId)); }

// Leaves the buttons as Initialize set them at its start, Start off and Cancel on.
void CNextDlg::StopInit(int32_t messageId) {
  Log(kIdsLogFailure);
  ui_.ShowMessage(Text(messageId), MessageIcon::Error, MessageButtons::Ok);
  state_ = NextDlgState::Stopped;
}

// Returns false when no camera is open, the driver call fails or the text is empty. The zeroed
// buffer makes a call that writes nothing read as empty.
bool CNextDlg::Query(tagCAM_DEVICE_ID device, std::string& text) {
  char buffer[256] = {};
  if (camera_ == nullptr || driver_.GetVersionEx(camera_, kCallMode, device, buffer) == 0) return false;
  text = buffer;
  return !text.empty();
}

// Opens the board, checks the package and compares versions in that order. Each failure shows its
// message and leaves the state Stopped, so Ready needs every step to pass.
void CNextDlg::Initialize() {
  state_ = NextDlgState::Initialising;
  ui_.SetButtons(false, true);
  ui_.SetStatus("");
  // Every retry count starts from 0 on each run.
  for (const EntryRow& row : kEntries) {
    // All six keys are reset, even in the four-component layout.
    zq::platform::WritePrivateProfileString(kRetrySection, row.retryKey, "0", options_.iniPath.c_str());
  }
  Log(kIdsLogInitializing);
  if (!OpenBoard()) {
    // The error starts as kCAM_NO_ERROR, so the log always has a value to name.
    tagCAM_ERROR error = kCAM_NO_ERROR;
    driver_.GetLastErrorEx(camera_, kCallMode, &error);
    LogRaw(Text(kIdsLogFailure) + "\r\n(" + ErrorName(error) + ")");
    ui_.ShowMessage(Text(kIdsNoBoard), MessageIcon::Error, MessageButtons::Ok);
    state_ = NextDlgState::Stopped;
    return;
  }
  Log(kIdsLogCompleted);

  char cpu[256] = {};
  // Read directly rather than through Query. A failed read stops with the file-not-opened message,
  // because this text picks the package file.
  if (driver_.GetVersionEx(camera_, kCallMode, kDeviceCpu, cpu) == 0) return StopInit(kIdsFileNotOpened);
  cpuVersion_ = cpu;
  package_.SetFileName(PackageFileFor(cpu));
  Log(kIdsLogChecking);
  // Exists needs a board name containing "PCIF3"; OpenBoard set the name from one that begins with
  // it.
  if (package_.Exists() == 0) return StopInit(kIdsFileNotOpened);
  Log(kIdsLogCompleted);
  Log(kIdsLogOpening);
  if (package_.Load() == 0) return StopInit(kIdsFileNotOpened);
  // A component that its area cannot hold (or a boot loader, which this board refuses) would fail
  // after the others were written: the package is wrong as a whole.
  if (package_.Verify() == 0 || !ComponentsFitTheirAreas()) return StopInit(kIdsFileWrong);
  Log(kIdsLogCompleted);

  std::string fpga;
  // The FPGA device is queried twice, and the FPGA1 and FPGA2 lines both show its text. Each line
  // appears only when the device answers and the package holds that version.
  const bool hasFpga = Query(kDeviceFpga, fpga);
  if (hasFpga && !package_.GetComponentVersion(CUpdatePackage::kFpga1).empty()) {
    LogRaw(Format("PDIP1 : %s -> %s\r\n", fpga, package_.GetComponentVersion(CUpdatePackage::kFpga1)));
  }
  const bool hasFpgaAgain = Query(kDeviceFpga, fpga);
  if (hasFpgaAgain && !package_.GetComponentVersion(CUpdatePackage::kFpga2).empty()) {
    LogRaw(Format("PDIP2 : %s -> %s\r\n", fpga, package_.GetComponentVersion(CUpdatePackage::kFpga2)));
  }
  const std::string appl = package_.GetComponentVersion(CUpdatePackage::kFirmAppl);
  // Only Firm(Appl) decides whether an update is needed. Package "1203" against CPU "1203" gives 0
  // and ends the step as NotNecessary, even when another component is newer.
  if (CompareDevice(appl.c_str(), cpuVersion_.c_str(), versionFlag_) < 1) {
    ui_.ShowMessage(Text(kIdsNotNecessary) + "\r\nPCI CUP Ver:" + appl, MessageIcon::None, MessageButtons::Ok);
    state_ = NextDlgState::NotNecessary;
    ui_.CloseOk();
    return;
  }
  if (!cpuVersion_.empty() && !appl.empty()) LogRaw(Format("PCI CPU : %s -> %s\r\n", cpuVersion_, appl));
  std::string edip;
  // EDIP is queried once, and both lines show that text. The EDIP2 line is written whenever
  // EDIP1's version is present, even if EDIP2's is empty.
  if (Query(kDeviceEdip, edip) && !package_.GetComponentVersion(CUpdatePackage::kEdip1).empty()) {
    LogRaw(Format("EDIP1 : %s -> %s\r\n", edip, package_.GetComponentVersion(CUpdatePackage::kEdip1)));
    LogRaw(Format("EDIP2 : %s -> %s\r\n", edip, package_.GetComponentVersion(CUpdatePackage::kEdip2)));
  }
  ui_.SetStatus(Text(kIdsReady));
  ui_.SetButtons(true, true);
  state_ = NextDlgState::Ready;
}

// Skips empty components. A component fails when its target has no known area or its length
// exceeds the area size, e.g. 0x100001 bytes against a 0x100000-byte area.
bool CNextDlg::ComponentsFitTheirAreas() const {
  for (int entry = 0; entry < package_.ComponentCount(); ++entry) {
    const tagCAM_EST_UPDATE_DATA record = package_.GetComponentEntry(entry);
    if (record.length == 0) continue;
    const zq::cif3::tagUPDATE_AREA* area = zq::cif3::FindUpdateArea(record.target);
    if (area == nullptr || record.length > area->size) return false;
  }
  return true;
}

// Enumerates the boards and keeps the PCIF3 ones. It picks one by [Enum] Mode, then creates the
// camera, registers the callback and sets the time-out to 0. Any failed step returns false.
bool CNextDlg::OpenBoard() {
  std::array<std::array<char, kNameSize>, kNameCount> buffers{};
  std::array<char*, kNameCount> names{};
  for (int i = 0; i < kNameCount; ++i) names[static_cast<size_t>(i)] = buffers[static_cast<size_t>(i)].data();
  // The first buffer carries "__BOARD__" into EnumCameraEx; an empty first name after the call
  // counts as no board.
  std::snprintf(names[0], kNameSize, "%s", "__BOARD__");
  if (driver_.EnumCameraEx(kCallMode, names.data(), kNameCount, kNameSize) == 0 || names[0][0] == '\0') return false;
  std::vector<std::string> selected;
  for (char* name : names) {
    // The scan stops at the first empty name, so names after a gap are ignored.
    name[kNameSize - 1] = '\0';
    if (name[0] == '\0') break;
    if (std::strncmp(name, kBoardPrefix, kBoardPrefixLength) == 0) selected.emplace_back(name);
  }
  if (selected.empty()) return false;

  const char* ini = options_.iniPath.c_str();
  // Mode 0 asks the user through Choose and mode 1 matches CameraName. Any other mode fails, with
  // no message of its own.
  const int32_t mode = static_cast<int32_t>(zq::platform::GetPrivateProfileInt("Enum", "Mode", 0, ini));
  char cameraName[kNameSize] = {};
  zq::platform::GetPrivateProfileString("Enum", "CameraName", "NG", cameraName, sizeof(cameraName), ini);
  std::string chosen;
  if (mode == 0) {
    const int index = ui_.Choose(selected);
    // A negative index or one past the end fails the opening, which Initialize reports as no
    // board.
    if (index < 0 || index >= static_cast<int>(selected.size())) return false;
    chosen = selected[static_cast<size_t>(index)];
  } else if (mode == 1) {
    for (const std::string& name : selected) {
      if (std::strncmp(name.c_str(), cameraName, kCameraNameCompared) == 0) {
        chosen = name;
        break;
      }
    }
    if (chosen.empty()) {
      ui_.ShowMessage(kCameraMismatchText, MessageIcon::Error, MessageButtons::Ok);
      return false;
    }
  } else {
    return false;
  }

  // Stored before the remaining checks, so the destructor deletes the camera even if one of them
  // fails.
  camera_ = driver_.CreateCameraEx(chosen.c_str(), kCallMode);
  if (camera_ == nullptr) return false;
  boardName_ = chosen;
  package_.SetBoardName(chosen.c_str());
  // Every chosen name begins with "PCIF3", so this flag is set for any board that gets this far,
  // and the comparisons are numeric.
  versionFlag_ = chosen.find("ZQ13") != std::string::npos || chosen.find("ZQ20") != std::string::npos ||
                 chosen.find("PCIF3") != std::string::npos;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  // The camera must report no error before the callback is registered, with this dialog as its
  // user data.
  if (driver_.GetLastErrorEx(camera_, kCallMode, &error) == 0 || error != kCAM_NO_ERROR) return false;
  if (driver_.RegisterCallbackEx(camera_, &CNextDlg::Callback, this) == 0) return false;
  return driver_.SetTimeoutEx(camera_, kCallMode, 0) != 0;
}

// Sets the state to Failed before the modal message, and the buttons leave only Cancel enabled.
void CNextDlg::Fail(tagCAM_ERROR error) {
  LogRaw(Text(kIdsLogFailure) + "\r\n(" + ErrorName(error) + ")");
  ui_.SetStatus(Text(kIdsCanceled));
  ui_.SetButtons(false, true);
  state_ = NextDlgState::Failed;
  ui_.ShowMessage(Text(kIdsUpdateFailed), MessageIcon::Error, MessageButtons::Ok);
}

// Calls Pump while waiting so the window keeps working. A wait longer than reportTimeoutMs fails
// with kCAM_COM_TIMEOUT.
bool CNextDlg::Expect(int32_t expectedId, Report& report) {
  if (!reports_.WaitPop(report, options_.reportTimeoutMs, [this] { ui_.Pump(); })) {
    Fail(kCAM_COM_TIMEOUT);
    return false;
  }
  // Only failure and progress reports set lastError_, so an unexpected id fails with the last such
  // error, possibly one from an earlier component. Example: awaiting 14 and receiving 16 with
  // error E fails with E.
  if (report.id == kReportFailed || report.id == kReportProgress) lastError_ = report.error;
  if (report.id != expectedId) {
    Fail(lastError_);
    return false;
  }
  return true;
}

void CNextDlg::Start() {
  // A second click, or a click before Ready, does nothing.
  if (state_ != NextDlgState::Ready) return;
  state_ = NextDlgState::Updating;
  ui_.SetButtons(false, false);
  ui_.SetStatus(Text(kIdsUpdating));
  const char* ini = options_.iniPath.c_str();
  // [Behavior] Mode is clamped by BehaviorMode, and SetBehaviorModeEx's result is not checked.
  const int32_t behavior =
      BehaviorMode(static_cast<int32_t>(zq::platform::GetPrivateProfileInt("Behavior", "Mode", 0, ini)));
  driver_.SetBehaviorModeEx(camera_, kCallMode, static_cast<tagCAM_EST_BEHAVIOR_MODE>(behavior), 0);

  for (int entry = 0; entry < package_.ComponentCount(); ++entry) {
    tagCAM_EST_UPDATE_DATA record = package_.GetComponentEntry(entry);
    if (record.length == 0) continue;
    const EntryRow& row = kEntries[entry];
    // The retry count starts from 0 for each component.
    int32_t retries = 0;
    Log(row.logString);
    if (row.device != kNoDevice) {
      std::string device;
      // A failed query leaves the text empty, which reads as 0, so any positive package version
      // counts as newer and no question comes.
      Query(static_cast<tagCAM_DEVICE_ID>(row.device), device);
      const std::string version = package_.GetComponentVersion(entry);
      // Yes writes the older or equal version anyway. No stops the remaining components, and those
      // already written stay written.
      if (CompareDevice(version.c_str(), device.c_str(), versionFlag_) < 1 &&
          ui_.ShowMessage(Text(kIdsOlderVersion), MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::No) {
        Log(kIdsLogCancel);
        ui_.SetStatus(Text(kIdsCanceled));
        ui_.SetButtons(false, true);
        state_ = NextDlgState::Cancelled;
        return;
      }
    }
    if (driver_.UpdateEx(camera_, kUpdateCallMode, &record) == 0) {
      // The camera's own error says why; no report has come for this component.
      tagCAM_ERROR error = kCAM_NO_ERROR;
      driver_.GetLastErrorEx(camera_, kCallMode, &error);
      return Fail(error);
    }
    Report report;
    // Each component needs report 14, then 15, then reports of 17 until 100; any other id in
    // between fails the update.
    if (!Expect(kReportAreaReady, report) || !Expect(kReportTransferStart, report)) return;
    uint64_t percent = 0;
    while (percent != kLastPercent) {
      if (!Expect(kReportProgress, report)) return;
      percent = report.value;
      // Each error-carrying progress report is one retry, written to the ini at once so the count
      // survives a later failure; the third such report writes "3".
      if (report.error != kCAM_NO_ERROR) {
        ++retries;
        zq::platform::WritePrivateProfileString(kRetrySection, row.retryKey, std::to_string(retries).c_str(), ini);
      }
      char shown[32];
      // 42 shows as "42[%]" after the log without entering log_, so the next Log drops it. After
      // 100 the line reads "Updates FPGA1.....Completed".
      std::snprintf(shown, sizeof(shown), "%d[%%]", static_cast<int>(percent));
      ui_.ShowLog(log_ + shown);
      ui_.Pump();
    }
    Log(kIdsLogCompleted);
  }
  ui_.SetStatus("");
  // The state is Finished before the completion message and the close.
  state_ = NextDlgState::Finished;
  ui_.ShowMessage(Text(kIdsCompletedMessage), MessageIcon::Information, MessageButtons::Ok);
  ui_.CloseOk();
}

// Runs OpenBoard's enumeration but only ever sets kStateNoBoard, so an earlier cancel stays in
// place when a board answers.
void CZQPCUpdateDlg::Initialize(CamDriver& driver) {
  std::array<std::array<char, kNameSize>, kNameCount> buffers{};
  std::array<char*, kNameCount> names{};
  for (int i = 0; i < kNameCount; ++i) names[static_cast<size_t>(i)] = buffers[static_cast<size_t>(i)].data();
  std::snprintf(names[0], kNameSize, "%s", "__BOARD__");
  if (driver.EnumCameraEx(kCallMode, names.data(), kNameCount, kNameSize) == 0 || names[0][0] == '\0') {
    state_ = kStateNoBoard;
  }
}

}  // namespace zq::updaters::moskel
