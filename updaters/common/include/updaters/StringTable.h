#pragma once
// The updaters' string tables: rows of (id, English, Japanese) kept as data in each program, and
// the choice between the two columns by the user's language (Japanese when the user's default
// language is Japanese, English otherwise). Texts are UTF-8.
//
// Threads: any thread; the rows are constant.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zq::updaters {

struct StringRow {
  int32_t id;
  const char* english;
  const char* japanese;
};

enum class UiLanguage { English, Japanese };

// Japanese when zq::platform::UserDefaultLanguageId() has the Japanese primary language.
UiLanguage CurrentUiLanguage();

class StringTable {
 public:
  explicit StringTable(std::span<const StringRow> rows) : rows_(rows) {}
  // The text of id in the user's language; "" for an id the table does not hold.
  const char* Text(int32_t id) const { return Text(id, CurrentUiLanguage()); }
  const char* Text(int32_t id, UiLanguage language) const;
  bool Has(int32_t id) const;
  std::span<const StringRow> Rows() const { return rows_; }

 private:
  std::span<const StringRow> rows_;
};

}  // namespace zq::updaters
