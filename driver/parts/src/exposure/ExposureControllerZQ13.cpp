// The exposure controller of the CIF3-generation head (ZQ13): the SFL2 automatic exposure from
// the head's AE histogram, the histogram region and coefficients, the second AE region, the
// exposure rotation, the automatic target value and the ZQ13 ISO codes and ISO gain.
//
// Threads: as CExposureControllerZQ. The SFL2 step (task thread) reads the footer record the
// owner refreshes between frames on the same thread.
#include "parts/ExposureControllerZQ13.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ae/AutoExposureState.h"
#include "board/VirtualCamera.h"
#include "exposure/IsoCodes.h"
#include "parts/CoordinatesConverter.h"
#include "platform/Ini.h"

using zq::parts::ExpFamily;
using zq::parts::ExpModeOf;

namespace {

enum : int32_t {
  kFnSetRegion = 4,
  kFnGetRegion = 5,
  kFnSetManualShutter = 15,
  kFnGetManualShutter = 16,
  kFnSetRotationCount = 32,
  kFnGetRotationCount = 33,
  kFnSetSfl2Param = 34,
  kFnSetHistRegion = 35,
  kFnGetHistRegion = 36,
  kFnSetHistCoef = 37,
  kFnGetHistCoef = 36,
};

// ISO -> code of head parameter 19.
constexpr zq::parts::IsoCode kIsoCodesZQ13[] = {{100, 0}, {200, 1}, {400, 2}, {800, 3}, {1600, 4}, {3200, 5}};

// The SFL2 step counter and its restart value (every fifth frame).
constexpr int32_t kSfl2Counter = 9;
// With CountDown, a start value of 5 lets the SFL2 step run on every fifth call.
constexpr int32_t kSfl2CounterStart = 5;
// The ZQ11 restart values of counters 0 to 3.
constexpr int32_t kZQ11CounterStarts[4] = {0, 5, 5, 1};

// Stored into m_effectiveTarget at construction. ExecAeControlForSFLAuto2 reads that field as its
// target.
constexpr uint32_t kEffectiveTargetZQ13 = 150;
constexpr double kMovementReferenceWidthZQ13 = 1600.0;
constexpr int32_t kBlockSizeZQ13 = 75;
// Upper limits of SetIsoGain's two inputs, 10 and 2 bits wide. GetIsoGain masks the words it reads
// to the same widths.
constexpr int32_t kIsoGainMax = 1023;
constexpr int32_t kIsoGainSecondMax = 3;
// Rotation places and the time an unused place holds (1/200 s as firmware words).
constexpr int32_t kRotationPlaces = 10;
constexpr uint16_t kUnusedDenominator = 200;
constexpr uint16_t kUnusedNumerator = 1;
// The histogram counts one value per four pixels; the top walk keeps this many above the cut.
constexpr uint64_t kPixelsPerCount = 4;
constexpr uint32_t kTopMargin = 10;
// The 14-bit sample range and the shift to the histogram's 256 bins.
constexpr int32_t kSampleMax = 0x3FFF;
constexpr int32_t kBinShift = 6;
// The longest time CalcNextAeShutterSpeedForSFLAuto2 asks for before searching for the nearest
// table entry.
constexpr double kLongestWantedSeconds = 60.0;
// The largest histogram-coefficient word: integer part 1, fraction 255/256.
constexpr uint16_t kHistCoefWordMax = 0x01FF;
// Default histogram coefficients. UpdateHistCoefForSFLAuto2 replaces them with the stored weights,
// a single brightest channel, or zeros, depending on the modes.
constexpr double kLuma[3] = {0.299, 0.587, 0.114};

// The automatic target values: group (1 plain, 2 heavy custom weights, 3 light custom weights) x
// row (0 normal, 1 other) x contrast mode 0 to 3.
constexpr uint32_t kAutoTargets[3][2][4] = {
    {{87, 84, 174, 160}, {164, 118, 180, 188}},
    {{27, 59, 147, 160}, {39, 68, 150, 188}},
    {{38, 62, 150, 160}, {58, 74, 152, 188}},
};

// Compares the four edges only.
bool SameRect(const tagCAM_RECTANGLE_EX& a, const tagCAM_RECTANGLE_EX& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Decrements the counter and returns true only when it reaches zero or below, leaving it at 0.
// From 5, the first four calls return false and the fifth returns true. A counter already at 0 or
// 1 fires on the next call.
bool CountDown(std::atomic<int32_t>& counter) {
  const int32_t left = counter.load() - 1;
  if (left > 0) {
    counter.store(left);
    return false;
  }
  counter.store(0);
  return true;
}

// Builds the path of the ini file in the working directory. If getcwd fails, the path is relative
// to ".".
std::string CurrentFolderIni() {
  char buffer[4096];
  const std::string folder = getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string(".");
  return folder + "/Veltrane.ini";
}

}  // namespace

namespace zq::parts {

// Reads the SFL2 section: three time borders as strings and four temporary targets as integers. A
// null path returns the struct's own defaults. Missing border keys take the strings listed here,
// and missing target keys keep the struct's current values.
Sfl2Config ReadSfl2Config(const char* path) {
  Sfl2Config config;
  if (path == nullptr) return config;
  static constexpr const char* kBorderKeys[3] = {"BorderValue1", "BorderValue2", "BorderValue3"};
  static constexpr const char* kBorderDefaults[3] = {"1.0", "0.125", "0.01"};
  static constexpr const char* kTargetKeys[4] = {"TempTargetValue1", "TempTargetValue2", "TempTargetValue3",
                                                 "TempTargetValue4"};
  for (int i = 0; i < 3; ++i) {
    char text[128] = {};
    zq::platform::GetPrivateProfileString("SFL2", kBorderKeys[i], kBorderDefaults[i], text, sizeof(text), path);
    // A key present with an empty value counts as absent.
    config.border[i] = std::atof(text[0] != '\0' ? text : kBorderDefaults[i]);
  }
  for (int i = 0; i < 4; ++i) {
    config.tempTarget[i] =
        static_cast<int32_t>(zq::platform::GetPrivateProfileInt("SFL2", kTargetKeys[i], config.tempTarget[i], path));
  }
  return config;
}

// Group index 0 is used unless color mode is 5 with a weight sum above 2 (index 1) or above 1
// (index 2). Row 0 covers exposure modes 1, 3, 4 and 7, and row 1 all others. For example, color
// mode 5, weights 0.5 each (sum 1.5), mode 2 and contrast 1 give kAutoTargets[2][1][1] = 74. A
// contrast mode outside 0 to 3 returns 0.
uint32_t LookUpAutoAETargetValue(const tagAE_TARGET_CONDITION& condition) {
  const double sum = condition.weights[1] + condition.weights[0] + condition.weights[2];
  int group = 0;
  if (condition.colorMode == 5 && sum > 2.0) {
    group = 1;
  } else if (condition.colorMode == 5 && sum > 1.0) {
    group = 2;
  }
  const int32_t mode = condition.expMode;
  const int row = mode == 1 || mode == 3 || mode == 4 || mode == 7 ? 0 : 1;
  if (condition.contrastMode < 0 || condition.contrastMode > 3) return 0;
  return kAutoTargets[group][row][condition.contrastMode];
}

// Encodes as fixed point, with the integer part from bit 8 and the fraction in 1/256 steps rounded
// to nearest. For example, 1.5 gives 256 + 128 = 0x180. 1.999 rounds its fraction to 256, which
// carries to 512 and is capped at 0x1FF. SetHistCoef accepts only values in [0, 2) before calling
// this.
uint16_t EncodeHistCoef(double coefficient) {
  const double whole = std::floor(coefficient);
  const auto fraction = static_cast<uint32_t>((coefficient - whole) * 256.0 + 0.5);
  // A fraction that rounds to 256/256 carries into the integer part.
  const uint32_t word = static_cast<uint32_t>(whole) * 256u + fraction;
  return static_cast<uint16_t>(std::min<uint32_t>(word, kHistCoefWordMax));
}

// Reverses EncodeHistCoef using bits 0 to 8 only. For example, 0x180 gives 128/256 + 1 = 1.5, and
// 0x1FF gives about 1.996.
double DecodeHistCoef(uint16_t word) { return (word & 0xFF) / 256.0 + ((word >> 8) & 1); }

}  // namespace zq::parts

// Runs after the ZQ11 constructor, so this SetShutterTable call comes after ZQ10's. The SFL2
// counter is started here because ZQ11's qualified reset leaves it alone. The SFL2 borders and
// targets are read once, from the ini file in the working directory.
CExposureControllerZQ13::CExposureControllerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record)
    : CExposureControllerZQ11(context), m_recordV2(record) {
  SetShutterTable(&m_timeTable13);
  m_effectiveTarget.store(kEffectiveTargetZQ13);
  m_movementReferenceWidth = kMovementReferenceWidthZQ13;
  m_counters[kSfl2Counter].store(kSfl2CounterStart);
  m_config = zq::parts::ReadSfl2Config(CurrentFolderIni().c_str());
}

CExposureControllerZQ13::~CExposureControllerZQ13() = default;

// --- Mode and follow-ups ---------------------------------------------------------------------------

int CExposureControllerZQ13::AfterSettingChange() {
  // Runs after a mode, color or weight change. It first refreshes the automatic target when that
  // mode is on, then recomputes the histogram coefficients. UpdateHistCoefForSFLAuto2 returns 0
  // without a board or footer record, and its result becomes the setter's result.
  if (m_autoTargetMode.load() != 0 && SetAutoAETargetValue() == 0) return 0;
  return UpdateHistCoefForSFLAuto2();
}

int CExposureControllerZQ13::SetMode(int mode, tagCAM_EXP_MODE expMode) {
  // The follow-ups run only if ZQ10's SetMode, named explicitly here, succeeds.
  if (CExposureControllerZQ10::SetMode(mode, expMode) == 0) return 0;
  return AfterSettingChange();
}

int CExposureControllerZQ13::SetIPColor(tagCAM_IP_COLOR_MODE colorMode) {
  if (CExposureControllerZQ11::SetIPColor(colorMode) == 0) return 0;
  return AfterSettingChange();
}

int CExposureControllerZQ13::SetCustomBWCoefficient(double red, double green, double blue) {
  if (CExposureControllerZQ11::SetCustomBWCoefficient(red, green, blue) == 0) return 0;
  return AfterSettingChange();
}

// The target depends on four stored settings: mode, color, contrast and weights. Each setter that
// changes one of them calls this again while automatic target mode is on.
int CExposureControllerZQ13::SetAutoAETargetValue() {
  zq::parts::tagAE_TARGET_CONDITION condition{};
  condition.expMode = m_mode.load();
  condition.colorMode = m_colorMode.load();
  condition.contrastMode = m_contrastMode.load();
  for (int i = 0; i < 3; ++i) condition.weights[i] = m_weights[i].load();
  return SetTargetValue(1, zq::parts::LookUpAutoAETargetValue(condition));
}

// Enabling applies a target at once. Disabling keeps whatever target was last set.
int CExposureControllerZQ13::SetAutoAETargetValueMode(int autoMode) {
  m_autoTargetMode.store(autoMode);
  return autoMode != 0 ? SetAutoAETargetValue() : 1;
}

int CExposureControllerZQ13::GetAutoAETargetValueMode(int* autoMode) {
  if (autoMode == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *autoMode = m_autoTargetMode.load();
  return 1;
}

// The contrast is stored even while automatic target mode is off, so it is already in place when
// that mode is turned on.
int CExposureControllerZQ13::SetContrastMode(tagCAM_IP_CONTRAST_MODE contrast) {
  m_contrastMode.store(contrast);
  return m_autoTargetMode.load() != 0 ? SetAutoAETargetValue() : 1;
}

// --- Regions -----------------------------------------------------------------------------------------

int CExposureControllerZQ13::WriteAeAreas(const tagCAM_RECTANGLE_EX* region, int ignoreOrientation, bool cached) {
  // Writes one rectangle to both the AE area and the AE histogram area; a null region means the
  // full movie region. The cached path (SetRegion) skips the firmware when the CCD words match the
  // last ones written, and skips it entirely without a board. The uncached path (SetRegion2)
  // always writes and converts with orientation ignored.
  if (m_converter == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  tagCAM_RECTANGLE_EX wanted{};
  if (region != nullptr) {
    wanted = *region;
  } else {
    m_converter->GetMovieFullRegion(&wanted);
  }
  // The region in effect before this call is read before anything changes, so the exposed status
  // is reset only when the new region differs from it.
  tagCAM_RECTANGLE_EX now{};
  if (cached) {
    CurrentRegion(&now);
  } else {
    GetRegion2Unchecked(&now);
  }
  tagCAM_CCD_REGION ccd{};
  if (m_converter->ConvertToCCDCoordinates(&wanted, &ccd, ignoreOrientation) == 0) {
    SetError(kCAM_AE_INVALID_REGION);
    return 0;
  }
  uint16_t words[4] = {static_cast<uint16_t>(ccd.left), static_cast<uint16_t>(ccd.top),
                       static_cast<uint16_t>(ccd.width), static_cast<uint16_t>(ccd.height)};
  if (cached) {
    zq::platform::MutexLock lock(m_wordsMutex);
    // The compare, both writes and the record of the last words all happen under one lock. The
    // record changes only after both writes succeed, so a failed write is retried on the next call
    // with the same region.
    const bool changed = !std::equal(words, words + 4, m_lastAeAreaWords);
    if (changed && m_board != nullptr) {
      uint16_t hist[4] = {words[0], words[1], words[2], words[3]};
      if (SetAeAreaToFW(words, sizeof(words)) == 0 || SetAeHistAreaToFW(hist, sizeof(hist)) == 0) return 0;
      std::copy(words, words + 4, m_lastAeAreaWords);
    }
  } else {
    uint16_t hist[4] = {words[0], words[1], words[2], words[3]};
    if (SetAeAreaToFW(words, sizeof(words)) == 0 || SetAeHistAreaToFW(hist, sizeof(hist)) == 0) return 0;
  }
  // Keeps the movie-coordinate rectangle and the live-view condition it was set under, so
  // GetRegion2 can convert it to later conditions.
  m_region = wanted;
  m_condition = CurrentCondition();
  if (!SameRect(now, wanted)) ResetExposedStatus();
  return 1;
}

int CExposureControllerZQ13::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckCall(kFnSetRegion, mode)) return 0;
  return WriteAeAreas(region, 0, true);
}

int CExposureControllerZQ13::SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckCall(kFnSetRegion, mode)) return 0;
  return WriteAeAreas(region, 1, false);
}

// Without a converter, or when the conversion fails, the stored rectangle is returned unchanged.
void CExposureControllerZQ13::GetRegion2Unchecked(tagCAM_RECTANGLE_EX* out) const {
  if (m_converter == nullptr || m_converter->ConvertRegionInCurrentLVCondition(&m_condition, &m_region, out, 1) == 0) {
    *out = m_region;
  }
}

int CExposureControllerZQ13::GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckCallNonNull(kFnGetRegion, mode, region != nullptr)) return 0;
  GetRegion2Unchecked(region);
  return 1;
}

// A null region always counts as a change.
bool CExposureControllerZQ13::IsChangeRegion2(const tagCAM_RECTANGLE_EX* region) {
  if (region == nullptr) return true;
  tagCAM_RECTANGLE_EX now{};
  GetRegion2Unchecked(&now);
  return !SameRect(now, *region);
}

// --- ISO -------------------------------------------------------------------------------------------

int CExposureControllerZQ13::CheckGetISOValue(int32_t iso, uint16_t* code) const {
  return zq::parts::IsoCodeOf(kIsoCodesZQ13, iso, code);
}

int CExposureControllerZQ13::CheckGetISO(uint16_t code, int32_t* iso) const {
  return zq::parts::IsoOfCode(kIsoCodesZQ13, code, iso);
}

// Works only in a synchronous call mode and returns the cached ISO. A null pointer returns 0
// without setting an error.
int CExposureControllerZQ13::GetIso(int mode, int32_t* iso) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (iso == nullptr) return 0;
  *iso = m_iso.load();
  return 1;
}

// Asks the board for its configuration status. A board error is translated into the controller's
// own error, and any status other than configured is reported as configuration not completed. Both
// callers check m_board first.
int CExposureControllerZQ13::CheckConfigured() {
  tagE_CONFIGSTATUS status = E_CONFIGSTATUS_NOT_CONFIGURED;
  const tagVRELRESULT result = m_board->GetFPGAConfigurationStatus(&status);
  if (result != VREL_OK) {
    ConvertCameraBoardFuncError(result);
    return 0;
  }
  if (status != E_CONFIGSTATUS_CONFIGURED) {
    SetError(kCAM_IFCARD_CONFIGURATION_NOT_COMPLETED);
    return 0;
  }
  return 1;
}

// Range checks run before the board check, so a bad gain fails even without a board. Without a
// board, a valid gain returns 1 with nothing written or kept.
int CExposureControllerZQ13::SetIsoGain(int mode, int32_t gain, int32_t second) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (gain < 0 || gain > kIsoGainMax || second < 0 || second > kIsoGainSecondMax) {
    SetError(kCAM_EXP_INVALID_ISO_GAIN);
    return 0;
  }
  if (m_board == nullptr) return 1;
  if (CheckConfigured() == 0) return 0;
  uint16_t words[2] = {static_cast<uint16_t>(gain), static_cast<uint16_t>(second)};
  return SetIsoGainToFW(words, sizeof(words));
}

// Without a board this returns 1 and leaves both outputs untouched. Either output pointer may be
// null.
int CExposureControllerZQ13::GetIsoGain(int mode, int32_t* gain, int32_t* second) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (m_board == nullptr) return 1;
  if (CheckConfigured() == 0) return 0;
  uint16_t words[2] = {0, 0};
  int32_t bytes = sizeof(words);
  if (GetIsoGainToFW(words, &bytes) == 0) return 0;
  if (gain != nullptr) *gain = words[0] & 0x3FF;
  if (second != nullptr) *second = words[1] & 3;
  return 1;
}

// --- Counters, parameters, averages -----------------------------------------------------------------

void CExposureControllerZQ13::ResetAEExecCounterAll() {
  CExposureControllerZQ11::ResetAEExecCounterAll();
  m_counters[kSfl2Counter].store(kSfl2CounterStart);
}

// An SFL2 mode restarts only its own counter. Any other mode restarts all four ZQ11 counters,
// whereas ZQ11 restarts only the counter of the mode's family.
void CExposureControllerZQ13::ResetAEExecCounter(tagCAM_EXP_MODE mode) {
  if (ExpModeOf(mode).family == ExpFamily::kSfl2) {
    m_counters[kSfl2Counter].store(kSfl2CounterStart);
    return;
  }
  for (int i = 0; i < 4; ++i) m_counters[i].store(kZQ11CounterStarts[i]);
}

// The block size is set to 75 whatever the base did, and the base's result is still returned.
int CExposureControllerZQ13::SetAeParam(tagCAM_EXP_MODE mode) {
  const int result = CExposureControllerZQ11::SetAeParam(mode);
  m_aeParams[zq::parts::kAeBlockSize].store(kBlockSizeZQ13);
  return result;
}

// Every mode from 0 up to kExpModeCount is enabled on ZQ13.
int CExposureControllerZQ13::IsEnableAeMode(tagCAM_EXP_MODE mode) {
  return mode >= 0 && mode < zq::parts::kExpModeCount ? 1 : 0;
}

// Same as ZQ12's version but reads the V2 footer record. Out is zeroed first, so a missing record
// yields zeros. A null out returns 0 without an error.
int CExposureControllerZQ13::GetAvePixelsData(tagCAM_AREA_AVE_EX* out) {
  if (out == nullptr) return 0;
  *out = {0, 0, 0};
  if (m_recordV2 != nullptr) {
    const auto average = [this](int32_t phase) {
      return static_cast<int32_t>(std::min<uint32_t>(m_recordV2->aeAverage[phase], INT32_MAX));
    };
    out->red = average(kCamPhaseRed);
    out->green = std::max(average(kCamPhaseGreenRed), average(kCamPhaseGreenBlue));
    out->blue = average(kCamPhaseBlue);
  }
  ApplyLuminanceWeights(out);
  return 1;
}

// --- Exposure rotation ------------------------------------------------------------------------------

int CExposureControllerZQ13::SetManualShutterSpeed2(int mode, tagCAM_ROTATE_RATIONALS* times, int32_t count) {
  // This check comes before CheckCall, so a null array fails with a parameter error in any call
  // mode.
  if (times == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (!CheckCall(kFnSetManualShutter, mode)) return 0;
  // Firmware takes ten places, each as a denominator word followed by a numerator word. Places
  // from count onward get 1/200 s, so count 2 fills places 0 and 1 from the request. A count above
  // 10 uses only the first ten, and a count of 0 or less writes ten unused places.
  uint16_t words[kRotationPlaces * 2];
  for (int32_t i = 0; i < kRotationPlaces; ++i) {
    if (i < count) {
      const tagCAM_RATIONAL& time = times->rationals[i];
      int32_t reference = 0;
      int32_t index = 0;
      // A time not found in the ZQ13 table fails the whole call before anything is written.
      if (!CExposureTime::ReferenceOf(time.numerator, time.denominator, &reference) ||
          !ContinuityBinarySearch(reference, &index)) {
        SetError(kCAM_EXP_INVALID_SHUTTER_SPEED);
        return 0;
      }
      words[i * 2] = static_cast<uint16_t>(m_table->GetFWDenominator(index));
      words[i * 2 + 1] = static_cast<uint16_t>(m_table->GetFWNumerator(index));
    } else {
      words[i * 2] = kUnusedDenominator;
      words[i * 2 + 1] = kUnusedNumerator;
    }
  }
  if (SetManualShutterSpeedToFW(words, sizeof(words)) == 0) return 0;
  // Packs place 0 with the denominator in the low half and the numerator in the high half. For
  // example, words 250 and 1 give 0x000100FA.
  m_lastShutterWords.store(static_cast<uint32_t>(words[0]) | (static_cast<uint32_t>(words[1]) << 16));
  tagCAM_RATIONAL first{};
  {
    zq::platform::MutexLock lock(m_rotationMutex);
    // The stored rotation holds the firmware's form of each time, swapped back to numerator then
    // denominator, including the 1/200 s fillers. Place 0 also becomes the manual shutter.
    for (int32_t i = 0; i < kRotationPlaces; ++i) m_rotation.rationals[i] = {words[i * 2 + 1], words[i * 2]};
    first = m_rotation.rationals[0];
  }
  m_manualShutter.Store(first);
  return 1;
}

int CExposureControllerZQ13::GetManualShutterSpeed2(int mode, tagCAM_ROTATE_RATIONALS* times) {
  if (times == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (!CheckCall(kFnGetManualShutter, mode)) return 0;
  // Copied under the setter's lock, so all ten places come from one setter call.
  zq::platform::MutexLock lock(m_rotationMutex);
  *times = m_rotation;
  return 1;
}

int CExposureControllerZQ13::SetRotationCount(int mode, uint32_t count) {
  if (!CheckCall(kFnSetRotationCount, mode)) return 0;
  // The count is narrowed to 16 bits for the firmware, so 70000 is sent as 4464, while the full
  // value is cached for GetRotationCount.
  uint16_t word = static_cast<uint16_t>(count);
  if (SetExposureRotationToFW(&word, sizeof(word)) == 0) return 0;
  m_rotationCount.store(count);
  return 1;
}

int CExposureControllerZQ13::GetRotationCount(int mode, uint32_t* count) {
  if (!CheckCallNonNull(kFnGetRotationCount, mode, count != nullptr)) return 0;
  *count = m_rotationCount.load();
  return 1;
}

// --- SFL2 parameters, histogram region and coefficients -------------------------------------------------

int CExposureControllerZQ13::SetSFL2Param(int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double topFraction,
                                          double saturationThreshold) {
  // SFL2 modes 0 to 2 are accepted; the fraction and threshold are not range-checked. Mode 0
  // recomputes the histogram coefficients at once. Mode 1 with color mode 0 has them recomputed on
  // each SFL2 step.
  if (!CheckCall(kFnSetSfl2Param, mode)) return 0;
  if (sfl2Mode < 0 || sfl2Mode > 2) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  m_topFraction.store(topFraction);
  m_sfl2Mode.store(sfl2Mode);
  m_saturationThreshold.store(saturationThreshold);
  return sfl2Mode == 0 ? UpdateHistCoefForSFLAuto2() : 1;
}

int CExposureControllerZQ13::GetSFL2AeValue(int mode, uint32_t* value) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (value == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *value = m_sfl2AeValue.load();
  return 1;
}

// Sets only the histogram area, unlike SetRegion, which writes the same rectangle to both areas.
// Nothing is cached. Without a board it returns 0 before CheckCall, with no error set.
int CExposureControllerZQ13::SetHistRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  if (m_board == nullptr) return 0;
  if (!CheckCall(kFnSetHistRegion, mode)) return 0;
  tagCAM_RECTANGLE_EX wanted{};
  tagCAM_CCD_REGION ccd{};
  if (region != nullptr) {
    wanted = *region;
  } else if (m_converter != nullptr) {
    m_converter->GetMovieFullRegion(&wanted);
  }
  if (m_converter == nullptr || m_converter->ConvertToCCDCoordinates(&wanted, &ccd, 0) == 0) {
    SetError(kCAM_AE_INVALID_REGION);
    return 0;
  }
  uint16_t words[4] = {static_cast<uint16_t>(ccd.left), static_cast<uint16_t>(ccd.top),
                       static_cast<uint16_t>(ccd.width), static_cast<uint16_t>(ccd.height)};
  return SetAeHistAreaToFW(words, sizeof(words));
}

// Reads the histogram area from the head and converts it back to movie coordinates. Out is written
// only when both steps succeed.
int CExposureControllerZQ13::GetHistRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (m_board == nullptr) return 0;
  if (!CheckCallNonNull(kFnGetHistRegion, mode, region != nullptr)) return 0;
  uint16_t words[4] = {0, 0, 0, 0};
  int32_t bytes = sizeof(words);
  if (GetAeHistAreaToFW(words, &bytes) == 0) return 0;
  tagCAM_CCD_REGION ccd{words[0], words[1], words[2], words[3]};
  tagCAM_RECTANGLE_EX out{};
  if (m_converter == nullptr || m_converter->ConvertToMovieCoordinates(&ccd, &out, 0) == 0) {
    SetError(kCAM_AE_INVALID_REGION);
    return 0;
  }
  *region = out;
  return 1;
}

// Each coefficient must lie in [0, 2), the range EncodeHistCoef can hold. Words identical to the
// last set written return 1 without a write, and that record changes only after a successful
// write.
int CExposureControllerZQ13::SetHistCoef(int mode, double red, double green, double blue) {
  if (m_board == nullptr) return 0;
  if (!CheckCall(kFnSetHistCoef, mode)) return 0;
  const double coefficients[3] = {red, green, blue};
  for (double c : coefficients) {
    // NaN fails the comparison too.
    if (!(c >= 0.0 && c < 2.0)) {
      SetError(kCAM_API_INVALID_PARAM);
      return 0;
    }
  }
  uint16_t words[3] = {zq::parts::EncodeHistCoef(red), zq::parts::EncodeHistCoef(green),
                       zq::parts::EncodeHistCoef(blue)};
  zq::platform::MutexLock lock(m_wordsMutex);
  if (std::equal(words, words + 3, m_lastHistWords)) return 1;
  if (SetAeHistCoefToFW(words, sizeof(words)) == 0) return 0;
  std::copy(words, words + 3, m_lastHistWords);
  return 1;
}

int CExposureControllerZQ13::GetHistCoef(int mode, double* red, double* green, double* blue) {
  if (m_board == nullptr) return 0;
  if (!CheckCallNonNull(kFnGetHistCoef, mode, red != nullptr && green != nullptr && blue != nullptr)) return 0;
  uint16_t words[3] = {0, 0, 0};
  int32_t bytes = sizeof(words);
  if (GetAeHistCoefToFW(words, &bytes) == 0) return 0;
  *red = zq::parts::DecodeHistCoef(words[0]);
  *green = zq::parts::DecodeHistCoef(words[1]);
  *blue = zq::parts::DecodeHistCoef(words[2]);
  return 1;
}

// Color mode 5 uses the stored weights. SFL2 mode 1 with color mode 0 puts 1 on the brightest
// channel of the footer averages. SFL2 mode 2 zeroes all three, and any other case uses the luma
// weights. Only the brightest-channel case can set m_histChannel to something other than 1.
int CExposureControllerZQ13::UpdateHistCoefForSFLAuto2() {
  if (m_board == nullptr || m_recordV2 == nullptr) return 0;
  int32_t channel = 1;
  double c[3] = {kLuma[0], kLuma[1], kLuma[2]};
  const int32_t color = m_colorMode.load();
  const int32_t sfl2 = m_sfl2Mode.load();
  if (color == 5) {
    for (int i = 0; i < 3; ++i) c[i] = m_weights[i].load();
  } else if (sfl2 == 1 && color == 0) {
    const uint32_t r = m_recordV2->aeAverage[kCamPhaseRed];
    const uint32_t g = std::max(m_recordV2->aeAverage[kCamPhaseGreenRed], m_recordV2->aeAverage[kCamPhaseGreenBlue]);
    const uint32_t b = m_recordV2->aeAverage[kCamPhaseBlue];
    // Ties go to the later channel. Red 300, green 200, blue 100 picks red; red 200, green 200,
    // blue 100 picks green; equal green and blue above red picks blue.
    if (r > g) {
      channel = r > b ? 0 : 2;
    } else {
      channel = g > b ? 1 : 2;
    }
    for (int i = 0; i < 3; ++i) c[i] = i == channel ? 1.0 : 0.0;
  } else if (sfl2 == 2) {
    c[0] = c[1] = c[2] = 0.0;
  }
  m_histChannel.store(channel);
  return SetHistCoef(1, c[0], c[1], c[2]);
}

// --- SFL2 step ----------------------------------------------------------------------------------------

int CExposureControllerZQ13::GetAeValueForSFLAuto2(int /*width*/, int /*height*/, uint32_t* top,
                                                   double* saturatedFraction) {
  if (m_recordV2 == nullptr) return 0;
  const tagCAM_RECTANGLE_EX& r = m_regionBuffer;
  // Edges are inclusive. For example, left 0 to right 99 and top 0 to bottom 79 give 100 × 80 =
  // 8000 pixels and n = 2000 counts. A top fraction of 0.01 then gives a cut of 20 and a threshold
  // of 30.
  const uint64_t pixels = static_cast<uint64_t>(std::llabs(static_cast<long long>(r.right) + 1 - r.left)) *
                          static_cast<uint64_t>(std::llabs(static_cast<long long>(r.bottom) + 1 - r.top));
  const uint64_t n = pixels / kPixelsPerCount;
  // A negative, NaN or huge fraction (SetSFL2Param takes any double) is held to a count.
  const double cut = static_cast<double>(n) * m_topFraction.load();
  const uint64_t threshold = (cut >= 1.0 ? static_cast<uint64_t>(std::min(cut, 1e18)) : 0) + kTopMargin;
  const auto count = [this](int32_t bin) {
    return static_cast<uint64_t>(static_cast<uint32_t>(m_recordV2->trailerTable[bin]));
  };
  // The top bin: the first from the top at which the running sum exceeds the threshold; bin 0
  // when no bin does (the walk never reads below bin 0).
  uint64_t sum = 0;
  // For example, with threshold 30 and counts of 20 in bins 255 and 254, the sums are 20 then 40,
  // so the walk stops at bin 254.
  int32_t bin = 255;
  for (; bin > 0; --bin) {
    sum += count(bin);
    if (sum > threshold) break;
  }
  *top = static_cast<uint32_t>(bin);
  // The highest bin not counted as saturated comes from the 14-bit maximum less obOffset. An
  // obOffset of 256 gives (16383 − 256) >> 6 = 251, so bins 252 to 255 count as saturated. An
  // obOffset of 0 gives 255, so no bin does.
  const int32_t w = (kSampleMax - static_cast<int32_t>(m_recordV2->obOffset)) >> kBinShift;
  uint64_t saturated = 0;
  if (w >= 0 && w < 255) {
    for (int32_t b = 255; b > w; --b) saturated += count(b);
  }
  // A region under four pixels holds no counts: nothing is saturated.
  *saturatedFraction = n == 0 ? 0.0 : static_cast<double>(saturated) / static_cast<double>(n);
  return 1;
}

int CExposureControllerZQ13::JudgeExposureStatusForSFLAuto2(uint32_t value, int32_t index, uint32_t target,
                                                            int32_t* status) {
  return JudgeExposureStatusForSFL2(value, index, target, status);
}

uint32_t CExposureControllerZQ13::DetermineTargetValueForSaturationInSFLAuto2(tagCAM_RATIONAL time) {
  double t = 0.0;
  SecondsOf(time, &t);
  if (t > m_config.border[0]) return static_cast<uint32_t>(m_config.tempTarget[0]);
  if (t > m_config.border[1]) return static_cast<uint32_t>(m_config.tempTarget[1]);
  if (t > m_config.border[2]) return static_cast<uint32_t>(m_config.tempTarget[2]);
  return static_cast<uint32_t>(m_config.tempTarget[3]);
}

int CExposureControllerZQ13::CalcNextAeShutterSpeedForSFLAuto2(uint32_t value, double saturatedFraction,
                                                               tagCAM_RATIONAL current, uint32_t target,
                                                               double saturationThreshold, tagCAM_RATIONAL* next,
                                                               int32_t* index) {
  // The previous time lives in the shared AE state, not in this object. Before the first step it
  // is taken as the table's shortest time.
  auto& state = zq::parts::ae::State();
  double t = 0.0;
  SecondsOf(current, &t);
  const double previous = state.sfl2PreviousTimeSet ? state.sfl2PreviousTime : GetSpeed(m_table->GetMinIndex());
  double ratio = 0.0;
  // The temporary target replaces the normal ratio when three things hold: the value is above the
  // target, the time is shorter than at the last step, and the saturated share exceeds the
  // threshold. Otherwise the ratio is target over value, so target 150 and value 100 at 0.01 s ask
  // for 0.015 s. A value of 0 scales the time by the target itself.
  if (target < value && previous > t && saturatedFraction > saturationThreshold) {
    ratio = static_cast<double>(DetermineTargetValueForSaturationInSFLAuto2(current)) / value;
  } else {
    ratio = value == 0 ? static_cast<double>(target) : static_cast<double>(target) / value;
  }
  // The wanted time is capped at 60 s and the nearest table entry is chosen. The search result is
  // not checked, and the call returns 1.
  BinarySearchNearestShutterSpeed(std::min(ratio * t, kLongestWantedSeconds), index, next, nullptr);
  state.sfl2PreviousTime = t;
  state.sfl2PreviousTimeSet = true;
  return 1;
}

int CExposureControllerZQ13::ExecAeControlForSFLAuto2(int width, int height) {
  // Between runs the step only counts down. Once the counter fires, the counter of the current
  // mode is restarted at once.
  if (!CountDown(m_counters[kSfl2Counter])) return 1;
  ResetAEExecCounter(static_cast<tagCAM_EXP_MODE>(m_mode.load()));
  if (m_sfl2Mode.load() == 1 && m_colorMode.load() == 0) UpdateHistCoefForSFLAuto2();
  uint32_t top = 0;
  double fraction = 0.0;
  if (GetAeValueForSFLAuto2(width, height, &top, &fraction) == 0) return 0;
  // The AE value scales the top bin by expGain in 1/256 units. For example, expGain 256 with top
  // bin 200 gives 200, and expGain 512 gives 400.
  const uint32_t value = static_cast<uint32_t>(static_cast<uint32_t>(m_recordV2->expGain) * top) >> 8;
  m_sfl2AeValue.store(value);
  const tagCAM_RATIONAL current = m_aeShutter.Load();
  const int32_t index = GetSpeedIndex(current);
  if (index < 0) {
    SetError(kCAM_EXP_INVALID_SHUTTER_SPEED);
    return 0;
  }
  const uint32_t target = m_effectiveTarget.load();
  int32_t status = zq::parts::kAeStatusUnjudged;
  JudgeExposureStatusForSFLAuto2(value, index, target, &status);
  m_status.store(status);
  // The status is stored in every case. The shutter changes only when exposure is free and the
  // status is not appropriate.
  if (!IsExposureFree() || status == zq::parts::kAeStatusAppropriate) return 1;
  tagCAM_RATIONAL next{};
  int32_t nextIndex = 0;
  CalcNextAeShutterSpeedForSFLAuto2(value, fraction, current, target, m_saturationThreshold.load(), &next, &nextIndex);
  return ApplyNextShutterSpeed(next, nextIndex);
}
