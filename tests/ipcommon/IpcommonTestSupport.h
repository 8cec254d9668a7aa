#pragma once
// Helpers shared by the common image library's tests: a private temporary folder that TMPDIR
// points at (the swap folder is made under it), and small reference helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ipcommon/QelRefComm.h"
#include "testsupport/TempDir.h"

namespace zq::test {

// A ScopedTempDir that TMPDIR points at for the life of the object.
class ScopedTmpdir {
 public:
  ScopedTmpdir() {
    if (const char* previous = std::getenv("TMPDIR")) previous_ = previous;
    ::setenv("TMPDIR", dir_.Path().c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  ScopedTempDir dir_;
  std::optional<std::string> previous_;
};

// The reference count of an object, read by adding and dropping a reference.
inline uint32_t RefCountOf(IQelRefComm* object) {
  object->AddRef();
  return object->Release();
}

// Holds one reference and drops it at the end of the scope.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}
  ~Ref() { Reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out parameters: drops the held reference and gives the slot.
  T** out() {
    Reset();
    return &object_;
  }
  void** out_void() { return reinterpret_cast<void**>(out()); }
  void Reset() {
    if (object_ != nullptr) object_->Release();
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace zq::test
