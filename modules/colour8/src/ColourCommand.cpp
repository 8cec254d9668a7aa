// What the two eight-colour commands share (see ColourCommand.h).
// Threads: the command's caller; conversions and the engine use OpenMP worker threads.
#include "ColourCommand.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"
#include "modules/common/SupportRoutines.h"
#include "platform/HugePages.h"

namespace corvale {

using qelmodule::ReleaseAndNull;

namespace {

constexpr uint32_t kColourChannels = 3;
constexpr uint32_t kEngineBits8 = 8;
constexpr uint32_t kEngineBits14 = 14;

// Below this many samples a loop runs on the calling thread alone (same bytes, no worker wake-up).
constexpr int64_t kParallelSamples = 49152;

bool IsColourSignal(QelSignalType type) { return type == QEL_SIGNAL_BGR || type == QEL_SIGNAL_YCBCR; }

// An 8-bit B, G, R colour converts to chroma of -128 ... 128; +128 would read back as the byte
// -128 and turn pure red or blue into its opposite, so the converted chroma is clamped to a byte.
void ClampChromaToByte(int16_t* samples, int64_t pixels) {
#pragma omp parallel for schedule(static) if (pixels * 3 >= kParallelSamples)
  for (int64_t p = 0; p < pixels; ++p) {
    samples[3 * p + 1] = static_cast<int16_t>(std::clamp<int32_t>(samples[3 * p + 1], -128, 127));
    samples[3 * p + 2] = static_cast<int16_t>(std::clamp<int32_t>(samples[3 * p + 2], -128, 127));
  }
}

// The earlier result, for the new run to write over, when this command holds its only reference
// and it has the input's form (a caller still holding it keeps seeing its samples unchanged);
// null otherwise, the earlier result then released. *result is null afterwards in both cases.
IQelImage* TakeReusableResult(IQelImage** result, IQelImage& input) {
  IQelImage* previous = *result;
  *result = nullptr;
  if (previous == nullptr) return nullptr;
  previous->AddRef();
  const bool onlyOurs = previous->Release() == 1;
  if (onlyOurs && previous->GetSignalType() == input.GetSignalType() && previous->GetWidth() == input.GetWidth() &&
      previous->GetHeight() == input.GetHeight() && previous->GetBitPerCh() == input.GetBitPerCh() &&
      previous->GetChPerPel() == input.GetChPerPel() &&
      previous->GetEffectiveBitPerCh() == input.GetEffectiveBitPerCh()) {
    previous->SetAttachment(nullptr);  // as a new image
    return previous;
  }
  previous->Release();
  return nullptr;
}

}  // namespace

HRESULT TakeColourInput(IQelImage* image, IQelImage** held) {
  if (image == nullptr || !IsColourSignal(image->GetSignalType())) return E_FAIL;
  IQelImage* taken = nullptr;
  switch (image->GetBitPerCh()) {
    case 8: {
      const HRESULT hr = QelCreateImage(&taken, image->GetSignalType(), image->GetWidth(), image->GetHeight(), 16,
                                        image->GetChPerPel(), image->GetEffectiveBitPerCh());
      if (FAILED(hr)) return hr;
      const auto* source = static_cast<const uint8_t*>(image->GetBuffer());
      auto* target = static_cast<uint16_t*>(taken->GetBuffer());
      if (source == nullptr || target == nullptr) {
        taken->Release();
        return E_FAIL;
      }
      const int64_t count = static_cast<int64_t>(image->GetDataSize());
#pragma omp parallel for schedule(static) if (count >= kParallelSamples)
      for (int64_t i = 0; i < count; ++i) target[i] = source[i];
      break;
    }
    case 16:
      taken = image;
      taken->AddRef();
      break;
    default:
      return E_INVALIDARG;
  }
  ReleaseAndNull(*held);
  *held = taken;
  return S_OK;
}

HRESULT CheckColourImage(IQelImage* input, const ColourCommandTexts& texts) {
  const char* failure = nullptr;
  if (input == nullptr) {
    failure = texts.inputInvalid;
  } else if (input->GetWidth() == 0) {
    failure = texts.widthInvalid;
  } else if (input->GetHeight() == 0) {
    failure = texts.heightInvalid;
  } else if (input->GetChPerPel() != kColourChannels) {
    failure = texts.channelsInvalid;
  } else if (!IsColourSignal(input->GetSignalType())) {
    failure = texts.signalInvalid;
  } else if (input->GetEffectiveBitPerCh() < 8 || input->GetEffectiveBitPerCh() > 16) {
    failure = texts.bitsInvalid;
  }
  if (failure == nullptr) return S_OK;
  OutputDebugLog(failure);
  return E_INVALIDARG;
}

EngineRun RunColourEngine(IQelImage* input, const int32_t* parameters, const char* timingFormat, IQelImage** result,
                          HRESULT* imageResult) {
  const QelSignalType signal = input->GetSignalType();
  const uint32_t width = input->GetWidth();
  const uint32_t height = input->GetHeight();
  const uint32_t bits = input->GetEffectiveBitPerCh();
  // Whatever happens, the earlier result leaves *result: a failed run leaves no result behind.
  IQelImage* output = TakeReusableResult(result, *input);
  if (output == nullptr) {
    // Not cleared: the engine writes every sample.
    *imageResult =
        QelCreateImageEx(&output, signal, width, height, input->GetBitPerCh(), input->GetChPerPel(), bits, 0);
    if (FAILED(*imageResult)) return EngineRun::kImageFailed;
    zq::platform::AdviseHugePages(output->GetBuffer(), output->GetDataSize());
  }
  auto* in = static_cast<int16_t*>(input->GetBuffer());
  auto* out = static_cast<int16_t*>(output->GetBuffer());
  if (in == nullptr || out == nullptr || input->GetBitPerCh() != 16) {
    output->Release();
    return EngineRun::kEngineFailed;
  }
  const int64_t pixels = int64_t{width} * height;
  if (signal == QEL_SIGNAL_BGR) {
    qelmodule::ConvertRGBToYCbCr(in, static_cast<int>(width), static_cast<int>(height));
    if (bits == kEngineBits8) ClampChromaToByte(in, pixels);
  }
  ColorImageDesc inDesc{width, height, input->GetChPerPel(), bits, kColourSpaceYCbCr, in};
  ColorImageDesc outDesc{};
  outDesc.samples = out;
  auto work = std::make_unique<ColorAdjustWork>();
  qelmodule::ErrorLogList errors;
  work->AttachErrorLog(&errors);
  const Stopwatch stopwatch;
  bool done = false;
  if (bits == kEngineBits14) {
    done = ColorAdjust14bit(work.get(), &inDesc, parameters, &outDesc);
  } else if (bits == kEngineBits8) {
    done = ColorAdjust8bit(work.get(), &inDesc, parameters, &outDesc);
  }
  const double seconds = stopwatch.Seconds();
  if (done && signal == QEL_SIGNAL_BGR) {
    qelmodule::ConvertYCbCrToRGB(out, static_cast<int>(width), static_cast<int>(height), bits);
  }
  LogTraceV(timingFormat, static_cast<int>(seconds * 1000.0), seconds);
  for (const std::string& line : errors) OutputDebugLog((line + "\n").c_str());
  if (!done) {
    output->Release();
    return EngineRun::kEngineFailed;
  }
  *result = output;
  return EngineRun::kDone;
}

HRESULT HandOutColourResult(IQelImage* result, IQelImage** out, const ColourCommandTexts& texts) {
  if (out == nullptr) {
    OutputDebugLog(texts.resultOutNull);
    return E_INVALIDARG;
  }
  *out = nullptr;
  if (result == nullptr) return E_FAIL;
  const QelSignalType signal = result->GetSignalType();
  if (!IsColourSignal(signal)) return E_FAIL;
  LogTraceV(texts.resultTrace, static_cast<void*>(out));
  if (result->GetEffectiveBitPerCh() != kEngineBits8) {
    result->AddRef();
    *out = result;
    return S_OK;
  }
  const uint32_t container = signal == QEL_SIGNAL_YCBCR ? 16 : 8;
  IQelImage* copy = nullptr;
  const HRESULT hr = QelCreateImage(&copy, signal, result->GetWidth(), result->GetHeight(), container,
                                    result->GetChPerPel(), kEngineBits8);
  if (FAILED(hr)) return hr;
  const auto* source = static_cast<const uint16_t*>(result->GetBuffer());
  void* target = copy->GetBuffer();
  if (source == nullptr || target == nullptr) {
    copy->Release();
    return E_FAIL;
  }
  const int64_t count = static_cast<int64_t>(result->GetDataSize() / sizeof(uint16_t));
  if (container == 16) {
    std::memcpy(target, source, static_cast<size_t>(count) * sizeof(uint16_t));
  } else {
    auto* bytes = static_cast<uint8_t*>(target);
#pragma omp parallel for schedule(static) if (count >= kParallelSamples)
    for (int64_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(source[i] & 0xFF);
  }
  *out = copy;
  return S_OK;
}

}  // namespace corvale
