// Binding the five modules: from a folder of fixtures, from the process-wide test folder, and
// the failures (missing library, a directory in its place, missing or failing factory), each
// leaving nothing bound; Initialize twice; operations after ReleaseModules.
#include <sys/stat.h>

#include <filesystem>

#include "RawProcTestSupport.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using rawtest::Ref;

// A folder holding a copy of the fixture folder, to break one entry of.
class BrokenFolder {
 public:
  // The constructor copies every entry of the fixture folder into a new temporary folder, so a
  // test can remove or replace one library without touching the shared fixtures.
  BrokenFolder() {
    for (const auto& entry : fs::directory_iterator(rawtest::FixtureFolder())) {
      fs::copy_file(entry.path(), fs::path(temp_.Path()) / entry.path().filename());
    }
  }
  std::string Path() const { return temp_.Path(); }
  // Maps a module name to its library path in the copy, e.g. "Nostrid" gives
  // "<temp>/libNostrid.so".
  std::string File(const std::string& module) const { return temp_.File("lib" + module + ".so"); }

 private:
  // Each loop iteration builds its own BrokenFolder, so a break made for one case never carries
  // into the next.
  zq::test::ScopedTempDir temp_;
};

// Every operation that needs a module answers FALSE.
void ExpectNothingBound(CRawProcMgr& manager) {
  EXPECT_FALSE(manager.IsBound());
  EXPECT_EQ(manager.GetImageCount(), 0u);
  // The 16 x 8 synthetic raw block is well-formed input, so any FALSE below comes from the manager
  // having no module, not from bad data.
  const std::vector<uint8_t> block = WriteSyntheticRaw(rawtest::RawSpec(16, 8));
  EXPECT_FALSE(manager.AddRawImage(block.data(), block.size()));
  Ref<IQelImage> raw(rawtest::ImageOf(block));
  Ref<IQelImage> out;
  EXPECT_FALSE(manager.CombineImages(out.Out(), 1));
  EXPECT_FALSE(manager.ExecBleachCorrection(1));
  EXPECT_FALSE(manager.DevelopImage(out.Out(), raw.Get(), 0));
  EXPECT_FALSE(manager.DevelopRawData(out.Out(), block.data(), block.size(), 0));
  EXPECT_FALSE(manager.ExecHalationRejection(out.Out(), raw.Get(), 1, 1, 10, 200, 1));
  EXPECT_FALSE(manager.ExecNoiseReduction(out.Out(), raw.Get(), 1));
  // None of the refused calls may leave an image behind in the shared output reference.
  EXPECT_EQ(out.Get(), nullptr);
  manager.SetCancel(1);  // no sinks: nothing to do, no crash
}

using RawProcBindingTest = rawtest::RawProcTest;

TEST_F(RawProcBindingTest, BindsTheFixturesAndReleasesThem) {
  {
    CRawProcMgr manager(rawtest::FixtureFolder());
    EXPECT_FALSE(manager.IsBound());
    ASSERT_TRUE(manager.Initialize());
    EXPECT_TRUE(manager.IsBound());
    for (const char* module : rawtest::kFixtureModules) {
      // A count of 1 and a single "Factory" call mean Initialize created exactly one object per
      // module.
      EXPECT_EQ(rawfixture::ControlOf(module).liveObjects.load(), 1) << module;
      EXPECT_EQ(rawfixture::Calls(module), std::vector<std::string>{"Factory"}) << module;
    }
    // Again: everything is released first, then bound anew.
    ASSERT_TRUE(manager.Initialize());
    // The counts stay at 1 rather than 2, which shows the first objects were released before the
    // second bind.
    for (const char* module : rawtest::kFixtureModules) {
      EXPECT_EQ(rawfixture::ControlOf(module).liveObjects.load(), 1) << module;
    }
    manager.ReleaseModules();
    for (const char* module : rawtest::kFixtureModules) {
      // After ReleaseModules, no object of any module is alive.
      EXPECT_EQ(rawfixture::ControlOf(module).liveObjects.load(), 0) << module;
    }
    ExpectNothingBound(manager);
  }
}

TEST_F(RawProcBindingTest, TheTestFolderReachesTheDefaultManager) {
  // The override is what DefaultFolder reports, and the default-constructed manager below binds
  // from it.
  CModuleLoader::SetFolderForTests(rawtest::FixtureFolder());
  EXPECT_EQ(CModuleLoader::DefaultFolder(), rawtest::FixtureFolder());
  {
    CRawProcMgr manager;
    EXPECT_TRUE(manager.Initialize());
  }
  // Passing an empty string clears the override; the check only shows that DefaultFolder no longer
  // equals the fixture folder.
  CModuleLoader::SetFolderForTests("");
  EXPECT_NE(CModuleLoader::DefaultFolder(), rawtest::FixtureFolder());
}

TEST_F(RawProcBindingTest, EachBrokenModuleLeavesNothingBound) {
  enum Break { kMissing, kDirectory, kWrongLibrary, kFailingFactory };
  struct Case {
    const char* module;
    Break how;
  };
  // Nostrid never appears as kWrongLibrary because its library is the one copied in under another
  // module's name.
  const Case cases[] = {
      {"Wessorn", kMissing},        {"Tindrel", kMissing},        {"Nostrid", kMissing},
      {"Keddrin", kDirectory},      {"Pavvick", kDirectory},      {"Keddrin", kWrongLibrary},
      {"Wessorn", kWrongLibrary},   {"Tindrel", kFailingFactory}, {"Keddrin", kFailingFactory},
      {"Pavvick", kFailingFactory}, {"Nostrid", kFailingFactory},
  };
  for (const Case& c : cases) {
    // The trace prints the enum value as a number, e.g. "Keddrin 1" for kDirectory.
    SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.how));
    // Needed because a kFailingFactory case leaves failStep set to kFactory at the end of its
    // iteration.
    rawfixture::ResetControls();
    BrokenFolder folder;
    switch (c.how) {
      case kMissing:
        fs::remove(folder.File(c.module));
        break;
      case kDirectory:
        fs::remove(folder.File(c.module));
        fs::create_directory(folder.File(c.module));
        break;
      case kWrongLibrary:
        // A library without the module's factory under the module's name.
        fs::remove(folder.File(c.module));
        fs::copy_file(folder.File("Nostrid"), folder.File(c.module));
        break;
      case kFailingFactory:
        // The files stay intact; instead the fixture's own factory is made to fail.
        rawfixture::ControlOf(c.module).failStep = rawfixture::kFactory;
        break;
    }
    CRawProcMgr manager(folder.Path());
    EXPECT_FALSE(manager.Initialize());
    ExpectNothingBound(manager);
    for (const char* module : rawtest::kFixtureModules) {
      // Zero for all five modules shows that modules bound before the failing one were released
      // again.
      EXPECT_EQ(rawfixture::ControlOf(module).liveObjects.load(), 0) << module;
    }
    // A bound manager that fails to bind again is left with nothing.
    rawfixture::ControlOf(c.module).failStep = rawfixture::kNone;
    // This manager binds from the intact fixture folder, so only a factory failure can be switched
    // on afterwards to make the second Initialize fail.
    CRawProcMgr bound(rawtest::FixtureFolder());
    ASSERT_TRUE(bound.Initialize());
    if (c.how == kFailingFactory) {
      rawfixture::ControlOf(c.module).failStep = rawfixture::kFactory;
      EXPECT_FALSE(bound.Initialize());
      ExpectNothingBound(bound);
    }
  }
}

TEST_F(RawProcBindingTest, LoaderTakesRegularFilesOnly) {
  zq::test::ScopedTempDir temp;
  // The folder is empty, so there is no file at all.
  EXPECT_EQ(CModuleLoader::BindFactory(temp.Path(), "Tindrel", "CreateImgCombineServiceInstance"), nullptr);
  fs::create_directory(temp.File("libTindrel.so"));
  EXPECT_EQ(CModuleLoader::BindFactory(temp.Path(), "Tindrel", "CreateImgCombineServiceInstance"), nullptr);
  // A named pipe is neither missing nor a directory, but it is still not a regular file.
  ASSERT_EQ(::mkfifo(temp.File("libKeddrin.so").c_str(), 0600), 0);
  EXPECT_EQ(CModuleLoader::BindFactory(temp.Path(), "Keddrin", "CRawDevelopService_CreateServiceInstance"), nullptr);
  // This one is a regular file, but its content is not a shared library.
  zq::test::WriteTextFile(temp.File("libPavvick.so"), "not a library");
  EXPECT_EQ(CModuleLoader::BindFactory(temp.Path(), "Pavvick", "CreateHalationRejectionServiceInstance"), nullptr);
  // A null module name gives no entry point.
  EXPECT_EQ(CModuleLoader::BindFactory(temp.Path(), nullptr, "x"), nullptr);
  // The same file is loaded once: both bindings give the same entry point.
  void* first = CModuleLoader::BindFactory(rawtest::FixtureFolder(), "Tindrel", "CreateImgCombineServiceInstance");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CModuleLoader::BindFactory(rawtest::FixtureFolder(), "Tindrel", "CreateImgCombineServiceInstance"), first);
  // The library loads, but without that symbol the result is nullptr.
  EXPECT_EQ(CModuleLoader::BindFactory(rawtest::FixtureFolder(), "Tindrel", "NoSuchFactory"), nullptr);
}

}  // namespace
