#pragma once
// IZovStream: the byte stream that a "\\ZOV\Stream\<pointer>\<name>" pseudo path names. The
// file-access layer reads and writes through it; whoever makes the pseudo path keeps the
// stream alive while it is open.
//
// Threads: as the implementation documents; the file-access layer calls it from the thread
// that uses the file object.
#include <cstdint>

#include "platform/Types.h"

namespace plimmet {

class IZovStream {
 public:
  enum class Origin { Begin, Current, End };

  virtual HRESULT GetSize(uint64_t* size) = 0;
  virtual HRESULT Seek(int64_t offset, Origin origin, uint64_t* newPosition) = 0;
  virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* done) = 0;
  virtual HRESULT Write(const void* data, uint32_t size, uint32_t* done) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;

 protected:
  ~IZovStream() = default;
};

}  // namespace plimmet
