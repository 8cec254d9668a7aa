// The update package: reader, checker and writer.
#include "updaters/UpdatePackage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <span>

#include "updaters/FileIo.h"
#include "updaters/FileMatch.h"
#include "updaters/FileNameFields.h"
#include "updaters/SRecordLoader.h"

using namespace zq::updaters;

namespace {

// Indexed by entry; the constructor stamps each record with its target, and loads never change it.
constexpr tagCAM_EST_UPDATE_TARGET kTargets[CUpdatePackage::kEntryCount] = {
    kCAM_EST_UPDATE_FPGA1,     kCAM_EST_UPDATE_FPGA2, kCAM_EST_UPDATE_FIRM_APPL,
    kCAM_EST_UPDATE_FIRM_BOOT, kCAM_EST_UPDATE_EDIP1, kCAM_EST_UPDATE_EDIP2,
};

// Only the firmware application and boot entries are decoded from S-record files into a memory
// image; the other entries store the file's bytes as read.
bool IsMemoryImage(int entry) { return entry == CUpdatePackage::kFirmAppl || entry == CUpdatePackage::kFirmBoot; }

// Where a component file's version sits in its name: after a fixed prefix up to a fixed extension,
// or the name's version field.
constexpr int kVersionField = -1;

// Write cuts the version out of the found name: with prefix 9 and extension 2, "ZQ11Firmv0102.s"
// (15 characters) gives substr(9, 4), "0102"; kVersionField rules use GetNameVersion instead.
struct ComponentRule {
  const char* pattern;       // Write's pattern; nullptr: the kind has no such file
  const char* checkPattern;  // CheckComponentFiles' pattern
  int prefixLength;
  int extensionLength;
};

struct BoardKind {
  const char* nameMark;
  const char* outputName;
  int componentCount;
  ComponentRule rules[CUpdatePackage::kEntryCount];
};

// Matched in this order by substring of the board name; empty rules have null patterns and get no
// file, so ZQ12 has no boot entry, and PCIF3 writes "ZQ13Update.zq".
constexpr BoardKind kBoardKinds[] = {
    {"ZQ11",
     "ZQ11Update.zq",
     4,
     {{"ZQ11FPGA1v*.rbf", "ZQ11FPGA1v*.rbf", 10, 4},
      {"ZQ11FPGA2v*.rbf", "ZQ11FPGA2v*.rbf", 10, 4},
      {"ZQ11Firmv*.s", "ZQ11Firmv*.s", 9, 2},
      {"ZQ11Bootv*.s", "ZQ11Bootv*.s", 9, 2},
      {},
      {}}},
    {"ZQ12",
     "ZQ12Update.zq",
     4,
     {{"ZQ12FPGA1v*.rbf", "ZQ12FPGA1v*.rbf", 10, 4},
      {"ZQ12FPGA2v*.rbf", "ZQ12FPGA2v*.rbf", 10, 4},
      {"ZQ12Firmv*.mot", "ZQ12Firmv*.mot", 9, 4},
      {},
      {},
      {}}},
    {"PCIF3",
     "ZQ13Update.zq",
     6,
     {{"PDIP-PDIP3-1_*.RBF", "PDIP-PDIP3-1_????.rbf", kVersionField, 0},
      {"PDIP-PDIP3-2_????.RBF", "PDIP-PDIP3-2_????.rbf", kVersionField, 0},
      {"PCICPU-PN_????.mot", "PCICPU-PN_????.mot", kVersionField, 0},
      {},
      {"EDIP-PWD-1_????.rbf", "EDIP-PWD-1_????.rbf", kVersionField, 0},
      {"EDIP-PWD-2_????.rbf", "EDIP-PWD-2_????.rbf", kVersionField, 0}}},
};

const BoardKind* KindOf(const std::string& boardName) {
  for (const BoardKind& kind : kBoardKinds) {
    if (boardName.find(kind.nameMark) != std::string::npos) return &kind;
  }
  return nullptr;
}

std::string VersionFromName(const std::string& name, const ComponentRule& rule) {
  if (rule.prefixLength == kVersionField) return GetNameVersion(name.c_str());
  const size_t fixed = static_cast<size_t>(rule.prefixLength + rule.extensionLength);
  if (name.size() < fixed) return {};
  return name.substr(static_cast<size_t>(rule.prefixLength), name.size() - fixed);
}

uint32_t ReadU32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

void WriteU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Up to three decimal fields separated by '_', each at most 9 characters, as a scan of
// "%9[^_]_%9[^_]_%9[^_]" reads them; a missing field is 0.
std::array<long, 3> VersionFields(const char* text) {
  // "1_2_3" gives {1, 2, 3} and "0102" gives {102, 0, 0}; an empty field, or a field of more than
  // nine characters, ends the scan, and non-digits read as 0.
  std::array<long, 3> fields{};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    std::string field;
    while (text[at] != '\0' && text[at] != '_' && field.size() < 9) field.push_back(text[at++]);
    if (field.empty()) break;
    fields[static_cast<size_t>(i)] = std::strtol(field.c_str(), nullptr, 10);
    if (text[at] != '_') break;
    ++at;
  }
  return fields;
}

}  // namespace

CUpdatePackage::CUpdatePackage() {
  for (int entry = 0; entry < kEntryCount; ++entry) {
    // Every record starts with length 0 and null data, so GetComponentEntry before a load gives
    // empty entries.
    records_[static_cast<size_t>(entry)] = {kCamUpdateMagic, kTargets[entry], 0, nullptr};
  }
}

void CUpdatePackage::SetBoardName(const char* boardName) { boardName_ = boardName != nullptr ? boardName : ""; }
void CUpdatePackage::SetFileName(const char* fileName) { fileName_ = fileName != nullptr ? fileName : ""; }
void CUpdatePackage::SetDateSource(std::function<PackageDate()> source) { dateSource_ = std::move(source); }

// Any board name without PCIF3, an unknown one included, counts 4; LoadFileImage places the
// lengths and checksum by this count, so it must match the count the package was written with.
int CUpdatePackage::ComponentCount() const { return boardName_.find("PCIF3") != std::string::npos ? 6 : 4; }

int CUpdatePackage::Exists() const {
  // Only PCIF3 boards look for a package; fileName_ is a pattern answered by its first matching
  // file.
  if (ComponentCount() != 6 || fileName_.empty()) return 0;
  return FindFirstMatchingFile(fileName_).empty() ? 0 : 1;
}

int CUpdatePackage::Load() {
  if (fileName_.empty()) return 0;
  const std::string path = FindFirstMatchingFile(fileName_);
  if (path.empty()) return 0;
  try {
    std::vector<uint8_t> fileImage;
    if (!ReadWholeFile(path, fileImage)) return 0;
    return LoadFileImage(std::move(fileImage));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Layout after descrambling: count version strings of kVersionFieldSize bytes from offset 0, then
// count 4-byte little-endian lengths, then the 8-byte checksum, then the payloads back to back
// from kHeaderSize in entry order.
int CUpdatePackage::LoadFileImage(std::vector<uint8_t> fileImage) {
  try {
    const uint64_t fileSize = fileImage.size();
    if (fileSize < kHeaderSize) return 0;
    const uint32_t seed = ReadU32(fileImage.data() + kSeedOffset);
    // XOR with the seed's stream undoes the scrambling Write applied with the same seed.
    Scramble(fileImage.data(), seed, fileImage.size());

    const size_t count = static_cast<size_t>(ComponentCount());
    std::array<std::string, kEntryCount> versions;
    std::array<uint32_t, kEntryCount> lengths{};
    for (size_t i = 0; i < count; ++i) {
      const auto* field = reinterpret_cast<const char*>(fileImage.data() + kVersionFieldSize * i);
      // A field without a zero byte would let the string copy run past it, so the file is
      // rejected.
      if (std::memchr(field, 0, kVersionFieldSize) == nullptr) return 0;
      versions[i] = field;
    }
    uint64_t end = kHeaderSize;
    for (size_t i = 0; i < count; ++i) {
      lengths[i] = ReadU32(fileImage.data() + kVersionFieldSize * count + 4 * i);
      // Comparing against the room left cannot overflow: with fileSize = kHeaderSize + 100,
      // lengths 60 and 40 end exactly at the file's end, while 60 and 50 fail on the second.
      if (lengths[i] > fileSize - end) return 0;
      end += lengths[i];
    }
    if (end != fileSize) return 0;
    double checksum = 0.0;
    std::memcpy(&checksum, fileImage.data() + (kVersionFieldSize + 4) * count, sizeof checksum);

    std::array<std::vector<uint8_t>, kEntryCount> buffers;
    size_t offset = kHeaderSize;
    for (size_t i = 0; i < count; ++i) {
      buffers[i].assign(fileImage.begin() + static_cast<ptrdiff_t>(offset),
                        fileImage.begin() + static_cast<ptrdiff_t>(offset + lengths[i]));
      offset += lengths[i];
    }

    // Nothing can fail from here: the object takes the new state whole.
    for (size_t i = 0; i < kEntryCount; ++i) {
      // All kEntryCount entries are replaced, so entries past count are cleared to an empty
      // version and buffer.
      versions_[i] = std::move(versions[i]);
      buffers_[i] = std::move(buffers[i]);
      records_[i].length = lengths[i];
      // Records point into buffers_, so each pointer stays valid until the next successful load
      // replaces the buffers; an empty entry gets null data.
      records_[i].data = lengths[i] != 0 ? buffers_[i].data() : nullptr;
    }
    checksum_ = checksum;
    image_ = std::move(fileImage);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CUpdatePackage::Verify() const {
  if (image_.empty()) return 0;
  uint64_t total = 0;
  for (size_t i = 0; i < static_cast<size_t>(ComponentCount()); ++i) total += records_[i].length;
  // A total above the payload room answers 0 instead of reading past the image.
  if (total > image_.size() - kHeaderSize) return 0;
  return SumBytes(image_.data() + kHeaderSize, static_cast<size_t>(total)) == checksum_ ? 1 : 0;
}

tagCAM_EST_UPDATE_DATA CUpdatePackage::GetComponentEntry(int entry) const {
  if (entry < 0 || entry >= kEntryCount) return {0, 0, 0, nullptr};
  return records_[static_cast<size_t>(entry)];
}

std::string CUpdatePackage::GetComponentVersion(int entry) const {
  if (entry < 0 || entry >= kEntryCount) return {};
  return versions_[static_cast<size_t>(entry)];
}

int CUpdatePackage::Write() {
  const BoardKind* kind = KindOf(boardName_);
  if (kind == nullptr) return 0;
  try {
    const auto count = static_cast<size_t>(kind->componentCount);
    std::array<std::string, kEntryCount> versions;
    std::array<std::vector<uint8_t>, kEntryCount> payloads;
    std::vector<uint8_t> work;
    for (size_t i = 0; i < count; ++i) {
      const ComponentRule& rule = kind->rules[i];
      const std::string path = rule.pattern != nullptr ? FindFirstMatchingFile(rule.pattern) : std::string();
      const std::string fileVersion = path.empty() ? std::string() : VersionFromName(path, rule);
      // A file wins only when its version is newer than the loaded one (CompareVersions answers
      // 1); with nothing loaded any file with a version wins, otherwise the loaded payload and
      // version are kept.
      if (!path.empty() && CompareVersions(fileVersion.c_str(), versions_[i].c_str()) == 1) {
        if (IsMemoryImage(static_cast<int>(i))) {
          work.resize(kMemoryImageCapacity);
          uint32_t size = 0;
          // Only the decoded size bytes are kept; a file that fails to parse fails the whole
          // write.
          if (!CSRecordLoader().Load(path.c_str(), work.data(), kMemoryImageCapacity, &size)) return 0;
          payloads[i].assign(work.begin(), work.begin() + size);
        } else if (!ReadWholeFile(path, payloads[i]) || payloads[i].size() > UINT32_MAX) {
          return 0;
        }
        versions[i] = fileVersion;
      } else if (records_[i].length != 0) {
        payloads[i] = buffers_[i];
        versions[i] = versions_[i];
      }
    }

    uint64_t total = kHeaderSize;
    for (size_t i = 0; i < count; ++i) total += payloads[i].size();
    // Filled with 0xFF; the loop below zeroes each version field and writes each length and
    // payload, and the checksum follows.
    std::vector<uint8_t> image(static_cast<size_t>(total), 0xFF);
    uint8_t* lengthsAt = image.data() + kVersionFieldSize * count;
    size_t offset = kHeaderSize;
    for (size_t i = 0; i < count; ++i) {
      uint8_t* field = image.data() + kVersionFieldSize * i;
      std::memset(field, 0, kVersionFieldSize);
      // At most 31 bytes of the version are copied into the zeroed field; an empty payload keeps
      // the field all zero.
      if (!payloads[i].empty()) std::memcpy(field, versions[i].data(), std::min<size_t>(versions[i].size(), 31));
      WriteU32(lengthsAt + 4 * i, static_cast<uint32_t>(payloads[i].size()));
      if (!payloads[i].empty()) std::memcpy(image.data() + offset, payloads[i].data(), payloads[i].size());
      offset += payloads[i].size();
    }
    const double checksum = SumBytes(image.data() + kHeaderSize, image.size() - kHeaderSize);
    std::memcpy(lengthsAt + 4 * count, &checksum, sizeof checksum);

    // Seed from the source set by SetDateSource, else the local date.
    const uint32_t seed = SeedFromDate(dateSource_ ? dateSource_() : LocalDate());
    Scramble(image.data(), seed, image.size());
    // Stored after scrambling, so the seed stays readable and LoadFileImage can take it before
    // descrambling.
    WriteU32(image.data() + kSeedOffset, seed);
    return ReplaceFile(kind->outputName, std::span<const uint8_t>(image)) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CUpdatePackage::CheckComponentFiles() const {
  const BoardKind* kind = KindOf(boardName_);
  // An unknown board answers 1; files that are not found are skipped below.
  if (kind == nullptr) return 1;
  try {
    std::vector<uint8_t> work(kMemoryImageCapacity);
    for (int i = 0; i < kind->componentCount; ++i) {
      const char* pattern = kind->rules[i].checkPattern;
      if (pattern == nullptr) continue;
      const std::string path = FindFirstMatchingFile(pattern);
      if (path.empty()) continue;
      uint32_t size = 0;
      const bool loads = CSRecordLoader().Load(path.c_str(), work.data(), kMemoryImageCapacity, &size);
      // A file must parse as S-records exactly when its entry is a memory image; a firmware file
      // that fails, or another entry's file that parses, answers 0.
      if (loads != IsMemoryImage(i)) return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// XOR is its own inverse, so a second pass with the same seed restores the bytes; each byte uses
// bits 16 to 23 of the generator state.
int CUpdatePackage::Scramble(uint8_t* buffer, uint32_t seed, size_t length) {
  if (buffer == nullptr && length != 0) return 0;
  // The platform run-time library's generator, which every package reader and writer shares.
  uint32_t state = seed;
  for (size_t i = 0; i < length; ++i) {
    state = state * 214013u + 2531011u;
    buffer[i] ^= static_cast<uint8_t>((state >> 16) & 0x7FFF);
  }
  return 1;
}

double CUpdatePackage::SumBytes(const uint8_t* data, size_t length) {
  if (data == nullptr) return 0.0;
  uint64_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum += data[i];
  return static_cast<double>(sum);
}

int CUpdatePackage::CompareVersions(const char* a, const char* b) {
  const bool aEmpty = a == nullptr || *a == '\0';
  const bool bEmpty = b == nullptr || *b == '\0';
  // Answers 1 when a is newer, 2 when b is newer, 0 when equal; an empty or null version is older
  // than any other, and two empties are equal.
  if (aEmpty || bEmpty) return aEmpty == bEmpty ? 0 : (aEmpty ? 2 : 1);
  const std::array<long, 3> fa = VersionFields(a);
  const std::array<long, 3> fb = VersionFields(b);
  for (size_t i = 0; i < 3; ++i) {
    if (fa[i] != fb[i]) return fa[i] > fb[i] ? 1 : 2;
  }
  return 0;
}

uint32_t CUpdatePackage::SeedFromDate(const PackageDate& date) {
  char digits[48];
  // Fields are written without padding: year Y, month 3 and day 7 give the digits of Y followed by
  // "37".
  std::snprintf(digits, sizeof digits, "%d%d%d", date.year, date.month, date.day);
  return static_cast<uint32_t>(std::strtoul(digits, nullptr, 10));
}

PackageDate CUpdatePackage::LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}
