#pragma once
// The halation-rejection tables (operations 135 to 141 and 148 to 155), shared by both objects:
// the head EEPROM's halation block, or the built-in defaults when no copy is held (always in
// the simulator). Table reads go through EepromWord's length rule; the three filter sums check
// only their own thresholds.
//
// Threads: any; the functions only read the copy they are given.
#include <cstdint>

#include "ipcommon/QelArray.h"
#include "ipcommon/Plimmet.h"

namespace lumbrel {

struct HalationSource {
  IQelArray<uint16_t>* copy;  // null: the defaults
  int16_t isoSensitivity;
  int16_t contrastMode;
};

inline constexpr uint32_t kFilterSide = 33;

enum class HalationScalar : uint8_t {
  kAsymMode,
  kBlendMode,
  kExecSwitch,
  kLpfCoefSum,
  kLpfCoefSumDiv,
  kLpfCoefSumDivBit
};
enum class HalationTable : uint8_t { kNoiseSupSlp1, kNoiseSupSlp2, kNoiseSupBin, kTanhIn, kTanhSlp, kTanhOut };
enum class ColourMatrix : uint8_t { kRgb2YCbCr, kYCbCr2Rgb };

HRESULT HalationValue(const HalationSource& source, HalationScalar which, int32_t* out);
HRESULT HalationFilter(const HalationSource& source, IQelArray<unsigned short>** out);
HRESULT HalationTableArray(const HalationSource& source, HalationTable which, IQelArray<unsigned short>** out);
HRESULT HalationMatrix(const HalationSource& source, ColourMatrix which, IQelArray<short>** out);

}  // namespace lumbrel

// Declares (in a class) the getters of 135 to 141 and 148 to 155 of an object whose
// HalationSource comes from its member function HalationSourceOf().
// clang-format off
#define LUMBREL_HALATION_SCALARS(X)                                                              \
  X(GetAsymMode, kAsymMode) X(GetBlendMode, kBlendMode) X(GetExecSwitch, kExecSwitch)           \
  X(GetLpfCoefSum, kLpfCoefSum) X(GetLpfCoefSumDiv, kLpfCoefSumDiv) X(GetLpfCoefSumDivBit, kLpfCoefSumDivBit)
#define LUMBREL_HALATION_TABLES(X)                                                               \
  X(GetNoiseSupSlp1, kNoiseSupSlp1) X(GetNoiseSupSlp2, kNoiseSupSlp2) X(GetNoiseSupBin, kNoiseSupBin) \
  X(GetNoiseSupTanhIn, kTanhIn) X(GetNoiseSupTanhSlp, kTanhSlp) X(GetNoiseSupTanhOut, kTanhOut)
#define LUMBREL_HALATION_MATRICES(X) X(GetRgb2YCbCr, kRgb2YCbCr) X(GetYCbCr2Rgb, kYCbCr2Rgb)
// clang-format on

#define LUMBREL_HAL_DECLARE_SCALAR(name, which) HRESULT name(int32_t* out) override;
#define LUMBREL_HAL_DECLARE_TABLE(name, which) HRESULT name(IQelArray<unsigned short>** out) override;
#define LUMBREL_HAL_DECLARE_MATRIX(name, which) HRESULT name(IQelArray<short>** out) override;
#define LUMBREL_HALATION_DECLARE_GETTERS \
  LUMBREL_HALATION_SCALARS(LUMBREL_HAL_DECLARE_SCALAR) \
  LUMBREL_HALATION_TABLES(LUMBREL_HAL_DECLARE_TABLE) \
  LUMBREL_HALATION_MATRICES(LUMBREL_HAL_DECLARE_MATRIX) \
  HRESULT GetFilterCoef(IQelArray<unsigned short>** out) override;

// Defines them in a source that has defined LUMBREL_HAL_CLASS.
#define LUMBREL_HAL_DEFINE_SCALAR(name, which) \
  HRESULT LUMBREL_HAL_CLASS::name(int32_t* out) { \
    return HalationValue(HalationSourceOf(), HalationScalar::which, out); \
  }
#define LUMBREL_HAL_DEFINE_TABLE(name, which) \
  HRESULT LUMBREL_HAL_CLASS::name(IQelArray<unsigned short>** out) { \
    return HalationTableArray(HalationSourceOf(), HalationTable::which, out); \
  }
#define LUMBREL_HAL_DEFINE_MATRIX(name, which) \
  HRESULT LUMBREL_HAL_CLASS::name(IQelArray<short>** out) { \
    return HalationMatrix(HalationSourceOf(), ColourMatrix::which, out); \
  }
#define LUMBREL_HALATION_DEFINE_GETTERS \
  LUMBREL_HALATION_SCALARS(LUMBREL_HAL_DEFINE_SCALAR) \
  LUMBREL_HALATION_TABLES(LUMBREL_HAL_DEFINE_TABLE) \
  LUMBREL_HALATION_MATRICES(LUMBREL_HAL_DEFINE_MATRIX) \
  HRESULT LUMBREL_HAL_CLASS::GetFilterCoef(IQelArray<unsigned short>** out) { \
    return HalationFilter(HalationSourceOf(), out); \
  }
