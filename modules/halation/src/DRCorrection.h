#pragma once
// CCrdcVeskDRCorrection: the dynamic-range correction engine behind both halation-rejection
// commands. The whole-image pass samples the image on an 80 x 60 grid, maps the samples through
// the tone curve and builds the tone-bin planes (the share of each cell's 33 x 33 neighbourhood in
// each of eight tone bins, noise-suppressed, optionally split into sixteen half bins). The strip
// pass then looks every pixel of a strip up in those planes, turns the result into a gain and
// applies it to luma and chroma.
//
// Two domains: 8-bit (samples 0 ... 255, tones 0 ... 8191) and 14-bit (samples 0 ... 16383, tones
// 0 ... 262143). Samples are 16-bit, three a pixel in B, G, R order, rows contiguous. The
// parameter record is only read; its width and height are those of the whole image.
//
// A strip is placed by absolute rows (the last strip ends at the bottom row), so the corrected
// samples do not depend on how the image is cut into strips.
//
// Failures add lines to the borrowed error list and make the pass return false;
// OutOfMemory() tells whether a working array could not be made.
//
// Threads: one engine is driven by one thread; its steps are OpenMP loops with static schedules
// that join before the step returns (the histogram's counters are atomic). Results do not depend
// on the thread count.
#include <cstdint>
#include <functional>
#include <vector>

#include "VeskalParam.h"
#include "ipcommon/QelArray.h"
#include "modules/common/SupportRoutines.h"

namespace pavvick {

inline constexpr int kGridColumns = 80;
inline constexpr int kGridRows = 60;
inline constexpr int kGridCells = kGridColumns * kGridRows;
inline constexpr int kToneBins = 8;
// The smallest image the grid fits (see the grid sampling) and the largest the commands take.
inline constexpr int kMinWidth = 121;
inline constexpr int kMinHeight = 91;
inline constexpr int kMaxSide = 10000;

enum class DrDomain : uint8_t { k8bit, k14bit };

class CCrdcVeskDRCorrection : public qelmodule::ErrorLogOwner {
 public:
  CCrdcVeskDRCorrection();
  ~CCrdcVeskDRCorrection();
  CCrdcVeskDRCorrection(const CCrdcVeskDRCorrection&) = delete;
  CCrdcVeskDRCorrection& operator=(const CCrdcVeskDRCorrection&) = delete;

  // The record against the domain's ranges; the first bad field adds its ERROR line.
  bool Validate(const VeskalParam& param, DrDomain domain);

  // Whole-image pass over the image's 16-bit samples (record width x height pixels).
  bool WholeImagePass(DrDomain domain, const int16_t* samples, const VeskalParam& param);
  // The 8-bit domain's pass over 8-bit samples.
  bool WholeImagePass8bitSamples(const uint8_t* samples, const VeskalParam& param);
  // The pass over an image that the caller reads pixel by pixel: maxOfPixel(i) is the largest of
  // pixel i's three samples (pixels counted along the rows). The pass reads one pixel per grid
  // cell, so a caller whose samples need converting converts only those. samples: the image's
  // memory (only checked for null).
  using PixelMax = std::function<int32_t(int64_t pixel)>;
  bool WholeImagePassWith(DrDomain domain, const void* samples, const PixelMax& maxOfPixel, const VeskalParam& param);

  // Strip pass: strip number (from 1) of count, rows rows of width pixels, corrected in place.
  // Its first row is rows x (number - 1), or height - rows for the last strip.
  bool StripPass(DrDomain domain, int16_t* strip, const VeskalParam& param, int count, int number, int rows);

  // The pixels the whole-image pass reads for an image (the first pixel of each grid cell), in
  // the order it reads them, which is rising pixel index. Empty for a size the grid does not fit.
  static std::vector<int64_t> GridPixels(DrDomain domain, int32_t width, int32_t height);

  bool OutOfMemory() const { return outOfMemory_; }

  // State left by the whole-image pass (tests and the strip pass).
  int32_t StepX() const { return stepX_; }
  int32_t StepY() const { return stepY_; }
  int32_t Edge(int i) const { return edges_[i]; }
  int32_t Slope(int i) const { return slopes_[i]; }
  // The planes in use (8 or 16 of kGridCells values), null before the pass or after release.
  const int32_t* Planes() const { return planes_; }
  int PlaneCount() const { return planeCount_; }
  // Copies of inner steps for tests, written only when set: the sampled grid (kGridCells), the
  // planes as the filter left them (8 x kGridCells) and the gains of the last strip (its pixels).
  struct Taps {
    int32_t* grid = nullptr;
    int32_t* filterPlanes = nullptr;
    int32_t* gains = nullptr;
  };
  void SetTaps(const Taps& taps) { taps_ = taps; }

  // The record's tone curve at value (its low 16 bits).
  static int32_t ToneCurve(DrDomain domain, int32_t value, const VeskalParam& param);

  // About 2^19 / d for d from 1 to 16383 (0 outside).
  static uint32_t Reciprocal(uint32_t d);

 private:
  template <bool Deep>
  bool RunWholeImagePass(const void* samples, const PixelMax& maxOfPixel, const VeskalParam& param);
  template <bool Deep>
  bool BuildPlanes(const PixelMax& maxOfPixel, const VeskalParam& param);
  template <bool Deep>
  bool RunStripPass(int16_t* strip, const VeskalParam& param, int count, int number, int rows);
  template <bool Deep>
  void AdaptEdges(const int32_t* maxThum, const VeskalParam& param);
  template <bool Deep>
  bool LpfProcFilter(const int32_t* fThum, const VeskalParam& param, int32_t* planes);

  // An array of count elements (one reference) or null; the entry is added when the object
  // itself cannot be made.
  template <class T>
  IQelArray<T>* NewArray(uint64_t count, const char* entry);
  void ReleasePlanes();

  int32_t stepX_ = 0;
  int32_t stepY_ = 0;
  int32_t edges_[kToneBins];
  int32_t slopes_[kToneBins];
  int stripNumber_ = 0;
  int stripCount_ = 0;
  int stripRows_ = 0;
  const int32_t* planes_ = nullptr;
  int planeCount_ = 0;
  IQelArray<int32_t>* lpf_ = nullptr;
  IQelArray<int32_t>* lpf2_ = nullptr;
  bool outOfMemory_ = false;
  Taps taps_;
};

}  // namespace pavvick
