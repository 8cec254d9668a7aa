// The raw-processing manager's debug dumps: received raw blocks and the images it develops,
// written into the current directory when [DEBUG] OutputRawFile of "Veltrane.ini" is nonzero.
#include <cstdio>
#include <ctime>
#include <string>

#include "RawProcSupport.h"
#include "board/VeltraneIni.h"
#include "imageparam/Lumbrel.h"
#include "platform/Ini.h"
#include "services/DumpFile.h"
#include "services/RawProcMgr.h"

using rawproc::Held;

namespace {

// An address inside the driver library, for the folder of its "Veltrane.ini".
const int kDriverAnchor = 0;

constexpr const char* kDebugSection = "DEBUG";
constexpr const char* kOutputRawFileKey = "OutputRawFile";

// "CaptureSIA_(YYYYMMDD hhmmss)" + suffix; "" when the local time cannot be had.
std::string StampedName(const char* suffix) {
  std::tm now{};
  if (!DumpLocalTime(&now)) return {};
  char name[260];
  std::snprintf(name, sizeof name, "CaptureSIA_(%04d%02d%02d %02d%02d%02d)%s", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, suffix);
  return name;
}

bool WriteAll(std::FILE* file, const void* data, uint64_t bytes) {
  return bytes == 0 || (data != nullptr && std::fwrite(data, 1, bytes, file) == bytes);
}

}  // namespace

bool CRawProcMgr::IsDumpOn() const {
  const std::string path = zq::board::VeltraneIniPath(&kDriverAnchor);
  if (path.empty()) return false;
  return zq::platform::GetPrivateProfileInt(kDebugSection, kOutputRawFileKey, 0, path.c_str()) != 0;
}

void CRawProcMgr::DumpRawData(const void* data, size_t bytes, uint64_t shotNumber) {
  if (data == nullptr || bytes == 0 || !IsDumpOn()) return;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_%02llu.raw", static_cast<unsigned long long>(shotNumber));
  const std::string name = StampedName(suffix);
  if (name.empty()) return;
  std::FILE* file = CreateDumpFile(name);
  if (file == nullptr) return;
  WriteAll(file, data, bytes);
  std::fclose(file);
}

void CRawProcMgr::DumpRawImage(IQelImage* image, const char* tag) {
  if (image == nullptr || !IsDumpOn()) return;
  Held<Lumbrel::IQelZQImageParam> param;
  if (FAILED(rawproc::QueryImageParam(image, &param))) return;
  Held<IQelArray<unsigned char>> header;
  Held<IQelArray<unsigned char>> trailer;
  if (FAILED(param->GetImageHeader(header.Out())) || !header || FAILED(param->GetImageTrailer(trailer.Out())) ||
      !trailer) {
    return;
  }
  const std::string suffix = tag != nullptr ? std::string("_") + tag + ".raw" : std::string(".raw");
  const std::string name = StampedName(suffix.c_str());
  if (name.empty()) return;
  std::FILE* file = CreateDumpFile(name);
  if (file == nullptr) return;
  // The still-image raw layout: header, samples, trailer.
  if (WriteAll(file, header->GetPointer(), header->GetCount()) &&
      WriteAll(file, image->GetBuffer(), image->GetDataSize())) {
    WriteAll(file, trailer->GetPointer(), trailer->GetCount());
  }
  std::fclose(file);
}
