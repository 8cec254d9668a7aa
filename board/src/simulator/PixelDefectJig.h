#pragma once
// The pixel-defect jig files of the board simulator: the head's list of defective pixels, one ini
// file per model under ".\JIGLIB\" in the current directory. The driver reaches it through indexed
// parameter transfers: index 0x2000 moves the defect counts, indexes 8200 to 10200 the defects
// (two words each).
//
// Two layouts: the monochrome one (board kinds 1 and 6) and the colour one (all others). Fields
// and counts are kept as tables in PixelDefectJig.cpp.
//
// Thread-safe: each call reads or replaces the file as a whole (ini access is serialised by the
// platform); two writers may still interleave their updates of one file.
#include <cstddef>
#include <cstdint>

namespace zq::board::simulator {

constexpr uint16_t kJigCountIndex = 0x2000;
constexpr uint16_t kJigDefectFirstIndex = 8200;
constexpr uint16_t kJigDefectLastIndex = 10200;

// The jig file of a board kind in the system's form (".\JIGLIB\ZQ10PixelDefects.ini"), or nullptr
// for an unknown kind.
const char* JigFileOfKind(int32_t boardKind);
bool IsMonochromeJigLayout(int32_t boardKind);

// Decodes the words of an indexed write into the jig file: counts at index 0x2000, defects at 8200
// to 10200, nothing for other indexes. The file changes as a whole or not at all; false when it
// could not be written (the folder JIGLIB is created when missing).
bool WritePixelDefects(int32_t boardKind, uint16_t index, const uint16_t* words, size_t wordCount);

// An indexed read: counts at index 0x2000, defects at 8200 (bytes / 4 of them, from the first);
// any other index leaves words unchanged. Missing files and keys read as 0.
void ReadPixelDefects(int32_t boardKind, uint16_t index, uint16_t* words, int32_t bytes);

}  // namespace zq::board::simulator
