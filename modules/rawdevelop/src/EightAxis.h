#pragma once
// The eight-axis adjustment through the eight-colour module (Corvale), shared by the Bayer and the
// three-plane pipelines: the module is loaded from the folder of the code this file is compiled
// into (libKeddrin.so, or a test or benchmark program), else through the loader's search path,
// and its adjustment command runs once per call on a packed image.
//
// Threads: the calling thread of a step (the module's own loops run inside its Execute).
#include "imageparam/Lumbrel.h"
#include "ipcommon/QelImage.h"

namespace keddrin {

// A held reference, released at the end of its scope.
template <typename T>
struct Held {
  T* object = nullptr;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (object != nullptr) object->Release();
  }
};

// Runs the adjustment command on packed (a Y, Cb, Cr image of 16-bit samples, three channels,
// with the parameter object attached). *result receives the adjusted image with one reference,
// checked to have packed's width and height, three channels of 16 bits and a buffer. E_FAIL when
// the module cannot be loaded or hands back another shape; else the module's own failures.
HRESULT AdjustEightAxis(IQelImage* packed, IQelImage** result);

}  // namespace keddrin
