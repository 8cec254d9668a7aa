#pragma once
// Small writers of bitmap and AVI files for the image-source tests: every file is made at test
// time, with each byte chosen by the test, so a reader's row and byte order can be checked.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zq::board::pictest {

using Bytes = std::vector<uint8_t>;
// The byte at (stored row, byte of that row).
using StoredByte = std::function<uint8_t(int row, int byte)>;

inline void Put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutText(Bytes& out, const char* text) {
  for (; *text != '\0'; ++text) out.push_back(static_cast<uint8_t>(*text));
}
inline void Set32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline size_t RowBytes(int32_t width, uint16_t bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

// Stored rows of a picture: rows x RowBytes bytes.
inline Bytes StoredRows(int32_t width, int32_t rows, uint16_t bits, const StoredByte& byte) {
  Bytes pixels;
  const size_t rowBytes = RowBytes(width, bits);
  for (int r = 0; r < rows; ++r) {
    for (size_t b = 0; b < rowBytes; ++b) pixels.push_back(byte(r, static_cast<int>(b)));
  }
  return pixels;
}

// The 40-byte bitmap information header.
inline void PutBitmapInfo(Bytes& out, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                          uint32_t imageSize) {
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, compression);
  Put32(out, imageSize);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
}

// A bitmap file (a grey palette for 8 bits); height < 0 stores the rows top-down.
inline Bytes MakeBitmap(int32_t width, int32_t height, uint16_t bits, const StoredByte& byte) {
  const int32_t rows = height < 0 ? -height : height;
  const Bytes pixels = StoredRows(width, rows, bits, byte);
  const uint32_t palette = bits <= 8 ? (1u << bits) * 4 : 0;
  const uint32_t offset = 14 + 40 + palette;
  Bytes file;
  PutText(file, "BM");
  Put32(file, offset + static_cast<uint32_t>(pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  PutBitmapInfo(file, width, height, bits, 0, 0);
  for (uint32_t i = 0; i < palette / 4; ++i) {
    for (int c = 0; c < 3; ++c) file.push_back(static_cast<uint8_t>(i));
    file.push_back(0);
  }
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

struct AviOptions {
  bool index = true;           // write idx1
  bool absoluteIndex = false;  // idx1 offsets from the file start instead of the movi list
  uint32_t compression = 0;    // biCompression of the stream format
  const char* streamType = "vids";
  bool recordLists = false;  // frames inside LIST 'rec ' in movi
};

// An AVI file of one video stream with the given frames (each the stored rows of one picture).
inline Bytes MakeAvi(int32_t width, int32_t height, uint16_t bits, const std::vector<Bytes>& frames,
                     const AviOptions& options = {}) {
  Bytes strl;
  PutText(strl, "strh");
  Put32(strl, 56);
  PutText(strl, options.streamType);
  PutText(strl, options.compression == 0 ? "DIB " : "MJPG");
  // Flags, priority and language, initial frames, scale, rate, start, length, buffer size,
  // quality, sample size.
  for (int i = 0; i < 10; ++i)
    Put32(strl, i == 3 ? 1 : (i == 4 ? 25 : (i == 6 ? static_cast<uint32_t>(frames.size()) : 0)));
  Put16(strl, 0);
  Put16(strl, 0);
  Put16(strl, static_cast<uint16_t>(width));
  Put16(strl, static_cast<uint16_t>(height));
  const uint32_t palette = bits <= 8 ? 1024 : 0;
  PutText(strl, "strf");
  Put32(strl, 40 + palette);
  PutBitmapInfo(strl, width, height, bits, options.compression, 0);
  for (uint32_t i = 0; i < palette; ++i) strl.push_back(static_cast<uint8_t>(i / 4));

  Bytes hdrl;
  PutText(hdrl, "avih");
  Put32(hdrl, 56);
  for (int i = 0; i < 14; ++i)
    Put32(hdrl, i == 4 ? static_cast<uint32_t>(frames.size()) : (i == 8 ? width : (i == 9 ? height : 0)));
  PutText(hdrl, "LIST");
  Put32(hdrl, static_cast<uint32_t>(4 + strl.size()));
  PutText(hdrl, "strl");
  hdrl.insert(hdrl.end(), strl.begin(), strl.end());

  Bytes movi;  // after the 'movi' type word
  std::vector<uint32_t> offsets;
  for (const Bytes& frame : frames) {
    Bytes chunk;
    PutText(chunk, "00db");
    Put32(chunk, static_cast<uint32_t>(frame.size()));
    chunk.insert(chunk.end(), frame.begin(), frame.end());
    if (frame.size() % 2 != 0) chunk.push_back(0);
    if (options.recordLists) {
      PutText(movi, "LIST");
      Put32(movi, static_cast<uint32_t>(4 + chunk.size()));
      PutText(movi, "rec ");
    }
    offsets.push_back(static_cast<uint32_t>(4 + movi.size()));
    movi.insert(movi.end(), chunk.begin(), chunk.end());
  }

  Bytes file;
  PutText(file, "RIFF");
  Put32(file, 0);
  PutText(file, "AVI ");
  PutText(file, "LIST");
  Put32(file, static_cast<uint32_t>(4 + hdrl.size()));
  PutText(file, "hdrl");
  file.insert(file.end(), hdrl.begin(), hdrl.end());
  PutText(file, "LIST");
  Put32(file, static_cast<uint32_t>(4 + movi.size()));
  const uint32_t moviList = static_cast<uint32_t>(file.size());
  PutText(file, "movi");
  file.insert(file.end(), movi.begin(), movi.end());
  if (options.index) {
    PutText(file, "idx1");
    Put32(file, static_cast<uint32_t>(16 * frames.size()));
    for (size_t i = 0; i < frames.size(); ++i) {
      PutText(file, "00db");
      Put32(file, 0x10);
      Put32(file, options.absoluteIndex ? moviList + offsets[i] : offsets[i]);
      Put32(file, static_cast<uint32_t>(frames[i].size()));
    }
  }
  Set32(file, 4, static_cast<uint32_t>(file.size() - 8));
  return file;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zq::board::pictest
