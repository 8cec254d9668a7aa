#include "Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace drallow {

Output& Output::Instance() {
  // Never destroyed: lines may still be written while the process shuts down.
  static Output* const instance = new Output();
  return *instance;
}

Output::Output() {
  const char* where = std::getenv("DRALLOW_LOG");
  if (where == nullptr || where[0] == '\0') return;
  if (std::strcmp(where, "stderr") == 0) {
    kind_ = Kind::kStandardError;
    fd_ = STDERR_FILENO;
    return;
  }
  fd_ = ::open(where, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A file that cannot be opened leaves the library silent, as when nothing was asked for.
  kind_ = fd_ >= 0 ? Kind::kFile : Kind::kNone;
}

bool Output::Enabled() const { return kind_ != Kind::kNone || hasSink_.load(std::memory_order_acquire); }

void Output::WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a full disk or a closed descriptor: the line is lost, the caller goes on
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void Output::WriteLine(const std::string& text) {
  const bool hasLineEnd = !text.empty() && text.back() == '\n';
  if (kind_ != Kind::kNone) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (hasLineEnd) {
      WriteAll(text.data(), text.size());
    } else {
      // One write for the line and its end, so that another process appending to the same
      // file cannot slip between them either.
      std::string line;
      line.reserve(text.size() + 1);
      line.append(text).push_back('\n');
      WriteAll(line.data(), line.size());
    }
  }

  if (!hasSink_.load(std::memory_order_acquire)) return;
  DrallowSink sink;
  void* user;
  {
    std::lock_guard<std::mutex> lock(sinkMutex_);
    sink = sink_;
    user = sinkUser_;
  }
  if (sink == nullptr) return;
  size_t length = text.size();
  if (hasLineEnd) {
    --length;
    if (length > 0 && text[length - 1] == '\r') --length;
  }
  const std::string bare = text.substr(0, length);
  sink(bare.c_str(), user);
}

void Output::SetSink(DrallowSink sink, void* user) {
  std::lock_guard<std::mutex> lock(sinkMutex_);
  sink_ = sink;
  sinkUser_ = user;
  hasSink_.store(sink != nullptr, std::memory_order_release);
}

}  // namespace drallow
