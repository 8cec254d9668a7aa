// Path splitting and the file that holds an address.
#include "board/FilePath.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/Path.h"

namespace {

// Copies at most N-1 characters and always terminates, e.g. with N = 4, "abcdef" becomes "abc".
template <size_t N>
void CopyBounded(char (&target)[N], std::string_view text) {
  const size_t length = text.size() < N ? text.size() : N - 1;
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

CFilePath::CFilePath(const char* path) { SetPath(path); }

// Splits the path that zq::platform::ModulePathOf reports for the address; an empty result leaves
// every part empty.
CFilePath::CFilePath(const void* address) {
  const std::string modulePath = zq::platform::ModulePathOf(address);
  SetPath(modulePath.c_str());
}

CFilePath::~CFilePath() = default;

void CFilePath::Clear() {
  m_path[0] = m_drive[0] = m_directory[0] = m_baseName[0] = m_extension[0] = '\0';
  m_folder[0] = m_fullPath[0] = m_fileName[0] = '\0';
  m_fullPathLength = 0;
}

// Clear comes first, so each early return leaves all parts empty. m_fullPathLength keeps the
// absolute length even when it is too long, so a caller can learn the size that did not fit.
void CFilePath::SetPath(const char* path) {
  Clear();
  if (path == nullptr || path[0] == '\0') return;
  const std::string absolute = zq::platform::AbsolutePath(path);
  if (absolute.empty()) return;
  m_fullPathLength = static_cast<int32_t>(absolute.size());
  // A given path too long for the path field is as unusable as a too-long absolute one.
  const std::string_view given(path);
  if (absolute.size() >= kMaxPath || given.size() >= kMaxPath) return;
  CopyBounded(m_path, given);

  // Split as the runtime's path splitter does: drive letter, directory up to the last
  // separator, extension from the last dot of the file part.
  std::string_view rest = given;
  if (rest.size() >= 2 && rest[1] == ':') {
    CopyBounded(m_drive, rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  size_t lastSeparator = std::string_view::npos;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (IsSeparator(rest[i])) lastSeparator = i;
  }
  if (lastSeparator != std::string_view::npos) {
    CopyBounded(m_directory, rest.substr(0, lastSeparator + 1));
    rest.remove_prefix(lastSeparator + 1);
  }
  // The dot is searched for only after the last separator, so a.b/c has no extension, while
  // .profile is all extension with an empty base name.
  const size_t dot = rest.rfind('.');
  if (dot != std::string_view::npos) {
    CopyBounded(m_extension, rest.substr(dot));
    rest = rest.substr(0, dot);
  }
  CopyBounded(m_baseName, rest);

  CopyBounded(m_folder, std::string(m_drive) + m_directory);
  CopyBounded(m_fileName, std::string(m_baseName) + m_extension);
}

// Skips the leading dot, so ".txt" is returned as "txt"; nullptr when there is no extension.
const char* CFilePath::GetExtension() const { return m_extension[0] == '\0' ? nullptr : m_extension + 1; }

// A null text asks only whether there is any extension; otherwise the match ignores case, so "TXT"
// matches "txt".
bool CFilePath::IsExtension(const char* text) const {
  const char* extension = GetExtension();
  if (text == nullptr) return extension != nullptr;
  return extension != nullptr && strcasecmp(extension, text) == 0;
}

const char* CFilePath::GetFolder() const { return m_folder[0] == '\0' ? nullptr : m_folder; }

// Recomputes the absolute form of the stored given path on each call, and returns nullptr when it
// is empty or does not fit the field.
const char* CFilePath::GetFullPath() {
  if (m_path[0] == '\0') return nullptr;
  const std::string absolute = zq::platform::AbsolutePath(m_path);
  if (absolute.empty() || absolute.size() >= kMaxPath) return nullptr;
  CopyBounded(m_fullPath, absolute);
  return m_fullPath;
}
