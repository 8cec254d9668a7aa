#pragma once
// The driver's pixel routines: free functions without state that move, combine, resize, orient,
// map and count the pixels of whole frames. Live view, still capture, recording and the camera
// parts call them once or more for every frame.
//
// Pixel formats:
//   byte                  one 8-bit sample; pitches, x positions and widths count bytes (16-bit
//                         samples may be handled as bytes with everything doubled)
//   16-bit grey           one uint16_t sample, the camera's 12- or 10-bit value in the low bits
//   32-bit colour (BGRA)  four bytes: 0 blue, 1 green, 2 red, 3 spare
//   packed 10-bit colour  one uint32_t: component 0 in bits 0-9, 1 in bits 10-19, 2 in bits
//                         20-29; bits 30 and 31 unused
//   RGB24                 three bytes, in the order of bytes 0, 1, 2 of the 32-bit colour pixel
//   RGB48                 three uint16_t samples, component 0, 1, 2
// Rows run top to bottom in memory order.
//
// Results: 1 when the work is done, 0 for an operation code, orientation code, format or mode the
// routine does not know (nothing is written then). The routines check neither pointers nor
// bounds (the caller owns both buffers and guarantees that every rectangle fits) and never
// allocate. Samples a routine does not name (byte 3 of a running average of 32-bit colour, the
// padding of RGB24 rows) keep their values.
//
// Thread-safe: no state and no locks; any thread may call any routine. A caller keeps one writer
// per destination buffer at a time.
#include <cstdint>

#include "driver/BitmapInfo.h"
#include "platform/Export.h"

// Operation codes of the trimmed copies. For one destination sample d and the converted source
// sample v (each routine below says how it converts):
enum : int32_t {
  kPixelOpStore = 1,                // d = v
  kPixelOpEnlarge2 = 2,             // 32-bit colour only: each source pixel fills a 2 x 2 block
  kPixelOpAdd = 3,                  // d + v, saturated at the largest sample value
  kPixelOpSubtract = 4,             // d - v, 0 when v > d
  kPixelOpAverage2 = 5,             // mean of d and v (rounding per routine)
  kPixelOpAverage2Wide = 6,         // the RGB48 widenings only: the same as 5
  kPixelOpRunningAverage = 7,       // ((n - 1) d + v) / n, rounded; n frames combined so far
  kPixelOpRunningAverageShift = 8,  // as 7 for the 16-bit outputs, with the shift applied to v
  kPixelOpMultiply = 9,             // f v, saturated at the largest sample value
};

// Orientation codes (the image processor's orientation setting).
enum : int32_t {
  kPixelOrientNone = 0,
  kPixelOrientNoneResize = 1,  // none; only the resizing routines accept it
  kPixelOrientMirror = 10,     // mirror left-right
  kPixelOrientFlip = 11,       // flip top-bottom
  kPixelOrientRotate180 = 12,  // rotate by 180 degrees
};

// ---------------------------------------------------------------------------------------------
// Trimmed copies. Every one takes, in this order: destination, destination pitch (distance
// between rows in destination pixels), destination x and y (top-left pixel of the destination
// rectangle), source, source pitch (in source pixels), source x and y, width and height of the
// rectangle in pixels, the operation code, then the operation parameters: a shift count s for the
// 16-bit outputs and a count n (running averages) or a factor f (multiply). The rectangle is
// walked row by row; the source pixel (source x + i, source y + j) combines with the destination
// pixel (destination x + i, destination y + j).
//
// Shift counts are 0 to 15. Where a 16-bit output cuts the shifted value to its low 16 bits a
// count of 16 or more gives 0; a negative count shifts right by its magnitude. Running averages
// need n >= 1; a smaller n returns 0 and writes nothing.
//
// Running averages in fixed point (byte outputs): w = 262144 / n, new value
// (w ((n - 1) d + v) + 131072) >> 18. Running averages in floating point: ((n - 1) d + v) / n in
// double precision, plus 0.5, truncated and limited to 255 or 65535.
// ---------------------------------------------------------------------------------------------

// Byte -> byte; v = the source byte. Operations 1, 3, 7 (n, fixed point).
ZQ_EXPORT int CopyTrimmedBytes(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                               int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op,
                               int32_t n);

// 16-bit grey -> 16-bit grey; v = ((source & 0x0FFF) << s) cut to 16 bits.
// Operations 1 (s), 3 (s), 8 (s, n, floating point).
ZQ_EXPORT int CopyTrimmedMono12(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                                int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op,
                                int32_t shift, int32_t n);

// 16-bit grey -> RGB48, the same value in all three samples. For 1, 3, 4 and 9 v = (source & 0x03FF)
// << s and a store above 65535 becomes 65535 (counts above 16 act as 16); for 5 to 8
// v = (source & 0x0FFF) << s, without the shift in 7.
// Operations 1 (s), 3 (s), 4 (s), 5 and 6 (s; the running average with n = 2), 7 (n; only when s
// is 0, else 0 is returned), 8 (s, n), 9 (s, f); all averages in floating point.
ZQ_EXPORT int CopyTrimmedMono10ToRGB48(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                                       int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                                       int32_t op, int32_t shift, int32_t nOrFactor);

// Packed 10-bit colour -> RGB48, component k into sample k; v = (component k << s) cut to 16 bits.
// Operations 1 (s), 3 (s), 4 (s), 5 and 6 (s; floating-point average with n = 2), 7 (n; only when
// s is 0: ((h + t ((n - 1) d + component)) >> m in 32-bit unsigned arithmetic with
// m = 31 - floor(log2(1023 n)), t = 2^m / n, h = 2^(m-1)), 8 (s, n), 9 (s, f).
ZQ_EXPORT int CopyTrimmedPacked30ToRGB48(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                                         int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                                         int32_t op, int32_t shift, int32_t nOrFactor);

// 32-bit colour -> 32-bit colour; v = the source byte. Operations 1; 2 (enlarge x2: source pixel
// (i, j) fills destination pixels (2i, 2j), (2i + 1, 2j), (2i, 2j + 1), (2i + 1, 2j + 1) from the
// destination position); 3; 4; 5 ((d + v + 1) / 2, all four bytes); 7 (n; bytes 0 to 2 only).
ZQ_EXPORT int CopyTrimmedBGRA32(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                                int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op,
                                int32_t n);

// 32-bit colour -> RGB24 with rows padded to a multiple of 4 bytes: the destination pitch counts
// pixels and the rows lie ((3 pitch + 3) / 4) * 4 bytes apart; v = bytes 0, 1, 2 of the source.
// Operations 1; 3; 4; 5 (the running average with n = 2); 7 (n, fixed point); 9 (f: each byte
// min(f v, 255), a negative factor giving 0).
ZQ_EXPORT int CopyTrimmedBGRA32ToRGB24(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                                       int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                                       int32_t op, int32_t nOrFactor);

// RGB24 -> RGB24, unpadded rows (3 pitch bytes apart on both sides); v = the source byte.
// Operations 1; 3; 4; 5 ((d + v) / 2, truncated); 7 (n, floating point).
ZQ_EXPORT int CopyTrimmedRGB24(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                               int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op,
                               int32_t n);

// RGB48 -> RGB48; v = the source sample shifted left by s (cut to 16 bits) or, for a negative s,
// right by -s. Operations 1 (s), 3 (s), 8 (s, n, floating point).
ZQ_EXPORT int CopyTrimmedRGB48(void* dst, int32_t dstPitch, int32_t dstX, int32_t dstY, const void* src,
                               int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t op,
                               int32_t shift, int32_t n);

// ---------------------------------------------------------------------------------------------
// Plain conversions.
// ---------------------------------------------------------------------------------------------

// Copies height rows of width 32-bit pixels from a packed source into the destination, the first
// pixel at index x + y * pitch, rows pitch pixels apart (one part of a frame divided into several
// transfers). Result 1.
ZQ_EXPORT int CopyLVPart32(void* dst, int32_t x, int32_t y, int32_t pitch, const void* src, int32_t width,
                           int32_t height);

// The source is width x height consecutive 32-bit words; each word's low 12 bits become one 16-bit
// destination sample, the rectangle starting at sample x + y * pitch, rows pitch samples apart.
// Result 1.
ZQ_EXPORT int CopyMono12From32(void* dst, int32_t x, int32_t y, int32_t pitch, const void* src, int32_t width,
                               int32_t height);

// In place: widens the first width x height bytes of the buffer into as many 32-bit pixels with
// bytes 0, 1 and 2 equal to the sample and byte 3 = 0. The buffer holds 4 x width x height bytes.
// Result 1.
ZQ_EXPORT int ExpandGray8ToBGRA32(void* buffer, int32_t width, int32_t height);

// ---------------------------------------------------------------------------------------------
// Resizing and orientation. Unless a routine says otherwise rows are packed (width x bytes a pixel
// long, without gaps). Orientation codes other than those listed return 0 without writing; so do
// widths or heights below 1.
// ---------------------------------------------------------------------------------------------

// Resize and orient in one pass, for 32-bit pixels, 16-bit samples, RGB24 and RGB48 pixels.
// Equal sizes: codes 0 and 1 copy the image (0 when a pointer is null); 10 mirrors each row, 11
// flips the rows, 12 reverses the order of all pixels. ResizeOrient24 takes the rows of codes 10,
// 11 and 12 at the padded pitch ((3 width + 3) / 4) * 4 and leaves the destination's padding bytes
// as they are.
// Other sizes: inverse mapping in 16.16 fixed point with the orientation folded in (codes 0, 1,
// 10, 11, 12); a destination pixel whose source position lies outside the source is set to zero.
// Source and destination may be the same buffer when the image shrinks without orientation
// change.
ZQ_EXPORT int ResizeOrient32(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t srcWidth,
                             int32_t srcHeight, int32_t orientation);
ZQ_EXPORT int ResizeOrient16(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t srcWidth,
                             int32_t srcHeight, int32_t orientation);
ZQ_EXPORT int ResizeOrient24(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t srcWidth,
                             int32_t srcHeight, int32_t orientation);
ZQ_EXPORT int ResizeOrient48(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t srcWidth,
                             int32_t srcHeight, int32_t orientation);

// In place: code 0 returns 1 at once; 10 mirrors each row, 11 flips the rows, 12 rotates by 180
// degrees. Code 1 and every other code return 0. OrientRGB24InPlace addresses rows with the padded
// pitch ((3 width + 3) / 4) * 4 and never touches the padding bytes; the other two work on packed
// rows.
ZQ_EXPORT int Orient32InPlace(void* image, int32_t width, int32_t height, int32_t code);
ZQ_EXPORT int OrientRGB24InPlace(void* image, int32_t width, int32_t height, int32_t code);
ZQ_EXPORT int OrientRGB48InPlace(void* image, int32_t width, int32_t height, int32_t code);

// The description of one image for ResizeImageNearest. The caller owns the record and the pixels.
struct ImagePlaneRecord {
  void* data;
  int32_t width;            // pixels
  int32_t height;           // rows
  int32_t channels;         // 1, 3 or 4
  int32_t bytesPerChannel;  // 1 or 2
  int32_t pitch;            // bytes between rows; used only for 1-byte channels (2-byte images
                            // are packed rows of width x channels samples)
};

// Nearest-neighbour resize between two records of the same sample format: destination pixel
// (j, i) takes the source pixel at column (j * xStep) >> 16 and row (i * yStep) >> 16 with
// xStep = (source width << 16) / destination width, yStep likewise. Records that differ in
// channels or bytes a channel: nothing copied, result 1. Supported: 1 byte with 1, 3 or 4
// channels, 2 bytes with 1 or 3 channels; anything else (or a null record, or a size below 1)
// returns 0. The two records may describe one buffer when the destination is not larger.
ZQ_EXPORT int ResizeImageNearest(const ImagePlaneRecord* dst, const ImagePlaneRecord* src);

// Packed one-channel grey of 1 or 2 bytes a sample, the source factor times as wide and as high
// as the destination: destination sample (j, i) takes source sample (j factor, i factor), as
// ResizeImageNearest does for these sizes. dst may be src (in place). Returns 0 for a null
// pointer, a size or factor below 1 or another sample size.
ZQ_EXPORT int DecimateGrey(void* dst, int32_t dstWidth, int32_t dstHeight, const void* src, int32_t factor,
                           int32_t bytesPerSample);

// ---------------------------------------------------------------------------------------------
// Look-up tables and histograms.
// ---------------------------------------------------------------------------------------------

// In place over width x height 32-bit pixels: byte 2 through lut2, byte 1 through lut1, byte 0
// through lut0 (256 entries each); byte 3 unchanged. Result 1.
ZQ_EXPORT int ApplyLutBGRA32(void* pixels, int32_t width, int32_t height, const uint8_t* lut2, const uint8_t* lut1,
                             const uint8_t* lut0);

// In place over width x height packed 10-bit words: each word becomes
// (lutHigh[bits 20-29] << 20) | (lutMid[bits 10-19] << 10) | lutLow[bits 0-9] (1024 entries each);
// bits 30 and 31 become 0 while the entries stay below 1024. Result 1.
ZQ_EXPORT int ApplyLutPacked30(void* pixels, int32_t width, int32_t height, const uint16_t* lutLow,
                               const uint16_t* lutMid, const uint16_t* lutHigh);

// Colour histograms of a 32-bit image (rows of header->biWidth pixels in memory order; a negative
// biHeight, a top-down bitmap, counts by its magnitude). Every columnStep-th pixel of every
// rowStep-th row adds 1 to red[byte 2], green[byte 1] and blue[byte 0]; the counters (256 each)
// are not cleared first. Then firstBin and lastBin become -1 and, for every bin where a counter is
// not 0: with steps other than 1 x 1 the bin's three counters are multiplied by
// F = (W H) / ((W H) / (columnStep rowStep)) (inner division in integers, outer in double,
// truncated); firstBin takes the first such bin and lastBin the last; each peak takes the bin of its
// colour's greatest counter, the lowest bin among equal ones (peaks are not preset). A bit count
// other than 32, or a step below 1, returns 0 and changes nothing.
ZQ_EXPORT int CalcRGBHistograms(uint32_t* red, int32_t* redPeak, uint32_t* green, int32_t* greenPeak, uint32_t* blue,
                                int32_t* bluePeak, int32_t* firstBin, int32_t* lastBin, const BITMAPINFOHEADER* header,
                                const void* pixels, int32_t columnStep, int32_t rowStep);

// The same over the rectangle at (x, y) of width x height pixels (F still uses the whole image's
// W H), with the first bin, last bin and peak kept per colour (all six bins preset to -1).
ZQ_EXPORT int CalcRGBHistogramsInRegion(uint32_t* red, int32_t* redFirst, int32_t* redLast, int32_t* redPeak,
                                        uint32_t* green, int32_t* greenFirst, int32_t* greenLast, int32_t* greenPeak,
                                        uint32_t* blue, int32_t* blueFirst, int32_t* blueLast, int32_t* bluePeak,
                                        const BITMAPINFOHEADER* header, const void* pixels, int32_t x, int32_t y,
                                        int32_t width, int32_t height, int32_t columnStep, int32_t rowStep);
