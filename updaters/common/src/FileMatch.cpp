// Wildcard file lookup of the updaters.
#include "updaters/FileMatch.h"

#include <filesystem>
#include <optional>

#include "platform/Path.h"

namespace zq::updaters {

namespace {

// Only ASCII letters are folded; bytes of 0x80 and above compare exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive order, ties broken by the bytes so the choice never depends on listing order.
bool NameBefore(const std::string& a, const std::string& b) {
  // Shorter names come first when one name is a prefix of the other, ignoring case. Names that are
  // equal ignoring case fall back to plain byte order, so "A.bin" comes before "a.bin".
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto la = static_cast<unsigned char>(Lower(a[i]));
    const auto lb = static_cast<unsigned char>(Lower(b[i]));
    if (la != lb) return la < lb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

// '?' matches one byte and '*' matches any run of bytes, with ASCII case ignored. Trace of "*.s"
// against "ab.s": '*' is noted with resumeAt 0; '.' fails on 'a' and on 'b', so n retries at 1 and
// then 2; at 2, '.' and 's' match and the pattern is used up.
bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // Greedy match with one back-tracking point: the last '*' seen.
  size_t p = 0;
  size_t n = 0;
  size_t starAt = std::string_view::npos;
  size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Wildcards are matched only in the last path component. The result is the folder part plus the
// lowest name in NameBefore order. It is empty when nothing matches, the folder cannot be read, or
// the pattern names only a folder.
std::string FindFirstMatchingFile(std::string_view pattern) {
  const std::string native = platform::ToNativePath(pattern);
  const std::string folder = platform::FolderOf(native);
  const std::string_view namePattern = std::string_view(native).substr(folder.size());
  if (namePattern.empty()) return {};

  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code overload turns a missing or unreadable folder into an empty result instead of
  // an exception.
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
  if (error) return {};
  std::optional<std::string> best;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!MatchesWildcard(namePattern, name)) continue;
    std::error_code typeError;
    // Directories and other non-regular entries are skipped; an entry whose type cannot be read is
    // treated as not regular.
    if (!entry.is_regular_file(typeError)) continue;
    if (!best || NameBefore(name, *best)) best = name;
  }
  return best ? folder + *best : std::string();
}

}  // namespace zq::updaters
