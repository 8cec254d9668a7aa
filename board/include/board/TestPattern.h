#pragma once
// CTestPattern: the pictures the board simulator delivers as frames, and the effect stage that
// turns a drawn picture into what a head would send.
//
// Sources:
//   - three animated synthetic patterns (numbers 0, 1, 2);
//   - a bitmap file (".bmp": uncompressed, 8, 16, 24 or 32 bits per pixel);
//   - a video file (".avi": the first stream, uncompressed 8, 24 or 32-bit frames, found through
//     the file's idx1 index or, without a usable index, by a scan of its movi list). A video that
//     cannot be read this way, compressed streams included, falls back to pattern 2;
//   - for multi-shot captures, a file source split into tiles, one tile per shot.
// The extension decides the kind (its last four characters, any case). A file that cannot be
// read falls back to pattern 2; any other extension leaves the pixels as they are.
//
// Pixels: 1 byte per pixel for a monochrome object, else 4 (B, G, R and a fourth byte); rows are
// width x bytes-per-pixel apart and the caller's buffer holds width x height pixels. A null
// buffer, or a width or height of 0 or less, makes every drawing return without effect. Every
// read of a file source stays inside the loaded picture, whatever its header claims.
//
// Process-wide state: the pattern animation base (a byte every pattern adds to its samples), the
// multi-shot tiling memory and the effect stage's noise generator are shared by all objects, so
// that frames keep animating from one object to the next.
//
// Threads: one object belongs to one thread at a time (the simulator's capture thread keeps one
// for its lifetime, so a file source stays loaded and a video keeps its frame index). The
// process-wide state is safe from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Export.h"

namespace zq::board::patterns {
class AviFile;
}  // namespace zq::board::patterns

class ZQ_EXPORT CTestPattern {
 public:
  // Black levels and white gains of the effect stage.
  class ZQ_EXPORT CBalance {
   public:
    CBalance();
    CBalance(const CBalance&);
    CBalance& operator=(const CBalance&);
    virtual ~CBalance();

    int32_t m_lBlackR = 0;
    int32_t m_lBlackG = 0;
    int32_t m_lBlackB = 0;
    double m_dWhiteR = 1.0;
    double m_dWhiteG = 1.0;
    double m_dWhiteB = 1.0;
  };

  // The bitmap information header (40 bytes) and up to 256 palette entries.
  static constexpr size_t kBitmapHeaderBlockBytes = 1064;
  static constexpr size_t kMaxPathChars = 259;

  explicit CTestPattern(int monochrome);
  virtual ~CTestPattern();
  CTestPattern(const CTestPattern&) = delete;
  CTestPattern& operator=(const CTestPattern&) = delete;

  int GetBytesPerPixel() const;

  // Patterns: every row gets its byte columns 0 to width x P - 2; the last byte of a row keeps
  // its value. DrawPattern advances the animation by 4 after every frame, DrawCyclePattern only
  // when lastOfCycle is not 0. Numbers other than 0, 1 and 2 draw nothing.
  void DrawPattern(int number, uint8_t* pixels, int width, int height);
  void DrawCyclePattern(int number, uint8_t* pixels, int width, int height, int lastOfCycle);
  // The raw (Bayer) still pattern, always 4 bytes per pixel.
  void DrawBayerPattern(int number, uint8_t* pixels, int width, int height);

  // A file source: the region at (x, y) (fractions of the picture) of 1 / zoom of its size,
  // resampled to width x height, tile shotIndex of shotCount. DrawImageFile writes the object's
  // bytes per pixel, DrawBayerImageFile always 4.
  void DrawImageFile(const char* path, uint8_t* pixels, int width, int height, double x, double y, double zoom,
                     int shotCount, int shotIndex);
  void DrawBayerImageFile(const char* path, uint8_t* pixels, int width, int height, double x, double y, double zoom,
                          int shotCount, int shotIndex);

  // The effect stage over a width x height frame of this object's bytes per pixel: LUTs (the B
  // table on the single sample of a one-byte frame), sharpness, gain offset and noise, then by
  // type: 1 luma, 5 luma with the coefficients cR, cG, cB, others black level and white gain per
  // sample. On a one-byte frame every type takes the single-sample rule. lutExtra is not used.
  void ApplyEffect(uint8_t* pixels, int width, int height, int type, int gain, int noiseMask, int sharpness,
                   CBalance balance, double cR, double cG, double cB, const uint8_t* lutR, const uint8_t* lutG,
                   const uint8_t* lutB, const uint8_t* lutExtra);

  // Loads a bitmap file: header receives the 1064-byte header block, bits the pixel rows as
  // stored (rows padded to 4 bytes), bitsBytes their size. 1 when loaded; 0, with both outputs
  // empty, when the file cannot be read or its headers do not fit the file.
  static int LoadBitmap(const char* path, std::unique_ptr<uint8_t[]>& header, std::unique_ptr<uint8_t[]>& bits,
                        size_t& bitsBytes);

  // --- Process-wide state (tests) ---
  static uint8_t PatternBase();
  static void SetPatternBase(uint8_t base);
  static uint32_t NoiseState();
  static void SetNoiseState(uint32_t state);
  // Pattern base 0, noise state 1, tiling memory cleared: what a fresh process starts with.
  static void ResetProcessStateForTests();

 private:
  // A picture to resample: rows in file order, each rowBytes long (padded to 4 bytes).
  struct SourcePicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    const uint8_t* pixels = nullptr;
    size_t bytes = 0;
  };

  void DrawFile(const char* path, uint8_t* pixels, int width, int height, double x, double y, double zoom,
                int shotCount, int shotIndex, int outputBytesPerPixel);
  bool BitmapPicture(const std::string& path, SourcePicture& picture);
  bool VideoPicture(const std::string& path, SourcePicture& picture);
  void CloseVideo();
  // The resampler behind the file sources (tiles for multi-shot captures).
  void DrawSourceRegion(const SourcePicture& picture, uint8_t* pixels, int width, int height, double x, double y,
                        double zoom, int shotCount, int shotIndex, int outputBytesPerPixel);

  int m_bMonochrome;
  std::string m_strLoadedPath;                 // the loaded bitmap's path ("" when none)
  std::unique_ptr<uint8_t[]> m_pBitmapHeader;  // kBitmapHeaderBlockBytes
  std::unique_ptr<uint8_t[]> m_pBitmapBits;
  size_t m_nBitmapBytes = 0;
  std::string m_strVideoPath;  // the open video's path ("" when none)
  uint32_t m_dwNextVideoFrame = 0;
  std::unique_ptr<zq::board::patterns::AviFile> m_pVideo;
  std::vector<uint8_t> m_videoFrame;  // the current video frame's pixels
};
