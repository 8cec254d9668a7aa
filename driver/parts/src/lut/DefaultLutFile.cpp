// Default-LUT file names, folders and the line reader.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <unistd.h>

#include "parts/DefaultLut.h"
#include "platform/Path.h"

namespace zq::parts {
namespace {

// File names by model, for contrast modes 0 (low), 1 (normal), 2 (high), 3 (linear).
constexpr const char* kFileNames[5][4] = {
    {"DefaultLutLow40BW.dat", "DefaultLut40BW.dat", "DefaultLutHigh40BW.dat", "DefaultLutLinear40BW.dat"},
    {"DefaultLutLow10.dat", "DefaultLut10.dat", "DefaultLutHigh10.dat", "DefaultLut10.dat"},
    {"DefaultLutLow11.dat", "DefaultLut11.dat", "DefaultLutHigh11.dat", "DefaultLutLinear11.dat"},
    {"DefaultLutLow11.dat", "DefaultLut11.dat", "DefaultLutHigh12.dat", "DefaultLutLinear11.dat"},
    {"DefaultLutLow13.dat", "DefaultLut13.dat", "DefaultLutHigh13.dat", "DefaultLutLinear13.dat"},
};

// The line buffer of the reader: at most 126 characters a line.
constexpr size_t kLineBuffer = 127;

std::mutex g_folderMutex;
// Working folder remembered per model: slot 0 for ZQ40, slot 1 for every other model.
std::optional<std::string> g_currentFolder[2];  // ZQ40, ZQ10
std::string g_driverFolderOverride;

// The first call per slot captures the working directory and later calls return it even if the
// directory has changed since; if getcwd fails, "." is remembered.
std::string CurrentFolderOnce(LutModel model) {
  std::lock_guard lock(g_folderMutex);
  auto& slot = g_currentFolder[model == LutModel::kZQ40 ? 0 : 1];
  if (!slot) {
    char buffer[4096];
    slot = getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string(".");
  }
  return *slot;
}

// A non-empty test override wins; otherwise the folder of the module holding DefaultLutFileName is
// used. The lock is released before that lookup.
std::string DriverFolder() {
  {
    std::lock_guard lock(g_folderMutex);
    if (!g_driverFolderOverride.empty()) return g_driverFolderOverride;
  }
  return zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&DefaultLutFileName));
}

// Parses up to five decimal integers; the count parsed, stopping at the first non-number. A
// number beyond the 64-bit range counts as parsed and is marked out of range.
int ParseNumbers(const char* line, long long values[5], bool* overflow) {
  int count = 0;
  const char* p = line;
  while (count < 5) {
    char* end = nullptr;
    // errno is cleared so that ERANGE can only come from this strtoll call, which on overflow
    // still consumes the digits and returns the clamped value.
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    // strtoll skips leading whitespace, so numbers may be separated by blanks; any other separator
    // ends the parse there.
    if (end == p) break;
    if (errno == ERANGE) *overflow = true;
    values[count++] = v;
    p = end;
  }
  return count;
}

}  // namespace

LutModelSize DefaultLutSize(LutModel model) {
  if (model == LutModel::kZQ13) return LutModelSize{16384, 16383};
  return model == LutModel::kZQ10 ? LutModelSize{2048, 2047} : LutModelSize{4096, 4095};
}

const char* DefaultLutFileName(LutModel model, int32_t contrast) {
  const int32_t column = contrast >= 0 && contrast <= 3 ? contrast : 1;
  return kFileNames[static_cast<int32_t>(model)][column];
}

std::string DefaultLutFilePath(LutModel model, int32_t contrast) {
  const char* name = DefaultLutFileName(model, contrast);
  // ZQ40 and ZQ10 files are looked up in the remembered working folder, the others in the driver
  // folder; an empty driver folder leaves a bare relative name.
  if (model == LutModel::kZQ40 || model == LutModel::kZQ10) return CurrentFolderOnce(model) + "/" + name;
  std::string folder = DriverFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name;
}

// Each line must hold an index equal to its line number from 0 and four values in 0..maxValue,
// stored into planes 0 to 3. Lines past entries are not read; a shorter file ends without error,
// leaving the remaining plane entries as they were. On an error return the planes keep what was
// stored so far.
tagCAM_ERROR ReadDefaultLutLines(const std::string& path, int32_t entries, int32_t maxValue, int16_t* const planes[4]) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
  if (!file) return kCAM_CANNOT_READ_DEFAULT_LUT;
  // fgets splits a line longer than 126 characters, and its remainder is then parsed as a line of
  // its own.
  char line[kLineBuffer];
  int32_t i = 0;
  while (i < entries && std::fgets(line, sizeof(line), file.get()) != nullptr) {
    long long values[5] = {0, 0, 0, 0, 0};
    bool overflow = false;
    if (ParseNumbers(line, values, &overflow) < 5) return kCAM_CANNOT_READ_DEFAULT_LUT;
    if (overflow || values[0] != i) return kCAM_INVALID_DEFAULT_LUT;
    for (int k = 1; k < 5; ++k) {
      if (values[k] < 0 || values[k] > maxValue) return kCAM_INVALID_DEFAULT_LUT;
    }
    for (int k = 0; k < 4; ++k) planes[k][i] = static_cast<int16_t>(values[k + 1]);
    ++i;
  }
  // A read error (a folder of that name, an I/O failure) is an unreadable file, not a short one.
  return std::ferror(file.get()) != 0 ? kCAM_CANNOT_READ_DEFAULT_LUT : kCAM_NO_ERROR;
}

// Reads up to 16384 lines into base; a line whose index is a multiple of 4 also goes into hardware
// at index / 4, shifted right by 2, so index 8 with value 1000 sets hardware[2] to 250.
tagCAM_ERROR ReadDefaultLutLines14(const std::string& path, int16_t* const base[4], int16_t* const hardware[4]) {
  constexpr int32_t kEntries14 = 16384;
  constexpr int32_t kHardwareEntries = 4096;
  constexpr long long kMax14 = 16383;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
  if (!file) return kCAM_CANNOT_READ_DEFAULT_LUT;
  char line[kLineBuffer];
  int32_t i = 0;
  while (i < kEntries14 && std::fgets(line, sizeof(line), file.get()) != nullptr) {
    long long values[5] = {0, 0, 0, 0, 0};
    bool overflow = false;
    if (ParseNumbers(line, values, &overflow) < 5) return kCAM_CANNOT_READ_DEFAULT_LUT;
    const long long k = values[0];
    const bool sampled = k % 4 == 0;
    // Indices are not compared with line numbers; only multiples of 4 are range-checked, to
    // 0..16380. Other indices, negative ones included since their remainder is non-zero, pass
    // unchecked and fill base only.
    if (overflow || (sampled && (k < 0 || k / 4 >= kHardwareEntries))) return kCAM_INVALID_DEFAULT_LUT;
    for (int v = 1; v < 5; ++v) {
      if (values[v] < 0 || values[v] > kMax14) return kCAM_INVALID_DEFAULT_LUT;
    }
    for (int p = 0; p < 4; ++p) {
      base[p][i] = static_cast<int16_t>(values[p + 1]);
      if (sampled) hardware[p][k / 4] = static_cast<int16_t>(values[p + 1] >> 2);
    }
    ++i;
  }
  return std::ferror(file.get()) != 0 ? kCAM_CANNOT_READ_DEFAULT_LUT : kCAM_NO_ERROR;
}

void SetDriverFolderForTest(const std::string& folder) {
  std::lock_guard lock(g_folderMutex);
  g_driverFolderOverride = folder;
}

// The next path lookup for ZQ40 or ZQ10 captures the working directory again.
void ResetRememberedLutFoldersForTest() {
  std::lock_guard lock(g_folderMutex);
  g_currentFolder[0].reset();
  g_currentFolder[1].reset();
}

}  // namespace zq::parts
