// The developer interface and the behaviour every Bayer run shares: input, start checks, the
// region copy and its phase, progress and cancel, bad input, failing parameter getters, the
// output image by mode and its parameter object, the profiling line.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <string>

#include "DevelopFixture.h"
#include "SinkCollector.h"
#include "raw/ImageParamV02.h"

namespace keddrin::test {
namespace {

// Code that FailingParam's selected getter returns. It differs from S_OK, E_FAIL, E_INVALIDARG and
// E_ABORT, so a Develop result equal to it shows the getter's own code was passed through
// unchanged.
constexpr HRESULT kGetterFailure = static_cast<HRESULT>(0x8004C0DE);

// Sink that records every (step, total) pair in arrival order. It returns 0 only when step equals
// cancelAt_, which the developer treats as a cancel, and returns 1 otherwise. Since the runs here
// number steps from 1, the default cancelAt_ of 0 never cancels.
class RecordingSink : public IQelDevelopSink {
 public:
  explicit RecordingSink(uint32_t cancelAt = 0) : cancelAt_(cancelAt) {}
  int OnProgress(uint32_t step, uint32_t total) override {
    steps.push_back({step, total});
    return step == cancelAt_ ? 0 : 1;
  }
  std::vector<std::pair<uint32_t, uint32_t>> steps;

 private:
  uint32_t cancelAt_;
};

class DeveloperTest : public ::testing::Test {
 protected:
  // Fixes the OpenMP team at two threads for every test, so the developer's parallel loops run the
  // same way on any machine.
  void SetUp() override { omp_set_num_threads(2); }

  // A 48 x 40 frame with the development fields, area (6, 6, 36, 28).
  static SyntheticRawSpec Spec() { return SmallSpec(48, 40, {6, 6, 36, 28}); }
  // Writes a synthetic raw block for the spec and wraps it as an input image. ParamOf can read a
  // parameter object back from the result, as later tests do; callers hold the returned image in a
  // Ref.
  static IQelImage* Image(const SyntheticRawSpec& spec) { return ImageOfBlock(WriteSyntheticRaw(spec)); }
};

// Types 0 to 4 each yield a developer whose single reference releases to zero. Type 5 is refused
// with E_INVALIDARG, and the out pointer is cleared; presetting it to a non-null value proves the
// clearing. A null out pointer is also refused.
TEST_F(DeveloperTest, FactoryMakesEveryType) {
  for (uint16_t type : {0, 1, 2, 3, 4}) {
    IQelRawDevelop* developer = nullptr;
    EXPECT_EQ(CreateRawDevelop(type, &developer), S_OK);
    ASSERT_NE(developer, nullptr);
    EXPECT_EQ(developer->Release(), 0u);
  }
  IQelRawDevelop* developer = reinterpret_cast<IQelRawDevelop*>(0x1);
  EXPECT_EQ(CreateRawDevelop(5, &developer), E_INVALIDARG);
  EXPECT_EQ(developer, nullptr);
  EXPECT_EQ(CreateRawDevelop(0, nullptr), E_INVALIDARG);
}

// The order of checks shows in the codes. A null image gives E_INVALIDARG. A BGR image that
// carries a valid parameter object still gives E_INVALIDARG for its signal type. Images with no
// attachment give E_FAIL whether raw or BGR, so the attachment is checked before the signal type.
TEST_F(DeveloperTest, SetInputChecksAttachmentThenSignalType) {
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  EXPECT_EQ(developer->SetInput(nullptr), E_INVALIDARG);
  Ref<IQelImage> raw(Image(Spec()));
  Ref<IQelImage> colour;
  ASSERT_EQ(QelCreateImage(colour.out(), QEL_SIGNAL_BGR, 48, 40, 16, 1, 14), S_OK);
  Ref<Lumbrel::IQelZQImageParam> param(ParamOf(raw.get()));
  colour->SetAttachment(param.get());
  EXPECT_EQ(developer->SetInput(colour.get()), E_INVALIDARG);
  Ref<IQelImage> bare;
  for (uint32_t type : {QEL_SIGNAL_RAW, QEL_SIGNAL_BGR}) {
    ASSERT_EQ(QelCreateImage(bare.out(), type, 48, 40, 16, 1, 14), S_OK);
    EXPECT_EQ(developer->SetInput(bare.get()), E_FAIL);
  }
  EXPECT_EQ(developer->SetInput(raw.get()), S_OK);
}

// Develop before any SetInput is E_INVALIDARG. A 12-bit input passes SetInput but makes Develop
// return E_FAIL, so the 14-bit rule is checked at Develop time. A null output pointer is
// E_INVALIDARG even with a valid input.
TEST_F(DeveloperTest, DevelopNeedsInputAndFourteenBits) {
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  Ref<IQelImage> out;
  EXPECT_EQ(developer->Develop(out.out()), E_INVALIDARG);
  SyntheticRawSpec spec = Spec();
  spec.validBits = 12;
  Ref<IQelImage> twelve(Image(spec));
  ASSERT_EQ(developer->SetInput(twelve.get()), S_OK);
  EXPECT_EQ(developer->Develop(out.out()), E_FAIL);
  EXPECT_EQ(developer->Develop(nullptr), E_INVALIDARG);
}

// The copy carries an 8-pixel margin on each side. Column 100 + 0 - 8 = 92, row 51 + 0 - 8 = 43,
// width 64 + 16 = 80 and height 32 + 16 = 48. FillSamples stores x + 200 * y in each sample, so
// every copied value tells where it came from.
TEST_F(DeveloperTest, RegionCopiesItsWindowWithMarginAndPhase) {
  // Area at (100, 51); a region of 64 x 32 at (0, 0) copies 80 x 48 at column 92, row 43.
  const SyntheticRawSpec spec = SmallSpec(200, 120, {100, 51, 80, 50});
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  FillSamples(block, spec, [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(x + 200 * y); });
  Ref<IQelImage> image(ImageOfBlock(block));
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  ASSERT_EQ(developer->SetROI(0, 0, 64, 32), S_OK);
  DevelopRun run;
  ASSERT_EQ(developer->PrepareRun(run), S_OK);
  ASSERT_EQ(developer->CopyInputROI(run), S_OK);
  EXPECT_EQ(run.width, 80u);
  EXPECT_EQ(run.height, 48u);
  // The phase is the column parity of the copy's origin plus twice its row parity. Column 92 is
  // even and gives 0; row 43 is odd and gives 2, so the phase is 2.
  EXPECT_EQ(run.phase, 2);
  EXPECT_EQ(developer->Phase(), 2);
  // The area inside the copy starts after the margin, at (8, 8), and keeps the region's size.
  EXPECT_EQ(run.area.x, 8u);
  EXPECT_EQ(run.area.y, 8u);
  EXPECT_EQ(run.area.width, 64u);
  EXPECT_EQ(run.area.height, 32u);
  EXPECT_EQ(run.raw[0], 92 + 200 * 43);
  // Index 80 * 47 + 79 is the copy's last sample: row 47, column 79, which is sensor column 171 on
  // row 90.
  EXPECT_EQ(run.raw[80 * 47 + 79], 92 + 79 + 200 * (43 + 47));
  // The phase keeps every colour where the sensor had it: red at even columns and rows.
  EXPECT_EQ(run.ColourAt(0, 0), 2u);  // column 92 even, row 43 odd: green of blue rows
  EXPECT_EQ(run.ColourAt(1, 1), 1u);  // column 93, row 44: green of red rows
  EXPECT_TRUE(run.IsGreen(1, 1));
  EXPECT_FALSE(run.IsGreen(1, 0));  // column 92, row 44: red
  // A zero-sized region clears the region rather than failing.
  EXPECT_EQ(developer->SetROI(0, 0, 0, 0), S_OK);
  EXPECT_FALSE(developer->RegionSet());
}

// Types 0, 1 and 3 each report exactly 13 steps, numbered 1 to 13 with total 13. A cancel at step
// 1 stops after that single report with E_ABORT. A cancel at step 12 shows the sink is consulted
// after every step, not only at the start. The same developer is reused after each abort, so a
// cancelled run must not spoil the next one.
TEST_F(DeveloperTest, ProgressReportsEveryStepAndACancelStopsTheRun) {
  Ref<IQelImage> image(Image(Spec()));
  for (uint16_t type : {0, 1, 3}) {
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(type));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    RecordingSink all;
    developer->SetEventSink(&all);
    Ref<IQelImage> out;
    ASSERT_EQ(developer->Develop(out.out()), S_OK);
    ASSERT_EQ(all.steps.size(), 13u);
    for (uint32_t n = 0; n < 13; ++n) EXPECT_EQ(all.steps[n], std::make_pair(n + 1, 13u));
    RecordingSink cancel(1);
    developer->SetEventSink(&cancel);
    EXPECT_EQ(developer->Develop(out.out()), E_ABORT);
    // The output holder still held the first run's image, yet after an aborted run it must be
    // null.
    EXPECT_EQ(out.get(), nullptr);
    EXPECT_EQ(cancel.steps.size(), 1u);
    RecordingSink late(12);
    developer->SetEventSink(&late);
    EXPECT_EQ(developer->Develop(out.out()), E_ABORT);
    EXPECT_EQ(late.steps.size(), 12u);
  }
}

// Spec() keeps a margin of 6 and succeeds, while each area here sits only 3 from one frame edge: 6
// + 39 = 45 leaves 3 of 48, and 6 + 31 = 37 leaves 3 of 40. Region cases use the 8-pixel copy
// margin. Column 6 + 1 - 8 = -1 and row 6 + 1 - 8 = -1 fall outside. Column 26 + 15 + 8 = 49
// passes 48, and row 8 + 27 + 8 = 43 passes 40.
TEST_F(DeveloperTest, BadInputFails) {
  struct Case {
    const char* what;
    SyntheticRawSpec spec;
    std::array<uint32_t, 4> region;  // all 0: none
  };
  const Case cases[] = {
      {"area at column 3", SmallSpec(48, 40, {3, 6, 36, 28}), {}},
      {"area at row 3", SmallSpec(48, 40, {6, 3, 36, 28}), {}},
      {"area 3 from the right", SmallSpec(48, 40, {6, 6, 39, 28}), {}},
      {"area 3 from the bottom", SmallSpec(48, 40, {6, 6, 36, 31}), {}},
      {"region window left of the frame", SmallSpec(48, 40, {6, 6, 36, 28}), {1, 2, 10, 10}},
      {"region window above the frame", SmallSpec(48, 40, {6, 6, 36, 28}), {2, 1, 10, 10}},
      {"region window past the right", SmallSpec(48, 40, {6, 6, 36, 28}), {20, 2, 15, 10}},
      {"region window past the bottom", SmallSpec(48, 40, {6, 6, 36, 28}), {2, 2, 10, 27}},
  };
  for (const Case& c : cases) {
    Ref<IQelImage> image(Image(c.spec));
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    // SetROI's own result is not asserted; only Develop's E_FAIL is checked.
    if (c.region[2] != 0) developer->SetROI(c.region[0], c.region[1], c.region[2], c.region[3]);
    Ref<IQelImage> out;
    EXPECT_EQ(developer->Develop(out.out()), E_FAIL) << c.what;
  }
  // The parameter object's frame larger than the image, and an input of 8-bit or 2-channel samples.
  Ref<IQelImage> source(Image(Spec()));
  Ref<Lumbrel::IQelZQImageParam> param(ParamOf(source.get()));
  // Each shape is width, height, container bits and channels. The first is one row shorter than
  // the 40 rows the shared parameter object describes.
  const std::array<std::array<uint32_t, 4>, 3> shapes = {{{48, 39, 16, 1}, {48, 40, 8, 1}, {48, 40, 16, 2}}};
  for (const auto& shape : shapes) {
    Ref<IQelImage> image;
    ASSERT_EQ(
        QelCreateImage(image.out(), QEL_SIGNAL_RAW, shape[0], shape[1], shape[2], shape[3], shape[2] == 8 ? 8 : 14),
        S_OK);
    // One parameter object, describing 48 x 40 with 14 valid bits, is attached to every image.
    image->SetAttachment(param.get());
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    Ref<IQelImage> out;
    EXPECT_EQ(developer->Develop(out.out()), E_FAIL) << shape[1] << " " << shape[2] << " " << shape[3];
  }
}

// A real raw-block object one of whose getters fails.
class FailingParam : public lumbrel::CQelZQImageParamV02 {
 public:
  // Name of the one getter to fail. Each override compares its own name to this string, so only
  // that getter returns kGetterFailure; all others forward to the base class.
  std::string failing;
// Defines an override named Name with the signature Params. It returns kGetterFailure when failing
// matches the stringised name, and otherwise calls the base method with Args. The #undef after the
// list keeps the macro local to this class.
#define KEDDRIN_FAILABLE(Name, Params, Args) \
  HRESULT Name Params override { return failing == #Name ? kGetterFailure : CQelZQImageParamV02::Name Args; }
  KEDDRIN_FAILABLE(GetImageWidth, (uint32_t * o), (o))
  KEDDRIN_FAILABLE(GetImageHeight, (uint32_t * o), (o))
  KEDDRIN_FAILABLE(GetValidBitsPerPixel, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetOutputArea, (uint32_t * x, uint32_t* y, uint32_t* w, uint32_t* h), (x, y, w, h))
  KEDDRIN_FAILABLE(GetWBGain, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetOBOffset, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetGGapCorrectValue, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetYCLPF, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetFCSLMT, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetFCSCA, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetFCSCB, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetFCSSA, (int16_t * o), (o))
  KEDDRIN_FAILABLE(GetFCSSB, (int16_t * o), (o))
  KEDDRIN_FAILABLE(GetWBColorMatrix, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetWBKHue, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetWBKSat, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetGammaTable,
                   (IQelArray<unsigned short> * *r, IQelArray<unsigned short>** g, IQelArray<unsigned short>** b),
                   (r, g, b))
  KEDDRIN_FAILABLE(GetToneTable, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetBNP, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetGNP, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetYNP, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetEdgeHGain, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetEdgeVGain, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetEdgeHVGain, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetEdgeDGain, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetHomoLPFCoef, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetGGapDetectLPFCoef, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetGGapLimit, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetNyquistBPF_CoefH, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetNyquistBPF_CoefV, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetNyquist0BPF_CoefH, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetNyquist0BPF_CoefV, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetYEdgeBPFCoef1, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetYEdgeBPFCoef2, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetKnotTable1, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetKnotTable2, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetKnotTable3, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetKnotTable4, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetKnotTable5, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetKnotTable6, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(GetYCKCoring, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetYCKEdge, (uint16_t * o), (o))
  KEDDRIN_FAILABLE(GetYCEdgeTH, (IQelArray<short> * *o), (o))
  KEDDRIN_FAILABLE(GetLumaWeights, (uint16_t * r, uint16_t* g, uint16_t* b), (r, g, b))
  KEDDRIN_FAILABLE(GetYCCSK, (IQelArray<unsigned short> * *o), (o))
  KEDDRIN_FAILABLE(Clone, (IQelImageParam * *o), (o))
#undef KEDDRIN_FAILABLE
};

// Every getter is made to fail in turn, for each developer type listed. Develop must return
// kGetterFailure rather than a code of its own, and must leave no output. The type 1 and 3 cases
// show those types also reach the listed getters.
TEST_F(DeveloperTest, AFailingGetterEndsTheRunWithItsCode) {
  struct Case {
    const char* getter;
    uint16_t type;
  };
  const Case cases[] = {
      {"GetImageWidth", 0},
      {"GetImageHeight", 0},
      {"GetValidBitsPerPixel", 0},
      {"GetOutputArea", 0},
      {"GetWBGain", 3},
      {"GetOBOffset", 3},
      {"GetGGapCorrectValue", 0},
      {"GetYCLPF", 0},
      {"GetFCSLMT", 0},
      {"GetFCSCA", 0},
      {"GetFCSCB", 0},
      {"GetFCSSA", 0},
      {"GetFCSSB", 0},
      {"GetWBColorMatrix", 0},
      {"GetWBKHue", 0},
      {"GetWBKSat", 0},
      {"GetGammaTable", 0},
      {"GetToneTable", 0},
      {"GetBNP", 0},
      {"GetGNP", 0},
      {"GetYNP", 0},
      {"GetEdgeHGain", 0},
      {"GetEdgeHGain", 1},
      {"GetEdgeVGain", 0},
      {"GetEdgeHVGain", 0},
      {"GetEdgeHVGain", 1},
      {"GetEdgeDGain", 0},
      {"GetHomoLPFCoef", 0},
      {"GetGGapDetectLPFCoef", 0},
      {"GetGGapLimit", 0},
      {"GetNyquistBPF_CoefH", 0},
      {"GetNyquistBPF_CoefV", 0},
      {"GetNyquist0BPF_CoefH", 0},
      {"GetNyquist0BPF_CoefH", 1},
      {"GetNyquist0BPF_CoefV", 0},
      {"GetYEdgeBPFCoef1", 0},
      {"GetYEdgeBPFCoef2", 0},
      {"GetKnotTable1", 0},
      {"GetKnotTable2", 0},
      {"GetKnotTable3", 0},
      {"GetKnotTable4", 0},
      {"GetKnotTable5", 0},
      {"GetKnotTable6", 0},
      {"GetKnotTable6", 1},
      {"GetYCKCoring", 0},
      {"GetYCKEdge", 0},
      {"GetYCEdgeTH", 0},
      {"GetLumaWeights", 0},
      {"GetYCCSK", 0},
      {"Clone", 0},
  };
  const SyntheticRawSpec spec = Spec();
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  for (const Case& c : cases) {
    auto* param = new FailingParam();
    // Initialize parses the block before failing is set, so setup itself never hits the failing
    // getter.
    ASSERT_EQ(param->Initialize(block.data(), block.size()), S_OK);
    param->failing = c.getter;
    Ref<IQelImage> image;
    ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, spec.width, spec.height, 16, 1, 14), S_OK);
    // The image's samples start kHeaderBytes into the block, just past the header the parameter
    // object was parsed from.
    ASSERT_EQ(image->SetData(block.data() + Lumbrel::rawblock::kHeaderBytes, 0, 0), S_OK);
    image->SetAttachment(param);
    // Releases the reference from new; the object must then live on through the image's attachment
    // until Develop has run.
    param->Release();
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(c.type));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    Ref<IQelImage> out;
    EXPECT_EQ(developer->Develop(out.out()), kGetterFailure) << c.getter << " type " << c.type;
    EXPECT_EQ(out.get(), nullptr);
  }
}

// Repeats the check for stacked-plane input with types 2 and 4, made directly by the factory.
// SetFlag takes each case's flag; only the GetLumaWeights case sets 1.
TEST_F(DeveloperTest, AFailingGetterEndsAThreePlaneRunWithItsCode) {
  struct Case {
    const char* getter;
    uint16_t type;
    uint16_t flag;
  };
  const Case cases[] = {
      {"GetValidBitsPerPixel", 2, 0},
      {"GetOutputArea", 2, 0},
      {"GetOBOffset", 4, 0},
      {"GetWBGain", 4, 0},
      {"GetWBColorMatrix", 2, 0},
      {"GetWBKHue", 2, 0},
      {"GetWBKSat", 2, 0},
      {"GetGammaTable", 2, 0},
      {"GetLumaWeights", 2, 1},
      {"GetToneTable", 2, 0},
      {"GetNyquist0BPF_CoefH", 2, 0},
      {"GetYCKCoring", 2, 0},
      {"GetYCKEdge", 2, 0},
      {"GetYCEdgeTH", 2, 0},
      {"GetYCCSK", 2, 0},
      {"Clone", 2, 0},
  };
  SyntheticRawSpec spec = SmallSpec(40, 90, {8, 8, 24, 14});
  spec.stackedPlanes = true;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  for (const Case& c : cases) {
    auto* param = new FailingParam();
    ASSERT_EQ(param->Initialize(block.data(), block.size()), S_OK);
    param->failing = c.getter;
    Ref<IQelImage> image;
    ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, spec.width, spec.height, 16, 1, 14), S_OK);
    ASSERT_EQ(image->SetData(block.data() + Lumbrel::rawblock::kHeaderBytes, 0, 0), S_OK);
    image->SetAttachment(param);
    param->Release();
    IQelRawDevelop* developer = nullptr;
    ASSERT_EQ(CreateRawDevelop(c.type, &developer), S_OK);
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    developer->SetFlag(c.flag);
    Ref<IQelImage> out;
    EXPECT_EQ(developer->Develop(out.out()), kGetterFailure) << c.getter << " type " << c.type;
    EXPECT_EQ(out.get(), nullptr);
    developer->Release();
  }
}

// Mode picks the signal type, order and channel count; 2 and 4 add a fourth channel. Requested
// bits become the effective depth, in 8-bit containers for 8 bits and 16-bit ones otherwise. The
// output takes the area's 36 x 28, not the frame's 48 x 40. The attached parameter object must be
// a different object from the input's.
TEST_F(DeveloperTest, OutputShapeByModeAndBitsWithAClonedParameterObject) {
  struct Case {
    uint16_t mode, bits;
    uint32_t signal, channels, container;
  };
  const Case cases[] = {{1, 14, QEL_SIGNAL_BGR, 3, 16},   {2, 8, QEL_SIGNAL_BGR, 4, 8},
                        {3, 10, QEL_SIGNAL_RGB, 3, 16},   {4, 16, QEL_SIGNAL_RGB, 4, 16},
                        {5, 12, QEL_SIGNAL_YCBCR, 3, 16}, {5, 8, QEL_SIGNAL_YCBCR, 3, 8}};
  Ref<IQelImage> image(Image(Spec()));
  Ref<Lumbrel::IQelZQImageParam> param(ParamOf(image.get()));
  for (const Case& c : cases) {
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    developer->SetMode(c.mode);
    developer->SetBits(c.bits);
    Ref<IQelImage> out;
    ASSERT_EQ(developer->Develop(out.out()), S_OK);
    EXPECT_EQ(out->GetSignalType(), c.signal);
    EXPECT_EQ(out->GetChPerPel(), c.channels);
    EXPECT_EQ(out->GetBitPerCh(), c.container);
    EXPECT_EQ(out->GetEffectiveBitPerCh(), c.bits);
    EXPECT_EQ(out->GetWidth(), 36u);
    EXPECT_EQ(out->GetHeight(), 28u);
    Ref<Lumbrel::IQelZQImageParam> attached(ParamOf(out.get()));
    ASSERT_TRUE(attached);
    EXPECT_NE(attached.get(), param.get());
    if (c.channels == 4) {
      for (uint32_t n = 0; n < 36 * 28; ++n) {
        // Sample 4n + 3 is pixel n's fourth channel, read at the container's width; it must always
        // be 0.
        const uint32_t last = c.container == 8 ? static_cast<uint8_t*>(out->GetBuffer())[4 * n + 3]
                                               : static_cast<uint16_t*>(out->GetBuffer())[4 * n + 3];
        ASSERT_EQ(last, 0u);
      }
    }
  }
  // Modes and depths the commands never pass are refused.
  for (const auto& [mode, bits] : {std::pair<uint16_t, uint16_t>{0, 14}, {6, 14}, {1, 9}, {1, 0}}) {
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    developer->SetMode(mode);
    developer->SetBits(bits);
    Ref<IQelImage> out;
    EXPECT_EQ(developer->Develop(out.out()), E_INVALIDARG) << mode << " " << bits;
  }
}

TEST_F(DeveloperTest, DevelopLogsItsProfileLine) {
  Ref<IQelImage> image(Image(Spec()));
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  // Created before the runs so it collects the log lines they write.
  zq::test::SinkCollector sink;
  Ref<IQelImage> out;
  ASSERT_EQ(developer->Develop(out.out()), S_OK);
  EXPECT_EQ(developer->Develop(nullptr), E_INVALIDARG);
  int profileLines = 0;
  for (const std::string& line : sink.Lines()) {
    // rfind at position 0 is a prefix test. Two lines are expected: one from the successful run
    // and one from the call refused for a null output.
    if (line.rfind("Profile[1]: Time=", 0) == 0 && line.find("[ms], Count=") != std::string::npos) ++profileLines;
  }
  EXPECT_EQ(profileLines, 2);
}

}  // namespace
}  // namespace keddrin::test
