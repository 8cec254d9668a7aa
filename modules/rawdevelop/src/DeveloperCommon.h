#pragma once
// What every developer shares, whatever its pipeline: the reference count, the input image with
// its parameter object, the settings (bits, mode, flag, sink, region) and the progress report to
// the sink. The Bayer and the three-plane developers derive from it and add their own checks and
// steps.
//
// Threads: one thread at a time calls a developer (its command's); the sink is called on that
// thread between steps. The reference count alone may change on any thread.
#include <atomic>
#include <cstdint>

#include "DevelopPlanes.h"
#include "RawDevelop.h"

namespace keddrin {

class DeveloperCommon : public IQelRawDevelop {
 public:
  uint32_t AddRef() override;
  uint32_t Release() override;
  // A raw image with a parameter object; the developer holds both until the next input or its end.
  HRESULT SetInput(IQelImage* image) override;
  HRESULT SetBits(uint16_t bits) override;
  HRESULT SetMode(uint16_t mode) override;
  HRESULT SetFlag(uint16_t flag) override;
  HRESULT SetEventSink(IQelDevelopSink* sink) override;
  // All zero clears the region; anything else sets it (the run checks it).
  HRESULT SetROI(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override;
  void OfferOutput(IQelImage* image) override;

  // After each step: the sink's answer, E_ABORT for a cancel.
  virtual HRESULT ReportProgress(uint16_t step, uint16_t total);

  // State for tests.
  bool RegionSet() const { return regionSet_; }

 protected:
  DeveloperCommon() = default;
  ~DeveloperCommon() override;

  // Develop's frame around pipeline() (which returns an HRESULT): profile counter 1 and its log
  // line, E_INVALIDARG for a null out, *out cleared before the pipeline, and an allocation failure
  // or any other exception turned into E_OUTOFMEMORY or E_UNEXPECTED.
  template <typename Pipeline>
  HRESULT DevelopFramed(IQelImage** out, Pipeline&& pipeline) {
    return RunFramed(
        out, [](void* context) -> HRESULT { return (*static_cast<Pipeline*>(context))(); },
        static_cast<void*>(&pipeline));
  }

  IQelImage* input_ = nullptr;
  Lumbrel::IQelZQImageParam* param_ = nullptr;
  IQelDevelopSink* sink_ = nullptr;
  uint16_t bits_ = 14;
  uint16_t mode_ = 1;
  uint16_t flag_ = 0;
  Rect region_;
  bool regionSet_ = false;
  IQelImage* offeredOutput_ = nullptr;  // OfferOutput's image, with a reference

 private:
  static HRESULT RunFramed(IQelImage** out, HRESULT (*pipeline)(void*), void* context);

  std::atomic<int32_t> references_{1};
};

}  // namespace keddrin
