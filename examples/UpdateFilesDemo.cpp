// Part of the example: the firmware update files. Writes sample files into the folder
// "UpdateFiles" under the current folder and reads them back as the updaters do: two update
// packages for a CIF3 board ("ZQ13Update-1.zq", "ZQ13Update-2.zq", made by the package writer from
// an FPGA1 image and the board CPU firmware "PCICPU-PN_0105.mot"), a timing-generator program
// "TGM3-1_0102.mcs" and the EEPROM data "PNEEP_0102.TXT" of a ZQ13 head.
// Threads: the main thread; it changes the current folder for the length of the command.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoCommands.h"
#include "driver/CamError.h"
#include "updaters/ErrorLookupZQ.h"
#include "updaters/FileIo.h"
#include "updaters/FileMatch.h"
#include "updaters/FileNameFields.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/HeadData.h"
#include "updaters/IntelHexReader.h"
#include "updaters/UpdatePackage.h"

namespace {

namespace fs = std::filesystem;
using namespace zq::updaters;

const char* const kComponentNames[CUpdatePackage::kEntryCount] = {"FPGA1",      "FPGA2", "Firm(Appl)",
                                                                  "Firm(Boot)", "EDIP1", "EDIP2"};

std::vector<uint8_t> SampleBytes(size_t count, unsigned step) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i * step) ^ (i >> 8));
  return bytes;
}

// Makes the current folder the demo's own for the life of the object.
class FolderScope {
 public:
  explicit FolderScope(const fs::path& folder) : previous_(fs::current_path()) {
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~FolderScope() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }

 private:
  fs::path previous_;
};

bool WriteFile(const char* name, std::span<const uint8_t> bytes) {
  if (ReplaceFile(name, bytes)) return true;
  std::printf("update files: cannot write %s\n", name);
  return false;
}
bool WriteText(const char* name, const std::string& text) {
  return WriteFile(name, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Writes "ZQ13Update.zq" for a PCIF3 board from the component files here and renames it.
bool WritePackage(CUpdatePackage& package, const char* name) {
  if (package.Write() == 0) {
    std::printf("update files: the package writer failed for %s\n", name);
    return false;
  }
  std::error_code error;
  fs::rename("ZQ13Update.zq", name, error);
  std::printf("update files: wrote %s\n", name);
  return !error;
}

bool MakePackages() {
  // The first package: FPGA1 0102 and firmware 0105. The writer takes the S-record image.
  for (const char* stale : {"PDIP-PDIP3-1_0102.RBF", "PDIP-PDIP3-1_0103.RBF"}) fs::remove(stale);
  const std::vector<uint8_t> firmware = SampleBytes(0xC000, 13);
  if (!WriteFile("PDIP-PDIP3-1_0102.RBF", SampleBytes(0x10000, 7)) ||
      !WriteText("PCICPU-PN_0105.mot", WithCrLf(MakeSRecordText(firmware, 0x10000, "PCICPU-PN_0105", 32)))) {
    return false;
  }
  CUpdatePackage package;
  package.SetBoardName("PCIF3");
  std::printf("update files: component files %s\n", package.CheckComponentFiles() ? "pass the kind check" : "FAIL");
  if (!WritePackage(package, "ZQ13Update-1.zq")) return false;

  // The second: the first package's components, with a newer FPGA1 in place of the old file.
  package.SetFileName("ZQ13Update-1.zq");
  if (package.Load() == 0) return false;
  fs::remove("PDIP-PDIP3-1_0102.RBF");
  if (!WriteFile("PDIP-PDIP3-1_0103.RBF", SampleBytes(0x10400, 9))) return false;
  return WritePackage(package, "ZQ13Update-2.zq");
}

bool ShowPackage(const char* name) {
  CUpdatePackage package;
  package.SetBoardName("PCIF3");
  package.SetFileName(name);
  if (package.Exists() == 0 || package.Load() == 0) {
    std::printf("update files: %s does not load\n", name);
    return false;
  }
  const int verified = package.Verify();
  std::printf("update files: %s loads, checksum %s\n", name, verified ? "verified" : "WRONG");
  for (int entry = 0; entry < package.ComponentCount(); ++entry) {
    const tagCAM_EST_UPDATE_DATA record = package.GetComponentEntry(entry);
    if (record.length == 0) continue;
    std::printf("  %-10s target %d  version %-6s %8u bytes\n", kComponentNames[entry], record.target,
                package.GetComponentVersion(entry).c_str(), record.length);
  }
  return verified != 0;
}

bool ShowTimingGeneratorFile() {
  if (!WriteText("TGM3-1_0102.mcs", WithCrLf(MakeIntelHexText(SampleBytes(0x9000, 5), 0, 32)))) return false;
  const std::string path = FindFirstMatchingFile("TGM3*.mcs");
  std::vector<uint8_t> image(CUpdatePackage::kMemoryImageCapacity);
  uint32_t size = 0;
  if (path.empty() || ReadIntelHexFile(path.c_str(), image.data(), static_cast<uint32_t>(image.size()), &size) == 0) {
    std::printf("update files: the TG program does not read\n");
    return false;
  }
  const std::string kind = GetNameKind(path.c_str());
  std::printf("update files: %s: prefix %s, kind %s (%s), version %s, %u bytes\n", path.c_str(),
              GetNamePrefix(path.c_str()).c_str(), kind.c_str(), kind == "1" ? "TG kind 1" : "other TG kind",
              GetNameVersion(path.c_str()).c_str(), size);
  return size != 0;
}

bool ShowEepromData() {
  std::vector<EepromPair> pairs = {
      {0x0000, CCamaraHeadData::kFamilyWord}, {0x0001, CCamaraHeadData::kModelWordZQ13}, {0x0002, 0x0102}};
  for (uint16_t address = 0x0010; address < 0x0018; ++address) {
    pairs.push_back({address, static_cast<uint16_t>(0x1000 + address * 3)});
  }
  if (!WriteText("PNEEP_0102.TXT", WithCrLf(MakeEepromDataText(pairs)))) return false;
  const std::string path = FindFirstMatchingFile("PNEEP_*.TXT");
  const CCamaraHeadData data(path.c_str());
  std::printf("update files: %s: %d pairs\n", path.c_str(), data.Count());
  uint16_t address = 0;
  uint16_t value = 0;
  for (int i = 0; data.GetAt(i, &address, &value); ++i) std::printf("  %04X,%04X\n", address, value);
  uint16_t family = 0;
  uint16_t model = 0;
  uint16_t version = 0;
  const bool header = data.GetAt(0, &address, &family) && data.GetAt(1, &address, &model) &&
                      data.GetAt(2, &address, &version) && family == CCamaraHeadData::kFamilyWord &&
                      model == CCamaraHeadData::kModelWordZQ13;
  if (!header) {
    std::printf("update files: no ZQ13 header in the EEPROM data\n");
    return false;
  }
  std::printf("update files: EEPROM data of a ZQ13 head, data version %04x\n", version);
  return true;
}

void ShowErrorName() {
  char name[64];
  char message[128];
  CErrorLookupZQ lookup;
  if (lookup.GetErrorName(kCAM_EST_INVALID_UPDATE_DATA, name, sizeof name) &&
      lookup.GetErrorMessage(kCAM_EST_INVALID_UPDATE_DATA, message, sizeof message, CErrorLookupZQ::kLanguageEnglish)) {
    std::printf("update files: a refused image is reported as %s (\"%s\")\n", name, message);
  }
}

int RunUpdateFiles(const DemoArguments&) {
  try {
    FolderScope folder("UpdateFiles");
    bool ok = MakePackages();
    ok = ShowPackage("ZQ13Update-1.zq") && ok;
    ok = ShowPackage("ZQ13Update-2.zq") && ok;
    ok = ShowTimingGeneratorFile() && ok;
    ok = ShowEepromData() && ok;
    ShowErrorName();
    std::printf("update files: written into %s\n", fs::current_path().c_str());
    return ok ? 0 : 1;
  } catch (const fs::filesystem_error& error) {
    std::printf("update files: %s\n", error.what());
    return 1;
  }
}

}  // namespace

ZQ_DEMO_COMMAND("updatefiles", "",
                "update packages, a TG program and EEPROM data written and read back (folder UpdateFiles)", 50, 0, 0,
                &RunUpdateFiles);
