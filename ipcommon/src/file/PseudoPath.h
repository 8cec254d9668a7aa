#pragma once
// Pseudo paths: file names that name a memory block, a stream or a handle instead of a file.
//   "\\ZOV\Memory\<address>[:<size>]\<name>"  a memory block at that address
//   "\\ZOV\Stream\<pointer>\<name>"           an IZovStream
//   "\\ZOV\Handle\<handle>\<name>"            a handle (parsed, never opened)
// The numbers are decimal. Any other path is a plain file name.
//
// Threads: pure functions, any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace plimmet {

class IZovStream;

struct ParsedPath {
  enum class Kind { Plain, Memory, Stream, Handle };

  Kind kind = Kind::Plain;
  std::string name;              // the name after the number, or the whole plain path
  IZovStream* stream = nullptr;  // Stream form
  uintptr_t address = 0;         // Memory form
  uint32_t size = 0;             // Memory form, when given
  bool hasSize = false;          // a ":<size>" part was present
  uintptr_t handle = 0;          // Handle form

  bool IsPseudo() const { return kind != Kind::Plain; }
};

// Throws std::bad_alloc only when the name cannot be copied.
ParsedPath ParsePseudoPath(std::string_view path);

}  // namespace plimmet
