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
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/Types.h"

namespace zq::platform {

// Copies the value (or the default, null meaning "") into out, truncated to size - 1 characters
// and terminated; returns the number of characters copied (without the terminator).
// section null: the section names; key null: the keys of the section; each terminated and the
// list ended by a second terminator, truncated as Windows does (returns size - 2 when cut).
// out null or size 0: returns 0 and writes nothing.
ZQ_EXPORT uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                           char* out, uint32_t size, const char* path);
// The value parsed as an integer the way Windows does: leading blanks, optional sign, decimal
// digits (or hex after 0x), stopping at the first other character; no digits gives 0; digits past
// 32 bits wrap. A missing file, section or key, or an empty value, gives the default (its bits).
ZQ_EXPORT uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                                        const char* path);
// Writes key = value into section. key null deletes the section; value null deletes the key.
// FALSE when section or path is null, when the text could not be read back as written (a line
// break anywhere, '=' in the key, ']' in the section), or when the file cannot be written (the old
// file is left whole). New keys go after the last key of their section, new sections at the end;
// every other line stays as it was, and CRLF files stay CRLF.
ZQ_EXPORT BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                                         const char* path);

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

}  // namespace zq::platform
