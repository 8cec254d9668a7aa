// The image facts and statistics of the raw-block object (header and trailer fields) and of the
// simulator object (Lumbrel.ini keys and defaults), through the exports.
#include "LumbrelTestSupport.h"
#include "ipcommon/Plimmet.h"

namespace zq::test {
namespace {

using Lumbrel::IQelZQImageParam;

// Starts from a synthetic 32 by 16 raw block. A test either changes spec_ and writes the block
// again, or patches bytes of block_ directly, and then calls Param().
class RawFactsTest : public LumbrelIniTest {
 protected:
  RawFactsTest() {
    spec_.width = 32;
    spec_.height = 16;
    block_ = WriteSyntheticRaw(spec_);
  }
  // Offset of the trailer within block_ for the current spec_; trailer fields below are addressed
  // as this offset plus a layout constant.
  uint64_t Trailer() const { return SyntheticRawTrailerOffset(spec_); }
  // The raw-block object of the block as it is now.
  Ref<IQelZQImageParam>& Param() {
    // Each call builds a new object from the current bytes of block_, so patches made before the
    // call are seen. Only the ZQ face is kept in param_.
    Ref<IQelImageParam> param;
    EXPECT_EQ(QelGetImageParam(param.out(), block_.data(), block_.size()), S_OK);
    *param_.out() = ZqFace(param.get());
    return param_;
  }

  SyntheticRawSpec spec_;
  std::vector<uint8_t> block_;
  Ref<IQelZQImageParam> param_;
};

TEST_F(RawFactsTest, GeometryOutputAreaAndGainsComeFromTheHeader) {
  spec_.outputArea = {2, 4, 24, 10};
  spec_.validBits = 12;
  // Only the low 10 bits of each gain count, so 0x400|5 reads back as 5, while 0x1FF fits and
  // comes back whole.
  spec_.wbGain = {0x1FF, 0x400 | 5, 6, 7};  // only the low 10 bits count
  spec_.eepWBGain5000K = {150, 220};
  spec_.manualShutterSpeed = {3, 12000};
  block_ = WriteSyntheticRaw(spec_);
  auto& param = Param();
  uint64_t headerSize = 0;
  uint32_t width = 0, height = 0, x = 0, y = 0, w = 0, h = 0;
  // mode starts at 7, so reading back 0 shows the getter really wrote it.
  uint16_t bits = 0, mode = 7, r = 0, b = 0, first = 0, second = 0;
  EXPECT_EQ(param->GetImageHeaderSize(&headerSize), S_OK);
  EXPECT_EQ(headerSize, 4096u);
  EXPECT_EQ(param->GetImageWidth(&width), S_OK);
  EXPECT_EQ(param->GetImageHeight(&height), S_OK);
  EXPECT_EQ(param->GetValidBitsPerPixel(&bits), S_OK);
  EXPECT_EQ(param->GetColorMode(&mode), S_OK);
  EXPECT_EQ(param->GetOutputArea(&x, &y, &w, &h), S_OK);
  EXPECT_EQ(param->GetEepWBGain5000K(&r, &b), S_OK);
  EXPECT_EQ(param->GetManualShutterSpeed(&first, &second), S_OK);
  EXPECT_EQ((std::vector<uint32_t>{width, height, x, y, w, h}), (std::vector<uint32_t>{32, 16, 2, 4, 24, 10}));
  EXPECT_EQ((std::vector<uint16_t>{bits, mode, r, b, first, second}),
            (std::vector<uint16_t>{12, 0, 150, 220, 3, 12000}));
  Ref<IQelArray<unsigned short>> gains;
  ASSERT_EQ(param->GetWBGain(gains.out()), S_OK);
  EXPECT_EQ(Entries(gains.get()), (std::vector<unsigned short>{0x1FF, 5, 6, 7}));
  // A null output for x is rejected with E_INVALIDARG rather than skipped.
  EXPECT_EQ(param->GetOutputArea(nullptr, &y, &w, &h), E_INVALIDARG);
}

// Every word is set to all ones, so each value read back shows its mask: expGain keeps 20 bits
// (0xFFFFF), param16 keeps 25 bits (0x1FFFFFF) and lExpGain keeps 22 bits (0x3FFFFF). The
// single-byte fields param18 and param28 come back unchanged.
TEST_F(RawFactsTest, MaskedHeaderWordsKeepOnlyTheirBits) {
  for (uint64_t i = 0; i < 4; ++i) block_[layout::kExpGain + i] = 0xFF;
  for (uint64_t i = 0; i < 4; ++i) block_[layout::kParam16 + i] = 0xFF;
  for (uint64_t i = 0; i < 4; ++i) block_[layout::kLExpGain + i] = 0xFF;
  block_[layout::kParam18] = 0x81;
  block_[layout::kParam28] = 0x42;
  auto& param = Param();
  uint32_t expGain = 0, param16 = 0, lExpGain = 0;
  uint16_t param18 = 0, param28 = 0;
  EXPECT_EQ(param->GetExpGain(&expGain), S_OK);
  EXPECT_EQ(param->GetParam16(&param16), S_OK);
  EXPECT_EQ(param->GetLExpGain(&lExpGain), S_OK);
  EXPECT_EQ(param->GetParam18(&param18), S_OK);
  EXPECT_EQ(param->GetParam28(&param28), S_OK);
  EXPECT_EQ(expGain, 0xFFFFFu);
  EXPECT_EQ(param16, 0x1FFFFFFu);
  EXPECT_EQ(lExpGain, 0x3FFFFFu);
  EXPECT_EQ(param18, 0x81);
  EXPECT_EQ(param28, 0x42);
}

// Each entry is a 10-bit two's-complement number made from the low byte and the low 2 bits of the
// high byte. For example, 0xFF,0x03 gives 0x3FF, which is -1. 0xFF,0xFC gives 0x0FF, which is 255
// because the upper six bits are dropped. 0x00,0x02 gives 0x200, which is -512. 0xFF,0x01 gives
// 0x1FF, which is 511.
TEST_F(RawFactsTest, ColourMatrixEntriesAreSignedTenBitNumbers) {
  struct Case {
    uint8_t low, high;
    short value;
  };
  for (const Case c : {Case{0xFF, 0x03, -1}, Case{0xFF, 0xFC, 255}, Case{0x00, 0x02, -512}, Case{0xFF, 0x01, 511}}) {
    block_[layout::kWBColorMatrix] = c.low;
    block_[layout::kWBColorMatrix + 1] = c.high;
    // The object is rebuilt after each patch, so each case reads its own bytes.
    auto& param = Param();
    Ref<IQelArray<short>> matrix;
    ASSERT_EQ(param->GetWBColorMatrix(matrix.out()), S_OK);
    ASSERT_EQ(matrix->GetCount(), 12u);
    EXPECT_EQ(matrix->GetPointer()[0], c.value) << int{c.low} << " " << int{c.high};
  }
}

// Six saturation and six hue entries are written at a 4-byte stride. Each hue is written as 0x3FF
// minus i, which is the 10-bit pattern for -1 minus i.
TEST_F(RawFactsTest, HueAndSaturationShareWordPairs) {
  for (uint32_t i = 0; i < 6; ++i) {
    PutLittleEndian(block_, layout::kWBKSat + 4 * i, 10 + i, 2);
    PutLittleEndian(block_, layout::kWBKHue + 4 * i, 0x3FF - i, 2);  // -1 - i
  }
  auto& param = Param();
  Ref<IQelArray<short>> hue, sat;
  ASSERT_EQ(param->GetWBKHue(hue.out()), S_OK);
  ASSERT_EQ(param->GetWBKSat(sat.out()), S_OK);
  EXPECT_EQ(Entries(sat.get()), (std::vector<short>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(Entries(hue.get()), (std::vector<short>{-1, -2, -3, -4, -5, -6}));
}

// All four areas get the stored words 5, 6, 7, 8. Every getter returns x=6, y=5, w=8, h=7, which
// shows the stored order is y, x, height, width.
TEST_F(RawFactsTest, SumAreasAreStoredYXHeightWidth) {
  const uint64_t trailer = Trailer();
  for (const uint16_t offset : {layout::kAESumArea, layout::kWBSumArea, layout::kBBSumArea, layout::kFCSSumArea}) {
    for (uint16_t i = 0; i < 4; ++i) PutLittleEndian(block_, trailer + offset + 2 * i, 5 + i, 2);
  }
  auto& param = Param();
  using Getter = HRESULT (IQelZQImageParam::*)(uint16_t*, uint16_t*, uint16_t*, uint16_t*);
  for (const Getter getter : {&IQelZQImageParam::GetAESumArea, &IQelZQImageParam::GetWBSumArea,
                              &IQelZQImageParam::GetBBSumArea, &IQelZQImageParam::GetFCSSumArea}) {
    uint16_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ((param.get()->*getter)(&x, &y, &w, &h), S_OK);
    EXPECT_EQ((std::vector<uint16_t>{x, y, w, h}), (std::vector<uint16_t>{6, 5, 8, 7}));
  }
}

TEST_F(RawFactsTest, SumsKeep34BitsAndSkipNullOutputs) {
  const uint64_t trailer = Trailer();
  for (uint16_t i = 0; i < 4; ++i) {
    // The lowest bit set in 0xFFFFFFF000000000 is bit 36, so keeping 34 bits leaves only 100 plus
    // i.
    PutLittleEndian(block_, trailer + layout::kWBSum + 8 * i, 0xFFFFFFF000000000ull | (100 + i), 8);
  }
  PutLittleEndian(block_, trailer + layout::kFCSSum, ~uint64_t{0}, 8);
  PutLittleEndian(block_, trailer + layout::kParam29, 0xFEDCBA98u, 4);
  block_[trailer + layout::kParam30] = 0x9A;
  auto& param = Param();
  uint64_t r = 0, gr = 0, gb = 77, b = 0, fcs = 0;
  // A null output is skipped rather than rejected: gb keeps its 77, and the other three are
  // filled.
  EXPECT_EQ(param->GetWBSum(&r, &gr, nullptr, &b), S_OK);
  EXPECT_EQ((std::vector<uint64_t>{r, gr, gb, b}), (std::vector<uint64_t>{100, 101, 77, 103}));
  // The writer put the Bayer ramp's sums into the AE fields.
  uint64_t ae[4] = {};
  // Only checks an ordering that the writer's Bayer ramp produces, not exact sums.
  EXPECT_EQ(param->GetAESum(&ae[0], &ae[1], nullptr, &ae[3]), S_OK);
  EXPECT_GT(ae[1], ae[3]);
  EXPECT_EQ(param->GetFCSSum(&fcs), S_OK);
  // The all-ones FCS sum is cut to its low 34 bits.
  EXPECT_EQ(fcs, 0x3FFFFFFFFull);
  // With its only output null, GetFCSSum has nothing to fill and returns E_INVALIDARG.
  EXPECT_EQ(param->GetFCSSum(nullptr), E_INVALIDARG);
  uint32_t param29 = 0;
  uint16_t param30 = 0;
  EXPECT_EQ(param->GetParam29(&param29), S_OK);
  EXPECT_EQ(param->GetParam30(&param30), S_OK);
  // param29 keeps all 32 bits, and param30 is one byte.
  EXPECT_EQ(param29, 0xFEDCBA98u);
  EXPECT_EQ(param30, 0x9A);
}

// Each of the 256 words has bits 19 to 31 set, so the value read back is just the low 19 bits; the
// last entry reads 255.
TEST_F(RawFactsTest, TrailerTableIsOneArrayRefilledAtEachCall) {
  const uint64_t trailer = Trailer();
  for (uint32_t i = 0; i < 256; ++i)
    PutLittleEndian(block_, trailer + layout::kTrailerTable + 4 * i, 0xFFF80000u | i, 4);
  auto& param = Param();
  Ref<IQelArray<uint32_t>> first, second;
  ASSERT_EQ(param->GetTrailerTable(first.out()), S_OK);
  ASSERT_EQ(first->GetCount(), 256u);
  EXPECT_EQ(first->GetPointer()[255], 255u);  // 19 bits
  // The caller's change to entry 3 is undone by the next call, which refills and returns the same
  // array object.
  first->GetPointer()[3] = 9999;
  ASSERT_EQ(param->GetTrailerTable(second.out()), S_OK);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->GetPointer()[3], 3u);
}

// Repeated header calls return the same 4096-byte array, and the trailer is 8192 bytes.
TEST_F(RawFactsTest, HeaderAndTrailerAreTheObjectsOwnArrays) {
  auto& param = Param();
  Ref<IQelArray<unsigned char>> header, again, trailer;
  ASSERT_EQ(param->GetImageHeader(header.out()), S_OK);
  ASSERT_EQ(param->GetImageHeader(again.out()), S_OK);
  ASSERT_EQ(param->GetImageTrailer(trailer.out()), S_OK);
  EXPECT_EQ(header.get(), again.get());
  EXPECT_EQ(header->GetCount(), 4096u);
  EXPECT_EQ(trailer->GetCount(), 8192u);
  // What a development writes into the header, the getters read back.
  unsigned char* bytes = header->GetPointer();
  // Width is stored little-endian, so 0x34 then 0x12 reads back as 0x1234. This shows the getters
  // read this very array rather than a copy taken at creation.
  bytes[layout::kWidth] = 0x34;
  bytes[layout::kWidth + 1] = 0x12;
  // Bytes 4 and 5 of the output area, little-endian, are the width.
  bytes[layout::kOutputArea + 4] = 0x20;
  bytes[layout::kOutputArea + 5] = 0x00;
  uint32_t width = 0, x = 0, y = 0, w = 0, h = 0;
  EXPECT_EQ(param->GetImageWidth(&width), S_OK);
  EXPECT_EQ(width, 0x1234u);
  EXPECT_EQ(param->GetOutputArea(&x, &y, &w, &h), S_OK);
  EXPECT_EQ(w, 0x20u);
}

// One object initialised frame after frame (as the driver's image information does in live
// view) refills its own header, trailer and arrays: each block's fields are read, and what a
// caller still holds from an earlier block or call never changes.
TEST_F(RawFactsTest, AnObjectInitialisedAgainReadsEachBlockAndLeavesHeldArraysAlone) {
  // The two blocks differ only in width (32 or 48) and gains. Frames alternate, starting with the
  // second block at frame 0, so frame 4, the last of five, ends on the second block.
  spec_.wbGain = {1, 2, 3, 4};
  const std::vector<uint8_t> firstBlock = WriteSyntheticRaw(spec_);
  spec_.width = 48;
  spec_.wbGain = {5, 6, 7, 8};
  const std::vector<uint8_t> secondBlock = WriteSyntheticRaw(spec_);
  block_ = firstBlock;
  auto& param = Param();
  // Taken from the first block before any Initialize call, then held through all five frames.
  Ref<IQelArray<unsigned char>> heldHeader;
  Ref<IQelArray<unsigned short>> heldGains;
  ASSERT_EQ(param->GetImageHeader(heldHeader.out()), S_OK);
  ASSERT_EQ(param->GetWBGain(heldGains.out()), S_OK);

  for (int frame = 0; frame < 5; ++frame) {
    const bool second = frame % 2 == 0;
    const std::vector<uint8_t>& block = second ? secondBlock : firstBlock;
    ASSERT_EQ(param->Initialize(block.data(), block.size()), S_OK);
    uint32_t width = 0;
    ASSERT_EQ(param->GetImageWidth(&width), S_OK);
    EXPECT_EQ(width, second ? 48u : 32u) << frame;
    Ref<IQelArray<unsigned char>> header;
    ASSERT_EQ(param->GetImageHeader(header.out()), S_OK);
    EXPECT_EQ(Entries(header.get()), std::vector<unsigned char>(block.begin(), block.begin() + 4096)) << frame;
    Ref<IQelArray<unsigned short>> gains, again;
    ASSERT_EQ(param->GetWBGain(gains.out()), S_OK);
    EXPECT_EQ(Entries(gains.get()),
              second ? (std::vector<unsigned short>{5, 6, 7, 8}) : (std::vector<unsigned short>{1, 2, 3, 4}))
        << frame;
    // A second call while the first array is held hands out another one.
    ASSERT_EQ(param->GetWBGain(again.out()), S_OK);
    // Unlike the trailer table, a gains call made while an earlier gains array is still held
    // returns a different array with the same entries.
    EXPECT_NE(gains.get(), again.get());
    EXPECT_EQ(Entries(again.get()), Entries(gains.get()));
  }
  // The last frame read the second block: what was held from the first is still the first's.
  EXPECT_EQ(Entries(heldGains.get()), (std::vector<unsigned short>{1, 2, 3, 4}));
  // The object was refilled five times, yet the arrays still held keep the first block's bytes and
  // gains.
  EXPECT_EQ(Entries(heldHeader.get()), std::vector<unsigned char>(firstBlock.begin(), firstBlock.begin() + 4096));
}

// With camera type 2, knot table 4 fails on the original. The clone copies the block but starts
// again at another camera type, so the same getter succeeds with fixed values. The clone also gets
// its own header array, not the original's.
TEST_F(RawFactsTest, CloneCopiesTheBlocksAndNotTheCameraType) {
  spec_.cameraType = 2;
  block_ = WriteSyntheticRaw(spec_);
  auto& param = Param();
  Ref<IQelArray<unsigned short>> knots;
  EXPECT_EQ(param->GetKnotTable4(knots.out()), E_FAIL);
  Ref<IQelImageParam> cloned;
  ASSERT_EQ(param->Clone(cloned.out()), S_OK);
  Ref<IQelZQImageParam> clone(ZqFace(cloned.get()));
  ASSERT_TRUE(clone);
  ASSERT_EQ(clone->GetKnotTable4(knots.out()), S_OK);
  EXPECT_EQ(Entries(knots.get()), (std::vector<unsigned short>{0, 127, 9, 123, 45, 36, 63, 9}));
  uint32_t width = 0;
  EXPECT_EQ(clone->GetImageWidth(&width), S_OK);
  EXPECT_EQ(width, 32u);
  Ref<IQelArray<unsigned char>> mine, theirs;
  ASSERT_EQ(param->GetImageHeader(mine.out()), S_OK);
  ASSERT_EQ(clone->GetImageHeader(theirs.out()), S_OK);
  EXPECT_NE(mine.get(), theirs.get());
}

// Camera type 1 leaves knot table 6 available, with fixed values.
TEST_F(RawFactsTest, CameraTypeOneKeepsTheKnotTables) {
  spec_.cameraType = 1;
  block_ = WriteSyntheticRaw(spec_);
  auto& param = Param();
  Ref<IQelArray<unsigned short>> knots;
  EXPECT_EQ(param->GetKnotTable6(knots.out()), S_OK);
  EXPECT_EQ(Entries(knots.get()), (std::vector<unsigned short>{0, 0, 40, 0, 64, 127, 127, 127}));
}

// --- simulator object ------------------------------------------------------------------------

class SimFactsTest : public LumbrelIniTest {
 protected:
  // A null block with size 0 gives the simulator object, which reads the Lumbrel.ini that
  // ZQ_LUMBREL_INI points at.
  Ref<IQelZQImageParam> NewSim() {
    Ref<IQelImageParam> param;
    EXPECT_EQ(QelGetImageParam(param.out(), nullptr, 0), S_OK);
    return Ref<IQelZQImageParam>(ZqFace(param.get()));
  }
};

// Only Simulator=1 is set, so every value comes from a default. Outputs start at 9 or 7 where a
// default of 0 must be shown to have been written.
TEST_F(SimFactsTest, WithoutKeysEveryGetterGivesItsDefault) {
  WriteSimulatorIni("Simulator=1\n");
  Ref<IQelZQImageParam> param = NewSim();
  ASSERT_TRUE(param);
  uint64_t headerSize = 0;
  uint32_t width = 0, height = 0, x = 0, y = 0, w = 0, h = 0, expGain = 0, param16 = 0, lExpGain = 0, param29 = 9;
  uint16_t bits = 0, mode = 9, r = 0, b = 0, first = 0, second = 0, param30 = 9;
  EXPECT_EQ(param->GetImageHeaderSize(&headerSize), S_OK);
  EXPECT_EQ(param->GetImageWidth(&width), S_OK);
  EXPECT_EQ(param->GetImageHeight(&height), S_OK);
  EXPECT_EQ(param->GetValidBitsPerPixel(&bits), S_OK);
  EXPECT_EQ(param->GetColorMode(&mode), S_OK);
  EXPECT_EQ(param->GetOutputArea(&x, &y, &w, &h), S_OK);
  EXPECT_EQ(param->GetEepWBGain5000K(&r, &b), S_OK);
  EXPECT_EQ(param->GetManualShutterSpeed(&first, &second), S_OK);
  EXPECT_EQ(param->GetExpGain(&expGain), S_OK);
  EXPECT_EQ(param->GetParam16(&param16), S_OK);
  EXPECT_EQ(param->GetLExpGain(&lExpGain), S_OK);
  EXPECT_EQ(param->GetParam29(&param29), S_OK);
  EXPECT_EQ(param->GetParam30(&param30), S_OK);
  EXPECT_EQ(headerSize, 4096u);
  EXPECT_EQ((std::vector<uint32_t>{width, height, x, y, w, h, expGain, param16, lExpGain, param29}),
            (std::vector<uint32_t>{1688, 1248, 26, 28, 1600, 1200, 256, 1250, 256, 0}));
  EXPECT_EQ((std::vector<uint16_t>{bits, mode, r, b, first, second, param30}),
            (std::vector<uint16_t>{14, 0, 153, 216, 1, 15000, 0}));

  uint64_t s[4] = {9, 9, 9, 9};
  EXPECT_EQ(param->GetAESum(&s[0], &s[1], &s[2], &s[3]), S_OK);
  EXPECT_EQ((std::vector<uint64_t>(s, s + 4)), (std::vector<uint64_t>{88856332, 102668536, 102668536, 75856584}));
  EXPECT_EQ(param->GetWBSum(&s[0], &s[1], &s[2], &s[3]), S_OK);
  EXPECT_EQ((std::vector<uint64_t>(s, s + 4)), (std::vector<uint64_t>{94246980, 85356520, 86829952, 35938884}));
  EXPECT_EQ(param->GetBBSum(&s[0], &s[1], &s[2], &s[3]), S_OK);
  EXPECT_EQ((std::vector<uint64_t>(s, s + 4)), (std::vector<uint64_t>{0, 0, 0, 0}));
  uint64_t fcs = 9;
  EXPECT_EQ(param->GetFCSSum(&fcs), S_OK);
  EXPECT_EQ(fcs, 0u);
  uint16_t a[4] = {};
  EXPECT_EQ(param->GetFCSSumArea(&a[0], &a[1], &a[2], &a[3]), S_OK);
  EXPECT_EQ((std::vector<uint16_t>(a, a + 4)), (std::vector<uint16_t>{17, 18, 680, 512}));
  // The simulator rejects a null sum output with E_INVALIDARG, whereas the raw-block object skips
  // it.
  EXPECT_EQ(param->GetAESum(&s[0], nullptr, &s[2], &s[3]), E_INVALIDARG);

  Ref<IQelArray<unsigned short>> gains;
  ASSERT_EQ(param->GetWBGain(gains.out()), S_OK);
  EXPECT_EQ(Entries(gains.get()), (std::vector<unsigned short>{128, 128, 128, 128}));
  Ref<IQelArray<short>> matrix, hue;
  ASSERT_EQ(param->GetWBColorMatrix(matrix.out()), S_OK);
  EXPECT_EQ(Entries(matrix.get()), (std::vector<short>{128, 0, 0, 0, 0, 64, 64, 0, 0, 0, 0, 128}));
  ASSERT_EQ(param->GetWBKHue(hue.out()), S_OK);
  EXPECT_EQ(Entries(hue.get()), (std::vector<short>(6, 0)));

  // What the simulator does not answer.
  Ref<IQelArray<unsigned char>> header;
  // Header, param18 and trailer table have no simulator answer and return E_NOTIMPL.
  EXPECT_EQ(param->GetImageHeader(header.out()), E_NOTIMPL);
  uint16_t param18 = 0;
  EXPECT_EQ(param->GetParam18(&param18), E_NOTIMPL);
  Ref<IQelArray<uint32_t>> table;
  EXPECT_EQ(param->GetTrailerTable(table.out()), E_NOTIMPL);
}

// Keys are read at each call rather than cached: the clone sees them, and rewriting the file
// changes the next width without a new object.
TEST_F(SimFactsTest, KeysAreReadAtEveryCallByObjectAndClone) {
  WriteSimulatorIni("Simulator=1\nImageWidth=2000\nBBSumGr=123456789012\nAESumR=-2\nAESumX=70000\n");
  Ref<IQelZQImageParam> param = NewSim();
  ASSERT_TRUE(param);
  Ref<IQelImageParam> cloned;
  ASSERT_EQ(param->Clone(cloned.out()), S_OK);
  Ref<IQelZQImageParam> clone(ZqFace(cloned.get()));
  uint32_t width = 0;
  EXPECT_EQ(param->GetImageWidth(&width), S_OK);
  EXPECT_EQ(width, 2000u);
  EXPECT_EQ(clone->GetImageWidth(&width), S_OK);
  EXPECT_EQ(width, 2000u);
  uint64_t s[4] = {};
  EXPECT_EQ(param->GetBBSum(&s[0], &s[1], &s[2], &s[3]), S_OK);
  EXPECT_EQ(s[1], 123456789012u);
  EXPECT_EQ(param->GetAESum(&s[0], &s[1], &s[2], &s[3]), S_OK);
  // -2 is sign-extended to 64 bits, giving 0xFFFFFFFFFFFFFFFE.
  EXPECT_EQ(s[0], ~uint64_t{0} - 1);  // sign-extended
  uint16_t a[4] = {};
  EXPECT_EQ(param->GetAESumArea(&a[0], &a[1], &a[2], &a[3]), S_OK);
  // 70000 keeps its low 16 bits, which is 70000 - 65536 = 4464.
  EXPECT_EQ(a[0], uint16_t{70000 & 0xFFFF});  // the low bits
  WriteSimulatorIni("Simulator=1\nImageWidth=123456\n");
  EXPECT_EQ(param->GetImageWidth(&width), S_OK);
  EXPECT_EQ(width, 123456u);
}

// A list with the wrong count falls back to the whole default. Three values for the two shutter
// speeds give 1 and 15000, and two values for the 12 matrix entries leave the first at 128.
// Exactly six saturation values are taken, including the negative one.
TEST_F(SimFactsTest, ListKeysNeedExactlyTheirCount) {
  WriteSimulatorIni("Simulator=1\nManualShutterSpeed=5,6,7\nWBKSat=1,2,3,4,5,-6\nWBColorMatrix=1,2\n");
  Ref<IQelZQImageParam> param = NewSim();
  ASSERT_TRUE(param);
  uint16_t first = 0, second = 0;
  EXPECT_EQ(param->GetManualShutterSpeed(&first, &second), S_OK);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 15000);
  Ref<IQelArray<short>> sat, matrix;
  ASSERT_EQ(param->GetWBKSat(sat.out()), S_OK);
  EXPECT_EQ(Entries(sat.get()), (std::vector<short>{1, 2, 3, 4, 5, -6}));
  ASSERT_EQ(param->GetWBColorMatrix(matrix.out()), S_OK);
  EXPECT_EQ(matrix->GetPointer()[0], 128);
}

// CameraTypeID=3 from the file makes knot table 1 fail on the object itself.
TEST_F(SimFactsTest, InitializeTakesTheCameraTypeFromTheFile) {
  WriteSimulatorIni("Simulator=1\nCameraTypeID=3\n");
  Ref<IQelZQImageParam> param = NewSim();
  ASSERT_TRUE(param);
  Ref<IQelArray<unsigned short>> knots;
  EXPECT_EQ(param->GetKnotTable1(knots.out()), E_FAIL);
  // A clone starts again at camera type 0.
  Ref<IQelImageParam> cloned;
  ASSERT_EQ(param->Clone(cloned.out()), S_OK);
  Ref<IQelZQImageParam> clone(ZqFace(cloned.get()));
  EXPECT_EQ(clone->GetKnotTable1(knots.out()), S_OK);
}

// Every halation setter returns E_NOTIMPL, even when handed the curve the getter returned. The
// getters give fixed values: strength 40, saturation 64, and a 15-entry asymmetry curve from 3884
// down to 1093.
TEST_F(SimFactsTest, HalationSettingsAreFixedDefaults) {
  WriteSimulatorIni("Simulator=1\n");
  Ref<IQelZQImageParam> param = NewSim();
  ASSERT_TRUE(param);
  EXPECT_EQ(param->SetStrength(55), E_NOTIMPL);
  EXPECT_EQ(param->SetSaturation(1), E_NOTIMPL);
  const int16_t pair[2] = {400, 3};
  EXPECT_EQ(param->SetContrastMode(pair), E_NOTIMPL);
  int32_t strength = 0, saturation = 0;
  EXPECT_EQ(param->GetStrength(&strength), S_OK);
  EXPECT_EQ(param->GetSaturation(&saturation), S_OK);
  EXPECT_EQ(strength, 40);
  EXPECT_EQ(saturation, 64);
  Ref<IQelArray<uint32_t>> curve;
  ASSERT_EQ(param->GetAsymmetrySlp(curve.out()), S_OK);
  ASSERT_EQ(curve->GetCount(), 15u);
  EXPECT_EQ(curve->GetPointer()[0], 3884u);
  EXPECT_EQ(curve->GetPointer()[14], 1093u);
  EXPECT_EQ(param->SetAsymmetryIn(curve.get()), E_NOTIMPL);
  EXPECT_EQ(param->SetEepromArea(1), E_NOTIMPL);
}

}  // namespace
}  // namespace zq::test
