// Recording the simulated ZQ10's live view: AVI and MPEG channels at once, the recorded frames
// (callback 7) and the end (callback 9) that puts live view back, recording from running live
// view, a discarded recording, refusals while recording, and the live-view time-out that stops
// every channel (on a scripted board and a manual clock). Files are read back with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../bringup/ScriptedBoard.h"
#include "../services/RecordingTestSupport.h"
#include "RecordingSupport.h"
#include "platform/Clock.h"

namespace zq::driver::recording {
namespace {

// Runs the shell's command lookup through RunCapture and uses only its exit status: zero means an
// ffprobe executable is on the path, so tests that read files back can skip instead of failing.
bool HaveFfprobe() {
  int status = 0;
  zq::test::RunCapture("command -v ffprobe >/dev/null 2>&1", &status);
  return status == 0;
}

// A tail longer than text is rejected before compare is called, so compare is never given a start
// position beyond the string.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Gives reports.size() when id never occurs, so a missing report orders after every present one.
size_t IndexOfFirst(const std::vector<RecReport>& reports, tagCAM_CALLBACK_ID id) {
  for (size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].id == id) return i;
  }
  return reports.size();
}

// Keeps overwriting found with each later match; it stays at reports.size() when id never occurs.
size_t IndexOfLast(const std::vector<RecReport>& reports, tagCAM_CALLBACK_ID id) {
  size_t found = reports.size();
  for (size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].id == id) found = i;
  }
  return found;
}

// taken_ carries the number of recorded frames across TakeFrames calls within one test, so a later
// call waits only for the frames beyond it.
class LiveRecordingTest : public RecordingTest {
 protected:
  // Takes recorded frames until `total` have arrived, handing each but the last one back (a
  // frame may have arrived before: it is handed back too).
  void TakeFrames(size_t total) {
    // Counting goes on from taken_: with taken_ at 1 and total 3, it waits for frames 2 and 3 and
    // hands back only frame 2, so frame 3 stays with the application until the next
    // ContinueRECRecord or the stop.
    for (size_t n = taken_ + 1; n <= total; ++n) {
      // WaitForCount compares against every callback 7 in the log, so a frame that arrived earlier
      // satisfies the wait at once.
      ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_REC_FRAME, n)) << "frame " << n;
      taken_ = n;
      if (n < total) {
        ASSERT_EQ(camera_->ContinueRECRecord(0, nullptr), 1) << "frame " << n << ": " << Error().first;
      }
    }
  }
  // Reads the channel's frame count through GetRECRecordState and also expects no dropped frames,
  // so every count compared with ffprobe comes from a recording without drops.
  uint32_t Taken(uint32_t channel) {
    uint32_t taken = 0, dropped = 0;
    tagCAM_DISK_SIZE_EX bytes{};
    EXPECT_EQ(camera_->GetRECRecordState(1, channel, &taken, &dropped, &bytes), 1);
    EXPECT_EQ(dropped, 0u);
    return taken;
  }
  // Waits for the end of the recording and for the given number of closed files.
  bool WaitForEnd(size_t closedFiles) {
    // One callback 9 is enough, while callback 10 comes once per closed file, so closedFiles is
    // the number of channels that were recording.
    return log_.WaitUntil([&](const std::vector<RecReport>& reports) {
      return RecordingLog::CountOf(reports, kCAM_CALLBACK_REC_FINISHED) >= 1 &&
             RecordingLog::CountOf(reports, kCAM_CALLBACK_REC_EVENT_10) >= closedFiles;
    });
  }
  // Returns the path of the first callback 10 for the channel; it is empty both when the channel
  // reported none and when its report named no file.
  std::string ClosedFile(uint32_t channel) {
    for (const RecReport& r : log_.Reports()) {
      if (r.id == kCAM_CALLBACK_REC_EVENT_10 && r.value == channel) return r.path;
    }
    return {};
  }
  size_t taken_ = 0;  // recorded frames seen by TakeFrames

  void ExpectVideo(const std::string& path, int width, int height, uint32_t frames) {
    const auto video = zq::test::ProbeVideo(path);
    // A missing key compares as an empty string, so a file that ffprobe cannot read fails these
    // checks instead of throwing from at().
    EXPECT_EQ(video.count("width") ? video.at("width") : "", std::to_string(width)) << path;
    EXPECT_EQ(video.count("height") ? video.at("height") : "", std::to_string(height)) << path;
    EXPECT_EQ(video.count("nb_read_frames") ? video.at("nb_read_frames") : "", std::to_string(frames)) << path;
  }
};

TEST_F(LiveRecordingTest, RecordsAviAndMpegAtOnceAndPutsLiveViewBack) {
  // A recording size of 340 x 256 at binning 2 differs from live view's 680 x 512, so the start
  // has to change live view's geometry and the end has to put it back.
  ASSERT_EQ(camera_->SetRECImageSize(1, 340, 256), 1);
  ASSERT_EQ(camera_->SetRECBinningMode(1, static_cast<tagCAM_REC_BINNING_MODE>(2)), 1);
  // The MPEG channel records a 340 x 256 part of the 680 x 512 view: 170 x 128 of the recording.
  const tagCAM_RECTANGLE_EX part{100, 50, 439, 305};
  ASSERT_EQ(camera_->SetRECTrimmingRegion(1, 2, &part), 1);
  // The live settings as the getters report them before recording, compared again during the
  // recording and after its end.
  const LiveSettings before = Live();

  // Channel 1 writes AVI (format 0) and starts live view itself; channel 2 joins the recording
  // that is already running.
  ASSERT_EQ(Start(1, "clip.avi", 0), 1) << Error().first;
  EXPECT_EQ(camera_->State(), kCamStateRecording);
  EXPECT_TRUE(camera_->RecordingFlag());
  EXPECT_EQ(camera_->LiveWidth(), 340) << "live view runs at the recording's size";
  EXPECT_EQ(camera_->LiveBinning(), 2);
  EXPECT_EQ(Live(), before) << "the getters report the settings of the recording's start";
  EXPECT_EQ(camera_->RecordFrameRate(), 57u) << "the ZQ10's rate at binning 2";
  ASSERT_EQ(Start(2, "clip.mpg", 1), 1) << Error().first;
  tagCAM_RECTANGLE_EX region{};
  ASSERT_EQ(camera_->GetRECTrimmingRegion(1, 2, &region), 1);
  EXPECT_EQ(region.left, 100) << "the application reads back what it set";
  EXPECT_EQ(region.right, 439);

  // Twelve frames arrive and eleven are handed back; the twelfth is still held when the stops are
  // issued, with the MPEG channel stopped first.
  TakeFrames(12);
  ASSERT_EQ(camera_->StopRECRecord(0, 2, 0), 1) << Error().first;
  ASSERT_EQ(camera_->StopRECRecord(0, 1, 0), 1) << Error().first;
  ASSERT_TRUE(WaitForEnd(2));

  // After both channels have ended, the state, both flags, and live view's width and binning are
  // back to live view's own values.
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_FALSE(camera_->RecordingFlag());
  EXPECT_FALSE(camera_->RecordingEndFlag());
  EXPECT_EQ(camera_->LiveWidth(), 680);
  EXPECT_EQ(camera_->LiveBinning(), 0);
  EXPECT_EQ(Live(), before);
  ASSERT_EQ(camera_->GetRECTrimmingRegion(1, 2, &region), 1);
  EXPECT_EQ(region.left, 100) << "the region is back in live view's geometry";
  EXPECT_EQ(region.right, 439);

  const std::vector<RecReport> reports = log_.Reports();
  // No recorded frame may be reported after the end; if callback 9 were missing, IndexOfFirst
  // would give reports.size(), and the count of callback 9 checked next catches that.
  EXPECT_LT(IndexOfLast(reports, kCAM_CALLBACK_REC_FRAME), IndexOfFirst(reports, kCAM_CALLBACK_REC_FINISHED));
  EXPECT_EQ(RecordingLog::CountOf(reports, kCAM_CALLBACK_LV_FRAME), 0u) << "recorded frames come as callback 7";
  EXPECT_EQ(RecordingLog::CountOf(reports, kCAM_CALLBACK_REC_FINISHED), 1u);
  // Every callback 7 of the run must carry no error and a frame, and each of the two callbacks 8
  // must carry value2 0.
  for (const RecReport& r : reports) {
    if (r.id == kCAM_CALLBACK_REC_FRAME) {
      EXPECT_EQ(r.error, kCAM_NO_ERROR);
      EXPECT_NE(r.value2, 0) << "value2 points at the frame pointer";
      EXPECT_NE(r.value2, -1) << "the frame pointer is set";
    }
    if (r.id == kCAM_CALLBACK_REC_EVENT_8) {
      EXPECT_EQ(r.value2, 0) << "stopped by the application";
    }
  }
  EXPECT_EQ(RecordingLog::CountOf(reports, kCAM_CALLBACK_REC_EVENT_8), 2u);

  const std::string avi = ClosedFile(1);
  const std::string mpeg = ClosedFile(2);
  // Only the end of each path is compared, because the camera reports it with a folder in front of
  // the name.
  EXPECT_TRUE(EndsWith(avi, "/clip.avi")) << avi;
  EXPECT_TRUE(EndsWith(mpeg, "/clip.mpg")) << mpeg;
  // The frame counts come from the camera's own state, and the files must hold exactly these
  // counts when ffprobe reads them back.
  const uint32_t aviFrames = Taken(1);
  const uint32_t mpegFrames = Taken(2);
  EXPECT_GE(aviFrames, 11u);
  EXPECT_LE(aviFrames, 12u);
  // The first frame may have come before the MPEG channel started; the last one races with the
  // stops.
  EXPECT_GE(mpegFrames, 10u);
  EXPECT_LE(mpegFrames, 12u);
  // The skip comes after the frame-count checks, so those checks still run where ffprobe is
  // missing.
  if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
  ExpectVideo(avi, 340, 256, aviFrames);
  ExpectVideo(mpeg, 170, 128, mpegFrames);
}

TEST_F(LiveRecordingTest, RecordingFromRunningLiveViewReturnsToLiveView) {
  // Four bytes for each pixel of the full 680 x 512 live view, given to StartLVMovie and later to
  // ContinueLVMovie.
  std::vector<unsigned char> buffer(680 * 512 * 4);
  ASSERT_EQ(camera_->StartLVMovie(0, buffer.data()), 1) << Error().first;
  // Live view is already running before the recording starts, so the end must leave live view
  // running rather than idle.
  ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_LV_FRAME, 1));
  // Same size and binning as live view: nothing to adapt.
  ASSERT_EQ(Start(1, "live.avi", 0), 1) << Error().first;
  EXPECT_EQ(camera_->State(), kCamStateRecording);
  // While recording, frames are handed back only through ContinueRECRecord; the live-view continue
  // is refused with 0.
  EXPECT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 0) << "recording continues with ContinueRECRecord";
  ASSERT_EQ(camera_->ContinueRECRecord(0, nullptr), 1) << Error().first;
  TakeFrames(5);
  ASSERT_EQ(camera_->StopRECRecord(0, 1, 0), 1);
  ASSERT_TRUE(WaitForEnd(1));
  // Unlike a recording started from idle, this one ends in the live-view state.
  EXPECT_EQ(camera_->State(), kCamStateLiveView);
  const std::string file = ClosedFile(1);
  // Live view goes on into the application's buffer.
  log_.Clear();
  // With the log cleared just before, the wait below counts only live-view frames delivered after
  // the recording.
  ASSERT_EQ(camera_->ContinueLVMovie(0, buffer.data()), 1) << Error().first;
  ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_LV_FRAME, 1));
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_REC_FRAME), 0u);
  // Stopping live view afterwards takes the camera to idle.
  ASSERT_EQ(camera_->StopLVMovie(1), 1);
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  const uint32_t frames = Taken(1);
  EXPECT_GE(frames, 4u);
  if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
  ExpectVideo(file, 680, 512, frames);
}

TEST_F(LiveRecordingTest, WrongCallsWhileRecordingAreRefusedAndTheRecordingGoesOn) {
  ASSERT_EQ(Start(1, "calls.avi", 0), 1) << Error().first;
  // One frame has arrived and is held, so each refused call below is made while a frame is with
  // the application.
  TakeFrames(1);
  unsigned char own[16] = {};
  // A buffer owned by the application is refused as an invalid parameter.
  EXPECT_EQ(camera_->ContinueRECRecord(0, own), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_API_INVALID_PARAM, kCAM_NO_DETAIL_ERROR}))
      << "recording uses the camera's buffers";
  // A first argument of 1 to ContinueRECRecord or StopRECRecord gets the wrong-synchronized-mode
  // error, while this recording was started with 0.
  EXPECT_EQ(camera_->ContinueRECRecord(1, nullptr), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->StopRECRecord(1, 1, 0), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_WRONG_SYNCHRONIZED_MODE, kCAM_NO_DETAIL_ERROR}));
  // Channel 1 is recording, so a region of another size is refused for it.
  const tagCAM_RECTANGLE_EX resized{0, 0, 99, 99};
  EXPECT_EQ(camera_->SetRECTrimmingRegion(1, 1, &resized), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_TRIMMINGREGION, kCAM_NO_DETAIL_ERROR}))
      << "a recording channel's region keeps its size";
  // Channel 77 never started, so stopping it fails with the stop error.
  EXPECT_EQ(camera_->StopRECRecord(0, 77, 0), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_STOP_ERROR, kCAM_NO_DETAIL_ERROR}))
      << "a channel that does not record";
  EXPECT_EQ(Start(1, "again.avi", 0), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_START_ERROR, kCAM_NO_DETAIL_ERROR}))
      << "the channel records already";
  // A second channel that cannot start leaves the first one and live view as they are.
  EXPECT_EQ(Start(2, "missing/second.mpg", 1), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_START_ERROR, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->State(), kCamStateRecording);
  EXPECT_TRUE(camera_->AnyChannelRecording());
  // After all the refusals, the held frame is handed back; taken_ is 1, so TakeFrames(3) then
  // waits for frames 2 and 3.
  ASSERT_EQ(camera_->ContinueRECRecord(0, nullptr), 1) << Error().first;
  TakeFrames(3);
  ASSERT_EQ(camera_->StopRECRecord(0, 1, 0), 1);
  ASSERT_TRUE(WaitForEnd(1));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  // Once callback 9 has come and the state is idle, continuing is a call in the wrong state.
  EXPECT_EQ(camera_->ContinueRECRecord(0, nullptr), 0) << "after the end";
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}));
}

TEST_F(LiveRecordingTest, ADiscardedRecordingIsDeletedAndReportsNoFile) {
  ASSERT_EQ(Start(1, "discarded.avi", 0), 1) << Error().first;
  TakeFrames(3);
  // A third argument of 1 discards the file; the return value goes unchecked, and only the reports
  // and the missing file are checked.
  camera_->StopRECRecord(0, 1, 1);
  ASSERT_TRUE(WaitForEnd(1));
  const std::vector<RecReport> reports = log_.Reports();
  const size_t closed = IndexOfFirst(reports, kCAM_CALLBACK_REC_EVENT_10);
  ASSERT_LT(closed, reports.size());
  // A discarded file's callback 10 still names channel 1 in value, but value2 carries no file
  // name.
  EXPECT_EQ(reports[closed].value, 1u);
  EXPECT_EQ(reports[closed].value2, 0) << "no file name";
  // The name is relative to the current directory, which is the test's own folder where the
  // recording would have been written.
  EXPECT_FALSE(zq::test::FileExists("discarded.avi"));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
}

TEST_F(LiveRecordingTest, AFlushNameMustSuitTheChannelsLastWriter) {
  ASSERT_EQ(Start(1, "first.avi", 0), 1) << Error().first;
  TakeFrames(2);
  // The recording has finished, and every frame was handed back and written before FlushRECBuffer
  // is tried.
  ASSERT_EQ(camera_->StopRECRecord(0, 1, 0), 1);
  ASSERT_TRUE(WaitForEnd(1));
  char mpeg[] = "kept.mpg";
  char avi[] = "kept.avi";
  // A .mpg name is refused with the file-name error because channel 1 last wrote AVI; the .avi
  // name passes that check but fails with the start error because nothing is left to write, and no
  // file appears.
  EXPECT_EQ(camera_->FlushRECBuffer(0, 1, mpeg), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_INVALID_FILENAME, kCAM_NO_DETAIL_ERROR})) << "the channel wrote AVI";
  EXPECT_EQ(camera_->FlushRECBuffer(0, 1, avi), 0);
  EXPECT_EQ(Error(), (std::pair<int, int>{kCAM_REC_START_ERROR, kCAM_NO_DETAIL_ERROR}))
      << "every frame was written: nothing is kept";
  EXPECT_FALSE(zq::test::FileExists("kept.avi"));
}

// --- On a scripted board (no frames): a live view that cannot start, the live-view time-out ----

// A scripted board whose head-parameter log may be written from several threads (the time-out's
// timer thread and the delivery thread stop live view at the same time).
using bringup::LockedBoard;

// Same bring-up as RecordingTest, but on a LockedBoard kept in board_, so tests can script
// register reads and write results before starting.
class ScriptedRecordingTest : public bringup::SimulatorTest {
 protected:
  // The status read is scripted before the camera comes up; the init-complete message is then
  // handed directly to the camera's board callback, and the log is cleared once the application
  // has seen the init-complete report.
  void SetUp() override {
    bringup::SimulatorTest::SetUp();
    board_ = new LockedBoard(&fate_);
    board_->readWords[E_PRMID_STATUS] = {0x0029};
    slot_ = std::make_unique<bringup::BoardSlot>(board_);
    camera_ = new RecordingCamera();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    ASSERT_EQ(camera_->RegisterCallback(&RecordingLog::Callback, &log_), 1);
    ASSERT_EQ(camera_->InitCamera(0, nullptr), 1);
    CCameraZQ::PreCameraBoardCallback(VRELMSG_INIT_COMPLETE, 0, 0, nullptr, nullptr, camera_);
    ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(camera_->State(), kCamStateIdle);
    log_.Clear();
  }
  void TearDown() override {
    // Release comes first, so that no report is still held by HoldAt when the camera is deleted.
    log_.Release();
    if (camera_ != nullptr) {
      camera_->DeleteCamera(1);
      delete camera_;
    }
    slot_.reset();
    bringup::SimulatorTest::TearDown();
  }
  int Start(uint32_t channel, const char* name, int format) {
    // The name is copied into a string so that StartRECRecord is given a writable buffer.
    std::string text = name;
    return camera_->StartRECRecord(0, channel, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0, text.data(),
                                   static_cast<tagCAM_REC_FORMAT>(format), nullptr);
  }

  bringup::BoardFate fate_;
  LockedBoard* board_ = nullptr;
  std::unique_ptr<bringup::BoardSlot> slot_;
  RecordingLog log_;
  RecordingCamera* camera_ = nullptr;
};

TEST_F(ScriptedRecordingTest, NoFrameInTimeStopsEveryChannelAndReportsCallback7With74) {
  // In this test, time moves only through Advance: the 500 set by SetTimeout is not reached at 499
  // and is reached by the next step of 1.
  zq::platform::ManualClock clock;
  ASSERT_EQ(camera_->SetTimeout(1, 500), 1);
  ASSERT_EQ(Start(1, "timeout.avi", 0), 1) << camera_->ErrorCode();
  // Both channels are recording before the time-out, so it must stop two channels and close two
  // files.
  ASSERT_EQ(Start(2, "timeout.mpg", 2), 1) << camera_->ErrorCode();
  ASSERT_TRUE(camera_->AnyChannelRecording());
  clock.Advance(499);
  EXPECT_EQ(camera_->State(), kCamStateRecording) << "not yet";
  clock.Advance(1);
  // Stopping live view waits on the process clock: it keeps moving while the end is processed.
  auto done = [](const std::vector<RecReport>& reports) {
    return RecordingLog::CountOf(reports, kCAM_CALLBACK_REC_FINISHED) >= 1 &&
           RecordingLog::CountOf(reports, kCAM_CALLBACK_REC_EVENT_10) >= 2 &&
           RecordingLog::CountOf(reports, kCAM_CALLBACK_REC_FRAME) >= 1;
  };
  // Each check polls with a zero-second limit; each of at most 3000 steps moves the manual clock
  // 10 further and sleeps 2 ms so the camera's threads can run, allowing up to 30000 past the
  // time-out before the assertion below.
  for (int step = 0; step < 3000 && !log_.WaitUntil(done, std::chrono::seconds(0)); ++step) {
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(log_.WaitUntil(done, std::chrono::seconds(0)));
  const std::vector<RecReport> reports = log_.Reports();
  const size_t frame = IndexOfFirst(reports, kCAM_CALLBACK_REC_FRAME);
  // The time-out arrives as callback 7 with the live-view time-out error and value 0, and no
  // live-view frame callback is reported.
  EXPECT_EQ(reports[frame].error, kCAM_LV_MOVIE_TIMEOUT);
  EXPECT_EQ(reports[frame].value, 0u);
  EXPECT_EQ(RecordingLog::CountOf(reports, kCAM_CALLBACK_LV_FRAME), 0u);
  // Both channels report callback 8, and afterwards neither the recorder nor the flag shows
  // recording.
  EXPECT_EQ(RecordingLog::CountOf(reports, kCAM_CALLBACK_REC_EVENT_8), 2u);
  EXPECT_FALSE(camera_->AnyChannelRecording());
  EXPECT_FALSE(camera_->RecordingFlag());
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  // For each channel, the last callback 10 is taken; a non-empty path means the time-out kept the
  // file rather than discarding it.
  for (uint32_t channel : {1u, 2u}) {
    std::string path;
    for (const RecReport& r : reports) {
      if (r.id == kCAM_CALLBACK_REC_EVENT_10 && r.value == channel) path = r.path;
    }
    EXPECT_FALSE(path.empty()) << "channel " << channel << " kept its file";
  }
}

}  // namespace
}  // namespace zq::driver::recording

namespace zq::driver::recording {
namespace {

// HoldAt keeps the delivery thread inside the first callback 8, so callback 9 cannot be delivered;
// meanwhile the end flag stays set, and a new start is refused as a call in the wrong state.
TEST_F(ScriptedRecordingTest, NoStartWhileTheEndOfTheLastRecordingIsPending) {
  ASSERT_EQ(Start(1, "first.avi", 0), 1) << camera_->ErrorCode();
  log_.HoldAt(kCAM_CALLBACK_REC_EVENT_8);  // the end (9) queues behind it
  ASSERT_EQ(camera_->StopRECRecord(0, 1, 0), 1);
  ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_REC_EVENT_8, 1));
  EXPECT_TRUE(camera_->RecordingEndFlag());
  EXPECT_EQ(Start(2, "second.avi", 0), 0);
  EXPECT_EQ(Pair(camera_), (std::pair<int, int>{kCAM_API_CALLED_IN_INVALID_STATE, kCAM_NO_DETAIL_ERROR}));
  EXPECT_FALSE(camera_->AnyChannelRecording());
  // Release lets callback 9 through; only then is the camera idle, and a start is accepted again,
  // here on channel 2.
  log_.Release();
  ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_REC_FINISHED, 1));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  // After callback 9 a new recording starts as the first channel again.
  ASSERT_EQ(Start(2, "second.avi", 0), 1) << camera_->ErrorCode();
  // Discarding the second recording (third argument 1) still ends with a second callback 9.
  ASSERT_EQ(camera_->StopRECRecord(0, 2, 1), 1);
  ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_REC_FINISHED, 2));
}

TEST_F(ScriptedRecordingTest, ALiveViewThatCannotStartStopsTheChannelAndDiscardsItsFile) {
  // Making the board fail the write of the live-view DMA line size leaves live view unable to
  // start inside StartRECRecord.
  board_->writeResults[E_PRMID_LV_DMA_LINE_SIZE] = VREL_FAILED;  // the DMA line size of the live-view start
  ASSERT_EQ(Start(1, "unstarted.avi", 0), 0);
  EXPECT_EQ(Pair(camera_), (std::pair<int, int>{kCAM_REC_START_ERROR, kCAM_NO_DETAIL_ERROR}));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
  EXPECT_FALSE(camera_->RecordingFlag());
  EXPECT_FALSE(camera_->AnyChannelRecording());
  // The channel's file is still closed with callback 10 after the failed start, but no callback 9
  // follows because no recording ran; reports.back() is taken to be that callback 10.
  ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_REC_EVENT_10, 1));
  const std::vector<RecReport> reports = log_.Reports();
  EXPECT_EQ(RecordingLog::CountOf(reports, kCAM_CALLBACK_REC_FINISHED), 0u) << "no recording ran";
  EXPECT_EQ(reports.back().value2, 0) << "the file was discarded";
  EXPECT_FALSE(zq::test::FileExists("unstarted.avi"));
  // Nothing is left behind: the next start works.
  board_->writeResults.erase(78);
  // After the failed start, the next start reaches the recording state, and a stop with discard
  // ends in idle again.
  ASSERT_EQ(Start(1, "started.avi", 0), 1) << camera_->ErrorCode();
  EXPECT_EQ(camera_->State(), kCamStateRecording);
  ASSERT_EQ(camera_->StopRECRecord(0, 1, 1), 1);
  ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_REC_FINISHED, 1));
  EXPECT_EQ(camera_->State(), kCamStateIdle);
}

}  // namespace
}  // namespace zq::driver::recording
