// The frame reader: header and footer checks with their result bits, the decoded record, the area
// averages, the frame-information records and SkipFrameHeader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "FrameBuilder.h"
#include "driver/FrameFormat.h"

namespace zq::driver::frametest {
namespace {

using namespace zq::driver::frame;

// The -1 defaults show when the parser left result or bits unset; info starts zeroed.
struct Read {
  int result = -1;
  int bits = -1;
  CAM_IMAGE_INFO info{};
};

// The whole vector is passed as the buffer, so its size is the limit the reader may read to.
Read Parse(const std::vector<uint8_t>& frame) {
  Read r;
  r.result = CImageInfo::ParseFrameHeaderFooter(frame.data(), frame.size(), &r.info, &r.bits);
  return r;
}

// Reads a T at a byte offset of the record with memcpy, so the tests check the record's layout
// whatever its field names, without a misaligned or type-punned access.
template <typename T>
T At(const CAM_IMAGE_INFO& info, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&info) + offset, sizeof(T));
  return v;
}

// Filler 0xCC in all unnamed bytes makes a read from a wrong offset come back as 0xCC instead of a
// plausible zero.
TEST(FrameReader, ValidLiveFrameFillsTheRecordAtItsOffsets) {
  const FrameFields s = RichLiveFields();
  const Read r = Parse(BuildFrame(s, 0xCC));
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.bits, 0);
  const CAM_IMAGE_INFO& i = r.info;
  EXPECT_EQ(At<uint32_t>(i, 0), 0x48454144u);
  EXPECT_EQ(At<uint16_t>(i, 4), 4096);
  EXPECT_EQ(At<uint16_t>(i, 6), 49);
  EXPECT_EQ(At<uint16_t>(i, 8), 340);
  EXPECT_EQ(At<uint16_t>(i, 10), 256);
  EXPECT_EQ(At<uint8_t>(i, 12), 1);  // LV
  EXPECT_EQ(At<uint8_t>(i, 13), 0);  // ST
  EXPECT_EQ(At<uint8_t>(i, 14), 2);  // BINMD
  EXPECT_EQ(At<uint8_t>(i, 15), 1);  // COL
  EXPECT_EQ(At<uint8_t>(i, 16), 1);  // BIT
  EXPECT_EQ(At<uint8_t>(i, 17), 3);  // DIR
  EXPECT_EQ(At<uint8_t>(i, 18), 1);  // DEF
  EXPECT_EQ(At<uint8_t>(i, 19), 1);  // CS
  EXPECT_EQ(At<uint16_t>(i, 20), 0x1234);
  EXPECT_EQ(At<uint16_t>(i, 22), 0x5678);
  EXPECT_EQ(At<uint32_t>(i, 24), 0x464F4F54u);
  EXPECT_EQ(At<uint16_t>(i, 28), 4096);
  // The record holds blue before red, while the footer holds red at byte 8 and blue at byte 10.
  EXPECT_EQ(At<uint16_t>(i, 30), 150);  // blue factor
  EXPECT_EQ(At<uint16_t>(i, 32), 140);  // red factor
  // Offsets 36 and 40 hold the focus scale and the exposure scale.
  EXPECT_EQ(At<uint32_t>(i, 36), 200u);
  EXPECT_EQ(At<uint32_t>(i, 40), 4096u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(At<uint32_t>(i, 44 + 4 * k), s.aeSum[k]);
    EXPECT_EQ(At<uint32_t>(i, 68 + 4 * k), s.wbSum[k]);
    EXPECT_EQ(At<uint32_t>(i, 104 + 4 * k), s.extraSum[k]);
  }
  // Areas: the footer stores top, left, height, width; the record left, top, width, height.
  EXPECT_EQ(At<uint16_t>(i, 60), 20);
  EXPECT_EQ(At<uint16_t>(i, 62), 10);
  EXPECT_EQ(At<uint16_t>(i, 64), 40);
  EXPECT_EQ(At<uint16_t>(i, 66), 30);
  EXPECT_EQ(At<uint16_t>(i, 84), 21);
  EXPECT_EQ(At<uint16_t>(i, 86), 11);
  EXPECT_EQ(At<uint16_t>(i, 88), 41);
  EXPECT_EQ(At<uint16_t>(i, 90), 31);
  EXPECT_EQ(At<uint32_t>(i, 92), 0x0F0F0F0Fu);
  EXPECT_EQ(At<uint16_t>(i, 96), 22);
  EXPECT_EQ(At<uint16_t>(i, 98), 12);
  EXPECT_EQ(At<uint16_t>(i, 100), 42);
  EXPECT_EQ(At<uint16_t>(i, 102), 32);
  EXPECT_EQ(At<uint16_t>(i, 120), 23);
  EXPECT_EQ(At<uint16_t>(i, 122), 13);
  EXPECT_EQ(At<uint16_t>(i, 124), 43);
  EXPECT_EQ(At<uint16_t>(i, 126), 33);
  EXPECT_EQ(At<uint32_t>(i, 128), 77777u);
  EXPECT_EQ(At<uint8_t>(i, 132), 9);  // TRSCNT first number: footer byte 106
  EXPECT_EQ(At<uint8_t>(i, 133), 3);  // second number: footer byte 104
  EXPECT_EQ(At<uint8_t>(i, 134), 1);  // MC
}

// Each field keeps only its low bits: the focus scale 21 bits (0x1FFFFF), the exposure scale 22,
// the frame count 19, an area coordinate 11 (0x7FF), MC bit 0.
TEST(FrameReader, FieldsAreMaskedToTheirBits) {
  FrameFields s = RichLiveFields();
  s.focusScale = 0xFFFFFFFFu;
  s.exposureScale = 0xFFFFFFFFu;
  s.frameCount = 0xFFFFFFFFu;
  s.aeLeft = 0xFFFF;
  s.mc = 0xFE;  // bit 0 clear
  std::vector<uint8_t> frame = BuildFrame(s);
  frame[9] = 0xFE;   // BINMD: bits 0-1 -> 2
  frame[10] = 0xF9;  // COL: bits 0-2 -> 1
  frame[12] = 0xFF;  // BIT: bit 0 -> 1
  frame[13] = 0xFE;  // CS: bit 0 -> 0
  frame[11] = 0xFB;  // DIR bits 0-1 -> 3, DEF bit 2 -> 0
  // After masking, every header byte gives a valid value, so the frame still passes.
  const Read r = Parse(frame);
  ASSERT_EQ(r.result, 1) << r.bits;
  EXPECT_EQ(r.info.binningMode, 2);
  EXPECT_EQ(r.info.colorMode, 1);
  EXPECT_EQ(r.info.sampleSize, 1);
  EXPECT_EQ(r.info.cs, 0);
  EXPECT_EQ(r.info.orientation, 3);
  EXPECT_EQ(r.info.defect, 0);
  EXPECT_EQ(r.info.focusScale, 0x1FFFFFu);
  EXPECT_EQ(r.info.exposureScale, 0x3FFFFFu);
  EXPECT_EQ(r.info.frameCount, 0x7FFFFu);
  EXPECT_EQ(r.info.aeX, 0x7FF);
  EXPECT_EQ(r.info.mc, 0);
}

// The builder writes the 32-bit magic little-endian, giving the bytes D, A, E, H; copying the
// literal "HEAD" puts the same bytes in the other order and fails with kFrameHeadMagic alone.
TEST(FrameReader, MagicIsCheckedAsStoredInMemory) {
  FrameFields s;
  std::vector<uint8_t> frame = BuildFrame(s);
  ASSERT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 4), std::vector<uint8_t>({'D', 'A', 'E', 'H'}));
  EXPECT_EQ(Parse(frame).result, 1);
  std::memcpy(frame.data(), "HEAD", 4);
  const Read r = Parse(frame);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.bits, kFrameHeadMagic);
}

// A wrong version gives result 0 and only its bit, but the footer is still decoded into the
// record.
TEST(FrameReader, WrongVersionStillStoresTheFooter) {
  FrameFields s = RichLiveFields();
  s.version = 50;
  const Read r = Parse(BuildFrame(s));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.bits, kFrameVersion);
  EXPECT_EQ(r.info.version, 50);
  EXPECT_EQ(r.info.footId, kFootMagic);
  EXPECT_EQ(r.info.frameCount, 77777u);
  EXPECT_EQ(r.info.aeSum[3], s.aeSum[3]);
}

// 1360 x 512 is not a listed live size but is a listed still size; every size of the two tables
// must pass with its own flag.
TEST(FrameReader, SizesAreLookedUpByTheLiveAndStillFlags) {
  FrameFields s;
  s.width = 1360;
  s.height = 512;
  s.color = 1;  // one byte a pixel keeps the frame small
  Read r = Parse(BuildFrame(s));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.bits, kFrameSizeNotListed);
  s.flags = 2;  // still
  r = Parse(BuildFrame(s));
  EXPECT_EQ(r.result, 1) << r.bits;
  for (const FrameSize& size : kLiveSizes) {
    s.flags = 1;
    s.width = size.width;
    s.height = size.height;
    EXPECT_EQ(Parse(BuildFrame(s)).result, 1) << size.width << "x" << size.height;
  }
  for (const FrameSize& size : kStillSizes) {
    s.flags = 2;
    s.width = size.width;
    s.height = size.height;
    EXPECT_EQ(Parse(BuildFrame(s)).result, 1) << size.width << "x" << size.height;
  }
}

// Colour 2 has no pixel size (PixelBytes gives 0), so the footer sits right after the 4096-byte
// header; the reader decodes it there and still reports kFramePixelSize.
TEST(FrameReader, ColourModeWithoutPixelSizeLooksForTheFooterBehindTheHeader) {
  FrameFields s = RichLiveFields();
  s.color = 2;
  const std::vector<uint8_t> frame = BuildFrame(s);
  ASSERT_EQ(frame.size(), 8192u);  // the builder puts the footer right behind the header too
  const Read r = Parse(frame);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.bits, kFramePixelSize);
  EXPECT_EQ(r.info.footId, kFootMagic);
  EXPECT_EQ(r.info.frameCount, 77777u);
}

// The checks do not stop at the first failure: each sets its own bit, and the rows with two
// changes expect both bits ORed together.
TEST(FrameReader, EveryCheckSetsItsBit) {
  struct Row {
    const char* what;
    void (*change)(FrameFields&);
    int bits;
    int result;
  };
  const Row rows[] = {
      {"header length", [](FrameFields& s) { s.headLength = 4095; }, kFrameHeadLength, 0},
      {"both flags", [](FrameFields& s) { s.flags = 3; }, kFrameLiveStill, 0},
      {"no flag", [](FrameFields& s) { s.flags = 0; }, kFrameLiveStill, 0},
      {"footer magic", [](FrameFields& s) { s.footMagic = 0x544F4F46u; }, kFrameFootMagic, 0},
      {"footer length", [](FrameFields& s) { s.footLength = 1; }, kFrameFootLength, 0},
      {"footer magic and length", [](FrameFields& s) { s.footMagic = 0, s.footLength = 0; },
       kFrameFootMagic | kFrameFootLength, 0},
      {"version and size", [](FrameFields& s) { s.version = 0, s.width = 341; }, kFrameVersion | kFrameSizeNotListed,
       0},
      {"colour 7 and footer length", [](FrameFields& s) { s.color = 7, s.footLength = 0; },
       kFramePixelSize | kFrameFootLength, 0},
  };
  // Every row starts from the default frame, 340 x 256 at 4 bytes a pixel, so only the row's
  // change can fail.
  for (const Row& row : rows) {
    FrameFields s;
    row.change(s);
    const Read r = Parse(BuildFrame(s));
    EXPECT_EQ(r.result, row.result) << row.what;
    EXPECT_EQ(r.bits, row.bits) << row.what;
  }
}

// The footer would be at 4096 + 1380 * 3096 * 4 = 17,094,016 bytes, while the buffer holds only
// 5096; the size check must happen before any footer read.
TEST(FrameReader, AHeaderClaimingMoreThanTheBufferIsRejectedWithoutReadingPastIt) {
  FrameFields s;
  s.flags = 2;
  s.width = 1380;
  s.height = 3096;
  s.color = 0;  // 4 bytes a pixel: the footer would lie 17 MB in
  std::vector<uint8_t> frame = BuildFrame(s);
  frame.resize(4096 + 1000);  // only the header and a little: ASan sees any read beyond
  frame.shrink_to_fit();
  const Read r = Parse(frame);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.bits, kFrameBeyondBuffer);
  // A buffer one byte short of the whole frame is refused as well; the whole frame passes.
  frame = BuildFrame(FrameFields{});
  std::vector<uint8_t> shortFrame(frame.begin(), frame.end() - 1);
  // The footer must fit wholly: one byte short of footer offset + 4096 is already refused.
  EXPECT_EQ(Parse(shortFrame).bits, kFrameBeyondBuffer);
  EXPECT_EQ(Parse(frame).result, 1);
  // Less than a header.
  std::vector<uint8_t> tiny(frame.begin(), frame.begin() + 100);
  // A buffer of 100 bytes cannot even hold the 4096-byte header.
  EXPECT_EQ(Parse(tiny).bits, kFrameBeyondBuffer);
  // With no buffer and no output pointers the reader returns 0 and writes nothing.
  EXPECT_EQ(CImageInfo::ParseFrameHeaderFooter(nullptr, 0, nullptr, nullptr), 0);
}

// The four AE sums are the phases even column/even row, odd column/even row, even column/odd row,
// odd column/odd row; each count comes from the area's parity, here 2, 3, 2 and 3 pixels.
TEST(FrameAverages, ColumnAndRowPhasesFollowTheAreaParity) {
  FrameFields s;
  s.exposureScale = 1;
  // Width 5 from column 1: 2 even and 3 odd columns; height 2 from row 0: 1 even and 1 odd row.
  s.aeLeft = 1, s.aeWidth = 5, s.aeTop = 0, s.aeHeight = 2;
  // 2 * 4096 * 10 over 2 pixels is 40,960, and shifted right by 12 gives 10.
  s.aeSum[0] = 2 * 4096 * 10;  // ec x er = 2
  s.aeSum[1] = 3 * 4096 * 20;  // oc x er = 3
  s.aeSum[2] = 2 * 4096 * 30;  // ec x orr = 2
  s.aeSum[3] = 3 * 4096 * 40;  // oc x orr = 3
  const Read r = Parse(BuildFrame(s));
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.info.aeAverage[0], 10u);
  EXPECT_EQ(r.info.aeAverage[1], 20u);
  EXPECT_EQ(r.info.aeAverage[2], 30u);
  EXPECT_EQ(r.info.aeAverage[3], 40u);
  // Odd top: 3 rows from row 1 are 1 even (row 2) and 2 odd rows.
  FrameFields t;
  t.exposureScale = 1;
  t.aeLeft = 0, t.aeWidth = 2, t.aeTop = 1, t.aeHeight = 3;
  t.aeSum[0] = 1 * 4096 * 7;  // ec 1 x er 1
  t.aeSum[3] = 2 * 4096 * 9;  // oc 1 x orr 2
  const Read u = Parse(BuildFrame(t));
  ASSERT_EQ(u.result, 1);
  EXPECT_EQ(u.info.aeAverage[0], 7u);
  EXPECT_EQ(u.info.aeAverage[3], 9u);
}

// The average over the phase's pixels, times the exposure scale, is limited to 0xFFFFF and shifted
// right by 12: 0x100000 and 0x7FFFFFFF both give 255, 0x7FFFF gives 127, 0xFFF gives 0.
TEST(FrameAverages, ExposureLevelsAreLimitedThenShifted) {
  // The average v over two red pixels (area 3 x 1 at the origin: 2 even columns), then the level.
  const struct {
    uint32_t v;
    uint32_t level;
  } cases[] = {{0x100000, 255}, {0xFFFFF, 255}, {0x7FFFF, 127}, {0xFFF, 0}, {0x1000, 1}, {0x7FFFFFFF, 255}};
  for (const auto& c : cases) {
    FrameFields s;
    s.exposureScale = 1;
    s.aeLeft = 0, s.aeTop = 0, s.aeWidth = 3, s.aeHeight = 1;
    s.aeSum[0] = 2 * c.v;
    // The area has no odd row, so phase 2 has a count of 0 and must give 0 whatever its sum.
    s.aeSum[2] = 0xFFFFFFFFu;  // no odd row: a count of 0 gives 0
    const Read r = Parse(BuildFrame(s));
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.info.aeAverage[0], c.level) << std::hex << c.v;
    EXPECT_EQ(r.info.aeAverage[2], 0u);
  }
  // The average is taken as a 32-bit value: (0x80000800 x 4) / 2 = 2^32 + 0x1000 gives 1.
  FrameFields s;
  // Scale 4 times 0x80000800 is 0x200002000; kept to 32 bits it is 0x2000, over 2 pixels 0x1000,
  // shifted right by 12 it gives 1.
  s.exposureScale = 4;
  s.aeWidth = 3, s.aeHeight = 1;
  s.aeSum[0] = 0x80000800u;
  EXPECT_EQ(Parse(BuildFrame(s)).info.aeAverage[0], 1u);
}

// White balance divides each sum by its phase count with Q, rounding half up; red and blue are
// first multiplied by their factor and divided by 128, with 1 added when bit 6 of the product is
// set.
TEST(FrameAverages, WhiteBalanceRoundsHalfUpAndWeightsRedAndBlue) {
  FrameFields s;
  s.wbLeft = 0, s.wbTop = 0, s.wbWidth = 4, s.wbHeight = 6;  // every phase 2 x 3 = 6 pixels
  s.wbSum[1] = 15;                                           // 15 / 6 = 2.5 -> 3
  s.wbSum[2] = 14;                                           // 14 / 6 = 2.33, remainder 2 < 3 -> 2
  s.redFactor = 64;                                          // 1000 x 64 = 64000, / 128 = 500, bit 6 clear
  s.wbSum[0] = 1000;
  const Read r = Parse(BuildFrame(s));
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.info.wbAverage[1], 3u);
  EXPECT_EQ(r.info.wbAverage[2], 2u);
  EXPECT_EQ(r.info.wbAverage[0], 83u);  // 500 / 6 = 83.3
  // Bit 6 of the product adds 1: 3 x 64 = 192 = 1 x 128 + 64 gives 2; over 4 pixels 2 / 4 -> 1
  // (without the correction 1 / 4 -> 0).
  FrameFields t;
  t.wbWidth = 4, t.wbHeight = 4;
  t.blueFactor = 64;
  t.wbSum[3] = 3;
  EXPECT_EQ(Parse(BuildFrame(t)).info.wbAverage[3], 1u);
}

TEST(FrameAverages, QuotientComparesTheRemainderWithHalfTheCountInIntegers) {
  // Q(a, n) adds 1 when a % n >= n / 2 with n / 2 rounded down: for n = 1 always, for n = 3 from a
  // remainder of 1.
  FrameFields s;
  s.wbWidth = 2, s.wbHeight = 5;  // 1 even and 1 odd column; 3 even and 2 odd rows
  s.wbSum[1] = 4;                 // green in red rows over 1 x 3: 4 / 3 -> 2
  s.wbSum[2] = 5;                 // green in blue rows over 1 x 2: 5 / 2 -> 3
  const Read r = Parse(BuildFrame(s));
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.info.wbAverage[1], 2u);
  EXPECT_EQ(r.info.wbAverage[2], 3u);
  FrameFields one;
  one.wbWidth = 2, one.wbHeight = 2;  // one pixel a phase
  one.wbSum[1] = 5;
  // With one pixel a phase, n / 2 is 0, so every remainder counts: 5 / 1 = 5, plus 1 gives 6.
  EXPECT_EQ(Parse(BuildFrame(one)).info.wbAverage[1], 6u);
}

// A still frame leaves the preset AE and WB averages untouched and gives MC 0, though
// RichLiveFields sets MC 1.
TEST(FrameAverages, StillFramesKeepTheAveragesAndHaveNoMc) {
  FrameFields s = RichLiveFields();
  s.flags = 2;
  Read r;
  r.info.aeAverage[0] = 0xDEAD;
  r.info.wbAverage[3] = 0xBEEF;
  // FooterOffset + 4096 is the built frame's size; the temporary vector lives until the end of
  // this statement.
  r.result = CImageInfo::ParseFrameHeaderFooter(BuildFrame(s).data(), FooterOffset(s) + 4096, &r.info, &r.bits);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.info.aeAverage[0], 0xDEADu);
  EXPECT_EQ(r.info.wbAverage[3], 0xBEEFu);
  EXPECT_EQ(r.info.mc, 0);
}

// The pointer moves 4096 bytes past the header only when the first bytes hold the header magic;
// otherwise it comes back unchanged, both through the free function and through CImageInfo's
// void-pointer form.
TEST(SkipFrameHeader, SkipsOnlyAFrameWithTheMagic) {
  std::vector<uint8_t> frame = BuildFrame(FrameFields{});
  EXPECT_EQ(SkipFrameHeader(frame.data()), frame.data() + 4096);
  EXPECT_EQ(CImageInfo::SkipFrameHeader(static_cast<const void*>(frame.data())), frame.data() + 4096);
  frame[0] = 'X';
  EXPECT_EQ(SkipFrameHeader(frame.data()), frame.data());
}

// --- Frame-information records ---------------------------------------------------------------

CAM_IMAGE_INFO DecodedRich() {
  const Read r = Parse(BuildFrame(RichLiveFields()));
  EXPECT_EQ(r.result, 1);
  return r.info;
}

// Binning 2 with a delivered width of 1360 makes the record take the delivered size; BIT 1 gives 2
// bytes a sample, and right and bottom are left + width and top + height: 20 + 40 = 60, 10 + 30 =
// 40.
TEST(FrameInfoRecords, LiveRecordFromTheDecodedFrame) {
  CAM_IMAGE_INFO info = DecodedRich();
  info.deliveredWidth = 1360;  // binning 2 with 1360: the delivered size
  info.deliveredHeight = 1024;
  info.aeAverage[1] = 50, info.aeAverage[2] = 60;
  info.wbAverage[1] = 70, info.wbAverage[2] = 65;
  CAM_LV_FRAME_INFO record;
  // Filling with 0xAB first proves that the function writes the reserved bytes as zeros.
  std::memset(&record, 0xAB, sizeof(record));
  ASSERT_TRUE(CImageInfo::FillLvFrameInfo(info, &record));
  const CAM_FRAME_INFO& f = record.frame;
  EXPECT_EQ(f.width, 1360);
  EXPECT_EQ(f.height, 1024);
  EXPECT_EQ(f.binningMode, 2);
  EXPECT_EQ(f.colorMode, 1);
  EXPECT_EQ(f.orientation, 3);
  EXPECT_EQ(f.bytesPerSample, 2);
  EXPECT_EQ(f.exposureWord1, 0x1234);
  EXPECT_EQ(f.exposureWord2, 0x5678);
  EXPECT_EQ(f.aeRed, static_cast<int32_t>(info.aeAverage[0]));
  // Green of the AE record comes from phase 2 (even column, odd row), set to 60 above, while WB
  // green comes from phase 1.
  EXPECT_EQ(f.aeGreen, 60);
  EXPECT_EQ(f.aeBlue, static_cast<int32_t>(info.aeAverage[3]));
  EXPECT_EQ(f.aeLeft, 20);
  EXPECT_EQ(f.aeTop, 10);
  EXPECT_EQ(f.aeRight, 60);
  EXPECT_EQ(f.aeBottom, 40);
  EXPECT_EQ(f.wbGreen, 70);
  EXPECT_EQ(f.wbRight, 21 + 41);
  EXPECT_EQ(f.wbBottom, 11 + 31);
  // Focus: Q(FCS x scale, W x H x 128) = Q(0x0F0F0F0F x 200, 42 x 32 x 128).
  const uint64_t a = 0x0F0F0F0Full * 200, n = 42 * 32 * 128;
  EXPECT_EQ(f.focusAverage, static_cast<int32_t>(a / n + (a % n >= n / 2 ? 1 : 0)));
  EXPECT_EQ(f.focusLeft, 22);
  EXPECT_EQ(f.focusBottom, 12 + 32);
  EXPECT_EQ(f.frameCount, 77777);
  EXPECT_EQ(f.cs, 1);
  EXPECT_EQ(f.reserved116, 0);
  for (uint8_t b : record.reserved) ASSERT_EQ(b, 0);
}

// Only binning 1 with width 1360, or binning 2 with 680 or 1360, takes the delivered size; every
// other pair keeps the header's 340 x 256.
TEST(FrameInfoRecords, DeliveredSizeOnlyForTheBinnedWidths) {
  const struct {
    uint8_t binning;
    uint16_t deliveredWidth;
    bool delivered;
  } cases[] = {{1, 1360, true}, {1, 680, false},  {2, 680, true},  {2, 1360, true},
               {2, 340, false}, {0, 1360, false}, {3, 1360, false}};
  for (const auto& c : cases) {
    CAM_IMAGE_INFO info = DecodedRich();
    info.binningMode = c.binning;
    info.deliveredWidth = c.deliveredWidth;
    info.deliveredHeight = 99;
    CAM_LV_FRAME_INFO record{};
    ASSERT_TRUE(CImageInfo::FillLvFrameInfo(info, &record));
    EXPECT_EQ(record.frame.width, c.delivered ? c.deliveredWidth : 340) << int{c.binning} << " " << c.deliveredWidth;
    EXPECT_EQ(record.frame.height, c.delivered ? 99 : 256);
  }
}

// The recording record maps live colour modes 0, 1, 4, 5 to 0, 1, 5, 0, while the live record
// keeps the mode as read.
TEST(FrameInfoRecords, RecordingRecordMapsTheColourModes) {
  const int32_t lv[] = {0, 1, 4, 5};
  const int32_t rec[] = {0, 1, 5, 0};
  for (int k = 0; k < 4; ++k) {
    CAM_IMAGE_INFO info = DecodedRich();
    info.colorMode = static_cast<uint8_t>(lv[k]);
    CAM_LV_FRAME_INFO live{};
    CAM_FRAME_INFO recording{};
    ASSERT_TRUE(CImageInfo::FillLvFrameInfo(info, &live));
    ASSERT_TRUE(CImageInfo::FillRecFrameInfo(info, &recording));
    EXPECT_EQ(live.frame.colorMode, lv[k]);
    EXPECT_EQ(recording.colorMode, rec[k]);
  }
}

// Binning 4, colour 2 or 3, orientation 4, CS 2 or sample size 2 make both fill functions return
// false without writing a byte, which the 0x5A pattern proves.
TEST(FrameInfoRecords, OutOfRangeHeaderValuesLeaveTheRecordUnchanged) {
  const struct {
    const char* what;
    void (*change)(CAM_IMAGE_INFO&);
  } cases[] = {
      {"BINMD 4", [](CAM_IMAGE_INFO& i) { i.binningMode = 4; }},
      {"COL 2", [](CAM_IMAGE_INFO& i) { i.colorMode = 2; }},
      {"COL 3", [](CAM_IMAGE_INFO& i) { i.colorMode = 3; }},
      {"DIR 4", [](CAM_IMAGE_INFO& i) { i.orientation = 4; }},
      {"CS 2", [](CAM_IMAGE_INFO& i) { i.cs = 2; }},
      {"BIT 2", [](CAM_IMAGE_INFO& i) { i.sampleSize = 2; }},
  };
  for (const auto& c : cases) {
    CAM_IMAGE_INFO info = DecodedRich();
    c.change(info);
    CAM_LV_FRAME_INFO live;
    std::memset(&live, 0x5A, sizeof(live));
    CAM_FRAME_INFO recording;
    std::memset(&recording, 0x5A, sizeof(recording));
    EXPECT_FALSE(CImageInfo::FillLvFrameInfo(info, &live)) << c.what;
    EXPECT_FALSE(CImageInfo::FillRecFrameInfo(info, &recording)) << c.what;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&live);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(live), [](uint8_t b) { return b == 0x5A; })) << c.what;
    bytes = reinterpret_cast<const uint8_t*>(&recording);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(recording), [](uint8_t b) { return b == 0x5A; })) << c.what;
  }
}

// A focus width of 0 makes the pixel count 0, and the average must come out 0 rather than divide
// by zero.
TEST(FrameInfoRecords, EmptyFocusAreaGivesZero) {
  CAM_IMAGE_INFO info = DecodedRich();
  info.focusW = 0;
  CAM_FRAME_INFO recording{};
  ASSERT_TRUE(CImageInfo::FillRecFrameInfo(info, &recording));
  EXPECT_EQ(recording.focusAverage, 0);
}

}  // namespace
}  // namespace zq::driver::frametest
