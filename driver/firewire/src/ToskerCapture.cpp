// CToskerCameraObj: the sizes and binnings of the ZQ36 head, live view with its region of
// interest and measuring areas, and the still with the still ROI (see ToskerCameraObj.h).
//
// Threads: the application's thread.
#include <algorithm>
#include <cstring>

#include "FloatBits.h"
#include "firewire/ToskerCameraObj.h"

using fwfloat::BitsFloat;
using fwfloat::FloatBits;

namespace {

// A rectangle at the origin with the given size, used below as the whole frame of a width and
// height.
constexpr FwRect Frame(int32_t width, int32_t height) { return {0, 0, width, height}; }
constexpr int32_t Width(const FwRect& r) { return r.right - r.left; }
constexpr int32_t Height(const FwRect& r) { return r.bottom - r.top; }

// The binnings each output width can be read out with (live view and still alike).
struct WidthBinnings {
  int32_t width;
  // Indexed by binning 0 to 2. For example, 1224 allows binnings 0 and 1, 612 allows 0 and 2, and
  // 2448 allows only 0.
  bool allowed[3];
};
constexpr WidthBinnings kBinnings[] = {
    {2448, {true, false, false}},
    {1224, {true, true, false}},
    {612, {true, false, true}},
};
// The highest binning index. It matches the size of `allowed`, so a checked binning can index it
// directly.
constexpr int32_t kMaxBinning = 2;

// FindOutputWidth maps kRecordWidth to the sensor-width row, so that width is excluded here
// explicitly. The height must equal the row's height: 1224x960 passes, 1224x961 fails.
bool SizeKnown(int32_t width, int32_t height) {
  const fwroi::OutputWidth* row = fwroi::FindOutputWidth(width);
  return row != nullptr && width != fwroi::kRecordWidth && row->height == height;
}

bool BinningAllowed(int32_t width, int32_t binning) {
  for (const WidthBinnings& entry : kBinnings) {
    // A binning outside 0 to 2 fails before it indexes `allowed`. A width missing from kBinnings
    // falls through to false.
    if (entry.width == width) return binning >= 0 && binning <= kMaxBinning && entry.allowed[binning];
  }
  return false;
}

// The AE shutter's factor for a binning change: more binning gathers more light per pixel.
double BinningShutterFactor(int32_t from, int32_t to) {
  constexpr double kLight[] = {1.0, 2.0, 4.0};
  // Only changes to or from binning 0 move the shutter, so a change between 1 and 2 keeps factor
  // 1. Callers check that both values lie in 0 to 2.
  if (from != 0 && to != 0) return 1.0;
  // For example, from 0 to 2 gives 1.0 / 4.0 = 0.25, and from 1 to 0 gives 2.0 / 1.0 = 2.
  return kLight[from] / kLight[to];
}

// A rectangle scaled by the ratio of two frame sizes.
FwRect ScaleArea(const FwRect& r, int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight) {
  // Multiplies before dividing, and the division truncates. Going from 2448x1920 to 1224x960,
  // {100, 50, 300, 200} becomes {50, 25, 150, 100}.
  return {r.left * newWidth / oldWidth, r.top * newHeight / oldHeight, r.right * newWidth / oldWidth,
          r.bottom * newHeight / oldHeight};
}

}  // namespace

uint32_t CToskerCameraObj::RecordRateValue() const { return m_lvWidth == fwroi::kSensorWidth ? 7 : 16; }

// Reports whether the movie was running and which destination it used, so the caller can restart
// with the same buffer. When not live, nothing is stopped and the call succeeds.
BOOL CToskerCameraObj::StopLiveForChange(bool* live, uint8_t** destination) {
  *live = m_state.load() == kFwStateMovie;
  *destination = m_lvDestination;
  if (!*live) return TRUE;
  return StopLVMovie() ? TRUE : Fail(kCAM_API_CALLED_IN_INVALID_STATE);
}

BOOL CToskerCameraObj::StartLiveAfterChange(uint8_t* destination) {
  // The region is passed as null because this class's StartLVMovie always uses m_lvRoiAligned.
  return StartLVMovie(destination, nullptr) ? TRUE : Fail(kCAM_API_CALLED_IN_INVALID_STATE);
}

// --- Live view ----------------------------------------------------------------------------------

BOOL CToskerCameraObj::SetLVImageSize(int32_t width, int32_t height) {
  if (!CheckCommand(SET_LV_IMAGESIZE)) return FALSE;
  if (!SizeKnown(width, height)) return Fail(kCAM_LV_INVALID_IMAGE_SIZE);
  // Checks the current binning against the new width. With binning 2, asking for 1224 fails.
  if (!BinningAllowed(width, m_lvBinning)) return Fail(kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE);
  // SizeKnown has tied the height to the width, so an equal width means nothing changes.
  if (width == m_lvWidth) return TRUE;
  // Live view stops before anything changes, so no frame is converted with half-changed sizes.
  bool live = false;
  uint8_t* destination = nullptr;
  if (!StopLiveForChange(&live, &destination)) return FALSE;
  const int32_t oldWidth = m_lvWidth, oldHeight = m_lvHeight;
  const FwRect oldFrame = Frame(oldWidth, oldHeight);
  // An area covering the whole old frame becomes the whole new frame, so rounding cannot shrink
  // it. Every other area and the application's copies are scaled.
  const auto follow = [&](FwRect* area, FwRect* application) {
    if (*area == oldFrame) {
      *area = Frame(width, height);
    } else {
      *area = ScaleArea(*area, width, height, oldWidth, oldHeight);
    }
    *application = ScaleArea(*application, width, height, oldWidth, oldHeight);
  };
  // Works on copies. The scaled areas go to the pending slots, and the head's current regions stay
  // as they are until applied.
  FwRect ae = m_aeRegion, focus = m_focusRegion, wb = m_wbArea;
  follow(&ae, &m_appAe);
  follow(&focus, &m_appFocus);
  follow(&wb, &m_appWb);
  m_lvWidth = width;
  m_lvHeight = height;
  // The recording region and ROI reset to the full new frame.
  m_recRegion = m_recRoi = Frame(width, height);
  m_pendingAe = ae;
  m_pendingFocus = focus;
  m_pendingWb = wb;
  // A restart applies the pending areas through StartLVMovie. Otherwise they go to the head at
  // once, sized to the requested ROI in output coordinates.
  if (live) return StartLiveAfterChange(destination);
  const FwRect roiOut = fwroi::ScaleDownROI(width, m_lvRoiRequested);
  if (!ApplyAreasNow(ae, focus, wb, wb, Frame(Width(roiOut), Height(roiOut)))) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  return TRUE;
}

BOOL CToskerCameraObj::SetLVBinningMode(int32_t binning) {
  if (!CheckCommand(SET_LV_BINNINGMODE)) return FALSE;
  if (binning < 0 || binning > kMaxBinning) return Fail(kCAM_LV_INVALID_BINNING_MODE);
  if (!BinningAllowed(m_lvWidth, binning)) return Fail(kCAM_LV_CANNOT_SET_SPECIFIED_BINNING_MODE);
  // Binning cannot change while the live ROI is not the full frame.
  if (fwroi::IsNotFullFrame(m_lvRoiRequested)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  if (binning == m_lvBinning) return TRUE;
  // Stopped first: the stop puts the live AE shutter back, and the move below must follow it.
  bool live = false;
  uint8_t* destination = nullptr;
  if (!StopLiveForChange(&live, &destination)) return FALSE;
  // In manual exposure the shutter register is left untouched.
  if (m_exposureState != kFwExposureManual) {
    const double factor = BinningShutterFactor(m_lvBinning, binning);
    if (factor != 1.0) {
      uint32_t shutter = 0, limit = 0;
      // Shortening is bounded by the lower AE limit and lengthening by the upper one. With a
      // shutter of 8, factor 0.25 and a lower limit of 3, the result is 3.
      const uint32_t limitOffset = factor < 1.0 ? fwreg::kAeShutterLower : fwreg::kAeShutterUpper;
      if (!ReadAdvanced(fwreg::kAeShutter, &shutter) || !ReadAdvanced(limitOffset, &limit)) {
        return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
      }
      const double moved = BitsFloat(shutter) * factor;
      const double bounded =
          factor < 1.0 ? std::max<double>(BitsFloat(limit), moved) : std::min<double>(BitsFloat(limit), moved);
      if (!WriteAdvanced(fwreg::kAeShutter, FloatBits(static_cast<float>(bounded)))) {
        return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
      }
    }
  }
  // Stored only after the shutter write succeeds, so any failure above leaves the old binning in
  // place.
  m_lvBinning = binning;
  if (live) return StartLiveAfterChange(destination);
  return TRUE;
}

BOOL CToskerCameraObj::StartLVMovie(uint8_t* destination, const FwRect* /*region*/) {
  const FwRect window = m_lvRoiAligned;
  if (!CBrambelCameraObj::StartLVMovie(destination, &window)) return FALSE;
  FwRect ae{}, wb{};
  // Reads back the head's AE and WB areas into the members after every start.
  if (!ReadArea(fwarea::kAe, &ae) || !ReadArea(fwarea::kWb, &wb)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_aeRegion = ae;
  m_wbArea = wb;
  if (m_skipPendingRegions == 0) ApplyPendingRegions();
  return TRUE;
}

void CToskerCameraObj::ApplyPendingRegions() {
  const FwRect alignedOut = fwroi::ScaleDownROI(m_lvWidth, m_lvRoiAligned);
  const FwRect window = Frame(Width(alignedOut), Height(alignedOut));
  // Coordinates are relative to the aligned window. A pending area that does not fit inside it
  // falls back to the whole window.
  const auto fitted = [&](const FwRect& region) { return fwroi::RegionInside(alignedOut, region) ? region : window; };
  // Best effort: live view runs whether or not the head takes an area.
  if (!(m_pendingAe == kNoRegion)) {
    const FwRect region = fitted(m_pendingAe);
    CheckAeRegion(&region, 0, 0);
    m_pendingAe = kNoRegion;
  }
  if (!(m_pendingFocus == kNoRegion)) {
    const FwRect region = fitted(m_pendingFocus);
    CheckFCSRegion(&region, 0, 0);
    m_pendingFocus = kNoRegion;
  }
  if (!(m_pendingWb == kNoRegion)) {
    if (m_wbMode != 0) {
      // The WB mode is the application's choice here, not a refusal: the permission is not asked.
      const FwRect region = fitted(m_pendingWb);
      CheckWBRegion(&region, 0, 1, 1);
    } else {
      // With WB mode 0, the head gets the whole window, while m_wbArea keeps the pending area.
      CheckWBRegion(&window, 0, 1, 1);
      m_wbArea = m_pendingWb;
    }
    m_pendingWb = kNoRegion;
  }
}

// --- Recording and still ------------------------------------------------------------------------

BOOL CToskerCameraObj::SetRECBinningMode(int32_t binning) {
  if (!CheckCommand(SET_REC_BINNINGMODE)) return FALSE;
  // Unlike the live and still setters, the binning is not checked against a width here.
  if (binning < 0 || binning > kMaxBinning) return Fail(kCAM_REC_INVALID_BINNING_MODE);
  if (fwroi::IsNotFullFrame(m_recRoi)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_recBinning = binning;
  return TRUE;
}

BOOL CToskerCameraObj::SetSIAImageSize(int32_t width, int32_t height) {
  if (!CheckCommand(SET_SIA_IMAGESIZE)) return FALSE;
  if (!SizeKnown(width, height)) return Fail(kCAM_SIA_INVALID_IMAGE_SIZE);
  if (!BinningAllowed(width, m_siaBinning)) return Fail(kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE);
  // Only the size is stored; nothing stops or restarts.
  if (width != m_siaWidth) {
    m_siaWidth = width;
    m_siaHeight = height;
  }
  return TRUE;
}

BOOL CToskerCameraObj::SetSIABinningMode(int32_t binning) {
  if (!CheckCommand(SET_SIA_BINNINGMODE)) return FALSE;
  if (binning < 0 || binning > kMaxBinning) return Fail(kCAM_SIA_INVALID_BINNING_MODE);
  if (!BinningAllowed(m_siaWidth, binning)) return Fail(kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE);
  if (fwroi::IsNotFullFrame(m_siaRoiRequested)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_siaBinning = binning;
  return TRUE;
}

BOOL CToskerCameraObj::CaptureSIA(uint8_t* destination) {
  // Set only for the duration of the base capture, so SetVideoFormat picks m_siaRoiAligned when no
  // region is passed. It is cleared whether or not the capture started.
  m_formatForStill = true;
  const BOOL started = CBrambelCameraObj::CaptureSIA(destination);
  m_formatForStill = false;
  // This head's still runs without the stress threads.
  if (started) m_stressor.ClearStress();
  return started;
}
