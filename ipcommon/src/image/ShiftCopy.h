#pragma once
// The shift-copy kernels: copy rows of unsigned samples of one container width, shifting each
// sample left (shift > 0; bits leaving the container are lost) or right with zero fill
// (shift < 0). A shift whose magnitude reaches the container width gives 0. Samples are never
// sign-extended, rounded or clamped.
//
// Threads: pure, any thread.
#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

namespace plimmet {

struct ShiftCopyRows {
  uint32_t containerBits = 0;  // 8, 16, 32 or 64
  uint32_t rows = 0;
  uint64_t samplesPerRow = 0;  // width x channels
  uint8_t* destination = nullptr;
  const uint8_t* source = nullptr;
  size_t destinationStride = 0;  // bytes from one row start to the next
  size_t sourceStride = 0;
};

// E_FAIL for a container width other than 8, 16, 32 or 64; else S_OK.
HRESULT ShiftCopy(const ShiftCopyRows& rows, int32_t shift);

}  // namespace plimmet
