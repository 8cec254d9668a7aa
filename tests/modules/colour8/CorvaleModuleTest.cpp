// The eight-colour module loaded from the test program's folder and bound by its factory's name,
// as its callers load it: factory and setting file, the command protocol, both commands' checks
// and results, the service's calculations, thread counts, and random input under the sanitizers.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "SinkCollector.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Ini.h"
#include "platform/Path.h"
#include "testsupport/TempDir.h"

namespace {

using CORVALE::I8ColorAdjustmentCmd;
using CORVALE::I8ColorAdjustmentService;
using CORVALE::I8ColorEmphasisCmd;

// Eight axes evenly spaced 45 degrees apart, used as the sector boundaries in most tests.
constexpr int32_t kAxes45[8] = {0, 45, 90, 135, 180, 225, 270, 315};

// A raw block of the project's writer whose eight-colour fields hold the given groups: hue and
// saturation as signed bytes from offsets 592 and 600, the angles as signed 10-bit words from 608.
std::vector<uint8_t> ColourBlock(const int32_t* angles, const int32_t* hue, const int32_t* sat) {
  SyntheticRawSpec spec;
  spec.width = 8;
  spec.height = 4;
  // The writer's block is made first, then the eight-colour fields are written over it.
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  for (int i = 0; i < 8; ++i) {
    // Casting to a byte stores the two's-complement form: -128 becomes 0x80 and 127 becomes 0x7F.
    PutLittleEndian(block, 592 + i, static_cast<uint8_t>(hue[i]), 1);
    PutLittleEndian(block, 600 + i, static_cast<uint8_t>(sat[i]), 1);
    // Only the low 10 bits are kept: 315 is stored as 0x13B unchanged.
    PutLittleEndian(block, 608 + 2 * i, static_cast<uint16_t>(angles[i]) & 0x3FF, 2);
  }
  return block;
}

// A parameter object of the image-parameter library made from block (one reference).
IQelImageParam* MakeParam(const std::vector<uint8_t>& block) {
  IQelImageParam* param = nullptr;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // on failure this returns null with a failure recorded.
  EXPECT_EQ(QelGetImageParam(&param, block.data(), block.size()), S_OK);
  return param;
}

// The object's eight-colour face (one reference).
Lumbrel::IQelZQImageParam* ColourFace(IQelImageParam* param) {
  void* face = nullptr;
  // The face comes with a reference of its own, which the caller must release separately from the
  // object.
  EXPECT_EQ(param->QueryInterface(Lumbrel::IID_IQelZQImageParam, &face), S_OK);
  return static_cast<Lumbrel::IQelZQImageParam*>(face);
}

// An array of values with one reference.
IQelArray<int32_t>* MakeArray(std::vector<int32_t> values) {
  void* created = nullptr;
  EXPECT_EQ(QelCreateArray(IID_IQelArrayInt, &created), S_OK);
  auto* array = static_cast<IQelArray<int32_t>*>(created);
  // Empty values leave the array unallocated, which is how the empty-sat case is built.
  if (!values.empty()) {
    EXPECT_EQ(array->Allocate(values.size()), S_OK);
    std::copy(values.begin(), values.end(), array->GetPointer());
  }
  return array;
}
std::vector<int32_t> ValuesOf(IQelArray<int32_t>* array) {
  return std::vector<int32_t>(array->GetPointer(), array->GetPointer() + array->GetCount());
}

// Parameter arrays (angles, hue, sat) released with the holder.
struct Arrays {
  CORVALE::ColorAdjustParamArrays record{};
  // Angles are always taken as eight values from a C array, while hue and sat keep whatever length
  // they are given, so short arrays can be built.
  Arrays(const int32_t* angles, std::vector<int32_t> hue, std::vector<int32_t> sat) {
    record.angles = MakeArray(std::vector<int32_t>(angles, angles + 8));
    record.hue = MakeArray(std::move(hue));
    record.sat = MakeArray(std::move(sat));
  }
  // Releases the three arrays this holder created.
  ~Arrays() {
    record.angles->Release();
    record.hue->Release();
    record.sat->Release();
  }
};

template <class ICmd>
class Sink final : public IQelEventSink<ICmd> {
 public:
  int OnProgress(uint32_t done, uint32_t total) override {
    progress.emplace_back(done, total);
    return 0;  // the eight-colour commands ignore the answer
  }
  void OnComplete(HRESULT result, ICmd* command) override {
    ++completions;
    EXPECT_EQ(result, S_OK);
    // AddRef returns the count after its increment, so subtracting 1 gives the count as the sink
    // received it. The first Release undoes that AddRef and the second drops the extra reference
    // OnComplete was handed: 2 at completion, and 1 afterwards.
    countAtComplete = command->AddRef() - 1;
    command->Release();
    command->Release();
  }
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  int completions = 0;
  uint32_t countAtComplete = 0;
};

template <class T>
uint32_t CountOf(T* object) {
  // Reads a reference count without changing it: raise by one, subtract, release.
  const uint32_t count = object->AddRef() - 1;
  object->Release();
  return count;
}

// A colourful image: a hue wheel of pixels around mid-grey, in containerBits of signal type.
IQelImage* MakeImage(QelSignalType signal, uint32_t width, uint32_t height, uint32_t containerBits, uint32_t bits,
                     uint32_t seed = 1) {
  IQelImage* image = nullptr;
  // Three channels; on failure the helper returns null after recording the failure.
  EXPECT_EQ(QelCreateImage(&image, signal, width, height, containerBits, 3, bits), S_OK);
  if (image == nullptr) return nullptr;
  std::mt19937 random(seed);
  // top = 2^bits - 1; for 14 bits that is 16383, and samples are drawn from 0 to top.
  const uint32_t top = (1u << bits) - 1;
  const uint64_t count = uint64_t{width} * height * 3;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t value = random() % (top + 1);
    // Y, Cb, Cr in 16-bit samples: chroma within the signed range of the bits.
    if (signal == QEL_SIGNAL_YCBCR && containerBits == 16 && i % 3 != 0) {
      // The signed chroma is stored as two's complement in 16 bits: at 14 bits, 100 - 8192 = -8092
      // is stored as 0xE064.
      value = static_cast<uint16_t>(static_cast<int32_t>(value) - static_cast<int32_t>((top + 1) / 2));
    }
    // An 8-bit container takes one byte per sample; otherwise each sample is 16 bits.
    if (containerBits == 8) {
      static_cast<uint8_t*>(image->GetBuffer())[i] = static_cast<uint8_t>(value);
    } else {
      static_cast<uint16_t*>(image->GetBuffer())[i] = static_cast<uint16_t>(value);
    }
  }
  return image;
}

constexpr int32_t kZero8[8] = {};

// Attaches a raw-block parameter object with the given groups (all 0 by default).
void Attach(IQelImage* image, const int32_t* angles = kZero8, const int32_t* hue = kZero8,
            const int32_t* sat = kZero8) {
  // If the object cannot be made, nothing is attached. Otherwise, after Release the image holds
  // the object's only reference.
  IQelImageParam* param = MakeParam(ColourBlock(angles, hue, sat));
  if (param == nullptr) return;
  image->SetAttachment(param);
  param->Release();
}

// A copy of the whole sample block, kept for comparison after the command has run.
std::vector<uint8_t> BytesOf(IQelImage* image) {
  const auto* bytes = static_cast<const uint8_t*>(image->GetBuffer());
  return std::vector<uint8_t>(bytes, bytes + image->GetDataSize());
}

class CorvaleModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The image-parameter library reads its ini from the test's own folder only.
    ::setenv("ZQ_LUMBREL_INI", temp_.File("Lumbrel.ini").c_str(), 1);
    // Anchor's address lies inside the test program, so ModuleFolderOf gives that program's
    // folder, which is where the module file is looked for.
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    ASSERT_TRUE(module_.Open(folder + QelModuleFileName("Corvale"))) << module_.LastError();
    // The factory is bound by its exported name, as the module's callers load it.
    factory_ = reinterpret_cast<PFN_CorvaleCreateServiceInstance>(module_.Symbol("CorvaleCreateServiceInstance"));
    ASSERT_NE(factory_, nullptr);
    // The fixture's service has neither a client name nor a setting file.
    ASSERT_EQ(factory_(&service_, nullptr, nullptr), S_OK);
  }
  void TearDown() override {
    if (service_ != nullptr) {
      // The fixture's reference must be the last one, so anything still holding the service shows
      // up as a non-zero count.
      EXPECT_EQ(service_->Release(), 0u);
    }
    ::unsetenv("ZQ_LUMBREL_INI");
  }

  template <class ICmd>
  ICmd* NewCommand(REFIID iid) {
    void* command = nullptr;
    EXPECT_EQ(service_->CreateCmdInstance(iid, &command), S_OK);
    return static_cast<ICmd*>(command);
  }
  I8ColorAdjustmentCmd* NewAdjust() { return NewCommand<I8ColorAdjustmentCmd>(CORVALE::IID_I8ColorAdjustmentCmd); }
  I8ColorEmphasisCmd* NewEmphasis() { return NewCommand<I8ColorEmphasisCmd>(CORVALE::IID_I8ColorEmphasisCmd); }

  // Runs the adjustment with parameter arrays on image; the result (or null) with one reference.
  IQelImage* Adjust(IQelImage* image, const int32_t* angles, std::vector<int32_t> hue, std::vector<int32_t> sat,
                    HRESULT expected = S_OK) {
    // Order: set the input and arrays, execute, and fetch the result only when success is
    // expected. The command is released to 0 before returning, so the result outlives its command;
    // the arrays are released when the function returns.
    I8ColorAdjustmentCmd* command = NewAdjust();
    Arrays arrays(angles, std::move(hue), std::move(sat));
    EXPECT_EQ(command->SetParamWithParam(image, &arrays.record), S_OK);
    EXPECT_EQ(command->Execute(), expected);
    IQelImage* result = nullptr;
    if (expected == S_OK) {
      EXPECT_EQ(command->GetResult(&result), S_OK);
    }
    EXPECT_EQ(command->Release(), 0u);
    return result;
  }

  // A per-test folder that holds the setting and ini files.
  zq::test::ScopedTempDir temp_;
  PFN_CorvaleCreateServiceInstance factory_ = nullptr;
  I8ColorAdjustmentService* service_ = nullptr;

 private:
  // Exists only for its address.
  static void Anchor() {}
  zq::platform::DynamicLibrary module_;
};

const std::vector<int32_t> kZero(8, 0);

TEST_F(CorvaleModuleTest, FactoryAndSettingFile) {
  // A null out pointer is refused even when a client name is given.
  EXPECT_EQ(factory_(nullptr, "A", nullptr), E_INVALIDARG);
  const std::string path = temp_.File("corvale.ini");
  I8ColorAdjustmentService* service = reinterpret_cast<I8ColorAdjustmentService*>(0x1);
  EXPECT_EQ(factory_(&service, nullptr, path.c_str()), E_INVALIDARG);  // a path needs a client
  EXPECT_EQ(service, nullptr);
  // The first call with client "A" creates the setting file and writes the module's name and the
  // client's name into its Header section.
  ASSERT_EQ(factory_(&service, "A", path.c_str()), S_OK);
  EXPECT_EQ(service->Release(), 0u);
  EXPECT_EQ(zq::platform::ReadIniString(path, "Header", "MyName", ""), "Corvale");
  EXPECT_EQ(zq::platform::ReadIniString(path, "Header", "ClientName", ""), "A");
  service = reinterpret_cast<I8ColorAdjustmentService*>(0x1);
  EXPECT_EQ(factory_(&service, "B", path.c_str()), E_INVALIDARG);  // the stored client differs
  EXPECT_EQ(service, nullptr);

  void* command = reinterpret_cast<void*>(0x1);
  // Another module's command IID gets E_NOINTERFACE and a null command; a null out pointer gets
  // E_INVALIDARG.
  EXPECT_EQ(service_->CreateCmdInstance(WESSORN::IID_IBleachCorrectionCmd, &command), E_NOINTERFACE);
  EXPECT_EQ(command, nullptr);
  EXPECT_EQ(service_->CreateCmdInstance(CORVALE::IID_I8ColorAdjustmentCmd, nullptr), E_INVALIDARG);
}

// The sink sees (0, 1), (1, 1) and OnComplete with one more reference; a failure calls no
// OnComplete; commands outlive their service.
TEST_F(CorvaleModuleTest, SinkProtocolAndLifetime) {
  I8ColorAdjustmentCmd* adjust = NewAdjust();
  I8ColorEmphasisCmd* emphasis = NewEmphasis();
  EXPECT_EQ(service_->Release(), 0u);
  // Cleared so that TearDown does not release the service a second time.
  service_ = nullptr;

  IQelImage* image = MakeImage(QEL_SIGNAL_YCBCR, 16, 8, 16, 14);
  Arrays arrays(kAxes45, kZero, kZero);
  Sink<I8ColorAdjustmentCmd> sink;
  adjust->SetEventSink(&sink);
  ASSERT_EQ(adjust->SetParamWithParam(image, &arrays.record), S_OK);
  ASSERT_EQ(adjust->Execute(), S_OK);
  EXPECT_EQ(sink.progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 1}}));
  EXPECT_EQ(sink.completions, 1);
  EXPECT_EQ(sink.countAtComplete, 2u);
  // After completion the command is back to the test's single reference.
  EXPECT_EQ(CountOf(adjust), 1u);

  Sink<I8ColorEmphasisCmd> emphasisSink;
  emphasis->SetEventSink(&emphasisSink);
  ASSERT_EQ(emphasis->SetParam(image, 10, 10, 10, 60), S_OK);  // R = G = B
  EXPECT_EQ(emphasis->Execute(), E_INVALIDARG);
  EXPECT_EQ(emphasisSink.completions, 0);
  // The failing run reports its start, (0, 1), but neither (1, 1) nor OnComplete.
  EXPECT_EQ(emphasisSink.progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
  ASSERT_EQ(emphasis->SetParam(image, 200, 0, 0, 60), S_OK);
  EXPECT_EQ(emphasis->Execute(), S_OK);
  EXPECT_EQ(emphasisSink.completions, 1);

  EXPECT_EQ(adjust->Release(), 0u);
  EXPECT_EQ(emphasis->Release(), 0u);
  // Both commands are already gone, so no command still holds the input image.
  EXPECT_EQ(image->Release(), 0u);
}

TEST_F(CorvaleModuleTest, InputTakingAndCheckOrder) {
  zq::test::SinkCollector lines;
  // True when any collected log line contains the text.
  const auto saw = [&](const std::string& text) {
    for (const std::string& line : lines.Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  I8ColorAdjustmentCmd* command = NewAdjust();
  IQelImage* raw = nullptr;
  // A three-channel RAW image with a parameter object attached: SetParam refuses it with E_FAIL
  // and keeps no input, so Execute logs the missing input image.
  ASSERT_EQ(QelCreateImage(&raw, QEL_SIGNAL_RAW, 8, 8, 16, 3, 14), S_OK);
  Attach(raw);
  EXPECT_EQ(command->SetParam(raw), E_FAIL);
  EXPECT_EQ(command->Execute(), E_INVALIDARG);
  EXPECT_TRUE(saw("C8ColorAdjustmentCmd::Execute()  InputImage is NULL or invalid"));
  EXPECT_EQ(command->SetParam(nullptr), E_INVALIDARG);

  // SetParam needs the image's parameter object; its groups here are all 0, so the engine
  // refuses the equal axes.
  IQelImage* plain = MakeImage(QEL_SIGNAL_YCBCR, 8, 8, 16, 14);
  // Without an attached parameter object, SetParam fails.
  EXPECT_EQ(command->SetParam(plain), E_FAIL);
  Attach(plain);
  EXPECT_EQ(command->SetParam(plain), S_OK);
  EXPECT_EQ(command->CheckInput(), S_OK);
  // Execute returns E_INVALIDARG while the log shows the engine's E-FAIL.
  EXPECT_EQ(command->Execute(), E_INVALIDARG);
  EXPECT_TRUE(saw("C8ColorAdjustmentCmd::Execute():E-FAIL"));
  // Releasing the input leaves CheckInput with no parameter, so it fails with its own log line.
  EXPECT_EQ(command->ReleaseParam(), S_OK);
  EXPECT_EQ(command->CheckInput(), E_INVALIDARG);
  EXPECT_TRUE(saw("C8ColorAdjustmentCmd::Execute()  InputParameter is NULL"));

  // Bad arrays and containers are refused before anything is kept.
  Arrays good(kAxes45, kZero, kZero);
  // A hue array of seven entries and an unallocated sat array must each be refused.
  Arrays shortHue(kAxes45, std::vector<int32_t>(7, 0), kZero);
  Arrays emptySat(kAxes45, kZero, {});
  EXPECT_EQ(command->SetParamWithParam(plain, nullptr), E_INVALIDARG);
  EXPECT_EQ(command->SetParamWithParam(nullptr, &good.record), E_INVALIDARG);
  EXPECT_EQ(command->SetParamWithParam(plain, &shortHue.record), E_INVALIDARG);
  EXPECT_EQ(command->SetParamWithParam(plain, &emptySat.record), E_INVALIDARG);
  // A copy of the good record with only angles nulled, so the null pointer is the only difference.
  CORVALE::ColorAdjustParamArrays nullAngles = good.record;
  nullAngles.angles = nullptr;
  EXPECT_EQ(command->SetParamWithParam(plain, &nullAngles), E_INVALIDARG);
  IQelImage* wide = nullptr;
  ASSERT_EQ(QelCreateImage(&wide, QEL_SIGNAL_BGR, 4, 4, 32, 3, 14), S_OK);
  // A 32-bit container is refused by SetParamWithParam itself, before CheckInput.
  EXPECT_EQ(command->SetParamWithParam(wide, &good.record), E_INVALIDARG);

  // CheckInput's order: each image fails the first check it meets.
  struct Case {
    QelSignalType signal;
    uint32_t width, height, channels, bits;
    const char* text;
  };
  // Four BGR channels fail on the channel count; three channels at 7 bits fail on the effective
  // bits. YCbCr with one channel at 7 bits fails on channels, so the channel count is checked
  // before the effective bits.
  const Case cases[] = {
      {QEL_SIGNAL_BGR, 8, 8, 4, 14, "ChPerPel of InputImage is invalid"},
      {QEL_SIGNAL_BGR, 8, 8, 3, 7, "EffectiveBitPerCh of InputImage is invalid"},
      {QEL_SIGNAL_YCBCR, 8, 8, 1, 7, "ChPerPel of InputImage is invalid"},
  };
  for (const Case& c : cases) {
    IQelImage* image = nullptr;
    ASSERT_EQ(QelCreateImage(&image, c.signal, c.width, c.height, 16, c.channels, c.bits), S_OK);
    ASSERT_EQ(command->SetParamWithParam(image, &good.record), S_OK);
    // Each image is accepted by SetParamWithParam and refused only by CheckInput.
    EXPECT_EQ(command->CheckInput(), E_INVALIDARG) << c.text;
    EXPECT_TRUE(saw(c.text)) << c.text;
    image->Release();
  }
  // 12 effective bits pass CheckInput, and the engine refuses them.
  IQelImage* twelve = MakeImage(QEL_SIGNAL_YCBCR, 8, 8, 16, 12);
  ASSERT_EQ(command->SetParamWithParam(twelve, &good.record), S_OK);
  EXPECT_EQ(command->CheckInput(), S_OK);
  EXPECT_EQ(command->Execute(), E_INVALIDARG);
  // Starts non-null so the test can see that GetResult nulls it.
  IQelImage* result = reinterpret_cast<IQelImage*>(0x1);
  EXPECT_EQ(command->GetResult(&result), E_FAIL);  // a failed run leaves no result
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(command->GetResult(nullptr), E_INVALIDARG);

  // Releases all four images after the command's last use of them.
  for (IQelImage* image : {raw, plain, wide, twelve}) image->Release();
  EXPECT_EQ(command->Release(), 0u);
}

// GetResult in the caller's form at 8 and 14 bits for types 2 and 4; a type-2 input is left in
// Y, Cb, Cr; zero parameters keep the colours.
TEST_F(CorvaleModuleTest, ResultsAtEightAndFourteenBits) {
  struct Case {
    QelSignalType signal;
    uint32_t container, bits;
    // The result keeps the input's container: 8-bit BGR stays 8, and the 16-bit rows stay 16.
    uint32_t resultContainer;
  };
  for (const Case& c : {Case{QEL_SIGNAL_BGR, 8, 8, 8}, Case{QEL_SIGNAL_YCBCR, 16, 8, 16},
                        Case{QEL_SIGNAL_BGR, 16, 14, 16}, Case{QEL_SIGNAL_YCBCR, 16, 14, 16}}) {
    I8ColorAdjustmentCmd* command = NewAdjust();
    IQelImage* result = reinterpret_cast<IQelImage*>(0x1);
    // A new command has no result yet.
    EXPECT_EQ(command->GetResult(&result), E_FAIL);  // before any Execute
    IQelImage* image = MakeImage(c.signal, 9, 5, c.container, c.bits);
    const std::vector<uint8_t> before = BytesOf(image);
    Arrays arrays(kAxes45, kZero, kZero);
    ASSERT_EQ(command->SetParamWithParam(image, &arrays.record), S_OK);
    ASSERT_EQ(command->Execute(), S_OK);
    ASSERT_EQ(command->GetResult(&result), S_OK);
    EXPECT_EQ(result->GetSignalType(), c.signal);
    EXPECT_EQ(result->GetBitPerCh(), c.resultContainer);
    EXPECT_EQ(result->GetEffectiveBitPerCh(), c.bits);
    EXPECT_EQ(result->GetWidth(), 9u);
    if (c.signal == QEL_SIGNAL_BGR && c.container == 16) {
      EXPECT_NE(BytesOf(image), before);  // converted in place into Y, Cb, Cr
      // The round trip through Y, Cb, Cr (both directions truncate) moves a sample by a few units.
      const auto* original = reinterpret_cast<const uint16_t*>(before.data());
      const auto* adjusted = static_cast<const uint16_t*>(result->GetBuffer());
      // A tolerance of 8 units on a 14-bit scale of 16383.
      for (size_t i = 0; i < 9 * 5 * 3; ++i) ASSERT_NEAR(original[i], adjusted[i], 8) << i;
    }
    if (c.signal == QEL_SIGNAL_YCBCR && c.bits == 14) {
      EXPECT_EQ(BytesOf(result), before);  // zero parameters, 45-degree sectors
    }
    result->Release();
    image->Release();
    EXPECT_EQ(command->Release(), 0u);
  }
}

// 8-bit pure red and blue convert to a chroma of +128; they keep their colour.
TEST_F(CorvaleModuleTest, PurePrimariesKeepTheirColourAtEightBits) {
  // A 2 by 1 BGR image with 8-bit samples.
  IQelImage* image = nullptr;
  ASSERT_EQ(QelCreateImage(&image, QEL_SIGNAL_BGR, 2, 1, 8, 3, 8), S_OK);
  const uint8_t pixels[6] = {0, 0, 255, 255, 0, 0};  // red, blue (B, G, R order)
  std::copy(pixels, pixels + 6, static_cast<uint8_t*>(image->GetBuffer()));
  IQelImage* result = Adjust(image, kAxes45, kZero, kZero);
  ASSERT_NE(result, nullptr);
  const auto* out = static_cast<const uint8_t*>(result->GetBuffer());
  // out[2] is pixel 0's R and out[1] its G; out[3] is pixel 1's B and out[4] its G. The margins of
  // 15 and 20 absorb the drift from truncation.
  EXPECT_GE(out[2], 240);
  EXPECT_LE(out[1], 20);
  EXPECT_GE(out[3], 240);
  EXPECT_LE(out[4], 20);
  result->Release();
  image->Release();
}

TEST_F(CorvaleModuleTest, EmphasisKeepsOneHue) {
  I8ColorEmphasisCmd* command = NewEmphasis();
  IQelImage* image = MakeImage(QEL_SIGNAL_BGR, 4, 1, 16, 14);
  // Red, a red turned 20 degrees, green, blue.
  const uint16_t pixels[12] = {0, 0, 12000, 0, 3000, 12000, 0, 12000, 0, 12000, 0, 0};
  std::copy(pixels, pixels + 12, static_cast<uint16_t*>(image->GetBuffer()));
  // Ranges 1, 355 and 0 are accepted by SetParam and refused only at Execute.
  for (int32_t range : {1, 355, 0}) {
    // R 200 with G = B = 0 picks a red hue to keep.
    ASSERT_EQ(command->SetParam(image, 200, 0, 0, range), S_OK);
    EXPECT_EQ(command->Execute(), E_INVALIDARG) << range;
  }
  ASSERT_EQ(command->SetParam(image, 200, 0, 0, 60), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  IQelImage* result = nullptr;
  ASSERT_EQ(command->GetResult(&result), S_OK);
  const auto* out = static_cast<const uint16_t*>(result->GetBuffer());
  const auto spread = [&](int pixel) {
    // Spread is the largest of a pixel's three samples minus the smallest; near 0 means grey.
    const uint16_t* p = out + 3 * pixel;
    return *std::max_element(p, p + 3) - *std::min_element(p, p + 3);
  };
  EXPECT_GT(spread(0), 10000);  // red kept
  EXPECT_GT(spread(1), 6000);   // orange-red within 30 degrees keeps colour
  EXPECT_LT(spread(2), 60);     // green grey
  EXPECT_LT(spread(3), 60);     // blue grey
  result->Release();
  image->Release();
  EXPECT_EQ(command->SetParam(nullptr, 1, 2, 3, 60), E_INVALIDARG);
  // ResetParam succeeds after a refused SetParam.
  EXPECT_EQ(command->ResetParam(), S_OK);
  EXPECT_EQ(command->Release(), 0u);
}

TEST_F(CorvaleModuleTest, ServiceCalculations) {
  // Zero hue and sat on the 45-degree axes, plus a seven-entry array for the length checks.
  IQelArray<int32_t>* hue = MakeArray(std::vector<int32_t>(8, 0));
  IQelArray<int32_t>* sat = MakeArray(std::vector<int32_t>(8, 0));
  IQelArray<int32_t>* angles = MakeArray(std::vector<int32_t>(kAxes45, kAxes45 + 8));
  IQelArray<int32_t>* shortArray = MakeArray(std::vector<int32_t>(7, 0));

  int32_t degree = -1;
  ASSERT_EQ(service_->CalcOrgColor(&degree, 255, 0, 0, hue, angles), S_OK);
  // -18 + 360 = 342.
  EXPECT_EQ(degree, 342);  // red: atan2(-42.9, 127.5) = -18.6 degrees, truncated
  // A grey input has no hue, so the calculation fails.
  EXPECT_EQ(service_->CalcOrgColor(&degree, 9, 9, 9, hue, angles), E_FAIL);
  EXPECT_EQ(service_->CalcOrgColor(nullptr, 1, 2, 3, hue, angles), E_INVALIDARG);
  EXPECT_EQ(service_->CalcOrgColor(&degree, 1, 2, 3, shortArray, angles), E_INVALIDARG);
  EXPECT_EQ(service_->CalcOrgColor(&degree, 1, 2, 3, hue, nullptr), E_INVALIDARG);
  // The cast picks the overload that takes a parameter object, whose null is refused.
  EXPECT_EQ(service_->CalcOrgColor(&degree, 1, 2, 3, static_cast<Lumbrel::IQelZQImageParam*>(nullptr)), E_INVALIDARG);

  IQelArray<int32_t>* outHue = nullptr;
  IQelArray<int32_t>* outSat = nullptr;
  IQelArray<int32_t>* outAngles = nullptr;
  ASSERT_EQ(service_->CalcEmphasisParam(&outHue, &outSat, &outAngles, hue, sat, angles, 10, 40), S_OK);
  // The first angle is the degree, 10; the second is 10 + 20 = 30; the last is 10 - 20 + 360 =
  // 350. The five between step by 53.
  EXPECT_EQ(ValuesOf(outAngles), (std::vector<int32_t>{10, 30, 83, 136, 189, 242, 295, 350}));
  // Every sector but the first loses all its saturation.
  EXPECT_EQ(ValuesOf(outSat), (std::vector<int32_t>{0, -128, -128, -128, -128, -128, -128, -128}));
  EXPECT_EQ(ValuesOf(outHue), std::vector<int32_t>(8, 0));
  // Each output array is returned with one reference, which the caller releases.
  EXPECT_EQ(CountOf(outHue), 1u);
  for (auto* array : {outHue, outSat, outAngles}) array->Release();
  outHue = reinterpret_cast<IQelArray<int32_t>*>(0x1);
  // Starts non-null so the test can see that a degree of 400 is refused and outHue is nulled.
  EXPECT_EQ(service_->CalcEmphasisParam(&outHue, &outSat, &outAngles, hue, sat, angles, 400, 40), E_INVALIDARG);
  EXPECT_EQ(outHue, nullptr);
  EXPECT_EQ(service_->CalcEmphasisParam(&outHue, &outSat, &outAngles, hue, sat, angles, 10, 1), E_INVALIDARG);
  EXPECT_EQ(service_->CalcEmphasisParam(&outHue, &outSat, &outAngles, hue, sat, angles, 10, 355), E_INVALIDARG);
  EXPECT_EQ(service_->CalcEmphasisParam(&outHue, &outSat, &outAngles, hue, shortArray, angles, 10, 40), E_INVALIDARG);
  EXPECT_EQ(service_->CalcEmphasisParam(nullptr, &outSat, &outAngles, hue, sat, angles, 10, 40), E_INVALIDARG);

  int32_t out24[24] = {};
  // The 24 values are three groups of eight: angles, then hue, then sat. A null object is accepted
  // here. Degree 200 with range 314 gives angles 200 - 157 = 43 and 200 + 157 = 357 around it.
  ASSERT_EQ(service_->CalcEmphasisParam(200, 314, out24, nullptr), S_OK);
  EXPECT_EQ(std::vector<int32_t>(out24, out24 + 8), (std::vector<int32_t>{40, 41, 42, 43, 200, 357, 358, 359}));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out24[8 + i], 0);
    // Only the sector at index 4, the one at 200, keeps its saturation.
    EXPECT_EQ(out24[16 + i], i == 4 ? 0 : -128);
  }
  EXPECT_EQ(service_->CalcEmphasisParam(-1, 60, out24, nullptr), E_INVALIDARG);
  EXPECT_EQ(service_->CalcEmphasisParam(400, 60, out24, nullptr), E_INVALIDARG);
  EXPECT_EQ(service_->CalcEmphasisParam(10, 355, out24, nullptr), E_INVALIDARG);
  // A null output buffer is refused.
  EXPECT_EQ(service_->CalcEmphasisParam(10, 60, nullptr, nullptr), E_INVALIDARG);

  for (auto* array : {hue, sat, angles, shortArray}) array->Release();
}

// The same output bytes at 1, 2, 3 and 8 threads, at 8 and 14 bits, types 2 and 4 (images large
// enough for the parallel loops and the 8-bit cache).
TEST_F(CorvaleModuleTest, SameBytesAtAnyThreadCount) {
  // Saved so the thread count can be set back after the loops.
  const int previous = omp_get_max_threads();
  const std::vector<int32_t> hue = {40, -60, 100, -128, 0, 127, -30, 64};
  const std::vector<int32_t> sat = {-128, 127, 60, -20, 0, 90, -100, 33};
  const int32_t angles[8] = {20, 70, 100, 150, 200, 240, 290, 330};
  for (QelSignalType signal : {QEL_SIGNAL_BGR, QEL_SIGNAL_YCBCR}) {
    for (uint32_t bits : {8u, 14u}) {
      std::vector<uint8_t> first;
      for (int threads : {1, 2, 3, 8}) {
        omp_set_num_threads(threads);
        const uint32_t side = bits == 8 ? 256 : 130;  // parallel loops; at 8 bits the cache
        // The same seed, 7, gives identical input at every thread count.
        IQelImage* image = MakeImage(signal, side, side, bits == 8 ? 8 : 16, bits, 7);
        IQelImage* result = Adjust(image, angles, hue, sat);
        ASSERT_NE(result, nullptr);
        if (first.empty()) {
          // The single-thread run's bytes are the reference for the other thread counts.
          first = BytesOf(result);
        } else {
          EXPECT_EQ(BytesOf(result), first) << threads << " threads, type " << signal << ", " << bits << " bits";
        }
        result->Release();
        image->Release();
      }
    }
  }
  omp_set_num_threads(previous);
}

// A command runs again into its earlier result only when nobody else holds it: a result handed
// out and still held keeps its samples, and a run into a reused result gives the bytes of a run
// on a new command (also after a change of geometry).
TEST_F(CorvaleModuleTest, RunsAgainWithoutDisturbingAHeldResult) {
  const int32_t angles[8] = {20, 70, 100, 150, 200, 240, 290, 330};
  const std::vector<int32_t> hueA = {40, -60, 100, -128, 0, 127, -30, 64};
  const std::vector<int32_t> satA = {-128, 127, 60, -20, 0, 90, -100, 33};
  const std::vector<int32_t> satB = {127, 127, 127, 127, 127, 127, 127, 127};
  for (uint32_t bits : {8u, 14u}) {
    IQelImage* image = MakeImage(QEL_SIGNAL_YCBCR, 33, 7, 16, bits, 3);
    IQelImage* other = MakeImage(QEL_SIGNAL_YCBCR, 5, 9, 16, bits, 4);
    // Each reference result comes from a fresh command through Adjust.
    IQelImage* wantA = Adjust(image, angles, hueA, satA);
    IQelImage* wantB = Adjust(image, angles, kZero, satB);
    IQelImage* wantOther = Adjust(other, angles, kZero, satB);
    ASSERT_TRUE(wantA != nullptr && wantB != nullptr && wantOther != nullptr);

    I8ColorAdjustmentCmd* command = NewAdjust();
    Arrays arraysA(angles, hueA, satA), arraysB(angles, kZero, satB);
    ASSERT_EQ(command->SetParamWithParam(image, &arraysA.record), S_OK);
    ASSERT_EQ(command->Execute(), S_OK);
    IQelImage* held = nullptr;
    // The test now holds this result, so the next Execute must not write into it.
    ASSERT_EQ(command->GetResult(&held), S_OK);
    ASSERT_EQ(command->SetParamWithParam(image, &arraysB.record), S_OK);
    ASSERT_EQ(command->Execute(), S_OK);  // held elsewhere: a new result
    EXPECT_EQ(BytesOf(held), BytesOf(wantA));
    // Once released, the command's result has no other holder, so the next runs may reuse it.
    held->Release();
    for (int run = 0; run < 2; ++run) {  // the second run writes over the first's result
      ASSERT_EQ(command->Execute(), S_OK);
      IQelImage* result = nullptr;
      ASSERT_EQ(command->GetResult(&result), S_OK);
      EXPECT_EQ(BytesOf(result), BytesOf(wantB)) << bits << " bits, run " << run;
      result->Release();
    }
    // 5 by 9 instead of 33 by 7, so a reused result has to take the new geometry.
    ASSERT_EQ(command->SetParamWithParam(other, &arraysB.record), S_OK);
    ASSERT_EQ(command->Execute(), S_OK);
    IQelImage* result = nullptr;
    ASSERT_EQ(command->GetResult(&result), S_OK);
    EXPECT_EQ(result->GetWidth(), 5u);
    EXPECT_EQ(BytesOf(result), BytesOf(wantOther));
    result->Release();
    EXPECT_EQ(command->Release(), 0u);
    for (IQelImage* done : {wantA, wantB, wantOther, image, other}) done->Release();
  }
}

// Random geometries, bits, signal types and parameters: every run ends in a result or a clear
// failure, and the sanitizers see nothing out of bounds.
TEST_F(CorvaleModuleTest, RandomInputTouchesNothingOutOfBounds) {
  // A fixed seed makes the 24 rounds the same on every run.
  std::mt19937 random(30);
  for (int round = 0; round < 24; ++round) {
    // About one round in three uses YCbCr.
    const QelSignalType signal = random() % 3 == 0 ? QEL_SIGNAL_YCBCR : QEL_SIGNAL_BGR;
    const uint32_t bits = std::array<uint32_t, 4>{8, 14, 12, 16}[random() % 4];
    const uint32_t width = 1 + random() % 40;
    const uint32_t height = 1 + random() % 20;
    // Only 8-bit rounds may get an 8-bit container, on about half of them.
    IQelImage* image = MakeImage(signal, width, height, bits == 8 && random() % 2 ? 8 : 16, bits, round);
    std::vector<int32_t> hue(8), sat(8);
    int32_t angles[8];
    // Angles rise strictly from 0 to 39 in steps of 1 to 45, so the eighth is at most 39 + 7 * 45
    // = 354. Hue and sat run from -150 to 149, past the signed-byte range.
    int32_t angle = static_cast<int32_t>(random() % 40);
    for (int i = 0; i < 8; ++i) {
      angles[i] = angle;
      angle += 1 + static_cast<int32_t>(random() % 45);
      hue[i] = static_cast<int32_t>(random() % 300) - 150;
      sat[i] = static_cast<int32_t>(random() % 300) - 150;
    }
    I8ColorAdjustmentCmd* command = NewAdjust();
    Arrays arrays(angles, hue, sat);
    ASSERT_EQ(command->SetParamWithParam(image, &arrays.record), S_OK);
    const HRESULT hr = command->Execute();
    EXPECT_TRUE(hr == S_OK || hr == E_INVALIDARG);
    IQelImage* result = nullptr;
    // GetResult must agree with Execute: a result after success, E_FAIL after a failure.
    EXPECT_EQ(command->GetResult(&result), hr == S_OK ? S_OK : E_FAIL);
    if (result != nullptr) result->Release();
    EXPECT_EQ(command->Release(), 0u);

    I8ColorEmphasisCmd* emphasis = NewEmphasis();
    // Colours up to 299 and ranges up to 399 include values the command refuses.
    ASSERT_EQ(emphasis->SetParam(image, static_cast<uint16_t>(random() % 300), static_cast<uint16_t>(random() % 300),
                                 static_cast<uint16_t>(random() % 300), static_cast<int32_t>(random() % 400)),
              S_OK);
    const HRESULT emphasised = emphasis->Execute();
    EXPECT_TRUE(emphasised == S_OK || emphasised == E_INVALIDARG || emphasised == E_FAIL);
    EXPECT_EQ(emphasis->Release(), 0u);
    image->Release();
  }
}

// SetParam reads angles, hue and sat from the image's raw-block parameter object: the same bytes
// as the same values given as arrays, at 8 and 14 bits, types 2 and 4.
TEST_F(CorvaleModuleTest, SetParamReadsTheParameterObject) {
  const int32_t hue[8] = {0, 0, 127, 0, -40, 0, 0, 0};
  const int32_t sat[8] = {0, 50, 0, -128, 0, 0, 20, 0};
  for (const uint32_t bits : {8u, 14u}) {
    for (const QelSignalType signal : {QEL_SIGNAL_BGR, QEL_SIGNAL_YCBCR}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, type " << signal);
      const uint32_t container = bits == 8 ? 8 : 16;
      // All three images come from seed 5, so they hold the same samples.
      IQelImage* attached = MakeImage(signal, 16, 8, container, bits, 5);
      IQelImage* plain = MakeImage(signal, 16, 8, container, bits, 5);
      IQelImage* unchanged = MakeImage(signal, 16, 8, container, bits, 5);
      Attach(attached, kAxes45, hue, sat);
      I8ColorAdjustmentCmd* command = NewAdjust();
      // SetParam takes angles, hue and sat from the attached object alone.
      ASSERT_EQ(command->SetParam(attached), S_OK);
      ASSERT_EQ(command->Execute(), S_OK);
      IQelImage* fromObject = nullptr;
      ASSERT_EQ(command->GetResult(&fromObject), S_OK);
      IQelImage* fromArrays = Adjust(plain, kAxes45, {hue, hue + 8}, {sat, sat + 8});
      IQelImage* fromZero = Adjust(unchanged, kAxes45, kZero, kZero);
      ASSERT_NE(fromArrays, nullptr);
      ASSERT_NE(fromZero, nullptr);
      EXPECT_EQ(BytesOf(fromObject), BytesOf(fromArrays));
      // The groups must change the output, so the equality above cannot come from a run that
      // changed nothing.
      EXPECT_NE(BytesOf(fromObject), BytesOf(fromZero));
      for (IQelImage* image : {fromObject, fromArrays, fromZero, attached, plain, unchanged}) image->Release();
      EXPECT_EQ(command->Release(), 0u);
    }
  }
}

// The simulator object (Simulator=1 in the private ini) gives its listed groups; an unlisted
// group is all 0. Slots 4 and 6 answer as slots 3 and 5 do with the same values as arrays, and
// SetParam runs with them.
TEST_F(CorvaleModuleTest, CalculationsAndSetParamWithTheSimulatorObject) {
  const std::vector<int32_t> angles = {20, 60, 100, 140, 200, 250, 300, 340};
  const std::vector<int32_t> hue = {10, -20, 30, 127, -128, 0, 5, -5};
  // Written to the ini path that SetUp put in ZQ_LUMBREL_INI, before the object is made, so that
  // it is read.
  zq::test::WriteTextFile(temp_.File("Lumbrel.ini"),
                          "[Simulator]\nSimulator=1\nColorAdjustAngle=20,60,100,140,200,250,300,340\n"
                          "ColorAdjustHue=10,-20,30,127,-128,0,5,-5\n");
  IQelImageParam* param = nullptr;
  // With no raw block and size 0, the object is made from the ini.
  ASSERT_EQ(QelGetImageParam(&param, nullptr, 0), S_OK);
  Lumbrel::IQelZQImageParam* face = ColourFace(param);
  ASSERT_NE(face, nullptr);
  IQelArray<int32_t>* hueArray = MakeArray(hue);
  IQelArray<int32_t>* satArray = MakeArray(kZero);
  IQelArray<int32_t>* angleArray = MakeArray(angles);

  struct Colour {
    uint16_t r, g, b;
  };
  for (const Colour c : {Colour{200, 30, 60}, Colour{10, 200, 40}, Colour{0, 0, 255}, Colour{90, 90, 10}}) {
    int32_t fromObject = -1;
    int32_t fromArrays = -2;
    // The object overload and the array overload must give the same degree for each colour.
    EXPECT_EQ(service_->CalcOrgColor(&fromObject, c.r, c.g, c.b, face), S_OK);
    EXPECT_EQ(service_->CalcOrgColor(&fromArrays, c.r, c.g, c.b, hueArray, angleArray), S_OK);
    EXPECT_EQ(fromObject, fromArrays);
  }
  int32_t degree = 0;
  // Grey fails here too; a null out pointer is refused.
  EXPECT_EQ(service_->CalcOrgColor(&degree, 7, 7, 7, face), E_FAIL);
  EXPECT_EQ(service_->CalcOrgColor(nullptr, 1, 2, 3, face), E_INVALIDARG);

  struct Emphasis {
    int32_t degree, range;
  };
  for (const Emphasis e : {Emphasis{10, 40}, Emphasis{200, 314}, Emphasis{120, 60}, Emphasis{359, 2}}) {
    SCOPED_TRACE(testing::Message() << e.degree << " / " << e.range);
    int32_t out24[24] = {};
    // The object overload fills angles, hue and sat into one buffer of 24; the array overload
    // returns three arrays. The two must match group by group.
    ASSERT_EQ(service_->CalcEmphasisParam(e.degree, e.range, out24, face), S_OK);
    IQelArray<int32_t>* outHue = nullptr;
    IQelArray<int32_t>* outSat = nullptr;
    IQelArray<int32_t>* outAngles = nullptr;
    ASSERT_EQ(
        service_->CalcEmphasisParam(&outHue, &outSat, &outAngles, hueArray, satArray, angleArray, e.degree, e.range),
        S_OK);
    EXPECT_EQ(std::vector<int32_t>(out24, out24 + 8), ValuesOf(outAngles));
    EXPECT_EQ(std::vector<int32_t>(out24 + 8, out24 + 16), ValuesOf(outHue));
    EXPECT_EQ(std::vector<int32_t>(out24 + 16, out24 + 24), ValuesOf(outSat));
    for (auto* array : {outHue, outSat, outAngles}) array->Release();
  }
  int32_t out24[24] = {};
  EXPECT_EQ(service_->CalcEmphasisParam(400, 60, out24, face), E_INVALIDARG);
  EXPECT_EQ(service_->CalcEmphasisParam(10, 1, out24, face), E_INVALIDARG);

  // The adjustment command takes the same groups from the attached simulator object.
  IQelImage* attached = MakeImage(QEL_SIGNAL_YCBCR, 16, 8, 16, 14, 9);
  IQelImage* plain = MakeImage(QEL_SIGNAL_YCBCR, 16, 8, 16, 14, 9);
  // The image takes its own reference to the object; the test's reference is still released at the
  // end.
  attached->SetAttachment(param);
  I8ColorAdjustmentCmd* command = NewAdjust();
  ASSERT_EQ(command->SetParam(attached), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  IQelImage* fromObject = nullptr;
  ASSERT_EQ(command->GetResult(&fromObject), S_OK);
  // The expected result uses the ini's angles and hue with zero sat.
  IQelImage* fromArrays = Adjust(plain, angles.data(), hue, kZero);
  ASSERT_NE(fromArrays, nullptr);
  EXPECT_EQ(BytesOf(fromObject), BytesOf(fromArrays));
  for (IQelImage* image : {fromObject, fromArrays, attached, plain}) image->Release();
  EXPECT_EQ(command->Release(), 0u);

  for (auto* array : {hueArray, satArray, angleArray}) array->Release();
  // The face holds a reference separate from the object's, so each is released on its own.
  face->Release();
  param->Release();
}

}  // namespace
