#pragma once
// CUpdatePackage: the board updater's update package, a scrambled file (".zq") holding up to six
// components in a fixed order (FPGA1, FPGA2, Firm(Appl), Firm(Boot), EDIP1, EDIP2). A board name
// containing "PCIF3" selects the six-component layout, any other the four-component one (entries
// 0 to 3). File: a 256-byte header (32-byte version fields, u32 lengths, the byte sum of the
// payloads as a double, the scrambler seed at offset 240, 0xFF filler), then the payloads back to
// back; everything but the seed is XOR-scrambled with the run-time library generator's low bytes.
//
// Reading refuses what does not add up (a size other than 256 + the lengths, a version field
// without a zero byte, a length beyond the file) and a failed Load leaves the object as it was.
// Write builds a package in the current folder from the component files there, newer than what the
// object holds, and writes it through a temporary file and a rename; it does not change the object.
//
// Threads: an object belongs to one thread (the board updater's UI thread).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/CamEnums.h"

// A calendar date, as the package writer takes it for the seed.
struct PackageDate {
  int year;
  int month;  // 1..12
  int day;    // 1..31
};

class CUpdatePackage {
 public:
  enum Entry { kFpga1 = 0, kFpga2 = 1, kFirmAppl = 2, kFirmBoot = 3, kEdip1 = 4, kEdip2 = 5 };
  static constexpr int kEntryCount = 6;
  static constexpr uint32_t kHeaderSize = 256;
  static constexpr uint32_t kVersionFieldSize = 32;
  static constexpr uint32_t kSeedOffset = 240;
  static constexpr uint32_t kMemoryImageCapacity = 0x400000;  // 4 MiB for S-record images

  CUpdatePackage();
  CUpdatePackage(const CUpdatePackage&) = delete;
  CUpdatePackage& operator=(const CUpdatePackage&) = delete;

  void SetBoardName(const char* boardName);
  void SetFileName(const char* fileName);
  // 4 or 6: the components of the layout the board name selects.
  int ComponentCount() const;

  // 1 when the board name contains "PCIF3" and a file matches the package file name.
  int Exists() const;
  // Reads the first file matching the package file name, descrambles and splits it; 1 or 0.
  int Load();
  // The same from a file's bytes (taken over by the object on success).
  int LoadFileImage(std::vector<uint8_t> fileImage);
  // 1 when the byte sum of the loaded payloads equals the stored checksum exactly; 0 without a
  // loaded package.
  int Verify() const;
  // A copy of an entry's update record (the data stays owned by the package); an all-zero record
  // for an entry outside 0..5.
  tagCAM_EST_UPDATE_DATA GetComponentEntry(int entry) const;
  std::string GetComponentVersion(int entry) const;

  // Builds "ZQ11Update.zq", "ZQ12Update.zq" or "ZQ13Update.zq" (board name containing "ZQ11",
  // "ZQ12" or "PCIF3", tested in that order) in the current folder; 1 when written in full.
  int Write();
  // 1 when every component file found for the board kind has the right kind: raw files must not
  // load as S-records, firmware files must.
  int CheckComponentFiles() const;
  // Where Write takes today's date from (the local date unless replaced).
  void SetDateSource(std::function<PackageDate()> source);

  // XOR with the generator's stream from seed (also descrambles); 0 for a null buffer.
  static int Scramble(uint8_t* buffer, uint32_t seed, size_t length);
  static double SumBytes(const uint8_t* data, size_t length);
  // 1 when a is newer, 2 when b is newer, 0 when equal ("0102" > "0101", "1_2_3" fields).
  static int CompareVersions(const char* a, const char* b);
  // Year, month and day printed without leading zeros one after the other, read as a number.
  static uint32_t SeedFromDate(const PackageDate& date);
  static PackageDate LocalDate();

 private:
  std::array<std::string, kEntryCount> versions_;
  std::array<tagCAM_EST_UPDATE_DATA, kEntryCount> records_{};
  std::array<std::vector<uint8_t>, kEntryCount> buffers_;
  double checksum_ = 0.0;
  std::vector<uint8_t> image_;
  std::string boardName_;
  std::string fileName_;
  std::function<PackageDate()> dateSource_;
};
