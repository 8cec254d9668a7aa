#pragma once
// What the two eight-colour commands share: taking the input image (an 8-bit container copied
// into 16-bit samples), the image checks of CheckInput, the engine run over a new result image
// and GetResult's conversion back to the caller's form.
//
// A type-2 (B, G, R) input is converted in place into Y, Cb, Cr and left that way after Execute:
// this saves a whole-image copy, and callers that need the original keep their own.
//
// Threads: a command is used from one thread at a time; the engine's loops run inside Execute.
#include <chrono>
#include <cstdint>

#include "ColorAdjustEngine.h"
#include "modules/QelModules.h"
#include "modules/common/QelObjects.h"

namespace corvale {

// Measures one step for its timing line.
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  std::chrono::steady_clock::time_point start_;
};

// The texts that differ between the two commands.
struct ColourCommandTexts {
  const char* inputInvalid;  // "...Execute()  InputImage is NULL or invalid"
  const char* widthInvalid;
  const char* heightInvalid;
  const char* channelsInvalid;
  const char* signalInvalid;
  const char* bitsInvalid;
  const char* resultOutNull;  // "...GetResult()  Output image memory is NULL"
  const char* resultTrace;    // "...GetResult(%p)\n"
};

// The outcome of an engine run.
enum class EngineRun { kDone, kImageFailed, kEngineFailed };

// Takes image as a command input: an image of signal type 2 or 4 in an 8-bit container is copied
// into a new image with 16-bit containers (each byte zero-extended), one in a 16-bit container is
// held itself; *held receives it with one reference and the earlier input is released. E_FAIL
// for another signal type (or a null image), E_INVALIDARG for another container; *held is then
// unchanged.
HRESULT TakeColourInput(IQelImage* image, IQelImage** held);

// The image checks of CheckInput, in order, each failure writing its text: E_INVALIDARG or S_OK.
HRESULT CheckColourImage(IQelImage* input, const ColourCommandTexts& texts);

// Runs the engine on input with the 24 parameters into the result image (*result replaced on
// success, dropped on failure); writes timingFormat with the time. The earlier result is written
// over when the command holds its only reference and it has the input's form, else a new image
// is made; *imageResult receives the HRESULT of a failed image creation.
EngineRun RunColourEngine(IQelImage* input, const int32_t* parameters, const char* timingFormat, IQelImage** result,
                          HRESULT* imageResult);

// GetResult of both commands.
HRESULT HandOutColourResult(IQelImage* result, IQelImage** out, const ColourCommandTexts& texts);

}  // namespace corvale
