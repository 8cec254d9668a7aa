#pragma once
// ReadIntelHexFile: reads an Intel HEX file (head timing-generator programs, ".mcs") into a memory
// image. The buffer is first filled with 0xFF; data records land at base + their address, where
// type 04 sets the base to its value << 16 and type 02 to its value × 16. Records that reach
// beyond the capacity are dropped and not counted; the size is the highest end of the records
// copied. Blank lines and lines not starting with ':' are skipped. A ':' line with a bad checksum,
// a length over 128 or one that disagrees with the line, a non-hex digit or a type above 05, a
// record after the end-of-file record, or a file without one fails the whole file, so a damaged
// image is never flashed.
//
// Threads: any thread; no state.
#include <cstdint>
#include <span>

namespace zq::updaters {
constexpr unsigned kIntelHexMaxRecordLength = 128;
}

// Reads the file in text mode; 1 on success, 0 on a null name, buffer or size, an unreadable
// file or a fault of the file.
int ReadIntelHexFile(const char* fileName, uint8_t* buffer, uint32_t capacity, uint32_t* size);
// The same from the file's bytes.
int ParseIntelHex(std::span<const uint8_t> fileBytes, uint8_t* buffer, uint32_t capacity, uint32_t* size);
