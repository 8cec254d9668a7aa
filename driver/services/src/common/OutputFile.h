#pragma once
// Output files of the recording writers. A new file is written under a temporary name beside
// its final path and renamed over the final path once it is open and its headers are written,
// so a recording that cannot start never destroys an existing file of that name.
//
// Threads: free functions without state; any thread.
#include <cstdint>
#include <string>

namespace zq::services {

// The full (absolute, native) path of a file name given in either form; "" for a null or empty
// name and for a full path that does not fit kVideoPathChars (terminator included).
std::string FullOutputPath(const char* name);

// Creates a new file with a unique temporary name beside finalPath, for reading and writing.
// Returns the descriptor (and the name in tempPath), or -1 with errno set.
int CreateTemporaryBeside(const std::string& finalPath, std::string* tempPath);

// Renames tempPath over finalPath; 0 or the errno value.
int ReplaceWithTemporary(const std::string& tempPath, const std::string& finalPath);

// Writes all bytes at offset (retrying short writes); 0 or the errno value (EIO when the
// system reports no progress without an error).
int WriteAllAt(int fd, const void* data, uint64_t bytes, uint64_t offset);

// The current errno, or EIO when it is 0.
int LastErrorOrIo();

}  // namespace zq::services
