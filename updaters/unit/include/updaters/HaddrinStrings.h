#pragma once
// The camera-unit updater's string table (English and Japanese under the same ids) and its fixed
// literals. Constant data; any thread.
#include <cstdint>

#include "updaters/StringTable.h"

namespace zq::updaters::haddrin {

// String ids.
enum : int32_t {
  kIdsAboutMenu = 101,
  kIdsNotNecessary = 102,
  kIdsFileNotOpened = 103,
  kIdsCompleted = 104,
  kIdsNotice1 = 105,
  kIdsNotice2 = 106,
  kIdsNotice3 = 107,
  kIdsNotice4 = 108,
  kIdsNotice5 = 109,
  kIdsNext = 110,
  kIdsCancel = 111,
  kIdsNoZQ13 = 112,
  kIdsNoHead = 113,
  kIdsUpdateFailed = 114,
};

const StringTable& Strings();

// Fixed texts, the same in every language.
inline constexpr const char* kNotSelectedText = "ZQ13 Camera is not selected.";
// Shown in Japanese whatever the language: the named camera is not the connected one.
inline constexpr const char* kCameraMismatchText = "指定されたカメラと接続されているカメラが一致しません";
inline constexpr const char* kOlderVersionQuestion =
    "Version that will update from now becomes the one older than now version.\nDo you really want to update to "
    "this version?";
// The MC part's failure: string 114's English text, fixed.
inline constexpr const char* kMcFailedText =
    "Failed update.\nPlease contact support whether it updates again after reboot.\n(Error Code:06)";
inline constexpr const char* kUndefinedErrorName = "Undefined Error";

inline constexpr const char* kStep1Caption = "ZQ-CameraUnitUpdate Step1";
inline constexpr const char* kStep2Caption = "ZQ-CameraUnitUpdate Step2";
inline constexpr const char* kChooserCaption = "Select Camera Head";
inline constexpr const char* kAboutText = "Haddrin Version 3.3.1.1";
inline constexpr const char* kUpdateButton = "Update";
inline constexpr const char* kExitButton = "Exit";
inline constexpr const char* kBackupButton = "EEPROM Backup";
inline constexpr const char* kCompareButton = "EEPROM Compare";

// Log texts of the update parts and of the backup and compare.
inline constexpr const char* kLogPreparing = "Preparing Update. (this may take about 20 seconds...) ";
inline constexpr const char* kLogTgProgress = "Updating TG program... %d[%%]";
inline constexpr const char* kLogMcProgress = "Updating MC program... %d[%%]";
inline constexpr const char* kLogNoEepromFile = "No EEPROM file.";
inline constexpr const char* kLogEepromWriting = "Updating EEPROM : writing... (This may take a minute.)";
inline constexpr const char* kLogEepromDone = "Updating EEPROM : done.";
inline constexpr const char* kLogWriteError = "write error.";
inline constexpr const char* kLogReadError = "Get EEPROM Fata error.";
inline constexpr const char* kLogMismatch = "Error: Adr=%4X, Wrote=%4X, Read=%4X";
inline constexpr const char* kLogDone = "done.";
inline constexpr const char* kLogFileWriteError = "%s file write error.";

}  // namespace zq::updaters::haddrin
