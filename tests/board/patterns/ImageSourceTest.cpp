// CTestPattern's file sources: bitmaps and AVI videos read through their headers (which must fit
// the file), the resampler with its zoom and multi-shot tiles, and the fall-back to pattern 2 for
// anything that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFiles.h"
#include "board/TestPattern.h"
#include "testsupport/TempDir.h"

namespace zq::board::pictest {
namespace {

class ImageSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { CTestPattern::ResetProcessStateForTests(); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = m_dir.File(name);
    WriteFile(path, bytes);
    return path;
  }

  // What pattern 2 draws at the current animation base (the base is put back).
  static Bytes PatternTwo(int bytesPerPixel, int width, int height) {
    const uint8_t base = CTestPattern::PatternBase();
    CTestPattern pattern(bytesPerPixel == 1 ? 1 : 0);
    Bytes frame(static_cast<size_t>(width * height * bytesPerPixel), 0x5A);
    pattern.DrawPattern(2, frame.data(), width, height);
    CTestPattern::SetPatternBase(base);
    return frame;
  }

  zq::test::ScopedTempDir m_dir;
};

// A 24-bit picture whose pixel (column c, stored row r) is B = c, G = c >> 8, R = r.
StoredByte Positions() {
  return [](int row, int byte) -> uint8_t {
    const int column = byte / 3;
    switch (byte % 3) {
      case 0:
        return static_cast<uint8_t>(column);
      case 1:
        return static_cast<uint8_t>(column >> 8);
      default:
        return static_cast<uint8_t>(row);
    }
  };
}

TEST_F(ImageSourceTest, BitmapRowsComeInFileOrderWhateverTheExtensionsCase) {
  const std::string path = Write("picture.BMP", MakeBitmap(5, 3, 24, Positions()));
  CTestPattern colour(0);
  Bytes frame(5 * 3 * 4, 0xEE);
  colour.DrawImageFile(path.c_str(), frame.data(), 5, 3, 0.0, 0.0, 0.0, 1, 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t* pixel = frame.data() + (y * 5 + x) * 4;
      EXPECT_EQ(Bytes(pixel, pixel + 4), (Bytes{static_cast<uint8_t>(x), 0, static_cast<uint8_t>(y), 0}))
          << x << "," << y;
    }
  }
  // One byte per pixel takes the first source byte.
  CTestPattern mono(1);
  Bytes grey(5 * 3, 0xEE);
  mono.DrawImageFile(path.c_str(), grey.data(), 5, 3, 0.0, 0.0, 0.0, 1, 0);
  EXPECT_EQ(grey, (Bytes{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
}

TEST_F(ImageSourceTest, ZoomAndOriginChooseTheRegion) {
  const std::string path =
      Write("zoom.bmp", MakeBitmap(8, 8, 8, [](int row, int byte) { return static_cast<uint8_t>(row * 16 + byte); }));
  CTestPattern mono(1);
  Bytes frame(16, 0xEE);
  // Origin at half the width, zoom 2: a 4 x 4 region from column 4.
  mono.DrawImageFile(path.c_str(), frame.data(), 4, 4, 0.5, 0.0, 2.0, 1, 0);
  EXPECT_EQ(frame, (Bytes{4, 5, 6, 7, 20, 21, 22, 23, 36, 37, 38, 39, 52, 53, 54, 55}));
  // A region reaching past the end of the picture reads zeros there.
  Bytes low(8 * 8, 0xEE);
  mono.DrawImageFile(path.c_str(), low.data(), 8, 8, 0.0, 0.75, 1.0, 1, 0);
  EXPECT_EQ(low[0], 6 * 16);
  EXPECT_EQ(low[8], 7 * 16);
  EXPECT_EQ(Bytes(low.begin() + 16, low.end()), Bytes(48, 0));
}

TEST_F(ImageSourceTest, MultiShotTilesFollowTheGridOfTheShotCount) {
  const std::string path = Write("tiles.bmp", MakeBitmap(360, 240, 24, Positions()));
  CTestPattern colour(0);
  Bytes frame(120 * 120 * 4);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = frame.data() + (y * 120 + x) * 4;
    return Bytes(p, p + 4);
  };
  auto column = [](int c) { return Bytes{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)}; };
  // The first call of a new count and region always draws shot 0 (and remembers them).
  colour.DrawImageFile(path.c_str(), frame.data(), 120, 120, 0.0, 0.0, 0.0, 6, 4);
  EXPECT_EQ(pixel(0, 0), (Bytes{0, 0, 0, 0}));
  // Shot 4 of 6: grid 3 x 2, band 0, two thirds of a stored row in.
  colour.DrawImageFile(path.c_str(), frame.data(), 120, 120, 0.0, 0.0, 0.0, 6, 4);
  Bytes expected = column(240);
  expected.insert(expected.end(), {0, 0x80});
  EXPECT_EQ(pixel(0, 0), expected);
  expected = column(240 + 119);
  expected.insert(expected.end(), {119, 0x80});
  EXPECT_EQ(pixel(119, 119), expected);
  // Shot 1: band 1, first third.
  colour.DrawImageFile(path.c_str(), frame.data(), 120, 120, 0.0, 0.0, 0.0, 6, 1);
  expected = column(0);
  expected.insert(expected.end(), {120, 0x80});
  EXPECT_EQ(pixel(0, 0), expected);
  // A new count starts from shot 0 again.
  colour.DrawImageFile(path.c_str(), frame.data(), 120, 120, 0.0, 0.0, 0.0, 3, 2);
  EXPECT_EQ(pixel(0, 0), (Bytes{0, 0, 0, 0}));
  // A count without a grid draws nothing.
  Bytes untouched(120 * 120 * 4, 0xEE);
  frame = untouched;
  colour.DrawImageFile(path.c_str(), frame.data(), 120, 120, 0.0, 0.0, 0.0, 4, 1);
  EXPECT_EQ(frame, untouched);
}

TEST_F(ImageSourceTest, LoadBitmapKeepsTheHeaderBlockAndStoredRows) {
  const std::string path = Write("rows.bmp", MakeBitmap(5, -2, 24, Positions()));
  std::unique_ptr<uint8_t[]> header, bits;
  size_t bytes = 0;
  ASSERT_EQ(CTestPattern::LoadBitmap(path.c_str(), header, bits, bytes), 1);
  EXPECT_EQ(bytes, 2u * 16u);  // rows of 15 bytes stored as 16
  EXPECT_EQ(header[4], 5);
  EXPECT_EQ(static_cast<int8_t>(header[11]), -1);  // the height as written (top-down)
  // The image size field, 0 in the file, becomes bits / 8 x width x height.
  EXPECT_EQ(header[20], 30);
  EXPECT_EQ(bits[16 + 2], 1);  // R of the second stored row
}

struct BadBitmap {
  const char* name;
  size_t at;         // byte to overwrite (ignored when the file is only cut)
  uint32_t value;    // written as u32 at `at`
  size_t keepBytes;  // the file is cut to this many bytes (0: whole)
};

TEST_F(ImageSourceTest, BitmapsWhoseHeadersDoNotFitTheFileFallBackToPatternTwo) {
  const Bytes good = MakeBitmap(16, 16, 24, Positions());
  const BadBitmap cases[] = {
      {"pixels cut short", 0, 0, good.size() - 1},
      {"header only", 0, 0, 54},
      {"shorter than the headers", 0, 0, 40},
      {"empty", 0, 0, 1},
      {"pixel offset past the end", 10, 0x7FFFFFF0u, 0},
      {"pixel offset inside the headers", 10, 20, 0},
      {"width 0", 18, 0, 0},
      {"huge width", 18, 0x00100000u, 0},
      {"height 0", 22, 0, 0},
      {"negative huge height", 22, 0x80000001u, 0},
      {"four bits per pixel", 26, 0x00040001u, 0},
      {"two planes", 26, 0x00180002u, 0},
      {"run-length compressed", 30, 1, 0},
      {"information header of 12 bytes", 14, 12, 0},
      {"information header past the end", 14, 0x10000u, 0},
      {"not BM", 0, 0x11114D41u, 0},
  };
  CTestPattern colour(0);
  for (const BadBitmap& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = good;
    if (c.keepBytes != 0) {
      file.resize(c.keepBytes);
    } else {
      Set32(file, c.at, c.value);
    }
    const std::string path = Write("bad.bmp", file);
    std::unique_ptr<uint8_t[]> header, bits;
    size_t bytes = 7;
    EXPECT_EQ(CTestPattern::LoadBitmap(path.c_str(), header, bits, bytes), 0);
    EXPECT_FALSE(header);
    EXPECT_FALSE(bits);
    EXPECT_EQ(bytes, 0u);

    CTestPattern::SetPatternBase(40);
    const Bytes expected = PatternTwo(4, 16, 16);
    Bytes frame(16 * 16 * 4, 0x5A);
    colour.DrawImageFile(path.c_str(), frame.data(), 16, 16, 0.0, 0.0, 0.0, 1, 0);
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(CTestPattern::PatternBase(), 44);
  }
  // A missing file too.
  Bytes frame(16 * 16 * 4, 0x5A);
  CTestPattern::SetPatternBase(0);
  const Bytes expected = PatternTwo(4, 16, 16);
  colour.DrawImageFile(m_dir.File("missing.bmp").c_str(), frame.data(), 16, 16, 0.0, 0.0, 0.0, 1, 0);
  EXPECT_EQ(frame, expected);
}

TEST_F(ImageSourceTest, OtherExtensionsLeaveThePixelsAlone) {
  const std::string path = Write("picture.png", MakeBitmap(4, 4, 24, Positions()));
  CTestPattern colour(0);
  Bytes frame(64, 0x5A);
  for (const std::string& name : {path, std::string("01"), std::string(""), std::string("bmp")}) {
    colour.DrawImageFile(name.c_str(), frame.data(), 4, 4, 0.0, 0.0, 0.0, 1, 0);
    colour.DrawBayerImageFile(name.c_str(), frame.data(), 4, 4, 0.0, 0.0, 0.0, 1, 0);
  }
  EXPECT_EQ(frame, Bytes(64, 0x5A));
  EXPECT_EQ(CTestPattern::PatternBase(), 0);
}

// A 2 x 2, 8-bit video whose frame i is filled with i + 1.
std::vector<Bytes> NumberedFrames(int count) {
  std::vector<Bytes> frames;
  for (int i = 0; i < count; ++i) {
    frames.push_back(StoredRows(2, 2, 8, [i](int, int) { return static_cast<uint8_t>(i + 1); }));
  }
  return frames;
}

struct VideoLayout {
  const char* name;
  AviOptions options;
};

TEST_F(ImageSourceTest, VideoFramesCycleWhateverFindsThem) {
  const VideoLayout layouts[] = {
      {"index from the movi list", {}},
      {"index from the file start", {true, true, 0, "vids", false}},
      {"no index", {false, false, 0, "vids", false}},
      {"records without index", {false, false, 0, "vids", true}},
      {"records with index", {true, false, 0, "vids", true}},
  };
  for (const VideoLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::string path = Write("clip.AVI", MakeAvi(2, 2, 8, NumberedFrames(3), layout.options));
    CTestPattern mono(1);
    Bytes seen;
    for (int call = 0; call < 5; ++call) {
      Bytes frame(4, 0);
      mono.DrawImageFile(path.c_str(), frame.data(), 2, 2, 0.0, 0.0, 0.0, 1, 0);
      EXPECT_EQ(frame, Bytes(4, frame[0]));
      seen.push_back(frame[0]);
    }
    EXPECT_EQ(seen, (Bytes{1, 2, 3, 1, 2}));
  }
}

TEST_F(ImageSourceTest, TwentyFourAndThirtyTwoBitVideosGiveColourPixels) {
  for (const uint16_t bits : {uint16_t{24}, uint16_t{32}}) {
    SCOPED_TRACE(bits);
    const std::vector<Bytes> frames = {
        StoredRows(3, 2, bits, [](int row, int byte) { return static_cast<uint8_t>(row * 100 + byte); })};
    const std::string path = Write("colour.avi", MakeAvi(3, 2, bits, frames));
    CTestPattern colour(0);
    Bytes frame(3 * 2 * 4, 0xEE);
    colour.DrawBayerImageFile(path.c_str(), frame.data(), 3, 2, 0.0, 0.0, 0.0, 1, 0);
    const int step = bits / 8;
    // Pixel (2, 1): stored row 1, byte 2 x step.
    const uint8_t first = static_cast<uint8_t>(100 + 2 * step);
    EXPECT_EQ(Bytes(frame.begin() + 20, frame.end()),
              (Bytes{first, static_cast<uint8_t>(first + 1), static_cast<uint8_t>(first + 2), 0}));
  }
}

TEST_F(ImageSourceTest, VideosThisReaderCannotTakeFallBackToPatternTwo) {
  AviOptions compressed;
  compressed.compression = 0x47504A4D;  // MJPG
  AviOptions audio;
  audio.streamType = "auds";
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"compressed", MakeAvi(2, 2, 24, NumberedFrames(2), compressed)},
      {"audio first", MakeAvi(2, 2, 8, NumberedFrames(2), audio)},
      {"sixteen bits", MakeAvi(2, 2, 16, NumberedFrames(2))},
      {"no frames", MakeAvi(2, 2, 8, {})},
      {"garbage", Bytes(300, 0x41)},
      {"riff of another kind",
       [] {
         Bytes wave = MakeAvi(2, 2, 8, NumberedFrames(1));
         wave[8] = 'W';
         return wave;
       }()},
      {"empty", Bytes()},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = Write("bad.avi", bytes);
    CTestPattern::SetPatternBase(8);
    const Bytes expected = PatternTwo(1, 2, 2);
    CTestPattern mono(1);
    Bytes frame(4, 0x5A);
    mono.DrawImageFile(path.c_str(), frame.data(), 2, 2, 0.0, 0.0, 0.0, 1, 0);
    EXPECT_EQ(frame, expected);
  }
}

TEST_F(ImageSourceTest, ATruncatedVideoShowsTheFramesItStillHolds) {
  Bytes file = MakeAvi(2, 2, 8, NumberedFrames(3), AviOptions{false, false, 0, "vids", false});
  file.resize(file.size() - 3);  // the last frame loses its end
  const std::string path = Write("cut.avi", file);
  CTestPattern mono(1);
  Bytes seen;
  for (int call = 0; call < 4; ++call) {
    Bytes frame(4, 0);
    mono.DrawImageFile(path.c_str(), frame.data(), 2, 2, 0.0, 0.0, 0.0, 1, 0);
    seen.push_back(frame[0]);
  }
  EXPECT_EQ(seen, (Bytes{1, 2, 1, 2}));
}

TEST_F(ImageSourceTest, AnotherVideoStartsAtItsFirstFrame) {
  const std::string first = Write("first.avi", MakeAvi(2, 2, 8, NumberedFrames(3)));
  std::vector<Bytes> others = NumberedFrames(3);
  for (Bytes& frame : others) {
    for (uint8_t& b : frame) b = static_cast<uint8_t>(b + 10);
  }
  const std::string second = Write("second.avi", MakeAvi(2, 2, 8, others));
  CTestPattern mono(1);
  Bytes frame(4);
  mono.DrawImageFile(first.c_str(), frame.data(), 2, 2, 0.0, 0.0, 0.0, 1, 0);
  mono.DrawImageFile(first.c_str(), frame.data(), 2, 2, 0.0, 0.0, 0.0, 1, 0);
  EXPECT_EQ(frame[0], 2);
  mono.DrawImageFile(second.c_str(), frame.data(), 2, 2, 0.0, 0.0, 0.0, 1, 0);
  EXPECT_EQ(frame[0], 11);
  mono.DrawImageFile(second.c_str(), frame.data(), 2, 2, 0.0, 0.0, 0.0, 1, 0);
  EXPECT_EQ(frame[0], 12);
}

}  // namespace
}  // namespace zq::board::pictest
