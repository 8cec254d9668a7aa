// The video recorder: channels, trimming, the frame path into AVI and MPEG files, buffer mode,
// recording time, stop, flush, notifications and their threads, and bad input.
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingTestSupport.h"
#include "platform/Clock.h"
#include "platform/Thread.h"
#include "services/MpegCoder.h"
#include "services/VideoRecorder.h"
#include "testsupport/TempDir.h"

namespace {

using namespace zq::test;

// Atomic because the recorder's server threads may read the free-space figure while the test
// thread changes it. All ones means space is practically unlimited.
std::atomic<uint64_t> g_freeBytes{~0ull};
// A free-space hook for CVServe::SetFreeSpaceFunction: it ignores the path, reports g_freeBytes
// and returns true.
bool InjectedFreeSpace(const char*, uint64_t* freeBytes) {
  *freeBytes = g_freeBytes.load();
  return true;
}

// The default channel id for tests that use one channel.
constexpr uint32_t kChannel = 7;

class Recorder : public ::testing::Test {
 protected:
  // Every notification goes to log_ unless a test installs its own callback.
  void SetUp() override { recorder_->SetCallback(&NotificationLog::Record, log_.UserData()); }
  void TearDown() override {
    // The recorder is destroyed first, ending its channels, before the free-space hook and the
    // FFmpeg library names go back to their defaults.
    recorder_.reset();
    CVServe::SetFreeSpaceFunction(nullptr);
    CVCMPEG::SetLibraryNamesForTests({});
  }

  // Frame size, depth, and a recording on kChannel (or id).
  BOOL Start(int width, int height, const std::string& name, uint32_t code = kWriterCodeAVIR, int bufferMode = 0,
             uint8_t* buffer = nullptr, uint32_t bufferBytes = 0, uint32_t recordingTime = 0, uint32_t id = kChannel,
             int depth = 24, const uint64_t* reserve = nullptr) {
    // Depth and size are set before StartRecord, because the recorder refuses those changes while
    // a channel records.
    if (!recorder_->SetColorDepth(depth)) return FALSE;
    if (!recorder_->SetImageSize(width, height)) return FALSE;
    // Every start made through this helper uses a bit rate of 2000000 and 30 frames per second.
    return recorder_->StartRecord(id, recordingTime, 0, bufferMode, buffer, bufferBytes, name.c_str(),
                                  static_cast<int32_t>(code), reserve, 2000000, 30);
  }

  // A further channel while others record (frame size and depth stay).
  BOOL StartAnother(uint32_t id, const std::string& name, uint32_t code, int bufferMode = 0) {
    // Calls only StartRecord, since depth and size cannot change while the first channel records.
    return recorder_->StartRecord(id, 0, 0, bufferMode, nullptr, 0, name.c_str(), static_cast<int32_t>(code), nullptr,
                                  2000000, 30);
  }

  // One camera frame: stamp, then hand over; the clock moves one frame period on.
  BOOL Feed(int width, int height, int seed) {
    const auto frame = PatternFrame(width, height, seed);
    // The stamp is taken before the hand-over, so the frame carries the current clock time.
    recorder_->SetFrameTime();
    const BOOL taken = recorder_->ContinueRecord(frame.data());
    // The clock moves 34 ms only after the hand-over, so the next frame is stamped one frame
    // period later.
    clock_.Advance(34);
    return taken;
  }

  // FitChannel creates a channel for an id it does not know, and the returned pointer is used
  // without a check.
  CVideoRecoder::tagRECORD& Channel(uint32_t id = kChannel) { return *recorder_->FitChannel(id); }

  // Counts the entries with a nonzero size in the AVI index of the file at path; moviAt is passed
  // through to ReadAviIndex.
  size_t IndexedFrames(const std::string& path, size_t moviAt = 2036) {
    size_t frames = 0;
    for (const auto& entry : ReadAviIndex(ReadBytes(path), moviAt)) frames += entry.size != 0 ? 1 : 0;
    return frames;
  }

  ScopedTempDir dir_;
  // A clock that only the tests move, which makes stamps and recording times exact.
  zq::platform::ManualClock clock_;
  NotificationLog log_;
  // Held by pointer so a test can destroy the recorder partway through. Declared after clock_ and
  // log_, so it is destroyed before them.
  std::unique_ptr<CVideoRecoder> recorder_ = std::make_unique<CVideoRecoder>();
};

TEST_F(Recorder, ContinueRecordWithNothingRecordingIsRefusedAsBusy) {
  const auto frame = PatternFrame(4, 4, 0);
  // With no channel recording, a frame is refused as busy.
  EXPECT_FALSE(recorder_->ContinueRecord(frame.data()));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBusy);
  // A null frame is refused as a bad argument even though nothing records.
  EXPECT_FALSE(recorder_->ContinueRecord(nullptr));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBadArgument);
  // Stamping also fails while no channel records.
  EXPECT_FALSE(recorder_->SetFrameTime());
}

TEST_F(Recorder, TrimmingPartsMustLieInsideTheFrame) {
  ASSERT_TRUE(recorder_->SetImageSize(640, 480));
  struct PartCase {
    RECT part;
    bool accepted;
  };
  // At 640 x 480, parts are inclusive, so right 639 and bottom 479 are the last values accepted.
  // Parts with zero width or height, a negative edge or a huge edge are refused.
  const std::vector<PartCase> cases = {
      {{0, 0, 639, 479}, true}, {{0, 0, 640, 479}, false}, {{0, 0, 639, 480}, false}, {{5, 5, 5, 10}, false},
      {{5, 5, 10, 5}, false},   {{-1, 0, 10, 10}, false},  {{10, 20, 11, 21}, true},  {{0, 0, 0x7FFFFFFF, 1}, false},
  };
  for (const PartCase& c : cases) {
    // Each case starts from a cleared part, so an accepted case cannot affect the next one.
    recorder_->SetTrimmingPart(kChannel, nullptr);
    const BOOL accepted = recorder_->SetTrimmingPart(kChannel, &c.part);
    EXPECT_EQ(accepted != FALSE, c.accepted)
        << c.part.left << "," << c.part.top << "," << c.part.right << "," << c.part.bottom;
    if (!c.accepted) {
      EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBadArgument);
    }
  }
  const RECT pixel{10, 20, 11, 21};
  ASSERT_TRUE(recorder_->SetTrimmingPart(kChannel, &pixel));
  // The stored right and bottom are the inclusive edges plus one: 11 becomes 12 and 21 becomes 22.
  const RECT stored = Channel().GetTrimmingPart();
  EXPECT_EQ(stored.right, 12);  // stored exclusive
  EXPECT_EQ(stored.bottom, 22);
  // A null part clears the stored part, which leaves right at 0.
  EXPECT_TRUE(recorder_->SetTrimmingPart(kChannel, nullptr));
  EXPECT_EQ(Channel().GetTrimmingPart().right, 0);
}

TEST_F(Recorder, APartAcceptedBeforeTheFrameSizeIsCheckedAtTheStart) {
  const RECT part{0, 0, 799, 599};
  ASSERT_TRUE(recorder_->SetTrimmingPart(kChannel, &part));  // no frame size yet
  // The 800 x 600 part does not fit 640 x 480, so the start is refused, with no file and no
  // running channel.
  EXPECT_FALSE(Start(640, 480, "late.avi"));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBadArgument);
  EXPECT_FALSE(FileExists(dir_.File("late.avi")));
  EXPECT_FALSE(recorder_->AskRunning(-1));
}

TEST_F(Recorder, AviFramesAreTheTrimmedPartTheRightWayUpAndThePartMayMoveWhileRecording) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  ASSERT_TRUE(recorder_->SetImageSize(64, 32));
  // Inclusive edges: columns 3..18 and rows 2..9.
  const RECT part{3, 2, 18, 9};  // 16 x 8
  ASSERT_TRUE(recorder_->SetTrimmingPart(kChannel, &part));
  ASSERT_TRUE(Start(64, 32, "moving.avi"));
  ASSERT_TRUE(Feed(64, 32, 0));
  const RECT moved{40, 20, 55, 27};
  // The part may move while recording as long as it stays 16 x 8 (columns 40..55, rows 20..27).
  EXPECT_TRUE(recorder_->SetTrimmingPart(kChannel, &moved));
  ASSERT_TRUE(Feed(64, 32, 1));
  const RECT bigger{40, 20, 56, 27};
  // One column wider (40..56) changes the size and is refused.
  EXPECT_FALSE(recorder_->SetTrimmingPart(kChannel, &bigger));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBadArgument);
  ASSERT_TRUE(recorder_->StopRecord(kChannel, FALSE));
  // Waiting for the stopped notice makes sure the file is finished before ffprobe reads it.
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));

  auto probe = ProbeVideo(dir_.File("moving.avi"));
  EXPECT_EQ(probe["pix_fmt"], "bgr24");
  EXPECT_EQ(probe["width"], "16");
  EXPECT_EQ(probe["height"], "8");
  const std::string decoded = DecodeFrames(dir_.File("moving.avi"), "bgr24");
  const size_t frameBytes = 16 * 8 * 3;
  ASSERT_EQ(decoded.size(), 2 * frameBytes);
  // Each decoded frame must equal the part cut from its own source frame: the first at (3,2) and
  // the second at the moved corner (40,20).
  EXPECT_EQ(decoded.substr(0, frameBytes), Bgr24Of(PatternFrame(64, 32, 0), 64, 3, 2, 16, 8));
  EXPECT_EQ(decoded.substr(frameBytes), Bgr24Of(PatternFrame(64, 32, 1), 64, 40, 20, 16, 8));
}

TEST_F(Recorder, StoppingAnIdleChannelFailsWithoutANotification) {
  // Neither an idle known id nor an unknown id can be stopped, and neither refusal produces a
  // notification.
  EXPECT_FALSE(recorder_->StopRecord(kChannel, FALSE));
  EXPECT_FALSE(recorder_->StopRecord(99, TRUE));
  EXPECT_TRUE(log_.Codes().empty());
}

TEST_F(Recorder, ANewIdMakesAnIdleChannelWithZeroState) {
  // The outputs are preset to 5 to show that the call overwrites them with zeros.
  uint32_t taken = 5, dropped = 5;
  uint64_t bytes = 5;
  EXPECT_EQ(recorder_->AllChannel(), 0);
  // Asking for the state of id 42, not yet known, creates that channel.
  ASSERT_TRUE(recorder_->GetRecordState(42, &taken, &dropped, &bytes));
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(recorder_->AllChannel(), 1);
  recorder_->FitChannel(43);
  EXPECT_EQ(recorder_->ForChannel(0), 43u);  // newest first
  EXPECT_EQ(recorder_->ForChannel(1), 42u);
  // An index past the last channel gives 0.
  EXPECT_EQ(recorder_->ForChannel(2), 0u);
  // No channel records, so AskRunning is false both for an index and for -1.
  EXPECT_FALSE(recorder_->AskRunning(0));
  EXPECT_FALSE(recorder_->AskRunning(5));
  EXPECT_FALSE(recorder_->AskRunning(-1));
  // An idle channel has no writer code.
  EXPECT_EQ(Channel(42).writerCode.load(), 0u);
  uint32_t reserved = 0;
  // A progress query that passes only the first output pointer is refused as a bad argument.
  EXPECT_FALSE(recorder_->GetRecordProgress(42, &reserved, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBadArgument);
}

TEST_F(Recorder, TheRecordingTimeStopsTheChannelAtTheFirstFrameThatReachesIt) {
  // A 5000 ms recording time, without buffer mode, using the default AVI writer.
  ASSERT_TRUE(Start(8, 4, "timed.avi", kWriterCodeAVIR, 0, nullptr, 0, 5000));
  const auto frame = PatternFrame(8, 4, 0);
  for (uint32_t at : {0u, 2500u, 4999u}) {
    recorder_->SetFrameTime();
    EXPECT_TRUE(recorder_->ContinueRecord(frame.data())) << at;
    // The frames are stamped at 0, 2500 and 4999 ms, and the last step moves the clock to 5000.
    clock_.Advance(at == 0 ? 2500 : (at == 2500 ? 2499 : 1));
  }
  // No frame has reached 5000 ms yet, so there is no notification.
  EXPECT_TRUE(log_.Codes().empty());
  recorder_->SetFrameTime();
  EXPECT_TRUE(recorder_->ContinueRecord(frame.data()));  // at 5000 ms: taken, then the stop
  EXPECT_FALSE(recorder_->AskRunning(-1));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  // The recording-time notice comes first, then the stop.
  EXPECT_EQ(log_.Codes(), (std::vector<int>{CVideoRecoder::kNotifyRecordingTime, CVideoRecoder::kNotifyStopped}));
  EXPECT_EQ(log_.Entries()[0].threadId, zq::platform::CurrentThreadId());  // the frame thread
  EXPECT_EQ(log_.Entries()[0].channel, kChannel);
  uint32_t taken = 0, elapsed = 0;
  recorder_->GetRecordState(kChannel, &taken, nullptr, nullptr);
  recorder_->GetRecordProgress(kChannel, nullptr, &elapsed, nullptr, nullptr, nullptr);
  // All four frames were taken, the last one included, and by the manual clock the elapsed time is
  // exactly 5000 ms.
  EXPECT_EQ(taken, 4u);
  EXPECT_EQ(elapsed, 5000u);
  EXPECT_EQ(IndexedFrames(dir_.File("timed.avi")), 4u);
}

TEST_F(Recorder, InBufferModeTheFrameThatFindsTheRingFullStopsTheChannel) {
  const uint32_t slot = 24 * 2 + 4;  // 8 x 2 RGB24 frame and its stamp
  // Room for exactly four slots: 4 * 52 = 208 bytes.
  std::vector<uint8_t> memory(4 * slot);
  // Buffer mode 1, with the caller's memory as the ring.
  ASSERT_TRUE(Start(8, 2, "buffered.avi", kWriterCodeAVIR, 1, memory.data(), static_cast<uint32_t>(memory.size())));
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(Feed(8, 2, k));
  // In buffer mode the frames stay in the ring, and the server has written none yet.
  EXPECT_EQ(Channel().server.GetFramesWritten(), 0u);
  EXPECT_TRUE(log_.Codes().empty());
  // The fifth frame is still reported as taken, then finds the ring full and stops the channel,
  // after which the server writes the four frames held.
  EXPECT_TRUE(Feed(8, 2, 4));  // the fifth
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  EXPECT_EQ(log_.Codes(), (std::vector<int>{CVideoRecoder::kNotifyBufferFull, CVideoRecoder::kNotifyStopped}));
  EXPECT_EQ(Channel().server.GetFramesWritten(), 4u);
  EXPECT_EQ(IndexedFrames(dir_.File("buffered.avi")), 4u);
  uint32_t taken = 0;
  uint64_t bytes = 0;
  recorder_->GetRecordState(kChannel, &taken, nullptr, &bytes);
  EXPECT_EQ(taken, 4u);
  // The byte count covers whole slots: 4 * 52 = 208.
  EXPECT_EQ(bytes, 4u * slot);
}

TEST_F(Recorder, WithoutBufferModeAFullRingDropsAndCountsFrames) {
  ASSERT_TRUE(Start(8, 2, "dropping.avi"));
  // The server writes as fast as it can; a burst may or may not fill the ring, but every frame is
  // either taken or counted as dropped.
  for (int k = 0; k < 100; ++k) Feed(8, 2, k);
  uint32_t taken = 0, dropped = 0;
  recorder_->GetRecordState(kChannel, &taken, &dropped, nullptr);
  // Each frame fed is counted exactly once, either as taken or as dropped.
  EXPECT_EQ(taken + dropped, 100u);
  ASSERT_TRUE(recorder_->StopRecord(kChannel, FALSE));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  // The file's index holds exactly the frames counted as taken.
  EXPECT_EQ(IndexedFrames(dir_.File("dropping.avi")), taken);
  // A reset after the stop clears both counters.
  ASSERT_TRUE(recorder_->ResetRecordState(kChannel));
  recorder_->GetRecordState(kChannel, &taken, &dropped, nullptr);
  EXPECT_EQ(taken + dropped, 0u);
}

TEST_F(Recorder, ColourDepthAndFrameSizeChangeOnlyWhileNothingRecords) {
  // A 16-bit depth is refused.
  EXPECT_FALSE(recorder_->SetColorDepth(16));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBadArgument);
  ASSERT_TRUE(Start(8, 2, "depth.avi"));
  ASSERT_TRUE(recorder_->SetTrimmingRegion(kChannel, nullptr));  // leaves the failure code alone
  EXPECT_FALSE(recorder_->SetColorDepth(8));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBadArgument);  // as it was
  EXPECT_EQ(recorder_->GetColorDepth(), 24);
  // A size change while recording is refused as busy, and the size stays 8 x 2.
  EXPECT_FALSE(recorder_->SetImageSize(16, 16));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBusy);
  int32_t width = 0, height = 0;
  recorder_->GetImageSize(&width, &height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 2);
  // Starting a channel that already records is refused as busy.
  EXPECT_FALSE(recorder_->StartRecord(kChannel, 0, 0, 0, nullptr, 0, "again.avi", kWriterCodeAVIR, nullptr, 0, 30));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBusy);
  ASSERT_TRUE(recorder_->StopRecord(kChannel, FALSE));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  // Once the channel has stopped, depth 8 is accepted.
  EXPECT_TRUE(recorder_->SetColorDepth(8));
  // A negative width is refused.
  EXPECT_FALSE(recorder_->SetImageSize(-1, 4));
  EXPECT_FALSE(recorder_->SetImageSize(0x10000, 0x10000));  // over 4 GB of conversion buffer
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBadArgument);
}

TEST_F(Recorder, YuvConversionOfAThreeByThreePicture) {
  // RGB24 rows of 9 bytes padded to 12; the right column is pure blue, the rest grey 100.
  std::vector<uint8_t> rgb(3 * 12, 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Pixel bytes are in B, G, R order, so pixel[0] = 255 makes pure blue.
      uint8_t* pixel = rgb.data() + y * 12 + 3 * x;
      if (x == 2) {
        pixel[0] = 255;
      } else {
        pixel[0] = pixel[1] = pixel[2] = 100;
      }
    }
  }
  // A 9-byte Y plane, U and V planes of 4 bytes each (2 x 2 blocks of the 3 x 3 picture, odd sides
  // rounded up), and 3 guard bytes preset to 0xAB.
  std::vector<uint8_t> yuv(9 + 4 + 4 + 3, 0xAB);
  const RECT rect{0, 0, 3, 3};
  ASSERT_TRUE(recorder_->YuvConvert(&rect, rgb.data(), yuv.data()));
  EXPECT_EQ(yuv[0], 100);                    // grey keeps its level
  // Worked: 29 * 255 + 128 = 7523, and 7523 >> 8 = 29.
  EXPECT_EQ(yuv[2], (29 * 255 + 128) >> 8);  // Y of blue
  // The top-left block is all grey 100, so both of its chroma values are 128.
  EXPECT_EQ(yuv[9], 128);                    // U of the grey block
  EXPECT_EQ(yuv[13], 128);                   // V of the grey block
  // The right-hand blocks hold only blue pixels: averaged over the pixels they have.
  EXPECT_EQ(yuv[9 + 1], 255);  // U, two pixels
  EXPECT_EQ(yuv[9 + 3], 255);  // U, one pixel in the corner
  // Worked: -21 * 1020 + 511 = -20909, shifted right by 10 gives -21, and adding 128 gives 107.
  EXPECT_EQ(yuv[13 + 1], ((-21 * 255 * 4 + 511) >> 10) + 128);
  EXPECT_EQ(yuv[13 + 3], ((-21 * 255 * 4 + 511) >> 10) + 128);
  EXPECT_EQ(yuv[17], 0xAB);  // nothing beyond the V plane
  const RECT inverted{3, 0, 0, 3};
  // A rectangle whose left edge lies past its right edge is refused.
  EXPECT_FALSE(recorder_->YuvConvert(&inverted, rgb.data(), yuv.data()));
  // A null source is accepted and returns true.
  EXPECT_TRUE(recorder_->YuvConvert(&rect, nullptr, yuv.data()));
}

TEST_F(Recorder, StopIsNotifiedOnTheCallerAndTheClosedFileOnTheServerThread) {
  ASSERT_TRUE(Start(8, 2, "notes.avi"));
  // Index 0, the only channel, and -1 both report recording.
  EXPECT_TRUE(recorder_->AskRunning(0));
  EXPECT_TRUE(recorder_->AskRunning(-1));
  // filePath holds the name as found in the temporary folder.
  EXPECT_EQ(std::string(Channel().filePath), dir_.File("notes.avi"));
  EXPECT_EQ(Channel().writerCode.load(), kWriterCodeAVIR);
  Feed(8, 2, 0);
  ASSERT_TRUE(recorder_->StopRecord(kChannel, FALSE));
  EXPECT_FALSE(recorder_->AskRunning(-1));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  const auto entries = log_.Entries();
  ASSERT_EQ(entries.size(), 2u);
  // The stop-called notice arrives on the thread that called StopRecord, and the stopped notice
  // arrives on the channel's server thread.
  EXPECT_EQ(entries[0].code, CVideoRecoder::kNotifyStopCalled);
  EXPECT_EQ(entries[0].threadId, zq::platform::CurrentThreadId());
  EXPECT_EQ(entries[1].code, CVideoRecoder::kNotifyStopped);
  EXPECT_EQ(entries[1].threadId, Channel().server.GetThreadId());
  // A plain stop does not set discard.
  EXPECT_EQ(Channel().discard.load(), FALSE);
  EXPECT_EQ(Channel().GetTrimmingPart().right, 0);  // cleared by the stop
}

// An owner that starts the next file from the notification that the last one is closed.
struct Restarter {
  CVideoRecoder* recorder = nullptr;
  NotificationLog log;
  // Stays -1 until the first stopped notice, then holds StartRecord's result; the -1 check allows
  // only one restart.
  std::atomic<int> restarted{-1};
  // Receives the Restarter's address through user and restarts the same channel from the stopped
  // notice.
  static int64_t OnNotification(int code, uint64_t channel, int64_t user) {
    auto* self = reinterpret_cast<Restarter*>(user);
    if (code == CVideoRecoder::kNotifyStopped && self->restarted == -1) {
      self->restarted = self->recorder->StartRecord(static_cast<uint32_t>(channel), 0, 0, 0, nullptr, 0, "second.avi",
                                                    kWriterCodeAVIR, nullptr, 0, 30);
    }
    // Every notice, the stopped one included, is logged after any restart, so WaitFor returns only
    // once the next recording has started.
    return NotificationLog::Record(code, channel, self->log.UserData());
  }
};

TEST_F(Recorder, TheClosedNotificationMayStartTheNextRecording) {
  Restarter owner;
  owner.recorder = recorder_.get();
  // The owner's address is passed as the int64 user value.
  recorder_->SetCallback(&Restarter::OnNotification, reinterpret_cast<int64_t>(&owner));
  ASSERT_TRUE(Start(8, 2, "first.avi"));
  Feed(8, 2, 0);
  ASSERT_TRUE(recorder_->StopRecord(kChannel, FALSE));
  ASSERT_TRUE(owner.log.WaitFor(CVideoRecoder::kNotifyStopped));
  EXPECT_EQ(owner.restarted.load(), TRUE);
  EXPECT_TRUE(recorder_->AskRunning(-1));
  EXPECT_EQ(std::string(Channel().filePath), dir_.File("second.avi"));
  Feed(8, 2, 1);
  ASSERT_TRUE(recorder_->StopRecord(kChannel, FALSE));
  // Waits for the second stopped notice; the -1 check prevents a third recording.
  ASSERT_TRUE(owner.log.WaitFor(CVideoRecoder::kNotifyStopped, 2));
  EXPECT_EQ(IndexedFrames(dir_.File("first.avi")), 1u);
  EXPECT_EQ(IndexedFrames(dir_.File("second.avi")), 1u);
  // The recorder is destroyed here while the local owner still exists, because the callback uses
  // the owner and TearDown runs after the owner is gone.
  recorder_.reset();
}

TEST_F(Recorder, DiscardingAStopDropsTheQueuedFrames) {
  // Buffer mode 1, with no memory supplied by the caller.
  ASSERT_TRUE(Start(8, 2, "dropped.avi", kWriterCodeAVIR, 1));
  for (int k = 0; k < 3; ++k) Feed(8, 2, k);
  // TRUE asks for the queued frames to be thrown away.
  ASSERT_TRUE(recorder_->StopRecord(kChannel, TRUE));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  EXPECT_EQ(Channel().discard.load(), TRUE);
  EXPECT_EQ(Channel().server.GetFramesWritten(), 0u);
  // The file is still made, but its index holds no frames.
  EXPECT_EQ(IndexedFrames(dir_.File("dropped.avi")), 0u);
}

TEST_F(Recorder, FramesKeptAfterADiskReserveStopAreFlushedIntoANewFile) {
  // Free space is set equal to the reserve, and the test expects a disk-reserve notice.
  CVServe::SetFreeSpaceFunction(&InjectedFreeSpace);
  const uint64_t reserve = 1000000;
  g_freeBytes = reserve;
  ASSERT_TRUE(Start(8, 2, "reserve.avi", kWriterCodeAVIR, 1, nullptr, 0, 0, kChannel, 24, &reserve));
  for (int k = 0; k < 5; ++k) Feed(8, 2, k);
  ASSERT_TRUE(recorder_->StopRecord(kChannel, FALSE));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  EXPECT_EQ(log_.Codes(), (std::vector<int>{CVideoRecoder::kNotifyStopCalled, CVideoRecoder::kNotifyDiskReserve,
                                            CVideoRecoder::kNotifyStopped}));
  // One frame reaches the file before the reserve stop, and the other four stay queued: 4 * 52 =
  // 208 bytes.
  EXPECT_EQ(IndexedFrames(dir_.File("reserve.avi")), 1u);
  uint32_t queued = 0;
  recorder_->GetRecordProgress(kChannel, nullptr, nullptr, nullptr, &queued, nullptr);
  EXPECT_EQ(queued, 4u * (24 * 2 + 4));

  // Space is restored before the flush.
  g_freeBytes = ~0ull;
  // FlushBuffer writes the queued frames into a new file and ends with a second stopped notice.
  ASSERT_TRUE(recorder_->FlushBuffer(kChannel, "flushed.avi"));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped, 2));
  EXPECT_EQ(std::string(Channel().filePath), dir_.File("flushed.avi"));
  EXPECT_EQ(IndexedFrames(dir_.File("flushed.avi")), 4u);
  EXPECT_FALSE(recorder_->FlushBuffer(kChannel, "nothing.avi"));  // the ring is empty now
  EXPECT_FALSE(FileExists(dir_.File("nothing.avi")));
}

TEST_F(Recorder, BadStartsAreRefusedWithAClearFailureAndNoFile) {
  WriteTextFile(dir_.File("kept.mpg"), "an earlier recording");
  struct StartCase {
    const char* what;
    std::string name;
    uint32_t code;
    uint32_t failure;
    bool withoutFFmpeg;
  };
  // An unknown writer code and an over-long name are refused as bad arguments, while a missing
  // folder and an absent FFmpeg count as file failures.
  const std::vector<StartCase> cases = {
      {"unknown writer", "unknown.avi", 0x41564958, CVideoRecoder::kFailureBadArgument, false},
      {"missing folder", "missing/clip.avi", kWriterCodeAVIR, CVideoRecoder::kFailureFile, false},
      {"over-long name", std::string(300, 'n') + ".avi", kWriterCodeAVIR, CVideoRecoder::kFailureBadArgument, false},
      {"no FFmpeg", "new.mpg", kWriterCodeMPG1, CVideoRecoder::kFailureFile, true},
      {"no FFmpeg, existing file", "kept.mpg", kWriterCodeMPG1, CVideoRecoder::kFailureFile, true},
  };
  for (const StartCase& c : cases) {
    if (c.withoutFFmpeg) {
      // FFmpeg is hidden only for these cases, and the names are restored after every case.
      CVCMPEG::SetLibraryNamesForTests({"libavutil-gone.so.57", "libavcodec-gone.so.59", "libavformat-gone.so.59"});
    }
    EXPECT_FALSE(Start(8, 2, c.name, c.code)) << c.what;
    EXPECT_EQ(recorder_->GetFailure(), c.failure) << c.what;
    EXPECT_FALSE(recorder_->AskRunning(-1)) << c.what;
    // A refused start leaves the channel without a writer code.
    EXPECT_EQ(Channel().writerCode.load(), 0u) << c.what;
    CVCMPEG::SetLibraryNamesForTests({});
  }
  // A null file name is refused.
  EXPECT_FALSE(recorder_->StartRecord(kChannel, 0, 0, 0, nullptr, 0, nullptr, kWriterCodeAVIR, nullptr, 0, 30));
  EXPECT_EQ(recorder_->GetFailure(), CVideoRecoder::kFailureBadArgument);
  EXPECT_FALSE(FileExists(dir_.File("unknown.avi")));
  EXPECT_FALSE(FileExists(dir_.File("new.mpg")));
  // The failed MPEG start leaves the existing file untouched.
  EXPECT_EQ(ReadTextFile(dir_.File("kept.mpg")), "an earlier recording");
  // No refusal produces a notification.
  EXPECT_TRUE(log_.Codes().empty());
}

TEST_F(Recorder, AFullDiskStopsWithWriterErrorAndLeavesAValidFile) {
  // Each frame takes 64 * 48 * 3 + 8 = 9224 bytes.
  const uint64_t chunk = 64 * 48 * 3 + 8;
  {
    // A disk with room for the headers and three and a half frames.
    ScopedFileSizeLimit limit(2048 + 3 * chunk + chunk / 2);
    ASSERT_TRUE(limit.ok());
    ASSERT_TRUE(Start(64, 48, "full.avi"));
    // Eight frames are fed, but the limit leaves room for three.
    for (int k = 0; k < 8; ++k) Feed(64, 48, k);
    ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  }
  // The writer error is reported first, then the stop.
  EXPECT_EQ(log_.Codes(), (std::vector<int>{CVideoRecoder::kNotifyWriterError, CVideoRecoder::kNotifyStopped}));
  const uint32_t written = Channel().server.GetFramesWritten();
  EXPECT_EQ(written, 3u);
  // The index matches the frames written, so the file stays readable.
  EXPECT_EQ(IndexedFrames(dir_.File("full.avi")), written);
  if (HaveFfmpegTools()) {
    EXPECT_EQ(ProbeVideo(dir_.File("full.avi"))["nb_read_frames"], std::to_string(written));
  }
}

TEST_F(Recorder, AFullDiskDuringAnMpegRecordingStopsWithWriterError) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  ASSERT_TRUE(Start(160, 120, "full.mpg", kWriterCodeMPG1));
  {
    // The limit is 100000 bytes past the file's size right after the start.
    ScopedFileSizeLimit limit(FileSize(dir_.File("full.mpg")) + 100000);
    ASSERT_TRUE(limit.ok());
    // Busy frames that compress badly, until the server gives up.
    std::vector<uint8_t> frame(160 * 120 * 4);
    // Feeding stops as soon as the channel no longer runs; 400 frames bound the loop.
    for (int k = 0; k < 400 && recorder_->AskRunning(-1); ++k) {
      // The pattern changes with k, so consecutive frames differ and compress badly.
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 2654435761u) >> (k % 13));
      recorder_->SetFrameTime();
      recorder_->ContinueRecord(frame.data());
      clock_.Advance(34);
    }
    ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  }
  EXPECT_EQ(log_.Codes(), (std::vector<int>{CVideoRecoder::kNotifyWriterError, CVideoRecoder::kNotifyStopped}));
  EXPECT_EQ(ProbeVideo(dir_.File("full.mpg"))["codec_name"], "mpeg1video");
}

TEST_F(Recorder, MpegAndIyuvRecordingsReadBackInFFmpeg) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  ASSERT_TRUE(recorder_->SetImageSize(80, 60));
  // Inclusive edges: columns 8..71 and rows 6..53.
  const RECT part{8, 6, 71, 53};  // 64 x 48
  ASSERT_TRUE(recorder_->SetTrimmingPart(1, &part));
  // Channel 1 records MPEG from the part, and channel 2 records AVIC without trimming.
  ASSERT_TRUE(Start(80, 60, "clip.mpg", kWriterCodeMPG1, 0, nullptr, 0, 0, 1));
  ASSERT_TRUE(StartAnother(2, "clip.avi", kWriterCodeAVIC));
  for (int k = 0; k < 10; ++k) ASSERT_TRUE(Feed(80, 60, k));
  ASSERT_TRUE(recorder_->StopRecord(1, FALSE));
  ASSERT_TRUE(recorder_->StopRecord(2, FALSE));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped, 2));

  auto mpeg = ProbeVideo(dir_.File("clip.mpg"));
  EXPECT_EQ(mpeg["codec_name"], "mpeg1video");
  EXPECT_EQ(mpeg["width"], "64");
  EXPECT_EQ(mpeg["height"], "48");
  EXPECT_EQ(mpeg["r_frame_rate"], "30/1");
  EXPECT_EQ(mpeg["nb_read_frames"], "10");
  auto iyuv = ProbeVideo(dir_.File("clip.avi"));
  EXPECT_EQ(iyuv["pix_fmt"], "yuv420p");
  // The untrimmed AVIC file keeps the full 80-pixel width.
  EXPECT_EQ(iyuv["width"], "80");
  EXPECT_EQ(iyuv["nb_read_frames"], "10");

  // The MPEG luma is the part's, not flipped (lossy: a small mean difference).
  const std::string decoded = DecodeFrames(dir_.File("clip.mpg"), "yuv420p");
  ASSERT_EQ(decoded.size(), 10u * 64 * 48 * 3 / 2);
  const auto frame = PatternFrame(80, 60, 0);
  double difference = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Source pixels take 4 bytes each and are offset by the part's corner (8, 6).
      const uint8_t* pixel = frame.data() + ((y + 6) * 80 + x + 8) * 4;
      // The expected luma comes from the source's B, G and R bytes, weighted 77, 150 and 29, with
      // rounding.
      const int luma = (77 * pixel[2] + 150 * pixel[1] + 29 * pixel[0] + 128) >> 8;
      // The comparison uses the first decoded frame's luma plane, which starts at offset 0.
      difference += std::abs(luma - int(uint8_t(decoded[y * 64 + x])));
    }
  }
  EXPECT_LT(difference / (64 * 48), 4.0);
}

TEST_F(Recorder, AviChannelsAfterAnMpegChannelInOneFrameCallStillGetTheFlippedFrame) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  // Channels are visited newest first: AVI (3), MPEG (2), AVI (1).
  ASSERT_TRUE(Start(16, 8, "first.avi", kWriterCodeAVIR, 0, nullptr, 0, 0, 1));
  ASSERT_TRUE(StartAnother(2, "middle.mpg", kWriterCodeMPG1));
  ASSERT_TRUE(StartAnother(3, "last.avi", kWriterCodeAVIR));
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(Feed(16, 8, k));
  for (uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(recorder_->StopRecord(id, FALSE));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped, 3));
  for (const char* name : {"first.avi", "last.avi"}) {
    const std::string decoded = DecodeFrames(dir_.File(name), "bgr24");
    // Each AVI file must hold three 16 x 8 bgr24 frames.
    ASSERT_EQ(decoded.size(), 3u * 16 * 8 * 3) << name;
    for (int k = 0; k < 3; ++k) {
      // The AVI channel visited after the MPEG one must decode the same as the one visited before
      // it: the whole frame from (0,0).
      EXPECT_EQ(decoded.substr(k * 16 * 8 * 3, 16 * 8 * 3), Bgr24Of(PatternFrame(16, 8, k), 16, 0, 0, 16, 8))
          << name << " frame " << k;
    }
  }
}

TEST_F(Recorder, EightBitRecordingsAreGreyPaletteFiles) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  // Depth 8 for this recording.
  ASSERT_TRUE(Start(10, 6, "grey.avi", kWriterCodeAVIR, 0, nullptr, 0, 0, kChannel, 8));
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(Feed(10, 6, k));
  ASSERT_TRUE(recorder_->StopRecord(kChannel, FALSE));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
  auto probe = ProbeVideo(dir_.File("grey.avi"));
  EXPECT_EQ(probe["pix_fmt"], "pal8");
  EXPECT_EQ(probe["nb_read_frames"], "2");
  const std::string decoded = DecodeFrames(dir_.File("grey.avi"), "pal8");
  const auto frame = PatternFrame(10, 6, 1);
  // Each decoded pal8 frame is 60 pixel bytes followed by 1024 bytes, so the second frame's pixels
  // start at byte 1084.
  const size_t frameBytes = 10 * 6 + 1024;
  ASSERT_EQ(decoded.size(), 2 * frameBytes);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      const uint8_t* pixel = frame.data() + (y * 10 + x) * 4;
      // Each palette index must equal GreyOf of the source pixel's three bytes.
      EXPECT_EQ(uint8_t(decoded[frameBytes + y * 10 + x]), GreyOf(pixel[0], pixel[1], pixel[2]));
    }
  }
}

TEST_F(Recorder, TrimmingRegionsKeepTheirSizeWhileRecording) {
  const RECT region{10, 10, 29, 19};  // 20 x 10, inclusive
  ASSERT_TRUE(recorder_->SetTrimmingRegion(kChannel, &region));
  RECT out{};
  // A region reads back inclusive, just as it was set.
  ASSERT_TRUE(recorder_->GetTrimmingRegion(kChannel, &out));
  EXPECT_EQ(out.right, 29);
  EXPECT_EQ(out.bottom, 19);
  // A null output is refused.
  EXPECT_FALSE(recorder_->GetTrimmingRegion(kChannel, nullptr));
  const RECT empty{0, 0, 0, 0};
  // An all-zero region is accepted and reads back as zero.
  ASSERT_TRUE(recorder_->SetTrimmingRegion(kChannel, &empty));
  ASSERT_TRUE(recorder_->GetTrimmingRegion(kChannel, &out));
  EXPECT_EQ(out.right, 0);
  ASSERT_TRUE(recorder_->SetTrimmingRegion(kChannel, &region));

  ASSERT_TRUE(Start(8, 2, "region.avi"));
  const RECT moved{0, 0, 19, 9};
  const RECT resized{0, 0, 20, 9};
  // A region may move while recording as long as it stays 20 x 10.
  EXPECT_TRUE(recorder_->SetTrimmingRegion(kChannel, &moved));
  // One column wider is refused.
  EXPECT_FALSE(recorder_->SetTrimmingRegion(kChannel, &resized));
  ASSERT_TRUE(recorder_->StopRecord(kChannel, FALSE));
  ASSERT_TRUE(log_.WaitFor(CVideoRecoder::kNotifyStopped));
}

TEST_F(Recorder, DestroyingARecordingRecorderFinishesEveryFileWithoutNotifying) {
  // Both channels run in buffer mode, so frames are still queued when the recorder is destroyed.
  ASSERT_TRUE(Start(8, 2, "one.avi", kWriterCodeAVIR, 1, nullptr, 0, 0, 1));
  ASSERT_TRUE(StartAnother(2, "two.avi", kWriterCodeAVIC, 1));
  for (int k = 0; k < 3; ++k) Feed(8, 2, k);
  // Destroying the recorder while both channels record writes the queued frames and closes both
  // files.
  recorder_.reset();
  EXPECT_EQ(IndexedFrames(dir_.File("one.avi")), 3u);
  EXPECT_EQ(IndexedFrames(dir_.File("two.avi")), 3u);
  // No notification is sent during destruction.
  EXPECT_TRUE(log_.Codes().empty());
  if (HaveFfmpegTools()) {
    EXPECT_EQ(ProbeVideo(dir_.File("two.avi"))["nb_read_frames"], "3");
  }
}

}  // namespace
