/*
 * Implements the reference-counted image. Create checks the geometry, works out the container
 * width and sizes, gets memory through a memory handler and wraps the record. GetData and SetData
 * route to CopyOut and CopyIn, which either hand the whole transfer to the handler in one call or
 * go row by row through CopyRows, plainly or by shifting through ShiftCopy. Clone gives the copy
 * new memory and its own clone of the attachment. The record holds one reference to its memory
 * handler and one to its attachment, both released in the destructor.
 */
#include "image/Image.h"

#include <cstring>
#include <new>

#include "image/ShiftCopy.h"
#include "ipcommon/QelImageParam.h"
#include "memory/MemHandler.h"

namespace plimmet {
namespace {

constexpr uint64_t kLargest32 = 0xFFFFFFFFu;

// The attachment contract: whatever is attached implements IQelImageParam.
IQelImageParam* AsImageParam(IQelRefComm* attachment) { return static_cast<IQelImageParam*>(attachment); }

}  // namespace

// Rounds up to the next container width: 12 bits give 16, 33 give 64, and 65 gives 0, which Create
// refuses.
uint32_t CQelImage::ContainerBitsFor(uint32_t bitsPerSample) {
  if (bitsPerSample == 0 || bitsPerSample > 64) return 0;
  if (bitsPerSample <= 8) return 8;
  if (bitsPerSample <= 16) return 16;
  if (bitsPerSample <= 32) return 32;
  return 64;
}

HRESULT CQelImage::Create(IQelImage** out, uint32_t signalType, uint32_t width, uint32_t height, uint32_t bitsPerSample,
                          uint32_t channels, uint32_t effectiveBits, void* outsideMemory, bool zeroFill) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (width == 0 || height == 0 || bitsPerSample == 0) return E_INVALIDARG;
  const uint32_t containerBits = ContainerBitsFor(bitsPerSample);
  if (containerBits == 0) return E_INVALIDARG;
  if (channels == 0 || effectiveBits == 0 || effectiveBits > containerBits) return E_INVALIDARG;

  // Computed in 64 bits: a geometry whose line bytes or data size do not fit 32 bits is refused
  // rather than given a wrapped, too small memory.
  const uint64_t samplesPerRow = uint64_t{width} * channels;  // below 2^64
  if (samplesPerRow > kLargest32) return E_INVALIDARG;
  const uint64_t lineBytes = samplesPerRow * (containerBits / 8);
  if (lineBytes > kLargest32) return E_INVALIDARG;
  const uint64_t dataSize = lineBytes * height;
  // Example: width 70000, 4 channels and 32 bits give 280000 samples and 1120000 line bytes. A
  // height of 4000 makes 4480000000 bytes, above 4294967295, so the image is refused.
  if (dataSize > kLargest32) return E_INVALIDARG;

  QelImageData data;
  data.dataSize = dataSize;
  data.signalType = signalType;
  data.width = width;
  data.height = height;
  data.containerBits = containerBits;
  data.channels = channels;
  data.effectiveBits = effectiveBits;
  data.lineBytes = static_cast<uint32_t>(lineBytes);
  // On failure no image exists yet and *out stays null.
  const HRESULT hr = CMemHandler::Create(&data.memory, dataSize, outsideMemory, zeroFill);
  if (FAILED(hr)) return hr;
  auto* image = new (std::nothrow) CQelImage(data);
  // The handler reference that the image would have owned is dropped here.
  if (image == nullptr) {
    data.memory->Release();
    return E_OUTOFMEMORY;
  }
  *out = image;
  return S_OK;
}

CQelImage::~CQelImage() {
  if (data_.memory != nullptr) data_.memory->Release();
  if (data_.attachment != nullptr) data_.attachment->Release();
}

uint32_t CQelImage::AddRef() { return count_.Increment(); }

uint32_t CQelImage::Release() {
  const uint32_t count = count_.Decrement();
  // The last reference deletes the object, which releases its memory and attachment.
  if (count == 0) delete this;
  return count;
}

HRESULT CQelImage::GetData(void* destination, int32_t shift, uint32_t stride) {
  return CopyOut(destination, shift, stride);
}

HRESULT CQelImage::SetData(const void* source, int32_t shift, uint32_t stride) { return CopyIn(source, shift, stride); }

HRESULT CQelImage::Clone(IQelImage** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  return CreateClone(this, out);
}

HRESULT CQelImage::CopyIn(const void* source, int32_t shift, uint32_t stride) {
  if (source == nullptr) return E_INVALIDARG;
  // The magnitude is negated in 64 bits so that a shift of INT32_MIN does not overflow. A
  // magnitude equal to the container width is allowed, and ShiftCopy then clears the samples.
  const int64_t magnitude = shift < 0 ? -int64_t{shift} : int64_t{shift};
  if (magnitude > data_.containerBits) return E_INVALIDARG;
  // With no shift and no stride, the whole transfer goes to the memory handler in one call,
  // without the row loop.
  if (shift == 0 && stride == 0) return data_.memory->Write(source, 0, 0);
  // The const_cast only lets both directions share CopyRows; with intoImage true, the caller rows
  // are only read.
  return CopyRows(static_cast<uint8_t*>(const_cast<void*>(source)), true, shift, stride);
}

HRESULT CQelImage::CopyOut(void* destination, int32_t shift, uint32_t stride) {
  if (destination == nullptr) return E_INVALIDARG;
  const int64_t magnitude = shift < 0 ? -int64_t{shift} : int64_t{shift};
  if (magnitude > data_.containerBits) return E_INVALIDARG;
  if (shift == 0 && stride == 0) return data_.memory->Read(destination, 0, 0);
  return CopyRows(static_cast<uint8_t*>(destination), false, shift, stride);
}

HRESULT CQelImage::CopyRows(uint8_t* callerRows, bool intoImage, int32_t shift, uint32_t stride) {
  void* pointer = nullptr;
  if (FAILED(data_.memory->GetPointer(&pointer)) || pointer == nullptr) return E_FAIL;
  auto* imageRows = static_cast<uint8_t*>(pointer);
  const size_t lineBytes = data_.lineBytes;
  // Example: width 100, 3 channels and a 16-bit container give 600 line bytes. Stride 0 puts the
  // caller rows at 0, 600, 1200; stride 640 puts them at 0, 640, 1280. Either way, 600 bytes are
  // copied per row.
  const size_t callerStride = stride != 0 ? stride : lineBytes;
  if (shift == 0) {
    for (uint32_t r = 0; r < data_.height; ++r) {
      uint8_t* image = imageRows + r * lineBytes;
      uint8_t* caller = callerRows + r * callerStride;
      if (intoImage) {
        std::memcpy(image, caller, lineBytes);
      } else {
        std::memcpy(caller, image, lineBytes);
      }
    }
    return S_OK;
  }
  ShiftCopyRows rows;
  rows.containerBits = data_.containerBits;
  rows.rows = data_.height;
  rows.samplesPerRow = uint64_t{data_.width} * data_.channels;
  // The direction only swaps which side is the source and which the destination, each with its own
  // stride; image rows always step by lineBytes.
  rows.destination = intoImage ? imageRows : callerRows;
  rows.source = intoImage ? callerRows : imageRows;
  rows.destinationStride = intoImage ? lineBytes : callerStride;
  rows.sourceStride = intoImage ? callerStride : lineBytes;
  return ShiftCopy(rows, shift);
}

HRESULT CQelImage::CreateClone(CQelImage* source, IQelImage** out) {
  if (source == nullptr || out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // The record is copied for its geometry, then memory and attachment are cleared so the clone
  // shares neither with the source.
  QelImageData data = source->data_;
  data.attachment = nullptr;
  data.memory = nullptr;
  // No zero fill is asked for, since the memory is overwritten with the source samples right
  // after.
  HRESULT hr = CMemHandler::Create(&data.memory, data.dataSize, nullptr, false);
  if (FAILED(hr)) return hr;

  // The samples first: a clone whose data could not be copied is no clone.
  const void* samples = source->GetBuffer();
  hr = samples != nullptr ? data.memory->Write(samples, 0, 0) : E_FAIL;
  if (FAILED(hr)) {
    data.memory->Release();
    return hr;
  }

  if (source->data_.attachment != nullptr) {
    IQelImageParam* copy = nullptr;
    HRESULT cloned = E_FAIL;
    // An exception from the attachment's Clone counts as a failed clone. The image is still made,
    // without an attachment.
    try {
      cloned = AsImageParam(source->data_.attachment)->Clone(&copy);
    } catch (...) {
      cloned = E_UNEXPECTED;
    }
    if (SUCCEEDED(cloned) && copy != nullptr) {
      data.attachment = copy;  // the reference Clone handed over
    } else if (copy != nullptr) {
      copy->Release();  // an attachment that cannot clone itself leaves the clone without one
    }
  }

  auto* image = new (std::nothrow) CQelImage(data);
  // This failure path releases both references the clone would have owned.
  if (image == nullptr) {
    data.memory->Release();
    if (data.attachment != nullptr) data.attachment->Release();
    return E_OUTOFMEMORY;
  }
  *out = image;
  return S_OK;
}

HRESULT CQelImage::QueryAttachment(REFIID iid, void** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // E_FAIL marks an image with no attachment; *out is already null.
  if (data_.attachment == nullptr) return E_FAIL;
  try {
    return AsImageParam(data_.attachment)->QueryInterface(iid, out);
  } catch (...) {
    *out = nullptr;
    return E_UNEXPECTED;
  }
}

void CQelImage::SetAttachment(IQelRefComm* object) {
  // The new reference is taken before the old one is released, so setting the attachment already
  // held never lets its count reach zero in between. Null clears the attachment.
  if (object != nullptr) object->AddRef();
  IQelRefComm* previous = data_.attachment;
  data_.attachment = object;
  if (previous != nullptr) previous->Release();
}

void* CQelImage::GetBuffer() {
  void* pointer = nullptr;
  // Null when the handler cannot give a pointer.
  if (FAILED(data_.memory->GetPointer(&pointer))) return nullptr;
  return pointer;
}

}  // namespace plimmet
