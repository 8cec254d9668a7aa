// File-name fields of the firmware files.
#include "updaters/FileNameFields.h"

#include <algorithm>
#include <string_view>

namespace {

// Caps the prefix and kind fields at 99 characters.
constexpr size_t kMaxField = 99;

// Position of the first c among all characters but the last; npos when none.
size_t FindBeforeLast(std::string_view name, char c) {
  // A c in the last position is ignored, so a name such as "abc-" gives npos; at least one
  // character always follows a found c.
  if (name.size() < 2) return std::string_view::npos;
  const size_t at = name.substr(0, name.size() - 1).find(c);
  return at;
}

}  // namespace

// Takes everything before the first '-', or the whole name when there is none: "ABC-X_0102.mot"
// gives "ABC".
std::string GetNamePrefix(const char* fileName) {
  if (fileName == nullptr) return {};
  const std::string_view name(fileName);
  return std::string(name.substr(0, std::min(name.find('-'), kMaxField)));
}

// Takes the text after the first '-' up to the next '-' or '_': "ABC-X_0102.mot" gives "X".
std::string GetNameKind(const char* fileName) {
  if (fileName == nullptr) return {};
  const std::string_view name(fileName);
  const size_t dash = FindBeforeLast(name, '-');
  if (dash == std::string_view::npos) return {};
  const std::string_view rest = name.substr(dash + 1);
  return std::string(rest.substr(0, std::min(rest.find_first_of("-_"), kMaxField)));
}

// Takes up to four characters after the first '_', fewer when the name ends sooner:
// "ABC-X_0102.mot" gives "0102".
std::string GetNameVersion(const char* fileName) {
  if (fileName == nullptr) return {};
  const std::string_view name(fileName);
  const size_t underscore = FindBeforeLast(name, '_');
  if (underscore == std::string_view::npos) return {};
  return std::string(name.substr(underscore + 1, 4));
}
