// Windows-form paths mapped to this system, and the files that hold loaded code.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Path.h"
#include "PathInternal.h"

namespace zq::platform {

std::string ToNativePath(std::string_view path) {
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    path.remove_prefix(2);
  }
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::string RunningProgramPath() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

namespace {

// The file mapped at base, from /proc/self/maps: used when the loader recorded a relative name,
// which no longer means anything once the current directory changed.
std::string MappedFileAt(const void* base) {
  std::ifstream maps("/proc/self/maps");
  const auto wanted = reinterpret_cast<uintptr_t>(base);
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, file;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, file);
    const size_t dash = range.find('-');
    if (dash == std::string::npos || file.empty() || file.front() != '/') continue;
    const uintptr_t begin = std::strtoull(range.substr(0, dash).c_str(), nullptr, 16);
    const uintptr_t end = std::strtoull(range.substr(dash + 1).c_str(), nullptr, 16);
    if (wanted >= begin && wanted < end) return file;
  }
  return {};
}

}  // namespace

std::string ModulePathOf(const void* address) {
  if (address == nullptr) return {};
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
  // The loader names the main program by argv[0] (or not at all): ask the kernel instead.
  if (map != nullptr && (map->l_name == nullptr || map->l_name[0] == '\0')) return RunningProgramPath();
  const char* name = map != nullptr ? map->l_name : info.dli_fname;
  if (name == nullptr || name[0] == '\0') return {};
  if (name[0] == '/') return name;
  // Loaded by a relative path: find the mapped file itself.
  std::string mapped = MappedFileAt(info.dli_fbase);
  if (!mapped.empty()) return mapped;
  std::string absolute = AbsolutePath(name);
  std::error_code error;
  return std::filesystem::is_regular_file(absolute, error) ? absolute : std::string();
}

std::string ModuleFolderOf(const void* address) { return FolderOf(ModulePathOf(address)); }

std::string FolderOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string AbsolutePath(std::string_view path) {
  if (path.empty()) return {};
  std::error_code error;
  const auto absolute = std::filesystem::absolute(ToNativePath(path), error);
  if (error) return {};
  return absolute.lexically_normal().string();
}

}  // namespace zq::platform
