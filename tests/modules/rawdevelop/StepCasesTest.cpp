// The steps' own cases, each on a run made from a small block: knot tables, the green-gap step on
// flat green and with g = 0, the interpolation of narrow frames, the colour matrix with an
// identity matrix and on grey, the white balance's cap, the edge filter on flat planes, coring,
// the luminance of full white, the eight-axis switch, the output of full white and the grey flag.
#include <gtest/gtest.h>

#include <omp.h>

#include "DevelopFixture.h"
#include "DevelopParams.h"
#include "ReferencePipeline.h"

namespace keddrin::test {
namespace {

// Fixture whose tests build their developer through Start and then call single steps on run_, so
// each step can be checked without running the whole pipeline.
class StepCasesTest : public ::testing::Test {
 protected:
  // Every test of the fixture runs its steps with two OpenMP threads, so rows are split between
  // threads even on these small frames.
  void SetUp() override { omp_set_num_threads(2); }

  // A developer of the type on the block WriteSyntheticRaw makes of spec, and its run prepared.
  void Start(const SyntheticRawSpec& spec, uint16_t type, uint16_t fill = 0, bool flat = false) {
    // The block comes from spec alone; only with flat set is every sample overwritten, so a test
    // that needs particular samples passes flat and a fill value.
    std::vector<uint8_t> block = WriteSyntheticRaw(spec);
    if (flat) FillSamples(block, spec, [fill](uint32_t, uint32_t) { return fill; });
    // reset drops any image, parameters and developer from an earlier Start, so a test may call
    // Start twice and the second run starts fresh.
    image_.reset(ImageOfBlock(block));
    param_.reset(ParamOf(image_.get()));
    developer_.reset(NewDeveloper(type));
    // An ASSERT inside this helper only returns from Start, not from the test, so the test body
    // still runs after a failed set-up and then fails on its own checks.
    ASSERT_EQ(developer_->SetInput(image_.get()), S_OK);
    ASSERT_EQ(developer_->PrepareRun(run_), S_OK);
    // PrepareRun sizes run_ and CopyInput fills its raw plane; tests that call later steps
    // directly create whatever planes those steps read.
    ASSERT_EQ(developer_->CopyInput(run_), S_OK);
  }

  Ref<IQelImage> image_;
  Ref<Lumbrel::IQelZQImageParam> param_;
  Ref<CQelRawDevelopVarnBase> developer_;
  // Carries every plane from one step to the next; the fixture's tests pass it to each step in
  // turn.
  DevelopRun run_;
};

// Knots are read as four (position, value) pairs. For rising, entry 63 lies on the segment from
// (0, 10) to (64, 200): 10 + 63 * 190 / 64 = 10 + 187 = 197.
TEST(KnotTableTest, GivenExamplesAndSteepTables) {
  const uint16_t rising[8] = {0, 10, 64, 200, 64, 200, 64, 200};
  Plane<uint16_t> table;
  ASSERT_EQ(BuildKnotTable(rising, 64, &table), S_OK);
  EXPECT_EQ(table[0], 10);
  EXPECT_EQ(table[63], 197);
  // Entries before the first knot position (32) hold its value 7, and entries past the last knot
  // (60) hold 13.
  const uint16_t late[8] = {32, 7, 40, 9, 50, 11, 60, 13};
  ASSERT_EQ(BuildKnotTable(late, 64, &table), S_OK);
  for (uint32_t e = 0; e < 32; ++e) EXPECT_EQ(table[e], 7) << e;
  EXPECT_EQ(table[63], 13);
  // A steep segment: the product (up to 126 x 1000) would bend in 16 bits; the table keeps rising.
  const uint16_t steep[8] = {0, 0, 127, 1000, 127, 1000, 127, 1000};
  ASSERT_EQ(BuildKnotTable(steep, 128, &table), S_OK);
  for (uint32_t e = 1; e < 127; ++e) ASSERT_GE(table[e], table[e - 1]) << e;
  // 126 * 1000 = 126000 exceeds 65535; a product kept to 32 bits gives 126000 / 127 = 992 here.
  EXPECT_EQ(table[126], 126 * 1000 / 127);
  EXPECT_EQ(table[127], 1000);
}

// With every sample at 5000, each interior green-gap sample is 10000, twice the input; the first
// row's two ends stay 0.
TEST_F(StepCasesTest, FlatGreenAndZeroStrengthPassTheGreenGapStepShifted) {
  Start(SmallSpec(24, 20, {6, 6, 12, 8}), kDeveloperBayer, 5000, true);
  ASSERT_EQ(developer_->GGapCorrect(run_), S_OK);
  // The loops skip the one-sample border on every side.
  for (uint32_t i = 1; i + 1 < run_.height; ++i) {
    for (uint32_t j = 1; j + 1 < run_.width; ++j) ASSERT_EQ(run_.greenGap[i * run_.width + j], 10000) << i << "," << j;
  }
  EXPECT_EQ(run_.greenGap[0], 0);
  EXPECT_EQ(run_.greenGap[run_.width - 1], 0);
  // g = 0: every sample keeps its value, shifted.
  SyntheticRawSpec spec = SmallSpec(24, 20, {6, 6, 12, 8});
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  // Writes 0 as two little-endian bytes into the green-gap strength field before the image is
  // made, so the developer reads g = 0.
  PutLittleEndian(block, Lumbrel::rawblock::kGGapCorrectValue, 0, 2);
  // A varied pattern below 16384, so equality with raw << 1 shows each interior sample is only
  // shifted, not mixed with its neighbours.
  FillSamples(block, spec, [](uint32_t x, uint32_t y) { return static_cast<uint16_t>((x * 977 + y * 331) % 16384); });
  Ref<IQelImage> image(ImageOfBlock(block));
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  DevelopRun run;
  ASSERT_EQ(developer->PrepareRun(run), S_OK);
  ASSERT_EQ(developer->CopyInput(run), S_OK);
  ASSERT_EQ(developer->GGapCorrect(run), S_OK);
  for (uint32_t i = 1; i + 1 < run.height; ++i) {
    for (uint32_t j = 1; j + 1 < run.width; ++j) {
      ASSERT_EQ(run.greenGap[i * run.width + j], run.raw[i * run.width + j] << 1) << i << "," << j;
    }
  }
}

TEST_F(StepCasesTest, NarrowFramesSeeNoDetection) {
  // A frame 6 samples wide: no detection is written, so the suppression has det = 0; with the
  // default offsets its gain is then 0 and colours 0 and 3 stay as interpolated.
  Start(SmallSpec(24, 20, {6, 6, 12, 8}), kDeveloperBayer);
  // A run built by hand without PrepareRun: only the parameters, sizes, area and green-gap plane
  // are set, and the reference frame below is given the same values.
  DevelopRun narrow;
  narrow.param = param_.get();
  narrow.width = 6;
  narrow.height = 12;
  // Area of 2 x 8 at (2, 2), giving the 16 area samples compared per colour below.
  narrow.area = Rect{2, 2, 2, 8};
  ASSERT_EQ(narrow.greenGap.Create(72), S_OK);
  // Values spread by a prime step and kept below 32767, so they fit the plane and vary sample to
  // sample.
  for (uint32_t n = 0; n < 72; ++n) narrow.greenGap[n] = static_cast<uint16_t>((n * 7919) % 32767);
  ASSERT_EQ(developer_->InterpolateLPF(narrow), S_OK);
  reference::Frame f;
  f.W = 6;
  f.H = 12;
  f.ax = 2;
  f.ay = 2;
  f.aw = 2;
  f.ah = 8;
  f.P.assign(narrow.greenGap.data(), narrow.greenGap.data() + 72);
  reference::Interpolate(f, param_.get());
  for (int c = 0; c < 4; ++c) {
    for (uint32_t n = 0; n < 16; ++n) EXPECT_EQ(narrow.colour[c][n], f.colour[c][n]) << c << " " << n;
  }
}

TEST_F(StepCasesTest, IdentityMatrixAndGreyPassTheColourStep) {
  SyntheticRawSpec spec = SmallSpec(24, 20, {6, 6, 12, 8});
  // Rows of four weights with 128 on the diagonal of colours 0, 1 and 3; the test expects all four
  // planes unchanged, so 128 acts as a weight of one.
  spec.colourMatrix = {128, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 128};
  Start(spec, kDeveloperBayer);
  for (auto& plane : run_.colour) ASSERT_EQ(plane.Create(run_.AreaSamples()), S_OK);
  for (uint32_t n = 0; n < run_.AreaSamples(); ++n) {
    run_.colour[0][n] = static_cast<short>(n * 131 % 16384);
    run_.colour[1][n] = static_cast<short>(n * 173 % 16384);
    run_.colour[2][n] = static_cast<short>(n * 37 % 16384);
    run_.colour[3][n] = static_cast<short>(n * 191 % 16384);
  }
  // Copies of each plane before the step, since the step works in place.
  std::vector<short> before[4];
  for (int c = 0; c < 4; ++c) before[c].assign(run_.colour[c].data(), run_.colour[c].data() + run_.AreaSamples());
  ASSERT_EQ(developer_->ColorMatrix(run_), S_OK);
  for (int c : {0, 1, 2, 3}) {
    for (uint32_t n = 0; n < run_.AreaSamples(); ++n) ASSERT_EQ(run_.colour[c][n], before[c][n]) << c;
  }
}

// Here CopyInput is not called: ColorMatrix only reads the colour planes, which are filled
// directly with one value per sample in all four planes.
TEST_F(StepCasesTest, GreyIsLeftByTheSixSectorCorrection) {
  SyntheticRawSpec spec = SmallSpec(24, 20, {6, 6, 12, 8});
  spec.colourMatrix = {128, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 128};
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  // Six hue and saturation entries, each at a stride of four bytes, written as two-byte values; on
  // grey input they must leave all three output colours equal to the input.
  for (unsigned k = 0; k < 6; ++k) {  // strong hue and saturation factors
    PutLittleEndian(block, Lumbrel::rawblock::kWBKSat + 4 * k, 100 + 20 * k, 2);
    PutLittleEndian(block, Lumbrel::rawblock::kWBKHue + 4 * k, 0x3FF - 30 * k, 2);
  }
  Ref<IQelImage> image(ImageOfBlock(block));
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  DevelopRun run;
  ASSERT_EQ(developer->PrepareRun(run), S_OK);
  for (auto& plane : run.colour) ASSERT_EQ(plane.Create(run.AreaSamples()), S_OK);
  for (uint32_t n = 0; n < run.AreaSamples(); ++n) {
    for (auto& plane : run.colour) plane[n] = static_cast<short>(n * 151 % 16384);
  }
  ASSERT_EQ(developer->ColorMatrix(run), S_OK);
  for (uint32_t n = 0; n < run.AreaSamples(); ++n) {
    ASSERT_EQ(run.colour[0][n], static_cast<short>(n * 151 % 16384));
    ASSERT_EQ(run.colour[1][n], run.colour[0][n]);
    ASSERT_EQ(run.colour[3][n], run.colour[0][n]);
  }
}

TEST_F(StepCasesTest, WhiteBalanceCapsEveryLargeProduct) {
  SyntheticRawSpec spec = SmallSpec(24, 20, {6, 6, 12, 8});
  // Gains of 1023 on colours 0 and 3 and 128 on both greens; with the offset 0 and every sample at
  // the 14-bit top, every sample must end at 16383.
  spec.wbGain = {1023, 128, 128, 1023};
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  PutLittleEndian(block, Lumbrel::rawblock::kOBOffset, 0, 2);
  FillSamples(block, spec, [](uint32_t, uint32_t) { return uint16_t{16383}; });
  Ref<IQelImage> image(ImageOfBlock(block));
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperWhiteBalanceBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  DevelopRun run;
  ASSERT_EQ(developer->PrepareRun(run), S_OK);
  ASSERT_EQ(developer->CopyInput(run), S_OK);
  ASSERT_EQ(developer->WhiteBalance(run), S_OK);
  for (uint32_t n = 0; n < run.FrameSamples(); ++n) ASSERT_EQ(run.raw[n], 16383);
  // The base developer has no white balance.
  Ref<CQelRawDevelopVarnBase> base(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(base->SetInput(image.get()), S_OK);
  DevelopRun plain;
  ASSERT_EQ(base->PrepareRun(plain), S_OK);
  ASSERT_EQ(base->CopyInput(plain), S_OK);
  for (uint32_t n = 0; n < plain.FrameSamples(); ++n) plain.raw[n] = 100;
  ASSERT_EQ(base->WhiteBalance(plain), S_OK);
  EXPECT_EQ(plain.raw[0], 100);
}

TEST_F(StepCasesTest, FlatPlanesWithZeroSumFiltersGiveNoEdge) {
  // Every filter's weights summing to zero over the positions it uses (here: all zero but the
  // band-pass pair, whose centre and ring cancel) on a flat frame: the edge is 0 everywhere.
  const SyntheticRawSpec spec = SmallSpec(40, 32, {6, 6, 28, 20});
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  namespace l = Lumbrel::rawblock;
  // Zeroes every byte of both Nyquist filter pairs, 9 and 32 bytes each, so only the band-pass
  // pair below contributes.
  for (uint16_t offset : {l::kNyquistBPF_CoefH, l::kNyquistBPF_CoefV}) {
    for (int k = 0; k < 9; ++k) block[offset + k] = 0;
  }
  for (uint16_t offset : {l::kNyquist0BPF_CoefH, l::kNyquist0BPF_CoefV}) {
    for (int k = 0; k < 32; ++k) block[offset + k] = 0;
  }
  // A1: centre -4, distance-1 straight 1 (sum 0); A2: centre 4, distance-2 straight -1.
  const uint8_t f[6] = {0x1C, 1, 0, 0, 0, 0};  // -4 in 5 bits
  const uint8_t e[8] = {4, 0, 0, 0, 0x1F, 0, 0, 0};
  for (int k = 0; k < 6; ++k) block[l::kYEdgeBPFCoef1 + k] = f[k];
  for (int k = 0; k < 8; ++k) block[l::kYEdgeBPFCoef2 + k] = e[k];
  FillSamples(block, spec, [](uint32_t, uint32_t) { return uint16_t{7000}; });
  Ref<IQelImage> image(ImageOfBlock(block));
  // Developer types 0 and 1 by number; only the green-gap, edge gamma and band-pass steps run,
  // without interpolation.
  for (uint16_t type : {0, 1}) {
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(type));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    DevelopRun run;
    ASSERT_EQ(developer->PrepareRun(run), S_OK);
    ASSERT_EQ(developer->CopyInput(run), S_OK);
    ASSERT_EQ(developer->GGapCorrect(run), S_OK);
    ASSERT_EQ(developer->EdgeGamma(run), S_OK);
    ASSERT_EQ(developer->EdgeBandPass(run), S_OK);
    for (uint32_t n = 0; n < run.AreaSamples(); ++n) ASSERT_EQ(run.edgeBandPass[n], 0) << type << " " << n;
  }
}

TEST_F(StepCasesTest, EqualOuterColoursAreNotSuppressed) {
  // A flat frame interpolates every colour to the same value: x0 = x3, so no correction.
  Start(SmallSpec(24, 20, {6, 6, 12, 8}), kDeveloperBayer, 3000, true);
  ASSERT_EQ(developer_->GGapCorrect(run_), S_OK);
  ASSERT_EQ(developer_->InterpolateLPF(run_), S_OK);
  for (uint32_t n = 0; n < run_.AreaSamples(); ++n) {
    ASSERT_EQ(run_.colour[0][n], run_.colour[3][n]) << n;
    ASSERT_EQ(run_.colour[0][n], run_.colour[1][n]) << n;
  }
}

TEST_F(StepCasesTest, CoringAndLimits) {
  Start(SmallSpec(24, 20, {6, 6, 12, 8}), kDeveloperBayer);
  uint16_t coring = 0;
  ASSERT_EQ(param_->GetYCKCoring(&coring), S_OK);
  ASSERT_GT(coring, 0);
  ASSERT_EQ(run_.edgeBandPass.Create(run_.AreaSamples()), S_OK);
  // For example coring 4 gives a limit of 64, and the pattern below cycles through -64 to 64,
  // every value of which must be cored to 0.
  const int32_t limit = coring * 16;
  for (uint32_t n = 0; n < run_.AreaSamples(); ++n)
    run_.edgeBandPass[n] = static_cast<int32_t>(n % (2 * limit + 1)) - limit;
  ASSERT_EQ(developer_->EdgeCoring(run_), S_OK);
  for (uint32_t n = 0; n < run_.AreaSamples(); ++n) ASSERT_EQ(run_.edgeCoring[n], 0);
  // An upper limit of 0 turns every positive edge into 0.
  SyntheticRawSpec spec = SmallSpec(24, 20, {6, 6, 12, 8});
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  // Upper edge threshold 0 written into the block; the edges below range from -100000 to 99999.
  PutLittleEndian(block, Lumbrel::rawblock::kYCEdgeTH, 0, 2);
  Ref<IQelImage> image(ImageOfBlock(block));
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  DevelopRun run;
  ASSERT_EQ(developer->PrepareRun(run), S_OK);
  ASSERT_EQ(run.edgeBandPass.Create(run.AreaSamples()), S_OK);
  for (uint32_t n = 0; n < run.AreaSamples(); ++n)
    run.edgeBandPass[n] = static_cast<int32_t>(n * 4099 % 200000) - 100000;
  ASSERT_EQ(developer->EdgeCoring(run), S_OK);
  // This developer has no CopyInput or earlier steps; EdgeCoring reads only the band-pass plane
  // created above.
  for (uint32_t n = 0; n < run.AreaSamples(); ++n) ASSERT_LE(run.edgeCoring[n], 0);
}

TEST_F(StepCasesTest, FullWhiteLuminanceAndOutput) {
  Start(SmallSpec(24, 20, {6, 6, 12, 8}), kDeveloperBayer);
  for (int c : {0, 1, 3}) {
    ASSERT_EQ(run_.colour[c].Create(run_.AreaSamples()), S_OK);
    for (uint32_t n = 0; n < run_.AreaSamples(); ++n) run_.colour[c][n] = 16383;
  }
  // Colours 0, 1 and 3 all at 16383 give luma 262128 = 16383 * 16 and zero chroma.
  ASSERT_EQ(developer_->RGBToYCrCb(run_), S_OK);
  for (uint32_t n = 0; n < run_.AreaSamples(); ++n) {
    ASSERT_EQ(run_.luma[n], 262128u);
    ASSERT_EQ(run_.cr[n], 0);
    ASSERT_EQ(run_.cb[n], 0);
  }
  // Y 16383 with no chroma: 255 at 8 bits, 1023 at 10.
  for (uint32_t n = 0; n < run_.AreaSamples(); ++n) run_.luma[n] = 16383;
  // The expected tops equal 16383 shifted right 6, right 4 and left 2 bits.
  for (const auto& [bits, top] : {std::pair<uint16_t, uint32_t>{8, 255}, {10, 1023}, {16, 65532}}) {
    // Depth and mode are set on the run directly rather than through SetBits and SetMode; mode 3
    // gives three samples per pixel.
    run_.bits = bits;
    run_.mode = 3;
    Ref<IQelImage> out;
    ASSERT_EQ(developer_->CreateOutput(run_, out.out()), S_OK);
    for (uint32_t n = 0; n < run_.AreaSamples() * 3; ++n) {
      const uint32_t sample =
          bits == 8 ? static_cast<uint8_t*>(out->GetBuffer())[n] : static_cast<uint16_t*>(out->GetBuffer())[n];
      ASSERT_EQ(sample, top) << bits;
    }
  }
}

TEST_F(StepCasesTest, EightAxisSwitch) {
  // Off: step 10's planes stay as they are.
  Start(SmallSpec(24, 20, {6, 6, 12, 8}), kDeveloperBayer);
  // The default spec leaves the adjustment off, which the first half relies on.
  ASSERT_EQ(param_->IsColorAdjustEnable(), 0);
  for (int c : {0, 1, 3}) {
    ASSERT_EQ(run_.colour[c].Create(run_.AreaSamples()), S_OK);
    for (uint32_t n = 0; n < run_.AreaSamples(); ++n)
      run_.colour[c][n] = static_cast<short>((n * (c + 3) * 613) % 16384);
  }
  ASSERT_EQ(developer_->RGBToYCrCb(run_), S_OK);
  // Luma before the step, compared whole afterwards.
  const std::vector<uint32_t> luma(run_.luma.data(), run_.luma.data() + run_.AreaSamples());
  ASSERT_EQ(developer_->EightAxisCorrect(run_), S_OK);
  EXPECT_TRUE(std::equal(luma.begin(), luma.end(), run_.luma.data()));
  // On: Y comes back as a multiple of 16 (14-bit Y from the eight-colour module).
  SyntheticRawSpec spec = SmallSpec(24, 20, {6, 6, 12, 8});
  spec.eightAxis = true;
  // The second Start replaces the fixture's image, parameters, developer and run with ones from
  // the spec that turns the adjustment on.
  Start(spec, kDeveloperBayer);
  ASSERT_NE(param_->IsColorAdjustEnable(), 0);
  for (int c : {0, 1, 3}) {
    ASSERT_EQ(run_.colour[c].Create(run_.AreaSamples()), S_OK);
    for (uint32_t n = 0; n < run_.AreaSamples(); ++n)
      run_.colour[c][n] = static_cast<short>((n * (c + 3) * 613) % 16384);
  }
  ASSERT_EQ(developer_->RGBToYCrCb(run_), S_OK);
  ASSERT_EQ(developer_->EightAxisCorrect(run_), S_OK);
  for (uint32_t n = 0; n < run_.AreaSamples(); ++n) ASSERT_EQ(run_.luma[n] % 16, 0u);
}

// A whole Develop call, not single steps, with the grey flag set; at 8 and 14 bits every output
// pixel's three samples must be equal.
TEST_F(StepCasesTest, GreyFlagGivesEqualChannels) {
  SyntheticRawSpec spec = SmallSpec(64, 48, {6, 6, 52, 36});
  spec.developmentScene = true;
  Ref<IQelImage> image(ImageOfBlock(WriteSyntheticRaw(spec)));
  for (uint16_t bits : {8, 14}) {
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    developer->SetFlag(1);
    developer->SetBits(bits);
    Ref<IQelImage> out;
    ASSERT_EQ(developer->Develop(out.out()), S_OK);
    // The output covers the 52 x 36 area, three samples per pixel.
    for (uint32_t n = 0; n < 52u * 36u; ++n) {
      if (bits == 8) {
        const auto* p = static_cast<uint8_t*>(out->GetBuffer()) + 3 * n;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << n;
      } else {
        const auto* p = static_cast<uint16_t*>(out->GetBuffer()) + 3 * n;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << n;
      }
    }
  }
}

}  // namespace
}  // namespace keddrin::test
