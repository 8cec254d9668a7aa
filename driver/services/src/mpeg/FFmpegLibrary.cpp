#include "FFmpegLibrary.h"

#include <mutex>

#include "board/FilePath.h"

namespace zq::services {
namespace {

const std::vector<std::string> kDefaultNames = {"libavutil.so.57", "libavcodec.so.59", "libavformat.so.59"};

// Process-wide and never destroyed: a loaded FFmpeg stays mapped until the process ends (its
// libraries keep state of their own that an unload would cut off).
struct ProcessState {
  std::mutex lock;
  std::vector<std::string> names = kDefaultNames;
  std::shared_ptr<const FFmpegLibrary> loaded;
  std::vector<std::shared_ptr<const FFmpegLibrary>> retired;
};

ProcessState& State() {
  static auto* state = new ProcessState;
  return *state;
}

// The folder of the driver library (the library that holds this function).
std::string DriverFolder() {
  CFilePath self(reinterpret_cast<const void*>(&DriverFolder));
  const char* folder = self.GetFolder();
  return folder != nullptr ? folder : "";
}

}  // namespace

bool FFmpegLibrary::Load(const std::vector<std::string>& names) {
  if (names.size() != 3) return false;
  const std::string folder = DriverFolder();
  for (size_t i = 0; i < 3; ++i) {
    const bool beside = !folder.empty() && libraries_[i].Open(folder + names[i]);
    if (!beside && !libraries_[i].Open(names[i])) return false;
  }
#define ZQ_FFMPEG_RESOLVE(library, name) \
  name = reinterpret_cast<decltype(&::name)>(libraries_[library].Symbol(#name)); \
  if (name == nullptr) return false;
  ZQ_FFMPEG_FUNCTIONS(ZQ_FFMPEG_RESOLVE)
#undef ZQ_FFMPEG_RESOLVE
  return true;
}

std::shared_ptr<const FFmpegLibrary> FFmpegLibrary::Acquire() {
  ProcessState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  // A missing library is looked for again at the next recording (it may have been installed).
  if (!state.loaded) {
    auto library = std::make_shared<FFmpegLibrary>();
    if (library->Load(state.names)) state.loaded = std::move(library);
  }
  return state.loaded;
}

std::vector<std::string> FFmpegLibrary::Names() {
  ProcessState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  return state.names;
}

void FFmpegLibrary::SetNames(const std::vector<std::string>& names) {
  ProcessState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  state.names = names.empty() ? kDefaultNames : names;
  if (state.loaded) state.retired.push_back(std::move(state.loaded));
  state.loaded.reset();
}

}  // namespace zq::services
