#pragma once
// CSRecordLoader: loads a Motorola S-record file (board CPU firmware and head microcontroller
// programs, ".mot" and ".s") into a memory image. The buffer is first filled with 0xFF; data
// records (S1, S2, S3) are written at their addresses and the image is then moved down so that it
// starts with the lowest address in the file; the size runs from the lowest record start to the
// highest record end. The first line must be an S0 record; other record types are skipped and no
// terminator is needed. Any malformed line (empty, not starting with 'S', a non-hex digit, a count
// that disagrees with the line, a wrong checksum, over 511 characters) or a data record reaching
// beyond the capacity fails the whole file, so a damaged image is never flashed. Bytes of the
// buffer beyond the size are 0xFF after a successful load.
//
// Threads: any thread; the loader has no state.
#include <cstdint>
#include <span>

class CSRecordLoader {
 public:
  static constexpr size_t kMaxLineLength = 511;

  // Reads the file in text mode and parses it as below. False when fileName is null or empty or
  // the file cannot be read.
  bool Load(const char* fileName, uint8_t* buffer, uint32_t capacity, uint32_t* size) const;
  // The same from the file's bytes. False (with *size 0 when size is given) on a null buffer or
  // size or on any fault of the file.
  bool Parse(std::span<const uint8_t> fileBytes, uint8_t* buffer, uint32_t capacity, uint32_t* size) const;
};
