#pragma once
// What both objects answer for the halation-rejection settings that the driver may set: the
// default strength and saturation, and a 15-entry asymmetry curve built from a kept curve or the
// built-in default. Threads: any.
#include <array>
#include <cstdint>

#include "base/Arrays.h"
#include "base/BuiltInTables.h"

namespace lumbrel {

inline constexpr int32_t kDefaultStrength = 40;
inline constexpr int32_t kDefaultSaturation = 64;
inline constexpr int16_t kDefaultIsoSensitivity = 200;
inline constexpr int16_t kDefaultContrastMode = 1;

// A new 15-entry array: the first 15 entries of kept (which holds at least 15), else defaults.
inline HRESULT AsymmetryCurve(IQelArray<uint32_t>* kept, const std::array<uint32_t, kAsymmetryEntries>& defaults,
                              IQelArray<uint32_t>** out) {
  if (out == nullptr) return E_INVALIDARG;
  const uint32_t* source = kept != nullptr ? kept->GetPointer() : defaults.data();
  return NewArrayFrom<uint32_t>(source, kAsymmetryEntries, out);
}

}  // namespace lumbrel
