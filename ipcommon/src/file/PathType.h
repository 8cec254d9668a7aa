#pragma once
// The classifier of paths by extension.
//
// Threads: any thread (it asks the file system whether the path exists).
#include <cstdint>
#include <string_view>

namespace plimmet {

constexpr uint32_t kPathTypeUnknown = 0;
constexpr uint32_t kPathTypeFolder = 2;  // a path written with a trailing separator
constexpr uint32_t kPathExists = 0x10000000;

// The type of path by its extension (compared without regard to case), kPathTypeFolder for a
// path that ends in a separator ('\' or '/'), else kPathTypeUnknown; plus kPathExists when the
// path exists. An empty path gives 0.
uint32_t GetPathType(std::string_view path);

}  // namespace plimmet
