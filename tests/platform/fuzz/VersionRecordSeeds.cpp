// Writes the seeds of the version-record fuzz target into the folder given as argument: records
// made by the platform's record formatter and by the record macro every library compiles in, bare
// and inside binary bytes as they sit in a library file.
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "platform/VersionRecord.h"

// The record this program carries, as every library does.
ZQ_VERSION_RECORD("SeedWriter", "Seed writer of the version-record fuzz target", "1, 0, 0, 1", "7");

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  zq::platform::VersionResource record;
  record.blocks["040904B0"] = {{"FileVersion", "2, 1, 0, 3"}, {"PrivateBuild", "12"}, {"InternalName", "Veltrane"}};
  record.blocks["000004B0"] = record.blocks["040904B0"];
  const std::string formatted = record.Format();
  const std::string compiled(zq_version_record);
  const std::string binary = std::string(
                                 "\x7f"
                                 "ELF\x02\x01\x01\0\0\0",
                                 10) +
                             std::string(64, '\0') + ZQ_VERSION_RECORD_BEGIN + std::string("\0", 1) + formatted +
                             std::string(16, '\xff');
  int n = 0;
  const bool ok = zq::fuzz::WriteSeed(folder, n++, formatted) && zq::fuzz::WriteSeed(folder, n++, compiled) &&
                  zq::fuzz::WriteSeed(folder, n++, binary);
  return ok ? 0 : 1;
}
