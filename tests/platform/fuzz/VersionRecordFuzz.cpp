// libFuzzer target of the version-record reader: any bytes as a library file, found and parsed
// by ReadVersionResource, and as record text for VersionResource::Parse, then queries. A refused
// record leaves the values as they were; a parsed one formats and parses back to the same values.
#include <string>

#include "FuzzSupport.h"
#include "platform/VersionRecord.h"

namespace zp = zq::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zq::fuzz::ScratchFolder() + "libFuzzed.so";
  zq::fuzz::WriteBytes(path, data, size);
  zp::VersionResource fromFile;
  if (zp::ReadVersionResource(path, fromFile)) {
    ZQ_FUZZ_CHECK(!fromFile.blocks.empty());
  }

  const std::string text(reinterpret_cast<const char*>(data), size);
  zp::VersionResource record;
  record.blocks["040904B0"]["FileVersion"] = "1, 0, 0, 1";
  const auto kept = record.blocks;
  if (!record.Parse(text)) {
    ZQ_FUZZ_CHECK(record.blocks == kept);
    return 0;
  }
  for (const char* query : {"\\StringFileInfo\\040904B0\\FileVersion", "/stringfileinfo/000004b0/privatebuild",
                            "\\StringFileInfo\\\\", "\\\\\\", "", "\\VarFileInfo\\Translation"}) {
    (void)record.Query(query);
  }
  for (const auto& [block, values] : record.blocks) {
    for (const auto& [key, value] : values) {
      // Every stored value is found again by its own path.
      const auto found = record.Query("\\StringFileInfo\\" + block + "\\" + key);
      ZQ_FUZZ_CHECK(found.has_value() || key.find_first_of("\\/") != std::string::npos || key.empty());
    }
  }
  // Format and Parse are inverse for values that hold no marker byte and no trailing CR.
  bool plain = true;
  for (const auto& [block, values] : record.blocks) {
    for (const auto& [key, value] : values) {
      plain = plain && key.find('\x01') == std::string::npos && value.find('\x01') == std::string::npos &&
              (value.empty() || value.back() != '\r');
    }
  }
  if (plain) {
    zp::VersionResource again;
    ZQ_FUZZ_CHECK(again.Parse(record.Format()));
    ZQ_FUZZ_CHECK(again.blocks == record.blocks);
  }
  return 0;
}
