#pragma once
// Small helpers shared by the libFuzzer targets (built only in the fuzz tree): a scratch folder
// that lives as long as the fuzzing process, whole-file writes, and a check that fails the run
// with a message (libFuzzer then keeps the input that broke it).
//
// Threads: the fuzz targets run one input at a time on libFuzzer's thread.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace zq::fuzz {

// Aborts with the failed condition: libFuzzer reports it and writes the reproducer.
#define ZQ_FUZZ_CHECK(condition) \
  do { \
    if (!(condition)) { \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort(); \
    } \
  } while (0)

// Where scratch folders go: ZQ_FUZZ_SCRATCH when set, else the memory-backed /dev/shm when it can
// be written (a target writes its input as a file thousands of times, and the ini writer syncs
// every file to disk), else TMPDIR, else /tmp.
inline std::string ScratchBase() {
  if (const char* chosen = std::getenv("ZQ_FUZZ_SCRATCH"); chosen != nullptr && chosen[0] != '\0') return chosen;
  if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  if (const char* temporary = std::getenv("TMPDIR"); temporary != nullptr && temporary[0] != '\0') return temporary;
  return "/tmp";
}

// A fresh scratch folder for this process (with a trailing '/'), removed at exit. With enter, it
// also becomes the current directory, for the readers that take files from there; such a target
// must be given absolute corpus paths (CTest and scripts/fuzz.sh give them), as libFuzzer reads
// the corpus files after the first input ran.
inline const std::string& ScratchFolder(bool enter = false) {
  static const std::string folder = [] {
    std::string pattern = ScratchBase() + "/zqfuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    static const std::string made = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return pattern + "/";
  }();
  if (enter && chdir(folder.c_str()) != 0) {
    std::perror("chdir");
    std::abort();
  }
  return folder;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  ZQ_FUZZ_CHECK(!out.fail());
}

// The seed writers' output: one file per seed, named by its number.
inline bool WriteSeed(const std::string& folder, int number, std::string_view bytes) {
  std::ofstream out(folder + "/seed" + std::to_string(number), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace zq::fuzz
