// Seeds of the update package fuzz target, made by the package writer in a scratch folder under
// the seed folder: a six-component ("PCIF3") and a four-component ("ZQ12") package.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "updaters/FileIo.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/UpdatePackage.h"

namespace {

// Writes the two package seeds. main makes a scratch folder under the seed folder and changes into
// it. WritePackage writes the component files under fixed names, lets CUpdatePackage write the
// package for "PCIF3" or "ZQ12" with a fixed date, and moves the result to "six.zq" or "four.zq"
// in the seed folder. main then leaves the scratch folder and removes it.
std::vector<uint8_t> Bytes(size_t count, unsigned seed) {
  std::vector<uint8_t> bytes(count);
  // Byte i is i * seed + 7 kept to 8 bits; with seed 5 that gives 7, 12, 17, ...
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * seed + 7);
  return bytes;
}

bool WritePackage(const char* board, const char* output, const std::string& target) {
  using namespace zq::updaters;
  const std::string firmware = MakeSRecordText(Bytes(120, 3), 0x100, "firmware");
  bool ok = ReplaceFile("PDIP-PDIP3-1_0102.RBF", std::span<const uint8_t>(Bytes(64, 5)));
  ok &= ReplaceFile("EDIP-PWD-2_0003.rbf", std::span<const uint8_t>(Bytes(16, 9)));
  ok &= ReplaceFile("PCICPU-PN_0105.mot", std::string_view(firmware));
  ok &= ReplaceFile("ZQ12FPGA1v0101.rbf", std::span<const uint8_t>(Bytes(48, 11)));
  ok &= ReplaceFile("ZQ12Firmv0200.mot", std::string_view(firmware));
  CUpdatePackage package;
  package.SetBoardName(board);
  package.SetDateSource([] { return PackageDate{2024, 3, 5}; });
  // If a component file failed, the && skips Write.
  ok = ok && package.Write() == 1;
  std::error_code error;
  // The error_code overload reports a failed rename instead of throwing.
  std::filesystem::rename(output, target, error);
  return ok && !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path seeds = std::filesystem::absolute(argv[1]);
  const std::filesystem::path scratch = seeds / "scratch";
  std::filesystem::create_directories(scratch);
  if (chdir(scratch.c_str()) != 0) return 1;
  bool ok = WritePackage("PCIF3", "ZQ13Update.zq", (seeds / "six.zq").string());
  ok &= WritePackage("ZQ12", "ZQ12Update.zq", (seeds / "four.zq").string());
  if (chdir(seeds.c_str()) != 0) return 1;
  // The working directory has already moved out of scratch, so the folder can be removed.
  std::filesystem::remove_all(scratch);
  return ok ? 0 : 1;
}
