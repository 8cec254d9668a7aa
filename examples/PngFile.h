#pragma once
// Writes 8-bit colour images as PNG files (libpng).
#include <cstdint>
#include <string>

// rows: height rows of width pixels, stride bytes apart, three bytes a pixel in B, G, R order
// (the driver's RGB24 still layout). Returns an empty text on success, else what went wrong.
std::string WritePngBgr24(const char* path, const uint8_t* rows, int32_t width, int32_t height, int32_t stride);
