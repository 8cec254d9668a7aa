// The image processors of the PCI-board cameras: LUT composition and the planes written per
// channel and model, refused level adjustments, matrices and their encoding, process switches,
// sharpness, colour and the model operations.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PartsRig.h"
#include "parts/ImageProcessor.h"
#include "testsupport/TempDir.h"

namespace zq::parts::test {
namespace {

// Checks the ZQ10, ZQ11, ZQ12 and ZQ40 image processors against a fake board. Each test builds a
// fresh PartsRig, drives one processor through its public calls, then inspects what came out: the
// writes the board recorded, the words it was primed to return for reads, and the error pair read
// through Pair. LutPlaneWrites narrows the recorded writes to the LUT-plane ids so a test can
// compare which planes were written and in what order. Level fills a level-adjust record in field
// order. LutFolders points the driver folder at an empty temporary directory for as long as it
// lives and resets the remembered LUT folders when it is built and when it is destroyed.
std::vector<int32_t> LutPlaneWrites(const FakeBoard& board) {
  std::vector<int32_t> ids;
  for (const ParamWrite& w : board.writes) {
    // Ids 55 to 58 are the LUT planes. Going by the cases below, red alone writes 55, blue alone
    // writes 57, and green comes with 58, the Bayer plane.
    if (w.id >= 55 && w.id <= 58) ids.push_back(w.id);
  }
  return ids;
}

// Channel 0 is the master curve in the cases below, and 1, 2 and 3 are red, green and blue.
tagCAM_IP_LEVEL_ADJUST_EX Level(int channel, int inLow, int inHigh, double gamma, int outLow, int outHigh) {
  return {channel, inLow, inHigh, gamma, outLow, outHigh};
}

// The processors read their default LUT from an empty folder: the internal curves.
struct LutFolders {
  zq::test::ScopedTempDir dir;
  LutFolders() {
    SetDriverFolderForTest(dir.Path());
    // Done on both construction and destruction so that no remembered folder passes from one test
    // into the next.
    ResetRememberedLutFoldersForTest();
  }
  ~LutFolders() {
    // An empty path restores the driver folder once the test ends.
    SetDriverFolderForTest("");
    ResetRememberedLutFoldersForTest();
  }
};

TEST(ImageProcessor, ForcedHardwareModeWritesTheDefaultLutScaledToTheHead) {
  LutFolders folders;
  const struct {
    const char* what;
    LutModel model;
    int shift;
  } cases[] = {{"ZQ10", LutModel::kZQ10, 1}, {"ZQ11", LutModel::kZQ11, 2}, {"ZQ12", LutModel::kZQ12, 2}};
  for (const auto& c : cases) {
    // A fresh rig for each model, so the plane writes of one case never mix into the next.
    PartsRig<CCoordinatesConverterZQ10> rig;
    std::unique_ptr<CImageProcesserZQ> ip;
    if (c.model == LutModel::kZQ10) ip = std::make_unique<CImageProcesserZQ10>(&rig.context);
    if (c.model == LutModel::kZQ11) ip = std::make_unique<CImageProcesserZQ11>(&rig.context);
    if (c.model == LutModel::kZQ12) ip = std::make_unique<CImageProcesserZQ12>(&rig.context);
    // The argument is the contrast that InternalLutEntry is given below. With the folder empty,
    // the defaults come from the internal curves.
    ip->ReadDefaultLUTFile(1);
    ASSERT_EQ(ip->SetLUTMode(static_cast<tagE_IP_LUT_MODE>(0), 1), 1) << c.what;
    // All four planes are written in the order red, green, Bayer, blue.
    EXPECT_EQ(LutPlaneWrites(rig.board), (std::vector<int32_t>{55, 56, 58, 57})) << c.what;
    const int n = DefaultLutSize(c.model).entries;
    // This samples the first entry, the quarter point and the last entry rather than all n.
    for (int x : {0, n / 4, n - 1}) {
      const LutEntry e = InternalLutEntry(c.model, 1, x);
      EXPECT_EQ(rig.board.LastWords(E_PRMID_LUT_RED)[x], e.red >> c.shift) << c.what << " x " << x;
      EXPECT_EQ(rig.board.LastWords(E_PRMID_LUT_BAYER)[x], e.bayer >> c.shift) << c.what << " x " << x;
    }
    // Green is checked only for its length, n entries.
    EXPECT_EQ(rig.board.LastWords(E_PRMID_LUT_GREEN).size(), static_cast<size_t>(n));
  }
}

TEST(ImageProcessor, LevelAdjustmentsRewriteThePlanesOfTheirChannel) {
  const struct {
    const char* what;
    bool zq40;
    int channel;
    std::vector<int32_t> planes;
  } cases[] = {
      {"ZQ11 master rewrites all", false, 0, {55, 56, 58, 57}},
      {"ZQ11 green with the Bayer plane", false, 2, {56, 58}},
      {"ZQ11 red", false, 1, {55}},
      {"ZQ11 blue", false, 3, {57}},
      {"ZQ40 green writes nothing", true, 2, {}},
      {"ZQ40 red with the Bayer plane", true, 1, {55, 58}},
  };
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ10> rig;
    std::unique_ptr<CImageProcesserZQ> ip;
    if (c.zq40) {
      ip = std::make_unique<CImageProcesserZQ40>(&rig.context);
    } else {
      ip = std::make_unique<CImageProcesserZQ11>(&rig.context);
    }
    // The highest output each model is given here. ZQ11 refuses 1024, as shown by the next test.
    const int outHigh = c.zq40 ? 4095 : 1023;
    const tagCAM_IP_LEVEL_ADJUST_EX level = Level(c.channel, 0, 2047, 1.0, 0, outHigh);
    ASSERT_EQ(ip->SetLuminanceLevel(1, &level), 1) << c.what;
    // ZQ40 writes no plane for green, and its red brings the Bayer plane with it. ZQ11 pairs Bayer
    // with green instead.
    EXPECT_EQ(LutPlaneWrites(rig.board), c.planes) << c.what;
    tagCAM_IP_LEVEL_ADJUST_EX back{};
    back.channel = c.channel;
    ASSERT_EQ(ip->GetLuminanceLevel(1, &back), 1);
    // The stored input high reads back even for ZQ40 green, where no plane was written.
    EXPECT_EQ(back.inputHigh, 2047);
  }
  // The curve doubles the input up to 2047: entry 1023 of the red plane maps to (2047 >> 2).
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.context);
  const tagCAM_IP_LEVEL_ADJUST_EX red = Level(1, 0, 2047, 1.0, 0, 1023);
  ASSERT_EQ(ip.SetLuminanceLevel(1, &red), 1);
  // Input 0..2047 is stretched over output 0..1023, so entry 1023 gives about 1023 × 1023 / 2047 ≈
  // 511.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_LUT_RED)[1023], 511);
  // Entries past input high clamp to output high.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_LUT_RED)[3000], 1023);
}

TEST(ImageProcessor, RefusedLevelAdjustmentsChangeNothing) {
  const tagCAM_IP_LEVEL_ADJUST_EX bad[] = {
      Level(0, 100, 100, 1.0, 0, 1023),  // input low = input high
      Level(0, 0, 4095, 10.5, 0, 1023),  // gamma above 10
      Level(0, 0, 4095, -0.1, 0, 1023),  // gamma below 0
      Level(4, 0, 4095, 1.0, 0, 1023),   // channel
      Level(1, 0, 4096, 1.0, 0, 1023),   // input above the range
      Level(1, -1, 4095, 1.0, 0, 1023),  // input below the range
      Level(1, 0, 4095, 1.0, 0, 1024),   // output above the range
      Level(1, 0, 4095, 1.0, 500, 400),  // output low above output high
  };
  // Each bad record gets its own rig and processor, so the values read back below are the
  // untouched initial ones.
  for (const auto& level : bad) {
    PartsRig<CCoordinatesConverterZQ10> rig;
    CImageProcesserZQ11 ip(&rig.context);
    EXPECT_EQ(ip.SetLuminanceLevel(1, &level), 0);
    // Every refused field gives the same level code, whichever field was wrong.
    EXPECT_EQ(Pair(ip), Error(kCAM_IP_INVALID_LEVEL_ADJUST));
    EXPECT_TRUE(rig.board.writes.empty());
    tagCAM_IP_LEVEL_ADJUST_EX back{};
    back.channel = 1;
    ip.GetLuminanceLevel(1, &back);
    // The initial red level is the full 0..4095 input, output up to 1023 and gamma 1.0.
    EXPECT_EQ(back.inputHigh, 4095);
    EXPECT_EQ(back.outputHigh, 1023);
    EXPECT_EQ(back.gamma, 1.0);
  }
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.context);
  // A null record gives the parameter code, not the level code.
  EXPECT_EQ(ip.SetLuminanceLevel(1, nullptr), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_API_INVALID_PARAM));
  tagCAM_IP_LEVEL_ADJUST_EX query{};
  query.channel = 7;
  // On a get, an unknown channel is refused with the level code.
  EXPECT_EQ(ip.GetLuminanceLevel(1, &query), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_IP_INVALID_LEVEL_ADJUST));
}

TEST(ImageProcessor, MatrixCoefficientEncoding) {
  const struct {
    tagCAM_EST_DECIMAL coefficient;
    uint16_t word;
  } cases[] = {
      {{1, 1, 64}, 0x0640}, {{0, 0, 0}, 0x0000}, {{0, 3, 127}, 0x037F}, {{1, 4, 0}, 0x0400}, {{1, 0, 1}, 0x077F},
  };
  for (const auto& c : cases) {
    uint16_t word = 0;
    ASSERT_TRUE(CImageProcesserZQ::ConvertToHardwareMatrixCoeff(c.coefficient, &word));
    EXPECT_EQ(word, c.word);
    const tagCAM_EST_DECIMAL back = CImageProcesserZQ::ConvertToSoftwareMatrixCoeff(word);
    // A zero magnitude never decodes as negative. Integer and fraction come back as given, so
    // decoding reverses the complement.
    EXPECT_EQ(back.sign != 0, c.coefficient.sign != 0 && (c.coefficient.integer != 0 || c.coefficient.fraction != 0));
    EXPECT_EQ(back.integer, c.coefficient.integer);
    EXPECT_EQ(back.fraction, c.coefficient.fraction);
  }
  // Beyond the head's range or malformed: refused.
  for (const tagCAM_EST_DECIMAL bad : {tagCAM_EST_DECIMAL{0, 4, 0}, tagCAM_EST_DECIMAL{1, 4, 1},
                                       tagCAM_EST_DECIMAL{0, 1, 128}, tagCAM_EST_DECIMAL{0, -1, 0}}) {
    uint16_t word = 0;
    // +4.0 is refused although −4.0 fits. Fraction 128 overflows seven bits, and a negative
    // integer is malformed.
    EXPECT_FALSE(CImageProcesserZQ::ConvertToHardwareMatrixCoeff(bad, &word));
  }
}

TEST(ImageProcessor, MatricesAreWrittenWholeOrNotAtAll) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.context);
  tagCAM_EST_DECIMAL matrix[3][4] = {};
  matrix[0][0] = {1, 1, 64};
  ASSERT_EQ(ip.Set3x4Matrix(1, matrix), 1);
  // The whole 3x4 matrix goes out as one write of 24 bytes, twelve words, with [0][0] first.
  ASSERT_EQ(rig.board.WritesTo(E_PRMID_COLOR_MATRIX).size(), 1u);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_COLOR_MATRIX)[0].bytes, 24);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_COLOR_MATRIX)[0], 0x0640);

  matrix[2][3] = {0, 5, 0};
  // A single coefficient out of range in [2][3] refuses the whole matrix, so the count of writes
  // stays at one.
  EXPECT_EQ(ip.Set3x4Matrix(1, matrix), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_API_INVALID_PARAM));
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_COLOR_MATRIX).size(), 1u);

  tagCAM_EST_DECIMAL chroma[6][2] = {};
  chroma[5][1] = {0, 2, 3};
  ASSERT_EQ(ip.SetChromaKeyMatrix(1, chroma), 1);
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_CHROMA_KEY)[0].bytes, 24);
  // [5][1] lands at word 11, so the words are row-major. {0,2,3} encodes as 0x0203.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_CHROMA_KEY)[11], 0x0203);

  rig.board.readWords[E_PRMID_CHROMA_KEY] = std::vector<uint16_t>(12, 0x0400);
  tagCAM_EST_DECIMAL back[6][2] = {};
  ASSERT_EQ(ip.GetChromaKeyMatrix(1, back), 1);
  // Word 0x0400 decodes to −4.0, that is, sign 1 and integer 4.
  EXPECT_EQ(back[3][1].sign, 1);
  EXPECT_EQ(back[3][1].integer, 4);

  // With configuration status 0 the sets are refused. The matrix is made valid again first, so the
  // error read afterwards can only come from the status.
  rig.board.configStatus = static_cast<tagE_CONFIGSTATUS>(0);
  EXPECT_EQ(ip.Set3x4Matrix(1, nullptr), 0);
  matrix[2][3] = {0, 0, 0};
  EXPECT_EQ(ip.Set3x4Matrix(1, matrix), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED));
}

TEST(ImageProcessor, ProcessSwitchesAreActiveLow) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ10 ip(&rig.context);
  // Switches are active low. All six flags on (0x3F) writes 0.
  ASSERT_EQ(ip.SetProcess(1, 0x3F), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_IP_PROCESS), std::vector<uint16_t>{0});
  ASSERT_EQ(ip.SetProcess(1, 0x05), 1);
  // 0x05 is written as its six-bit complement, 0x3A.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_IP_PROCESS), std::vector<uint16_t>{0x3A});
  rig.board.readWords[E_PRMID_IP_PROCESS] = {0};
  int32_t flags = 0;
  ASSERT_EQ(ip.GetProcess(1, &flags), 1);
  // A head word of 0 reads back as all six flags on.
  EXPECT_EQ(flags, 0x3F);
  EXPECT_EQ(ip.GetProcess(1, nullptr), 0);
}

TEST(ImageProcessor, SharpnessColourAndOrientationPerModel) {
  PartsRig<CCoordinatesConverterZQ40> rig40;
  CImageProcesserZQ40 zq40(&rig40.context);
  ASSERT_EQ(zq40.SetSharpness(1, static_cast<tagCAM_IP_SHARPNESS>(3)), 1);
  // ZQ40 takes sharpness 3 and writes it as 0.
  EXPECT_EQ(rig40.board.LastWords(E_PRMID_SHARPNESS), std::vector<uint16_t>{0});
  EXPECT_EQ(zq40.SetColor(1, static_cast<tagCAM_IP_COLOR_MODE>(0)), 0);
  EXPECT_EQ(Pair(zq40), Error(kCAM_IP_INVALID_COLOR_MODE));

  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ10 zq10(&rig.context);
  // ZQ10 refuses the sharpness ZQ40 accepts, but takes 2 and writes it as 32.
  EXPECT_EQ(zq10.SetSharpness(1, static_cast<tagCAM_IP_SHARPNESS>(3)), 0);
  EXPECT_EQ(Pair(zq10), Error(kCAM_IP_INVALID_SHARPNESS));
  ASSERT_EQ(zq10.SetSharpness(1, static_cast<tagCAM_IP_SHARPNESS>(2)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SHARPNESS), std::vector<uint16_t>{32});
  EXPECT_EQ(zq10.SetOrientation(1, static_cast<tagCAM_IP_ORIENTATION>(4), 0), 0);
  EXPECT_EQ(Pair(zq10), Error(kCAM_IP_INVALID_ORIENTATION));
  ASSERT_EQ(zq10.SetOrientation(1, kCAM_IP_ORIENTATION_MIRROR, 0), 1);
  // Mirror is written as 2 and also stored in the converter, which reports it back.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_ORIENTATION), std::vector<uint16_t>{2});
  tagCAM_IP_ORIENTATION orientation{};
  rig.converter.GetLVOrientation(&orientation);
  EXPECT_EQ(orientation, kCAM_IP_ORIENTATION_MIRROR);

  // ZQ12 writes 0 for colour 4 and reads head value 0 back as the colour last set.
  PartsRig<CCoordinatesConverterZQ12> rig12;
  CImageProcesserZQ12 zq12(&rig12.context);
  ASSERT_EQ(zq12.SetColor(1, static_cast<tagCAM_IP_COLOR_MODE>(4)), 1);
  EXPECT_EQ(rig12.board.LastWords(E_PRMID_LV_FORMAT), std::vector<uint16_t>{0});
  EXPECT_EQ(rig12.board.LastWords(E_PRMID_SIA_FORMAT), std::vector<uint16_t>{0});
  rig12.board.readWords[E_PRMID_LV_FORMAT] = {0};
  rig12.board.readWords[E_PRMID_SIA_FORMAT] = {0};
  tagCAM_IP_COLOR_MODE color{};
  ASSERT_EQ(zq12.GetColor(1, &color), 1);
  EXPECT_EQ(color, 4);
  rig12.board.readWords[E_PRMID_LV_FORMAT] = {1};
  // A live value of 1 beside a still value of 0 is reported as an interface error.
  EXPECT_EQ(zq12.GetColor(1, &color), 0);
  EXPECT_EQ(Pair(zq12), Error(kCAM_IFCARD_ERROR));
  rig12.board.readWords[E_PRMID_LV_FORMAT] = {4};
  rig12.board.readWords[E_PRMID_SIA_FORMAT] = {0};
  // A live value of 4 is not one this model reads back, so it is reported as undefined.
  EXPECT_EQ(zq12.GetColor(1, &color), 0);
  EXPECT_EQ(Pair(zq12), Error(kCAM_IFCARD_UNDEFINED_PARAM_ERROR));
}

TEST(ImageProcessor, ModelOperations) {
  PartsRig<CCoordinatesConverterZQ40> rig40;
  CImageProcesserZQ40 zq40(&rig40.context);
  EXPECT_EQ(zq40.SetDarkImageTimes(1, 3), 0);
  EXPECT_EQ(Pair(zq40), Error(kCAM_IP_INVALID_DARK_IMAGE_TIMES));
  // The dark-image flag follows noise reduction: 0 before it is set, 1 after mode 3.
  EXPECT_EQ(zq40.IsDrakImageOnly(), 0);
  ASSERT_EQ(zq40.SetNoiseReduction(1, static_cast<tagCAM_IP_NOISE_REDUCTION>(3)), 1);
  EXPECT_EQ(zq40.IsDrakImageOnly(), 1);
  rig40.board.readWords[E_PRMID_NOISE_REDUCTION] = {9};
  tagCAM_IP_NOISE_REDUCTION nr{};
  // Head value 9 is no known noise-reduction mode.
  EXPECT_EQ(zq40.GetNoiseReduction(1, &nr), 0);
  EXPECT_EQ(Pair(zq40), Error(kCAM_IFCARD_UNDEFINED_PARAM_ERROR));

  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 zq11(&rig.context);
  uint16_t r = 0, g = 0, b = 0;
  ASSERT_EQ(zq11.GetCustomBWCoefficient(&r, &g, &b), 1);
  // The defaults come without a board read and sum to 256: 77+150+29.
  EXPECT_EQ(std::vector<uint16_t>({r, g, b}), std::vector<uint16_t>({77, 150, 29}));
  EXPECT_EQ(rig.board.reads, 0);
  EXPECT_EQ(zq11.SetCustomBWCoefficient(1.5, 0.25, 2.0), 0);
  EXPECT_EQ(Pair(zq11), Error(kCAM_IP_INVALID_CUSTOM_BW_COEFFICIENT));
  // A refused set writes nothing.
  EXPECT_TRUE(rig.board.writes.empty());
  ASSERT_EQ(zq11.SetCustomBWCoefficient(1.5, 0.25, 0.0), 1);
  // Each coefficient is written with eight fraction bits: 1.5×256=0x0180 and 0.25×256=0x0040.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_BW_COEFFICIENTS), (std::vector<uint16_t>{0x0180, 0x0040, 0x0000}));

  // This shares zq11's rig. The clamp read is reported as unsupported on ZQ10.
  CImageProcesserZQ10 zq10(&rig.context);
  int32_t clamp = 0;
  EXPECT_EQ(zq10.GetOBClamp(1, &clamp), 0);
  EXPECT_EQ(Pair(zq10), Error(kCAM_NOT_SUPPORTED));

  // ZQ12 colour space: an unknown head value is an error.
  CImageProcesserZQ12 zq12(&rig.context);
  EXPECT_EQ(zq12.SetColorSpace(static_cast<tagCAM_IP_COLOR_SPACE_MODE>(2)), 0);
  EXPECT_EQ(Pair(zq12), Error(kCAM_IP_INVALID_COLOR_SPACE_MODE));
  ASSERT_EQ(zq12.SetColorSpace(static_cast<tagCAM_IP_COLOR_SPACE_MODE>(1)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_COLOR_SPACE), std::vector<uint16_t>{1});
  rig.board.readWords[E_PRMID_COLOR_SPACE] = {2};
  auto space = static_cast<tagCAM_IP_COLOR_SPACE_MODE>(7);
  // A refused read leaves the output at its sentinel 7.
  EXPECT_EQ(zq12.GetColorSpace(&space), 0);
  EXPECT_EQ(Pair(zq12), Error(kCAM_IFCARD_UNDEFINED_PARAM_ERROR));
  EXPECT_EQ(space, 7);
}

}  // namespace
}  // namespace zq::parts::test
