// The AVI writers: file layouts, what FFmpeg reads back, stream positions from frame times, and
// the behaviour on bad names, missing folders and a full disk.
#include <dirent.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingTestSupport.h"
#include "services/AviCoder.h"
#include "testsupport/TempDir.h"

namespace {

using namespace zq::test;

// Entry names in folder without "." and ".."; a folder that cannot be opened gives an empty list,
// the same as an empty folder.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// Opens the writer on name for width x height frames at fps.
void OpenWriter(CVCAVIR& writer, const std::string& name, uint32_t width, uint32_t height, uint32_t fps,
                uint32_t bits = 24) {
  // Rate, depth and size are set before Open, because a writer without a frame size cannot open;
  // bits defaults to 24 for the colour tests.
  writer.SetFrameRate(fps);
  writer.SetColorDepth(bits);
  const CVCoder::FrameSize size{width, height};
  writer.SetFrameSize(&size);
  ASSERT_TRUE(writer.Open(name.c_str())) << "error " << writer.GetError();
}

// Writes the pattern frame of each seed at the given time (ms after the first frame).
void WriteFrames(CVCAVIR& writer, int width, int height, const std::vector<uint32_t>& times) {
  for (size_t k = 0; k < times.size(); ++k) {
    // Frame k is the pattern of seed k rearranged by RingFrameOf into the layout Write takes, so
    // decoded frame k can be compared with PatternFrame of seed k.
    std::vector<uint8_t> ring = RingFrameOf(PatternFrame(width, height, static_cast<int>(k)), width, height);
    // Times are offset by 1000, so the first frame is not at zero; stream positions depend only on
    // times relative to the first frame, as the gaps test shows with an offset of 500.
    writer.SetTime(1000 + times[k]);
    ASSERT_TRUE(writer.Write(ring.data())) << "frame " << k << " error " << writer.GetError();
  }
}

// Integer times one frame period apart: at 30 fps, k * 1000 / 30 gives 0, 33, 66, 100, and so on,
// so no position is skipped.
std::vector<uint32_t> EvenTimes(size_t count, uint32_t fps) {
  std::vector<uint32_t> times;
  for (size_t k = 0; k < count; ++k) times.push_back(static_cast<uint32_t>(k * 1000 / fps));
  return times;
}

TEST(AviWriter, TwentyFourBitFileReadsAsBgr24WithEveryFrameTheRightWayUp) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  ScopedTempDir dir;
  CVCAVIR writer;
  // Thirty frames at 30 fps, one second of 640 x 480 in a 24-bit file.
  OpenWriter(writer, "clip.avi", 640, 480, 30);
  WriteFrames(writer, 640, 480, EvenTimes(30, 30));
  ASSERT_TRUE(writer.Close());

  auto probe = ProbeVideo(dir.File("clip.avi"));
  EXPECT_EQ(probe["codec_name"], "rawvideo");
  EXPECT_EQ(probe["pix_fmt"], "bgr24");
  EXPECT_EQ(probe["width"], "640");
  EXPECT_EQ(probe["height"], "480");
  EXPECT_EQ(probe["r_frame_rate"], "30/1");
  EXPECT_EQ(probe["nb_read_frames"], "30");

  // The decoded bgr24 bytes of all frames back to back; each sampled frame must equal its own
  // pattern's BGR bytes, which checks both frame order and row orientation.
  const std::string decoded = DecodeFrames(dir.File("clip.avi"), "bgr24");
  const size_t frameBytes = 640 * 480 * 3;
  // 30 x 921600 bytes, since 640 x 480 pixels take 3 bytes each and 1920-byte rows need no
  // padding.
  ASSERT_EQ(decoded.size(), 30 * frameBytes);
  for (int k : {0, 1, 17, 29}) {
    EXPECT_TRUE(decoded.compare(k * frameBytes, frameBytes, Bgr24Of(PatternFrame(640, 480, k), 640, 0, 0, 640, 480)) ==
                0)
        << "frame " << k;
  }

  // Our own layout: 40-byte format, padding up to the 'movi' list at 2036, first chunk at 2048.
  const auto bytes = ReadBytes(dir.File("clip.avi"));
  EXPECT_EQ(FourCCAt(bytes, 0), "RIFF");
  // The RIFF size counts everything after its own eight bytes of tag and size.
  EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(U32At(bytes, 168), 40u);
  EXPECT_EQ(FourCCAt(bytes, 212), "JUNK");
  EXPECT_EQ(FourCCAt(bytes, 2036), "LIST");
  EXPECT_EQ(FourCCAt(bytes, 2044), "movi");
  EXPECT_EQ(FourCCAt(bytes, 2048), "00db");
  EXPECT_EQ(U32At(bytes, 48), 30u);  // total frames
  const auto index = ReadAviIndex(bytes, 2036);
  ASSERT_EQ(index.size(), 30u);
  // Offsets count from the 'movi' tag at 2044, so the first chunk, at 2048, has offset 4, and the
  // next follows its 8-byte chunk header and 921600 data bytes.
  EXPECT_EQ(index[0].offset, 4u);
  EXPECT_EQ(index[1].offset, 4u + 8 + 640 * 480 * 3);
  // Every index entry carries the same flags value.
  for (const auto& entry : index) EXPECT_EQ(entry.flags, 0x10u);
}

TEST(AviWriter, EightBitFileHasAGreyPaletteAndGreySamples) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  ScopedTempDir dir;
  CVCAVIR writer;
  // An odd width: the grey rows are padded to 4 bytes, the RGB rows of the ring as well.
  OpenWriter(writer, "grey.avi", 641, 3, 30, 8);
  // Three frames of 641 x 3; each grey row takes 644 bytes in the file.
  WriteFrames(writer, 641, 3, EvenTimes(3, 30));
  ASSERT_TRUE(writer.Close());

  auto probe = ProbeVideo(dir.File("grey.avi"));
  EXPECT_EQ(probe["codec_name"], "rawvideo");
  EXPECT_EQ(probe["pix_fmt"], "pal8");
  EXPECT_EQ(probe["nb_read_frames"], "3");

  const auto bytes = ReadBytes(dir.File("grey.avi"));
  EXPECT_EQ(U32At(bytes, 16), 1216u);
  EXPECT_EQ(U32At(bytes, 92), 1140u);
  // 1064 is the 40-byte format plus a palette of 256 four-byte entries.
  EXPECT_EQ(U32At(bytes, 168), 1064u);
  // Entry i holds i in each of its three colour bytes, and its fourth byte is zero.
  for (uint32_t i : {0u, 1u, 128u, 255u}) EXPECT_EQ(U32At(bytes, 212 + 4 * i), i | (i << 8) | (i << 16));
  // The 1024 palette bytes move JUNK from 212 to 1236; its size of 2840 pads 1236 + 8 + 2840 to
  // 4084, where the 'movi' LIST starts, with the first chunk at 4096.
  EXPECT_EQ(FourCCAt(bytes, 1236), "JUNK");
  EXPECT_EQ(U32At(bytes, 1240), 2840u);
  EXPECT_EQ(FourCCAt(bytes, 4084), "LIST");
  EXPECT_EQ(FourCCAt(bytes, 4096), "00db");
  // 644 x 3 = 1932 bytes: three rows of 641 grey bytes, each padded to 644.
  EXPECT_EQ(U32At(bytes, 4100), 644u * 3);

  // Decoded as palette indices (rows top to bottom), each frame followed by its palette.
  const std::string decoded = DecodeFrames(dir.File("grey.avi"), "pal8");
  // pal8 decoding gives 641 unpadded indices per row, followed by 1024 palette bytes, for each
  // frame.
  const size_t frameBytes = 641 * 3 + 1024;
  ASSERT_EQ(decoded.size(), 3 * frameBytes);
  for (int k = 0; k < 3; ++k) {
    const auto frame = PatternFrame(641, 3, k);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 641; ++x) {
        const uint8_t* pixel = frame.data() + (static_cast<size_t>(y) * 641 + x) * 4;
        // Each index must equal GreyOf of the pattern pixel's first three bytes, which checks that
        // rows come out top to bottom with the padding removed.
        ASSERT_EQ(static_cast<uint8_t>(decoded[k * frameBytes + y * 641 + x]), GreyOf(pixel[0], pixel[1], pixel[2]))
            << "frame " << k << " at " << x << "," << y;
      }
    }
    // Palette entry 200 starts 4 x 200 bytes after the indices; its second byte is 200 because
    // every entry is grey.
    EXPECT_EQ(static_cast<uint8_t>(decoded[k * frameBytes + 641 * 3 + 4 * 200 + 1]), 200);  // grey palette
  }
}

TEST(AviWriter, IyuvFileReadsAsYuv420pWithTheLumaOfTheFrames) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffprobe / ffmpeg not installed";
  ScopedTempDir dir;
  // CVCAVIC, used with the same helpers, yields an IYUV file.
  CVCAVIC writer;
  OpenWriter(writer, "iyuv.avi", 64, 48, 25);
  WriteFrames(writer, 64, 48, EvenTimes(4, 25));
  ASSERT_TRUE(writer.Close());

  auto probe = ProbeVideo(dir.File("iyuv.avi"));
  EXPECT_EQ(probe["codec_name"], "rawvideo");
  EXPECT_EQ(probe["pix_fmt"], "yuv420p");
  EXPECT_EQ(probe["nb_read_frames"], "4");
  EXPECT_EQ(probe["r_frame_rate"], "25/1");

  const auto bytes = ReadBytes(dir.File("iyuv.avi"));
  // The codec is named 'iyuv' at 112 and 'IYUV' at 188, and the chunks are '00dc' rather than
  // '00db'.
  EXPECT_EQ(FourCCAt(bytes, 112), "iyuv");
  EXPECT_EQ(FourCCAt(bytes, 188), "IYUV");
  EXPECT_EQ(FourCCAt(bytes, 2048), "00dc");
  // 64 x 48 x 3 / 2 = 4608 bytes: a full-size luma plane and two quarter-size chroma planes.
  EXPECT_EQ(U32At(bytes, 2052), 64u * 48 * 3 / 2);

  const std::string decoded = DecodeFrames(dir.File("iyuv.avi"), "yuv420p");
  const size_t frameBytes = 64 * 48 * 3 / 2;
  ASSERT_EQ(decoded.size(), 4 * frameBytes);
  const auto frame = PatternFrame(64, 48, 2);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t* pixel = frame.data() + (static_cast<size_t>(y) * 64 + x) * 4;
      // The weights 77, 150 and 29 sum to 256, and the +128 rounds the shift, so (255, 255, 255)
      // gives (65280 + 128) >> 8 = 255; byte 2 of the pattern pixel gets weight 77.
      const auto expected = static_cast<uint8_t>((77 * pixel[2] + 150 * pixel[1] + 29 * pixel[0] + 128) >> 8);
      // Only frame 2's luma plane, the first 64 x 48 bytes of its decoded frame, is checked.
      ASSERT_EQ(static_cast<uint8_t>(decoded[2 * frameBytes + y * 64 + x]), expected) << x << "," << y;
    }
  }
}

TEST(AviWriter, StreamPositionsComeFromFrameTimesAndSkippedOnesAreEmptyChunks) {
  ScopedTempDir dir;
  CVCAVIR writer;
  OpenWriter(writer, "gaps.avi", 8, 2, 30);
  // At 30 fps, 33 ms is about one frame period and 100 ms is three, so the 100 ms frame skips
  // position 2; the 101 ms frame still gets a position of its own, 4.
  const std::vector<uint32_t> times = {0, 33, 100, 101};
  const std::vector<uint32_t> positions = {0, 1, 3, 4};
  for (size_t k = 0; k < times.size(); ++k) {
    std::vector<uint8_t> ring = RingFrameOf(PatternFrame(8, 2, static_cast<int>(k)), 8, 2);
    writer.SetTime(500 + times[k]);
    ASSERT_TRUE(writer.Write(ring.data()));
    EXPECT_EQ(writer.GetFrameIndex(), positions[k]) << "frame at " << times[k] << " ms";
  }
  ASSERT_TRUE(writer.Close());

  const auto bytes = ReadBytes(dir.File("gaps.avi"));
  // The header totals count all five positions, including the skipped one.
  EXPECT_EQ(U32At(bytes, 48), 5u);   // total frames: every position
  EXPECT_EQ(U32At(bytes, 140), 5u);  // stream length
  const auto index = ReadAviIndex(bytes, 2036);
  ASSERT_EQ(index.size(), 5u);
  // 8 pixels x 3 bytes = 24 bytes per row, already a multiple of 4, times 2 rows.
  const uint32_t frameBytes = 24 * 2;
  // Position 2 is the skipped one, written as an empty chunk of size 0.
  const std::vector<uint32_t> sizes = {frameBytes, frameBytes, 0, frameBytes, frameBytes};
  for (size_t k = 0; k < index.size(); ++k) {
    EXPECT_EQ(index[k].id, "00db");
    EXPECT_EQ(index[k].size, sizes[k]) << "position " << k;
    // Each entry points at its chunk (offsets count from the 'movi' tag at 2044).
    EXPECT_EQ(FourCCAt(bytes, 2044 + index[k].offset), "00db");
    EXPECT_EQ(U32At(bytes, 2044 + index[k].offset + 4), sizes[k]);
  }

  if (HaveFfmpegTools()) {
    // The skipped position is a gap in the time stamps.
    EXPECT_EQ(ProbeVideo(dir.File("gaps.avi"))["nb_read_frames"], "4");
  }
}

TEST(AviWriter, FrameRateAndSizeSetters) {
  struct RateCase {
    uint32_t asked;
    uint32_t given;
  };
  // Zero and 75 both give 60, while 1, 59 and 60 are kept as asked.
  for (const RateCase& c : {RateCase{0, 60}, RateCase{75, 60}, RateCase{59, 59}, RateCase{1, 1}, RateCase{60, 60}}) {
    CVCAVIR writer;
    EXPECT_EQ(writer.SetFrameRate(c.asked), c.given) << "asked " << c.asked;
  }

  CVCAVIR grey;
  EXPECT_EQ(grey.SetColorDepth(8), 8u);
  const CVCoder::FrameSize odd{641, 2};
  EXPECT_EQ(grey.SetFrameSize(&odd), 3848u);  // ((1923 + 3) & ~3) x 2: the ring carries RGB24
  EXPECT_EQ(grey.GetFrameBytes(), 1288u);     // 644 x 2 grey bytes in the file

  CVCAVIR colour;
  // A depth of 16 is given as 24, so the colour writer's file bytes equal the ring's 3848; a null
  // size gives 0.
  EXPECT_EQ(colour.SetColorDepth(16), 24u);
  EXPECT_EQ(colour.SetFrameSize(&odd), 3848u);
  EXPECT_EQ(colour.GetFrameBytes(), 3848u);
  EXPECT_EQ(colour.SetFrameSize(nullptr), 0u);
}

TEST(AviWriter, ClosingAWriterThatWasNeverOpenedTouchesNoFile) {
  ScopedTempDir dir;
  CVCAVIR writer;
  // Close on a writer that never opened returns false for both writers, and the folder stays
  // empty.
  EXPECT_FALSE(writer.Close());
  CVCAVIC compressed;
  EXPECT_FALSE(compressed.Close());
  EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(AviWriter, BadNamesAndMissingFoldersAreRefusedWithoutAFile) {
  ScopedTempDir dir;
  struct NameCase {
    std::string name;
    uint32_t error;
  };
  // A missing folder, a 304-character name and an empty name each leave their errno code in
  // GetError, and Close afterwards returns false.
  const std::vector<NameCase> cases = {
      {"missing/clip.avi", ENOENT},
      {std::string(300, 'n') + ".avi", ENAMETOOLONG},
      {"", EINVAL},
  };
  for (const NameCase& c : cases) {
    CVCAVIR writer;
    writer.SetFrameRate(30);
    const CVCoder::FrameSize size{8, 2};
    writer.SetFrameSize(&size);
    EXPECT_FALSE(writer.Open(c.name.c_str()));
    // substr keeps the failure message short for the long name.
    EXPECT_EQ(writer.GetError(), c.error) << c.name.substr(0, 20);
    EXPECT_FALSE(writer.Close());
  }
  CVCAVIR writer;
  // A null name is refused too, and none of the attempts leaves an entry in the folder.
  EXPECT_FALSE(writer.Open(nullptr));
  EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(AviWriter, AnExistingFileIsReplacedOnlyOnceTheNewOneIsOpen) {
  ScopedTempDir dir;
  WriteTextFile(dir.File("clip.avi"), "an earlier recording");
  {
    // Opening without a frame size fails and leaves the earlier file's text untouched.
    CVCAVIR unsized;  // no frame size: cannot open
    EXPECT_FALSE(unsized.Open("clip.avi"));
  }
  EXPECT_EQ(ReadTextFile(dir.File("clip.avi")), "an earlier recording");

  CVCAVIR writer;
  OpenWriter(writer, "clip.avi", 8, 2, 30);
  // After Open, the file already holds at least the 2048 header bytes and is the only entry in the
  // folder.
  EXPECT_EQ(ReadBytes(dir.File("clip.avi")).size() >= 2048, true);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"clip.avi"});  // no temporary file left
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(FourCCAt(ReadBytes(dir.File("clip.avi")), 0), "RIFF");
  // GetFileName reports the full path in the temporary folder, although Open was given a relative
  // name.
  EXPECT_EQ(std::string(writer.GetFileName()), dir.File("clip.avi"));
}

TEST(AviWriter, AFullDiskStopsTheWritesAndLeavesAValidFileUpToTheLastGoodFrame) {
  ScopedTempDir dir;
  CVCAVIR writer;
  // One chunk is the 8-byte header plus 64 x 48 x 3 = 9216 data bytes, 9224 in all.
  const uint64_t frameChunk = 64 * 48 * 3 + 8;
  uint32_t written = 0;
  {
    // Room for the headers and three and a half frames.
    ScopedFileSizeLimit limit(2048 + 3 * frameChunk + frameChunk / 2);
    ASSERT_TRUE(limit.ok());
    OpenWriter(writer, "full.avi", 64, 48, 30);
    for (int k = 0; k < 10; ++k) {
      std::vector<uint8_t> ring = RingFrameOf(PatternFrame(64, 48, k), 64, 48);
      writer.SetTime(100 + 34 * k);
      // The fourth write is the first that does not fit, so the loop stops after three frames,
      // with EFBIG left in GetError.
      if (!writer.Write(ring.data())) break;
      ++written;
    }
    EXPECT_EQ(writer.GetError(), static_cast<uint32_t>(EFBIG));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(writer.Close());  // finishing needs no more room than the file has
  }
  const auto bytes = ReadBytes(dir.File("full.avi"));
  // The closed file stays consistent: the RIFF size, the frame total and the index all cover
  // exactly the written frames.
  EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(U32At(bytes, 48), written);
  EXPECT_EQ(ReadAviIndex(bytes, 2036).size(), written);
  if (HaveFfmpegTools()) {
    auto probe = ProbeVideo(dir.File("full.avi"));
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(written));
    const std::string decoded = DecodeFrames(dir.File("full.avi"), "bgr24");
    ASSERT_EQ(decoded.size(), written * 64 * 48 * 3);
    // The last decoded frame must be frame 2's pattern, so the last good frame is intact.
    EXPECT_EQ(decoded.substr(2 * 64 * 48 * 3), Bgr24Of(PatternFrame(64, 48, 2), 64, 0, 0, 64, 48));
  }
}

}  // namespace
