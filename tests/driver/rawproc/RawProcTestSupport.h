#pragma once
// Helpers of the raw-processing manager's tests: the module folders of the test build, raw blocks
// from the project's writer, images parsed from them, references held in scope, and a fixture
// base that resets the fixtures' controls and checks that no fixture object outlives a test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <string>
#include <vector>

#include "FixtureState.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"
#include "imageparam/RawBlockLayout.h"
#include "ipcommon/Plimmet.h"
#include "services/ModuleLoader.h"
#include "services/RawProcMgr.h"

namespace rawtest {

inline constexpr const char* kFixtureModules[] = {"Tindrel", "Keddrin", "Pavvick", "Nostrid"};

// The folder of fixtures (with the real Wessorn).
inline std::string FixtureFolder() { return ZQ_MODULE_FOLDER_RAWPROC_FIXTURE_MODULES; }

// Holds one reference for the scope.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}
  ~Ref() { Reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T** Out() {
    Reset();
    return &object_;
  }
  void Reset() {
    if (object_ != nullptr) object_->Release();
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

// A Bayer raw block of width x height; the output area is the whole image unless given.
inline SyntheticRawSpec RawSpec(uint16_t width, uint16_t height, uint16_t shutter = 15000) {
  SyntheticRawSpec spec;
  spec.width = width;
  spec.height = height;
  spec.outputArea = {0, 0, width, height};
  spec.manualShutterSpeed = {1, shutter};
  return spec;
}

// The image of a raw block with its parameter object.
inline IQelImage* ImageOf(const std::vector<uint8_t>& block) {
  IQelImage* image = nullptr;
  EXPECT_EQ(QelGetImage(&image, block.data(), block.size()), S_OK);
  return image;
}

inline Lumbrel::IQelZQImageParam* ParamOf(IQelImage* image) {
  void* face = nullptr;
  if (image == nullptr || FAILED(image->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &face))) return nullptr;
  return static_cast<Lumbrel::IQelZQImageParam*>(face);
}

// Calls of a fixture module that begin with prefix.
inline std::vector<std::string> CallsStartingWith(const std::string& module, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : rawfixture::Calls(module)) {
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  }
  return found;
}

// Waits (at most about ten seconds) until a held fixture command is inside Execute.
inline void WaitUntilInExecute(rawfixture::Control& control) {
  for (int i = 0; i < 10000 && control.inExecute.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Resets the fixtures; at the end every fixture object must be gone.
class RawProcTest : public ::testing::Test {
 protected:
  void SetUp() override { rawfixture::ResetControls(); }
  void TearDown() override {
    for (const char* module : kFixtureModules) {
      EXPECT_EQ(rawfixture::ControlOf(module).liveObjects.load(), 0) << module << " objects left alive";
    }
  }
};

}  // namespace rawtest
