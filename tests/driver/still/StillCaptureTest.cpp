// Still capture of the base camera with the ZQ10's steps, on a scripted board: the checks of
// the start, a single image, accumulation, the pre-capture sequence, stops and board failures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "StillSupport.h"
#include "driver/PixelRoutines.h"
#include "parts/CoordinatesConverter.h"

namespace zq::driver::still {
namespace {

// Each refused call returns 0, stores its error where PairOf reads it, and leaves the camera idle
// in phase 1. The checks after the loop show that no instruction reached the board and no line
// size was written, so every refusal here happens before the hardware is touched.
TEST_F(StillCaptureTest, RefusedCallsStoreTheirErrorAndChangeNothing) {
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  struct Case {
    const char* what;
    std::function<int()> call;
    int error;
  };
  // Capture and continue are accepted only with a first argument of 0 and stop only with 1, so
  // each call uses the opposite value to reach its mode error. A null buffer, and continue or stop
  // while idle, are refused even in the accepted mode.
  const Case cases[] = {
      {"capture in synchronous mode", [&] { return camera_->CaptureSIA(1, buffer.data()); },
       kCAM_WRONG_SYNCHRONIZED_MODE},
      {"capture without a buffer", [&] { return camera_->CaptureSIA(0, nullptr); }, kCAM_API_INVALID_PARAM},
      {"continue in synchronous mode", [&] { return camera_->ContinueSIACapture(1, buffer.data()); },
       kCAM_WRONG_SYNCHRONIZED_MODE},
      {"continue while idle", [&] { return camera_->ContinueSIACapture(0, buffer.data()); },
       kCAM_API_CALLED_IN_INVALID_STATE},
      {"stop in asynchronous mode", [&] { return camera_->StopSIA(0); }, kCAM_WRONG_SYNCHRONIZED_MODE},
      {"stop while idle", [&] { return camera_->StopSIA(1); }, kCAM_API_CALLED_IN_INVALID_STATE},
  };
  // The cases run in order on one camera, so each also shows that the refusal before it left
  // nothing behind.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(PairOf(), ErrorPair(c.error)) << c.what;
    EXPECT_EQ(camera_->State(), kCamStateIdle) << c.what;
    EXPECT_EQ(camera_->SIAPhase(), 1) << c.what;
  }
  EXPECT_TRUE(board_->Instructions().empty());
  EXPECT_EQ(board_->WritesOf(E_PRMID_SIA_SINGLE_LINE_SIZE), 0u);
}

// The first capture moves the camera to phase 2. A second CaptureSIA is then a state error, and
// ContinueSIACapture is refused because it is accepted only in phase 5. Count(16) staying at 1
// shows that neither refused call reached the board.
TEST_F(StillCaptureTest, CaptureWhileCapturingFailsWithFourAndContinueOutsidePhaseFive) {
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  EXPECT_EQ(camera_->CaptureSIA(0, buffer.data()), 0);
  EXPECT_EQ(PairOf(), ErrorPair(kCAM_API_CALLED_IN_INVALID_STATE));
  EXPECT_EQ(camera_->ContinueSIACapture(0, buffer.data()), 0) << "phase 2, not 5";
  EXPECT_EQ(PairOf(), ErrorPair(kCAM_API_CALLED_IN_INVALID_STATE));
  EXPECT_EQ(board_->Count(16), 1);
  EXPECT_EQ(camera_->SIAPhase(), 2);
}

// A camera on a StillBoard without the fixture's callback and initialisation.
using BareStillTest = bringup::SimulatorTest;

// With no callback registered, CaptureSIA fails with kCAM_NO_CALLBACK_FUNC before issuing any
// instruction.
TEST_F(BareStillTest, CaptureWithoutACallbackFailsWithEighteen) {
  // `fate` is declared before the board, slot and camera, so it is destroyed after all of them.
  BoardFate fate;
  auto* board = new StillBoard(&fate);
  BoardSlot slot(board);
  // The handle from CAM_CreateCameraEx is cast to CCameraCore so the test can call CaptureSIA
  // directly and read its error with Pair.
  auto* camera = static_cast<CCameraCore*>(CAM_CreateCameraEx("ZQ10:1", 1));
  ASSERT_NE(camera, nullptr);
  std::vector<unsigned char> buffer(16);
  EXPECT_EQ(camera->CaptureSIA(0, buffer.data()), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_NO_CALLBACK_FUNC));
  EXPECT_TRUE(board->Instructions().empty());
  // Deleted while `fate`, which the board's Exit writes, is still alive.
  EXPECT_EQ(CAM_DeleteCameraEx(camera, 1), 1);
}

// A 680 x 512 image: the head's line size, the transfer, the copy into RGB24 and the report.
TEST_F(StillCaptureTest, SingleImageIsTransferredCopiedAndReported) {
  // CaptureSIA writes the height, 512, as parameter 89, writes no shift line size, issues
  // instruction 16 alone and enters still capture.
  const int32_t width = 680;
  const int32_t height = 512;
  std::vector<unsigned char> buffer(Rgb24Bytes(width, height), 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  EXPECT_EQ(board_->LastWordsOf(89), std::vector<uint16_t>{512});
  EXPECT_EQ(board_->WritesOf(E_PRMID_SIA_SHIFT_LINE_SIZE), 0u) << "no shift image at this size";
  EXPECT_EQ(board_->Instructions(), std::vector<int32_t>{16});
  EXPECT_EQ(camera_->State(), kCamStateStillCapture);

  // The exposure completion adds instruction 18, arms one packet of kPacket680x512 bytes and moves
  // to phase 3.
  ASSERT_EQ(ExposureDone(), VREL_OK);
  EXPECT_EQ(board_->Instructions(), (std::vector<int32_t>{16, 18}));
  EXPECT_EQ(board_->Packets().back(), kPacket680x512);
  EXPECT_EQ(camera_->SIAPhase(), 3);

  // The board delivers four bytes a pixel. Bytes 0 to 2 carry the coordinates so that their order
  // and position in the RGB24 copy can be checked, and byte 3 holds 0x55, which must not appear in
  // the output.
  auto pattern = [&](unsigned char* dma) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        unsigned char* p = dma + 4 * (static_cast<size_t>(y) * width + x);
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(x + y);
        p[3] = 0x55;
      }
    }
  };
  // One completed transfer finishes a single image: one still report with value 0 and no error,
  // instruction 21, then idle in phase 1.
  ASSERT_EQ(Transfer(pattern), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  const Report report = reports_.Of(kStill)[0];
  EXPECT_EQ(report.value, 0u);
  EXPECT_EQ(report.error, kCAM_NO_ERROR);
  EXPECT_EQ(board_->Instructions(), (std::vector<int32_t>{16, 18, 21}));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->SIAPhase(), 1);
  // The points are the corners and one interior pixel. Bytes wrap modulo 256, so for (679, 511)
  // the third byte is 1190 - 1024 = 166.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{679, 0}, std::pair{17, 300}, std::pair{679, 511}}) {
    const unsigned char* p = buffer.data() + Rgb24Pitch(width) * y + 3 * x;
    EXPECT_EQ(p[0], static_cast<uint8_t>(x)) << x << "," << y;
    EXPECT_EQ(p[1], static_cast<uint8_t>(y)) << x << "," << y;
    EXPECT_EQ(p[2], static_cast<uint8_t>(x + y)) << x << "," << y;
  }
}

// Accumulate mode 1 with 3 times: the first shot stored, the next two added with saturation,
// one report after the third.
TEST_F(StillCaptureTest, AccumulationAddsThreeShotsAndReportsOnce) {
  // Accumulate mode 1 sums the shots. With Solid(…, 100, g, 1), the last pixel's bytes are
  // min(300, 255) = 255, then 50 + 60 + 70 = 180, then 1 + 1 + 1 = 3.
  ASSERT_EQ(camera_->SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(1)), 1);
  ASSERT_EQ(camera_->SetSIAAccumulateTimes(1, 3), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512), 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  const uint8_t greens[3] = {50, 60, 70};
  // Every shot starts in phase 2. After the first two shots there is no report, and another
  // instruction 16 shows the camera began the next exposure by itself.
  for (int shot = 0; shot < 3; ++shot) {
    ASSERT_EQ(camera_->SIAPhase(), 2) << shot;
    ASSERT_EQ(ExposureDone(), VREL_OK);
    ASSERT_EQ(Transfer(Solid(680u * 512u, 100, greens[shot], 1)), VREL_OK);
    if (shot < 2) {
      Settle();
      EXPECT_TRUE(reports_.Of(kStill).empty()) << "no report after shot " << shot + 1;
      EXPECT_EQ(board_->Count(16), shot + 2) << "the next exposure is started";
    }
  }
  // Settle after waiting confirms that the third shot yields one report, not one per shot.
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  Settle();
  ASSERT_EQ(reports_.Of(kStill).size(), 1u);
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  for (size_t row : {size_t{0}, size_t{511}}) {
    const unsigned char* p = buffer.data() + Rgb24Pitch(680) * row + 3 * 679;
    EXPECT_EQ(p[0], 255) << "100 + 100 + 100 saturates";
    EXPECT_EQ(p[1], 180);
    EXPECT_EQ(p[2], 3);
  }
  // Progress counts the completed shots against the configured total, 3 of 3.
  int32_t percent = 0;
  int32_t done = 0;
  int32_t total = 0;
  ASSERT_EQ(camera_->GetSIACaptureProgress(1, &percent, &done, &total), 1);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(total, 3);
}

// Accumulate mode 2 with 2 bytes a channel: the second shot is averaged in with the shift
// (operation 8, count 2), not without it (operation 7).
TEST_F(StillCaptureTest, RunningAverageOfSixteenBitShotsAppliesTheShift) {
  // Mode 2 averages the shots. With 2 bytes a channel, each 10-bit field is shifted left by 6
  // before averaging: (100 << 6 + 200 << 6) / 2 = (6400 + 12800) / 2 = 9600.
  ASSERT_EQ(camera_->SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(2)), 1);
  ASSERT_EQ(camera_->SetSIAAccumulateTimes(1, 2), 1);
  ASSERT_EQ(camera_->SetSIABytesAChannel(1, 2), 1);
  ASSERT_EQ(camera_->SetSIAShiftBitsFor16(1, 6), 1);
  std::vector<uint16_t> buffer(680u * 512u * 3u, 0xEEEE);
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  // Each 32-bit pixel packs three 10-bit fields: c0 in bits 0 to 9, c1 in bits 10 to 19 and c2 in
  // bits 20 to 29. 1000 fits within the 10-bit maximum of 1023.
  auto packed = [](uint32_t c0, uint32_t c1, uint32_t c2) {
    return [=](unsigned char* dma) {
      const uint32_t word = c0 | (c1 << 10) | (c2 << 20);
      for (size_t i = 0; i < 680u * 512u; ++i) std::memcpy(dma + 4 * i, &word, 4);
    };
  };
  ASSERT_EQ(ExposureDone(), VREL_OK);
  ASSERT_EQ(Transfer(packed(100, 1, 1000)), VREL_OK);
  ASSERT_EQ(ExposureDone(), VREL_OK);
  ASSERT_EQ(Transfer(packed(200, 3, 1000)), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
  // (6400 + 12800) / 2 and (64 + 192) / 2; 1000 << 6 stays.
  EXPECT_EQ(buffer[0], 9600);
  EXPECT_EQ(buffer[1], 128);
  EXPECT_EQ(buffer[2], 64000);
  // buffer.size() - 3 is the first channel of the last pixel, so the average reaches the end of
  // the frame.
  EXPECT_EQ(buffer[buffer.size() - 3], 9600);
}

// 340 x 256 without binning is taken at 680 x 512 and resampled before the copy.
TEST_F(StillCaptureTest, SmallImageWithoutBinningIsResampledFromTheFullTransfer) {
  // Without binning, a 340 x 256 request still writes 512 as the line size, and the board sends a
  // full 680 x 512 packet.
  ASSERT_EQ(camera_->SetSIAImageSize(1, 340, 256), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(340, 256), 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  EXPECT_EQ(board_->LastWordsOf(89), std::vector<uint16_t>{512}) << "type 2's line size";
  ASSERT_EQ(ExposureDone(), VREL_OK);
  EXPECT_EQ(board_->Packets().back(), kPacket680x512);
  std::vector<unsigned char> source(680u * 512u * 4u);
  // 2720 is 680 x 4, the bytes in one source row, so i / 2720 is the row index. Adding it makes
  // each row differ, which a resampler that mixed up rows would reveal.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 2720);
  ASSERT_EQ(Transfer([&](unsigned char* dma) { std::memcpy(dma, source.data(), source.size()); }), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
  std::vector<unsigned char> expected(340u * 256u * 4u);
  // ResizeOrient32 with orientation 0 serves as the reference for the resampling. Only the first
  // three of its four bytes are compared with each RGB24 pixel.
  ASSERT_EQ(ResizeOrient32(expected.data(), 340, 256, source.data(), 680, 512, 0), 1);
  for (int32_t y = 0; y < 256; ++y) {
    for (int32_t x = 0; x < 340; ++x) {
      const unsigned char* got = buffer.data() + Rgb24Pitch(340) * y + 3 * x;
      const unsigned char* want = expected.data() + 4 * (static_cast<size_t>(y) * 340 + x);
      ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2]) << x << "," << y;
    }
  }
}

// With binning 2 the head sends 340 x 256 (type 1), and 3 lines at top and bottom are masked.
TEST_F(StillCaptureTest, BinnedSmallImageIsMasked) {
  // Binning mode 2 makes the head send 340 x 256 directly: the line size is 256 and the packet is
  // 340 x 256 x 4 bytes. Rows 0 to 2 and 253 to 255 read 0, and rows 3 to 252 keep the solid 9.
  ASSERT_EQ(camera_->SetSIAImageSize(1, 340, 256), 1);
  ASSERT_EQ(camera_->SetSIABinningMode(1, static_cast<tagCAM_SIA_BINNING_MODE>(2)), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(340, 256), 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  EXPECT_EQ(board_->LastWordsOf(89), std::vector<uint16_t>{256});
  ASSERT_EQ(ExposureDone(), VREL_OK);
  EXPECT_EQ(board_->Packets().back(), 340u * 256u * 4u);
  ASSERT_EQ(Transfer(Solid(340u * 256u, 9, 9, 9)), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  auto row = [&](int32_t y) { return buffer[Rgb24Pitch(340) * y + 3 * 100]; };
  for (int32_t y : {0, 2, 253, 255}) EXPECT_EQ(row(y), 0) << y;
  for (int32_t y : {3, 128, 252}) EXPECT_EQ(row(y), 9) << y;
}

// The trimmed part of the image lands at the origin of a buffer of the region's size (sized
// exactly, so that a write past it is caught).
TEST_F(StillCaptureTest, TrimmedCaptureFillsABufferOfTheRegionsSize) {
  // The buffer is sized from GetSIACaptureImageSize rather than from the region's own numbers, so
  // the test relies only on the size the camera reports.
  const tagCAM_RECTANGLE_EX region{100, 50, 199, 89};
  ASSERT_EQ(camera_->SetSIATrimmingRegion(1, &region), 1);
  int32_t w = 0, h = 0, w2 = 0, h2 = 0;
  ASSERT_EQ(camera_->GetSIACaptureImageSize(1, &w, &h, &w2, &h2), 1);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  std::vector<unsigned char> buffer(Rgb24Bytes(w, h), 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  ASSERT_EQ(ExposureDone(), VREL_OK);
  // Byte 0 holds x mod 256, byte 1 holds y mod 256 and byte 2 is constant, so each output pixel
  // tells where in the still image it came from.
  auto pattern = [](unsigned char* dma) {
    for (int32_t y = 0; y < 512; ++y) {
      for (int32_t x = 0; x < 680; ++x) {
        unsigned char* p = dma + 4 * (static_cast<size_t>(y) * 680 + x);
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 1;
      }
    }
  };
  ASSERT_EQ(Transfer(pattern), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
  // The first pixel is the region's top-left in the still image, the rest follow it.
  const uint8_t left = buffer[0];
  const uint8_t top = buffer[1];
  const unsigned char* last = buffer.data() + Rgb24Pitch(w) * (h - 1) + 3 * (w - 1);
  EXPECT_EQ(last[0], static_cast<uint8_t>(left + w - 1));
  EXPECT_EQ(last[1], static_cast<uint8_t>(top + h - 1));
  EXPECT_EQ(last[2], 1);
}

// A trimmed pixel-shift image: twelve 1360 x 768 parts, four down each of three columns. A
// region across a column and a row boundary takes the right piece of each of four parts.
TEST_F(StillCaptureTest, TrimmedShiftImagePlacesThePartsDownEachColumn) {
  // The trimming region is converted by a CCoordinatesConverterZQ10 set to image size 4. The
  // camera must report a capture size equal to the converted region, and the asserts make sure
  // that region crosses both x = 1360 and y = 768.
  ASSERT_EQ(camera_->SetSIAImageSize(1, 4080, 3072), 1);
  const tagCAM_RECTANGLE_EX movie{200, 100, 259, 159};
  ASSERT_EQ(camera_->SetSIATrimmingRegion(1, &movie), 1);
  CCoordinatesConverterZQ10 converter;
  converter.SetSIAImageSize(static_cast<tagCAM_SIA_IMAGE_SIZE>(4));
  tagCAM_RECTANGLE_EX region{};
  ASSERT_EQ(converter.ConvertTrimmingRegion(&movie, &region, 0), 1);
  const int32_t w = region.right - region.left + 1;
  const int32_t h = region.bottom - region.top + 1;
  ASSERT_LT(region.left, 1360);
  ASSERT_GT(region.right, 1360) << "spans two columns of parts";
  ASSERT_LT(region.top, 768);
  ASSERT_GT(region.bottom, 768) << "spans two rows of parts";
  int32_t cw = 0, ch = 0, w2 = 0, h2 = 0;
  ASSERT_EQ(camera_->GetSIACaptureImageSize(1, &cw, &ch, &w2, &h2), 1);
  ASSERT_EQ(std::make_pair(cw, ch), std::make_pair(w, h));

  std::vector<unsigned char> buffer(Rgb24Bytes(w, h), 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  ASSERT_EQ(ExposureDone(VRELMSG_SHIFT_EXPOSURE_DONE), VREL_OK);
  // The parts go down each column first: column part / 4, row part % 4. For example, part 5 starts
  // at (1360, 768). Byte 2 holds part + 1, so a zero byte means a part was missed.
  for (int32_t part = 0; part < 12; ++part) {
    const int32_t left = 1360 * (part / 4);
    const int32_t top = 768 * (part % 4);
    ASSERT_EQ(Transfer([&](unsigned char* dma) {
                for (int32_t y = 0; y < 768; ++y) {
                  for (int32_t x = 0; x < 1360; ++x) {
                    unsigned char* p = dma + 4 * (static_cast<size_t>(y) * 1360 + x);
                    p[0] = static_cast<uint8_t>(left + x);
                    p[1] = static_cast<uint8_t>(top + y);
                    p[2] = static_cast<uint8_t>(part + 1);
                  }
                }
              }),
              VREL_OK);
  }
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
  // The expected part comes from the global coordinate. For gx = 1400 and gy = 800 it is (1400 /
  // 1360) * 4 + 800 / 768 + 1 = 6, which is part 5 plus 1.
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t gx = region.left + x;
      const int32_t gy = region.top + y;
      const unsigned char* p = buffer.data() + Rgb24Pitch(w) * y + 3 * x;
      ASSERT_EQ(p[2], (gx / 1360) * 4 + gy / 768 + 1) << x << "," << y;
      ASSERT_EQ(p[0], static_cast<uint8_t>(gx)) << x << "," << y;
      ASSERT_EQ(p[1], static_cast<uint8_t>(gy)) << x << "," << y;
    }
  }
}

// When instruction 18 fails, the exposure handler returns VREL_FAILED and the application gets
// kCAM_SIA_CAPTURE_ERROR. The camera stays in still capture, phase 2.
TEST_F(StillCaptureTest, BoardFailureWhileArmingReportsOneHundredOneAndKeepsThePhase) {
  board_->FailInstruction(18, VREL_FAILED);
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  EXPECT_EQ(ExposureDone(), VREL_FAILED);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_SIA_CAPTURE_ERROR);
  EXPECT_EQ(camera_->SIAPhase(), 2) << "the time-out ends it";
  EXPECT_EQ(camera_->State(), kCamStateStillCapture);
}

// StopSIA by phase: 17 while exposing, 20 while a shift image is transferred, 20 otherwise; no
// still report reaches the application after the stop.
TEST_F(StillCaptureTest, StopInstructsByPhaseAndSilencesStillReports) {
  struct Case {
    const char* what;
    int32_t width;
    int32_t height;
    // A nonzero value is sent as the message through ExposureDone, which moves the capture into
    // its transfer phase before the stop.
    int exposures;  // message of the exposure completion before the stop, 0 for none
    int32_t phase;
    int32_t instruction;
  };
  const Case cases[] = {
      {"exposing", 680, 512, 0, 2, 17},
      {"single transfer", 680, 512, VRELMSG_SINGLE_EXPOSURE_DONE, 3, 20},
      {"shift transfer", 2040, 1536, VRELMSG_SHIFT_EXPOSURE_DONE, 4, 20},
  };
  // Clearing the instructions before each stop leaves only the stop's own instruction to compare.
  // StopScans rises by one only in the cases where an exposure completion armed a scan.
  for (const Case& c : cases) {
    ASSERT_EQ(camera_->SetSIAImageSize(1, c.width, c.height), 1) << c.what;
    std::vector<unsigned char> buffer(Rgb24Bytes(c.width, c.height));
    ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1) << c.what;
    if (c.exposures != 0) {
      ASSERT_EQ(ExposureDone(static_cast<tagVREL_MESSAGE>(c.exposures)), VREL_OK) << c.what;
    }
    ASSERT_EQ(camera_->SIAPhase(), c.phase) << c.what;
    board_->ClearInstructions();
    const int stops = board_->StopScans();
    ASSERT_EQ(camera_->StopSIA(1), 1) << c.what;
    EXPECT_EQ(board_->Instructions(), std::vector<int32_t>{c.instruction}) << c.what;
    EXPECT_EQ(board_->StopScans() - stops, c.exposures != 0 ? 1 : 0) << c.what << ": an armed scan is stopped";
    EXPECT_EQ(camera_->State(), kCamStateIdle) << c.what;
    EXPECT_EQ(camera_->SIAPhase(), 1) << c.what;
    // A late transfer of the stopped capture does nothing.
    EXPECT_EQ(camera_->ExecSIAReadDataComplete(0, 0, nullptr, nullptr, nullptr), VREL_OK);
    EXPECT_EQ(board_->Instructions().size(), 1u) << c.what;
  }
  // Still reports are not delivered while stopped; other reports are.
  ASSERT_EQ(camera_->OnRegisteredCallback(kStill, 0, 0, kCAM_NO_ERROR), 1);
  ASSERT_EQ(camera_->OnRegisteredCallback(kCAM_CALLBACK_SIA_EXPOSURE_DONE, 0, 0, kCAM_NO_ERROR), 1);
  Settle();
  EXPECT_TRUE(reports_.Of(kStill).empty());
  EXPECT_TRUE(reports_.Of(kCAM_CALLBACK_SIA_EXPOSURE_DONE).empty());
  // The next capture clears the stop.
  ASSERT_EQ(camera_->SetSIAImageSize(1, 680, 512), 1);
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  ASSERT_EQ(camera_->CaptureSIA(0, buffer.data()), 1);
  ASSERT_EQ(ExposureDone(), VREL_OK);
  ASSERT_EQ(Transfer(Solid(680u * 512u, 1, 2, 3)), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
}

// Pre-capture: the 1360 x 1024 pre-capture image first (callback 3 with value 1), then the main
// 2040 x 1536 shift image once ContinueSIACapture and the main exposure both happened, in
// either order.
class PreCaptureTest : public StillCaptureTest, public ::testing::WithParamInterface<bool> {};

// The parameter chooses whether ContinueSIACapture or the shift exposure completion comes first.
// The 2040 x 1536 setup writes 512 as parameter 89 and 1536 as parameter 90.
TEST_P(PreCaptureTest, PreCaptureImageThenTheMainShiftImage) {
  const bool continueFirst = GetParam();
  ASSERT_EQ(camera_->SetSIAImageSize(1, 2040, 1536), 1);
  ASSERT_EQ(camera_->SetSIAPreCaptureMode(1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(1)), 1);
  ASSERT_EQ(camera_->SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(1)), 1);
  ASSERT_EQ(camera_->SetSIAAccumulateTimes(1, 1), 1);
  std::vector<unsigned char> preCapture(Rgb24Bytes(1360, 1024), 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, preCapture.data()), 1);
  EXPECT_EQ(board_->LastWordsOf(89), std::vector<uint16_t>{512});
  EXPECT_EQ(board_->LastWordsOf(90), std::vector<uint16_t>{1536});

  // The pre-capture image arrives as two 1360 x 512 halves, top then bottom. Phase 3 holds between
  // them, and the second half ends with a report of value 1 in phase 5, still capturing, with no
  // instruction 19.
  ASSERT_EQ(ExposureDone(VRELMSG_SINGLE_EXPOSURE_DONE), VREL_OK);
  EXPECT_EQ(board_->Packets().back(), kPacket1360x512);
  // Two halves of the pre-capture image, top then bottom.
  ASSERT_EQ(Transfer(Solid(1360u * 512u, 10, 10, 10)), VREL_OK);
  EXPECT_EQ(camera_->SIAPhase(), 3);
  ASSERT_EQ(Transfer(Solid(1360u * 512u, 20, 20, 20)), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(reports_.Of(kStill)[0].value, 1u);
  EXPECT_EQ(reports_.Of(kStill)[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->SIAPhase(), 5);
  EXPECT_EQ(camera_->State(), kCamStateStillCapture);
  EXPECT_EQ(preCapture[0], 10);
  EXPECT_EQ(preCapture[Rgb24Pitch(1360) * 1023], 20);
  EXPECT_EQ(board_->Count(19), 0);

  // Instruction 19 is issued only once both the continue call and the shift exposure completion
  // have happened. It moves to phase 4 and arms a 680 x 1536 packet.
  std::vector<unsigned char> main(Rgb24Bytes(2040, 1536), 0xEE);
  if (continueFirst) {
    ASSERT_EQ(camera_->ContinueSIACapture(0, main.data()), 1);
    EXPECT_EQ(board_->Count(19), 0) << "the main exposure is not complete yet";
    EXPECT_EQ(camera_->SIAPhase(), 5);
    ASSERT_EQ(ExposureDone(VRELMSG_SHIFT_EXPOSURE_DONE), VREL_OK);
  } else {
    ASSERT_EQ(ExposureDone(VRELMSG_SHIFT_EXPOSURE_DONE), VREL_OK);
    EXPECT_EQ(board_->Count(19), 0) << "the application has not continued yet";
    ASSERT_EQ(camera_->ContinueSIACapture(0, main.data()), 1);
  }
  EXPECT_EQ(board_->Count(19), 1);
  EXPECT_EQ(camera_->SIAPhase(), 4);
  EXPECT_EQ(board_->Packets().back(), kPacket680x1536);
  // Three parts side by side.
  for (uint8_t part = 1; part <= 3; ++part) {
    // The three transfers issue instruction 22 twice and 23 once. Part p fills columns 680p to
    // 680p + 679 of the main buffer.
    ASSERT_EQ(Transfer(Solid(680u * 1536u, part, part, part)), VREL_OK);
  }
  EXPECT_EQ(board_->Count(22), 2);
  EXPECT_EQ(board_->Count(23), 1);
  // The second still report, value 0, ends the whole capture and leaves the camera idle.
  ASSERT_TRUE(reports_.WaitFor(kStill, 2));
  const Report done = reports_.Of(kStill)[1];
  EXPECT_EQ(done.value, 0u);
  EXPECT_EQ(done.error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  // The first column of each part in row 0 and the last column in row 1535 must carry that part's
  // value.
  for (int32_t part = 0; part < 3; ++part) {
    EXPECT_EQ(main[3 * (680 * part)], part + 1) << part;
    EXPECT_EQ(main[Rgb24Pitch(2040) * 1535 + 3 * (680 * part + 679)], part + 1) << part;
  }
}

// The test instances are named by the order they check instead of by the boolean.
INSTANTIATE_TEST_SUITE_P(EitherOrder, PreCaptureTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ContinueFirst" : "ExposureFirst"; });

// The pre-captured frame stands for the sum of the accumulation: multiplied by its count.
TEST_F(StillCaptureTest, PreCaptureImageOfAnAccumulationIsMultiplied) {
  // With 4 accumulations the pre-capture frame is multiplied by 4 and saturates: 10 gives 40, 60
  // gives 240, and 70 gives 280, which is clamped to 255.
  ASSERT_EQ(camera_->SetSIAImageSize(1, 2040, 1536), 1);
  ASSERT_EQ(camera_->SetSIAPreCaptureMode(1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(1)), 1);
  ASSERT_EQ(camera_->SetSIAAccumulateMode(1, static_cast<tagCAM_SIA_ACCUMULATE_MODE>(1)), 1);
  ASSERT_EQ(camera_->SetSIAAccumulateTimes(1, 4), 1);
  std::vector<unsigned char> preCapture(Rgb24Bytes(1360, 1024), 0xEE);
  ASSERT_EQ(camera_->CaptureSIA(0, preCapture.data()), 1);
  ASSERT_EQ(ExposureDone(VRELMSG_SINGLE_EXPOSURE_DONE), VREL_OK);
  ASSERT_EQ(Transfer(Solid(1360u * 512u, 10, 60, 70)), VREL_OK);
  ASSERT_EQ(Transfer(Solid(1360u * 512u, 10, 60, 70)), VREL_OK);
  ASSERT_TRUE(reports_.WaitFor(kStill, 1));
  EXPECT_EQ(preCapture[0], 40);
  EXPECT_EQ(preCapture[1], 240);
  EXPECT_EQ(preCapture[2], 255);
}

// Whichever of ContinueSIACapture and the main exposure's completion comes second starts the
// transfer, exactly once, also when they race.
TEST_F(StillCaptureTest, ContinueRacingTheMainExposureStartsTheTransferOnce) {
  // Each round brings the camera to phase 5. A thread then spins on `go` and posts the shift
  // exposure completion while the main thread calls ContinueSIACapture. Whichever order results,
  // instruction 19 must appear exactly once and the phase must be 4. StopSIA(1) resets the camera
  // for the next round.
  ASSERT_EQ(camera_->SetSIAImageSize(1, 2040, 1536), 1);
  ASSERT_EQ(camera_->SetSIAPreCaptureMode(1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(1)), 1);
  std::vector<unsigned char> preCapture(Rgb24Bytes(1360, 1024));
  std::vector<unsigned char> main(Rgb24Bytes(2040, 1536));
  for (int round = 0; round < 10; ++round) {
    ASSERT_EQ(camera_->CaptureSIA(0, preCapture.data()), 1);
    ASSERT_EQ(ExposureDone(VRELMSG_SINGLE_EXPOSURE_DONE), VREL_OK);
    // A null fill sends the pre-capture halves without writing their content, since only the
    // phases matter here.
    ASSERT_EQ(Transfer(nullptr), VREL_OK);
    ASSERT_EQ(Transfer(nullptr), VREL_OK);
    ASSERT_EQ(camera_->SIAPhase(), 5);
    board_->ClearInstructions();
    std::atomic<bool> go{false};
    std::thread board([&] {
      while (!go.load()) std::this_thread::yield();
      ExposureDone(VRELMSG_SHIFT_EXPOSURE_DONE);
    });
    go.store(true);
    ASSERT_EQ(camera_->ContinueSIACapture(0, main.data()), 1);
    board.join();
    EXPECT_EQ(board_->Count(19), 1) << round;
    EXPECT_EQ(camera_->SIAPhase(), 4) << round;
    ASSERT_EQ(camera_->StopSIA(1), 1);
  }
}

// A camera whose DMA buffer cannot take the transfer never arms it.
TEST_F(BareStillTest, TransferThatDoesNotFitTheDmaBufferIsNotArmed) {
  // 680 x 512 x 4 = 1,392,640 bytes, which is more than the 1,048,576 of a 1 MiB DMA buffer. The
  // camera is initialised by hand: InitializeCamera, RegisterCallback, InitCamera, then the
  // init-complete message through PreCameraBoardCallback with the camera as context.
  BoardFate fate;
  auto* board = new StillBoard(&fate);
  board->readWords[E_PRMID_STATUS] = {0x0029};
  BoardSlot slot(board);
  CCameraZQ10 camera(1u << 20);  // 1 MiB: less than one 680 x 512 transfer
  int32_t result = 0;
  ASSERT_EQ(camera.InitializeCamera(0, &result, 0), 1);
  StillReports reports;
  ASSERT_EQ(camera.RegisterCallback(&StillReports::Callback, &reports), 1);
  ASSERT_EQ(camera.InitCamera(0, nullptr), 1);
  CCameraZQ::PreCameraBoardCallback(VRELMSG_INIT_COMPLETE, 0, 0, nullptr, nullptr, &camera);
  ASSERT_TRUE(reports.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
  std::vector<unsigned char> buffer(Rgb24Bytes(680, 512));
  ASSERT_EQ(camera.CaptureSIA(0, buffer.data()), 1);
  board->ClearInstructions();
  // The exposure completion fails with VREL_FAILED and reports kCAM_SIA_CAPTURE_ERROR. No
  // instruction 18 and no packet reach the board.
  EXPECT_EQ(CCameraZQ::PreCameraBoardCallback(VRELMSG_SINGLE_EXPOSURE_DONE, 0, 0, nullptr, nullptr, &camera),
            VREL_FAILED);
  ASSERT_TRUE(reports.WaitFor(kStill, 1));
  EXPECT_EQ(reports.Of(kStill)[0].error, kCAM_SIA_CAPTURE_ERROR);
  EXPECT_EQ(board->Count(18), 0);
  EXPECT_TRUE(board->Packets().empty());
  // Exit is called explicitly before the camera, slot, board and `fate` go out of scope.
  camera.Exit();
}

}  // namespace
}  // namespace zq::driver::still
