#pragma once
// Private-profile (ini) files with the semantics the system was written for:
// - sections and keys are matched without regard to case; the first match wins;
// - the file is parsed again whenever it changed (cached by path, modification time and size),
//   so edits by another process or a tester take effect at the next read;
// - a missing file, section or key gives the default;
// - values are trimmed of surrounding blanks, and one pair of surrounding quotes is removed;
// - a write rewrites the whole file through a temporary file and a rename, creating the file
//   (not its folder) when it does not exist.
// Paths are given in either form (".\X", "C:\dir\X", "dir/X"; see Path.h).
//
// Thread-safe: any thread may read and write; writes to one file are serialised in the process.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"
#include "platform/Types.h"

namespace zq::platform {

// Copies the value (or the default, null meaning "") into out, truncated to size - 1 characters
// and terminated; returns the number of characters copied (without the terminator).
// section null: the section names; key null: the keys of the section; each terminated and the
// list ended by a second terminator, truncated as Windows does (returns size - 2 when cut).
// out null or size 0: returns 0 and writes nothing.
ZQ_EXPORT uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                           uint32_t size, const char* path);
// The value parsed as an integer the way Windows does: leading blanks, optional sign, decimal
// digits (or hex after 0x), stopping at the first other character; no digits gives 0; digits past
// 32 bits wrap. A missing file, section or key, or an empty value, gives the default (its bits).
ZQ_EXPORT uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path);
// Writes key = value into section. key null deletes the section; value null deletes the key.
// FALSE when section or path is null, when the text could not be read back as written (a line
// break anywhere, '=' in the key, ']' in the section), or when the file cannot be written (the old
// file is left whole). New keys go after the last key of their section, new sections at the end;
// every other line stays as it was, and CRLF files stay CRLF.
ZQ_EXPORT BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);

// Convenience forms.
ZQ_EXPORT std::string ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                                    const std::string& defaultValue = {});
ZQ_EXPORT int32_t ReadIniInt(const std::string& path, const std::string& section, const std::string& key,
                             int32_t defaultValue);
ZQ_EXPORT bool WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& value);
ZQ_EXPORT std::vector<std::string> ReadIniSectionNames(const std::string& path);

// Drops every cached file (tests).
ZQ_EXPORT void ClearIniCache();

// One key of one ini file, for a switch consulted at every frame. While the file is unchanged
// (same identity, size and times, last changed longer ago than a coarse timestamp clock can
// hide) a read costs one stat and allocates nothing; a missing file costs one failed stat. Any
// change, a new file or another path is read through the readers above, so an edit takes effect
// at the next read exactly as with them.
// Thread-safe: each read takes the watch's own lock.
class ZQ_EXPORT IniKeyWatch {
 public:
  IniKeyWatch(std::string section, std::string key);
  IniKeyWatch(const IniKeyWatch&) = delete;
  IniKeyWatch& operator=(const IniKeyWatch&) = delete;

  // Whether the key's value (ReadIniString's, "" for a missing file, section or key) is text.
  bool ValueIs(std::string_view path, std::string_view text);
  // GetPrivateProfileInt's value of the key.
  int32_t ReadInt(std::string_view path, int32_t defaultValue);

 private:
  struct Stamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  // Brings value_ and present_ up to date with the file at path (lock held).
  void Refresh(std::string_view path);

  std::mutex mutex_;
  const std::string section_;
  const std::string key_;
  std::string path_;      // as the caller gave it
  std::string absolute_;  // its absolute form, kept only for a path that does not depend on the current folder
  bool known_ = false;    // value_ and present_ were read from the file with stamp_
  bool settled_ = false;  // stamp_ was taken long enough after the file's last change to be trusted
  Stamp stamp_;
  bool present_ = false;
  std::string value_;
};

}  // namespace zq::platform
