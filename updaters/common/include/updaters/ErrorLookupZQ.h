#pragma once
// CErrorLookupZQ: turns a camera error, detail or warning code into its name ("kCAM_NO_ERROR") or
// into a message in Japanese or English. The names come from the driver's one list of codes
// (driver/CamError.h); the messages are this library's data, keyed by the same codes, in UTF-8.
// Callers make one on the stack for each lookup.
//
// Threads: any thread; no state.
#include <cstddef>
#include <cstdint>

class CErrorLookupZQ {
 public:
  static constexpr int kLanguageJapanese = 0;
  static constexpr int kLanguageEnglish = 1;

  virtual ~CErrorLookupZQ() = default;
  // Copies the name of code into buffer, cut to bufferSize - 1 bytes and zero-terminated, and
  // answers 1. A code without a name, a null buffer or a size of 0 answers 0 and writes nothing.
  virtual int GetErrorName(int32_t code, char* buffer, uint32_t bufferSize);
  // The same for the message in language (kLanguageJapanese or kLanguageEnglish; any other
  // answers 0). A cut message ends on a whole UTF-8 character.
  virtual int GetErrorMessage(int32_t code, char* buffer, uint32_t bufferSize, int language);
};

namespace zq::updaters {

struct ErrorMessageRow {
  int32_t code;
  const char* japanese;
  const char* english;
};

// The message rows in code order (for the table's own test).
const ErrorMessageRow* ErrorMessageRows(size_t* count);

}  // namespace zq::updaters
