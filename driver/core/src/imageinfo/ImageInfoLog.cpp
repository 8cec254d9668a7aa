// The image-information debug logs: a hexadecimal dump of each frame's header and footer, and a
// table (CSV) of the decoded fields, switched on by [DEBUG] ImageInfoLog of Veltrane.ini beside the
// driver library. The texts are written in UTF-8.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include <unistd.h>

#include "ImageInfoSetting.h"
#include "driver/FrameFormat.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/Path.h"

namespace zq::driver::frame {
namespace {

constexpr size_t kDumpHeadBytes = 120;
constexpr size_t kDumpFootBytes = 116;
constexpr uint64_t kLargestLivePixels = 1392640;    // 1360 x 1024
constexpr uint64_t kLargestStillPixels = 13551300;  // 4302 x 3150

std::mutex gIniPathMutex;
std::string gIniPathOverride;

// The table log's previous line time in milliseconds, process-wide (0 before the first line).
std::atomic<double> gPreviousTimeMs{0.0};

// Veltrane.ini beside the driver library, which does not move while it is loaded.
const std::string& DriverIniPath() {
  static const int anchor = 0;
  static const std::string path = zq::platform::ModuleFolderOf(&anchor) + "Veltrane.ini";
  return path;
}

// "<prefix>(YYYYMMDD)<suffix>" by the local date; false when the local time cannot be formed.
bool DatedName(const char* format, std::string* name) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return false;
  char text[64];
  std::snprintf(text, sizeof(text), format, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  *name = text;
  return true;
}

void Append(const std::string& name, const std::string& text) {
  std::FILE* file = std::fopen(name.c_str(), "ab");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

template <typename... Args>
void Appendf(std::string& out, const char* format, Args... args) {
  char text[64];
  const int n = std::snprintf(text, sizeof(text), format, args...);
  if (n > 0) out.append(text, static_cast<size_t>(n) < sizeof(text) ? static_cast<size_t>(n) : sizeof(text) - 1);
}

// Two hexadecimal digits a byte, a blank after every second byte, a line break after every
// sixteenth and, when bytes follow, the label with the byte offset divided by 4.
void AppendHex(std::string& out, const uint8_t* bytes, size_t count, const char* label) {
  for (size_t i = 0; i < count; ++i) {
    Appendf(out, "%02X", bytes[i]);
    if ((i + 1) % 2 == 0) out += ' ';
    if ((i + 1) % 16 == 0) {
      out += '\n';
      if (i + 1 < count) Appendf(out, label, static_cast<unsigned>((i + 1) / 4));
    }
  }
}

// A magic as its four bytes in memory order, a NUL shown as a blank.
void AppendMagic(std::string& out, uint32_t magic) {
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((magic >> (8 * i)) & 0xFFu);
    out += c == '\0' ? ' ' : c;
  }
  out += ',';
}

}  // namespace

bool ImageInfoLogIs(std::string_view setting) {
  // Consulted at every frame: the watch costs one stat while the file is unchanged.
  static zq::platform::IniKeyWatch watch("DEBUG", "ImageInfoLog");
  std::lock_guard<std::mutex> lock(gIniPathMutex);
  return watch.ValueIs(
      gIniPathOverride.empty() ? std::string_view(DriverIniPath()) : std::string_view(gIniPathOverride), setting);
}

}  // namespace zq::driver::frame

using namespace zq::driver::frame;

const char* CImageInfo::CsvHeading() {
  return "TIME,INTERVAL,HEADID,HEADL,VER,SZW,SZH,LV,ST,BINMD,COL,BIT,DIR,DEF,MC,MEEXP1,MEEXP2,FOOTID,FOOTL,AER,AEGR,"
         "AEGB,AEB,AEX,AEY,AEW,AEH,WBR,WBGR,WBGB,WBB,WBX,WBY,WBW,WBH,FCS,FCSX,FCSY,FCSW,FCSH,FRMCNT,TRSCNT,CS\n";
}

std::string CImageInfo::FormatFrameDump(const void* frame, size_t frameBytes) {
  std::string out;
  // Without a whole header block there is nothing to dump.
  if (frame == nullptr || frameBytes < kHeaderBytes) return out;
  out.reserve(2048);
  const auto* bytes = static_cast<const uint8_t*>(frame);
  out += "HEAD:\nPRMH_00 ";
  AppendHex(out, bytes, kDumpHeadBytes, "PRMH_%02X ");
  out += '\n';

  const uint32_t pixelBytes =
      BytesPerPixel(ReadFrameField(bytes, head::kColor), ReadFrameField(bytes, head::kSampleSize));
  const bool live = ReadFrameField(bytes, head::kLive) != 0;
  const uint64_t pixels =
      static_cast<uint64_t>(ReadFrameField(bytes, head::kWidth)) * ReadFrameField(bytes, head::kHeight);
  const uint64_t footOffset = kHeaderBytes + pixels * pixelBytes;
  // A footer that would lie beyond the buffer counts as an invalid image size.
  const bool fits = footOffset <= frameBytes && frameBytes - footOffset >= kFooterBytes;
  if (pixelBytes == 0) {
    out += "ピクセルバイト数が不当です\n";
  } else if (live && (pixels > kLargestLivePixels || !fits)) {
    out += "画像サイズ(ライブ)が不当です\n";
  } else if (!live && (pixels > kLargestStillPixels || !fits)) {
    out += "画像サイズ(静止画)が不当です\n";
  } else {
    Appendf(out, "フッタのオフセット = %d\nFOOT:\nPRMF_00 ", static_cast<int>(footOffset));
    AppendHex(out, bytes + footOffset, kDumpFootBytes, "PRMF_%02X ");
    out += '\n';
  }
  return out;
}

std::string CImageInfo::FormatFrameCsvLine(const CAM_IMAGE_INFO& i, int errorBits, double timeMs, double intervalMs) {
  std::string out;
  out.reserve(512);
  Appendf(out, "%.3f,%.3f,", timeMs, intervalMs);
  AppendMagic(out, i.headId);
  Appendf(out, "%d,", i.headLength);
  Appendf(out, "%04X,", i.version);
  Appendf(out, "%d,%d,%d,%d,", i.width, i.height, i.live, i.still);
  Appendf(out, "%02X,%02X,", i.binningMode, i.colorMode);
  Appendf(out, "%1X,", i.sampleSize);
  Appendf(out, "%02X,%02X,%02X,", i.orientation, i.defect, i.mc);
  Appendf(out, "%d,%d,", i.exposureWord1, i.exposureWord2);
  AppendMagic(out, i.footId);
  Appendf(out, "%d,", i.footLength);
  for (int k = 0; k < kCamPhaseCount; ++k) Appendf(out, "%08X,", i.aeSum[k]);
  Appendf(out, "%d,%d,%d,%d,", i.aeX, i.aeY, i.aeW, i.aeH);
  for (int k = 0; k < kCamPhaseCount; ++k) Appendf(out, "%08X,", i.wbSum[k]);
  Appendf(out, "%d,%d,%d,%d,", i.wbX, i.wbY, i.wbW, i.wbH);
  Appendf(out, "%08X,", i.focusSum);
  Appendf(out, "%d,%d,%d,%d,", i.focusX, i.focusY, i.focusW, i.focusH);
  Appendf(out, "%d,", static_cast<int>(i.frameCount));
  Appendf(out, "[%d/%d],", i.transferFirst, i.transferSecond);
  Appendf(out, "%d\n", i.cs);
  if (errorBits != 0) {
    for (const ErrorText& e : kFrameErrorTexts) {
      if ((errorBits & e.bit) != 0) out += e.text;
    }
    out += '\n';
  }
  return out;
}

void CImageInfo::WriteFrameDumpLog(const void* frame, size_t frameBytes) {
  if (!ImageInfoLogIs("DMP")) return;
  std::string name;
  if (!DatedName("ImageInfoLogDMP(%04d%02d%02d).txt", &name)) return;
  const std::string text = FormatFrameDump(frame, frameBytes);
  if (!text.empty()) Append(name, text);
}

void CImageInfo::WriteFrameCsvLog(const void* frame, size_t frameBytes) {
  if (!ImageInfoLogIs("TEXT")) return;
  std::string name;
  if (!DatedName("ImageInfoLogTxt(%04d%02d%02d).csv", &name)) return;
  const double now = static_cast<double>(zq::platform::NowUs()) / 1000.0;
  std::string text;
  if (::access(name.c_str(), F_OK) != 0) {
    text = CsvHeading();
    gPreviousTimeMs.store(now);
  }
  CAM_IMAGE_INFO info{};
  int bits = 0;
  ParseFrameHeaderFooter(frame, frameBytes, &info, &bits);
  const double previous = gPreviousTimeMs.exchange(now);
  text += FormatFrameCsvLine(info, bits, now, now - previous);
  Append(name, text);
}

namespace zq::driver::testing {

void SetImageInfoIniPath(const std::string& iniPath) {
  std::lock_guard<std::mutex> lock(gIniPathMutex);
  gIniPathOverride = iniPath;
}

void ResetImageInfoLogClock() { gPreviousTimeMs.store(0.0); }

}  // namespace zq::driver::testing
