// Frame processing of the simulator: effect stage and its getters, the 19-bit frame marker, the
// mosaic filter, the packers, and the evaluation values written back to the registers.
#include <cmath>
#include <numeric>

#include "SimulatorTestSupport.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

class FrameProcessingTest : public SimulatorTest {
 protected:
  std::unique_ptr<TestSimulator> Make(const char* board) {
    SetKey("Board", board);
    return std::make_unique<TestSimulator>();
  }
  // Returns the address of pixel (x, y) in a row-major frame with p bytes per pixel, four by
  // default.
  static const uint8_t* Pixel(const Bytes& frame, int width, int x, int y, int p = 4) {
    return frame.data() + (static_cast<size_t>(y) * width + x) * p;
  }
};

// --- Mosaic ---

TEST_F(FrameProcessingTest, MosaicAveragesBlocksCutAtTheFrameEdge) {
  auto simulator = Make("ZQ12");
  Bytes frame(170 * 8 * 4);
  for (int x = 0; x < 170; ++x) {
    for (int y = 0; y < 8; ++y) {
      uint8_t* p = frame.data() + (y * 170 + x) * 4;
      // Each byte gets its own pattern (x, ten times y, a constant, x + y), so every channel's
      // block average can be worked by hand.
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y * 10);
      p[2] = 7;
      p[3] = static_cast<uint8_t>(x + y);
    }
  }
  const Bytes original = frame;
  // A size of 1 makes each block a single pixel, so the frame must come back unchanged.
  SetKey("MosaicFilterSize", "1");
  simulator->ZQ_Filter(frame.data(), 170, 8);
  EXPECT_EQ(frame, original);

  SetKey("MosaicFilterSize", "8");
  // 170 = 21 x 8 + 2, so the last block column is two pixels wide. Averages truncate: columns 0 to
  // 7 sum to 28, and 28 / 8 gives 3.
  simulator->ZQ_Filter(frame.data(), 170, 8);
  // First block: columns 0-7 average 3 (28 / 8), rows 0-7 average 35.
  EXPECT_EQ(Bytes(Pixel(frame, 170, 5, 6), Pixel(frame, 170, 5, 6) + 4), (Bytes{3, 35, 7, 11}));
  // The last block column is 2 pixels wide: columns 168 and 169 average 168.
  EXPECT_EQ(Pixel(frame, 170, 169, 0)[0], 168);
  // Column 167 lies in the block 160 to 167, which sums to 1308 and averages 163, the same as (160
  // + 167) / 2 in integer arithmetic.
  EXPECT_EQ(Pixel(frame, 170, 167, 0)[0], (160 + 167) / 2);
  // The fourth byte is not a sample.
  EXPECT_EQ(Pixel(frame, 170, 169, 7)[3], static_cast<uint8_t>(169 + 7));
}

TEST_F(FrameProcessingTest, MosaicOnTheMonochromeModelAveragesTheSingleSample) {
  auto simulator = Make("ZQ40BW");
  SetKey("MosaicFilterSize", "2");
  // Two rows of four one-byte samples. With 2 x 2 blocks the left block 0, 10, 1, 3 sums to 14 and
  // gives 3; the right block 20, 30, 5, 7 sums to 62 and gives 15.
  Bytes frame = {0, 10, 20, 30, 1, 3, 5, 7};  // 4 x 2
  simulator->ZQ_Filter(frame.data(), 4, 2);
  EXPECT_EQ(frame, (Bytes{3, 3, 15, 15, 3, 3, 15, 15}));
}

// --- Frame marker ---

TEST_F(FrameProcessingTest, MarkerSquaresCarryTheCounterFromItsTopBit) {
  auto simulator = Make("ZQ12");
  SetRegister(0x0F08, {2});
  // Bits 18 and 0 are set, so the first and last squares are white and all between are black.
  TestSimulator::FrameMarker().store((1u << 18) | 1u);
  Bytes frame(680 * 512 * 4, 0x11);
  simulator->Overlay19bitFrameMarker(frame.data(), 680, 512);
  auto at = [&](int x, int y) { return Bytes(Pixel(frame, 680, x, y), Pixel(frame, 680, x, y) + 4); };
  const Bytes white = {255, 255, 255, 0}, black = {0, 0, 0, 0}, untouched = {0x11, 0x11, 0x11, 0x11};
  // Squares (c = 4): x 68 to 219, rows 388 to 395; square 0 is bit 18, square 18 bit 0.
  EXPECT_EQ(at(68, 388), white);
  EXPECT_EQ(at(75, 395), white);
  // Square n covers x 68 + 8n to 75 + 8n, so x 76 is square 1 (bit 17) and x 211 is square 17 (bit
  // 1), both clear.
  EXPECT_EQ(at(76, 388), black);
  EXPECT_EQ(at(211, 390), black);
  EXPECT_EQ(at(212, 388), white);
  EXPECT_EQ(at(219, 395), white);
  // Blocks from x 60, rows 380 to 403; white lines at x 91, 123, 155, 187.
  EXPECT_EQ(at(60, 380), black);
  EXPECT_EQ(at(91, 380), white);
  EXPECT_EQ(at(91, 388), white);
  EXPECT_EQ(at(187, 403), white);
  // Just outside the marked area, on every side, the 0x11 fill survives.
  EXPECT_EQ(at(59, 380), untouched);
  EXPECT_EQ(at(220, 388), untouched);
  EXPECT_EQ(at(68, 404), untouched);
  EXPECT_EQ(at(68, 379), untouched);
  // The overlay moves the counter on by one after drawing it.
  EXPECT_EQ(TestSimulator::FrameMarker().load(), (1u << 18) + 2u);
}

TEST_F(FrameProcessingTest, MarkerOnlyWhereTheModeAndWidthAskForIt) {
  struct Case {
    const char* board;
    uint8_t mode;
    uint16_t width;
    bool marked;
  };
  // Only mode 2 at width 170 and mode 6 at 340 on ZQ12, and mode 2 at 340 on ZQ40BW, are marked;
  // mode 3, width 1434, ZQ10 and ZQ13 are left alone.
  const Case cases[] = {{"ZQ12", 2, 170, true},   {"ZQ12", 6, 340, true},  {"ZQ12", 3, 680, false},
                        {"ZQ12", 2, 1434, false}, {"ZQ10", 2, 680, false}, {"ZQ40BW", 2, 340, true},
                        {"ZQ13", 2, 680, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.board) + " " + std::to_string(c.width));
    // The marker counter is process state, so each case resets it to 0; a case counts as marked
    // when the counter reaches 1.
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    auto simulator = Make(c.board);
    SetRegister(0x0F08, {c.mode});
    Bytes frame(static_cast<size_t>(c.width) * 600 * 4, 0x11);
    simulator->Overlay19bitFrameMarker(frame.data(), c.width, 600);
    EXPECT_EQ(TestSimulator::FrameMarker().load(), c.marked ? 1u : 0u);
  }
}

TEST_F(FrameProcessingTest, ZQ11FullWidthFieldsAreMarkedHigherAndOnlyWithTheirFieldMark) {
  auto simulator = Make("ZQ11");
  SetRegister(0x0F08, {2});
  SetRegister(0x0702, {0});
  Bytes frame(1360 * 260 * 4, 0x11);
  simulator->Overlay19bitFrameMarker(frame.data(), 1360, 260);
  // Byte 3 of the first pixel still holds the 0x11 fill, so nothing is drawn or counted.
  EXPECT_EQ(TestSimulator::FrameMarker().load(), 0u);
  // With byte 3 of the first pixel at 128, the field counts as marked and the counter moves to 1.
  frame[3] = 128;
  simulator->Overlay19bitFrameMarker(frame.data(), 1360, 260);
  EXPECT_EQ(TestSimulator::FrameMarker().load(), 1u);
  // c = 8: blocks from row 760 - 512 = 248, 48 rows tall, cut at the frame's 260 rows (the
  // squares, from row 264, fall outside).
  EXPECT_EQ(Pixel(frame, 1360, 120, 248)[0], 0);
  // Row 247 keeps the fill, and the blocks stop at the frame's last row, 259, rather than running
  // past it.
  EXPECT_EQ(Pixel(frame, 1360, 120, 247)[0], 0x11);
  EXPECT_EQ(Pixel(frame, 1360, 120, 259)[0], 0);
}

TEST_F(FrameProcessingTest, MarkerNearTheBottomIsCutAtTheFrame) {
  auto simulator = Make("ZQ40BW");  // one byte per pixel
  SetRegister(0x0F08, {2});
  Bytes frame(680 * 384, 0x11);  // the blocks start at row 380
  simulator->Overlay19bitFrameMarker(frame.data(), 680, 384);
  // Only rows 380 to 383 of the block area fit; row 383 at x 60 turns black and the frame still
  // counts.
  EXPECT_EQ(frame[383 * 680 + 60], 0);
  EXPECT_EQ(TestSimulator::FrameMarker().load(), 1u);
}

// --- Focus value ---

TEST_F(FrameProcessingTest, FocusValueIsTheLargestNeighbourDifferenceSumPerInnerPixel) {
  auto simulator = Make("ZQ12");
  // Region 0, 0, 6 x 6 on a 1360-wide frame (no scaling): 4 x 4 inner pixels.
  SetRegister(0x0401, {0, 0, 0, 0, 6, 0, 6, 0});
  Bytes frame(1360 * 8 * 4, 0);
  uint8_t* centre = frame.data() + (2 * 1360 + 2) * 4;
  centre[1] = 200;  // G: 200 at the centre, 4 x 50 around it: 400 / 16
  centre[2] = 100;  // R: 200 / 16
  // All three bytes read 25, the green result 400 / 16, which is larger than red's 200 / 16 = 12.
  simulator->CalcFCSValue(frame.data(), 1360, 8);
  EXPECT_EQ(Register(0x0402), (Bytes{25, 25, 25}));
}

TEST_F(FrameProcessingTest, FocusRegionsTooSmallOrOutsideGiveZero) {
  auto simulator = Make("ZQ12");
  Bytes frame(680 * 512 * 4, 0);
  // Byte 0 of every other pixel is 255, a pattern that would give a large value wherever a region
  // is measured.
  for (size_t i = 0; i < frame.size(); i += 8) frame[i] = 255;  // a strong pattern everywhere
  // On a 680-wide frame the region is halved: width 7 becomes 3.
  SetRegister(0x0401, {0, 0, 0, 0, 7, 0, 100, 0});
  simulator->CalcFCSValue(frame.data(), 680, 512);
  EXPECT_EQ(Register(0x0402), (Bytes{0, 0, 0}));
  // A region right of the frame.
  SetRegister(0x0401, {0x00, 0x08, 0, 0, 100, 0, 100, 0});  // x 2048 / 2
  simulator->CalcFCSValue(frame.data(), 680, 512);
  EXPECT_EQ(Register(0x0402), (Bytes{0, 0, 0}));
  // A region reaching past the frame is cut to it.
  SetRegister(0x0401, {0x00, 0x05, 0, 0, 0x00, 0x04, 100, 0});  // x 640, width 512 (halved)
  simulator->CalcFCSValue(frame.data(), 680, 512);
  EXPECT_NE(Register(0x0402)[0], 0);
}

TEST_F(FrameProcessingTest, FocusOnWideAndMonochromeFramesStaysInsideThem) {
  // Wider than 1360: the region is taken unscaled.
  auto simulator = Make("ZQ12");
  // Width 0x059A = 1434 is the frame's full width, taken unscaled because it is wider than 1360.
  SetRegister(0x0401, {0, 0, 0, 0, 0x9A, 0x05, 20, 0});  // the whole 1434-wide frame
  Bytes wide(1434 * 20 * 4, 0);
  // A single bright byte sits next to the right edge. Only the three-byte result is checked, so
  // the measurement has to stay within the frame.
  wide[(5 * 1434 + 1433) * 4 - 4] = 200;
  simulator->CalcFCSValue(wide.data(), 1434, 20);
  EXPECT_EQ(Register(0x0402).size(), 3u);

  // One byte per pixel: the last column reads its right-hand bytes; past the frame they are 0.
  simulator.reset();
  CCameraBoardZQSimulator::ResetProcessStateForTests();
  auto mono = Make("ZQ40BW");
  // Width 0x0550 = 1360 and height 6 over a frame of all 9s, so every neighbour difference is 0.
  SetRegister(0x0401, {0, 0, 0, 0, 0x50, 0x05, 6, 0});  // 1360 x 6
  Bytes frame(1360 * 6, 9);
  mono->CalcFCSValue(frame.data(), 1360, 6);
  EXPECT_EQ(Register(0x0402), (Bytes{0, 0, 0}));
}

TEST_F(FrameProcessingTest, ForcedFocusValueIsItsLowByteAndTheNewestGenerationWritesNone) {
  auto simulator = Make("ZQ11");
  SetKey("FocusTest", "1");
  // 260 is 0x104, so its low byte 4 is written to all three bytes.
  SetKey("FocusValue", "260");
  Bytes frame(680 * 512 * 4, 0);
  simulator->CalcFCSValue(frame.data(), 680, 512);
  EXPECT_EQ(Register(0x0402), (Bytes{4, 4, 4}));

  simulator.reset();
  CCameraBoardZQSimulator::ResetProcessStateForTests();
  auto cif3 = Make("ZQ13");
  cif3->CalcFCSValue(frame.data(), 680, 512);
  // ZQ13 writes no focus value, so the register keeps the content it started with.
  EXPECT_EQ(Register(0x0402), (Bytes{0x32, 0x32, 0x00}));
}

// --- AE, white and black balance values ---

TEST_F(FrameProcessingTest, AeValueFollowsTheExposureRange) {
  zq::platform::ManualClock clock;
  auto simulator = Make("ZQ12");
  clock.SetNowMs(4712);  // sin(t / 3000) just under 1: 249 of the amplitude 50 / 0.2
  struct Case {
    int32_t range;
    Bytes exposure;  // denominator, numerator
    uint8_t value;
  };
  // Range 0 ignores the exposure. Under range 1, 1/1 gives 200, 1/100 gives 10 and 1/50 falls back
  // to the clock value 249. Under range 2, 4/1 gives 200, 1/50000 (0xC350) gives 10 and 2/1 gives
  // 249. A zero denominator also gives 249.
  const Case cases[] = {
      {0, {1, 0, 1, 0}, 249}, {1, {1, 0, 1, 0}, 200},      {1, {100, 0, 1, 0}, 10}, {1, {50, 0, 1, 0}, 249},
      {2, {1, 0, 4, 0}, 200}, {2, {0x50, 0xC3, 1, 0}, 10}, {2, {1, 0, 2, 0}, 249},  {1, {0, 0, 1, 0}, 249},
  };
  for (const Case& c : cases) {
    SetRegister(0x0108, c.exposure);
    simulator->CalcAEValue(c.range);
    // The fourth byte of 0x0105 stays 0x64 in every case.
    EXPECT_EQ(Register(0x0105), (Bytes{c.value, c.value, c.value, 0x64})) << c.range << " " << int{c.exposure[0]};
  }
}

TEST_F(FrameProcessingTest, BalanceValuesFollowTheClock) {
  zq::platform::ManualClock clock;
  auto simulator = Make("ZQ10");
  clock.SetNowMs(0);
  simulator->CalcWBValue();
  EXPECT_EQ(Register(0x0203), (Bytes{0, 0, 0}));
  clock.SetNowMs(1571);  // t / 1000 is a quarter turn
  simulator->CalcWBValue();
  simulator->CalcBBValue();
  // At the same instant the black-balance byte 2 reads 63.
  EXPECT_EQ(Register(0x0203)[0], 255);
  EXPECT_EQ(Register(0x0303)[2], 63);
}

// --- Effect stage and its settings ---

TEST_F(FrameProcessingTest, SharpnessSettingsPerGeneration) {
  struct Case {
    const char* board;
    uint8_t setting;
    int32_t sharpness;
  };
  // Each generation reads 0x0502 its own way: setting 0 gives 0 on ZQ40BW but -1 on ZQ13 and ZQ10,
  // and 0x10 gives -2 on ZQ40BW but 0 on ZQ11.
  const Case cases[] = {{"ZQ40BW", 0, 0}, {"ZQ40BW", 2, -1}, {"ZQ40BW", 5, 3}, {"ZQ40BW", 0x10, -2}, {"ZQ13", 0, -1},
                        {"ZQ13", 3, 2},   {"ZQ13", 1, 0},    {"ZQ10", 0, -1},  {"ZQ12", 0x20, 1},    {"ZQ11", 0x10, 0}};
  for (const Case& c : cases) {
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    auto simulator = Make(c.board);
    SetRegister(0x0502, {c.setting});
    EXPECT_EQ(simulator->GetSharpness(), c.sharpness) << c.board << " " << int{c.setting};
  }
}

TEST_F(FrameProcessingTest, NoiseBalanceAndZoomSettings) {
  auto simulator = Make("ZQ40BW");
  SetRegister(0x0502, {0x10});
  // Setting 0x10 alone gives 5. With setting 1 the level follows 0x0506, where 2 gives 0 and 3
  // gives 2, and the Noise key at 0 turns it off.
  EXPECT_EQ(simulator->GetNoiseReduction(), 5);
  SetRegister(0x0502, {1});
  SetRegister(0x0506, {2, 0});
  EXPECT_EQ(simulator->GetNoiseReduction(), 0);
  SetRegister(0x0506, {3, 0});
  EXPECT_EQ(simulator->GetNoiseReduction(), 2);
  SetKey("Noise", "0");
  EXPECT_EQ(simulator->GetNoiseReduction(), 0);

  // White gains: high byte + low byte / 128; a gain not written yet is 1.0.
  double r = 0, g = 0, b = 0;
  simulator->GetWhiteBalance(r, g, b);
  EXPECT_EQ(r, 1.0);
  EXPECT_EQ(b, 1.0);
  // Gains are byte pairs, low byte first: R 0x40, 0x01 is 1 + 64 / 128 = 1.5, G 0x00, 0x02 is 2.0,
  // and B, not written, stays 1.0.
  SetRegister(0x0204, {0x40, 0x01, 0x00, 0x02});
  simulator->GetWhiteBalance(r, g, b);
  EXPECT_EQ(r, 1.5);
  EXPECT_EQ(g, 2.0);
  EXPECT_EQ(b, 1.0);
  int32_t kr = 0, kg = 0, kb = 0;
  // Each black level is a 16-bit little-endian word shifted right by four: 0x1234 gives 0x123,
  // 0xFFFF gives 0xFFF and 0x0010 gives 1.
  SetRegister(0x0304, {0x34, 0x12, 0xFF, 0xFF, 0x10, 0x00});
  simulator->GetBlackBalance(kr, kg, kb);
  EXPECT_EQ(kr, 0x123);
  EXPECT_EQ(kg, 0xFFF);
  EXPECT_EQ(kb, 1);

  double x = 0, y = 0, zoom = 0;
  // x is 0x02AA = 682 over 1360, and a 0x0606 value of 1 gives zoom 2.0.
  SetRegister(0x0605, {0xAA, 0x02, 0x00, 0x04});  // 682 / 1360, 1024 / 1024
  SetRegister(0x0606, {1});
  simulator->GetZoom(x, y, zoom);
  EXPECT_DOUBLE_EQ(x, 682.0 / 1360.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(zoom, 2.0);
}

TEST_F(FrameProcessingTest, ColourEffectTakesGainOffsetBalanceAndTables) {
  auto simulator = Make("ZQ12");
  SetRegister(0x0100, {2});                    // gain 40
  SetRegister(0x0509, {0x20});                 // OB 32: + 2
  // B is 0.5 from 0x40 / 128, and black B is 10 from 0x00A0 >> 4.
  SetRegister(0x0204, {0, 2, 0, 1, 0x40, 0});  // white R 2.0, G 1.0, B 0.5
  SetRegister(0x0304, {0, 0, 0, 0, 0xA0, 0});  // black B 10
  Bytes pixel = {100, 100, 100, 0x33};
  simulator->ZQEeffect(pixel.data(), 1, 1);
  // Pixel bytes are B, G, R: R is 100 x 2.0 + 40 + 2 = 242, G is 100 + 42 = 142, and B is 100 x
  // 0.5 + 42 - 10 = 82. The fourth byte 0x33 passes through.
  EXPECT_EQ(pixel, (Bytes{82, 142, 242, 0x33}));

  // The boosted G table: identity times 1.1.
  SetRegister(0x050B, {1});
  pixel = {100, 100, 100, 0};
  simulator->ZQEeffect(pixel.data(), 1, 1);
  // Green 100 through the boosted table gives 110, plus gain 40 and offset 2.
  EXPECT_EQ(pixel[1], 110 + 42);

  // Type 5: luma with the coefficients of id 117 (0.296875, 0.5859375, 0.11328125).
  SetRegister(0x050B, {0});
  SetRegister(0x0204, {0, 1, 0, 1, 0, 1});
  SetRegister(0x0304, {0, 0, 0, 0, 0, 0});
  SetRegister(0x0602, {5});
  pixel = {58, 58, 58, 0};
  simulator->ZQEeffect(pixel.data(), 1, 1);
  // The three coefficients sum to 0.99609375, so a grey pixel stays grey, and 99.6 truncates to
  // 99.
  EXPECT_EQ(pixel, (Bytes{99, 99, 99, 0}));  // 100 x 0.99609375

  // Switched off (benchmarks), the frame is left alone.
  simulator->m_bEffectStageEnabled.store(0);
  pixel = {1, 2, 3, 4};
  simulator->ZQEeffect(pixel.data(), 1, 1);
  EXPECT_EQ(pixel, (Bytes{1, 2, 3, 4}));
}

TEST_F(FrameProcessingTest, ColourEffectUsesTheTablesTheDriverWrote) {
  auto simulator = Make("ZQ11");
  SetRegister(0x0100, {0});
  std::vector<uint16_t> table(4096);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(8 * 1023 - 2 * i);  // inverted
  // 8192 bytes is the whole 4096-word table. Bytes 0 and 1 of the pixel keep 10 and 20.
  ASSERT_EQ(simulator->SetCameraParam(E_PRMID_LUT_RED, table.data(), 8192), VREL_OK);            // R
  Bytes pixel = {10, 20, 30, 0};
  // R is byte 2, and 1806 mod 256 = 14 is what lands there.
  simulator->ZQEeffect(pixel.data(), 1, 1);
  // R: word 16 x 30 = 480, (8184 - 960) >> 2 = 1806, kept to 8 bits.
  EXPECT_EQ(pixel, (Bytes{10, 20, static_cast<uint8_t>(1806), 0}));
}

TEST_F(FrameProcessingTest, MonochromeEffectFollowsTheEffectKeyAndTheRawSelector) {
  auto simulator = Make("ZQ40BW");
  SetRegister(0x0505, {1});  // sensitivity 100
  SetRegister(0x0100, {2});  // + 10
  SetKey("Noise", "0");
  Bytes sample = {50};
  simulator->ZQEeffect(sample.data(), 1, 1);
  // Sensitivity 100 and gain 2 lift the sample from 50 to 160 with noise off.
  EXPECT_EQ(sample, (Bytes{160}));
  // A raw selector of 1 leaves the sample as it was read.
  SetRegister(0x0F01, {1});
  sample = {50};
  simulator->ZQEeffect(sample.data(), 1, 1);
  EXPECT_EQ(sample, (Bytes{50}));
  SetRegister(0x0F01, {0});
  // The Effect key at 0 leaves the sample alone as well.
  SetKey("Effect", "0");
  simulator->ZQEeffect(sample.data(), 1, 1);
  EXPECT_EQ(sample, (Bytes{50}));
}

TEST_F(FrameProcessingTest, Cif3GainGrowsThroughTheFrameCycle) {
  auto simulator = Make("ZQ13");
  SetRegister(0x0100, {2});  // 20
  // In the third frame of the cycle a zero pixel reads 40, twice the gain of 20 set above.
  simulator->m_nLiveFrameNumber.store(3);
  Bytes pixel = {0, 0, 0, 0};
  simulator->ZQEeffect(pixel.data(), 1, 1);
  EXPECT_EQ(pixel, (Bytes{40, 40, 40, 0}));
}

// --- Packing ---

TEST_F(FrameProcessingTest, LivePackingBySampleFormat) {
  struct Case {
    const char* board;
    uint8_t format;
    uint8_t depth;
    Bytes packed;  // of the pixels {4, 8, 12, x} and {1, 2, 3, x}
  };
  // Format 1 depth 0 keeps byte 0 of each pixel. Format 5 depth 1 writes byte 0 times 4 as a
  // 16-bit little-endian word. Format 0 depth 1, and format 6 on ZQ13, pack bytes 0, 1 and 2, each
  // times 4, as 10-bit fields of a 32-bit little-endian word: 0x03008010 holds 16, 32 and 48.
  const Case cases[] = {
      {"ZQ12", 1, 0, {4, 1}},
      {"ZQ12", 5, 1, {16, 0, 4, 0}},
      {"ZQ12", 0, 1, {0x10, 0x80, 0x00, 0x03, 0x04, 0x20, 0xC0, 0x00}},
      {"ZQ12", 0, 0, {}},
      {"ZQ12", 2, 0, {}},
      {"ZQ10", 1, 0, {}},
      {"ZQ40BW", 1, 0, {}},
      {"ZQ13", 6, 0, {0x10, 0x80, 0x00, 0x03, 0x04, 0x20, 0xC0, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.board) + " " + std::to_string(c.format) + "/" + std::to_string(c.depth));
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    auto simulator = Make(c.board);
    SetRegister(0x0602, {c.format});
    SetRegister(0x0603, {c.depth});
    Bytes source = {4, 8, 12, 99, 1, 2, 3, 99};
    Bytes destination(8, 0xEE);
    // Returns the number of bytes written. Only that many are compared, so an empty packed list
    // means 0.
    const size_t bytes = simulator->ZQLVFormat(source.data(), destination.data(), 2, 1);
    EXPECT_EQ(Bytes(destination.begin(), destination.begin() + static_cast<std::ptrdiff_t>(bytes)), c.packed);
  }
}

TEST_F(FrameProcessingTest, YCbCrLivePackingReplacesTheSourceAndFillsTheDestinationInFullReadout) {
  auto simulator = Make("ZQ11");
  SetRegister(0x0602, {4});
  Bytes source = {100, 100, 100, 0, 100, 100, 100, 0};
  Bytes destination(8, 0xEE);
  // Without 0x0600 the YCbCr result replaces the source, 0 is returned and the destination keeps
  // its 0xEE fill.
  EXPECT_EQ(simulator->ZQLVFormat(source.data(), destination.data(), 2, 1), 0u);
  EXPECT_EQ(Bytes(source.begin(), source.begin() + 4), (Bytes{100, 0, 100, 0}));
  EXPECT_EQ(destination, Bytes(8, 0xEE));
  SetRegister(0x0600, {1});
  source = {100, 100, 100, 0, 100, 100, 100, 0};
  // With 0x0600 at 1, the same four bytes also go to the destination and 4 is returned.
  EXPECT_EQ(simulator->ZQLVFormat(source.data(), destination.data(), 2, 1), 4u);
  EXPECT_EQ(Bytes(destination.begin(), destination.begin() + 4), (Bytes{100, 0, 100, 0}));
  // In place.
  source = {100, 100, 100, 0, 100, 100, 100, 0};
  // Source and destination may be the same buffer.
  EXPECT_EQ(simulator->ZQLVFormat(source.data(), source.data(), 2, 1), 4u);
  EXPECT_EQ(Bytes(source.begin(), source.begin() + 4), (Bytes{100, 0, 100, 0}));
}

TEST_F(FrameProcessingTest, StillPackingOfTheNewestGenerationSkipsTriggerCaptures) {
  auto simulator = Make("ZQ13");
  SetRegister(0x0702, {7});
  Bytes source = {4, 8, 12, 99};
  Bytes destination(4, 0xEE);
  // Still format 7 on ZQ13 packs the pixel as one 32-bit word in the same layout as the live
  // 10-bit case.
  EXPECT_EQ(simulator->ZQSIAFormat(source.data(), destination.data(), 1, 1), 4u);
  EXPECT_EQ(destination, (Bytes{0x10, 0x80, 0x00, 0x03}));
  simulator->m_bTriggerCapture.store(1);
  // A trigger capture writes nothing and returns 0.
  EXPECT_EQ(simulator->ZQSIAFormat(source.data(), destination.data(), 1, 1), 0u);
  SetRegister(0x0702, {1});
  SetRegister(0x0703, {1});
  // Format 1 with flag 1 writes byte 0 times 4 as one 16-bit word, giving 16, 0.
  EXPECT_EQ(simulator->ZQSIAFormat(source.data(), destination.data(), 1, 1), 2u);
  EXPECT_EQ(Bytes(destination.begin(), destination.begin() + 2), (Bytes{16, 0}));
}

}  // namespace
}  // namespace zq::board::simtest
