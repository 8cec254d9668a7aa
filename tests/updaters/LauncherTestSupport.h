#pragma once
// The launcher's chain tests: a folder whose name has a space, holding copies of the stub child
// under the updaters' names, and the stub's log. The stub's path comes from the build
// (ZQ_CHAIN_STUB_PATH).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "updaters/TarnwickCore.h"

namespace zq::updaters::test {

class ChainFolder {
 public:
  // Inside the current temporary folder: "up date/" for the programs and the log "chain.log".
  explicit ChainFolder(const zq::test::ScopedTempDir& temp)
      : folder_(temp.File("up date/")), log_(temp.File("chain.log")) {
    std::filesystem::create_directories(folder_);
    setenv("ZQ_CHAIN_LOG", log_.c_str(), 1);
  }
  ~ChainFolder() {
    unsetenv("ZQ_CHAIN_LOG");
    for (const char* name : {tarnwick::kUnitUpdaterFile, tarnwick::kBoardUpdaterFile}) {
      unsetenv(("ZQ_CHAIN_ACTION_" + std::string(name)).c_str());
    }
  }
  const std::string& Folder() const { return folder_; }
  // Copies the stub to path (executable).
  static void PlaceStub(const std::string& path) {
    std::filesystem::copy_file(ZQ_CHAIN_STUB_PATH, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  void Place(const char* name) const { PlaceStub(folder_ + name); }
  void SetAction(const char* name, const char* action) const {
    setenv(("ZQ_CHAIN_ACTION_" + std::string(name)).c_str(), action, 1);
  }
  // The log's lines, each cut to its first two words ("start Haddrin64", "end Moskel64").
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    for (const std::string& line : Lines()) {
      const size_t second = line.find(' ', line.find(' ') + 1);
      events.push_back(line.substr(0, second));
    }
    return events;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream text(zq::test::ReadTextFile(log_));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::string folder_;
  std::string log_;
};

}  // namespace zq::updaters::test
