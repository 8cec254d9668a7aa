#pragma once
// Shared by the seed writers of the updaters' fuzz targets: writes one seed file.
#include <cstdio>
#include <string>
#include <string_view>

namespace zq::updaters::fuzz {

inline bool WriteSeed(const std::string& folder, const std::string& name, std::string_view bytes) {
  std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace zq::updaters::fuzz
