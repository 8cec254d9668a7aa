// The three-plane commands' result conversion (see ThreePlaneResult.h).
#include "ThreePlaneResult.h"

#include <algorithm>

#include "DevelopParams.h"
#include "DevelopPlanes.h"
#include "EightAxis.h"
#include "ipcommon/Plimmet.h"

namespace keddrin {
namespace {

// Shifts left for a positive count, arithmetically right for a negative one.
inline int32_t ShiftBy(int32_t v, int shift) { return shift >= 0 ? v * (1 << shift) : v >> -shift; }

}  // namespace

HRESULT ConvertThreePlaneResult(IQelImage* output, uint16_t bits, IQelImage** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (output == nullptr || output->GetChPerPel() != 3 || output->GetBitPerCh() != 16 ||
      output->GetBuffer() == nullptr) {
    return E_INVALIDARG;
  }
  if (bits == 14) return output->Clone(out);
  if (bits != 8 && bits != 10 && bits != 12 && bits != 16) return E_INVALIDARG;
  Held<Lumbrel::IQelZQImageParam> param;
  HRESULT hr = output->QueryAttachment(Lumbrel::IID_IQelZQImageParam, reinterpret_cast<void**>(&param.object));
  if (FAILED(hr)) return hr;
  if (param.object == nullptr) return E_FAIL;
  Held<IQelImage> image;
  const uint32_t width = output->GetWidth();
  const uint32_t height = output->GetHeight();
  // Bits 8 are stored in 8-bit samples, and every other accepted depth in 16-bit samples.
  hr = QelCreateImage(&image.object, output->GetSignalType(), width, height, bits == 8 ? 8 : 16, 3, bits);
  if (FAILED(hr)) return hr;
  const auto* source = static_cast<const uint16_t*>(output->GetBuffer());
  void* target = image.object->GetBuffer();
  if (target == nullptr) return E_FAIL;
  AdviseHugePages(target, uint64_t{image.object->GetLineBytes()} * height);
  const int64_t samples = int64_t{width} * height * 3;
  const bool luminanceChroma = output->GetSignalType() == QEL_SIGNAL_YCBCR;
  if (luminanceChroma) {
    // Example, 10 bits: Y 16383 >> 4 = 1023 = top, and chroma -16384 >> 5 = -512 = chromaMin. For
    // 16 bits the shifts go left: Y 16383 * 4 = 65532, chroma 16383 * 2 = 32766.
    const int lumaShift = bits - 14;
    const int chromaShift = bits - 15;
    const int32_t top = (1 << bits) - 1;
    const int32_t chromaMin = -(1 << (bits - 1));
    const int32_t chromaMax = (1 << (bits - 1)) - 1;
    auto* bytes = static_cast<uint8_t*>(target);
    auto* words = static_cast<uint16_t*>(target);
#pragma omp parallel for schedule(static)
    for (int64_t n = 0; n < samples; ++n) {
      // Samples are interleaved three per pixel. Index n % 3 == 0 is Y, read unsigned, and the
      // other two are read as signed 16-bit.
      const int32_t v = (n % 3 == 0)
                            ? Clamp(ShiftBy(source[n], lumaShift), 0, top)
                            : Clamp(ShiftBy(static_cast<int16_t>(source[n]), chromaShift), chromaMin, chromaMax);
      if (bits == 8) {
        bytes[n] = static_cast<uint8_t>(static_cast<int8_t>(v));
      } else {
        words[n] = static_cast<uint16_t>(static_cast<int16_t>(v));
      }
    }
  } else if (bits == 8) {
    auto* bytes = static_cast<uint8_t*>(target);
#pragma omp parallel for schedule(static)
    // Shifting right by 6 takes 14 bits to 8, so 16383 becomes 255.
    for (int64_t n = 0; n < samples; ++n) bytes[n] = static_cast<uint8_t>(source[n] >> 6);
  } else {
    hr = image.object->SetData(source, bits - 14, 0);
    if (FAILED(hr)) return hr;
  }
  // The new image goes to *out with a clone of the source's parameter object attached.
  return HandOverWithParamClone(&image.object, param.object, out);
}

}  // namespace keddrin
