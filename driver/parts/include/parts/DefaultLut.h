#pragma once
// The default LUTs of the PCI-board image processors: which file each model reads for a contrast
// mode and from which folder, the reader of those files, and the internal curves used when a file
// is missing or invalid.
//
// File format: one line per entry, five decimal integers (index, R, G, B, Bayer) separated by white
// space; line i must carry index i and values within 0 .. the model's largest value. Lines are
// read into a 127-byte buffer; CR LF and LF line ends read alike.
//
// Threads: any thread. The remembered current folder of ZQ40 and ZQ10 is taken once per model and
// process, under a lock.
#include <cstdint>
#include <string>

#include "driver/CamError.h"
#include "platform/Export.h"

namespace zq::parts {

// kZQ13: the 14-bit curves of the CIF3 models (16384 entries).
enum class LutModel : int32_t { kZQ40, kZQ10, kZQ11, kZQ12, kZQ13 };

struct LutModelSize {
  int32_t entries;   // N
  int32_t maxValue;  // the largest default-LUT value
};
ZQ_EXPORT LutModelSize DefaultLutSize(LutModel model);

// The file name for a contrast mode (0 low, 1 normal, 2 high, 3 linear; others as 1).
ZQ_EXPORT const char* DefaultLutFileName(LutModel model, int32_t contrast);
// The full path: the remembered current folder for ZQ40 and ZQ10, the driver library's folder
// for ZQ11 and ZQ12.
ZQ_EXPORT std::string DefaultLutFilePath(LutModel model, int32_t contrast);

// One entry of the internal curves: R, G and B equal, then the Bayer curve.
struct LutEntry {
  int16_t red, green, blue, bayer;
};
ZQ_EXPORT LutEntry InternalLutEntry(LutModel model, int32_t contrast, int32_t entry);

// Reads up to entries lines of path into the four planes (R, G, B, Bayer). kCAM_NO_ERROR when
// every line read was valid (a short file fills only its lines); kCAM_CANNOT_READ_DEFAULT_LUT
// when the file cannot be opened or a line has fewer than five numbers; kCAM_INVALID_DEFAULT_LUT
// for a wrong index or a value out of range. On a failure the planes may be partly written.
ZQ_EXPORT tagCAM_ERROR ReadDefaultLutLines(const std::string& path, int32_t entries, int32_t maxValue,
                                           int16_t* const planes[4]);

// The 14-bit reader of the CIF3 models: up to 16384 lines; line i sets entry i of base[0..3]
// (R, G, B, Bayer), and a line whose index k is a multiple of 4 also sets entry k / 4 of
// hardware[0..3] to each value >> 2. The index is not a sequence number. kCAM_CANNOT_READ_DEFAULT_LUT
// when the file cannot be opened or a line has fewer than five numbers; kCAM_INVALID_DEFAULT_LUT
// for an index whose quarter lies outside the 4096 hardware entries or a value outside 0 to 16383
// (either would reach past a table or wrap). On a failure the planes may be partly written.
ZQ_EXPORT tagCAM_ERROR ReadDefaultLutLines14(const std::string& path, int16_t* const base[4],
                                             int16_t* const hardware[4]);

// Test hooks: the folder that stands for the driver library's folder ("" restores the real
// one), and forgetting the remembered current folders.
ZQ_EXPORT void SetDriverFolderForTest(const std::string& folder);
ZQ_EXPORT void ResetRememberedLutFoldersForTest();

}  // namespace zq::parts
