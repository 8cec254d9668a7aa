// The bleach-correction stand-in through its factory, as the raw-processing manager calls it:
// matched means in order with their parameter objects, pass-through, cancel, bad input, and the
// references it hands over.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

namespace {

// A parameter object of the tests: a tag, cloned with the object; counts the live objects.
class TestParam final : public IQelImageParam {
 public:
  // The reference count starts at 1, so whoever constructs the object owns one reference; live
  // counts objects that have been constructed and not yet destroyed.
  explicit TestParam(int tag) : tag_(tag) { ++live; }
  // TearDown requires this to be back at 0, so a clone that is never released fails the test.
  static std::atomic<int> live;

  uint32_t AddRef() override { return ++count_; }
  // Deletes the object when the count reaches zero and returns the new count, which TearDown-style
  // checks compare against 0.
  uint32_t Release() override {
    const uint32_t now = --count_;
    if (now == 0) delete this;
    return now;
  }
  // Clears *out before anything else, so a refused id leaves null behind; only
  // IID_QelModuleImageParam is answered, with an added reference.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (iid != IID_QelModuleImageParam) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IQelImageParam*>(this);
    return S_OK;
  }
  // The clone starts with one reference, owned by the caller, and raises live by one until it is
  // released.
  HRESULT Clone(IQelImageParam** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = new TestParam(tag_);
    return S_OK;
  }
  const IID* GetInterfaceId() override { return &IID_QelModuleImageParam; }
  int Tag() const { return tag_; }

 private:
  // Private, so the object can only be destroyed by Release dropping the last reference.
  ~TestParam() { --live; }
  int tag_;
  std::atomic<uint32_t> count_{1};
};
std::atomic<int> TestParam::live{0};

// Returns a borrowed pointer, or null when the image has no parameter object; it stays valid only
// while the image keeps its attachment.
TestParam* ParamOf(IQelImage* image) {
  void* out = nullptr;
  if (FAILED(image->QueryAttachment(IID_QelModuleImageParam, &out))) return nullptr;
  // The void* holds an IQelImageParam*, so it is cast back to that type before the downcast.
  auto* param = static_cast<TestParam*>(static_cast<IQelImageParam*>(out));
  param->Release();  // the image keeps its own reference
  return param;
}

// Records every progress call. cancelAt is 1-based because the size is checked after the push:
// with cancelAt = 2 the second call returns 0, and with 0 no call ever cancels.
class Sink : public IQelEventSink<WESSORN::IBleachCorrectionCmd> {
 public:
  int OnProgress(uint32_t done, uint32_t total) override {
    progress.emplace_back(done, total);
    return progress.size() == cancelAt ? 0 : 1;
  }
  // The two Releases undo this AddRef and the sink's reference, leaving only the caller's, so
  // TearDown's Release can still bring the command to 0.
  void OnComplete(HRESULT result, WESSORN::IBleachCorrectionCmd* command) override {
    ++completions;
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(command->AddRef(), 3u);  // the caller's, the sink's and this one
    command->Release();
    command->Release();
  }
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  size_t cancelAt = 0;
  int completions = 0;
};

constexpr uint32_t kWidth = 24;
constexpr uint32_t kHeight = 10;

class BleachCorrectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unset so that each test starts in the default correction mode; TearDown unsets it again, so
    // the pass-through test cannot leak its mode into later tests.
    unsetenv("WESSORN_MODE");
    // Anchor's address locates the binary this test lives in; the Wessorn module is expected in
    // the same folder.
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    ASSERT_TRUE(module_.Open(folder + QelModuleFileName("Wessorn"))) << module_.LastError();
    factory_ = reinterpret_cast<PFN_CreateBleachCorrectionServiceInstance>(
        module_.Symbol("CreateBleachCorrectionServiceInstance"));
    ASSERT_NE(factory_, nullptr);
    ASSERT_EQ(factory_(&service_, nullptr, nullptr), S_OK);
    void* command = nullptr;
    ASSERT_EQ(service_->CreateCmdInstance(WESSORN::IID_IBleachCorrectionCmd, &command), S_OK);
    command_ = static_cast<WESSORN::IBleachCorrectionCmd*>(command);
    ASSERT_EQ(QelCreateImageContainer(&shots_), S_OK);
  }
  // Each Release must return 0, which proves the module keeps no references. The live check runs
  // last, after the container has released its images and their attachments.
  void TearDown() override {
    if (command_ != nullptr) {
      EXPECT_EQ(command_->Release(), 0u);
    }
    if (service_ != nullptr) {
      EXPECT_EQ(service_->Release(), 0u);
    }
    if (shots_ != nullptr) {
      EXPECT_EQ(shots_->Release(), 0u);
    }
    EXPECT_EQ(TestParam::live.load(), 0);
    unsetenv("WESSORN_MODE");
  }

  // A 16-bit raw shot of brightness scale (a ramp times scale) with a parameter object tagged tag.
  IQelImage* AddShot(double scale, int tag, uint32_t width = kWidth, uint32_t signal = QEL_SIGNAL_RAW,
                     bool withParam = true) {
    IQelImage* shot = nullptr;
    EXPECT_EQ(QelCreateImage(&shot, signal, width, kHeight, 16, 1, 14), S_OK);
    auto* samples = static_cast<uint16_t*>(shot->GetBuffer());
    // A ramp repeating every 97 samples: with scale 1, sample 0 is 1000 and sample 96 is 4552;
    // with scale 0.8, sample 0 is 800. The mean therefore scales with scale, up to truncation.
    for (uint32_t i = 0; i < width * kHeight; ++i) {
      samples[i] = static_cast<uint16_t>((1000 + 37 * (i % 97)) * scale);
    }
    if (withParam) {
      auto* param = new TestParam(tag);
      shot->SetAttachment(param);
      // Drops the test's own reference after attaching, so the parameter object lives as long as
      // the image keeps it.
      param->Release();
    }
    shots_->Add(shot);
    // The container now holds the shot, so the returned pointer is borrowed and valid only while
    // shots_ holds it.
    shot->Release();
    return shot;
  }

  static double Mean(IQelImage* image) {
    const auto* samples = static_cast<const uint16_t*>(image->GetBuffer());
    double sum = 0;
    const uint32_t count = image->GetWidth() * image->GetHeight();
    for (uint32_t i = 0; i < count; ++i) sum += samples[i];
    return sum / count;
  }

  // Every call hands back a new container that the caller must release; the tests expect that
  // Release to return 0.
  IQelImageContainer* Result() {
    IQelImageContainer* result = nullptr;
    EXPECT_EQ(command_->GetResult(&result), S_OK);
    return result;
  }

  // Its body is never used; only its address matters, for locating the module folder.
  static void Anchor() {}
  zq::platform::DynamicLibrary module_;
  PFN_CreateBleachCorrectionServiceInstance factory_ = nullptr;
  WESSORN::IBleachCorrectionService* service_ = nullptr;
  WESSORN::IBleachCorrectionCmd* command_ = nullptr;
  IQelImageContainer* shots_ = nullptr;
};

TEST_F(BleachCorrectionTest, FallingMeansComeOutMatchedInOrder) {
  const double scales[] = {1.0, 0.8, 0.6, 0.45};
  std::vector<std::vector<uint16_t>> before;
  for (int i = 0; i < 4; ++i) {
    IQelImage* shot = AddShot(scales[i], 10 + i);
    const auto* samples = static_cast<const uint16_t*>(shot->GetBuffer());
    before.emplace_back(samples, samples + kWidth * kHeight);
  }
  Sink sink;
  command_->SetEventSink(&sink);
  ASSERT_EQ(command_->SetParam(shots_, 0, 0), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  EXPECT_EQ(sink.completions, 1);
  // One progress call per shot, counting up to the number of shots.
  const std::vector<std::pair<uint32_t, uint32_t>> progress = {{1, 4}, {2, 4}, {3, 4}, {4, 4}};
  EXPECT_EQ(sink.progress, progress);

  IQelImageContainer* result = Result();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->GetCount(), 4u);
  // Every output is expected to match the first shot's mean, within 0.5.
  const double target = Mean(shots_->PeekAt(0));
  for (uint32_t i = 0; i < 4; ++i) {
    IQelImage* out = result->PeekAt(i);
    IQelImage* in = shots_->PeekAt(i);
    EXPECT_NE(out, in);  // new shots
    EXPECT_NEAR(Mean(out), target, 0.5) << i;
    EXPECT_EQ(out->GetEffectiveBitPerCh(), 14u);
    TestParam* outParam = ParamOf(out);
    ASSERT_NE(outParam, nullptr);
    EXPECT_EQ(outParam->Tag(), static_cast<int>(10 + i));  // in order, each with its own object
    EXPECT_NE(outParam, ParamOf(in));                      // a clone
    const auto* samples = static_cast<const uint16_t*>(in->GetBuffer());
    EXPECT_EQ(std::vector<uint16_t>(samples, samples + kWidth * kHeight), before[i]);  // input untouched
  }
  // Shot 1 is rounded: sample * 1/0.8 (within the rounding of the input), at sample 0.
  const auto* corrected = static_cast<const uint16_t*>(result->PeekAt(1)->GetBuffer());
  // Worked: shot 1's sample 0 is 1000 * 0.8 = 800, and 800 / 0.8 gives back 1000.
  EXPECT_NEAR(corrected[0], 1000, 2);
  EXPECT_EQ(result->Release(), 0u);
}

TEST_F(BleachCorrectionTest, CorrectedSamplesClampToTheEffectiveBits) {
  IQelImage* bright = AddShot(1.0, 1);
  auto* samples = static_cast<uint16_t*>(bright->GetBuffer());
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) samples[i] = 12000;
  IQelImage* dim = AddShot(1.0, 2);
  samples = static_cast<uint16_t*>(dim->GetBuffer());
  // Worked: the dim mean is (16000 + 239 * 4000) / 240 = 4050 and the bright mean is 12000, a
  // ratio of about 2.96. So 16000 becomes about 47400 and clamps to 16383, while 4000 becomes
  // about 11850.
  for (uint32_t i = 0; i < kWidth * kHeight; ++i) samples[i] = i == 0 ? 16000 : 4000;
  ASSERT_EQ(command_->SetParam(shots_, 0, 0), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImageContainer* result = Result();
  const auto* out = static_cast<const uint16_t*>(result->PeekAt(1)->GetBuffer());
  EXPECT_EQ(out[0], 16383);  // 16000 x ~3 clamps at 14 bits
  EXPECT_GT(out[1], 11000);
  EXPECT_EQ(result->Release(), 0u);
}

TEST_F(BleachCorrectionTest, PassThroughKeepsTheSamples) {
  // Read at Execute, which comes after this; TearDown unsets it again.
  setenv("WESSORN_MODE", "passthrough", 1);
  AddShot(1.0, 1);
  AddShot(0.5, 2);
  ASSERT_EQ(command_->SetParam(shots_, 0, 0), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImageContainer* result = Result();
  ASSERT_EQ(result->GetCount(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    IQelImage* in = shots_->PeekAt(i);
    IQelImage* out = result->PeekAt(i);
    // A byte-for-byte comparison over the whole data size, so even rounding in pass-through mode
    // would fail.
    EXPECT_EQ(std::memcmp(in->GetBuffer(), out->GetBuffer(), in->GetDataSize()), 0);
    EXPECT_EQ(ParamOf(out)->Tag(), static_cast<int>(i + 1));
  }
  EXPECT_EQ(result->Release(), 0u);
}

TEST_F(BleachCorrectionTest, CancelEndsWithAbortAndKeepsTheEarlierResult) {
  AddShot(1.0, 1);
  AddShot(0.5, 2);
  AddShot(0.25, 3);
  Sink sink;
  sink.cancelAt = 2;
  command_->SetEventSink(&sink);
  ASSERT_EQ(command_->SetParam(shots_, 0, 0), S_OK);
  EXPECT_EQ(command_->Execute(), E_ABORT);
  EXPECT_EQ(sink.completions, 0);
  EXPECT_EQ(sink.progress.size(), 2u);
  // A non-null sentinel, so the test can see GetResult overwrite it with null.
  IQelImageContainer* result = reinterpret_cast<IQelImageContainer*>(0x1);
  EXPECT_EQ(command_->GetResult(&result), E_FAIL);
  EXPECT_EQ(result, nullptr);

  // A run without a sink completes and stores a 3-shot result. The next run is cancelled at its
  // first progress call, and must leave that stored result in place.
  command_->SetEventSink(nullptr);
  ASSERT_EQ(command_->Execute(), S_OK);
  sink.progress.clear();
  sink.cancelAt = 1;
  command_->SetEventSink(&sink);
  EXPECT_EQ(command_->Execute(), E_ABORT);
  result = Result();  // the earlier run's shots
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetCount(), 3u);
  EXPECT_EQ(result->Release(), 0u);
}

TEST_F(BleachCorrectionTest, EachResultIsANewContainer) {
  AddShot(1.0, 1);
  ASSERT_EQ(command_->SetParam(shots_, 0, 0), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImageContainer* first = Result();
  IQelImageContainer* second = Result();
  EXPECT_NE(first, second);
  first->Clear();  // the caller empties its own; the other keeps its shots
  EXPECT_EQ(second->GetCount(), 1u);
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(second->Release(), 0u);
}

TEST_F(BleachCorrectionTest, BadInputIsRefused) {
  IQelImageContainer* result = nullptr;
  EXPECT_EQ(command_->GetResult(nullptr), E_INVALIDARG);
  EXPECT_EQ(command_->GetResult(&result), E_FAIL);  // nothing run yet
  EXPECT_EQ(command_->Execute(), E_FAIL);           // no shots given
  EXPECT_EQ(command_->SetParam(nullptr, 0, 0), E_INVALIDARG);
  EXPECT_EQ(command_->SetParam(shots_, 0, 0), E_INVALIDARG);  // empty
  AddShot(1.0, 1);
  EXPECT_EQ(command_->SetParam(shots_, 1, 0), E_INVALIDARG);
  EXPECT_EQ(command_->SetParam(shots_, 0, -1), E_INVALIDARG);
  ASSERT_EQ(command_->SetParam(shots_, 0, 0), S_OK);

  // Mixed containers: another width, another signal, a shot without a parameter object.
  const auto mixed = [&](auto addOddShot) {
    IQelImageContainer* other = nullptr;
    EXPECT_EQ(QelCreateImageContainer(&other), S_OK);
    std::swap(other, shots_);
    AddShot(1.0, 1);
    addOddShot();
    const HRESULT hr = command_->SetParam(shots_, 0, 0);
    std::swap(other, shots_);
    EXPECT_EQ(other->Release(), 0u);
    return hr;
  };
  EXPECT_EQ(mixed([&] { AddShot(1.0, 2, kWidth + 1); }), E_INVALIDARG);
  EXPECT_EQ(mixed([&] { AddShot(1.0, 2, kWidth, QEL_SIGNAL_MONO); }), E_INVALIDARG);
  EXPECT_EQ(mixed([&] { AddShot(1.0, 2, kWidth, QEL_SIGNAL_RAW, false); }), E_INVALIDARG);

  // The earlier input stays, and a container changed after SetParam is checked again.
  AddShot(1.0, 2, kWidth + 2);
  EXPECT_EQ(command_->Execute(), E_INVALIDARG);
}

TEST_F(BleachCorrectionTest, ServiceAnswersOnlyItsCommand) {
  // A non-null sentinel again, to show that an unknown id clears the out pointer.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(service_->CreateCmdInstance(TINDREL::IID_I3x3ImageCombineCmd, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(service_->CreateCmdInstance(WESSORN::IID_IBleachCorrectionCmd, nullptr), E_INVALIDARG);
  EXPECT_EQ(factory_(nullptr, nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
