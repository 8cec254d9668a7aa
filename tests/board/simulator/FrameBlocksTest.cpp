// The header and footer the simulator writes around ZQ12 and CIF3 frames: positions, magic words,
// the values taken from the registers, the frame counter and the settings-changed flag.
#include "SimulatorTestSupport.h"
#include "board/FrameBlockLayout.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes from at as a little-endian 32-bit value. There is no bounds check, so at + 3
// must lie inside b; four 0xFF bytes give 4294967295.
uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
// Joins two 32-bit reads with the lower address as the low word, so eight bytes read as one
// little-endian 64-bit value.
uint64_t U64(const Bytes& b, size_t at) { return U32(b, at) | static_cast<uint64_t>(U32(b, at + 4)) << 32; }
// Copies n bytes starting at at; at + n must not pass the end of b.
Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

class FrameBlocksTest : public SimulatorTest {
 protected:
  // The Board key is written before the simulator is built. Tests that switch boards partway drop
  // the old simulator and call ResetProcessStateForTests before calling this again.
  std::unique_ptr<TestSimulator> Make(const char* board) {
    SetKey("Board", board);
    return std::make_unique<TestSimulator>();
  }
  // A frame buffer for width x height four-byte pixels with both blocks.
  static Bytes Frame(int32_t width, int32_t height) {
    // Room for a 4096-byte header, the pixels at four bytes each and an 8192-byte trailer; for 680
    // x 512 that is 4096 + 1392640 + 8192 = 1404928 bytes. The 0xEE fill shows every byte the
    // writer leaves alone.
    return Bytes(4096 + static_cast<size_t>(width) * height * 4 + 8192, 0xEE);
  }
  static size_t Write(TestSimulator& simulator, Bytes& frame, int live, int32_t width, int32_t height, int shot = 0,
                      int shots = 0) {
    // The whole buffer size is passed, so the writer can see whether its blocks fit. The result is
    // compared with the footer's end offset, or with 0 when no blocks were written.
    return simulator.WriteFrameHeaderFooter(frame.data(), frame.size(), live, width, height, shot, shots);
  }
};

TEST_F(FrameBlocksTest, FooterFollowsThePixelsOfTheFormat) {
  auto simulator = Make("ZQ12");
  struct Case {
    uint8_t format, flag;
    size_t footer;
  };
  // The footer sits at 4096 plus width x height times the bytes per pixel that format 0x0602 and
  // flag 0x0603 select: 680 x 512 x 4 = 1392640 for format 0, x 2 = 696320 for format 1 with flag
  // 1 and for formats 4 and 5, x 1 = 348160 for format 1 with flag 0.
  for (const Case c : {Case{0, 0, 4096 + 1392640}, Case{1, 1, 4096 + 696320}, Case{1, 0, 4096 + 348160},
                       Case{4, 0, 4096 + 696320}, Case{5, 3, 4096 + 696320}}) {
    SCOPED_TRACE(int{c.format});
    SetRegister(0x0602, {c.format});
    SetRegister(0x0603, {c.flag});
    Bytes frame = Frame(680, 512);
    // On ZQ12 the footer is 4096 bytes, so the writer returns the offset just past it.
    EXPECT_EQ(Write(*simulator, frame, 1, 680, 512), c.footer + 4096);
    EXPECT_EQ(Slice(frame, 0, 8), (Bytes{0x44, 0x41, 0x45, 0x48, 0x00, 0x10, 0x31, 0x00}));
    EXPECT_EQ(frame[8], 0x01);  // live
    EXPECT_EQ(frame[10], c.format);
    // Only bit 0 of the flag reaches byte 12, so the flag 3 case reads back 1.
    EXPECT_EQ(frame[12], c.flag & 1);
    // Width 680 = 0x02A8 and height 512 = 0x0200 are 16-bit little-endian values at 16 and 20,
    // with two zero bytes between them.
    EXPECT_EQ(Slice(frame, 16, 6), (Bytes{0xA8, 0x02, 0, 0, 0x00, 0x02}));
    // Bytes 4 and 5 read 0x1000 = 4096 little-endian, the same size word as in the header.
    EXPECT_EQ(Slice(frame, c.footer, 6), (Bytes{0x54, 0x4F, 0x4F, 0x46, 0x00, 0x10}));
    EXPECT_EQ(frame[c.footer + 4096], 0xEE);  // nothing past the footer
    EXPECT_EQ(frame[4096], 0xEE);             // the pixels are not touched
  }
}

TEST_F(FrameBlocksTest, FormatsWithoutAPixelSizeGetNoBlocks) {
  auto simulator = Make("ZQ12");
  for (const uint8_t format : {uint8_t{2}, uint8_t{3}, uint8_t{6}, uint8_t{9}}) {
    // Still frames (live 0) take their format from 0x0702, not 0x0602.
    SetRegister(0x0702, {format});
    Bytes frame = Frame(690, 1548);
    EXPECT_EQ(Write(*simulator, frame, 0, 690, 1548, 1, 3), 0u);
    // A fresh Frame of the same size equals the untouched buffer, so this proves no byte was
    // written.
    EXPECT_EQ(frame, Frame(690, 1548));
  }
  // Other models write none either, and a frame too small for the blocks is left alone.
  SetRegister(0x0702, {0});
  // This buffer holds only the header and pixels, with no trailer room, so the writer returns 0
  // even for format 0.
  Bytes small(4096 + 680 * 512 * 4, 0xEE);
  EXPECT_EQ(simulator->WriteFrameHeaderFooter(small.data(), small.size(), 0, 680, 512, 1, 1), 0u);
  EXPECT_EQ(small, Bytes(small.size(), 0xEE));
  // The ZQ12 simulator is dropped and process state reset before a ZQ10 is built, so nothing from
  // the earlier runs carries over.
  simulator.reset();
  CCameraBoardZQSimulator::ResetProcessStateForTests();
  auto zq10 = Make("ZQ10");
  Bytes frame = Frame(680, 512);
  EXPECT_EQ(Write(*zq10, frame, 1, 680, 512), 0u);
}

TEST_F(FrameBlocksTest, Zq12HeaderAndFooterValuesComeFromTheRegisters) {
  auto simulator = Make("ZQ12");
  SetRegister(0x0601, {2});                       // binning
  SetRegister(0x0602, {1});                       // format
  SetRegister(0x0604, {3});                       // direction
  SetRegister(0x0F02, {0x40});                    // defect bit
  SetRegister(0x050B, {1});                       // CS
  SetRegister(0x0108, {0x3C, 0x00, 0x02, 0x00});  // 2 / 60
  SetRegister(0x0105, {10, 20, 30, 0x64});        // AE R G B
  SetRegister(0x0203, {40, 50, 60});              // WB
  SetRegister(0x0102, {1, 2, 3, 4, 5, 6, 7, 8});
  SetRegister(0x0201, {11, 12, 13, 14, 15, 16, 17, 18});
  SetRegister(0x0401, {21, 22, 23, 24, 25, 26, 27, 28});
  SetRegister(0x0402, {0x32, 0xFF, 0x00});
  Bytes frame = Frame(340, 256);
  // Format 1 without the 0x0603 flag is one byte per pixel, so the footer sits at 4096 + 340 x
  // 256.
  const size_t footer = 4096 + 340 * 256;
  ASSERT_EQ(Write(*simulator, frame, 1, 340, 256), footer + 4096);
  EXPECT_EQ(frame[9], 2);
  // Byte 11 carries direction 3 with bit 2 also set.
  EXPECT_EQ(frame[11], 3 | 4);
  EXPECT_EQ(frame[13], 1);
  // The register holds the denominator then the numerator; the header holds numerator 2 first,
  // then two zero bytes, then denominator 0x3C.
  EXPECT_EQ(Slice(frame, 36, 6), (Bytes{0x02, 0x00, 0, 0, 0x3C, 0x00}));
  EXPECT_EQ(U32(frame, footer + 12), 10u);  // AE red, again where the focus scale is read
  // After that red copy, AE fills 16 with R, 20 and 24 with G and 28 with B. White balance repeats
  // green the same way at 40 to 52.
  EXPECT_EQ(U32(frame, footer + 16), 10u);
  EXPECT_EQ(U32(frame, footer + 20), 20u);
  EXPECT_EQ(U32(frame, footer + 24), 20u);
  EXPECT_EQ(U32(frame, footer + 28), 30u);
  // Within each four-byte half of 0x0102 the two 16-bit words are swapped: 1, 2, 3, 4 become 3, 4,
  // 1, 2.
  EXPECT_EQ(Slice(frame, footer + 32, 8), (Bytes{3, 4, 1, 2, 7, 8, 5, 6}));
  EXPECT_EQ(U32(frame, footer + 40), 40u);
  EXPECT_EQ(U32(frame, footer + 44), 50u);
  EXPECT_EQ(U32(frame, footer + 48), 50u);
  EXPECT_EQ(U32(frame, footer + 52), 60u);
  EXPECT_EQ(Slice(frame, footer + 56, 8), (Bytes{13, 14, 11, 12, 17, 18, 15, 16}));
  // The single byte 0xFF is repeated into all four bytes, giving 0xFFFFFFFF.
  EXPECT_EQ(U32(frame, footer + 64), 4294967295u);  // MaxRGB of 0xFF
  EXPECT_EQ(Slice(frame, footer + 68, 8), (Bytes{23, 24, 21, 22, 27, 28, 25, 26}));
  // The first live frame of a fresh process carries counter 1.
  EXPECT_EQ(U32(frame, footer + 100), 1u);
  EXPECT_EQ(Slice(frame, footer + 104, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(U32(frame, footer + 8), 0u);    // white-balance factors stay 0
  EXPECT_EQ(U32(frame, footer + 112), 0u);  // and the exposure-sum scale
}

TEST_F(FrameBlocksTest, StillFramesCarryTheirShotAndNoEvaluationValues) {
  auto simulator = Make("ZQ12");
  SetRegister(0x0105, {10, 20, 30, 0x64});
  SetRegister(0x0702, {5});
  SetRegister(0x0703, {1});
  // The counter is reached through a static accessor. It is primed here to show that a still
  // leaves it unchanged.
  TestSimulator::FrameCounter().store(7);
  Bytes frame = Frame(1380, 1548);
  const size_t footer = 4096 + 1380 * 1548 * 2;
  // Shot 2 of 6 on a still frame; format 5 with flag 1 gives two bytes per pixel.
  ASSERT_EQ(Write(*simulator, frame, 0, 1380, 1548, 2, 6), footer + 4096);
  EXPECT_EQ(frame[8], 0x02);
  // The 64 bytes from footer + 12 hold the evaluation values on live frames. A still clears them
  // even though 0x0105 is set.
  EXPECT_EQ(Slice(frame, footer + 12, 64), Bytes(64, 0));
  EXPECT_EQ(U32(frame, footer + 100), 0u);
  // The footer holds the shot total at 104, this shot at 106 and the settings flag at 108.
  EXPECT_EQ(frame[footer + 104], 6);
  EXPECT_EQ(frame[footer + 106], 2);
  EXPECT_EQ(frame[footer + 108], 0);
  EXPECT_EQ(TestSimulator::FrameCounter().load(), 7u);  // stills do not count
}

TEST_F(FrameBlocksTest, FrameCounterWrapsAfter0x80000) {
  auto simulator = Make("ZQ12");
  // The counter is moved on before it is written: 0x7FFFF becomes 0x80000, and the next two frames
  // wrap to 0 and 1, so 0x80000 is the highest value ever written.
  TestSimulator::FrameCounter().store(0x7FFFF);
  const size_t footer = 4096 + 680 * 512 * 4;
  Bytes frame = Frame(680, 512);
  std::vector<uint32_t> counters;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(Write(*simulator, frame, 1, 680, 512), 0u);
    counters.push_back(U32(frame, footer + 100));
  }
  EXPECT_EQ(counters, (std::vector<uint32_t>{0x80000, 0, 1}));
}

TEST_F(FrameBlocksTest, SettingsChangedFlagMarksOnlyTheFirstFrameAfterAChange) {
  auto simulator = Make("ZQ12");
  const size_t footer = 4096 + 680 * 512 * 4;
  Bytes frame = Frame(680, 512);
  auto flag = [&] {
    EXPECT_NE(Write(*simulator, frame, 1, 680, 512), 0u);
    return frame[footer + 108];
  };
  // The first frame after the process starts does not count as a change.
  EXPECT_EQ(flag(), 0);  // the first frame of the process
  EXPECT_EQ(flag(), 0);
  SetRegister(0x0601, {1});
  EXPECT_EQ(flag(), 1);
  EXPECT_EQ(flag(), 0);
  SetRegister(0x0604, {2});
  EXPECT_EQ(flag(), 1);
  // A new size counts as a change too.
  Bytes small = Frame(340, 256);
  ASSERT_NE(Write(*simulator, small, 1, 340, 256), 0u);
  // The default format 0 gives four bytes per pixel, so the flag of this 340 x 256 frame sits at
  // 4096 + 340 x 256 x 4 + 108.
  EXPECT_EQ(small[4096 + 340 * 256 * 4 + 108], 1);
}

TEST_F(FrameBlocksTest, Cif3BlocksFollowTheFrameCycle) {
  auto simulator = Make("ZQ20");
  SetRegister(0x010B, {2});
  SetRegister(0x0108, {1, 2, 3, 4, 5, 6, 7, 8});
  SetRegister(0x0105, {10, 20, 30, 0x64});
  SetRegister(0x0203, {40, 50, 60});
  SetRegister(0x0303, {70, 80, 90});
  SetRegister(0x0102, {1, 2, 3, 4, 5, 6, 7, 8});
  SetRegister(0x0301, {31, 32, 33, 34, 35, 36, 37, 38});
  SetRegister(0x0602, {1});
  SetRegister(0x0603, {1});  // two bytes per pixel
  // Selects the second frame of the cycle, which decides which half of 0x0108 the header carries.
  simulator->m_nLiveFrameNumber.store(2);
  Bytes frame = Frame(680, 512);
  const size_t footer = 4096 + 680 * 512 * 2;
  // The CIF3 trailer is 8192 bytes, twice the ZQ12 one, and footer bytes 4 and 5 read 0x2000 to
  // match.
  ASSERT_EQ(Write(*simulator, frame, 1, 680, 512), footer + 8192);
  // The second frame of the cycle takes bytes 4 to 7 of id 27, high word first.
  EXPECT_EQ(Slice(frame, 0, 28), (Bytes{0x44, 0x41, 0x45, 0x48, 0x00, 0x10, 0x31, 0, 1, 0, 1, 0, 8, 7,
                                        6,    5,    1,    0,    0,    0,    2,    0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Slice(frame, footer, 6), (Bytes{0x54, 0x4F, 0x4F, 0x46, 0x00, 0x20}));
  // Each evaluation value widens to 64 bits: R at 8, G at both 16 and 24, B at 32.
  EXPECT_EQ(U64(frame, footer + 8), 10u);
  EXPECT_EQ(U64(frame, footer + 16), 20u);
  EXPECT_EQ(U64(frame, footer + 24), 20u);
  EXPECT_EQ(U64(frame, footer + 32), 30u);
  // Here each four-byte half is fully reversed, unlike the ZQ12 word swap: 1, 2, 3, 4 become 4, 3,
  // 2, 1.
  EXPECT_EQ(Slice(frame, footer + 40, 8), (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));
  EXPECT_EQ(U64(frame, footer + 48), 40u);
  EXPECT_EQ(U64(frame, footer + 88), 70u);
  EXPECT_EQ(U64(frame, footer + 112), 90u);
  EXPECT_EQ(Slice(frame, footer + 120, 8), (Bytes{34, 33, 32, 31, 38, 37, 36, 35}));
  // 842150450 is 0x32323232: the byte repeated into the four low bytes, with the upper half zero.
  EXPECT_EQ(U64(frame, footer + 128), 842150450u);  // MaxRGB of the initial 0x32
  EXPECT_EQ(U32(frame, footer + 144), 1u);          // first frame: counter 1, flag clear
  // Five 1024-byte blocks from footer + 256 each hold a single fill byte throughout, ending at
  // footer + 5376.
  for (int block = 0; block < 5; ++block) {
    static constexpr uint8_t kFill[5] = {0x00, 0x80, 0x64, 0x64, 0x80};
    EXPECT_EQ(Slice(frame, footer + 256 + 1024 * block, 1024), Bytes(1024, kFill[block])) << block;
  }
  EXPECT_EQ(frame[footer + 8192], 0xEE);

  // A changed setting sets bit 0 of byte 146, which is cleared again on the next frame.
  SetRegister(0x0601, {1});
  ASSERT_NE(Write(*simulator, frame, 1, 680, 512), 0u);
  EXPECT_EQ(frame[footer + 146] & 1, 1);
  ASSERT_NE(Write(*simulator, frame, 1, 680, 512), 0u);
  EXPECT_EQ(frame[footer + 146] & 1, 0);
}

TEST_F(FrameBlocksTest, Cif3StillFramesAreFourBytesAPixelWithAnEmptyTrailer) {
  auto simulator = Make("ZQ13");
  SetRegister(0x0105, {10, 20, 30, 0x64});
  SetRegister(0x0602, {2});  // a live format without a pixel size does not matter for stills
  Bytes frame = Frame(1600, 1200);
  const size_t footer = 4096 + 1600 * 1200 * 4;
  // Stills here use four bytes per pixel, so the live format 2, which would give no blocks, plays
  // no part.
  ASSERT_EQ(Write(*simulator, frame, 0, 1600, 1200, 1, 1), footer + 8192);
  EXPECT_EQ(Slice(frame, footer, 4), (Bytes{0x54, 0x4F, 0x4F, 0x46}));
  // Past the magic word and bytes 4 to 7, the whole still trailer is zero, evaluation values
  // included.
  EXPECT_EQ(Slice(frame, footer + 8, 8192 - 8), Bytes(8192 - 8, 0));
  EXPECT_EQ(frame[20], 1);
}

}  // namespace
}  // namespace zq::board::simtest
