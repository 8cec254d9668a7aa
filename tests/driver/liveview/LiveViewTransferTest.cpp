// Live view on a scripted board, driven transfer by transfer: the start's checks, the expected
// frame numbers, the transfers that are let pass, the warnings of two-transfer frames, the copy
// before the next transfer is armed, continue and stop, the time-out, the plug-in hook and the
// delivery of callbacks 2 and 6.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "LiveViewSupport.h"
#include "parts/ExposureController.h"
#include "testsupport/TempDir.h"

namespace zq::driver::liveview {
namespace {

using TransferTest = ScriptedLiveTest;

// Returns the camera's error code and detail code together, so that one EXPECT_EQ checks both;
// every refusal below expects kCAM_NO_DETAIL_ERROR as the detail.
std::pair<int, int> PairOf(CCameraZQ& camera) { return {camera.ErrorCode(), camera.DetailCode()}; }

// Covers every refusal of StartLVMovie: a bad call mode, a missing callback, the wrong state, a
// null buffer and a second start. Each refusal must leave the state, the live-view state and the
// board untouched.
TEST_F(TransferTest, StartChecksComeInOrderAndChangeNothing) {
  auto buffer = Buffer();
  // A camera without a callback, not initialised: the call mode is checked first, then the
  // callback, then the state.
  auto bare = std::make_unique<LiveCamera>();
  // The bare camera has neither a callback nor initialisation, yet call mode 1 is reported as the
  // wrong synchronised mode, so the mode is checked before anything else.
  EXPECT_EQ(bare->StartLVMovie(1, buffer.data()), 0);
  EXPECT_EQ(PairOf(*bare), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(bare->StartLVMovie(0, buffer.data()), 0);
  EXPECT_EQ(PairOf(*bare), (std::pair<int, int>{kCAM_NO_CALLBACK_FUNC, kCAM_NO_DETAIL_ERROR}));
  // Once a callback is registered, only the state check is left to refuse the call, so the error
  // moves on to the invalid-state code.
  ASSERT_EQ(bare->RegisterCallback(&LiveReportLog::Callback, &log_), 1);
  EXPECT_EQ(bare->StartLVMovie(0, buffer.data()), 0);
  EXPECT_EQ(PairOf(*bare), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}))
      << "function 28 is refused while powered off";

  // The ready camera: a null buffer is refused before anything moves.
  board_->Clear();
  // The board's record was cleared just before, so any transfer call or line-size write made by
  // the refused start would show up in the checks that follow.
  EXPECT_EQ(camera_->StartLVMovie(0, nullptr), 0);
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_STOPPED);
  EXPECT_TRUE(board_->Calls().empty());
  EXPECT_TRUE(board_->ParamWrites(E_PRMID_LV_DMA_LINE_SIZE).empty());

  // A successful start moves the camera from the idle state to the live-view state. A second start
  // in that state is refused with the invalid-state code.
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  EXPECT_EQ(camera_->State(), kCamStateLiveView);
  EXPECT_EQ(camera_->StartLVMovie(0, buffer.data()), 0) << "no second start";
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}));
}

TEST_F(TransferTest, StartConfiguresTheBoardForTheSelectedType) {
  auto buffer = Buffer();
  board_->Clear();
  // The record holds only what the start did: two extents (680 columns, 512 lines), a prepare, the
  // first read, the scan start and the live-view start instruction, in that order.
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  ASSERT_EQ(board_->ParamWrites(E_PRMID_LV_DMA_LINE_SIZE).size(), 1u);
  EXPECT_EQ(board_->ParamWrites(E_PRMID_LV_DMA_LINE_SIZE)[0].words.at(0), 512) << "lines a transfer of type 2";
  const auto calls = board_->Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].what, "extent");
  EXPECT_EQ(calls[0].b, 680);
  EXPECT_EQ(calls[1].b, 512);
  EXPECT_EQ(calls[2].what, "prepare");
  // The prepare's packet size is one transfer of 32-bit pixels: 680 x 512 x 4 = 1,392,640 bytes.
  EXPECT_EQ(calls[2].b, 680 * 512 * 4);
  EXPECT_EQ(calls[3].what, "read");
  // The read offset is counted from the DMA buffer's start (dmaBase), so 0 means the first
  // transfer is armed at the very beginning.
  EXPECT_EQ(calls[3].a, 0);
  EXPECT_EQ(calls[4].what, "start");
  EXPECT_EQ(calls[5].what, "instruct");
  EXPECT_EQ(calls[5].a, E_INSID_LV_START);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_RUNNING);
}

// With the clock standing still every transfer completes "at once" after the start.
TEST_F(TransferTest, TransfersRightAfterTheStartAreLetPassAndReArmed) {
  zq::platform::ManualClock clock;
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  board_->Clear();
  // Each of the first two transfers arrives inside the start's window. It is let pass and re-armed
  // with stop, next instruction, read and start, four calls each.
  camera_->Transfer();
  camera_->Transfer();
  const auto calls = board_->Calls();
  ASSERT_EQ(calls.size(), 8u) << "two passes: stop, next, read, start each";
  // Steps by four, one pass of stop, instruct, read and start each time.
  for (size_t i = 0; i < 8; i += 4) {
    EXPECT_EQ(calls[i].what, "stop");
    EXPECT_EQ(calls[i + 1].what, "instruct");
    EXPECT_EQ(calls[i + 2].what, "read");
    EXPECT_EQ(calls[i + 3].what, "start");
  }
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_RUNNING);
  // The third transfer arrives at the same clock time but is delivered, so exactly two transfers
  // are let pass.
  camera_->Transfer();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME)[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_DELIVERED);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_LV_FRAME), 1u);
}

TEST_F(TransferTest, FrameNumbersOtherThanTheExpectedOneAreIgnored) {
  zq::platform::ManualClock clock;
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  // The first transfer is numbered 5 and is delivered, so after the continue the camera expects 6.
  // Number 9 is dropped without a re-arm, and 6 is then delivered.
  clock.Advance(10);  // past the start's window
  // The first transfer takes the board's numbering.
  camera_->Transfer(0, 5);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
  board_->Clear();
  camera_->Transfer(0, 9);
  EXPECT_TRUE(board_->Calls().empty()) << "an unexpected transfer arms nothing";
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_RUNNING);
  camera_->Transfer(0, 6);  // the continue armed the next one
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 2));
  ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
  camera_->Transfer(0, 0);  // 0 is always expected
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 3));
}

// While the frame is delivered and not yet continued, each transfer is re-armed (one read and one
// stop apiece) but not copied, and it raises no callback.
TEST_F(TransferTest, TransfersWhileTheApplicationHoldsItsBufferAreLetPass) {
  zq::platform::ManualClock clock;
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  clock.Advance(10);
  FillDma(680, 512);
  camera_->Transfer();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  ASSERT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_DELIVERED);
  // A copy of the delivered frame, compared after the DMA buffer is refilled with mark 0x11 to
  // show that nothing was copied over it.
  const auto delivered = buffer;
  FillDma(680, 512, 0, 0x11);
  board_->Clear();
  for (int i = 0; i < 3; ++i) camera_->Transfer();
  EXPECT_EQ(board_->Count("read"), 3u) << "each one re-armed";
  EXPECT_EQ(board_->Count("stop"), 3u);
  EXPECT_EQ(buffer, delivered) << "the application's frame is left alone";
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_LV_FRAME), 1u);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_DELIVERED);
}

// ContinueLVMovie is refused when live view is not running, when no frame has been delivered yet,
// for call mode 1 and for a null buffer. None of these refusals changes the live-view state.
TEST_F(TransferTest, ContinueNeedsADeliveredFrameAndABuffer) {
  zq::platform::ManualClock clock;
  auto buffer = Buffer(680, 512);
  EXPECT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 0);
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}))
      << "not running";
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  EXPECT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 0);
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}))
      << "no frame delivered yet";
  clock.Advance(10);
  camera_->Transfer();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  EXPECT_EQ(camera_->ContinueLVMovie(1, buffer.data()), 0);
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->ContinueLVMovie(0, nullptr), 0);
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_DELIVERED) << "refusals change nothing";
  board_->Clear();
  ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_RUNNING);
  // One read and one start: the continue arms exactly the one transfer that the next frame needs.
  EXPECT_EQ(board_->Count("read"), 1u) << "one transfer a frame: the continue arms it";
  EXPECT_EQ(board_->Count("start"), 1u);
}

// Message values on the parts of a two-transfer frame (1360 x 1024).
struct WarningCase {
  // The message value passed to the frame's first transfer.
  uint64_t first;
  // The message value passed to the frame's second transfer.
  uint64_t second;
  // The error expected on that frame's callback 2.
  int32_t warning;
};

TEST_F(TransferTest, TwoTransferFramesCarryTheWarningOfTheirPartsMessageValues) {
  zq::platform::ManualClock clock;
  // A destination of 1360 x 1024 makes each frame two transfers of 680 x 512 lines each.
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  auto buffer = Buffer();
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  clock.Advance(10);
  const WarningCase cases[] = {
      {0, 0, kCAM_NO_ERROR},          // complete
      {3, 0, kCAM_LV_INVALID_FRAME},  // odd value on the first part
      {2, 0, kCAM_LV_MISSED_FRAME},   // even value on the first part
      {0, 2, kCAM_LV_INVALID_FRAME},  // even value on the second part
      {0, 1, kCAM_LV_MISSED_FRAME},   // odd value on the second part
      {3, 1, kCAM_LV_MISSED_FRAME},   // the later part's warning wins
  };
  size_t frames = 0;
  for (const WarningCase& c : cases) {
    // After the first frame the camera stays delivered, so every later frame needs a continue
    // before its two transfers are taken.
    if (frames > 0) {
      ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
    }
    camera_->Transfer(c.first);
    camera_->Transfer(c.second);
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, ++frames)) << c.first << "/" << c.second;
    EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME).back().error, c.warning) << c.first << "/" << c.second;
  }
  // The last case leaves the camera's own error pair at the missed-frame warning, so a frame's
  // warning is also kept as the camera's error.
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_LV_MISSED_FRAME, kCAM_NO_DETAIL_ERROR}));
}

TEST_F(TransferTest, EachPartIsCopiedBeforeTheNextTransferIsArmed) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  auto buffer = Buffer();
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  clock.Advance(10);
  // The second part's pattern starts at byte offset 1360 x 512 x 4 = 2,785,280, right after the
  // first part, and carries mark 0x02.
  FillDma(1360, 512, 0, 0x01);
  FillDma(1360, 512, 1360 * 512 * 4, 0x02);
  // At every re-arm, the part that just arrived must be in the application's buffer already.
  std::vector<std::pair<int64_t, unsigned char>> armed;  // offset armed, mark of the copied part
  board_->SetHook([&](const BoardCall& call) {
    if (call.what != "read") return;
    // Byte 3 of pixel (0, 1023), the first pixel of the destination's last row: 1023 x 1360 x 4 +
    // 3 = 5,564,163.
    const size_t bottom = static_cast<size_t>(1023) * 1360 * 4 + 3;
    // The bottom row's mark is nonzero only once the second part has been copied; until then the
    // top pixel's mark shows whether the first part is in.
    armed.push_back({call.a, buffer[bottom] != 0 ? buffer[bottom] : buffer[3]});
  });
  camera_->Transfer();
  camera_->Transfer();
  board_->SetHook(nullptr);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  ASSERT_EQ(armed.size(), 2u);
  // The first re-arm points the read at the second half of the DMA buffer, and the second re-arm
  // goes back to offset 0.
  EXPECT_EQ(armed[0].first, 1360 * 512 * 4) << "the second part lands after the first";
  EXPECT_EQ(armed[0].second, 0x01) << "the first part was copied before the second was armed";
  EXPECT_EQ(armed[1].first, 0) << "the next frame starts at the beginning again";
  EXPECT_EQ(armed[1].second, 0x02) << "the second part was copied before the next frame was armed";
  // Both parts in place: the first on top, the second below it.
  const size_t top = (static_cast<size_t>(100) * 1360 + 7) * 4;
  // Destination row 612 is 512 + 100, which is row 100 of the second part, since that part's
  // pattern was written from row 0.
  const size_t low = (static_cast<size_t>(612) * 1360 + 7) * 4;
  EXPECT_EQ(buffer[top + 3], 0x01);
  EXPECT_EQ(buffer[low + 3], 0x02);
  EXPECT_EQ(buffer[low + 1], 100) << "row 100 of the second part";
}

// A raw frame (CCD image type 1) is two transfers of 1434 x 525 that do not both fit the DMA
// buffer: each lands at its start once the part before it has been copied out.
TEST_F(TransferTest, PartsThatDoNotBothFitShareTheStartOfTheDmaBuffer) {
  zq::platform::ManualClock clock;
  // CCD image type 1 gives raw frames. The application's buffer holds both parts: 1434 x 525 rows
  // twice, or 1050 rows.
  ASSERT_EQ(camera_->SetLVCCDImageType(1, static_cast<tagCAM_LV_CCD_IMAGE_TYPE>(1)), 1);
  auto buffer = Buffer(1434, 1050);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  clock.Advance(10);
  FillDma(1434, 525, 0, 0x01);
  std::vector<int64_t> offsets;
  board_->SetHook([&](const BoardCall& call) {
    if (call.what != "read") return;
    offsets.push_back(call.a);
    // At the first re-arm the hook overwrites offset 0 with the second part's pattern, so the
    // first part must already have been copied out by then.
    if (offsets.size() == 1) FillDma(1434, 525, 0, 0x02);  // the head sends the second part
  });
  camera_->Transfer();
  camera_->Transfer();
  board_->SetHook(nullptr);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME)[0].error, kCAM_NO_ERROR);
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 0}));
  // Returns the mark byte (byte 3) of destination pixel (x, y).
  const auto fourth = [&](int32_t x, int32_t y) { return buffer[(static_cast<size_t>(y) * 1434 + x) * 4 + 3]; };
  // Corner pixels of each half: the first part fills rows 0 to 524 and the second part fills rows
  // 525 to 1049.
  EXPECT_EQ(fourth(0, 0), 0x01);
  EXPECT_EQ(fourth(1433, 524), 0x01);
  EXPECT_EQ(fourth(0, 525), 0x02);
  EXPECT_EQ(fourth(1433, 1049), 0x02);
}

TEST_F(TransferTest, AFailedReArmIsReportedAsAMovieErrorAndLiveViewGoesOn) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetLVImageSize(1, 1360, 1024), 1);
  auto buffer = Buffer();
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  clock.Advance(10);
  // Every ReadData now returns VREL_FAILED, so the re-arm after the first part fails. The frame is
  // reported with the movie error, but live view keeps running.
  board_->readResult.store(VREL_FAILED);
  camera_->Transfer();  // the second part cannot be armed
  board_->readResult.store(VREL_OK);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME)[0].error, kCAM_LV_MOVIE_ERROR);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_RUNNING) << "live view is not stopped by it";
  EXPECT_EQ(camera_->State(), kCamStateLiveView);
  // The next transfer is still taken as the frame's second part, and it completes the frame with
  // no error.
  camera_->Transfer();  // the frame's second part after all
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 2));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME)[1].error, kCAM_NO_ERROR);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_DELIVERED);
}

TEST_F(TransferTest, StopWhilePausedIsRefusedAndClearsTheStopRequest) {
  zq::platform::ManualClock clock;
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  std::unique_lock lock(*camera_->m_lvMutex);
  // The pause sleeps on the manual clock, so it runs on a thread of its own while the clock is
  // advanced.
  EXPECT_EQ(RunAdvancing(clock, [&] { return camera_->PauseLVMovie(); }), 1);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_PAUSED_RUNNING);
  // A stop in the paused-running state is refused, and the stop request it set is reset to 0.
  EXPECT_EQ(camera_->StopLVMovie(1), 0);
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->m_lvStopRequest.load(), 0);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_PAUSED_RUNNING);
  EXPECT_EQ(camera_->RestartLVMovie(), 1);
  lock.unlock();
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_RUNNING);
  // Call mode 0 is refused for the stop as the wrong synchronised mode, although the starts and
  // continues above use 0. It also leaves the stop request at 0.
  EXPECT_EQ(camera_->StopLVMovie(0), 0);
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->m_lvStopRequest.load(), 0);
  board_->Clear();
  // A successful stop raises the live-view stop instruction before the scan stop, and it leaves
  // the stop request set.
  EXPECT_EQ(RunAdvancing(clock, [&] { return camera_->StopLVMovie(1); }), 1);
  EXPECT_EQ(camera_->m_lvStopRequest.load(), 1) << "kept after a successful stop";
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_STOPPED);
  const auto calls = board_->Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].what, "instruct");
  EXPECT_EQ(calls[0].a, E_INSID_LV_STOP);
  EXPECT_EQ(calls[1].what, "stop");
}

TEST_F(TransferTest, AFrameReportedWhileStoppingIsNotDelivered) {
  zq::platform::ManualClock clock;
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  clock.Advance(10);
  // The stop request is set (StopLVMovie entered) while the frame's report is on its way.
  camera_->m_lvStopRequest.store(1);
  // The stop request is already 1 when this transfer is handled.
  camera_->Transfer();
  // The transfer has been fully handled once the state is delivered and no hook thread is marked.
  ASSERT_TRUE(WaitUntil(
      [&] { return camera_->GetLVState() == E_CAMSTATE_LV_DELIVERED && camera_->m_lvHookThread.load() == 0; }));
  // Reports arrive in order, so once this later report arrives, a frame report would already have
  // been logged; a count of 0 therefore proves the frame was held back.
  camera_->ReserveReport(kCAM_CALLBACK_SIA_EXPOSURE_DONE, 0,
                         kCAM_NO_ERROR);  // reports arrive in order: this one comes after
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_EXPOSURE_DONE, 1));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_LV_FRAME), 0u);
  // Stops live view so that the fixture's teardown finds it ended.
  ASSERT_EQ(RunAdvancing(clock, [&] { return camera_->StopLVMovie(1); }), 1);
}

TEST_F(TransferTest, FramesThatStopComingEndLiveViewWithError74) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetTimeout(1, 500), 1);
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  board_->Clear();
  // With a 500 ms time-out and no frame, 499 ms is still inside the limit; the next millisecond
  // reaches it.
  clock.Advance(499);
  EXPECT_EQ(camera_->State(), kCamStateLiveView);
  clock.Advance(1);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  // The time-out arrives on the frame callback with value 0. It also ends live view through the
  // stop instruction and the scan stop, with no re-arm.
  const LiveReport report = log_.Of(kCAM_CALLBACK_LV_FRAME)[0];
  EXPECT_EQ(report.error, kCAM_LV_MOVIE_TIMEOUT);
  EXPECT_EQ(report.value, 0u);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_STOPPED);
  EXPECT_EQ(PairOf(*camera_), (std::pair<int, int>{kCAM_LV_MOVIE_TIMEOUT, kCAM_NO_DETAIL_ERROR}));
  const auto calls = board_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].a, E_INSID_LV_STOP);
  EXPECT_EQ(calls[1].what, "stop");
  // A transfer after the time-out finds live view stopped.
  camera_->Transfer();
  // The board's record stays at two calls, so a transfer after the time-out arms nothing.
  EXPECT_EQ(board_->Calls().size(), 2u);
}

TEST_F(TransferTest, TheTimeOutWhileRecordingReportsCallback7) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetTimeout(1, 300), 1);
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  // In the recording state the same time-out goes to the recording-frame callback, not to the
  // live-view frame callback.
  camera_->SetState(kCamStateRecording);
  clock.Advance(300);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_REC_FRAME, 1));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_REC_FRAME)[0].error, kCAM_LV_MOVIE_TIMEOUT);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_LV_FRAME), 0u);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
}

TEST_F(TransferTest, ADeliveredFrameStopsTheTimeOutAndAContinueStartsItAgain) {
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetTimeout(1, 100), 1);
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  clock.Advance(50);
  camera_->Transfer();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  // Once a frame is delivered, 500 ms passes with no time-out, five times the 100 ms limit.
  clock.Advance(500);  // the application may hold its frame as long as it likes
  EXPECT_EQ(camera_->State(), kCamStateLiveView);
  EXPECT_EQ(camera_->GetLVState(), E_CAMSTATE_LV_DELIVERED);
  ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1);
  // The continue restarts the 100 ms limit, so 100 ms with no transfer ends in the time-out.
  clock.Advance(100);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 2));
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_LV_FRAME)[1].error, kCAM_LV_MOVIE_TIMEOUT);
}

TEST_F(TransferTest, OneTimeExposureReportSwitchesToManualBeforeDelivery) {
  // Automatic exposure first; the report of its end brings manual exposure back.
  ASSERT_EQ(camera_->SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(1)), 1);
  ASSERT_EQ(camera_->OnRegisteredCallback(kCAM_CALLBACK_AE_ONE_TIME_DONE, 5, 0, kCAM_NO_ERROR), 1);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_AE_ONE_TIME_DONE, 1));
  // Pre-set to 9 so the check shows that GetEXPMode wrote 0 (manual).
  tagCAM_EXP_MODE mode = static_cast<tagCAM_EXP_MODE>(9);
  ASSERT_EQ(camera_->GetEXPMode(1, &mode), 1);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(log_.Of(kCAM_CALLBACK_AE_ONE_TIME_DONE)[0].value, 5u);

  // Where the exposure mode cannot be set (head powered, not initialised) nothing is delivered.
  camera_->SetState(kCamStatePoweredOn);
  // In the powered-on state the report with value 6 is dropped. The exposure report after it only
  // marks that all earlier reports have been handled.
  ASSERT_EQ(camera_->OnRegisteredCallback(kCAM_CALLBACK_AE_ONE_TIME_DONE, 6, 0, kCAM_NO_ERROR), 1);
  ASSERT_EQ(camera_->OnRegisteredCallback(kCAM_CALLBACK_SIA_EXPOSURE_DONE, 0, 0, kCAM_NO_ERROR), 1);
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_EXPOSURE_DONE, 1));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_AE_ONE_TIME_DONE), 1u);
}

TEST_F(TransferTest, ThePlugInSeesEachDeliveredFrameBeforeTheApplication) {
  zq::test::ScopedTempDir logDir;
  ::setenv("YARRICK_CALL_LOG", logDir.File("calls.txt").c_str(), 1);
  // A camera of its own with the recording plug-in manager beside it.
  camera_.reset();
  // The camera is released before the board slot, in the same order as TearDown.
  slot_.reset();
  // The plug-in path is set before the new camera is built, so its initialisation loads the
  // plug-in, as the non-null Plugin() confirms.
  CCameraZQ::SetPluginPathForTests(ZQ_YARRICK_FULL);
  board_ = new LiveBoard(&fate_);
  slot_ = std::make_unique<BoardSlot>(board_);
  camera_ = std::make_unique<LiveCamera>();
  ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
  ASSERT_NE(camera_->Plugin(), nullptr);
  ASSERT_EQ(camera_->RegisterCallback(&LiveReportLog::Callback, &log_), 1);
  camera_->SetState(kCamStateIdle);
  ASSERT_EQ(camera_->SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)), 1);

  zq::platform::ManualClock clock;
  auto buffer = Buffer(680, 512);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1);
  clock.Advance(10);
  FillDma(680, 512, 0, 0x5A);
  camera_->Transfer();
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  // The plug-in writes its calls to the file named by the environment variable. The variable is
  // removed right after reading, so other tests do not write to it.
  const std::string calls = zq::test::ReadTextFile(logDir.File("calls.txt"));
  ::unsetenv("YARRICK_CALL_LOG");
  // The hook line shows the plug-in was called for the delivered frame. The image line gives a
  // 680-pixel stride of 680 x 4 = 2720 bytes.
  EXPECT_NE(calls.find("PluginHook 1 "), std::string::npos) << calls;
  // width, height, channels, bytes a channel, stride, bits, first byte of the frame.
  EXPECT_NE(calls.find("image 680 512 4 1 2720 8 "), std::string::npos) << calls;
  // The stop sleeps on the manual clock, so it runs while the clock is advanced.
  ASSERT_EQ(RunAdvancing(clock, [&] { return camera_->StopLVMovie(1); }), 1);
}

}  // namespace
}  // namespace zq::driver::liveview
