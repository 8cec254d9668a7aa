// AviFile: uncompressed frames of an AVI file's first stream.
#include "AviFile.h"

#include <algorithm>
#include <cstring>

namespace zq::board::patterns {

namespace {

// Packs four characters into the little-endian value that U32 reads from a chunk header, so an id
// read from the file compares directly with these constants; 'R','I','F','F' gives 0x46464952.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kAvi = FourCC('A', 'V', 'I', ' ');
constexpr uint32_t kList = FourCC('L', 'I', 'S', 'T');
constexpr uint32_t kHdrl = FourCC('h', 'd', 'r', 'l');
constexpr uint32_t kStrl = FourCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = FourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = FourCC('s', 't', 'r', 'f');
constexpr uint32_t kMovi = FourCC('m', 'o', 'v', 'i');
constexpr uint32_t kRec = FourCC('r', 'e', 'c', ' ');
constexpr uint32_t kIdx1 = FourCC('i', 'd', 'x', '1');
constexpr uint32_t kVids = FourCC('v', 'i', 'd', 's');
// The strf chunk must hold at least this many bytes, and ParseStreamFormat reads exactly this many
// from it.
constexpr uint32_t kBitmapInfoBytes = 40;
// Bounds the width and the magnitude of the height, which caps rowBytes at (65535*32+31)/32*4 =
// 262140 bytes for 32-bit pixels.
constexpr int32_t kMaxDimension = 65535;
// Limits how deep ScanMovi descends into nested rec lists, so lists within lists cannot drive the
// recursion arbitrarily deep.
constexpr int kMaxListDepth = 4;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// The bound is tested as bytes > m_fileSize - offset so that offset + bytes can never overflow.
// clear() drops eof or fail left by an earlier short read, which would otherwise make seekg fail.
// A short read clears the stream again and reports false.
bool AviFile::ReadAt(uint64_t offset, void* data, size_t bytes) {
  if (offset > m_fileSize || bytes > m_fileSize - offset) return false;
  m_file.clear();
  m_file.seekg(static_cast<std::streamoff>(offset));
  if (!m_file) return false;
  m_file.read(static_cast<char*>(data), static_cast<std::streamsize>(bytes));
  if (m_file.gcount() != static_cast<std::streamsize>(bytes)) {
    m_file.clear();
    return false;
  }
  return true;
}

// Resets every member to its empty state, so Open can call it first and on each failure path and
// leave IsOpen false.
void AviFile::Close() {
  if (m_file.is_open()) m_file.close();
  m_file.clear();
  m_fileSize = 0;
  m_haveStream = false;
  m_streamIsVideo = false;
  m_format = Format();
  m_frames.clear();
}

bool AviFile::Open(const std::string& path) {
  Close();
  m_file.open(path, std::ios::binary);
  if (!m_file) {
    Close();
    return false;
  }
  m_file.seekg(0, std::ios::end);
  const std::streamoff size = m_file.tellg();
  // Twelve bytes is the RIFF header: id, size and form type.
  if (size < 12) {
    Close();
    return false;
  }
  m_fileSize = static_cast<uint64_t>(size);

  uint8_t riff[12];
  if (!ReadAt(0, riff, sizeof(riff)) || U32(riff) != kRiff || U32(riff + 8) != kAvi) {
    Close();
    return false;
  }
  // The RIFF size counts from byte 8, so the form ends at 8 + size, clamped to the file; a size
  // field of 1000 in a 600-byte file gives end 600.
  const uint64_t end = std::min<uint64_t>(8ull + U32(riff + 4), m_fileSize);
  uint64_t moviList = 0, moviBegin = 0, moviEnd = 0, idx1 = 0;
  uint32_t idx1Size = 0;
  bool haveMovi = false, haveIdx1 = false;
  // The loop runs only while a whole 8-byte chunk header lies inside the form.
  for (uint64_t pos = 12; pos + 8 <= end;) {
    uint8_t header[12];
    if (!ReadAt(pos, header, 8)) break;
    const uint32_t id = U32(header);
    const uint64_t data = pos + 8;
    // Clamping to what is left of the form keeps a lying size from carrying any chunk past it.
    const uint64_t chunkSize = std::min<uint64_t>(U32(header + 4), end - data);
    if (id == kList && chunkSize >= 4 && ReadAt(data, header + 8, 4)) {
      const uint32_t type = U32(header + 8);
      // ParseHeaderList sets m_haveStream once it finds a strl, so a later hdrl list is not parsed
      // again.
      if (type == kHdrl && !m_haveStream) ParseHeaderList(data + 4, data + chunkSize);
      if (type == kMovi && !haveMovi) {
        haveMovi = true;
        moviList = data;
        // The movi chunks start after the list's 4-byte type word; moviList keeps the address of
        // that word, which idx1 offsets may count from.
        moviBegin = data + 4;
        moviEnd = data + chunkSize;
      }
    } else if (id == kIdx1 && !haveIdx1) {
      haveIdx1 = true;
      idx1 = data;
      idx1Size = static_cast<uint32_t>(chunkSize);
    }
    // RIFF chunks are padded to even length: a 5-byte chunk at pos moves pos by 8 + 5 + 1 = 14.
    pos = data + chunkSize + (chunkSize & 1);
  }
  if (!m_haveStream || !m_streamIsVideo || m_format.frameBytes == 0 || !haveMovi) {
    Close();
    return false;
  }
  // The idx1 index is used when present and its first frame entry is confirmed; otherwise, or when
  // it gave no frame, the movi list is scanned from an empty list.
  if (!haveIdx1 || !IndexFromIdx1(idx1, idx1Size, moviList) || m_frames.empty()) {
    m_frames.clear();
    ScanMovi(moviBegin, moviEnd, 0);
  }
  if (m_frames.empty()) {
    Close();
    return false;
  }
  return true;
}

// Only the first strl list inside hdrl is parsed; the result is false when none is found.
bool AviFile::ParseHeaderList(uint64_t begin, uint64_t end) {
  for (uint64_t pos = begin; pos + 8 <= end;) {
    uint8_t header[12];
    if (!ReadAt(pos, header, 8)) return false;
    const uint64_t data = pos + 8;
    const uint64_t chunkSize = std::min<uint64_t>(U32(header + 4), end - data);
    // header has 12 bytes so that the list's type word lands right after the 8-byte chunk header.
    if (U32(header) == kList && chunkSize >= 4 && ReadAt(data, header + 8, 4) && U32(header + 8) == kStrl) {
      // The first stream of any type decides.
      m_haveStream = true;
      return ParseStreamFormat(data + 4, data + chunkSize);
    }
    pos = data + chunkSize + (chunkSize & 1);
  }
  return false;
}

// The first strh sets the stream type, and each strf of at least 40 bytes sets the format. A
// rejected strf returns before m_format is assigned, so frameBytes can stay 0, which Open rejects.
// The result is whether an strh was seen.
bool AviFile::ParseStreamFormat(uint64_t begin, uint64_t end) {
  bool haveType = false;
  for (uint64_t pos = begin; pos + 8 <= end;) {
    uint8_t header[8];
    if (!ReadAt(pos, header, 8)) return false;
    const uint32_t id = U32(header);
    const uint64_t data = pos + 8;
    const uint64_t chunkSize = std::min<uint64_t>(U32(header + 4), end - data);
    if (id == kStrh && chunkSize >= 4 && !haveType) {
      uint8_t type[4];
      if (!ReadAt(data, type, 4)) return false;
      haveType = true;
      m_streamIsVideo = U32(type) == kVids;
    } else if (id == kStrf && chunkSize >= kBitmapInfoBytes) {
      uint8_t info[kBitmapInfoBytes];
      if (!ReadAt(data, info, sizeof(info))) return false;
      // Field offsets follow the bitmap info header layout: size at 0, width at 4, height at 8,
      // bit count at 14, compression at 16.
      const uint32_t infoSize = U32(info);
      const int32_t width = static_cast<int32_t>(U32(info + 4));
      const int32_t height = static_cast<int32_t>(U32(info + 8));
      const uint16_t bits = U16(info + 14);
      const uint32_t compression = U32(info + 16);
      // Only compression 0 (uncompressed) passes. A negative height is accepted and stored as its
      // magnitude.
      if (infoSize < kBitmapInfoBytes || width <= 0 || width > kMaxDimension || height == 0 ||
          height < -kMaxDimension || height > kMaxDimension || compression != 0 ||
          (bits != 8 && bits != 24 && bits != 32)) {
        return false;
      }
      Format format;
      format.width = width;
      format.height = height < 0 ? -height : height;
      format.bitsPerPixel = bits;
      // Rows are padded to whole 4-byte words: width 3 at 24 bits gives (72+31)/32 = 3 words, so
      // 12 bytes.
      format.rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
      format.frameBytes = format.rowBytes * static_cast<size_t>(format.height);
      if (format.frameBytes > m_fileSize) return false;  // no frame of it fits in the file
      m_format = format;
    }
    pos = data + chunkSize + (chunkSize & 1);
  }
  return haveType;
}

// Accepts ids '0','0','d' followed by 'b' or 'c', the chunk ids whose stream number is 00.
bool AviFile::IsFrameChunk(uint32_t id) const {
  const uint8_t a = static_cast<uint8_t>(id), b = static_cast<uint8_t>(id >> 8);
  const uint8_t c = static_cast<uint8_t>(id >> 16), d = static_cast<uint8_t>(id >> 24);
  return a == '0' && b == '0' && c == 'd' && (d == 'b' || d == 'c');
}

// Each idx1 entry is 16 bytes: the chunk id at 0, its offset at 8 and its size at 12. A 100-byte
// idx1 gives 6 entries, and the 4 trailing bytes are ignored.
bool AviFile::IndexFromIdx1(uint64_t idx1, uint32_t idx1Size, uint64_t moviList) {
  const size_t entries = idx1Size / 16;
  std::vector<uint8_t> index(entries * 16);
  if (entries == 0 || !ReadAt(idx1, index.data(), index.size())) return false;
  // Offsets count from the movi list's type word, or (some writers) from the start of the file:
  // the first frame entry shows which.
  bool baseKnown = false;
  uint64_t base = 0;
  for (size_t e = 0; e < entries; ++e) {
    const uint8_t* entry = index.data() + 16 * e;
    const uint32_t id = U32(entry);
    // Entries of other streams are skipped.
    if (!IsFrameChunk(id)) continue;
    const uint64_t offset = U32(entry + 8);
    const uint32_t size = U32(entry + 12);
    if (!baseKnown) {
      uint8_t found[4];
      // The offset points at the chunk's id, so the base is confirmed when the 4 bytes found there
      // equal the entry's id; the movi-relative reading is tried first.
      if (ReadAt(moviList + offset, found, 4) && U32(found) == id) {
        base = moviList;
      } else if (ReadAt(offset, found, 4) && U32(found) == id) {
        base = 0;
      } else {
        return false;
      }
      baseKnown = true;
    }
    // Adding 8 skips the chunk's id and size to reach its data.
    const uint64_t data = base + offset + 8;
    if (data > m_fileSize || size > m_fileSize - data) continue;  // points past the file
    m_frames.push_back({data, size});
  }
  return true;
}

// A linear walk of chunks that descends into rec lists up to kMaxListDepth and collects frame
// chunks in file order.
void AviFile::ScanMovi(uint64_t begin, uint64_t end, int depth) {
  for (uint64_t pos = begin; pos + 8 <= end;) {
    uint8_t header[12];
    if (!ReadAt(pos, header, 8)) return;
    const uint32_t id = U32(header);
    const uint64_t data = pos + 8;
    const uint64_t declared = U32(header + 4);
    const uint64_t chunkSize = std::min<uint64_t>(declared, end - data);
    if (id == kList && chunkSize >= 4 && depth < kMaxListDepth && ReadAt(data, header + 8, 4) &&
        U32(header + 8) == kRec) {
      ScanMovi(data + 4, data + chunkSize, depth + 1);
    } else if (IsFrameChunk(id) && declared == chunkSize) {
      m_frames.push_back({data, static_cast<uint32_t>(chunkSize)});
    }
    pos = data + chunkSize + (chunkSize & 1);
  }
}

// A chunk shorter than frameBytes is refused; a longer one is read only up to frameBytes.
bool AviFile::ReadFrame(size_t k, std::vector<uint8_t>& pixels) {
  if (k >= m_frames.size() || m_frames[k].size < m_format.frameBytes) return false;
  pixels.resize(m_format.frameBytes);
  return ReadAt(m_frames[k].offset, pixels.data(), pixels.size());
}

}  // namespace zq::board::patterns
