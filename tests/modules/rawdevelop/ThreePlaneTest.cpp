// The three-plane developers (types 2 and 4): the whole pipeline against a scalar transcription on
// small random stacks, the same bytes at any thread count, regions, the start checks and bad
// input, single steps on chosen planes, progress and cancel, the profiling lines, and the result
// conversion of the three-plane commands.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "ColourKernels.h"
#include "DevelopFixture.h"
#include "SinkCollector.h"
#include "ThreePlaneDevelop.h"
#include "ThreePlaneReference.h"
#include "ThreePlaneResult.h"

namespace keddrin::test {
namespace {

// A stacked block: planes of width x planeHeight, output area in each plane.
SyntheticRawSpec StackSpec(uint16_t width, uint16_t planeHeight, std::array<uint16_t, 4> area) {
  // The three planes are stacked vertically, so the image is 3 * planeHeight rows tall (40 x 30
  // planes give a 40 x 90 image). The area is given in plane coordinates.
  SyntheticRawSpec spec = SmallSpec(width, static_cast<uint16_t>(3 * planeHeight), area);
  spec.stackedPlanes = true;
  return spec;
}

// The scene, stacked: 72 x 3 x 60, area (9, 10, 52, 40).
SyntheticRawSpec SceneStack(bool eightAxis) {
  // 72 x 60 planes give a 72 x 180 image. The area leaves 9 to 11 samples on the left and right
  // and 10 on the top and bottom.
  SyntheticRawSpec spec = StackSpec(72, 60, {9, 10, 52, 40});
  spec.developmentScene = true;
  spec.eightAxis = eightAxis;
  return spec;
}

// The static_cast is valid only for the three-plane types; every caller passes kDeveloper3CCD or
// kDeveloperWhiteBalance3CCD.
CQel3CCDRawDevelop* NewThreePlane(uint16_t type) {
  IQelRawDevelop* developer = nullptr;
  EXPECT_EQ(CreateRawDevelop(type, &developer), S_OK);
  return static_cast<CQel3CCDRawDevelop*>(developer);
}

std::vector<uint16_t> Words(IQelImage* image) {
  const auto* data = static_cast<const uint16_t*>(image->GetBuffer());
  // The product is widened to 64 bits before multiplying. The buffer is assumed to hold 16-bit
  // channels.
  return std::vector<uint16_t>(data, data + uint64_t{image->GetWidth()} * image->GetHeight() * image->GetChPerPel());
}

// Fills count entries uniformly in 0..top. top = 65535 gives entries above the 14-bit range.
IQelArray<unsigned short>* RandomTable(std::mt19937& rng, uint32_t count, uint32_t top) {
  IQelArray<unsigned short>* table = nullptr;
  EXPECT_EQ(QelCreateArray(IID_IQelArrayUShort, reinterpret_cast<void**>(&table)), S_OK);
  EXPECT_EQ(table->Allocate(count), S_OK);
  for (uint32_t n = 0; n < count; ++n) table->GetPointer()[n] = static_cast<unsigned short>(rng() % (top + 1));
  return table;
}

// hr starts at E_FAIL, and the other fields stay empty unless Develop succeeds.
struct Developed {
  HRESULT hr = E_FAIL;
  std::vector<uint16_t> words;
  uint32_t signalType = 0, width = 0, height = 0;
};

// Uses a new developer each call, so no state carries over between calls. A region is applied only
// when its width (region[2]) is nonzero. On failure, the out image must stay null.
Developed Develop(IQelImage* input, uint16_t type, uint16_t mode, uint16_t flag = 0,
                  const std::array<uint32_t, 4>& region = {}) {
  Ref<CQel3CCDRawDevelop> developer(NewThreePlane(type));
  Developed d;
  d.hr = developer->SetInput(input);
  if (FAILED(d.hr)) return d;
  developer->SetMode(mode);
  developer->SetFlag(flag);
  if (region[2] != 0) developer->SetROI(region[0], region[1], region[2], region[3]);
  Ref<IQelImage> out;
  d.hr = developer->Develop(out.out());
  if (SUCCEEDED(d.hr)) {
    d.words = Words(out.get());
    d.signalType = out->GetSignalType();
    d.width = out->GetWidth();
    d.height = out->GetHeight();
    EXPECT_EQ(out->GetChPerPel(), 3u);
    EXPECT_EQ(out->GetBitPerCh(), 16u);
    EXPECT_EQ(out->GetEffectiveBitPerCh(), 14u);
  } else {
    EXPECT_FALSE(out);
  }
  return d;
}

// Runs 24 trials. Odd trials use the white-balance type. Every third trial uses the full
// 8-sample-margin area with a region inside it. trial % 4 == 3 fills samples up to 65535 to reach
// the 16-bit wrap and the last-entry cap. From trial 4 on, the development fields and the gamma
// and tone tables are random, and on odd trials the red gamma reaches 65535.
TEST(ThreePlaneTest, WholeRunsMatchTheTranscriptionOnRandomStacks) {
  omp_set_num_threads(2);
  std::mt19937 rng(3744);
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE(trial);
    const uint16_t type = trial % 2 ? kDeveloperWhiteBalance3CCD : kDeveloper3CCD;
    const bool region = trial % 3 == 2;
    const uint16_t width = static_cast<uint16_t>(20 + rng() % 20);
    const uint16_t planeHeight = static_cast<uint16_t>(20 + rng() % 16);
    std::array<uint16_t, 4> area;
    area[0] = static_cast<uint16_t>(8 + rng() % 3);
    area[1] = static_cast<uint16_t>(8 + rng() % 3);
    // Keeps at least 8 samples right of the area. At the smallest case, width 20 and x 10, the
    // modulus is 20 - 10 - 8 = 2, so w is 1 or 2 and the area ends by column 12 = 20 - 8.
    area[2] = static_cast<uint16_t>(1 + rng() % (width - area[0] - 8));
    area[3] = static_cast<uint16_t>(1 + rng() % (planeHeight - area[1] - 8));
    // Region trials use the widest area the start checks allow: 8 on every side.
    if (region) area = {8, 8, static_cast<uint16_t>(width - 16), static_cast<uint16_t>(planeHeight - 16)};
    const SyntheticRawSpec spec = StackSpec(width, planeHeight, area);
    std::vector<uint8_t> block = WriteSyntheticRaw(spec);
    const uint32_t top = trial % 4 == 3 ? 65535 : 16383;
    FillSamples(block, spec, [&](uint32_t, uint32_t) { return static_cast<uint16_t>(rng() % (top + 1)); });
    if (trial >= 4) RandomDevelopmentFields(block, rng);
    Ref<IQelImage> image(ImageOfBlock(block));
    ASSERT_TRUE(image);
    Ref<Lumbrel::IQelZQImageParam> param(ParamOf(image.get()));
    if (trial >= 4) {
      Ref<IQelArray<unsigned short>> r(RandomTable(rng, 16384, trial % 2 ? 65535 : 16383));
      Ref<IQelArray<unsigned short>> g(RandomTable(rng, 16384, 16383)), b(RandomTable(rng, 16384, 16383));
      ASSERT_EQ(param->SetGammaTable(r.get(), g.get(), b.get()), S_OK);
      Ref<IQelArray<unsigned short>> tone(RandomTable(rng, 16384, 65535));
      ASSERT_EQ(param->SetToneTable(tone.get()), S_OK);
    }
    reference::ThreePlaneCase c;
    c.W = width;
    c.H = planeHeight;
    c.mode = static_cast<int>(std::array{1, 3, 5}[rng() % 3]);
    c.flag = static_cast<int>(rng() % 2);
    c.whiteBalance = type == kDeveloperWhiteBalance3CCD;
    std::array<uint32_t, 4> roi{};
    c.x = area[0];
    c.y = area[1];
    c.w = area[2];
    c.h = area[3];
    if (region) {
      // The region starts 0 to 2 samples into the area and is 0 or 1 sample short of its far edge.
      // The reference sees it only as a shifted, smaller output area.
      roi = {static_cast<uint32_t>(rng() % 3), static_cast<uint32_t>(rng() % 3), 0, 0};
      roi[2] = static_cast<uint32_t>(area[2] - roi[0] - rng() % 2);
      roi[3] = static_cast<uint32_t>(area[3] - roi[1] - rng() % 2);
      c.x += roi[0];
      c.y += roi[1];
      c.w = roi[2];
      c.h = roi[3];
    }
    // Takes the raw words right after the block header, i.e. the same W x 3H stack the developer
    // reads.
    const auto* words = reinterpret_cast<const uint16_t*>(block.data() + Lumbrel::rawblock::kHeaderBytes);
    c.samples.assign(words, words + uint64_t{width} * 3 * planeHeight);
    const Developed d = Develop(image.get(), type, static_cast<uint16_t>(c.mode), static_cast<uint16_t>(c.flag), roi);
    ASSERT_EQ(d.hr, S_OK);
    ASSERT_EQ(d.width, c.w);
    ASSERT_EQ(d.height, c.h);
    // Computed after Develop from the same parameter object, so it reads the random tables set
    // above.
    const std::vector<uint16_t> expected = reference::DevelopThreePlanes(c, param.get());
    ASSERT_EQ(d.words.size(), expected.size());
    // Counts every mismatch but reports only the first, to keep the log short.
    size_t wrong = 0;
    for (size_t n = 0; n < expected.size(); ++n) {
      if (d.words[n] != expected[n] && wrong++ == 0) {
        ADD_FAILURE() << "first difference at sample " << n << ": " << d.words[n] << " against " << expected[n];
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// For each type and mode, a one-thread run is the baseline, and runs at 2, 3 and 8 threads must
// give identical words. Eight-axis scenes are checked only this way, not against the reference.
TEST(ThreePlaneTest, SameBytesAtAnyThreadCountAndRegionsCutTheWholeRun) {
  for (bool eightAxis : {false, true}) {
    Ref<IQelImage> image(ImageOfBlock(WriteSyntheticRaw(SceneStack(eightAxis))));
    for (uint16_t type : {kDeveloper3CCD, kDeveloperWhiteBalance3CCD}) {
      for (uint16_t mode : {1, 3, 5}) {
        SCOPED_TRACE(std::to_string(type) + " mode " + std::to_string(mode) + (eightAxis ? " eight-axis" : ""));
        omp_set_num_threads(1);
        const Developed whole = Develop(image.get(), type, mode);
        ASSERT_EQ(whole.hr, S_OK);
        // Mode 1 gives BGR, mode 3 RGB and mode 5 YCbCr.
        EXPECT_EQ(whole.signalType, mode == 1 ? QEL_SIGNAL_BGR : (mode == 3 ? QEL_SIGNAL_RGB : QEL_SIGNAL_YCBCR));
        for (int threads : {2, 3, 8}) {
          omp_set_num_threads(threads);
          EXPECT_EQ(Develop(image.get(), type, mode).words, whole.words) << threads << " threads";
        }
        // A region is the same rectangle of the whole run (area 52 x 40).
        omp_set_num_threads(2);
        const std::array<uint32_t, 4> region = {3, 7, 41, 19};
        const Developed part = Develop(image.get(), type, mode, 0, region);
        ASSERT_EQ(part.hr, S_OK);
        for (uint32_t y = 0; y < region[3]; ++y) {
          for (uint32_t i = 0; i < region[2] * 3; ++i) {
            // Region row y, word i maps to whole row y + 7, starting at column 3 of the 52-wide
            // area, three words per sample.
            ASSERT_EQ(part.words[(y * region[2]) * 3 + i], whole.words[((y + region[1]) * 52 + region[0]) * 3 + i])
                << y << " " << i;
          }
        }
      }
    }
  }
}

// With the flag set, modes 1 and 3 must give three equal words per sample, and mode 5 zero chroma.
// someLight rules out an all-zero output passing trivially.
TEST(ThreePlaneTest, GreyWithTheFlagAndChromaOnlyInModeFive) {
  omp_set_num_threads(2);
  Ref<IQelImage> image(ImageOfBlock(WriteSyntheticRaw(SceneStack(false))));
  for (uint16_t mode : {1, 3, 5}) {
    const Developed d = Develop(image.get(), kDeveloper3CCD, mode, 1);
    ASSERT_EQ(d.hr, S_OK);
    bool someLight = false;
    for (size_t n = 0; n < d.words.size(); n += 3) {
      if (mode == 5) {
        ASSERT_EQ(d.words[n + 1], 0);
        ASSERT_EQ(d.words[n + 2], 0);
      } else {
        ASSERT_EQ(d.words[n], d.words[n + 1]);
        ASSERT_EQ(d.words[n], d.words[n + 2]);
      }
      someLight = someLight || d.words[n] > 0;
    }
    EXPECT_TRUE(someLight);
  }
}

TEST(ThreePlaneTest, StartChecksAndBadInput) {
  omp_set_num_threads(2);
  struct Case {
    const char* what;
    uint16_t width, planeHeight;
    std::array<uint16_t, 4> area;
    std::array<uint32_t, 4> region;
    uint8_t validBits;
    HRESULT expected;
  };
  // The area must start at x and y of at least 8 (4 and 7 are rejected) and end at least 8 before
  // the right and bottom edges. 8 + 24 = 32 = 40 - 8 fits, and 25 does not. Regions must fit in
  // the 24 x 14 area: {1, 0, 24, 14} runs one column past it, and {0, 2, 4, 13} reaches row 15.
  const Case cases[] = {
      {"fits exactly", 40, 30, {8, 8, 24, 14}, {}, 14, S_OK},
      {"area at x = 4", 40, 30, {4, 8, 24, 14}, {}, 14, E_INVALIDARG},
      {"area at y = 7", 40, 30, {8, 7, 24, 14}, {}, 14, E_INVALIDARG},
      {"window past the right edge", 40, 30, {8, 8, 25, 14}, {}, 14, E_INVALIDARG},
      {"window past the bottom edge", 40, 30, {8, 8, 24, 15}, {}, 14, E_INVALIDARG},
      {"region past the right edge", 40, 30, {8, 8, 24, 14}, {1, 0, 24, 14}, 14, E_INVALIDARG},
      {"region past the bottom edge", 40, 30, {8, 8, 24, 14}, {0, 2, 4, 13}, 14, E_INVALIDARG},
      {"region inside", 40, 30, {8, 8, 24, 14}, {2, 2, 22, 12}, 14, S_OK},
      {"12 valid bits", 40, 30, {8, 8, 24, 14}, {}, 12, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyntheticRawSpec spec = StackSpec(c.width, c.planeHeight, c.area);
    spec.validBits = c.validBits;
    Ref<IQelImage> image(ImageOfBlock(WriteSyntheticRaw(spec)));
    ASSERT_TRUE(image);
    EXPECT_EQ(Develop(image.get(), kDeveloper3CCD, 3, 0, c.region).hr, c.expected);
  }
  // Images the stack cannot be: a height not a multiple of 3, 8-bit samples, two channels.
  Ref<IQelImage> good(ImageOfBlock(WriteSyntheticRaw(StackSpec(40, 30, {8, 8, 24, 14}))));
  Ref<Lumbrel::IQelZQImageParam> param(ParamOf(good.get()));
  struct Shape {
    uint32_t height, bits, channels;
  };
  // Each shape gets the good parameter object, so only the shape itself can cause the rejection:
  // 91 rows are not a multiple of 3, the samples are 8-bit, or there are two channels.
  for (const Shape& s : {Shape{91, 16, 1}, Shape{90, 8, 1}, Shape{90, 16, 2}}) {
    Ref<IQelImage> odd;
    ASSERT_EQ(QelCreateImage(odd.out(), QEL_SIGNAL_RAW, 40, s.height, s.bits, s.channels, s.bits == 8 ? 8 : 14), S_OK);
    odd->SetAttachment(param.get());
    EXPECT_EQ(Develop(odd.get(), kDeveloper3CCD, 3).hr, E_INVALIDARG) << s.height << " " << s.bits << " " << s.channels;
  }
  // SetInput: type 2 with an object, no attachment; Develop before SetInput and with a null out.
  Ref<IQelImage> colour;
  // A BGR image is rejected as E_INVALIDARG. A raw image with no attachment gives E_FAIL. After
  // these failed inputs, Develop still reports E_INVALIDARG.
  ASSERT_EQ(QelCreateImage(colour.out(), QEL_SIGNAL_BGR, 40, 90, 16, 1, 14), S_OK);
  colour->SetAttachment(param.get());
  Ref<CQel3CCDRawDevelop> developer(NewThreePlane(kDeveloper3CCD));
  EXPECT_EQ(developer->SetInput(colour.get()), E_INVALIDARG);
  Ref<IQelImage> bare;
  ASSERT_EQ(QelCreateImage(bare.out(), QEL_SIGNAL_RAW, 40, 90, 16, 1, 14), S_OK);
  EXPECT_EQ(developer->SetInput(bare.get()), E_FAIL);
  EXPECT_EQ(developer->SetInput(nullptr), E_INVALIDARG);
  Ref<IQelImage> out;
  EXPECT_EQ(developer->Develop(out.out()), E_INVALIDARG);
  ASSERT_EQ(developer->SetInput(good.get()), S_OK);
  EXPECT_EQ(developer->Develop(nullptr), E_INVALIDARG);
  // Modes the output step does not make.
  for (uint16_t mode : {0, 2, 4, 6}) {
    developer->SetMode(mode);
    EXPECT_EQ(developer->Develop(out.out()), E_INVALIDARG) << mode;
  }
  EXPECT_EQ(developer->GetOutputSignalType(0), QEL_SIGNAL_RAW);
  EXPECT_EQ(developer->GetOutputSignalType(2), QEL_SIGNAL_BGR);
  EXPECT_EQ(developer->GetOutputSignalType(4), QEL_SIGNAL_RGB);
  EXPECT_EQ(developer->GetOutputSignalType(6), QEL_SIGNAL_MONO);
}

// A run prepared on the 40 x 30 stack with planes of the output area made for single steps.
class ThreePlaneStepTest : public ::testing::Test {
 protected:
  // Prepares run_ on the 40 x 30 stack with the 24 x 14 area. Each test then fills only the planes
  // its step reads.
  void SetUp() override {
    omp_set_num_threads(2);
    image_.reset(ImageOfBlock(WriteSyntheticRaw(StackSpec(40, 30, {8, 8, 24, 14}))));
    developer_.reset(NewThreePlane(kDeveloper3CCD));
    ASSERT_EQ(developer_->SetInput(image_.get()), S_OK);
    ASSERT_EQ(developer_->PrepareRun(run_), S_OK);
  }
  template <typename T>
  void Fill(Plane<T>& plane, T value) {
    // Sizes the plane to run_.Samples() before filling.
    ASSERT_EQ(plane.Create(run_.Samples()), S_OK);
    std::fill(plane.data(), plane.data() + plane.size(), value);
  }
  Ref<IQelImage> image_;
  Ref<CQel3CCDRawDevelop> developer_;
  ThreePlaneRun run_;
};

// Through the reference arithmetic, merged(64, 64) * 2 = 128 and (128 * v + 64) >> 7 = v. Zero
// KHue and KSat then give 128 * v back unchanged in the sector step, so each plane equals the one
// table applied to the same value.
TEST_F(ThreePlaneStepTest, EqualPlanesThroughTheIdentityMatrixStayGrey) {
  // The writer's matrix is the identity (M0 = 128, M5 = M6 = 64, M11 = 128), KHue and KSat 0.
  std::mt19937 rng(5);
  Ref<Lumbrel::IQelZQImageParam> param(ParamOf(image_.get()));
  Ref<IQelArray<unsigned short>> table(RandomTable(rng, 16384, 16383));
  ASSERT_EQ(param->SetGammaTable(table.get(), table.get(), table.get()), S_OK);
  std::vector<short> grey(run_.Samples());
  for (auto& v : grey) v = static_cast<short>(rng() % 16384);
  for (Plane<short>* plane : {&run_.red, &run_.green, &run_.blue}) {
    ASSERT_EQ(plane->Create(run_.Samples()), S_OK);
    std::copy(grey.begin(), grey.end(), plane->data());
  }
  ASSERT_EQ(developer_->ColorMatrixGamma(run_), S_OK);
  for (uint64_t n = 0; n < run_.Samples(); ++n) {
    ASSERT_EQ(run_.red[n], static_cast<short>(table->GetPointer()[grey[n]])) << n;
    ASSERT_EQ(run_.green[n], run_.red[n]);
    ASSERT_EQ(run_.blue[n], run_.red[n]);
  }
}

// Luma 16383 * 16 = 262128 with no edge gives (262128 + 8) >> 4 = 16383. The luma plane is left
// holding its value shifted right by 8.
TEST_F(ThreePlaneStepTest, FullLuminanceWithoutEdgeOrChromaGivesFullOutput) {
  Fill<int32_t>(run_.luma, 16383 * 16);
  Fill<int32_t>(run_.edge, 0);
  ASSERT_EQ(developer_->EdgeEnhance(run_), S_OK);
  for (uint64_t n = 0; n < run_.Samples(); ++n) {
    ASSERT_EQ(run_.luma14[n], 16383);
    ASSERT_EQ(run_.luma[n], (16383 * 16) >> 8);
  }
  Fill<short>(run_.cr2, 0);
  Fill<short>(run_.cb2, 0);
  // With zero chroma, R = G = B = y14 = 16383 in both mode 1 and mode 3.
  for (uint16_t mode : {1, 3}) {
    run_.mode = mode;
    Ref<IQelImage> out;
    ASSERT_EQ(developer_->YCrCbToRGB(run_, out.out()), S_OK);
    for (uint16_t v : Words(out.get())) ASSERT_EQ(v, 16383);
  }
}

// The doubled values are 2 * 8191 = 16382 for Cb and 2 * -8192 = -16384 for Cr. Cb comes first in
// the output.
TEST_F(ThreePlaneStepTest, ModeFiveDoublesTheChroma) {
  Fill<uint16_t>(run_.luma14, 1000);
  Fill<short>(run_.cr2, -8192);
  Fill<short>(run_.cb2, 8191);
  run_.mode = 5;
  Ref<IQelImage> out;
  ASSERT_EQ(developer_->YCrCbToRGB(run_, out.out()), S_OK);
  EXPECT_EQ(out->GetSignalType(), QEL_SIGNAL_YCBCR);
  const std::vector<uint16_t> words = Words(out.get());
  EXPECT_EQ(words[0], 1000);
  EXPECT_EQ(static_cast<int16_t>(words[1]), 16382);
  EXPECT_EQ(static_cast<int16_t>(words[2]), -16384);
  // The output carries a clone of the parameter object.
  Ref<Lumbrel::IQelZQImageParam> cloned(ParamOf(out.get()));
  Ref<Lumbrel::IQelZQImageParam> own(ParamOf(image_.get()));
  ASSERT_TRUE(cloned);
  EXPECT_NE(cloned.get(), own.get());
}

TEST_F(ThreePlaneStepTest, GreenAboveFourteenBitsTakesTheLastToneEntry) {
  ASSERT_EQ(developer_->CopyInputROI(run_), S_OK);
  // The green plane starts one window plane into the copied window.
  uint16_t* green = run_.window.data() + run_.WindowPlaneSamples();
  green[0] = 16384;
  green[1] = 65535;
  green[2] = 16383;
  green[3] = 5;
  Ref<Lumbrel::IQelZQImageParam> param(ParamOf(image_.get()));
  Ref<IQelArray<unsigned short>> tone;
  ASSERT_EQ(QelCreateArray(IID_IQelArrayUShort, reinterpret_cast<void**>(tone.out())), S_OK);
  ASSERT_EQ(tone->Allocate(16384), S_OK);
  // Entry n holds n + 7. Green values of 16384 and 65535 must take entry 16383, giving 16390, and
  // 5 must give 12.
  for (uint32_t n = 0; n < 16384; ++n) tone->GetPointer()[n] = static_cast<unsigned short>(n + 7);
  ASSERT_EQ(param->SetToneTable(tone.get()), S_OK);
  ASSERT_EQ(developer_->ToneTable(run_), S_OK);
  EXPECT_EQ(green[0], 16383 + 7);
  EXPECT_EQ(green[1], 16383 + 7);
  EXPECT_EQ(green[2], 16383 + 7);
  EXPECT_EQ(green[3], 12);
}

TEST_F(ThreePlaneStepTest, WhiteBalanceOffsetsAndGains) {
  Ref<CQel3CCDRawDevelop> balanced(NewThreePlane(kDeveloperWhiteBalance3CCD));
  ASSERT_EQ(balanced->SetInput(image_.get()), S_OK);
  ThreePlaneRun run;
  ASSERT_EQ(balanced->PrepareRun(run), S_OK);
  ASSERT_EQ(balanced->CopyInputROI(run), S_OK);
  // The writer's offsets are 16 (first) and 0; its gains 128 each.
  Ref<Lumbrel::IQelZQImageParam> param(ParamOf(image_.get()));
  IQelArray<unsigned short>* ob = nullptr;
  ASSERT_EQ(param->GetOBOffset(&ob), S_OK);
  // Per plane, the offsets come from entries 0, 1 and 3, as in the reference's input step.
  const int offsets[3] = {ob->GetPointer()[0], ob->GetPointer()[1], ob->GetPointer()[3]};
  ob->Release();
  const uint64_t plane = run.WindowPlaneSamples();
  const uint16_t samples[3] = {0, 17, 20000};
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < 3; ++i) run.window[p * plane + i] = samples[i];
  }
  ASSERT_EQ(balanced->WhiteBalance(run), S_OK);
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < 3; ++i) {
      const int d = samples[i] - offsets[p];
      // With gain 128, (128 * d + 64) >> 7 = d. Example: 17 - 16 = 1 in the first plane. 0 gives d
      // < 1 and becomes 0, and 20000 is capped at 16383.
      EXPECT_EQ(run.window[p * plane + i], d < 1 ? 0 : std::min(d, 16383)) << p << " " << i;
    }
  }
}

// Records every callback. It returns 0 (cancel) when the step equals cancelAt. Steps start at 1,
// so cancelAt 0 never cancels.
class CountingSink : public IQelDevelopSink {
 public:
  int OnProgress(uint32_t step, uint32_t total) override {
    steps.push_back(step);
    totals.push_back(total);
    return static_cast<int>(step) == cancelAt ? 0 : 1;
  }
  std::vector<uint32_t> steps, totals;
  int cancelAt = 0;
};

// A full run reports 11 steps. Cancelling at step k must give E_ABORT, no image, and exactly k
// callbacks. Each profile counter 1 to 4 must still log exactly one line, even when the run is
// cancelled at the first step.
TEST(ThreePlaneTest, ProgressCancelAndProfileLines) {
  omp_set_num_threads(2);
  Ref<IQelImage> image(ImageOfBlock(WriteSyntheticRaw(StackSpec(40, 30, {8, 8, 24, 14}))));
  for (int cancelAt : {0, 1, 7, 11}) {
    SCOPED_TRACE(cancelAt);
    Ref<CQel3CCDRawDevelop> developer(NewThreePlane(kDeveloper3CCD));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    CountingSink sink;
    sink.cancelAt = cancelAt;
    developer->SetEventSink(&sink);
    zq::test::SinkCollector log;
    Ref<IQelImage> out;
    EXPECT_EQ(developer->Develop(out.out()), cancelAt == 0 ? S_OK : E_ABORT);
    EXPECT_EQ(static_cast<bool>(out), cancelAt == 0);
    const uint32_t last = cancelAt == 0 ? 11u : static_cast<uint32_t>(cancelAt);
    ASSERT_EQ(sink.steps.size(), last);
    for (uint32_t n = 0; n < last; ++n) {
      EXPECT_EQ(sink.steps[n], n + 1);
      EXPECT_EQ(sink.totals[n], 11u);
    }
    int profile[5] = {};
    for (const std::string& line : log.Lines()) {
      for (int counter = 1; counter <= 4; ++counter) {
        // profile[0] is unused; each counter indexes its own slot.
        if (line.rfind("Profile[" + std::to_string(counter) + "]: Time=", 0) == 0) ++profile[counter];
      }
    }
    for (int counter = 1; counter <= 4; ++counter) EXPECT_EQ(profile[counter], 1) << counter;
  }
}

// One developer through a sequence of runs (another stack, another size, a region, a cancelled
// run, other modes): its planes pass from run to run, and every output equals a fresh one's.
TEST(ThreePlaneTest, RunAfterRunOnOneDeveloperGivesTheBytesOfAFreshOne) {
  // The runs change the image size (the 57 x 43 stack), the mode, the flag and the region, and
  // include a cancelled run at step 7, so planes left from any earlier run must not leak into
  // later output.
  omp_set_num_threads(3);
  Ref<IQelImage> scene(ImageOfBlock(WriteSyntheticRaw(SceneStack(false))));
  const SyntheticRawSpec noiseSpec = StackSpec(72, 60, {9, 10, 52, 40});
  std::vector<uint8_t> noiseBlock = WriteSyntheticRaw(noiseSpec);
  std::mt19937 rng(11);
  FillSamples(noiseBlock, noiseSpec, [&](uint32_t, uint32_t) { return static_cast<uint16_t>(rng() % 16384); });
  Ref<IQelImage> noise(ImageOfBlock(noiseBlock));
  Ref<IQelImage> other(ImageOfBlock(WriteSyntheticRaw(StackSpec(57, 43, {8, 9, 33, 25}))));
  struct Run {
    IQelImage* image;
    uint16_t mode, flag;
    std::array<uint32_t, 4> region;
    int cancelAt;  // 0: runs to the end
  };
  const Run runs[] = {{noise.get(), 1, 0, {}, 0},
                      {scene.get(), 1, 0, {}, 0},
                      {noise.get(), 3, 0, {}, 7},
                      {scene.get(), 5, 0, {}, 0},
                      {other.get(), 1, 0, {}, 0},
                      {scene.get(), 3, 1, {}, 0},
                      {scene.get(), 1, 0, {3, 7, 41, 19}, 0},
                      {noise.get(), 5, 0, {}, 0},
                      {scene.get(), 1, 0, {}, 0}};
  for (uint16_t type : {kDeveloper3CCD, kDeveloperWhiteBalance3CCD}) {
    Ref<CQel3CCDRawDevelop> developer(NewThreePlane(type));
    int index = 0;
    for (const Run& run : runs) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " run " << index++);
      CountingSink sink;
      sink.cancelAt = run.cancelAt;
      ASSERT_EQ(developer->SetInput(run.image), S_OK);
      developer->SetMode(run.mode);
      developer->SetFlag(run.flag);
      // SetROI is called every run, with zeros when there is no region. The output must still
      // equal a fresh developer's that never called it, so an all-zero region must mean the whole
      // area.
      developer->SetROI(run.region[0], run.region[1], run.region[2], run.region[3]);
      developer->SetEventSink(&sink);
      Ref<IQelImage> out;
      if (run.cancelAt != 0) {
        EXPECT_EQ(developer->Develop(out.out()), E_ABORT);
        continue;
      }
      ASSERT_EQ(developer->Develop(out.out()), S_OK);
      const Developed fresh = Develop(run.image, type, run.mode, run.flag, run.region);
      ASSERT_EQ(fresh.hr, S_OK);
      EXPECT_EQ(Words(out.get()), fresh.words);
    }
  }
}

// The chroma step's 32-bit kernel against the step's formula in 64 bits, over the whole ranges of
// the planes (any 16-bit colour and chroma, any 32-bit Y and edge) and of the six factors, the
// values where the products reach their clamps included.
TEST(ThreePlaneKernelTest, ChromaMatchesTheWideFormulaOverWholeRanges) {
  std::mt19937 rng(1025);
  // Using 1003 samples leaves a remainder after every vector width.
  constexpr int64_t kCount = 1003;  // a remainder after every vector width
  std::vector<short> R(kCount), G(kCount), B(kCount), Cr(kCount), Cb(kCount), Cr2(kCount), Cb2(kCount);
  std::vector<int32_t> Y(kCount), E(kCount);
  const uint16_t special[] = {0, 1, 2, 3, 7, 64, 1023, 1024, 1025, 4099, 4100, 4101, 65600 / 16, 32767, 65534, 65535};
  // Each factor is, in equal thirds, a boundary value, a value under 2048, or any 16-bit value.
  const auto factor = [&]() -> uint16_t {
    switch (rng() % 3) {
      case 0:
        return special[rng() % std::size(special)];
      case 1:
        return static_cast<uint16_t>(rng() % 2048);  // headrooms near the gains' range
      default:
        return static_cast<uint16_t>(rng());
    }
  };
  // Same rounding as RoundDown(x, 7). Example: x = 192 gives (3 + 1) >> 1 = 2.
  const auto rounded = [](int64_t x) { return x >= 0 ? ((x >> 6) + 1) >> 1 : -((((-x) >> 6) + 1) >> 1); };
  for (int trial = 0; trial < 256; ++trial) {
    SCOPED_TRACE(trial);
    ThreePlaneChromaJob job;
    for (uint16_t& k : job.k) k = factor();
    // Odd trials use any 32-bit Y and E. Even trials keep Y in 0..1023 and E in -262144..262143,
    // the ranges the earlier steps produce.
    const bool wide = trial % 2 == 1;  // whole 32-bit ranges, else the pipeline's own
    for (int64_t n = 0; n < kCount; ++n) {
      R[n] = static_cast<short>(rng());
      G[n] = static_cast<short>(rng());
      B[n] = static_cast<short>(rng());
      Cr[n] = static_cast<short>(rng());
      Cb[n] = static_cast<short>(rng());
      Y[n] = wide ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 1024);
      E[n] = wide ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 524288) - 262144;
    }
    job.R = R.data();
    job.G = G.data();
    job.B = B.data();
    job.Y = Y.data();
    job.E = E.data();
    job.Cr = Cr.data();
    job.Cb = Cb.data();
    job.Cr2 = Cr2.data();
    job.Cb2 = Cb2.data();
    ThreePlaneChromaSamples(job, 0, kCount);
    const int64_t k0 = job.k[0], k1 = job.k[1], k2 = job.k[2], k3 = job.k[3], k4 = job.k[4], k5 = job.k[5];
    for (int64_t n = 0; n < kCount; ++n) {
      const int64_t m = std::max({int64_t{R[n]} >> 4, int64_t{G[n]} >> 4, int64_t{B[n]} >> 4, int64_t{Y[n]} >> 8});
      const int64_t q1 = std::clamp<int64_t>(((std::abs(int64_t{E[n]} >> 4) - 16 * k0) * k4) >> 6, 0, 1024);
      const int64_t q2 = std::clamp<int64_t>(((m - k2) * k5) >> 2, 0, 1024);
      const int64_t s = std::min(k3 - q2, k1 - q1);
      // The cast to uint16_t maps a negative s as the reference's modulo does, so -1 becomes 65535
      // before the cap at 1024.
      const int64_t gain = std::min<int64_t>(static_cast<uint16_t>(static_cast<uint64_t>(s)), 1024) >> 3;
      ASSERT_EQ(Cr2[n], std::clamp<int64_t>(rounded(Cr[n] * gain), -8192, 8191)) << n;
      ASSERT_EQ(Cb2[n], std::clamp<int64_t>(rounded(Cb[n] * gain), -8192, 8191)) << n;
    }
  }
}

// One 2 x 1 conversion case: the three input words and the three expected words for the given
// signal type and bit count.
struct ConversionCase {
  uint32_t signalType;
  uint16_t bits;
  uint16_t in[3];
  uint16_t out[3];
};

TEST(ThreePlaneResultTest, ConversionsByBitsAndSignalType) {
  // Colour words shift by bits - 14 with truncation: at 8 bits, 0x3FFF >> 6 = 0xFF, 0x40 >> 6 = 1
  // and 0x3F >> 6 = 0. At 16 bits they shift left: 0x3FFF << 2 = 0xFFFC. For YCbCr at 8 bits,
  // -16384 >> 7 = -128 (byte 0x80), and at 16 bits it doubles to 0x8000. At 14 bits every word is
  // left as it is.
  const ConversionCase cases[] = {
      {QEL_SIGNAL_BGR, 8, {0x3FFF, 0x0040, 0x003F}, {0xFF, 0x01, 0x00}},
      {QEL_SIGNAL_RGB, 10, {0x3FFF, 0x0040, 0x0001}, {0x3FF, 0x004, 0x000}},
      {QEL_SIGNAL_RGB, 12, {0x3FFF, 0x0040, 0x0003}, {0xFFF, 0x010, 0x000}},
      {QEL_SIGNAL_BGR, 14, {0x3FFF, 0x0040, 0x0003}, {0x3FFF, 0x0040, 0x0003}},
      {QEL_SIGNAL_BGR, 16, {0x3FFF, 0x0040, 0x0003}, {0xFFFC, 0x0100, 0x000C}},
      // Y, Cb, Cr: Y by (bits - 14), the doubled chroma by (bits - 15), signed.
      {QEL_SIGNAL_YCBCR, 8, {0x3FFF, static_cast<uint16_t>(-16384), 16383}, {0xFF, 0x80, 0x7F}},
      {QEL_SIGNAL_YCBCR, 10, {0x3FFF, static_cast<uint16_t>(-16384), 16383}, {0x3FF, 0xFE00, 0x01FF}},
      {QEL_SIGNAL_YCBCR, 14, {0x3FFF, static_cast<uint16_t>(-16384), 16383}, {0x3FFF, 0xC000, 0x3FFF}},
      {QEL_SIGNAL_YCBCR, 16, {0x3FFF, static_cast<uint16_t>(-16384), 16383}, {0xFFFC, 0x8000, 0x7FFE}},
  };
  Ref<IQelImage> raw(ImageOfBlock(WriteSyntheticRaw(StackSpec(40, 30, {8, 8, 24, 14}))));
  Ref<Lumbrel::IQelZQImageParam> param(ParamOf(raw.get()));
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.signalType) + " at " + std::to_string(c.bits));
    Ref<IQelImage> output;
    // The image is two samples of three 16-bit channels, and both samples hold the same three
    // words.
    ASSERT_EQ(QelCreateImage(output.out(), c.signalType, 2, 1, 16, 3, 14), S_OK);
    auto* words = static_cast<uint16_t*>(output->GetBuffer());
    for (int i = 0; i < 6; ++i) words[i] = c.in[i % 3];
    output->SetAttachment(param.get());
    Ref<IQelImage> converted;
    ASSERT_EQ(ConvertThreePlaneResult(output.get(), c.bits, converted.out()), S_OK);
    ASSERT_NE(converted.get(), output.get());
    EXPECT_EQ(converted->GetSignalType(), c.signalType);
    // A 14-bit request keeps 14 effective bits. Only 8 bits uses 8-bit storage.
    EXPECT_EQ(converted->GetEffectiveBitPerCh(), c.bits == 14 ? 14u : c.bits);
    EXPECT_EQ(converted->GetBitPerCh(), c.bits == 8 ? 8u : 16u);
    for (int i = 0; i < 6; ++i) {
      const uint32_t v = c.bits == 8 ? static_cast<const uint8_t*>(converted->GetBuffer())[i]
                                     : static_cast<const uint16_t*>(converted->GetBuffer())[i];
      EXPECT_EQ(v, c.out[i % 3]) << i;
    }
    Ref<Lumbrel::IQelZQImageParam> cloned(ParamOf(converted.get()));
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned.get(), param.get());
  }
  Ref<IQelImage> output;
  ASSERT_EQ(QelCreateImage(output.out(), QEL_SIGNAL_BGR, 2, 1, 16, 3, 14), S_OK);
  // converted starts non-null so the next check shows that a rejected call writes null.
  IQelImage* converted = reinterpret_cast<IQelImage*>(0x1);
  // 9 bits is not an accepted depth.
  EXPECT_EQ(ConvertThreePlaneResult(output.get(), 9, &converted), E_INVALIDARG);
  EXPECT_EQ(converted, nullptr);
  // Without a parameter object nothing can be attached.
  EXPECT_EQ(ConvertThreePlaneResult(output.get(), 8, &converted), E_FAIL);
  EXPECT_EQ(ConvertThreePlaneResult(nullptr, 8, &converted), E_INVALIDARG);
}

}  // namespace
}  // namespace keddrin::test
