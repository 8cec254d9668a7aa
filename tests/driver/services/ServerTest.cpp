// The recording server and its frame ring: ring sizes, buffer mode, the time, disk-reserve and
// file-size limits, writer errors, flush, and the finishing of a recording when the server goes.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingTestSupport.h"
#include "platform/Thread.h"
#include "services/VideoServer.h"
#include "testsupport/TempDir.h"

namespace {

using namespace zq::test;

// Free-space figure that InjectedFreeSpace reports; all bits set means effectively unlimited, and
// TearDown puts that value back so a later test never inherits a low figure.
std::atomic<uint64_t> g_freeBytes{~0ull};

bool InjectedFreeSpace(const char*, uint64_t* freeBytes) {
  *freeBytes = g_freeBytes.load();
  return true;
}

class RecordingServer : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 8;
  static constexpr uint32_t kHeight = 2;
  // 8 pixels times 3 bytes is 24, already a multiple of 4, so the rows carry no padding; two rows
  // give 48, the same size RingFrameOf produces for 8 x 2.
  static constexpr uint32_t kFrameBytes = 24 * 2;  // RGB24 rows of 8 pixels, padded to 4

  // The server goes first, so any recording it still holds is finished while the hook and
  // g_freeBytes are still in place; only then are the hook cleared and the value restored.
  void TearDown() override {
    server_.reset();
    CVServe::SetFreeSpaceFunction(nullptr);
    g_freeBytes = ~0ull;
  }

  // A server with a thread and an uncompressed writer for 8 x 2 frames at 30 fps.
  CVServe& Prepare(uint32_t width = kWidth, uint32_t height = kHeight, bool thread = true) {
    // Assigning a new server destroys the previous one, which finishes its file, so tests that
    // call Prepare twice rely on that.
    server_ = std::make_unique<CVServe>();
    if (thread) {
      EXPECT_TRUE(server_->StartThread());
    }
    server_->SetFrameRate(30);
    server_->SetColorDepth(24);
    const CVCoder::FrameSize size{width, height};
    EXPECT_TRUE(server_->CreateCoder(kWriterCodeAVIR, &size, 0));
    // The address of log_ is the user data. log_ is declared before server_, so members are
    // destroyed in reverse order and the server is gone before the log it points to.
    server_->SetCallback(&NotificationLog::Record, log_.UserData());
    // A limit far beyond the few frames any test queues, so only the time-limit test, which sets
    // its own, stops on time.
    server_->SetTimeLimit(7200000);
    width_ = width;
    height_ = height;
    return *server_;
  }

  // Puts count frames into the ring, filled in place.
  uint32_t Queue(int count) {
    // Stops at the first missing slot, which means the ring is full, and counts only frames that
    // PutFrame accepted. Frame k uses seed k, so the flush test can tell which frames survived.
    uint32_t queued = 0;
    for (int k = 0; k < count; ++k) {
      uint8_t* slot = server_->GetFreeSlot();
      if (slot == nullptr) break;
      const auto ring = RingFrameOf(PatternFrame(width_, height_, k), width_, height_);
      std::memcpy(slot, ring.data(), ring.size());
      // The stamp is set before PutFrame, so frame k carries start + 40 k; for k = 0 that is the
      // start time itself.
      server_->SetFrameStamp(server_->GetStartTime() + 40 * k);
      if (server_->PutFrame(slot)) ++queued;
    }
    return queued;
  }

  // The stop takes two steps, RequestStop and then EndRecording, and the close notification is
  // awaited for up to 20 s. An ASSERT here leaves only this helper, not the calling test.
  void StopAndWaitClosed(BOOL discard = FALSE) {
    ASSERT_TRUE(server_->RequestStop());
    server_->EndRecording(discard);
    ASSERT_TRUE(log_.WaitFor(CVServe::kNotifyClosed));
  }

  size_t IndexedFrames(const std::string& path) {
    const auto bytes = ReadBytes(path);
    size_t frames = 0;
    // ReadAviIndex takes the position of the 'movi' list header; entries of size zero are not
    // counted as frames.
    for (const auto& entry : ReadAviIndex(bytes, 2036)) frames += entry.size != 0 ? 1 : 0;
    return frames;
  }

  ScopedTempDir dir_;
  NotificationLog log_;
  std::unique_ptr<CVServe> server_;
  // Queue builds its frames at this size, so it must match the size the writer was created with.
  uint32_t width_ = kWidth;
  uint32_t height_ = kHeight;
};

TEST_F(RecordingServer, AUserBufferOfTwoSlotsIsUsedAndOneByteLessIsNot) {
  // Each slot holds four bytes more than a frame: the first free slot is expected at memory + 4,
  // and the ring test shows a stride of 12 for 8-byte frames.
  const uint32_t stride = kFrameBytes + 4;
  std::vector<uint8_t> memory(2 * stride);

  CVServe& server = Prepare();
  EXPECT_EQ(server.SetUserBuffer(2 * stride, memory.data()), stride);
  server.SetBufferMode(1);
  ASSERT_TRUE(server.Start("two.avi"));
  EXPECT_EQ(server.GetQueue().GetSlotCount(), 2u);
  EXPECT_TRUE(server.GetQueue().UsesCallerMemory());
  EXPECT_EQ(server.GetFreeSlot(), memory.data() + 4);
  EXPECT_EQ(Queue(3), 2u);  // the ring is full after two
  EXPECT_EQ(server.GetFreeSlot(), nullptr);
  StopAndWaitClosed();

  // With one byte less only one slot fits, so the server is expected to fall back to its own ring
  // of kDefaultSlots and to report no user buffer.
  CVServe& second = Prepare();
  second.SetUserBuffer(2 * stride - 1, memory.data());
  ASSERT_TRUE(second.Start("own.avi"));
  EXPECT_EQ(second.GetQueue().GetSlotCount(), CVServe::kDefaultSlots);
  EXPECT_FALSE(second.GetQueue().UsesCallerMemory());
  EXPECT_EQ(second.GetUserBufferBytes(), 0u);
  StopAndWaitClosed();
}

TEST_F(RecordingServer, BufferModeWritesNothingUntilTheEndThenEveryQueuedFrame) {
  CVServe& server = Prepare();
  server.SetBufferMode(1);
  ASSERT_TRUE(server.Start("buffered.avi"));
  ASSERT_EQ(Queue(5), 5u);
  // In buffer mode the frames stay queued until EndRecording, when the thread writes all five.
  EXPECT_EQ(server.GetFramesWritten(), 0u);  // the thread was not woken
  StopAndWaitClosed(FALSE);
  EXPECT_EQ(server.GetFramesWritten(), 5u);
  EXPECT_EQ(server.GetState(), CVServe::kIdle);
  EXPECT_EQ(IndexedFrames(dir_.File("buffered.avi")), 5u);
  EXPECT_EQ(log_.Codes(), std::vector<int>{CVServe::kNotifyClosed});
  // Notification 0 comes from the server thread.
  EXPECT_EQ(log_.Entries()[0].threadId, server.GetThreadId());
}

TEST_F(RecordingServer, EndingWithDiscardWritesNoQueuedFrame) {
  CVServe& server = Prepare();
  server.SetBufferMode(1);
  ASSERT_TRUE(server.Start("discarded.avi"));
  ASSERT_EQ(Queue(4), 4u);
  ASSERT_TRUE(server.RequestStop());
  EXPECT_TRUE(server.EndRecording(TRUE));
  ASSERT_TRUE(log_.WaitFor(CVServe::kNotifyClosed));
  EXPECT_EQ(server.GetFramesWritten(), 0u);
  EXPECT_EQ(server.GetQueue().GetQueued(), 0u);
  EXPECT_EQ(IndexedFrames(dir_.File("discarded.avi")), 0u);
}

TEST_F(RecordingServer, TheTimeLimitStopsAfterTheFirstFrameBeyondIt) {
  CVServe& server = Prepare();
  server.SetFrameInterval(100);
  server.SetTimeLimit(1000);
  ASSERT_TRUE(server.Start("limited.avi"));
  Queue(12);
  // No stop is requested here: the server is expected to close by itself once the limit is passed.
  ASSERT_TRUE(log_.WaitFor(CVServe::kNotifyClosed));
  // The 10th frame (1000 ms) is within the limit; the 11th (1100 ms) is written, then it stops.
  EXPECT_EQ(server.GetFramesWritten(), 11u);
  EXPECT_EQ(log_.Codes(), (std::vector<int>{CVServe::kNotifyTimeLimit, CVServe::kNotifyClosed}));
  EXPECT_EQ(server.GetStopReason(), CVServe::kStopTimeLimit);
  EXPECT_LE(server.GetQueue().GetQueued(), 1u);  // a 12th frame, if it came in time, stays queued
}

TEST_F(RecordingServer, FreeSpaceAtTheDiskReserveStopsTheRecordingAndOneByteMoreDoesNot) {
  CVServe::SetFreeSpaceFunction(&InjectedFreeSpace);
  struct ReserveCase {
    uint64_t freeBytes;
    bool stops;
  };
  const uint64_t reserve = 5000000;
  // Free space exactly at the reserve stops the recording, one byte more does not. In both cases
  // the single frame is still written (checked at the end of the loop).
  for (const ReserveCase& c : {ReserveCase{reserve, true}, ReserveCase{reserve + 1, false}}) {
    g_freeBytes = c.freeBytes;
    NotificationLog log;
    CVServe& server = Prepare();
    server.SetCallback(&NotificationLog::Record, log.UserData());
    server.SetDiskReserve(&reserve);
    ASSERT_TRUE(server.SetFileName("reserve.avi"));
    ASSERT_TRUE(server.Start("reserve.avi"));
    Queue(1);
    if (c.stops) {
      ASSERT_TRUE(log.WaitFor(CVServe::kNotifyClosed));
      EXPECT_EQ(log.Codes(), (std::vector<int>{CVServe::kNotifyDiskReserve, CVServe::kNotifyClosed}));
      EXPECT_EQ(server.GetFreeBytes(), c.freeBytes);
    } else {
      ASSERT_TRUE(server.RequestStop());
      server.EndRecording(FALSE);
      ASSERT_TRUE(log.WaitFor(CVServe::kNotifyClosed));
      EXPECT_EQ(log.Codes(), std::vector<int>{CVServe::kNotifyClosed});
    }
    EXPECT_EQ(server.GetFramesWritten(), 1u);
  }
}

TEST_F(RecordingServer, AFileOneByteBeyondTheSizeLimitStopsTheRecording) {
  struct SizeCase {
    uint64_t bytes;
    bool stops;
  };
  // Exactly kFileSizeLimit lets the recording go on; one byte more stops it.
  for (const SizeCase& c : {SizeCase{CVServe::kFileSizeLimit, false}, SizeCase{CVServe::kFileSizeLimit + 1, true}}) {
    // The size is measured on the file at the server's path: a sparse file stands for a big
    // recording.
    const int fd = ::open(dir_.File("big.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.bytes)), 0);
    ::close(fd);
    NotificationLog log;
    CVServe& server = Prepare();
    server.SetCallback(&NotificationLog::Record, log.UserData());
    // The measured path is pointed at the sparse file while Start writes size.avi, so GetFileSize
    // reports the sparse file's size.
    ASSERT_TRUE(server.SetFileName("big.bin"));
    ASSERT_TRUE(server.Start("size.avi"));
    Queue(1);
    // Only the case that does not stop has to be ended by the test; the other closes on its own.
    if (!c.stops) {
      ASSERT_TRUE(server.RequestStop());
      server.EndRecording(FALSE);
    }
    ASSERT_TRUE(log.WaitFor(CVServe::kNotifyClosed));
    EXPECT_EQ(server.GetFileSize(), c.bytes);
    const std::vector<int> expected = c.stops ? std::vector<int>{CVServe::kNotifyFileSize, CVServe::kNotifyClosed}
                                              : std::vector<int>{CVServe::kNotifyClosed};
    EXPECT_EQ(log.Codes(), expected);
  }
}

TEST_F(RecordingServer, AWriterErrorStopsWithCodeFourKeepsTheQueueAndFlushWritesIt) {
  // 64 x 48 RGB24 rows are 192 bytes, already padded to 4, so a frame is 9216 bytes plus an 8-byte
  // chunk header, 9224. The limit is 2048 + 18448 + 4612 = 25108, so the third frame fails with
  // EFBIG.
  const uint64_t chunk = 64 * 48 * 3 + 8;
  {
    // A disk with room for the headers and two and a half frames.
    ScopedFileSizeLimit limit(2048 + 2 * chunk + chunk / 2);
    // The limit's scope ends before Flush below, so the second file can be written in full.
    ASSERT_TRUE(limit.ok());
    CVServe& server = Prepare(64, 48);
    server.SetBufferMode(1);
    ASSERT_TRUE(server.Start("first.avi"));
    ASSERT_EQ(Queue(6), 6u);
    StopAndWaitClosed(FALSE);
  }
  CVServe& server = *server_;
  EXPECT_EQ(log_.Codes(), (std::vector<int>{CVServe::kNotifyWriterError, CVServe::kNotifyClosed}));
  EXPECT_EQ(server.GetStopReason(), static_cast<uint32_t>(EFBIG));
  EXPECT_EQ(server.GetFramesWritten(), 2u);
  EXPECT_EQ(IndexedFrames(dir_.File("first.avi")), 2u);  // a valid file up to the last good frame
  // Of six queued frames, 0 and 1 were written, 2 failed and 3 to 5 remain.
  EXPECT_EQ(server.GetQueue().GetQueued(), 3u);          // the failed frame is gone, the rest kept

  ASSERT_TRUE(server.SetFileName("second.avi"));
  // Flush writes the remaining queue to a new file, and its close is the second kNotifyClosed.
  ASSERT_TRUE(server.Flush("second.avi"));
  ASSERT_TRUE(log_.WaitFor(CVServe::kNotifyClosed, 2));
  EXPECT_EQ(server.GetFramesWritten(), 3u);
  EXPECT_EQ(IndexedFrames(dir_.File("second.avi")), 3u);
  if (HaveFfmpegTools()) {
    const std::string decoded = DecodeFrames(dir_.File("second.avi"), "bgr24");
    ASSERT_EQ(decoded.size(), 3u * 64 * 48 * 3);
    // The first flushed frame must be seed 3, which proves that frame 2 was dropped and the order
    // kept.
    EXPECT_EQ(decoded.substr(0, 64 * 48 * 3), Bgr24Of(PatternFrame(64, 48, 3), 64, 0, 0, 64, 48));
  }
}

// Flush is expected to be refused with an empty queue, during a recording and without a thread,
// and none of these refusals may create a file.
TEST_F(RecordingServer, FlushNeedsQueuedFramesAThreadAndAnIdleServer) {
  CVServe& server = Prepare();
  EXPECT_FALSE(server.Flush("empty.avi"));  // nothing queued
  server.SetBufferMode(1);
  ASSERT_TRUE(server.Start("rec.avi"));
  Queue(2);
  EXPECT_FALSE(server.Flush("busy.avi"));  // recording
  StopAndWaitClosed(TRUE);

  CVServe& threadless = Prepare(kWidth, kHeight, false);
  EXPECT_FALSE(threadless.Flush("none.avi"));
  EXPECT_FALSE(FileExists(dir_.File("empty.avi")));
  EXPECT_FALSE(FileExists(dir_.File("busy.avi")));
}

// Without a thread, PutFrame writes at once, and EndRecording returns with the server idle and the
// close notified on the calling thread.
TEST_F(RecordingServer, WithoutAThreadFramesAreWrittenAtOnceAndTheCloseIsNotifiedOnTheCaller) {
  CVServe& server = Prepare(kWidth, kHeight, false);
  ASSERT_TRUE(server.Start("direct.avi"));
  const auto ring = RingFrameOf(PatternFrame(kWidth, kHeight, 0), kWidth, kHeight);
  std::vector<uint8_t> frame(ring);
  EXPECT_TRUE(server.PutFrame(frame.data()));
  EXPECT_EQ(server.GetFramesWritten(), 1u);
  ASSERT_TRUE(server.RequestStop());
  EXPECT_TRUE(server.EndRecording(FALSE));
  EXPECT_EQ(server.GetState(), CVServe::kIdle);
  ASSERT_EQ(log_.Entries().size(), 1u);
  EXPECT_EQ(log_.Entries()[0].code, CVServe::kNotifyClosed);
  EXPECT_EQ(log_.Entries()[0].threadId, zq::platform::CurrentThreadId());
  EXPECT_EQ(IndexedFrames(dir_.File("direct.avi")), 1u);
}

// RequestStop is accepted only while recording and only once; EndRecording only after a stop
// request; PutFrame is refused after a stop request; a second Start is refused without creating
// its file.
TEST_F(RecordingServer, StopRequestsNeedTheRightState) {
  CVServe& server = Prepare();
  EXPECT_FALSE(server.RequestStop());
  EXPECT_FALSE(server.EndRecording(FALSE));
  ASSERT_TRUE(server.Start("states.avi"));
  EXPECT_FALSE(server.Start("again.avi"));
  EXPECT_FALSE(server.EndRecording(FALSE));  // still recording
  EXPECT_TRUE(server.RequestStop());
  EXPECT_FALSE(server.RequestStop());
  EXPECT_FALSE(server.PutFrame(server.GetQueue().GetWriteSlot()));
  EXPECT_TRUE(server.EndRecording(FALSE));
  ASSERT_TRUE(log_.WaitFor(CVServe::kNotifyClosed));
  EXPECT_FALSE(FileExists(dir_.File("again.avi")));
}

TEST_F(RecordingServer, UnknownWriterCodesGiveNoWriter) {
  CVServe& server = Prepare();
  const CVCoder::FrameSize size{8, 2};
  EXPECT_FALSE(server.CreateCoder(0x41564958, &size, 0));  // 'AVIX'
  EXPECT_EQ(server.GetCoder(), nullptr);
  EXPECT_FALSE(server.Start("none.avi"));
  // AVIC is a known code; a null frame size is refused even for a known code.
  EXPECT_TRUE(server.CreateCoder(kWriterCodeAVIC, &size, 0));
  EXPECT_NE(server.GetCoder(), nullptr);
  EXPECT_FALSE(server.CreateCoder(kWriterCodeAVIR, nullptr, 0));
}

TEST_F(RecordingServer, AnExistingFileStaysUntilANewRecordingHasOpenedItsFile) {
  WriteTextFile(dir_.File("rec.avi"), "keep me");
  // Prepare expects CreateCoder to succeed even at 0 x 0, but Start fails because a zero-size ring
  // cannot be allocated (see the ring test).
  CVServe& server = Prepare(0, 0);  // no frame size: the ring cannot be made
  ASSERT_TRUE(server.SetFileName("rec.avi"));
  EXPECT_FALSE(server.Start("rec.avi"));
  EXPECT_EQ(ReadTextFile(dir_.File("rec.avi")), "keep me");
  EXPECT_EQ(server.GetState(), CVServe::kIdle);

  CVServe& working = Prepare();
  ASSERT_TRUE(working.SetFileName("rec.avi"));
  // Naming the file does not touch it; only a successful Start replaces it with a RIFF file.
  EXPECT_EQ(ReadTextFile(dir_.File("rec.avi")), "keep me");
  ASSERT_TRUE(working.Start("rec.avi"));
  EXPECT_EQ(FourCCAt(ReadBytes(dir_.File("rec.avi")), 0), "RIFF");
  EXPECT_EQ(std::string(working.GetFilePath()), dir_.File("rec.avi"));
  StopAndWaitClosed();
}

TEST_F(RecordingServer, MissingFoldersAndOverlongNamesDoNotStart) {
  CVServe& server = Prepare();
  EXPECT_FALSE(server.Start("missing/rec.avi"));
  EXPECT_EQ(server.GetState(), CVServe::kIdle);
  // A 300-character name is rejected and leaves the path empty.
  EXPECT_FALSE(server.SetFileName(std::string(300, 'x').c_str()));
  EXPECT_STREQ(server.GetFilePath(), "");
  EXPECT_FALSE(server.SetFileName(nullptr));
}

TEST_F(RecordingServer, DestroyingARecordingServerFinishesItsFileWithEveryQueuedFrame) {
  CVServe& server = Prepare();
  server.SetBufferMode(1);
  ASSERT_TRUE(server.Start("unfinished.avi"));
  ASSERT_EQ(Queue(4), 4u);
  server_.reset();
  const auto bytes = ReadBytes(dir_.File("unfinished.avi"));
  // The RIFF size at offset 4 excludes the 8-byte RIFF header itself, so it equals the file length
  // minus 8 only when the file was finished.
  EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(IndexedFrames(dir_.File("unfinished.avi")), 4u);
  EXPECT_EQ(log_.Codes(), std::vector<int>{CVServe::kNotifyClosed});
}

TEST_F(RecordingServer, ADelayFromVServeIniSlowsTheThreadButEveryFrameIsWritten) {
  // Written before Prepare, since the thread started there reads the delay.
  WriteTextFile(dir_.File("VServe.ini"), "[SERVE]\nDELAY=2\n");
  CVServe& server = Prepare();  // the thread reads the delay when it starts
  ASSERT_TRUE(server.Start("delayed.avi"));
  EXPECT_EQ(Queue(5), 5u);
  StopAndWaitClosed(FALSE);
  EXPECT_EQ(server.GetFramesWritten(), 5u);
  EXPECT_EQ(IndexedFrames(dir_.File("delayed.avi")), 5u);
}

TEST(FrameRing, AllocationEdgesAndCounters) {
  CVQueue queue;
  EXPECT_FALSE(queue.Allocate(0, 4));
  EXPECT_FALSE(queue.Allocate(16, 1));
  // Zero-byte frames and single-slot rings are refused, and so is a size that would pass
  // 0xFFFFFFFF once a slot's four extra bytes are added.
  EXPECT_FALSE(queue.Allocate(0xFFFFFFFFu, 2));
  EXPECT_EQ(queue.GetWriteSlot(), nullptr);
  EXPECT_FALSE(queue.Commit());
  ASSERT_TRUE(queue.Allocate(8, 3));
  // 8 frame bytes plus 4 gives 12.
  EXPECT_EQ(queue.GetStride(), 12u);
  EXPECT_FALSE(queue.CanRead());
  const uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  queue.SetStamp(1234);
  EXPECT_TRUE(queue.Push(frame));
  EXPECT_TRUE(queue.Push(frame));
  EXPECT_TRUE(queue.Push(frame));
  EXPECT_FALSE(queue.CanWrite());
  EXPECT_FALSE(queue.Push(frame));
  // One SetStamp before the pushes is enough for the first queued frame to read back 1234.
  EXPECT_EQ(queue.GetReadStamp(), 1234u);
  EXPECT_EQ(std::memcmp(queue.GetReadSlot(), frame, 8), 0);
  EXPECT_TRUE(queue.Pop());
  EXPECT_EQ(queue.GetQueued(), 2u);
  // Discard drops every queued frame at once, after which Pop fails; Push refuses a null frame.
  EXPECT_TRUE(queue.Discard());
  EXPECT_FALSE(queue.CanRead());
  EXPECT_FALSE(queue.Pop());
  EXPECT_FALSE(queue.Push(nullptr));
  // Wrapping: the slots are reused in order.
  for (int k = 0; k < 7; ++k) {
    ASSERT_TRUE(queue.Push(frame));
    ASSERT_TRUE(queue.Pop());
  }
  EXPECT_TRUE(queue.Free());
  // After Free there is no ring, so Discard fails.
  EXPECT_FALSE(queue.Discard());
}

}  // namespace
