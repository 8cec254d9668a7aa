#pragma once
// CQelImage: the image (IQelImage in QelImage.h). Geometry and memory are fixed at creation;
// the memory lies behind a memory handler (heap, caller memory or swap memory). The attachment,
// when there is one, holds one reference and follows the contract of QelImageParam.h.
//
// Threads: AddRef and Release from any thread; getters from any thread; GetData, SetData,
// Clone and SetAttachment take no lock (a writer must have the image to itself).
#include <cstdint>

#include "ipcommon/QelImage.h"
#include "memory/RefCount.h"

namespace plimmet {

class IMemHandler;

// The image record.
struct QelImageData {
  IQelRefComm* attachment = nullptr;  // one reference, or null
  uint64_t dataSize = 0;              // line bytes x height
  uint32_t signalType = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t containerBits = 0;  // 8, 16, 32 or 64
  uint32_t channels = 0;
  uint32_t effectiveBits = 0;
  uint32_t lineBytes = 0;         // container bytes x width x channels
  IMemHandler* memory = nullptr;  // one reference
};

class CQelImage final : public IQelImage {
 public:
  // The one creation path behind the factories. outsideMemory: the caller's memory, or null
  // for memory of the image's own; zeroFill asks for cleared swap memory (heap memory is always
  // clear).
  static HRESULT Create(IQelImage** out, uint32_t signalType, uint32_t width, uint32_t height, uint32_t bitsPerSample,
                        uint32_t channels, uint32_t effectiveBits, void* outsideMemory, bool zeroFill);
  // The container width for a requested number of bits per sample (1 to 64); 0 otherwise.
  static uint32_t ContainerBitsFor(uint32_t bitsPerSample);

  uint32_t AddRef() override;
  uint32_t Release() override;
  uint64_t GetDataSize() override { return data_.dataSize; }
  HRESULT GetData(void* destination, int32_t shift, uint32_t stride) override;
  HRESULT Clone(IQelImage** out) override;
  QelSignalType GetSignalType() override { return data_.signalType; }
  uint32_t GetWidth() override { return data_.width; }
  uint32_t GetHeight() override { return data_.height; }
  uint32_t GetBitPerCh() override { return data_.containerBits; }
  uint32_t GetChPerPel() override { return data_.channels; }
  uint32_t GetEffectiveBitPerCh() override { return data_.effectiveBits; }
  HRESULT QueryAttachment(REFIID iid, void** out) override;
  uint32_t GetLineBytes() override { return data_.lineBytes; }
  HRESULT SetData(const void* source, int32_t shift, uint32_t stride) override;
  void SetAttachment(IQelRefComm* object) override;
  void* GetBuffer() override;

 private:
  explicit CQelImage(const QelImageData& data) : data_(data) {}
  ~CQelImage() override;

  static HRESULT CreateClone(CQelImage* source, IQelImage** out);
  HRESULT CopyIn(const void* source, int32_t shift, uint32_t stride);
  HRESULT CopyOut(void* destination, int32_t shift, uint32_t stride);
  // Moves the samples between the image and a caller buffer with the given row stride.
  HRESULT CopyRows(uint8_t* callerRows, bool intoImage, int32_t shift, uint32_t stride);

  RefCount count_;
  QelImageData data_;
};

}  // namespace plimmet
