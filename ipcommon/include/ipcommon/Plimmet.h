#pragma once
// The common image library: its objects and the eight factories through which every object
// reaches a caller. The factories are plain C functions exported under these names; callers
// bind them by name (PFN_ types below for binding at run time).
//
// Every factory returns an HRESULT and never lets an exception out. Each hands over one
// reference, which the receiver releases.
//
// Threads: the factories may be called from any thread at the same time.
#include <cstdint>

#include "ipcommon/QelArray.h"
#include "ipcommon/QelIPBuffer.h"
#include "ipcommon/QelImage.h"
#include "ipcommon/QelImageContainer.h"
#include "ipcommon/QelImageParam.h"
#include "ipcommon/QelRefComm.h"
#include "platform/Export.h"

extern "C" {

// An image of the given geometry with zeroed samples and no attachment. E_INVALIDARG with *out
// null for: a zero width, height, bits per sample, channel count or effective bits; bits per
// sample above 64; effective bits above the container width; line bytes or data size that do
// not fit 32 bits. E_INVALIDARG without writing for a null out. E_OUTOFMEMORY when memory runs
// out (or no block of an active IP buffer can hold the samples).
ZQ_EXPORT HRESULT QelCreateImage(IQelImage** out, uint32_t signalType, uint32_t width, uint32_t height,
                                 uint32_t bitsPerSample, uint32_t channels, uint32_t effectiveBits);
// An image with the geometry of source (its container bits as the bits per sample), zeroed.
// A null out or source gives E_INVALIDARG with nothing written.
ZQ_EXPORT HRESULT QelCreateImageLike(IQelImage** out, IQelImage* source);
// As QelCreateImageLike, with the given width and height.
ZQ_EXPORT HRESULT QelCreateImageResized(IQelImage** out, IQelImage* source, uint32_t width, uint32_t height);
// An empty image container. E_INVALIDARG for a null out; E_OUTOFMEMORY with *out null.
ZQ_EXPORT HRESULT QelCreateImageContainer(IQelImageContainer** out);
// An empty IQelArray of the element type that iid names (QelArrayIid<T>()); *out receives the
// IQelArray<T> pointer. An unknown id gives E_NOINTERFACE with *out null; a null out
// E_INVALIDARG.
ZQ_EXPORT HRESULT QelCreateArray(REFIID iid, void** out);
// An image over memory, which the caller owns: it must hold at least the data size (line bytes x
// height) and outlive every reference to the image; the image never frees it and does not clear
// it. With null memory the image gets memory of its own, not cleared when it comes from an
// active IP buffer.
ZQ_EXPORT HRESULT QelCreateImageOnMemory(IQelImage** out, uint32_t signalType, uint32_t width, uint32_t height,
                                         uint32_t bitsPerSample, uint32_t channels, uint32_t effectiveBits,
                                         void* memory);
// A new, inactive IP buffer without blocks. E_INVALIDARG for a null out; E_OUTOFMEMORY.
ZQ_EXPORT HRESULT QelCreateIPBuffer(IQelIPBuffer** out);
// As QelCreateImage; the samples are cleared when zeroFill is not 0 (heap memory is always
// clear; memory from an active IP buffer keeps its contents without it).
ZQ_EXPORT HRESULT QelCreateImageEx(IQelImage** out, uint32_t signalType, uint32_t width, uint32_t height,
                                   uint32_t bitsPerSample, uint32_t channels, uint32_t effectiveBits, int32_t zeroFill);

}  // extern "C"

using PFN_QelCreateImage = decltype(&QelCreateImage);
using PFN_QelCreateImageLike = decltype(&QelCreateImageLike);
using PFN_QelCreateImageResized = decltype(&QelCreateImageResized);
using PFN_QelCreateImageContainer = decltype(&QelCreateImageContainer);
using PFN_QelCreateArray = decltype(&QelCreateArray);
using PFN_QelCreateImageOnMemory = decltype(&QelCreateImageOnMemory);
using PFN_QelCreateIPBuffer = decltype(&QelCreateIPBuffer);
using PFN_QelCreateImageEx = decltype(&QelCreateImageEx);
