#pragma once
// The ISO values of a head and the codes of head parameter 19 that select them, looked up both
// ways. Each model keeps its own table; the lookups are shared.
//
// Thread-safe: pure functions over constant tables.
#include <cstdint>
#include <span>

namespace zq::parts {

struct IsoCode {
  int32_t iso;
  uint16_t code;
};

// The code of iso: 1, or 0 (nothing written) for an ISO the table lacks or a null code.
inline int IsoCodeOf(std::span<const IsoCode> table, int32_t iso, uint16_t* code) {
  if (code == nullptr) return 0;
  for (const IsoCode& entry : table) {
    if (entry.iso == iso) {
      *code = entry.code;
      return 1;
    }
  }
  return 0;
}

// The ISO of code: 1, or 0 (nothing written) for a code the table lacks or a null iso.
inline int IsoOfCode(std::span<const IsoCode> table, uint16_t code, int32_t* iso) {
  if (iso == nullptr) return 0;
  for (const IsoCode& entry : table) {
    if (entry.code == code) {
      *iso = entry.iso;
      return 1;
    }
  }
  return 0;
}

}  // namespace zq::parts
