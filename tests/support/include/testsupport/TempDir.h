#pragma once
// A fresh temporary folder that becomes the current directory for the life of the object, and is
// removed afterwards with everything in it. Tests that write files use it so they never meet.
#include <string>

namespace zq::test {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The folder, ending with '/'.
  const std::string& Path() const { return path_; }
  // Path() + name.
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
  std::string previous_;
};

// Writes text into path (binary, replacing the file). Fails the test when it cannot.
void WriteTextFile(const std::string& path, const std::string& text);
// The whole file, or "" when it cannot be read.
std::string ReadTextFile(const std::string& path);

}  // namespace zq::test
