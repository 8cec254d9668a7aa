#pragma once
// CImageInfo2: the image information of the CIF3 generation's raw still-image blocks (a 4096-byte
// header, the pixels and an 8192-byte trailer). It holds the image-parameter object that the
// image-parameter module (Lumbrel) makes of a block, fills CAM_IMAGE_INFO_V2 from it, copies the
// raw header and trailer, and writes them as debug dumps.
//
// Threads: one CImageInfo2 belongs to one camera object, which loads and reads it under its own
// locks; it has no locking of its own.
#include <cstddef>
#include <cstdint>

#include "driver/CamTypes.h"
#include "platform/Export.h"
#include "platform/Types.h"

class IQelImageParam;
namespace Lumbrel {
class IQelZQImageParam;
}

namespace zq::driver::testing {
class ImageInfo2Seam;
}

class ZQ_EXPORT CImageInfo2 {
 public:
  CImageInfo2();
  // Releases the held parameter object.
  virtual ~CImageInfo2();
  CImageInfo2(const CImageInfo2&) = delete;
  CImageInfo2& operator=(const CImageInfo2&) = delete;

  // Makes the parameter object of the block of `size` bytes and holds it. A raw-block object
  // held from the previous block and held by nobody else is initialised from the new block
  // instead (what the module would make, without allocating: live view loads every frame); the
  // module's simulator switch is still consulted at every call. Only 1 means loaded:
  //   0   block null (the held object is kept), or the module refused the block (none held);
  //   1   loaded;
  //   a negative HRESULT: the object did not answer the query for its own interface id; the new
  //       object is released and none is held.
  int LoadImageParam(const void* block, size_t size);
  // Releases the held parameter object and forgets it.
  void ReleaseImageParam();

  // Fills the fields of *info that the parameter object answers, then the exposure, black- and
  // white-balance averages; every other byte keeps what the caller set, and so does a field whose
  // getter fails. 1 after filling, 0 for a null info or without a parameter object.
  int GetImageInfo(CAM_IMAGE_INFO_V2* info);

  // Copies headerLength bytes of the block's header and footerLength bytes of its trailer. 1 when
  // both were copied; 0 for a null argument, without a parameter object, when a getter fails or a
  // block is shorter than asked (the header may then already be copied).
  int GetHeaderAndFooter(void* header, size_t headerLength, void* footer, uint32_t footerLength);

  // While [DEBUG] ImageInfoLog of Veltrane.ini is "DMP": writes the whole header into
  // "HeaderDMP(YYYYMMDD hhmmss)_NNNNN.bin" and the first 4096 trailer bytes into
  // "FooterDMP(YYYYMMDD hhmmss)_NNNNN.bin" in the current directory (local time, NNNNN the dump
  // counter, which restarts at 0 after 0xFFFF and is raised after the footer was written). A
  // failing getter or a file that cannot be opened ends the dump silently, the counter unchanged.
  void DumpHeaderAndFooter();

 private:
  friend class zq::driver::testing::ImageInfo2Seam;
  using Factory = HRESULT (*)(IQelImageParam** out, const void* data, uint64_t size);

  // Whether the factory is the module's and the module makes raw-block objects now (its switch,
  // read at every call).
  bool ModuleMakesRawBlockObjects();

  Lumbrel::IQelZQImageParam* param_ = nullptr;
  bool heldRawBlockObject_ = false;  // param_ was made by the module in raw-block mode
  uint32_t dumpCounter_ = 0;
  Factory factory_;  // the module's QelGetImageParam; tests may hand another
};

namespace zq::driver::testing {

// Test-only access to a CImageInfo2: hold a given parameter object (a fake), preset or read the
// dump counter, replace the module's factory. Tests only.
class ZQ_EXPORT ImageInfo2Seam {
 public:
  // Releases the held object and holds `param` (one reference is taken; null holds none).
  static void Hold(CImageInfo2& info, Lumbrel::IQelZQImageParam* param);
  static Lumbrel::IQelZQImageParam* Held(const CImageInfo2& info);
  static void SetDumpCounter(CImageInfo2& info, uint32_t counter);
  static uint32_t DumpCounter(const CImageInfo2& info);
  static void SetFactory(CImageInfo2& info, HRESULT (*factory)(IQelImageParam**, const void*, uint64_t));
};

}  // namespace zq::driver::testing
