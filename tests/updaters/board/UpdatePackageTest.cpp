// The update package: the generator, the seed, version order, reading and refusing files, the
// checksum, writing from component files and the component file check.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "UpdaterTestSupport.h"
#include "updaters/FileIo.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/UpdatePackage.h"

namespace {

using zq::updaters::MakeSRecordText;
using zq::updaters::test::Pattern;

// A package file made here, independently of Write, so tests can also make broken ones.
struct PackageSpec {
  // Number of component slots laid out in the file: 6 for the PCIF3 layout, 4 for the others. Only
  // the first count entries of versions and payloads are used.
  int count = 6;
  std::vector<std::string> versions = std::vector<std::string>(6);
  std::vector<std::vector<uint8_t>> payloads = std::vector<std::vector<uint8_t>>(6);
  std::vector<uint32_t> lengths;  // empty: the payload sizes
  // Added to the computed checksum before it is stored, so any nonzero value makes the stored sum
  // disagree with the payload bytes.
  double checksumDelta = 0.0;
  // Scrambles the file, then is stored unscrambled at offset 240 so it can be read back.
  uint32_t seed = 1;
  bool unterminatedVersion0 = false;
};

// Builds the file layout by hand. A 256-byte header holds count 32-byte version fields, then count
// 4-byte lengths, then an 8-byte double checksum. The payloads follow the header in slot order.
// For six slots the checksum starts at 216; for four slots it starts at 144.
std::vector<uint8_t> MakePackage(const PackageSpec& spec) {
  std::vector<uint8_t> payload;
  for (int i = 0; i < spec.count; ++i) payload.insert(payload.end(), spec.payloads[i].begin(), spec.payloads[i].end());
  // Header bytes not covered by a field stay 0xFF.
  std::vector<uint8_t> file(256, 0xFF);
  file.insert(file.end(), payload.begin(), payload.end());
  for (int i = 0; i < spec.count; ++i) {
    uint8_t* field = file.data() + 32 * i;
    std::memset(field, 0, 32);
    // The field is zeroed first, so a version shorter than 32 characters ends in a zero byte. An
    // empty version leaves the field all zero.
    std::memcpy(field, spec.versions[i].data(), spec.versions[i].size());
    // When lengths is given it replaces the real sizes, which lets a test store lengths that
    // disagree with the payloads.
    const uint32_t length = spec.lengths.empty() ? static_cast<uint32_t>(spec.payloads[i].size()) : spec.lengths[i];
    std::memcpy(file.data() + 32 * spec.count + 4 * i, &length, 4);
  }
  // Fills all 32 bytes of field 0, leaving that version with no terminating zero.
  if (spec.unterminatedVersion0) std::memset(file.data(), 'A', 32);
  const double checksum = CUpdatePackage::SumBytes(payload.data(), payload.size()) + spec.checksumDelta;
  std::memcpy(file.data() + 36 * spec.count, &checksum, 8);
  // Scrambles the whole file, payload included, not only the header.
  CUpdatePackage::Scramble(file.data(), spec.seed, file.size());
  // Written after scrambling, so the seed itself stays readable at offset 240.
  std::memcpy(file.data() + 240, &spec.seed, 4);
  return file;
}

// Fills slots 0, 2 and 4 and leaves slots 1, 3 and 5 empty, so loading has to handle zero-length
// entries in between.
PackageSpec ThreeComponents() {
  PackageSpec spec;
  spec.versions = {"0102", "", "0105", "", "0001", ""};
  spec.payloads = {Pattern(100, 1), {}, Pattern(300, 2), {}, Pattern(7, 3), {}};
  return spec;
}

// Checks all six slots whatever spec.count is. Slots at or past count must be empty with an empty
// version. Every entry carries kCamUpdateMagic, and an empty entry must have a null data pointer
// rather than a zero-length buffer.
void ExpectHolds(const CUpdatePackage& package, const PackageSpec& spec) {
  for (int i = 0; i < 6; ++i) {
    const tagCAM_EST_UPDATE_DATA record = package.GetComponentEntry(i);
    const std::vector<uint8_t> expected = i < spec.count ? spec.payloads[i] : std::vector<uint8_t>{};
    EXPECT_EQ(record.magic, kCamUpdateMagic);
    ASSERT_EQ(record.length, expected.size()) << i;
    if (expected.empty()) {
      EXPECT_EQ(record.data, nullptr) << i;
    } else {
      EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + record.length), expected) << i;
    }
    EXPECT_EQ(package.GetComponentVersion(i), i < spec.count ? spec.versions[i] : "") << i;
  }
}

TEST(UpdatePackage, GeneratorAndSeed) {
  uint8_t key[4] = {};
  // Scramble returns 1 on success. Starting from a zero key, the result shows the bytes it
  // produces for seed 1.
  ASSERT_EQ(CUpdatePackage::Scramble(key, 1, 4), 1);
  EXPECT_EQ(key[0], 0x29);
  EXPECT_EQ(key[1], 0x23);
  EXPECT_EQ(key[2], 0xBE);
  EXPECT_EQ(key[3], 0x84);
  CUpdatePackage::Scramble(key, 1, 4);
  // Scrambling again with the same seed restores the original bytes.
  EXPECT_EQ(key[0] | key[1] | key[2] | key[3], 0) << "scrambling twice restores the bytes";
  EXPECT_EQ(CUpdatePackage::Scramble(nullptr, 1, 4), 0);

  // Year, month and day are joined as decimal digits without padding. So 2024-3-5 gives 202435,
  // and both 2024-1-11 and 2024-11-1 give 2024111.
  EXPECT_EQ(CUpdatePackage::SeedFromDate({2024, 3, 5}), 202435u);
  EXPECT_EQ(CUpdatePackage::SeedFromDate({2024, 1, 11}), CUpdatePackage::SeedFromDate({2024, 11, 1}));
  EXPECT_EQ(CUpdatePackage::SeedFromDate({2024, 12, 31}), 20241231u);
}

TEST(UpdatePackage, CompareVersions) {
  struct Case {
    const char* a;
    const char* b;
    int answer;
  };
  // The answer is 1 when a is newer, 2 when b is newer and 0 otherwise. Fields are split at
  // underscores and compared as numbers, so 1_10 beats 1_9 and 0105 equals 105. Missing fields
  // equal zero. An empty or null version loses to any nonempty one.
  const std::vector<Case> cases = {
      {"0102", "0101", 1},
      {"0101", "0102", 2},
      {"", "0101", 2},
      {"0101", "", 1},
      {"", "", 0},
      {"1_2_3", "1_2_3", 0},
      {"1_2_4", "1_2_3", 1},
      {"1_10", "1_9", 1},
      {"1", "1_0_0", 0},
      {"0105", "105", 0},
      {"1234567890", "123456789", 0},  // fields stop at 9 characters
      {"x", "0", 0},
      {nullptr, "1", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CUpdatePackage::CompareVersions(c.a, c.b), c.answer) << (c.a ? c.a : "null") << " vs " << c.b;
  }
}

// With all six slots empty the file is exactly the 256-byte header.
TEST(UpdatePackage, EmptyPackageLoadsAndVerifies) {
  PackageSpec spec;
  spec.versions = std::vector<std::string>(6);
  CUpdatePackage package;
  package.SetBoardName("PCIF3");
  // Verify fails until a load has succeeded.
  EXPECT_EQ(package.Verify(), 0) << "nothing loaded yet";
  ASSERT_EQ(package.LoadFileImage(MakePackage(spec)), 1);
  EXPECT_EQ(package.Verify(), 1);
  ExpectHolds(package, spec);
}

TEST(UpdatePackage, SixAndFourComponentLayouts) {
  PackageSpec six = ThreeComponents();
  CUpdatePackage package;
  package.SetBoardName("PCIF3 board");
  // The board name decides the slot count, and a name containing more than "PCIF3" still counts as
  // six slots.
  ASSERT_EQ(package.ComponentCount(), 6);
  ASSERT_EQ(package.LoadFileImage(MakePackage(six)), 1);
  EXPECT_EQ(package.Verify(), 1);
  ExpectHolds(package, six);

  // The same object read as a four-component board: entries 4 and 5 are gone.
  PackageSpec four = ThreeComponents();
  four.count = 4;
  four.payloads[1] = Pattern(33, 9);
  four.versions[1] = "2_0";
  package.SetBoardName("ZQ12");
  ASSERT_EQ(package.LoadFileImage(MakePackage(four)), 1);
  EXPECT_EQ(package.Verify(), 1);
  ExpectHolds(package, four);
  EXPECT_EQ(package.GetComponentEntry(kCAM_EST_UPDATE_EDIP1 /* entry 4 */).length, 0u);
  // Indices outside 0 to 5 give a zeroed record, with magic 0 and length 0.
  EXPECT_EQ(package.GetComponentEntry(6).magic, 0u);
  EXPECT_EQ(package.GetComponentEntry(-1).length, 0u);
  EXPECT_EQ(package.GetComponentVersion(6), "");
}

// Each refused image must return 0 and leave the earlier load untouched, down to the same data
// pointer. The old buffers are therefore only replaced after the new image passes every check.
TEST(UpdatePackage, RefusedFilesLeaveTheObjectAsItWas) {
  const PackageSpec good = ThreeComponents();
  CUpdatePackage package;
  package.SetBoardName("PCIF3");
  ASSERT_EQ(package.LoadFileImage(MakePackage(good)), 1);
  const uint8_t* dataBefore = package.GetComponentEntry(0).data;

  std::vector<std::pair<const char*, std::vector<uint8_t>>> broken;
  // The file size must equal exactly 256 plus the sum of the lengths.
  std::vector<uint8_t> longer = MakePackage(good);
  longer.push_back(0);
  broken.emplace_back("one byte more", longer);
  std::vector<uint8_t> shorter = MakePackage(good);
  shorter.pop_back();
  broken.emplace_back("one byte less", shorter);
  // Shorter than the 256-byte header.
  broken.emplace_back("255 bytes", std::vector<uint8_t>(255, 0));
  broken.emplace_back("nothing", std::vector<uint8_t>());
  PackageSpec unterminated = good;
  unterminated.unterminatedVersion0 = true;
  broken.emplace_back("version field without a zero byte", MakePackage(unterminated));
  PackageSpec wrapping = good;
  // The lengths add up to the file in 32 bits only: the first alone reaches past the file.
  wrapping.lengths = {0xFFFFFFFFu, 0, 300 + 7 + 100 + 1, 0, 0, 0};
  broken.emplace_back("lengths wrapping around", MakePackage(wrapping));
  PackageSpec wrapping2 = good;
  // Only the second length wraps: 0xFFFFFF00 + 256 is 2^32. The total is therefore 100 + 300 + 7 =
  // 407 in 32 bits, which matches the payload.
  wrapping2.lengths = {100, 0xFFFFFF00u, 300 + 7 + 0x100, 0, 0, 0};
  broken.emplace_back("a later length wrapping around", MakePackage(wrapping2));

  // After every refusal the good package from the first load is still held and still verifies.
  for (auto& [what, bytes] : broken) {
    EXPECT_EQ(package.LoadFileImage(bytes), 0) << what;
    ExpectHolds(package, good);
    EXPECT_EQ(package.GetComponentEntry(0).data, dataBefore) << what;
    EXPECT_EQ(package.Verify(), 1) << what;
  }
}

TEST(UpdatePackage, AnyChecksumDifferenceFailsVerify) {
  // Even a difference of 0.001 must fail, so the stored double has to match the byte sum exactly.
  for (double delta : {1.0, -1.0, 0.5, 0.001, 1e6}) {
    PackageSpec spec = ThreeComponents();
    spec.checksumDelta = delta;
    CUpdatePackage package;
    package.SetBoardName("PCIF3");
    ASSERT_EQ(package.LoadFileImage(MakePackage(spec)), 1);
    EXPECT_EQ(package.Verify(), 0) << delta;
  }
}

TEST(UpdatePackage, LoadFindsTheFileByPatternAndExistsNeedsAPcif3Board) {
  zq::test::ScopedTempDir folder;
  const PackageSpec spec = ThreeComponents();
  // The file is stored under a lowercase name and then looked up below with a different letter
  // case.
  zq::updaters::ReplaceFile(folder.File("zq13update-1.ZQ"), std::span<const uint8_t>(MakePackage(spec)));
  CUpdatePackage package;
  package.SetFileName("ZQ13Update-1.zq");
  package.SetBoardName("ZQ12");
  // Exists answers 0 for a four-slot board even though a matching file is present.
  EXPECT_EQ(package.Exists(), 0) << "a four-component board never has a package";
  package.SetBoardName("PCIF3");
  EXPECT_EQ(package.Exists(), 1);
  ASSERT_EQ(package.Load(), 1);
  EXPECT_EQ(package.Verify(), 1);
  ExpectHolds(package, spec);
  package.SetFileName("ZQ13Update-2.zq");
  EXPECT_EQ(package.Exists(), 0);
  // A failed Load keeps the previously loaded content.
  EXPECT_EQ(package.Load(), 0);
  ExpectHolds(package, spec);
}

// Component files of each board kind for Write and CheckComponentFiles.
struct ComponentFile {
  const char* name;
  // Slot index the file feeds in the package.
  int entry;
  std::string version;
};

// Firmware slots are written as S-record text with CRLF line ends, loaded at address 0x1000. Other
// slots get the raw bytes.
void WriteComponent(const ComponentFile& file, const std::vector<uint8_t>& data) {
  if (file.entry == CUpdatePackage::kFirmAppl || file.entry == CUpdatePackage::kFirmBoot) {
    zq::test::WriteTextFile(file.name, zq::updaters::WithCrLf(MakeSRecordText(data, 0x1000, file.name)));
  } else {
    zq::updaters::ReplaceFile(file.name, std::span<const uint8_t>(data));
  }
}

TEST(UpdatePackage, WriteThenLoadRoundTripsForEveryBoardKind) {
  struct Kind {
    const char* board;
    const char* output;
    std::vector<ComponentFile> files;
  };
  const std::vector<Kind> kinds = {
      {"ZQ11",
       "ZQ11Update.zq",
       {{"ZQ11FPGA1v0102.rbf", 0, "0102"},
        {"ZQ11FPGA2v0_9.rbf", 1, "0_9"},
        {"ZQ11Firmv0200.s", 2, "0200"},
        {"ZQ11Bootv0001.s", 3, "0001"}}},
      {"ZQ12", "ZQ12Update.zq", {{"ZQ12FPGA1v0103.rbf", 0, "0103"}, {"ZQ12Firmv0300.mot", 2, "0300"}}},
      {"PCIF3",
       "ZQ13Update.zq",
       {{"PDIP-PDIP3-1_0102.RBF", 0, "0102"},
        {"PDIP-PDIP3-2_0104.rbf", 1, "0104"},
        {"PCICPU-PN_0105.mot", 2, "0105"},
        {"EDIP-PWD-2_0007.rbf", 5, "0007"}}},
  };
  for (const Kind& kind : kinds) {
    zq::test::ScopedTempDir folder;
    PackageSpec expected;
    // Only PCIF3 produces the six-slot layout.
    expected.count = std::string(kind.board) == "PCIF3" ? 6 : 4;
    for (const ComponentFile& file : kind.files) {
      // Gives each slot its own length and fill, e.g. slot 2 gets 262 bytes, so a payload landing
      // in the wrong slot shows up.
      const std::vector<uint8_t> data = Pattern(200 + 31 * file.entry, file.entry + 40);
      WriteComponent(file, data);
      expected.payloads[file.entry] = data;
      expected.versions[file.entry] = file.version;
    }
    CUpdatePackage writer;
    writer.SetBoardName(kind.board);
    // A fixed date makes the seed predictable: 2024-3-5 gives 202435, checked at offset 240 below.
    writer.SetDateSource([] { return PackageDate{2024, 3, 5}; });
    ASSERT_EQ(writer.Write(), 1) << kind.board;

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(zq::updaters::ReadWholeFile(kind.output, bytes)) << kind.board;
    uint32_t seed = 0;
    std::memcpy(&seed, bytes.data() + 240, 4);
    EXPECT_EQ(seed, 202435u);

    CUpdatePackage reader;
    reader.SetBoardName(kind.board);
    reader.SetFileName(kind.output);
    ASSERT_EQ(reader.Load(), 1) << kind.board;
    EXPECT_EQ(reader.Verify(), 1) << kind.board;
    ExpectHolds(reader, expected);
  }
}

TEST(UpdatePackage, WriteTakesOnlyNewerFilesAndKeepsWhatTheObjectHolds) {
  zq::test::ScopedTempDir folder;
  const std::vector<uint8_t> firmware = Pattern(500, 1);
  WriteComponent({"PCICPU-PN_0105.mot", 2, "0105"}, firmware);
  const std::vector<uint8_t> oldFpga = Pattern(64, 2);
  WriteComponent({"PDIP-PDIP3-1_0102.RBF", 0, "0102"}, oldFpga);

  CUpdatePackage package;
  package.SetBoardName("PCIF3");
  package.SetDateSource([] { return PackageDate{2024, 1, 11}; });
  ASSERT_EQ(package.Write(), 1);
  // Moves the first output aside so the second Write produces a separate file that is read by a
  // fresh object.
  std::filesystem::rename("ZQ13Update.zq", "ZQ13Update-1.zq");
  package.SetFileName("ZQ13Update-1.zq");
  ASSERT_EQ(package.Load(), 1);

  // A newer FPGA1 replaces the held one; the firmware file is not newer, the held copy stays even
  // when its file is gone.
  std::filesystem::remove("PDIP-PDIP3-1_0102.RBF");
  std::filesystem::remove("PCICPU-PN_0105.mot");
  const std::vector<uint8_t> newFpga = Pattern(80, 3);
  WriteComponent({"PDIP-PDIP3-1_0103.RBF", 0, "0103"}, newFpga);
  // Version 0104 is older than the held 0105, so this file is ignored.
  WriteComponent({"PCICPU-PN_0104.mot", 2, "0104"}, Pattern(10, 4));
  ASSERT_EQ(package.Write(), 1);
  CUpdatePackage second;
  second.SetBoardName("PCIF3");
  second.SetFileName("ZQ13Update.zq");
  ASSERT_EQ(second.Load(), 1);
  EXPECT_EQ(second.Verify(), 1);
  PackageSpec expected;
  expected.payloads[0] = newFpga;
  expected.versions[0] = "0103";
  expected.payloads[2] = firmware;
  expected.versions[2] = "0105";
  ExpectHolds(second, expected);
  // Write leaves the object it ran on as it was.
  EXPECT_EQ(package.GetComponentVersion(0), "0102");
}

TEST(UpdatePackage, WriteRefusesAnUnknownBoardAndABrokenFirmwareFile) {
  zq::test::ScopedTempDir folder;
  CUpdatePackage package;
  package.SetBoardName("ZQ40");
  // An unknown board name makes Write fail.
  EXPECT_EQ(package.Write(), 0);
  package.SetBoardName("ZQ12");
  zq::test::WriteTextFile("ZQ12Firmv0300.mot", "not an S-record\n");
  // A firmware file that does not parse fails the whole Write, and no output file is created.
  EXPECT_EQ(package.Write(), 0);
  EXPECT_FALSE(std::filesystem::exists("ZQ12Update.zq"));
  // A name with nothing between prefix and extension has no version, so it is never newer.
  std::filesystem::remove("ZQ12Firmv0300.mot");
  // Empty version after the prefix, so slot 0 stays empty.
  zq::updaters::ReplaceFile("ZQ12FPGA1v.rbf", std::string_view("raw"));
  ASSERT_EQ(package.Write(), 1);
  package.SetFileName("ZQ12Update.zq");
  ASSERT_EQ(package.Load(), 1);
  EXPECT_EQ(package.GetComponentEntry(0).length, 0u);
}

TEST(UpdatePackage, CheckComponentFiles) {
  zq::test::ScopedTempDir folder;
  CUpdatePackage package;
  package.SetBoardName("PCIF3");
  // With no component files present the check passes.
  EXPECT_EQ(package.CheckComponentFiles(), 1) << "no files: nothing fails";
  WriteComponent({"PCICPU-PN_0105.mot", 2, ""}, Pattern(40, 1));
  WriteComponent({"PDIP-PDIP3-1_0102.rbf", 0, ""}, Pattern(40, 2));
  EXPECT_EQ(package.CheckComponentFiles(), 1);
  // A raw file that parses as an S-record fails.
  zq::test::WriteTextFile("EDIP-PWD-1_0001.rbf", MakeSRecordText(Pattern(8, 3), 0));
  EXPECT_EQ(package.CheckComponentFiles(), 0);
  std::filesystem::remove("EDIP-PWD-1_0001.rbf");
  // A firmware file that does not parse fails.
  zq::test::WriteTextFile("PCICPU-PN_0105.mot", "S1\n");
  EXPECT_EQ(package.CheckComponentFiles(), 0);
}

}  // namespace
