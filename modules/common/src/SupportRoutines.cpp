// Error-log lines, colour conversions and the hue angle. Threads: the conversions run their rows
// on OpenMP worker threads; AddErrorLog on the algorithm's controlling thread.
#include "modules/common/SupportRoutines.h"

#include <cmath>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace qelmodule {

namespace {

struct LevelText {
  int level;
  const char* text;
};
constexpr LevelText kLevelTexts[] = {{kLogError, "ERROR"}, {kLogWarning, "WARN "}, {kLogInfo, "INFO "}};

// Length of text cut back so that it does not end inside a UTF-8 sequence.
size_t Utf8Boundary(const char* text, size_t length) {
  const auto byte = [text](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t start = length;  // start of the continuation run at the end
  while (start > 0 && length - start < 4 && (byte(start - 1) & 0xC0) == 0x80) --start;
  if (start == 0) return length;
  const unsigned char lead = byte(start - 1);
  const size_t needed = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  const size_t have = length - (start - 1);
  return have < needed ? start - 1 : length;
}

// vsnprintf into a buffer of kErrorLogLineBuffer characters, cut at a character boundary.
std::string FormatCut(const char* format, va_list arguments) {
  char buffer[kErrorLogLineBuffer];
  const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  if (written < 0) return {};
  size_t length = static_cast<size_t>(written);
  if (length >= sizeof(buffer)) length = Utf8Boundary(buffer, sizeof(buffer) - 1);
  return std::string(buffer, length);
}

std::string FormatCut(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatCut(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatCut(format, arguments);
  va_end(arguments);
  return text;
}

inline int16_t Low16(double value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(std::trunc(value))));
}

}  // namespace

const char* ErrorLogLevelText(int level) {
  for (const LevelText& entry : kLevelTexts) {
    if (entry.level == level) return entry.text;
  }
  return "Unknown";
}

void AddErrorLog(const ErrorLogOwner* object, int level, const char* format, ...) {
  if (object == nullptr || object->ErrorLog() == nullptr || format == nullptr) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) local = std::tm{};
  char date[64];
  char time[64];
  std::snprintf(date, sizeof(date), "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  std::snprintf(time, sizeof(time), "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);

  va_list arguments;
  va_start(arguments, format);
  const std::string message = FormatCut(format, arguments);
  va_end(arguments);
  object->ErrorLog()->push_back(
      FormatCut("%s %s %s %s", ErrorLogLevelText(level), date, time, message.c_str()));
}

void ConvertRGBToYCbCr(int16_t* samples, int width, int height) {
  if (samples == nullptr || width < 1 || height < 1) return;
  const ptrdiff_t rowSamples = static_cast<ptrdiff_t>(width) * 3;
#pragma omp parallel for schedule(static)
  for (int row = 0; row < height; ++row) {
    int16_t* pixel = samples + row * rowSamples;
    for (int x = 0; x < width; ++x, pixel += 3) {
      const double b = pixel[0];
      const double g = pixel[1];
      const double r = pixel[2];
      pixel[0] = Low16((0.587 * g + 0.299 * r) + 0.114 * b + 0.5);
      pixel[1] = Low16(0.5 * b - (0.1687 * r + 0.3312 * g) + 0.5);
      pixel[2] = Low16(((0.5 * r - 0.4187 * g) - 0.0813 * b) + 0.5);
    }
  }
}

void ConvertYCbCrToRGB(int16_t* samples, int width, int height, unsigned bits) {
  if (samples == nullptr || width < 1 || height < 1) return;
  // Held in an int: a 16-bit maximum of 0xFFFF must not become -1.
  const int32_t maximum = static_cast<int32_t>((1u << (bits > 16 ? 16 : bits)) - 1u);
  const ptrdiff_t rowSamples = static_cast<ptrdiff_t>(width) * 3;
  const auto clamp = [maximum](double value) {
    const int32_t v = static_cast<int32_t>(std::trunc(value));
    return static_cast<int16_t>(static_cast<uint16_t>(v > maximum ? maximum : (v < 0 ? 0 : v)));
  };
#pragma omp parallel for schedule(static)
  for (int row = 0; row < height; ++row) {
    int16_t* pixel = samples + row * rowSamples;
    for (int x = 0; x < width; ++x, pixel += 3) {
      const double y = pixel[0];
      const double cb = pixel[1];
      const double cr = pixel[2];
      const int16_t r = clamp(1.402 * cr + y);
      const int16_t g = clamp((y - 0.34414 * cb) - 0.71414 * cr);
      const int16_t b = clamp(1.772 * cb + y);
      pixel[0] = b;
      pixel[1] = g;
      pixel[2] = r;
    }
  }
}

uint16_t CalcHueAngle(double cb, double cr) {
  if (std::isnan(cb) || std::isnan(cr)) return 0;
  if (cb == 0.0) return cr > 0.0 ? 0 : 180;
  if (cr == 0.0) return cb > 0.0 ? 90 : 270;
  int16_t t = static_cast<int16_t>(std::trunc(std::atan2(cb, cr) * 180.0 / (4.0 * std::atan(1.0))));
  if (t < 0) t = static_cast<int16_t>(t + 360);
  if (t >= 360) t = static_cast<int16_t>(t % 360);
  return static_cast<uint16_t>(t);
}

}  // namespace qelmodule
