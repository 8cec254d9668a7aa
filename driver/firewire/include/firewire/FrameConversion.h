#pragma once
// Frame conversion of the FireWire cameras: YUV 4:2:2 (U, Y0, V, Y1 groups) or RGB 8 frames into
// the application's 32-bit (B, G, R, Y) or RGB24 (B, G, R) layout, with the image orientation
// applied (0 as delivered, 1 vertical flip, 2 horizontal mirror, 3 rotation by 180 degrees), and
// the quadlet byte swap of all register traffic.
//
// Threads: pure functions over caller buffers; a conversion table is built once (by its camera
// object's constructor) and only read afterwards, so any thread may convert with it.
#include <cstddef>
#include <cstdint>

#include "platform/Export.h"
#include "platform/Types.h"

// The YUV lookup table of the table routines (393,216 bytes).
struct CConversionTable {
  uint8_t red[256][256];           // [Y][V]
  uint8_t blue[256][256];          // [Y][U]
  uint8_t clampShifted[256][512];  // [Y][k]: clamp(Y + 256 - k)
  uint16_t greenTerm[256][256];    // [U][V]
};
static_assert(sizeof(CConversionTable) == 393216);
static_assert(offsetof(CConversionTable, blue) == 0x10000 && offsetof(CConversionTable, clampShifted) == 0x20000 &&
              offsetof(CConversionTable, greenTerm) == 0x40000);

ZQ_EXPORT void BuildYuvTable(CConversionTable* table);

// YUV 4:2:2 to 32-bit (fixed point, no table). FALSE for a null buffer, or a width that is not a
// positive multiple of 4 (nothing written). Orientation codes above 3: nothing written, TRUE.
ZQ_EXPORT BOOL YuvToRgb32(const CConversionTable* table, uint8_t* destination, const uint8_t* source, int width,
                          uint32_t height, int orientation);
// Tests: false keeps YuvToRgb32 on its eight-lane path on machines that have a wider one.
ZQ_EXPORT void SetYuvToRgb32WideLanesForTests(bool allowed);
// YUV 4:2:2 to RGB24 through the table. FALSE for a null buffer or table, or an odd width.
ZQ_EXPORT BOOL YuvToRgb24(const CConversionTable* table, uint8_t* destination, const uint8_t* source, uint32_t width,
                          uint32_t height, int orientation);
// RGB 8 to RGB24 (the table is not used). FALSE for a null buffer or a negative size.
ZQ_EXPORT BOOL CopyRgb24Oriented(const CConversionTable* table, uint8_t* destination, const uint8_t* source, int width,
                                 int height, int orientation);

constexpr uint32_t SwapQuadlet(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
