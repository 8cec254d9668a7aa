#pragma once
// Helpers of the raw-development tests: raw images made from the project's raw-block writer (so
// their parameter objects are real image-parameter objects), random frames and fields, and a
// developer handle that releases itself.
// Threads: test thread only.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "RawDevelopVarnBase.h"
#include "SyntheticRaw.h"
#include "imageparam/Lumbrel.h"
#include "imageparam/RawBlockLayout.h"
#include "ipcommon/Plimmet.h"

namespace keddrin::test {

template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }
  void reset(T* p = nullptr) {
    if (p_ != nullptr) p_->Release();
    p_ = p;
  }
  T** out() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A raw image of the block (QelGetImage), or null.
inline IQelImage* ImageOfBlock(const std::vector<uint8_t>& block) {
  IQelImage* image = nullptr;
  EXPECT_EQ(QelGetImage(&image, block.data(), block.size()), S_OK);
  return image;
}

inline Lumbrel::IQelZQImageParam* ParamOf(IQelImage* image) {
  void* param = nullptr;
  image->QueryAttachment(Lumbrel::IID_IQelZQImageParam, &param);
  return static_cast<Lumbrel::IQelZQImageParam*>(param);
}

// The Bayer developer of the type as its class.
inline CQelRawDevelopVarnBase* NewDeveloper(uint16_t type) {
  IQelRawDevelop* developer = nullptr;
  EXPECT_EQ(CreateRawDevelop(type, &developer), S_OK);
  return static_cast<CQelRawDevelopVarnBase*>(developer);
}

// A small block: W x H, output area (x, y, w, h), the development fields, eight-axis off.
inline SyntheticRawSpec SmallSpec(uint16_t width, uint16_t height, std::array<uint16_t, 4> area) {
  SyntheticRawSpec spec;
  spec.width = width;
  spec.height = height;
  spec.outputArea = area;
  spec.developmentFields = true;
  spec.eightAxis = false;
  return spec;
}

// Replaces the samples of a colour-mode-0 block.
template <typename SampleFn>
void FillSamples(std::vector<uint8_t>& block, const SyntheticRawSpec& spec, SampleFn sample) {
  for (uint32_t y = 0; y < spec.height; ++y) {
    for (uint32_t x = 0; x < spec.width; ++x) {
      PutLittleEndian(block, Lumbrel::rawblock::kHeaderBytes + 2ull * (uint64_t{y} * spec.width + x), sample(x, y), 2);
    }
  }
}

// Random values in every development field of the header (the reader masks them to their
// widths, so every field covers its whole range), the white-balance fields included.
inline void RandomDevelopmentFields(std::vector<uint8_t>& block, std::mt19937& rng) {
  namespace l = Lumbrel::rawblock;
  const std::pair<uint16_t, uint16_t> runs[] = {{l::kLumaWeights, 6},
                                                {l::kGGapCorrectValue, 2},
                                                {l::kYCLPF, 6},
                                                {l::kFCSLMT, 2},
                                                {l::kFCSCA, 12},
                                                {l::kGGapDetectLPFCoef, 11},
                                                {l::kGGapLimit, 1},
                                                {l::kHomoLPFCoef, 6},
                                                {l::kGNP, 2},
                                                {l::kNyquistBPF_CoefH, 6},
                                                {l::kNyquistBPF_CoefV, 9},
                                                {l::kNyquist0BPF_CoefH, 26},
                                                {l::kNyquist0BPF_CoefV, 32},
                                                {l::kEdgeHGain, 6},
                                                {l::kEdgeDGain, 1},
                                                {l::kYNP, 2},
                                                {l::kYEdgeBPFCoef1, 6},
                                                {l::kYEdgeBPFCoef2, 8},
                                                {l::kBNP, 2},
                                                {l::kOBOffset, 2},
                                                {l::kYCKCoring, 8},
                                                {l::kYCCSK, 7},
                                                {l::kWBGain, 8},
                                                {l::kWBColorMatrix, 24},
                                                {l::kWBKSat, 24}};
  for (const auto& [offset, bytes] : runs) {
    for (uint16_t i = 0; i < bytes; ++i) block[offset + i] = static_cast<uint8_t>(rng());
  }
}

}  // namespace keddrin::test
