// The simulated heads themselves (the stand-in the camera tests rest on): the value-setting
// handshake and its error bits, geometry that follows size and colour coding, one-push, and the
// frames a head talks on its channel.
#include "FwBusFixture.h"

namespace zq::firewire::test {
namespace {

using fw1394::HeadPatternU;
using fw1394::HeadPatternV;
using fw1394::HeadPatternY;
using fw1394::kCsrSpaceBase;
using fw1394::kHeadCommandBase;
using fw1394::kHeadFormat7Base;
using fw1394::kHeadFormat7Stride;
using fw1394::NodeResponder;

// The head answers with bytes in bus order, most significant first; for example 00 01 23 45
// becomes 0x00012345. Any answer other than Data fails the test.
uint32_t ReadQuadlet(SimulatedCameraHead& head, uint32_t offset) {
  uint8_t bytes[4];
  EXPECT_EQ(head.Read(kCsrSpaceBase + offset, bytes, 4), NodeResponder::Answer::Data);
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}
// The inverse of ReadQuadlet: the value is split most significant byte first before it is written
// to the head's CSR space.
void WriteQuadlet(SimulatedCameraHead& head, uint32_t offset, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  EXPECT_EQ(head.Write(kCsrSpaceBase + offset, bytes, 4), NodeResponder::Answer::Data);
}

// With two handshake reads, bit 30 of the 0x7C register stays set for two reads after the write
// and clears on the third. Geometry for 612 x 480 RGB 8: 293760 pixels, 881280 bytes, and
// ceil(881280 / 4096) = 216 at +0x48.
TEST(SimulatedHeadTest, ValueSettingHandshakeAndGeometry) {
  SimulatedCameraHead head(HeadOptions{HeadModel::ZQ36, kZq36Guid});
  const uint32_t mode1 = kHeadFormat7Base + kHeadFormat7Stride;
  head.SetHandshakeReads(2);
  WriteQuadlet(head, mode1 + 0x0C, (612u << 16) | 480u);
  WriteQuadlet(head, mode1 + 0x10, 4u << 24);  // RGB 8
  WriteQuadlet(head, mode1 + 0x7C, 0xC0000000);
  EXPECT_NE(ReadQuadlet(head, mode1 + 0x7C) & 0x40000000u, 0u);
  EXPECT_NE(ReadQuadlet(head, mode1 + 0x7C) & 0x40000000u, 0u);
  EXPECT_EQ(ReadQuadlet(head, mode1 + 0x7C) & 0x40000000u, 0u);
  EXPECT_EQ(ReadQuadlet(head, mode1 + 0x34), 612u * 480u);
  EXPECT_EQ(ReadQuadlet(head, mode1 + 0x3C), 612u * 480u * 3u);
  EXPECT_EQ(ReadQuadlet(head, mode1 + 0x48), (612u * 480u * 3u + 4095u) / 4096u);
  // After the next handshake write, only bit 23 of the error pair 23..22 is set.
  head.SetErrorBits(true, false);
  WriteQuadlet(head, mode1 + 0x7C, 0xC0000000);
  EXPECT_EQ(ReadQuadlet(head, mode1 + 0x7C) & 0x00C00000u, 0x00800000u);
}

TEST(SimulatedHeadTest, TalksFramesOfTheCurrentModeWhileIsoIsEnabled) {
  SimulatedCameraHead head(HeadOptions{HeadModel::ZQ31, kZq31Guid, true});
  // Before isochronous transmission is switched on, the head reports no channel (-1).
  EXPECT_EQ(head.TalkingChannel(), -1);
  WriteQuadlet(head, kHeadCommandBase + 0x604, 1u << 29);                     // mode 1: 800 x 600
  WriteQuadlet(head, kHeadCommandBase + 0x60C, (1u << 15) | (5u << 8) | 3u);  // 1394b, channel 5
  // Setting bit 31 at 0x614 starts transmission; from then on the head talks on the channel set
  // above.
  WriteQuadlet(head, kHeadCommandBase + 0x614, 0x80000000);
  EXPECT_EQ(head.TalkingChannel(), 5);
  // 4:2:2 frames take two bytes per pixel, ordered U Y V Y for each pixel pair.
  std::vector<uint8_t> frame(800 * 600 * 2);
  head.Talk(frame.data(), static_cast<uint32_t>(frame.size()), 7);
  // Binned mode: output pixel (x, y) shows sensor pixel (2x, 2y).
  const uint32_t x = 10, y = 3;
  // Byte offset (3 * 800 + 10) * 2 = 4820; g[3] is the Y of the next output pixel, which is sensor
  // column 2x + 2 in this binned mode.
  const uint8_t* g = &frame[(y * 800 + x) * 2];
  EXPECT_EQ(g[0], HeadPatternU(2 * x, 2 * y, 7));
  EXPECT_EQ(g[1], HeadPatternY(2 * x, 2 * y, 7));
  EXPECT_EQ(g[2], HeadPatternV(2 * x, 2 * y, 7));
  EXPECT_EQ(g[3], HeadPatternY(2 * x + 2, 2 * y, 7));
  // With the 1394b bit cleared, the channel is taken from bits 31..28, so 9 << 28 selects channel
  // 9.
  WriteQuadlet(head, kHeadCommandBase + 0x60C, 9u << 28);
  EXPECT_EQ(head.TalkingChannel(), 9);
}

TEST(SimulatedHeadTest, TheZq36HeadHasMeasuringAreas) {
  SimulatedCameraHead zq36(HeadOptions{HeadModel::ZQ36, kZq36Guid});
  SimulatedCameraHead zq31(HeadOptions{HeadModel::ZQ31, kZq31Guid});
  // Focus area width: inquiry 0..2448, full width at power-on; the ZQ31 head has none.
  EXPECT_EQ(ReadQuadlet(zq36, fw1394::kHeadAdvancedBase + 0x564), 0x80000000u | 2448u);
  EXPECT_EQ(ReadQuadlet(zq36, fw1394::kHeadAdvancedBase + 0x864), 0x80000000u | 2448u);
  // A written width comes back with the presence bit added.
  WriteQuadlet(zq36, fw1394::kHeadAdvancedBase + 0x878, 32);
  EXPECT_EQ(ReadQuadlet(zq36, fw1394::kHeadAdvancedBase + 0x878), 0x80000000u | 32u);
  EXPECT_EQ(ReadQuadlet(zq31, fw1394::kHeadAdvancedBase + 0x564), 0u);
  // The low 12 bits of the gain inquiry give 168, the gain ToskerTest maps to ISO 400.
  EXPECT_EQ(ReadQuadlet(zq36, kHeadCommandBase + 0x520) & 0xFFF, 168u);
}

// Each counted knob answers the next read or reads in that way and then runs out. Silence lasts
// until it is switched off, after which normal data returns.
TEST(SimulatedHeadTest, KnobsAnswerBusySilentOrTimeOut) {
  SimulatedCameraHead head(HeadOptions{HeadModel::ZQ31, kZq31Guid});
  uint8_t bytes[4];
  head.SetBusyAnswers(1);
  EXPECT_EQ(head.Read(kCsrSpaceBase + 0x404, bytes, 4), NodeResponder::Answer::Busy);
  head.SetTimeoutAnswers(1);
  EXPECT_EQ(head.Read(kCsrSpaceBase + 0x404, bytes, 4), NodeResponder::Answer::Timeout);
  head.SetSilent(true);
  EXPECT_EQ(head.Read(kCsrSpaceBase + 0x404, bytes, 4), NodeResponder::Answer::Silent);
  head.SetSilent(false);
  EXPECT_EQ(ReadQuadlet(head, 0x404), 0x31333934u);
  // The low 20 bits of ROM quadlet 0x410 carry the head's serial.
  EXPECT_EQ(ReadQuadlet(head, 0x410) & 0xFFFFF, 0x12345u);
}

}  // namespace
}  // namespace zq::firewire::test
