#pragma once
// Writes images as PNG files (libpng): 8-bit and 16-bit colour, 8-bit and 16-bit grey.
#include <cstdint>
#include <string>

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
