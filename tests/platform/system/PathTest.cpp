/*
 * Tests the path helpers: mapping drive-letter and backslash paths to native form, taking a path's
 * folder part, the temporary folder, absolute paths, and finding the module file that holds a
 * given address. Several tests make a temp directory current, so expected paths are built from
 * dir.Path() or dir.File() rather than fixed strings.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/DynamicLibrary.h"
#include "platform/Path.h"
#include "platform/Types.h"
#include "testsupport/TempDir.h"

namespace zq::platform {
namespace {

namespace fs = std::filesystem;

// A drive letter is dropped along with its colon, so "C:relative\\x" becomes "relative/x", and
// backslashes become slashes; a colon after a non-letter, as in "1:", is kept.
TEST(Path, ToNativePathMapsWindowsForms) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {".\\Veltrane.ini", "./Veltrane.ini"},
      {"C:\\Program Files\\zq\\a.dll", "/Program Files/zq/a.dll"},
      {"d:/data/x.raw", "/data/x.raw"},
      {"C:relative\\x", "relative/x"},
      {"..\\up\\x", "../up/x"},
      {"/already/native", "/already/native"},
      {"plain.ini", "plain.ini"},
      {"1:\\x", "1:/x"},  // not a drive letter
      {"a:", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToNativePath(c.in), c.out) << "input: " << c.in;
  }
}

// The result runs up to and including the last separator of either kind and is not converted, so
// ".\\x.ini" gives ".\\".
TEST(Path, FolderOfKeepsTheSeparator) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b/c.so", "/a/b/"}, {"c.so", ""}, {"/c.so", "/"}, {".\\x.ini", ".\\"}, {"a/b/", "a/b/"}, {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderOf(c.in), c.out) << "input: " << c.in;
  }
}

// A trailing slash is added only when missing; an empty or unset TMPDIR falls back to /tmp/.
TEST(Path, TempFolderFollowsTmpdirAndEndsWithSlash) {
  setenv("TMPDIR", "/var/scratch", 1);
  EXPECT_EQ(TempFolder(), "/var/scratch/");
  setenv("TMPDIR", "/var/scratch/", 1);
  EXPECT_EQ(TempFolder(), "/var/scratch/");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TempFolder(), "/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempFolder(), "/tmp/");
}

// The input is converted, made absolute against the current temp dir and has "." and ".."
// collapsed.
TEST(Path, AbsolutePathIsRelativeToTheCurrentDirectoryAndNormalised) {
  test::ScopedTempDir dir;
  EXPECT_EQ(AbsolutePath(".\\sub\\..\\x.ini"), dir.Path() + "x.ini");
  EXPECT_EQ(AbsolutePath("x.ini"), dir.Path() + "x.ini");
  EXPECT_EQ(AbsolutePath("C:\\a\\.\\b\\..\\c"), "/a/c");
  EXPECT_EQ(AbsolutePath(""), "");
}

TEST(Path, ModulePathOfAPlatformFunctionIsThePlatformLibrary) {
  const std::string path = ModulePathOf(reinterpret_cast<const void*>(&NewGuid));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(fs::path(path).filename(), "libzqplatform.so");
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(ModuleFolderOf(reinterpret_cast<const void*>(&NewGuid)), FolderOf(path));
}

// Provides an address inside the test program itself.
int FunctionInTheProgram() { return 7; }

TEST(Path, ModulePathOfTheProgramIsItsAbsoluteFileWhateverTheCurrentDirectory) {
  test::ScopedTempDir dir;  // argv[0] may be relative: it must not matter
  const std::string path = ModulePathOf(reinterpret_cast<const void*>(&FunctionInTheProgram));
  EXPECT_EQ(path, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(ModuleFolderOf(reinterpret_cast<const void*>(&FunctionInTheProgram)).back(), '/');
}

// The copy is loaded relative to the first temp dir, then another dir is made current; the answer
// must still name the first copy. l_ld is an address inside the loaded copy.
TEST(Path, ModulePathOfALibraryLoadedByARelativePathStaysRightAfterChdir) {
  test::ScopedTempDir dir;
  // A stand-alone copy of a small system library, loaded as "./name".
  const fs::path original = "/lib/x86_64-linux-gnu/libdl.so.2";
  if (!fs::exists(original)) GTEST_SKIP() << "no " << original;
  fs::copy_file(original, dir.File("libcopy.so"));
  void* handle = dlopen("./libcopy.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
  {
    test::ScopedTempDir elsewhere;
    EXPECT_EQ(ModulePathOf(map->l_ld), dir.File("libcopy.so"));
  }
  dlclose(handle);
}

// Neither null nor a stack address lies in any loaded module.
TEST(Path, ModulePathOfAnAddressOutsideAnyModuleIsEmpty) {
  int onTheStack = 0;
  EXPECT_EQ(ModulePathOf(nullptr), "");
  EXPECT_EQ(ModulePathOf(&onTheStack), "");
  EXPECT_EQ(ModuleFolderOf(&onTheStack), "");
}

}  // namespace
}  // namespace zq::platform
