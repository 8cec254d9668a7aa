/*
 * Writes an AVI RIFF file with one video stream and an 'idx1' index. Create makes a temporary file
 * beside the target, writes provisional headers and reserves room for the index; only then does
 * the file take the target's place. WriteFrame appends one chunk per stream position, using empty
 * chunks for skipped positions. It keeps the index in memory and grows the reserved room so that
 * the index always fits on disk. Finish writes the index into that room, rewrites the headers with
 * the final counts, trims the file and closes it. The destructor finishes a file that is still
 * open.
 */
#include "AviRiffFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "../common/OutputFile.h"

namespace zq::services {
namespace {

constexpr uint32_t kKeyFrame = 0x10;  // index flag of a key frame
constexpr uint32_t kHasIndex = 0x10;  // main header flag: the file has an 'idx1' index
constexpr uint32_t kMainHeaderBytes = 56;
constexpr uint32_t kStreamHeaderBytes = 56;
constexpr uint32_t kBitmapHeaderBytes = 40;
constexpr uint32_t kPaletteBytes = 256 * 4;
constexpr uint64_t kRiffLimit = 0xFFFFFFFFull;  // every size in the file is 32-bit
constexpr uint64_t kRoomAhead = 16ull << 20;    // bytes allocated beyond the index room

// RIFF values are little-endian; writing them byte by byte keeps the layout independent of the
// host's byte order.
void Put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

AviRiffFile::~AviRiffFile() {
  if (fd_ >= 0) Finish();
}

std::vector<uint8_t> AviRiffFile::BuildHeaders() const {
  const uint32_t movi = MoviListOffset();
  // The block ends with the 'movi' list header, so the chunks follow it directly. The same builder
  // serves Create and Finish, because every count comes from the current state.
  std::vector<uint8_t> bytes(movi + 12, 0);
  uint8_t* h = bytes.data();
  const uint32_t formatBytes = kBitmapHeaderBytes + (format_.greyPalette ? kPaletteBytes : 0);
  // Without a palette, strf is 40, strl is 4 + 64 + 48 = 116 and hdrl is 4 + 64 + 124 = 192, so
  // JUNK starts at 212. The 1024-byte palette adds 1024 to each, moving JUNK to 1236.
  const uint32_t strlBytes = 4 + (8 + kStreamHeaderBytes) + (8 + formatBytes);
  const uint32_t hdrlBytes = 4 + (8 + kMainHeaderBytes) + (8 + strlBytes);
  const uint32_t positions = Positions();
  // A rate of 0 is taken as 1, so the frame duration never divides by zero; a rate of 60 gives
  // 16666 microseconds.
  const uint32_t rate = std::max<uint32_t>(format_.frameRate, 1);
  // The suggested buffer covers the largest chunk written so far, even one larger than the
  // declared image size.
  const uint32_t suggested = std::max(format_.imageBytes, largestChunk_);

  Put32(h + 0, FourCC('R', 'I', 'F', 'F'));
  Put32(h + 4, static_cast<uint32_t>(FinishedBytes() - 8));
  Put32(h + 8, FourCC('A', 'V', 'I', ' '));
  Put32(h + 12, FourCC('L', 'I', 'S', 'T'));
  Put32(h + 16, hdrlBytes);
  Put32(h + 20, FourCC('h', 'd', 'r', 'l'));

  Put32(h + 24, FourCC('a', 'v', 'i', 'h'));
  Put32(h + 28, kMainHeaderBytes);
  Put32(h + 32, 1000000u / rate);  // microseconds a frame
  Put32(h + 36, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{suggested} * rate, kRiffLimit)));
  Put32(h + 44, kHasIndex);
  Put32(h + 48, positions);  // total frames
  Put32(h + 56, 1);          // streams
  Put32(h + 60, suggested);
  Put32(h + 64, format_.width);
  Put32(h + 68, format_.height);

  Put32(h + 88, FourCC('L', 'I', 'S', 'T'));
  Put32(h + 92, strlBytes);
  Put32(h + 96, FourCC('s', 't', 'r', 'l'));
  Put32(h + 100, FourCC('s', 't', 'r', 'h'));
  Put32(h + 104, kStreamHeaderBytes);
  Put32(h + 108, FourCC('v', 'i', 'd', 's'));
  Put32(h + 112, format_.handler);
  Put32(h + 128, 1);  // scale
  Put32(h + 132, rate);
  Put32(h + 140, positions);  // length
  Put32(h + 144, suggested);
  Put32(h + 148, 0xFFFFFFFFu);  // default quality
  Put16(h + 160, static_cast<uint16_t>(format_.width));
  Put16(h + 162, static_cast<uint16_t>(format_.height));

  Put32(h + 164, FourCC('s', 't', 'r', 'f'));
  Put32(h + 168, formatBytes);
  Put32(h + 172, kBitmapHeaderBytes);
  Put32(h + 176, format_.width);
  Put32(h + 180, format_.height);  // positive: rows bottom up
  Put16(h + 184, 1);               // planes
  Put16(h + 186, format_.bitCount);
  Put32(h + 188, format_.compression);
  Put32(h + 192, format_.imageBytes);
  if (format_.greyPalette) {
    uint8_t* entry = h + 172 + kBitmapHeaderBytes;
    for (uint32_t i = 0; i < 256; ++i, entry += 4) {
      // Entry i is grey level i, with blue, green and red equal and the fourth byte zero, so each
      // 8-bit sample shows as its own luminance.
      entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
  }

  // JUNK fills the space from the end of the hdrl list to the 'movi' list at MoviListOffset().
  const uint32_t junk = 20 + hdrlBytes;
  Put32(h + junk, FourCC('J', 'U', 'N', 'K'));
  Put32(h + junk + 4, movi - junk - 8);

  Put32(h + movi, FourCC('L', 'I', 'S', 'T'));
  // The movi size counts the 'movi' tag and every chunk up to dataEnd_; the index that follows
  // lies outside it.
  Put32(h + movi + 4, static_cast<uint32_t>(dataEnd_ - (movi + 8)));
  Put32(h + movi + 8, FourCC('m', 'o', 'v', 'i'));
  return bytes;
}

int AviRiffFile::Create(const std::string& finalPath, const AviStreamFormat& format) {
  // A second Create on an open file is refused.
  if (fd_ >= 0) return EBUSY;
  std::string tempPath;
  const int fd = CreateTemporaryBeside(finalPath, &tempPath);
  if (fd < 0) return LastErrorOrIo();
  fd_ = fd;
  format_ = format;
  index_.clear();
  largestChunk_ = 0;
  // The first chunk goes right after the 'movi' tag.
  dataEnd_ = MoviListOffset() + 12;
  fileEnd_ = 0;

  int error = 0;
  try {
    const std::vector<uint8_t> headers = BuildHeaders();
    error = WriteAllAt(fd_, headers.data(), headers.size(), 0);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (error == 0) {
    fileEnd_ = dataEnd_;
    // Room for an empty index (its 8-byte header) is reserved before the file replaces the target.
    error = EnsureIndexRoom(dataEnd_, 0);
  }
  if (error == 0) error = ReplaceWithTemporary(tempPath, finalPath);
  // On any failure the descriptor is closed and the temporary file is removed.
  if (error != 0) {
    CloseDescriptor();
    ::unlink(tempPath.c_str());
    return error;
  }
  return 0;
}

int AviRiffFile::EnsureIndexRoom(uint64_t dataEnd, uint64_t entries) {
  // The index needs 8 bytes of 'idx1' header plus 16 bytes per entry: data ending at 1048576 with
  // 100 entries needs 1050184 bytes.
  const uint64_t needed = dataEnd + 8 + 16 * entries;
  if (needed <= fileEnd_) return 0;
  // Allocating the room (without writing it) keeps a full disk or a file-size limit from ever
  // stopping the index from being written. It is taken well ahead, so that few allocations are
  // made; near a limit only what is needed. (The C library emulates the allocation on file
  // systems that cannot do it.)
  // Never past a file-size limit of the process (that would raise SIGXFSZ).
  rlimit limit{};
  uint64_t ahead = needed + kRoomAhead;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    ahead = std::min<uint64_t>(ahead, limit.rlim_cur);
  }
  // If the larger allocation fails, or the limit leaves nothing beyond what is needed, only the
  // exact amount is tried and its error is returned.
  if (ahead > needed &&
      ::posix_fallocate(fd_, static_cast<off_t>(fileEnd_), static_cast<off_t>(ahead - fileEnd_)) == 0) {
    fileEnd_ = ahead;
    return 0;
  }
  const int error = ::posix_fallocate(fd_, static_cast<off_t>(fileEnd_), static_cast<off_t>(needed - fileEnd_));
  if (error != 0) return error;
  fileEnd_ = needed;
  return 0;
}

int AviRiffFile::WriteFrame(uint32_t position, const void* data, uint32_t bytes) {
  if (fd_ < 0) return EBADF;
  // A position behind the stream is refused; data may be null only for an empty chunk.
  if (position < Positions() || (data == nullptr && bytes > 0)) return EINVAL;
  const uint64_t gaps = position - Positions();
  // Each skipped position gets its own empty chunk and index entry: writing position 5 while
  // Positions() is 3 gives 2 gaps and 3 new entries.
  const uint64_t entries = index_.size() + gaps + 1;
  // Chunks start at even offsets, so odd data gets one pad byte that the chunk's size does not
  // count.
  const uint64_t padded = uint64_t{bytes} + (bytes & 1);
  const uint64_t newDataEnd = dataEnd_ + 8 * gaps + 8 + padded;
  // The data and the complete index must fit the 32-bit RIFF sizes. This is checked before
  // anything is written.
  if (newDataEnd + 8 + 16 * entries > kRiffLimit) return EFBIG;
  try {
    // Reserving now keeps the push_back calls below from failing after the file has changed.
    index_.reserve(entries);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }

  const uint32_t id = FourCC('0', '0', 'd', format_.compressed ? 'c' : 'b');
  const uint64_t oldFileEnd = fileEnd_;
  uint64_t at = dataEnd_;
  int error = 0;

  // Positions no frame fills become empty chunks.
  uint8_t headers[512 * 8];
  // Gap headers go out in batches of 512 (4096 bytes of stack): 1000 gaps are written as 512 and
  // then 488.
  for (uint64_t left = gaps; left > 0 && error == 0;) {
    const uint64_t count = std::min<uint64_t>(left, 512);
    for (uint64_t k = 0; k < count; ++k) {
      Put32(headers + 8 * k, id);
      Put32(headers + 8 * k + 4, 0);
    }
    error = WriteAllAt(fd_, headers, 8 * count, at);
    at += 8 * count;
    left -= count;
  }
  if (error == 0) {
    Put32(headers, id);
    Put32(headers + 4, bytes);
    error = WriteAllAt(fd_, headers, 8, at);
  }
  if (error == 0 && bytes > 0) error = WriteAllAt(fd_, data, bytes, at + 8);
  if (error == 0 && (bytes & 1) != 0) {
    const uint8_t pad = 0;
    error = WriteAllAt(fd_, &pad, 1, at + 8 + bytes);
  }
  if (error == 0) {
    // The writes may have gone past the reserved room, so the file end moves to the new data end
    // before more room is requested.
    fileEnd_ = std::max(fileEnd_, newDataEnd);
    error = EnsureIndexRoom(newDataEnd, entries);
  }
  if (error != 0) {
    // Undo: the bytes past the old end go, the index room kept before stays.
    if (::ftruncate(fd_, static_cast<off_t>(oldFileEnd)) == 0) fileEnd_ = oldFileEnd;
    return error;
  }

  // Index offsets are relative to the 'movi' tag, so the first chunk, 12 bytes past
  // MoviListOffset(), gets offset 4.
  const uint64_t moviTag = MoviListOffset() + 8;
  uint64_t chunk = dataEnd_;
  for (uint64_t k = 0; k < gaps; ++k, chunk += 8) {
    index_.push_back({id, 0, static_cast<uint32_t>(chunk - moviTag), 0});
  }
  // Only real frames are marked as key frames; gap entries have flags and size 0.
  index_.push_back({id, kKeyFrame, static_cast<uint32_t>(chunk - moviTag), bytes});
  largestChunk_ = std::max(largestChunk_, bytes);
  // dataEnd_ moves only after every step has succeeded, which is what allows the undo above.
  dataEnd_ = newDataEnd;
  return 0;
}

int AviRiffFile::Finish() {
  if (fd_ < 0) return EBADF;
  int error = 0;
  // The index, written into the room kept for it.
  uint8_t buffer[256 * 16];
  // The index goes at dataEnd_, inside the room EnsureIndexRoom reserved, in batches of 256
  // entries (4096 bytes).
  Put32(buffer, FourCC('i', 'd', 'x', '1'));
  Put32(buffer + 4, static_cast<uint32_t>(16 * index_.size()));
  error = WriteAllAt(fd_, buffer, 8, dataEnd_);
  uint64_t at = dataEnd_ + 8;
  for (size_t first = 0; first < index_.size() && error == 0; first += 256) {
    const size_t count = std::min<size_t>(256, index_.size() - first);
    for (size_t k = 0; k < count; ++k) {
      const IndexEntry& entry = index_[first + k];
      Put32(buffer + 16 * k, entry.id);
      Put32(buffer + 16 * k + 4, entry.flags);
      Put32(buffer + 16 * k + 8, entry.offset);
      Put32(buffer + 16 * k + 12, entry.size);
    }
    error = WriteAllAt(fd_, buffer, 16 * count, at);
    at += 16 * count;
  }
  if (error == 0) {
    try {
      // Rewriting the headers after the index fills in the position count, the largest chunk and
      // the RIFF and movi sizes.
      const std::vector<uint8_t> headers = BuildHeaders();
      error = WriteAllAt(fd_, headers.data(), headers.size(), 0);
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    }
  }
  // Trimming to the finished size drops the reserved room that the index did not use.
  if (error == 0 && ::ftruncate(fd_, static_cast<off_t>(FinishedBytes())) != 0) error = LastErrorOrIo();
  // The descriptor is closed and the index is cleared even after an error; the first error found
  // is returned.
  if (::close(fd_) != 0 && error == 0) error = LastErrorOrIo();
  fd_ = -1;
  index_.clear();
  return error;
}

void AviRiffFile::CloseDescriptor() {
  // Closes the file without writing the index or headers; Create uses this when setting up the
  // file fails.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace zq::services
