// Fuzz target of the update package reader, in both layouts: Load, Verify and every component's
// data read in full; a package that loads accounts for every byte of the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "updaters/UpdatePackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* board : {"PCIF3", "ZQ12"}) {
    CUpdatePackage package;
    package.SetBoardName(board);
    if (package.LoadFileImage(std::vector<uint8_t>(data, data + size)) == 0) continue;
    package.Verify();
    uint64_t total = CUpdatePackage::kHeaderSize;
    for (int entry = 0; entry < CUpdatePackage::kEntryCount; ++entry) {
      const tagCAM_EST_UPDATE_DATA record = package.GetComponentEntry(entry);
      if ((record.length == 0) != (record.data == nullptr)) std::abort();
      if (entry >= package.ComponentCount() && record.length != 0) std::abort();
      volatile uint32_t sum = 0;
      for (uint32_t i = 0; i < record.length; ++i) sum = sum + record.data[i];
      total += record.length;
      if (package.GetComponentVersion(entry).size() >= CUpdatePackage::kVersionFieldSize) std::abort();
    }
    if (total != size) std::abort();
  }
  return 0;
}
