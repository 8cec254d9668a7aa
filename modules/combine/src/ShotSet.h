#pragma once
// The checks every shot of a combination passes before any of its samples is read, and the
// owning handle of a module object. Threads: the command's caller.
#include <cstdint>
#include <memory>

#include "ipcommon/QelImage.h"
#include "ipcommon/QelImageContainer.h"

namespace tindrel {

// Geometry of the shots of one combination.
struct ShotGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t effectiveBits = 0;
};

// S_OK when the first count entries of shots are all present, single-channel raw images (signal
// type 1) of 16-bit samples with reachable memory, each of the size of entry reference; their
// geometry (the reference shot's) goes to *geometry. E_INVALIDARG otherwise (also for a container
// holding fewer than count entries).
HRESULT CheckShots(IQelImageContainer* shots, uint32_t count, uint32_t reference, ShotGeometry* geometry);

// Releases a module object when the handle goes.
struct ReleaseObject {
  template <class T>
  void operator()(T* object) const {
    object->Release();
  }
};
template <class T>
using Held = std::unique_ptr<T, ReleaseObject>;

}  // namespace tindrel
