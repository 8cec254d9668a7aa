#pragma once
// CNoiseReductionParam: one parameter file, a whole noise-reduction parameter set as text, read
// once into a zero-filled set that the service lends to its custom commands.
//
// The file: lines key=values; blanks and tabs anywhere are ignored; values are decimal integers
// separated by commas (digits count, a minus sign anywhere in a value makes it negative, every
// other character is skipped); keys match exactly, with case; unknown keys are ignored, so a file
// carries comments and headings. A line is read in pieces of at most 255 characters. Each value
// is stored as the low 8 or 16 bits of its field's entry; a value without digits leaves its entry
// as it was; values past the ninth on a line or past the field's entries are ignored. The loader
// checks no ranges: the algorithm refuses a wrong set when a command runs.
//
// Threads: loaded on the factory's thread; afterwards only read (and the algorithm's work fields
// written by the one custom command that runs on it).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "NrTypes.h"
#include "platform/Types.h"

namespace nostrid {

// One key of the file: the field it fills (offset into NrVarnParam), its entry width in bytes
// (1 or 2) and the number of entries (1, 6 or 9).
struct NrParamKey {
  const char* key;
  size_t offset;
  uint8_t entryBytes;
  uint8_t entries;
};

// The keys, in the file's documented order.
std::span<const NrParamKey> NrParamKeys();

// Applies one line (without its line end) to the set, as Load does.
void ApplyParamLine(std::string_view line, NrVarnParam* param);

class CNoiseReductionParam {
 public:
  CNoiseReductionParam() { ClearParam(&param_); }
  virtual ~CNoiseReductionParam() = default;
  CNoiseReductionParam(const CNoiseReductionParam&) = delete;
  CNoiseReductionParam& operator=(const CNoiseReductionParam&) = delete;

  // S_OK; E_INVALIDARG for a null path, a missing file (with its message) or one that cannot be
  // opened or read.
  virtual HRESULT Load(const char* path);

  NrVarnParam* Param() { return &param_; }

 private:
  NrVarnParam param_;
};

}  // namespace nostrid
