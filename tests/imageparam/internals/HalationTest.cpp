// The halation-rejection tables of both objects: defaults without a copy, the EEPROM groups of
// the contrast pair, the mirrored filter, the three sums with their own thresholds, the signed
// colour matrices, and the header word of operation 156.
#include <functional>
#include <numeric>

#include "LumbrelTestSupport.h"
#include "base/Halation.h"
#include "raw/ImageParamV02.h"
#include "sim/ImageParamSim.h"

namespace zq::test {
namespace {

using lumbrel::CQelZQImageParamSim;
using lumbrel::CQelZQImageParamV02;
using Values = std::vector<int64_t>;
using Getter = std::function<HRESULT(Lumbrel::IQelZQImageParam*, Values*)>;

// On S_OK it appends every entry and releases the array. On failure nothing is appended and the
// pointer is left as the getter set it.
template <typename T>
HRESULT Collect(HRESULT result, IQelArray<T>* const& array,
                Values* values) {  // array is read after the call that fills it
  if (result == S_OK) {
    for (T entry : Entries(array)) values->push_back(static_cast<int64_t>(entry));
    array->Release();
  }
  return result;
}

// Turns the halation X-macro lists into named getters that all fill a Values vector: scalars
// through int32_t, tables as unsigned short, matrices as short, plus the filter. The `which`
// argument is not used.
std::vector<std::pair<const char*, Getter>> AllGetters() {
  std::vector<std::pair<const char*, Getter>> getters;
#define SCALAR(name, which) \
  getters.emplace_back(#name, [](Lumbrel::IQelZQImageParam* p, Values* values) { \
    int32_t value = 0; \
    const HRESULT result = p->name(&value); \
    if (result == S_OK) values->push_back(value); \
    return result; \
  });
#define TABLE(name, which) \
  getters.emplace_back(#name, [](Lumbrel::IQelZQImageParam* p, Values* values) { \
    IQelArray<unsigned short>* array = nullptr; \
    return Collect(p->name(&array), array, values); \
  });
#define MATRIX(name, which) \
  getters.emplace_back(#name, [](Lumbrel::IQelZQImageParam* p, Values* values) { \
    IQelArray<short>* array = nullptr; \
    return Collect(p->name(&array), array, values); \
  });
  LUMBREL_HALATION_SCALARS(SCALAR)
  LUMBREL_HALATION_TABLES(TABLE)
  LUMBREL_HALATION_MATRICES(MATRIX)
  TABLE(GetFilterCoef, 0)
#undef SCALAR
#undef TABLE
#undef MATRIX
  return getters;
}

// Checks the HRESULT against `expected` and returns the collected entries, empty when the call
// fails.
Values Filter(Lumbrel::IQelZQImageParam* param, HRESULT expected = S_OK) {
  IQelArray<unsigned short>* array = nullptr;
  Values values;
  EXPECT_EQ(Collect(param->GetFilterCoef(&array), array, &values), expected);
  return values;
}

// Gives a raw object an EEPROM copy of exactly `words` and a contrast pair of {iso, mode}, 200 and
// 1 by default. Both calls are expected to succeed.
Owned<CQelZQImageParamV02> WithCopy(const std::vector<uint16_t>& words, int16_t iso = 200, int16_t mode = 1) {
  Owned<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  EXPECT_EQ(param->SetEepromData(words.data(), words.size()), S_OK);
  const int16_t pair[2] = {iso, mode};
  EXPECT_EQ(param->SetContrastMode(pair), S_OK);
  return param;
}

// Element i holds 0xC000 + i, so a read value shows which element it came from. The two top bits
// are set so that any mask shows up in the result.
std::vector<uint16_t> Numbered(size_t count = 1536) {
  std::vector<uint16_t> words(count);
  for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(0xC000 + i);
  return words;
}

// A raw object with no copy matches the simulator on every getter, even for pairs refused
// elsewhere (250/1, 200/4). The sum 1029 gives a divisor of 262144 / 1029 = 254 in integer
// division. The simulator leaves operation 156 unimplemented.
TEST(HalationTest, WithoutACopyBothObjectsGiveTheDefaultsForAnyPair) {
  Ref<CQelZQImageParamSim> sim(new CQelZQImageParamSim());
  for (const auto& pair : {std::pair<int16_t, int16_t>{200, 1}, {250, 1}, {400, 3}, {200, 4}}) {
    Ref<CQelZQImageParamV02> raw(new CQelZQImageParamV02());
    const int16_t values[2] = {pair.first, pair.second};
    ASSERT_EQ(raw->SetContrastMode(values), S_OK);
    for (const auto& [name, getter] : AllGetters()) {
      SCOPED_TRACE(name);
      Values rawValues, simValues;
      EXPECT_EQ(getter(raw.get(), &rawValues), S_OK);
      EXPECT_EQ(getter(sim.get(), &simValues), S_OK);
      EXPECT_EQ(rawValues, simValues);
    }
  }
  int32_t value = 0;
  EXPECT_EQ(sim->GetLpfCoefSum(&value), S_OK);
  EXPECT_EQ(value, 1029);
  EXPECT_EQ(sim->GetLpfCoefSumDiv(&value), S_OK);
  EXPECT_EQ(value, (1 << 18) / 1029);
  EXPECT_EQ(sim->GetLpfCoefSumDivBit(&value), S_OK);
  EXPECT_EQ(value, 18);
  EXPECT_EQ(sim->GetParam156(&value), E_NOTIMPL);
  EXPECT_EQ(sim->GetAsymMode(nullptr), E_INVALIDARG);
  EXPECT_EQ(sim->GetFilterCoef(nullptr), E_INVALIDARG);
}

// 33 x 33 = 1089 entries summing to 1029. Each entry equals the one folded into the top-left
// quadrant; for example (20, 30) matches (12, 2).
TEST(HalationTest, DefaultFilterIsMirroredAndSumsToItsSum) {
  Ref<CQelZQImageParamSim> sim(new CQelZQImageParamSim());
  const Values filter = Filter(sim.get());
  ASSERT_EQ(filter.size(), 33u * 33u);
  EXPECT_EQ(std::accumulate(filter.begin(), filter.end(), int64_t{0}), 1029);
  for (int r = 0; r < 33; ++r) {
    for (int c = 0; c < 33; ++c) {
      ASSERT_EQ(filter[33 * r + c], filter[33 * std::min(r, 32 - r) + std::min(c, 32 - c)]) << r << "," << c;
    }
  }
  EXPECT_EQ(filter[33 * 16 + 16], 5);  // the centre
  EXPECT_EQ(filter[33 * 3 + 14], 1);
  EXPECT_EQ(filter[33 * 3 + 13], 0);
}

// For ISO 400, mode 3, Slp1 is elements 347..354 and Bin is words 2923..2930, that is elements
// 363..370 (word minus 2560), each masked to 14 bits. The four refused pairs give E_FAIL and leave
// the out pointer null.
TEST(HalationTest, NoiseSuppressionGroupOfTheContrastPair) {
  const std::vector<uint16_t> words = Numbered();
  auto param = WithCopy(words, 400, 3);
  IQelArray<unsigned short>* array = nullptr;
  Values slp1, bin, expectedSlp1, expectedBin;
  ASSERT_EQ(Collect(param->GetNoiseSupSlp1(&array), array, &slp1), S_OK);
  for (size_t e = 347; e <= 354; ++e) expectedSlp1.push_back(words[e] & 0x3FFF);
  EXPECT_EQ(slp1, expectedSlp1);
  ASSERT_EQ(Collect(param->GetNoiseSupBin(&array), array, &bin), S_OK);
  for (uint32_t w = 2923; w <= 2930; ++w) expectedBin.push_back(words[w - 2560] & 0x3FFF);
  EXPECT_EQ(bin, expectedBin);
  for (const auto& pair : {std::pair<int16_t, int16_t>{250, 1}, {200, 4}, {200, -1}, {-1, 0}}) {
    auto refused = WithCopy(words, pair.first, pair.second);
    IQelArray<unsigned short>* untouched = nullptr;
    EXPECT_EQ(refused->GetNoiseSupSlp2(&untouched), E_FAIL);
    EXPECT_EQ(untouched, nullptr);
  }
  // ISO 1600, mode 3: the last group ends at word 3122 (element 562), needing 564 elements.
  auto shortCopy = WithCopy(Numbered(563), 1600, 3);
  EXPECT_EQ(shortCopy->GetNoiseSupBin(&array), E_FAIL);
  auto longEnough = WithCopy(Numbered(564), 1600, 3);
  Values last;
  EXPECT_EQ(Collect(longEnough->GetNoiseSupBin(&array), array, &last), S_OK);
  // The 14-bit mask clears the 0xC000 added by Numbered, leaving 562.
  EXPECT_EQ(last.back(), (0xC000 + 562) & 0x3FFF);
}

// The same three words read as 11-bit signed in the forward matrix (0x400 is -1024, 0x7FF is -1,
// 0x800 is 0) and as 12-bit signed in the backward one (1024, 2047, -2048). The tanh slopes are
// words 2629..2635 masked to six bits.
TEST(HalationTest, TanhTablesAndSignedMatrices) {
  std::vector<uint16_t> words = Numbered();
  const uint16_t rgb[3] = {0x0400, 0x07FF, 0x0800};
  for (int i = 0; i < 3; ++i) words[3123 - 2560 + i] = rgb[i];
  for (int i = 0; i < 3; ++i) words[3132 - 2560 + i] = rgb[i];
  auto param = WithCopy(words);
  IQelArray<short>* matrix = nullptr;
  Values forward, backward;
  ASSERT_EQ(Collect(param->GetRgb2YCbCr(&matrix), matrix, &forward), S_OK);
  ASSERT_EQ(Collect(param->GetYCbCr2Rgb(&matrix), matrix, &backward), S_OK);
  EXPECT_EQ((Values(forward.begin(), forward.begin() + 3)), (Values{-1024, -1, 0}));
  EXPECT_EQ((Values(backward.begin(), backward.begin() + 3)), (Values{1024, 2047, -2048}));
  IQelArray<unsigned short>* table = nullptr;
  Values slope;
  ASSERT_EQ(Collect(param->GetNoiseSupTanhSlp(&table), table, &slope), S_OK);
  Values expected;
  for (uint32_t w = 2629; w <= 2635; ++w) expected.push_back(words[w - 2560] & 0x3F);
  EXPECT_EQ(slope, expected);
}

// Each sum has its own minimum copy length: the sum needs 583 elements, the divisor bit count 585
// and the divisor 586. A refused getter leaves its -7. The divisor 0x11234 joins word 0x1234 with
// bit 0 of the next word (5 & 1). 0xFFFF gives the 13-bit sum 0x1FFF, and 0xFF3F gives the 5-bit
// 0x1F.
TEST(HalationTest, FilterSumsCheckTheirOwnThresholds) {
  struct Case {
    size_t count;
    HRESULT sum, div, divBit;
  };
  const Case cases[] = {
      {582, E_FAIL, E_FAIL, E_FAIL}, {583, S_OK, E_FAIL, E_FAIL}, {585, S_OK, E_FAIL, S_OK}, {586, S_OK, S_OK, S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<uint16_t> words = Numbered(c.count);
    words[581] = 0xFFFF;
    if (c.count > 583) {
      words[582] = 0x1234;
      words[583] = 0x0005;
    }
    if (c.count > 584) words[584] = 0xFF3F;
    auto param = WithCopy(words);
    int32_t sum = -7, div = -7, divBit = -7;
    EXPECT_EQ(param->GetLpfCoefSum(&sum), c.sum);
    EXPECT_EQ(param->GetLpfCoefSumDiv(&div), c.div);
    EXPECT_EQ(param->GetLpfCoefSumDivBit(&divBit), c.divBit);
    EXPECT_EQ(sum, c.sum == S_OK ? 0x1FFF : -7);
    EXPECT_EQ(div, c.div == S_OK ? 0x11234 : -7);
    EXPECT_EQ(divBit, c.divBit == S_OK ? 0x1F : -7);
  }
}

// Only the quadrant's first word is set, so its value 5 appears at all four corners of the
// mirrored filter and nowhere else.
TEST(HalationTest, FilterQuadrantFromTheCopy) {
  std::vector<uint16_t> words(1536, 0);
  words[3145 - 2560] = 0x0005;  // row 0, column 0
  auto param = WithCopy(words);
  const Values filter = Filter(param.get());
  ASSERT_EQ(filter.size(), 33u * 33u);
  for (size_t i = 0; i < filter.size(); ++i) {
    const bool corner = i == 0 || i == 32 || i == 33 * 32 || i == 33 * 33 - 1;
    ASSERT_EQ(filter[i], corner ? 5 : 0) << i;
  }
  // Row 16's fourth word: column 15 in bits 0-2, the centre (16) in bits 3-5; bits above unused.
  words[3145 - 2560] = 0;
  // 0xFFC0 fills bits 6-15, so the expected 6 and 3 prove that the unused bits are ignored.
  words[3145 + 4 * 16 + 3 - 2560] = 0xFFC0 | (6 << 3) | 3;
  words[3145 + 4 * 16 + 1 - 2560] = 0x8000 | (7 << 12);  // column 9, bit 15 unused
  auto centre = WithCopy(words);
  const Values middle = Filter(centre.get());
  EXPECT_EQ(middle[33 * 16 + 16], 6);
  EXPECT_EQ(middle[33 * 16 + 15], 3);
  EXPECT_EQ(middle[33 * 16 + 17], 3);
  EXPECT_EQ(middle[33 * 16 + 9], 7);
  EXPECT_EQ(middle[33 * 16 + 23], 7);
  // Mirroring doubles the off-centre values: 6 + 2*3 + 2*7 = 26, with column 15 also at 17 and
  // column 9 also at 23.
  EXPECT_EQ(std::accumulate(middle.begin(), middle.end(), int64_t{0}), 6 + 2 * 3 + 2 * 7);
  // The last quadrant word is element 652: 653 elements fail, 654 pass.
  Filter(WithCopy(std::vector<uint16_t>(653, 1)).get(), E_FAIL);
  EXPECT_EQ(Filter(WithCopy(std::vector<uint16_t>(654, 1)).get()).size(), 33u * 33u);
}

// Operation 156 comes from the four bytes at offset 36 with the high bits dropped, so 0xFFF12345
// reads as 0x12345. Without a header the call gives E_FAIL. Once loaded, a null out pointer gives
// E_INVALIDARG.
TEST(HalationTest, Param156IsAHeaderWord) {
  SyntheticRawSpec spec;
  spec.width = 8;
  spec.height = 4;
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  PutLittleEndian(block, 36, 0xFFF12345u, 4);
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  int32_t value = -1;
  EXPECT_EQ(param->GetParam156(&value), E_FAIL);
  ASSERT_EQ(param->Initialize(block.data(), block.size()), S_OK);
  EXPECT_EQ(param->GetParam156(nullptr), E_INVALIDARG);
  EXPECT_EQ(param->GetParam156(&value), S_OK);
  EXPECT_EQ(value, 0x12345);
}

// Every copy length up to 1600 words with random contrast pairs: a value or E_FAIL, never a read
// past the (exact-size) copy.
TEST(HalationTest, EveryCopyLengthAndPair) {
  const std::vector<uint16_t> words = Numbered(1600);
  const auto getters = AllGetters();
  uint32_t seed = 12345;
  const int16_t isos[] = {100, 200, 400, 800, 1600, 0, -1, 300};
  // Copy lengths run 1, 30, 59 and on in steps of 29 up to 540, then take every length up to 1600.
  // The seed is a linear congruential step, so each run draws the same pairs.
  for (size_t count = 1; count <= 1600; count += (count < 540 ? 29 : 1)) {
    seed = seed * 1103515245u + 12345u;
    Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
    ASSERT_EQ(param->SetEepromData(words.data(), count), S_OK);
    // ISO is drawn from the eight values above and mode from -1 to 4. The result of
    // SetContrastMode is not checked; only the getters' answers are.
    const int16_t pair[2] = {isos[(seed >> 8) % 8], static_cast<int16_t>(static_cast<int>((seed >> 16) % 6) - 1)};
    param->SetContrastMode(pair);
    for (const auto& getter : getters) {
      Values values;
      const HRESULT result = getter.second(param.get(), &values);
      ASSERT_TRUE(result == S_OK || result == E_FAIL) << getter.first;
    }
  }
}

}  // namespace
}  // namespace zq::test
