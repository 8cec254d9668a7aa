// The focus indicators of the PCI-board cameras.
#include "parts/FocusIndicator.h"

#include <algorithm>

#include "balance/RegionCondition.h"
#include "parts/CoordinatesConverter.h"
#include "platform/Clock.h"

// Every model (and the ZQ20 colour sensor) uses entry 0, the ZQ20 monochrome sensor entry 1.
const int32_t zq::parts::kFocusAreaParamIds[2] = {E_PRMID_FOCUS_AREA, E_PRMID_MONO_FOCUS_AREA};

namespace {

// The indicator a new base starts at, and the band in which a steady value re-bases.
constexpr int32_t kBaseIndicator = 80;
// ResetIndicatorValueProcess re-bases at once when the indicator reaches kRebaseHigh or more or
// falls to kRebaseLow or less, so a value such as 120 or 15 snaps back to kBaseIndicator.
constexpr int32_t kRebaseHigh = 100;
constexpr int32_t kRebaseLow = 20;
// Between kWatchHigh and kRebaseHigh the value is left alone. At kWatchHigh or below it is
// watched, and a watched value that stays within kSmallChange of the remembered one for kSteadyMs
// re-bases.
constexpr int32_t kWatchHigh = 50;
constexpr int32_t kSmallChange = 5;
constexpr uint32_t kSteadyMs = 5000;

}  // namespace

// The live-view condition captured here is the one GetRegion translates the stored region from,
// until SetRegion captures a new one.
CFocusIndicatorZQ::CFocusIndicatorZQ(const tagCAM_PARTS_CONTEXT* context)
    : CCameraPartBase(context), m_condition(zq::parts::CurrentLVCondition(m_converter)) {}

CFocusIndicatorZQ::~CFocusIndicatorZQ() = default;

int CFocusIndicatorZQ::Initialize(void*) { return 1; }
int CFocusIndicatorZQ::GetLastError(tagCAM_ERROR* error) { return CopyLastError(error); }
int CFocusIndicatorZQ::GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  return CopyDetailError(error, detail);
}

// Sets kCAM_WRONG_SYNCHRONIZED_MODE and returns 0 from the enclosing method, so it fits only
// methods that answer int.
#define ZQ_REQUIRE_SYNC(mode) \
  if (!IsSynchronousCallMode(mode)) { \
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE); \
    return 0; \
  }

// indicator and maximum are required. raw and peakRaw are optional and receive the unsigned raw
// values cast to int32_t.
int CFocusIndicatorZQ::GetIndicatorValue(int mode, int32_t* indicator, int32_t* maximum, int32_t* raw,
                                         int32_t* peakRaw) {
  ZQ_REQUIRE_SYNC(mode)
  if (indicator == nullptr || maximum == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *indicator = m_indicator.load();
  *maximum = m_maximum.load();
  if (raw != nullptr) *raw = static_cast<int32_t>(m_raw.load());
  if (peakRaw != nullptr) *peakRaw = static_cast<int32_t>(m_peakRaw.load());
  return 1;
}

// The family class has no 32-bit values to report. CFocusIndicatorZQ12 overrides this with its
// recorded values.
int CFocusIndicatorZQ::GetIndicator32Value(int, int32_t*, int32_t*, uint32_t*, uint32_t*) {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

// The region, its condition and the cleared maximum are stored only after the head accepted the
// 8-byte area. Setting m_waiting makes MeasureRaw skip every measurement until
// CancelWaitingIndicatorCalculation clears it.
int CFocusIndicatorZQ::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  ZQ_REQUIRE_SYNC(mode)
  tagCAM_RECTANGLE_EX wanted{};
  tagCAM_CCD_REGION sensor{};
  if (!zq::parts::ResolveRegion(m_converter, region, &wanted, &sensor)) {
    SetError(kCAM_FCS_INVALID_REGION);
    return 0;
  }
  zq::parts::AreaWords area = zq::parts::ToAreaWords(sensor);
  if (!SetFcsAreaToFW(area.words, 8)) return 0;
  m_region = wanted;
  m_condition = zq::parts::CurrentLVCondition(m_converter);
  m_maximum = 0;
  m_waiting = true;
  return 1;
}

int CFocusIndicatorZQ::GetRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  ZQ_REQUIRE_SYNC(mode)
  if (region == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  zq::parts::RegionInCurrentCondition(m_converter, m_condition, m_region, region);
  return 1;
}

// Both answer 0 without setting an error.
int CFocusIndicatorZQ::SetRegion2(int, const tagCAM_RECTANGLE_EX*) { return 0; }
int CFocusIndicatorZQ::GetRegion2(int, tagCAM_RECTANGLE_EX*) { return 0; }

// m_base and the watch state survive, so the next measurement is still scaled against the old
// base.
int CFocusIndicatorZQ::Reset(int mode) {
  ZQ_REQUIRE_SYNC(mode)
  m_indicator = 0;
  m_maximum = 0;
  m_raw = 0;
  m_peakRaw = 0;
  return 1;
}

// A Start while already started answers 1 and keeps the current indicators.
int CFocusIndicatorZQ::Start(int mode) {
  ZQ_REQUIRE_SYNC(mode)
  if (m_started.load()) return 1;
  // This class's Reset, not a model's: starting clears the family's indicators only.
  CFocusIndicatorZQ::Reset(mode);
  m_started = true;
  return 1;
}

int CFocusIndicatorZQ::Stop(int mode) {
  ZQ_REQUIRE_SYNC(mode)
  m_started = false;
  return 1;
}

// Lets MeasureRaw measure again after SetRegion. It takes no call mode, so it is never rejected
// for one.
int CFocusIndicatorZQ::CancelWaitingIndicatorCalculation() {
  m_waiting = false;
  return 1;
}

int CFocusIndicatorZQ::AvePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  ZQ_REQUIRE_SYNC(mode)
  if (average == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // Without a board the call succeeds and *average is left as it was.
  if (m_board == nullptr) return 1;
  uint16_t words[2] = {0, 0};
  int32_t bytes = 4;
  if (!ReadHeadChecked(E_PRMID_FOCUS_VALUE, words, &bytes)) return 0;
  *average = zq::parts::LevelsOf(words);
  return 1;
}

int CFocusIndicatorZQ::SetFcsAreaToFW(uint16_t* words, int32_t bytes) {
  if (m_board == nullptr) {
    SetError(kCAM_API_INVALID_OBJECT);
    return 0;
  }
  if (!WriteHeadChecked(m_areaParam, words, bytes)) return 0;
  return 1;
}

// measured must be non-null. Being stopped, waiting or without a board is not a failure: the
// answer is 1 with measured false, and only a failed head read answers 0. The raw value is the
// largest of bytes 0 to 2 of the two words read.
int CFocusIndicatorZQ::MeasureRaw(uint32_t* raw, bool* measured) {
  *measured = false;
  if (!m_started.load() || m_waiting.load() || m_board == nullptr) return 1;
  uint16_t words[2] = {0, 0};
  int32_t bytes = 4;
  if (!ReadHeadChecked(E_PRMID_FOCUS_VALUE, words, &bytes)) return 0;
  *raw = std::max({zq::parts::ByteOf(words, 0), zq::parts::ByteOf(words, 1), zq::parts::ByteOf(words, 2)});
  *measured = true;
  return 1;
}

int CFocusIndicatorZQ::CalculateIndicatorValue() {
  uint32_t raw = 0;
  bool measured = false;
  if (!MeasureRaw(&raw, &measured)) return 0;
  if (measured) UpdateIndicator(raw);
  return 1;
}

// The order matters: a re-base sets indicator and maximum to 80, so the final max leaves the
// maximum at 80 rather than at the earlier peak.
void CFocusIndicatorZQ::UpdateIndicator(uint32_t raw) {
  m_raw = raw;
  m_peakRaw = std::max(m_peakRaw.load(), raw);
  m_indicator = ConvertToIndicatorValue(raw);
  ResetIndicatorValueProcess();
  m_maximum = std::max(m_maximum.load(), m_indicator.load());
}

// The first non-zero raw value becomes the base and maps to 80. Later values scale linearly in
// double, e.g. base 40 and raw 60 give 60 * 80 / 40 = 120. A raw 0 with no base answers 0 and sets
// no base.
int32_t CFocusIndicatorZQ::ConvertToIndicatorValue(uint32_t raw) {
  if (m_base.load() == 0) {
    if (raw == 0) return 0;
    m_base = raw;
  }
  return static_cast<int32_t>(raw * static_cast<double>(kBaseIndicator) / m_base.load());
}

void CFocusIndicatorZQ::ResetIndicatorValueToBase() {
  m_indicator = kBaseIndicator;
  m_maximum = kBaseIndicator;
  // The current raw value becomes the base, so the same raw value maps to 80 on the next call.
  m_base = m_raw.load();
}

// Trace: 40 starts a watch that remembers 40 at now. A following 43 lies within 35 to 45, so once
// 5000 ms have passed since the watch began it re-bases. A 47 instead moves the remembered value
// to 47 and restarts the clock. The unsigned tick difference stays correct across a tick wrap.
void CFocusIndicatorZQ::ResetIndicatorValueProcess() {
  const int32_t indicator = m_indicator.load();
  const uint32_t now = zq::platform::GetTickCount();
  if (indicator >= kRebaseHigh || indicator <= kRebaseLow) {
    ResetIndicatorValueToBase();
    m_watching = false;
  } else if (indicator > kWatchHigh) {
    m_watching = false;
  } else if (!m_watching) {
    m_remembered = indicator;
    m_watchTick = now;
    m_watching = true;
  } else if (indicator >= std::max(m_remembered - kSmallChange, 0) && indicator <= m_remembered + kSmallChange) {
    if (now - m_watchTick >= kSteadyMs) {
      ResetIndicatorValueToBase();
      m_watching = false;
    }
  } else {
    m_remembered = indicator;
    m_watchTick = now;
  }
}

// --- ZQ12 ----------------------------------------------------------------------------------------

CFocusIndicatorZQ12::CFocusIndicatorZQ12(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO* record)
    : CFocusIndicatorZQ(context), m_record(record) {}

// Works as GetIndicatorValue, plus the 32-bit value and its peak that MeasureRaw records. Both
// 32-bit outputs are optional.
int CFocusIndicatorZQ12::GetIndicator32Value(int mode, int32_t* indicator, int32_t* maximum, uint32_t* value,
                                             uint32_t* peakValue) {
  ZQ_REQUIRE_SYNC(mode)
  if (indicator == nullptr || maximum == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *indicator = m_indicator.load();
  *maximum = m_maximum.load();
  if (value != nullptr) *value = m_value.load();
  if (peakValue != nullptr) *peakValue = m_peakValue.load();
  return 1;
}

// Both forward to the family versions, which leave m_value and m_peakValue as they are.
// ResetIndicators clears those too.
int CFocusIndicatorZQ12::Reset(int mode) { return CFocusIndicatorZQ::Reset(mode); }
int CFocusIndicatorZQ12::Start(int mode) { return CFocusIndicatorZQ::Start(mode); }

void CFocusIndicatorZQ12::ResetIndicators() {
  m_indicator = 0;
  m_maximum = 0;
  m_raw = 0;
  m_peakRaw = 0;
  m_value = 0;
  m_peakValue = 0;
}

// Reads the footer record instead of the head, so neither a board nor the waiting flag is checked.
// The value is round(sum * scale / (W * H * 128)): W = H = 10, sum 102400 and scale 128 give 1024,
// so raw is 1024 >> 3 = 128. A value of 2048 or more gives raw 255.
int CFocusIndicatorZQ12::MeasureRaw(uint32_t* raw, bool* measured) {
  *measured = false;
  if (!m_started.load() || m_record == nullptr) return 1;
  const uint64_t area = static_cast<uint64_t>(m_record->focusW) * m_record->focusH * 128u;
  const uint64_t value = zq::parts::RoundDiv(static_cast<uint64_t>(m_record->focusSum) * m_record->focusScale, area);
  const auto value32 = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
  RecordValue(value32);
  *raw = value32 < 2048 ? value32 >> 3 : 255;
  *measured = true;
  return 1;
}

void CFocusIndicatorZQ12::RecordValue(uint32_t value) {
  m_value = value;
  m_peakValue = std::max(m_peakValue.load(), value);
}

// The mean is truncated first, then mean * scale / 128 rounds half up. Mean 100 and scale 200 give
// 20000; 20000 >> 7 = 156 with remainder 32, so y is 156 and the level is 156 >> 3 = 19. No record
// or a zero area answers 1 with all three levels 0.
int CFocusIndicatorZQ12::AvePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  ZQ_REQUIRE_SYNC(mode)
  if (average == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  const uint64_t area = m_record != nullptr ? static_cast<uint64_t>(m_record->focusW) * m_record->focusH : 0;
  if (area == 0) {
    *average = {0, 0, 0};
    return 1;
  }
  const uint64_t mean = m_record->focusSum / area;
  const uint64_t x = mean * m_record->focusScale;
  const uint64_t y = (x >> 7) + ((x & 0x7F) >= 64 ? 1 : 0);
  const int32_t level = y > 2047 ? 255 : static_cast<int32_t>(y >> 3);
  *average = {level, level, level};
  return 1;
}
