// The module loader: a process-wide registry of loaded module files.
#include "services/ModuleLoader.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

namespace {

// An address inside the driver library, for its folder.
const int kDriverAnchor = 0;

// One mutex guards both the folder override and the map of loaded libraries, so every read or
// change of either takes it.
struct Registry {
  std::mutex mutex;
  std::string folderOverride;
  // Loaded files by absolute path. Never unloaded: the registry lives for the whole process.
  std::map<std::string, std::unique_ptr<zq::platform::DynamicLibrary>> libraries;
};

// The pointer is set once, on first call, and the registry is never freed, so any thread may call
// this at any point in the process's life.
Registry& TheRegistry() {
  // Deliberately never destroyed, so that no module is unloaded at exit while its threads run.
  static Registry* registry = new Registry();
  return *registry;
}

// A missing path, a directory or a failed stat all give false, so such paths are never handed to
// the library loader.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An empty folder stays empty rather than becoming "/", so callers can still test for "no folder";
// "a/b" becomes "a/b/".
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// The override wins when set; otherwise the folder is found from the library holding
// kDriverAnchor, and that lookup runs after the lock is released.
std::string CModuleLoader::DefaultFolder() {
  Registry& registry = TheRegistry();
  {
    std::lock_guard lock(registry.mutex);
    if (!registry.folderOverride.empty()) return registry.folderOverride;
  }
  return zq::platform::ModuleFolderOf(&kDriverAnchor);
}

void* CModuleLoader::BindFactory(const std::string& folder, const char* module, const char* factory) {
  if (module == nullptr || *module == '\0' || factory == nullptr) return nullptr;
  // An empty folder means the default folder; a given one is made native and ends in a slash, so
  // folder "m" and module "X" give "m/libX.so".
  const std::string base = folder.empty() ? DefaultFolder() : WithSlash(zq::platform::ToNativePath(folder));
  if (base.empty()) return nullptr;
  return BindSymbol(base + "lib" + module + ".so", factory);
}

void* CModuleLoader::BindSymbol(const std::string& libraryPath, const char* symbol) {
  if (libraryPath.empty() || symbol == nullptr) return nullptr;
  // Resolving to an absolute path makes different spellings of one file share a single registry
  // entry and a single load.
  const std::string path = zq::platform::AbsolutePath(zq::platform::ToNativePath(libraryPath));
  if (path.empty() || !IsRegularFile(path)) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.libraries.find(path);
  if (found == registry.libraries.end()) {
    auto library = std::make_unique<zq::platform::DynamicLibrary>();
    // A library that fails to open is not stored, so the next call tries to open it again.
    if (!library->Open(path)) return nullptr;
    found = registry.libraries.emplace(path, std::move(library)).first;
  }
  return found->second->Symbol(symbol);
}

PFN_CreateHalationRejectionServiceInstance CModuleLoader::HalationRejectionFactory() {
  return reinterpret_cast<PFN_CreateHalationRejectionServiceInstance>(
      BindFactory("", "Pavvick", "CreateHalationRejectionServiceInstance"));
}

PFN_CorvaleCreateServiceInstance CModuleLoader::EightColourFactory() {
  return reinterpret_cast<PFN_CorvaleCreateServiceInstance>(BindFactory("", "Corvale", "CorvaleCreateServiceInstance"));
}

void CModuleLoader::SetFolderForTests(const std::string& folder) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Passing an empty folder clears the override, because WithSlash leaves it empty and
  // DefaultFolder then falls back to the library's own folder.
  registry.folderOverride = WithSlash(folder);
}
