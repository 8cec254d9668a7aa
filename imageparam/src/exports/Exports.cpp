// The module's three exports. Each chooses between the raw-block and the simulator objects by
// the switch in Lumbrel.ini, read at every call, and never lets an exception out.
//
// Threads: any number at once; they share only the two coverage flags.
#include <atomic>
#include <new>

#include "base/ImageParamBase.h"
#include "drallow/Drallow.h"
#include "imageparam/Lumbrel.h"
#include "ini/LumbrelIni.h"
#include "ipcommon/Plimmet.h"
#include "raw/ImageParamV02.h"
#include "raw/RawBlock.h"
#include "sim/ImageParamSim.h"
#include "sim/TestImage.h"

namespace lumbrel {
namespace {

// One coverage line per process at each of the two sites.
struct CoverageSite {
  std::atomic<bool> written{false};
  int32_t line;
};
CoverageSite gImageSite{{false}, 80};
CoverageSite gParamSite{{false}, 330};

// Runs before the exports' guard: a trace line that cannot be written is dropped.
void CoverOnce(CoverageSite& site) noexcept {
  try {
    if (!site.written.exchange(true)) LogTraceStdV("ONE TIME %s", "[Cover]", ".\\api", site.line, "true");
  } catch (...) {
  }
}

// Holds one reference and drops it unless handed on.
template <typename T>
class Held {
 public:
  Held() = default;
  explicit Held(T* object) : object_(object) {}
  ~Held() {
    if (object_ != nullptr) object_->Release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* get() const { return object_; }
  T** out() { return &object_; }
  T* release() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  T* object_ = nullptr;
};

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

// What QelGetImage makes of an object's geometry.
struct ImageGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t validBits = 0;
  uint16_t colourMode = 1;
  ImageShape shape{};
  uint32_t containerBits = 0;
  uint64_t LineBytes() const { return uint64_t{containerBits / 8} * shape.channels * width; }
};

HRESULT ReadImageGeometry(CQelZQImageParam* param, bool testSize, ImageGeometry* geometry) {
  const HRESULT width = param->GetImageWidth(&geometry->width);
  const HRESULT height = param->GetImageHeight(&geometry->height);
  if (testSize && FAILED(width)) return width;
  if (testSize && FAILED(height)) return height;
  HRESULT read = param->GetValidBitsPerPixel(&geometry->validBits);
  if (FAILED(read)) return read;
  read = param->GetColorMode(&geometry->colourMode);
  if (FAILED(read)) return read;
  geometry->shape = ShapeOfColourMode(geometry->colourMode);
  geometry->containerBits = ContainerBits(geometry->validBits);
  return S_OK;
}

// An image of the geometry whose samples come from data + offset, which must end inside the
// block's size bytes.
HRESULT ImageFromBlock(const ImageGeometry& geometry, const void* data, uint64_t offset, uint64_t size,
                       IQelImage** image) {
  if (BytesNeeded(offset, geometry.LineBytes(), geometry.height) > size) return E_INVALIDARG;
  HRESULT made = QelCreateImage(image, geometry.shape.signalType, geometry.width, geometry.height,
                                geometry.containerBits, geometry.shape.channels, geometry.validBits);
  if (FAILED(made)) return made;
  if (BytesNeeded(offset, (*image)->GetDataSize(), 1) > size) return E_INVALIDARG;
  return (*image)->SetData(static_cast<const uint8_t*>(data) + offset, 0, 0);
}

HRESULT GetImage(IQelImage** out, const void* data, uint64_t size) {
  const bool simulator = SimulatorModeOn();
  if (!simulator && data == nullptr) return E_INVALIDARG;
  *out = nullptr;
  Held<CQelZQImageParam> param;
  Held<IQelImage> image;
  ImageGeometry geometry;
  if (!simulator) {
    auto* v02 = new (std::nothrow) CQelZQImageParamV02();
    if (v02 == nullptr) return E_OUTOFMEMORY;
    *param.out() = v02;
    HRESULT step = v02->Initialize(data, size);
    if (FAILED(step)) return step;
    step = ReadImageGeometry(v02, true, &geometry);
    if (FAILED(step)) return step;
    uint64_t headerSize = 0;
    step = v02->GetImageHeaderSize(&headerSize);
    if (FAILED(step)) return step;
    step = ImageFromBlock(geometry, data, headerSize, size, image.out());
    if (FAILED(step)) return step;
  } else {
    auto* sim = new (std::nothrow) CQelZQImageParamSim();  // not initialised: camera type 0
    if (sim == nullptr) return E_OUTOFMEMORY;
    *param.out() = sim;
    HRESULT step = ReadImageGeometry(sim, false, &geometry);
    if (FAILED(step)) return step;
    if (data != nullptr) {
      uint64_t headerSize = kHeaderBytes;
      sim->GetImageHeaderSize(&headerSize);
      step = ImageFromBlock(geometry, data, headerSize, size, image.out());
      if (FAILED(step)) return step;
    } else {
      step = QelCreateImage(image.out(), QEL_SIGNAL_RAW, kTestImageWidth, kTestImageHeight, 16, 1, kTestImageValidBits);
      if (FAILED(step)) return step;
      step = image.get()->SetData(TestImageSamples().data(), 0, 0);
      if (FAILED(step)) return step;
    }
  }
  image.get()->SetAttachment(param.get());  // the image now holds the object's only reference
  *out = image.release();
  return S_OK;
}

HRESULT GetImageParam(IQelImageParam** out, const void* data, uint64_t size) {
  CQelZQImageParam* param = nullptr;
  if (SimulatorModeOn()) {
    param = new (std::nothrow) CQelZQImageParamSim();
  } else {
    if (data == nullptr) return E_INVALIDARG;
    param = new (std::nothrow) CQelZQImageParamV02();
  }
  *out = nullptr;
  if (param == nullptr) return E_OUTOFMEMORY;
  const HRESULT initialized = param->Initialize(data, size);
  if (FAILED(initialized)) {
    param->Release();
    return initialized;
  }
  *out = param;
  return S_OK;
}

HRESULT GetImageParamForEeprom(IQelImageParam** out, const uint16_t* words, uint64_t count) {
  *out = nullptr;
  auto* param = new (std::nothrow) CQelZQImageParamV02();
  if (param == nullptr) return E_OUTOFMEMORY;
  const HRESULT kept = param->SetEepromData(words, count);
  if (FAILED(kept)) {
    param->Release();
    return kept;
  }
  *out = param;
  return S_OK;
}

}  // namespace
}  // namespace lumbrel

extern "C" {

ZQ_EXPORT HRESULT QelGetImage(IQelImage** out, const void* data, uint64_t size) {
  lumbrel::CoverOnce(lumbrel::gImageSite);
  if (out == nullptr) return E_INVALIDARG;
  const HRESULT result = lumbrel::Guarded([&] { return lumbrel::GetImage(out, data, size); });
  // Null data in raw-block mode leaves *out unwritten; every other failure leaves it null.
  if (FAILED(result) && data != nullptr) *out = nullptr;
  return result;
}

ZQ_EXPORT HRESULT QelGetImageParam(IQelImageParam** out, const void* data, uint64_t size) {
  lumbrel::CoverOnce(lumbrel::gParamSite);
  if (out == nullptr) return E_INVALIDARG;
  return lumbrel::Guarded([&] { return lumbrel::GetImageParam(out, data, size); });
}

ZQ_EXPORT HRESULT QelGetImageParamForEeprom(IQelImageParam** out, const uint16_t* words, uint64_t count) {
  if (out == nullptr) return E_INVALIDARG;
  const HRESULT result = lumbrel::Guarded([&] { return lumbrel::GetImageParamForEeprom(out, words, count); });
  if (FAILED(result)) *out = nullptr;
  return result;
}

}  // extern "C"
