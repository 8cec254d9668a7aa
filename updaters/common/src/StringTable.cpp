// The string-table lookup and the language choice. Threads: any.
#include "updaters/StringTable.h"

#include "platform/SystemInfo.h"

namespace zq::updaters {

namespace {
// The mask keeps the low ten bits of the language id, so 0x0411 & 0x3FF = 0x11 counts as Japanese;
// any id with other low bits gives English.
constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kJapanesePrimary = 0x11;
}  // namespace

UiLanguage CurrentUiLanguage() {
  const uint16_t id = zq::platform::UserDefaultLanguageId();
  return (id & kPrimaryLanguageMask) == kJapanesePrimary ? UiLanguage::Japanese : UiLanguage::English;
}

// A linear scan in which the first row with a matching id wins, so later rows with the same id are
// never read. An id not in rows_ gives "" rather than a null pointer.
const char* StringTable::Text(int32_t id, UiLanguage language) const {
  for (const StringRow& row : rows_) {
    if (row.id == id) return language == UiLanguage::Japanese ? row.japanese : row.english;
  }
  return "";
}

bool StringTable::Has(int32_t id) const {
  for (const StringRow& row : rows_) {
    if (row.id == id) return true;
  }
  return false;
}

}  // namespace zq::updaters
