// Run-time loading of libraries with dlopen / dlsym.
#include <dlfcn.h>

#include <utility>

#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

namespace zq::platform {

DynamicLibrary::~DynamicLibrary() { Close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), lastError_(std::move(other.lastError_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

bool DynamicLibrary::Open(const std::string& pathOrName) {
  Close();
  const std::string native = ToNativePath(pathOrName);
  if (native.empty()) {
    // dlopen(nullptr) or "" would hand back the program itself.
    lastError_ = "no library name given";
    return false;
  }
  // Local binding: a plug-in's symbols must not satisfy another plug-in's references.
  handle_ = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    lastError_ = message != nullptr ? message : ("cannot load " + native);
    return false;
  }
  lastError_.clear();
  return true;
}

void DynamicLibrary::Close() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) {
    lastError_ = "library not open";
    return nullptr;
  }
  if (name == nullptr || name[0] == '\0') {
    lastError_ = "no symbol name given";
    return nullptr;
  }
  dlerror();  // a null symbol is only a failure when dlerror says so
  void* symbol = dlsym(handle_, name);
  if (const char* message = dlerror()) {
    lastError_ = message;
    return nullptr;
  }
  if (symbol == nullptr) lastError_ = std::string("symbol ") + name + " is null";
  return symbol;
}

}  // namespace zq::platform
