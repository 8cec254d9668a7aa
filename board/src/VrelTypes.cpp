// The result and message tables as data.
#include "board/VrelTypes.h"

#include <iterator>

namespace {

// Each table row becomes {stringized name, value, meaning}, so the name text is the row's
// identifier exactly as written.
#define ZQ_VREL_ROW(name, value, meaning) {#name, value, meaning},
constexpr VrelTableEntry kResults[] = {ZQ_VREL_RESULT_TABLE(ZQ_VREL_ROW)};
constexpr VrelTableEntry kMessages[] = {ZQ_VREL_MESSAGE_TABLE(ZQ_VREL_ROW)};
#undef ZQ_VREL_ROW

// Linear search: the first entry holding the value wins, and a value in no entry gives nullptr.
const char* Find(const VrelTableEntry* table, size_t count, int32_t value) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].value == value) return table[i].name;
  }
  return nullptr;
}

}  // namespace

const VrelTableEntry* VrelResultTable(size_t* count) {
  // The count pointer may be null when only the table itself is wanted.
  if (count != nullptr) *count = std::size(kResults);
  return kResults;
}

const VrelTableEntry* VrelMessageTable(size_t* count) {
  if (count != nullptr) *count = std::size(kMessages);
  return kMessages;
}

const char* VrelResultName(int32_t value) { return Find(kResults, std::size(kResults), value); }

const char* VrelMessageName(int32_t value) { return Find(kMessages, std::size(kMessages), value); }
