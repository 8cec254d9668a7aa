// Error-log lines, colour conversions and the hue angle. Threads: the conversions run their rows
// on OpenMP worker threads; AddErrorLog on the algorithm's controlling thread.
#include "modules/common/SupportRoutines.h"

#include <cmath>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <vector>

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
  object->ErrorLog()->push_back(FormatCut("%s %s %s %s", ErrorLogLevelText(level), date, time, message.c_str()));
}

// Each row goes through per-thread planes: the samples are split into three planes of doubles,
// the arithmetic runs over whole planes (so the compiler vectorises it), and the results are
// interleaved back. The arithmetic is the per-pixel formula exactly, so results do not change.
namespace {

struct RowPlanes {
  explicit RowPlanes(int width)
      : in(static_cast<size_t>(width) * 3), out(static_cast<size_t>(width) * 3), width(width) {}
  double* In(int plane) { return in.data() + static_cast<size_t>(plane) * width; }
  int32_t* Out(int plane) { return out.data() + static_cast<size_t>(plane) * width; }

  void Split(const int16_t* row) {
    double* a = In(0);
    double* b = In(1);
    double* c = In(2);
    for (int x = 0; x < width; ++x) {
      a[x] = row[3 * x];
      b[x] = row[3 * x + 1];
      c[x] = row[3 * x + 2];
    }
  }
  // The results' low 16 bits back into the row, in the given plane order.
  void Join(int16_t* row, int first, int second, int third) {
    const int32_t* a = Out(first);
    const int32_t* b = Out(second);
    const int32_t* c = Out(third);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<int16_t>(static_cast<uint16_t>(a[x]));
      row[3 * x + 1] = static_cast<int16_t>(static_cast<uint16_t>(b[x]));
      row[3 * x + 2] = static_cast<int16_t>(static_cast<uint16_t>(c[x]));
    }
  }

  std::vector<double> in;
  std::vector<int32_t> out;
  int width;
};

}  // namespace

void ConvertRGBToYCbCr(int16_t* samples, int width, int height) {
  if (samples == nullptr || width < 1 || height < 1) return;
  const ptrdiff_t rowSamples = static_cast<ptrdiff_t>(width) * 3;
#pragma omp parallel
  {
    RowPlanes planes(width);
    const double* __restrict b = planes.In(0);
    const double* __restrict g = planes.In(1);
    const double* __restrict r = planes.In(2);
    int32_t* __restrict y = planes.Out(0);
    int32_t* __restrict cb = planes.Out(1);
    int32_t* __restrict cr = planes.Out(2);
#pragma omp for schedule(static)
    for (int row = 0; row < height; ++row) {
      int16_t* pixels = samples + row * rowSamples;
      planes.Split(pixels);
      // The int conversion truncates toward zero; every value is far inside 32 bits.
      for (int x = 0; x < width; ++x) {
        y[x] = static_cast<int32_t>((0.587 * g[x] + 0.299 * r[x]) + 0.114 * b[x] + 0.5);
        cb[x] = static_cast<int32_t>(0.5 * b[x] - (0.1687 * r[x] + 0.3312 * g[x]) + 0.5);
        cr[x] = static_cast<int32_t>(((0.5 * r[x] - 0.4187 * g[x]) - 0.0813 * b[x]) + 0.5);
      }
      planes.Join(pixels, 0, 1, 2);
    }
  }
}

void ConvertYCbCrToRGB(int16_t* samples, int width, int height, unsigned bits) {
  if (samples == nullptr || width < 1 || height < 1) return;
  // Held in an int: a 16-bit maximum of 0xFFFF must not become -1.
  const int32_t maximum = static_cast<int32_t>((1u << (bits > 16 ? 16 : bits)) - 1u);
  const ptrdiff_t rowSamples = static_cast<ptrdiff_t>(width) * 3;
#pragma omp parallel
  {
    RowPlanes planes(width);
    const double* __restrict y = planes.In(0);
    const double* __restrict cb = planes.In(1);
    const double* __restrict cr = planes.In(2);
    int32_t* __restrict r = planes.Out(0);
    int32_t* __restrict g = planes.Out(1);
    int32_t* __restrict b = planes.Out(2);
    const auto clamp = [maximum](int32_t v) { return v > maximum ? maximum : (v < 0 ? 0 : v); };
#pragma omp for schedule(static)
    for (int row = 0; row < height; ++row) {
      int16_t* pixels = samples + row * rowSamples;
      planes.Split(pixels);
      for (int x = 0; x < width; ++x) {
        r[x] = clamp(static_cast<int32_t>(1.402 * cr[x] + y[x]));
        g[x] = clamp(static_cast<int32_t>((y[x] - 0.34414 * cb[x]) - 0.71414 * cr[x]));
        b[x] = clamp(static_cast<int32_t>(1.772 * cb[x] + y[x]));
      }
      planes.Join(pixels, 2, 1, 0);  // B, G, R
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
