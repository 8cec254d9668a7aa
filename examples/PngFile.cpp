/*
 * Wraps libpng for the example. The public writers check their arguments and pass raw rows, a PNG
 * colour type, a bit depth and a B, G, R flag to one shared writer. The two readers ask one shared
 * reader for packed 8-bit B, G, R or 16-bit R, G, B rows. Both shared routines catch libpng's
 * failures with setjmp and turn them, like every other failure, into a non-empty text; an empty
 * text means success. The file handle lives in a unique_ptr, so it is closed on every return,
 * including after a jump.
 */
#include "PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Writes height rows through libpng; format is the PNG colour type and bit depth, swap tells
// libpng the rows hold B, G, R (8-bit colour) or host-order 16-bit samples.
std::string WriteRows(const char* path, const uint8_t* rows, int32_t width, int32_t height, int32_t stride,
                      int colourType, int bitDepth, bool bgr) {
  // A failed fopen leaves a null unique_ptr, and fclose is then never called.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), &std::fclose);
  if (!file) return "cannot create the file";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // If png_create_write_struct fails, png is null and info stays null, so the single check below
  // covers both failures.
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "libpng could not start";
  }
  // libpng reports failures by jumping back here; nothing below owns memory across the jump.
  if (setjmp(png_jmpbuf(png))) {
    // Both structures are freed here, and the file is closed by the unique_ptr on return.
    png_destroy_write_struct(&png, &info);
    return "libpng failed to write the image";
  }
  png_init_io(png, file.get());
  // The header takes the caller's colour type and depth: 8-bit RGB for BGR24, 16-bit GRAY for
  // Gray16, and so on.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (bgr) png_set_bgr(png);
  if (bitDepth == 16) png_set_swap(png);  // PNG stores 16-bit samples big-endian
  for (int32_t y = 0; y < height; ++y) {
    // Rows are taken stride bytes apart, so padding past a row's pixels is never read. size_t
    // keeps y × stride from overflowing int32_t.
    png_write_row(png, rows + static_cast<size_t>(y) * static_cast<size_t>(stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

// Reads the file's rows into pixels (bytes of packed rows) after asking libpng for 8-bit B, G, R
// (deep == false) or 16-bit host-order R, G, B (deep == true) from whatever the file holds.
std::string ReadRows(const char* path, bool deep, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                     int32_t& sourceBits) {
  // The outputs are reset first, so every early return leaves pixels empty and the sizes zero.
  pixels.clear();
  width = height = sourceBits = 0;
  if (path == nullptr) return "no file name";
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return "cannot open the file";
  png_byte signature[8] = {};
  // The signature is checked before any libpng structure exists, so a non-PNG file fails without
  // touching libpng.
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    return "not a PNG file";
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "libpng could not start";
  }
  // A file wider or taller than kPngReadMaxSide makes libpng fail while reading the header. That
  // failure lands in the damaged-or-too-large branch below.
  png_set_user_limits(png, kPngReadMaxSide, kPngReadMaxSide);
  // libpng reports failures by jumping back here; pixels is a caller's vector and outlives the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    pixels.clear();
    width = height = sourceBits = 0;
    return "the PNG file is damaged or too large";
  }
  png_init_io(png, file.get());
  // Tells libpng that the eight signature bytes were already consumed from the file.
  png_set_sig_bytes(png, sizeof signature);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  // This is the depth before any transformation, so a 1-bit grey file reports 1 even though its
  // rows come back as 8 or 16 bits.
  sourceBits = png_get_bit_depth(png, info);
  png_set_expand(png);  // palette to colour, grey below 8 bits to 8 bits, transparency to alpha
  if (deep) {
    png_set_expand_16(png);
  } else {
    png_set_strip_16(png);
  }
  png_set_strip_alpha(png);
  // Grey is copied into three channels, so grey files also meet the layout check below.
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (deep) {
    png_set_swap(png);  // PNG stores 16-bit samples big-endian
  } else {
    png_set_bgr(png);
  }
  png_set_interlace_handling(png);
  // After this call, the width, height and row size below describe the transformed rows, not the
  // file.
  png_read_update_info(png, info);
  const png_uint_32 columns = png_get_image_width(png, info);
  const png_uint_32 rows = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const size_t pixelBytes = deep ? 6 : 3;
  // Every transformation must end at exactly 3 or 6 bytes a pixel; 100 columns read deep need 600
  // row bytes. Otherwise pixels stays empty.
  if (rowBytes != static_cast<size_t>(columns) * pixelBytes) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "unexpected PNG layout";
  }
  pixels.resize(rowBytes * rows);
  std::vector<png_bytep> rowPointers(rows);
  // Each row pointer points into pixels, and the rows are packed one after another.
  for (png_uint_32 y = 0; y < rows; ++y) rowPointers[y] = pixels.data() + rowBytes * y;
  png_read_image(png, rowPointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  width = static_cast<int32_t>(columns);
  height = static_cast<int32_t>(rows);
  return {};
}

}  // namespace

std::string ReadPngBgr24(const char* path, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) {
  int32_t sourceBits = 0;
  return ReadRows(path, false, pixels, width, height, sourceBits);
}

std::string ReadPngRgb48(const char* path, std::vector<uint16_t>& pixels, int32_t& width, int32_t& height,
                         int32_t& sourceBits) {
  std::vector<uint8_t> bytes;
  std::string error = ReadRows(path, true, bytes, width, height, sourceBits);
  // Each pair of bytes becomes one sample as libpng left it. After a failure bytes is empty, so
  // pixels ends empty too.
  pixels.assign(bytes.size() / 2, 0);
  if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
  return error;
}

std::string WritePngBgr24(const char* path, const uint8_t* rows, int32_t width, int32_t height, int32_t stride) {
  // A stride shorter than a row is refused; width 10 needs at least 30 bytes.
  if (path == nullptr || rows == nullptr || width <= 0 || height <= 0 || stride < width * 3) {
    return "invalid image";
  }
  return WriteRows(path, rows, width, height, stride, PNG_COLOR_TYPE_RGB, 8, true);
}

std::string WritePngGray8(const char* path, const uint8_t* rows, int32_t width, int32_t height, int32_t stride) {
  if (path == nullptr || rows == nullptr || width <= 0 || height <= 0 || stride < width) return "invalid image";
  return WriteRows(path, rows, width, height, stride, PNG_COLOR_TYPE_GRAY, 8, false);
}

std::string WritePngGray16(const char* path, const uint16_t* rows, int32_t width, int32_t height, int32_t stride) {
  if (path == nullptr || rows == nullptr || width <= 0 || height <= 0 || stride < width * 2) return "invalid image";
  // The flag is false, so samples keep their order; the byte swap follows from the 16-bit depth
  // inside WriteRows.
  return WriteRows(path, reinterpret_cast<const uint8_t*>(rows), width, height, stride, PNG_COLOR_TYPE_GRAY, 16, false);
}

std::string WritePngRgb48(const char* path, const uint16_t* rows, int32_t width, int32_t height, int32_t stride) {
  if (path == nullptr || rows == nullptr || width <= 0 || height <= 0 || stride < width * 6) return "invalid image";
  return WriteRows(path, reinterpret_cast<const uint8_t*>(rows), width, height, stride, PNG_COLOR_TYPE_RGB, 16, false);
}

std::string WritePngBgr48(const char* path, const uint16_t* rows, int32_t width, int32_t height, int32_t stride) {
  if (path == nullptr || rows == nullptr || width <= 0 || height <= 0 || stride < width * 6) return "invalid image";
  // The same as WritePngRgb48, except that the flag makes libpng reorder each pixel's three 16-bit
  // samples from B, G, R.
  return WriteRows(path, reinterpret_cast<const uint8_t*>(rows), width, height, stride, PNG_COLOR_TYPE_RGB, 16, true);
}
