// The software LUT path: the mode switch and its head writes, the output tables (gain, offsets,
// optical-black correction, raw tables of ZQ40), and the in-place re-mapping of the three frame
// kinds behind their frame header.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "PartsRig.h"
#include "parts/ImageProcessor.h"

namespace zq::parts::test {
namespace {

constexpr size_t kHeaderBytes = 4096;
// The identification a frame header starts with ("HEAD").
constexpr uint32_t kHeadMagic = 0x48454144u;

// A frame of width x height samples of T behind a frame header.
template <typename T>
struct Frame {
  std::vector<uint8_t> bytes;
  Frame(size_t count, T fill) : bytes(kHeaderBytes + count * sizeof(T), 0xEE) {
    std::memcpy(bytes.data(), &kHeadMagic, sizeof(kHeadMagic));
    for (size_t i = 0; i < count; ++i) Set(i, fill);
  }
  T Get(size_t i) const {
    T v;
    std::memcpy(&v, bytes.data() + kHeaderBytes + i * sizeof(T), sizeof(T));
    return v;
  }
  void Set(size_t i, T v) { std::memcpy(bytes.data() + kHeaderBytes + i * sizeof(T), &v, sizeof(T)); }
  void* data() { return bytes.data(); }
};

TEST(SoftwareLut, HardwareModeLeavesFramesUntouched) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.context);
  ip.SetLUTOffset(160, 0, 0);
  Frame<uint32_t> frame(16, 0x80402010u);
  const std::vector<uint8_t> before = frame.bytes;
  for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(ip.ExecLUTProcess(frame.data(), kind, 4, 4), 1);
  EXPECT_EQ(frame.bytes, before);
  EXPECT_EQ(ip.ExecLUTProcess(nullptr, 0, 4, 4), 1);
}

TEST(SoftwareLut, ModeSwitchWritesOnlyOnAChangeOrWhenForced) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.context);
  ASSERT_EQ(ip.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(1), 0), 1);
  ASSERT_EQ(rig.board.writes.size(), 3u);
  EXPECT_EQ(rig.board.writes[0].id, E_PRMID_LUT_RED);
  EXPECT_EQ(rig.board.writes[2].id, E_PRMID_LUT_BLUE);
  EXPECT_EQ(rig.board.LastWords(E_PRMID_LUT_GREEN)[4095], 1023);  // the linear LUT, x >> 2
  ASSERT_EQ(ip.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(1), 0), 1);
  EXPECT_EQ(rig.board.writes.size(), 3u);
  ASSERT_EQ(ip.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(1), 1), 1);
  EXPECT_EQ(rig.board.writes.size(), 6u);
  EXPECT_EQ(ip.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(2), 1), 0);
  EXPECT_EQ(Pair(ip), Error(kCAM_API_INVALID_PARAM));

  // A failed head write keeps the mode.
  rig.board.writeResults[E_PRMID_LUT_RED] = VREL_FAILED;
  EXPECT_EQ(ip.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(0), 0), 0);
  EXPECT_EQ(ip.LutMode(), 1);
  rig.board.writeResults.clear();
  ASSERT_EQ(ip.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(0), 0), 1);
  EXPECT_EQ(ip.LutMode(), 0);
}

TEST(SoftwareLut, GainOffsetsAndOpticalBlackShapeTheTables) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.context);
  ASSERT_EQ(ip.SetEXPAdjustmentGainToLUT(2.0), 1);
  for (int x : {2048, 3000, 4095}) EXPECT_EQ(ip.GainEntry(x), 4095) << x;
  EXPECT_EQ(ip.GainEntry(1000), 2000);
  EXPECT_EQ(ip.Table8Entry(0, 100), 200);
  EXPECT_EQ(ip.Table8Entry(2, 200), 255);

  CImageProcesserZQ11 plain(&rig.context);
  ASSERT_EQ(plain.SetLUTOffset(-16, 99, 99), 1);
  EXPECT_EQ(plain.Table8Entry(0, 0), 0);
  EXPECT_EQ(plain.Table8Entry(1, 1), 0);
  EXPECT_EQ(plain.Table8Entry(2, 200), 199);
  // The optical-black correction adds to the red offset: (-16 + 48) >> 4 = 2.
  plain.SetOBCorrection(48);
  plain.SetLUTOffset(-16, 0, 0);
  EXPECT_EQ(plain.Table8Entry(1, 254), 255);
  EXPECT_EQ(plain.Table8Entry(1, 10), 12);
  // A level adjustment reaches the software table in either mode.
  const tagCAM_IP_LEVEL_ADJUST_EX level{0, 0, 4095, 1.0, 0, 511};
  ASSERT_EQ(plain.SetLuminanceLevel(1, &level), 1);
  EXPECT_EQ(plain.Table8Entry(0, 254), 2 + 126);  // 2031 of 4095 at entry 4064
}

TEST(SoftwareLut, FramesAreRemappedInPlace) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.context);
  ASSERT_EQ(ip.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(1), 1), 1);

  // Kind 2: identity tables leave every 16-bit sample as it was, the low four bits always pass.
  Frame<uint16_t> mono(6, 0);
  const uint16_t samples[] = {0x1234, 0x0000, 0xFFFF, 0x0FF1, 0x8008, 0x7FFF};
  for (size_t i = 0; i < 6; ++i) mono.Set(i, samples[i]);
  ASSERT_EQ(ip.ExecLUTProcess(mono.data(), 2, 3, 2), 1);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(mono.Get(i), samples[i]) << i;
  // With a red offset of 32 the 12-bit index table moves up by 32: 0x123 + 32 = 0x143.
  ip.SetLUTOffset(32, 0, 0);
  mono.Set(0, 0x1234);
  mono.Set(1, 0xFFF5);
  ASSERT_EQ(ip.ExecLUTProcess(mono.data(), 2, 2, 1), 1);
  EXPECT_EQ(mono.Get(0), 0x1434);
  EXPECT_EQ(mono.Get(1), 0xFFF5);
  // The header is not touched.
  EXPECT_EQ(mono.bytes[4], 0xEE);
  EXPECT_EQ(mono.bytes[kHeaderBytes - 1], 0xEE);
  // A buffer without a header is mapped from its first byte.
  std::vector<uint16_t> bare = {0x1234, 0x0005};
  ASSERT_EQ(ip.ExecLUTProcess(bare.data(), 2, 2, 1), 1);
  EXPECT_EQ(bare[0], 0x1434);
  EXPECT_EQ(bare[1], 0x0205);

  // Kind 0: bytes B, G, R through their tables (offset 32 adds 2), byte 3 unchanged.
  Frame<uint32_t> bgra(4, 0xAA0A1430u);
  ASSERT_EQ(ip.ExecLUTProcess(bgra.data(), 0, 2, 2), 1);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bgra.Get(i), 0xAA0C1632u);

  // Kind 1: 10-bit fields through the 10-bit table ((32 >> 2) = 8 added), bits 30 and 31 cleared.
  Frame<uint32_t> packed(2, (3u << 30) | (1000u << 20) | (10u << 10) | 1020u);
  ASSERT_EQ(ip.ExecLUTProcess(packed.data(), 1, 2, 1), 1);
  EXPECT_EQ(packed.Get(0), (1008u << 20) | (18u << 10) | 1023u);
  EXPECT_EQ(ip.Table10Entry(0, 0), 8);
}

// Kind 2 over every 16-bit value, in frames whose sample counts are and are not a multiple of the
// four samples the mapping takes a step: each sample through min(index + 32, 4095), the low four
// bits kept, and nothing after the frame touched.
TEST(SoftwareLut, TwelveBitIndexesMapEverySampleValueAtEveryLength) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.context);
  ASSERT_EQ(ip.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(1), 1), 1);
  ip.SetLUTOffset(32, 0, 0);
  for (const size_t count : {size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{65536}, size_t{65539}}) {
    SCOPED_TRACE(count);
    Frame<uint16_t> mono(count + 1, 0);
    for (size_t i = 0; i < count; ++i) mono.Set(i, static_cast<uint16_t>(i * 40503u));  // every value once per 65536
    mono.Set(count, 0xBEEF);
    ASSERT_EQ(ip.ExecLUTProcess(mono.data(), 2, static_cast<int32_t>(count), 1), 1);
    for (size_t i = 0; i < count; ++i) {
      const auto v = static_cast<uint16_t>(i * 40503u);
      const uint32_t index = std::min<uint32_t>((v >> 4) + 32u, 4095u);
      ASSERT_EQ(mono.Get(i), static_cast<uint16_t>((index << 4) | (v & 0xFu))) << i;
    }
    EXPECT_EQ(mono.Get(count), 0xBEEF);
  }
}

TEST(SoftwareLut, ZQ40RawColourModesUseTheRawTables) {
  PartsRig<CCoordinatesConverterZQ40> rig;
  CImageProcesserZQ40 ip(&rig.context);
  ASSERT_EQ(ip.SetColor(1, static_cast<tagCAM_IP_COLOR_MODE>(2)), 1);
  ip.SetOBCorrection(80);
  ASSERT_EQ(ip.SetEXPAdjustmentGainToLUT(1.0), 1);
  EXPECT_EQ(ip.Table8Entry(0, 0), 5);
  EXPECT_EQ(ip.Table8Entry(2, 252), 255);
  EXPECT_EQ(ip.Table10Entry(1, 0), 80);
  EXPECT_EQ(ip.Table10Entry(1, 4000), 1023);
  // A red level adjustment on the monochrome head drives all three display channels.
  ASSERT_EQ(ip.SetColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1);
  const tagCAM_IP_LEVEL_ADJUST_EX red{1, 0, 4095, 1.0, 0, 2047};
  ASSERT_EQ(ip.SetLuminanceLevel(1, &red), 1);
  EXPECT_EQ(ip.Table8Entry(2, 200), ip.Table8Entry(0, 200));
  EXPECT_EQ(ip.Table8Entry(1, 200), 5 + 99);  // (80 >> 4) + 1599 x 256 / 4096
}

}  // namespace
}  // namespace zq::parts::test
