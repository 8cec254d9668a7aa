// The noise-reduction parameters: the field table, the area rule, the defaults.
#include "base/NoiseReduction.h"

#include <array>

#include "base/Arrays.h"

namespace lumbrel {
namespace {

constexpr uint32_t kStageNumWord = 3213;
constexpr uint64_t kStageNumCopyElements = 655;  // the word's own rule: 3213 - 2560 + 2
constexpr uint32_t kAreaWords = 247;
constexpr uint32_t kStages = 3;  // stages read from the copy or the defaults
constexpr uint32_t kStageEntries = 6;
constexpr int32_t kDefaultStageNum = 3;

// One per-stage field: its stage-0 word in area 1, the bits kept, the defaults of stages 0-2.
struct NrFieldSpec {
  uint16_t firstWord;
  uint16_t mask;
  std::array<uint16_t, kStages> defaults;
};

// In NrField order.
constexpr std::array<NrFieldSpec, 43> kFields = {{
    {3250, 0x7, {3, 3, 3}},         // KerSize
    {3334, 0x3F, {16, 16, 16}},     // NrLvlGainY
    {3337, 0x3F, {16, 16, 16}},     // NrLvlGainCb
    {3340, 0x3F, {16, 16, 16}},     // NrLvlGainCr
    {3371, 0xFF, {0, 0, 0}},        // VarThY
    {3374, 0xFF, {0, 0, 0}},        // VarThCb
    {3377, 0xFF, {0, 0, 0}},        // VarThCr
    {3389, 0xFF, {150, 150, 150}},  // CoefMaxY
    {3392, 0xFF, {0, 154, 128}},    // CoefMaxCb
    {3395, 0xFF, {0, 154, 128}},    // CoefMaxCr
    {3380, 0x3F, {15, 15, 15}},     // VarSlopeY
    {3383, 0x3F, {0, 32, 38}},      // VarSlopeCb
    {3386, 0x3F, {0, 32, 38}},      // VarSlopeCr
    {3398, 0xFF, {0, 0, 0}},        // CoefMinY
    {3401, 0xFF, {0, 51, 51}},      // CoefMinCb
    {3404, 0xFF, {0, 51, 51}},      // CoefMinCr
    {3434, 0x3FF, {3, 3, 3}},       // CrThY
    {3437, 0x3FF, {0, 2, 2}},       // CrThCb
    {3440, 0x3FF, {0, 2, 2}},       // CrThCr
    {3407, 0xFF, {2, 2, 1}},        // SmtThY
    {3410, 0xFF, {0, 0, 0}},        // SmtThCb
    {3413, 0xFF, {0, 0, 0}},        // SmtThCr
    {3416, 0x3F, {10, 10, 7}},      // SmtSlopeY
    {3419, 0x3F, {0, 30, 30}},      // SmtSlopeCb
    {3422, 0x3F, {0, 30, 30}},      // SmtSlopeCr
    {3425, 0xFF, {51, 51, 51}},     // CrGainMinY
    {3428, 0xFF, {0, 26, 26}},      // CrGainMinCb
    {3431, 0xFF, {0, 26, 26}},      // CrGainMinCr
    {3452, 0xFF, {45, 45, 32}},     // NrGainY
    {3455, 0xFF, {0, 51, 51}},      // NrGainCb
    {3458, 0xFF, {0, 51, 51}},      // NrGainCr
    {3443, 0xFF, {19, 19, 32}},     // OrGainY
    {3446, 0xFF, {0, 13, 13}},      // OrGainCb
    {3449, 0xFF, {0, 13, 13}},      // OrGainCr
    {3353, 0x1, {0, 0, 0}},         // OriFlgY
    {3356, 0x1, {0, 0, 0}},         // OriFlgCb
    {3359, 0x1, {0, 0, 0}},         // OriFlgCr
    {3344, 0x1, {0, 0, 0}},         // SmtFlgY
    {3347, 0x1, {0, 1, 1}},         // SmtFlgCb
    {3350, 0x1, {0, 1, 1}},         // SmtFlgCr
    {3362, 0x1, {1, 1, 1}},         // CsFlgY
    {3365, 0x1, {1, 1, 1}},         // CsFlgCb
    {3368, 0x1, {1, 1, 1}},         // CsFlgCr
}};

// One stage-indexed table: its stage-0 word in area 1, the words a stage holds, the bits kept.
struct NrTableSpec {
  uint16_t firstWord;
  uint16_t entries;
  uint16_t mask;
};
constexpr std::array<NrTableSpec, 5> kTables = {{
    {3214, 6, 0xFF},    // Cffy
    {3232, 6, 0xFF},    // Cffc
    {3253, 9, 0xFF},    // NrMdlY
    {3280, 9, 0xFFFF},  // NrMdlCb
    {3307, 9, 0xFFFF},  // NrMdlCr
}};
constexpr std::array<uint16_t, 6> kCffDefault = {4, 2, 1, 0, 0, 0};
constexpr std::array<uint16_t, 9> kNrMdlYDefault = {127, 128, 120, 109, 96, 82, 67, 49, 31};
constexpr std::array<uint16_t, 9> kNrMdlCDefault = {128, 122, 113, 104, 92, 79, 65, 49, 31};
constexpr uint32_t kLastDefaultStage = 5;

// The offset of an area from area 1, or nullopt for an area that selects none.
std::optional<uint32_t> AreaOffset(uint16_t area) {
  if (area < 1 || area > 3) return std::nullopt;
  return kAreaWords * (area - 1u);
}

template <typename T>
HRESULT FieldArray(const NrSource& source, NrField field, IQelArray<T>** out) {
  if (out == nullptr) return E_INVALIDARG;
  const NrFieldSpec& spec = kFields[static_cast<size_t>(field)];
  std::array<uint16_t, kStageEntries> entries{};
  if (source.copy == nullptr) {
    for (uint32_t s = 0; s < kStages; ++s) entries[s] = spec.defaults[s];
  } else {
    const auto offset = AreaOffset(source.area);
    if (!offset) return E_FAIL;
    for (uint32_t s = 0; s < kStages; ++s) {
      const auto word = EepromWord(source.copy, spec.firstWord + *offset + s);
      if (!word) return E_FAIL;
      entries[s] = static_cast<uint16_t>(*word & spec.mask);
    }
  }
  return NewArrayFrom<T>(entries.data(), entries.size(), out);
}

}  // namespace

std::optional<uint16_t> EepromWord(IQelArray<uint16_t>* copy, uint32_t word) {
  if (copy == nullptr || copy->GetPointer() == nullptr || word < kEepromFirstWord) return std::nullopt;
  const uint64_t element = word - kEepromFirstWord;
  if (copy->GetCount() < element + 2) return std::nullopt;
  return copy->GetPointer()[element];
}

HRESULT NrStageNum(const NrSource& source, int32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  if (source.copy == nullptr) {
    *out = kDefaultStageNum;
    return S_OK;
  }
  if (source.copy->GetCount() < kStageNumCopyElements) return E_FAIL;
  const auto word = EepromWord(source.copy, kStageNumWord);
  if (!word) return E_FAIL;
  *out = *word & 3;
  return S_OK;
}

HRESULT NrAdpcMode(int32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = 0;
  return S_OK;
}

HRESULT NrFieldArray(const NrSource& source, NrField field, IQelArray<unsigned short>** out) {
  return FieldArray(source, field, out);
}
HRESULT NrFieldArray(const NrSource& source, NrField field, IQelArray<short>** out) {
  return FieldArray(source, field, out);
}

HRESULT NrTableArray(const NrSource& source, NrTable table, int32_t stageArgument, IQelArray<unsigned short>** out) {
  if (out == nullptr) return E_INVALIDARG;
  const uint32_t stage = static_cast<uint16_t>(stageArgument);  // only the low 16 bits count
  const NrTableSpec& spec = kTables[static_cast<size_t>(table)];
  std::array<uint16_t, 9> entries{};
  const bool cff = table == NrTable::kCffy || table == NrTable::kCffc;
  if (source.copy == nullptr) {
    if (cff) {
      if (source.simulator && stage > kLastDefaultStage) return E_FAIL;
      for (size_t i = 0; i < kCffDefault.size(); ++i) entries[i] = kCffDefault[i];
    } else {
      if (stage > kLastDefaultStage) return E_FAIL;
      if (stage < kStages) {
        const auto& defaults = table == NrTable::kNrMdlY ? kNrMdlYDefault : kNrMdlCDefault;
        for (size_t i = 0; i < defaults.size(); ++i) entries[i] = defaults[i];
      }
    }
  } else {
    const auto offset = AreaOffset(source.area);
    if (!offset || stage >= kStages) return E_FAIL;
    const uint32_t first = spec.firstWord + *offset + spec.entries * stage;
    for (uint32_t i = 0; i < spec.entries; ++i) {
      const auto word = EepromWord(source.copy, first + i);
      if (!word) return E_FAIL;
      entries[i] = static_cast<uint16_t>(*word & spec.mask);
    }
  }
  return NewArrayFrom<unsigned short>(entries.data(), spec.entries, out);
}

}  // namespace lumbrel
