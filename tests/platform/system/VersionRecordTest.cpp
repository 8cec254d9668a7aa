/*
 * Tests VersionResource: named blocks of key/value strings, their text Format and Parse,
 * path-style Query lookups, and ReadVersionResource, which pulls a record lying between the begin
 * and end markers out of a file. Records come from TwoBlocks, are written into files in a temp
 * directory made current, and are read back by absolute path, bare name or Windows-style path.
 * Bare names are searched for in the current directory, beside the program and among the loaded
 * libraries.
 */
#include <gmock/gmock.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Path.h"
#include "platform/Types.h"
#include "platform/VersionRecord.h"
#include "testsupport/TempDir.h"

namespace zq::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedTempDir;
using test::WriteTextFile;

const std::string kBegin = ZQ_VERSION_RECORD_BEGIN;
const std::string kEnd = ZQ_VERSION_RECORD_END;

// Block ids are eight hex digits; the 000004B0 block alone holds "9, 9, 9, 9", so a query shows
// which block answered.
VersionResource TwoBlocks() {
  VersionResource resource;
  resource.blocks["040904B0"] = {{"FileVersion", "2, 3, 4, 5"}, {"PrivateBuild", "17"}};
  resource.blocks["041104B0"] = {{"FileVersion", "2, 3, 4, 5"}, {"FileDescription", "description ja"}};
  resource.blocks["000004B0"] = {{"FileVersion", "9, 9, 9, 9"}};
  return resource;
}

// Query takes a \StringFileInfo\<block>\<key> path with either slash and matches without regard to
// case; an unknown block or key, a path with only two segments, another top-level name or empty
// text yields no value.
TEST(VersionRecord, FormatParseRoundTripAndQueries) {
  VersionResource parsed;
  ASSERT_TRUE(parsed.Parse(TwoBlocks().Format()));
  EXPECT_EQ(parsed.blocks, TwoBlocks().blocks);

  const struct {
    const char* query;
    const char* expected;  // null: absent
  } cases[] = {
      {"\\StringFileInfo\\040904B0\\FileVersion", "2, 3, 4, 5"},
      {"/StringFileInfo/040904b0/privatebuild", "17"},
      {"\\stringfileinfo\\041104B0\\FileDescription", "description ja"},
      {"\\StringFileInfo\\000004B0\\FileVersion", "9, 9, 9, 9"},
      {"\\StringFileInfo\\040904B0\\FileDescription", nullptr},
      {"\\StringFileInfo\\040704B0\\FileVersion", nullptr},
      {"\\VarFileInfo\\Translation", nullptr},
      {"\\StringFileInfo\\040904B0", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto value = parsed.Query(c.query);
    if (c.expected == nullptr) {
      EXPECT_FALSE(value.has_value()) << c.query;
    } else {
      EXPECT_EQ(value.value_or("<absent>"), c.expected) << c.query;
    }
  }
}

// Each failed Parse returns false and leaves the earlier blocks as they were.
TEST(VersionRecord, ParseRejectsMalformedRecordsAndKeepsWhatItHad) {
  for (const char* text : {
           "",
           "FileVersion=1\n",                   // a value before any block
           "block=040904B0\nno equals sign\n",  // not key=value
           "block=0409\nFileVersion=1\n",       // block id too short
           "block=0409XXB0\nFileVersion=1\n",   // not hex
           "block=040904B0\n=1\n",              // no key
       }) {
    VersionResource resource = TwoBlocks();
    EXPECT_FALSE(resource.Parse(text)) << text;
    EXPECT_EQ(resource.blocks, TwoBlocks().blocks) << text;
  }
  VersionResource resource;
  // \r\n endings, a lowercase block id and blank lines are accepted, and only the first = splits
  // key from value, so "FileVersion=1=2" gives "1=2".
  EXPECT_TRUE(resource.Parse("block=040904b0\r\nFileVersion=1=2\r\n\r\n"));
  EXPECT_EQ(resource.Query("\\StringFileInfo\\040904B0\\FileVersion").value_or(""), "1=2");
}

// The English and neutral blocks of the built library must carry the same four-part FileVersion.
TEST(VersionRecord, TheBuiltPlatformLibraryCarriesItsRecord) {
  const std::string library = ModulePathOf(reinterpret_cast<const void*>(&NewGuid));
  ASSERT_FALSE(library.empty());
  VersionResource resource;
  ASSERT_TRUE(ReadVersionResource(library, resource));
  const auto english = resource.Query("\\StringFileInfo\\040904B0\\FileVersion");
  const auto neutral = resource.Query("\\StringFileInfo\\000004B0\\FileVersion");
  ASSERT_TRUE(english.has_value());
  EXPECT_THAT(*english, testing::MatchesRegex("[0-9]+, [0-9]+, [0-9]+, [0-9]+"));
  EXPECT_EQ(neutral, english);
  EXPECT_EQ(resource.Query("\\StringFileInfo\\040904B0\\InternalName").value_or(""), "zqplatform");
  EXPECT_TRUE(resource.Query("\\StringFileInfo\\040904B0\\PrivateBuild").has_value());

  // By bare file name from an unrelated current directory: found beside the program or among
  // the loaded libraries.
  ScopedTempDir dir;
  // The temp dir is now current, so the bare name must be found elsewhere.
  VersionResource byName;
  ASSERT_TRUE(ReadVersionResource(fs::path(library).filename().string(), byName));
  EXPECT_EQ(byName.blocks, resource.blocks);
}

// An empty begin/end pair sits in the binary bytes before the real record; reading must skip it
// and return the TwoBlocks record.
TEST(VersionRecord, AHandMadeFileIsReadPastDecoyMarkers) {
  ScopedTempDir dir;
  // Binary bytes, a marker that is only a string constant, then the record.
  const std::string bytes = std::string(
                                "\x7F"
                                "ELF\0\0junk",
                                10) +
                            kBegin + std::string("\0", 1) + kEnd + std::string("\0\xFF\xFE", 3) + TwoBlocks().Format() +
                            std::string("\0tail", 5);
  WriteTextFile("libhand.so", bytes);
  VersionResource resource;
  ASSERT_TRUE(ReadVersionResource(dir.File("libhand.so"), resource));
  EXPECT_EQ(resource.blocks, TwoBlocks().blocks);

  // Bare names are looked for in the current directory first, even if a loaded library has the name.
  WriteTextFile("libzqplatform.so", TwoBlocks().Format());
  VersionResource local;
  ASSERT_TRUE(ReadVersionResource("libzqplatform.so", local));
  // Only TwoBlocks holds "9, 9, 9, 9", so the local file was read, not the loaded library.
  EXPECT_EQ(local.Query("\\StringFileInfo\\000004B0\\FileVersion").value_or(""), "9, 9, 9, 9");
  VersionResource windowsForm;
  // A Windows-style relative path is converted before the lookup.
  EXPECT_TRUE(ReadVersionResource(".\\libhand.so", windowsForm));
}

TEST(VersionRecord, ABareNameIsFoundAmongTheLoadedLibraries) {
  ScopedTempDir libraryDir;
  // A small system library with a record appended (the loader ignores bytes past its segments).
  const fs::path original = "/lib/x86_64-linux-gnu/libdl.so.2";
  if (!fs::exists(original)) GTEST_SKIP() << "no " << original;
  WriteTextFile("libwithrecord.so", test::ReadTextFile(original) + TwoBlocks().Format());
  // Loaded by absolute path, so after the next chdir only the loaded-library search can find it.
  void* handle = dlopen(libraryDir.File("libwithrecord.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  {
    ScopedTempDir elsewhere;  // neither the current directory nor the program's folder holds it
    VersionResource resource;
    EXPECT_TRUE(ReadVersionResource("libwithrecord.so", resource));
    EXPECT_EQ(resource.blocks, TwoBlocks().blocks);
  }
  dlclose(handle);
}

TEST(VersionRecord, MissingFilesAndFilesWithoutARecordFail) {
  ScopedTempDir dir;
  WriteTextFile("empty.so", "");
  WriteTextFile("plain.so", "no record in here");
  // Has the begin marker and text but no end marker.
  WriteTextFile("cut.so", kBegin + "block=040904B0\nFileVersion=1\n");  // no end marker
  fs::create_directory("folder.so");
  // Every one of these fails and leaves the output empty.
  for (const char* name : {"", "missing.so", "/no/such/dir/x.so", "empty.so", "plain.so", "cut.so", "folder.so"}) {
    VersionResource resource;
    EXPECT_FALSE(ReadVersionResource(name, resource)) << name;
    EXPECT_TRUE(resource.blocks.empty()) << name;
  }
}

}  // namespace
}  // namespace zq::platform

namespace zq::platform {
namespace {

// The product-values macro gives ProductVersion its own value, while the plain one copies the file
// version; a second Parse replaces the first's blocks.
TEST(VersionRecord, ALibraryMayStateItsOwnProductVersion) {
  const std::string text = ZQ_VERSION_RECORD_BEGIN "block=040904B0\n" ZQ_VERSION_RECORD_PRODUCT_VALUES(
      "Lib", "A library", "1, 0, 0, 1", "2", "0") ZQ_VERSION_RECORD_END;
  VersionResource parsed;
  ASSERT_TRUE(parsed.Parse(text));
  EXPECT_EQ(parsed.Query("\\StringFileInfo\\040904B0\\ProductVersion"), "2");
  EXPECT_EQ(parsed.Query("\\StringFileInfo\\040904B0\\FileVersion"), "1, 0, 0, 1");
  const std::string plain = ZQ_VERSION_RECORD_BEGIN
      "block=040904B0\n" ZQ_VERSION_RECORD_VALUES("Lib", "A library", "1, 0, 0, 1", "0") ZQ_VERSION_RECORD_END;
  ASSERT_TRUE(parsed.Parse(plain));
  EXPECT_EQ(parsed.Query("\\StringFileInfo\\040904B0\\ProductVersion"), "1, 0, 0, 1");
}

}  // namespace
}  // namespace zq::platform
