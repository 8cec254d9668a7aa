// CToskerCameraObj: construction and defaults, the measuring areas (AE, focus, white balance)
// with their registers, the regions of interest and the white-balance operations of the ZQ36
// head (see ToskerCameraObj.h). The video format and the conversions are in ToskerFormat.cpp.
//
// Threads: the application's thread; InitCameraThread on the initialisation thread.
#include "firewire/ToskerCameraObj.h"

#include <new>

namespace {

// A rectangle at the origin with the given size; Width and Height are right - left and bottom -
// top.
constexpr FwRect Frame(int32_t width, int32_t height) { return {0, 0, width, height}; }
constexpr int32_t Width(const FwRect& r) { return r.right - r.left; }
constexpr int32_t Height(const FwRect& r) { return r.bottom - r.top; }
// Alignment of MapRegion for the AE and focus areas, and for the WB area.
constexpr int32_t kMeasuringAlignment = 2;
constexpr int32_t kWbAlignment = 8;
// GetROIInfo's fixed answers.
constexpr int32_t kRoiInfoA = 1, kRoiInfoB = 3;

}  // namespace

// The staging buffer uses nothrow new, so it may be null. Live and still sizes start at the full
// sensor.
CToskerCameraObj::CToskerCameraObj(K1394AdapterHandle adapter, uint8_t nodeId, uint8_t speedCode, uint8_t irmNodeId)
    : CBrambelCameraObj(adapter, nodeId, speedCode, irmNodeId), m_staging(new (std::nothrow) uint8_t[kStagingBytes]) {
  m_lvWidth = m_siaWidth = fwroi::kSensorWidth;
  m_lvHeight = m_siaHeight = fwroi::kSensorHeight;
  m_recWidth = kRecordWidth;
  m_recHeight = kRecordHeight;
  m_manualGains = {300.0, 0.0, 200.0};
  m_frameBufferBytes = kToskerFrameBufferBytes;
  m_recordFrameWidth = kRecordWidth;
  m_recordFrameHeight = kRecordHeight;
  // Four bytes per recorded pixel.
  m_recordBufferBytes = static_cast<uint32_t>(kRecordWidth) * kRecordHeight * 4;
  m_workBufferBytes = static_cast<uint32_t>(kStagingBytes);
  m_aeRegion = m_focusRegion = fwroi::kFullSensor;
  m_format7Spaces = 6;
  m_serialDigits = 4;
  m_imagerWidthUm = 8445.6;
  m_imagerHeightUm = 6624.0;
}

CToskerCameraObj::~CToskerCameraObj() {
  // The initialisation and transfer threads run this object's own operations (the transfer
  // thread converts into the staging buffer): both end before this part of the object goes.
  StopTimer(&m_initTimerId);
  StopTimer(&m_transferTimerId);
  JoinInitThread();
  StopTransferThread();
}

// A fixed table for this head; static, so the returned reference stays valid.
const std::array<uint32_t, 3>& CToskerCameraObj::IsoGains() const {
  static constexpr std::array<uint32_t, 3> kGains{0, 84, 168};
  return kGains;
}

// --- Initialisation ---------------------------------------------------------------------------

BOOL CToskerCameraObj::InitCameraThread() {
  // Mode 0 skips all head setup and still reports success.
  if (m_initMode == 0) {
    FinishInitialisation(true);
    return TRUE;
  }
  // Resets the sizes as the constructor does. It then forces full-sensor areas past the permission
  // checks, stopping at the first area the head refuses.
  const auto headSteps = [this]() -> bool {
    m_lvWidth = m_siaWidth = fwroi::kSensorWidth;
    m_lvHeight = m_siaHeight = fwroi::kSensorHeight;
    m_recWidth = kRecordWidth;
    m_recHeight = kRecordHeight;
    m_recRegion = m_recRoi = Frame(m_lvWidth, m_lvHeight);
    // Full-sensor areas on the head; the next live-view start applies them again.
    const FwRect full = fwroi::kFullSensor;
    if (!CheckFCSRegion(&full, 1, 1)) return false;
    m_pendingFocus = m_focusRegion;
    if (!CheckAeRegion(&full, 1, 1)) return false;
    m_pendingAe = m_aeRegion;
    if (!CheckWBRegion(&full, 1, 1, 1)) return false;
    m_pendingWb = m_wbArea;
    return true;
  };
  // headSteps runs only after the common steps succeed, and FinishInitialisation gets the outcome
  // either way.
  const bool success = RunInitialisationSteps() && headSteps();
  FinishInitialisation(success);
  return success ? TRUE : FALSE;
}

// --- Measuring areas --------------------------------------------------------------------------

BOOL CToskerCameraObj::WriteArea(uint32_t valueOffset, const FwRect& area) {
  // Written as x, width, y, height to four consecutive quadlets; for example, {10, 20, 110, 220}
  // writes 10, 100, 20, 200. A negative value stops the loop, and earlier writes stay on the head.
  const int32_t values[4] = {area.left, Width(area), area.top, Height(area)};
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t offset = valueOffset + 4 * i;
    if (values[i] < 0 ||
        !SetAdvancedFeatureValue(offset - fwarea::kInquiryBelowValue, offset, static_cast<uint32_t>(values[i]))) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CToskerCameraObj::ReadArea(uint32_t valueOffset, FwRect* area) {
  uint32_t values[4] = {};
  if (!ReadAdvanced(valueOffset, values, 4)) return FALSE;
  // Each value is masked to 12 bits (0 to 4095) and the rectangle is rebuilt as x, y, x + width, y
  // + height.
  const int32_t x = static_cast<int32_t>(values[0] & 0xFFF), width = static_cast<int32_t>(values[1] & 0xFFF);
  const int32_t y = static_cast<int32_t>(values[2] & 0xFFF), height = static_cast<int32_t>(values[3] & 0xFFF);
  *area = {x, y, x + width, y + height};
  return TRUE;
}

bool CToskerCameraObj::LiveRoiInEffect() const {
  // True when the requested live ROI, scaled down, differs from the full live frame.
  return !(fwroi::ScaleDownROI(m_lvWidth, m_lvRoiRequested) == Frame(m_lvWidth, m_lvHeight));
}

bool CToskerCameraObj::InsideAlignedLiveRoi(const FwRect& region) const {
  return fwroi::RegionInside(fwroi::ScaleDownROI(m_lvWidth, m_lvRoiAligned), region);
}

BOOL CToskerCameraObj::AdjustArea(const FwRect* region, FwRect* adjusted) {
  // An inverted rectangle is refused. Null means the whole live frame, which is then fitted to the
  // requested ROI and checked.
  if (region != nullptr && (region->right < region->left || region->bottom < region->top)) {
    return Fail(kCAM_API_PARAM_OUT_OF_RANGE);
  }
  const FwRect given = region != nullptr ? *region : Frame(m_lvWidth, m_lvHeight);
  *adjusted = fwroi::AdjustRegionToROI(m_lvWidth, m_lvHeight, m_lvRoiRequested, given);
  if (!fwroi::CheckROIGeometry(*adjusted, m_lvWidth)) return Fail(kCAM_API_PARAM_OUT_OF_RANGE);
  return TRUE;
}

// force skips the containment test and skipPermission skips CheckCommand, but AE always needs
// CheckExposureCommand. The region is scaled up while an aligned ROI is set, mapped with alignment
// 2, written, and stored twice: scaled down as the head-side region and as given for the Get
// calls.
BOOL CToskerCameraObj::CheckMeasuringArea(MeasuringArea kind, const FwRect* region, uint8_t force,
                                          uint8_t skipPermission) {
  FwRect adjusted{};
  if (!AdjustArea(region, &adjusted)) return FALSE;
  if (force == 0 && !InsideAlignedLiveRoi(adjusted)) return Fail(kCAM_API_PARAM_OUT_OF_RANGE);
  if (kind == MeasuringArea::kAe) {
    if (skipPermission == 0 && !CheckCommand(SET_AE_REGION)) return FALSE;
    if (!CheckExposureCommand(SET_AE_REGION)) return FALSE;
  } else if (skipPermission == 0 && !CheckCommand(SET_FCS_REGION)) {
    return FALSE;
  }
  // Inside a live ROI the head counts in sensor pixels.
  const bool scaled = fwroi::IsNotFullFrame(m_lvRoiAligned);
  const FwRect area = scaled ? fwroi::ScaleUpROI(m_lvWidth, adjusted) : adjusted;
  const FwRect written = fwroi::MapRegion(kMeasuringAlignment, m_lvRoiAligned, m_lvRoiRequested, area);
  if (!WriteArea(kind == MeasuringArea::kAe ? fwarea::kAe : fwarea::kFocus, written)) {
    return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  }
  const FwRect camera = scaled ? fwroi::ScaleDownRegion(m_lvWidth, written) : written;
  if (kind == MeasuringArea::kAe) {
    m_aeRegion = camera;
    m_appAe = adjusted;
  } else {
    m_focusRegion = camera;
    m_appFocus = adjusted;
  }
  return TRUE;
}

BOOL CToskerCameraObj::CheckAeRegion(const FwRect* region, uint8_t force, uint8_t skipPermission) {
  return CheckMeasuringArea(MeasuringArea::kAe, region, force, skipPermission);
}

BOOL CToskerCameraObj::CheckFCSRegion(const FwRect* region, uint8_t force, uint8_t skipPermission) {
  return CheckMeasuringArea(MeasuringArea::kFocus, region, force, skipPermission);
}

// The permission path requires manual mode (m_wbMode 2). With write 0 only the application region
// is recorded. Mapping uses the aligned ROI for both ROI arguments and alignment 8.
BOOL CToskerCameraObj::CheckWBRegion(const FwRect* region, uint8_t force, uint8_t skipPermission, uint8_t write) {
  FwRect adjusted{};
  if (!AdjustArea(region, &adjusted)) return FALSE;
  if (force == 0 && !InsideAlignedLiveRoi(adjusted)) return Fail(kCAM_API_PARAM_OUT_OF_RANGE);
  if (skipPermission == 0) {
    if (m_wbMode != 2) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
    if (!CheckCommand(SET_WB_REGION)) return FALSE;
  }
  if (write != 0 && !SetWBArea(fwroi::MapRegion(kWbAlignment, m_lvRoiAligned, m_lvRoiAligned, adjusted))) {
    return FALSE;
  }
  m_appWb = adjusted;
  return TRUE;
}

BOOL CToskerCameraObj::SetWBArea(const FwRect& area) {
  // Scaling here follows the requested ROI, whereas the AE and focus path follows the aligned one.
  const bool scaled = LiveRoiInEffect();
  const FwRect written = scaled ? fwroi::ScaleUpROI(m_lvWidth, area) : area;
  if (!WriteArea(fwarea::kWb, written)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_wbArea = scaled ? fwroi::ScaleDownRegion(m_lvWidth, written) : written;
  return TRUE;
}

// Returns the region recorded by the last successful check without reading the head. The
// permission check comes before the null check.
BOOL CToskerCameraObj::GetEXPAeRegion(FwRect* region) {
  if (!CheckCommand(GET_AE_REGION) || !CheckExposureCommand(GET_AE_REGION)) return FALSE;
  if (region == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *region = m_appAe;
  return TRUE;
}

BOOL CToskerCameraObj::GetFCSRegion(FwRect* region) {
  if (!CheckCommand(GET_FCS_REGION)) return FALSE;
  if (region == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *region = m_appFocus;
  return TRUE;
}

BOOL CToskerCameraObj::GetWBRegion(FwRect* region) {
  if (!CheckCommand(GET_WB_REGION)) return FALSE;
  if (region == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *region = m_appWb;
  return TRUE;
}

// Unlike GetFCSRegion, this reads the focus area back from the head.
BOOL CToskerCameraObj::ReadFocusRegion(FwRect* region) {
  if (region == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  if (!ReadArea(fwarea::kFocus, region)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  return TRUE;
}

BOOL CToskerCameraObj::SetPendingRegion(FwRect* pending, const FwRect* region) {
  // Live view applies regions through the checks; here they wait for the next start.
  if (m_state.load() == kFwStateMovie) return TRUE;
  *pending = region != nullptr ? fwroi::AdjustRegionToROI(m_lvWidth, m_lvHeight, m_lvRoiRequested, *region) : kNoRegion;
  return TRUE;
}

BOOL CToskerCameraObj::SetAeRegion(const FwRect* region) { return SetPendingRegion(&m_pendingAe, region); }
BOOL CToskerCameraObj::SetFCSRegion(const FwRect* region) { return SetPendingRegion(&m_pendingFocus, region); }
BOOL CToskerCameraObj::SetWBRegion(const FwRect* region) { return SetPendingRegion(&m_pendingWb, region); }

// Every area is attempted even after an earlier one fails, and the result is the AND of all of
// them. AE and focus go through the permission checks; white balance skips them.
bool CToskerCameraObj::ApplyAreasNow(const FwRect& ae, const FwRect& focus, const FwRect& wb, const FwRect& wbKept,
                                     const FwRect& frame) {
  bool applied = CheckAeRegion(&ae, 1, 0) != FALSE;
  if (m_wbMode != 0) {
    applied = CheckWBRegion(&wb, 1, 1, 1) != FALSE && applied;
  } else {
    // Automatic white balance measures the whole window; the area is kept for manual.
    applied = CheckWBRegion(&frame, 1, 1, 1) != FALSE && applied;
    // Restores the area that automatic mode overwrote, so a later switch to manual uses it.
    m_wbArea = wbKept;
  }
  return CheckFCSRegion(&focus, 1, 0) != FALSE && applied;
}

// --- Regions of interest ------------------------------------------------------------------------

BOOL CToskerCameraObj::SetLVROI(const FwRect* roi) {
  // Requests are stored scaled up. An unchanged request returns before live view is touched.
  const FwRect frame = Frame(m_lvWidth, m_lvHeight);
  const FwRect asked = roi != nullptr ? *roi : frame;
  // With an ROI set, only the full frame (which clears it) is accepted.
  if (fwroi::IsNotFullFrame(m_lvRoiRequested) && !(asked == frame)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  if (!fwroi::CheckROIBounds(asked, m_lvWidth)) return Fail(kCAM_API_PARAM_OUT_OF_RANGE);
  if (!CheckCommand(SET_LV_ROI)) return FALSE;
  if (m_lvBinning != 0) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // aligned is the ROI rounded by AlignROI; requested is the ROI as asked.
  const FwRect aligned = fwroi::ScaleUpROI(m_lvWidth, fwroi::AlignROI(m_lvWidth, asked));
  const FwRect requested = fwroi::ScaleUpROI(m_lvWidth, asked);
  if (requested == m_lvRoiRequested) return TRUE;
  bool live = false;
  uint8_t* destination = nullptr;
  if (!StopLiveForChange(&live, &destination)) return FALSE;

  // The areas are moved from the old aligned ROI into the new requested one and kept as pending.
  const FwRect ae = fwroi::OffsetRegion(m_lvRoiAligned, requested, m_aeRegion);
  const FwRect focus = fwroi::OffsetRegion(m_lvRoiAligned, requested, m_focusRegion);
  const FwRect wb = fwroi::OffsetRegion(m_lvRoiAligned, requested, m_wbArea);
  m_lvRoiRequested = requested;
  m_lvRoiAligned = aligned;
  m_pendingAe = ae;
  m_pendingFocus = focus;
  m_pendingWb = wb;

  const FwRect alignedOut = fwroi::ScaleDownROI(m_lvWidth, aligned);
  const FwRect window = Frame(Width(alignedOut), Height(alignedOut));
  // When live view was running, the restart applies the pending areas.
  if (live) return StartLiveAfterChange(destination);
  // An area outside the new aligned ROI is replaced by the whole window; for example, focus at x
  // 900 with a 640-wide window becomes {0, 0, 640, h}.
  const auto fitted = [&](const FwRect& area) { return fwroi::RegionInside(alignedOut, area) ? area : window; };
  // Best effort: the new ROI stands even where the head refuses an area.
  ApplyAreasNow(fitted(ae), fitted(focus), fitted(wb), wb, window);
  return TRUE;
}

BOOL CToskerCameraObj::GetLVROI(FwRect* roi) {
  if (!CheckCommand(GET_LV_ROI)) return FALSE;
  if (roi == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *roi = fwroi::ScaleDownROI(m_lvWidth, m_lvRoiRequested);
  return TRUE;
}

// Accepts any value and changes nothing.
BOOL CToskerCameraObj::SetRECROI(const FwRect*) { return TRUE; }

BOOL CToskerCameraObj::GetRECROI(FwRect* roi) {
  if (!CheckCommand(GET_REC_ROI)) return FALSE;
  if (roi == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *roi = m_recRoi;
  return TRUE;
}

// Same checks as SetLVROI, but nothing is stopped and no areas are moved.
BOOL CToskerCameraObj::SetSIAROI(const FwRect* roi) {
  const FwRect frame = Frame(m_siaWidth, m_siaHeight);
  const FwRect asked = roi != nullptr ? *roi : frame;
  if (fwroi::IsNotFullFrame(m_siaRoiRequested) && !(asked == frame)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  if (!fwroi::CheckROIBounds(asked, m_siaWidth)) return Fail(kCAM_API_PARAM_OUT_OF_RANGE);
  if (!CheckCommand(SET_SIA_ROI)) return FALSE;
  if (m_siaBinning != 0) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  m_siaRoiRequested = fwroi::ScaleUpROI(m_siaWidth, asked);
  m_siaRoiAligned = fwroi::ScaleUpROI(m_siaWidth, fwroi::AlignROI(m_siaWidth, asked));
  return TRUE;
}

BOOL CToskerCameraObj::GetSIAROI(FwRect* roi) {
  if (!CheckCommand(GET_SIA_ROI)) return FALSE;
  if (roi == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *roi = fwroi::ScaleDownROI(m_siaWidth, m_siaRoiRequested);
  return TRUE;
}

// Width and height come from the scaled-up requested still-image ROI, unlike GetSIAROI, which
// scales it down. No command permission is checked.
BOOL CToskerCameraObj::GetROIInfo(int32_t* width, int32_t* height, int32_t* a, int32_t* b) {
  if (width == nullptr || height == nullptr || a == nullptr || b == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  *width = Width(m_siaRoiRequested);
  *height = Height(m_siaRoiRequested);
  *a = kRoiInfoA;
  *b = kRoiInfoB;
  return TRUE;
}

// --- White balance ------------------------------------------------------------------------------

BOOL CToskerCameraObj::SetWBMode(int32_t mode) {
  // After the base change, a non-zero mode restores the kept area and the manual gains, while mode
  // 0 measures the whole aligned window. Results of these writes are ignored.
  if (!CBrambelCameraObj::SetWBMode(mode)) return FALSE;
  if (mode != 0) {
    SetWBArea(m_wbArea);
    WriteWhiteBalanceGains(m_manualGains.red, m_manualGains.blue);
  } else {
    const FwRect alignedOut = fwroi::ScaleDownROI(m_lvWidth, m_lvRoiAligned);
    SetWBArea(Frame(Width(alignedOut), Height(alignedOut)));
  }
  return TRUE;
}

BOOL CToskerCameraObj::ExecOnePushWB() {
  FwGains gains{};
  if (!RunOnePush(&gains)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // One-push results become the manual gains.
  m_manualGains = gains;
  return TRUE;
}

BOOL CToskerCameraObj::SetWBYUVGain(double y, double u, double v) {
  // U and V must lie in 0 to 383, and Y must be 0.
  if (u < 0 || u > 383 || v < 0 || v > 383 || y != 0.0) return Fail(kCAM_WB_INVALID_GAIN);
  if (!CheckCommand(SET_WB_YUVGAIN)) return FALSE;
  if (m_wbMode == 0) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  // U goes where the blue gain sits (bits 23..12), V where the red one does (bits 11..0).
  if (!WriteWhiteBalanceGains(v, u)) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  (m_wbMode == 2 ? m_manualGains : m_onePushGains) = {v, y, u};
  return TRUE;
}

BOOL CToskerCameraObj::GetWBYUVGain(double* y, double* u, double* v) {
  if (!CheckCommand(GET_WB_YUVGAIN)) return FALSE;
  if (y == nullptr || u == nullptr || v == nullptr) return Fail(kCAM_API_INVALID_PARAM);
  uint32_t reg = 0;
  // Manual and one-push modes read the white-balance register; automatic mode reads the auto
  // gains. For example, reg 0x0C8064 gives u 200 and v 100.
  const BOOL read = m_wbMode != 0 ? ReadCommand(fwreg::kWhiteBalance, &reg) : ReadAdvanced(fwreg::kAutoWbGains, &reg);
  if (!read) return Fail(kCAM_API_CALLED_IN_INVALID_STATE);
  *y = 0.0;
  *u = static_cast<double>((reg >> 12) & 0xFFF);
  *v = static_cast<double>(reg & 0xFFF);
  return TRUE;
}
