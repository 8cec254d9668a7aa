// The MPEG-1 writer and its settings: the [MPEG-1] keys, the frame-rate and frame-size rules,
// files that FFmpeg reads back as MPEG-1 video with the recording's timing, and a missing
// FFmpeg.
#include <dirent.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingTestSupport.h"
#include "services/MpegCoder.h"
#include "testsupport/TempDir.h"

namespace {

using namespace zq::test;

// A planar YUV 4:2:0 frame with a smooth luma ramp that moves with seed.
std::vector<uint8_t> YuvFrame(uint32_t width, uint32_t height, int seed) {
  // Each chroma plane covers 2 x 2 blocks, with odd sides rounded up, so 41 x 29 gives 21 * 15 =
  // 315 bytes per plane.
  const uint32_t chroma = ((width + 1) / 2) * ((height + 1) / 2);
  // Four bytes past the three planes are allocated. Every byte starts at 128, which leaves both
  // chroma planes at the neutral value.
  std::vector<uint8_t> frame(width * height + 2 * chroma + 4, 128);
  for (uint32_t y = 0; y < height; ++y) {
    // The modulo 200 keeps luma within 16..215. Raising seed by one shifts the ramp by 4, so
    // consecutive frames differ and can be told apart after decoding.
    for (uint32_t x = 0; x < width; ++x) frame[y * width + x] = static_cast<uint8_t>(16 + (2 * x + y + 4 * seed) % 200);
  }
  return frame;
}

// Opens an MPEG writer on name and writes one frame at each time (ms after Open).
bool WriteClip(CVCMPEG& writer, const std::string& name, uint32_t width, uint32_t height, uint32_t fps,
               const std::vector<uint32_t>& times) {
  // Rate and size are set before Open and the start time right after it, because the frame times
  // passed in are offsets from that start.
  writer.SetFrameRate(fps);
  const CVCoder::FrameSize size{width, height};
  writer.SetFrameSize(&size);
  writer.SetBitRate(2000000);
  if (!writer.Open(name.c_str())) return false;
  // With a start time of 10000 and stamps of 10000 + times[k], times[k] is the milliseconds since
  // the start, e.g. 33 for the second frame of a 30 fps clip.
  writer.SetStartTime(10000);
  for (size_t k = 0; k < times.size(); ++k) {
    const auto frame = YuvFrame(width, height, static_cast<int>(k));
    writer.SetTime(10000 + times[k]);
    // Write takes a non-const pointer, hence the cast; the frame vector lives until the end of the
    // iteration.
    if (!writer.Write(const_cast<uint8_t*>(frame.data()))) return false;
  }
  // Close's result is checked too, so a clip counts as written only if the file was also finished.
  return writer.Close() != FALSE;
}

class MpegWriter : public ::testing::Test {
 protected:
  // Puts the default FFmpeg library names back after each test, so a test that hides FFmpeg cannot
  // affect the next one.
  void TearDown() override { CVCMPEG::SetLibraryNamesForTests({}); }
  // Each test gets its own temporary folder, and the settings test expects the ini file to be
  // looked up there.
  ScopedTempDir dir_;
};

TEST_F(MpegWriter, SettingsComeFromTheMpegSectionOfTheIniInTheCurrentFolder) {
  CMPEGParameter defaults;
  EXPECT_EQ(std::string(defaults.GetPath()), dir_.File("Veltrane.ini"));
  EXPECT_STREQ(defaults.GetSection(), "MPEG-1");
  // The nine default values for keys 0 to 8, in index order.
  const std::vector<uint32_t> expected = {1, 1, 1, 5, 600000, 1, 5000000, 12000000, 30000000};
  for (uint32_t index = 0; index < expected.size(); ++index) {
    uint32_t value = 0;
    EXPECT_TRUE(defaults.GetParam(index, &value));
    EXPECT_EQ(value, expected[index]) << "key " << index;
  }
  uint32_t untouched = 77;
  // Index 9 is past the last key, so the call fails and leaves the output untouched.
  EXPECT_FALSE(defaults.GetParam(9, &untouched));
  EXPECT_EQ(untouched, 77u);
  // A null output pointer also fails, even for a valid key.
  EXPECT_FALSE(defaults.GetParam(0, nullptr));

  // A lower-case section name and mixed-case key names are still found.
  WriteTextFile(dir_.File("Veltrane.ini"), "[mpeg-1]\ncodec_qmax=9\nCODEC_BIT_RATE_HIGH=8000000\nCODEC_FLAGS=0\n");
  CMPEGParameter edited;  // read at every call
  uint32_t value = 0;
  EXPECT_TRUE(edited.GetParam(CMPEGParameter::kCodecQMax, &value));
  EXPECT_EQ(value, 9u);
  EXPECT_TRUE(edited.GetParam(CMPEGParameter::kBitRateHigh, &value));
  EXPECT_EQ(value, 8000000u);
}

TEST_F(MpegWriter, CodecFlagsOneMeansTheDefaultBitsAndOtherValuesAreOredIn) {
  struct FlagCase {
    const char* ini;
    uint32_t flags;
  };
  const std::vector<FlagCase> cases = {
      {"", 0x10200}, {"CODEC_FLAGS=1\n", 0x10200}, {"CODEC_FLAGS=0\n", 0}, {"CODEC_FLAGS=0x2000\n", 0x2000}};
  for (const FlagCase& c : cases) {
    WriteTextFile(dir_.File("Veltrane.ini"), std::string("[MPEG-1]\n") + c.ini);
    // Each pass writes the ini first and then reads it through a new parameter object, so the new
    // file's values are used.
    const MpegEncoderSettings settings = MpegEncoderSettings::Read(CMPEGParameter());
    EXPECT_EQ(settings.flags, c.flags) << c.ini;
    // The flags key does not disturb the other settings: qmax and the group-of-pictures size keep
    // their defaults of 5 and 1.
    EXPECT_EQ(settings.qmax, 5u);
    EXPECT_EQ(settings.gopSize, 1u);
  }
}

TEST_F(MpegWriter, FrameRatesSnapToMpegPictureRatesAndFrameBytesArePlanarYuv) {
  struct RateCase {
    uint32_t asked;
    uint32_t given;
  };
  // Requested rates are expected to rise to the next of 24, 25, 30, 50 and 60, and anything above
  // 60 gives 60. For example, 26 becomes 30 and 31 becomes 50.
  for (const RateCase& c : {RateCase{15, 24}, RateCase{24, 24}, RateCase{25, 25}, RateCase{26, 30}, RateCase{31, 50},
                            RateCase{50, 50}, RateCase{55, 60}, RateCase{1000, 60}}) {
    // A new writer for each case, so no earlier rate carries over.
    CVCMPEG writer;
    EXPECT_EQ(writer.SetFrameRate(c.asked), c.given) << "asked " << c.asked;
  }
  CVCMPEG writer;
  const CVCoder::FrameSize odd{641, 481};
  EXPECT_EQ(writer.SetFrameSize(&odd), 463044u);
  const CVCoder::FrameSize even{640, 480};
  // With even sides the frame is planar 4:2:0: 640 * 480 luma plus two 320 * 240 chroma planes,
  // 307200 + 153600 = 460800 bytes.
  EXPECT_EQ(writer.SetFrameSize(&even), 460800u);
  // A request for 8-bit colour is answered with 24.
  EXPECT_EQ(writer.SetColorDepth(8), 24u);
}

TEST_F(MpegWriter, AClipReadsAsMpeg1VideoAtTheSnappedRateWithTheFramesInOrder) {
  // Tests that read files back need ffprobe and ffmpeg and are skipped without them.
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  CVCMPEG writer;
  ASSERT_TRUE(writer.IsLibraryLoaded());
  std::vector<uint32_t> times;
  // Twelve stamps 1000/30 ms apart: 0, 33, 66, ... 366 ms.
  for (uint32_t k = 0; k < 12; ++k) times.push_back(k * 1000 / 30);
  ASSERT_TRUE(WriteClip(writer, "clip.mpg", 64, 48, 26, times)) << "error " << writer.GetError();

  auto probe = ProbeVideo(dir_.File("clip.mpg"));
  EXPECT_EQ(probe["codec_name"], "mpeg1video");
  EXPECT_EQ(probe["width"], "64");
  EXPECT_EQ(probe["height"], "48");
  EXPECT_EQ(probe["r_frame_rate"], "30/1");  // 26 snaps to 30
  // All twelve frames come back, with none dropped or repeated.
  EXPECT_EQ(probe["nb_read_frames"], "12");

  // Decoded luma matches the frames (MPEG-1 is lossy: a small mean difference).
  const std::string decoded = DecodeFrames(dir_.File("clip.mpg"), "yuv420p");
  // One 64 x 48 yuv420p frame is 4608 bytes: 3072 bytes of luma, then the two chroma planes.
  const size_t frameBytes = 64 * 48 * 3 / 2;
  ASSERT_EQ(decoded.size(), 12 * frameBytes);
  // The first, a middle and the last frame are checked, so frames out of order would show as large
  // differences.
  for (int k : {0, 5, 11}) {
    const auto frame = YuvFrame(64, 48, k);
    double difference = 0;
    for (size_t i = 0; i < 64 * 48; ++i)
      difference += std::abs(int(uint8_t(decoded[k * frameBytes + i])) - int(frame[i]));
    EXPECT_LT(difference / (64 * 48), 3.0) << "frame " << k;
  }
}

TEST_F(MpegWriter, PicturesAfterAGapKeepTheRealTimingAndFastOnesArePacedAtTheFrameRate) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  struct TimingCase {
    const char* name;
    uint32_t gapMs;
    double stepSeconds;
  };
  // A Matroska container (chosen by the name) keeps every picture's time stamp.
  for (const TimingCase& c : {TimingCase{"slow.mkv", 100, 0.1}, TimingCase{"fast.mkv", 10, 1.0 / 30}}) {
    CVCMPEG writer;
    std::vector<uint32_t> times;
    // Stamps start one gap after the start: 100, 200, ... 600 ms in the slow case and 10, 20, ...
    // 60 ms in the fast one.
    for (uint32_t k = 0; k < 6; ++k) times.push_back(c.gapMs * (k + 1));
    ASSERT_TRUE(WriteClip(writer, c.name, 32, 32, 30, times));
    const std::vector<double> pts = PacketTimes(dir_.File(c.name));
    ASSERT_EQ(pts.size(), 6u) << c.name;
    for (size_t k = 1; k < pts.size(); ++k)
      EXPECT_NEAR(pts[k] - pts[k - 1], c.stepSeconds, 0.002) << c.name << " " << k;
  }
}

TEST_F(MpegWriter, OddFrameSizesAreEncoded) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  CVCMPEG writer;
  // 41 x 29 is odd in both directions: three frames 40 ms apart at 25 fps.
  ASSERT_TRUE(WriteClip(writer, "odd.m1v", 41, 29, 25, {0, 40, 80}));
  auto probe = ProbeVideo(dir_.File("odd.m1v"));
  EXPECT_EQ(probe["codec_name"], "mpeg1video");
  EXPECT_EQ(probe["width"], "41");
  EXPECT_EQ(probe["height"], "29");
  EXPECT_EQ(probe["nb_read_frames"], "3");
}

TEST_F(MpegWriter, WithoutFFmpegNothingOpensAndNoFileIsMade) {
  WriteTextFile(dir_.File("kept.mpg"), "an earlier recording");
  // Library names that cannot be found make the writer behave as if FFmpeg were absent.
  CVCMPEG::SetLibraryNamesForTests(
      {"libavutil-missing.so.57", "libavcodec-missing.so.59", "libavformat-missing.so.59"});
  CVCMPEG writer;
  EXPECT_FALSE(writer.IsLibraryLoaded());
  const CVCoder::FrameSize size{32, 32};
  writer.SetFrameSize(&size);
  // Opening fails both for a new name and for an existing file, and the existing file's contents
  // must survive the failed open.
  EXPECT_FALSE(writer.Open("new.mpg"));
  EXPECT_FALSE(writer.Open("kept.mpg"));
  EXPECT_NE(writer.GetError(), 0u);
  // Write and Close also fail on a writer that never opened.
  EXPECT_FALSE(writer.Write(YuvFrame(32, 32, 0).data()));
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(FileExists(dir_.File("new.mpg")));
  EXPECT_EQ(ReadTextFile(dir_.File("kept.mpg")), "an earlier recording");

  CVCMPEG::SetLibraryNamesForTests({});
  CVCMPEG found;  // installed again: found at the next start
  EXPECT_TRUE(found.IsLibraryLoaded());
}

TEST_F(MpegWriter, BadNamesAndUnknownContainersAreRefused) {
  struct NameCase {
    std::string name;
    uint32_t error;
  };
  // There are three refusals. The first has a parent folder that does not exist. The second is a
  // 304-character name, over the usual 255-byte limit for a file name, which must report
  // ENAMETOOLONG. The third has an extension that matches no container.
  for (const NameCase& c : {NameCase{"missing/clip.mpg", 0}, NameCase{std::string(300, 'm') + ".mpg", ENAMETOOLONG},
                            NameCase{"clip.unknownext", 0}}) {
    CVCMPEG writer;
    const CVCoder::FrameSize size{32, 32};
    writer.SetFrameSize(&size);
    EXPECT_FALSE(writer.Open(c.name.c_str())) << c.name.substr(0, 20);
    // Every refusal sets a nonzero error, and only the long name is checked for an exact code.
    EXPECT_NE(writer.GetError(), 0u);
    if (c.error != 0) {
      EXPECT_EQ(writer.GetError(), c.error);
    }
  }
  std::vector<std::string> entries;
  // After the refusals the temporary folder must hold no files; names starting with a dot,
  // including "." and "..", are skipped.
  if (DIR* folder = ::opendir(dir_.Path().c_str())) {
    while (dirent* entry = ::readdir(folder)) {
      if (entry->d_name[0] != '.') entries.push_back(entry->d_name);
    }
    ::closedir(folder);
  }
  EXPECT_TRUE(entries.empty()) << entries.size() << " files left";
}

TEST_F(MpegWriter, AWriteFailureIsStoredAndTheFileIsStillClosed) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  CVCMPEG writer;
  writer.SetFrameRate(30);
  const CVCoder::FrameSize size{320, 240};
  writer.SetFrameSize(&size);
  // 30 Mbit/s at 320 x 240 makes large pictures, so the size limit below is reached within a few
  // frames.
  writer.SetBitRate(30000000);
  ASSERT_TRUE(writer.Open("full.mpg"));
  bool failed = false;
  {
    // Files may grow only 200000 bytes past the open file's current size, so a later write fails
    // the way it would on a full disk.
    ScopedFileSizeLimit limit(FileSize(dir_.File("full.mpg")) + 200000);
    ASSERT_TRUE(limit.ok());
    // The loop stops at the first failed Write; 200 frames bound the loop if the limit is never
    // reached.
    for (int k = 0; k < 200 && !failed; ++k) {
      auto frame = YuvFrame(320, 240, k);
      // Overwriting every seventh byte with a pattern that changes per frame keeps the pictures
      // hard to compress and the output large.
      for (size_t i = 0; i < frame.size(); i += 7) frame[i] = static_cast<uint8_t>(i * 31 + k);  // hard to compress
      // Each picture is stamped 34 ms after the previous one, a little over one 30 fps period.
      writer.SetTime(writer.GetCurrentTime() + 34);
      failed = writer.Write(frame.data()) == FALSE;
    }
    EXPECT_TRUE(failed);
    EXPECT_NE(writer.GetError(), 0u);
    // Close is called while the size limit is still in force.
    writer.Close();
  }
  // The file is closed (no descriptor left behind) and readable up to where the disk ended.
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(ProbeVideo(dir_.File("full.mpg"))["codec_name"], "mpeg1video");
}

}  // namespace
