// The halation-rejection tables: EEPROM words, masks and the built-in defaults, kept here once.
#include "base/Halation.h"

#include <array>
#include <optional>

#include "base/Arrays.h"
#include "base/NoiseReduction.h"
#include "base/SignExtend.h"

namespace lumbrel {
namespace {

// Rows and columns 0 to 16 of the 33-wide filter; index 16 is the centre line, which
// HalationFilter mirrors onto itself.
constexpr uint32_t kQuadrant = 17;
// Word of quadrant row 0, columns 0 to 4; each row takes four words, so row r starts at 3145 + 4 *
// r and row 16 ends at 3145 + 64 + 3 = 3212.
constexpr uint32_t kFilterFirstWord = 3145;
// HalationFilter checks this count before decoding, so a short copy fails before any array is
// made.
constexpr uint64_t kFilterCopyElements = 654;  // the last quadrant word, 3212, by the length rule

// Default quadrant, rows 0 to 16, columns 0 to 16.
constexpr uint8_t kDefaultQuadrant[kQuadrant][kQuadrant] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2}, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 3, 3}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 3, 4, 4, 4, 4, 4},
    {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 3, 4, 4, 4, 4, 4, 5}, {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 3, 4, 4, 4, 4, 5, 5},
    {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 3, 4, 4, 4, 5, 5, 5},
};

// The three filter sums: element, threshold of its own, mask, default.
struct SumSpec {
  // Index of the sum's word in the copy; for the divisor, its low half.
  uint32_t element;
  // Least element count the copy must have for ReadSum to read this sum; a shorter copy fails and
  // does not fall back to the default.
  uint64_t needs;
  // Applied last, after any joining of halves or narrowing to a byte.
  uint32_t mask;
  // Returned only when the source holds no copy at all.
  int32_t defaultValue;
};
constexpr SumSpec kLpfCoefSum = {581, 583, 0x1FFF, 1029};
// ReadSum puts word 583 above bit 15 and keeps 18 bits: low 0x1234 and high 0x0007 give 0x71234 &
// 0x3FFFF = 0x31234.
constexpr SumSpec kLpfCoefSumDiv = {582, 586, 0x3FFFF, 254};  // low half; the high half follows
constexpr SumSpec kLpfCoefSumDivBit = {584, 585, 0x1F, 18};   // the word's low byte

// The tables of 148 to 153: first word (for 148 to 150 that of ISO 100, mode 0), mask, defaults.
struct TableSpec {
  // For the three contrast-pair tables, GroupOffset's value is added to this word.
  uint32_t firstWord;
  uint16_t mask;
  // Number of words read and entries returned, 7 or 8; defaults past this count are never handed
  // out.
  uint8_t count;
  std::array<uint16_t, 8> defaults;
  // True for the first three tables, whose words shift with ISO sensitivity and contrast mode.
  bool byContrastPair;
};
constexpr std::array<TableSpec, 6> kTables = {{
    {2643, 0x3FFF, 8, {375, 289, 213, 149, 96, 55, 25, 6}, true},
    {2651, 0x1FFF, 8, {11, 14, 19, 27, 42, 74, 164, 665}, true},
    {2659, 0x3FFF, 8, {11, 14, 19, 28, 43, 75, 165, 669}, true},
    {2622, 0x3FFF, 7, {0, 1755, 3510, 5266, 7021, 8777, 10532}, false},
    {2629, 0x3F, 7, {60, 43, 24, 12, 5, 2, 1}, false},
    {2636, 0xFFF, 7, {0, 1655, 2845, 3514, 3838, 3984, 4048}, false},
}};
// Four modes of 24 words fill one ISO step of 96 exactly, so the groups of consecutive steps do
// not overlap.
constexpr uint32_t kIsoStride = 96;
constexpr uint32_t kModeStride = 24;
// The accepted ISO values, in stride order; any other value has no group.
constexpr std::array<uint16_t, 5> kIsoSteps = {100, 200, 400, 800, 1600};

struct MatrixSpec {
  uint32_t firstWord;
  // Width passed to SignExtend for each of the nine words: 11 for the first matrix, 12 for the
  // second.
  uint8_t bits;
  std::array<int16_t, 9> defaults;
};
constexpr std::array<MatrixSpec, 2> kMatrices = {{
    {3123, 11, {218, 732, 74, -117, -395, 512, 512, -465, -47}},
    {3132, 12, {1024, 0, 1613, 1024, -191, -479, 1024, 1901, 0}},
}};

// The group offset of the contrast pair, or nullopt for a pair that has none.
std::optional<uint32_t> GroupOffset(int16_t iso, int16_t mode) {
  // Only modes 0 to 3 have a group.
  if (mode < 0 || mode > 3) return std::nullopt;
  for (uint32_t k = 0; k < kIsoSteps.size(); ++k) {
    // Example: ISO 400, mode 2 gives 96 * 2 + 24 * 2 = 240, so the first table starts at 2643 +
    // 240 = 2883; a negative ISO, compared as unsigned, never matches.
    if (static_cast<uint16_t>(iso) == kIsoSteps[k]) return kIsoStride * k + kModeStride * static_cast<uint32_t>(mode);
  }
  return std::nullopt;
}

std::optional<int32_t> ReadSum(IQelArray<uint16_t>* copy, const SumSpec& spec) {
  // A short copy and a copy without storage both give nullopt, which HalationValue turns into
  // E_FAIL.
  if (copy->GetCount() < spec.needs || copy->GetPointer() == nullptr) return std::nullopt;
  const uint16_t* words = copy->GetPointer();
  uint32_t value = words[spec.element];
  // The special cases are chosen by the spec's address, so ReadSum must be given one of the three
  // constants themselves, never a copy of one.
  if (&spec == &kLpfCoefSumDiv) value |= uint32_t{words[spec.element + 1]} << 16;
  if (&spec == &kLpfCoefSumDivBit) value &= 0xFF;
  return static_cast<int32_t>(value & spec.mask);
}

}  // namespace

HRESULT HalationValue(const HalationSource& source, HalationScalar which, int32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  const SumSpec* spec = nullptr;
  switch (which) {
    case HalationScalar::kAsymMode:
    case HalationScalar::kBlendMode:
    // These three answer 1 whatever the source, without looking at the copy.
    case HalationScalar::kExecSwitch:
      *out = 1;
      return S_OK;
    case HalationScalar::kLpfCoefSum:
      spec = &kLpfCoefSum;
      break;
    case HalationScalar::kLpfCoefSumDiv:
      spec = &kLpfCoefSumDiv;
      break;
    case HalationScalar::kLpfCoefSumDivBit:
      spec = &kLpfCoefSumDivBit;
      break;
  }
  // The default is used only when no copy is held; a held copy that is too short fails instead.
  if (source.copy == nullptr) {
    *out = spec->defaultValue;
    return S_OK;
  }
  const auto value = ReadSum(source.copy, *spec);
  // On failure *out is left as the caller had it.
  if (!value) return E_FAIL;
  *out = *value;
  return S_OK;
}

HRESULT HalationFilter(const HalationSource& source, IQelArray<unsigned short>** out) {
  if (out == nullptr) return E_INVALIDARG;
  // Holds the quadrant from either source, so the mirroring below has one path.
  uint8_t quadrant[kQuadrant][kQuadrant] = {};
  if (source.copy == nullptr) {
    for (uint32_t r = 0; r < kQuadrant; ++r) {
      for (uint32_t c = 0; c < kQuadrant; ++c) quadrant[r][c] = kDefaultQuadrant[r][c];
    }
  } else {
    if (source.copy->GetCount() < kFilterCopyElements) return E_FAIL;
    for (uint32_t r = 0; r < kQuadrant; ++r) {
      for (uint32_t c = 0; c < kQuadrant; ++c) {
        // Five 3-bit values a word; the fourth word holds columns 15 and 16.
        const auto word = EepromWord(source.copy, kFilterFirstWord + 4 * r + c / 5);
        if (!word) return E_FAIL;
        // Example: column 12 is the row's word 2 (12 / 5) at bits 6 to 8 (3 * (12 % 5)); column 16
        // is word 3 at bits 3 to 5.
        quadrant[r][c] = static_cast<uint8_t>((*word >> (3 * (c % 5))) & 7);
      }
    }
  }
  IQelArray<unsigned short>* array = nullptr;
  const HRESULT made = NewArray<unsigned short>(kFilterSide * kFilterSide, &array);
  if (FAILED(made)) return made;
  unsigned short* entries = array->GetPointer();
  for (uint32_t r = 0; r < kQuadrant; ++r) {
    for (uint32_t c = 0; c < kQuadrant; ++c) {
      // Each value goes to its four mirror positions; r = 16 mirrors to 32 - 16 = 16, so the
      // centre line is written twice with one value, and all 1089 entries are set.
      const uint32_t mirroredR = kFilterSide - 1 - r, mirroredC = kFilterSide - 1 - c;
      entries[kFilterSide * r + c] = quadrant[r][c];
      entries[kFilterSide * r + mirroredC] = quadrant[r][c];
      entries[kFilterSide * mirroredR + c] = quadrant[r][c];
      entries[kFilterSide * mirroredR + mirroredC] = quadrant[r][c];
    }
  }
  *out = array;
  return S_OK;
}

HRESULT HalationTableArray(const HalationSource& source, HalationTable which, IQelArray<unsigned short>** out) {
  if (out == nullptr) return E_INVALIDARG;
  const TableSpec& spec = kTables[static_cast<size_t>(which)];
  // Starting from the defaults lets the no-copy path reach the final copy unchanged.
  std::array<uint16_t, 8> entries = spec.defaults;
  if (source.copy != nullptr) {
    uint32_t first = spec.firstWord;
    if (spec.byContrastPair) {
      const auto offset = GroupOffset(source.isoSensitivity, source.contrastMode);
      // An ISO or mode outside the steps fails rather than falling back to the defaults.
      if (!offset) return E_FAIL;
      first += *offset;
    }
    for (uint32_t i = 0; i < spec.count; ++i) {
      const auto word = EepromWord(source.copy, first + i);
      // A failed read returns before any array is made, so nothing needs releasing.
      if (!word) return E_FAIL;
      entries[i] = static_cast<uint16_t>(*word & spec.mask);
    }
  }
  // Only the first count entries go into the new array.
  return NewArrayFrom<unsigned short>(entries.data(), spec.count, out);
}

HRESULT HalationMatrix(const HalationSource& source, ColourMatrix which, IQelArray<short>** out) {
  if (out == nullptr) return E_INVALIDARG;
  const MatrixSpec& spec = kMatrices[static_cast<size_t>(which)];
  std::array<int16_t, 9> entries = spec.defaults;
  if (source.copy != nullptr) {
    for (uint32_t i = 0; i < entries.size(); ++i) {
      const auto word = EepromWord(source.copy, spec.firstWord + i);
      if (!word) return E_FAIL;
      // Each word is narrowed to 16 bits after SignExtend with the matrix's width; the nine words
      // follow on from firstWord.
      entries[i] = static_cast<int16_t>(SignExtend(*word, spec.bits));
    }
  }
  return NewArrayFrom<short>(entries.data(), entries.size(), out);
}

}  // namespace lumbrel
