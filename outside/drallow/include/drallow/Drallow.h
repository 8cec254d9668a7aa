#pragma once
// The outside logging library's interface, as the image modules call it. Lines go nowhere unless
// the environment variable DRALLOW_LOG is "stderr" (standard error) or a file path (appended).
//
// Thread-safe: every function may be called from any thread.
#include <cstdint>

#if defined(__GNUC__)
#define DRALLOW_API extern "C" __attribute__((visibility("default")))
#define DRALLOW_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define DRALLOW_API extern "C"
#define DRALLOW_PRINTF(f, a)
#endif

// A formatted line with a tag, the source file and line it comes from.
DRALLOW_API void LogTraceStdV(const char* format, const char* tag, const char* sourceName, int32_t line, ...);
// A formatted trace line.
DRALLOW_API void LogTraceV(const char* format, ...) DRALLOW_PRINTF(1, 2);
// A message line, written as given.
DRALLOW_API void OutputDebugLog(const char* text);

// Profiling of a measured region by id: CycleStart before it, CycleEnd after it.
DRALLOW_API void CycleStart(int32_t id);
DRALLOW_API void CycleEnd(int32_t id);
// Number of completed Start/End pairs of id.
DRALLOW_API int64_t GetCallCount(int32_t id);
// Total time of the completed pairs of id, in milliseconds.
DRALLOW_API double GetCycleTimeSpan(int32_t id);

// Tests: every line (without its line end) also goes to sink while one is set; null removes it.
// The sink runs on the thread that logs, outside the library's locks: it may log again, must
// itself be thread-safe, and a call under way may still finish after the sink was removed.
typedef void (*DrallowSink)(const char* line, void* user);
DRALLOW_API void DrallowSetSink(DrallowSink sink, void* user);
// Tests: forgets the profiling counters.
DRALLOW_API void DrallowResetCounters();
