#pragma once
// Writers of the firmware text formats that the readers take: S-record, Intel HEX and EEPROM data
// text. They make fixtures, fuzz seeds and the example's sample files; lines end with LF (WithCrLf
// gives the CR LF form).
//
// Threads: any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zq::updaters {

// An S0 record holding header, then data records of up to bytesPerRecord bytes (1 to 250) from
// address on: S1 when the whole image lies below 0x10000, S2 below 0x1000000, S3 otherwise, and
// the matching terminator (S9, S8, S7).
std::string MakeSRecordText(std::span<const uint8_t> data, uint32_t address, std::string_view header = "",
                            size_t bytesPerRecord = 32);

// Data records of up to bytesPerRecord bytes (1 to 128) from address on, never crossing a 64 KiB
// boundary, with an extended linear address record (04) wherever the upper 16 bits change and the
// end-of-file record last.
std::string MakeIntelHexText(std::span<const uint8_t> data, uint32_t address, size_t bytesPerRecord = 16);

struct EepromPair {
  uint16_t address;
  uint16_t value;
};
// One "%04X,%04X" line per pair.
std::string MakeEepromDataText(std::span<const EepromPair> pairs);

// text with each LF written as CR LF.
std::string WithCrLf(std::string_view text);

}  // namespace zq::updaters
