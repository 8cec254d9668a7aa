#pragma once
// The passes that bring a developed 16-bit still into the application's capture buffer: the
// 2-bit shift of the 14-bit development, the scaling to the still destination and the trimmed,
// accumulated copy. Shared by the CIF3 cameras and the benchmark of these passes.
//
// Threads: plain functions on the caller's buffers (the board event thread in the driver).
#include <cstddef>
#include <cstdint>

#include "platform/Export.h"

class IQelImage;

namespace zq::cif3 {

// The rectangle of the scaled image that the copy reads (x, y, width, height).
struct StillCopyRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Shifts count 16-bit samples right by 2 bits, in place.
ZQ_EXPORT void ShiftSamplesRight2(uint16_t* samples, size_t count);
// Whether the rectangle is not empty and lies inside width x height.
ZQ_EXPORT bool CopyRectInside(const StillCopyRect& rect, int32_t width, int32_t height);
// developed: width x height packed RGB48 pixels of 14 significant bits, shifted right by 2 in
// place; then scaled into block (destWidth x destHeight RGB48, written whole) and the rectangle
// of block copied into capture (rows of rect.width pixels) with the copy operation, the shift
// bits and the divisor of the pixel routines. 0 (nothing written) for a null buffer, an empty
// image or a rectangle outside the destination; else the copy's result.
ZQ_EXPORT int CopyDevelopedRGB48(void* capture, uint16_t* developed, int32_t width, int32_t height, void* block,
                                 int32_t destWidth, int32_t destHeight, const StillCopyRect& rect, int32_t operation,
                                 int32_t shiftBits, int32_t divisor);

// --- Two-sensor model: the sensor copy of camera-developed and monochrome frames ---
// The pixels of a developed RGB image of bytesPerSample samples with its rows packed (a padded
// image has its rows moved together in place); false for an image of another form.
ZQ_EXPORT bool DevelopedPixels(IQelImage* image, uint32_t bytesPerSample, uint8_t** pixels, int32_t* width,
                               int32_t* height);

// One sensor copy: a frame of transferWidth x transferHeight pixels (32-bit colour pixels, or
// 16-bit monochrome samples) whose sensor region is taken, masked, scaled and oriented to the
// destination and copied, trimmed and accumulated, into the capture buffer.
struct SensorCopyJob {
  uint8_t* frame = nullptr;  // the pixels behind the frame header (changed in place)
  size_t frameBytes = 0;     // bytes of the receive buffer from frame on
  int32_t transferWidth = 0;
  int32_t transferHeight = 0;
  bool monochrome = false;
  StillCopyRect sensor;  // the sensor region inside the transfer
  int32_t destWidth = 0;
  int32_t destHeight = 0;
  StillCopyRect rect;  // the rectangle of the destination that is copied
  int32_t bytesAChannel = 1;
  int32_t shiftBits = 4;
  int32_t maskLines = 0;    // rows cleared at the top and the bottom of the sensor region
  int32_t orientation = 0;  // pixel-routine orientation code
  int32_t operation = 1;
  int32_t divisor = 0;
  void* capture = nullptr;
};
// Whether the job reads and writes only inside its buffers: the sensor region non-empty and
// inside the transfer, the transfer inside frameBytes, the rectangle inside the destination.
ZQ_EXPORT bool SensorCopyJobInside(const SensorCopyJob& job);
// Runs the job with a scratch block of at least destWidth x destHeight x 6 bytes (and, for the
// monochrome sensor, one of sensor width x height x 6 bytes in sensorBlock). 0 (nothing written)
// for a job outside its buffers or bytes a channel other than 1 and 2 on the monochrome sensor.
ZQ_EXPORT int RunSensorCopy(const SensorCopyJob& job, uint8_t* scaleBlock, uint8_t* sensorBlock);

}  // namespace zq::cif3
