#pragma once
// IQelImageParam: the attachment contract. An object attached to an image (IQelImage::
// SetAttachment) implements this interface; in the system it is always the image-parameter
// object, whose full interface extends this one. The image library declares the contract here
// because it is built before the module that implements it.
//
// The image calls only AddRef, Release, QueryInterface (for IQelImage::QueryAttachment) and
// Clone (for IQelImage::Clone) on its attachment.
//
// Threads: as the implementing module documents; the image never locks around these calls.
#include "ipcommon/QelRefComm.h"

class IQelImageParam : public IQelRefComm {
 public:
  // The face of the object for the interface id, with one reference for the caller; *out null
  // and a failure HRESULT when the object has no such face.
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  // A new, independent copy with one reference for the caller; *out null on failure.
  virtual HRESULT Clone(IQelImageParam** out) = 0;
  // The address of the object's constant interface id; the caller neither frees nor changes it.
  virtual const IID* GetInterfaceId() = 0;

 protected:
  ~IQelImageParam() = default;
};
