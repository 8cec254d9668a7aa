#pragma once
// Collects the lines the logging stand-in hands to its test sink.
#include <mutex>
#include <string>
#include <vector>

#include "drallow/Drallow.h"

namespace zq::test {

// Installs itself as the sink on construction and removes itself on destruction.
// Threads: the sink may be called from any thread; Lines() from any thread.
class SinkCollector {
 public:
  SinkCollector() { DrallowSetSink(&SinkCollector::Receive, this); }
  ~SinkCollector() { DrallowSetSink(nullptr, nullptr); }
  SinkCollector(const SinkCollector&) = delete;
  SinkCollector& operator=(const SinkCollector&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  static void Receive(const char* line, void* user) {
    auto* self = static_cast<SinkCollector*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.emplace_back(line);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace zq::test
