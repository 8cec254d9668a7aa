#pragma once
// What both noise-reduction commands share: the input description made from an image, the checks
// of Execute, and the strip loop (copy and depth normalisation, the colour conversions, the
// algorithm per strip, the delivered rows, progress, the shift back and the timing line).
//
// Working depth: 8-bit input stays 8-bit; 10-, 12-, 14- and 16-bit input runs at 14 bits (shifted
// left by 14 - bits, 16-bit input right by 2) and is shifted back afterwards. B, G, R input is
// converted to Y, Cb, Cr per strip and back.
//
// Threads: the command's caller's; the copies and shifts are OpenMP loops (static schedule), and
// progress is reported from the caller's thread between strips.
#include <cstdint>
#include <functional>
#include <string>

#include "NrTypes.h"
#include "ipcommon/QelImage.h"

namespace nostrid {

// The working depth for an input of effective bits: 8, 14, or 0 for a depth the commands do not
// take.
uint32_t WorkingBits(uint32_t effectiveBits);
// True for the signal types and depths the commands create an output for.
bool IsSupportedInput(uint32_t signalType, uint32_t effectiveBits);

// The input as SetParam recorded it. The image itself is borrowed: the caller keeps it alive
// until Execute has returned.
struct NrInput {
  NrImage desc{};
  uint32_t signalType = 0;
  uint32_t effectiveBits = 0;
  uint32_t containerBits = 0;
  const void* samples = nullptr;
};
// The input description and facts of image.
NrInput DescribeInput(IQelImage* image);

// Where delivered rows go: 16-bit samples, or the low byte of each into 8-bit samples.
struct NrOutput {
  void* samples = nullptr;
  bool lowBytes = false;
};

class NrStripRunner {
 public:
  // name: the command's class name, which opens its messages; stripBytes: the budget of a strip
  // (the commands keep the default; tests use smaller strips).
  explicit NrStripRunner(const char* name, uint64_t stripBytes = 10000000) : name_(name), stripBytes_(stripBytes) {}

  // The checks of Execute, in order, each with its message and E_INVALIDARG: the parameter set,
  // the input, its image type, width and height; then the formats and sizes the strips and the
  // algorithm cannot take. Nothing is read or written.
  HRESULT Check(const NrVarnParam* param, const NrInput* input) const;
  // Runs the strips of input into output with param; progress(done, total) is called before the
  // first strip and after each. E_INVALIDARG (after the algorithm's lines go to the trace) when
  // the algorithm refuses; an allocation failure's result when a strip buffer cannot be made.
  HRESULT Run(NrVarnParam* param, const NrInput& input, const NrOutput& output,
              const std::function<void(uint32_t, uint32_t)>& progress);
  // "<name>::Execute()  <text>" through OutputDebugLog.
  void Message(const char* text) const;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  uint64_t stripBytes_;
  qelmodule::ErrorLogList errorLog_;
};

}  // namespace nostrid
