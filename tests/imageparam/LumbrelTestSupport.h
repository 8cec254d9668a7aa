#pragma once
// Helpers shared by the image-parameter tests: a private Lumbrel.ini that ZQ_LUMBREL_INI points
// at (tests never write beside the library), small raw blocks from the project's writer, and
// reference holders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "IpcommonTestSupport.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"
#include "imageparam/RawBlockLayout.h"

namespace zq::test {

namespace layout = Lumbrel::rawblock;

// A temporary current folder with Lumbrel.ini redirected into it; the file is not written until
// a test asks.
class LumbrelIniTest : public ::testing::Test {
 protected:
  LumbrelIniTest() { ::setenv("ZQ_LUMBREL_INI", IniPath().c_str(), 1); }
  ~LumbrelIniTest() override { ::unsetenv("ZQ_LUMBREL_INI"); }

  std::string IniPath() const { return dir_.File("Lumbrel.ini"); }
  // Writes section [Simulator] with the given lines ("Key=Value\n...").
  void WriteSimulatorIni(const std::string& lines) { WriteTextFile(IniPath(), "[Simulator]\n" + lines); }

  ScopedTmpdir dir_;
};

// The object's IQelZQImageParam face (one reference).
inline Lumbrel::IQelZQImageParam* ZqFace(IQelImageParam* param) {
  void* face = nullptr;
  if (param == nullptr || param->QueryInterface(Lumbrel::IID_IQelZQImageParam, &face) != S_OK) return nullptr;
  return static_cast<Lumbrel::IQelZQImageParam*>(face);
}

// The parameter object attached to an image (one reference).
inline Lumbrel::IQelZQImageParam* AttachedParam(IQelImage* image) {
  void* face = nullptr;
  if (image == nullptr || image->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &face) != S_OK) return nullptr;
  return static_cast<Lumbrel::IQelZQImageParam*>(face);
}

// A movable owner of one reference (helpers that make objects return it).
struct ReleaseReference {
  template <typename T>
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
template <typename T>
using Owned = std::unique_ptr<T, ReleaseReference>;

template <typename T>
std::vector<T> Entries(IQelArray<T>* array) {
  if (array == nullptr || array->GetPointer() == nullptr) return {};
  return std::vector<T>(array->GetPointer(), array->GetPointer() + array->GetCount());
}

}  // namespace zq::test
