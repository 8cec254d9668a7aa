// The noise-reduction parameters of both objects: the EEPROM copy by area with the length rule,
// the defaults without a copy, the stage rules, and every copy length up to 1600 words.
#include <functional>
#include <numeric>

#include "LumbrelTestSupport.h"
#include "base/NoiseReduction.h"
#include "raw/ImageParamV02.h"
#include "sim/ImageParamSim.h"

namespace zq::test {
namespace {

using lumbrel::CQelZQImageParamSim;
using lumbrel::CQelZQImageParamV02;
using Values = std::vector<int64_t>;
using Getter = std::function<HRESULT(Lumbrel::IQelZQImageParam*, Values*)>;

// Appends the entries to *values only on S_OK and returns the getter's HRESULT unchecked; nothing
// is cleared, so callers clear values between reads. The pointer is bound by reference because
// argument evaluation order is unspecified, and a copy could miss what the getter writes.
template <typename T>
HRESULT Collect(HRESULT result, IQelArray<T>* const& array,
                Values* values) {  // array is read after the call that fills it
  if (result == S_OK) {
    for (T entry : Entries(array)) values->push_back(static_cast<int64_t>(entry));
    array->Release();
  }
  return result;
}

// Every per-stage field getter, through lambdas.
std::vector<std::pair<const char*, Getter>> FieldGetters() {
  // LUMBREL_NR_FIELDS expands FIELD_GETTER once per field, pairing the getter's name as a string
  // with a lambda around it; the vector keeps the macro's order, which the tests index by position
  // (entry 0 is KerSize).
  std::vector<std::pair<const char*, Getter>> getters;
#define FIELD_GETTER(name, type, field) \
  getters.emplace_back(#name, [](Lumbrel::IQelZQImageParam* p, Values* values) { \
    IQelArray<type>* array = nullptr; \
    return Collect(p->name(&array), array, values); \
  });
  LUMBREL_NR_FIELDS(FIELD_GETTER)
#undef FIELD_GETTER
  return getters;
}

std::vector<std::pair<const char*, std::function<HRESULT(Lumbrel::IQelZQImageParam*, int32_t, Values*)>>>
TableGetters() {
  std::vector<std::pair<const char*, std::function<HRESULT(Lumbrel::IQelZQImageParam*, int32_t, Values*)>>> getters;
#define TABLE_GETTER(name, table) \
  getters.emplace_back(#name, [](Lumbrel::IQelZQImageParam* p, int32_t stage, Values* values) { \
    IQelArray<unsigned short>* array = nullptr; \
    return Collect(p->name(&array, stage), array, values); \
  });
  LUMBREL_NR_TABLES(TABLE_GETTER)
#undef TABLE_GETTER
  return getters;
}

// 1536 words (head words 2560 to 4095), each holding its own element number plus a bias.
std::vector<uint16_t> Words(size_t count = 1536, uint16_t bias = 0xA000) {
  std::vector<uint16_t> words(count);
  // Element i holds bias + i, wrapping in 16 bits, so every value read traces back to its element;
  // element i stands for head word 2560 + i, so word 3497 is element 937.
  for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(bias + i);
  return words;
}

Owned<CQelZQImageParamV02> WithCopy(const std::vector<uint16_t>& words, uint16_t area) {
  Owned<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  // The copy is set before the area; failures are recorded but the object is still returned.
  EXPECT_EQ(param->SetEepromData(words.data(), words.size()), S_OK);
  EXPECT_EQ(param->SetEepromArea(area), S_OK);
  return param;
}

TEST(NoiseReductionTest, WithoutACopyBothObjectsGiveTheDefaultsForAnyArea) {
  Ref<CQelZQImageParamSim> sim(new CQelZQImageParamSim());
  // Without a copy the area makes no difference, so each of areas 0 to 3 must give the simulator's
  // defaults.
  for (uint16_t area = 0; area <= 3; ++area) {
    Ref<CQelZQImageParamV02> raw(new CQelZQImageParamV02());
    ASSERT_EQ(raw->SetEepromArea(area), S_OK);
    int32_t rawNumber = -1, simNumber = -1;
    EXPECT_EQ(raw->GetStageNum(&rawNumber), S_OK);
    EXPECT_EQ(sim->GetStageNum(&simNumber), S_OK);
    EXPECT_EQ(rawNumber, 3);
    EXPECT_EQ(simNumber, 3);
    EXPECT_EQ(raw->GetAdpcMode(&rawNumber), S_OK);
    EXPECT_EQ(rawNumber, 0);
    for (const auto& [name, getter] : FieldGetters()) {
      SCOPED_TRACE(name);
      Values rawValues, simValues;
      EXPECT_EQ(getter(raw.get(), &rawValues), S_OK);
      EXPECT_EQ(getter(sim.get(), &simValues), S_OK);
      EXPECT_EQ(rawValues, simValues);
      ASSERT_EQ(rawValues.size(), 6u);
      // Stages past the count of 3 read 0 in elements 3 to 5.
      EXPECT_EQ((Values(rawValues.begin() + 3, rawValues.end())), Values(3, 0));
    }
    for (const auto& [name, getter] : TableGetters()) {
      // Stages 0 to 5 all succeed for both objects when no copy is set.
      for (int32_t stage = 0; stage <= 5; ++stage) {
        SCOPED_TRACE(std::string(name) + " stage " + std::to_string(stage));
        Values rawValues, simValues;
        EXPECT_EQ(getter(raw.get(), stage, &rawValues), S_OK);
        EXPECT_EQ(getter(sim.get(), stage, &simValues), S_OK);
        EXPECT_EQ(rawValues, simValues);
      }
    }
  }
  // A few defaults by value.
  Values values;
  EXPECT_EQ(FieldGetters()[0].second(sim.get(), &values), S_OK);  // KerSize
  EXPECT_EQ(values, (Values{3, 3, 3, 0, 0, 0}));
  values.clear();
  // A null out pointer is refused before any array is handed out.
  ASSERT_EQ(sim->GetCoefMaxCb(nullptr), E_INVALIDARG);
  IQelArray<unsigned short>* array = nullptr;
  EXPECT_EQ(Collect(sim->GetCoefMaxCb(&array), array, &values), S_OK);
  EXPECT_EQ(values, (Values{0, 154, 128, 0, 0, 0}));
}

TEST(NoiseReductionTest, StageTablesWithoutACopy) {
  Ref<CQelZQImageParamV02> raw(new CQelZQImageParamV02());
  Ref<CQelZQImageParamSim> sim(new CQelZQImageParamSim());
  const auto tables = TableGetters();  // Cffy, Cffc, NrMdlY, NrMdlCb, NrMdlCr
  Values values;
  // Cffy is index 0: stage 3, past the stage count, still gives six values.
  EXPECT_EQ(tables[0].second(raw.get(), 3, &values), S_OK);
  EXPECT_EQ(values, (Values{4, 2, 1, 0, 0, 0}));
  values.clear();
  EXPECT_EQ(tables[0].second(raw.get(), 9, &values), S_OK);  // any stage in the raw-block object
  EXPECT_EQ(values, (Values{4, 2, 1, 0, 0, 0}));
  EXPECT_EQ(tables[1].second(sim.get(), 6, &values), E_FAIL);
  values.clear();
  EXPECT_EQ(tables[2].second(raw.get(), 0, &values), S_OK);
  EXPECT_EQ(values, (Values{127, 128, 120, 109, 96, 82, 67, 49, 31}));
  values.clear();
  EXPECT_EQ(tables[4].second(raw.get(), 2, &values), S_OK);
  EXPECT_EQ(values, (Values{128, 122, 113, 104, 92, 79, 65, 49, 31}));
  values.clear();
  EXPECT_EQ(tables[2].second(raw.get(), 4, &values), S_OK);
  EXPECT_EQ(values, Values(9, 0));
  // NrMdlY fails at stage 6 though stage 4 gave nine zeros; E_FAIL appends nothing, so values
  // needs no clearing first.
  EXPECT_EQ(tables[2].second(raw.get(), 6, &values), E_FAIL);
  EXPECT_EQ(tables[3].second(sim.get(), 6, &values), E_FAIL);
}

TEST(NoiseReductionTest, FieldsByAreaWithTheirMasks) {
  const std::vector<uint16_t> words = Words();
  // Each area sits 247 words after the one before: KerSize reads words 3250 to 3252 in area 1 and
  // 3497 to 3499 in area 2.
  auto param = WithCopy(words, 2);
  IQelArray<unsigned short>* array = nullptr;
  Values values;
  ASSERT_EQ(Collect(param->GetKerSize(&array), array, &values), S_OK);
  // Head words 3497 to 3499 are elements 937 to 939; bits 0-2 kept.
  EXPECT_EQ(values, (Values{words[937] & 7, words[938] & 7, words[939] & 7, 0, 0, 0}));
  values.clear();
  ASSERT_EQ(Collect(param->GetCrThCr(&array), array, &values), S_OK);  // 3440 + 247 = 3687
  // Element 1127 is head word 3687 minus 2560; CrThCr values keep their low 10 bits.
  EXPECT_EQ(values, (Values{words[1127] & 0x3FF, words[1128] & 0x3FF, words[1129] & 0x3FF, 0, 0, 0}));
  values.clear();
  IQelArray<short>* flags = nullptr;
  ASSERT_EQ(Collect(param->GetCsFlgCr(&flags), flags, &values), S_OK);  // 3368 + 247 = 3615
  // CsFlgCr comes back as a signed array whose values keep only bit 0.
  EXPECT_EQ(values, (Values{words[1055] & 1, words[1056] & 1, words[1057] & 1, 0, 0, 0}));
}

TEST(NoiseReductionTest, AreaZeroFailsEveryStageRead) {
  auto param = WithCopy(Words(), 0);
  int32_t number = -1;
  EXPECT_EQ(param->GetStageNum(&number), S_OK);
  // The stage count comes from element 653 (word 3213) in areas 0 and 1 alike; 0xA000 has no low
  // bits set, so the count is 653 & 3, which is 1.
  EXPECT_EQ(number, (0xA000 + 653) & 3);
  EXPECT_EQ(param->GetAdpcMode(&number), S_OK);
  // Area 0 fails every field and table read while the stage count and ADPC mode still succeed.
  for (const auto& [name, getter] : FieldGetters()) {
    SCOPED_TRACE(name);
    Values values;
    EXPECT_EQ(getter(param.get(), &values), E_FAIL);
  }
  for (const auto& [name, getter] : TableGetters()) {
    SCOPED_TRACE(name);
    Values values;
    EXPECT_EQ(getter(param.get(), 0, &values), E_FAIL);
  }
  // A non-null value that is never dereferenced shows whether a failing getter writes its out
  // pointer.
  IQelArray<unsigned short>* untouched = reinterpret_cast<IQelArray<unsigned short>*>(0x10);
  EXPECT_EQ(param->GetKerSize(&untouched), E_FAIL);
  EXPECT_EQ(untouched, reinterpret_cast<IQelArray<unsigned short>*>(0x10));  // left as the caller set it
}

TEST(NoiseReductionTest, StageTablesWithACopy) {
  std::vector<uint16_t> words = Words();
  // NrMdlCb stage 1 in area 3: words 3280 + 494 + 9 = 3783 to 3791.
  for (uint32_t w = 3783; w <= 3791; ++w) words[w - 2560] = 0xFFFF;
  // NrMdlY stage 0 in area 1: words 3253 to 3261.
  for (uint32_t w = 3253; w <= 3261; ++w) words[w - 2560] = 0xFFFF;
  const auto tables = TableGetters();
  auto area3 = WithCopy(words, 3);
  Values values;
  EXPECT_EQ(tables[3].second(area3.get(), 1, &values), S_OK);
  // NrMdlCb keeps all 16 bits, while NrMdlY below keeps only 8 and reads 255.
  EXPECT_EQ(values, Values(9, 65535));
  auto area1 = WithCopy(words, 1);
  values.clear();
  EXPECT_EQ(tables[2].second(area1.get(), 0, &values), S_OK);
  EXPECT_EQ(values, Values(9, 255));
  values.clear();
  // 65536 has low 16 bits 0, so it reads stage 0.
  EXPECT_EQ(tables[2].second(area1.get(), 65536, &values), S_OK);  // only the low 16 bits count
  EXPECT_EQ(values, Values(9, 255));
  values.clear();
  // With a copy, Cffy refuses stage 3, which it took without one, and stage -1.
  EXPECT_EQ(tables[0].second(area1.get(), 3, &values), E_FAIL);
  EXPECT_EQ(tables[0].second(area1.get(), -1, &values), E_FAIL);
  // Cffc stage 2 area 2: 3232 + 247 + 12 = 3491.
  auto area2 = WithCopy(words, 2);
  // Cffc stages take six words each, so stage 2 starts 12 words in; its values keep the low 8
  // bits.
  EXPECT_EQ(tables[1].second(area2.get(), 2, &values), S_OK);
  Values expected;
  for (uint32_t w = 3491; w < 3497; ++w) expected.push_back(words[w - 2560] & 0xFF);
  EXPECT_EQ(values, expected);
}

TEST(NoiseReductionTest, StageCountNeedsOneElementBeyondItsWord) {
  // 654 elements end at element 653, the stage count's own element, and still fail, while 655
  // succeed; on failure the out value stays -1, on success it is (2 + 653) & 3, which is 3.
  for (size_t count : {size_t{654}, size_t{655}}) {
    SCOPED_TRACE(count);
    auto param = WithCopy(Words(count, 0x0002), 1);
    int32_t number = -1;
    EXPECT_EQ(param->GetStageNum(&number), count == 654 ? E_FAIL : S_OK);
    EXPECT_EQ(number, count == 654 ? -1 : ((2 + 653) & 3));
  }
  // The same rule for the fields: KerSize area 1 reads up to word 3252 (element 692).
  for (size_t count : {size_t{693}, size_t{694}}) {
    // 693 elements reach element 692, the last one KerSize reads in area 1, yet fail; 694 succeed.
    auto param = WithCopy(Words(count), 1);
    IQelArray<unsigned short>* array = nullptr;
    Values values;
    EXPECT_EQ(Collect(param->GetKerSize(&array), array, &values), count == 693 ? E_FAIL : S_OK);
  }
}

TEST(NoiseReductionTest, CloneKeepsTheCopyButNotTheArea) {
  const std::vector<uint16_t> words = Words();
  auto param = WithCopy(words, 3);
  IQelImageParam* made = nullptr;
  ASSERT_EQ(param->Clone(&made), S_OK);
  Ref<CQelZQImageParamV02> clone(static_cast<CQelZQImageParamV02*>(made));
  // The clone's area is back at 1 though the original used 3, so KerSize reads area 1's words 3250
  // to 3252, elements 690 to 692.
  EXPECT_EQ(clone->EepromArea(), 1);
  IQelArray<unsigned short>* array = nullptr;
  Values values;
  ASSERT_EQ(Collect(clone->GetKerSize(&array), array, &values), S_OK);
  EXPECT_EQ(values, (Values{words[690] & 7, words[691] & 7, words[692] & 7, 0, 0, 0}));
}

// Every copy length up to 1600 words and areas 0 to 4: a value or E_FAIL, never a read past the
// copy (the copies are exact-size, so the sanitizer sees any).
TEST(NoiseReductionTest, EveryCopyLengthAndArea) {
  // 1600 words run past the 1536 that head words 2560 to 4095 fill.
  const std::vector<uint16_t> words = Words(1600);
  const auto fields = FieldGetters();
  const auto tables = TableGetters();
  // Lengths step by 37 while below 640 (1, 38, ..., 630, 667), then by one from 667 to 1600.
  for (size_t count = 1; count <= 1600; count += (count < 640 ? 37 : 1)) {
    for (uint16_t area = 0; area <= 4; ++area) {
      Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
      ASSERT_EQ(param->SetEepromData(words.data(), count), S_OK);
      // The result is ignored: area 4 is refused and the object keeps its starting area 1, so
      // those runs read as area 1.
      param->SetEepromArea(area);
      int32_t number = 0;
      const HRESULT stage = param->GetStageNum(&number);
      EXPECT_TRUE(stage == S_OK || stage == E_FAIL);
      for (const auto& field : fields) {
        Values values;
        const HRESULT result = field.second(param.get(), &values);
        ASSERT_TRUE(result == S_OK || result == E_FAIL);
      }
      for (const auto& table : tables) {
        Values values;
        // count % 4 cycles the stage through 0 to 3.
        const HRESULT result = table.second(param.get(), static_cast<int32_t>(count % 4), &values);
        ASSERT_TRUE(result == S_OK || result == E_FAIL);
      }
    }
  }
}

}  // namespace
}  // namespace zq::test
