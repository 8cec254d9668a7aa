// Warnings for the user: standard error or an installed sink.
#include "board/VrelNotice.h"

#include <cstdio>
#include <mutex>

namespace {
// Keeps the sink and its user pointer paired; both are read and written only under this lock.
std::mutex g_sinkMutex;
VrelNoticeSink g_sink = nullptr;
void* g_sinkUser = nullptr;
}  // namespace

void SetVrelNoticeSink(VrelNoticeSink sink, void* user) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = sink;
  g_sinkUser = user;
}

void VrelNotice(const char* title, const char* text) {
  VrelNoticeSink sink;
  void* user;
  {
    std::lock_guard lock(g_sinkMutex);
    // Both are copied under the lock and the sink is called outside it, so a sink may itself
    // install another sink.
    sink = g_sink;
    user = g_sinkUser;
  }
  if (sink != nullptr) {
    sink(title, text, user);
  } else {
    std::fprintf(stderr, "%s: %s\n", title, text);
  }
}
