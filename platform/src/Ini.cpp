// Private-profile (ini) files: parsing, a change-aware cache, and whole-file write-back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/Ini.h"
#include "platform/Path.h"

namespace zq::platform {

namespace {

// A carriage return that is not part of a line break counts as a blank: a value reads the same
// whether its line ends the file or a rewrite later puts a line break after it.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view TrimLeft(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimRight(std::string_view text) {
  const size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

// A NUL byte ends what a line says: the bytes after it, up to the line break, are neither names
// nor values (no C string could carry them), and they stay in the file untouched unless a write
// replaces the value they follow. The index, and so every lookup, enumeration and rewrite, reads
// lines through this one rule.
std::string_view LineText(std::string_view line) { return line.substr(0, line.find('\0')); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// One pair of matching surrounding quotes is not part of the value.
std::string_view StripQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// ---------------------------------------------------------------------------------------------
// The parsed form keeps every line as it was, so a write-back changes only the lines it must.

struct IniEntry {
  std::string key;    // trimmed, as written
  std::string value;  // trimmed, quotes still on
  size_t line;        // index into IniFile::lines
  size_t valueStart;  // offset of the value in that line
};

struct IniSection {
  std::string name;
  size_t headerLine;
  size_t endLine;  // one past the section's last line
  std::vector<IniEntry> entries;
};

struct IniFile {
  bool bom = false;
  bool crlf = false;
  std::vector<std::string> lines;
  std::vector<IniSection> sections;

  const IniSection* FindSection(std::string_view name) const {
    for (const IniSection& section : sections) {
      if (EqualsNoCase(section.name, name)) return &section;
    }
    return nullptr;
  }
};

const IniEntry* FindEntry(const IniSection& section, std::string_view key) {
  for (const IniEntry& entry : section.entries) {
    if (EqualsNoCase(entry.key, key)) return &entry;
  }
  return nullptr;
}

// Builds the section and key index of file.lines.
void IndexLines(IniFile& file) {
  file.sections.clear();
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const std::string_view line = LineText(file.lines[i]);
    const std::string_view text = TrimLeft(line);
    if (text.empty() || text.front() == ';') continue;
    if (text.front() == '[') {
      if (!file.sections.empty()) file.sections.back().endLine = i;
      std::string_view name = text.substr(1);
      name = name.substr(0, name.find(']'));
      file.sections.push_back(IniSection{std::string(Trim(name)), i, file.lines.size(), {}});
      continue;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || file.sections.empty()) continue;  // kept, not a key
    const size_t valueOffset = line.size() - text.size() + equals + 1;
    const std::string_view afterEquals = std::string_view(line).substr(valueOffset);
    const size_t valueStart = valueOffset + (afterEquals.size() - TrimLeft(afterEquals).size());
    file.sections.back().entries.push_back(
        IniEntry{std::string(Trim(text.substr(0, equals))), std::string(Trim(afterEquals)), i, valueStart});
  }
}

IniFile ParseIni(std::string_view text) {
  IniFile file;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    file.bom = true;
    text.remove_prefix(kUtf8Bom.size());
  }
  const size_t firstNewline = text.find('\n');
  file.crlf = firstNewline != std::string_view::npos && firstNewline > 0 && text[firstNewline - 1] == '\r';
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    file.lines.emplace_back(line);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
  }
  IndexLines(file);
  return file;
}

std::string FormatIni(const IniFile& file) {
  const std::string_view eol = file.crlf ? "\r\n" : "\n";
  std::string text = file.bom ? std::string(kUtf8Bom) : std::string();
  for (const std::string& line : file.lines) {
    text += line;
    text += eol;
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Reading, with a cache that notices every change.
//
// A file's timestamp comes from a coarse clock, so two edits close together can leave the same
// modification time and size. The cache therefore trusts a matching stamp only when the file had
// already been unchanged for a while when it was read; a recently changed file is read again
// (and parsed again only when its bytes differ).

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp Of(const struct stat& st) {
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

constexpr int64_t kSettledNs = 2'000'000'000;  // covers coarse timestamp clocks and 2-second file systems

int64_t Nanoseconds(const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

struct CacheEntry {
  FileStamp stamp;
  bool settled = false;  // stamp taken long enough after the last change to be trusted
  std::string bytes;
  std::shared_ptr<const IniFile> parsed;
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, CacheEntry> g_cache;

enum class ReadResult { Ok, Missing, Failed };

// Reads the whole file and the stamp of what was read.
ReadResult ReadWholeFile(const std::string& path, std::string& bytes, FileStamp* stamp) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ReadResult::Failed;
  }
  bytes.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return ReadResult::Failed;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (stamp != nullptr) *stamp = FileStamp::Of(st);
  return ReadResult::Ok;
}

// The parsed file, or null when it does not exist or cannot be read.
std::shared_ptr<const IniFile> LoadIni(const std::string& path) {
  std::lock_guard lock(g_cacheMutex);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    g_cache.erase(path);
    return nullptr;
  }
  auto found = g_cache.find(path);
  if (found != g_cache.end() && found->second.settled && found->second.stamp == FileStamp::Of(st)) {
    return found->second.parsed;
  }
  std::string bytes;
  FileStamp stamp;
  if (ReadWholeFile(path, bytes, &stamp) != ReadResult::Ok) {
    g_cache.erase(path);
    return nullptr;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const bool settled = Nanoseconds(now) - Nanoseconds(stamp.modified) > kSettledNs &&
                       Nanoseconds(now) - Nanoseconds(stamp.changed) > kSettledNs;
  if (found != g_cache.end() && found->second.bytes == bytes) {
    found->second.stamp = stamp;
    found->second.settled = settled;
    return found->second.parsed;
  }
  auto parsed = std::make_shared<const IniFile>(ParseIni(bytes));
  g_cache[path] = CacheEntry{stamp, settled, std::move(bytes), parsed};
  return parsed;
}

void ForgetIni(const std::string& path) {
  std::lock_guard lock(g_cacheMutex);
  g_cache.erase(path);
}

// The cache key and file name of a caller's path; "" when there is none.
std::string IniPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return {};
  return AbsolutePath(path);
}

std::optional<std::string> LookupValue(const char* path, std::string_view section, std::string_view key) {
  const std::string file = IniPath(path);
  if (file.empty()) return std::nullopt;
  const auto ini = LoadIni(file);
  if (!ini) return std::nullopt;
  const IniSection* found = ini->FindSection(Trim(section));
  if (found == nullptr) return std::nullopt;
  const IniEntry* entry = FindEntry(*found, Trim(key));
  if (entry == nullptr) return std::nullopt;
  return std::string(StripQuotes(entry->value));
}

// Section names (section null) or the keys of a section, each once, in file order.
std::vector<std::string> ListNames(const char* path, const char* section) {
  std::vector<std::string> names;
  const std::string file = IniPath(path);
  if (file.empty()) return names;
  const auto ini = LoadIni(file);
  if (!ini) return names;
  auto add = [&names](const std::string& name) {
    for (const std::string& known : names) {
      if (EqualsNoCase(known, name)) return;
    }
    names.push_back(name);
  };
  if (section == nullptr) {
    for (const IniSection& each : ini->sections) add(each.name);
  } else if (const IniSection* found = ini->FindSection(Trim(section))) {
    for (const IniEntry& entry : found->entries) add(entry.key);
  }
  return names;
}

// The integer parse of the profile API: blanks, sign, decimal or 0x-hex digits, then anything.
// Digits beyond 32 bits wrap, so "0xFFFFFFFF" and "-1" give the same bit pattern.
uint32_t ParseProfileInt(std::string_view text) {
  text = TrimLeft(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint32_t value = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    for (char c : text.substr(2)) {
      uint32_t digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<uint32_t>(c - 'A' + 10);
      else
        break;
      value = value * 16 + digit;
    }
  } else {
    for (char c : text) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  return negative ? 0u - value : value;
}

// Copies a single string, truncated to size - 1.
uint32_t CopyString(std::string_view text, char* out, uint32_t size) {
  const size_t count = std::min<size_t>(text.size(), size - 1);
  text.copy(out, count);
  out[count] = '\0';
  return static_cast<uint32_t>(count);
}

// Copies a list of names, each terminated, the list ended by a second terminator. When the list
// does not fit it is cut and still ended by two terminators, and size - 2 is returned.
uint32_t CopyList(const std::vector<std::string>& names, char* out, uint32_t size) {
  std::string joined;
  for (const std::string& name : names) {
    joined += name;
    joined += '\0';
  }
  if (joined.size() + 1 <= size) {
    joined.copy(out, joined.size());
    out[joined.size()] = '\0';
    if (joined.empty() && size >= 2) out[1] = '\0';
    return static_cast<uint32_t>(joined.size());
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  joined.copy(out, size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

// ---------------------------------------------------------------------------------------------
// Writing.

std::mutex g_writeLocksMutex;
std::unordered_map<std::string, std::unique_ptr<std::mutex>> g_writeLocks;

std::mutex& WriteLockFor(const std::string& path) {
  std::lock_guard lock(g_writeLocksMutex);
  auto& slot = g_writeLocks[path];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Replaces the file with bytes through a temporary file in the same folder and a rename, so a
// reader (or a crash) sees either the old file or the new one, never a part.
bool ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string target = path;
  struct stat linkStat {};
  if (lstat(path.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {  // write through a link, keep the link
      target = real;
      std::free(real);
    }
  }
  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;

  static std::atomic<uint32_t> counter{0};
  const std::string folder = FolderOf(target);
  const std::string base = target.substr(folder.size());
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  if (existed) {
    (void)fchmod(fd, old.st_mode & 07777);
    (void)!fchown(fd, old.st_uid, old.st_gid);  // only possible with the rights to; harmless otherwise
  }
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string KeyLine(std::string_view key, const char* value) {
  std::string line(key);
  line.append("=").append(value);
  return line;
}

// Applies one write to the file; false when nothing changed.
bool ApplyWrite(IniFile& file, std::string_view section, const char* key, const char* value) {
  std::vector<bool> remove(file.lines.size(), false);
  bool changed = false;
  if (key == nullptr) {
    // Every section of that name goes, so an older duplicate cannot take its place.
    for (const IniSection& each : file.sections) {
      if (!EqualsNoCase(each.name, section)) continue;
      for (size_t i = each.headerLine; i < each.endLine; ++i) remove[i] = true;
      changed = true;
    }
  } else {
    const std::string_view keyName = Trim(key);
    const IniSection* found = file.FindSection(section);
    if (value == nullptr) {
      if (found != nullptr) {
        for (const IniEntry& entry : found->entries) {
          if (EqualsNoCase(entry.key, keyName)) remove[entry.line] = changed = true;
        }
      }
    } else if (found != nullptr) {
      if (const IniEntry* entry = FindEntry(*found, keyName)) {
        std::string& line = file.lines[entry->line];
        const std::string replaced = line.substr(0, entry->valueStart) + value;
        changed = replaced != line;
        line = replaced;
      } else {
        // After the section's last key, so comments and blank lines before the next section stay put.
        const size_t at = found->entries.empty() ? found->headerLine + 1 : found->entries.back().line + 1;
        file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(at), KeyLine(keyName, value));
        remove.insert(remove.begin() + static_cast<std::ptrdiff_t>(at), false);
        changed = true;
      }
    } else {
      if (!file.lines.empty() && !Trim(LineText(file.lines.back())).empty()) {
        file.lines.emplace_back();
        remove.push_back(false);
      }
      std::string header = "[";
      header.append(section).append("]");
      file.lines.push_back(std::move(header));
      file.lines.push_back(KeyLine(keyName, value));
      remove.resize(file.lines.size(), false);
      changed = true;
    }
  }
  if (!changed) return false;
  std::vector<std::string> kept;
  kept.reserve(file.lines.size());
  for (size_t i = 0; i < file.lines.size(); ++i) {
    if (!remove[i]) kept.push_back(std::move(file.lines[i]));
  }
  file.lines = std::move(kept);
  IndexLines(file);
  return true;
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* path) {
  if (out == nullptr || size == 0) return 0;
  if (section == nullptr || key == nullptr) return CopyList(ListNames(path, section), out, size);
  if (auto value = LookupValue(path, section, key)) return CopyString(*value, out, size);
  return CopyString(TrimRight(defaultValue != nullptr ? defaultValue : ""), out, size);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  if (section == nullptr || key == nullptr) return static_cast<uint32_t>(defaultValue);
  const auto value = LookupValue(path, section, key);
  if (!value || value->empty()) return static_cast<uint32_t>(defaultValue);
  return ParseProfileInt(*value);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path) {
  const std::string file = IniPath(path);
  if (section == nullptr || file.empty()) return FALSE;
  const std::string_view sectionName = Trim(section);
  // What could not be read back as written is refused rather than written wrongly.
  if (HasLineBreak(sectionName) || sectionName.find(']') != std::string_view::npos) return FALSE;
  if (key != nullptr && (HasLineBreak(key) || std::string_view(key).find('=') != std::string_view::npos)) {
    return FALSE;
  }
  if (value != nullptr && HasLineBreak(value)) return FALSE;
  // A key line that begins with '[' or ';' would read back as a section header or a comment.
  if (key != nullptr && value != nullptr) {
    const std::string_view keyText = TrimLeft(key);
    if (!keyText.empty() && (keyText.front() == '[' || keyText.front() == ';')) return FALSE;
  }

  std::lock_guard lock(WriteLockFor(file));
  std::string bytes;
  const ReadResult read = ReadWholeFile(file, bytes, nullptr);
  if (read == ReadResult::Failed) return FALSE;
  IniFile ini = ParseIni(bytes);
  if (!ApplyWrite(ini, sectionName, key, value)) return TRUE;
  const bool written = ReplaceFile(file, FormatIni(ini));
  ForgetIni(file);
  return written ? TRUE : FALSE;
}

std::string ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& defaultValue) {
  auto value = LookupValue(path.c_str(), section, key);
  return value ? *value : defaultValue;
}

int32_t ReadIniInt(const std::string& path, const std::string& section, const std::string& key, int32_t defaultValue) {
  return static_cast<int32_t>(GetPrivateProfileInt(section.c_str(), key.c_str(), defaultValue, path.c_str()));
}

bool WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
  return WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str()) != FALSE;
}

std::vector<std::string> ReadIniSectionNames(const std::string& path) { return ListNames(path.c_str(), nullptr); }

void ClearIniCache() {
  std::lock_guard lock(g_cacheMutex);
  g_cache.clear();
}

IniKeyWatch::IniKeyWatch(std::string section, std::string key) : section_(std::move(section)), key_(std::move(key)) {}

void IniKeyWatch::Refresh(std::string_view path) {
  // A relative or Windows-style path is resolved at every read (the current folder may move).
  const bool stable = !path.empty() && path.front() == '/' && path.find('\\') == std::string_view::npos;
  if (path != path_ || !stable) {
    path_.assign(path);
    absolute_ = AbsolutePath(path);
    known_ = false;
  }
  Stamp now;
  struct stat st {};
  if (!absolute_.empty() && stat(absolute_.c_str(), &st) == 0) {
    const FileStamp file = FileStamp::Of(st);
    now = Stamp{true,
                static_cast<uint64_t>(file.device),
                static_cast<uint64_t>(file.inode),
                static_cast<int64_t>(file.size),
                Nanoseconds(file.modified),
                Nanoseconds(file.changed)};
  }
  if (known_ && settled_ && now == stamp_) return;
  timespec clock{};
  clock_gettime(CLOCK_REALTIME, &clock);
  const auto value = LookupValue(absolute_.c_str(), Trim(section_), Trim(key_));
  present_ = value.has_value();
  if (present_) value_.assign(*value);
  stamp_ = now;
  // A missing file is trusted at once: creating it changes the stamp.
  settled_ = !now.exists ||
             (Nanoseconds(clock) - now.modifiedNs > kSettledNs && Nanoseconds(clock) - now.changedNs > kSettledNs);
  known_ = true;
}

bool IniKeyWatch::ValueIs(std::string_view path, std::string_view text) {
  std::lock_guard lock(mutex_);
  Refresh(path);
  return (present_ ? std::string_view(value_) : std::string_view()) == text;
}

int32_t IniKeyWatch::ReadInt(std::string_view path, int32_t defaultValue) {
  std::lock_guard lock(mutex_);
  Refresh(path);
  if (!present_ || value_.empty()) return defaultValue;
  return static_cast<int32_t>(ParseProfileInt(value_));
}

}  // namespace zq::platform
