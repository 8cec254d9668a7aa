// The FireWire camera object's video format on a simulated ZQ31 head: Format 7 mode, size, colour
// coding and packet size with the value-setting handshake, its failures, and the capture mode.
#include <cstring>

#include "FwBusFixture.h"

namespace zq::firewire::test {
namespace {

using fw1394::kHeadAdvancedBase;
using fw1394::kHeadCommandBase;
using fw1394::kHeadFormat7Base;
using fw1394::kHeadFormat7Stride;

// Colour coding ids as the head reports them in bits 24–31 of a mode's Format 7 register at offset
// 0x10; the camera's Geometry().colourCodingId is expected to hold the same numbers.
constexpr uint32_t kCodingYuv422 = 2, kCodingRgb8 = 4;

class VideoFormatTest : public FwBusTest {
 protected:
  // Reads a register of the given Format 7 mode at a byte offset; the tests below treat F7(m, off)
  // as the register set through kHeadFormat7Base + m * kHeadFormat7Stride + off.
  uint32_t F7(int mode, uint32_t offset) const { return zq31->Format7(mode, offset); }
  // The top three bits of command register 0x604 give the video mode, 0 to 7; register 0x608 gives
  // the format the same way, which must read 7.
  uint32_t HeadMode() const { return zq31->Command(0x604) >> 29; }
};

// Each request of width, height, binning and selector must pick a Format 7 mode, write the size
// and the coding into that mode's registers, and give a geometry that agrees with them.
TEST_F(VideoFormatTest, ModeSizeAndCodingFollowTheRequest) {
  auto camera = MakeCamera();
  struct Case {
    int32_t width, height, binning, selector;
    uint32_t mode, coding, bytesPerPixel;
  };
  // Selector 0 asks for RGB8 (3 bytes a pixel) and selector 1 for YUV422 (2 bytes); unbinned 1600
  // x 1200 is mode 0, unbinned 800 x 600 mode 1, and binned 800 x 600 mode 2.
  const Case cases[] = {
      {800, 600, 0, 0, 1, kCodingRgb8, 3},
      {1600, 1200, 0, 1, 0, kCodingYuv422, 2},
      {800, 600, 1, 1, 2, kCodingYuv422, 2},
      {1600, 1200, 0, 0, 0, kCodingRgb8, 3},
  };
  // The cases run in order on one camera, so each request changes a format left by the one before;
  // an ASSERT stops at the first failing width.
  for (const Case& c : cases) {
    ASSERT_TRUE(camera->SetVideoFormat(c.width, c.height, c.binning, c.selector, nullptr)) << c.width;
    ASSERT_TRUE(camera->GetVideoGeometry());
    EXPECT_EQ(zq31->Command(0x608) >> 29, 7u);
    EXPECT_EQ(HeadMode(), c.mode);
    // The size register packs the width into the upper 16 bits and the height into the lower: 800
    // x 600 reads 0x03200258.
    EXPECT_EQ(F7(static_cast<int>(c.mode), 0x0C),
              (static_cast<uint32_t>(c.width) << 16) | static_cast<uint32_t>(c.height));
    EXPECT_EQ(F7(static_cast<int>(c.mode), 0x10) >> 24, c.coding);
    const FwVideoGeometry& g = camera->Geometry();
    EXPECT_EQ(g.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(g.height, static_cast<uint32_t>(c.height));
    EXPECT_EQ(g.colourCodingId, c.coding);
    // For example 800 x 600 in RGB8 is 800 * 600 * 3 = 1,440,000 bytes, and 1600 x 1200 in YUV422
    // is 3,840,000.
    EXPECT_EQ(g.totalBytes, static_cast<uint32_t>(c.width * c.height) * c.bytesPerPixel);
    EXPECT_GE(g.frameBytes, g.totalBytes);
    // A frame is a whole number of packets, so frameBytes may exceed totalBytes by the padding of
    // the last packet.
    EXPECT_EQ(g.frameBytes, uint32_t{g.bytesPerPacket} * g.packetsPerFrame);
  }
  // Selector 2 keeps the coding.
  ASSERT_TRUE(camera->SetVideoFormat(1600, 1200, 0, 2, nullptr));
  // The last case left mode 0 at RGB8, and selector 2 must leave that coding in place.
  EXPECT_EQ(F7(0, 0x10) >> 24, kCodingRgb8);
}

// The packet register of mode 0 holds the packet size in its upper 16 bits and the largest allowed
// size in the lower 16; a 1024-byte packet with a 4096-byte maximum must come back as 4096.
TEST_F(VideoFormatTest, SmallerPacketsAreRaisedToTheMaximum) {
  auto camera = MakeCamera();
  zq31->SetRegister(kHeadFormat7Base + 0x44, (1024u << 16) | 4096u);
  ASSERT_TRUE(camera->SetVideoFormat(1600, 1200, 0, 1, nullptr));
  EXPECT_EQ(F7(0, 0x44) >> 16, 4096u);
  EXPECT_EQ(camera->Geometry().bytesPerPacket, 4096u);
}

// Mode 2 starts with a position of 8, 8 and a size of 400 x 300; the request must zero the
// position and write the full 800 x 600 size.
TEST_F(VideoFormatTest, APositionIsClearedAndASizeRewritten) {
  auto camera = MakeCamera();
  zq31->SetRegister(kHeadFormat7Base + kHeadFormat7Stride * 2 + 0x08, (8u << 16) | 8u);
  zq31->SetRegister(kHeadFormat7Base + kHeadFormat7Stride * 2 + 0x0C, (400u << 16) | 300u);
  ASSERT_TRUE(camera->SetVideoFormat(800, 600, 1, 1, nullptr));
  EXPECT_EQ(F7(2, 0x08), 0u);
  EXPECT_EQ(F7(2, 0x0C), (800u << 16) | 600u);
  ASSERT_TRUE(camera->GetVideoGeometry());
  // 800 x 600 gives 480,000 pixels.
  EXPECT_EQ(camera->Geometry().pixelCount, 800u * 600u);
}

// One camera goes through a refused setting, a handshake too slow to finish and a quick handshake;
// only the last request may succeed, and it must set mode 1 to RGB8.
TEST_F(VideoFormatTest, HandshakeFailuresFailTheFormat) {
  auto camera = MakeCamera();
  ASSERT_TRUE(camera->SetVideoFormat(800, 600, 0, 1, nullptr));
  zq31->SetErrorBits(true, false);  // a setting that the head refuses
  EXPECT_FALSE(camera->SetVideoFormat(800, 600, 0, 0, nullptr));
  zq31->SetErrorBits(false, false);
  zq31->SetHandshakeReads(60);  // never done within 50 reads
  EXPECT_FALSE(camera->SetVideoFormat(800, 600, 0, 0, nullptr));
  zq31->SetHandshakeReads(2);  // done after a few reads
  EXPECT_TRUE(camera->SetVideoFormat(800, 600, 0, 0, nullptr));
  EXPECT_EQ(F7(1, 0x10) >> 24, kCodingRgb8);
}

// Bit 31 of command register 0x614 held set makes the format request fail; once it is cleared, the
// same request succeeds.
TEST_F(VideoFormatTest, ARunningIsoChannelThatNeverStopsFailsTheFormat) {
  auto camera = MakeCamera();
  zq31->SetRegister(kHeadCommandBase + 0x614, 0x80000000u);
  EXPECT_FALSE(camera->SetVideoFormat(1600, 1200, 0, 1, nullptr));
  zq31->SetRegister(kHeadCommandBase + 0x614, 0);
  EXPECT_TRUE(camera->SetVideoFormat(1600, 1200, 0, 1, nullptr));
}

// The advanced register 0x840 keeps the capture mode in bit 0 and its other bits unchanged, here
// 0x00ABC000; asking for the mode it already holds must add no write.
TEST_F(VideoFormatTest, CaptureModeIsWrittenOnlyWhenItChanges) {
  auto camera = MakeCamera();
  zq31->SetRegister(kHeadAdvancedBase + 0x840, 0x00ABC000u);
  ASSERT_TRUE(camera->SetCaptureMode(1));
  EXPECT_EQ(zq31->Advanced(0x840), 0x00ABC001u);
  // The write count after the first change is the baseline that the repeated request must not
  // raise.
  const uint32_t writes = zq31->WritesOf(kHeadAdvancedBase + 0x840);
  ASSERT_TRUE(camera->SetCaptureMode(1));
  EXPECT_EQ(zq31->WritesOf(kHeadAdvancedBase + 0x840), writes);
  ASSERT_TRUE(camera->SetCaptureMode(0));
  EXPECT_EQ(zq31->Advanced(0x840), 0x00ABC000u);
}

}  // namespace
}  // namespace zq::firewire::test
