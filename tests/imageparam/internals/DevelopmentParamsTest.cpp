// The development parameters of both objects: header fields with their masks and sign widths,
// the constants and negation of the threshold arrays, the colour-adjustment switch, and the
// simulator's keys with defaults that follow the sample depth.
#include <cstdio>
#include <functional>

#include "LumbrelTestSupport.h"
#include "raw/BlockFields.h"
#include "raw/ImageParamV02.h"
#include "sim/ImageParamSim.h"

namespace zq::test {
namespace {

using lumbrel::CQelZQImageParamSim;
using lumbrel::CQelZQImageParamV02;
using Values = std::vector<int64_t>;
using Getter = std::function<HRESULT(Lumbrel::IQelZQImageParam*, Values*)>;

// Wraps an array getter as a Getter. On S_OK it appends each entry widened to int64_t, so signed,
// unsigned and 32-bit tables compare as one Values type. On failure nothing is appended.
template <typename T>
Getter ArrayOf(std::function<HRESULT(Lumbrel::IQelZQImageParam*, IQelArray<T>**)> call) {
  return [call](Lumbrel::IQelZQImageParam* param, Values* values) {
    Ref<IQelArray<T>> array;
    const HRESULT result = call(param, array.out());
    if (result == S_OK) {
      for (T entry : Entries(array.get())) values->push_back(static_cast<int64_t>(entry));
    }
    return result;
  };
}

// The scalar form of ArrayOf: the out value starts at zero and is appended only on S_OK.
template <typename T>
Getter ScalarOf(std::function<HRESULT(Lumbrel::IQelZQImageParam*, T*)> call) {
  return [call](Lumbrel::IQelZQImageParam* param, Values* values) {
    T value{};
    const HRESULT result = call(param, &value);
    if (result == S_OK) values->push_back(static_cast<int64_t>(value));
    return result;
  };
}

// Getters through lambdas (member pointers far down this interface misbehave under GCC's UBSan).
#define ARRAY_GETTER(T, name) ArrayOf<T>([](Lumbrel::IQelZQImageParam* p, IQelArray<T>** out) { return p->name(out); })
#define SCALAR_GETTER(T, name) ScalarOf<T>([](Lumbrel::IQelZQImageParam* p, T* out) { return p->name(out); })

// Writes the low `bytes` bytes of `value`, little-endian, at `offset` of the synthetic block after
// the writer has built it.
struct Patch {
  uint16_t offset;
  uint64_t value;
  unsigned bytes;
};

struct FieldCase {
  const char* what;
  std::vector<Patch> patches;
  Getter getter;
  Values expected;
};

class DevelopmentParamsTest : public LumbrelIniTest {
 protected:
  // Builds an 8x4 block and applies the patches in order, so a later patch over the same bytes
  // wins.
  static std::vector<uint8_t> Block(const std::vector<Patch>& patches) {
    SyntheticRawSpec spec;
    spec.width = 8;
    spec.height = 4;
    std::vector<uint8_t> block = WriteSyntheticRaw(spec);
    for (const Patch& patch : patches) PutLittleEndian(block, patch.offset, patch.value, patch.bytes);
    return block;
  }
  // Each case expects Initialize to accept the patched block, so a patch that broke the block
  // would fail here first.
  static Owned<CQelZQImageParamV02> RawObject(const std::vector<Patch>& patches) {
    Owned<CQelZQImageParamV02> param(new CQelZQImageParamV02());
    const std::vector<uint8_t> block = Block(patches);
    EXPECT_EQ(param->Initialize(block.data(), block.size()), S_OK);
    return param;
  }
};

TEST_F(DevelopmentParamsTest, RawBlockFieldsWithTheirMasksAndSigns) {
  // Worked masks and signs: 0x200 in the lower edge threshold reads as -512. Six-bit 0x3F is -1,
  // and 0xDF keeps 0x1F = 31. FCSSA 0xC9 = 201 becomes 201 - 256 = -55. FCSLMT 0xF123 keeps 0x123.
  // A two-byte 0xC000 at 400 puts 0xC0 at byte 401, which is the edge D gain. YCLPF's four bytes
  // 01 FF 80 00 give 1, -1, -128, 0. YEdgeBPF1's bytes FF 10 0F give -1, -16, 15 in five-bit
  // signs. The angle value 347 at 622 is the eighth two-byte entry counted from 608.
  const std::vector<FieldCase> cases = {
      {"edge thresholds, lower negated",
       {{552, 0x3FF, 2}, {554, 0x200, 2}},
       ARRAY_GETTER(short, GetYCEdgeTH),
       {1023, -512}},
      {"edge thresholds masked", {{552, 0xFC01, 2}, {554, 0xFC00, 2}}, ARRAY_GETTER(short, GetYCEdgeTH), {1, 0}},
      {"black level in all four", {{516, 0x0410, 2}}, ARRAY_GETTER(unsigned short, GetOBOffset), {16, 16, 16, 16}},
      {"FCSCA s6 -1", {{272, 0x3F, 1}, {276, 0x01, 1}}, ARRAY_GETTER(short, GetFCSCA), {-1, 1}},
      {"FCSCA s6 -32", {{272, 0x20, 1}, {276, 0x00, 1}}, ARRAY_GETTER(short, GetFCSCA), {-32, 0}},
      {"FCSCA s6 31", {{272, 0xDF, 1}, {276, 0x00, 1}}, ARRAY_GETTER(short, GetFCSCA), {31, 0}},
      {"FCSCB s13", {{274, 0x1FFF, 2}, {278, 0xF000, 2}}, ARRAY_GETTER(short, GetFCSCB), {-1, -4096}},
      {"FCSSB s15 -1", {{282, 0x7FFF, 2}}, SCALAR_GETTER(int16_t, GetFCSSB), {-1}},
      {"FCSSB s15 -16384", {{282, 0x4000, 2}}, SCALAR_GETTER(int16_t, GetFCSSB), {-16384}},
      {"FCSSA s8", {{280, 0xC9, 1}}, SCALAR_GETTER(int16_t, GetFCSSA), {-55}},
      {"YCKEdge 14 bits", {{550, 0xFFFF, 2}}, SCALAR_GETTER(uint16_t, GetYCKEdge), {0x3FFF}},
      {"YCKCoring 9 bits", {{548, 0xFFFF, 2}}, SCALAR_GETTER(uint16_t, GetYCKCoring), {0x1FF}},
      {"GGapCorrectValue 11 bits", {{256, 0xFFFF, 2}}, SCALAR_GETTER(uint16_t, GetGGapCorrectValue), {0x7FF}},
      {"FCSLMT 11 bits", {{268, 0xF123, 2}}, SCALAR_GETTER(uint16_t, GetFCSLMT), {0x123}},
      {"GNP 14 bits", {{308, 0xFFFF, 2}}, SCALAR_GETTER(uint16_t, GetGNP), {0x3FFF}},
      {"YNP 12 bits", {{404, 0xFFFF, 2}}, SCALAR_GETTER(uint16_t, GetYNP), {0xFFF}},
      {"BNP 15 bits", {{424, 0xFFFF, 2}}, SCALAR_GETTER(uint16_t, GetBNP), {0x7FFF}},
      {"GGapLimit one byte", {{296, 0x1FF, 2}}, SCALAR_GETTER(uint16_t, GetGGapLimit), {0xFF}},
      {"edge H gain", {{392, 0xFFFF, 2}}, SCALAR_GETTER(uint16_t, GetEdgeHGain), {0x3FF}},
      {"edge V gain", {{394, 0x0123, 2}}, SCALAR_GETTER(uint16_t, GetEdgeVGain), {0x123}},
      {"edge HV gain", {{396, 0x0456, 2}}, SCALAR_GETTER(uint16_t, GetEdgeHVGain), {0x56}},
      {"edge D gain one byte at an odd offset", {{400, 0xC000, 2}}, SCALAR_GETTER(uint16_t, GetEdgeDGain), {0xC0}},
      {"YCCSK with its constants",
       {{556, 0x1FF, 2}, {558, 0xFC30, 2}, {560, 0xFF, 1}, {562, 0xFF, 1}},
       ARRAY_GETTER(unsigned short, GetYCCSK),
       {0xFF, 1024, 0x30, 1024, 0x3F, 0xF}},
      {"YCLPF s8", {{260, 0x0080FF01, 4}, {264, 0x7F7F, 2}}, ARRAY_GETTER(short, GetYCLPF), {1, -1, -128, 0, 127, 127}},
      {"HomoLPF 6 bits",
       {{300, 0xFFFFFFFF, 4}, {304, 0x0101, 2}},
       ARRAY_GETTER(unsigned short, GetHomoLPFCoef),
       {63, 63, 63, 63, 1, 1}},
      {"YEdgeBPF1 s5", {{408, 0x0F10FF, 3}}, ARRAY_GETTER(short, GetYEdgeBPFCoef1), {-1, -16, 15, 0, 0, 0}},
      {"YEdgeBPF2 s5",
       {{416, 0x1F, 1}, {423, 0x30, 1}},
       ARRAY_GETTER(short, GetYEdgeBPFCoef2),
       {-1, 0, 0, 0, 0, 0, 0, -16}},
      {"colour hue s8", {{592, 0x80FF, 2}}, ARRAY_GETTER(int32_t, GetColorAdjustHue), {-1, -128, 0, 0, 0, 0, 0, 0}},
      {"colour saturation s8", {{607, 0x7F, 1}}, ARRAY_GETTER(int32_t, GetColorAdjustSat), {0, 0, 0, 0, 0, 0, 0, 127}},
      {"colour angle s10",
       {{608, 0x200, 2}, {610, 0xFDFF, 2}, {622, 347, 2}},
       ARRAY_GETTER(int32_t, GetColorAdjustAngle),
       {-512, 511, 0, 0, 0, 0, 0, 347}},
  };
  // Every case builds a new object, so one case's patches never carry into another. SCOPED_TRACE
  // names the failing case.
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto param = RawObject(c.patches);
    Values values;
    EXPECT_EQ(c.getter(param.get(), &values), S_OK);
    EXPECT_EQ(values, c.expected);
  }
}

// All three out pointers must be given. The loaded weights come back unmasked, 0xFFFF included.
// With no header the call gives E_FAIL and leaves the 7s in place, so their sum stays 21.
TEST_F(DevelopmentParamsTest, LumaWeightsAllOrNothing) {
  auto param = RawObject({{232, 0x1234, 2}, {234, 0xFFFF, 2}, {236, 29, 2}});
  uint16_t r = 0, g = 0, b = 0;
  EXPECT_EQ(param->GetLumaWeights(&r, &g, nullptr), E_INVALIDARG);
  EXPECT_EQ(param->GetLumaWeights(&r, &g, &b), S_OK);
  EXPECT_EQ((std::vector<uint16_t>{r, g, b}), (std::vector<uint16_t>{0x1234, 0xFFFF, 29}));
  Ref<CQelZQImageParamV02> empty(new CQelZQImageParamV02());
  r = g = b = 7;
  EXPECT_EQ(empty->GetLumaWeights(&r, &g, &b), E_FAIL);
  EXPECT_EQ(r + g + b, 21);
}

// Without Initialize, each header getter gives E_FAIL and leaves its array out pointer null, while
// a null out pointer gives E_INVALIDARG.
TEST_F(DevelopmentParamsTest, WithoutAHeaderGettersFail) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  uint16_t value = 0;
  int16_t signedValue = 0;
  Ref<IQelArray<short>> shorts;
  Ref<IQelArray<unsigned short>> ushorts;
  Ref<IQelArray<int32_t>> ints;
  EXPECT_EQ(param->GetYCKEdge(&value), E_FAIL);
  EXPECT_EQ(param->GetFCSSB(&signedValue), E_FAIL);
  EXPECT_EQ(param->GetYCEdgeTH(shorts.out()), E_FAIL);
  EXPECT_FALSE(shorts);
  EXPECT_EQ(param->GetYCCSK(ushorts.out()), E_FAIL);
  EXPECT_EQ(param->GetColorAdjustHue(ints.out()), E_FAIL);
  EXPECT_EQ(param->GetYCKEdge(nullptr), E_INVALIDARG);
  EXPECT_EQ(param->GetColorAdjustHue(nullptr), E_INVALIDARG);
  // The angle getter tells the missing header first, even with a null out pointer.
  EXPECT_EQ(param->GetColorAdjustAngle(nullptr), E_FAIL);
  auto loaded = RawObject({});
  EXPECT_EQ(loaded->GetColorAdjustAngle(nullptr), E_INVALIDARG);
}

// Byte 590 set to 2 or 0 gives TRUE and 3 gives FALSE. With byte 2, an ini ColorAdjustEnable=1
// turns the answer to FALSE and =0 leaves it TRUE. An object with no header answers FALSE.
TEST_F(DevelopmentParamsTest, ColourAdjustmentSwitchOfRawBlocks) {
  struct Case {
    uint8_t byte;
    const char* ini;
    BOOL expected;
  };
  const Case cases[] = {{2, nullptr, TRUE},
                        {3, nullptr, FALSE},
                        {2, "ColorAdjustEnable=1\n", FALSE},
                        {2, "ColorAdjustEnable=0\n", TRUE},
                        {0, nullptr, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.byte});
    // The ini file is removed before each case so that a file written by an earlier case cannot
    // change the next one.
    std::remove(IniPath().c_str());
    if (c.ini != nullptr) WriteSimulatorIni(c.ini);
    auto param = RawObject({{590, c.byte, 1}});
    EXPECT_EQ(param->IsColorAdjustEnable(), c.expected);
  }
  Ref<CQelZQImageParamV02> empty(new CQelZQImageParamV02());
  EXPECT_EQ(empty->IsColorAdjustEnable(), FALSE);
}

// The simulator object's values when no ini key is given, among them a positive 512 as the second
// edge threshold, luma weights 77/150/29, and the colour-adjustment switch off.
TEST_F(DevelopmentParamsTest, SimulatorDefaultsWithoutTheFile) {
  Ref<CQelZQImageParamSim> param(new CQelZQImageParamSim());
  const std::vector<std::pair<Getter, Values>> cases = {
      {SCALAR_GETTER(uint16_t, GetYCKEdge), {32}},
      {SCALAR_GETTER(uint16_t, GetYCKCoring), {9}},
      {SCALAR_GETTER(uint16_t, GetGGapCorrectValue), {100}},
      {SCALAR_GETTER(uint16_t, GetFCSLMT), {1023}},
      {SCALAR_GETTER(int16_t, GetFCSSA), {-55}},
      {SCALAR_GETTER(int16_t, GetFCSSB), {341}},
      {SCALAR_GETTER(uint16_t, GetGNP), {16}},
      {SCALAR_GETTER(uint16_t, GetYNP), {100}},
      {SCALAR_GETTER(uint16_t, GetBNP), {250}},
      {SCALAR_GETTER(uint16_t, GetGGapLimit), {0}},
      {SCALAR_GETTER(uint16_t, GetEdgeHGain), {256}},
      {SCALAR_GETTER(uint16_t, GetEdgeVGain), {256}},
      {SCALAR_GETTER(uint16_t, GetEdgeHVGain), {256}},
      {SCALAR_GETTER(uint16_t, GetEdgeDGain), {192}},
      {ARRAY_GETTER(unsigned short, GetYCCSK), {1, 256, 48, 256, 16, 4}},
      {ARRAY_GETTER(short, GetYCEdgeTH), {1023, 512}},
      {ARRAY_GETTER(short, GetYCLPF), {92, 54, 32, 8, 5, 1}},
      {ARRAY_GETTER(short, GetFCSCA), {24, 0}},
      {ARRAY_GETTER(short, GetFCSCB), {-60, 0}},
      {ARRAY_GETTER(unsigned short, GetHomoLPFCoef), {36, 24, 16, 6, 4, 1}},
      {ARRAY_GETTER(short, GetYEdgeBPFCoef1), {-8, -2, 0, 2, 1, 0}},
      {ARRAY_GETTER(short, GetYEdgeBPFCoef2), {0, 0, -4, 4, 0, -1, 1, 0}},
      {ARRAY_GETTER(unsigned short, GetOBOffset), {16, 16, 16, 16}},
      {ARRAY_GETTER(int32_t, GetColorAdjustHue), Values(8, 0)},
      {ARRAY_GETTER(int32_t, GetColorAdjustSat), Values(8, 0)},
      {ARRAY_GETTER(int32_t, GetColorAdjustAngle), {14, 40, 95, 167, 220, 275, 311, 347}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Values values;
    EXPECT_EQ(cases[i].first(param.get(), &values), S_OK);
    EXPECT_EQ(values, cases[i].second);
  }
  uint16_t r = 0, g = 0, b = 0;
  EXPECT_EQ(param->GetLumaWeights(&r, &g, &b), S_OK);
  EXPECT_EQ((std::vector<uint16_t>{r, g, b}), (std::vector<uint16_t>{77, 150, 29}));
  EXPECT_EQ(param->IsColorAdjustEnable(), FALSE);
  EXPECT_EQ(param->GetYCEdgeTH(nullptr), E_INVALIDARG);
}

// Coring and the first and third YCCSK entries scale with the depth. Going from 12 to 8 bits
// multiplies them by 16: 36 to 576, 6 to 96, 192 to 3072. The last three entries stay fixed.
// Explicit keys replace the scaled values, and 70000 is kept as its low 16 bits, 4464.
TEST_F(DevelopmentParamsTest, SimulatorDefaultsFollowTheSampleDepth) {
  struct Case {
    const char* ini;
    uint16_t coring;
    Values csk;
  };
  const Case cases[] = {
      {"ValidBitsPerPixel=12\n", 36, {6, 256, 192, 256, 16, 4}},
      {"ValidBitsPerPixel=8\n", 576, {96, 256, 3072, 256, 16, 4}},
      // Below 8 bits the difference is masked to five bits: a shift by 31.
      {"ValidBitsPerPixel=7\n", 0, {0, 256, 0, 256, 16, 4}},
      {"ValidBitsPerPixel=12\nYCKCoring=5\nYCCSK=1,2,3,4,5,70000\n", 5, {1, 2, 3, 4, 5, 70000 & 0xFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteSimulatorIni(c.ini);
    Ref<CQelZQImageParamSim> param(new CQelZQImageParamSim());
    uint16_t coring = 0;
    EXPECT_EQ(param->GetYCKCoring(&coring), S_OK);
    EXPECT_EQ(coring, c.coring);
    Values csk;
    EXPECT_EQ(ARRAY_GETTER(unsigned short, GetYCCSK)(param.get(), &csk), S_OK);
    EXPECT_EQ(csk, c.csk);
  }
}

// A negative FCSSB is parsed as signed, and hue entries keep values beyond 16 bits, such as
// 100000. OBOffset with three values instead of four falls back to 16 in each.
TEST_F(DevelopmentParamsTest, SimulatorKeysAndSwitch) {
  WriteSimulatorIni("ColorAdjustEnable=1\nFCSSB=-2\nColorAdjustHue=1,-2,3,-4,5,-6,7,100000\nOBOffset=1,2,3\n");
  Ref<CQelZQImageParamSim> param(new CQelZQImageParamSim());
  EXPECT_EQ(param->IsColorAdjustEnable(), TRUE);
  int16_t fcssb = 0;
  EXPECT_EQ(param->GetFCSSB(&fcssb), S_OK);
  EXPECT_EQ(fcssb, -2);
  Values hue, black;
  EXPECT_EQ(ARRAY_GETTER(int32_t, GetColorAdjustHue)(param.get(), &hue), S_OK);
  EXPECT_EQ(hue, (Values{1, -2, 3, -4, 5, -6, 7, 100000}));  // whole 32-bit values
  EXPECT_EQ(ARRAY_GETTER(unsigned short, GetOBOffset)(param.get(), &black), S_OK);
  EXPECT_EQ(black, (Values{16, 16, 16, 16}));  // a list of another length gives the defaults
}

// For each width, the top bit alone is the most negative value; for bits = 5, top = 16, so 16
// becomes -16, 15 stays 15, and 31 becomes -1. A value whose only set bit lies just above the
// width, 32, becomes 0.
TEST(BlockFieldSignTest, EveryWidthFromFiveToFifteen) {
  for (uint8_t bits = 5; bits <= 15; ++bits) {
    SCOPED_TRACE(int{bits});
    const uint64_t top = uint64_t{1} << (bits - 1);
    EXPECT_EQ(static_cast<int64_t>(lumbrel::SignExtend(top, bits)), -static_cast<int64_t>(top));
    EXPECT_EQ(static_cast<int64_t>(lumbrel::SignExtend(top - 1, bits)), static_cast<int64_t>(top - 1));
    EXPECT_EQ(static_cast<int64_t>(lumbrel::SignExtend((top << 1) - 1, bits)), -1);
    EXPECT_EQ(lumbrel::SignExtend(top << 1, bits), 0u);  // bits above the number are dropped
  }
}

}  // namespace
}  // namespace zq::test
