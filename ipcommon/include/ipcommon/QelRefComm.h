#pragma once
// IQelRefComm: the reference-counting base of every object that crosses a module boundary in the
// image-processing family (images, containers, arrays, IP buffers, image-parameter objects).
//
// An object leaves its factory with the count 1, and that reference belongs to the receiver.
// Release that brings the count to 0 destroys the object and returns 0. There is no query
// operation: objects are made by factories, typed ones by interface id.
//
// Threads: AddRef and Release are interlocked and may be called from any thread.
#include <cstdint>

#include "platform/Types.h"

class IQelRefComm {
 public:
  // Returns the count after the increment.
  virtual uint32_t AddRef() = 0;
  // Returns the count after the decrement; at 0 the object has destroyed itself.
  virtual uint32_t Release() = 0;

 protected:
  // Objects are destroyed only by their last Release, never through this interface.
  ~IQelRefComm() = default;
};
