// The image processor of the CIF3-generation head (ZQ13): the 14-bit default and development
// LUTs, the switch array, the still colour-development value, anti-halation, the eight-colour
// emphasis, the development noise reduction, pixel defects, colour space and the noise-suppression
// tables of the head EEPROM.
//
// Threads: settings on application threads; the development reads DevelopLutSnapshot() on the
// board event thread. m_tableMutex guards the family's tables, m_lut14Mutex the 14-bit tables and
// the published development LUT.
#include "parts/ImageProcessorZQ13.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/VirtualCamera.h"
#include "imageparam/Lumbrel.h"
#include "imageprocessor/ImageProcessorParams.h"
#include "ipcommon/Plimmet.h"
#include "parts/CoordinatesConverter.h"
#include "services/ModuleLoader.h"

namespace {

using namespace zq::parts::ip;

// Switch array indices (head parameter 70).
constexpr int32_t kSwitchCount = 14;
// Indices into the head's 14-word switch array, used through SetIPSwitch and GetIPSwitch.
constexpr int32_t kSwitchPixelDefects = 1;
constexpr int32_t kSwitchEightColour = 8;
constexpr int32_t kSwitchAntiHalation = 12;
constexpr int32_t kSwitchDevNoiseReduction = 13;

// Word index of the asymmetry level in parameter 66 (new-asymmetry command form).
constexpr uint16_t kAsymmetryLevelWord = 1;
// The asymmetry curve: 15 In, 15 Slp (two words each), 15 Out.
constexpr int32_t kCurvePoints = 15;
// 45 values in three blocks of 15: In at 0 to 14, Slp at 15 to 29, and Out at 30 to 44 of the
// computed array.
constexpr int32_t kCurveValues = 3 * kCurvePoints;
// On the head, each slope takes two words, so slope k starts at word 15 + 2k. The last slope (k =
// 14) uses words 43 and 44.
constexpr uint16_t kSlopeFirstWord = 15;
// Out values follow the slopes: 15 + 2*15 = 45.
constexpr uint16_t kOutFirstWord = 45;
// The asymmetry level must be a multiple of 10 from 0 to 100. In the new command form, the head
// receives level/10, for example 30 becomes 3.
constexpr int32_t kLevelStep = 10;
constexpr int32_t kLevelMax = 100;
// The upper limit for both saturation and strength.
constexpr int32_t kAntiHalationValueMax = 255;

// Defaults of this model.
constexpr int32_t kDefaultAsymmetry = 10;
// These defaults replace -1 arguments and stand in for values that have never been set.
constexpr int32_t kDefaultSaturation = 64;
constexpr int32_t kDefaultStrength = 30;

// The eight-colour parameters are three blocks of 8 words: hue, saturation, angle.
constexpr int32_t kEightColours = 8;

// Sharpness 0, 1, 2, 5, 6 to head values 0 to 4.
constexpr int32_t kSharpnessAccepted[] = {0, 1, 2, 5, 6};

// Still colour-development values.
constexpr uint16_t kStillRaw = 6;
// GetIPColorValue maps head value 6 back to mode 2 and head value 7 back to mode 9.
constexpr uint16_t kStillRawType = 7;

// Planes of the 14-bit LUTs.
constexpr int kR = 0, kG = 1, kB = 2, kBayer = 3, kMaster = 4;
// Highest 14-bit table index. Every composed lookup is clamped to it.
constexpr int32_t kMax14 = CImageProcesserZQ13::kEntries14 - 1;

// Keeps a table value usable as an index into another 14-bit plane.
int32_t Clamp14(int32_t v) { return std::clamp(v, 0, kMax14); }

// Releases a module object on every path.
template <typename T>
struct Released {
  // Owns one module interface and calls Release when it goes out of scope, including on early
  // returns.
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
  Released() = default;
  // Copying is deleted, so each interface is released at most once.
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
};

}  // namespace

// Allocates four base planes, five user planes (the fifth is the master curve, index 4) and a
// development LUT. Every plane starts as the identity map x to x.
CImageProcesserZQ13::CImageProcesserZQ13(const tagCAM_PARTS_CONTEXT* context)
    : CImageProcesserZQ12(context, zq::parts::LutModel::kZQ13) {
  const auto n = static_cast<size_t>(kEntries14);
  try {
    m_base14.resize(4 * n);
    m_user14.resize(5 * n);
    auto develop = std::make_shared<ZqDevelopLut>();
    for (auto& plane : develop->planes) plane.resize(n);
    for (size_t x = 0; x < n; ++x) {
      const auto v = static_cast<int16_t>(x);
      for (int p = 0; p < 4; ++p) m_base14[p * n + x] = v;
      for (int p = 0; p < 5; ++p) m_user14[p * n + x] = v;
      for (auto& plane : develop->planes) plane[x] = v;
    }
    // The development LUT is published only once all its planes are filled.
    m_develop = std::move(develop);
  } catch (const std::bad_alloc&) {
    std::vector<int16_t>().swap(m_base14);
    std::vector<int16_t>().swap(m_user14);
    m_develop.reset();
    SetErrorPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_ALLOCATE_LUT);
  }
}

CImageProcesserZQ13::~CImageProcesserZQ13() = default;

// --- Model values ---------------------------------------------------------------------------------

bool CImageProcesserZQ13::IsOutsideIPContrastModeParam(int32_t contrast) { return contrast < 0 || contrast > 3; }

// Accepts exactly the five values 0, 1, 2, 5 and 6.
bool CImageProcesserZQ13::IsOutsizeIPSharpnessParam(int32_t sharpness) {
  return std::find(std::begin(kSharpnessAccepted), std::end(kSharpnessAccepted), sharpness) ==
         std::end(kSharpnessAccepted);
}

// The head value is the position in kSharpnessAccepted. For example, 5 gives 3 and 6 gives 4.
uint16_t CImageProcesserZQ13::GetIPSharpnessValueFW(int32_t sharpness) {
  const auto* found = std::find(std::begin(kSharpnessAccepted), std::end(kSharpnessAccepted), sharpness);
  // A value not in the table gives 0, the same as sharpness 0.
  return static_cast<uint16_t>(found == std::end(kSharpnessAccepted) ? 0 : found - std::begin(kSharpnessAccepted));
}

// Modes 0, 1 and 5 are accepted.
bool CImageProcesserZQ13::IsOutsideIPColorParam(int32_t color) { return color != 0 && color != 1 && color != 5; }

uint16_t CImageProcesserZQ13::GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) {
  return color == 1 || color == 5 ? static_cast<uint16_t>(color) : 0;
}

// Head values 6 and 7, written by the still colour development, read back as modes 2 and 9. Any
// other value returns 0 and leaves *color untouched.
int CImageProcesserZQ13::GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) {
  if (color == nullptr) return 0;
  switch (value) {
    case 0:
    case 1:
    case 5:
      *color = static_cast<tagCAM_IP_COLOR_MODE>(value);
      return 1;
    case 6:
      *color = static_cast<tagCAM_IP_COLOR_MODE>(2);
      return 1;
    case 7:
      *color = static_cast<tagCAM_IP_COLOR_MODE>(9);
      return 1;
    default:
      return 0;
  }
}

// When the still output is raw, the live and still modes may differ.
bool CImageProcesserZQ13::CheckColorModeLVAndSIA(uint16_t live, uint16_t still) {
  return IsSIARawOutput() != 0 || live == still;
}

int32_t CImageProcesserZQ13::GetDefaultAntiHalationAsymmetry() { return kDefaultAsymmetry; }
int32_t CImageProcesserZQ13::GetDefaultAntiHalationSaturation() { return kDefaultSaturation; }
int32_t CImageProcesserZQ13::GetDefaultAntiHalationStrength() { return kDefaultStrength; }

// --- Orientation, colour, still format -------------------------------------------------------------

int CImageProcesserZQ13::SetOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t) {
  // Only the cache and the coordinate converter are updated; nothing is written to the head.
  if (!RequireSyncMode(mode)) return 0;
  if (orientation < 0 || orientation > 3) {
    SetError(kCAM_IP_INVALID_ORIENTATION);
    return 0;
  }
  m_orientation = orientation;
  if (m_converter != nullptr) m_converter->SetLVOrientation(orientation);
  return 1;
}

// The still output counts as raw when a shift mode is set or when each channel takes 2 bytes.
int CImageProcesserZQ13::IsSIARawOutput() { return m_stillShift != 0 || m_stillBytes == 2 ? 1 : 0; }

// Checks run in priority order: image types 7 and 8 give 7; then image type 1, a shift mode, or 2
// bytes per channel give 6; otherwise the colour mode's value is used. For example, bytes = 2 with
// type 0 gives 6.
uint16_t CImageProcesserZQ13::GetSIAColorDevelopValue(int32_t color, int32_t bytes, int32_t shiftMode,
                                                      int32_t imageType) {
  if (imageType == 7 || imageType == 8) return kStillRawType;
  if (imageType == 1 || shiftMode != 0 || bytes == 2) return kStillRaw;
  return GetIPColorValueFW(static_cast<tagCAM_IP_COLOR_MODE>(color));
}

// The still value depends on four cached settings, so each setter passes its new value plus the
// other three cached ones.
int CImageProcesserZQ13::WriteStillColor(int32_t color, int32_t bytes, int32_t shiftMode, int32_t imageType) {
  uint16_t word = GetSIAColorDevelopValue(color, bytes, shiftMode, imageType);
  return SetSIAColorDevelopToFW(&word, sizeof(word));
}

// With a board, both the live format and the still development value are written before m_color
// changes. A failure at either step leaves the old colour cached.
int CImageProcesserZQ13::SetColor(int mode, tagCAM_IP_COLOR_MODE color) {
  if (!RequireSyncMode(mode)) return 0;
  if (IsOutsideIPColorParam(color)) {
    SetError(kCAM_IP_INVALID_COLOR_MODE);
    return 0;
  }
  if (m_board != nullptr) {
    if (!WriteHeadWord(E_PRMID_LV_FORMAT, GetIPColorValueFW(color))) return 0;
    if (!WriteStillColor(color, m_stillBytes, m_stillShift, m_stillImageType)) return 0;
  }
  // m_color is written under m_tableMutex because it is one of the family's table-guarded fields.
  zq::platform::MutexLock lock(m_tableMutex);
  m_color = color;
  return 1;
}

int CImageProcesserZQ13::SetSIABytesAChannel(int mode, int32_t bytes) {
  if (!RequireSyncMode(mode)) return 0;
  if (bytes != 1 && bytes != 2) {
    SetError(kCAM_SIA_INVALID_BYTES_A_CHANNEL);
    return 0;
  }
  // The head gets the new byte count first. The cache changes only if that write succeeds. The
  // next two setters follow the same pattern.
  if (!WriteStillColor(m_color, bytes, m_stillShift, m_stillImageType)) return 0;
  m_stillBytes = bytes;
  return 1;
}

int CImageProcesserZQ13::SetSIAShiftMode(int mode, int32_t shift) {
  if (!RequireSyncMode(mode)) return 0;
  if (shift < 0 || shift > 4) {
    SetError(kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE);
    return 0;
  }
  if (!WriteStillColor(m_color, m_stillBytes, shift, m_stillImageType)) return 0;
  m_stillShift = shift;
  return 1;
}

// The type is not range-checked. Types other than 1, 7 and 8 follow the colour mode or the bytes
// and shift settings.
int CImageProcesserZQ13::SetSIACCDImageType(int mode, int32_t type) {
  if (!RequireSyncMode(mode)) return 0;
  if (!WriteStillColor(m_color, m_stillBytes, m_stillShift, type)) return 0;
  m_stillImageType = type;
  return 1;
}

// --- Colour space and contrast ------------------------------------------------------------------------

int CImageProcesserZQ13::SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) {
  // The unsigned cast also rejects negative modes.
  if (static_cast<uint32_t>(colorSpace) >= 2) {
    SetError(kCAM_IP_INVALID_COLOR_SPACE_MODE);
    return 0;
  }
  // An unchanged value skips the head write.
  if (colorSpace == m_colorSpace) return 1;
  if (m_board != nullptr && !WriteHeadWord(E_PRMID_COLOR_SPACE, colorSpace != 0 ? 1 : 0)) return 0;
  m_colorSpace = colorSpace;
  return 1;
}

// Returns the cache and does not read the head.
int CImageProcesserZQ13::GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) {
  if (colorSpace == nullptr) return 0;
  *colorSpace = static_cast<tagCAM_IP_COLOR_SPACE_MODE>(m_colorSpace);
  return 1;
}

// The base class validates and applies the contrast. The copy kept here is what GetContrastMode
// and GetAntiHalationMode2 use.
int CImageProcesserZQ13::SetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) {
  if (CImageProcesserZQ12::SetContrastMode(mode, contrast) == 0) return 0;
  m_contrast14 = contrast;
  return 1;
}

// Returns the cache and does not read the head.
int CImageProcesserZQ13::GetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) {
  if (!RequireSyncMode(mode)) return 0;
  if (contrast == nullptr) return 0;
  *contrast = static_cast<tagCAM_IP_CONTRAST_MODE>(m_contrast14);
  return 1;
}

// --- Default LUTs ------------------------------------------------------------------------------------

zq::parts::LutEntry CImageProcesserZQ13::GetInternalLUT(int32_t contrast, int32_t entry) {
  // The hardware table is the 14-bit table at every fourth entry, in 12 bits.
  const zq::parts::LutEntry e = zq::parts::InternalLutEntry(zq::parts::LutModel::kZQ13, contrast, entry * 4);
  // For example, hardware entry 10 comes from 14-bit entry 40, and a 14-bit value of 8000 becomes
  // 2000.
  return {static_cast<int16_t>(e.red >> 2), static_cast<int16_t>(e.green >> 2), static_cast<int16_t>(e.blue >> 2),
          static_cast<int16_t>(e.bayer >> 2)};
}

// Both lock orders are taken together, so the family's hardware tables and the 14-bit tables
// change as one step.
int CImageProcesserZQ13::ReadDefaultLUTFile(int contrast) {
  // Returns 0 without tables or when construction ran out of memory.
  if (!m_hasTables || m_base14.empty()) return 0;
  char path[4096] = "";
  GetDefaultLUTFileName(contrast, path, sizeof(path));
  tagCAM_ERROR result = kCAM_NO_ERROR;
  {
    zq::platform::MutexPairLock lock(m_tableMutex, m_lut14Mutex);
    const size_t n = kEntries14;
    int16_t* base[4] = {&m_base14[0], &m_base14[n], &m_base14[2 * n], &m_base14[3 * n]};
    int16_t* hardware[4] = {DefaultPlane(0), DefaultPlane(1), DefaultPlane(2), DefaultPlane(3)};
    // The file fills both the 14-bit base planes and the hardware planes.
    result = zq::parts::ReadDefaultLutLines14(path, base, hardware);
    // If the file cannot be used, both table sets are filled from the internal curves for this
    // contrast: the hardware planes at reduced resolution and the base planes at full 14-bit
    // resolution.
    if (result != kCAM_NO_ERROR) {
      for (int32_t x = 0; x < m_limits.entries; ++x) {
        const zq::parts::LutEntry e = GetInternalLUT(contrast, x);
        hardware[0][x] = e.red;
        hardware[1][x] = e.green;
        hardware[2][x] = e.blue;
        hardware[3][x] = e.bayer;
      }
      for (int32_t x = 0; x < kEntries14; ++x) {
        const zq::parts::LutEntry e = zq::parts::InternalLutEntry(zq::parts::LutModel::kZQ13, contrast, x);
        base[0][x] = e.red;
        base[1][x] = e.green;
        base[2][x] = e.blue;
        base[3][x] = e.bayer;
      }
    }
    std::copy(m_default.begin(), m_default.end(), m_swDefault.begin());
    // The development takes the base curves without the user curves until the next level
    // adjustment composes them again.
    auto develop = std::make_shared<ZqDevelopLut>();
    for (int p = 0; p < ZqDevelopLut::kPlanes; ++p) develop->planes[p].assign(base[p], base[p] + n);
    // Raw plane pointers from GetSWDevelopLUT point into the replaced LUT. Keeping it in
    // m_previousDevelop keeps those pointers valid through one replacement.
    m_previousDevelop = std::move(m_develop);
    m_develop = std::move(develop);
    // Records whether the file or the internal curves were used.
    m_defaultLutResult = result;
  }
  // As the family reader: the internal curves stand in, and the answer says the file was not used.
  if (result != kCAM_NO_ERROR) {
    SetError(result);
    return 0;
  }
  return 1;
}

// Base planes are 0 to 3 only. There is no index check; the caller must keep plane and x in range.
int16_t CImageProcesserZQ13::BaseEntry14(int plane, int32_t x) const {
  zq::platform::MutexLock lock(m_lut14Mutex);
  return m_base14[static_cast<size_t>(plane) * kEntries14 + x];
}

// User planes are 0 to 4, where 4 is the master curve.
int16_t CImageProcesserZQ13::UserEntry14(int plane, int32_t x) const {
  zq::platform::MutexLock lock(m_lut14Mutex);
  return m_user14[static_cast<size_t>(plane) * kEntries14 + x];
}

// --- Level adjustment and the development LUT ------------------------------------------------------------

int CImageProcesserZQ13::SetLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) {
  // The 14-bit curve is built only after the base class accepted and applied the adjustment.
  if (CImageProcesserZQ12::SetLuminanceLevel(mode, level) == 0) return 0;
  Apply14BitLevel(*level);
  return 1;
}

// Input levels scale from 0 to 4095 and output levels from 0 to 1023, both onto 0 to kMax14. For
// example, p = 100, q = 300, gamma 2, lo = 0 and hi = 1000 give t = 0.5 at i = 200 and a curve
// value of 250.
void CImageProcesserZQ13::Apply14BitLevel(const tagCAM_IP_LEVEL_ADJUST_EX& level) {
  if (m_user14.empty() || m_base14.empty()) return;
  const int32_t p = level.inputLow * kMax14 / 4095;
  const int32_t q = level.inputHigh * kMax14 / 4095;
  const int32_t lo = level.outputLow * kMax14 / 1023;
  const int32_t hi = level.outputHigh * kMax14 / 1023;
  static constexpr int kPlaneOfChannel[4] = {kMaster, kR, kG, kB};
  // The channel must be 0 to 3: 0 is the master curve, and 1 to 3 are the red, green and blue user
  // planes.
  const int plane = kPlaneOfChannel[level.channel];
  // Computed aside: the published development LUT never sees a half-made curve.
  std::vector<int16_t> curve(kEntries14);
  for (int32_t i = 0; i < kEntries14; ++i) {
    // The validated adjustment keeps p below q; a degenerate range is a step, never a division by 0.
    double t = 0.0;
    if (q > p) {
      t = std::clamp(static_cast<double>(i - p) / static_cast<double>(q - p), 0.0, 1.0);
    } else {
      // When q is not above p, entries below q map to lo and the rest map to hi.
      t = i >= q ? 1.0 : 0.0;
    }
    curve[i] =
        static_cast<int16_t>(Clamp14(static_cast<int32_t>(std::trunc(std::pow(t, level.gamma) * (hi - lo) + lo))));
  }
  // The lock covers only the user-plane copy and the publication; the curve above was built
  // without it.
  zq::platform::MutexLock lock(m_lut14Mutex);
  std::copy(curve.begin(), curve.end(), m_user14.begin() + static_cast<ptrdiff_t>(plane) * kEntries14);
  // Without a published LUT, only the user curve is stored.
  if (!m_develop) return;
  // Starts from a copy of the current LUT, so planes this channel does not affect keep their
  // values.
  auto develop = std::make_shared<ZqDevelopLut>(*m_develop);
  const size_t n = kEntries14;
  const int16_t* master = &m_user14[kMaster * n];
  const auto compose = [&](int out, int user, int base) {
    const int16_t* s = &m_user14[static_cast<size_t>(user) * n];
    const int16_t* w = &m_base14[static_cast<size_t>(base) * n];
    std::vector<int16_t>& d = develop->planes[out];
    // Each output entry chains three lookups: base plane, then the channel's user curve, then the
    // master curve. Each index is clamped to kMax14.
    for (size_t j = 0; j < n; ++j) d[j] = master[Clamp14(s[Clamp14(w[j])])];
  };
  // A master change recomposes every plane. A green change also recomposes the Bayer plane, which
  // runs through the green user curve.
  if (plane == kMaster || plane == kR) compose(kR, kR, kR);
  if (plane == kMaster || plane == kG) {
    compose(kG, kG, kG);
    compose(kBayer, kG, kBayer);
  }
  if (plane == kMaster || plane == kB) compose(kB, kB, kB);
  m_previousDevelop = std::move(m_develop);
  m_develop = std::move(develop);
}

// A reader holding the returned pointer keeps that version alive and never sees a partly built
// LUT.
std::shared_ptr<const ZqDevelopLut> CImageProcesserZQ13::DevelopLutSnapshot() const {
  zq::platform::MutexLock lock(m_lut14Mutex);
  return m_develop;
}

// Returns a raw pointer for planes 0 to 2 only. It stays valid while its LUT is the current or the
// previous publication.
const int16_t* CImageProcesserZQ13::GetSWDevelopLUT(int plane) {
  if (plane < 0 || plane > 2) return nullptr;
  zq::platform::MutexLock lock(m_lut14Mutex);
  return m_develop ? m_develop->planes[plane].data() : nullptr;
}

// The Bayer plane serves as the edge LUT.
const int16_t* CImageProcesserZQ13::GetSWDevelopEdgeLUT() {
  zq::platform::MutexLock lock(m_lut14Mutex);
  return m_develop ? m_develop->planes[kBayer].data() : nullptr;
}

// --- Switches -----------------------------------------------------------------------------------------

int CImageProcesserZQ13::SetIPSwitch(int32_t index, uint16_t value) {
  // Requires a board and an index from 0 to 13. Writes one word at that index.
  if (m_board == nullptr || index < 0 || index >= kSwitchCount) return 0;
  uint16_t word = value;
  return SetIPSWToFW(&word, sizeof(word), static_cast<uint16_t>(index));
}

// The head returns the whole 14-word array; only the requested word is taken from it.
int CImageProcesserZQ13::GetIPSwitch(int32_t index, uint16_t* value) {
  if (m_board == nullptr || value == nullptr || index < 0 || index >= kSwitchCount) return 0;
  uint16_t words[kSwitchCount] = {};
  int32_t bytes = sizeof(words);
  if (!GetIPSWToFW(words, &bytes)) return 0;
  *value = words[index];
  return 1;
}

int CImageProcesserZQ13::SetPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE pd) {
  if (!RequireSyncMode(mode)) return 0;
  if (pd != 0 && pd != 1) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // Mode 1 turns the switch on; mode 0 turns it off.
  return SetIPSwitch(kSwitchPixelDefects, pd == 1 ? 1 : 0);
}

int CImageProcesserZQ13::GetPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* pd) {
  if (!RequireSyncMode(mode)) return 0;
  if (pd == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  uint16_t word = 0;
  // A head word above 1 returns 0 without setting an error.
  if (!GetIPSwitch(kSwitchPixelDefects, &word) || word > 1) return 0;
  *pd = static_cast<tagCAM_IP_PIXEC_DEFECTS_MODE>(word);
  return 1;
}

// Mode 0 turns the switch off. Modes 1 to 3 turn it on and send nr - 1 to the head, so mode 3 is
// sent as 2.
int CImageProcesserZQ13::SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nr) {
  if (!RequireSyncMode(mode)) return 0;
  if (nr < 0 || nr > 3) {
    SetError(kCAM_IP_INVALID_NOISE_REDUCTION);
    return 0;
  }
  // Without a board the value is checked but not stored.
  if (m_board == nullptr) return 1;
  if (!SetIPSwitch(kSwitchDevNoiseReduction, nr != 0 ? 1 : 0)) return 0;
  if (nr != 0 && !WriteHeadWord(E_PRMID_DEV_NOISE_REDUCTION, static_cast<uint16_t>(nr - 1))) return 0;
  m_devNoiseReduction = nr;
  return 1;
}

// Reports the last mode stored by a successful set with a board.
int CImageProcesserZQ13::GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nr) {
  if (!RequireSyncMode(mode)) return 0;
  if (nr == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *nr = static_cast<tagCAM_IP_DEV_NR_MODE>(m_devNoiseReduction);
  return 1;
}

// --- Anti-halation ------------------------------------------------------------------------------------

int CImageProcesserZQ13::ComputeAsymmetryCurve(int32_t level, int32_t curve[45]) {
  // Every step runs only if the previous one succeeded. The Released holders free whatever was
  // created, on every path.
  const PFN_CreateHalationRejectionServiceInstance factory = CModuleLoader::HalationRejectionFactory();
  Released<PAVVICK::IHalationRejectionService> service;
  Released<PAVVICK::IHalationRejectionCmd> command;
  // The curve is zeroed first, so a failure leaves zeros rather than stale values.
  std::fill(curve, curve + kCurveValues, 0);
  bool ok = factory != nullptr && SUCCEEDED(factory(&service.p, nullptr, nullptr)) && service.p != nullptr;
  ok = ok &&
       SUCCEEDED(
           service.p->CreateCmdInstance(PAVVICK::IID_IHalationRejectionCmd, reinterpret_cast<void**>(&command.p))) &&
       command.p != nullptr;
  // The module fills all 45 values for this level.
  ok = ok && SUCCEEDED(command.p->GetCurveTable10bit(level, curve));
  if (!ok) {
    SetError(kCAM_IP_INVALID_ANTI_HALATION_ASYMMETRY);
    return 0;
  }
  return 1;
}

// Sends each value in its own write, addressed by word index. A failure stops the sequence,
// leaving the earlier words written.
int CImageProcesserZQ13::WriteAsymmetryCurve(const int32_t curve[45]) {
  const int32_t* in = curve;
  const int32_t* slope = curve + kCurvePoints;
  const int32_t* out = curve + 2 * kCurvePoints;
  // Converts a board failure into this object's error before reporting false.
  const auto write = [this](uint16_t* words, int32_t bytes, uint16_t index) {
    const tagVRELRESULT result = m_board->SetCameraParam(E_PRMID_ASYMMETRY_CURVE, words, bytes, index);
    if (result != VREL_OK) ConvertCameraBoardFuncError(result);
    return result == VREL_OK;
  };
  for (int32_t k = 0; k < kCurvePoints; ++k) {
    uint16_t word = static_cast<uint16_t>(in[k]);
    if (!write(&word, 2, static_cast<uint16_t>(k))) return 0;
  }
  for (int32_t k = 0; k < kCurvePoints; ++k) {
    // Each slope is split into its low 16 bits and bits 16 to 21. For example, 0x12345 becomes
    // 0x2345 and 0x01.
    uint16_t words[2] = {static_cast<uint16_t>(slope[k]), static_cast<uint16_t>((slope[k] >> 16) & 0x3F)};
    if (!write(words, 4, static_cast<uint16_t>(kSlopeFirstWord + 2 * k))) return 0;
  }
  for (int32_t k = 0; k < kCurvePoints; ++k) {
    uint16_t word = static_cast<uint16_t>(out[k]);
    if (!write(&word, 2, static_cast<uint16_t>(kOutFirstWord + k))) return 0;
  }
  return 1;
}

// A -1 argument means the model default. Head writes happen only for values that differ from the
// last ones stored.
int CImageProcesserZQ13::SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE on, int32_t level,
                                             int32_t saturation, int32_t strength) {
  if (!RequireSyncMode(mode)) return 0;
  if (on != 0 && on != 1) {
    SetError(kCAM_IP_INVALID_ANTI_HALATION_MODE);
    return 0;
  }
  // Everything is checked, and the curve computed, before the switch is written: a refusal
  // leaves the head as it was.
  int32_t curve[kCurveValues] = {};
  bool writeCurve = false;
  if (on == 1) {
    if (level == -1) level = GetDefaultAntiHalationAsymmetry();
    if (level < 0 || level > kLevelMax || level % kLevelStep != 0) {
      SetError(kCAM_IP_INVALID_ANTI_HALATION_ASYMMETRY);
      return 0;
    }
    if (saturation == -1) saturation = GetDefaultAntiHalationSaturation();
    // The unsigned cast rejects negative values other than the -1 already replaced.
    if (static_cast<uint32_t>(saturation) > kAntiHalationValueMax) {
      SetError(kCAM_IP_INVALID_ANTI_HALATION_SATURATION);
      return 0;
    }
    if (strength == -1) strength = GetDefaultAntiHalationStrength();
    if (static_cast<uint32_t>(strength) > kAntiHalationValueMax) {
      SetError(kCAM_IP_INVALID_ANTI_HALATION_STRENGTH);
      return 0;
    }
    // The curve is needed only for a new level with a board, when the head does not take the level
    // word directly.
    writeCurve = level != m_lastLevel && m_board != nullptr && m_newAsymmetry != 1;
    if (writeCurve && !ComputeAsymmetryCurve(level, curve)) return 0;
  }
  // The switch is written both to turn the feature on and to turn it off.
  if (!SetIPSwitch(kSwitchAntiHalation, static_cast<uint16_t>(on))) return 0;
  m_antiHalation = on;
  // Turning the feature off keeps the last level, saturation and strength for the next time it is
  // turned on.
  if (on == 0) return 1;
  if (level != m_lastLevel && m_board != nullptr) {
    if (m_newAsymmetry == 1) {
      uint16_t word = static_cast<uint16_t>(level / kLevelStep);
      const tagVRELRESULT result = m_board->SetCameraParam(E_PRMID_ANTI_HALATION, &word, 2, kAsymmetryLevelWord);
      if (result != VREL_OK) {
        ConvertCameraBoardFuncError(result);
        return 0;
      }
    } else if (writeCurve && !WriteAsymmetryCurve(curve)) {
      return 0;
    }
  }
  // Saturation and strength are written only when changed.
  if (saturation != m_lastSaturation && m_board != nullptr &&
      !WriteHeadWord(E_PRMID_ANTI_HALATION_SATURATION, static_cast<uint16_t>(saturation))) {
    return 0;
  }
  if (strength != m_lastStrength && m_board != nullptr &&
      !WriteHeadWord(E_PRMID_ANTI_HALATION, static_cast<uint16_t>(strength))) {
    return 0;
  }
  // The cache updates only after every write succeeded. A failure partway through leaves the old
  // values, so the next call writes the changed values again.
  m_lastLevel = level;
  m_lastSaturation = saturation;
  m_lastStrength = strength;
  return 1;
}

int CImageProcesserZQ13::GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* on, int32_t* level,
                                             int32_t* saturation, int32_t* strength) {
  if (!RequireSyncMode(mode)) return 0;
  if (on != nullptr) *on = static_cast<tagCAM_IP_ANTI_HALATION_MODE>(m_antiHalation);
  // A cached -1 means the value was never set, so the default is reported.
  if (level != nullptr) *level = m_lastLevel != -1 ? m_lastLevel : GetDefaultAntiHalationAsymmetry();
  if (saturation != nullptr)
    *saturation = m_lastSaturation != -1 ? m_lastSaturation : GetDefaultAntiHalationSaturation();
  if (strength != nullptr) *strength = m_lastStrength != -1 ? m_lastStrength : GetDefaultAntiHalationStrength();
  return 1;
}

int CImageProcesserZQ13::GetAntiHalationMode2(int mode, CAM_IP_NOISE_SUPPRESSION_INFO* info, void* eepromWords,
                                              uint32_t count, int32_t iso) {
  if (!RequireSyncMode(mode)) return 0;
  // Missing inputs return 1 without touching info.
  if (info == nullptr || eepromWords == nullptr || count == 0) return 1;
  const int32_t contrast = m_contrast14;
  // Contrast modes 1 to 3 are passed through; any other mode is sent as 0.
  const int16_t code = static_cast<int16_t>(contrast >= 1 && contrast <= 3 ? contrast : 0);
  Released<IQelImageParam> object;
  Released<Lumbrel::IQelZQImageParam> parameters;
  Released<IQelArray<unsigned short>> slope1;
  Released<IQelArray<unsigned short>> slope2;
  Released<IQelArray<unsigned short>> bins;
  // The parameter object is built from the EEPROM words, then asked for its own interface through
  // its interface id.
  bool ok = SUCCEEDED(QelGetImageParamForEeprom(&object.p, static_cast<const uint16_t*>(eepromWords), count)) &&
            object.p != nullptr;
  ok = ok &&
       SUCCEEDED(object.p->QueryInterface(*object.p->GetInterfaceId(), reinterpret_cast<void**>(&parameters.p))) &&
       parameters.p != nullptr;
  // The ISO and the contrast code go to the module as one pair before the noise tables are read.
  const int16_t pair[2] = {static_cast<int16_t>(iso), code};
  ok = ok && SUCCEEDED(parameters.p->SetContrastMode(pair));
  ok = ok && SUCCEEDED(parameters.p->GetNoiseSupSlp1(&slope1.p)) &&
       SUCCEEDED(parameters.p->GetNoiseSupSlp2(&slope2.p)) && SUCCEEDED(parameters.p->GetNoiseSupBin(&bins.p));
  // Each array must hold at least 8 entries, because exactly 8 are copied from each.
  const auto enough = [](IQelArray<unsigned short>* a) {
    return a != nullptr && a->GetPointer() != nullptr && a->GetCount() >= 8;
  };
  ok = ok && enough(slope1.p) && enough(slope2.p) && enough(bins.p);
  if (!ok) {
    SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  for (int i = 0; i < 8; ++i) {
    info->slope1[i] = slope1.p->GetPointer()[i];
    info->slope2[i] = slope2.p->GetPointer()[i];
    info->bin[i] = bins.p->GetPointer()[i];
  }
  return 1;
}

// --- Eight-colour emphasis -----------------------------------------------------------------------------

int CImageProcesserZQ13::Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE type, uint16_t red,
                                                 uint16_t green, uint16_t blue, uint32_t angleRange) {
  // Types 0 and 1 only set the switch. Type 2 first computes the emphasis and writes it to the
  // head.
  if (!RequireSyncMode(mode)) return 0;
  if (type < 0 || type > 2) {
    SetError(kCAM_IP_INVALID_8COLOR_ADJUSTMENT_MODE);
    return 0;
  }
  // Type 2 needs a board to read the current parameters, so it fails without one.
  if (type == 2) {
    // The emphasis starts from the head's current parameters.
    if (m_board == nullptr) {
      SetError(kCAM_IP_INVALID_8COLOR_ADJUSTMENT_MODE);
      return 0;
    }
    uint16_t current[3 * kEightColours] = {};
    int32_t bytes = sizeof(current);
    if (!ReadHeadChecked(E_PRMID_EIGHT_COLOUR_CURRENT, current, &bytes)) return 0;
    uint16_t words[3 * kEightColours] = {};
    if (!ComputeEmphasis(current, red, green, blue, angleRange, words)) return 0;
    if (!WriteHeadChecked(E_PRMID_EIGHT_COLOUR, words, sizeof(words))) return 0;
  }
  // The switch word is the type itself, written last.
  return SetIPSwitch(kSwitchEightColour, static_cast<uint16_t>(type));
}

// Turns the head's current hue, saturation and angle words, plus an RGB colour and an angle range,
// into new emphasis words.
int CImageProcesserZQ13::ComputeEmphasis(const uint16_t current[24], uint16_t red, uint16_t green, uint16_t blue,
                                         uint32_t angleRange, uint16_t words[24]) {
  const PFN_CorvaleCreateServiceInstance factory = CModuleLoader::EightColourFactory();
  Released<CORVALE::I8ColorAdjustmentService> service;
  Released<IQelArray<int32_t>> hue;
  Released<IQelArray<int32_t>> saturation;
  Released<IQelArray<int32_t>> angle;
  Released<IQelArray<int32_t>> outHue;
  Released<IQelArray<int32_t>> outSaturation;
  Released<IQelArray<int32_t>> outAngle;
  bool ok = factory != nullptr && SUCCEEDED(factory(&service.p, nullptr, nullptr)) && service.p != nullptr;
  // Each input array is created and sized to 8 entries. A failure skips the remaining arrays.
  for (IQelArray<int32_t>** array : {&hue.p, &saturation.p, &angle.p}) {
    ok = ok && SUCCEEDED(QelCreateArray(IID_IQelArrayInt, reinterpret_cast<void**>(array))) && *array != nullptr &&
         SUCCEEDED((*array)->Allocate(kEightColours)) && (*array)->GetPointer() != nullptr;
  }
  if (ok) {
    for (int i = 0; i < kEightColours; ++i) {
      // Hue and saturation words are read as signed 16-bit values, so 0xFFFF becomes -1. Angle
      // words stay unsigned.
      hue.p->GetPointer()[i] = static_cast<int16_t>(current[i]);
      saturation.p->GetPointer()[i] = static_cast<int16_t>(current[kEightColours + i]);
      angle.p->GetPointer()[i] = current[2 * kEightColours + i];
    }
  }
  int32_t degree = 0;
  // The first call derives a degree from the RGB colour and the current hue and angle. The second
  // call uses that degree and the range to produce the output arrays.
  ok = ok && SUCCEEDED(service.p->CalcOrgColor(&degree, red, green, blue, hue.p, angle.p));
  ok = ok && SUCCEEDED(service.p->CalcEmphasisParam(&outHue.p, &outSaturation.p, &outAngle.p, hue.p, saturation.p,
                                                    angle.p, degree, static_cast<int32_t>(angleRange)));
  const auto enough = [](IQelArray<int32_t>* a) {
    return a != nullptr && a->GetPointer() != nullptr && a->GetCount() >= 8;
  };
  ok = ok && enough(outHue.p) && enough(outSaturation.p) && enough(outAngle.p);
  if (!ok) {
    SetError(kCAM_IP_INVALID_8COLOR_ADJUSTMENT_MODE);
    return 0;
  }
  for (int i = 0; i < kEightColours; ++i) {
    // Hue and saturation keep their low 8 bits, so -1 becomes 0xFF. Angle keeps 9 bits, a range of
    // 0 to 511.
    words[i] = static_cast<uint16_t>(outHue.p->GetPointer()[i] & 0xFF);
    words[kEightColours + i] = static_cast<uint16_t>(outSaturation.p->GetPointer()[i] & 0xFF);
    words[2 * kEightColours + i] = static_cast<uint16_t>(outAngle.p->GetPointer()[i] & 0x1FF);
  }
  return 1;
}
