#pragma once
// The three-plane commands' GetResult: the developer's output (16-bit samples, three channels,
// 14 effective bits) brought to the command's output bits as a new image.
// Threads: the command's caller thread.
#include <cstdint>

#include "ipcommon/QelImage.h"

namespace keddrin {

// *out receives a new image with one reference:
// - 14 bits: a clone of output (with a clone of its parameter object);
// - 8 bits: 8-bit samples, each output sample shifted right by 6;
// - 10, 12, 16 bits: 16-bit samples shifted by (bits - 14), right for 10 and 12, left for 16;
// and for 8 to 16 a clone of output's parameter object attached. A Y, Cb, Cr output (signal
// type 4: Y in 0 .. 16383, doubled chroma in -16384 .. 16383) shifts Y by (bits - 14) and the
// chroma arithmetically by (bits - 15), each clamped to the range of the output bits (signed for
// the chroma, stored in two's complement). E_INVALIDARG for a null or mis-shaped output or other
// bits; the failures of image creation and clone.
HRESULT ConvertThreePlaneResult(IQelImage* output, uint16_t bits, IQelImage** out);

}  // namespace keddrin
