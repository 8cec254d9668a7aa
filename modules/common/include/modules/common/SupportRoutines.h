#pragma once
// Small routines the image-correction modules share: the error-log list of an algorithm object,
// in-place colour conversion between B, G, R and Y, Cb, Cr over signed 16-bit samples, and the
// hue angle of a (Cb, Cr) pair.
//
// Threads: the conversions split rows among OpenMP worker threads (static schedule) and return
// when all rows are done; their results do not depend on the thread count. AddErrorLog runs on
// the algorithm's controlling thread only (the list has no lock).
#include <cstdint>
#include <string>
#include <vector>

namespace qelmodule {

// Lines of error, warning and information text collected while an algorithm runs. Owned by the
// command that runs the algorithm.
using ErrorLogList = std::vector<std::string>;

// An algorithm object's view of its command's list: a borrowed pointer, or null (lines dropped).
class ErrorLogOwner {
 public:
  void AttachErrorLog(ErrorLogList* list) { errorLog_ = list; }
  ErrorLogList* ErrorLog() const { return errorLog_; }

 private:
  ErrorLogList* errorLog_ = nullptr;
};

// Log levels and their texts.
enum ErrorLogLevel : int { kLogError = 4000, kLogWarning = 4001, kLogInfo = 4002 };
// "ERROR", "WARN ", "INFO ", or "Unknown" for any other level.
const char* ErrorLogLevelText(int level);

// Buffers of the error-log lines, characters with the terminator: longer messages and lines are
// cut (at a character boundary).
inline constexpr size_t kErrorLogLineBuffer = 2048;

// Appends "<level> <yyyy/mm/dd> <hh:mm:ss> <message>" (local time) to the object's list; nothing
// without an object or a list.
void AddErrorLog(const ErrorLogOwner* object, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// In place, pixel by pixel over width x height pixels of three samples: B, G, R in, Y, Cb, Cr out
// (rounded by adding 0.5 and truncating toward zero; the low 16 bits are stored). Nothing for a
// null pointer, a width below 1 or a height below 1.
void ConvertRGBToYCbCr(int16_t* samples, int width, int height);
// In place: Y, Cb, Cr in, B, G, R out, truncated toward zero and clamped to 0 ... 2^bits - 1
// (bits above 16 are taken as 16, the samples' width). Nothing for a null pointer or an empty
// image.
void ConvertYCbCrToRGB(int16_t* samples, int width, int height, unsigned bits);

// The angle of (cb, cr) in whole degrees 0 ... 359, from +Cr (0) towards +Cb (90); (0, 0) gives
// 180. A NaN input gives 0.
uint16_t CalcHueAngle(double cb, double cr);

}  // namespace qelmodule
