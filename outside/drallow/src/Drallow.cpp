// The exported C entry points of the logging stand-in. None of them lets an exception out: a
// line that cannot be built (out of memory) is dropped.
#include "drallow/Drallow.h"

#include <cstdarg>
#include <string>

#include "Format.h"
#include "Output.h"
#include "Profiler.h"

namespace {

// Formats a caller's format, written for Windows, with its arguments. Returns false (and
// leaves text alone) when memory runs out.
bool FormatCallerText(const char* format, va_list args, std::string& text) noexcept {
  try {
    const std::string translated = drallow::TranslateFormat(format);
    text = drallow::FormatV(translated.c_str(), args);
    return true;
  } catch (...) {
    return false;
  }
}

// The destination, or null when lines go nowhere and need not even be formatted.
drallow::Output* EnabledOutput() noexcept {
  try {
    drallow::Output& output = drallow::Output::Instance();
    return output.Enabled() ? &output : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void WriteLine(drallow::Output& output, const std::string& text) noexcept {
  try {
    output.WriteLine(text);
  } catch (...) {
  }
}

}  // namespace

void LogTraceStdV(const char* format, const char* tag, const char* sourceName, int32_t line, ...) {
  if (format == nullptr) return;
  drallow::Output* output = EnabledOutput();
  if (output == nullptr) return;
  std::string text;
  va_list args;
  va_start(args, line);
  const bool formatted = FormatCallerText(format, args, text);
  va_end(args);
  if (!formatted) return;
  try {
    std::string full;
    full.reserve(text.size() + 64);
    full.append("[").append(tag != nullptr ? tag : "").append("] ");
    full.append(sourceName != nullptr ? sourceName : "");
    full.append("(").append(std::to_string(line)).append("): ");
    full.append(text);
    WriteLine(*output, full);
  } catch (...) {
  }
}

void LogTraceV(const char* format, ...) {
  if (format == nullptr) return;
  drallow::Output* output = EnabledOutput();
  if (output == nullptr) return;
  std::string text;
  va_list args;
  va_start(args, format);
  const bool formatted = FormatCallerText(format, args, text);
  va_end(args);
  if (formatted) WriteLine(*output, text);
}

void OutputDebugLog(const char* text) {
  if (text == nullptr) return;
  drallow::Output* output = EnabledOutput();
  if (output == nullptr) return;
  try {
    WriteLine(*output, text);
  } catch (...) {
  }
}

void CycleStart(int32_t id) {
  try {
    drallow::Profiler::Instance().Start(id);
  } catch (...) {
  }
}

void CycleEnd(int32_t id) {
  try {
    drallow::Profiler::Instance().End(id);
  } catch (...) {
  }
}

int64_t GetCallCount(int32_t id) {
  try {
    return drallow::Profiler::Instance().CallCount(id);
  } catch (...) {
    return 0;
  }
}

double GetCycleTimeSpan(int32_t id) {
  try {
    return drallow::Profiler::Instance().TotalMilliseconds(id);
  } catch (...) {
    return 0.0;
  }
}

void DrallowSetSink(DrallowSink sink, void* user) {
  try {
    drallow::Output::Instance().SetSink(sink, user);
  } catch (...) {
  }
}

void DrallowResetCounters() {
  try {
    drallow::Profiler::Instance().Reset();
  } catch (...) {
  }
}
