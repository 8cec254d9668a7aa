#pragma once
// Where the lines of the logging stand-in go: the destination chosen by DRALLOW_LOG and the
// test sink.
#include <atomic>
#include <mutex>
#include <string>

#include "drallow/Drallow.h"

namespace drallow {

// The one destination of the process, created on first use and never destroyed, so that
// logging from static destructors still works.
//
// Threads: any thread may call any member. Writes to the destination are serialised by one
// mutex, so lines never interleave. The sink is called outside every lock of this library, so a
// sink may log again or change the sink; it may however be called from several threads at once,
// and a call already under way may still finish after DrallowSetSink returned.
class Output {
 public:
  static Output& Instance();

  // True when a line would go anywhere; lets callers skip the formatting.
  bool Enabled() const;
  // Writes text as one line: a line end is added unless text already ends with one. The sink
  // receives the text without its line end.
  void WriteLine(const std::string& text);
  void SetSink(DrallowSink sink, void* user);

 private:
  Output();

  enum class Kind { kNone, kStandardError, kFile };

  void WriteAll(const char* data, size_t size);

  Kind kind_ = Kind::kNone;
  int fd_ = -1;  // the file or standard error; fixed after construction
  std::mutex writeMutex_;

  mutable std::mutex sinkMutex_;
  DrallowSink sink_ = nullptr;
  void* sinkUser_ = nullptr;
  std::atomic<bool> hasSink_{false};
};

}  // namespace drallow
