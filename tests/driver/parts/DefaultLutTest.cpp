// The default-LUT files and the internal curves: which file each model opens, the folders, the
// reader's refusals (which give the internal curves for every entry), short and long files, CR LF
// files, and the internal curves through their anchor points.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include "PartsRig.h"
#include "parts/DefaultLut.h"
#include "parts/ImageProcessor.h"
#include "testsupport/TempDir.h"

namespace zq::parts::test {
namespace {

// Lines "i v v v v" for i in [0, count), value f(i), line end eol.
template <typename F>
std::string LutText(int count, F f, const char* eol = "\n") {
  // Each line holds five numbers: the index, then the same value four times. A tab between the
  // second and third number checks that the reader accepts mixed whitespace.
  std::string text;
  for (int i = 0; i < count; ++i) {
    const int v = f(i);
    text += std::to_string(i) + " " + std::to_string(v) + "\t" + std::to_string(v) + " " + std::to_string(v) + " " +
            std::to_string(v) + eol;
  }
  return text;
}

// A temporary folder standing for the driver library's folder.
struct DriverFolder {
  // The constructor points the driver folder at a fresh temporary directory. The destructor calls
  // the setter again before the directory member is destroyed, since members are destroyed after
  // the destructor body.
  zq::test::ScopedTempDir dir;
  DriverFolder() { SetDriverFolderForTest(dir.Path()); }
  ~DriverFolder() { SetDriverFolderForTest(""); }
};

// ZQ12 has its own name only for contrast 2 and uses the 11 names otherwise. For ZQ40, contrast 7
// gives the plain name, as contrast 1 does elsewhere.
TEST(DefaultLut, FileNamesByModelAndContrast) {
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ12, 2), "DefaultLutHigh12.dat");
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ12, 0), "DefaultLutLow11.dat");
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ12, 3), "DefaultLutLinear11.dat");
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ12, 1), "DefaultLut11.dat");
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ40, 3), "DefaultLutLinear40BW.dat");
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ40, 7), "DefaultLut40BW.dat");
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ10, 0), "DefaultLutLow10.dat");
  EXPECT_STREQ(DefaultLutFileName(LutModel::kZQ11, 2), "DefaultLutHigh11.dat");
}

// Each curve is sampled at six points spread along its entry count. The three colour channels must
// be equal and the Bayer channel must match where given. Every curve must start at 0 and never
// fall.
TEST(DefaultLut, InternalCurvesPassThroughTheirAnchorsAndRise) {
  const struct {
    LutModel model;
    int contrast;
    int colour[6];
    int bayer[6];  // -1: not checked
  } cases[] = {
      {LutModel::kZQ40, 1, {202, 838, 2573, 3444, 3851, 4095}, {191, 761, 1961, 2947, 3367, 3586}},
      {LutModel::kZQ40, 0, {488, 1289, 2565, 3336, 3789, 4095}, {191, 761, 1961, 2947, 3367, 3586}},
      {LutModel::kZQ40, 2, {184, 732, 2430, 3627, 4059, 4095}, {-1}},
      {LutModel::kZQ10, 1, {101, 419, 1291, 1740, 1931, 2047}, {91, 388, 983, 1479, 1694, 1800}},
      {LutModel::kZQ10, 0, {250, 656, 1300, 1688, 1914, 2047}, {-1}},
      {LutModel::kZQ10, 2, {92, 366, 1215, 1813, 2029, 2047}, {-1}},
      {LutModel::kZQ11, 1, {202, 838, 2583, 3481, 3862, 4095}, {183, 776, 1966, 2958, 3389, 3600}},
      {LutModel::kZQ11, 0, {501, 1313, 2601, 3376, 3829, 4095}, {-1}},
      {LutModel::kZQ11, 2, {184, 732, 2430, 3627, 4059, 4095}, {-1}},
      {LutModel::kZQ12, 2, {96, 384, 1514, 2825, 3733, 4095}, {183, 776, 1966, 2958, 3389, 3600}},
  };
  for (const auto& c : cases) {
    const int n = DefaultLutSize(c.model).entries;
    // For example, with 4096 entries the points are 64, 256, 1024, 2048, 3072 and 4095. A
    // 2048-entry model gives 32, 128, 512, 1024, 1536 and 2047.
    const int xs[6] = {n / 64, n / 16, n / 4, n / 2, 3 * n / 4, n - 1};
    for (int k = 0; k < 6; ++k) {
      const LutEntry e = InternalLutEntry(c.model, c.contrast, xs[k]);
      EXPECT_EQ(e.red, c.colour[k]) << static_cast<int>(c.model) << "/" << c.contrast << " x " << xs[k];
      EXPECT_EQ(e.green, e.red);
      EXPECT_EQ(e.blue, e.red);
      // A -1 first element marks a row whose Bayer curve is not checked. The remaining elements
      // are zero-filled by the aggregate.
      if (c.bayer[0] >= 0) {
        EXPECT_EQ(e.bayer, c.bayer[k]);
      }
    }
    LutEntry previous = InternalLutEntry(c.model, c.contrast, 0);
    EXPECT_EQ(previous.red, 0);
    EXPECT_EQ(previous.bayer, 0);
    // The rise check walks every entry. ASSERT stops at the first drop rather than reporting every
    // entry after it.
    for (int x = 1; x < n; ++x) {
      const LutEntry e = InternalLutEntry(c.model, c.contrast, x);
      ASSERT_GE(e.red, previous.red) << x;
      ASSERT_GE(e.bayer, previous.bayer) << x;
      previous = e;
    }
  }
  // Linear curves.
  EXPECT_EQ(InternalLutEntry(LutModel::kZQ40, 3, 1234).bayer, 1234);
  // The contrast 3 curves are linear but not all the identity. ZQ11 colour reaches 4095 by entry
  // 3967 while its Bayer channel gives 4095 at 4095, and ZQ12 green gives 103 at 100.
  EXPECT_EQ(InternalLutEntry(LutModel::kZQ11, 3, 3967).red, 4095);
  EXPECT_EQ(InternalLutEntry(LutModel::kZQ11, 3, 4095).bayer, 4095);
  EXPECT_EQ(InternalLutEntry(LutModel::kZQ12, 3, 100).green, 103);
}

TEST(DefaultLut, InvalidFilesGiveTheInternalCurvesForEveryEntry) {
  // The file values 4095 - i differ from the internal curves, so any entry kept from a rejected
  // file would show up in the checks below.
  const auto fromFile = [](int i) { return 4095 - i; };
  const std::string good = LutText(4096, fromFile);
  const struct {
    const char* what;
    std::string text;
    int expectedResult;
  } cases[] = {
      {"line 100 carries index 101", LutText(100, fromFile) + "101 1 1 1 1\n" + LutText(4096, fromFile).substr(0),
       kCAM_INVALID_DEFAULT_LUT},
      {"a value of 4096", "0 0 0 0 0\n1 4096 1 1 1\n", kCAM_INVALID_DEFAULT_LUT},
      {"a negative value", "0 0 0 0 -1\n", kCAM_INVALID_DEFAULT_LUT},
      {"four numbers", "0 1 2 3\n", kCAM_CANNOT_READ_DEFAULT_LUT},
      {"not numbers", "zero one two three four\n", kCAM_CANNOT_READ_DEFAULT_LUT},
      {"a number beyond 64 bits", "0 99999999999999999999999 1 1 1\n", kCAM_INVALID_DEFAULT_LUT},
  };
  // A new folder, rig and processor for each case keep one case's file and error from reaching the
  // next.
  for (const auto& c : cases) {
    DriverFolder folder;
    zq::test::WriteTextFile(folder.dir.File("DefaultLut11.dat"), c.text);
    PartsRig<CCoordinatesConverterZQ10> rig;
    CImageProcesserZQ11 ip(&rig.context);
    // Contrast 1 of the ZQ11 processor reads DefaultLut11.dat, the file just written. The read
    // fails with 0 and leaves the case's error pair.
    EXPECT_EQ(ip.ReadDefaultLUTFile(1), 0) << c.what;
    EXPECT_EQ(Pair(ip), Error(c.expectedResult)) << c.what;
    for (int x : {0, 1, 5, 99, 2000, 4095}) {
      const LutEntry e = InternalLutEntry(LutModel::kZQ11, 1, x);
      // The first argument picks the channel: 0 is compared with the red curve and 3 with the
      // Bayer curve.
      EXPECT_EQ(ip.DefaultEntry(0, x), e.red) << c.what << " x " << x;
      EXPECT_EQ(ip.DefaultEntry(3, x), e.bayer) << c.what << " x " << x;
    }
  }
}

TEST(DefaultLut, ShortLongAndCrLfFiles) {
  DriverFolder folder;
  PartsRig<CCoordinatesConverterZQ10> rig;
  // Ten valid lines change entries 0 to 9 only.
  zq::test::WriteTextFile(folder.dir.File("DefaultLut11.dat"), LutText(10, [](int i) { return 1000 + i; }));
  // Ten lines give entries 0 to 9 the values 1000 to 1009, and the read still succeeds. Entry 10
  // shows none of the file's pattern, which would give 1010.
  CImageProcesserZQ11 ip(&rig.context);
  EXPECT_EQ(ip.ReadDefaultLUTFile(1), 1);
  EXPECT_EQ(ip.DefaultEntry(1, 9), 1009);
  EXPECT_EQ(ip.DefaultEntry(1, 10), 10);

  // Lines after the 4096th are not read; CR LF reads like LF.
  zq::test::WriteTextFile(folder.dir.File("DefaultLutHigh11.dat"), LutText(
                                                                       4096, [](int i) { return i / 2; }, "\r\n") +
                                                                       "garbage line\n");
  // Contrast 2 reads the high file. It has 4096 CR LF lines of i / 2 followed by junk, and is
  // accepted. Entry 4095 gives 2047, and the Bayer entry 301 gives 150.
  EXPECT_EQ(ip.ReadDefaultLUTFile(2), 1);
  EXPECT_EQ(ip.DefaultEntry(2, 4095), 2047);
  EXPECT_EQ(ip.DefaultEntry(3, 301), 150);
}

TEST(DefaultLut, AFolderInPlaceOfTheFileIsUnreadable) {
  DriverFolder folder;
  // A directory created under the file's name makes the read fail with cannot-read, and the
  // internal curve fills the table.
  ASSERT_EQ(mkdir(folder.dir.File("DefaultLut11.dat").c_str(), 0700), 0);
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.context);
  EXPECT_EQ(ip.ReadDefaultLUTFile(1), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_CANNOT_READ_DEFAULT_LUT));
  EXPECT_EQ(ip.DefaultEntry(0, 64), InternalLutEntry(LutModel::kZQ11, 1, 64).red);
}

// Remembered folders are cleared before and after, so this test neither sees nor leaves a folder
// for the others. No driver folder is set here.
TEST(DefaultLut, CurrentFolderModelsKeepTheFirstFolder) {
  ResetRememberedLutFoldersForTest();
  zq::test::ScopedTempDir first;
  zq::test::WriteTextFile(first.File("DefaultLut10.dat"), LutText(2048, [](int i) { return 2047 - i; }));
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ10 ip(&rig.context);
  EXPECT_EQ(ip.ReadDefaultLUTFile(1), 1);
  EXPECT_EQ(ip.DefaultEntry(0, 0), 2047);
  {
    // The second directory holds no file. The read still returns 2046 at entry 1 (2047 - 1), which
    // is the first directory's content.
    zq::test::ScopedTempDir second;
    EXPECT_EQ(ip.ReadDefaultLUTFile(1), 1);
    EXPECT_EQ(ip.DefaultEntry(0, 1), 2046);
  }
  ResetRememberedLutFoldersForTest();
}

TEST(DefaultLut, MissingFileStillAllowsTheContrastChange) {
  DriverFolder folder;
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ12 ip(&rig.context);
  // With no file in the folder, the contrast change still returns 1, sends the contrast word 2 to
  // the board and fills the table from the internal curve.
  EXPECT_EQ(ip.SetContrastMode(1, static_cast<tagCAM_IP_CONTRAST_MODE>(2)), 1);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_CONTRAST), std::vector<uint16_t>{2});
  EXPECT_EQ(ip.DefaultEntry(0, 1024), InternalLutEntry(LutModel::kZQ12, 2, 1024).red);
  CImageProcesserZQ10 zq10(&rig.context);
  // ZQ10 refuses contrast 3 as an invalid parameter.
  EXPECT_EQ(zq10.SetContrastMode(1, static_cast<tagCAM_IP_CONTRAST_MODE>(3)), 0);
  EXPECT_EQ(Pair(zq10), Error(kCAM_API_INVALID_PARAM));
}

}  // namespace
}  // namespace zq::parts::test
