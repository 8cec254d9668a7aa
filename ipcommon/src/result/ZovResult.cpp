/*
 * Turns result codes into names and messages, and turns HRESULTs, platform error numbers and errno
 * values into ZOV_RESULT codes. The name table is expanded from the same PLIMMET_ZOV_CODES list as
 * the constants, so adding a code there adds its name and message here. Every lookup is a linear
 * walk over a constexpr table. The errno path chains three steps: errno to a platform error
 * number, that number to an HRESULT of the form 0x8007xxxx, and that HRESULT through kHResultMap.
 */
#include "result/ZovResult.h"

#include <cerrno>
#include <iterator>

namespace plimmet {
namespace {

struct ZovEntry {
  ZOV_RESULT code;
  const char* name;
  const char* message;
};

// Each X entry becomes {value, stringised name, message}; X(ZOV_EOF, 0x10, "Reached End of File")
// yields {0x10, "ZOV_EOF", "Reached End of File"}.
#define PLIMMET_ZOV_ENTRY(name, value, message) {value, #name, message},
constexpr ZovEntry kZovTable[] = {PLIMMET_ZOV_CODES(PLIMMET_ZOV_ENTRY)};
#undef PLIMMET_ZOV_ENTRY

// The first entry with an equal code wins. A code outside the list gives null, which each caller
// below maps to its own fallback.
const ZovEntry* FindZov(ZOV_RESULT code) {
  for (const ZovEntry& entry : kZovTable) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

struct HResultMapping {
  // Kept unsigned so the literals above 0x7FFFFFFF compare as written; HResultToZov casts hr to
  // match.
  uint32_t hr;
  ZOV_RESULT code;
};

// Searched from the start; the first equal HRESULT gives the code.
constexpr HResultMapping kHResultMap[] = {
    {0x80070032, ZOV_ERR_NOT_SUPPORTED},
    {0x80070459, ZOV_ERR_NOT_SUPPORTED},
    {0x8007007A, ZOV_ERR_NOT_SUPPORTED},
    {0x80004021, ZOV_ERR_NOT_SUPPORTED},
    {0x80004001, ZOV_ERR_OLD_PLATFORM},
    {0x80004002, ZOV_ERR_OLD_PLATFORM},
    {0x800300FE, ZOV_ERR_OLD_PLATFORM},
    {0x8007047E, ZOV_ERR_OLD_PLATFORM},
    {0x80070008, ZOV_ERR_NOT_ENOUGH_RESOURCE},
    {0x8007000E, ZOV_ERR_NOT_ENOUGH_RESOURCE},
    {0x80030008, ZOV_ERR_NOT_ENOUGH_RESOURCE},
    {0x80070057, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x800703EC, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x80070006, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x8007007B, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x8007010B, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x80004003, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x80030009, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x800300FF, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x800300FC, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x80030006, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x80030001, ZOV_ERR_INSUFFICIENT_PARAMETERS},
    {0x800700A1, ZOV_ERR_BAD_PATHNAME},
    {0x80020008, ZOV_ERR_MISMATCHHANDLE},
    {0x80020005, ZOV_ERR_TYPEMISMATCH},
    {0x8002000A, ZOV_ERR_OUT_OF_RANGE},
    {0x80070002, ZOV_ERR_NOT_FOUND},
    {0x80070003, ZOV_ERR_NOT_FOUND},
    {0x80030002, ZOV_ERR_NOT_FOUND},
    {0x80030003, ZOV_ERR_NOT_FOUND},
    {0x8007003F, ZOV_CANCELED},
    {0x800704C7, ZOV_CANCELED},
    {0x80004004, ZOV_CANCELED},
    {0x8004000C, ZOV_CANCELED},
    {0x80070005, ZOV_ERR_ACCESSDENIED},
    {0x80070041, ZOV_ERR_ACCESSDENIED},
    {0x80070020, ZOV_ERR_ACCESSDENIED},
    {0x80070021, ZOV_ERR_ACCESSDENIED},
    {0x8007006C, ZOV_ERR_ACCESSDENIED},
    {0x80030005, ZOV_ERR_ACCESSDENIED},
    {0x80030021, ZOV_ERR_ACCESSDENIED},
    {0x80030020, ZOV_ERR_ACCESSDENIED},
    {0x80070004, ZOV_ERR_CANT_OPEN},
    {0x80070052, ZOV_ERR_CANT_OPEN},
    {0x800703F3, ZOV_ERR_CANT_OPEN},
    {0x8007006E, ZOV_ERR_CANT_OPEN},
    {0x80030004, ZOV_ERR_CANT_OPEN},
    {0x800703F4, ZOV_ERR_CANT_READ},
    {0x8007001E, ZOV_ERR_CANT_READ},
    {0x8003001E, ZOV_ERR_CANT_READ},
    {0x80030019, ZOV_ERR_CANT_READ},
    {0x800703F5, ZOV_ERR_CANT_WRITE},
    {0x8007001D, ZOV_ERR_CANT_WRITE},
    {0x80070058, ZOV_ERR_CANT_WRITE},
    {0x80030103, ZOV_ERR_CANT_WRITE},
    {0x8003001D, ZOV_ERR_CANT_WRITE},
    {0x80070070, ZOV_ERR_DISK_FULL},
    {0x80030070, ZOV_ERR_DISK_FULL},
    {0x80070013, ZOV_ERR_WRITE_PROTECT},
    {0x80030013, ZOV_ERR_WRITE_PROTECT},
    {0x800700B7, ZOV_EXIST},
    {0x80070050, ZOV_ERR_FILE_EXIST},
    {0x80030050, ZOV_ERR_FILE_EXIST},
    {0x8007006F, ZOV_ERR_MAX_PATH},
    {0x800700CE, ZOV_ERR_MAX_PATH},
    {0x800700AA, ZOV_ERR_BUSY},
    {0x8007008E, ZOV_ERR_TARGET_BUSY},
    {0x80070036, ZOV_ERR_TARGET_BUSY},
    {0x80030100, ZOV_ERR_INUSE},
    {0x80070026, ZOV_EOF},
    {0x8007051A, ZOV_ERR_VERSION_MISMATCH},
    {0x80070519, ZOV_ERR_VERSION_MISMATCH},
    {0x8007064F, ZOV_ERR_SYNTAX_ERROR},
    {0x80028019, ZOV_ERR_OLD_FORMAT},
    {0x80030104, ZOV_ERR_OLD_FORMAT},
    {0x80070FA4, ZOV_ERR_BACKUP_FAILED},
};

// Each entry holds one errno value, and several can share a platform number, as EMFILE and ENFILE
// both give 4.
struct ErrnoMapping {
  int errnoValue;
  uint32_t platformError;
};

// errno values and the platform error numbers that the result map knows them by.
constexpr ErrnoMapping kErrnoMap[] = {
    {ENOENT, 2},                                    // file not found
    {ENOTDIR, 3},                                   // path not found
    {EMFILE, 4},                                    // too many open files
    {ENFILE, 4},         {EACCES, 5},               // access denied
    {EPERM, 5},          {EISDIR, 5},  {EBADF, 6},  // invalid handle
    {ENOMEM, 8},                                    // not enough memory
    {EROFS, 19},                                    // write protected
    {ETXTBSY, 32},                                  // sharing violation
    {EEXIST, 80},                                   // file exists
    {EINVAL, 87},                                   // invalid parameter
    {ENOSPC, 112},                                  // disk full
    {EDQUOT, 112},       {EBUSY, 170},              // busy
    {ENAMETOOLONG, 206},                            // file name too long
};

}  // namespace

const char* ZovName(ZOV_RESULT code) {
  const ZovEntry* entry = FindZov(code);
  return entry != nullptr ? entry->name : "Unknown";
}

// The language argument is not consulted, so every language gets the English text.
const char* ZovMessage(ZOV_RESULT code, uint16_t /*language*/) {
  const ZovEntry* entry = FindZov(code);
  if (entry == nullptr) return "Unknown Error";
  // A listed code without a message gives an empty string rather than null, so the result can
  // always be printed directly.
  return entry->message != nullptr ? entry->message : "";
}

bool IsKnownZov(ZOV_RESULT code) { return FindZov(code) != nullptr; }

ZOV_RESULT HResultToZov(HRESULT hr) {
  // Any non-negative HRESULT counts as success, so 1 gives ZOV_OK just as 0 does.
  if (hr >= 0) return ZOV_OK;
  const auto value = static_cast<uint32_t>(hr);
  for (const HResultMapping& mapping : kHResultMap) {
    if (mapping.hr == value) return mapping.code;
  }
  // A failure HRESULT missing from the map gives the generic ZOV_ERR.
  return ZOV_ERR;
}

ZOV_RESULT ZovFromPlatformError(uint32_t error) {
  if (error == 0) return ZOV_OK;
  // Only the low 16 bits are kept. 2 becomes 0x80070002 and maps to ZOV_ERR_NOT_FOUND, and 112
  // becomes 0x80070070 and maps to ZOV_ERR_DISK_FULL. 0x10002 also becomes 0x80070002.
  return HResultToZov(static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u));
}

uint32_t PlatformErrorFromErrno(int errnoValue) {
  // 0 is answered at once, and the same 0 comes back for an errno missing from the table, so
  // callers cannot tell the two apart.
  if (errnoValue == 0) return 0;
  for (const ErrnoMapping& mapping : kErrnoMap) {
    if (mapping.errnoValue == errnoValue) return mapping.platformError;
  }
  return 0;
}

ZOV_RESULT ZovFromErrno(int errnoValue, ZOV_RESULT fallback) {
  const uint32_t error = PlatformErrorFromErrno(errnoValue);
  // EACCES goes to 5, then to 0x80070005, then to ZOV_ERR_ACCESSDENIED; EIO is not in kErrnoMap,
  // so it gives fallback.
  return error != 0 ? ZovFromPlatformError(error) : fallback;
}

}  // namespace plimmet
