// libFuzzer target of the simulator's pixel-defect jig files: any bytes as the jig file of a
// colour model (ZQ10) and of a monochrome one (ZQ40BW), read through the indexed transfers into
// buffers of exactly the bytes asked for, then one defect and the counts written and read back.
// A write must read back as written and leave the other defects as they were.
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PixelDefectJig.h"
#include "platform/Ini.h"
#include "platform/Path.h"

namespace sim = zq::board::simulator;

namespace {

constexpr int32_t kBoardKinds[] = {0, 1};  // ZQ10 (colour layout), ZQ40BW (monochrome layout)
constexpr int32_t kDefectsCompared = 6;

std::vector<uint16_t> ReadDefects(int32_t kind, int32_t count) {
  std::vector<uint16_t> words(static_cast<size_t>(2 * count));
  sim::ReadPixelDefects(kind, sim::kJigDefectFirstIndex, words.data(), 4 * count);
  return words;
}

uint16_t Word(const uint8_t* data, size_t size, size_t at) {
  return static_cast<uint16_t>(size == 0 ? 0x5A5A : data[at % size] | data[(at + 1) % size] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = (zq::fuzz::ScratchFolder(true), true);
  (void)entered;
  for (const int32_t kind : kBoardKinds) {
    std::filesystem::create_directories("JIGLIB");
    const std::string file = zq::platform::ToNativePath(sim::JigFileOfKind(kind));
    zq::fuzz::WriteBytes(file, data, size);
    zq::platform::ClearIniCache();

    // Reads of every length, each into a buffer of exactly that many bytes.
    for (const int32_t bytes : {1, 2, 3, 9, 16, 17}) {
      std::vector<uint16_t> words(static_cast<size_t>(bytes) / 2 + (bytes % 2));
      sim::ReadPixelDefects(kind, sim::kJigCountIndex, words.data(), bytes);
      std::vector<uint16_t> defects(static_cast<size_t>(bytes) / 2 + (bytes % 2));
      sim::ReadPixelDefects(kind, sim::kJigDefectFirstIndex, defects.data(), bytes);
    }

    // Writes into one layout per input, which keeps a run quick (each key is a whole-file write).
    if (kind != static_cast<int32_t>(size % 2)) continue;

    // One defect written: it reads back whole, the others stay.
    const std::vector<uint16_t> before = ReadDefects(kind, kDefectsCompared);
    const int32_t number = 1 + static_cast<int32_t>(size / 2 % kDefectsCompared);
    uint16_t pair[2] = {Word(data, size, 0), Word(data, size, 2)};
    const uint16_t index = static_cast<uint16_t>(sim::kJigDefectFirstIndex + 2 * (number - 1));
    ZQ_FUZZ_CHECK(sim::WritePixelDefects(kind, index, pair, 2));
    std::vector<uint16_t> after = ReadDefects(kind, kDefectsCompared);
    ZQ_FUZZ_CHECK(after[2 * number - 2] == pair[0] && after[2 * number - 1] == pair[1]);
    after[2 * number - 2] = before[2 * number - 2];
    after[2 * number - 1] = before[2 * number - 1];
    ZQ_FUZZ_CHECK(after == before);

    // The counts, masked to their fields.
    uint16_t counts[8];
    for (size_t k = 0; k < 8; ++k) counts[k] = Word(data, size, 4 + 2 * k);
    ZQ_FUZZ_CHECK(sim::WritePixelDefects(kind, sim::kJigCountIndex, counts, 8));
    uint16_t read[8] = {};
    sim::ReadPixelDefects(kind, sim::kJigCountIndex, read, sizeof read);
    for (size_t k = 0; k < 8; ++k) ZQ_FUZZ_CHECK((read[k] & ~counts[k]) == 0);
  }
  return 0;
}
