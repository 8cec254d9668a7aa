#pragma once
// AviFile: a reader of uncompressed video frames from an AVI (RIFF) file, for the simulator's
// video image sources. It takes the file's first stream; that stream must be video with an
// uncompressed 8, 24 or 32-bit format (BI_RGB). Frames are found through the idx1 index when it
// points at the stream's chunks (offsets from the movi list or from the file start), or else by a
// scan of the movi list (records included). Every offset and size is checked against the file:
// a broken file fails to open or yields no frame, it is never read beyond its end.
//
// Threads: one object belongs to one thread.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zq::board::patterns {

class AviFile {
 public:
  struct Format {
    int32_t width = 0;
    int32_t height = 0;  // rows, whatever the sign in the file (rows come in file order)
    int32_t bitsPerPixel = 0;
    size_t rowBytes = 0;    // padded to 4 bytes
    size_t frameBytes = 0;  // rowBytes x height
  };

  // False when the file cannot be opened or is not an AVI whose first stream this reader takes.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return m_file.is_open(); }
  const Format& FrameFormat() const { return m_format; }
  size_t FrameCount() const { return m_frames.size(); }
  // The pixels of frame k (frameBytes of them) into pixels; false for a frame past the end or one
  // whose chunk is too short or unreadable.
  bool ReadFrame(size_t k, std::vector<uint8_t>& pixels);

 private:
  struct Chunk {
    uint64_t offset;  // of the chunk's data
    uint32_t size;
  };
  bool ReadAt(uint64_t offset, void* data, size_t bytes);
  bool ParseHeaderList(uint64_t begin, uint64_t end);
  bool ParseStreamFormat(uint64_t begin, uint64_t end);
  bool IndexFromIdx1(uint64_t idx1, uint32_t idx1Size, uint64_t moviList);
  void ScanMovi(uint64_t begin, uint64_t end, int depth);
  bool IsFrameChunk(uint32_t id) const;

  std::ifstream m_file;
  uint64_t m_fileSize = 0;
  bool m_haveStream = false;
  bool m_streamIsVideo = false;
  Format m_format;
  std::vector<Chunk> m_frames;
};

}  // namespace zq::board::patterns
