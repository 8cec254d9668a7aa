// Whole developments of the synthetic scene: the same bytes at any thread count, a region equal to
// the same rectangle of the whole run, planes that do not depend on what the working memory held,
// the synthetic block and Lumbrel's built-in test image through QelGetImage, and the dumps.
#include <gtest/gtest.h>

#include <omp.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "DevelopFixture.h"
#include "testsupport/TempDir.h"

namespace keddrin::test {
namespace {

// A cropped frame of the development scene: 208 x 160, area (10, 12, 184, 136).
SyntheticRawSpec CroppedSpec(bool eightAxis) {
  // The area is given as x, y, width and height inside the 208 x 160 frame, so the developed
  // output of this spec is 184 x 136 pixels; the two flags are the only settings the tests change
  // from SmallSpec's.
  SyntheticRawSpec spec = SmallSpec(208, 160, {10, 12, 184, 136});
  spec.developmentScene = true;
  spec.eightAxis = eightAxis;
  return spec;
}

// Copies line bytes times height, so any padding at the end of a line is part of every comparison;
// the first factor is widened to 64 bits so the product cannot wrap in 32-bit arithmetic.
std::vector<uint8_t> Bytes(IQelImage* image) {
  const auto* data = static_cast<const uint8_t*>(image->GetBuffer());
  return std::vector<uint8_t>(data, data + uint64_t{image->GetLineBytes()} * image->GetHeight());
}

// Develops with a developer made for this call alone, so the result is the reference a reused
// developer is compared with. A region whose width (region[2]) is 0, including the default {},
// means SetROI is never called. The EXPECTs do not stop the test, so a failed Develop gives an
// empty vector instead of dereferencing a null image.
std::vector<uint8_t> DevelopBytes(IQelImage* input, uint16_t type, uint16_t mode, uint16_t bits, uint16_t flag = 0,
                                  const std::array<uint32_t, 4>& region = {}) {
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(type));
  EXPECT_EQ(developer->SetInput(input), S_OK);
  developer->SetMode(mode);
  developer->SetBits(bits);
  developer->SetFlag(flag);
  if (region[2] != 0) developer->SetROI(region[0], region[1], region[2], region[3]);
  Ref<IQelImage> out;
  EXPECT_EQ(developer->Develop(out.out()), S_OK);
  return out ? Bytes(out.get()) : std::vector<uint8_t>();
}

class WholeRunTest : public ::testing::Test {
 protected:
  // The tests change the process-wide OpenMP thread count; putting it back to one per processor
  // keeps that setting from carrying into the next test.
  void TearDown() override { omp_set_num_threads(omp_get_num_procs()); }
};

TEST_F(WholeRunTest, SameBytesAtAnyThreadCount) {
  // Every mode once, the three developers in turn, eight-axis off and on.
  for (bool eightAxis : {false, true}) {
    SyntheticRawSpec spec = SmallSpec(120, 96, {6, 8, 106, 82});
    spec.developmentScene = true;
    spec.eightAxis = eightAxis;
    Ref<IQelImage> image(ImageOfBlock(WriteSyntheticRaw(spec)));
    for (uint16_t mode = 1; mode <= 5; ++mode) {
      // The developer type cycles through 0, 1 and 3, and eight-axis shifts the cycle by one so
      // each mode meets a different type. Without eight-axis, modes 1..5 give (1,2,0,1,2), with 2
      // mapped to 3: types 1, 3, 0, 1, 3. With it, the values 2,0,1,2,0 give types 3, 0, 1, 3, 0.
      const uint16_t type =
          static_cast<uint16_t>((mode + (eightAxis ? 1 : 0)) % 3 == 2 ? 3 : (mode + (eightAxis ? 1 : 0)) % 3);
      // Even modes develop to 8 bits and odd ones to 14, so both output widths are covered.
      const uint16_t bits = mode % 2 == 0 ? 8 : 14;
      // The single-thread run is the reference that every other thread count must match byte for
      // byte.
      omp_set_num_threads(1);
      const std::vector<uint8_t> one = DevelopBytes(image.get(), type, mode, bits);
      ASSERT_FALSE(one.empty());
      for (int threads : {2, 3, 8}) {
        omp_set_num_threads(threads);
        EXPECT_EQ(DevelopBytes(image.get(), type, mode, bits), one)
            << "type " << type << " mode " << mode << " threads " << threads << " eight-axis " << eightAxis;
      }
    }
  }
}

// Cancels at one step.
class CancelAt : public IQelDevelopSink {
 public:
  explicit CancelAt(uint32_t step) : step_(step) {}
  // Returning 0 from OnProgress at the chosen step is what the developer treats as a cancel;
  // Develop then returns E_ABORT.
  int OnProgress(uint32_t step, uint32_t) override { return step == step_ ? 0 : 1; }

 private:
  uint32_t step_;
};

// A developer hands its planes from one run to the next: whatever the last run left in them
// (another scene, another size, a region, a cancelled run), every run gives the bytes of a fresh
// developer.
TEST_F(WholeRunTest, RunAfterRunOnOneDeveloperGivesTheBytesOfAFreshOne) {
  omp_set_num_threads(3);
  Ref<IQelImage> scene(ImageOfBlock(WriteSyntheticRaw(CroppedSpec(false))));
  SyntheticRawSpec noiseSpec = CroppedSpec(false);
  std::vector<uint8_t> noiseBlock = WriteSyntheticRaw(noiseSpec);
  std::mt19937 rng(7);
  // Replaces every sample with a value in 0..16383, the 14-bit range, from a generator with a
  // fixed seed so the noise is the same on every run. The noisy planes then differ as much as
  // possible from the scene's.
  FillSamples(noiseBlock, noiseSpec, [&](uint32_t, uint32_t) { return static_cast<uint16_t>(rng() % 16384); });
  Ref<IQelImage> noise(ImageOfBlock(noiseBlock));
  // A smaller frame with odd sizes, so a later run must cope with planes left at another size.
  SyntheticRawSpec otherSpec = SmallSpec(77, 61, {5, 6, 67, 50});
  otherSpec.developmentScene = true;
  Ref<IQelImage> other(ImageOfBlock(WriteSyntheticRaw(otherSpec)));
  struct Run {
    IQelImage* image;
    uint16_t mode, bits;
    std::array<uint32_t, 4> region;
    // The progress step at which CancelAt cancels; 0 installs no sink at all (see the SetEventSink
    // call below).
    uint32_t cancelAt;  // 0: runs to the end
  };
  // Each run meets what the one before left: noise before the scene, a cancel at step 9, another
  // frame size, a region, then the scene again. The last run repeats the second, so its bytes must
  // equal those of a fresh developer despite all that came between.
  const Run runs[] = {{noise.get(), 1, 14, {}, 0},
                      {scene.get(), 1, 14, {}, 0},
                      {noise.get(), 2, 8, {}, 9},
                      {scene.get(), 3, 16, {}, 0},
                      {other.get(), 1, 14, {}, 0},
                      {scene.get(), 5, 12, {}, 0},
                      {scene.get(), 3, 14, {3, 5, 61, 47}, 0},
                      {noise.get(), 4, 10, {}, 0},
                      {scene.get(), 1, 14, {}, 0}};
  for (uint16_t type : {kDeveloperBayer, kDeveloperShiftBayer, kDeveloperWhiteBalanceBayer}) {
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(type));
    int index = 0;
    for (const Run& run : runs) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " run " << index++);
      CancelAt cancel(run.cancelAt);
      ASSERT_EQ(developer->SetInput(run.image), S_OK);
      developer->SetMode(run.mode);
      developer->SetBits(run.bits);
      // SetROI is called on every run, with all zeros when the run has none. The comparison with a
      // fresh developer that never saw SetROI requires that zeros leave no region from the run
      // before.
      developer->SetROI(run.region[0], run.region[1], run.region[2], run.region[3]);
      developer->SetEventSink(run.cancelAt != 0 ? &cancel : nullptr);
      Ref<IQelImage> out;
      if (run.cancelAt != 0) {
        // A cancelled run is only checked for E_ABORT; it leaves half-worked planes behind for the
        // next run to overwrite.
        EXPECT_EQ(developer->Develop(out.out()), E_ABORT);
        continue;
      }
      ASSERT_EQ(developer->Develop(out.out()), S_OK);
      EXPECT_EQ(Bytes(out.get()), DevelopBytes(run.image, type, run.mode, run.bits, 0, run.region));
    }
  }
}

TEST_F(WholeRunTest, FullSyntheticFrameThroughQelGetImageAtOneAndEightThreads) {
  const std::vector<uint8_t> block = WriteSyntheticRaw(SyntheticDevelopmentSpec(true));
  Ref<IQelImage> image(ImageOfBlock(block));
  ASSERT_TRUE(image);
  omp_set_num_threads(1);
  const std::vector<uint8_t> one = DevelopBytes(image.get(), kDeveloperBayer, 1, 14);
  // The full frame develops to 1600 x 1200 pixels of three 2-byte channels at 14 bits; Bytes
  // counts whole lines, so this also requires lines with no padding.
  EXPECT_EQ(one.size(), 1600u * 1200u * 3u * 2u);
  omp_set_num_threads(8);
  EXPECT_EQ(DevelopBytes(image.get(), kDeveloperBayer, 1, 14), one);
}

TEST_F(WholeRunTest, RegionEqualsTheSameRectangleOfTheWholeRun) {
  omp_set_num_threads(2);
  Ref<IQelImage> image(ImageOfBlock(WriteSyntheticRaw(CroppedSpec(true))));
  // Whole rows are 184 pixels of 6 bytes: three 16-bit channels at 14 bits.
  constexpr uint32_t kAreaWidth = 184;
  // Corners at even and odd columns and rows of the area (whose corner is at an even column and row).
  const std::array<uint32_t, 4> regions[] = {
      {0, 0, 40, 30}, {1, 0, 41, 30}, {0, 1, 40, 31}, {13, 27, 37, 22}, {143, 105, 41, 31}};
  for (uint16_t type : {0, 1, 3}) {
    const std::vector<uint8_t> whole = DevelopBytes(image.get(), type, 3, 14);
    for (const auto& region : regions) {
      const std::vector<uint8_t> part = DevelopBytes(image.get(), type, 3, 14, 0, region);
      // A region's output is packed: width times height times 6 bytes, with no padding.
      ASSERT_EQ(part.size(), uint64_t{region[2]} * region[3] * 6);
      for (uint32_t row = 0; row < region[3]; ++row) {
        // Start of this row's rectangle in the whole run; for region (13, 27) and row 0 it is (27
        // * 184 + 13) * 6 = 29886.
        const uint8_t* expected = whole.data() + ((uint64_t{region[1]} + row) * kAreaWidth + region[0]) * 6;
        ASSERT_TRUE(
            std::equal(expected, expected + uint64_t{region[2]} * 6, part.data() + uint64_t{row} * region[2] * 6))
            << "type " << type << " region " << region[0] << "," << region[1] << " row " << row;
      }
    }
  }
}

TEST_F(WholeRunTest, WorkingMemoryFullOfAPatternGivesTheSameBytes) {
  omp_set_num_threads(2);
  Ref<IQelImage> image(ImageOfBlock(WriteSyntheticRaw(SmallSpec(64, 48, {5, 6, 52, 38}))));
  for (uint16_t type : {0, 1, 3}) {
    // The reference run, made before any IP buffer is active.
    const std::vector<uint8_t> heap = DevelopBytes(image.get(), type, 1, 14);
    // 16 MiB, filled with 0xA5 so that any byte the developer reads before writing it shows up as
    // a difference from the reference.
    std::vector<uint8_t> memory(16u << 20, 0xA5);
    Ref<IQelIPBuffer> buffer;
    ASSERT_EQ(QelCreateIPBuffer(buffer.out()), S_OK);
    ASSERT_EQ(buffer->AddBlock(memory.size(), memory.data()), S_OK);
    ASSERT_EQ(buffer->Activate(), S_OK);
    // This run happens while the pattern-filled buffer is active; Deactivate follows before the
    // comparison so the buffer is not left active after the test.
    const std::vector<uint8_t> pattern = DevelopBytes(image.get(), type, 1, 14);
    ASSERT_EQ(buffer->Deactivate(), S_OK);
    EXPECT_EQ(pattern, heap) << "type " << type;
  }
}

TEST_F(WholeRunTest, BuiltInTestImageUnderALargerParameterObjectFails) {
  zq::test::ScopedTempDir dir;
  // Simulator=1 in the Lumbrel setting file, named through ZQ_LUMBREL_INI, is what makes
  // QelGetImage with no data and size 0 return Lumbrel's built-in test image.
  zq::test::WriteTextFile(dir.File("Lumbrel.ini"), "[Simulator]\nSimulator=1\n");
  ::setenv("ZQ_LUMBREL_INI", dir.File("Lumbrel.ini").c_str(), 1);
  Ref<IQelImage> image;
  const HRESULT made = QelGetImage(image.out(), nullptr, 0);
  ::unsetenv("ZQ_LUMBREL_INI");
  // The result is only checked after the variable is unset, so a failing assertion cannot leave it
  // set for later tests.
  ASSERT_EQ(made, S_OK);
  ASSERT_EQ(image->GetWidth(), 1434u);
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  Ref<IQelImage> out;
  // The developer accepts the image as input but must refuse to develop it.
  EXPECT_EQ(developer->Develop(out.out()), E_FAIL);
}

class DumpTest : public ::testing::Test {
 protected:
  // Every dump test reads its switches from a Keddrin.ini in its own temporary folder, which does
  // not exist until the test writes it; the empty path in TearDown drops the override again.
  void SetUp() override { testing::SetKeddrinIniPath(dir_.File("Keddrin.ini")); }
  void TearDown() override { testing::SetKeddrinIniPath(""); }
  zq::test::ScopedTempDir dir_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // std::getline does not produce an empty last line for a trailing newline, and empty text gives
  // no lines at all.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(DumpTest, GammaDumpOnlyWithItsKey) {
  omp_set_num_threads(2);
  Ref<IQelImage> image(ImageOfBlock(WriteSyntheticRaw(SmallSpec(40, 32, {6, 6, 28, 20}))));
  Ref<IQelImage> out;
  {
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    ASSERT_EQ(developer->Develop(out.out()), S_OK);
    // With no switch file, Develop writes no Gamma.txt content.
    EXPECT_EQ(zq::test::ReadTextFile(dir_.File("Gamma.txt")), "");
  }
  zq::test::WriteTextFile(dir_.File("Keddrin.ini"), "[Debug]\nOutputGamma=1\n");
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  ASSERT_EQ(developer->Develop(out.out()), S_OK);
  const std::vector<std::string> lines = Lines(zq::test::ReadTextFile(dir_.File("Gamma.txt")));
  // One line per sample of the 28 x 20 area, each with three lowercase hex fields separated by two
  // tabs.
  ASSERT_EQ(lines.size(), 28u * 20u);
  for (const std::string& line : lines) {
    ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    ASSERT_EQ(line.find_first_not_of("0123456789abcdef\t"), std::string::npos) << line;
  }
  // Only the gamma key is set, so the gap dump stays empty.
  EXPECT_EQ(zq::test::ReadTextFile(dir_.File("GGap.txt")), "");
}

TEST_F(DumpTest, EdgeDumpPrintsTheSignedPlaneInThirtyTwoBits) {
  omp_set_num_threads(2);
  const SyntheticRawSpec spec = SmallSpec(40, 32, {6, 6, 28, 20});
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  // Values 0, 3000, 6000, 9000 or 12000 in a diagonal pattern; for example (1, 0) gives 7 % 5 = 2,
  // i.e. 6000, and (1, 1) gives 20 % 5 = 0. Its sharp steps drive the band-pass plane below zero
  // at some samples.
  FillSamples(block, spec, [](uint32_t x, uint32_t y) { return static_cast<uint16_t>((x * 7 + y * 13) % 5 * 3000); });
  Ref<IQelImage> image(ImageOfBlock(block));
  zq::test::WriteTextFile(dir_.File("Keddrin.ini"), "[Debug]\nOutputEdgeBPF=1\nOutputEdgeBPF_IntermediateData=1\n");
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  Ref<IQelImage> out;
  ASSERT_EQ(developer->Develop(out.out()), S_OK);
  // The plane itself, from the steps run alone.
  DevelopRun run;
  // These five steps, in this order, rebuild in run the plane that Develop dumped, so every dump
  // line can be compared with its value.
  ASSERT_EQ(developer->PrepareRun(run), S_OK);
  ASSERT_EQ(developer->CopyInput(run), S_OK);
  ASSERT_EQ(developer->GGapCorrect(run), S_OK);
  ASSERT_EQ(developer->EdgeGamma(run), S_OK);
  ASSERT_EQ(developer->EdgeBandPass(run), S_OK);
  const std::vector<std::string> lines = Lines(zq::test::ReadTextFile(dir_.File("EdgeBPF.txt")));
  ASSERT_EQ(lines.size(), run.AreaSamples());
  bool negative = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    char expected[16];
    // The cast prints a negative value in two's complement, e.g. -1 as ffffffff and -2 as
    // fffffffe; 16 chars hold eight hex digits and the terminator.
    std::snprintf(expected, sizeof expected, "%x", static_cast<uint32_t>(run.edgeBandPass[n]));
    ASSERT_EQ(lines[n], expected);
    negative = negative || run.edgeBandPass[n] < 0;
  }
  // Without at least one negative sample, the check above would not cover the signed case the test
  // is named for.
  EXPECT_TRUE(negative);
  for (const char* name :
       {"EdgeBPF_rvh.txt", "EdgeBPF_gap.txt", "EdgeBPF_wg.txt", "EdgeBPF_wy.txt", "EdgeBPF_ydao.txt"}) {
    EXPECT_EQ(Lines(zq::test::ReadTextFile(dir_.File(name))).size(), run.AreaSamples()) << name;
  }
  // The first line of the combined dump holds several tab-separated fields.
  EXPECT_EQ(Lines(zq::test::ReadTextFile(dir_.File("EdgeBPF_GhGvGhlGvl.txt")))[0].find('\t') != std::string::npos,
            true);
  // The default detection limit is 0, so every gap is 63.
  for (const std::string& line : Lines(zq::test::ReadTextFile(dir_.File("EdgeBPF_gap.txt")))) ASSERT_EQ(line, "3f");
}

TEST_F(DumpTest, FlatFrameIsBalancedAndEdgeFree) {
  // Flat P and Q: the direction balance is 64 everywhere, and the edge depends only on the kind
  // of site (the filters' weight sums over a flat plane).
  omp_set_num_threads(2);
  const SyntheticRawSpec spec = SmallSpec(40, 32, {6, 6, 28, 20});
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  FillSamples(block, spec, [](uint32_t, uint32_t) { return uint16_t{6000}; });
  Ref<IQelImage> image(ImageOfBlock(block));
  zq::test::WriteTextFile(dir_.File("Keddrin.ini"), "[Debug]\nOutputEdgeBPF=1\nOutputEdgeBPF_IntermediateData=1\n");
  Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(kDeveloperBayer));
  ASSERT_EQ(developer->SetInput(image.get()), S_OK);
  Ref<IQelImage> out;
  ASSERT_EQ(developer->Develop(out.out()), S_OK);
  const std::vector<std::string> rvh = Lines(zq::test::ReadTextFile(dir_.File("EdgeBPF_rvh.txt")));
  ASSERT_EQ(rvh.size(), 28u * 20u);
  // Dumps are hexadecimal, so the balance of 64 appears as "40".
  for (const std::string& line : rvh) ASSERT_EQ(line, "40");
  const std::vector<std::string> edge = Lines(zq::test::ReadTextFile(dir_.File("EdgeBPF.txt")));
  ASSERT_EQ(edge.size(), 28u * 20u);
  // Green and other centres see different taps, so the edge takes one value per kind of site.
  for (uint32_t n = 0; n < edge.size(); ++n) ASSERT_EQ(edge[n], edge[(n / 28 + n % 28) % 2]) << n;
}

TEST_F(DumpTest, MinusOnePrintsAsEightFs) {
  zq::test::WriteTextFile(dir_.File("Keddrin.ini"), "[Debug]\n");
  DebugSwitches switches;
  const int32_t values[2] = {-1, 255};
  // Each value is written as lowercase hex with no leading zeros, one per line.
  switches.Dump("Minus.txt", 2, {[&](uint64_t i) { return static_cast<uint32_t>(values[i]); }});
  EXPECT_EQ(zq::test::ReadTextFile(dir_.File("Minus.txt")), "ffffffff\nff\n");
  // A dump that cannot be created is skipped.
  testing::SetKeddrinIniPath(dir_.File("missing/Keddrin.ini"));
  DebugSwitches unwritable;
  unwritable.Dump("Minus.txt", 2, {[&](uint64_t i) { return static_cast<uint32_t>(values[i]); }});
  // Dump must return without writing, and with no readable file every switch is off.
  EXPECT_FALSE(unwritable.On("OutputGamma"));
}

TEST_F(DumpTest, EnvironmentNamesTheSwitchFileWithoutAnOverride) {
  // An empty override makes KeddrinIniPath fall back to the environment variable.
  testing::SetKeddrinIniPath("");
  ::setenv(kKeddrinIniVariable, dir_.File("Other.ini").c_str(), 1);
  EXPECT_EQ(KeddrinIniPath(), dir_.File("Other.ini"));
  ::unsetenv(kKeddrinIniVariable);
  // With neither the override nor the variable, the path is still a file named Keddrin.ini.
  const std::string beside = KeddrinIniPath();
  EXPECT_EQ(beside.substr(beside.size() - std::string("/Keddrin.ini").size()), "/Keddrin.ini");
}

}  // namespace
}  // namespace keddrin::test
