// Frames the board simulator writes read back through the camera driver's frame reader: every
// ZQ12 frame whose size the reader lists passes with no result bit, with the written values.
#include <string>

#include "../simulator/SimulatorTestSupport.h"
#include "driver/CamTypes.h"
#include "driver/FrameFormat.h"

namespace zq::board::simtest {
namespace {

using Bytes = std::vector<uint8_t>;

// The fixture adds nothing of its own, so every test sets its board key and registers itself
// before building a TestSimulator.
class FrameReaderRoundTripTest : public SimulatorTest {};

struct FormatCase {
  uint8_t format;
  uint8_t flag;
};
// Each pair is written to the format and flag registers, and the reader must return it as
// colorMode and sampleSize.
constexpr FormatCase kFormats[] = {{0, 0}, {1, 0}, {1, 1}, {4, 0}, {5, 0}, {5, 1}};

TEST_F(FrameReaderRoundTripTest, EveryListedSizeAndFormatReadsBackClean) {
  SetKey("Board", "ZQ12");
  TestSimulator simulator;
  // Live frames must read back the first and fourth bytes here as aeSum[0] 10 and aeSum[3] 30.
  SetRegister(0x0105, {10, 20, 30, 0x64});
  SetRegister(0x0102, {4, 0, 2, 0, 8, 0, 6, 0});  // AE area: left 4, top 2, width 8, height 6
  // Every frame must read back exposureWord1 2 and exposureWord2 60 (0x3C).
  SetRegister(0x0108, {0x3C, 0x00, 0x02, 0x00});
  // Each kind names its size list and its two register codes, and its live flag decides which
  // fields are checked.
  struct Kind {
    int live;
    const zq::driver::frame::FrameSize* sizes;
    size_t count;
    uint16_t formatCode, flagCode;
  };
  const Kind kinds[] = {
      {1, zq::driver::frame::kLiveSizes, std::size(zq::driver::frame::kLiveSizes), 0x0602, 0x0603},
      {0, zq::driver::frame::kStillSizes, std::size(zq::driver::frame::kStillSizes), 0x0702, 0x0703},
  };
  // One buffer of the largest frame size serves every case; the writer returns how many bytes it
  // used.
  Bytes frame(zq::driver::frame::kLargestFrameBytes);
  for (const Kind& kind : kinds) {
    for (size_t s = 0; s < kind.count; ++s) {
      for (const FormatCase& format : kFormats) {
        const auto size = kind.sizes[s];
        // Failures name the live flag, the size and the format pair.
        SCOPED_TRACE(std::to_string(kind.live) + " " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                     " format " + std::to_string(format.format) + "/" + std::to_string(format.flag));
        SetRegister(kind.formatCode, {format.format});
        SetRegister(kind.flagCode, {format.flag});
        // Only still frames pass transfer values 2 and 3, which must come back as transferFirst
        // and transferSecond.
        const size_t end = simulator.WriteFrameHeaderFooter(frame.data(), frame.size(), kind.live, size.width,
                                                            size.height, kind.live ? 0 : 2, kind.live ? 0 : 3);
        ASSERT_NE(end, 0u);
        CAM_IMAGE_INFO info{};
        // Starting at -1 shows that the reader really wrote the bits.
        int bits = -1;
        EXPECT_EQ(CImageInfo::ParseFrameHeaderFooter(frame.data(), end, &info, &bits), 1);
        EXPECT_EQ(bits, 0);
        EXPECT_EQ(info.width, size.width);
        EXPECT_EQ(info.height, size.height);
        EXPECT_EQ(info.live, kind.live);
        // Exactly one of live and still is set: a live frame gives still 0.
        EXPECT_EQ(info.still, 1 - kind.live);
        EXPECT_EQ(info.colorMode, format.format);
        EXPECT_EQ(info.sampleSize, format.flag);
        EXPECT_EQ(info.exposureWord1, 2);
        EXPECT_EQ(info.exposureWord2, 60);
        if (kind.live) {
          EXPECT_EQ(info.aeSum[0], 10u);
          EXPECT_EQ(info.aeSum[3], 30u);
          EXPECT_EQ(info.aeX, 4);
          EXPECT_EQ(info.aeY, 2);
          EXPECT_EQ(info.aeW, 8);
          EXPECT_EQ(info.aeH, 6);
        } else {
          EXPECT_EQ(info.transferFirst, 2);
          EXPECT_EQ(info.transferSecond, 3);
        }
      }
    }
  }
}

TEST_F(FrameReaderRoundTripTest, SizesOutsideTheListsAreTheReadersToRefuse) {
  SetKey("Board", "ZQ12");
  TestSimulator simulator;
  Bytes frame(zq::driver::frame::kLargestFrameBytes);
  // 170 x 128 is a live size of the head but not of the reader's list.
  const size_t end = simulator.WriteFrameHeaderFooter(frame.data(), frame.size(), 1, 170, 128, 0, 0);
  ASSERT_NE(end, 0u);
  CAM_IMAGE_INFO info{};
  // Starting at 0 shows that the reader set the not-listed bit.
  int bits = 0;
  EXPECT_EQ(CImageInfo::ParseFrameHeaderFooter(frame.data(), end, &info, &bits), 0);
  EXPECT_EQ(bits, zq::driver::frame::kFrameSizeNotListed);
}

TEST_F(FrameReaderRoundTripTest, ACapturedLiveFrameInTheDriversBufferReadsBack) {
  SetKey("Board", "ZQ12");
  TestSimulator simulator;
  SetRegister(0x0602, {1});  // 8-bit samples
  // The transfer size is 4096 + 680 * 512 + 4096 = 356352 bytes.
  const size_t frameBytes = 4096 + 680 * 512 + 4096;
  // The 64 extra bytes keep 0xEE unless the capture writes past the transfer size.
  Bytes buffer(frameBytes + 64, 0xEE);
  ASSERT_EQ(simulator.PrepareToScan(VRELMSG_AD_DATA_READY, static_cast<uint32_t>(frameBytes), 1, 1, 0, 1, 0), VREL_OK);
  // The buffer is handed over before the capture, which then fills it.
  ASSERT_EQ(simulator.ReadData(buffer.data(), nullptr, 0), VREL_OK);
  simulator.CaptureLiveFrame();
  CAM_IMAGE_INFO info{};
  int bits = -1;
  EXPECT_EQ(CImageInfo::ParseFrameHeaderFooter(buffer.data(), frameBytes, &info, &bits), 1);
  EXPECT_EQ(bits, 0);
  // The first captured frame counts as 1.
  EXPECT_EQ(info.frameCount, 1u);
  // The transfer stops at its size.
  EXPECT_EQ(Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(frameBytes), buffer.end()), Bytes(64, 0xEE));
}

}  // namespace
}  // namespace zq::board::simtest
