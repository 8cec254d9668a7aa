/*
 * Gives each test its own folder: the constructor makes a unique folder under the system temporary
 * directory and enters it, and the destructor goes back and deletes it. Two helpers write and read
 * whole files in binary.
 */
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zq::test {

ScopedTempDir::ScopedTempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/zqtest-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so base then names the folder it made. On failure path_
  // and previous_ stay empty, and the destructor touches nothing.
  if (mkdtemp(base.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder";
    return;
  }
  path_ = base + "/";
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << path;
  out << text;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zq::test
