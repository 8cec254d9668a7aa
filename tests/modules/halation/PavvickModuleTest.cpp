// The halation-rejection module loaded from the test program's folder and bound by its factory's
// name, as its callers load it: the service, the curve getters, both commands' checks, results,
// events and hand-overs, with parameter objects of the image-parameter library attached.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SinkCollector.h"
#include "SyntheticRaw.h"
#include "TwoThreads.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"
#include "modules/QelModules.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

namespace {

using PAVVICK::ICustomHalationRejectionCmd;
using PAVVICK::IHalationRejectionCmd;
using PAVVICK::IHalationRejectionService;

// Row 5 of the 8-bit set (level 50).
constexpr int32_t kRow5In[15] = {0, 12, 19, 26, 33, 39, 45, 52, 59, 67, 77, 88, 103, 125, 164};
// The getters fill 45 values as three runs of 15: inputs at 0 to 14, slopes at 15 to 29 and
// outputs at 30 to 44, so these are row 5's first slope and last output.
constexpr int32_t kRow5Slp0 = 17228;
constexpr int32_t kRow5Out14 = 7856;

// Test sink that records every progress pair in order and counts completions, so tests can tell a
// refused run (no events at all) from a finished one.
template <class ICmd>
class Sink final : public IQelEventSink<ICmd> {
 public:
  int OnProgress(uint32_t done, uint32_t total) override {
    progress.emplace_back(done, total);
    return 0;  // not acted on
  }
  void OnComplete(HRESULT result, ICmd* command) override {
    ++completions;
    EXPECT_EQ(result, S_OK);
    // Completion is expected only with S_OK, so refused runs must never reach this callback; the
    // refusing tests check that completions stays 0.
    command->Release();  // the reference taken for the sink
  }
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  int completions = 0;
};

// Matches on a substring of any collected line, so a message can be checked without its prefix or
// trailing text.
bool HasLine(const zq::test::SinkCollector& log, const std::string& part) {
  for (const std::string& line : log.Lines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

class PavvickModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // Anchor is a function of this test program, so its address gives the program's own folder,
    // which is where the module file is looked for under the name QelModuleFileName builds.
    const std::string folder = zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor));
    ASSERT_TRUE(module_.Open(folder + QelModuleFileName("Pavvick"))) << module_.LastError();
    factory_ = reinterpret_cast<PFN_CreateHalationRejectionServiceInstance>(
        module_.Symbol("CreateHalationRejectionServiceInstance"));
    ASSERT_NE(factory_, nullptr);
    // The setting path names no file on purpose, and the factory is still expected to create the
    // service and return S_OK.
    ASSERT_EQ(factory_(&service_, "client", "/nonexistent/setting.ini"), S_OK);
  }
  void TearDown() override {
    if (service_ != nullptr) {
      // The count must reach 0, so by teardown every test has to have released each command and
      // image reference it took.
      EXPECT_EQ(service_->Release(), 0u);
    }
  }

  template <class ICmd>
  ICmd* NewCommand(REFIID iid) {
    void* command = nullptr;
    // On failure the EXPECT records it and the returned pointer is null; the cast assumes iid
    // names the interface ICmd.
    EXPECT_EQ(service_->CreateCmdInstance(iid, &command), S_OK);
    return static_cast<ICmd*>(command);
  }

  // An image of a dark room with a bright window (one reference), with a raw block's parameter
  // object attached unless bare.
  static IQelImage* MakeImage(QelSignalType signal, uint32_t width, uint32_t height, uint32_t bits, bool bare = false) {
    IQelImage* image = nullptr;
    // Only 8-bit B, G, R uses an 8-bit container; every other case, including 8-bit Y, Cb, Cr,
    // stores samples in 16 bits, which matches the output containers the tests expect.
    const uint32_t container = bits == 8 && signal == QEL_SIGNAL_BGR ? 8 : 16;
    EXPECT_EQ(QelCreateImage(&image, signal, width, height, container, 3, bits), S_OK);
    const uint32_t maxValue = (1u << bits) - 1;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        for (uint32_t c = 0; c < 3; ++c) {
          // The window is the upper right quarter at 90 percent of full scale (229 for 8 bits);
          // elsewhere a ramp, e.g. 8 bits at 121 by 91 with x 0, y 90, c 0 gives 255 * 90 / 636 =
          // 36.
          const bool window = x > width / 2 && y < height / 2;
          uint32_t value = window ? maxValue * 9 / 10 : maxValue * (x + y + 7 * c) / (3 * (width + height));
          // Chroma of this system's Y, Cb, Cr images is signed and centred on 0.
          if (signal == QEL_SIGNAL_YCBCR && c > 0) {
            // Cb gets x mod 9 and Cr its negative, stored as two's complement, so for x = 4 Cb is
            // 4 and Cr is 0xFFFC.
            value = static_cast<uint16_t>(static_cast<int16_t>((c == 1 ? 1 : -1) * static_cast<int>(x % 9)));
          }
          // Samples are interleaved three per pixel, row by row with no padding between rows.
          const size_t index = (size_t{y} * width + x) * 3 + c;
          if (container == 8) {
            static_cast<uint8_t*>(image->GetBuffer())[index] = static_cast<uint8_t>(value);
          } else {
            static_cast<uint16_t*>(image->GetBuffer())[index] = static_cast<uint16_t>(value);
          }
        }
      }
    }
    if (!bare) {
      SyntheticRawSpec spec;
      // The raw block's 16 by 8 size is independent of the image size; it only has to yield a
      // parameter object.
      spec.width = 16;
      spec.height = 8;
      const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
      IQelImageParam* param = nullptr;
      EXPECT_EQ(QelGetImageParam(&param, block.data(), block.size()), S_OK);
      image->SetAttachment(param);
      // The local reference is dropped after attaching, and later QueryAttachment calls on the
      // image still find the object.
      param->Release();
    }
    return image;
  }

  // Writes a level's curve from the command's getter into the image's parameter object, as the
  // command's callers do (8-bit set for 8-bit images, else the 14-bit set).
  static void WriteCurve(IHalationRejectionCmd* command, IQelImage* image, int32_t level) {
    int32_t curve[45] = {};
    // Only an effective depth of 8 takes the 8-bit set; 10, 12, 14 and 16 bits all take the 14-bit
    // set.
    ASSERT_EQ(image->GetEffectiveBitPerCh() == 8 ? command->GetCurveTable8bit(level, curve)
                                                 : command->GetCurveTable14bit(level, curve),
              S_OK);
    void* face = nullptr;
    ASSERT_EQ(image->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &face), S_OK);
    auto* param = static_cast<Lumbrel::IQelZQImageParam*>(face);
    IQelArray<uint32_t>* parts[3] = {};
    for (int part = 0; part < 3; ++part) {
      void* created = nullptr;
      ASSERT_EQ(QelCreateArray(IID_IQelArrayUInt, &created), S_OK);
      parts[part] = static_cast<IQelArray<uint32_t>*>(created);
      ASSERT_EQ(parts[part]->Allocate(15), S_OK);
      // Part 0 goes to AsymmetryIn, part 1 to AsymmetrySlp and part 2 to AsymmetryOut, each value
      // cast to unsigned.
      for (int k = 0; k < 15; ++k) parts[part]->GetPointer()[k] = static_cast<uint32_t>(curve[15 * part + k]);
    }
    EXPECT_EQ(param->SetAsymmetryIn(parts[0]), S_OK);
    EXPECT_EQ(param->SetAsymmetrySlp(parts[1]), S_OK);
    EXPECT_EQ(param->SetAsymmetryOut(parts[2]), S_OK);
    for (IQelArray<uint32_t>* part : parts) part->Release();
    // Balances the reference QueryAttachment added; the arrays above were released after being
    // set.
    param->Release();
  }

  IHalationRejectionService* service_ = nullptr;

 private:
  // Only its address is used, to locate the folder of this program.
  static void Anchor() {}
  zq::platform::DynamicLibrary module_;
  PFN_CreateHalationRejectionServiceInstance factory_ = nullptr;
};

TEST_F(PavvickModule, ServiceAnswersWorkBufferAndMakesBothCommands) {
  uint64_t size = 0;
  uint64_t count = 0;
  EXPECT_EQ(service_->QueryWorkBuffInfo(&size, &count), S_OK);
  // 104857600 is 100 * 1024 * 1024 bytes, in one buffer.
  EXPECT_EQ(size, 104857600u);
  EXPECT_EQ(count, 1u);
  // Seeded with 7 to show that a call refused for a null argument leaves the other output
  // untouched.
  size = 7;
  EXPECT_EQ(service_->QueryWorkBuffInfo(&size, nullptr), E_INVALIDARG);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(service_->QueryWorkBuffInfo(nullptr, &count), E_INVALIDARG);
  EXPECT_EQ(service_->QueryWorkBuffInfo(nullptr, nullptr), E_INVALIDARG);

  auto* regular = NewCommand<IHalationRejectionCmd>(PAVVICK::IID_IHalationRejectionCmd);
  auto* custom = NewCommand<ICustomHalationRejectionCmd>(PAVVICK::IID_ICustomHalationRejectionCmd);
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(custom, nullptr);
  // Seeded with a non-null value to prove a refused interface clears the pointer to null.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(service_->CreateCmdInstance(TINDREL::IID_I3x3ImageCombineCmd, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // Each command must drop to zero here, so creating a command leaves the caller holding exactly
  // one reference.
  EXPECT_EQ(regular->Release(), 0u);
  EXPECT_EQ(custom->Release(), 0u);
}

TEST_F(PavvickModule, CurveGetters) {
  auto* command = NewCommand<IHalationRejectionCmd>(PAVVICK::IID_IHalationRejectionCmd);
  std::vector<int32_t> out(45, -7);
  // Levels run 0 to 100 in steps of 10, so level 50 selects row 5.
  ASSERT_EQ(command->GetCurveTable8bit(50, out.data()), S_OK);
  EXPECT_TRUE(std::equal(std::begin(kRow5In), std::end(kRow5In), out.begin()));
  EXPECT_EQ(out[15], kRow5Slp0);
  EXPECT_EQ(out[44], kRow5Out14);
  EXPECT_EQ(command->GetCurveTable14bit(100, out.data()), S_OK);
  // Level 100 is row 10: input knot 14 is 3984, its slope 1767 and its output 256794, the same
  // values TablesTest reads from the 14-bit set.
  EXPECT_EQ(out[14], 3984);
  EXPECT_EQ(out[29], 1767);
  EXPECT_EQ(out[44], 256794);
  EXPECT_EQ(command->GetCurveTable10bit(0, out.data()), S_OK);
  EXPECT_EQ(out[44], 31008);
  // 55 falls between steps, 110 lies above the range and -10 below it; each getter refuses and
  // writes nothing.
  for (int32_t level : {55, 110, -10}) {
    std::vector<int32_t> untouched(45, -7);
    EXPECT_EQ(command->GetCurveTable8bit(level, untouched.data()), E_INVALIDARG);
    EXPECT_EQ(command->GetCurveTable10bit(level, untouched.data()), E_INVALIDARG);
    EXPECT_EQ(command->GetCurveTable14bit(level, untouched.data()), E_INVALIDARG);
    EXPECT_EQ(untouched, std::vector<int32_t>(45, -7));
  }
  command->Release();
}

// name becomes the test-name suffix; message is the part of the log line the case must produce.
struct RefusedCase {
  const char* name;
  QelSignalType signal;
  uint32_t width, height, bits;
  const char* message;
};

class RegularRefuses : public PavvickModule, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RegularRefuses, WithItsMessageAndNoEvents) {
  const RefusedCase& c = GetParam();
  zq::test::SinkCollector log;
  auto* command = NewCommand<IHalationRejectionCmd>(PAVVICK::IID_IHalationRejectionCmd);
  Sink<IHalationRejectionCmd> sink;
  command->SetEventSink(&sink);
  // The parameter object is attached, so SetParam accepts the image and each refusal comes from
  // Execute's own checks.
  IQelImage* image = MakeImage(c.signal, c.width, c.height, c.bits);
  ASSERT_EQ(command->SetParam(image), S_OK);
  EXPECT_EQ(command->Execute(), E_INVALIDARG);
  EXPECT_TRUE(HasLine(log, c.message));
  EXPECT_TRUE(sink.progress.empty());
  EXPECT_EQ(sink.completions, 0);
  // Seeded so the test can see GetOutput clear the pointer when no result exists.
  IQelImage* out = reinterpret_cast<IQelImage*>(1);
  EXPECT_EQ(command->GetOutput(&out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  command->Release();
  image->Release();
}

// Each case breaks one property: Low passes the width check at 121 and fails on 90 rows, Rgb fails
// only on signal type at 121 by 91, and NineBits only on depth.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RegularRefuses,
    ::testing::Values(RefusedCase{"Narrow", QEL_SIGNAL_BGR, 120, 91, 8,
                                  "CHalationRejectionCmd::Execute()  Width of InputImage is NULL or invalid"},
                      RefusedCase{"Low", QEL_SIGNAL_BGR, 121, 90, 8,
                                  "CHalationRejectionCmd::Execute()  Height of InputImage is NULL or invalid"},
                      RefusedCase{"Rgb", QEL_SIGNAL_RGB, 121, 91, 8,
                                  "CHalationRejectionCmd::Execute()  ImageType of InputImage is invalid"},
                      RefusedCase{"NineBits", QEL_SIGNAL_BGR, 121, 91, 9,
                                  "CHalationRejectionCmd::Execute()  Format of InputImage is invalid"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(PavvickModule, RegularWithoutInputOrRecord) {
  zq::test::SinkCollector log;
  auto* command = NewCommand<IHalationRejectionCmd>(PAVVICK::IID_IHalationRejectionCmd);
  // Before any SetParam the command reports its missing parameter record rather than the missing
  // image.
  EXPECT_EQ(command->Execute(), E_INVALIDARG);
  EXPECT_TRUE(HasLine(log, "CHalationRejectionCmd::Execute()  VeskalParam is NULL or invalid"));
  IQelImage* bare = MakeImage(QEL_SIGNAL_BGR, 121, 91, 8, true);
  // The regular command needs the image's parameter object, so a bare image is refused already at
  // SetParam.
  EXPECT_EQ(command->SetParam(bare), E_FAIL);  // no parameter object attached
  // A null image is accepted here and refused only when Execute runs.
  EXPECT_EQ(command->SetParam(nullptr), S_OK);
  EXPECT_EQ(command->Execute(), E_INVALIDARG);
  EXPECT_TRUE(HasLine(log, "CHalationRejectionCmd::Execute()  InputImage is NULL or invalid"));
  EXPECT_EQ(command->GetOutput(nullptr), E_INVALIDARG);
  bare->Release();
  command->Release();
}

struct DepthCase {
  QelSignalType signal;
  uint32_t bits;
  // Expected bits per channel of the output container, the same choice MakeImage makes for the
  // input.
  uint32_t outputContainer;
};

class RegularRuns : public PavvickModule, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(RegularRuns, ProgressCompletionAndOneHandOver) {
  const DepthCase& c = GetParam();
  auto* command = NewCommand<IHalationRejectionCmd>(PAVVICK::IID_IHalationRejectionCmd);
  Sink<IHalationRejectionCmd> sink;
  command->SetEventSink(&sink);
  IQelImage* image = MakeImage(c.signal, 121, 91, c.bits);
  // The curve is written into the parameter object before SetParam, as the command's callers do.
  WriteCurve(command, image, 50);
  ASSERT_EQ(command->SetParam(image), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  // Four calls: step 0 before the work and one per finished step, out of 3.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(sink.progress, expected);
  EXPECT_EQ(sink.completions, 1);

  IQelImage* out = nullptr;
  ASSERT_EQ(command->GetOutput(&out), S_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetBitPerCh(), c.outputContainer);
  EXPECT_EQ(out->GetEffectiveBitPerCh(), c.bits);
  EXPECT_EQ(out->GetSignalType(), c.signal);
  EXPECT_EQ(out->GetWidth(), 121u);
  void* face = nullptr;
  ASSERT_EQ(out->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &face), S_OK);  // a clone of the input's
  static_cast<IQelImageParam*>(face)->Release();
  // Samples stay within the depth, and the dark room got brighter.
  const size_t samples = size_t{121} * 91 * 3;
  uint64_t before = 0;
  uint64_t after = 0;
  for (size_t i = 0; i < samples; ++i) {
    const uint32_t in = image->GetBitPerCh() == 8 ? static_cast<const uint8_t*>(image->GetBuffer())[i]
                                                  : static_cast<const uint16_t*>(image->GetBuffer())[i];
    const uint32_t result = c.outputContainer == 8 ? static_cast<const uint8_t*>(out->GetBuffer())[i]
                                                   : static_cast<const uint16_t*>(out->GetBuffer())[i];
    // Only B, G, R samples are checked against the depth, since Y, Cb, Cr chroma holds signed
    // values in 16 bits.
    if (c.signal == QEL_SIGNAL_BGR) {
      ASSERT_LT(result, 1u << c.bits) << i;
    }
    const size_t pixel = i / 3;
    if (i % 3 == 0 && (pixel % 121) < 50 && (pixel / 121) > 60) {
      before += in;
      after += result;
    }
  }
  // The brightening check is made for B, G, R only; for Y, Cb, Cr channel 0 is checked for nothing
  // beyond reading.
  if (c.signal == QEL_SIGNAL_BGR) {
    EXPECT_GT(after, before);
  }
  // Handed over once.
  IQelImage* again = reinterpret_cast<IQelImage*>(1);
  EXPECT_EQ(command->GetOutput(&again), E_FAIL);
  EXPECT_EQ(again, nullptr);
  // Reaching zero shows the caller received the only reference to the output.
  EXPECT_EQ(out->Release(), 0u);
  // A run whose output is never fetched: released with the command (ASan sees a leak otherwise).
  ASSERT_EQ(command->Execute(), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  EXPECT_EQ(command->Release(), 0u);
  image->Release();
}

// 8-bit Y, Cb, Cr expects a 16-bit output container, as its input has.
INSTANTIATE_TEST_SUITE_P(Depths, RegularRuns,
                         ::testing::Values(DepthCase{QEL_SIGNAL_BGR, 8, 8}, DepthCase{QEL_SIGNAL_YCBCR, 8, 16},
                                           DepthCase{QEL_SIGNAL_BGR, 10, 16}, DepthCase{QEL_SIGNAL_BGR, 12, 16},
                                           DepthCase{QEL_SIGNAL_BGR, 14, 16}, DepthCase{QEL_SIGNAL_BGR, 16, 16},
                                           DepthCase{QEL_SIGNAL_YCBCR, 14, 16}));

class RegularNeutral : public PavvickModule, public ::testing::WithParamInterface<QelSignalType> {};

TEST_P(RegularNeutral, StrengthAndSaturationZeroFromTheObjectGiveTheImageBack) {
  // Strength 0 and saturation 0 written into the object leave the image as it was, apart from
  // the rounding of the conversions (for Y, Cb, Cr also the conversion to B, G, R and back).
  const QelSignalType signal = GetParam();
  // Y, Cb, Cr gets a wider tolerance because its samples also go through the conversion to B, G, R
  // and back.
  const int tolerance = signal == QEL_SIGNAL_BGR ? 2 : 4;
  IQelImage* image = MakeImage(signal, 130, 100, 14);
  void* face = nullptr;
  ASSERT_EQ(image->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &face), S_OK);
  auto* param = static_cast<Lumbrel::IQelZQImageParam*>(face);
  // Both values are set on the attached object before SetParam, with no curve written by the test.
  ASSERT_EQ(param->SetStrength(0), S_OK);
  ASSERT_EQ(param->SetSaturation(0), S_OK);
  auto* command = NewCommand<IHalationRejectionCmd>(PAVVICK::IID_IHalationRejectionCmd);
  ASSERT_EQ(command->SetParam(image), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  IQelImage* out = nullptr;
  ASSERT_EQ(command->GetOutput(&out), S_OK);
  const auto* in = static_cast<const uint16_t*>(image->GetBuffer());
  const auto* result = static_cast<const uint16_t*>(out->GetBuffer());
  for (size_t i = 0; i < size_t{130} * 100 * 3; ++i) {
    // Compared as signed 16-bit values: Y, Cb, Cr chroma is signed.
    ASSERT_LE(std::abs(int{static_cast<int16_t>(result[i])} - int{static_cast<int16_t>(in[i])}), tolerance) << i;
  }
  out->Release();
  command->Release();
  // Balances the reference taken by QueryAttachment above.
  param->Release();
  image->Release();
}

INSTANTIATE_TEST_SUITE_P(Signals, RegularNeutral, ::testing::Values(QEL_SIGNAL_BGR, QEL_SIGNAL_YCBCR));

TEST_F(PavvickModule, CustomDefaultsRangesAndBadValues) {
  auto* command = NewCommand<ICustomHalationRejectionCmd>(PAVVICK::IID_ICustomHalationRejectionCmd);
  // The custom command takes a bare image: its settings come from its own arguments instead of a
  // parameter object.
  IQelImage* input = MakeImage(QEL_SIGNAL_BGR, 121, 91, 14, true);
  IQelImage* output = nullptr;
  ASSERT_EQ(QelCreateImage(&output, QEL_SIGNAL_BGR, 121, 91, 16, 3, 14), S_OK);
  // Null pointers for level, saturation, strength and noise suppression leave the defaults checked
  // below.
  ASSERT_EQ(command->SetParam(input, output, nullptr, nullptr, nullptr, nullptr), S_OK);
  int32_t level = 0, saturation = 0, strength = 0;
  EXPECT_EQ(command->GetLevel(&level), S_OK);
  EXPECT_EQ(command->GetSaturation(&saturation), S_OK);
  EXPECT_EQ(command->GetStrength(&strength), S_OK);
  EXPECT_EQ(level, 50);
  EXPECT_EQ(saturation, 64);
  EXPECT_EQ(strength, 20);
  EXPECT_EQ(command->GetLevel(nullptr), E_INVALIDARG);
  int32_t range[9] = {};
  EXPECT_EQ(command->GetLevelRange(&range[0], &range[1], &range[2]), S_OK);
  EXPECT_EQ(std::vector<int32_t>(range, range + 3), (std::vector<int32_t>{0, 100, 10}));
  // Any null pointer among the three outputs refuses the whole call.
  EXPECT_EQ(command->GetStrengthRange(&range[0], &range[1], nullptr), E_INVALIDARG);
  EXPECT_EQ(command->GetNoiseSuppressionRange(&range[0], &range[1], &range[2], &range[3], &range[4], &range[5],
                                              &range[6], &range[7], &range[8]),
            S_OK);
  // Three triples of minimum, maximum and step: slope1 up to 16383, slope2 up to 8191 and
  // binWeights up to 1023, each with step 1.
  EXPECT_EQ(std::vector<int32_t>(range, range + 9), (std::vector<int32_t>{0, 16383, 1, 0, 8191, 1, 0, 1023, 1}));
  PAVVICK::HalationNoiseSuppression values{};
  EXPECT_EQ(command->GetNoiseSuppression(&values), S_OK);
  EXPECT_EQ(values.slope1[0], 25);
  EXPECT_EQ(values.slope2[7], 2811);
  EXPECT_EQ(values.binWeights[3], 57);

  // A value out of range marks its index in all three fields.
  for (int j = 0; j < 8; ++j) {
    values.slope1[j] = 10;
    values.slope2[j] = 100;
    values.binWeights[j] = 100;
  }
  // One over slope2's maximum of 8191, at index 5 only.
  values.slope2[5] = 8192;
  int32_t badStrength = 300;
  int32_t goodSaturation = 10;
  int32_t level70 = 70;
  // SetParam still returns S_OK with bad values; they show up only as -1 in the getters and later
  // in Execute.
  ASSERT_EQ(command->SetParam(input, output, &level70, &goodSaturation, &badStrength, &values), S_OK);
  PAVVICK::HalationNoiseSuppression read{};
  EXPECT_EQ(command->GetNoiseSuppression(&read), S_OK);
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(read.slope1[j], j == 5 ? -1 : 10);
    EXPECT_EQ(read.slope2[j], j == 5 ? -1 : 100);
    EXPECT_EQ(read.binWeights[j], j == 5 ? -1 : 100);
  }
  EXPECT_EQ(command->GetStrength(&strength), S_OK);
  // The out-of-range strength of 300 reads back as -1, while the valid saturation and level are
  // kept.
  EXPECT_EQ(strength, -1);
  EXPECT_EQ(command->GetSaturation(&saturation), S_OK);
  EXPECT_EQ(saturation, 10);
  EXPECT_EQ(command->GetLevel(&level), S_OK);
  EXPECT_EQ(level, 70);

  // Level 45 stays -1 and fails validation on the curve.
  zq::test::SinkCollector log;
  int32_t level45 = 45;
  ASSERT_EQ(command->SetParam(input, output, &level45, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(command->GetLevel(&level), S_OK);
  EXPECT_EQ(level, -1);
  EXPECT_EQ(command->Execute(), E_INVALIDARG);
  // The curve built from level -1 fails validation at its first input knot, and the run is
  // refused.
  EXPECT_TRUE(HasLine(log, "AsymmetryIn parameter invalid: AsymmetryIn[0] = -1"));
  IQelImage* out = reinterpret_cast<IQelImage*>(1);
  // A refused run leaves no output to fetch.
  EXPECT_EQ(command->GetOutput(&out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  command->Release();
  output->Release();
  input->Release();
}

TEST_F(PavvickModule, CustomWritesTheCallersOutput) {
  struct Case {
    QelSignalType signal;
    uint32_t bits;
    uint32_t outputContainer;
  };
  for (const Case& c : {Case{QEL_SIGNAL_BGR, 8, 8}, Case{QEL_SIGNAL_YCBCR, 8, 16}, Case{QEL_SIGNAL_BGR, 12, 16}}) {
    auto* command = NewCommand<ICustomHalationRejectionCmd>(PAVVICK::IID_ICustomHalationRejectionCmd);
    Sink<ICustomHalationRejectionCmd> sink;
    command->SetEventSink(&sink);
    IQelImage* input = MakeImage(c.signal, 140, 100, c.bits, true);
    // A wrong output first: refused before anything is written.
    IQelImage* wrong = nullptr;
    // One column narrower than the input.
    ASSERT_EQ(QelCreateImage(&wrong, c.signal, 139, 100, c.outputContainer, 3, c.bits), S_OK);
    ASSERT_EQ(command->SetParam(input, wrong, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(command->Execute(), E_INVALIDARG);
    // A size mismatch is refused before any progress event is sent.
    EXPECT_TRUE(sink.progress.empty());

    IQelImage* output = nullptr;
    ASSERT_EQ(QelCreateImage(&output, c.signal, 140, 100, c.outputContainer, 3, c.bits), S_OK);
    ASSERT_EQ(command->SetParam(input, output, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(command->Execute(), S_OK);
    EXPECT_EQ(sink.completions, 1);
    // Only the last progress pair is checked, which must be 3 of 3.
    EXPECT_EQ(sink.progress.back(), std::make_pair(3u, 3u));
    IQelImage* handed = nullptr;
    ASSERT_EQ(command->GetOutput(&handed), S_OK);
    // The custom command hands back the caller's own image, not a new one.
    EXPECT_EQ(handed, output);
    EXPECT_EQ(handed->Release(), 1u);  // GetOutput added a reference
    // Something changed, and nothing beyond the depth.
    bool changed = false;
    for (size_t i = 0; i < size_t{140} * 100 * 3; ++i) {
      const uint32_t in = input->GetBitPerCh() == 8 ? static_cast<const uint8_t*>(input->GetBuffer())[i]
                                                    : static_cast<const uint16_t*>(input->GetBuffer())[i];
      const uint32_t result = c.outputContainer == 8 ? static_cast<const uint8_t*>(output->GetBuffer())[i]
                                                     : static_cast<const uint16_t*>(output->GetBuffer())[i];
      if (c.signal == QEL_SIGNAL_BGR) {
        ASSERT_LT(result, 1u << c.bits);
      }
      // True if any sample differs, in any channel.
      changed = changed || result != in;
    }
    EXPECT_TRUE(changed);
    command->Release();
    // Zero after the command's release, so the command keeps no reference to the output once
    // released.
    EXPECT_EQ(output->Release(), 0u);
    wrong->Release();
    input->Release();
  }
}

}  // namespace

namespace {

TEST_F(PavvickModule, SameOutputForAnyThreadCount) {
  // Y, Cb, Cr input: the colour conversions around the strips run in parallel too.
  IQelImage* input = MakeImage(QEL_SIGNAL_YCBCR, 133, 97, 12, true);
  std::vector<uint16_t> first;
  // The thread count in force is saved and restored at the end, so later tests run with it.
  const int threads = omp_get_max_threads();
  for (int count : {1, 2, 8}) {
    // Each count gets a new command and output; every result must match the one from a single
    // thread bit for bit.
    omp_set_num_threads(count);
    auto* command = NewCommand<ICustomHalationRejectionCmd>(PAVVICK::IID_ICustomHalationRejectionCmd);
    IQelImage* output = nullptr;
    ASSERT_EQ(QelCreateImage(&output, QEL_SIGNAL_YCBCR, 133, 97, 16, 3, 12), S_OK);
    // Level 70 is a valid step, so the run uses a curve row other than the default.
    int32_t level = 70;
    ASSERT_EQ(command->SetParam(input, output, &level, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(command->Execute(), S_OK);
    const auto* samples = static_cast<const uint16_t*>(output->GetBuffer());
    std::vector<uint16_t> result(samples, samples + size_t{133} * 97 * 3);
    if (first.empty()) {
      first = result;
    } else {
      EXPECT_EQ(result, first) << count;
    }
    command->Release();
    output->Release();
  }
  omp_set_num_threads(threads);
  input->Release();
}

}  // namespace
