// CVrelCore's access to the process-wide log, and the file-version query.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "VrelLog.h"
#include "board/VrelMemory.h"
#include "board/VrelTesting.h"
#include "board/VrelCore.h"
#include "platform/SystemInfo.h"
#include "platform/Thread.h"
#include "platform/VersionRecord.h"

namespace {

// Every CVrelCore method in this file goes through the single process-wide log returned by
// VrelLog::Instance(), so a level, file name or buffer size set through any object applies
// process-wide.
zq::board::VrelLog& Log() { return zq::board::VrelLog::Instance(); }

// "a, b, c, d": a at the start; each further number follows the first ',' after the previous
// number, or the first '.' when there is no ','. Fewer than three separators: malformed.
bool ParseFileVersion(const std::string& text, uint32_t numbers[4]) {
  const char* cursor = text.c_str();
  char* end = nullptr;
  numbers[0] = static_cast<uint32_t>(std::strtol(cursor, &end, 10));
  cursor = end;
  for (int i = 1; i < 4; ++i) {
    const char* separator = std::strchr(cursor, ',');
    if (separator == nullptr) separator = std::strchr(cursor, '.');
    if (separator == nullptr) return false;
    numbers[i] = static_cast<uint32_t>(std::strtol(separator + 1, &end, 10));
    cursor = end;
  }
  return true;
}

// Returns true when the caller is this object's event-wait thread or its indirect-call thread.
// StopThread sets the matching id back to 0 once that thread is stopped.
bool IsOwnThread(uint32_t waitId, uint32_t indirectId) {
  const uint32_t self = zq::platform::CurrentThreadId();
  return self == waitId || self == indirectId;
}

}  // namespace

// Returns a ring slot for the caller to format a line into. It returns null when logging is off,
// when the level is VREL_LOGGING_OTHER_THREADS and the caller is one of this object's own threads,
// or when TakeSlot finds no ring.
char* CVrelCore::GetLogPointer() {
  const int32_t level = Log().Level();
  if (level == VREL_LOGGING_OFF) return nullptr;
  if (level == VREL_LOGGING_OTHER_THREADS && IsOwnThread(m_waitThreadId.load(), m_indirectThreadId.load())) {
    return nullptr;
  }
  return Log().TakeSlot();
}

// Uses the same filter as GetLogPointer. Register copies at most width minus 3 characters into the
// queue, so the slot may be reused as soon as this returns.
void CVrelCore::RegisterLog(char* text) {
  const int32_t level = Log().Level();
  if (level == VREL_LOGGING_OFF) return;
  if (level == VREL_LOGGING_OTHER_THREADS && IsOwnThread(m_waitThreadId.load(), m_indirectThreadId.load())) {
    return;
  }
  Log().Register(text);
}

void CVrelCore::FlushLog() { Log().Flush(); }

tagVRELRESULT CVrelCore::SetLogBufferSize(int32_t slots, int32_t width) { return Log().SetBufferSize(slots, width); }

tagVRELRESULT CVrelCore::SetLogFileName(const char* path) { return Log().SetFileName(path); }

// The level is stored unchecked, and the call always reports VREL_OK.
tagVRELRESULT CVrelCore::SetLoggingLevel(tagVREL_LOGGINGLEVEL level) {
  Log().SetLevel(level);
  return VREL_OK;
}

// The exchange leaves 0 behind, so a repeated call, such as the one in ExitVrelCore, gives back at
// most one log reference per object.
void CVrelCore::NoLog() {
  if (m_logUser.exchange(0) != 0) Log().Leave();
}

void CVrelCore::CloseLog() { Log().Close(); }

namespace zq::board::testing {
// Passing 0 restores kWrapBytes.
void SetLogWrapBytes(unsigned long long bytes) { VrelLog::Instance().SetWrapBytesForTests(bytes); }
}  // namespace zq::board::testing

tagVRELRESULT CVrelCore::QueryFileVersion(const char* path, uint64_t* out) {
  // Once out is non-null it is zeroed, so every later failure leaves 0 in it.
  if (out == nullptr) return VREL_INVALID_ARG;
  *out = 0;
  if (path == nullptr) return VREL_INVALID_ARG;
  try {
    zq::platform::VersionResource resource;
    if (!zq::platform::ReadVersionResource(path, resource)) return VREL_INVALID_ARG;
    char block[16];
    // Builds the string-table block name from the language id and code page 04B0; for example, id
    // 0x0409 gives "040904B0". If that block has no FileVersion, the block "000004B0" is tried
    // next.
    std::snprintf(block, sizeof(block), "%04X04B0", static_cast<unsigned>(zq::platform::UserDefaultLanguageId()));
    std::string language = block;
    std::optional<std::string> fileVersion = resource.Query("\\StringFileInfo\\" + language + "\\FileVersion");
    if (!fileVersion) {
      language = "000004B0";
      fileVersion = resource.Query("\\StringFileInfo\\" + language + "\\FileVersion");
    }
    // A missing FileVersion reports VREL_FAILED. Text that cannot be parsed reports
    // VREL_INVALID_ARG instead.
    if (!fileVersion) return VREL_FAILED;
    uint32_t numbers[4] = {};
    if (!ParseFileVersion(*fileVersion, numbers)) return VREL_INVALID_ARG;
    const std::optional<std::string> privateBuild = resource.Query("\\StringFileInfo\\" + language + "\\PrivateBuild");
    // PrivateBuild is read from the same block that gave FileVersion and fills the upper 32 bits,
    // or 0 when it is missing. Each version number keeps only its low 8 bits: "1, 2, 3, 4" with
    // PrivateBuild "7" gives 0x0000000701020304, and a 300 would become 0x2C.
    const uint32_t build = privateBuild ? static_cast<uint32_t>(std::strtol(privateBuild->c_str(), nullptr, 10)) : 0;
    *out = (static_cast<uint64_t>(build) << 32) | ((numbers[0] & 0xFFu) << 24) | ((numbers[1] & 0xFFu) << 16) |
           ((numbers[2] & 0xFFu) << 8) | (numbers[3] & 0xFFu);
    return VREL_OK;
  } catch (const std::bad_alloc&) {
    return VREL_NO_RESOURCES;
  }
}
