#pragma once
// Run-time loading of libraries (plug-ins, FFmpeg) by path or soname.
//
// Not thread-safe per object: one owner loads, looks up and closes.
#include <string>

#include "platform/Export.h"

namespace zq::platform {

class ZQ_EXPORT DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

  // Loads the library (a path in either form, or a bare soname searched the system's way).
  bool Open(const std::string& pathOrName);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  // The loader's message for the last failure of Open or Symbol.
  const std::string& LastError() const { return lastError_; }

 private:
  void* handle_ = nullptr;
  mutable std::string lastError_;
};

}  // namespace zq::platform
