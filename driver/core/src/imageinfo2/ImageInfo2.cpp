// CImageInfo2: the image information, header and trailer copies and debug dumps of a raw
// still-image block, read through the block's image-parameter object.
// Threads: the owning camera's transfer path, under its locks.
#include "driver/ImageInfo2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "imageinfo/AreaAverages.h"
#include "imageinfo/ImageInfoSetting.h"
#include "imageparam/Lumbrel.h"

namespace {

using Lumbrel::IQelZQImageParam;
using zq::driver::frame::Phases;
using zq::driver::frame::PhasesOf;
using zq::driver::frame::Quotient;

constexpr size_t kTrailerTableEntries = 256;
constexpr size_t kDumpedTrailerBytes = 4096;
constexpr uint32_t kLastDumpNumber = 0xFFFF;

// One reference to an array handed out by a getter, released at the end of the scope.
template <typename T>
class ArrayRef {
 public:
  ArrayRef() = default;
  ArrayRef(const ArrayRef&) = delete;
  ArrayRef& operator=(const ArrayRef&) = delete;
  ~ArrayRef() {
    if (array_ != nullptr) array_->Release();
  }
  IQelArray<T>** Out() { return &array_; }
  // The elements, or 0 of them when the getter gave none.
  size_t Count() { return array_ != nullptr && array_->GetPointer() != nullptr ? array_->GetCount() : 0; }
  const T* Data() { return array_->GetPointer(); }

 private:
  IQelArray<T>* array_ = nullptr;
};

// Copies the first n elements of a getter's array (as many as it holds, up to n) through `put`.
template <typename T, typename Put>
void CopyFirst(HRESULT hr, ArrayRef<T>& array, size_t n, Put put) {
  if (FAILED(hr)) return;
  const size_t count = std::min(array.Count(), n);
  for (size_t i = 0; i < count; ++i) put(i, array.Data()[i]);
}

// The record is packed: its fields are assigned directly, never through pointers to them.

// Four sums and an area of one evaluation circuit, each written only when its getter answers.
struct SumsAndArea {
  bool sumsRead = false;
  uint64_t sums[4] = {};
  bool areaRead = false;
  uint16_t area[4] = {};  // left, top, width, height
};

template <typename SumsGetter, typename AreaGetter>
SumsAndArea ReadSumsAndArea(SumsGetter getSums, AreaGetter getArea) {
  SumsAndArea r;
  r.sumsRead = SUCCEEDED(getSums(&r.sums[0], &r.sums[1], &r.sums[2], &r.sums[3]));
  r.areaRead = SUCCEEDED(getArea(&r.area[0], &r.area[1], &r.area[2], &r.area[3]));
  return r;
}

// Stores the circuit's values into the record's sums and area fields.
#define ZQ_STORE_SUMS_AND_AREA(record, read, sumField, x, y, w, h) \
  do { \
    if ((read).sumsRead) { \
      for (int k = 0; k < 4; ++k) (record).sumField[k] = (read).sums[k]; \
    } \
    if ((read).areaRead) { \
      (record).x = (read).area[0]; \
      (record).y = (read).area[1]; \
      (record).w = (read).area[2]; \
      (record).h = (read).area[3]; \
    } \
  } while (false)

void ReadFields(IQelZQImageParam& p, CAM_IMAGE_INFO_V2& info) {
  uint32_t u32 = 0;
  uint16_t u16 = 0;
  uint16_t pair[2];
  if (SUCCEEDED(p.GetImageWidth(&u32))) info.width = static_cast<uint16_t>(u32);
  if (SUCCEEDED(p.GetImageHeight(&u32))) info.height = static_cast<uint16_t>(u32);
  if (SUCCEEDED(p.GetEepWBGain5000K(&pair[0], &pair[1]))) {
    info.redFactor = pair[0];
    info.blueFactor = pair[1];
  }
  if (SUCCEEDED(p.GetManualShutterSpeed(&pair[0], &pair[1]))) {
    info.shutterFirst = pair[0];
    info.shutterSecond = pair[1];
  }
  if (SUCCEEDED(p.GetParam18(&u16))) info.param18 = static_cast<uint8_t>(u16);
  if (SUCCEEDED(p.GetParam16(&u32))) info.param16 = static_cast<int32_t>(u32);
  if (SUCCEEDED(p.GetLExpGain(&u32))) info.exposureScale = static_cast<int32_t>(u32);
  {
    ArrayRef<unsigned short> gains;
    CopyFirst(p.GetWBGain(gains.Out()), gains, 4,
              [&](size_t i, unsigned short v) { info.wbGain[i] = static_cast<int16_t>(v); });
  }
  if (SUCCEEDED(p.GetExpGain(&u32))) info.expGain = static_cast<int32_t>(u32);
  {
    ArrayRef<unsigned short> offsets;
    CopyFirst(p.GetOBOffset(offsets.Out()), offsets, 1,
              [&](size_t, unsigned short v) { info.obOffset = static_cast<uint16_t>(v); });
  }
  {
    ArrayRef<int32_t> hue;
    CopyFirst(p.GetColorAdjustHue(hue.Out()), hue, 8,
              [&](size_t i, int32_t v) { info.colorAdjustHue[i] = static_cast<uint8_t>(v & 0xFF); });
    ArrayRef<int32_t> saturation;
    CopyFirst(p.GetColorAdjustSat(saturation.Out()), saturation, 8,
              [&](size_t i, int32_t v) { info.colorAdjustSat[i] = static_cast<uint8_t>(v & 0xFF); });
    ArrayRef<int32_t> angle;
    CopyFirst(p.GetColorAdjustAngle(angle.Out()), angle, 8, [&](size_t i, int32_t v) {
      info.colorAdjustAngle[i] = static_cast<int16_t>(static_cast<int8_t>(v & 0xFF));
    });
  }
  const SumsAndArea ae =
      ReadSumsAndArea([&](uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d) { return p.GetAESum(a, b, c, d); },
                      [&](uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d) { return p.GetAESumArea(a, b, c, d); });
  ZQ_STORE_SUMS_AND_AREA(info, ae, aeSum, aeX, aeY, aeW, aeH);
  const SumsAndArea wb =
      ReadSumsAndArea([&](uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d) { return p.GetWBSum(a, b, c, d); },
                      [&](uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d) { return p.GetWBSumArea(a, b, c, d); });
  ZQ_STORE_SUMS_AND_AREA(info, wb, wbSum, wbX, wbY, wbW, wbH);
  const SumsAndArea bb =
      ReadSumsAndArea([&](uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d) { return p.GetBBSum(a, b, c, d); },
                      [&](uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d) { return p.GetBBSumArea(a, b, c, d); });
  ZQ_STORE_SUMS_AND_AREA(info, bb, bbSum, bbX, bbY, bbW, bbH);
  uint64_t focus = 0;
  if (SUCCEEDED(p.GetFCSSum(&focus))) info.focusSum = focus;
  uint16_t area[4];
  if (SUCCEEDED(p.GetFCSSumArea(&area[0], &area[1], &area[2], &area[3]))) {
    info.focusX = area[0];
    info.focusY = area[1];
    info.focusW = area[2];
    info.focusH = area[3];
  }
  if (SUCCEEDED(p.GetParam29(&u32))) info.param29 = static_cast<int32_t>(u32);
  if (SUCCEEDED(p.GetParam30(&u16))) info.param30Set = u16 != 0 ? 1 : 0;
  {
    ArrayRef<uint32_t> table;
    // A shorter table is not copied at all.
    if (SUCCEEDED(p.GetTrailerTable(table.Out())) && table.Count() >= kTrailerTableEntries) {
      for (size_t i = 0; i < kTrailerTableEntries; ++i) info.trailerTable[i] = static_cast<int32_t>(table.Data()[i]);
    }
  }
  int32_t param156 = 0;
  if (SUCCEEDED(p.GetParam156(&param156))) info.param156 = param156;
}

#undef ZQ_STORE_SUMS_AND_AREA

// The averages, from the sums, areas and factors of the record. Every product is taken in 64
// bits: the sums have 34 bits and the exposure scale 22.
void ComputeAverages(CAM_IMAGE_INFO_V2& info) {
  const Phases ae = PhasesOf(info.aeX, info.aeY, info.aeW, info.aeH);
  const uint64_t scale = static_cast<uint32_t>(info.exposureScale);
  for (int k = 0; k < kCamPhaseCount; ++k) {
    const uint64_t level = Quotient(info.aeSum[k], ae.Count(k)) * scale;
    info.aeAverage[k] = level > 0x3FFFFFu ? 255u : static_cast<uint32_t>(level >> 14);
  }

  const Phases bb = PhasesOf(info.bbX, info.bbY, info.bbW, info.bbH);
  for (int k = 0; k < kCamPhaseCount; ++k) {
    const uint64_t count = bb.Count(k);
    const uint64_t sum = info.bbSum[k];
    uint64_t level = 0;
    if (count != 0) {
      level = sum > 0xFFFFFFu ? (128 * (sum / count)) >> 13 : (128 * (sum * 256 / count)) >> 21;
    }
    info.bbAverage[k] = level >= 256 ? 255u : static_cast<uint32_t>(level);
  }

  const Phases wb = PhasesOf(info.wbX, info.wbY, info.wbW, info.wbH);
  // Red and blue: the average times its factor in 1/128, plus 1 when bit 6 of the product is set.
  const auto weighted = [](uint64_t average, uint64_t factor) {
    const uint64_t product = average * factor;
    return product / 128 + ((product >> 6) & 1);
  };
  info.wbAverage[kCamPhaseRed] =
      static_cast<uint32_t>(weighted(Quotient(info.wbSum[0], wb.Count(kCamPhaseRed)), info.redFactor));
  info.wbAverage[kCamPhaseGreenRed] = static_cast<uint32_t>(Quotient(info.wbSum[1], wb.Count(kCamPhaseGreenRed)));
  info.wbAverage[kCamPhaseGreenBlue] = static_cast<uint32_t>(Quotient(info.wbSum[2], wb.Count(kCamPhaseGreenBlue)));
  info.wbAverage[kCamPhaseBlue] =
      static_cast<uint32_t>(weighted(Quotient(info.wbSum[3], wb.Count(kCamPhaseBlue)), info.blueFactor));
}

// Writes count bytes into a new file `name` (an existing one is replaced); false when it cannot
// be opened or written.
bool WriteDump(const std::string& name, const unsigned char* bytes, size_t count) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = count == 0 || std::fwrite(bytes, 1, count, file) == count;
  return std::fclose(file) == 0 && written;
}

}  // namespace

CImageInfo2::CImageInfo2() : factory_(&QelGetImageParam) {}

CImageInfo2::~CImageInfo2() { ReleaseImageParam(); }

void CImageInfo2::ReleaseImageParam() {
  if (param_ != nullptr) param_->Release();
  param_ = nullptr;
  heldRawBlockObject_ = false;
}

bool CImageInfo2::ModuleMakesRawBlockObjects() {
  // Only the module's own objects are initialised again (a factory handed in by a test makes
  // others).
  if (factory_ != &QelGetImageParam) return false;
  // In raw-block mode the module refuses a null block with E_INVALIDARG and makes nothing; in
  // simulator mode it makes an object, which is not needed here.
  IQelImageParam* probe = nullptr;
  const HRESULT made = QelGetImageParam(&probe, nullptr, 0);
  if (probe != nullptr) probe->Release();
  return made == E_INVALIDARG;
}

int CImageInfo2::LoadImageParam(const void* block, size_t size) {
  if (block == nullptr) return 0;
  const bool rawBlockMode = ModuleMakesRawBlockObjects();
  // Frame after frame the held object reads the next block itself: it is the object the module
  // would make, and nothing is allocated. Only a raw-block object that nobody else holds, and
  // only while the module still makes such objects.
  if (param_ != nullptr && heldRawBlockObject_ && rawBlockMode) {
    // The count Release leaves tells whether anyone else holds the object.
    param_->AddRef();
    if (param_->Release() == 1) {
      if (SUCCEEDED(param_->Initialize(block, size))) return 1;
      // As when the module refuses the block: nothing is held.
      ReleaseImageParam();
      return 0;
    }
  }
  ReleaseImageParam();
  IQelImageParam* object = nullptr;
  const HRESULT made = factory_(&object, block, size);
  if (FAILED(made) || object == nullptr) {
    if (object != nullptr) object->Release();
    return 0;
  }
  const IID* id = object->GetInterfaceId();
  void* face = nullptr;
  const HRESULT queried = id != nullptr ? object->QueryInterface(*id, &face) : E_NOINTERFACE;
  if (FAILED(queried) || face == nullptr) {
    // Only 1 means loaded: a caller that tests for 0 must not take this for success, so nothing
    // is held.
    if (face != nullptr) static_cast<IQelZQImageParam*>(face)->Release();
    object->Release();
    return FAILED(queried) ? queried : 0;
  }
  param_ = static_cast<IQelZQImageParam*>(face);
  heldRawBlockObject_ = rawBlockMode;
  object->Release();
  return 1;
}

int CImageInfo2::GetImageInfo(CAM_IMAGE_INFO_V2* info) {
  if (info == nullptr || param_ == nullptr) return 0;
  ReadFields(*param_, *info);
  ComputeAverages(*info);
  return 1;
}

int CImageInfo2::GetHeaderAndFooter(void* header, size_t headerLength, void* footer, uint32_t footerLength) {
  if (header == nullptr || footer == nullptr || param_ == nullptr) return 0;
  ArrayRef<unsigned char> head;
  if (FAILED(param_->GetImageHeader(head.Out())) || head.Count() < headerLength) return 0;
  if (headerLength != 0) std::memcpy(header, head.Data(), headerLength);
  ArrayRef<unsigned char> trailer;
  if (FAILED(param_->GetImageTrailer(trailer.Out())) || trailer.Count() < footerLength) return 0;
  if (footerLength != 0) std::memcpy(footer, trailer.Data(), footerLength);
  return 1;
}

void CImageInfo2::DumpHeaderAndFooter() {
  if (param_ == nullptr || !zq::driver::frame::ImageInfoLogIs("DMP")) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return;
  if (dumpCounter_ > kLastDumpNumber) dumpCounter_ = 0;
  const auto name = [&](const char* kind) {
    char text[96];
    std::snprintf(text, sizeof(text), "%sDMP(%04d%02d%02d %02d%02d%02d)_%05u.bin", kind, local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, dumpCounter_);
    return std::string(text);
  };
  ArrayRef<unsigned char> head;
  if (FAILED(param_->GetImageHeader(head.Out()))) return;
  if (!WriteDump(name("Header"), head.Count() != 0 ? head.Data() : nullptr, head.Count())) return;
  ArrayRef<unsigned char> trailer;
  if (FAILED(param_->GetImageTrailer(trailer.Out()))) return;
  const size_t footerBytes = std::min(trailer.Count(), kDumpedTrailerBytes);
  if (!WriteDump(name("Footer"), footerBytes != 0 ? trailer.Data() : nullptr, footerBytes)) return;
  ++dumpCounter_;
}

namespace zq::driver::testing {

void ImageInfo2Seam::Hold(CImageInfo2& info, Lumbrel::IQelZQImageParam* param) {
  if (param != nullptr) param->AddRef();
  info.ReleaseImageParam();
  info.param_ = param;  // never initialised again: the next load replaces it
}

Lumbrel::IQelZQImageParam* ImageInfo2Seam::Held(const CImageInfo2& info) { return info.param_; }

void ImageInfo2Seam::SetDumpCounter(CImageInfo2& info, uint32_t counter) { info.dumpCounter_ = counter; }

uint32_t ImageInfo2Seam::DumpCounter(const CImageInfo2& info) { return info.dumpCounter_; }

void ImageInfo2Seam::SetFactory(CImageInfo2& info, HRESULT (*factory)(IQelImageParam**, const void*, uint64_t)) {
  info.factory_ = factory != nullptr ? factory : &QelGetImageParam;
}

}  // namespace zq::driver::testing
