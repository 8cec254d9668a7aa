/*
 * Dispatches a shift-copy on the container width to a typed row loop. The loop either clears every
 * destination row when the shift is a full width or more, or shifts sample by sample. It uses an
 * aligned kernel on typed pointers, or an unaligned one that goes through memcpy. Rows are reached
 * as base plus row index times stride, so only the row bytes of each row are written and bytes
 * between rows are left as they are.
 */
#include "image/ShiftCopy.h"

#include <cstring>

namespace plimmet {
namespace {

// __restrict tells the compiler that destination and source rows do not overlap; callers must keep
// them apart.
template <typename T>
void ShiftRowAligned(T* __restrict destination, const T* __restrict source, uint64_t count, int32_t shift) {
  if (shift >= 0) {
    const unsigned amount = static_cast<unsigned>(shift);
    // 8- and 16-bit samples are promoted to int before the shift, and the cast back drops the high
    // bits: 8-bit 200 shifted left by 1 is 400, stored as 144.
    for (uint64_t i = 0; i < count; ++i) destination[i] = static_cast<T>(source[i] << amount);
  } else {
    const unsigned amount = static_cast<unsigned>(-shift);
    for (uint64_t i = 0; i < count; ++i) destination[i] = static_cast<T>(source[i] >> amount);
  }
}

// For buffers that are not aligned to the sample size.
template <typename T>
void ShiftRowUnaligned(uint8_t* destination, const uint8_t* source, uint64_t count, int32_t shift) {
  const unsigned amount = static_cast<unsigned>(shift >= 0 ? shift : -shift);
  for (uint64_t i = 0; i < count; ++i) {
    T sample;
    // memcpy moves a sample at any byte address, where a T* access would need alignof(T).
    std::memcpy(&sample, source + i * sizeof(T), sizeof(T));
    sample = shift >= 0 ? static_cast<T>(sample << amount) : static_cast<T>(sample >> amount);
    std::memcpy(destination + i * sizeof(T), &sample, sizeof(T));
  }
}

template <typename T>
void ShiftRows(const ShiftCopyRows& rows, int32_t shift) {
  constexpr int32_t kBits = static_cast<int32_t>(sizeof(T) * 8);
  const uint64_t rowBytes = rows.samplesPerRow * sizeof(T);
  // Shifting a 32- or 64-bit value by its full width is undefined in C++, and the result would be
  // 0 for every width anyway, so the rows are cleared directly. Example: 16-bit rows with shift
  // -16 become 0.
  if (shift >= kBits || shift <= -kBits) {
    for (uint32_t r = 0; r < rows.rows; ++r) {
      std::memset(rows.destination + r * rows.destinationStride, 0, rowBytes);
    }
    return;
  }
  // Row r starts at base plus r times stride, so both bases and both strides must be multiples of
  // alignof(T) for every row to be aligned. A 16-bit copy with a caller stride of 601 takes the
  // unaligned path.
  const bool aligned = (reinterpret_cast<uintptr_t>(rows.destination) % alignof(T)) == 0 &&
                       (reinterpret_cast<uintptr_t>(rows.source) % alignof(T)) == 0 &&
                       rows.destinationStride % alignof(T) == 0 && rows.sourceStride % alignof(T) == 0;
  for (uint32_t r = 0; r < rows.rows; ++r) {
    uint8_t* destination = rows.destination + r * rows.destinationStride;
    const uint8_t* source = rows.source + r * rows.sourceStride;
    if (aligned) {
      ShiftRowAligned(reinterpret_cast<T*>(destination), reinterpret_cast<const T*>(source), rows.samplesPerRow, shift);
    } else {
      ShiftRowUnaligned<T>(destination, source, rows.samplesPerRow, shift);
    }
  }
}

}  // namespace

HRESULT ShiftCopy(const ShiftCopyRows& rows, int32_t shift) {
  switch (rows.containerBits) {
    case 8:
      ShiftRows<uint8_t>(rows, shift);
      return S_OK;
    case 16:
      ShiftRows<uint16_t>(rows, shift);
      return S_OK;
    case 32:
      ShiftRows<uint32_t>(rows, shift);
      return S_OK;
    case 64:
      ShiftRows<uint64_t>(rows, shift);
      return S_OK;
    // Any other container width copies nothing.
    default:
      return E_FAIL;
  }
}

}  // namespace plimmet
