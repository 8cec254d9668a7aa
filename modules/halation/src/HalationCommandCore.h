#pragma once
// What both halation-rejection commands share: the image descriptions, the parameter record, the
// checks before a run, the strip plan, the sample copies into and out of the engine's 14-bit or
// 8-bit class, and the run itself (whole-image pass, then strip by strip into an output).
//
// Threads: the command's caller only; the copies and conversions are OpenMP loops with static
// schedules that join before they return.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DRCorrection.h"
#include "VeskalParam.h"
#include "ipcommon/QelImage.h"
#include "modules/common/SupportRoutines.h"

namespace pavvick {

// One image as a command sees it.
struct HalationImageInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t depthClass = 0;   // 8 for 8 effective bits, 14 for 10, 12, 14 and 16; 0 for others
  int32_t colourCode = -1;  // 0 B, G, R; 1 Y, Cb, Cr; -1 any other signal type
  int16_t* samples = nullptr;
};

// The strips of a run: count strips of rows rows and samples samples each, strip k starting at
// sample Start(k).
struct StripPlan {
  int count = 1;
  int rows = 0;
  int64_t samples = 0;
  int64_t total = 0;
  bool lastFromBottom = false;  // the last strip starts at total - samples
  int64_t Start(int k) const { return lastFromBottom && k == count - 1 ? total - samples : k * samples; }
};

// The regular plan: one strip per 6,500,000 samples or more, a count that divides the height, or
// one strip when none below the height does.
StripPlan RegularStripPlan(int32_t channels, int32_t width, int32_t height);
// The custom plan: n + 1 strips of height / (n + 1) + 1 rows, the last one ending at the bottom.
StripPlan CustomStripPlan(int32_t channels, int32_t width, int32_t height);

// Sample index of the input in the engine's class (the rule of CopyIntoWork).
int16_t WorkSample(const void* input, bool eightBitContainer, int shift, int64_t index);
// Copies count samples of the input from sample first into destination in the engine's class:
// 8-bit B, G, R samples widened, 8-bit Y, Cb, Cr samples unchanged, deeper samples shifted by
// shift (left when positive, right when negative).
void CopyIntoWork(const void* input, bool eightBitContainer, int shift, int64_t first, int64_t count,
                  int16_t* destination);
// Copies count engine samples back into 16-bit samples at first (shifted right by shift, or left
// when negative; the 8-bit class unchanged).
void CopyOutOfWork(const int16_t* work, int shift, int64_t first, int64_t count, uint16_t* destination);
// The low byte of count engine samples into 8-bit samples at first.
void CopyOutOfWork8(const int16_t* work, int64_t first, int64_t count, uint8_t* destination);

class HalationCommandCore {
 public:
  explicit HalationCommandCore(const char* className) : className_(className) {}

  // Drops both descriptions (SetParam's first step).
  void ForgetImages();
  // The input description, signal type, effective bits, container and samples of image.
  void DescribeInput(IQelImage* image);
  // A new zero-filled record with the input's width and height.
  VeskalParam& NewRecord();

  const std::optional<HalationImageInfo>& Input() const { return input_; }
  VeskalParam* Record() const { return record_.get(); }
  uint8_t SignalType() const { return signalType_; }
  uint8_t EffectiveBits() const { return effectiveBits_; }
  const void* InputSamples() const { return inputSamples_; }
  // True for an 8-bit B, G, R input, whose samples the commands read as bytes.
  bool ReadsBytes() const;
  DrDomain Domain() const;

  // The checks before a run; each failure writes its message and gives E_INVALIDARG.
  HRESULT CheckBeforeRun() const;
  // "<class>::Execute()  <tail>" with OutputDebugLog.
  void Message(const char* tail) const;
  // The engine's lines with LogTraceV, one a line.
  static void WriteErrorLines(const qelmodule::ErrorLogList& lines);

  // What a run writes into and how it reports.
  struct RunTarget {
    StripPlan plan;
    // Whole-image pass on the engine: S_OK, E_FAIL when the pass failed (its lines are written),
    // or E_OUTOFMEMORY when its input could not be made.
    std::function<HRESULT(CCrdcVeskDRCorrection&)> wholeImagePass;
    // Called after the whole-image pass succeeded: makes the output ready (S_OK) or fails.
    std::function<HRESULT()> prepareOutput;
    // Writes a corrected strip of samples starting at sample first.
    std::function<void(const int16_t* strip, int64_t first, int64_t count)> writeStrip;
    std::function<void(uint32_t done, uint32_t total)> progress;
  };
  // The run: progress 0, whole-image pass, output, strips with progress, timing line. Stops at
  // the first failing strip (its lines written, E_INVALIDARG). E_OUTOFMEMORY when a work array
  // cannot be made.
  HRESULT Run(const RunTarget& target);

  // A work array of count 16-bit samples (one reference) or null.
  static IQelArray<short>* NewWorkArray(uint64_t count);
  // The engine's whole-image pass over the input, read where the pass samples it.
  bool WholeImagePassOverInput(CCrdcVeskDRCorrection& engine) const;
  // Input samples from first into destination, converted to B, G, R for a Y, Cb, Cr input.
  void FillWork(int64_t first, int64_t count, int rows, int16_t* destination) const;
  int Shift() const { return 14 - effectiveBits_; }

 private:
  const char* className_;
  std::optional<HalationImageInfo> input_;
  std::unique_ptr<VeskalParam> record_;
  uint8_t signalType_ = 0;
  uint8_t effectiveBits_ = 0;
  uint32_t containerBits_ = 0;
  const void* inputSamples_ = nullptr;
};

}  // namespace pavvick
