#pragma once
// CFilePath: splits a path (Windows form with '\' or native form with '/') into drive, directory,
// base name and extension, and finds the file that holds a given address (a library's own
// path). A path whose absolute form has 260 characters or more leaves every part empty; its
// length is still reported.
//
// Threads: an object is used by one thread at a time.
#include <cstdint>

#include "platform/Export.h"

class ZQ_EXPORT CFilePath {
 public:
  static constexpr int kMaxPath = 260;

  // Runs SetPath(path); null is taken as an empty path.
  explicit CFilePath(const char* path);
  // The path of the library or program that contains address.
  explicit CFilePath(const void* address);
  virtual ~CFilePath();

  void SetPath(const char* path);

  // The extension without its dot, or nullptr when there is none.
  const char* GetExtension() const;
  // With text: whether the extension (without its dot) equals it ignoring case, false without an
  // extension. With nullptr: whether there is an extension.
  bool IsExtension(const char* text) const;
  // Drive and directory, ending with a separator; nullptr when empty.
  const char* GetFolder() const;
  // The absolute (native) form of the stored path, or nullptr when it cannot be made or has
  // 260 characters or more.
  const char* GetFullPath();
  const char* GetBaseName() const { return m_baseName; }
  // Base name and extension.
  const char* GetFileName() const { return m_fileName; }
  // Length of the absolute path that SetPath found (0 when none was found).
  int32_t GetFullPathLength() const { return m_fullPathLength; }

 private:
  void Clear();

  char m_path[kMaxPath] = {};
  char m_drive[3] = {};
  char m_directory[256] = {};
  char m_baseName[256] = {};
  char m_extension[256] = {};
  char m_folder[259] = {};
  char m_fullPath[kMaxPath] = {};
  char m_fileName[513] = {};
  int32_t m_fullPathLength = 0;
};
