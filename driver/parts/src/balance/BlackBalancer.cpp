// The black balancer of the PCI-board cameras.
#include "parts/BlackBalancer.h"

#include <algorithm>
#include <cmath>

#include "balance/CalibrationPass.h"
#include "balance/RegionCondition.h"
#include "imageprocessor/SharedTable.h"
#include "parts/CoordinatesConverter.h"

// Every model (and the ZQ20 colour sensor) uses row 0, the ZQ20 monochrome sensor row 1.
const zq::parts::BlackBalanceParamIds zq::parts::kBlackBalanceParamIds[2] = {
    {E_PRMID_BB_AREA, E_PRMID_BB_TARGET, E_PRMID_BB_OFFSET},
    {E_PRMID_MONO_BB_AREA, E_PRMID_MONO_BB_TARGET, E_PRMID_MONO_BB_OFFSET},
};

namespace {

// The levels of the PCI-board heads (no sensor has a number of its own for it).
// Offsets are 10-bit head values.
// Entries of the 16-bit table the software evaluation indexes (level x 16).
constexpr int32_t kTable16Entries = 4096;

// Offset correction coefficients by kind (rows) and binning 0 to 3 (columns).
constexpr double kCorrectionCoef[2][4] = {{1, 1, 1, 1}, {1, 2, 4, 8}};

}  // namespace

// The machine reports kCAM_BB_CALIBRATE_TIMEOUT as its timeout outcome. The condition is captured
// now, so a region read before any SetRegion is re-expressed from the live-view condition at
// construction.
CBlackBalancerZQ::CBlackBalancerZQ(const tagCAM_PARTS_CONTEXT* context, int32_t acceptCount)
    : CCameraPartBase(context),
      m_machine(acceptCount, kCAM_BB_CALIBRATE_TIMEOUT),
      m_condition(zq::parts::CurrentLVCondition(m_converter)) {}

// Stops any running calibration, which cancels its timer and wakes a waiting caller, before the
// machine is destroyed.
CBlackBalancerZQ::~CBlackBalancerZQ() { m_machine.Stop(); }

// Kind 0 always gives 1. Kind 1 doubles with each binning step, so with binning 2 an asked offset
// of 400 is written as 100. An out-of-range kind or binning gives 1, which means no correction.
double CBlackBalancerZQ::GetOffsetCorrectionCoef(int32_t kind, int32_t binning) {
  if (kind < 0 || kind > 1 || binning < 0 || binning > 3) return 1.0;
  return kCorrectionCoef[kind][binning];
}

int CBlackBalancerZQ::Initialize(void*) { return 1; }
int CBlackBalancerZQ::GetLastError(tagCAM_ERROR* error) { return CopyLastError(error); }
int CBlackBalancerZQ::GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  return CopyDetailError(error, detail);
}
zq::platform::Event* CBlackBalancerZQ::GetCalibrationEvent() { return &m_machine.Event(); }

// Permission is checked before the call mode, so a setter during a calibration fails with
// kCAM_API_CALLED_IN_INVALID_STATE even in a valid mode.
int CBlackBalancerZQ::CheckCall(BalanceOperation operation, int mode) {
  const tagCAM_ERROR error = zq::parts::BalanceCallError(operation, m_machine.IsCalibrating(), mode);
  if (error == kCAM_NO_ERROR) return 1;
  SetError(error);
  return 0;
}

int CBlackBalancerZQ::CalibrateBalance(int wait) {
  if (!CheckCall(BalanceOperation::kCalibrate, 1)) return 0;
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  // With wait set, the machine also resets the event and this call blocks. Without it, the call
  // returns once the request is armed, and the task thread runs it later through
  // ExecCalibrationProcess.
  if (!zq::parts::StartCalibration(m_machine, wait != 0, &error, &detail)) {
    SetErrorPair(error, detail);
    return 0;
  }
  return 1;
}

int CBlackBalancerZQ::SetMode(int mode, tagCAM_BB_MODE bbMode) {
  if (!CheckCall(BalanceOperation::kSetMode, mode)) return 0;
  // Only black balance mode 0 exists here. Any other value fails and leaves m_mode unchanged.
  if (bbMode != 0) {
    SetError(kCAM_BB_INVALID_MODE);
    return 0;
  }
  m_mode = 0;
  return 1;
}

int CBlackBalancerZQ::GetMode(int mode, tagCAM_BB_MODE* bbMode) {
  if (!CheckCall(BalanceOperation::kGetMode, mode)) return 0;
  if (bbMode == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *bbMode = static_cast<tagCAM_BB_MODE>(m_mode);
  return 1;
}

int CBlackBalancerZQ::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckCall(BalanceOperation::kSetRegion, mode)) return 0;
  tagCAM_RECTANGLE_EX wanted{};
  tagCAM_CCD_REGION sensor{};
  // A null region asks for the movie's full region.
  if (!zq::parts::ResolveRegion(m_converter, region, &wanted, &sensor)) {
    SetError(kCAM_BB_INVALID_REGION);
    return 0;
  }
  zq::parts::AreaWords area = zq::parts::ToAreaWords(sensor);
  // The region and its live-view condition are stored only after the four area words (8 bytes)
  // reach the head. A failed write therefore leaves the old region in place.
  if (!SetBBAreaToFW(area.words, 8)) return 0;
  m_region = wanted;
  m_condition = zq::parts::CurrentLVCondition(m_converter);
  return 1;
}

int CBlackBalancerZQ::GetRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckCall(BalanceOperation::kGetRegion, mode)) return 0;
  if (region == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // Converts the region stored under m_condition to the live-view condition of now, or returns it
  // as stored when the conversion fails.
  zq::parts::RegionInCurrentCondition(m_converter, m_condition, m_region, region);
  return 1;
}

// This balancer keeps no second region, so both calls fail without recording an error.
int CBlackBalancerZQ::SetRegion2(int, const tagCAM_RECTANGLE_EX*) { return 0; }
int CBlackBalancerZQ::GetRegion2(int, tagCAM_RECTANGLE_EX*) { return 0; }

int CBlackBalancerZQ::SetRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) {
  if (!CheckCall(BalanceOperation::kSetValues, mode)) return 0;
  // Correction mode 0 divides by the live-view binning coefficient.
  return SetCorrectedRGBOffset(red, green, blue, 0);
}

int CBlackBalancerZQ::GetRGBOffset(int mode, int16_t* red, int16_t* green, int16_t* blue) {
  if (!CheckCall(BalanceOperation::kGetValues, mode)) return 0;
  if (red == nullptr || green == nullptr || blue == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // These are the offsets as the caller asked for them, before correction. GetRGBHWOffset gives
  // the written ones.
  zq::platform::MutexLock lock(m_offsetMutex);
  *red = m_asked[0];
  *green = m_asked[1];
  *blue = m_asked[2];
  return 1;
}

// Null pointers are skipped, so one channel can be read alone. No call-state check is made. In
// software mode these values feed the evaluation while the head holds zeros.
int CBlackBalancerZQ::GetRGBHWOffset(int16_t* red, int16_t* green, int16_t* blue) {
  zq::platform::MutexLock lock(m_offsetMutex);
  if (red != nullptr) *red = m_written[0];
  if (green != nullptr) *green = m_written[1];
  if (blue != nullptr) *blue = m_written[2];
  return 1;
}

int CBlackBalancerZQ::CheckOffsetRange(uint16_t red, uint16_t green, uint16_t blue) {
  // The caller's cast to unsigned turns a negative offset into a large value, so it is rejected,
  // just like any value at or above m_offsetLimit (4096 on ZQ13).
  if (red >= m_offsetLimit || green >= m_offsetLimit || blue >= m_offsetLimit) {
    SetError(kCAM_BB_INVALID_OFFSET);
    return 0;
  }
  return 1;
}

// The caller holds m_offsetMutex. In software black balance the head gets zeros while m_written
// keeps the values for GetBBEvaluation. Both arrays change only after the head write succeeds.
int CBlackBalancerZQ::WriteRGBOffsetLocked(int16_t red, int16_t green, int16_t blue) {
  if (!CheckOffsetRange(static_cast<uint16_t>(red), static_cast<uint16_t>(green), static_cast<uint16_t>(blue)))
    return 0;
  uint16_t words[3] = {0, 0, 0};
  if (!m_swbb) {
    words[0] = static_cast<uint16_t>(red);
    words[1] = static_cast<uint16_t>(green);
    words[2] = static_cast<uint16_t>(blue);
  }
  if (!SetBlackBalanceOffsetToFW(words, 6)) return 0;
  m_asked[0] = m_written[0] = red;
  m_asked[1] = m_written[1] = green;
  m_asked[2] = m_written[2] = blue;
  return 1;
}

int CBlackBalancerZQ::SetCorrectedRGBOffset(int16_t red, int16_t green, int16_t blue, int32_t correctionMode) {
  if (!CheckOffsetRange(static_cast<uint16_t>(red), static_cast<uint16_t>(green), static_cast<uint16_t>(blue)))
    return 0;
  if (correctionMode != 0 && correctionMode != 1) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  zq::platform::MutexLock lock(m_offsetMutex);
  // Each value is divided by the coefficient and rounded half up. With kind 1 and binning 1, 301
  // becomes trunc(150.5 + 0.5) = 151. Range is checked on the uncorrected values, which can only
  // shrink.
  const double c = GetOffsetCorrectionCoef(m_correctionKind, correctionMode == 0 ? m_lvBinning : m_siaBinning);
  const auto correct = [c](int16_t v) { return static_cast<int16_t>(std::trunc(v / c + 0.5)); };
  if (!WriteRGBOffsetLocked(correct(red), correct(green), correct(blue))) return 0;
  // WriteRGBOffsetLocked left the corrected values here, so m_asked is set back to the caller's
  // values. A later CorrectCurrentRGBOffset then starts from them.
  m_asked[0] = red;
  m_asked[1] = green;
  m_asked[2] = blue;
  return 1;
}

int CBlackBalancerZQ::SetRGBOffsetCorrection(tagE_BB_CORRECTION kind) {
  if (kind != 0 && kind != 1) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  zq::platform::MutexLock lock(m_offsetMutex);
  // Only the kind is stored. Offsets already written keep their old correction until the next set
  // or CorrectCurrentRGBOffset.
  m_correctionKind = kind;
  return 1;
}

int CBlackBalancerZQ::CorrectCurrentRGBOffset(int mode, tagE_BB_CORRECTION_MODE correctionMode) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (static_cast<uint32_t>(correctionMode) > 1) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  int16_t asked[3];
  {
    zq::platform::MutexLock lock(m_offsetMutex);
    // Kind 0 has nothing to redo, so the call succeeds at once. The lock is released before
    // SetCorrectedRGBOffset takes it again.
    if (m_correctionKind == 0) return 1;
    std::copy(m_asked, m_asked + 3, asked);
  }
  return SetCorrectedRGBOffset(asked[0], asked[1], asked[2], correctionMode);
}

int CBlackBalancerZQ::SetLVBinningMode(tagCAM_LV_BINNING_MODE binning) {
  zq::platform::MutexLock lock(m_offsetMutex);
  // Stored only, and used at the next offset set or correction with mode 0.
  m_lvBinning = binning;
  return 1;
}

int CBlackBalancerZQ::SetSIABinningMode(tagCAM_SIA_BINNING_MODE binning) {
  zq::platform::MutexLock lock(m_offsetMutex);
  // Used only by corrections made with correction mode 1.
  m_siaBinning = binning;
  return 1;
}

int CBlackBalancerZQ::SetSWBBMode(int on, const uint8_t* table8, const int16_t* table16) {
  zq::platform::MutexLock lock(m_offsetMutex);
  // The tables are replaced on every call. Switching on writes zeros to the head and keeps
  // m_written as the software offset; if that write fails, the mode stays off. Switching off
  // writes m_written back to the head.
  m_table8 = table8;
  m_table16 = table16;
  if (!m_swbb && on == 1) {
    int16_t remembered[3];
    std::copy(m_written, m_written + 3, remembered);
    uint16_t zeros[3] = {0, 0, 0};
    if (!SetBlackBalanceOffsetToFW(zeros, 6)) return 0;
    std::copy(remembered, remembered + 3, m_asked);
    m_swbb = true;
    return 1;
  }
  if (m_swbb && on == 0) {
    m_swbb = false;
    uint16_t words[3] = {static_cast<uint16_t>(m_written[0]), static_cast<uint16_t>(m_written[1]),
                         static_cast<uint16_t>(m_written[2])};
    return SetBlackBalanceOffsetToFW(words, 6);
  }
  return 1;
}

int CBlackBalancerZQ::SelectLUT(int32_t kind) {
  zq::platform::MutexLock lock(m_offsetMutex);
  // Kind 1 selects the 8-bit table and kind 2 the 16-bit one in GetBBEvaluation. Any other kind
  // leaves the head level unchanged there.
  m_lutKind = kind;
  return 1;
}

int CBlackBalancerZQ::SetOBCorrection(int32_t value) {
  zq::platform::MutexLock lock(m_offsetMutex);
  // Subtracted from the table value in software evaluation, shifted right by 4 for the 8-bit
  // table.
  m_obCorrection = value;
  return 1;
}

int CBlackBalancerZQ::SetCustomBWCoefficient(double red, double green, double blue) {
  zq::platform::MutexLock lock(m_offsetMutex);
  m_weights[0] = red;
  m_weights[1] = green;
  // These weights act only while SetBBCoefficientUse has them switched on.
  m_weights[2] = blue;
  return 1;
}

int CBlackBalancerZQ::SetBBCoefficientUse(int use) {
  zq::platform::MutexLock lock(m_offsetMutex);
  m_useWeights = use != 0;
  return 1;
}

int CBlackBalancerZQ::SetTimeout(uint32_t ms) {
  // Taken by the next Start. A value of 0 starts no timer.
  m_machine.SetTimeout(ms);
  return 1;
}

int CBlackBalancerZQ::NotifyCalibrationRequestAcceptance() {
  // Counts one acceptance. The request becomes runnable once the machine's count reaches 0.
  m_machine.NotifyAcceptance();
  return 1;
}

int CBlackBalancerZQ::ExecCalibrationProcess(int* done) {
  // Runs on the task thread. It calls the parameterless CalibrateBalance once the request is
  // accepted, and *done tells whether a request ended in this pass.
  return zq::parts::RunCalibrationPass(
      m_machine, *this, kCAM_BB_CALIBRATE_TIMEOUT, done, [this] { return CalibrateBalance(); },
      [this](tagCAM_ERROR error) { SetError(error); });
}

int CBlackBalancerZQ::StopCalibration() {
  // Records the timeout error as the outcome when none is known yet, and wakes a waiting caller.
  m_machine.Stop();
  return 1;
}

int CBlackBalancerZQ::AvePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  // A null output returns 0 without recording an error. Without a board the call succeeds but
  // leaves *average untouched.
  if (average == nullptr) return 0;
  if (!CheckCall(BalanceOperation::kAvePixels, mode)) return 0;
  if (m_board == nullptr) return 1;
  return GetBBEvaluation(average);
}

// Reads three 8-bit levels from the head, or zeros without a board. In software mode the red level
// indexes the selected table and the result fills all three channels. With the 8-bit table, a
// written offset of 160 adds 160 >> 4 = 10. The 16-bit table is indexed at r * 16 and gets full
// offsets.
int CBlackBalancerZQ::GetBBEvaluation(tagCAM_AREA_AVE_EX* out) {
  tagCAM_AREA_AVE_EX levels{0, 0, 0};
  if (m_board != nullptr) {
    uint16_t words[2] = {0, 0};
    int32_t bytes = 4;
    if (!ReadHeadChecked(E_PRMID_BB_EVALUATION, words, &bytes)) return 0;
    levels = zq::parts::LevelsOf(words);
  }
  {
    zq::platform::MutexLock lock(m_offsetMutex);
    if (m_swbb) {
      const int32_t r = levels.red;  // 0 to 255
      int32_t value = levels.red;
      if (m_lutKind == 1 && m_table8 != nullptr) {
        value = zq::parts::LoadShared(m_table8[r]) - (m_obCorrection >> 4) + (m_written[0] >> 4);
      } else if (m_lutKind == 2 && m_table16 != nullptr && r * 16 < kTable16Entries) {
        value = zq::parts::LoadShared(m_table16[r * 16]) - m_obCorrection + m_written[0];
      }
      levels = {value, value, value};
    }
  }
  GetBBValueAvePixels(&levels);
  *out = levels;
  return 1;
}

void CBlackBalancerZQ::GetBBValueAvePixels(tagCAM_AREA_AVE_EX* inOut) const {
  zq::platform::MutexLock lock(m_offsetMutex);
  // Without weights, the levels pass through unchanged.
  if (!m_useWeights) return;
  const double v = inOut->red * m_weights[0] + inOut->green * m_weights[1] + inOut->blue * m_weights[2];
  // The sum is truncated, clamped into int32 before conversion, then capped at 255 with no lower
  // cap. Weights 0.5, 0.25 and 0.25 on levels 10, 20 and 40 give 5 + 5 + 10 = 20 in every channel.
  const int32_t level = std::min(static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)), 255);
  *inOut = {level, level, level};
}

int CBlackBalancerZQ::CalibrateBalance() {
  if (m_board == nullptr) {
    SetError(kCAM_API_INVALID_OBJECT);
    return 0;
  }
  uint16_t target = 0;
  int32_t bytes = 2;
  if (!GetBBTargetValue(&target, &bytes)) return 0;
  tagCAM_AREA_AVE_EX levels{};
  if (!GetBBEvaluation(&levels)) return 0;
  // A negative offset is raised to 0, unlike in the ZQ13 override. The result is written to all
  // three channels with correction mode 0.
  int32_t v = CalibrationOffset(levels, target, 16);
  if (v < 0) v = 0;
  return ApplyCalibrationOffset(static_cast<int16_t>(v));
}

int32_t CBlackBalancerZQ::CalibrationOffset(const tagCAM_AREA_AVE_EX& levels, uint16_t target, int32_t scale) const {
  // Only the low byte of each level counts. With levels 40, 50 and 45, target 30, scale 16 and
  // coefficient 1, the result is 50 * 16 - 30 * 16 = 800 - 480 = 320. The result is then cut to 16
  // bits.
  const int32_t m =
      std::max({(levels.red & 0xFF) * scale, (levels.green & 0xFF) * scale, (levels.blue & 0xFF) * scale});
  double c = 1.0;
  {
    zq::platform::MutexLock lock(m_offsetMutex);
    c = GetOffsetCorrectionCoef(m_correctionKind, m_lvBinning);
  }
  return static_cast<int16_t>(static_cast<int32_t>(std::trunc(c * m)) - (target & 0xFF) * scale);
}

int CBlackBalancerZQ::ApplyCalibrationOffset(int16_t offset) {
  if (!SetCorrectedRGBOffset(offset, offset, offset, 0)) {
    // An out-of-range offset becomes kCAM_BB_CALIBRATE_ERROR. Every other error passes through
    // unchanged.
    if (LastErrorCode() == kCAM_BB_INVALID_OFFSET) SetError(kCAM_BB_CALIBRATE_ERROR);
    return 0;
  }
  return 1;
}

int CBlackBalancerZQ::SetBlackBalanceOffsetToFW(uint16_t* words, int32_t bytes) {
  if (m_board == nullptr) {
    SetError(kCAM_API_INVALID_OBJECT);
    return 0;
  }
  // Writes to the offset parameter of the sensor's id row. Without a board the call fails with
  // kCAM_API_INVALID_OBJECT.
  if (!WriteHeadChecked(m_paramIds->offset, words, bytes)) return 0;
  return 1;
}

int CBlackBalancerZQ::SetBBAreaToFW(uint16_t* words, int32_t bytes) {
  if (m_board == nullptr) {
    SetError(kCAM_API_INVALID_OBJECT);
    return 0;
  }
  // Writes to the area parameter of the sensor's id row.
  if (!WriteHeadChecked(m_paramIds->area, words, bytes)) return 0;
  return 1;
}

int CBlackBalancerZQ::GetBBTargetValue(uint16_t* out, int32_t* bytes) {
  if (m_board == nullptr) {
    SetError(kCAM_API_INVALID_OBJECT);
    return 0;
  }
  // Reads the target into *out, using *bytes as the size to read.
  if (!ReadHeadChecked(m_paramIds->target, out, bytes)) return 0;
  return 1;
}
