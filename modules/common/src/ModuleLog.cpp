// The module's coverage lines and its own file. Threads: any.
#include "modules/common/ModuleLog.h"

#include "platform/Path.h"

namespace qelmodule {

void CoverageSite::Pass() {
  if (passed_.load(std::memory_order_relaxed)) return;
  if (!passed_.exchange(true)) {
    std::string source = std::string("./") + file_;
    LogTraceStdV("ONE TIME %s", "[Cover]", source.c_str(), line_, "true");
  }
}

namespace {
// An address inside this module: modules/common is compiled into each module, so this resolves
// to the module that carries it, not to the caller.
void ModuleAnchor() {}
}  // namespace

std::string ModuleFilePath() { return zq::platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor)); }

std::string ModuleNameFromPath(const std::string& path) {
  std::string name = path;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t so = name.find(".so");
  if (so != std::string::npos && so > 0) {
    name.erase(so);
  } else {
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
  }
  if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name.erase(0, 3);
  return name;
}

std::string ModuleMyName() {
  const std::string path = ModuleFilePath();
  return path.empty() ? std::string() : ModuleNameFromPath(path);
}

}  // namespace qelmodule
