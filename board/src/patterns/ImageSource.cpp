// CTestPattern: the bitmap and video sources and the resampler behind them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>

#include "AviFile.h"
#include "TileMemory.h"
#include "board/TestPattern.h"

namespace zq::board::patterns {

namespace {

// Guards the four remembered values below across threads.
std::mutex g_tileMutex;
// The shot count and region size of the previous choice; a change in any of them sends the shot
// back to 0.
int g_nTileShotCount = 0;
int g_nTileRegionWidth = 0;
int g_nTileRegionHeight = 0;
int g_nTileShot = 0;

}  // namespace

// shotIndex is kept when it lies in [0, shotCount) and the count is not 1, and is otherwise 0. For
// count 6 and index 4 the result is 4 while the region stays the same, and 0 on the call where it
// changes.
int ChooseTileShot(int shotCount, int regionWidth, int regionHeight, int shotIndex) {
  int shot = shotIndex >= 0 && shotIndex < shotCount && shotCount != 1 ? shotIndex : 0;
  std::lock_guard lock(g_tileMutex);
  if (shotCount != g_nTileShotCount || regionWidth != g_nTileRegionWidth || regionHeight != g_nTileRegionHeight) {
    shot = 0;
    g_nTileShotCount = shotCount;
    g_nTileRegionWidth = regionWidth;
    g_nTileRegionHeight = regionHeight;
  }
  g_nTileShot = shot;
  return shot;
}

// After a reset, the next call with a nonzero count or region size sees a change and returns shot
// 0.
void ResetTileMemory() {
  std::lock_guard lock(g_tileMutex);
  g_nTileShotCount = g_nTileRegionWidth = g_nTileRegionHeight = g_nTileShot = 0;
}

}  // namespace zq::board::patterns

namespace pat = zq::board::patterns;

namespace {

// The sizes of the BMP file header and of the info header.
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr int32_t kMaxDimension = 65535;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ".bmp", ".avi" or anything else, by the last four characters in any case.
std::string Extension(const std::string& path) {
  if (path.size() < 4) return {};
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The tile grid (columns, bands) of a shot count; false for counts without one.
bool TileGrid(int shotCount, int& columns, int& bands) {
  // Each row is {shot count, columns, bands} with columns*bands equal to the count. A count with
  // no row, such as 4, fails.
  static constexpr int kGrids[][3] = {{1, 1, 1}, {2, 1, 2}, {3, 3, 1}, {6, 3, 2}, {12, 3, 4}, {15, 3, 5}};
  for (const auto& grid : kGrids) {
    if (grid[0] == shotCount) {
      columns = grid[1];
      bands = grid[2];
      return true;
    }
  }
  return false;
}

}  // namespace

// --- Bitmap files ---

int CTestPattern::LoadBitmap(const char* path, std::unique_ptr<uint8_t[]>& header, std::unique_ptr<uint8_t[]>& bits,
                             size_t& bitsBytes) {
  // The outputs are cleared first, so every failure leaves them empty. The result is 1 on success
  // and 0 otherwise.
  header.reset();
  bits.reset();
  bitsBytes = 0;
  if (path == nullptr) return 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  // The file must hold at least the 54 header bytes.
  if (end < static_cast<std::streamoff>(kFileHeaderBytes + kInfoHeaderBytes)) return 0;
  const uint64_t fileSize = static_cast<uint64_t>(end);
  in.seekg(0);
  uint8_t fileHeader[kFileHeaderBytes];
  uint8_t info[kInfoHeaderBytes];
  in.read(reinterpret_cast<char*>(fileHeader), sizeof(fileHeader));
  in.read(reinterpret_cast<char*>(info), sizeof(info));
  if (!in || fileHeader[0] != 'B' || fileHeader[1] != 'M') return 0;

  // Every field is checked against the file before a byte of pixels is trusted.
  const uint64_t pixelOffset = U32(fileHeader + 10);
  const uint32_t infoSize = U32(info);
  const int32_t width = static_cast<int32_t>(U32(info + 4));
  const int32_t height = static_cast<int32_t>(U32(info + 8));
  const uint16_t planes = U16(info + 12);
  const uint16_t bitCount = U16(info + 14);
  const uint32_t compression = U32(info + 16);
  // Compression 3 is accepted only for 16 and 32 bits.
  const bool rgb = compression == 0 || (compression == 3 && (bitCount == 16 || bitCount == 32));
  // kFileHeaderBytes + infoSize > fileSize rejects an info size that would reach past the file.
  if (infoSize < kInfoHeaderBytes || kFileHeaderBytes + infoSize > fileSize || width <= 0 || width > kMaxDimension ||
      height == 0 || height < -kMaxDimension || height > kMaxDimension || planes != 1 ||
      (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) || !rgb) {
    return 0;
  }
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  // Width 5 at 8 bits gives (40+31)/32 = 2 words, so 8 bytes per row.
  const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
  const uint64_t needed = rowBytes * rows;
  // The pixel data must start after both headers; testing needed > fileSize - pixelOffset avoids
  // overflowing the sum.
  if (pixelOffset < kFileHeaderBytes + kInfoHeaderBytes || pixelOffset > fileSize || needed > fileSize - pixelOffset) {
    return 0;
  }

  // nothrow turns a failed allocation into return 0. The () zero-fills the block, so palette
  // entries the file lacks read as 0.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBitmapHeaderBlockBytes]());
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[needed]);
  if (!block || !pixels) return 0;
  std::memcpy(block.get(), info, kInfoHeaderBytes);
  // The image size field, when 0, gets the size the header implies.
  if (U32(block.get() + 20) == 0) {
    // The derived size is unpadded: 24-bit 10x4 gives 3*10*4 = 120 here, while needed is 32*4 =
    // 128.
    PutU32(block.get() + 20, static_cast<uint32_t>(uint64_t{bitCount} / 8 * static_cast<uint64_t>(width) * rows));
  }
  // The palette of an 8-bit picture, as far as the file holds it before the pixels.
  if (bitCount <= 8) {
    // The palette follows the info header, which may be longer than 40 bytes, and is cut to the
    // bytes before pixelOffset. Only 8 bits reaches here, so at most 1024 bytes are read.
    const uint64_t paletteStart = kFileHeaderBytes + infoSize;
    const uint64_t available = pixelOffset > paletteStart ? pixelOffset - paletteStart : 0;
    const uint64_t paletteBytes = std::min<uint64_t>(available, (uint64_t{1} << bitCount) * 4);
    in.seekg(static_cast<std::streamoff>(paletteStart));
    in.read(reinterpret_cast<char*>(block.get() + kInfoHeaderBytes), static_cast<std::streamsize>(paletteBytes));
    if (!in) return 0;
  }
  in.seekg(static_cast<std::streamoff>(pixelOffset));
  in.read(reinterpret_cast<char*>(pixels.get()), static_cast<std::streamsize>(needed));
  if (!in || in.gcount() != static_cast<std::streamsize>(needed)) return 0;
  // The outputs take ownership only after every read has succeeded.
  header = std::move(block);
  bits = std::move(pixels);
  bitsBytes = static_cast<size_t>(needed);
  return 1;
}

// The last loaded bitmap is kept and reloaded only for a different path. The cache is emptied
// before loading, so a failed load leaves no stale picture behind.
bool CTestPattern::BitmapPicture(const std::string& path, SourcePicture& picture) {
  if (path != m_strLoadedPath || !m_pBitmapHeader) {
    m_strLoadedPath.clear();
    m_pBitmapHeader.reset();
    m_pBitmapBits.reset();
    m_nBitmapBytes = 0;
    if (LoadBitmap(path.c_str(), m_pBitmapHeader, m_pBitmapBits, m_nBitmapBytes) == 0) return false;
    m_strLoadedPath = path;
  }
  // The dimensions are read back from the cached info header.
  const uint8_t* info = m_pBitmapHeader.get();
  const int32_t height = static_cast<int32_t>(U32(info + 8));
  picture.width = static_cast<int32_t>(U32(info + 4));
  picture.height = height < 0 ? -height : height;
  picture.bitsPerPixel = U16(info + 14);
  picture.pixels = m_pBitmapBits.get();
  picture.bytes = m_nBitmapBytes;
  return true;
}

// --- Video files ---

void CTestPattern::CloseVideo() {
  // The reader object is kept. Clearing the path makes the next VideoPicture reopen the file at
  // frame 0.
  m_pVideo->Close();
  m_strVideoPath.clear();
  m_dwNextVideoFrame = 0;
}

bool CTestPattern::VideoPicture(const std::string& path, SourcePicture& picture) {
  // Frames come in order and wrap around. For a 3-frame video the calls give frames 0, 1, 2, then
  // ReadFrame(3) fails, frame 0 is read and the next index becomes 1.
  if (path == m_strVideoPath && m_pVideo->IsOpen()) {
    // The next frame; after the last one the video starts again.
    if (m_pVideo->ReadFrame(m_dwNextVideoFrame, m_videoFrame)) {
      ++m_dwNextVideoFrame;
    } else if (m_pVideo->ReadFrame(0, m_videoFrame)) {
      m_dwNextVideoFrame = 1;
    } else {
      return false;
    }
  } else {
    // A new video starts at its first frame.
    CloseVideo();
    // m_strVideoPath is set only after a frame has been read, so a failed open is retried on the
    // next call.
    if (!m_pVideo->Open(path)) return false;
    if (!m_pVideo->ReadFrame(0, m_videoFrame)) {
      m_pVideo->Close();
      return false;
    }
    m_strVideoPath = path;
    m_dwNextVideoFrame = 1;
  }
  // picture.pixels points into m_videoFrame, which the next call overwrites.
  const pat::AviFile::Format& format = m_pVideo->FrameFormat();
  picture.width = format.width;
  picture.height = format.height;
  picture.bitsPerPixel = format.bitsPerPixel;
  picture.pixels = m_videoFrame.data();
  picture.bytes = m_videoFrame.size();
  return true;
}

// --- File sources ---

void CTestPattern::DrawImageFile(const char* path, uint8_t* pixels, int width, int height, double x, double y,
                                 double zoom, int shotCount, int shotIndex) {
  // The ordinary variant uses the pattern's bytes per pixel; the Bayer variant below always writes
  // 4.
  DrawFile(path, pixels, width, height, x, y, zoom, shotCount, shotIndex, GetBytesPerPixel());
}

void CTestPattern::DrawBayerImageFile(const char* path, uint8_t* pixels, int width, int height, double x, double y,
                                      double zoom, int shotCount, int shotIndex) {
  DrawFile(path, pixels, width, height, x, y, zoom, shotCount, shotIndex, 4);
}

void CTestPattern::DrawFile(const char* path, uint8_t* pixels, int width, int height, double x, double y, double zoom,
                            int shotCount, int shotIndex, int outputBytesPerPixel) {
  if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
  const std::string file(path);
  const std::string extension = Extension(file);
  SourcePicture picture;
  bool loaded = false;
  if (extension == ".bmp") {
    loaded = BitmapPicture(file, picture);
  } else if (extension == ".avi") {
    loaded = VideoPicture(file, picture);
  } else {
    return;  // not a picture this source knows: the pixels stay as they are
  }
  // A .bmp or .avi file that fails to load draws pattern 2 in its place.
  if (!loaded) {
    DrawPattern(2, pixels, width, height);
    return;
  }
  DrawSourceRegion(picture, pixels, width, height, x, y, zoom, shotCount, shotIndex, outputBytesPerPixel);
}

// (x, y) are fractions of the picture that set the region's corner, and zoom sets its size. The
// region is split by the tile grid of shotCount, and the chosen shot's tile is resampled
// nearest-neighbour onto the output.
void CTestPattern::DrawSourceRegion(const SourcePicture& picture, uint8_t* pixels, int width, int height, double x,
                                    double y, double zoom, int shotCount, int shotIndex, int outputBytesPerPixel) {
  if (pixels == nullptr || width <= 0 || height <= 0 || picture.pixels == nullptr || picture.width <= 0 ||
      picture.height <= 0 || picture.bitsPerPixel < 8) {
    return;
  }
  const int64_t ws = picture.width, hs = picture.height, bs = picture.bitsPerPixel;
  // A zoom of zero or below counts as 1.
  const double z = zoom > 0.0 ? zoom : 1.0;
  // ws = 800 and x = 0.25 give column 200.
  const int64_t column = static_cast<int64_t>(x * static_cast<double>(ws));
  const int64_t row = static_cast<int64_t>(y * static_cast<double>(hs));
  // At 24 bits with ws = 800, row 10 and column 200, the offset is 24*800*10/8 + 24*200/8 = 24600.
  const int64_t origin = (bs * ws * row) / 8 + (bs * column) / 8;
  // Zoom 2 on an 800x600 picture gives a 400x300 region.
  const int regionWidth = static_cast<int>(static_cast<double>(ws) / z);
  const int regionHeight = static_cast<int>(static_cast<double>(hs) / z);

  // The shot is remembered before the grid is looked up, so a count without a grid still updates
  // the tile memory.
  const int shot = pat::ChooseTileShot(shotCount, regionWidth, regionHeight, shotIndex);
  int columns = 0, bands = 0;
  if (!TileGrid(shotCount, columns, bands)) return;
  const int64_t bp = bs / 8;
  const int64_t stride = ((ws * bp) + 3) / 4 * 4;
  // Shot % bands picks the band and shot / bands the column. For 6 shots (3 columns, 2 bands),
  // shot 3 starts 150 rows down a 300-row region plus stride/3 bytes; the start is then rounded up
  // to a whole pixel, for example 800 becomes 801 at 3 bytes.
  int64_t tileStart = (shot % bands) * (regionHeight / bands) * stride + ((shot / bands) * stride) / columns;
  tileStart = (tileStart + bp - 1) / bp * bp;
  // Source pixels per output pixel: a 400-wide region in 3 columns drawn 200 wide steps about
  // 0.667.
  const double dx = std::fabs(static_cast<double>(regionWidth) / columns) / width;
  const double dy = std::fabs(static_cast<double>(regionHeight) / bands) / height;
  // The fourth byte of each 4-byte output pixel is 0x80 for a nonzero shot and 0 for shot 0.
  const uint8_t fourth = shot != 0 ? 0x80 : 0x00;
  const int64_t bytes = static_cast<int64_t>(picture.bytes);
  // A source byte outside the picture (a region reaching past its end) reads as 0.
  auto source = [&](int64_t at) -> uint8_t { return at >= 0 && at < bytes ? picture.pixels[at] : 0; };

  const size_t outputRow = static_cast<size_t>(width) * static_cast<size_t>(outputBytesPerPixel);
  for (int oy = 0; oy < height; ++oy) {
    // Output row oy reads tile row floor(oy*dy).
    const int64_t rowStart = origin + tileStart + static_cast<int64_t>(oy * dy) * stride;
    uint8_t* out = pixels + static_cast<size_t>(oy) * outputRow;
    for (int ox = 0; ox < width; ++ox) {
      const int64_t at = rowStart + static_cast<int64_t>(ox * dx) * bp;
      // A 4-byte output copies three source bytes and adds the fourth; any other size writes one
      // byte per pixel, the first byte of the source pixel.
      if (outputBytesPerPixel == 4) {
        out[0] = source(at);
        out[1] = source(at + 1);
        out[2] = source(at + 2);
        out[3] = fourth;
        out += 4;
      } else {
        out[0] = source(at);
        out += 1;
      }
    }
  }
}
