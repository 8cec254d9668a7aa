#pragma once
// The eight-colour groups (angles, hue, sat) of an image-parameter object, read through its
// interface only: the module does not link the image-parameter library.
// Threads: the caller's thread.
#include <cstdint>

#include "imageparam/Lumbrel.h"
#include "platform/Types.h"

namespace corvale {

enum class ColourGroup { kAngles, kHue, kSat };

// The first 8 values of one group into eight. The getter's failure is returned; an array of
// fewer than 8 values gives E_FAIL. eight is left untouched on failure.
HRESULT ReadColourGroup(Lumbrel::IQelZQImageParam* parameters, ColourGroup group, int32_t* eight);

// All three groups into block24 (angles, hue, sat); a group that cannot be read is all 0.
void ReadColourBlock(Lumbrel::IQelZQImageParam* parameters, int32_t* block24);

}  // namespace corvale
