#pragma once
// Paths: the system's paths are written in Windows form. ToNativePath maps them: a drive letter
// ("C:") is dropped, '\' becomes '/', and ".\X" stays relative to the current directory.
// Also the folder of a loaded library (found with dladdr) and the temporary folder.
//
// Thread-safe.
#include <string>
#include <string_view>

#include "platform/Export.h"

namespace zq::platform {

ZQ_EXPORT std::string ToNativePath(std::string_view path);
// Full path of the library or program that holds address (the library's own path); "" if unknown.
ZQ_EXPORT std::string ModulePathOf(const void* address);
// Folder of ModulePathOf(address), ending with '/'; "" if unknown.
ZQ_EXPORT std::string ModuleFolderOf(const void* address);
// Folder part of a path ending with '/', "" when it has none.
ZQ_EXPORT std::string FolderOf(std::string_view path);
// TMPDIR (or /tmp), ending with '/'.
ZQ_EXPORT std::string TempFolder();
// Absolute, normalised form of a path (relative to the current directory); "" on failure.
ZQ_EXPORT std::string AbsolutePath(std::string_view path);

}  // namespace zq::platform
