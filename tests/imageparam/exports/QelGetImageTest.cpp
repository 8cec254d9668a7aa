// QelGetImage and QelGetImageParam on raw still-image blocks: geometry per colour mode, where the
// trailer is read, blocks that are too short or lie about their size, and the simulator switch.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "LumbrelTestSupport.h"
#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"

namespace zq::test {
namespace {

// The trailer's AE red sum, to see where the module took the trailer from.
constexpr uint64_t kMarkSum = 0x123456789ull;

// Writes the synthetic block, then overwrites the 8-byte AE sum field at the trailer offset with
// kMarkSum in little-endian order. If a getter later returns kMarkSum, the module read the trailer
// at SyntheticRawTrailerOffset and not at some other place.
std::vector<uint8_t> MarkedBlock(const SyntheticRawSpec& spec) {
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  PutLittleEndian(block, SyntheticRawTrailerOffset(spec) + layout::kAESum, kMarkSum, 8);
  return block;
}

// All four sums have to be passed in, but only red is returned. A failed call is recorded without
// stopping the test; r then stays 0, which can never equal kMarkSum.
uint64_t AERedSum(Lumbrel::IQelZQImageParam* param) {
  uint64_t r = 0, gr = 0, gb = 0, b = 0;
  EXPECT_EQ(param->GetAESum(&r, &gr, &gb, &b), S_OK);
  return r;
}

class QelGetImageTest : public LumbrelIniTest {};

// Refusing null data must leave the out pointer as it was. This differs from the later tests,
// where a refused block sets the out pointer to nullptr.
TEST_F(QelGetImageTest, NullDataInRawModeLeavesOutUnwritten) {
  // The sentinel is only compared and never dereferenced, so its value is arbitrary; it just has
  // to differ from nullptr.
  auto* sentinel = reinterpret_cast<IQelImage*>(uintptr_t{0x1234});
  IQelImage* image = sentinel;
  EXPECT_EQ(QelGetImage(&image, nullptr, 100), E_INVALIDARG);
  EXPECT_EQ(image, sentinel);
  // With an explicit Simulator=0 in the ini, the same call must behave exactly as before.
  WriteSimulatorIni("Simulator=0\n");
  EXPECT_EQ(QelGetImage(&image, nullptr, 100), E_INVALIDARG);
  EXPECT_EQ(image, sentinel);
  // A null out pointer is refused as well, with nothing written anywhere.
  EXPECT_EQ(QelGetImage(nullptr, nullptr, 100), E_INVALIDARG);
}

TEST_F(QelGetImageTest, ColourMode0BlockGivesRawImageAndTrailerAfterRows) {
  SyntheticRawSpec spec;
  spec.width = 1600;
  spec.height = 1200;
  spec.validBits = 14;
  // 4096 header bytes + 1600 × 1200 samples × 2 bytes = 4096 + 3,840,000 = 3,844,096. The samples
  // are 14 valid bits held in 16-bit containers.
  ASSERT_EQ(SyntheticRawTrailerOffset(spec), 3844096u);
  const std::vector<uint8_t> block = MarkedBlock(spec);
  Ref<IQelImage> image;
  ASSERT_EQ(QelGetImage(image.out(), block.data(), block.size()), S_OK);
  EXPECT_EQ(image->GetSignalType(), QEL_SIGNAL_RAW);
  EXPECT_EQ(image->GetWidth(), 1600u);
  EXPECT_EQ(image->GetHeight(), 1200u);
  // The container width is 16 bits, while GetEffectiveBitPerCh reports the 14 bits that are
  // actually valid.
  EXPECT_EQ(image->GetBitPerCh(), 16u);
  EXPECT_EQ(image->GetChPerPel(), 1u);
  EXPECT_EQ(image->GetEffectiveBitPerCh(), 14u);
  // The samples are the rows, copied from byte 4096.
  ASSERT_EQ(image->GetDataSize(), 1600u * 1200u * 2u);
  EXPECT_EQ(std::memcmp(image->GetBuffer(), block.data() + layout::kHeaderBytes, image->GetDataSize()), 0);
  // The parameter object comes from the image's attachment. Its AE sum proves that the trailer was
  // read right after the last row.
  Ref<Lumbrel::IQelZQImageParam> param(AttachedParam(image.get()));
  ASSERT_TRUE(param);
  EXPECT_EQ(AERedSum(param.get()), kMarkSum);
  // The image holds the object's only reference besides ours.
  EXPECT_EQ(RefCountOf(param.get()), 2u);
}

// colourMode and validBits are written into the block; signalType, channels and containerBits are
// what the image must report.
struct ColourModeCase {
  uint8_t colourMode;
  uint8_t validBits;
  uint32_t signalType;
  uint32_t channels;
  uint32_t containerBits;
};

class ColourModeTest : public LumbrelIniTest, public ::testing::WithParamInterface<ColourModeCase> {};

// The block is kept at 8 × 4 pixels so each mode is cheap. Checking the marker in every mode shows
// that the trailer offset follows each mode's row size.
TEST_P(ColourModeTest, ImageShapeAndTrailerFollowTheMode) {
  const ColourModeCase& c = GetParam();
  SyntheticRawSpec spec;
  spec.width = 8;
  spec.height = 4;
  spec.colourMode = c.colourMode;
  spec.validBits = c.validBits;
  const std::vector<uint8_t> block = MarkedBlock(spec);
  Ref<IQelImage> image;
  ASSERT_EQ(QelGetImage(image.out(), block.data(), block.size()), S_OK);
  EXPECT_EQ(image->GetSignalType(), c.signalType);
  EXPECT_EQ(image->GetChPerPel(), c.channels);
  EXPECT_EQ(image->GetBitPerCh(), c.containerBits);
  EXPECT_EQ(image->GetEffectiveBitPerCh(), c.validBits);
  Ref<Lumbrel::IQelZQImageParam> param(AttachedParam(image.get()));
  ASSERT_TRUE(param);
  EXPECT_EQ(AERedSum(param.get()), kMarkSum);
}

// Widths above 8 valid bits switch to 16-bit containers: mode 1 gives 8 at 8 bits and 16 at 12
// bits. Modes 9 and 200 both expect BGR with one channel.
INSTANTIATE_TEST_SUITE_P(
    Modes, ColourModeTest,
    ::testing::Values(ColourModeCase{0, 12, QEL_SIGNAL_RAW, 1, 16}, ColourModeCase{1, 8, QEL_SIGNAL_BGR, 3, 8},
                      ColourModeCase{1, 12, QEL_SIGNAL_BGR, 3, 16}, ColourModeCase{2, 8, QEL_SIGNAL_BGR, 4, 8},
                      ColourModeCase{3, 8, QEL_SIGNAL_RGB, 3, 8}, ColourModeCase{4, 10, QEL_SIGNAL_RGB, 4, 16},
                      ColourModeCase{5, 8, QEL_SIGNAL_YCBCR, 3, 8}, ColourModeCase{6, 8, QEL_SIGNAL_MONO, 1, 8},
                      ColourModeCase{6, 10, QEL_SIGNAL_MONO, 1, 16}, ColourModeCase{9, 8, QEL_SIGNAL_BGR, 1, 8},
                      ColourModeCase{200, 16, QEL_SIGNAL_BGR, 1, 16}),
    [](const ::testing::TestParamInfo<ColourModeCase>& info) {
      // Produces names such as Mode1Bits12. std::to_string receives the uint8_t promoted to int,
      // so it prints digits rather than a character. Every (mode, bits) pair in the table is
      // distinct, which keeps the names unique.
      return "Mode" + std::to_string(info.param.colourMode) + "Bits" + std::to_string(info.param.validBits);
    });

TEST_F(QelGetImageTest, MonochromeRowsAreWidthBytesAt8BitsAndTwiceThatAbove) {
  for (const uint8_t bits : {uint8_t{8}, uint8_t{10}}) {
    SyntheticRawSpec spec;
    spec.width = 30;
    spec.height = 10;
    spec.colourMode = 6;
    spec.validBits = bits;
    // At width 30, 8 bits take one byte a sample and 10 bits take two. At 10 bits the trailer
    // starts at 4096 + 60 × 10 = 4696.
    const uint64_t rowBytes = bits == 8 ? 30 : 60;
    ASSERT_EQ(SyntheticRawTrailerOffset(spec), layout::kHeaderBytes + rowBytes * 10);
    const std::vector<uint8_t> block = MarkedBlock(spec);
    Ref<IQelImage> image;
    // int{bits} makes the failure message print the number rather than a raw byte.
    ASSERT_EQ(QelGetImage(image.out(), block.data(), block.size()), S_OK) << int{bits};
    EXPECT_EQ(image->GetLineBytes(), rowBytes);
    EXPECT_EQ(std::memcmp(image->GetBuffer(), block.data() + layout::kHeaderBytes, image->GetDataSize()), 0);
    Ref<Lumbrel::IQelZQImageParam> param(AttachedParam(image.get()));
    EXPECT_EQ(AERedSum(param.get()), kMarkSum);
  }
}

TEST_F(QelGetImageTest, WideLinesThatRunPastTheBlockAreRefused) {
  // Colour mode 1 at 12 bits: the image takes 6 bytes a pixel, the block has 4. 64 x 65 pixels
  // of 6 bytes run 128 bytes past the end of the block.
  SyntheticRawSpec spec;
  spec.width = 64;
  spec.height = 65;
  spec.colourMode = 1;
  spec.validBits = 12;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  IQelImage* image = reinterpret_cast<IQelImage*>(uintptr_t{0x1234});
  // When the module refuses a block whose size it has checked, it clears the out pointer instead
  // of leaving the sentinel.
  EXPECT_EQ(QelGetImage(&image, block.data(), block.size()), E_INVALIDARG);
  EXPECT_EQ(image, nullptr);
  // The parameter object alone needs only the block's own geometry.
  Ref<IQelImageParam> param;
  EXPECT_EQ(QelGetImageParam(param.out(), block.data(), block.size()), S_OK);
}

TEST_F(QelGetImageTest, TruncatedBlocksAreRefusedAtEveryBoundary) {
  SyntheticRawSpec spec;
  spec.width = 16;
  spec.height = 8;
  const std::vector<uint8_t> whole = WriteSyntheticRaw(spec);
  const uint64_t trailer = SyntheticRawTrailerOffset(spec);
  // The sizes cover a cut inside the header, one byte either side of the header's end, one byte
  // either side of the trailer offset, and one byte short of the whole block. Every one of them
  // must be refused by both exports.
  for (const uint64_t size : {uint64_t{1}, uint64_t{253}, layout::kHeaderBytes - 1, layout::kHeaderBytes, trailer - 1,
                              trailer, trailer + 1, whole.size() - 1}) {
    // An exact-size copy, so that a read beyond it is caught.
    const std::vector<uint8_t> block(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    IQelImage* image = reinterpret_cast<IQelImage*>(uintptr_t{0x1234});
    EXPECT_EQ(QelGetImage(&image, block.data(), block.size()), E_INVALIDARG) << size;
    EXPECT_EQ(image, nullptr);
    IQelImageParam* param = reinterpret_cast<IQelImageParam*>(uintptr_t{0x1234});
    EXPECT_EQ(QelGetImageParam(&param, block.data(), block.size()), E_INVALIDARG) << size;
    EXPECT_EQ(param, nullptr);
  }
  Ref<IQelImageParam> param;
  // A valid pointer with a size of 0 is refused, and the out pointer ends up null.
  EXPECT_EQ(QelGetImageParam(param.out(), whole.data(), 0), E_INVALIDARG);
  EXPECT_EQ(param.get(), nullptr);
}

TEST_F(QelGetImageTest, LyingGeometryIsRefused) {
  SyntheticRawSpec spec;
  spec.width = 16;
  spec.height = 8;
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  struct Lie {
    uint16_t width, height;
    uint8_t colourMode;
  };
  // The four lies are: 65535 × 65535 pixels, a 1600 × 1200 image in a block written for 16 × 8,
  // one column more than the rows written, and the right size with colour mode 3. Width, height
  // and mode are rewritten on every pass, so no earlier lie carries over into the next one.
  for (const Lie lie : {Lie{65535, 65535, 1}, Lie{1600, 1200, 0}, Lie{17, 8, 0}, Lie{16, 8, 3}}) {
    PutLittleEndian(block, layout::kWidth, lie.width, 2);
    PutLittleEndian(block, layout::kHeight, lie.height, 2);
    block[layout::kColourMode] = lie.colourMode;
    Ref<IQelImage> image;
    EXPECT_EQ(QelGetImage(image.out(), block.data(), block.size()), E_INVALIDARG) << lie.width;
    EXPECT_EQ(image.get(), nullptr);
  }
}

TEST_F(QelGetImageTest, UnusableGeometryGivesAClearErrorAndNoImage) {
  struct Case {
    uint16_t width;
    uint8_t validBits;
  };
  // The cases are 0 valid bits, 17 valid bits (more than a 16-bit container holds), and a width of
  // 0. Each must be refused with the out pointer cleared.
  for (const Case c : {Case{16, 0}, Case{16, 17}, Case{0, 12}}) {
    SyntheticRawSpec spec;
    spec.width = c.width;
    spec.height = 8;
    spec.validBits = c.validBits;
    const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
    IQelImage* image = reinterpret_cast<IQelImage*>(uintptr_t{0x1234});
    EXPECT_EQ(QelGetImage(&image, block.data(), block.size()), E_INVALIDARG) << c.width << " " << int{c.validBits};
    EXPECT_EQ(image, nullptr);
  }
}

TEST_F(QelGetImageTest, AFullIPBufferGivesOutOfMemoryAndNoImage) {
  SyntheticRawSpec spec;
  spec.width = 256;
  spec.height = 128;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  Ref<IQelIPBuffer> buffer;
  // The buffer gets one 64 KiB block and is activated. QelGetImage must then fail with
  // E_OUTOFMEMORY for a 256 × 128 block and clear the out pointer.
  ASSERT_EQ(QelCreateIPBuffer(buffer.out()), S_OK);
  ASSERT_EQ(buffer->AddBlock(64 * 1024, nullptr), S_OK);
  ASSERT_EQ(buffer->Activate(), S_OK);
  IQelImage* image = reinterpret_cast<IQelImage*>(uintptr_t{0x1234});
  EXPECT_EQ(QelGetImage(&image, block.data(), block.size()), E_OUTOFMEMORY);
  EXPECT_EQ(image, nullptr);
  // Deactivation is checked as well, so the buffer leaves the active state before the Ref drops
  // it.
  EXPECT_EQ(buffer->Deactivate(), S_OK);
}

TEST_F(QelGetImageTest, SimulatorWithoutDataGivesTheTestImage) {
  WriteSimulatorIni("Simulator=1\n");
  Ref<IQelImage> image;
  // A null pointer with size 0 is accepted only because the ini has Simulator=1.
  ASSERT_EQ(QelGetImage(image.out(), nullptr, 0), S_OK);
  EXPECT_EQ(image->GetSignalType(), QEL_SIGNAL_RAW);
  EXPECT_EQ(image->GetWidth(), 1434u);
  EXPECT_EQ(image->GetHeight(), 1050u);
  EXPECT_EQ(image->GetBitPerCh(), 16u);
  EXPECT_EQ(image->GetChPerPel(), 1u);
  EXPECT_EQ(image->GetEffectiveBitPerCh(), 12u);
  const auto* samples = static_cast<const uint16_t*>(image->GetBuffer());
  uint16_t lowest = 0xFFFF, highest = 0;
  // Every sample must fit in the 12 valid bits (at most 4095), and the image must not be a single
  // flat value.
  for (size_t i = 0; i < size_t{1434} * 1050; ++i) {
    lowest = std::min(lowest, samples[i]);
    highest = std::max(highest, samples[i]);
  }
  EXPECT_LE(highest, 4095);
  EXPECT_GT(highest, lowest);
  // The attachment answers the simulator's own width, not the test image's.
  Ref<Lumbrel::IQelZQImageParam> param(AttachedParam(image.get()));
  ASSERT_TRUE(param);
  uint32_t width = 0;
  EXPECT_EQ(param->GetImageWidth(&width), S_OK);
  // 1688 is the attachment's width, which differs from the 1434 columns of the image itself.
  EXPECT_EQ(width, 1688u);
  // Not initialised: camera type 0, whatever the file says.
  Ref<IQelArray<unsigned short>> knots;
  EXPECT_EQ(param->GetKnotTable1(knots.out()), S_OK);
}

TEST_F(QelGetImageTest, SimulatorWithDataCopiesFromTheIniGeometryWithinTheBlock) {
  WriteSimulatorIni("Simulator=1\nImageWidth=8\nImageHeight=4\nImageHeaderSize=16\nValidBitsPerPixel=12\n");
  // The data is a 16-byte header followed by 8 × 4 samples of 2 bytes, 80 bytes in all. Each byte
  // holds its own index, so the memcmp at offset 16 shows the copy starts just after the header.
  std::vector<uint8_t> data(16 + 8 * 4 * 2);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  Ref<IQelImage> image;
  ASSERT_EQ(QelGetImage(image.out(), data.data(), data.size()), S_OK);
  EXPECT_EQ(image->GetWidth(), 8u);
  EXPECT_EQ(image->GetHeight(), 4u);
  EXPECT_EQ(std::memcmp(image->GetBuffer(), data.data() + 16, 64), 0);
  // One byte short, and a header size that does not fit at all.
  const std::vector<uint8_t> shorter(data.begin(), data.end() - 1);
  // An 80-byte geometry in a 79-byte block is refused. The image that image.out() held is gone
  // afterwards.
  EXPECT_EQ(QelGetImage(image.out(), shorter.data(), shorter.size()), E_INVALIDARG);
  EXPECT_EQ(image.get(), nullptr);
  WriteSimulatorIni("Simulator=1\nImageWidth=8\nImageHeight=4\nImageHeaderSize=-16\nValidBitsPerPixel=12\n");
  // A negative ImageHeaderSize is refused even though the block is long enough.
  EXPECT_EQ(QelGetImage(image.out(), data.data(), data.size()), E_INVALIDARG);
}

TEST_F(QelGetImageTest, TheSwitchIsReadAtEveryCall) {
  Ref<IQelImageParam> param;
  // Null data is refused until the ini turns the simulator on, accepted while it is on, and
  // refused again once it is off. The ini is therefore not cached between calls.
  EXPECT_EQ(QelGetImageParam(param.out(), nullptr, 0), E_INVALIDARG);
  WriteSimulatorIni("Simulator=1\n");
  EXPECT_EQ(QelGetImageParam(param.out(), nullptr, 0), S_OK);
  ASSERT_TRUE(param);
  // ZqFace gives the module's own parameter interface. Its width of 1688 matches the simulator
  // attachment seen in the test above.
  Ref<Lumbrel::IQelZQImageParam> face(ZqFace(param.get()));
  ASSERT_TRUE(face);
  uint32_t width = 0;
  EXPECT_EQ(face->GetImageWidth(&width), S_OK);
  EXPECT_EQ(width, 1688u);
  WriteSimulatorIni("Simulator=0\n");
  EXPECT_EQ(QelGetImageParam(param.out(), nullptr, 0), E_INVALIDARG);
}

TEST_F(QelGetImageTest, EepromOnlyObjectHasNoBlock) {
  Ref<IQelImageParam> param;
  const std::vector<uint16_t> words(1536, 0x1234);
  IQelImageParam* refused = reinterpret_cast<IQelImageParam*>(uintptr_t{0x1234});
  // A word count of 0 and a null pointer with a count of 10 are both refused, and both clear the
  // out pointer.
  EXPECT_EQ(QelGetImageParamForEeprom(&refused, words.data(), 0), E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);
  refused = reinterpret_cast<IQelImageParam*>(uintptr_t{0x1234});
  EXPECT_EQ(QelGetImageParamForEeprom(&refused, nullptr, 10), E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);
  // The simulator switch does not matter.
  WriteSimulatorIni("Simulator=1\n");
  ASSERT_EQ(QelGetImageParamForEeprom(param.out(), words.data(), words.size()), S_OK);
  Ref<Lumbrel::IQelZQImageParam> face(ZqFace(param.get()));
  ASSERT_TRUE(face);
  uint32_t width = 7;
  // An object built from EEPROM words alone has no block. Width, header and AE sums all fail with
  // E_FAIL and leave their outputs untouched (7, 1 and 4).
  EXPECT_EQ(face->GetImageWidth(&width), E_FAIL);
  EXPECT_EQ(width, 7u);
  Ref<IQelArray<unsigned char>> header;
  EXPECT_EQ(face->GetImageHeader(header.out()), E_FAIL);
  uint64_t sums[4] = {1, 2, 3, 4};
  EXPECT_EQ(face->GetAESum(&sums[0], &sums[1], &sums[2], &sums[3]), E_FAIL);
  EXPECT_EQ(sums[0], 1u);
  EXPECT_EQ(sums[3], 4u);
}

// This is the sink callback. The void pointer is the vector passed to DrallowSetSink, and each
// line reported is appended to it.
void CollectLine(const char* line, void* lines) { static_cast<std::vector<std::string>*>(lines)->emplace_back(line); }

// Runs in a process of its own: calls each export three times, reports on stderr how many
// coverage lines each of the two sites wrote, and leaves. The fixture's destructor does not run
// here, so its folder goes first.
[[noreturn]] void CallExportsAndReportCoverage(const std::string& folder) {
  std::vector<std::string> lines;
  // The sink is installed before the first call, so the sites' lines from the very first call are
  // caught.
  DrallowSetSink(&CollectLine, &lines);
  for (int i = 0; i < 3; ++i) {
    IQelImage* image = nullptr;
    QelGetImage(&image, nullptr, 0);
    IQelImageParam* param = nullptr;
    QelGetImageParam(&param, nullptr, 0);
  }
  // The sink is removed before the vector is read and the process exits, so nothing writes to it
  // after this point.
  DrallowSetSink(nullptr, nullptr);
  int image = 0, param = 0;
  for (const std::string& line : lines) {
    // Only lines containing "ONE TIME true" are counted. The "(80)" and "(330)" tags, taken as
    // they stand, tell the two sites apart.
    if (line.find("ONE TIME true") == std::string::npos) continue;
    if (line.find("(80)") != std::string::npos) ++image;
    if (line.find("(330)") != std::string::npos) ++param;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  // EXPECT_EXIT matches this stderr text. With three rounds of calls, each count must still be 1.
  std::fprintf(stderr, "coverage lines: image %d, param %d\n", image, param);
  std::exit(0);
}

// The sites' flags last as long as the process, and an earlier test of this program may have
// passed them already: the calls run in a fresh process (the "threadsafe" death-test style
// starts the program anew for this test alone), whichever way the program is run.
TEST_F(QelGetImageTest, EachCoverageLineIsWrittenOncePerProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child must exit with code 0 and print the expected counts; any other exit or text fails
  // the test.
  EXPECT_EXIT(CallExportsAndReportCoverage(dir_.Path()), ::testing::ExitedWithCode(0),
              "coverage lines: image 1, param 1");
}

}  // namespace
}  // namespace zq::test
