// The file-version query and the path class.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CoreTestSupport.h"
#include "board/FilePath.h"
#include "platform/SystemInfo.h"
#include "platform/VersionRecord.h"
#include "testsupport/TempDir.h"

namespace zq::board::test {
namespace {

using zq::test::ScopedTempDir;

// A file with some leading bytes and a version record, as a library carries it.
void WriteVersionFile(const std::string& path, const zq::platform::VersionResource& record) {
  // Sixteen leading bytes, then the formatted version record, then trailing bytes, so the query
  // has to find the record inside the file.
  zq::test::WriteTextFile(path, std::string("\x7f"
                                            "ELF....code....",
                                            16) +
                                    record.Format() + "..tail..");
}

zq::platform::VersionResource Record(std::map<std::string, std::map<std::string, std::string>> blocks) {
  zq::platform::VersionResource record;
  record.blocks = std::move(blocks);
  return record;
}

class FileVersionTest : public ::testing::Test {
 protected:
  // Sets the user's language id, so a block key that begins with 0409 counts as the user's block;
  // TearDown sets it back to 0.
  void SetUp() override { zq::platform::SetUserDefaultLanguageIdForTests(0x0409); }
  void TearDown() override { zq::platform::SetUserDefaultLanguageIdForTests(0); }
  ScopedTempDir dir;
};

TEST_F(FileVersionTest, VersionTextsGiveTheirWordOrTheirError) {
  struct Case {
    const char* name;
    std::map<std::string, std::map<std::string, std::string>> blocks;
    tagVRELRESULT result;
    uint64_t word;
  };
  // The word carries the four version numbers as bytes 3 to 0 of its low 32 bits and PrivateBuild
  // in the high 32 bits, for example "1, 2, 3, 4" with build 7 giving 0x0000000701020304.
  const Case cases[] = {
      {"commas and blanks with a private build",
       {{"000004B0", {{"FileVersion", "1, 2, 3, 4"}, {"PrivateBuild", "7"}}}},
       VREL_OK,
       0x0000000701020304ull},
      {"dots", {{"000004B0", {{"FileVersion", "5.6.7.8"}}}}, VREL_OK, 0x05060708ull},
      {"each number cut to 8 bits", {{"000004B0", {{"FileVersion", "256, 257, 3, 300"}}}}, VREL_OK, 0x0001032Cull},
      {"the user's language block before the neutral one",
       {{"040904B0", {{"FileVersion", "2, 0, 0, 0"}, {"PrivateBuild", "9"}}},
        {"000004B0", {{"FileVersion", "1, 0, 0, 0"}, {"PrivateBuild", "8"}}}},
       VREL_OK,
       0x0000000902000000ull},
      {"private build read from the block that gave the version",
       {{"000004B0", {{"FileVersion", "1, 0, 0, 0"}, {"PrivateBuild", "3"}}},
        {"041104B0", {{"FileVersion", "9, 9, 9, 9"}}}},
       VREL_OK,
       0x0000000301000000ull},
      {"only two separators", {{"000004B0", {{"FileVersion", "1.2.3"}}}}, VREL_INVALID_ARG, 0},
      {"an empty version", {{"000004B0", {{"FileVersion", ""}}}}, VREL_INVALID_ARG, 0},
      {"no separators at all", {{"000004B0", {{"FileVersion", "version one"}}}}, VREL_INVALID_ARG, 0},
      {"no FileVersion value in either block", {{"000004B0", {{"PrivateBuild", "7"}}}}, VREL_FAILED, 0},
      {"a version only in another language's block", {{"041104B0", {{"FileVersion", "1, 2, 3, 4"}}}}, VREL_FAILED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteVersionFile(dir.File("Component.dll"), Record(c.blocks));
    // 0xDEAD is set before each call, so the check shows the word is overwritten, and on errors
    // set to 0.
    uint64_t word = 0xDEAD;
    EXPECT_EQ(c.result, TestCore::QueryFileVersion("Component.dll", &word));
    EXPECT_EQ(c.word, word);
  }
}

TEST_F(FileVersionTest, FilesWithoutARecordGiveThree) {
  zq::test::WriteTextFile(dir.File("plain.dll"), "no record in here");
  uint64_t word = 0xDEAD;
  EXPECT_EQ(VREL_INVALID_ARG, TestCore::QueryFileVersion("plain.dll", &word));
  EXPECT_EQ(0u, word);
  word = 0xDEAD;
  // No file by this name exists in the temporary folder; that also gives VREL_INVALID_ARG and a
  // zeroed word.
  EXPECT_EQ(VREL_INVALID_ARG, TestCore::QueryFileVersion("VrelDriver.dll", &word)) << "names no file";
  EXPECT_EQ(0u, word);
  // A null name or a null result pointer is refused as well.
  EXPECT_EQ(VREL_INVALID_ARG, TestCore::QueryFileVersion(nullptr, &word));
  EXPECT_EQ(VREL_INVALID_ARG, TestCore::QueryFileVersion("plain.dll", nullptr));
}

TEST_F(FileVersionTest, TheBoardLibraryReportsItsOwnVersion) {
  // The address of a function in the board library names the library file that holds it.
  const CFilePath library(reinterpret_cast<const void*>(&VrelResultName));
  ASSERT_NE(nullptr, library.GetFolder());
  const std::string path = std::string(library.GetFolder()) + library.GetFileName();
  uint64_t word = 0;
  ASSERT_EQ(VREL_OK, TestCore::QueryFileVersion(path.c_str(), &word));
  // Only the low 32 bits, the version numbers, must be nonzero; the private build may be 0.
  EXPECT_NE(0u, word & 0xFFFFFFFFu);
}

// One input path with every answer the path class must give for it.
struct PathCase {
  std::string path;
  const char* extension;  // nullptr: none
  const char* folder;     // nullptr: none
  const char* fileName;
  const char* baseName;
  // GetFullPathLength is checked even when GetFullPath gives nullptr: for longPath it is the
  // input's own length.
  std::string fullPath;  // absolute form; "" when GetFullPath gives nullptr
  size_t fullPathLength;
};

TEST(FilePathTest, PathsSplitIntoTheirParts) {
  ScopedTempDir dir;
  const std::string cwd = std::filesystem::current_path().string();
  const std::string longPath = "/" + std::string(300, 'a');
  // 140 copies of "./" make 280 characters, and "x.txt" brings it to 285; the absolute form cwd +
  // "/x.txt" is short, but the test expects empty parts and a null full path, with the length
  // cwd.size() + 6.
  const std::string longRelative = [] {
    std::string text;
    for (int i = 0; i < 140; ++i) text += "./";
    return text + "x.txt";  // 285 characters, short absolute form
  }();
  const std::vector<PathCase> cases = {
      {"C:\\data\\image.RAW", "RAW", "C:\\data\\", "image.RAW", "image", "/data/image.RAW", 15},
      {"/tmp/a.b.c", "c", "/tmp/", "a.b.c", "a.b", "/tmp/a.b.c", 10},
      {"noext", nullptr, nullptr, "noext", "noext", cwd + "/noext", cwd.size() + 6},
      {".\\VrelTestLog.txt", "txt", ".\\", "VrelTestLog.txt", "VrelTestLog", cwd + "/VrelTestLog.txt", cwd.size() + 16},
      {longPath, nullptr, nullptr, "", "", "", longPath.size()},
      {longRelative, nullptr, nullptr, "", "", "", cwd.size() + 6},
      {"", nullptr, nullptr, "", "", "", 0},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    CFilePath path(c.path.c_str());
    EXPECT_EQ(c.extension == nullptr, path.GetExtension() == nullptr);
    if (c.extension != nullptr && path.GetExtension() != nullptr) {
      EXPECT_STREQ(c.extension, path.GetExtension());
    }
    EXPECT_EQ(c.folder == nullptr, path.GetFolder() == nullptr);
    if (c.folder != nullptr && path.GetFolder() != nullptr) {
      EXPECT_STREQ(c.folder, path.GetFolder());
    }
    EXPECT_STREQ(c.fileName, path.GetFileName());
    EXPECT_STREQ(c.baseName, path.GetBaseName());
    EXPECT_EQ(static_cast<int32_t>(c.fullPathLength), path.GetFullPathLength());
    const char* full = path.GetFullPath();
    EXPECT_EQ(c.fullPath, full == nullptr ? "" : full);
    // IsExtension(nullptr) is true exactly when the path has an extension.
    EXPECT_EQ(c.extension != nullptr, path.IsExtension(nullptr));
  }
}

TEST(FilePathTest, ExtensionTestIgnoresCase) {
  CFilePath path("C:\\data\\image.RAW");
  EXPECT_TRUE(path.IsExtension("raw"));
  EXPECT_TRUE(path.IsExtension("Raw"));
  EXPECT_FALSE(path.IsExtension("ra"));
  // The comparison takes the extension without its dot and in full: "ra" and ".raw" both fail.
  EXPECT_FALSE(path.IsExtension(".raw"));
  EXPECT_FALSE(CFilePath("noext").IsExtension("raw"));
  // A path built from a null pointer has no extension to match.
  EXPECT_FALSE(CFilePath(static_cast<const char*>(nullptr)).IsExtension("raw"));
}

TEST(FilePathTest, AnAddressNamesTheLibraryThatHoldsIt) {
  const CFilePath library(reinterpret_cast<const void*>(&VrelResultName));
  EXPECT_STREQ("libFennick.so", library.GetFileName());
  EXPECT_TRUE(library.IsExtension("SO"));
  ASSERT_NE(nullptr, library.GetFolder());
  EXPECT_EQ('/', library.GetFolder()[0]);
  // A null address gives no folder and a full-path length of 0.
  const CFilePath nothing(static_cast<const void*>(nullptr));
  EXPECT_EQ(nullptr, nothing.GetFolder());
  EXPECT_EQ(0, nothing.GetFullPathLength());
}

}  // namespace
}  // namespace zq::board::test
