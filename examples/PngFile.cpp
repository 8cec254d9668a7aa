#include "PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace {

// Writes height rows through libpng; format is the PNG colour type and bit depth, swap tells
// libpng the rows hold B, G, R (8-bit colour) or host-order 16-bit samples.
std::string WriteRows(const char* path, const uint8_t* rows, int32_t width, int32_t height, int32_t stride,
                      int colourType, int bitDepth, bool bgr) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), &std::fclose);
  if (!file) return "cannot create the file";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "libpng could not start";
  }
  // libpng reports failures by jumping back here; nothing below owns memory across the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "libpng failed to write the image";
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (bgr) png_set_bgr(png);
  if (bitDepth == 16) png_set_swap(png);  // PNG stores 16-bit samples big-endian
  for (int32_t y = 0; y < height; ++y) {
    png_write_row(png, rows + static_cast<size_t>(y) * static_cast<size_t>(stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

}  // namespace

std::string WritePngBgr24(const char* path, const uint8_t* rows, int32_t width, int32_t height, int32_t stride) {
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
  return WriteRows(path, reinterpret_cast<const uint8_t*>(rows), width, height, stride, PNG_COLOR_TYPE_GRAY, 16,
                   false);
}

std::string WritePngRgb48(const char* path, const uint16_t* rows, int32_t width, int32_t height, int32_t stride) {
  if (path == nullptr || rows == nullptr || width <= 0 || height <= 0 || stride < width * 6) return "invalid image";
  return WriteRows(path, reinterpret_cast<const uint8_t*>(rows), width, height, stride, PNG_COLOR_TYPE_RGB, 16,
                   false);
}
