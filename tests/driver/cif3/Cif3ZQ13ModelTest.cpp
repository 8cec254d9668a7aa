// The ZQ13 model on a scripted board: its image-type geometry, sizes and bad input, colour mode 8,
// the image-type choice with halation on, the header fields the driver writes, the board CPU
// versions that take the new asymmetry command, a still of grey type widened, the recording
// region limit, shading data and the live information record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Cif3LiveSupport.h"
#include "driver/CamError.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ImageProcessor.h"

namespace zq::driver::cif3test {
namespace {

using ZQ13ModelTest = ZQ13LiveTest;

// Each case gives a type's line length in words, its line count and how many pixels one word
// holds. The pixel width is words times pixels per word, so type 18 gives 200 × 4 = 800 pixels.
// Every listed type is sent in one transfer.
TEST_F(ZQ13ModelTest, EveryImageTypeHasItsGeometry) {
  struct Case {
    int32_t type;
    int32_t words;
    int32_t lines;
    int32_t pixelsPerWord;
  };
  const Case cases[] = {{1, 800, 600, 1},   {2, 1600, 1200, 1}, {7, 800, 600, 1},  {8, 1600, 1200, 1},
                        {18, 200, 600, 4},  {19, 400, 1200, 4}, {24, 400, 600, 2}, {25, 800, 1200, 2},
                        {31, 844, 1248, 2}, {32, 422, 624, 2},  {33, 844, 624, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(camera_->GetSIATransSizeX(c.type), c.words);
    EXPECT_EQ(camera_->GetSIATransSizeY(c.type), c.lines);
    EXPECT_EQ(camera_->GetSIATransSizeXPixel(c.type), c.words * c.pixelsPerWord);
    // The packet holds 4 bytes for each word of each line, plus a fixed 12288 bytes.
    EXPECT_EQ(camera_->GetSIAPacketSize(c.type), static_cast<uint32_t>(c.words * c.lines * 4 + 12288));
    EXPECT_EQ(camera_->GetSIATotalTransNum(c.type), 1);
    // For each listed type, live view uses the same packet size as a still.
    EXPECT_EQ(camera_->GetLvPacketSize(c.type), camera_->GetSIAPacketSize(c.type));
  }
  // Worked value for type 31: 844 × 1248 = 1,053,312 words, × 4 = 4,213,248 bytes, + 12288 =
  // 4,225,536.
  EXPECT_EQ(camera_->GetSIAPacketSize(31), 4225536u);
  // Types outside the table get a packet size of 0 and 0 pixels per word, not an error.
  for (int32_t other : {0, 3, 20, 29, 34}) {
    EXPECT_EQ(camera_->GetSIAPacketSize(other), 0u) << other;
    EXPECT_EQ(camera_->GetTransPixelsPerWord(other), 0) << other;
  }
}

// Each bad setting returns 0 and leaves its own code as the first member of Pair(). The nine-shot
// case shows that a size valid for a single shot, 1600 × 1200, is still refused with the
// invalid-size code under a shift mode.
TEST_F(ZQ13ModelTest, BadSizesModesBinningsTypesAndColoursGetTheirErrors) {
  struct Case {
    const char* what;
    std::function<int()> call;
    int error;
  };
  const std::vector<Case> cases = {
      {"live size", [&] { return camera_->SetLVImageSize(1, 1280, 1024); }, kCAM_LV_INVALID_IMAGE_SIZE},
      {"live binning", [&] { return camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(2)); },
       kCAM_LV_INVALID_BINNING_MODE},
      {"live CCD type", [&] { return camera_->SetLVCCDImageType(1, static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(2)); },
       kCAM_LV_INVALID_CCD_IMAGE_TYPE},
      {"still bytes", [&] { return camera_->SetSIABytesAChannel(1, 3); }, kCAM_SIA_INVALID_BYTES_A_CHANNEL},
      {"still size", [&] { return camera_->SetSIAImageSizeAndMode(1, 1280, 1024, kCAM_SIA_SHIFT_SINGLE); },
       kCAM_SIA_INVALID_IMAGE_SIZE},
      {"still size for the shift", [&] { return camera_->SetSIAImageSizeAndMode(1, 1600, 1200, kCAM_SIA_SHIFT_NINE); },
       kCAM_SIA_INVALID_IMAGE_SIZE},
      {"still binning", [&] { return camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(2)); },
       kCAM_SIA_INVALID_BINNING_MODE},
      {"still CCD type", [&] { return camera_->SetSIACCDImageType(1, static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(2)); },
       kCAM_SIA_INVALID_CCD_IMAGE_TYPE},
      {"colour", [&] { return camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(7)); },
       kCAM_IP_INVALID_COLOR_MODE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(Pair().first, c.error) << c.what;
  }
  // A shift mode needs binning 0; binning 1 needs a single shot.
  ASSERT_EQ(camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(1)), 1);
  // 2400 × 1800 is refused with the cannot-set code, not the invalid-size code, because still
  // binning 1 is active.
  EXPECT_EQ(camera_->SetSIAImageSizeAndMode(1, 2400, 1800, kCAM_SIA_SHIFT_NINE), 0);
  EXPECT_EQ(Pair().first, kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE);
  ASSERT_EQ(camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(0)), 1);
  // Setting the member directly makes a shift mode active without going through a size call, so
  // the binning check below sees it.
  camera_->m_siaShiftMode = 1;  // a nine-shot pixel shift is set
  EXPECT_EQ(camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(1)), 0);
  EXPECT_EQ(Pair().first, kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE);
  // Nothing of the refused settings was kept.
  EXPECT_EQ(camera_->m_lvWidth, 1600);
  EXPECT_EQ(camera_->m_lvCcdType, 0);
  EXPECT_EQ(camera_->m_siaBytesAChannel, 1);
}

// Size ids come from the size tables whatever the current live size is. Id 11 is not accepted as a
// still size, while id 10 is and reports a width of 2400.
TEST_F(ZQ13ModelTest, LiveSizeKeepsItsId) {
  ASSERT_EQ(camera_->SetLVImageSize(1, 1600, 1200), 1);
  EXPECT_EQ(camera_->GetLVImageSizeID(1600, 1200), 5);
  EXPECT_EQ(camera_->GetLVImageSizeID(800, 600), 4);
  EXPECT_EQ(camera_->GetSIAImageSizeID(4800, 3600), 12);
  int32_t w = 0;
  int32_t h = 0;
  EXPECT_EQ(camera_->GetSIAImageSizeAcceptable(0, 11, &w, &h), 0);
  EXPECT_EQ(camera_->GetSIAImageSizeAcceptable(0, 10, &w, &h), 1);
  EXPECT_EQ(w, 2400);
}

// Colour mode 8 is reported as 8 by the getter and in the live record. The member the parts read
// holds 1, and Color8() records that mode 8 was asked for. Setting mode 1 afterwards reads back as
// 1.
TEST_F(ZQ13ModelTest, ColourEightReadsEightWhileThePartsHoldOne) {
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(8)), 1) << Pair().first;
  tagCAM_IP_COLOR_MODE colour{};
  ASSERT_EQ(camera_->GetIPColor(1, &colour), 1);
  EXPECT_EQ(colour, 8);
  EXPECT_EQ(camera_->m_colorMode, 1);
  EXPECT_TRUE(camera_->Color8());
  camera_->SetLvInformation();
  EXPECT_EQ(camera_->LiveRecord().frame.colorMode, 8);
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1);
  ASSERT_EQ(camera_->GetIPColor(1, &colour), 1);
  EXPECT_EQ(colour, 1);
}

// Halation rejection reported on, as the extended image processor would.
class HalationZQ13 : public OpenZQ13 {
 public:
  using OpenZQ13::OpenZQ13;
  // Reports halation rejection on and noise reduction off, and fills only the pointers that are
  // not null.
  int GetNoiseReductionFlags(int* halation, int* noiseReduction) override {
    if (halation != nullptr) *halation = 1;
    if (noiseReduction != nullptr) *noiseReduction = 0;
    return 1;
  }
};

// The live image type follows colour mode, bytes per channel and binning. For mode 0 without
// binning, one byte gives type 2 and two bytes give type 8. Binning 1 gives types 1 and 7. Mode 1
// gives types 19 and 25, and mode 5 with binning 1 gives types 18 and 24.
TEST_F(ZQ13ModelTest, ImageTypeChoice) {
  struct Case {
    int32_t colour;
    int32_t bytes;
    int32_t binning;
    int32_t type;
  };
  const Case cases[] = {{0, 1, 0, 2},  {0, 2, 0, 8},  {0, 1, 1, 1},  {0, 2, 1, 7},
                        {1, 1, 0, 19}, {1, 2, 0, 25}, {5, 1, 1, 18}, {5, 2, 1, 24}};
  for (const Case& c : cases) {
    camera_->m_colorMode = c.colour;
    camera_->m_lvBytesAChannel = c.bytes;
    camera_->m_lvBinning = c.binning;
    tagE_IMAGETYPE type{};
    ASSERT_EQ(camera_->SelectLVImageTypeID(&type), 1);
    EXPECT_EQ(type, c.type) << c.colour << " " << c.bytes << " " << c.binning;
  }
  // With halation on, grey settings still take colour frames.
  HalationZQ13 halation;
  // Under halation, mode 1 without binning picks types 2 and 8, the types mode 0 gets in the table
  // above, instead of 19 and 25.
  halation.m_colorMode = 1;
  for (int32_t bytes : {1, 2}) {
    halation.m_lvBytesAChannel = bytes;
    tagE_IMAGETYPE type{};
    ASSERT_EQ(halation.SelectLVImageTypeID(&type), 1);
    EXPECT_EQ(type, bytes == 1 ? 2 : 8);
  }
}

// Bytes 252 and 253 carry a layout code and a bit depth for each type, and byte 254 is 0. Bytes
// 248–249 hold the pixel width, low byte first. Type 20 has no geometry, yet it still gets layout
// 0 and 8 bits.
TEST_F(ZQ13ModelTest, HeaderFieldsByImageType) {
  struct Case {
    int32_t type;
    uint8_t layout;
    uint8_t bits;
  };
  const Case cases[] = {{2, 4, 10}, {19, 6, 8}, {25, 6, 10}, {31, 0, 14}, {20, 0, 8}};
  // The block is pre-filled with 0xEE so that any field the header code does not write stands out.
  std::vector<uint8_t> block(CCameraZQCIF3::kHeaderBytes, 0xEE);
  // Only the low 16 bits of the region value, 0x2345, reach the 16-bit field at byte 240.
  camera_->m_captureRegions[0][0] = 0x12345;
  for (const Case& c : cases) {
    camera_->m_lvImageType = c.type;
    ASSERT_EQ(camera_->SetupFrameHeader(block.data(), CCameraZQCIF3::kFrameLive), 1);
    EXPECT_EQ(block[252], c.layout) << c.type;
    EXPECT_EQ(block[253], c.bits) << c.type;
    EXPECT_EQ(block[254], 0) << c.type;
    const uint16_t width = static_cast<uint16_t>(block[248] | block[249] << 8);
    EXPECT_EQ(width, camera_->GetLvTransSizeXPixel(c.type)) << c.type;
  }
  // Reads a 16-bit field stored low byte first.
  const auto weight = [&](size_t at) { return block[at] | block[at + 1] << 8; };
  // The default weights 77, 150 and 29 sum to 256.
  EXPECT_EQ(weight(232), 77);
  EXPECT_EQ(weight(234), 150);
  EXPECT_EQ(weight(236), 29);
  EXPECT_EQ(weight(240), 0x2345);
  // Colour 5 takes the custom black-and-white weights.
  ASSERT_EQ(camera_->SetIPCustomBWCoefficient(1, 0.5, 0.25, 0.25), 1);
  camera_->m_colorMode = 5;
  camera_->SetupFrameHeader(block.data(), CCameraZQCIF3::kFrameLive);
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  ASSERT_NE(camera_->m_pImageProcessor->GetCustomBWCoefficient(&red, &green, &blue), 0);
  EXPECT_EQ(weight(232), red);
  EXPECT_EQ(weight(234), green);
  EXPECT_EQ(weight(236), blue);
  EXPECT_NE(weight(232), 77);
  // A null block is refused with 0.
  EXPECT_EQ(camera_->SetupFrameHeader(nullptr, 0), 0);
  // Another kind: no size, the layout of type 2.
  camera_->SetupFrameHeader(block.data(), 7);
  EXPECT_EQ(weight(248), 0);
  EXPECT_EQ(block[252], 4);
}

// Each case gives a board CPU version and whether it accepts the new asymmetry command. In the
// lowest thousand, versions from 202 to 999 accept it. In the 1000s, 1000 and 1112 are refused
// while 1113 is accepted. 2000 is refused while 2113 is accepted, 3999 is accepted and 4000 is
// refused. The answer starts at 7, so an output left unwritten would fail both answer values.
TEST_F(ZQ13ModelTest, NewAsymmetryCommandByBoardCPUVersion) {
  struct Case {
    uint16_t version;
    uint32_t answer;
  };
  const Case cases[] = {{202, 1}, {999, 1},  {1113, 1}, {2113, 1}, {3999, 1},
                        {201, 0}, {1000, 0}, {1112, 0}, {2000, 0}, {4000, 0}};
  for (const Case& c : cases) {
    board_->SetReadWords(E_PRMID_BOARD_CPU_VERSIONS, {c.version});
    uint32_t answer = 7;
    ASSERT_EQ(camera_->IsNewAsymmetryCmdFirmware(&answer), 1) << c.version;
    EXPECT_EQ(answer, c.answer) << c.version;
  }
}

// With size id 9 (1600 × 1200), grey type 19 comes back as type 2; with id 8 (800 × 600) it comes
// back as type 1. The 0x40 fill shows that each grey sample lands in the low byte of a 4-byte
// pixel whose top byte is 0.
TEST_F(ZQ13ModelTest, AGreyStillWidensAndGoesOnAsColour) {
  struct Case {
    int32_t sizeId;
    int32_t width;
    int32_t height;
    int32_t type;
  };
  const Case cases[] = {{9, 1600, 1200, 2}, {8, 800, 600, 1}};
  for (const Case& c : cases) {
    camera_->m_siaSizeId = c.sizeId;
    camera_->m_siaDestWidth.store(c.width);
    camera_->m_siaDestHeight.store(c.height);
    uint8_t* frame = camera_->m_frameBuffers[0].data();
    std::memset(frame + CCameraZQCIF3::kHeaderBytes, 0x40, 1600u * 1200u);
    EXPECT_EQ(camera_->ResizeSIAImage(static_cast<tagE_IMAGETYPE>(19)), c.type) << c.sizeId;
    // The grey samples are 32-bit pixels now.
    EXPECT_EQ(frame[CCameraZQCIF3::kHeaderBytes + 0], 0x40);
    EXPECT_EQ(frame[CCameraZQCIF3::kHeaderBytes + 3], 0);
  }
  // With two bytes per channel, type 19 is returned unchanged.
  camera_->m_siaBytesAChannel = 2;
  EXPECT_EQ(camera_->ResizeSIAImage(static_cast<tagE_IMAGETYPE>(19)), 19);
}

// Region coordinates are inclusive, so a right edge of 1599 is the widest the 1600-pixel limit
// allows, and 1600 is refused. The cache size is 1600 × 1200 × 4 = 7,680,000 bytes. Recording
// binning 2 has no frame rate.
TEST_F(ZQ13ModelTest, RecordingRegionLimit) {
  const tagRECT inside{0, 0, 1599, 1199};
  const tagRECT wide{0, 0, 1600, 1199};
  EXPECT_EQ(camera_->CheckRecordTrimmingRegion(static_cast<tagCAM_REC_FORMAT>(0), &inside), 1);
  EXPECT_EQ(camera_->CheckRecordTrimmingRegion(static_cast<tagCAM_REC_FORMAT>(0), &wide), 0);
  uint32_t rate = 0;
  EXPECT_EQ(camera_->GetRECFrameRate(0, static_cast<tagCAM_REC_BINNING_MODE>(1), &rate), 1);
  EXPECT_EQ(rate, 27u);
  EXPECT_EQ(camera_->GetRECFrameRate(0, static_cast<tagCAM_REC_BINNING_MODE>(2), &rate), 0);
  EXPECT_EQ(camera_->GetRecCacheSize(), 7680000u);
  EXPECT_EQ(camera_->CheckCamInitStatus(0x04E2), 8);
  EXPECT_EQ(camera_->CheckCamInitStatus(0x04E0), 12);
}

// The announced size is the full CCD region at 2 bytes per pixel. The 32 guard bytes past the end
// check that black data (all 0) and white data (0xFF at the last byte) stop exactly at that size.
TEST_F(ZQ13ModelTest, ShadingDataFillsExactlyTheAnnouncedBytes) {
  int32_t bytes = 0;
  ASSERT_EQ(camera_->GetShadingImageSize(1, &bytes), 1);
  tagCAM_CCD_REGION full{};
  ASSERT_NE(camera_->m_pCoordinatesConverter->GetCCDFullRegion(&full), 0);
  EXPECT_EQ(bytes, static_cast<int32_t>(full.width * full.height * 2));
  ASSERT_GT(bytes, 0);
  constexpr uint8_t kGuard = 0x5A;
  std::vector<uint8_t> data(static_cast<size_t>(bytes) + 32, kGuard);
  tagCAM_RATIONAL shutter{1, 100};
  ASSERT_EQ(camera_->CreateBlackShadingCorrectionData(1, &shutter, data.data()), 1);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[static_cast<size_t>(bytes) - 1], 0);
  EXPECT_EQ(data[static_cast<size_t>(bytes)], kGuard);
  ASSERT_EQ(camera_->CreateWhiteShadingCorrectionData(1, &shutter, nullptr, data.data()), 1);
  EXPECT_EQ(data[static_cast<size_t>(bytes) - 1], 0xFF);
  EXPECT_EQ(data[static_cast<size_t>(bytes)], kGuard);
  // The error is reset first, so the last check shows that a null output returns 0 without setting
  // an error code.
  camera_->SetLastError(1, kCAM_NO_ERROR, nullptr);
  EXPECT_EQ(camera_->CreateBlackShadingCorrectionData(1, &shutter, nullptr), 0);
  EXPECT_EQ(Pair().first, kCAM_NO_ERROR);
}

// Each record field comes from one source. aeRed, aeGreen and aeBlue come from AE averages 0, 2
// and 3, so average 1 is skipped. aeRight is aeX + aeW = 105, and frameCount is param29. The
// trailer table entry lands at byte 124 of the record and bbSum[3] at byte 1264.
TEST_F(ZQ13ModelTest, LiveRecordFromTheFrameInformation) {
  CAM_IMAGE_INFO_V2& v2 = camera_->m_imageInfoV2;
  v2 = CAM_IMAGE_INFO_V2{};
  v2.width = 1600;
  v2.height = 1200;
  v2.aeAverage[0] = 10;
  v2.aeAverage[1] = 20;
  v2.aeAverage[2] = 30;
  v2.aeAverage[3] = 40;
  v2.aeX = 5;
  v2.aeW = 100;
  v2.focusSum = 1000;
  v2.expGain = 3;
  v2.focusW = 4;
  v2.focusH = 2;  // 3000 / 1024 = 2.93 -> 3
  v2.param29 = 77;
  v2.trailerTable[0] = 0x01020304;
  v2.bbSum[3] = 0x1122334455667788ull;
  camera_->SetLvInformation();
  const CAM_LV_FRAME_INFO& record = camera_->LiveRecord();
  EXPECT_EQ(record.frame.width, 1600);
  EXPECT_EQ(record.frame.aeRed, 10);
  EXPECT_EQ(record.frame.aeGreen, 30);
  EXPECT_EQ(record.frame.aeBlue, 40);
  EXPECT_EQ(record.frame.aeRight, 105);
  EXPECT_EQ(record.frame.focusAverage, 3);
  EXPECT_EQ(record.frame.frameCount, 77);
  int32_t table = 0;
  std::memcpy(&table, reinterpret_cast<const uint8_t*>(&record) + 124, 4);
  EXPECT_EQ(table, 0x01020304);
  uint64_t sum = 0;
  std::memcpy(&sum, reinterpret_cast<const uint8_t*>(&record) + 1264, 8);
  EXPECT_EQ(sum, 0x1122334455667788ull);
  // A focus width of 0 gives an average of 0, not a division by zero.
  v2.focusW = 0;  // no focus area: no average
  camera_->SetLvInformation();
  EXPECT_EQ(camera_->LiveRecord().frame.focusAverage, 0);
}

}  // namespace
}  // namespace zq::driver::cif3test
