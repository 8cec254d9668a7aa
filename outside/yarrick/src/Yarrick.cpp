// Test stand-in for the plug-in manager: records each call as one line
//   "<EntryPoint> <a> <b> <c> <d>"
// and for a hook with a frame record also
//   "image <width> <height> <channels> <bytesPerChannel> <stride> <bits> <first byte>".
// Lines are appended to the file named by YARRICK_CALL_LOG, opened per call so that the record
// survives the library being freed. Calls come from one thread at a time (the host's contract).
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct ImageRecord {
  void* data;
  uint32_t width;
  uint32_t height;
  uint32_t channels;
  uint32_t bytesPerChannel;
  uint32_t stride;
  uint32_t bits;
};

FILE* OpenLog() {
  const char* path = std::getenv("YARRICK_CALL_LOG");
  if (path == nullptr || *path == '\0') return nullptr;
  return std::fopen(path, "a");
}

void Record(const char* name, uint32_t a, uint64_t b, uint64_t c, uint64_t d) {
  FILE* log = OpenLog();
  if (log == nullptr) return;
  std::fprintf(log, "%s %" PRIu32 " %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", name, a, b, c, d);
  std::fclose(log);
}

}  // namespace

#define YARRICK_EXPORT extern "C" __attribute__((visibility("default")))

YARRICK_EXPORT void PluginConfig(uint32_t a, uint64_t b, uint64_t c, uint64_t d) { Record("PluginConfig", a, b, c, d); }
YARRICK_EXPORT void PluginSet(uint32_t a, uint64_t b, uint64_t c, uint64_t d) { Record("PluginSet", a, b, c, d); }
YARRICK_EXPORT void PluginGet(uint32_t a, uint64_t b, uint64_t c, uint64_t d) { Record("PluginGet", a, b, c, d); }

YARRICK_EXPORT void PluginHook(uint32_t code, uint64_t data, uint64_t a, uint64_t b) {
  // The pointer is written as 0 or 1 so that lines compare across runs.
  Record("PluginHook", code, data != 0 ? 1 : 0, a, b);
  if ((code == 1 || code == 2) && data != 0) {
    const auto* image = reinterpret_cast<const ImageRecord*>(data);
    FILE* log = OpenLog();
    if (log == nullptr) return;
    const unsigned first = image->data != nullptr ? *static_cast<const unsigned char*>(image->data) : 0u;
    std::fprintf(log, "image %u %u %u %u %u %u %u\n", image->width, image->height, image->channels,
                 image->bytesPerChannel, image->stride, image->bits, first);
    std::fclose(log);
  }
}

#ifndef YARRICK_WITHOUT_INIT
YARRICK_EXPORT void PluginInit(uint32_t a, uint64_t b, uint64_t c, uint64_t d) { Record("PluginInit", a, b, c, d); }
#endif
#ifndef YARRICK_WITHOUT_EXIT
YARRICK_EXPORT void PluginExit(uint32_t a, uint64_t b, uint64_t c, uint64_t d) { Record("PluginExit", a, b, c, d); }
#endif
