// The raw-processing manager: development (whole and strip by strip), halation rejection and
// noise reduction.
#include <cmath>
#include <cstring>

#include "RawProcSupport.h"
#include "imageparam/Lumbrel.h"
#include "ipcommon/Plimmet.h"
#include "services/RawProcMgr.h"

using rawproc::Held;
using rawproc::QueryImageParam;

namespace {

// Developed output is three-channel BGR, and every strip result must match this count.
constexpr uint32_t kOutputChannels = 3;
// This bits value selects 8-bit containers for the output and the 8-bit halation curve table; any
// other value selects 16-bit containers and the 14-bit table.
constexpr uint16_t kEightBitOutput = 8;
// Halation curve table: 15 AsymmetryIn, 15 AsymmetrySlp, 15 AsymmetryOut values.
constexpr uint32_t kCurveValues = PAVVICK::kCurveTableValues;
// Each of the three curves takes a third of the table, so with 45 values each curve is 15 values
// long.
constexpr uint32_t kCurvePart = kCurveValues / 3;
// Contrast modes 0 to 3 are passed on with the sensitivity; any other mode is not sent.
constexpr int32_t kLastContrastMode = 3;
// Areas 1 to 3 are passed on as given, and anything else becomes area 0.
constexpr int32_t kLastEepromArea = 3;

}  // namespace

// --- development ----------------------------------------------------------------------------

BOOL CRawProcMgr::DevelopRawData(IQelImage** out, const void* data, size_t bytes, uint16_t kind) {
  // The bytes are parsed into a raw image first, and then they take the same path as DevelopImage.
  if (out == nullptr || data == nullptr || bytes == 0) return FALSE;
  Held<IQelImage> raw;
  if (QelGetImage(raw.Out(), data, bytes) != S_OK || !raw) return FALSE;
  return DevelopImage(out, raw.Get(), kind);
}

BOOL CRawProcMgr::DevelopImage(IQelImage** out, IQelImage* raw, uint16_t kind) {
  if (out == nullptr || raw == nullptr) return FALSE;
  // The dump runs before development, so the file holds the raw image as it was received.
  DumpRawImage(raw, nullptr);
  Held<IQelImage> result;
  HRESULT hr = E_FAIL;
  // The kind picks the command type; an unknown kind returns FALSE before any command is created.
  if (kind == kDevelopRaw) {
    hr = DevelopRaw(result.Out(), raw);
  } else if (kind == kDevelopShift) {
    hr = DevelopShift(result.Out(), raw);
  } else if (kind >= kDevelopShift3CCD && kind <= kDevelopShift3CCDLast) {
    hr = DevelopShift3CCD(result.Out(), raw);
  } else {
    return FALSE;
  }
  if (FAILED(hr) || !result) return FALSE;
  *out = result.Detach();
  return TRUE;
}

void CRawProcMgr::ApplyDevelopLUTs(IQelImage* raw) {
  // When all four tables are null, the image parameter is not queried at all; otherwise all four
  // are passed, including any null ones.
  if (luts_[0] == nullptr && luts_[1] == nullptr && luts_[2] == nullptr && luts_[3] == nullptr) return;
  Held<Lumbrel::IQelZQImageParam> param;
  if (FAILED(QueryImageParam(raw, &param))) return;
  // Failures here leave the tables as they were; the development goes on.
  (void)param->SetGammaTable(luts_[0], luts_[1], luts_[2]);
  (void)param->SetToneTable(luts_[3]);
}

template <class ICmd>
HRESULT CRawProcMgr::PrepareDevelop(IQelImage* raw, ICmd** command) {
  ApplyDevelopLUTs(raw);
  Held<ICmd> made;
  HRESULT hr = rawproc::CreateCommand(develop_, &made);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = made->SetParam(raw))) return hr;
  if (FAILED(hr = made->SetBits(bits_))) return hr;
  if (FAILED(hr = made->SetMode(mode_))) return hr;
  if (FAILED(hr = made->SetFlag(flag_))) return hr;
  // A cancel left from before this development does not stop it.
  SinkOf<ICmd>()->SetCancel(0);
  // The command reports progress and cancel through the sink of its own type, which also feeds
  // UpdateProgress.
  made->SetEventSink(SinkOf<ICmd>());
  *command = made.Detach();
  return S_OK;
}

template <class ICmd>
HRESULT CRawProcMgr::DevelopWhole(IQelImage** out, IQelImage* raw) {
  if (raw == nullptr || out == nullptr) return E_INVALIDARG;
  if (develop_ == nullptr || SinkOf<ICmd>() == nullptr) return E_FAIL;
  Held<ICmd> command;
  HRESULT hr = PrepareDevelop(raw, command.Out());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = command->Execute())) return hr;
  Held<IQelImage> result;
  if (FAILED(hr = command->GetResult(result.Out()))) return hr;
  if (!result) return E_FAIL;
  *out = result.Detach();
  return S_OK;
}

// The area is cut into horizontal strips numbered from 1, each of full width. For example, height
// 10 in 3 strips gives 3 rows each (3.33 rounded), so strip 3 starts at row 6 and takes the last 4
// rows.
BOOL CRawProcMgr::GetStripRect(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height, uint32_t areaWidth,
                               uint32_t areaHeight, uint16_t strip, uint16_t count) {
  if (x == nullptr || y == nullptr || width == nullptr || height == nullptr || areaWidth == 0 || areaHeight == 0 ||
      strip == 0 || count == 0 || strip > count || areaHeight < count) {
    return FALSE;
  }
  // Adding 0.5 before truncation rounds to the nearest row: height 9 in 6 strips gives 1.5, which
  // becomes 2.
  uint32_t rows = static_cast<uint32_t>(static_cast<double>(areaHeight) / count + 0.5);
  // Rounding up may leave the last strip without a row (height 9 in 6 strips would start it at
  // row 10): then every strip but the last takes the rounded-down share.
  if (uint64_t{rows} * (count - 1u) >= areaHeight) rows = areaHeight / count;
  const uint32_t top = rows * (strip - 1u);
  *x = 0;
  *y = top;
  *width = areaWidth;
  *height = strip == count ? areaHeight - top : rows;
  // Strips must not outnumber rows, so every strip gets at least one row.
  return TRUE;
}

template <class ICmd>
HRESULT CRawProcMgr::DevelopStrips(IQelImage** out, IQelImage* raw) {
  if (raw == nullptr || out == nullptr) return E_INVALIDARG;
  if (develop_ == nullptr || SinkOf<ICmd>() == nullptr) return E_FAIL;
  // A single strip gains nothing from splitting, so the whole image is developed at once.
  if (stripCount_ < 2) return DevelopWhole<ICmd>(out, raw);
  Held<ICmd> command;
  HRESULT hr = PrepareDevelop(raw, command.Out());
  if (FAILED(hr)) return hr;

  Held<Lumbrel::IQelZQImageParam> param;
  if (FAILED(hr = QueryImageParam(raw, &param))) return hr;
  uint32_t areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
  if (FAILED(hr = param->GetOutputArea(&areaX, &areaY, &areaWidth, &areaHeight))) return hr;
  // Every strip needs at least one row, as GetStripRect requires.
  if (areaWidth == 0 || areaHeight < stripCount_) return E_INVALIDARG;

  // An 8-bit output uses 8-bit containers; any other bit count is held in 16-bit containers.
  const uint32_t containerBits = bits_ == kEightBitOutput ? 8u : 16u;
  Held<IQelImage> output;
  if (FAILED(hr = QelCreateImage(output.Out(), QEL_SIGNAL_BGR, areaWidth, areaHeight, containerBits, kOutputChannels,
                                 bits_))) {
    return hr;
  }
  // The strips are copied straight into this buffer, so a missing buffer ends the development
  // here.
  if (!output || output->GetBuffer() == nullptr) return E_OUTOFMEMORY;
  Held<IQelImageParam> clone;
  if (FAILED(hr = param->Clone(clone.Out()))) return hr;
  if (!clone) return E_FAIL;
  // The output gets a clone of the raw image's parameter, so it carries its own parameters,
  // separate from those of the raw image.
  output->SetAttachment(clone.Get());

  // Strips always start at column 0 and span the full area width, so each one fills whole output
  // rows and can be placed with one copy at row y times this row size.
  const uint64_t rowBytes = output->GetLineBytes();
  auto* target = static_cast<uint8_t*>(output->GetBuffer());
  for (uint16_t strip = 1; strip <= stripCount_; ++strip) {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    if (!GetStripRect(&x, &y, &width, &height, areaWidth, areaHeight, strip, stripCount_)) return E_FAIL;
    // One prepared command is reused for every strip; only the region of interest changes between
    // runs.
    if (FAILED(hr = command->SetROI(x, y, width, height))) return hr;
    if (FAILED(hr = command->Execute())) return hr;
    Held<IQelImage> part;
    if (FAILED(hr = command->GetResult(part.Out()))) return hr;
    // The strip goes straight into the output, so it must be exactly the rows asked for.
    if (!part || part->GetWidth() != width || part->GetHeight() != height || part->GetChPerPel() != kOutputChannels ||
        part->GetBitPerCh() != containerBits || part->GetLineBytes() != rowBytes ||
        part->GetDataSize() != rowBytes * height || part->GetBuffer() == nullptr) {
      return E_FAIL;
    }
    // Strip rows go to output row y onward, so strip 3 of the example above lands at byte offset 6
    // x rowBytes.
    std::memcpy(target + rowBytes * y, part->GetBuffer(), rowBytes * height);
  }
  *out = output.Detach();
  return S_OK;
}

HRESULT CRawProcMgr::DevelopRaw(IQelImage** out, IQelImage* raw) {
  // The plain raw development always runs in one piece, whatever the strip count.
  return DevelopWhole<KEDDRIN::IRawDevelopCmd>(out, raw);
}

HRESULT CRawProcMgr::DevelopShift(IQelImage** out, IQelImage* raw) {
  // Both pixel-shift kinds are developed strip by strip when InitProgress has set more than one
  // strip.
  return DevelopStrips<KEDDRIN::IShiftRawDevelopCmd>(out, raw);
}

HRESULT CRawProcMgr::DevelopShift3CCD(IQelImage** out, IQelImage* raw) {
  return DevelopStrips<KEDDRIN::IShift3CCDRawDevelopCmd>(out, raw);
}

// --- halation rejection and noise reduction -------------------------------------------------

BOOL CRawProcMgr::ExecHalationRejection(IQelImage** out, IQelImage* in, uint32_t strength, uint32_t saturation,
                                        uint32_t curveLevel, int16_t sensitivity, int32_t contrastMode) {
  using ICmd = PAVVICK::IHalationRejectionCmd;
  // The bound halation module and its sink are required before any command is made.
  if (out == nullptr || in == nullptr || halation_ == nullptr || SinkOf<ICmd>() == nullptr) return FALSE;
  Held<ICmd> command;
  if (FAILED(rawproc::CreateCommand(halation_, &command))) return FALSE;

  // The table starts zeroed so that a level the table does not have leaves zero curves.
  int32_t curve[kCurveValues] = {};
  // A level outside the table leaves the zeros.
  const int32_t level = static_cast<int32_t>(curveLevel);
  // Return values are ignored; the zeros stay when the table lookup fails.
  if (bits_ == kEightBitOutput) {
    (void)command->GetCurveTable8bit(level, curve);
  } else {
    (void)command->GetCurveTable14bit(level, curve);
  }

  Held<Lumbrel::IQelZQImageParam> param;
  if (FAILED(QueryImageParam(in, &param))) return FALSE;
  Held<IQelArray<uint32_t>> values;
  // One integer array sized for a single curve is reused for all three curves.
  if (FAILED(QelCreateArray(rawproc::Id(rawproc::RawProcId::kIntegerArray), values.OutVoid())) || !values) {
    return FALSE;
  }
  if (FAILED(values->Allocate(kCurvePart)) || values->GetPointer() == nullptr || values->GetCount() < kCurvePart) {
    return FALSE;
  }
  // The parameter object copies the values, so one array carries all three curves in turn.
  const auto setCurve = [&](uint32_t part, auto&& set) {
    std::memcpy(values->GetPointer(), curve + part * kCurvePart, kCurvePart * sizeof(uint32_t));
    return SUCCEEDED(set());
  };
  // The curves are set in the order In, Slp, Out; the first failure stops the rest and returns
  // FALSE.
  if (!setCurve(0, [&] { return param->SetAsymmetryIn(values.Get()); }) ||
      !setCurve(1, [&] { return param->SetAsymmetrySlp(values.Get()); }) ||
      !setCurve(2, [&] { return param->SetAsymmetryOut(values.Get()); })) {
    return FALSE;
  }
  // The unsigned arguments are cast to the signed values the parameter takes.
  if (FAILED(param->SetStrength(static_cast<int32_t>(strength))) ||
      FAILED(param->SetSaturation(static_cast<int32_t>(saturation)))) {
    return FALSE;
  }
  // Other contrast modes set no pair: the object keeps its own.
  if (contrastMode >= 0 && contrastMode <= kLastContrastMode) {
    // The pair holds the sensitivity first and then the mode.
    const int16_t pair[2] = {sensitivity, static_cast<int16_t>(contrastMode)};
    (void)param->SetContrastMode(pair);
  }
  // A cancel left over from an earlier run is cleared before this one starts.
  SinkOf<ICmd>()->SetCancel(0);
  command->SetEventSink(SinkOf<ICmd>());
  // The parameter changes above are made before SetParam, so the command sees them when it is
  // given the image.
  if (FAILED(command->SetParam(in)) || FAILED(command->Execute())) return FALSE;
  Held<IQelImage> result;
  if (FAILED(command->GetOutput(result.Out())) || !result) return FALSE;
  *out = result.Detach();
  return TRUE;
}

// Noise reduction runs one command on the input image after setting its area, and hands back the
// command's output.
BOOL CRawProcMgr::ExecNoiseReduction(IQelImage** out, IQelImage* in, int32_t area) {
  using ICmd = NOSTRID::INoiseReductionCmd;
  if (out == nullptr || in == nullptr || noise_ == nullptr || SinkOf<ICmd>() == nullptr) return FALSE;
  Held<ICmd> command;
  if (FAILED(rawproc::CreateCommand(noise_, &command))) return FALSE;
  // Area 2 stays 2, while area 0 or area 5 both become 0.
  const uint16_t eepromArea = area >= 1 && area <= kLastEepromArea ? static_cast<uint16_t>(area) : 0;
  Held<Lumbrel::IQelZQImageParam> param;
  if (FAILED(QueryImageParam(in, &param)) || FAILED(param->SetEepromArea(eepromArea))) return FALSE;
  SinkOf<ICmd>()->SetCancel(0);
  command->SetEventSink(SinkOf<ICmd>());
  if (FAILED(command->SetParam(in)) || FAILED(command->Execute())) return FALSE;
  Held<IQelImage> result;
  if (FAILED(command->GetOutput(result.Out())) || !result) return FALSE;
  *out = result.Detach();
  return TRUE;
}
