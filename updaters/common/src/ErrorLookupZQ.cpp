// The error lookup: names from the driver's list of codes, messages from this library's rows.
#include "updaters/ErrorLookupZQ.h"

#include <cstring>

#include "driver/CamError.h"

namespace {

struct NameRow {
  int32_t code;
  const char* name;
};

// ZQ_CAM_ERROR_TABLE expands this macro once per entry; #name turns the identifier into its text,
// so each row is {value, "Identifier"}.
#define ZQ_CAM_ERROR_NAME_ROW(name, value) {value, #name},
constexpr NameRow kNames[] = {ZQ_CAM_ERROR_TABLE(ZQ_CAM_ERROR_NAME_ROW)};
#undef ZQ_CAM_ERROR_NAME_ROW

// Linear search; the first row with the code wins, and an unknown code gives nullptr.
const char* NameOf(int32_t code) {
  for (const NameRow& row : kNames) {
    if (row.code == code) return row.name;
  }
  return nullptr;
}

const zq::updaters::ErrorMessageRow* MessageRowOf(int32_t code) {
  size_t count = 0;
  const zq::updaters::ErrorMessageRow* rows = zq::updaters::ErrorMessageRows(&count);
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].code == code) return &rows[i];
  }
  return nullptr;
}

// Copies text cut to size - 1 bytes, never inside a UTF-8 character, and zero-terminates it.
void CopyCut(const char* text, char* buffer, uint32_t size) {
  // Callers have already rejected size 0, so size - 1 cannot wrap. Example with size 4 and "ab"
  // followed by a 3-byte character (5 bytes): length is cut to 3, text[3] is a continuation byte
  // (10xxxxxx), so it backs off to 2 and copies "ab".
  size_t length = std::strlen(text);
  if (length > size - 1) {
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

}  // namespace

int CErrorLookupZQ::GetErrorName(int32_t code, char* buffer, uint32_t bufferSize) {
  const char* name = NameOf(code);
  // Returns 1 only after writing the name, and 0 for an unknown code or when there is no room at
  // all.
  if (name == nullptr || buffer == nullptr || bufferSize == 0) return 0;
  CopyCut(name, buffer, bufferSize);
  return 1;
}

int CErrorLookupZQ::GetErrorMessage(int32_t code, char* buffer, uint32_t bufferSize, int language) {
  if (language != kLanguageJapanese && language != kLanguageEnglish) return 0;
  // A message is given only for a code the driver's list also names, even when a message row
  // exists for it.
  if (NameOf(code) == nullptr || buffer == nullptr || bufferSize == 0) return 0;
  const zq::updaters::ErrorMessageRow* row = MessageRowOf(code);
  if (row == nullptr) return 0;
  CopyCut(language == kLanguageJapanese ? row->japanese : row->english, buffer, bufferSize);
  return 1;
}
