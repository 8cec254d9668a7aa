#pragma once
// The Bayer developers: CQelRawDevelopVarnBase runs the thirteen steps of the Bayer pipeline on a
// raw frame of one 14-bit sample per mosaic site; CQelShiftRawDevelopVarn replaces the edge
// band-pass step with one fixed filter (pixel-shift frames); CQelWhiteBalanceRawDevelopVarn adds
// its own white balance as step 2.
//
// Each step is a virtual operation on the run's state (DevelopRun), so tests can run one alone.
// The steps take their parameters from the run's image-parameter object, write their planes at
// each sample's own index in parallel loops (static schedule) and give the same bytes at any
// thread count.
//
// Threads: one thread at a time calls a developer (its command's); Develop's loops run on the
// OpenMP workers of that thread.
#include <cstdint>

#include "DebugSwitches.h"
#include "DeveloperCommon.h"
#include "DevelopPlanes.h"
#include "RawDevelop.h"

namespace keddrin {

inline constexpr uint32_t kBayerSteps = 13;
// The samples that step 8 reads around the output area.
inline constexpr uint32_t kAreaMargin = 4;
// The margin of a region's window.
inline constexpr uint32_t kRegionMargin = 8;
inline constexpr int32_t kMaxSample = 16383;

class CQelRawDevelopVarnBase : public DeveloperCommon {
 public:
  CQelRawDevelopVarnBase();

  HRESULT Develop(IQelImage** out) override;

  // The pipeline after the start checks of Develop.
  virtual HRESULT DevelopSteps(DevelopRun& run, IQelImage** out);
  // Step 1: the whole frame, or the region's window with its margin.
  virtual HRESULT CopyInput(DevelopRun& run);
  virtual HRESULT CopyInputROI(DevelopRun& run);
  // Step 2: nothing here; the white-balance developer's own step.
  virtual HRESULT WhiteBalance(DevelopRun& run);
  // Steps 3 to 6: green-gap correction, interpolation with false-colour suppression, colour
  // matrix with six-sector correction, gamma.
  virtual HRESULT GGapCorrect(DevelopRun& run);
  virtual HRESULT InterpolateLPF(DevelopRun& run);
  virtual HRESULT ColorMatrix(DevelopRun& run);
  virtual HRESULT Gamma(DevelopRun& run);
  // Steps 7 to 9: the edge branch.
  virtual HRESULT EdgeGamma(DevelopRun& run);
  virtual HRESULT EdgeBandPass(DevelopRun& run);
  virtual HRESULT EdgeCoring(DevelopRun& run);
  // Step 12 (declared in the order of the class's operations), 10, the output packings, 13, 11.
  virtual HRESULT Chroma(DevelopRun& run);
  virtual HRESULT RGBToYCrCb(DevelopRun& run);
  virtual HRESULT YCrCbToRGB(DevelopRun& run, IQelImage* image);
  virtual HRESULT YCrCbToRGBType4(DevelopRun& run, IQelImage* image);
  virtual HRESULT CreateOutput(DevelopRun& run, IQelImage** out);
  virtual HRESULT EightAxisCorrect(DevelopRun& run);

  // State for tests.
  Rect Region() const { return region_; }
  uint16_t Phase() const { return phase_; }
  const DebugSwitches& Switches() const { return switches_; }
  // The start checks and the run's geometry (sizes, valid bits, output area, region); Develop
  // calls it first, tests call it to run steps alone.
  HRESULT PrepareRun(DevelopRun& run);

 protected:
  ~CQelRawDevelopVarnBase() override;

  uint16_t phase_ = 0;
  DebugSwitches switches_;
  PlaneCache cache_;  // the planes of the last run, for the next
};

class CQelShiftRawDevelopVarn : public CQelRawDevelopVarnBase {
 public:
  HRESULT EdgeBandPass(DevelopRun& run) override;

 protected:
  ~CQelShiftRawDevelopVarn() override = default;
};

class CQelWhiteBalanceRawDevelopVarn : public CQelRawDevelopVarnBase {
 public:
  HRESULT WhiteBalance(DevelopRun& run) override;

 protected:
  ~CQelWhiteBalanceRawDevelopVarn() override = default;
};

}  // namespace keddrin
