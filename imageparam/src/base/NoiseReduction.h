#pragma once
// The staged noise-reduction parameters (operations 80 to 129), shared by both objects: the
// head EEPROM's noise-reduction block by area, or the built-in defaults when no copy is held
// (always in the simulator). Every EEPROM read goes through EepromWord's length rule.
//
// Threads: any; the functions only read the copy they are given.
#include <cstdint>
#include <optional>

#include "ipcommon/QelArray.h"
#include "ipcommon/Plimmet.h"

namespace lumbrel {

// Head word w lies at element w - 2560 of the copy; reading it needs w - 2560 + 2 elements.
inline constexpr uint32_t kEepromFirstWord = 2560;
std::optional<uint16_t> EepromWord(IQelArray<uint16_t>* copy, uint32_t word);

// Where an object's noise-reduction values come from.
struct NrSource {
  IQelArray<uint16_t>* copy;  // null: the defaults
  uint16_t area;              // 1 to 3 select an area of the copy
  bool simulator;             // the simulator refuses Cffy/Cffc stages above 5
};

// The per-stage fields of operations 82 to 124, in operation order.
enum class NrField : uint8_t {
  kKerSize,
  kNrLvlGainY,
  kNrLvlGainCb,
  kNrLvlGainCr,
  kVarThY,
  kVarThCb,
  kVarThCr,
  kCoefMaxY,
  kCoefMaxCb,
  kCoefMaxCr,
  kVarSlopeY,
  kVarSlopeCb,
  kVarSlopeCr,
  kCoefMinY,
  kCoefMinCb,
  kCoefMinCr,
  kCrThY,
  kCrThCb,
  kCrThCr,
  kSmtThY,
  kSmtThCb,
  kSmtThCr,
  kSmtSlopeY,
  kSmtSlopeCb,
  kSmtSlopeCr,
  kCrGainMinY,
  kCrGainMinCb,
  kCrGainMinCr,
  kNrGainY,
  kNrGainCb,
  kNrGainCr,
  kOrGainY,
  kOrGainCb,
  kOrGainCr,
  kOriFlgY,
  kOriFlgCb,
  kOriFlgCr,
  kSmtFlgY,
  kSmtFlgCb,
  kSmtFlgCr,
  kCsFlgY,
  kCsFlgCb,
  kCsFlgCr,
};
// The stage-indexed tables of operations 125 to 129.
enum class NrTable : uint8_t { kCffy, kCffc, kNrMdlY, kNrMdlCb, kNrMdlCr };

HRESULT NrStageNum(const NrSource& source, int32_t* out);
HRESULT NrAdpcMode(int32_t* out);
HRESULT NrFieldArray(const NrSource& source, NrField field, IQelArray<unsigned short>** out);
HRESULT NrFieldArray(const NrSource& source, NrField field, IQelArray<short>** out);
HRESULT NrTableArray(const NrSource& source, NrTable table, int32_t stage, IQelArray<unsigned short>** out);

}  // namespace lumbrel

// Declares (in a class) the fifty getters of an object whose NrSource comes from its member
// function NrSourceOf().
// clang-format off
#define LUMBREL_NR_FIELDS(X)                                                                          \
  X(GetKerSize, unsigned short, kKerSize) X(GetNrLvlGainY, unsigned short, kNrLvlGainY)                 \
  X(GetNrLvlGainCb, unsigned short, kNrLvlGainCb) X(GetNrLvlGainCr, unsigned short, kNrLvlGainCr)       \
  X(GetVarThY, unsigned short, kVarThY) X(GetVarThCb, unsigned short, kVarThCb)                         \
  X(GetVarThCr, unsigned short, kVarThCr) X(GetCoefMaxY, unsigned short, kCoefMaxY)                     \
  X(GetCoefMaxCb, unsigned short, kCoefMaxCb) X(GetCoefMaxCr, unsigned short, kCoefMaxCr)               \
  X(GetVarSlopeY, unsigned short, kVarSlopeY) X(GetVarSlopeCb, unsigned short, kVarSlopeCb)             \
  X(GetVarSlopeCr, unsigned short, kVarSlopeCr) X(GetCoefMinY, unsigned short, kCoefMinY)               \
  X(GetCoefMinCb, unsigned short, kCoefMinCb) X(GetCoefMinCr, unsigned short, kCoefMinCr)               \
  X(GetCrThY, unsigned short, kCrThY) X(GetCrThCb, unsigned short, kCrThCb)                             \
  X(GetCrThCr, unsigned short, kCrThCr) X(GetSmtThY, unsigned short, kSmtThY)                           \
  X(GetSmtThCb, unsigned short, kSmtThCb) X(GetSmtThCr, unsigned short, kSmtThCr)                       \
  X(GetSmtSlopeY, unsigned short, kSmtSlopeY) X(GetSmtSlopeCb, unsigned short, kSmtSlopeCb)             \
  X(GetSmtSlopeCr, unsigned short, kSmtSlopeCr) X(GetCrGainMinY, unsigned short, kCrGainMinY)           \
  X(GetCrGainMinCb, unsigned short, kCrGainMinCb) X(GetCrGainMinCr, unsigned short, kCrGainMinCr)       \
  X(GetNrGainY, unsigned short, kNrGainY) X(GetNrGainCb, unsigned short, kNrGainCb)                     \
  X(GetNrGainCr, unsigned short, kNrGainCr) X(GetOrGainY, unsigned short, kOrGainY)                     \
  X(GetOrGainCb, unsigned short, kOrGainCb) X(GetOrGainCr, unsigned short, kOrGainCr)                   \
  X(GetOriFlgY, short, kOriFlgY) X(GetOriFlgCb, short, kOriFlgCb) X(GetOriFlgCr, short, kOriFlgCr)      \
  X(GetSmtFlgY, short, kSmtFlgY) X(GetSmtFlgCb, short, kSmtFlgCb) X(GetSmtFlgCr, short, kSmtFlgCr)      \
  X(GetCsFlgY, short, kCsFlgY) X(GetCsFlgCb, short, kCsFlgCb) X(GetCsFlgCr, short, kCsFlgCr)
#define LUMBREL_NR_TABLES(X) \
  X(GetCffy, kCffy) X(GetCffc, kCffc) X(GetNrMdlY, kNrMdlY) X(GetNrMdlCb, kNrMdlCb) X(GetNrMdlCr, kNrMdlCr)
// clang-format on

#define LUMBREL_NR_DECLARE_FIELD(name, type, field) HRESULT name(IQelArray<type>** out) override;
#define LUMBREL_NR_DECLARE_TABLE(name, table) HRESULT name(IQelArray<unsigned short>** out, int32_t stage) override;
#define LUMBREL_NR_DECLARE_GETTERS \
  HRESULT GetStageNum(int32_t* out) override; \
  HRESULT GetAdpcMode(int32_t* out) override; \
  LUMBREL_NR_FIELDS(LUMBREL_NR_DECLARE_FIELD) \
  LUMBREL_NR_TABLES(LUMBREL_NR_DECLARE_TABLE)

// Defines them in a source of Class.
#define LUMBREL_NR_DEFINE_GETTERS(Class) \
  HRESULT Class::GetStageNum(int32_t* out) { return NrStageNum(NrSourceOf(), out); } \
  HRESULT Class::GetAdpcMode(int32_t* out) { return NrAdpcMode(out); } \
  LUMBREL_NR_FIELDS(LUMBREL_NR_DEFINE_FIELD_IN) \
  LUMBREL_NR_TABLES(LUMBREL_NR_DEFINE_TABLE_IN)
// (Each source defines LUMBREL_NR_CLASS before using the two below.)
#define LUMBREL_NR_DEFINE_FIELD_IN(name, type, field) \
  HRESULT LUMBREL_NR_CLASS::name(IQelArray<type>** out) { return NrFieldArray(NrSourceOf(), NrField::field, out); }
#define LUMBREL_NR_DEFINE_TABLE_IN(name, table) \
  HRESULT LUMBREL_NR_CLASS::name(IQelArray<unsigned short>** out, int32_t stage) { \
    return NrTableArray(NrSourceOf(), NrTable::table, stage, out); \
  }
