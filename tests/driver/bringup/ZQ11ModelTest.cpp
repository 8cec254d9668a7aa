// The ZQ11 on a scripted board: its transfer table, the sample-width and colour settings with
// their checks and change stamps, the trigger registers, the field marks of two-transfer frames,
// the firmware memory, and the null outputs of its getters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ModelCameraSupport.h"
#include "board/ColorFormat.h"
#include "driver/PixelRoutines.h"

namespace zq::driver::bringup {
namespace {

using ZQ11ModelTest = ModelCameraTest<CCameraZQ11>;

// Each row ties an image type to x in words, y in lines, pixel width, packet bytes and transfer
// count. Pixel width is x times a division: 170 words give 340 pixels for type 14 but 680 for type
// 21, and 85 words give 340 for type 18. The packet is x times y times 4 bytes, e.g. 680 x 512 x 4
// = 1392640 for type 2. Type 23 has zero sizes yet one transfer.
TEST_F(ZQ11ModelTest, TransferTableGivesPixelWidthAsWordsTimesDivision) {
  struct Row {
    int32_t type;
    int32_t x;
    int32_t y;
    int32_t pixelWidth;
    uint32_t packet;
    int32_t transfers;
  };
  const Row rows[] = {
      {2, 680, 512, 680, 1392640, 1},
      {3, 1360, 512, 1360, 2785280, 2},
      {14, 170, 256, 340, 174080, 1},
      {16, 680, 1024, 1360, 2785280, 1},
      {18, 85, 256, 340, 87040, 1},
      {20, 340, 1024, 1360, 1392640, 1},
      {21, 170, 1536, 680, 1044480, 3},
      {22, 340, 3072, 1360, 4177920, 3},
      {24, 170, 256, 340, 174080, 1},
      {27, 340, 1536, 680, 2088960, 3},
      {28, 680, 1536, 1360, 4177920, 6},
      {29, 1434, 525, 1434, 3011400, 2},
      {23, 0, 0, 0, 0, 1},
  };
  // The live and still getters are checked against the same row, so both readings of the table
  // must agree.
  for (const Row& r : rows) {
    EXPECT_EQ(camera_->GetLvTransSizeX(r.type), r.x) << r.type;
    EXPECT_EQ(camera_->GetSIATransSizeY(r.type), r.y) << r.type;
    EXPECT_EQ(camera_->GetLvTransSizeXPixel(r.type), r.pixelWidth) << r.type;
    EXPECT_EQ(camera_->GetSIATransSizeXPixel(r.type), r.pixelWidth) << r.type;
    EXPECT_EQ(camera_->GetSIAPacketSize(r.type), r.packet) << r.type;
    EXPECT_EQ(camera_->GetSIATotalTransNum(r.type), r.transfers) << r.type;
  }
}

TEST_F(ZQ11ModelTest, GreyAndYCbCrLiveTypesAndTheirDoubleBuffer) {
  // 340 x 256 grey at 1 byte: type 18, 85 words by 256 lines, decoded fourfold.
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1) << Pair().first;
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(2)), 1) << Pair().first;
  ASSERT_EQ(camera_->SetLVImageSize(1, 340, 256), 1) << Pair().first;
  tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
  ASSERT_EQ(camera_->SelectLVImageTypeID(&type), 1);
  EXPECT_EQ(type, 18);
  // The factor 4 turns the 87040-byte packet of type 18 into 348160 bytes, which is 340 x 256
  // pixels of 4 bytes.
  EXPECT_EQ(camera_->GetLVDecodeType(), 4);
  // The decoded frame fills exactly what the head sent times four.
  EXPECT_EQ(camera_->GetLVDecodeType() * camera_->GetLvPacketSize(type), 340u * 256u * 4u);

  // 1360 x 1024 YCbCr: each half holds a decoded frame and the two fill the DMA buffer.
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1) << Pair().first;
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(0)), 1) << Pair().first;
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(4)), 1) << Pair().first;
  ASSERT_EQ(camera_->SelectLVImageTypeID(&type), 1);
  // Type 16 is 680 words by 1024 lines, a 2785280-byte packet, for 1360 x 1024 pixels.
  EXPECT_EQ(type, 16);
  // The current live type is set before LVHalfOffset is asked, which then gives 0x550000 per half:
  // 1360 x 1024 x 4 bytes.
  camera_->m_lvImageType = type;
  EXPECT_EQ(camera_->LVHalfOffset(1) * 2, 0xAA0000u);
}

// While live view runs, the bytes-a-channel setter checks the colour mode: 2 bytes is refused in
// colour and accepted after switching to grey, written as word 1 and selecting type 25; 3 bytes is
// refused in any colour, and a read-back of 7 is undefined.
TEST_F(ZQ11ModelTest, BytesAChannelChecksColourWhileLiveViewRuns) {
  // The state is set directly rather than by starting live view.
  camera_->SetState(kCamStateLiveView);
  EXPECT_EQ(camera_->SetLVBytesAChannel(1, 2), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_LV_INVALID_COLOR_MODE_AND_BYTES_A_CHANNEL)) << "2 bytes in colour";
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1) << Pair().first;
  ASSERT_EQ(camera_->SetLVBytesAChannel(1, 2), 1) << Pair().first;
  EXPECT_EQ(board_->LastWords(E_PRMID_LV_BYTES_A_CHANNEL), (std::vector<uint16_t>{1}));
  tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
  ASSERT_EQ(camera_->SelectLVImageTypeID(&type), 1);
  EXPECT_EQ(type, 25) << "680 x 512 grey of 2 bytes";
  EXPECT_EQ(camera_->SetLVBytesAChannel(1, 3), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_LV_INVALID_BYTES_A_CHANNEL));
  // The head's answer: 0 is 1 byte, 1 is 2 bytes, anything else is undefined.
  board_->readWords[E_PRMID_LV_BYTES_A_CHANNEL] = {7};
  int32_t bytes = 0;
  EXPECT_EQ(camera_->GetLVBytesAChannel(1, &bytes), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_IFCARD_UNDEFINED_PARAM_ERROR));
}

// Colour mode 4 makes still capture fail with the still-image colour-mode error.
TEST_F(ZQ11ModelTest, StillCaptureRefusesYCbCr) {
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(4)), 1) << Pair().first;
  std::vector<unsigned char> buffer(680 * 512 * 3);
  EXPECT_EQ(camera_->CaptureSIA(0, buffer.data()), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_SIA_INVALID_COLOR_MODE));
}

// Each colour or width setter rewrites the start stamp: 0 when the value is the one already held,
// odd when it changed. The odd stamp from the colour change drops back to 0 on the next, unchanged
// width call. SetIPColor also resets the pass count to 0 even when the colour is the same.
TEST_F(ZQ11ModelTest, ChangesStampTheStartOnlyWhenTheValueChanged) {
  camera_->m_lvPassCount = 3;
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(0)), 1) << Pair().first;
  EXPECT_EQ(camera_->m_lvStartStamp.load(), 0) << "same colour";
  EXPECT_EQ(camera_->m_lvPassCount, 0);
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1) << Pair().first;
  EXPECT_EQ(camera_->m_lvStartStamp.load() & 1, 1) << "a changed colour stamps an odd time";
  ASSERT_EQ(camera_->SetLVBytesAChannel(1, 1), 1);
  EXPECT_EQ(camera_->m_lvStartStamp.load(), 0) << "same width";
  ASSERT_EQ(camera_->SetLVBytesAChannel(1, 2), 1);
  EXPECT_NE(camera_->m_lvStartStamp.load(), 0);
}

// The delay goes to the board as a divisor of 10000 and the delay times it: 2.0 becomes 10000,
// 20000, and on read-back 5000 / 10000 gives 0.5. 2.0 passes while 2.0001 and -0.5 are refused
// with no write.
TEST_F(ZQ11ModelTest, TriggerDelayIsWrittenInTenThousandths) {
  // The control word is read, changed and written back: bits 5 and 6 of 0x0060 survive into the
  // 0x0072 expected below.
  board_->readWords[E_PRMID_TRIGGER_CONTROL] = {0x0060};
  ASSERT_EQ(camera_->SetExternalTriggerCondition(1, 1, 1, 2.0, 1, 0, 1), 1) << Pair().first;
  EXPECT_EQ(board_->LastWords(E_PRMID_TRIGGER_DELAY), (std::vector<uint16_t>{10000, 20000}));
  // first 1 -> bit 0 clear; second 1 -> bit 1; third 1 -> bit 2 clear; fourth 0; fifth 1 -> bit 4.
  EXPECT_EQ(board_->LastWords(E_PRMID_TRIGGER_CONTROL), (std::vector<uint16_t>{0x0060 | 0x02 | 0x10}));
  const size_t writes = board_->writes.size();
  EXPECT_EQ(camera_->SetExternalTriggerCondition(1, 1, 1, 2.0001, 1, 0, 1), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_API_PARAM_OUT_OF_RANGE));
  EXPECT_EQ(camera_->SetExternalTriggerCondition(1, 1, 1, -0.5, 1, 0, 1), 0);
  EXPECT_EQ(board_->writes.size(), writes) << "nothing written";

  board_->readWords[E_PRMID_TRIGGER_DELAY] = {10000, 5000};
  // 0x0005 sets bits 0 and 2, which read as 0 for the first and third argument; with bits 1 and 4
  // clear the second and fifth are 0 as well.
  board_->readWords[E_PRMID_TRIGGER_CONTROL] = {0x0005};
  int first = -1, second = -1, third = -1, fourth = -1, fifth = -1;
  double delay = -1;
  ASSERT_EQ(camera_->GetExternalTriggerCondition(1, &first, &second, &delay, &third, &fourth, &fifth), 1);
  EXPECT_DOUBLE_EQ(delay, 0.5);
  EXPECT_EQ((std::vector<int>{first, second, third, fourth, fifth}), (std::vector<int>{0, 0, 0, 0, 0}));
  // Every output may be null.
  EXPECT_EQ(camera_->GetExternalTriggerCondition(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

// The trigger state goes into bits 5 and 6 of the word read from the board, keeping its other
// bits: from 0x0013, state 0 leaves 0x0013, state 1 sets bit 6 for 0x0053, state 2 sets bits 5 and
// 6 for 0x0073. The getter decodes the same words back to 0, 1 and 2.
TEST_F(ZQ11ModelTest, TriggerStatesLiveInBitsFiveAndSix) {
  board_->readWords[E_PRMID_TRIGGER_CONTROL] = {0x0013};
  const uint16_t expected[3] = {0x0013, 0x0053, 0x0073};
  for (int state = 0; state <= 2; ++state) {
    ASSERT_EQ(camera_->SetExternalTriggerState(1, static_cast<tagCAM_EXTERNAL_TRIGGER_STATE_EX>(state)), 1);
    EXPECT_EQ(board_->LastWords(E_PRMID_TRIGGER_CONTROL), (std::vector<uint16_t>{expected[state]})) << state;
  }
  EXPECT_EQ(camera_->SetExternalTriggerState(1, static_cast<tagCAM_EXTERNAL_TRIGGER_STATE_EX>(3)), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_API_INVALID_PARAM));
  for (int state = 0; state <= 2; ++state) {
    board_->readWords[E_PRMID_TRIGGER_CONTROL] = {expected[state]};
    tagCAM_EXTERNAL_TRIGGER_STATE_EX read{};
    ASSERT_EQ(camera_->GetExternalTriggerState(1, &read), 1);
    EXPECT_EQ(read, state);
  }
  EXPECT_EQ(camera_->GetExternalTriggerState(1, nullptr), 1) << "a null output after the read";
}

// Type 3 arrives in two transfers of 2785280 bytes each, and a transfer is marked by 0x80 in its
// byte 3. GetLVPassCount gives 1 where a transfer is skipped and 0 where it is taken; on an
// unmarked second part it also resets the part counter to 0.
TEST_F(ZQ11ModelTest, FieldMarksOfATwoTransferFrame) {
  camera_->m_lvImageType = 3;  // 1360 x 1024 colour in two transfers
  const size_t packet = camera_->GetLvPacketSize(3);
  auto& dma = camera_->m_frameBuffers[0];
  const auto mark = [&](size_t transfer, bool set) { dma[transfer * packet + 3] = set ? 0x80 : 0x00; };
  // Mark on the first transfer: skipped.
  camera_->m_lvPartCounter = 0;
  mark(0, true);
  EXPECT_EQ(camera_->GetLVPassCount(0), 1);
  // No mark on the first: taken.
  mark(0, false);
  EXPECT_EQ(camera_->GetLVPassCount(0), 0);
  // Mark on the second: taken, and every word's top byte cleared.
  camera_->m_lvPartCounter = 1;
  mark(1, true);
  // Index packet + packet - 1 is the last byte of the second transfer; as 2785280 is a multiple of
  // 4 it is a top byte and must be cleared, while packet + 4 starts a word and must stay.
  dma[packet + packet - 1] = 0x55;
  dma[packet + 4] = 0x66;
  EXPECT_EQ(camera_->GetLVPassCount(0), 0);
  EXPECT_EQ(dma[packet + 3], 0);
  EXPECT_EQ(dma[packet + packet - 1], 0);
  EXPECT_EQ(dma[packet + 4], 0x66) << "the other bytes stay";
  // No mark on the second: the frame starts again.
  mark(1, false);
  EXPECT_EQ(camera_->GetLVPassCount(0), 1);
  EXPECT_EQ(camera_->m_lvPartCounter, 0);
  // Transfers still to be skipped, or a one-transfer type, are left alone.
  EXPECT_EQ(camera_->GetLVPassCount(2), 2);
  camera_->m_lvImageType = 2;
  mark(0, true);
  EXPECT_EQ(camera_->GetLVPassCount(0), 0);
}

// A YCbCr frame of the application's size is decoded straight into its buffer: the same bytes
// (fourth bytes included) as decoding in place and copying with ResizeOrient32, in every
// orientation; a smaller destination still takes that way. The DMA half is filled with a pattern
// all over, so that the fourth bytes beyond the groups show.
TEST_F(ZQ11ModelTest, YCbCrLiveCopyGivesTheBytesOfTheInPlaceDecodingInEveryOrientation) {
  // Binning 2, size 340 x 256 and colour 4 select a YCbCr live type sent in one transfer, so the
  // whole frame lies in one half.
  ASSERT_EQ(camera_->SetLVBinningMode(1, static_cast<tagCAM_LV_BINNING_MODE>(2)), 1) << Pair().first;
  ASSERT_EQ(camera_->SetLVImageSize(1, 340, 256), 1) << Pair().first;
  ASSERT_EQ(camera_->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(4)), 1) << Pair().first;
  tagE_IMAGETYPE type = E_IMAGETYPE_NONE;
  ASSERT_EQ(camera_->SelectLVImageTypeID(&type), 1);
  ASSERT_EQ(camera_->GetLvTotalTransNum(type), 1);
  camera_->m_lvImageType = type;
  // Part counter 1 and the offset of half 1 set the camera up to read the second half of the DMA
  // buffer.
  camera_->m_lvPartCounter = 1;
  camera_->m_lvSourceOffset = camera_->LVHalfOffset(1);
  const int32_t width = 340, height = 256;
  const size_t frameBytes = static_cast<size_t>(width) * height * 4;
  std::vector<unsigned char> frame(frameBytes);
  // Every byte, each fourth included, gets a value that varies with its index, so a byte dropped,
  // moved or left stale changes the comparison.
  for (size_t i = 0; i < frameBytes; ++i) frame[i] = static_cast<unsigned char>((i * 131) ^ (i >> 9));
  unsigned char* half = camera_->m_frameBuffers[0].data() + camera_->m_lvSourceOffset;

  struct Case {
    tagCAM_IP_ORIENTATION orientation;
    int32_t code;
    int32_t destWidth, destHeight;
  };
  // The last case copies into a destination of half width and height, which must still match the
  // scaled result.
  const Case cases[] = {{kCAM_IP_ORIENTATION_NONE, kPixelOrientNone, width, height},
                        {kCAM_IP_ORIENTATION_FLIP, kPixelOrientFlip, width, height},
                        {kCAM_IP_ORIENTATION_MIRROR, kPixelOrientMirror, width, height},
                        {kCAM_IP_ORIENTATION_ROTATE180, kPixelOrientRotate180, width, height},
                        {kCAM_IP_ORIENTATION_MIRROR, kPixelOrientMirror, width / 2, height / 2}};
  CColorFormat format;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.destWidth));
    ASSERT_EQ(camera_->SetIPOrientation(1, c.orientation, 0), 1) << Pair().first;
    // The expected bytes come from decoding a copy of the frame in place and then resizing and
    // orienting it with ResizeOrient32; both buffers start filled with 0x3C, so bytes neither path
    // writes also compare equal.
    std::vector<unsigned char> decoded = frame;
    ASSERT_TRUE(format.YCbCr422ToBGRA(decoded.data(), width, height));
    const size_t destBytes = static_cast<size_t>(c.destWidth) * c.destHeight * 4;
    std::vector<unsigned char> expected(destBytes, 0x3C), delivered(destBytes, 0x3C);
    ASSERT_EQ(ResizeOrient32(expected.data(), c.destWidth, c.destHeight, decoded.data(), width, height, c.code), 1);

    // The half is refilled before each copy so every case starts from the same source bytes.
    std::memcpy(half, frame.data(), frameBytes);
    // The camera is pointed at the delivered buffer and its size, as an application's buffer would
    // be given.
    camera_->m_lvBuffer = delivered.data();
    camera_->m_lvBufferPixels = static_cast<int64_t>(c.destWidth) * c.destHeight;
    camera_->m_lvDestWidth = c.destWidth;
    camera_->m_lvDestHeight = c.destHeight;
    ASSERT_EQ(camera_->CopyLVImageData(), 1);
    EXPECT_TRUE(delivered == expected);
  }
  // Cleared so the camera holds no pointer into the delivered vector, which no longer exists after
  // the loop.
  camera_->m_lvBuffer = nullptr;
}

// Each byte is fetched by writing its address as a high word to the address register and a low
// word to the data register, and reading data. Three bytes from 0xFFFF cross into 0x10000 and
// 0x10001, so the high words go 0, 1, 1 and the low 0xFFFF, 0, 1; each byte is the low byte 0xAB
// of the read word 0x12AB.
TEST_F(ZQ11ModelTest, FirmwareMemoryIsReadByteByByte) {
  // Only the data register answers; any other read gets no words.
  board_->reader = [](int32_t id) {
    return id == E_PRMID_MEMORY_DATA ? std::vector<uint16_t>{0x12AB} : std::vector<uint16_t>{};
  };
  camera_->SetState(kCamStatePoweredOff);  // the head's memory is read with the head off
  unsigned char data[3] = {};
  ASSERT_EQ(camera_->GetFWMemoryData(1, 0xFFFF, 3, data), 1) << Pair().first;
  std::vector<uint16_t> high;
  for (const auto& w : board_->WritesTo(E_PRMID_MEMORY_ADDRESS)) high.push_back(w.words.at(0));
  EXPECT_EQ(high, (std::vector<uint16_t>{0, 1, 1}));
  std::vector<uint16_t> low;
  for (const auto& w : board_->WritesTo(E_PRMID_MEMORY_DATA)) low.push_back(w.words.at(0));
  EXPECT_EQ(low, (std::vector<uint16_t>{0xFFFF, 0, 1}));
  EXPECT_EQ((std::vector<int>{data[0], data[1], data[2]}), (std::vector<int>{0xAB, 0xAB, 0xAB}));
  EXPECT_EQ(camera_->GetFWMemoryData(1, 0, 1, nullptr), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_API_INVALID_PARAM));
  EXPECT_EQ(camera_->GetFWMemoryData(0, 0, 1, data), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
  // A failed read of the data register makes the call return 0 with an error other than none.
  board_->readResults[E_PRMID_MEMORY_DATA] = VREL_IO_ERROR;
  EXPECT_EQ(camera_->GetFWMemoryData(1, 0, 1, data), 0);
  EXPECT_NE(Pair().first, kCAM_NO_ERROR) << "a board failure stops with its converted error";
}

// The behaviour mode is set by reading two words and writing back the first with the mode in place
// of the second: 0x1234, 0x5678 becomes 0x1234, 3. The argument 99 is not among the words written,
// and mode 5 is refused.
TEST_F(ZQ11ModelTest, BehaviourModeReplacesTheSecondWord) {
  board_->readWords[E_PRMID_MEMORY_DATA] = {0x1234, 0x5678};
  camera_->SetState(kCamStatePoweredOff);
  ASSERT_EQ(camera_->SetBehaviorMode(1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(3), 99), 1) << Pair().first;
  EXPECT_EQ(board_->LastWords(E_PRMID_MEMORY_ADDRESS), (std::vector<uint16_t>{0x1234, 3}));
  EXPECT_EQ(camera_->SetBehaviorMode(1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(5), 0), 0);
  EXPECT_EQ(Pair(), ErrorPair(kCAM_API_INVALID_PARAM));
}

// CheckInit needs bits 6 and 7 of the status word together: 0x0040 lacks bit 7 and gives the
// Peltier power error, 0x0080 lacks bit 6 and gives the head power error. CheckPrePowerOn refuses
// a word with bit 9 set.
TEST_F(ZQ11ModelTest, InitialisationChecksOfTheStatusWord) {
  EXPECT_EQ(camera_->CheckInit(0x00C0), 1);
  EXPECT_EQ(camera_->CheckInit(0x0040), 0);
  EXPECT_EQ(Pair().first, kCAM_CAMERA_PELTIER_POWER_ERROR);
  EXPECT_EQ(camera_->CheckInit(0x0080), 0);
  EXPECT_EQ(Pair().first, kCAM_CAMERA_HEAD_POWER_ERROR);
  EXPECT_EQ(camera_->CheckPrePowerOn(0x0000), 1);
  EXPECT_EQ(camera_->CheckPrePowerOn(0x0200), 0) << "a pending head error";
}

}  // namespace
}  // namespace zq::driver::bringup
