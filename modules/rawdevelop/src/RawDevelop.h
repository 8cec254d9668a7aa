#pragma once
// The developer interface of the raw-development module: one developer does the work of one
// raw-development command. It holds the raw image and its parameter object, runs its pipeline of
// steps as parallel loops, reports progress after each step and hands out the developed image.
//
// Threads: a developer is used by one thread at a time (its command's). Develop runs on the
// caller's thread and on the worker threads of its parallel loops; the sink is called on the
// caller's thread only, between steps. AddRef and Release are interlocked.
#include <cstdint>

#include "ipcommon/QelImage.h"
#include "ipcommon/QelRefComm.h"
#include "platform/Types.h"

namespace keddrin {

// Progress of a running development, implemented by the command that owns the developer.
class IQelDevelopSink {
 public:
  // Nonzero goes on; 0 cancels the run (Develop then returns E_ABORT).
  virtual int OnProgress(uint32_t step, uint32_t total) = 0;

 protected:
  ~IQelDevelopSink() = default;
};

class IQelRawDevelop : public IQelRefComm {
 public:
  // The raw image (signal type 1) with its image-parameter attachment; both kept with a reference.
  // E_INVALIDARG for null or another signal type; the attachment query's failure (E_FAIL without one).
  virtual HRESULT SetInput(IQelImage* image) = 0;
  // Runs the pipeline; *out receives the developed image with one reference.
  virtual HRESULT Develop(IQelImage** out) = 0;
  // Output bits, output mode and flag: stored unchecked (the commands check them).
  virtual HRESULT SetBits(uint16_t bits) = 0;
  virtual HRESULT SetMode(uint16_t mode) = 0;
  virtual HRESULT SetFlag(uint16_t flag) = 0;
  // Stored without a reference; null removes it.
  virtual HRESULT SetEventSink(IQelDevelopSink* sink) = 0;
  // A region of the output area (x, y relative to its corner); all four 0 switch it off.
  virtual HRESULT SetROI(uint32_t x, uint32_t y, uint32_t width, uint32_t height) = 0;
  // An earlier output that no one but the offering command holds, which the next Develop may
  // write again instead of making a new image when it has the new output's shape (kept with a
  // reference until the next offer; null drops it). The offer is made only for runs that nothing
  // can cancel, and a developer that takes it fails no more once it writes the samples.
  virtual void OfferOutput(IQelImage* image) = 0;

 protected:
  virtual ~IQelRawDevelop() = default;
};

// Developer types.
enum DeveloperType : uint16_t {
  kDeveloperBayer = 0,
  kDeveloperShiftBayer = 1,
  kDeveloper3CCD = 2,
  kDeveloperWhiteBalanceBayer = 3,
  kDeveloperWhiteBalance3CCD = 4,
};

// A new developer of the type (one reference, bits 14, mode 1, flag 0, no sink, no region).
// E_INVALIDARG for a null out or an unknown type; E_OUTOFMEMORY; E_UNEXPECTED for any other
// failure. *out is null on failure.
HRESULT CreateRawDevelop(uint16_t type, IQelRawDevelop** out);

// The three-plane developer of type 2 or 4 (CreateRawDevelop's part for those types; may throw).
HRESULT CreateThreePlaneDevelop(uint16_t type, IQelRawDevelop** out);

}  // namespace keddrin
