#pragma once
// Loads the image-combination module from the test program's folder and binds its factory, as
// the raw-processing manager does; makes shots, containers, sinks and captures the module's log
// lines. Threads: the test's (the sinks and the log capture are safe from worker threads).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"
#include "testsupport/TempDir.h"

namespace combinetest {

// A shot's sample at (row, column).
using SampleFn = std::function<uint16_t(uint32_t row, uint32_t column)>;

// A distinct sample for every (shot, row, column) of small shots.
inline SampleFn Tagged(uint32_t shot) {
  return [shot](uint32_t r, uint32_t c) { return static_cast<uint16_t>(1 + shot * 1000 + r * 31 + c); };
}

// The log lines written while the capture lives.
class LogCapture {
 public:
  LogCapture() { DrallowSetSink(&LogCapture::Receive, this); }
  ~LogCapture() { DrallowSetSink(nullptr, nullptr); }
  bool Contains(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static void Receive(const char* line, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.emplace_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Records progress and completion; answers cancelAt's call (1-based) with 0.
template <class ICmd>
class RecordingSink : public IQelEventSink<ICmd> {
 public:
  int OnProgress(uint32_t done, uint32_t total) override {
    std::lock_guard<std::mutex> lock(mutex);
    progress.emplace_back(done, total);
    return progress.size() == cancelAt ? 0 : answer;
  }
  void OnComplete(HRESULT result, ICmd* command) override {
    ++completions;
    lastResult = result;
    countAtComplete = command->AddRef() - 1;
    command->Release();
    command->Release();  // the sink's reference
  }
  std::mutex mutex;
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  size_t cancelAt = 0;
  int answer = 1;
  int completions = 0;
  HRESULT lastResult = E_FAIL;
  uint32_t countAtComplete = 0;
};

// The reference count of an object, read with an AddRef and Release pair.
template <class T>
uint32_t CountOf(T* object) {
  const uint32_t count = object->AddRef() - 1;
  object->Release();
  return count;
}

class CombineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    ASSERT_TRUE(module_.Open(folder + QelModuleFileName("Tindrel"))) << module_.LastError();
    factory_ = reinterpret_cast<PFN_CreateImgCombineServiceInstance>(module_.Symbol("CreateImgCombineServiceInstance"));
    ASSERT_NE(factory_, nullptr);
    ASSERT_EQ(factory_(&service_, nullptr, nullptr), S_OK);
    ASSERT_EQ(QelCreateImageContainer(&shots_), S_OK);
  }
  void TearDown() override {
    if (service_ != nullptr) {
      EXPECT_EQ(service_->Release(), 0u);
    }
    if (shots_ != nullptr) {
      EXPECT_EQ(shots_->Release(), 0u);
    }
  }

  template <class ICmd>
  ICmd* NewCommand(REFIID iid) {
    void* command = nullptr;
    EXPECT_EQ(service_->CreateCmdInstance(iid, &command), S_OK);
    return static_cast<ICmd*>(command);
  }

  // A new image (one reference for the caller) filled by fill where it is 16-bit single-channel.
  static IQelImage* MakeShot(uint32_t width, uint32_t height, const SampleFn& fill, uint32_t signal = QEL_SIGNAL_RAW,
                             uint32_t bits = 16, uint32_t channels = 1, uint32_t effectiveBits = 14) {
    IQelImage* shot = nullptr;
    EXPECT_EQ(QelCreateImage(&shot, signal, width, height, bits, channels, effectiveBits), S_OK);
    if (shot != nullptr && bits == 16 && channels == 1 && fill) {
      auto* samples = static_cast<uint16_t*>(shot->GetBuffer());
      for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) samples[size_t{r} * width + c] = fill(r, c);
      }
    }
    return shot;
  }
  // Adds count shots of width x height, shot s filled by make(s).
  void AddShots(uint32_t count, uint32_t width, uint32_t height,
                const std::function<SampleFn(uint32_t)>& make = Tagged) {
    for (uint32_t s = 0; s < count; ++s) Add(MakeShot(width, height, make(s)));
  }
  // Adds an image to the container and drops the caller's reference.
  void Add(IQelImage* image) {
    shots_->Add(image);
    image->Release();
  }
  static uint16_t At(IQelImage* image, uint32_t row, uint32_t column) {
    return static_cast<const uint16_t*>(image->GetBuffer())[size_t{row} * image->GetWidth() + column];
  }
  static uint16_t Shot(IQelImageContainer* shots, uint32_t s, uint32_t row, uint32_t column) {
    return At(shots->PeekAt(s), row, column);
  }
  static std::vector<uint16_t> Samples(IQelImage* image) {
    const auto* samples = static_cast<const uint16_t*>(image->GetBuffer());
    return std::vector<uint16_t>(samples, samples + size_t{image->GetWidth()} * image->GetHeight());
  }

  zq::test::ScopedTempDir temp_;
  zq::platform::DynamicLibrary module_;
  PFN_CreateImgCombineServiceInstance factory_ = nullptr;
  TINDREL::IImgCombineService* service_ = nullptr;
  IQelImageContainer* shots_ = nullptr;

 private:
  static void Anchor() {}
};

}  // namespace combinetest
