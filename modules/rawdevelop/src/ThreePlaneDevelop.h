#pragma once
// The three-plane developers: CQel3CCDRawDevelop develops a raw image that holds a red, a green
// and a blue plane of W x H samples stacked (rows 0 .. H-1 red, then green, then blue), as the
// pixel-shift conversion of the image-combination module makes it, in eleven steps: window copy,
// white balance (nothing here), plane split, colour matrix with six-sector correction and gamma,
// RGB to YCrCb, tone table, edge band-pass on the green plane, eight-axis adjustment, edge
// enhancement, chroma, output. CQelWhiteBalance3CCDRawDevelop adds black offsets and gains.
//
// Each step is a virtual operation on the run's state (ThreePlaneRun), so tests can run one
// alone; the loops write each sample at its own index (static schedule) and give the same bytes
// at any thread count.
//
// Threads: one thread at a time calls a developer (its command's); Develop's loops run on the
// OpenMP workers of that thread; the sink is called on that thread between steps.
#include <cstdint>
#include <initializer_list>

#include "DeveloperCommon.h"
#include "DevelopPlanes.h"
#include "RawDevelop.h"

namespace keddrin {

inline constexpr uint32_t kThreePlaneSteps = 11;
// The samples around the output area that the window copy takes on every side.
inline constexpr uint32_t kWindowMargin = 8;

// What the steps of one three-plane run share.
struct ThreePlaneRun {
  Lumbrel::IQelZQImageParam* param = nullptr;  // borrowed from the developer
  IQelImage* input = nullptr;                  // borrowed from the developer
  uint32_t inputWidth = 0;                     // W
  uint32_t planeHeight = 0;                    // H (the image holds 3 H rows)
  int64_t cornerX = 0;                         // the window's corner in each input plane
  int64_t cornerY = 0;
  uint32_t width = 0;   // w: the output area's, or the region's
  uint32_t height = 0;  // h
  uint16_t bits = 14;
  uint16_t mode = 1;
  uint16_t flag = 0;

  Plane<uint16_t> window;  // three planes of (w + 16) x (h + 16), stacked
  Plane<short> red, green, blue;
  Plane<int32_t> luma;  // Y: 18 bits, after the edge enhancement Y >> 8
  Plane<short> cr, cb;
  Plane<int32_t> edge;
  Plane<uint16_t> luma14;  // Y14
  Plane<short> cr2, cb2;

  // The run's planes take their arrays from cache and give them back to it.
  void UseCache(PlaneCache* cache) {
    window.UseCache(cache);
    for (Plane<short>* plane : {&red, &green, &blue, &cr, &cb, &cr2, &cb2}) plane->UseCache(cache);
    luma.UseCache(cache);
    edge.UseCache(cache);
    luma14.UseCache(cache);
  }

  uint32_t WindowWidth() const { return width + 2 * kWindowMargin; }
  uint32_t WindowHeight() const { return height + 2 * kWindowMargin; }  // per plane
  uint64_t WindowPlaneSamples() const { return uint64_t{WindowWidth()} * WindowHeight(); }
  uint64_t Samples() const { return uint64_t{width} * height; }
};

class CQel3CCDRawDevelop : public DeveloperCommon {
 public:
  CQel3CCDRawDevelop();

  HRESULT Develop(IQelImage** out) override;

  // The pipeline after the start checks of Develop.
  virtual HRESULT DevelopSteps(ThreePlaneRun& run, IQelImage** out);
  // A copy of the whole input image (kept for the class's interface; the pipeline copies the
  // window only).
  virtual HRESULT CopyInput(ThreePlaneRun& run, Plane<uint16_t>* copy);
  // Step 1: the window of the three planes around the output area (or region).
  virtual HRESULT CopyInputROI(ThreePlaneRun& run);
  // Step 2: nothing here; the white-balance developer's own step.
  virtual HRESULT WhiteBalance(ThreePlaneRun& run);
  // Steps 3 to 11.
  virtual HRESULT SplitPlanes(ThreePlaneRun& run);
  virtual HRESULT ColorMatrixGamma(ThreePlaneRun& run);
  virtual HRESULT RGBToYCrCb(ThreePlaneRun& run);
  virtual HRESULT EightAxisCorrect(ThreePlaneRun& run);
  virtual HRESULT ToneTable(ThreePlaneRun& run);
  virtual HRESULT EdgeBandPass(ThreePlaneRun& run);
  virtual HRESULT EdgeEnhance(ThreePlaneRun& run);
  virtual HRESULT Chroma(ThreePlaneRun& run);
  virtual HRESULT YCrCbToRGB(ThreePlaneRun& run, IQelImage** out);
  // The output's signal type by mode: 0 gives 1, 1 and 2 give 2, 3 and 4 give 3, 5 gives 4,
  // 6 gives 5; 0 for any other mode.
  virtual uint32_t GetOutputSignalType(uint16_t mode) const;

  // The start checks and the run's geometry; Develop calls it first, tests call it to run steps
  // alone.
  HRESULT PrepareRun(ThreePlaneRun& run);

 protected:
  ~CQel3CCDRawDevelop() override;

  // The last run's working and output sizes.
  uint32_t workWidth_ = 0;
  uint32_t workHeight_ = 0;
  uint32_t outputWidth_ = 0;
  uint32_t outputHeight_ = 0;
  PlaneCache cache_;  // the planes of the last run, for the next
};

class CQelWhiteBalance3CCDRawDevelop : public CQel3CCDRawDevelop {
 public:
  HRESULT WhiteBalance(ThreePlaneRun& run) override;

 protected:
  ~CQelWhiteBalance3CCDRawDevelop() override = default;
};

}  // namespace keddrin
