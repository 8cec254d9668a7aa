// The luminance, chroma and output steps of the Bayer pipeline: RGB to YCrCb (step 10), the
// eight-axis adjustment through the eight-colour module (step 11), chroma suppression with the
// cored edge added to Y (step 12) and the output image (step 13).
// Steps 10 to 12 are parallel loops over samples, the output a parallel loop over rows.
#include <cstdlib>
#include <vector>

#include "ColourKernels.h"
#include "DevelopKernels.h"
#include "DevelopParams.h"
#include "EightAxis.h"
#include "RawDevelopVarnBase.h"
#include "drallow/Drallow.h"

namespace keddrin {
namespace {

// Releases the held object when the scope ends, so every early return in the steps below drops the
// images and parameter clone it holds.
template <typename T>
struct Released {
  T* object = nullptr;
  ~Released() {
    if (object != nullptr) object->Release();
  }
};

// The output bit depths CreateOutput accepts; any other value is rejected before an image is made.
bool ValidOutputBits(uint16_t bits) { return bits == 8 || bits == 10 || bits == 12 || bits == 14 || bits == 16; }

// A 14-bit value brought to the output bits: shifted right for 8 to 14 bits, left for 16.
inline int32_t ScaleToBits(int32_t v, uint16_t bits) { return bits <= 14 ? v >> (14 - bits) : v * (1 << (bits - 14)); }

// Signal type and channel count of one output mode, indexed by mode minus 1.
struct ModeShape {
  uint32_t signalType;
  uint32_t channels;
};
// Signal type and channels by output mode 1 .. 5.
constexpr ModeShape kModeShapes[5] = {
    {QEL_SIGNAL_BGR, 3}, {QEL_SIGNAL_BGR, 4}, {QEL_SIGNAL_RGB, 3}, {QEL_SIGNAL_RGB, 4}, {QEL_SIGNAL_YCBCR, 3}};

}  // namespace

// Reads colour planes 0, 1 and 3 as R, G and B (plane 2 is reset after step 5) and writes new Y,
// Cr and Cb planes, each with one value per output-area sample.
HRESULT CQelRawDevelopVarnBase::RGBToYCrCb(DevelopRun& run) {
  if (run.colour[0].empty() || run.colour[1].empty() || run.colour[3].empty() || run.AreaSamples() == 0) {
    return E_INVALIDARG;
  }
  if (run.param == nullptr) return E_FAIL;
  uint16_t w0 = 0, w1 = 0, w2 = 0;
  // The three luminance weights come from the parameter object on every run.
  HRESULT hr = run.param->GetLumaWeights(&w0, &w1, &w2);
  if (FAILED(hr)) return hr;
  hr = run.luma.Create(run.AreaSamples());
  // Each Create runs only if the earlier ones succeeded, so the first allocation failure is the
  // one returned.
  if (SUCCEEDED(hr)) hr = run.cr.Create(run.AreaSamples());
  if (SUCCEEDED(hr)) hr = run.cb.Create(run.AreaSamples());
  if (FAILED(hr)) return hr;
  LumaJob job;
  job.R = run.colour[0].data();
  job.G = run.colour[1].data();
  job.B = run.colour[3].data();
  job.Y = run.luma.data();
  job.Cr = run.cr.data();
  job.Cb = run.cb.data();
  job.w0 = w0;
  job.w1 = w1;
  job.w2 = w2;
  // Only flag 1 selects the grey conversion here.
  job.grey = run.flag == 1;
  const int64_t count = static_cast<int64_t>(run.AreaSamples());
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(count, &begin, &end);
    // Each OpenMP thread converts the sample range ThreadRows gives it.
    LumaSamples(job, begin, end);
  }
  return S_OK;
}

// When colour adjustment is off, the planes pass through unchanged and S_OK is returned;
// DevelopSteps still dumps and reports step 11.
HRESULT CQelRawDevelopVarnBase::EightAxisCorrect(DevelopRun& run) {
  if (run.param == nullptr) return E_INVALIDARG;
  if (run.param->IsColorAdjustEnable() == 0) return S_OK;
  if (run.luma.empty() || run.cr.empty() || run.cb.empty()) return E_INVALIDARG;
  uint32_t width = 0, height = 0;
  // With a region the output is the region's size; otherwise it is the parameter object's output
  // area.
  if (regionSet_) {
    width = region_.width;
    height = region_.height;
  } else {
    uint32_t x = 0, y = 0;
    const HRESULT hr = run.param->GetOutputArea(&x, &y, &width, &height);
    if (FAILED(hr)) return hr;
  }
  // The packed image must hold exactly the planes' samples, e.g. a 4000 by 3000 area needs
  // 12,000,000; the 64-bit product keeps sizes such as 70000 by 70000 from wrapping in 32 bits.
  if (uint64_t{width} * height != run.AreaSamples()) return E_FAIL;
  Released<IQelImage> packed;
  // YCbCr, 16-bit container, three channels, 14 effective bits: the shape AdjustEightAxis also
  // checks on its result.
  HRESULT hr = QelCreateImage(&packed.object, QEL_SIGNAL_YCBCR, width, height, 16, 3, 14);
  if (FAILED(hr)) return hr;
  auto* samples = static_cast<uint16_t*>(packed.object->GetBuffer());
  if (samples == nullptr) return E_FAIL;
  // The advice covers the whole buffer, row padding included, as line bytes times height.
  AdviseHugePages(samples, uint64_t{packed.object->GetLineBytes()} * height);
  EightAxisJob job;
  job.Y = run.luma.data();
  job.Cr = run.cr.data();
  job.Cb = run.cb.data();
  job.packed = samples;
  const int64_t count = static_cast<int64_t>(run.AreaSamples());
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(count, &begin, &end);
    EightAxisPackSamples(job, begin, end);
  }
  // The parameter object is attached after packing, as AdjustEightAxis expects it on the packed
  // image.
  packed.object->SetAttachment(run.param);

  Released<IQelImage> result;
  hr = AdjustEightAxis(packed.object, &result.object);
  if (FAILED(hr)) return hr;
  const auto* adjusted = static_cast<const uint16_t*>(result.object->GetBuffer());
  if (adjusted == nullptr) return E_FAIL;
  // The same job is reused, so unpacking writes the adjusted values back into the Y, Cr and Cb
  // planes the packing read.
  job.adjusted = adjusted;
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(count, &begin, &end);
    EightAxisUnpackSamples(job, begin, end);
  }
  return S_OK;
}

// Needs the edge planes of steps 8 and 9 and the Y, Cr, Cb planes of steps 10 and 11; it rewrites
// Y, Cr and Cb in place.
HRESULT CQelRawDevelopVarnBase::Chroma(DevelopRun& run) {
  if (run.luma.empty() || run.cr.empty() || run.cb.empty() || run.edgeBandPass.empty() || run.edgeCoring.empty() ||
      run.colour[0].empty() || run.colour[1].empty() || run.colour[3].empty() || run.AreaSamples() == 0) {
    return E_INVALIDARG;
  }
  if (run.param == nullptr) return E_FAIL;
  std::vector<unsigned short> k;
  // Six coefficients are fetched; they are copied into job.k at indices 0 to 5.
  HRESULT hr = FetchArray<unsigned short>([&](IQelArray<unsigned short>** a) { return run.param->GetYCCSK(a); }, 6, &k);
  if (FAILED(hr)) return hr;
  // The gain plane is created only when this dump switch is on, so normal runs allocate nothing
  // for it.
  const bool dumpGain = switches_.On("OutputChrom_IntermediateData");
  Plane<uint32_t> gains;
  if (dumpGain) {
    hr = gains.Create(run.AreaSamples());
    if (FAILED(hr)) return hr;
  }
  ChromaJob job;
  for (int n = 0; n < 6; ++n) job.k[n] = k[n];
  job.R = run.colour[0].data();
  job.G = run.colour[1].data();
  job.B = run.colour[3].data();
  job.E = run.edgeBandPass.data();
  job.T = run.edgeCoring.data();
  job.Y = run.luma.data();
  job.Cr = run.cr.data();
  job.Cb = run.cb.data();
  job.gainOut = gains.data();
  const int64_t count = static_cast<int64_t>(run.AreaSamples());
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(count, &begin, &end);
    ChromaSamples(job, begin, end);
  }
  if (dumpGain) {
    // One column: the gain ChromaSamples recorded for each sample.
    switches_.Dump("Chrom_Chrom.txt", run.AreaSamples(), {[d = gains.data()](uint64_t i) { return d[i]; }});
  }
  return S_OK;
}

HRESULT CQelRawDevelopVarnBase::CreateOutput(DevelopRun& run, IQelImage** out) {
  if (out == nullptr || run.luma.empty() || run.cr.empty() || run.cb.empty() || run.AreaSamples() == 0) {
    return E_INVALIDARG;
  }
  *out = nullptr;
  // Mode picks the shape from kModeShapes, e.g. mode 4 gives RGB with four channels.
  if (run.mode < 1 || run.mode > 5 || !ValidOutputBits(run.bits)) return E_INVALIDARG;
  if (run.param == nullptr) return E_FAIL;
  const ModeShape shape = kModeShapes[run.mode - 1];
  // 8 bits use an 8-bit container; 10 to 16 use 16-bit samples with the requested effective bits,
  // e.g. 12.
  const uint32_t containerBits = run.bits == 8 ? 8 : 16;
  Released<IQelImage> image;
  HRESULT hr = S_OK;
  // The offered image is reused only if signal type, size, container bits, channels, effective
  // bits and buffer all match; any mismatch makes a new image.
  IQelImage* offered = offeredOutput_;
  if (offered != nullptr && offered->GetSignalType() == shape.signalType && offered->GetWidth() == run.area.width &&
      offered->GetHeight() == run.area.height && offered->GetBitPerCh() == containerBits &&
      offered->GetChPerPel() == shape.channels && offered->GetEffectiveBitPerCh() == run.bits &&
      offered->GetBuffer() != nullptr) {
    // Every sample of the output is written below: the earlier output serves again, without the
    // clearing and first touches of a new image.
    offered->AddRef();
    // The extra reference matches the one Released gives up at return or passes to *out, so the
    // offer keeps its own.
    image.object = offered;
  } else {
    hr = QelCreateImage(&image.object, shape.signalType, run.area.width, run.area.height, containerBits, shape.channels,
                        run.bits);
    if (FAILED(hr)) return hr;
    // Only a new image gets the page advice.
    AdviseHugePages(image.object->GetBuffer(), uint64_t{image.object->GetLineBytes()} * run.area.height);
  }
  // The parameter clone is made before the samples are written, so that nothing fails after
  // them (an offered image is the command's earlier result).
  Released<IQelImageParam> clone;
  hr = run.param->Clone(&clone.object);
  // A success with a null clone is turned into E_FAIL.
  if (FAILED(hr) || clone.object == nullptr) return FAILED(hr) ? hr : E_FAIL;
  // Mode 5 writes Y, Cb, Cr directly; modes 1 to 4 convert to RGB or BGR.
  hr = run.mode == 5 ? YCrCbToRGBType4(run, image.object) : YCrCbToRGB(run, image.object);
  if (FAILED(hr)) return hr;
  // The clone, not run.param, goes with the output.
  image.object->SetAttachment(clone.object);
  *out = image.object;
  // Ownership passes to the caller; the holder no longer releases it.
  image.object = nullptr;
  return S_OK;
}

HRESULT CQelRawDevelopVarnBase::YCrCbToRGB(DevelopRun& run, IQelImage* image) {
  if (image == nullptr || run.luma.empty() || run.cr.empty() || run.cb.empty()) return E_INVALIDARG;
  auto* buffer = static_cast<uint8_t*>(image->GetBuffer());
  if (buffer == nullptr) return E_FAIL;
  // The dump exists only for 8-bit output; otherwise the before planes stay uncreated.
  const bool dump = run.bits == 8 && switches_.On("OutputYCrCbCvtRGB_IntermediateData");
  Plane<int32_t> before[3];
  if (dump) {
    for (auto& plane : before) {
      const HRESULT hr = plane.CreateZeroed(run.AreaSamples());
      if (FAILED(hr)) return hr;
    }
  }
  RgbOutputJob job;
  job.Y = run.luma.data();
  job.Cr = run.cr.data();
  job.Cb = run.cb.data();
  job.buffer = buffer;
  job.lineBytes = image->GetLineBytes();
  job.width = run.area.width;
  job.channels = image->GetChPerPel();
  // Modes 1 and 2 write BGR order, modes 3 and 4 RGB.
  job.bgr = run.mode == 1 || run.mode == 2;
  job.grey = run.flag == 1;
  job.bits = run.bits;
  job.dumpR = before[0].data();
  job.dumpG = before[1].data();
  job.dumpB = before[2].data();
  // The loop is split by rows because the output has a line stride; each thread writes whole rows.
  const int64_t rows = run.area.height;
#pragma omp parallel
  {
    int64_t begin = 0, end = 0;
    ThreadRows(rows, &begin, &end);
    RgbOutputRows(job, begin, end);
  }
  if (dump) {
    const auto column = [](const Plane<int32_t>& p) {
      return DumpColumn([d = p.data()](uint64_t i) { return static_cast<uint32_t>(d[i]); });
    };
    switches_.Dump("YCrCbCvtRGB.txt", run.AreaSamples(), {column(before[0]), column(before[1]), column(before[2])});
  }
  return S_OK;
}

// Writes three interleaved samples per pixel: Y unsigned, Cb and Cr signed in two's complement at
// the output bits.
HRESULT CQelRawDevelopVarnBase::YCrCbToRGBType4(DevelopRun& run, IQelImage* image) {
  if (image == nullptr || run.luma.empty() || run.cr.empty() || run.cb.empty()) return E_INVALIDARG;
  auto* buffer = static_cast<uint8_t*>(image->GetBuffer());
  if (buffer == nullptr) return E_FAIL;
  const uint32_t lineBytes = image->GetLineBytes();
  const uint16_t bits = run.bits;
  // For 10 bits: Y is clamped to 0..1023 and chroma to -512..511.
  const int32_t top = (1 << bits) - 1;
  const int32_t chromaMin = -(1 << (bits - 1));
  const int32_t chromaMax = (1 << (bits - 1)) - 1;
  // Any nonzero flag writes zero chroma, unlike the RGB path, where only flag 1 selects grey.
  const bool noChroma = run.flag != 0;
  const uint32_t* Y = run.luma.data();
  const short* Cr = run.cr.data();
  const short* Cb = run.cb.data();
  const int64_t rows = run.area.height;
  const uint32_t width = run.area.width;
#pragma omp parallel for schedule(static)
  for (int64_t row = 0; row < rows; ++row) {
    // Rows start lineBytes apart, which may be more than width times three samples.
    uint8_t* line = buffer + static_cast<uint64_t>(row) * lineBytes;
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t n = static_cast<uint64_t>(row) * width + x;
      // For 8 bits the 14-bit values shift right by 6: Y 16383 gives 255, Cb -8192 gives -128; for
      // 16 bits they are multiplied by 4, so Y 16383 gives 65532.
      const int32_t samples[3] = {Clamp(ScaleToBits(static_cast<int32_t>(Y[n]), bits), 0, top),
                                  noChroma ? 0 : Clamp(ScaleToBits(Cb[n], bits), chromaMin, chromaMax),
                                  noChroma ? 0 : Clamp(ScaleToBits(Cr[n], bits), chromaMin, chromaMax)};
      for (uint32_t c = 0; c < 3; ++c) {
        if (bits == 8) {
          // Going through int8_t stores the two's complement byte, e.g. -2 becomes 0xFE.
          line[x * 3 + c] = static_cast<uint8_t>(static_cast<int8_t>(samples[c]));
        } else {
          // 16-bit samples go at x times 3 plus c in 16-bit units; -2 becomes 0xFFFE.
          reinterpret_cast<uint16_t*>(line)[x * 3 + c] = static_cast<uint16_t>(static_cast<int16_t>(samples[c]));
        }
      }
    }
  }
  return S_OK;
}

}  // namespace keddrin
