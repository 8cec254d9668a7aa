#pragma once
// The capture thread's own pictures and buffers: the test pattern, the colour converter, the
// frame as the head sends it, the scratch buffer that frames are packed from and the picture a
// CIF3 raw still series samples. Buffers grow on demand (new bytes zero) up to their limit, so a
// simulator that only shows small live frames never holds the largest still.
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
  // Gives the memory back (a picture held only while a series runs).
  void Release() { std::vector<uint8_t>().swap(m_bytes); }

 private:
  size_t m_limit;
  std::vector<uint8_t> m_bytes;
};

// The largest picture of a CIF3 raw still series: three times the largest raw shot (1688 x 1248)
// each way, 4 bytes a pixel (the nine- and thirty-six-shot series sample it at thirds of a shot's
// pixel).
constexpr size_t kSeriesPictureLimit = size_t{3 * 1688} * size_t{3 * 1248} * 4;

// The drawn picture that the raw shots of one CIF3 still series sample (B, G, R and a fourth
// byte a pixel), drawn at the series' first shot and kept until its last.
struct SeriesPicture {
  FrameStore pixels{kSeriesPictureLimit};
  int32_t width = 0;  // 0: none held
  int32_t height = 0;
  void Release() {
    pixels.Release();
    width = height = 0;
  }
};

struct CaptureResources {
  CaptureResources(bool monochrome, size_t limit)
      : pattern(monochrome ? 1 : 0), frame(limit), scratch(limit), window(limit), packing(limit) {}

  CTestPattern pattern;
  CColorFormat colorFormat;
  FrameStore frame;      // the frame as the head sends it: header, pixels, footer
  FrameStore scratch;    // frames drawn here are packed into frame
  FrameStore window;     // the CIF3 generation's whole picture, cut to the live window
  FrameStore packing;    // the YCbCr packing's temporary frame
  SeriesPicture series;  // what a CIF3 raw still series samples
};

}  // namespace zq::board::simulator
