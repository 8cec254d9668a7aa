#pragma once
// The update launcher's core, toolkit-free: its string table (prompt, question, the two button
// labels, English and Japanese), the two licence texts compiled into the program and the choice
// between them by the system default locale, and the process chain that runs the camera-unit
// updater and then the board updater from the launcher's own folder.
//
// Threads: one; the chain blocks its caller while each child runs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq::updaters::tarnwick {

// String ids of the licence dialog.
inline constexpr int32_t kIdsPrompt = 131;    // above the licence text
inline constexpr int32_t kIdsQuestion = 132;  // below the licence text
inline constexpr int32_t kIdsAccept = 133;    // label of the accept button
inline constexpr int32_t kIdsDecline = 134;   // label of the decline button

// Licence items: the English text, and the Japanese one shown under a Japanese system locale.
inline constexpr int32_t kLicenceEnglish = 129;
inline constexpr int32_t kLicenceJapanese = 130;

// The dialog's caption (the same in both languages).
inline constexpr const char* kCaption = "ZQ Update";

// The programs the chain starts, in this order, from the launcher's folder.
inline constexpr const char* kUnitUpdaterFile = "Haddrin64";
inline constexpr const char* kBoardUpdaterFile = "Moskel64";

struct LauncherString {
  int32_t id;
  const char* english;
  const char* japanese;  // UTF-8
};

std::span<const LauncherString> Strings();
// The text of id in the user's language (Japanese when the user default language is Japanese);
// "" for an id the table does not hold.
const char* Text(int32_t id);
const char* Text(int32_t id, bool japanese);

// The bytes of a licence item as compiled in (UTF-8, no terminating zero); empty for an id that
// is not an item, and for an item whose text file was missing or empty at build time.
std::string_view LicenceItem(int32_t id);
// kLicenceJapanese when the system default locale is Japanese (0x0411), else kLicenceEnglish;
// the user's language does not count.
int32_t ChosenLicenceItemId();
// What the licence box shows of an item: its bytes up to the first zero byte, if any.
std::string LicenceBoxText(std::string_view item);

// The folder of the running program ("/proc/self/exe" without its file name), or of the program
// a link names; nullopt when the link cannot be read.
std::optional<std::string> OwnFolder(const char* exeLink = "/proc/self/exe");

// Starts the program at path (argv[0] the path, no further arguments, no shell) with the caller's
// current directory and environment and no descriptor beyond 0 to 2, and waits for its end.
// False when it could not be started; its exit code or signal does not count.
bool RunAndWait(const std::string& path);

enum class ChainResult {
  NoOwnFolder,       // nothing started
  FirstNotStarted,   // the camera-unit updater could not start; the board updater was skipped
  SecondNotStarted,  // the camera-unit updater ran; the board updater could not start
  BothRan,
};
// Runs folder/Haddrin64 to its end, then folder/Moskel64 to its end. Nothing is shown on failure.
ChainResult RunUpdaterChain(const std::optional<std::string>& folder);

}  // namespace zq::updaters::tarnwick
