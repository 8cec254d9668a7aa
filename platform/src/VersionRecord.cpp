// Version records: parsing, formatting, and finding them in library and program files.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <link.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "PathInternal.h"
#include "platform/Path.h"
#include "platform/VersionRecord.h"

namespace zq::platform {

namespace {

// Format writes these two markers around a record's text, and Parse and ReadRecordFromFile look
// for them, so a formatted record can be found again inside a file's bytes.
constexpr std::string_view kBegin = ZQ_VERSION_RECORD_BEGIN;
constexpr std::string_view kEnd = ZQ_VERSION_RECORD_END;

// Only a to z change, so bytes outside that range, non-ASCII ones included, pass unchanged and
// every case-insensitive match here ignores the locale.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Lengths are compared first, so "Name" and "Names" fail before any byte is looked at;
// "stringfileinfo" equals "StringFileInfo".
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Block ids are stored in upper case by Parse and looked up in upper case by Query, so "040904b0"
// and "040904B0" name the same block.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// Exactly eight hex digits, in either case. "0409" (too short) or "0409GZ00" fails, and Parse then
// rejects the whole text.
bool IsBlockId(std::string_view id) {
  if (id.size() != 8) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// stat follows symbolic links, so a link to a regular file passes. Directories, devices and
// missing paths give false.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Scans the file's bytes for a record; the file is mapped, never loaded.
bool ReadRecordFromFile(const std::string& path, VersionResource& out) {
  // The descriptor is closed right after mmap because the mapping stays valid without it. An empty
  // file is rejected before mapping, since a zero-length mmap fails.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return false;
  const std::string_view bytes(static_cast<const char*>(mapped), size);

  // The marker text may also sit elsewhere in the file (as a plain string constant); a real
  // record has no terminator before its end marker and parses.
  bool found = false;
  // Every begin marker is tried in turn, resuming one byte past the last. If no end marker follows
  // one begin marker, none can follow a later one either, so the loop stops. A failed Parse leaves
  // out unchanged and the search goes on.
  for (size_t at = bytes.find(kBegin); at != std::string_view::npos && !found; at = bytes.find(kBegin, at + 1)) {
    const size_t textStart = at + kBegin.size();
    const size_t end = bytes.find(kEnd, textStart);
    if (end == std::string_view::npos) break;
    const std::string_view text = bytes.substr(textStart, end - textStart);
    if (text.find('\0') != std::string_view::npos) continue;
    found = out.Parse(std::string(text));
  }
  // The loop has no early return, so the mapping is always released once it was made.
  munmap(mapped, size);
  return found;
}

// Loaded libraries whose file name is name (exact matches first, then without regard to case).
std::vector<std::string> LoadedLibrariesNamed(const std::string& name) {
  // The callback lambda captures nothing, so it converts to the plain function pointer that
  // dl_iterate_phdr takes. The search state travels through its void* argument instead.
  struct Search {
    const std::string* name;
    std::vector<std::string> exact;
    std::vector<std::string> noCase;
  } search{&name, {}, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* search = static_cast<Search*>(data);
        // Entries with no name are skipped. For the rest, only the part after the last slash is
        // compared with name.
        if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
        const std::string_view path = info->dlpi_name;
        const size_t slash = path.rfind('/');
        const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (file == *search->name) {
          search->exact.emplace_back(path);
        } else if (EqualsNoCase(file, *search->name)) {
          search->noCase.emplace_back(path);
        }
        // Returning 0 keeps dl_iterate_phdr going, so every loaded object is checked.
        return 0;
      },
      &search);
  // The exact matches come first, then the case-insensitive ones, each kept in the order
  // dl_iterate_phdr reported them.
  search.exact.insert(search.exact.end(), search.noCase.begin(), search.noCase.end());
  return search.exact;
}

}  // namespace

// Slashes and backslashes both separate parts, and empty parts are dropped. So
// "StringFileInfo/040904b0/ProductName" and "\\StringFileInfo\\040904B0\\ProductName" both give
// three parts. The block is found by its upper-case id, and the key by a case-insensitive scan in
// map order.
std::optional<std::string> VersionResource::Query(const std::string& subBlock) const {
  std::vector<std::string_view> parts;
  std::string path = subBlock;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t separator = rest.find('\\');
    const std::string_view part = rest.substr(0, separator);
    if (!part.empty()) parts.push_back(part);
    rest.remove_prefix(separator == std::string_view::npos ? rest.size() : separator + 1);
  }
  // Any path that does not have exactly three parts gets no value, such as "\\" or
  // "StringFileInfo\\040904B0".
  if (parts.size() != 3 || !EqualsNoCase(parts[0], "StringFileInfo")) return std::nullopt;
  const auto block = blocks.find(Upper(parts[1]));
  if (block == blocks.end()) return std::nullopt;
  for (const auto& [key, value] : block->second) {
    if (EqualsNoCase(key, parts[2])) return value;
  }
  return std::nullopt;
}

// If a begin marker is present, only the text after it is parsed, up to the end marker or to the
// end of the text when none follows. Otherwise the whole text is parsed. blocks is replaced only
// on success, so a failed parse leaves the object as it was.
bool VersionResource::Parse(const std::string& text) {
  std::string_view rest = text;
  if (const size_t begin = rest.find(kBegin); begin != std::string_view::npos) {
    rest.remove_prefix(begin + kBegin.size());
    rest = rest.substr(0, rest.find(kEnd));
  }
  std::map<std::string, std::map<std::string, std::string>> parsed;
  std::map<std::string, std::string>* current = nullptr;
  while (!rest.empty()) {
    const size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    // A line with no '=' or with an empty key, such as "=x", fails the whole parse. A value may
    // itself contain '=', because only the first one splits.
    if (equals == std::string_view::npos || equals == 0) return false;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "block") {
      if (!IsBlockId(value)) return false;
      // A repeated block id, in either case, adds to the same block through operator[].
      current = &parsed[Upper(value)];
    } else {
      // A key line before any "block=" line fails the parse.
      if (current == nullptr) return false;
      current->emplace(std::string(key), std::string(value));  // the first of a repeated key stays
    }
  }
  // A text holding only "block=040904B0" still succeeds, with one empty block. A text with no
  // block line fails.
  if (parsed.empty()) return false;
  blocks = std::move(parsed);
  return true;
}

// Blocks and keys come out in std::map order, which is sorted, so the order can differ from the
// text that was parsed.
std::string VersionResource::Format() const {
  std::string text(kBegin);
  for (const auto& [block, values] : blocks) {
    text += "block=" + block + "\n";
    for (const auto& [key, value] : values) text += key + "=" + value + "\n";
  }
  text += kEnd;
  return text;
}

// A name containing '/' is read only from that path. A bare name is tried in this order: as given
// (relative to the working directory), then in the running program's folder, then as each loaded
// library of that file name.
bool ReadVersionResource(const std::string& fileName, VersionResource& out) {
  const std::string native = ToNativePath(fileName);
  if (native.empty()) return false;
  if (native.find('/') != std::string::npos) return IsRegularFile(native) && ReadRecordFromFile(native, out);

  // The first file found decides, as with the version API: a file without a record is a failure.
  std::vector<std::string> candidates{native};
  if (const std::string program = RunningProgramPath(); !program.empty()) {
    candidates.push_back(FolderOf(program) + native);
  }
  for (std::string& loaded : LoadedLibrariesNamed(native)) candidates.push_back(std::move(loaded));
  // Only the first candidate that is a regular file is read. If it has no record, later candidates
  // are not tried.
  for (const std::string& candidate : candidates) {
    if (IsRegularFile(candidate)) return ReadRecordFromFile(candidate, out);
  }
  return false;
}

}  // namespace zq::platform
