#pragma once
// An image that claims a geometry larger than its memory: for checks that a command refuses a
// result too large to create before it reads any sample. Threads: the test's.
#include <atomic>
#include <cstdint>

#include "ipcommon/QelImage.h"

namespace combinetest {

class OversizedImage final : public IQelImage {
 public:
  OversizedImage(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override {
    const uint32_t now = --count_;
    if (now == 0) delete this;
    return now;
  }
  uint64_t GetDataSize() override { return uint64_t{width_} * height_ * 2; }
  HRESULT GetData(void*, int32_t, uint32_t) override { return E_FAIL; }
  HRESULT Clone(IQelImage** out) override {
    *out = nullptr;
    return E_FAIL;
  }
  QelSignalType GetSignalType() override { return QEL_SIGNAL_RAW; }
  uint32_t GetWidth() override { return width_; }
  uint32_t GetHeight() override { return height_; }
  uint32_t GetBitPerCh() override { return 16; }
  uint32_t GetChPerPel() override { return 1; }
  uint32_t GetEffectiveBitPerCh() override { return 14; }
  HRESULT QueryAttachment(REFIID, void** out) override {
    *out = nullptr;
    return E_FAIL;
  }
  uint32_t GetLineBytes() override { return width_ * 2; }
  HRESULT SetData(const void*, int32_t, uint32_t) override { return E_FAIL; }
  void SetAttachment(IQelRefComm*) override {}
  // A few samples only: reading more is what the checks catch (ASan).
  void* GetBuffer() override { return samples_; }

 private:
  ~OversizedImage() override = default;
  uint32_t width_;
  uint32_t height_;
  uint16_t samples_[4] = {};
  std::atomic<uint32_t> count_{1};
};

}  // namespace combinetest
