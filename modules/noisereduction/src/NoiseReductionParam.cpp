// The parameter-file loader and its key table. Threads: see NoiseReductionParam.h.
#include "NoiseReductionParam.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "drallow/Drallow.h"
#include "modules/common/ModuleLog.h"
#include "platform/Path.h"

namespace nostrid {

namespace {

// fgets reads at most 255 characters plus the NUL, so a longer line arrives in several pieces and
// each piece is applied as a line of its own.
constexpr size_t kLineBuffer = 256;   // at most 255 characters per read
constexpr size_t kMaxLineValues = 9;  // a line holds at most nine values

// Entry width from the field's element type: 1 for int8_t, 2 for int16_t.
template <class Entry>
constexpr uint8_t Bytes() {
  return static_cast<uint8_t>(sizeof(Entry));
}

#define NR_SCALAR(name, field) \
  NrParamKey { name, offsetof(NrVarnParam, field), Bytes<decltype(NrVarnParam::field)>(), 1 }
// Six entries; remove_all_extents gives the element type of the array member.
#define NR_STAGES(name, field) \
  NrParamKey { name, offsetof(NrVarnParam, field), Bytes<std::remove_all_extents_t<decltype(NrVarnParam::field)>>(), 6 }
// A stage row starts at the field's offset plus stage times the row's size; its entry count is the
// array's second extent.
#define NR_ROW(name, field, stage) \
  NrParamKey { \
    name, offsetof(NrVarnParam, field) + (stage) * sizeof(NrVarnParam::field[0]), \
        Bytes<std::remove_all_extents_t<decltype(NrVarnParam::field)>>(), \
        static_cast<uint8_t>(std::extent_v<decltype(NrVarnParam::field), 1>) \
  }
// String-literal concatenation makes the six keys, such as "pCffy[0]" to "pCffy[5]".
#define NR_ROWS(prefix, field) \
  NR_ROW(prefix "[0]", field, 0), NR_ROW(prefix "[1]", field, 1), NR_ROW(prefix "[2]", field, 2), \
      NR_ROW(prefix "[3]", field, 3), NR_ROW(prefix "[4]", field, 4), NR_ROW(prefix "[5]", field, 5)

const NrParamKey kKeys[] = {
    NR_SCALAR("stageNum", cStageNum),
    NR_SCALAR("adpcMode", cAdpcMode),
    NR_STAGES("pKerSize", cKerSize),
    NR_ROWS("pCffy", cCffy),
    NR_ROWS("pCffc", cCffc),
    NR_ROWS("pNrMdlY", sNrMdlY),
    NR_ROWS("pNrMdlCb", sNrMdlCb),
    NR_ROWS("pNrMdlCr", sNrMdlCr),
    NR_STAGES("pNrLvlGainY", sNrLvlGainY),
    NR_STAGES("pNrLvlGainCb", sNrLvlGainCb),
    NR_STAGES("pNrLvlGainCr", sNrLvlGainCr),
    NR_STAGES("pVarThY", sVarThY),
    NR_STAGES("pVarThCb", sVarThCb),
    NR_STAGES("pVarThCr", sVarThCr),
    NR_STAGES("pCoefMaxY", sCoefMaxY),
    NR_STAGES("pCoefMaxCb", sCoefMaxCb),
    NR_STAGES("pCoefMaxCr", sCoefMaxCr),
    NR_STAGES("pVarSlopeY", sVarSlopeY),
    NR_STAGES("pVarSlopeCb", sVarSlopeCb),
    NR_STAGES("pVarSlopeCr", sVarSlopeCr),
    NR_STAGES("pCoefMinY", sCoefMinY),
    NR_STAGES("pCoefMinCb", sCoefMinCb),
    NR_STAGES("pCoefMinCr", sCoefMinCr),
    NR_STAGES("pCrThY", sCrThY),
    NR_STAGES("pCrThCb", sCrThCb),
    NR_STAGES("pCrThCr", sCrThCr),
    NR_STAGES("pSmtThY", sSmtThY),
    NR_STAGES("pSmtThCb", sSmtThCb),
    NR_STAGES("pSmtThCr", sSmtThCr),
    NR_STAGES("pSmtSlopeY", sSmtSlopeY),
    NR_STAGES("pSmtSlopeCb", sSmtSlopeCb),
    NR_STAGES("pSmtSlopeCr", sSmtSlopeCr),
    NR_STAGES("pCrGainMinY", sCrGainMinY),
    NR_STAGES("pCrGainMinCb", sCrGainMinCb),
    NR_STAGES("pCrGainMinCr", sCrGainMinCr),
    NR_STAGES("pNrGainY", sNrGainY),
    NR_STAGES("pNrGainCb", sNrGainCb),
    NR_STAGES("pNrGainCr", sNrGainCr),
    NR_STAGES("pOrGainY", sOrGainY),
    NR_STAGES("pOrGainCb", sOrGainCb),
    NR_STAGES("pOrGainCr", sOrGainCr),
    NR_STAGES("pOriFlgY", cOriFlgY),
    NR_STAGES("pOriFlgCb", cOriFlgCb),
    NR_STAGES("pOriFlgCr", cOriFlgCr),
    NR_STAGES("pSmtFlgY", cSmtFlgY),
    NR_STAGES("pSmtFlgCb", cSmtFlgCb),
    NR_STAGES("pSmtFlgCr", cSmtFlgCr),
    NR_STAGES("pCsFlgY", cCsFlgY),
    NR_STAGES("pCsFlgCb", cCsFlgCb),
    NR_STAGES("pCsFlgCr", cCsFlgCr),
};
// Three scalar keys, five tables of six stage rows and fourteen families of Y, Cb and Cr: every
// tuning field of the set has its key.
static_assert(std::size(kKeys) == 3 + 5 * 6 + 14 * 3, "one key per tuning field or stage row");

// A linear, case-sensitive comparison of the whole key against each name; a key with any extra
// character finds nothing.
const NrParamKey* FindKey(std::string_view key) {
  for (const NrParamKey& entry : kKeys) {
    if (key == entry.key) return &entry;
  }
  return nullptr;
}

// The values of a line: one per comma plus one; a value without digits is absent. Digits wrap
// modulo 2^32, which keeps the low 16 bits of any value.
std::vector<std::optional<int32_t>> ParseValues(std::string_view text) {
  std::vector<std::optional<int32_t>> values;
  uint32_t magnitude = 0;
  bool digits = false, negative = false;
  const auto end = [&] {
    if (digits) {
      // Negated in unsigned arithmetic and then converted, so no signed overflow occurs.
      values.emplace_back(static_cast<int32_t>(negative ? 0u - magnitude : magnitude));
    } else {
      values.emplace_back(std::nullopt);
    }
    magnitude = 0;
    digits = negative = false;
  };
  for (const char ch : text) {
    if (ch >= '0' && ch <= '9') {
      magnitude = magnitude * 10u + static_cast<uint32_t>(ch - '0');
      digits = true;
    } else if (ch == '-') {
      negative = true;
    } else if (ch == ',') {
      end();
    }
  }
  end();
  return values;
}

// memcpy writes the low byte or the low 16 bits with no alignment needed; -1 lands as all ones,
// which reads back as -1 in the signed fields.
void Store(NrVarnParam* param, const NrParamKey& key, size_t index, int32_t value) {
  auto* base = reinterpret_cast<unsigned char*>(param) + key.offset + index * key.entryBytes;
  if (key.entryBytes == 1) {
    const auto low = static_cast<uint8_t>(value);
    std::memcpy(base, &low, 1);
  } else {
    const auto low = static_cast<uint16_t>(value);
    std::memcpy(base, &low, 2);
  }
}

}  // namespace

std::span<const NrParamKey> NrParamKeys() { return kKeys; }

void ApplyParamLine(std::string_view line, NrVarnParam* param) {
  std::string text;
  text.reserve(line.size());
  for (const char ch : line) {
    // Blanks are removed before the key is split off, so "stage Num = 3" fills stageNum.
    if (ch != ' ' && ch != '\t') text.push_back(ch);
  }
  // The line ends at its line feed; a carriage return before it belongs to the line end too.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The key is the text before the first '='; a line with no '=' is all key and gets one absent
  // value, so it stores nothing.
  const size_t equals = text.find('=');
  const std::string_view key = std::string_view(text).substr(0, equals);
  // Skips blank lines and lines that start with '='.
  if (key.empty()) return;
  const NrParamKey* entry = FindKey(key);
  if (entry == nullptr) return;
  const std::vector<std::optional<int32_t>> values = equals == std::string::npos
                                                         ? std::vector<std::optional<int32_t>>{std::nullopt}
                                                         : ParseValues(std::string_view(text).substr(equals + 1));
  // Example: pKerSize with eight values stores six; any key with twelve values stores at most
  // nine.
  const size_t count = std::min({values.size(), kMaxLineValues, static_cast<size_t>(entry->entries)});
  for (size_t i = 0; i < count; ++i) {
    if (values[i]) Store(param, *entry, i, *values[i]);
  }
}

HRESULT CNoiseReductionParam::Load(const char* path) {
  QEL_COVERAGE();
  if (path == nullptr) return E_INVALIDARG;
  const std::string native = zq::platform::ToNativePath(path);
  std::error_code error;
  // The error_code overloads report failure instead of throwing, so a path that cannot be queried
  // counts as missing.
  if (native.empty() || !std::filesystem::exists(native, error)) {
    OutputDebugLog("CreateNoiseReductionServiceInstance() ParameterFilePath is invalid\n");
    return E_INVALIDARG;
  }
  if (std::filesystem::is_directory(native, error)) return E_INVALIDARG;
  std::FILE* file = std::fopen(native.c_str(), "r");
  if (file == nullptr) return E_INVALIDARG;
  char buffer[kLineBuffer];
  while (std::fgets(buffer, sizeof(buffer), file) != nullptr) {
    // A NUL inside the piece ends it, as it ends the text of the buffer.
    ApplyParamLine(std::string_view(buffer, std::strlen(buffer)), &param_);
  }
  // ferror separates a read error from the end of the file; lines applied before the error stay in
  // the set.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? E_INVALIDARG : S_OK;
}

}  // namespace nostrid
