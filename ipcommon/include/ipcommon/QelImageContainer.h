#pragma once
// IQelImageContainer: an ordered list of images, each entry holding one reference. Used to hand
// several shots at once to the image-combination commands.
//
// Threads: AddRef and Release from any thread. Nothing else is locked: one thread fills a
// container before it is passed on, and it is only read afterwards.
#include <cstdint>

#include "ipcommon/QelImage.h"
#include "ipcommon/QelRefComm.h"

class IQelImageContainer : public IQelRefComm {
 public:
  // Appends image with a reference of the container's own. The same image may be added several
  // times. A null image is ignored.
  virtual void Add(IQelImage* image) = 0;
  virtual uint64_t GetCount() = 0;
  virtual BOOL IsEmpty() = 0;
  // Releases and drops every entry.
  virtual void Clear() = 0;
  // The entry at index, borrowed (no reference added; valid while the container holds it), or
  // null for an index not below GetCount.
  virtual IQelImage* PeekAt(uint64_t index) = 0;
  // The entry at index with one reference for the caller, and S_OK. An index not below GetCount
  // gives E_INVALIDARG with *out null; a null out gives E_INVALIDARG.
  virtual HRESULT GetAt(IQelImage** out, uint64_t index) = 0;

 protected:
  // The container destroys itself in its last Release.
  ~IQelImageContainer() = default;
};
