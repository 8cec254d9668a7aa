// The camera-unit updater's update dialog: opening, files, versions, the three update parts, the
// EEPROM backup and compare and the version report.
// Threads: the dialog thread; Callback on the driver's delivery thread (queues only).
#include "updaters/HaddrinDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "cif3/UpdateAreaTable.h"
#include "updaters/ErrorLookupZQ.h"
#include "updaters/FileMatch.h"
#include "updaters/FileNameFields.h"
#include "updaters/HaddrinStrings.h"
#include "updaters/HeadData.h"
#include "updaters/IntelHexReader.h"
#include "updaters/SRecordLoader.h"

namespace zq::updaters::haddrin {

namespace {

// The call mode passed to every driver call on the camera except UpdateEx, which takes
// kUpdateCallMode.
constexpr int kCallMode = 1;
constexpr int kUpdateCallMode = 0;
// Sizes of the error-name and version buffers handed to the driver; QueryVersion and DumpEeprom
// force the last byte to a terminator.
constexpr int kErrorNameBytes = 256;
constexpr int kVersionBytes = 256;
// FollowReports ends only when a progress report carries exactly this value.
constexpr uint64_t kLastPercent = 100;
// An EEPROM file whose data version equals this leaves the file cell unwritten.
constexpr uint16_t kNoDataVersion = 0xFFFF;

// These three ids bound the range that Callback admits, so only reports numbered from
// kReportAreaReady to kReportProgress reach the queue.
constexpr int32_t kReportAreaReady = kCAM_CALLBACK_UPDATE_PREPARED;
constexpr int32_t kReportTransferStart = kCAM_CALLBACK_UPDATE_WRITING;
constexpr int32_t kReportProgress = kCAM_CALLBACK_UPDATE_PROGRESS;

// The part lengths sent by TgPart and McPart are tied to the driver's area table, so a change on
// either side stops the build.
static_assert(CHaddrinDlg::kTgLength == zq::cif3::UpdateAreaTable[kCAM_EST_UPDATE_TG].size);
static_assert(CHaddrinDlg::kTgLength == zq::cif3::UpdateAreaTable[kCAM_EST_UPDATE_TG2].size);
static_assert(CHaddrinDlg::kMcLength == zq::cif3::UpdateAreaTable[kCAM_EST_UPDATE_MC].size);

// One row per model kind: the file patterns, the TG file prefix, the EEPROM model word and the
// TG cells (kind 1 installed and file, kind 2 installed and file).
struct ModelRow {
  const char* tgPattern;
  const char* mcPattern;  // null: the model has no MC file
  const char* eepromPattern;
  const char* tgPrefix;
  int32_t modelWord;  // -1: not checked
  int32_t tgKind1Installed, tgKind1File, tgKind2Installed, tgKind2File;
};
// Indexed by the value of ModelKind, so the rows must stay in the enum's order: ZQ13, ZQ20, Other.
constexpr ModelRow kModels[] = {
    {"TGM3*.mcs", nullptr, "PNEEP_*.TXT", "TGM3", CCamaraHeadData::kModelWordZQ13, kCellTg3Kind1Installed,
     kCellTg3Kind1File, kCellTg3Kind2Installed, kCellTg3Kind2File},
    {"TGM4*.mcs", "MC_*.mot", "VSEEP_*.TXT", "TGM4", CCamaraHeadData::kModelWordZQ20, kCellTg4Kind1Installed,
     kCellTg4Kind1File, kCellTg4Kind2Installed, kCellTg4Kind2File},
    // Any other model looks for the second generation's files and checks no model word.
    {"TGM4*.mcs", "MC_*.mot", "VSEEP_*.TXT", "TGM4", -1, kCellTg4Kind1Installed, kCellTg4Kind1File,
     kCellTg4Kind2Installed, kCellTg4Kind2File},
};
// Valid only for the three enumerators; nothing checks the index.
const ModelRow& RowOf(ModelKind kind) { return kModels[static_cast<int>(kind)]; }

// Parses leading decimal digits, so "0310" gives 310, and "" or text without digits gives 0. Empty
// cells therefore compare as version 0.
long Decimal(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The format must take one long; output longer than 63 characters is cut.
std::string Printf(const char* format, long value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// A missing or unreadable file yields size 0 instead of an exception.
uint64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

}  // namespace

// Touches no driver; the camera is opened only by Initialize.
CHaddrinDlg::CHaddrinDlg(CamDriver& driver, HaddrinUi& ui, std::string cameraName, HaddrinOptions options)
    : driver_(driver), ui_(ui), cameraName_(std::move(cameraName)), options_(options) {}

// Close sets camera_ to null, so the camera is never deleted twice.
CHaddrinDlg::~CHaddrinDlg() {
  if (camera_ != nullptr) driver_.DeleteCameraEx(camera_, kCallMode);
}

// Runs on the driver's delivery thread and touches nothing but the thread-safe report queue; the
// dialog thread consumes the reports in ExpectReport.
void CHaddrinDlg::Callback(void*, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error,
                           void* userData) {
  auto* dialog = static_cast<CHaddrinDlg*>(userData);
  const int32_t report = static_cast<int32_t>(id);
  // Only the update's reports wake the dialog.
  if (dialog == nullptr || report < kReportAreaReady || report > kReportProgress) return;
  dialog->reports_.Push(Report{report, value, value2, error});
}

// The prefix is the camera name's first four characters, compared exactly and case-sensitively;
// for example "ZQ20-…" gives ZQ20, and "zq20" gives Other.
ModelKind CHaddrinDlg::KindOf(const std::string& modelPrefix) {
  if (modelPrefix == "ZQ13") return ModelKind::ZQ13;
  if (modelPrefix == "ZQ20") return ModelKind::ZQ20;
  return ModelKind::Other;
}

std::string CHaddrinDlg::Cell(int32_t id) const {
  const auto found = cells_.find(id);
  return found != cells_.end() ? found->second : std::string();
}

// Replaces the whole log instead of appending, so each step's text hides the previous one.
void CHaddrinDlg::SetLog(const std::string& text) {
  log_ = text;
  ui_.ShowLog(log_);
}

void CHaddrinDlg::ErrorBox(const char* function) {
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_ERROR;
  // With a camera its own pair says why (the global pair only holds the last creation's).
  driver_.GetDetailErrorEx(camera_, kCallMode, &error, &detail);
  char name[kErrorNameBytes] = {};
  CErrorLookupZQ lookup;
  // When the lookup knows no name for the code, "Undefined Error" is shown instead.
  if (lookup.GetErrorName(error, name, sizeof(name)) == 0) std::snprintf(name, sizeof(name), "%s", kUndefinedErrorName);
  char text[512];
  // For example, a failed creation with error 5 and detail 0 reads "CAM_CreateCameraEx()\nErrorID:
  // <name>=5/0".
  std::snprintf(text, sizeof(text), "%s()\nErrorID: %s=%ld/%ld", function, name, static_cast<long>(error),
                static_cast<long>(detail));
  ui_.ShowMessage(text, MessageIcon::None, MessageButtons::Ok);
}

bool CHaddrinDlg::QueryVersion(tagCAM_DEVICE_ID device, std::string& text) {
  char buffer[kVersionBytes] = {};
  // Only a return of 1 counts as success; any other value shows the error box and leaves text
  // unchanged.
  if (driver_.GetVersionEx(camera_, kCallMode, device, buffer) != 1) {
    ErrorBox("CAM_GetVersionEx");
    return false;
  }
  buffer[kVersionBytes - 1] = '\0';
  text = buffer;
  return true;
}

// Does nothing without a camera, and the driver's result is not checked.
void CHaddrinDlg::Power(bool on) {
  if (camera_ == nullptr) return;
  driver_.SetPowerStateEx(camera_, kCallMode, on ? kCAM_POWER_ON : kCAM_POWER_OFF);
}

std::string CHaddrinDlg::EepromPattern() const { return RowOf(kind_).eepromPattern; }

// Reads the file's first three pairs as family word, model word and data version, using only their
// values and not their addresses. For Other the model word is -1, so the result is always -1.
int32_t CHaddrinDlg::EepromDataVersion(const CCamaraHeadData& data) const {
  uint16_t address = 0;
  uint16_t family = 0;
  uint16_t model = 0;
  uint16_t version = 0;
  if (!data.GetAt(0, &address, &family) || family != CCamaraHeadData::kFamilyWord) return -1;
  if (!data.GetAt(1, &address, &model) || !data.GetAt(2, &address, &version)) return -1;
  const int32_t modelWord = RowOf(kind_).modelWord;
  if (modelWord < 0 || model != modelWord) return -1;
  return version;
}

// Each failure returns with camera_ still set once creation succeeded, so Close or the destructor
// deletes it later.
bool CHaddrinDlg::OpenCamera() {
  camera_ = driver_.CreateCameraEx(cameraName_.c_str(), kCallMode);
  if (camera_ == nullptr) {
    ErrorBox("CAM_CreateCameraEx");
    return false;
  }
  // A name shorter than four characters gives the whole name.
  modelPrefix_ = cameraName_.substr(0, 4);
  if (driver_.RegisterCallbackEx(camera_, &CHaddrinDlg::Callback, this) != 1) {
    ErrorBox("CAM_RegisterCallbackEx");
    return false;
  }
  if (driver_.SetTimeoutEx(camera_, kCallMode, 0) != 1) {
    ErrorBox("CAM_SetTimeoutEx");
    return false;
  }
  return true;
}

// Looks in the current folder for each part's first matching file. The TG kind decides tgKind1_: a
// kind field of "1" or "01" sets it, while "2" leaves it false. MC is skipped for ZQ13.
void CHaddrinDlg::FindFiles() {
  const ModelRow& row = RowOf(kind_);
  tgFile_ = FindFirstMatchingFile(row.tgPattern);
  if (!tgFile_.empty()) {
    tgSize_ = FileSize(tgFile_);
    const std::string name = std::filesystem::path(tgFile_).filename().string();
    tgPrefix_ = GetNamePrefix(name.c_str());
    tgKind_ = GetNameKind(name.c_str());
    tgKind1_ = std::strtol(tgKind_.c_str(), nullptr, 10) == 1;
  }
  if (kind_ != ModelKind::ZQ13 && row.mcPattern != nullptr) {
    mcFile_ = FindFirstMatchingFile(row.mcPattern);
    if (!mcFile_.empty()) {
      mcSize_ = FileSize(mcFile_);
      SetCell(kCellMcFile, GetNameVersion(std::filesystem::path(mcFile_).filename().string().c_str()));
    }
  }
  eepromFile_ = FindFirstMatchingFile(row.eepromPattern);
  // Without an EEPROM file the data is built from null, and eepromPairs_ then decides whether the
  // EEPROM part runs.
  const CCamaraHeadData data(eepromFile_.empty() ? nullptr : eepromFile_.c_str());
  eepromPairs_ = data.Count();
  const int32_t version = EepromDataVersion(data);
  // The cell holds four lower-case hex digits; for example a version of 0x12A shows as "012a".
  if (version >= 0 && version != kNoDataVersion) SetCell(kCellEepromFile, Printf("%04lx", version));
}

std::pair<int32_t, int32_t> CHaddrinDlg::TgCells() const {
  const ModelRow& row = RowOf(kind_);
  // Any TG kind other than 1 uses the kind-2 cells, matching ReadVersions, which keeps only kind-2
  // files in that case.
  return tgKind1_ ? std::pair{row.tgKind1Installed, row.tgKind1File} : std::pair{row.tgKind2Installed, row.tgKind2File};
}

void CHaddrinDlg::ReadVersions() {
  const ModelRow& row = RowOf(kind_);
  // The head is powered only for the queries and switched off again at the end.
  Power(true);
  std::string text;
  const auto [installedCell, fileCell] = TgCells();
  // For example, an installed TG text of "310" becomes "0310". A failed query leaves the cell
  // unwritten, so Initialize later reads it as 0.
  if (QueryVersion(kCAM_DEVICE_TIMING_GENERATOR, text)) SetCell(installedCell, Printf("%04ld", Decimal(text)));
  const std::string fileVersion = GetNameVersion(std::filesystem::path(tgFile_).filename().string().c_str());
  if (!tgFile_.empty()) {
    if (tgPrefix_ == row.tgPrefix && !tgKind_.empty() && tgKind_[0] == '2') {
      SetCell(row.tgKind2File, fileVersion);
    } else if (tgKind1_) {
      SetCell(row.tgKind1File, fileVersion);
    } else {
      // Neither kind this updater knows: the TG file counts as absent.
      tgFile_.clear();
      tgSize_ = 0;
    }
  }
  if (QueryVersion(kCAM_DEVICE_HEAD, text)) SetCell(kCellEepromInstalled, Printf("%04ld", Decimal(text)));
  // Only ZQ20 has its MC version read. Other never reaches ReadVersions, and ZQ13 has no MC file.
  if (kind_ == ModelKind::ZQ20 && QueryVersion(kCAM_DEVICE_HEAD_MICROCONTROLLER, text)) {
    SetCell(kCellMcInstalled, Printf("%04ld", Decimal(text)));
  }
  Power(false);
}

// Lines are joined by CRLF; for example "TG : 0310 -> 0312\r\nEEPROM : 0005 -> 0006".
std::string CHaddrinDlg::Summary() const {
  std::vector<std::string> lines;
  const auto [installedCell, fileCell] = TgCells();
  if (!tgFile_.empty()) lines.push_back("TG : " + Cell(installedCell) + " -> " + Cell(fileCell));
  if (!mcFile_.empty()) lines.push_back("MC : " + Cell(kCellMcInstalled) + " -> " + Cell(kCellMcFile));
  // The data version as its cell shows it (hexadecimal digits).
  if (eepromPairs_ > 0) lines.push_back("EEPROM : " + Cell(kCellEepromInstalled) + " -> " + Cell(kCellEepromFile));
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\r\n") + lines[i];
  return text;
}

void CHaddrinDlg::Initialize() {
  state_ = HaddrinState::Initialising;
  // Both buttons start enabled, even when opening the camera fails and the dialog stays open.
  ui_.SetButtons(true, true);
  if (!OpenCamera()) {
    state_ = HaddrinState::NoCamera;
    return;
  }
  kind_ = KindOf(modelPrefix_);
  FindFiles();
  // The absence of all files is checked before the model kind, so even an Other model closes here
  // with message 103.
  if (tgFile_.empty() && mcFile_.empty() && eepromPairs_ == 0) {
    ui_.ShowMessage(Strings().Text(kIdsFileNotOpened), MessageIcon::Error, MessageButtons::Ok);
    state_ = HaddrinState::NoFiles;
    ui_.CloseOk();
    return;
  }
  // For Other, no versions are read, so the summary shows empty installed cells.
  if (kind_ == ModelKind::Other) {
    ui_.SetButtons(false, true);
    state_ = HaddrinState::ExitOnly;
  } else {
    ReadVersions();
    const auto [installedCell, fileCell] = TgCells();
    // Only the TG decides. For example, installed "0312" against file "0310" gives 312 >= 310:
    // message 102 is shown and the dialog closes, even if the MC or EEPROM files are newer.
    if (!tgFile_.empty() && Decimal(Cell(installedCell)) >= Decimal(Cell(fileCell))) {
      std::string text = Strings().Text(kIdsNotNecessary);
      if (kind_ == ModelKind::ZQ13) text += Printf("\r\nTG Ver:%04ld", Decimal(Cell(installedCell)));
      ui_.ShowMessage(text, MessageIcon::None, MessageButtons::Ok);
      state_ = HaddrinState::NotNecessary;
      ui_.CloseOk();
      return;
    }
    state_ = HaddrinState::Ready;
  }
  SetLog(Summary());
}

// Returns true without asking when the installed version is lower. Equal versions count as older
// and also ask; for example, 5 against 5 asks.
bool CHaddrinDlg::AskOlder(int32_t installedCell, int32_t fileCell) {
  if (Decimal(Cell(installedCell)) < Decimal(Cell(fileCell))) return true;
  return ui_.ShowMessage(kOlderVersionQuestion, MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::Yes;
}

// Waits up to reportTimeoutMs while pumping the window. A report with another id, such as a
// progress report before the transfer start, fails the part, and so does a progress report
// carrying an error.
bool CHaddrinDlg::ExpectReport(int32_t id, Report& report) {
  if (!reports_.WaitPop(report, options_.reportTimeoutMs, [this] { ui_.Pump(); })) return false;
  return report.id == id && (id != kReportProgress || report.error == kCAM_NO_ERROR);
}

// Expects "area ready", then "transfer start", then progress reports until one carries 100; for
// example, 10, 55 and 100 leave "Updating TG program... 100[%]" in the log.
bool CHaddrinDlg::FollowReports(const char* progressFormat) {
  Report report;
  if (!ExpectReport(kReportAreaReady, report)) return false;
  SetLog(kLogPreparing);
  if (!ExpectReport(kReportTransferStart, report)) return false;
  uint64_t percent = 0;
  while (percent != kLastPercent) {
    if (!ExpectReport(kReportProgress, report)) return false;
    percent = report.value;
    SetLog(Printf(progressFormat, static_cast<long>(percent)));
    ui_.Pump();
  }
  return true;
}

PartResult CHaddrinDlg::TgPart() {
  if (camera_ == nullptr) return PartResult::Failed;
  // Drops reports left over from an earlier part before this part's update starts.
  reports_.Clear();
  const auto [installedCell, fileCell] = TgCells();
  if (!AskOlder(installedCell, fileCell)) return PartResult::Declined;
  std::vector<uint8_t> image(kImageBufferBytes);
  uint32_t size = 0;
  // Kind 2 sends the area starting at byte 0x8400 of the image. The size limit is therefore 0x8400
  // + 236016 = 269808 bytes, and bytes past the file's data are the buffer's zeros.
  const uint32_t offset = tgKind1_ ? 0 : kTgKind2Offset;
  // An image reaching past the area from its offset would lose its tail: nothing is sent.
  bool sent = ReadIntelHexFile(tgFile_.c_str(), image.data(), kImageBufferBytes, &size) == 1 && size != 0 &&
              size <= offset + kTgLength;
  if (sent) {
    tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, tgKind1_ ? kCAM_EST_UPDATE_TG : kCAM_EST_UPDATE_TG2, kTgLength,
                                  image.data() + offset};
    sent = driver_.UpdateEx(camera_, kUpdateCallMode, &record) != 0 && FollowReports(kLogTgProgress);
  }
  if (sent) return PartResult::Done;
  ui_.ShowMessage(Strings().Text(kIdsUpdateFailed), MessageIcon::Error, MessageButtons::Ok);
  return PartResult::Failed;
}

PartResult CHaddrinDlg::McPart() {
  if (camera_ == nullptr) return PartResult::Failed;
  reports_.Clear();
  std::vector<uint8_t> loaded(kImageBufferBytes, 0);
  uint32_t size = 0;
  // Accepts 1 to kMcLength bytes; the loaded data is then copied into a kMcLength image filled
  // with 0xFF, so the unused tail is sent as 0xFF.
  bool sent =
      CSRecordLoader().Load(mcFile_.c_str(), loaded.data(), kImageBufferBytes, &size) && size >= 1 && size <= kMcLength;
  if (sent) {
    std::vector<uint8_t> image(kMcLength, 0xFF);
    std::memcpy(image.data(), loaded.data(), size);
    tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, kCAM_EST_UPDATE_MC, kMcLength, image.data()};
    sent = driver_.UpdateEx(camera_, kUpdateCallMode, &record) != 0 && FollowReports(kLogMcProgress);
  }
  if (sent) return PartResult::Done;
  // The text is fixed English, whatever the string table's language.
  ui_.ShowMessage(kMcFailedText, MessageIcon::Error, MessageButtons::Ok);
  return PartResult::Failed;
}

PartResult CHaddrinDlg::EepromPart() {
  if (camera_ == nullptr) return PartResult::Failed;
  const CCamaraHeadData data(eepromFile_.empty() ? nullptr : eepromFile_.c_str());
  uint16_t address = 0;
  uint16_t value = 0;
  const bool familyOk = data.GetAt(0, &address, &value) && value == CCamaraHeadData::kFamilyWord;
  const int32_t modelWord = RowOf(kind_).modelWord;
  // For Other the model word is not checked, only the family word.
  const bool modelOk = modelWord < 0 || (data.GetAt(1, &address, &value) && value == modelWord);
  if (data.Count() == 0 || !familyOk || !modelOk) {
    SetLog(kLogNoEepromFile);
    return PartResult::Failed;
  }
  if (!AskOlder(kCellEepromInstalled, kCellEepromFile)) return PartResult::Declined;
  SetLog(kLogEepromWriting);
  ui_.Pump();
  // An address the head does not hold would stop the writing half way: the file is refused first.
  for (int i = 0; i < data.Count(); ++i) {
    data.GetAt(i, &address, &value);
    if (address > kLastEepromAddress) {
      SetLog(kLogWriteError);
      return PartResult::Failed;
    }
  }
  // Each word is written and read back one at a time. The first failure stops the loop, and the
  // words already written stay written.
  for (int i = 0; i < data.Count(); ++i) {
    data.GetAt(i, &address, &value);
    uint16_t word = value;
    if (driver_.SetEepromDataEx(camera_, kCallMode, address, 1, &word) != 1) {
      ErrorBox("CAM_EST_SetEepromDataEx");
      SetLog(kLogWriteError);
      return PartResult::Failed;
    }
    uint16_t read = 0;
    if (driver_.GetEepromDataEx(camera_, kCallMode, address, 1, &read) != 1) {
      ErrorBox("CAM_EST_GetEepromDataEx");
      SetLog(kLogReadError);
      return PartResult::Failed;
    }
    if (read != value) {
      char text[128];
      // %4X pads with spaces: address 0x12, written 0xABCD, read 0xABCC gives "Error: Adr=  12,
      // Wrote=ABCD, Read=ABCC".
      std::snprintf(text, sizeof(text), kLogMismatch, static_cast<unsigned>(address), static_cast<unsigned>(value),
                    static_cast<unsigned>(read));
      SetLog(text);
      return PartResult::Failed;
    }
  }
  SetLog(kLogEepromDone);
  return PartResult::Done;
}

void CHaddrinDlg::Update() {
  // Guards against a second run. From NoCamera no file was looked up, so no part runs and the
  // dialog only closes.
  if (state_ != HaddrinState::Ready && state_ != HaddrinState::NoCamera) return;
  state_ = HaddrinState::Updating;
  // The head stays powered across all parts; the parts themselves do not switch the power.
  Power(true);
  reports_.Clear();
  ui_.SetButtons(false, false);
  // Every present part runs, whatever the earlier ones came to.
  bool anyDone = false;
  if (!tgFile_.empty()) anyDone = TgPart() == PartResult::Done || anyDone;
  if (!mcFile_.empty()) anyDone = McPart() == PartResult::Done || anyDone;
  if (eepromPairs_ > 0) anyDone = EepromPart() == PartResult::Done || anyDone;
  Power(false);
  // Message 104 appears only when at least one part came to Done; failures and refusals alone
  // close silently.
  if (anyDone) ui_.ShowMessage(Strings().Text(kIdsCompleted), MessageIcon::Information, MessageButtons::Ok);
  state_ = HaddrinState::Finished;
  ui_.CloseOk();
}

void CHaddrinDlg::Backup() { DumpEeprom(true); }
void CHaddrinDlg::Compare() { DumpEeprom(false); }

// Reads only the addresses listed in the EEPROM file, not the whole EEPROM. Every exit after
// powering on goes through finish, which sets the log and switches the power off.
void CHaddrinDlg::DumpEeprom(bool backup) {
  if (camera_ == nullptr) return;
  Power(true);
  const CCamaraHeadData data(eepromFile_.empty() ? nullptr : eepromFile_.c_str());
  const auto finish = [this](const char* text) {
    SetLog(text);
    Power(false);
  };
  if (data.Count() == 0) return finish(backup ? "EPROM.txt file read error." : "EPROM_DEFAULT.txt file read error.");
  std::string proposed = backup ? "EPROM_DEFALUT_back.txt" : "EPROMData.txt";
  if (backup && options_.commandLineSwitch) {
    char serial[kVersionBytes] = {};
    if (driver_.GetSerialNumberEx(camera_, kCallMode, kCAM_DEVICE_HEAD, serial) != 1) {
      ErrorBox("CAM_GetSerialNumberEx");
      return finish(kLogDone);
    }
    serial[kVersionBytes - 1] = '\0';
    std::string version;
    if (!QueryVersion(kCAM_DEVICE_HEAD, version)) return finish(kLogDone);
    // For example, "ZQ20_<serial>_<head version>.txt".
    proposed = modelPrefix_ + "_" + serial + "_" + version + ".txt";
  }
  std::error_code ignored;
  // The working folder is saved and restored around the chooser so it stays where it was.
  const std::filesystem::path folder = std::filesystem::current_path(ignored);
  const std::string path = ui_.ChooseSaveFile(proposed);
  std::filesystem::current_path(folder, ignored);
  if (path.empty()) return finish(kLogDone);
  SetLog(backup ? "dump file writing..." : "dump EEPROM file writing...");
  // The file is closed on every return.
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  char text[300];
  if (!file) {
    std::snprintf(text, sizeof(text), kLogFileWriteError, path.c_str());
    return finish(text);
  }
  for (int i = 0; i < data.Count(); ++i) {
    uint16_t address = 0;
    uint16_t value = 0;
    data.GetAt(i, &address, &value);
    uint16_t word = 0;
    if (driver_.GetEepromDataEx(camera_, kCallMode, address, 1, &word) != 1) {
      ErrorBox("CAM_EST_GetEepromDataEx");
      return finish(backup ? "Get EEPROM Data error." : "write(Get) error.");
    }
    // Backup writes "0012,ABCC"; compare writes the decimal address, the read word and the file's
    // word, as in "18;ABCC=ABCD".
    const int written = backup ? std::fprintf(file.get(), "%04X,%04X\n", address, word)
                               : std::fprintf(file.get(), "%d;%4X=%4X\n", address, word, value);
    if (written < 0) {
      std::snprintf(text, sizeof(text), kLogFileWriteError, path.c_str());
      return finish(text);
    }
  }
  // Buffered write errors surface only at the flush, so they are checked here as well.
  if (std::fflush(file.get()) != 0) {
    std::snprintf(text, sizeof(text), kLogFileWriteError, path.c_str());
    return finish(text);
  }
  finish(kLogDone);
}

// A failed query shows the error box and prints its part with empty text, because version is fresh
// on each pass. A full report reads "HEAD:… PCI:…\r\nDIP1:… DIP2:… SDRAMC:…\r\n…".
std::string CHaddrinDlg::VersionReport() {
  if (camera_ == nullptr) return "";
  struct Part {
    tagCAM_DEVICE_ID device;
    const char* format;
  };
  static constexpr Part kParts[] = {
      {kCAM_DEVICE_HEAD, "HEAD:%s"},
      {kCAM_DEVICE_PCI_BOARD, " PCI:%s\r\n"},
      {kCAM_DEVICE_IMAGE_PROCESSOR1, "DIP1:%s"},
      {kCAM_DEVICE_IMAGE_PROCESSOR2, " DIP2:%s"},
      {kCAM_DEVICE_SDRAM_CONTROLLER, " SDRAMC:%s\r\n"},
      {kCAM_DEVICE_BOARD_CPU, "CISC:%s"},
      {kCAM_DEVICE_BOARD_LIBRARY, " Fennick:%s"},
      {kCAM_DEVICE_DRIVER_LIBRARY, " Veltrane:%s\r\n"},
      {kCAM_DEVICE_TIMING_GENERATOR, "TG:%s\r\n"},
  };
  Power(true);
  std::string report;
  for (const Part& part : kParts) {
    std::string version;
    QueryVersion(part.device, version);
    char text[kVersionBytes + 32];
    std::snprintf(text, sizeof(text), part.format, version.c_str());
    report += text;
  }
  Power(false);
  return report;
}

void CHaddrinDlg::Close() {
  // camera_ is cleared even when deletion fails, so neither a second Close nor the destructor
  // retries it.
  if (camera_ != nullptr && driver_.DeleteCameraEx(camera_, kCallMode) != 1) ErrorBox("CAM_DeleteCameraEx");
  camera_ = nullptr;
}

}  // namespace zq::updaters::haddrin
