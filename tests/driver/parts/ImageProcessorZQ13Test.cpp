// The ZQ13 image processor: anti-halation (checked before anything is written, the curve from the
// halation-rejection module, the caches), the eight-colour emphasis through the eight-colour
// module, the development noise reduction, the still colour-development value, colour space, the
// 14-bit default LUTs and the development LUT composed aside.
#include "parts/ImageProcessorZQ13.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PartsRig.h"
#include "imageparam/Lumbrel.h"
#include "parts/DefaultLut.h"
#include "services/ModuleLoader.h"
#include "testsupport/TempDir.h"

namespace zq::parts::test {
namespace {

using Words = std::vector<uint16_t>;
// Casts any int to the mode, so tests can pass out-of-range values such as 2. In these tests 1 is
// on and 0 is off.
auto On(int v) { return static_cast<tagCAM_IP_ANTI_HALATION_MODE>(v); }

// The real modules for the whole test, and a driver folder without default-LUT files.
struct Modules : ::testing::Test {
  void SetUp() override {
    // Points the loader at the folder of built modules, so the halation-rejection and eight-colour
    // modules really load.
    CModuleLoader::SetFolderForTests(ZQ_MODULE_FOLDER_PARTS_ZQ13_MODULES);
    // The folder starts empty, so default LUTs come from the internal curves unless a test writes
    // a file into it.
    SetDriverFolderForTest(lutFolder.Path());
  }
  void TearDown() override {
    // Both folders are reset so that neither reaches later tests.
    CModuleLoader::SetFolderForTests("");
    SetDriverFolderForTest("");
  }
  zq::test::ScopedTempDir lutFolder;
  PartsRig<CCoordinatesConverterZQ13> rig;
};

using ImageProcessorZQ13 = Modules;

// The switch writes of the board: (index, value).
std::vector<std::pair<int, int>> Switches(const FakeBoard& board) {
  std::vector<std::pair<int, int>> out;
  // The switch number is the write's first index and its value is the first word. .at(0) throws if
  // a write carries no words.
  for (const ParamWrite& w : board.WritesTo(E_PRMID_IP_SWITCH)) out.emplace_back(w.firstIndex, w.words.at(0));
  return out;
}

// Asks the module itself for the 45-value curve at a level, so the processor's writes can be
// compared with the module's own output. If the factory is missing it returns all zeros, which the
// caller's ASSERT_NE rejects.
std::vector<int32_t> ModuleCurve(int32_t level) {
  std::vector<int32_t> curve(45, 0);
  auto factory = CModuleLoader::HalationRejectionFactory();
  EXPECT_NE(factory, nullptr);
  if (factory == nullptr) return curve;
  PAVVICK::IHalationRejectionService* service = nullptr;
  EXPECT_EQ(factory(&service, nullptr, nullptr), S_OK);
  PAVVICK::IHalationRejectionCmd* command = nullptr;
  EXPECT_EQ(service->CreateCmdInstance(PAVVICK::IID_IHalationRejectionCmd, reinterpret_cast<void**>(&command)), S_OK);
  EXPECT_EQ(command->GetCurveTable10bit(level, curve.data()), S_OK);
  command->Release();
  // Released in the reverse order of creation.
  service->Release();
  return curve;
}

TEST_F(ImageProcessorZQ13, AntiHalationWritesTheSwitchTheCurveAndTheValuesOnce) {
  CImageProcesserZQ13 ip(&rig.context);
  // −1 takes the default level, saturation and strength, which read back below as 10, 64 and 30.
  // The anti-halation switch is index 12.
  ASSERT_EQ(ip.SetAntiHalationMode(1, On(1), -1, -1, -1), 1);
  EXPECT_EQ(Switches(rig.board), (std::vector<std::pair<int, int>>{{12, 1}}));
  const std::vector<int32_t> curve = ModuleCurve(10);
  ASSERT_NE(curve, std::vector<int32_t>(45, 0));
  const std::vector<ParamWrite> writes = rig.board.WritesTo(E_PRMID_ASYMMETRY_CURVE);
  // The 45 curve values go out as 45 separate writes.
  ASSERT_EQ(writes.size(), 45u);
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(writes[k].firstIndex, k);
    EXPECT_EQ(writes[k].words, Words{uint16_t(curve[k])});
    // The middle fifteen take two words each, at indices 15, 17 … 43: the low 16 bits, then bits
    // 16–21.
    EXPECT_EQ(writes[15 + k].firstIndex, 15 + 2 * k);
    EXPECT_EQ(writes[15 + k].words, (Words{uint16_t(curve[15 + k]), uint16_t((curve[15 + k] >> 16) & 0x3F)}));
    // The last fifteen follow at indices 45–59.
    EXPECT_EQ(writes[30 + k].firstIndex, 45 + k);
    EXPECT_EQ(writes[30 + k].words, Words{uint16_t(curve[30 + k])});
  }
  EXPECT_EQ(rig.board.LastWords(E_PRMID_ANTI_HALATION_SATURATION), Words{64});
  EXPECT_EQ(rig.board.LastWords(E_PRMID_ANTI_HALATION), Words{30});

  rig.board.writes.clear();
  ASSERT_EQ(ip.SetAntiHalationMode(1, On(1), -1, -1, -1), 1);
  EXPECT_EQ(Switches(rig.board), (std::vector<std::pair<int, int>>{{12, 1}}));
  // Repeating the same values rewrites only the switch. The curve, saturation and strength are not
  // sent again.
  EXPECT_EQ(rig.board.writes.size(), 1u);

  tagCAM_IP_ANTI_HALATION_MODE on{};
  int32_t level = 0, saturation = 0, strength = 0;
  ASSERT_EQ(ip.GetAntiHalationMode(1, &on, &level, &saturation, &strength), 1);
  EXPECT_EQ((std::vector<int>{on, level, saturation, strength}), (std::vector<int>{1, 10, 64, 30}));
  // Switching off writes the switch only and keeps the values.
  rig.board.writes.clear();
  // Out-of-range values are accepted when switching off. They are neither written nor stored.
  ASSERT_EQ(ip.SetAntiHalationMode(1, On(0), 999, 999, 999), 1);
  EXPECT_EQ(Switches(rig.board), (std::vector<std::pair<int, int>>{{12, 0}}));
  EXPECT_EQ(rig.board.writes.size(), 1u);
}

TEST_F(ImageProcessorZQ13, RefusedAntiHalationValuesWriteNothing) {
  const struct {
    int on;
    int32_t level, saturation, strength;
    int error;
  } cases[] = {
      {2, -1, -1, -1, kCAM_IP_INVALID_ANTI_HALATION_MODE},
      {1, 15, -1, -1, kCAM_IP_INVALID_ANTI_HALATION_ASYMMETRY},
      {1, 110, -1, -1, kCAM_IP_INVALID_ANTI_HALATION_ASYMMETRY},
      {1, -10, -1, -1, kCAM_IP_INVALID_ANTI_HALATION_ASYMMETRY},
      {1, 20, 256, -1, kCAM_IP_INVALID_ANTI_HALATION_SATURATION},
      {1, 20, -2, -1, kCAM_IP_INVALID_ANTI_HALATION_SATURATION},
      {1, 20, 100, 256, kCAM_IP_INVALID_ANTI_HALATION_STRENGTH},
  };
  // A fresh rig per case, so an empty write list proves the refusal came before the switch too.
  for (const auto& c : cases) {
    PartsRig<CCoordinatesConverterZQ13> r;
    CImageProcesserZQ13 ip(&r.context);
    EXPECT_EQ(ip.SetAntiHalationMode(1, On(c.on), c.level, c.saturation, c.strength), 0) << c.level;
    EXPECT_EQ(Pair(ip), Error(c.error)) << c.level << " " << c.saturation << " " << c.strength;
    EXPECT_TRUE(r.board.writes.empty());
  }
}

TEST_F(ImageProcessorZQ13, NewAsymmetryCommandWritesTheLevelWord) {
  CImageProcesserZQ13 ip(&rig.context);
  // With this flag the level is sent as a word instead of the module curve. 70 goes out as 7 at
  // index 1.
  ip.SetNewAsymmetryCmdFlag(1);
  ASSERT_EQ(ip.SetAntiHalationMode(1, On(1), 70, 64, 30), 1);
  const std::vector<ParamWrite> level = rig.board.WritesTo(E_PRMID_ANTI_HALATION);
  ASSERT_EQ(level.size(), 2u);
  EXPECT_EQ(level[0].firstIndex, 1);
  EXPECT_EQ(level[0].words, Words{7});
  EXPECT_EQ(level[1].firstIndex, 0);  // the strength, whole parameter
  // No curve is written with the flag set.
  EXPECT_TRUE(rig.board.WritesTo(E_PRMID_ASYMMETRY_CURVE).empty());
}

TEST_F(ImageProcessorZQ13, MissingModulesFailWithTheirCodesAndWriteNothing) {
  zq::test::ScopedTempDir empty;
  // An empty folder, so neither module can load.
  CModuleLoader::SetFolderForTests(empty.Path());
  CImageProcesserZQ13 ip(&rig.context);
  EXPECT_EQ(ip.SetAntiHalationMode(1, On(1), 20, -1, -1), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_IP_INVALID_ANTI_HALATION_ASYMMETRY));
  EXPECT_TRUE(rig.board.writes.empty());
  // Current words are supplied, so the eight-colour failure can only come from the missing module.
  rig.board.readWords[E_PRMID_EIGHT_COLOUR_CURRENT] = Words(24, 0);
  EXPECT_EQ(ip.Set8ColorAdjustmentMode(1, static_cast<tagCAM_IP_8COLOR_ADJUSTMENT_MODE>(2), 200, 50, 50, 90), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_IP_INVALID_8COLOR_ADJUSTMENT_MODE));
  EXPECT_TRUE(rig.board.writes.empty());
}

TEST_F(ImageProcessorZQ13, EightColourEmphasis) {
  Words current(24, 0);
  // The last eight of the 24 current words hold 0, 45 … 315.
  for (int i = 0; i < 8; ++i) current[16 + i] = static_cast<uint16_t>(i * 45);
  rig.board.readWords[E_PRMID_EIGHT_COLOUR_CURRENT] = current;
  CImageProcesserZQ13 ip(&rig.context);
  const auto type = [](int t) { return static_cast<tagCAM_IP_8COLOR_ADJUSTMENT_MODE>(t); };
  // Type 2 with colour 200, 60, 40 and range 90 computes new tables through the module.
  ASSERT_EQ(ip.Set8ColorAdjustmentMode(1, type(2), 200, 60, 40, 90), 1);
  const Words words = rig.board.LastWords(E_PRMID_EIGHT_COLOUR);
  ASSERT_EQ(words.size(), 24u);
  for (int i = 0; i < 8; ++i) {
    // Two groups of eight words are kept within eight bits, and the last eight within nine.
    EXPECT_LE(words[i], 0xFF);
    EXPECT_LE(words[8 + i], 0xFF);
    EXPECT_LE(words[16 + i], 0x1FF);
  }
  EXPECT_NE(words, current);
  // Switch 8 carries the adjustment type.
  EXPECT_EQ(Switches(rig.board), (std::vector<std::pair<int, int>>{{8, 2}}));

  const struct {
    int type;
    uint16_t r, g, b;
    uint32_t range;
  } refused[] = {{2, 100, 100, 100, 90}, {2, 200, 60, 40, 400}, {3, 200, 60, 40, 90}, {-1, 200, 60, 40, 90}};
  for (const auto& c : refused) {
    rig.board.writes.clear();
    EXPECT_EQ(ip.Set8ColorAdjustmentMode(1, type(c.type), c.r, c.g, c.b, c.range), 0) << c.type << " " << c.range;
    EXPECT_EQ(Pair(ip), Error(kCAM_IP_INVALID_8COLOR_ADJUSTMENT_MODE));
    // Each refused case writes nothing, not even the switch.
    EXPECT_TRUE(rig.board.writes.empty());
  }
  rig.board.writes.clear();
  ASSERT_EQ(ip.Set8ColorAdjustmentMode(1, type(1), 0, 0, 0, 0), 1);
  EXPECT_EQ(Switches(rig.board), (std::vector<std::pair<int, int>>{{8, 1}}));
  // Type 1 writes switch 8 only, and no table.
  EXPECT_TRUE(rig.board.WritesTo(E_PRMID_EIGHT_COLOUR).empty());
}

TEST_F(ImageProcessorZQ13, DevelopmentNoiseReduction) {
  CImageProcesserZQ13 ip(&rig.context);
  const auto nr = [](int v) { return static_cast<tagCAM_IP_DEV_NR_MODE>(v); };
  ASSERT_EQ(ip.SetDevNoiseReductionMode(1, nr(0)), 1);
  EXPECT_EQ(Switches(rig.board), (std::vector<std::pair<int, int>>{{13, 0}}));
  // Mode 0 turns switch 13 off and writes no noise-reduction value.
  EXPECT_TRUE(rig.board.WritesTo(E_PRMID_DEV_NOISE_REDUCTION).empty());
  ASSERT_EQ(ip.SetDevNoiseReductionMode(1, nr(3)), 1);
  // Mode 3 is written as 2.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_DEV_NOISE_REDUCTION), Words{2});
  tagCAM_IP_DEV_NR_MODE back{};
  ASSERT_EQ(ip.GetDevNoiseReductionMode(1, &back), 1);
  // The mode set reads back, not the written value 2.
  EXPECT_EQ(back, 3);
  for (int bad : {4, -1}) {
    rig.board.writes.clear();
    EXPECT_EQ(ip.SetDevNoiseReductionMode(1, nr(bad)), 0);
    EXPECT_EQ(Pair(ip), Error(kCAM_IP_INVALID_NOISE_REDUCTION));
    EXPECT_TRUE(rig.board.writes.empty());
  }
}

TEST_F(ImageProcessorZQ13, StillColourDevelopmentValue) {
  CImageProcesserZQ13 ip(&rig.context);
  ASSERT_EQ(ip.SetColor(1, static_cast<tagCAM_IP_COLOR_MODE>(5)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_LV_FORMAT), Words{5});
  // Colour 5 goes to both the live and the still format.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SIA_FORMAT), Words{5});
  ASSERT_EQ(ip.SetSIAShiftMode(1, 1), 1);
  // Shift mode 1 turns the still value into 6 and makes the still output raw.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SIA_FORMAT), Words{6});
  EXPECT_EQ(ip.IsSIARawOutput(), 1);
  ASSERT_EQ(ip.SetColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_LV_FORMAT), Words{1});
  // While the still output is raw, a new colour changes only the live format.
  EXPECT_EQ(rig.board.LastWords(E_PRMID_SIA_FORMAT), Words{6});
  // Different live and still values are accepted while the still output is raw.
  rig.board.readWords[E_PRMID_LV_FORMAT] = {1};
  rig.board.readWords[E_PRMID_SIA_FORMAT] = {6};
  tagCAM_IP_COLOR_MODE color{};
  ASSERT_EQ(ip.GetColor(1, &color), 1);
  EXPECT_EQ(color, 1);

  const struct {
    int32_t color, bytes, shift, type;
    uint16_t value;
  } values[] = {{1, 1, 0, 7, 7}, {1, 1, 0, 8, 7}, {5, 1, 0, 1, 6}, {5, 2, 0, 0, 6},
                {5, 1, 3, 0, 6}, {5, 1, 0, 0, 5}, {0, 1, 0, 0, 0}, {4, 1, 0, 0, 0}};
  for (const auto& v : values) {
    // Colour 5 keeps 5 only with one byte, no shift and type 0. Type 1, two bytes or shift 3 each
    // give 6. Colour 1 gives 7 for types 7 and 8, and colours 0 and 4 give 0.
    EXPECT_EQ(ip.GetSIAColorDevelopValue(v.color, v.bytes, v.shift, v.type), v.value);
  }

  rig.board.writes.clear();
  EXPECT_EQ(ip.SetSIABytesAChannel(1, 3), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_SIA_INVALID_BYTES_A_CHANNEL));
  EXPECT_EQ(ip.SetSIAShiftMode(1, 5), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE));
  // ZQ13 refuses colour 4, which ZQ12 accepts.
  EXPECT_EQ(ip.SetColor(1, static_cast<tagCAM_IP_COLOR_MODE>(4)), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_IP_INVALID_COLOR_MODE));
  // None of the three refusals wrote anything.
  EXPECT_TRUE(rig.board.writes.empty());
}

TEST_F(ImageProcessorZQ13, ColourSpaceIsACacheOfTheHead) {
  CImageProcesserZQ13 ip(&rig.context);
  tagCAM_IP_COLOR_SPACE_MODE cs{};
  ASSERT_EQ(ip.GetColorSpace(&cs), 1);
  // Before any set the value is 2, which a set refuses below.
  EXPECT_EQ(cs, 2);
  ASSERT_EQ(ip.SetColorSpace(static_cast<tagCAM_IP_COLOR_SPACE_MODE>(1)), 1);
  ASSERT_EQ(ip.SetColorSpace(static_cast<tagCAM_IP_COLOR_SPACE_MODE>(1)), 1);
  // Setting the value the cache already holds writes nothing, so two equal sets make one write.
  EXPECT_EQ(rig.board.WritesTo(E_PRMID_COLOR_SPACE).size(), 1u);
  EXPECT_EQ(ip.SetColorSpace(static_cast<tagCAM_IP_COLOR_SPACE_MODE>(2)), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_IP_INVALID_COLOR_SPACE_MODE));
}

TEST_F(ImageProcessorZQ13, InternalFourteenBitCurvesWithoutAFile) {
  CImageProcesserZQ13 ip(&rig.context);
  // Returns 0 because there is no file, and the internal curves are used.
  EXPECT_EQ(ip.ReadDefaultLUTFile(1), 0);
  EXPECT_EQ(ip.DefaultEntry(0, 1024), 2688);  // 10753 >> 2
  EXPECT_EQ(ip.BaseEntry14(1, 4096), 10753);
  EXPECT_EQ(ip.BaseEntry14(3, 16383), 14403);
  const struct {
    int contrast;
    int32_t x;
    int16_t value;
  } anchors[] = {{1, 256, 922}, {1, 8192, 14741}, {0, 1024, 5253}, {2, 12288, 14935}, {3, 15872, 16383}, {3, 0, 0}};
  for (const auto& a : anchors) {
    EXPECT_EQ(InternalLutEntry(LutModel::kZQ13, a.contrast, a.x).red, a.value) << a.contrast << " " << a.x;
  }
  // The development takes the base curves.
  EXPECT_EQ(ip.GetSWDevelopLUT(1)[4096], 10753);
  EXPECT_EQ(ip.GetSWDevelopEdgeLUT()[16383], 14403);
  // Contrast 3 has no development LUT.
  EXPECT_EQ(ip.GetSWDevelopLUT(3), nullptr);
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ13, 2), "DefaultLutHigh13.dat");
  // Contrast 2 names the High file. Contrast 7 falls back to the plain name, which
  // ReadDefaultLUTFile(1) also reads, while 0 reads the Low file below.
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ13, 7), "DefaultLut13.dat");
}

// Builds count lines of index followed by four copies of one value.
std::string Lut14Text(int count, int (*index)(int), int (*value)(int)) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string v = std::to_string(value(i));
    text += std::to_string(index(i)) + " " + v + " " + v + " " + v + " " + v + "\n";
  }
  return text;
}

TEST_F(ImageProcessorZQ13, FourteenBitFileReader) {
  CImageProcesserZQ13 ip(&rig.context);
  // A descending ramp, 16383−i, over all 16384 indices.
  zq::test::WriteTextFile(lutFolder.File("DefaultLutLow13.dat"),
                          Lut14Text(
                              16384, [](int i) { return i; }, [](int i) { return 16383 - i; }));
  ASSERT_EQ(ip.ReadDefaultLUTFile(0), 1);
  EXPECT_EQ(ip.BaseEntry14(0, 0), 16383);
  // Entry 100 holds 16383−100. The other two checks use the same ramp under the first argument of
  // 0.
  EXPECT_EQ(ip.BaseEntry14(2, 100), 16283);
  // A hardware entry is the 14-bit base at four times its index, shifted down two bits. Entry 1 is
  // base[4]>>2, and entry 4095 is base[16380]>>2.
  EXPECT_EQ(ip.DefaultEntry(0, 1), (16383 - 4) >> 2);
  EXPECT_EQ(ip.DefaultEntry(3, 4095), (16383 - 16380) >> 2);

  // Refused lines give the internal curves for both tables: a quarter index past the hardware
  // table, a value past 14 bits, a line of four numbers.
  const std::string refused[] = {
      Lut14Text(
          2, [](int i) { return i * 16384; }, [](int) { return 5; }),
      Lut14Text(
          2, [](int i) { return i; }, [](int) { return 16384; }),
      "0 1 2 3\n",
  };
  for (const std::string& text : refused) {
    zq::test::WriteTextFile(lutFolder.File("DefaultLut13.dat"), text);
    // The same processor read a good file first, yet after each refusal the internal values
    // return.
    EXPECT_EQ(ip.ReadDefaultLUTFile(1), 0);
    EXPECT_EQ(ip.BaseEntry14(0, 4096), 10753);
    EXPECT_EQ(ip.DefaultEntry(0, 1024), 2688);
  }
}

TEST_F(ImageProcessorZQ13, GreenLevelRecomposesOnlyGreenAndBayerAside) {
  CImageProcesserZQ13 ip(&rig.context);
  ip.ReadDefaultLUTFile(1);
  // A snapshot is shared and never edited. A change builds a new LUT.
  const std::shared_ptr<const ZqDevelopLut> before = ip.DevelopLutSnapshot();
  const std::vector<int16_t> red = before->planes[0];
  const std::vector<int16_t> green = before->planes[1];
  // Channel 2 is green, with gamma 2 over the full input.
  const tagCAM_IP_LEVEL_ADJUST_EX level{2, 0, 4095, 2.0, 0, 1023};
  ASSERT_EQ(ip.SetLuminanceLevel(1, &level), 1);
  const std::shared_ptr<const ZqDevelopLut> after = ip.DevelopLutSnapshot();
  EXPECT_EQ(before->planes[1], green);  // the snapshot handed out never changes
  EXPECT_EQ(after->planes[0], red);
  EXPECT_EQ(after->planes[2], before->planes[2]);
  EXPECT_NE(after->planes[1], green);
  // Plane 3 changes along with green, while planes 0 and 2 stay.
  EXPECT_NE(after->planes[3], before->planes[3]);
  // Gamma 2 over the full range: entry i of the user curve is trunc((i / 16383)^2 x 16383).
  EXPECT_EQ(ip.UserEntry14(1, 8192), static_cast<int16_t>(std::trunc(std::pow(8192.0 / 16383, 2.0) * 16383)));
  const int16_t w = ip.BaseEntry14(1, 4096);
  // Each plane entry is the user curve applied to the base value.
  EXPECT_EQ(after->planes[1][4096], ip.UserEntry14(1, w));
  // A refused level changes nothing.
  const tagCAM_IP_LEVEL_ADJUST_EX bad{2, 10, 10, 1.0, 0, 1023};
  EXPECT_EQ(ip.SetLuminanceLevel(1, &bad), 0);
  // After a refusal the same snapshot pointer is returned.
  EXPECT_EQ(ip.DevelopLutSnapshot(), after);
  // The master curve recomposes every plane.
  const tagCAM_IP_LEVEL_ADJUST_EX master{0, 0, 4095, 1.0, 0, 511};
  ASSERT_EQ(ip.SetLuminanceLevel(1, &master), 1);
  const std::shared_ptr<const ZqDevelopLut> all = ip.DevelopLutSnapshot();
  for (int p = 0; p < 4; ++p) {
    // Output 511 through the master curve changes all four planes.
    EXPECT_NE(all->planes[p], after->planes[p]) << p;
  }
}

TEST_F(ImageProcessorZQ13, SwitchesSharpnessAndPixelDefects) {
  CImageProcesserZQ13 ip(&rig.context);
  const struct {
    int sharpness;
    int result;
    uint16_t word;
  } sharpness[] = {{0, 1, 0}, {2, 1, 2}, {5, 1, 3}, {6, 1, 4}, {3, 0, 0}, {7, 0, 0}};
  for (const auto& s : sharpness) {
    EXPECT_EQ(ip.SetSharpness(1, static_cast<tagCAM_IP_SHARPNESS>(s.sharpness)), s.result) << s.sharpness;
    if (s.result == 1) {
      EXPECT_EQ(rig.board.LastWords(E_PRMID_SHARPNESS), Words{s.word});
    }
  }
  ASSERT_EQ(ip.SetPixelDefectsMode(1, static_cast<tagCAM_IP_PIXEC_DEFECTS_MODE>(1)), 1);
  // Pixel defects is switch 1.
  EXPECT_EQ(Switches(rig.board).back(), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(ip.SetPixelDefectsMode(1, static_cast<tagCAM_IP_PIXEC_DEFECTS_MODE>(2)), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_API_INVALID_PARAM));
  Words array(14, 0);
  array[1] = 1;
  // The switches read back as an array of 14 words.
  rig.board.readWords[E_PRMID_IP_SWITCH] = array;
  tagCAM_IP_PIXEC_DEFECTS_MODE pd{};
  ASSERT_EQ(ip.GetPixelDefectsMode(1, &pd), 1);
  EXPECT_EQ(pd, 1);
  // Index 14 lies past the 14 switches, so both set and get refuse it.
  EXPECT_EQ(ip.SetIPSwitch(14, 1), 0);
  uint16_t word = 0;
  EXPECT_EQ(ip.GetIPSwitch(14, &word), 0);
  // Without a board the switches are refused.
  CImageProcesserZQ13 boardless(&rig.boardless);
  EXPECT_EQ(boardless.SetIPSwitch(12, 1), 0);
  // The orientation goes to the converter only.
  rig.board.writes.clear();
  ASSERT_EQ(ip.SetOrientation(1, kCAM_IP_ORIENTATION_MIRROR, 0), 1);
  // Nothing reaches the board.
  EXPECT_TRUE(rig.board.writes.empty());
  EXPECT_EQ(ip.SetOrientation(1, static_cast<tagCAM_IP_ORIENTATION>(4), 0), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_IP_INVALID_ORIENTATION));
}

}  // namespace
}  // namespace zq::parts::test

namespace zq::parts::test {
namespace {

TEST_F(ImageProcessorZQ13, NoiseSuppressionTablesFromTheEeprom) {
  CImageProcesserZQ13 ip(&rig.context);
  CAM_IP_NOISE_SUPPRESSION_INFO info{};
  // 77 is a sentinel showing the tables stay untouched.
  info.slope1[0] = 77;
  std::vector<uint16_t> eeprom(1536, 0x1234);
  // Nothing to do without tables or words.
  EXPECT_EQ(ip.GetAntiHalationMode2(1, &info, eeprom.data(), 0, 200), 1);
  EXPECT_EQ(ip.GetAntiHalationMode2(1, nullptr, eeprom.data(), 1536, 200), 1);
  EXPECT_EQ(info.slope1[0], 77u);
  // A first argument of 0 is refused with the synchronized-mode code.
  EXPECT_EQ(ip.GetAntiHalationMode2(0, &info, eeprom.data(), 1536, 200), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_WRONG_SYNCHRONIZED_MODE));
  // ISO 200.
  ASSERT_EQ(ip.GetAntiHalationMode2(1, &info, eeprom.data(), eeprom.size(), 200), 1);
  // The same tables read from the image-parameter object directly (ISO 200, normal contrast).
  IQelImageParam* object = nullptr;
  ASSERT_EQ(QelGetImageParamForEeprom(&object, eeprom.data(), eeprom.size()), S_OK);
  Lumbrel::IQelZQImageParam* face = nullptr;
  ASSERT_EQ(object->QueryInterface(Lumbrel::IID_IQelZQImageParam, reinterpret_cast<void**>(&face)), S_OK);
  const int16_t pair[2] = {200, 1};
  // ISO 200 with contrast 1.
  ASSERT_EQ(face->SetContrastMode(pair), S_OK);
  IQelArray<unsigned short>* slope1 = nullptr;
  IQelArray<unsigned short>* bins = nullptr;
  ASSERT_EQ(face->GetNoiseSupSlp1(&slope1), S_OK);
  ASSERT_EQ(face->GetNoiseSupBin(&bins), S_OK);
  for (int i = 0; i < 8; ++i) {
    // The first eight entries of both tables match the object's.
    EXPECT_EQ(info.slope1[i], slope1->GetPointer()[i]) << i;
    EXPECT_EQ(info.bin[i], bins->GetPointer()[i]) << i;
  }
  slope1->Release();
  bins->Release();
  face->Release();
  // Released in the reverse order of acquisition.
  object->Release();
}

}  // namespace
}  // namespace zq::parts::test
