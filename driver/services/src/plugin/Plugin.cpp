// The plug-in host.
#include "services/Plugin.h"

#include <sys/stat.h>

#include "platform/Path.h"

namespace {

// Only a regular file may be handed to the loader: a directory, a device or a fifo named by a
// path must never be opened as code.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// A failed load leaves status_ set and no library open, so every call wrapper then returns false.
CPlugin::CPlugin(const char* libraryPath) { Load(libraryPath); }

CPlugin::~CPlugin() { Unload(); }

void CPlugin::ClearEntryPoints() { config_ = set_ = get_ = hook_ = init_ = exit_ = nullptr; }

// A null path leaves any loaded plug-in in place, while an empty one unloads it first; both report
// kStatusNoPath.
bool CPlugin::Load(const char* libraryPath) {
  if (libraryPath == nullptr) {
    status_ = kStatusNoPath;
    return false;
  }
  Unload();
  if (libraryPath[0] == '\0') {
    status_ = kStatusNoPath;
    return false;
  }
  const std::string native = zq::platform::ToNativePath(libraryPath);
  // The stat check comes before the open, so a path naming anything other than a regular file
  // fails as kStatusLoadFailed.
  if (!IsRegularFile(native) || !library_.Open(native)) {
    status_ = kStatusLoadFailed;
    return false;
  }
  auto resolve = [this](const char* name) { return reinterpret_cast<EntryPoint>(library_.Symbol(name)); };
  config_ = resolve("PluginConfig");
  set_ = resolve("PluginSet");
  get_ = resolve("PluginGet");
  hook_ = resolve("PluginHook");
  init_ = resolve("PluginInit");
  exit_ = resolve("PluginExit");
  // PluginInit runs with zeros only once all six entry points are found; if any is missing, the
  // library is closed again.
  if (config_ != nullptr && set_ != nullptr && get_ != nullptr && hook_ != nullptr && init_ != nullptr &&
      exit_ != nullptr) {
    Init(0, 0, 0, 0);
    return true;
  }
  status_ = kStatusMissingEntry;
  Unload();
  return false;
}

// PluginExit runs before the library is closed, and the pointers are cleared afterwards so none is
// kept into the closed library.
void CPlugin::Unload() {
  if (!library_.IsOpen()) return;
  if (exit_ != nullptr) Exit(0, 0, 0, 0);
  library_.Close();
  ClearEntryPoints();
}

bool CPlugin::Hook(uint32_t code, void* data, uint64_t a, uint64_t b) {
  if (!library_.IsOpen() || hook_ == nullptr) return false;
  // The entry points take only integers, so the data pointer is passed as a 64-bit integer.
  hook_(code, reinterpret_cast<uint64_t>(data), a, b);
  return true;
}

bool CPlugin::Set(uint32_t a, uint64_t b, uint64_t c, uint64_t d) {
  if (!library_.IsOpen() || set_ == nullptr) return false;
  set_(a, b, c, d);
  return true;
}

bool CPlugin::Init(uint32_t a, uint64_t b, uint64_t c, uint64_t d) {
  if (!library_.IsOpen() || init_ == nullptr) return false;
  init_(a, b, c, d);
  return true;
}

bool CPlugin::Exit(uint32_t a, uint64_t b, uint64_t c, uint64_t d) {
  if (!library_.IsOpen() || exit_ == nullptr) return false;
  exit_(a, b, c, d);
  return true;
}

// Builds the plug-in path from the folder of the module that holds the static anchor; it is empty
// when that folder cannot be found.
std::string DefaultPluginPath() {
  static const int anchor = 0;
  const std::string folder = zq::platform::ModuleFolderOf(&anchor);
  if (folder.empty()) return {};
  return folder + "Plugins/Yarrick64.so";
}
