#pragma once
// IQelImage: the reference-counted image that the driver, the image-parameter module and the
// image-processing modules hand to each other. Images are made only by this library's factories
// (Plimmet.h) and by Clone.
//
// Geometry (fixed for the image's life):
// - The sample container is 8, 16, 32 or 64 bits: the smallest that holds the bits per sample
//   given at creation. GetBitPerCh returns the container width.
// - Samples are unsigned integers of the container width in the machine's byte order. The
//   samples of a pixel are interleaved, pixels follow each other along the row, rows follow each
//   other without padding: channel c of pixel (x, y) starts at byte
//   y * GetLineBytes() + (x * GetChPerPel() + c) * GetBitPerCh() / 8.
// - Line bytes and data size both fit in 32 bits; a geometry that does not is refused.
//
// Threads: AddRef and Release from any thread; the getters read fields that never change.
// GetData, SetData, Clone and SetAttachment take no lock: several threads may read an image at
// once, but a writer must have it to itself.
#include <cstdint>

#include "ipcommon/QelImageParam.h"
#include "ipcommon/QelRefComm.h"

// The kind of signal an image holds. The library stores the value given at creation and never
// checks it; the modules that read an image check it.
using QelSignalType = uint32_t;
constexpr QelSignalType QEL_SIGNAL_RAW = 1;    // one-channel raw sensor data
constexpr QelSignalType QEL_SIGNAL_BGR = 2;    // colour, three or four channels in B, G, R order
constexpr QelSignalType QEL_SIGNAL_RGB = 3;    // colour, three or four channels in R, G, B order
constexpr QelSignalType QEL_SIGNAL_YCBCR = 4;  // Y, Cb, Cr
constexpr QelSignalType QEL_SIGNAL_MONO = 5;   // monochrome

class IQelImage : public IQelRefComm {
 public:
  // Bytes of the sample data: line bytes x height.
  virtual uint64_t GetDataSize() = 0;
  // Copies the samples out into destination. shift > 0 shifts every sample left (bits leaving
  // the container are lost), shift < 0 shifts it right with zero fill; a shift whose magnitude
  // equals the container width gives 0 samples, a larger one E_INVALIDARG. stride is the
  // destination's bytes per row, 0 for the image's own line bytes; the bytes between rows of a
  // wider destination are left untouched. E_INVALIDARG for a null destination.
  virtual HRESULT GetData(void* destination, int32_t shift, uint32_t stride) = 0;
  // A new image with the same geometry and its own copy of the samples, and a clone of the
  // attachment when it has one and that can clone itself. *out is written in every case: the
  // clone with one reference, or null on failure.
  virtual HRESULT Clone(IQelImage** out) = 0;
  virtual QelSignalType GetSignalType() = 0;
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  // Container bits: 8, 16, 32 or 64.
  virtual uint32_t GetBitPerCh() = 0;
  virtual uint32_t GetChPerPel() = 0;
  // Significant bits of a sample, 1 up to the container bits.
  virtual uint32_t GetEffectiveBitPerCh() = 0;
  // Forwards to the attachment's QueryInterface. Without an attachment: *out null and E_FAIL.
  virtual HRESULT QueryAttachment(REFIID iid, void** out) = 0;
  // Container bytes x width x channels.
  virtual uint32_t GetLineBytes() = 0;
  // Copies the samples in from source; shift and stride as for GetData, on the source side.
  virtual HRESULT SetData(const void* source, int32_t shift, uint32_t stride) = 0;
  // Attaches object (one reference added), then releases the previous attachment; null removes
  // it. The object must implement IQelImageParam (the attachment contract, QelImageParam.h).
  virtual void SetAttachment(IQelRefComm* object) = 0;
  // The first sample, or null when the memory cannot be reached. Valid while the image lives.
  virtual void* GetBuffer() = 0;

 protected:
  virtual ~IQelImage() = default;
};
