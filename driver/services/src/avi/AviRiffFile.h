#pragma once
// AviRiffFile: writes one AVI file with a single video stream. The headers take the first 2048
// bytes (4096 with a 256-entry palette); frame chunks follow in the 'movi' list and the 'idx1'
// index comes at the end. The file always keeps enough bytes beyond the last chunk for the index
// of every chunk written so far, so finishing never needs more disk space than the file already
// has: a write that fails (disk full, file-size limit) is undone and the file can still be
// finished with every frame before it.
//
// Threads: one thread at a time (the owning writer's).
#include <cstdint>
#include <string>
#include <vector>

namespace zq::services {

struct AviStreamFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameRate = 60;
  uint32_t handler = 0;      // stream handler four-character code (0 = none)
  uint32_t compression = 0;  // bitmap compression four-character code (0 = uncompressed)
  uint16_t bitCount = 24;
  uint32_t imageBytes = 0;   // bytes of one frame chunk
  bool greyPalette = false;  // 256 grey palette entries after the bitmap header (8 bits)
  bool compressed = false;   // chunk id '00dc' instead of '00db'
};

// Four-character codes as stored in the file (first character in the low byte).
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

class AviRiffFile {
 public:
  AviRiffFile() = default;
  ~AviRiffFile();
  AviRiffFile(const AviRiffFile&) = delete;
  AviRiffFile& operator=(const AviRiffFile&) = delete;

  // Creates the file at finalPath (written under a temporary name and renamed over finalPath
  // once its headers are on disk). 0 or an errno value; on failure nothing is left behind.
  int Create(const std::string& finalPath, const AviStreamFormat& format);
  // Writes one frame at stream position `position` (not below Positions()); the positions
  // between get empty chunks. 0 or an errno value; on failure the file is as before the call.
  int WriteFrame(uint32_t position, const void* data, uint32_t bytes);
  // Writes the index and the final headers and closes the file. 0 or an errno value.
  int Finish();

  bool IsOpen() const { return fd_ >= 0; }
  // Stream positions so far (frames and empty chunks).
  uint32_t Positions() const { return static_cast<uint32_t>(index_.size()); }
  // Size the finished file would have now.
  uint64_t FinishedBytes() const { return dataEnd_ + 8 + 16ull * index_.size(); }

 private:
  struct IndexEntry {
    uint32_t id;
    uint32_t flags;
    uint32_t offset;
    uint32_t size;
  };

  std::vector<uint8_t> BuildHeaders() const;
  uint32_t MoviListOffset() const { return format_.greyPalette ? 4084u : 2036u; }
  int EnsureIndexRoom(uint64_t dataEnd, uint64_t entries);
  void CloseDescriptor();

  int fd_ = -1;
  AviStreamFormat format_;
  uint64_t dataEnd_ = 0;  // end of the last chunk
  uint64_t fileEnd_ = 0;  // bytes on disk (chunks, then the room kept for the index)
  uint32_t largestChunk_ = 0;
  std::vector<IndexEntry> index_;
};

}  // namespace zq::services
