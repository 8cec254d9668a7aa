/*
 * Classifies a path for GetPathType. The extension of its last component is looked up in a fixed
 * table without regard to case. A path with no table match that ends in '\' or '/' becomes a
 * folder. The kPathExists bit is added when stat finds the path. The table lookup and the
 * comparison are pure; only the existence test touches the file system.
 */
#include "file/PathType.h"

#include <sys/stat.h>

#include <string>

#include "platform/Path.h"

namespace plimmet {
namespace {

struct ExtensionType {
  std::string_view extension;
  uint32_t type;
};

// Searched in order and the first match wins; several extensions share a value (".htm" and
// ".html", ".tif", ".tiff" and ".mpt"), so different extensions can give the same type.
constexpr ExtensionType kExtensionTypes[] = {
    {".exe", 5},  {".dll", 6},   {".sys", 7},   {".ini", 10},  {".csv", 11}, {".xml", 13}, {".xsl", 14},
    {".dtd", 15}, {".css", 16},  {".htm", 17},  {".html", 17}, {".txt", 18}, {".tif", 20}, {".tiff", 20},
    {".mpt", 20}, {".jpg", 21},  {".jpeg", 21}, {".bmp", 22},  {".png", 23}, {".gif", 24}, {".avi", 30},
    {".mpg", 31}, {".mpeg", 31}, {".mov", 32},  {".lut", 40},  {".roi", 41}, {".dat", 42}, {".mdb", 50},
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The extension of the last path component, from its last dot; empty when it has none.
std::string_view ExtensionOf(std::string_view path) {
  // Example: "c:/x/Data.TAR.GZ" gives ".GZ", taken from its last dot; "c:/x/" leaves an empty last
  // component and so an empty extension.
  size_t start = 0;
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      start = i;
      break;
    }
  }
  const std::string_view last = path.substr(start);
  const size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

bool PathExists(std::string_view path) {
  // Any exception from the native conversion counts as the path not existing, and an empty native
  // path is never passed to stat.
  try {
    const std::string native = zq::platform::ToNativePath(path);
    struct stat info {};
    return !native.empty() && ::stat(native.c_str(), &info) == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace

uint32_t GetPathType(std::string_view path) {
  if (path.empty()) return kPathTypeUnknown;
  uint32_t type = kPathTypeUnknown;
  const std::string_view extension = ExtensionOf(path);
  bool found = false;
  for (const ExtensionType& entry : kExtensionTypes) {
    if (EqualsNoCase(extension, entry.extension)) {
      type = entry.type;
      found = true;
      break;
    }
  }
  // A trailing separator leaves the last component empty, so no table entry can match and this
  // test is reached; "dir.d/" is a folder, not ".d".
  if (!found && IsSeparator(path.back())) type = kPathTypeFolder;
  // The bit is ORed onto whatever type was chosen, so an existing file with an unknown extension
  // gives kPathExists alone.
  if (PathExists(path)) type |= kPathExists;
  return type;
}

}  // namespace plimmet
