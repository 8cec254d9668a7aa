#pragma once
// Writes images as PNG files (libpng): 8-bit and 16-bit colour, 8-bit and 16-bit grey; reads any PNG
// back as 8-bit or 16-bit colour. Called from the example's main thread only.
#include <cstdint>
#include <string>
#include <vector>

// rows: height rows of width pixels, stride bytes apart, three bytes a pixel in B, G, R order
// (the driver's RGB24 still layout). Returns an empty text on success, else what went wrong.
std::string WritePngBgr24(const char* path, const uint8_t* rows, int32_t width, int32_t height, int32_t stride);

// rows: height rows of width one-byte grey samples, stride bytes apart.
std::string WritePngGray8(const char* path, const uint8_t* rows, int32_t width, int32_t height, int32_t stride);

// rows: height rows of width 16-bit grey samples in host order, stride bytes apart (samples of
// fewer bits are written as they are; scale them first to use the whole range).
std::string WritePngGray16(const char* path, const uint16_t* rows, int32_t width, int32_t height, int32_t stride);

// rows: height rows of width pixels of three 16-bit samples R, G, B in host order, stride bytes
// apart (scaled as for WritePngGray16).
std::string WritePngRgb48(const char* path, const uint16_t* rows, int32_t width, int32_t height, int32_t stride);

// rows as for WritePngRgb48 with the samples of a pixel in B, G, R order (the driver's 16-bit
// still layout).
std::string WritePngBgr48(const char* path, const uint16_t* rows, int32_t width, int32_t height, int32_t stride);

// The largest picture the readers accept, per side (larger files are refused, not allocated).
inline constexpr int32_t kPngReadMaxSide = 16384;

// Reads any PNG (grey, palette, colour, with or without alpha, 1 to 16 bits) as rows of width
// pixels of three bytes B, G, R, packed (stride width * 3): 16-bit samples keep their high byte,
// alpha is dropped. Returns an empty text on success, else what went wrong (pixels left empty).
std::string ReadPngBgr24(const char* path, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height);

// Reads any PNG as rows of width pixels of three 16-bit samples R, G, B in host order, packed;
// samples of fewer bits are scaled to the whole 16-bit range. sourceBits: the file's bit depth.
std::string ReadPngRgb48(const char* path, std::vector<uint16_t>& pixels, int32_t& width, int32_t& height,
                         int32_t& sourceBits);
