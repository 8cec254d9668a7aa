// The white balancers.
#include "parts/WhiteBalancer.h"

#include <algorithm>
#include <cmath>

#include "balance/CalibrationPass.h"
#include "balance/RegionCondition.h"
#include "parts/CoordinatesConverter.h"

namespace {

// Inclusive bounds for a colour gain. SetRGBGain and the sensor-read CalibrateBalance check every
// gain against them before anything is encoded or written.
constexpr double kMinGain = 0.1;
constexpr double kMaxGain = 5.0;

}  // namespace

// --- Family ------------------------------------------------------------------------------------

CWhiteBalancerZQ::CWhiteBalancerZQ(const tagCAM_PARTS_CONTEXT* context, int32_t acceptCount)
    : CCameraPartBase(context), m_machine(acceptCount, kCAM_WB_CALIBRATE_TIMEOUT) {}

CWhiteBalancerZQ::~CWhiteBalancerZQ() = default;

int CWhiteBalancerZQ::Initialize(void*) { return 1; }
int CWhiteBalancerZQ::GetLastError(tagCAM_ERROR* error) { return CopyLastError(error); }
int CWhiteBalancerZQ::GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  return CopyDetailError(error, detail);
}
// The event belongs to m_machine, so the returned pointer stays usable only while this balancer
// exists.
zq::platform::Event* CWhiteBalancerZQ::GetCalibrationEvent() { return &m_machine.Event(); }

// --- ZQ40 ----------------------------------------------------------------------------------------

CWhiteBalancerZQ40::CWhiteBalancerZQ40(const tagCAM_PARTS_CONTEXT* context) : CWhiteBalancerZQ(context, 2) {}

// Each unsupported ZQ40 operation is routed here, so it fails with kCAM_NOT_SUPPORTED as the last
// error.
int CWhiteBalancerZQ40::NotSupported() {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}
int CWhiteBalancerZQ40::CalibrateBalance(int) { return NotSupported(); }
int CWhiteBalancerZQ40::SetMode(int, tagCAM_WB_MODE) { return NotSupported(); }
int CWhiteBalancerZQ40::GetMode(int, tagCAM_WB_MODE*) { return NotSupported(); }
int CWhiteBalancerZQ40::SetRegion(int, const tagCAM_RECTANGLE_EX*) { return NotSupported(); }
int CWhiteBalancerZQ40::GetRegion(int, tagCAM_RECTANGLE_EX*) { return NotSupported(); }
// These return 0 without setting an error, so the last error keeps whatever an earlier call left
// there.
int CWhiteBalancerZQ40::SetRegion2(int, const tagCAM_RECTANGLE_EX*) { return 0; }
int CWhiteBalancerZQ40::GetRegion2(int, tagCAM_RECTANGLE_EX*) { return 0; }
int CWhiteBalancerZQ40::SetRGBGain(int, double, double, double) { return NotSupported(); }
int CWhiteBalancerZQ40::GetRGBGain(int, double*, double*, double*) { return NotSupported(); }
int CWhiteBalancerZQ40::AvePixels(int, tagCAM_AREA_AVE_EX*) { return NotSupported(); }
// The calibration hooks report success without touching m_machine.
int CWhiteBalancerZQ40::NotifyCalibrationRequestAcceptance() { return 1; }
int CWhiteBalancerZQ40::ExecCalibrationProcess(int*) { return 1; }
int CWhiteBalancerZQ40::StopCalibration() { return 1; }
int CWhiteBalancerZQ40::SetTimeout(uint32_t) { return 1; }

// --- ZQ10 and ZQ11 -------------------------------------------------------------------------------

CWhiteBalancerZQ10::CWhiteBalancerZQ10(const tagCAM_PARTS_CONTEXT* context, int32_t acceptCount)
    : CWhiteBalancerZQ(context, acceptCount), m_condition(zq::parts::CurrentLVCondition(m_converter)) {}

CWhiteBalancerZQ10::~CWhiteBalancerZQ10() { m_machine.Stop(); }

// Every public ZQ10 operation starts here. BalanceCallError judges the operation against the call
// mode and whether m_machine is calibrating. Any result other than kCAM_NO_ERROR is recorded and
// the call returns 0 before it does any work.
int CWhiteBalancerZQ10::CheckCall(BalanceOperation operation, int mode) {
  const tagCAM_ERROR error = zq::parts::BalanceCallError(operation, m_machine.IsCalibrating(), mode);
  if (error == kCAM_NO_ERROR) return 1;
  SetError(error);
  return 0;
}

// Clamps the gain to [0, 255] and counts it in 1/128 steps. The integer part goes in the high byte
// and the fraction steps (0 to 127) go in the low seven bits. Example: 1.5 gives 192 steps, which
// is 1 << 8 | 64 = 0x0140. 0.75 gives 96 steps, which is 0x0060.
uint16_t CWhiteBalancerZQ10::EncodeGain(double gain) {
  // Rounded to the nearest 1/128 first, so the fraction never spills into bit 7.
  const auto steps = static_cast<uint32_t>(std::lround(std::clamp(gain, 0.0, 255.0) * 128.0));
  return static_cast<uint16_t>(((steps / 128) << 8) | (steps % 128));
}

// Inverse of EncodeGain. The 0x7F mask ignores bit 7. Example: 0x0140 gives 1 + 64/128 = 1.5.
double CWhiteBalancerZQ10::DecodeGain(uint16_t word) { return (word >> 8) + (word & 0x7F) / 128.0; }

// CheckCall always gets mode 1 here, whatever the argument is. Only modes 0 and 1 are accepted
// after that check. StartCalibration receives true only for mode 1, and on failure both its error
// and its detail are recorded together.
int CWhiteBalancerZQ10::CalibrateBalance(int mode) {
  if (!CheckCall(BalanceOperation::kCalibrate, 1)) return 0;
  if (mode != 0 && mode != 1) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  tagCAM_ERROR error = kCAM_NO_ERROR;
  tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
  if (!zq::parts::StartCalibration(m_machine, mode == 1, &error, &detail)) {
    SetErrorPair(error, detail);
    return 0;
  }
  return 1;
}

// Only value 2 is accepted. Values 0 and 1 give kCAM_WB_CANNOT_SET_SPECIFIED_WB. A negative enum
// value becomes a large unsigned number and so falls into the invalid-mode branch. m_mode can only
// ever become 2.
int CWhiteBalancerZQ10::SetMode(int mode, tagCAM_WB_MODE wbMode) {
  if (!CheckCall(BalanceOperation::kSetMode, mode)) return 0;
  const auto value = static_cast<uint32_t>(wbMode);
  if (value == 0 || value == 1) {
    SetError(kCAM_WB_CANNOT_SET_SPECIFIED_WB);
    return 0;
  }
  if (value > 2) {
    SetError(kCAM_WB_INVALID_MODE);
    return 0;
  }
  m_mode = 2;
  return 1;
}

int CWhiteBalancerZQ10::GetMode(int mode, tagCAM_WB_MODE* wbMode) {
  if (!CheckCall(BalanceOperation::kGetMode, mode)) return 0;
  if (wbMode == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *wbMode = static_cast<tagCAM_WB_MODE>(m_mode);
  return 1;
}

// The movie rectangle is resolved into a sensor region. With a board, the area words are written
// first, and a failed write returns 0 with the earlier m_region kept. The live-view condition is
// saved with the region so that GetRegion can later map it into whatever condition is current
// then.
int CWhiteBalancerZQ10::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) {
  if (!CheckCall(BalanceOperation::kSetRegion, mode)) return 0;
  tagCAM_RECTANGLE_EX wanted{};
  tagCAM_CCD_REGION sensor{};
  if (!zq::parts::ResolveRegion(m_converter, region, &wanted, &sensor)) {
    SetError(kCAM_WB_INVALID_REGION);
    return 0;
  }
  if (m_board != nullptr) {
    zq::parts::AreaWords area = zq::parts::ToAreaWords(sensor);
    if (!WriteHeadChecked(E_PRMID_WB_AREA, area.words, 8)) return 0;
  }
  m_region = wanted;
  m_condition = zq::parts::CurrentLVCondition(m_converter);
  return 1;
}

// Returns the stored region mapped from the condition saved in SetRegion into the current
// live-view condition, not the stored rectangle itself.
int CWhiteBalancerZQ10::GetRegion(int mode, tagCAM_RECTANGLE_EX* region) {
  if (!CheckCall(BalanceOperation::kGetRegion, mode)) return 0;
  if (region == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  zq::parts::RegionInCurrentCondition(m_converter, m_condition, m_region, region);
  return 1;
}

int CWhiteBalancerZQ10::SetRegion2(int, const tagCAM_RECTANGLE_EX*) { return 0; }
int CWhiteBalancerZQ10::GetRegion2(int, tagCAM_RECTANGLE_EX*) { return 0; }

// The three words are written to the head first (six bytes). The cache is updated only when that
// write succeeds or there is no board. The cache holds the decoded words, so a later GetRGBGain
// returns values rounded to 1/128, not the doubles that were passed in.
int CWhiteBalancerZQ10::WriteGainWords(const uint16_t words[3]) {
  uint16_t out[3] = {words[0], words[1], words[2]};
  if (m_board != nullptr) {
    if (!WriteHeadChecked(E_PRMID_WB_GAINS, out, 6)) return 0;
  }
  // m_gainMutex makes GetRGBGain see all three cached gains from one write.
  zq::platform::MutexLock lock(m_gainMutex);
  for (int i = 0; i < 3; ++i) m_gain[i] = DecodeGain(out[i]);
  return 1;
}

// All three gains are checked before any is encoded, so one bad gain leaves the head and the cache
// untouched. Example: 1.003 passes the check, is stored as 128 steps, and reads back as 1.0.
int CWhiteBalancerZQ10::SetRGBGain(int mode, double red, double green, double blue) {
  if (!CheckCall(BalanceOperation::kSetValues, mode)) return 0;
  const double gains[3] = {red, green, blue};
  for (double g : gains) {
    // NaN fails the comparison too.
    if (!(g >= kMinGain && g <= kMaxGain)) {
      SetError(kCAM_WB_INVALID_GAIN);
      return 0;
    }
  }
  const uint16_t words[3] = {EncodeGain(red), EncodeGain(green), EncodeGain(blue)};
  return WriteGainWords(words);
}

int CWhiteBalancerZQ10::GetRGBGain(int mode, double* red, double* green, double* blue) {
  if (!CheckCall(BalanceOperation::kGetValues, mode)) return 0;
  if (red == nullptr || green == nullptr || blue == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  zq::platform::MutexLock lock(m_gainMutex);
  *red = m_gain[0];
  *green = m_gain[1];
  *blue = m_gain[2];
  return 1;
}

// Without a board, the call reports success and leaves *average unchanged. Otherwise it reads two
// words (four bytes) of averages and turns them into levels with LevelsOf.
int CWhiteBalancerZQ10::AvePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  if (!CheckCall(BalanceOperation::kAvePixels, mode)) return 0;
  if (average == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_board == nullptr) return 1;
  uint16_t words[2] = {0, 0};
  int32_t bytes = 4;
  if (!ReadHeadChecked(E_PRMID_WB_AVERAGES, words, &bytes)) return 0;
  *average = zq::parts::LevelsOf(words);
  return 1;
}

int CWhiteBalancerZQ10::NotifyCalibrationRequestAcceptance() {
  m_machine.NotifyAcceptance();
  return 1;
}

// The calibrate callback calls the argument-less CalibrateBalance, which measures and writes
// gains. It does not call the public CalibrateBalance(int), which only starts m_machine.
int CWhiteBalancerZQ10::ExecCalibrationProcess(int* done) {
  return zq::parts::RunCalibrationPass(
      m_machine, *this, kCAM_WB_CALIBRATE_TIMEOUT, done, [this] { return CalibrateBalance(); },
      [this](tagCAM_ERROR error) { SetError(error); });
}

int CWhiteBalancerZQ10::StopCalibration() {
  m_machine.Stop();
  return 1;
}

int CWhiteBalancerZQ10::SetTimeout(uint32_t ms) {
  m_machine.SetTimeout(ms);
  return 1;
}

// Green is the reference, with gain 1.0. Red gets g/r and blue gets g/b. Example: averages 100,
// 150 and 200 give gains 1.5, 1.0 and 0.75, which are written as 0x0140, 0x0100 and 0x0060. A zero
// red or blue average is refused before dividing, and any gain outside the bounds writes nothing.
int CWhiteBalancerZQ10::CalibrateBalance() {
  if (m_board == nullptr) return 1;
  uint16_t words[2] = {0, 0};
  int32_t bytes = 4;
  if (!ReadHeadChecked(E_PRMID_WB_AVERAGES, words, &bytes)) return 0;
  const double r = zq::parts::ByteOf(words, 0);
  const double g = zq::parts::ByteOf(words, 1);
  const double b = zq::parts::ByteOf(words, 2);
  if (r == 0 || b == 0) {
    SetError(kCAM_WB_CALIBRATE_ERROR);
    return 0;
  }
  const double gains[3] = {g / r, 1.0, g / b};
  for (double gain : gains) {
    if (!(gain >= kMinGain && gain <= kMaxGain)) {
      SetError(kCAM_WB_CALIBRATE_ERROR);
      return 0;
    }
  }
  const uint16_t gainWords[3] = {EncodeGain(gains[0]), EncodeGain(gains[1]), EncodeGain(gains[2])};
  return WriteGainWords(gainWords);
}

namespace zq::parts {

// Scales each phase sum to 0..255 against the largest of the four, and averages the two green
// phases with integer division. Example: sums R 51, Gr 255, Gb 153, B 102 give m 255, levels 51,
// 255, 153 and 102, and green (255 + 153) / 2 = 204. All-zero sums give zeros.
tagCAM_AREA_AVE_EX WbAveragesFromSums(const uint64_t sums[4]) {
  const uint64_t m = std::max({sums[0], sums[1], sums[2], sums[3]});
  if (m == 0) return {0, 0, 0};
  // s x 255 stays within 64 bits for the sums a head delivers (below 2^56).
  const auto level = [m](uint64_t sum) { return static_cast<uint32_t>(RoundDiv(sum * 255u, m)); };
  tagCAM_AREA_AVE_EX average{};
  average.red = static_cast<int32_t>(level(sums[kCamPhaseRed]));
  average.green = static_cast<int32_t>((level(sums[kCamPhaseGreenRed]) + level(sums[kCamPhaseGreenBlue])) / 2);
  average.blue = static_cast<int32_t>(level(sums[kCamPhaseBlue]));
  return average;
}

// The green reference is floor((Gr + Gb) / 2), built from halves so the sum cannot overflow 64
// bits. Each gain is g * 128 / sum rounded to the nearest step, computed in 128 bits. Example: Gr
// = Gb = 300 and R = 200 give (38400 + 100) / 200 = 192 steps, so 0x0140. B = 400 gives 96 steps,
// so 0x0060. The green word stays 256, which is 1.0.
bool WbGainWordsFromSums(const uint64_t sums[4], uint16_t words[3]) {
  const uint64_t r = sums[kCamPhaseRed];
  const uint64_t b = sums[kCamPhaseBlue];
  if (r == 0 || b == 0) return false;
  // Each gain is rounded to 1/128; a gain whose integer part does not fit the head's three bits
  // is refused rather than wrapped.
  const uint64_t g = (sums[kCamPhaseGreenRed] / 2) + (sums[kCamPhaseGreenBlue] / 2) +
                     ((sums[kCamPhaseGreenRed] % 2 + sums[kCamPhaseGreenBlue] % 2) / 2);
  const auto steps = [g](uint64_t sum) -> uint64_t {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(g) * 128u + sum / 2;
    return static_cast<uint64_t>(scaled / sum);
  };
  const uint64_t redSteps = steps(r);
  const uint64_t blueSteps = steps(b);
  // An integer part above 7 means a gain of 8 or more. There is no lower bound here and no check
  // against kMinGain or kMaxGain.
  if (redSteps / 128 > 7 || blueSteps / 128 > 7) return false;
  const auto word = [](uint64_t s) { return static_cast<uint16_t>(((s / 128) << 8) | (s % 128)); };
  words[0] = word(redSteps);
  words[1] = 256;
  words[2] = word(blueSteps);
  return true;
}

}  // namespace zq::parts

// --- ZQ12 ----------------------------------------------------------------------------------------

CWhiteBalancerZQ12::CWhiteBalancerZQ12(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO* record,
                                       int32_t acceptCount)
    : CWhiteBalancerZQ10(context, acceptCount), m_record(record) {}

// Unlike the ZQ10 version, this skips CheckCall and accepts only a synchronous call mode. Averages
// come from the footer record's sums. Without a record, it reports zeros.
int CWhiteBalancerZQ12::AvePixels(int mode, tagCAM_AREA_AVE_EX* average) {
  if (!IsSynchronousCallMode(mode)) {
    SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return 0;
  }
  if (average == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_record == nullptr) {
    *average = {0, 0, 0};
    return 1;
  }
  const uint64_t sums[4] = {m_record->wbSum[0], m_record->wbSum[1], m_record->wbSum[2], m_record->wbSum[3]};
  *average = zq::parts::WbAveragesFromSums(sums);
  return 1;
}

// Without a footer record, this fails with kCAM_WB_CALIBRATE_ERROR instead of succeeding as ZQ10
// does with no board.
int CWhiteBalancerZQ12::CalibrateBalance() {
  if (m_record == nullptr) {
    SetError(kCAM_WB_CALIBRATE_ERROR);
    return 0;
  }
  const uint64_t sums[4] = {m_record->wbSum[0], m_record->wbSum[1], m_record->wbSum[2], m_record->wbSum[3]};
  return CalibrateFromSums(sums);
}

// On success, the words go through WriteGainWords, so the head and the cached gains agree. On
// failure, nothing is written.
int CWhiteBalancerZQ10::CalibrateFromSums(const uint64_t sums[4]) {
  uint16_t words[3] = {0, 0, 0};
  if (!zq::parts::WbGainWordsFromSums(sums, words)) {
    SetError(kCAM_WB_CALIBRATE_ERROR);
    return 0;
  }
  return WriteGainWords(words);
}
