#pragma once
// The capture thread's own pictures and buffers: the test pattern, the colour converter, the
// frame as the head sends it and the scratch buffer that frames are packed from. Buffers grow on
// demand (new bytes zero) up to the board's scratch size, so a simulator that only shows small
// live frames never holds the largest still.
//
// Threads: the capture thread only (or a test or benchmark that calls the capture operations on an
// object whose threads are not running).
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "board/ColorFormat.h"
#include "board/TestPattern.h"

namespace zq::board::simulator {

class FrameStore {
 public:
  explicit FrameStore(size_t limit) : m_limit(limit) {}
  // At least bytes bytes (any new ones zero), or nullptr beyond the limit or without memory.
  uint8_t* Reserve(size_t bytes) {
    if (bytes > m_limit) return nullptr;
    if (m_bytes.size() < bytes) {
      try {
        m_bytes.resize(bytes);
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
    }
    return m_bytes.data();
  }
  size_t Limit() const { return m_limit; }

 private:
  size_t m_limit;
  std::vector<uint8_t> m_bytes;
};

struct CaptureResources {
  CaptureResources(bool monochrome, size_t limit)
      : pattern(monochrome ? 1 : 0), frame(limit), scratch(limit), window(limit), packing(limit) {}

  CTestPattern pattern;
  CColorFormat colorFormat;
  FrameStore frame;    // the frame as the head sends it: header, pixels, footer
  FrameStore scratch;  // frames drawn here are packed into frame
  FrameStore window;   // the CIF3 generation's whole picture, cut to the live window
  FrameStore packing;  // the YCbCr packing's temporary frame
};

}  // namespace zq::board::simulator
