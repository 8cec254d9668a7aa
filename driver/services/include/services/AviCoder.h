#pragma once
// The AVI writers. Both take RGB24 frames from the frame ring (bytes B, G, R; rows of
// (3 x width + 3) & ~3 bytes, bottom row first, as the recorder fills the ring) and write them
// with our own RIFF writer:
// - CVCAVIR: uncompressed frames, 24-bit colour or 8-bit grey with a grey palette;
// - CVCAVIC: 'iyuv' (planar YUV 4:2:0) frames, converted at write time (with 8 bits the chroma
//   planes are neutral, so the file stays grey).
// Files have the layouts below and open in FFmpeg and common players:
// - 24-bit and 'iyuv': header list, a 'JUNK' chunk up to 2036, the 'movi' list header at 2036,
//   the first frame chunk at 2048, then the 'idx1' index;
// - 8-bit: a header list of 1216 bytes (the 1064-byte format with 256 grey palette entries),
//   a 'JUNK' chunk of 2840 bytes, the 'movi' list header at 4084, frames from 4096, the index.
// Stream positions come from the frame times; a position that no frame fills is an empty chunk
// in the index. The file always keeps room for its index, so a write that fails (disk full)
// still leaves a valid file with every frame written before it.
//
// Threads: see CVCoder.
#include <cstdint>
#include <memory>

#include "services/VideoCoder.h"

namespace zq::services {
class AviRiffFile;
}

class ZQ_EXPORT CVCAVIR : public CVCoder {
 public:
  CVCAVIR();
  ~CVCAVIR() override;

  BOOL Open(const char* fileName) override;
  BOOL Write(void* frame) override;
  BOOL Close() override;
  uint32_t GetFileSizeEstimate() override;
  // width, height := size; frame bytes := ((width x bits + 31) >> 5) x 4 x height; returns the
  // bytes of an RGB24 frame with rows padded to 4 bytes, ((width x 3 + 3) & ~3) x height.
  uint32_t SetFrameSize(const FrameSize* size) override;
  // 8 stays 8, anything else becomes 24.
  uint32_t SetColorDepth(uint32_t bits) override;

  uint32_t GetFrameBytes() const { return m_frameBytes; }
  uint32_t GetBits() const { return m_bits; }
  uint32_t GetFramesWritten() const { return m_framesWritten; }
  const char* GetFileName() const { return m_fileName; }

 protected:
  // What a frame of the file looks like.
  struct StreamKind {
    uint32_t handler;      // stream handler four-character code (0 = none)
    uint32_t compression;  // format compression four-character code (0 = uncompressed)
    uint16_t bitCount;     // bits a pixel in the file
    uint32_t imageBytes;   // bytes of one frame chunk
    bool compressed;       // chunks '00dc' instead of '00db'
  };
  virtual StreamKind DescribeStream() const;
  // Turns the ring frame into the bytes of one frame chunk; returns them (may be the frame
  // itself, converted in place).
  virtual const uint8_t* EncodeFrame(uint8_t* frame);
  // Extra memory the writer needs per frame, made at Open; false when that fails.
  virtual bool PrepareBuffers() { return true; }

  uint32_t m_frameBytes = 0;
  uint32_t m_bits = 24;
  uint32_t m_framesWritten = 0;
  std::unique_ptr<zq::services::AviRiffFile> m_file;
  char m_fileName[kVideoPathChars] = {};
};

class ZQ_EXPORT CVCAVIC : public CVCAVIR {
 public:
  CVCAVIC();
  ~CVCAVIC() override;

 protected:
  StreamKind DescribeStream() const override;
  const uint8_t* EncodeFrame(uint8_t* frame) override;
  bool PrepareBuffers() override;

 private:
  std::unique_ptr<uint8_t[]> m_planes;
  uint32_t m_planeBytes = 0;
};
