// The plug-in host against the recording stand-in plug-in manager and its incomplete variants.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "services/Plugin.h"
#include "testsupport/TempDir.h"

namespace {

using zq::test::ReadTextFile;
using zq::test::ScopedTempDir;

// Points the stand-in's call log at a file of the test's own folder.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("YARRICK_CALL_LOG", dir_.File("calls.txt").c_str(), 1); }
  void TearDown() override { ::unsetenv("YARRICK_CALL_LOG"); }
  std::string Calls() const { return ReadTextFile(dir_.File("calls.txt")); }

  ScopedTempDir dir_;
};

TEST_F(PluginTest, LoadsInitialisesOnceAndExitsOnceOnDestruction) {
  {
    CPlugin plugin(ZQ_YARRICK_FULL);
    EXPECT_TRUE(plugin.IsLoaded());
    EXPECT_EQ(plugin.GetStatus(), CPlugin::kStatusLoaded);
    EXPECT_EQ(Calls(), "PluginInit 0 0 0 0\n");
  }
  EXPECT_EQ(Calls(), "PluginInit 0 0 0 0\nPluginExit 0 0 0 0\n");
}

TEST_F(PluginTest, HookForwardsTheFrameRecordAndSetItsValues) {
  CPlugin plugin(ZQ_YARRICK_FULL);
  unsigned char samples[16] = {77};
  // The fields reappear in order in the logged line "image 2 2 4 1 8 8 77".
  PLUGIN_IMAGE image{samples, 2, 2, 4, 1, 8, 8};
  EXPECT_TRUE(plugin.Hook(CPlugin::kHookLiveFrame, &image, 0, 0));
  EXPECT_TRUE(plugin.Set(3, 4, 5, 6));
  EXPECT_EQ(Calls(), "PluginInit 0 0 0 0\nPluginHook 1 1 0 0\nimage 2 2 4 1 8 8 77\nPluginSet 3 4 5 6\n");
}

// A library lacking one entry point is freed at once; PluginInit never runs, PluginExit runs
// once when the library has it.
struct IncompleteCase {
  const char* path;
  // The exact log text expected once the plug-in object is destroyed.
  const char* expectedCalls;
};

class IncompletePluginTest : public PluginTest, public ::testing::WithParamInterface<IncompleteCase> {};

TEST_P(IncompletePluginTest, IsFreedWithoutInit) {
  CPlugin plugin(GetParam().path);
  EXPECT_FALSE(plugin.IsLoaded());
  EXPECT_EQ(plugin.GetStatus(), CPlugin::kStatusMissingEntry);
  unsigned char sample = 0;
  PLUGIN_IMAGE image{&sample, 1, 1, 1, 1, 1, 8};
  EXPECT_FALSE(plugin.Hook(CPlugin::kHookLiveFrame, &image, 0, 0));
  EXPECT_FALSE(plugin.Set(1, 2, 3, 4));
  EXPECT_EQ(Calls(), GetParam().expectedCalls);
}

// The variant without init still logs one PluginExit at destruction; the variant without exit logs
// nothing, because PluginInit never runs.
INSTANTIATE_TEST_SUITE_P(Variants, IncompletePluginTest,
                         ::testing::Values(IncompleteCase{ZQ_YARRICK_WITHOUT_INIT, "PluginExit 0 0 0 0\n"},
                                           IncompleteCase{ZQ_YARRICK_WITHOUT_EXIT, ""}));

// Paths that must not load anything, with the status each leaves.
struct RefusedCase {
  const char* name;
  const char* path;  // relative to the test's folder unless absolute; nullptr for a null path
  uint32_t status;
};

class RefusedPluginTest : public PluginTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPluginTest, LeavesAUsableObjectThatDoesNothing) {
  // The files are made anew for each case, since every test gets its own folder, so mkdir
  // succeeding is a precondition.
  zq::test::WriteTextFile(dir_.File("notalibrary.so"), "plain text");
  ASSERT_EQ(::mkdir(dir_.File("folder.so").c_str(), 0700), 0);
  CPlugin plugin(GetParam().path);
  EXPECT_FALSE(plugin.IsLoaded());
  EXPECT_EQ(plugin.GetStatus(), GetParam().status);
  // Hook is given a null image here; with nothing loaded it returns false and the log stays empty.
  EXPECT_FALSE(plugin.Hook(CPlugin::kHookStillImage, nullptr, 0, 0));
  EXPECT_FALSE(plugin.Set(0, 0, 0, 0));
  EXPECT_EQ(Calls(), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedPluginTest,
                         ::testing::Values(RefusedCase{"Null", nullptr, CPlugin::kStatusNoPath},
                                           RefusedCase{"Empty", "", CPlugin::kStatusNoPath},
                                           RefusedCase{"Missing", "Plugins/Yarrick64.so", CPlugin::kStatusLoadFailed},
                                           RefusedCase{"Folder", "folder.so", CPlugin::kStatusLoadFailed},
                                           RefusedCase{"NotALibrary", "notalibrary.so", CPlugin::kStatusLoadFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// Trace: the first library lacks an entry and is freed without init; loading the full one inits
// it; loading it again exits the loaded copy and inits the new one; Load(nullptr) keeps it loaded;
// Load("") exits it and fails.
TEST_F(PluginTest, LoadingASecondLibraryExitsTheFirstAndKeepsTheLastFailure) {
  CPlugin plugin(ZQ_YARRICK_WITHOUT_EXIT);
  EXPECT_EQ(plugin.GetStatus(), CPlugin::kStatusMissingEntry);
  EXPECT_TRUE(plugin.Load(ZQ_YARRICK_FULL));
  EXPECT_EQ(plugin.GetStatus(), CPlugin::kStatusMissingEntry);  // a success leaves it
  EXPECT_TRUE(plugin.Load(ZQ_YARRICK_FULL));
  EXPECT_EQ(Calls(), "PluginInit 0 0 0 0\nPluginExit 0 0 0 0\nPluginInit 0 0 0 0\n");
  EXPECT_FALSE(plugin.Load(nullptr));  // a null path unloads nothing
  EXPECT_TRUE(plugin.IsLoaded());
  EXPECT_FALSE(plugin.Load(""));  // an empty one unloads first
  EXPECT_FALSE(plugin.IsLoaded());
  EXPECT_EQ(Calls(), "PluginInit 0 0 0 0\nPluginExit 0 0 0 0\nPluginInit 0 0 0 0\nPluginExit 0 0 0 0\n");
}

TEST(PluginPathTest, CameraPluginIsBesideTheDriverLibraryAndBuiltThere) {
  const std::string path = DefaultPluginPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // "Plugins/Yarrick64.so" is exactly 20 characters long, so this compares the path's tail.
  EXPECT_EQ(path.substr(path.size() - 20), "Plugins/Yarrick64.so");
  EXPECT_EQ(path, std::string(ZQ_YARRICK_FULL));
}

}  // namespace
