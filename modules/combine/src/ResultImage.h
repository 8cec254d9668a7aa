#pragma once
// Where a combination writes its result: the command's earlier result again when nobody else can
// see it, else a new image. The combinations write every sample of their result (zeros where
// their pattern reaches none), so neither image is cleared first: a frame-size result then costs
// neither a clearing pass nor, when the earlier one is taken again, the first touches of fresh
// memory.
//
// Threads: the command's caller.
#include <cstdint>

#include "ipcommon/QelImage.h"

namespace tindrel {

// The result image of one run: a raw image of one channel of 16-bit samples.
struct ResultShape {
  uint32_t width;
  uint32_t height;
  uint32_t effectiveBits;
};

// *out receives the image to write the run's result into, with one reference for the caller.
// That is earlier when reuse is allowed, earlier has the shape and the command holds its only
// reference (then its attachment, if any, is dropped); otherwise a new image whose samples are
// not cleared, its memory advised to fault in huge pages. A failed creation returns its HRESULT with *out null.
HRESULT TakeResultImage(IQelImage* earlier, bool reuse, const ResultShape& shape, IQelImage** out);

}  // namespace tindrel
