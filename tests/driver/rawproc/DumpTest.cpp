// The debug dumps under [DEBUG] OutputRawFile: received blocks byte for byte, developed inputs
// and bleach-corrected shots as header, samples and trailer; nothing when off; names that never
// overwrite an earlier dump.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>

#include "RawProcTestSupport.h"
#include "testsupport/TempDir.h"
#include "board/VeltraneIni.h"
#include "platform/Ini.h"
#include "services/DumpFile.h"

namespace {

namespace fs = std::filesystem;
using rawtest::Ref;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// "CaptureSIA_(YYYYMMDD hhmmss)" + suffix.
bool IsStampedName(const std::string& name, const std::string& suffix) {
  const std::string prefix = "CaptureSIA_(";
  // The length must match exactly: 15 stamp characters plus ")". A name with an extra tag such as
  // _01 therefore fails here.
  if (name.size() != prefix.size() + 16 + suffix.size() || name.rfind(prefix, 0) != 0) return false;
  for (size_t i = 0; i < 15; ++i) {
    const char c = name[prefix.size() + i];
    // Position 8 of the stamp must be a space, and every other position a digit, which gives 8
    // digits, a space, then 6 digits.
    if (i == 8 ? c != ' ' : std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return name.compare(prefix.size() + 15, std::string::npos, ")" + suffix) == 0;
}

// Dump files in the current folder whose names end with suffix, sorted.
std::vector<fs::path> DumpsEndingWith(const std::string& suffix) {
  std::vector<fs::path> found;
  // Dumps are looked for in the current working folder, not the ini's folder.
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("CaptureSIA_(", 0) == 0 && name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      found.push_back(entry.path());
    }
  }
  // Sorting makes the result independent of the folder listing order.
  std::sort(found.begin(), found.end());
  return found;
}

class RawProcDumpTest : public rawtest::RawProcTest {
 protected:
  void SetUp() override {
    RawProcTest::SetUp();
    temp_ = std::make_unique<zq::test::ScopedTempDir>();
    // The ini path is redirected into the temporary folder before Initialize, so only SwitchDumps
    // controls the dump setting.
    zq::board::testing::SetVeltraneIniPath(temp_->File("Veltrane.ini"));
    ASSERT_TRUE(manager_->Initialize());
  }
  void TearDown() override {
    manager_.reset();
    // An empty path undoes the redirection so later tests do not read this ini.
    zq::board::testing::SetVeltraneIniPath("");
    temp_.reset();
    RawProcTest::TearDown();
  }
  void SwitchDumps(int on) {
    zq::test::WriteTextFile(temp_->File("Veltrane.ini"), "[DEBUG]\nOutputRawFile=" + std::to_string(on) + "\n");
    // The cache is cleared so the manager sees the newly written setting.
    zq::platform::ClearIniCache();
  }
  std::unique_ptr<zq::test::ScopedTempDir> temp_;
  std::unique_ptr<CRawProcMgr> manager_ = std::make_unique<CRawProcMgr>(rawtest::FixtureFolder());
};

TEST_F(RawProcDumpTest, ShotsAndDevelopedInputsAreDumped) {
  SwitchDumps(1);
  const std::vector<uint8_t> first = WriteSyntheticRaw(rawtest::RawSpec(8, 6, 1000));
  const std::vector<uint8_t> second = WriteSyntheticRaw(rawtest::RawSpec(8, 6, 1001));
  ASSERT_TRUE(manager_->AddRawImage(first.data(), first.size()));
  ASSERT_TRUE(manager_->AddRawImage(second.data(), second.size()));
  // Each received block gives one dump, numbered _01 and _02 in the order the blocks arrived.
  const auto shots = DumpsEndingWith(".raw");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(IsStampedName(shots[0].filename().string(), "_01.raw")) << shots[0];
  EXPECT_EQ(ReadBytes(DumpsEndingWith("_01.raw").at(0)), first);
  EXPECT_EQ(ReadBytes(DumpsEndingWith("_02.raw").at(0)), second);

  // The developed input: header, samples, trailer, which is the block it came from.
  Ref<IQelImage> raw(rawtest::ImageOf(first));
  Ref<IQelImage> developed;
  ASSERT_TRUE(manager_->DevelopImage(developed.Out(), raw.Get(), 0));
  std::vector<fs::path> untagged;
  for (const fs::path& path : DumpsEndingWith(".raw")) {
    // Only the developed input's dump has no number tag; IsStampedName with plain ".raw" rejects
    // the tagged shot dumps.
    if (IsStampedName(path.filename().string(), ".raw")) {
      untagged.push_back(path);
    }
  }
  ASSERT_EQ(untagged.size(), 1u);
  EXPECT_EQ(ReadBytes(untagged[0]), first);
}

TEST_F(RawProcDumpTest, BleachCorrectedShotsAreDumpedWithTheirTag) {
  SwitchDumps(1);
  for (int i = 0; i < 4; ++i) {
    const std::vector<uint8_t> block = WriteSyntheticRaw(rawtest::RawSpec(8, 6, 1000 + i));
    ASSERT_TRUE(manager_->AddRawImage(block.data(), block.size()));
  }
  // Bleach correction of the four received shots dumps each one tagged _Bleach_00 to _Bleach_03.
  // Each dump is the size of a fresh 8 x 6 block.
  ASSERT_TRUE(manager_->ExecBleachCorrection(2));
  for (int i = 0; i < 4; ++i) {
    const auto dumps = DumpsEndingWith("_Bleach_0" + std::to_string(i) + ".raw");
    ASSERT_EQ(dumps.size(), 1u) << i;
    EXPECT_EQ(fs::file_size(dumps[0]), WriteSyntheticRaw(rawtest::RawSpec(8, 6)).size());
  }
}

TEST_F(RawProcDumpTest, NothingIsWrittenWhenOff) {
  for (int setting : {-1, 0}) {
    // Setting -1 writes no ini at all, while 0 writes an explicit OutputRawFile=0. Neither
    // produces a dump.
    if (setting == 0) SwitchDumps(0);  // -1: no file at all
    const std::vector<uint8_t> block = WriteSyntheticRaw(rawtest::RawSpec(8, 6));
    ASSERT_TRUE(manager_->AddRawImage(block.data(), block.size()));
    Ref<IQelImage> raw(rawtest::ImageOf(block));
    Ref<IQelImage> developed;
    ASSERT_TRUE(manager_->DevelopImage(developed.Out(), raw.Get(), 0));
    EXPECT_TRUE(DumpsEndingWith(".raw").empty());
  }
}

// An existing name gets _2, then _3, inserted before the extension, or appended when there is
// none. A missing folder or an empty name gives null.
TEST(DumpFileTest, NamesThatExistGetANumber) {
  zq::test::ScopedTempDir temp;
  const char* expected[] = {"dump.raw", "dump_2.raw", "dump_3.raw"};
  for (const char* name : expected) {
    std::string used;
    std::FILE* file = CreateDumpFile("dump.raw", &used);
    ASSERT_NE(file, nullptr);
    std::fputs(name, file);
    std::fclose(file);
    EXPECT_EQ(used, name);
  }
  // Earlier dumps are kept as they were.
  EXPECT_EQ(zq::test::ReadTextFile(temp.File("dump.raw")), "dump.raw");
  std::string used;
  std::FILE* file = CreateDumpFile("plain", &used);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  file = CreateDumpFile("plain", &used);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(used, "plain_2");
  file = CreateDumpFile("sub.d/name", &used);  // no such folder
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(CreateDumpFile("", &used), nullptr);
}

}  // namespace
