// The eight factories: every object of the library reaches a caller through one of them.
// No exception leaves them.
#include "ipcommon/Plimmet.h"

#include <new>

#include "buffer/IPBuffer.h"
#include "collections/Array.h"
#include "collections/ImageContainer.h"
#include "image/Image.h"

using plimmet::CQelImage;

namespace {

// Runs the body and turns std::bad_alloc into E_OUTOFMEMORY and any other exception into
// E_UNEXPECTED, so no exception crosses the extern "C" boundary.
template <typename Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

extern "C" {

ZQ_EXPORT HRESULT QelCreateImage(IQelImage** out, uint32_t signalType, uint32_t width, uint32_t height,
                                 uint32_t bitsPerSample, uint32_t channels, uint32_t effectiveBits) {
  return Guarded([&] {
    // No outside memory, and the final argument is the one QelCreateImageEx fills from zeroFill,
    // so these images are created with zero fill requested.
    return CQelImage::Create(out, signalType, width, height, bitsPerSample, channels, effectiveBits, nullptr, true);
  });
}

ZQ_EXPORT HRESULT QelCreateImageLike(IQelImage** out, IQelImage* source) {
  // Both pointers are checked before source is read for its properties.
  if (out == nullptr || source == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    // Only source's format values are passed, signal type, size, bits per channel, channels and
    // effective bits, never source itself.
    return CQelImage::Create(out, source->GetSignalType(), source->GetWidth(), source->GetHeight(),
                             source->GetBitPerCh(), source->GetChPerPel(), source->GetEffectiveBitPerCh(), nullptr,
                             true);
  });
}

ZQ_EXPORT HRESULT QelCreateImageResized(IQelImage** out, IQelImage* source, uint32_t width, uint32_t height) {
  if (out == nullptr || source == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    // Same format as source, but with the width and height given here.
    return CQelImage::Create(out, source->GetSignalType(), width, height, source->GetBitPerCh(), source->GetChPerPel(),
                             source->GetEffectiveBitPerCh(), nullptr, true);
  });
}

ZQ_EXPORT HRESULT QelCreateImageContainer(IQelImageContainer** out) {
  return Guarded([&] { return plimmet::CQelImageContainer::Create(out); });
}

ZQ_EXPORT HRESULT QelCreateArray(REFIID iid, void** out) {
  return Guarded([&] { return plimmet::CreateArray(iid, out); });
}

ZQ_EXPORT HRESULT QelCreateImageOnMemory(IQelImage** out, uint32_t signalType, uint32_t width, uint32_t height,
                                         uint32_t bitsPerSample, uint32_t channels, uint32_t effectiveBits,
                                         void* memory) {
  return Guarded([&] {
    // The image is placed on the caller's memory, and the final argument is false, so no zero fill
    // is requested.
    return CQelImage::Create(out, signalType, width, height, bitsPerSample, channels, effectiveBits, memory, false);
  });
}

ZQ_EXPORT HRESULT QelCreateIPBuffer(IQelIPBuffer** out) {
  return Guarded([&] { return plimmet::CQelIPBuffer::Create(out); });
}

ZQ_EXPORT HRESULT QelCreateImageEx(IQelImage** out, uint32_t signalType, uint32_t width, uint32_t height,
                                   uint32_t bitsPerSample, uint32_t channels, uint32_t effectiveBits,
                                   int32_t zeroFill) {
  return Guarded([&] {
    // Any nonzero zeroFill requests zero fill; 0 requests none.
    return CQelImage::Create(out, signalType, width, height, bitsPerSample, channels, effectiveBits, nullptr,
                             zeroFill != 0);
  });
}

}  // extern "C"
