// The launcher's string table and the choice of its licence item. Threads: any; the data is
// constant.
#include <cstddef>

#include "platform/SystemInfo.h"
#include "updaters/TarnwickCore.h"

namespace zq::updaters::tarnwick {

namespace detail {
// Compiled in from LicenceEnglish.txt and LicenceJapanese.txt (each array ends with one extra 0).
extern const unsigned char kLicenceEnglishBytes[];
extern const std::size_t kLicenceEnglishSize;
extern const unsigned char kLicenceJapaneseBytes[];
extern const std::size_t kLicenceJapaneseSize;
}  // namespace detail

namespace {

// The system locale is compared whole, while user language ids are compared only by their low ten
// bits. So a Japanese user language under an English system locale shows Japanese dialog texts
// around the English licence.
constexpr uint16_t kJapaneseLocale = 0x0411;
constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kJapanesePrimary = 0x11;

// The rows are scanned in order by Text, so ids must stay unique for each row to be reachable.
constexpr LauncherString kStrings[] = {
    {kIdsPrompt, "Please read the following license agreement.", "次の使用許諾契約書をお読みください。"},
    {kIdsQuestion,
     "Do you accept all of the terms of the preceding License Agreement? If you choose No, Install will close. To "
     "install you must accept this agreement.",
     "上記の使用許諾契約書のすべての条項に同意しますか? [いいえ] を選択すると、インストールを終了します。"
     "インストールするには、この契約書に同意する必要があります。"},
    {kIdsAccept, "Yes", "はい"},
    {kIdsDecline, "No", "いいえ"},
};

std::string_view Bytes(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

std::span<const LauncherString> Strings() { return kStrings; }

// The language is read anew on each call, so this overload follows the user default language at
// the time of the call.
const char* Text(int32_t id) {
  return Text(id, (zq::platform::UserDefaultLanguageId() & kPrimaryLanguageMask) == kJapanesePrimary);
}

const char* Text(int32_t id, bool japanese) {
  for (const LauncherString& row : kStrings) {
    if (row.id == id) return japanese ? row.japanese : row.english;
  }
  return "";
}

// Only the two licence ids name items; any other id gets an empty view, which LicenceBoxText turns
// into "".
std::string_view LicenceItem(int32_t id) {
  if (id == kLicenceEnglish) return Bytes(detail::kLicenceEnglishBytes, detail::kLicenceEnglishSize);
  if (id == kLicenceJapanese) return Bytes(detail::kLicenceJapaneseBytes, detail::kLicenceJapaneseSize);
  return {};
}

int32_t ChosenLicenceItemId() {
  return zq::platform::SystemDefaultLocaleId() == kJapaneseLocale ? kLicenceJapanese : kLicenceEnglish;
}

// When there is no zero byte, find returns npos and substr keeps the whole item; for example
// "ab\0cd" shows as "ab".
std::string LicenceBoxText(std::string_view item) { return std::string(item.substr(0, item.find('\0'))); }

}  // namespace zq::updaters::tarnwick
