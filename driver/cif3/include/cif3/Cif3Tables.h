#pragma once
// The CIF3 generation's tables as data: the function-enable table (function id by camera state)
// and the version items (device id to head parameter). Constant data; thread-safe.
#include <cstdint>

#include "board/HeadProtocol.h"
#include "platform/Export.h"

namespace zq::cif3 {

// FuncEnableTableCIF3[id][state]: 1 allowed, 0 refused; 0 for an id or state out of range.
ZQ_EXPORT int FuncEnableTableCIF3(int32_t function, int32_t state);

// How a version item is answered.
enum class VersionFormat : int32_t {
  Decimal,  // "%d" of the 16-bit word at the word index
  Text,     // the first `characters` bytes as text
};
struct VersionItem {
  tagE_PRMID parameter;  // head parameter read
  int32_t bytes;         // bytes read
  int32_t wordIndex;     // word printed (Decimal)
  int32_t characters;    // characters copied (Text)
  VersionFormat format;
  bool headErrorCheck;  // the head's pending error is looked at first
};
constexpr int32_t kVersionItemCount = 18;
// The item of device 0..17, or null.
ZQ_EXPORT const VersionItem* FindVersionItem(int32_t device);

}  // namespace zq::cif3
