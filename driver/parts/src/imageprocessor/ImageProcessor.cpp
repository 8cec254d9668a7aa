// The image processor's family class: settings, LUT composition, matrices and process switches.
#include "parts/ImageProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "board/VirtualCamera.h"
#include "parts/CoordinatesConverter.h"

#include "imageprocessor/ImageProcessorParams.h"

namespace {

using namespace zq::parts::ip;

// The path buffer of the default-LUT reader.
constexpr uint32_t kDefaultLutPathBytes = 4096;

// The 3x4 colour matrix and the chroma-key matrix are both exchanged as 12 coefficients, so a
// chroma-key array of rows of 2 must hold 6 rows.
constexpr int32_t kMatrixCoefficients = 12;
// The key that ends each HWPARAM table. FindKeyC and FindParamC stop at it and never match it.
constexpr int32_t kTerminatorKey = 4;

// Head value of parameter 59 for a contrast mode.
uint16_t ContrastWord(int32_t contrast) { return contrast == 0 || contrast == 2 || contrast == 3 ? contrast : 1; }

}  // namespace

// Entry 0 serves the colour sensor and entry 1 the monochrome one. Each names the head parameters
// used by the firmware hooks at the end of the file.
const zq::parts::ImageProcessorParamIds zq::parts::kImageProcessorParamIds[2] = {
    {E_PRMID_SIA_FORMAT, E_PRMID_OB_CLAMP, E_PRMID_IP_SWITCH},
    {E_PRMID_MONO_STILL_COLOR, E_PRMID_MONO_OB_CLAMP, E_PRMID_MONO_IP_SWITCH},
};

// Maps a level-adjust channel to a user LUT plane. Channels 1 to 3 map to planes 0 to 2, and
// channel 0 maps to plane 4, the master plane that ComposePlane applies last.
const CImageProcesserZQ::HWPARAM CImageProcesserZQ::ms_aColorChannel[] = {
    {1, 0}, {2, 1}, {3, 2}, {0, 4}, {kTerminatorKey, 0}};
// Maps a LUT plane to the head parameter that holds it.
const CImageProcesserZQ::HWPARAM CImageProcesserZQ::ms_aPlaneParam[] = {
    {0, E_PRMID_LUT_RED}, {1, E_PRMID_LUT_GREEN}, {2, E_PRMID_LUT_BLUE}, {kTerminatorKey, 0}};

// A linear scan by key that answers nullptr when the key is absent.
const CImageProcesserZQ::HWPARAM* CImageProcesserZQ::FindKeyC(const HWPARAM* table, int32_t key) {
  for (; table->key != kTerminatorKey; ++table) {
    if (table->key == key) return table;
  }
  return nullptr;
}

// The same scan by value; the first matching entry wins.
const CImageProcesserZQ::HWPARAM* CImageProcesserZQ::FindParamC(const HWPARAM* table, uint16_t value) {
  for (; table->key != kTerminatorKey; ++table) {
    if (table->value == value) return table;
  }
  return nullptr;
}

// Every level starts at the full input and output range with gamma 1. All tables are sized from
// limits.entries, limits.table10 and kTable12Entries. If any allocation fails, every table is
// freed, the error pair is set and m_hasTables stays false, which makes SetLuminanceLevel and
// ReadDefaultLUTFile answer 0.
CImageProcesserZQ::CImageProcesserZQ(const tagCAM_PARTS_CONTEXT* context, zq::parts::LutModel lutModel,
                                     const ImageProcessorLimits& limits)
    : CCameraPartBase(context), m_lutModel(lutModel), m_limits(limits) {
  for (int i = 0; i < 4; ++i) {
    m_levels[i] = {i, limits.inputLow, limits.inputHigh, 1.0, limits.outputLow, limits.outputHigh};
  }
  const auto n = static_cast<size_t>(limits.entries);
  try {
    m_default.assign(4 * n, 0);
    m_hwUser.assign(5 * n, 0);
    m_hwOut.assign(4 * n, 0);
    m_gain.assign(n, 0);
    m_table8.assign(3 * 256, 0);
    m_table10.assign(3 * static_cast<size_t>(limits.table10), 0);
    m_table12.assign(3 * kTable12Entries, 0);
    m_linear.assign(n, 0);
    m_swDefault.assign(4 * n, 0);
    m_swUser.assign(4 * n, 0);
  } catch (const std::bad_alloc&) {
    for (auto* table : {&m_default, &m_hwUser, &m_hwOut, &m_table10, &m_table12, &m_linear, &m_swDefault, &m_swUser}) {
      std::vector<int16_t>().swap(*table);
    }
    std::vector<int32_t>().swap(m_gain);
    std::vector<uint8_t>().swap(m_table8);
    SetErrorPair(kCAM_API_LIB_INITIALIZE_ERROR, kCAM_API_CANNOT_ALLOCATE_LUT);
    return;
  }
  m_hasTables = true;
  // The input-side tables start as identity. hwOut and linear are the identity shifted down to
  // output width, e.g. with shift 2 entry 1023 becomes 255.
  for (size_t x = 0; x < n; ++x) {
    const auto v = static_cast<int16_t>(x);
    for (int p = 0; p < 4; ++p) m_default[p * n + x] = v;
    for (int p = 0; p < 5; ++p) m_hwUser[p * n + x] = v;
    for (int p = 0; p < 4; ++p) m_hwOut[p * n + x] = static_cast<int16_t>(x >> limits.shift);
    m_linear[x] = static_cast<int16_t>(x >> limits.shift);
    m_gain[x] = static_cast<int32_t>(x);
    for (int p = 0; p < 4; ++p) m_swUser[p * n + x] = v;
    for (int p = 0; p < 4; ++p) m_swDefault[p * n + x] = v;
  }
  // Each of the three channels of the 8-, 10- and 12-bit tables also starts as identity.
  for (int c = 0; c < 3; ++c) {
    for (int x = 0; x < 256; ++x) m_table8[c * 256 + x] = static_cast<uint8_t>(x);
    for (int32_t x = 0; x < limits.table10; ++x) m_table10[c * limits.table10 + x] = static_cast<int16_t>(x);
    for (int32_t x = 0; x < kTable12Entries; ++x) m_table12[c * kTable12Entries + x] = static_cast<int16_t>(x);
  }
}

CImageProcesserZQ::~CImageProcesserZQ() = default;

int CImageProcesserZQ::Initialize(void*) { return 1; }
int CImageProcesserZQ::GetLastError(tagCAM_ERROR* error) { return CopyLastError(error); }
int CImageProcesserZQ::GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) {
  return CopyDetailError(error, detail);
}

int CImageProcesserZQ::NotSupported() {
  SetError(kCAM_NOT_SUPPORTED);
  return 0;
}

int CImageProcesserZQ::RequireSyncMode(int mode) {
  if (IsSynchronousCallMode(mode)) return 1;
  SetError(kCAM_WRONG_SYNCHRONIZED_MODE);
  return 0;
}

tagE_IP_LUT_MODE CImageProcesserZQ::LutMode() const {
  zq::platform::MutexLock lock(m_tableMutex);
  return static_cast<tagE_IP_LUT_MODE>(m_lutMode);
}

// Preconditions: plane 0 to 3 and x below limits.entries. The index is used as given, under the
// table lock.
int16_t CImageProcesserZQ::DefaultEntry(int plane, int32_t x) const {
  zq::platform::MutexLock lock(m_tableMutex);
  return m_default[static_cast<size_t>(plane) * m_limits.entries + x];
}
int16_t CImageProcesserZQ::HardwareOutputEntry(int plane, int32_t x) const {
  zq::platform::MutexLock lock(m_tableMutex);
  return m_hwOut[static_cast<size_t>(plane) * m_limits.entries + x];
}
// Preconditions: channel 0 to 2 and x below 256.
uint8_t CImageProcesserZQ::Table8Entry(int channel, int32_t x) const {
  zq::platform::MutexLock lock(m_tableMutex);
  return m_table8[channel * 256 + x];
}
// x must be below limits.table10. The stored int16_t is answered as its uint16_t bit pattern.
uint16_t CImageProcesserZQ::Table10Entry(int channel, int32_t x) const {
  zq::platform::MutexLock lock(m_tableMutex);
  return static_cast<uint16_t>(m_table10[static_cast<size_t>(channel) * m_limits.table10 + x]);
}
uint16_t CImageProcesserZQ::Table12Entry(int channel, int32_t x) const {
  zq::platform::MutexLock lock(m_tableMutex);
  return static_cast<uint16_t>(m_table12[static_cast<size_t>(channel) * kTable12Entries + x]);
}
int32_t CImageProcesserZQ::GainEntry(int32_t x) const {
  zq::platform::MutexLock lock(m_tableMutex);
  return m_gain[x];
}

// --- Orientation, sharpness, colour --------------------------------------------------------------

int CImageProcesserZQ::SetOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t) {
  // With a board, the head is written first. Only on success is the orientation stored and passed
  // to the converter's SetLVOrientation. Without a board it is stored and passed on with no head
  // write.
  if (!RequireSyncMode(mode)) return 0;
  if (orientation < 0 || orientation > 3) {
    SetError(kCAM_IP_INVALID_ORIENTATION);
    return 0;
  }
  if (m_board != nullptr) {
    uint16_t word = static_cast<uint16_t>(orientation);
    if (!WriteHeadWord(E_PRMID_ORIENTATION, word)) return 0;
  }
  m_orientation = orientation;
  if (m_converter != nullptr) m_converter->SetLVOrientation(orientation);
  return 1;
}

int CImageProcesserZQ::GetOrientation(int mode, tagCAM_IP_ORIENTATION* orientation, int32_t*) {
  if (!RequireSyncMode(mode)) return 0;
  if (orientation == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *orientation = static_cast<tagCAM_IP_ORIENTATION>(m_orientation);
  return 1;
}

// Same order as SetOrientation: a failed head write keeps the old sharpness.
int CImageProcesserZQ::SetSharpness(int mode, tagCAM_IP_SHARPNESS sharpness) {
  if (!RequireSyncMode(mode)) return 0;
  if (IsOutsizeIPSharpnessParam(sharpness)) {
    SetError(kCAM_IP_INVALID_SHARPNESS);
    return 0;
  }
  if (m_board != nullptr) {
    uint16_t word = GetIPSharpnessValueFW(sharpness);
    if (!WriteHeadWord(E_PRMID_SHARPNESS, word)) return 0;
  }
  m_sharpness = sharpness;
  return 1;
}

int CImageProcesserZQ::GetSharpness(int mode, tagCAM_IP_SHARPNESS* sharpness) {
  if (!RequireSyncMode(mode)) return 0;
  if (sharpness == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *sharpness = static_cast<tagCAM_IP_SHARPNESS>(m_sharpness);
  return 1;
}

// The same word goes to both the live-view and the still format. The still write is skipped if the
// live-view write fails. If the still write fails, the live-view format has already changed while
// m_color keeps its old value.
int CImageProcesserZQ::SetColor(int mode, tagCAM_IP_COLOR_MODE color) {
  if (!RequireSyncMode(mode)) return 0;
  if (IsOutsideIPColorParam(color)) {
    SetError(kCAM_IP_INVALID_COLOR_MODE);
    return 0;
  }
  if (m_board != nullptr) {
    uint16_t word = GetIPColorValueFW(color);
    tagVRELRESULT result = WriteHeadParam(E_PRMID_LV_FORMAT, &word, 2);
    if (result == VREL_OK) result = WriteHeadParam(E_PRMID_SIA_FORMAT, &word, 2);
    if (result != VREL_OK) {
      ConvertCameraBoardFuncError(result);
      return 0;
    }
  }
  zq::platform::MutexLock lock(m_tableMutex);
  m_color = color;
  return 1;
}

// Reads the head, not m_color. Both formats must agree by CheckColorModeLVAndSIA, and the
// live-view word is decoded. Without a board the call answers 1 and leaves *color untouched.
int CImageProcesserZQ::GetColor(int mode, tagCAM_IP_COLOR_MODE* color) {
  if (!RequireSyncMode(mode)) return 0;
  if (color == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_board == nullptr) return 1;
  uint16_t live = 0;
  uint16_t still = 0;
  int32_t bytes = 2;
  tagVRELRESULT result = ReadHeadParam(E_PRMID_LV_FORMAT, &live, &bytes);
  if (result == VREL_OK) {
    bytes = 2;
    result = ReadHeadParam(E_PRMID_SIA_FORMAT, &still, &bytes);
  }
  if (result != VREL_OK) {
    ConvertCameraBoardFuncError(result);
    return 0;
  }
  if (!CheckColorModeLVAndSIA(live, still)) {
    SetError(kCAM_IFCARD_ERROR);
    return 0;
  }
  if (!GetIPColorValue(live, color)) {
    SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR);
    return 0;
  }
  return 1;
}

// --- Level adjustment and contrast ---------------------------------------------------------------

void CImageProcesserZQ::ComputeUserCurve(const tagCAM_IP_LEVEL_ADJUST_EX& level, int16_t* plane) const {
  // s is m_limits.shift. At t = 1 the curve reaches (outputHigh << s) + (1 << s) - 1, e.g. 1023
  // for output high 255 and s 2. t is the position of x + 1 in the input range, clamped to 0..1
  // and raised to gamma. With s 0, input and output 0 to 255 and gamma 1: span is 255 and width
  // 256, so x 255 gives 255 and x 0 gives trunc(255 / 256) = 0.
  const int32_t s = m_limits.shift;
  const double span = static_cast<double>((1 << s) - 1 + (level.outputHigh << s) - (level.outputLow << s));
  const double base = static_cast<double>(level.outputLow << s);
  const double width = static_cast<double>(level.inputHigh - level.inputLow + 1);
  for (int32_t x = 0; x < m_limits.entries; ++x) {
    const double t = std::clamp((x + 1 - level.inputLow) / width, 0.0, 1.0);
    plane[x] = static_cast<int16_t>(std::trunc(std::pow(t, level.gamma) * span + base));
  }
}

// Every field is range-checked against m_limits, and each low must be strictly below its high.
// Without tables the call answers 0 with no error set. The mutex is held across the head write.
// The hardware curve is computed and written only in LUT mode 0, while the software LUT and the
// stored level are updated in every mode.
int CImageProcesserZQ::SetLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) {
  if (!RequireSyncMode(mode)) return 0;
  if (level == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  const tagCAM_IP_LEVEL_ADJUST_EX& a = *level;
  const auto within = [](int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; };
  const bool valid = a.channel >= 0 && a.channel <= 3 && within(a.inputLow, m_limits.inputLow, m_limits.inputHigh) &&
                     within(a.inputHigh, m_limits.inputLow, m_limits.inputHigh) && a.gamma >= m_limits.gammaLow &&
                     a.gamma <= m_limits.gammaHigh && within(a.outputLow, m_limits.outputLow, m_limits.outputHigh) &&
                     within(a.outputHigh, m_limits.outputLow, m_limits.outputHigh) && a.inputLow < a.inputHigh &&
                     a.outputLow < a.outputHigh;
  if (!valid) {
    SetError(kCAM_IP_INVALID_LEVEL_ADJUST);
    return 0;
  }
  if (!m_hasTables) return 0;
  zq::platform::MutexLock lock(m_tableMutex);
  if (m_lutMode == 0) {
    // The channel was checked to be 0 to 3, so the lookup always finds an entry.
    const int32_t plane = FindKeyC(ms_aColorChannel, a.channel)->value;
    ComputeUserCurve(a, HwUserPlane(plane));
    const tagVRELRESULT result = SetSpecifiedLut(plane);
    if (result != VREL_OK) {
      ConvertCameraBoardFuncError(result);
      return 0;
    }
  }
  // Reached in mode 0 only after a successful hardware write, so a head failure leaves the
  // software LUT and the stored level unchanged.
  CalcSoftwareLUT(a);
  m_levels[a.channel] = a;
  return 1;
}

// The caller's channel field selects the level. The whole struct is then overwritten with the
// stored one.
int CImageProcesserZQ::GetLuminanceLevel(int mode, tagCAM_IP_LEVEL_ADJUST_EX* level) {
  if (!RequireSyncMode(mode)) return 0;
  if (level == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (level->channel < 0 || level->channel > 3) {
    SetError(kCAM_IP_INVALID_LEVEL_ADJUST);
    return 0;
  }
  zq::platform::MutexLock lock(m_tableMutex);
  *level = m_levels[level->channel];
  return 1;
}

// ReadDefaultLUTFile sets its own error on a failed read, so a successful return can still leave
// that file error as the last error.
int CImageProcesserZQ::SetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) {
  if (!RequireSyncMode(mode)) return 0;
  if (IsOutsideIPContrastModeParam(contrast)) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // A missing or invalid file leaves the internal curves; the contrast change still succeeds.
  ReadDefaultLUTFile(contrast);
  if (m_board != nullptr) {
    // Modes 0, 2 and 3 are sent as they are. Any other accepted mode is sent as 1.
    uint16_t word = ContrastWord(contrast);
    if (!WriteHeadWord(E_PRMID_CONTRAST, word)) return 0;
  }
  m_contrast = contrast;
  return 1;
}

int CImageProcesserZQ::GetContrastMode(int mode, tagCAM_IP_CONTRAST_MODE* contrast) {
  if (!RequireSyncMode(mode)) return 0;
  if (contrast == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  // Without a board the stored mode is answered. With a board the head value is answered, and a
  // head value above 3 fails.
  if (m_board == nullptr) {
    *contrast = static_cast<tagCAM_IP_CONTRAST_MODE>(m_contrast);
    return 1;
  }
  uint16_t word = 0;
  if (!ReadHeadWord(E_PRMID_CONTRAST, &word)) return 0;
  if (word > 3) {
    SetError(kCAM_IP_INVALID_LUT);
    return 0;
  }
  *contrast = static_cast<tagCAM_IP_CONTRAST_MODE>(word);
  return 1;
}

zq::parts::LutEntry CImageProcesserZQ::GetInternalLUT(int32_t contrast, int32_t entry) {
  return zq::parts::InternalLutEntry(m_lutModel, contrast, entry);
}

// The path and its terminator must fit: with size 10, a path of up to 9 characters is copied.
int CImageProcesserZQ::GetDefaultLUTFileName(int32_t contrast, char* buffer, uint32_t size) {
  const std::string path = zq::parts::DefaultLutFilePath(m_lutModel, contrast);
  if (buffer == nullptr || path.size() + 1 > size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 1;
}

// The name is fetched before the lock, and a failed fetch leaves path empty. On a failed read, the
// four default planes are refilled from the internal LUT of this contrast. In both cases the
// software default copy then follows the hardware default, and the result is kept in
// m_defaultLutResult.
int CImageProcesserZQ::ReadDefaultLUTFile(int contrast) {
  if (!m_hasTables) return 0;
  // A path that does not fit the buffer reads as a missing file.
  char path[kDefaultLutPathBytes] = "";
  GetDefaultLUTFileName(contrast, path, sizeof(path));
  zq::platform::MutexLock lock(m_tableMutex);
  int16_t* planes[4] = {DefaultPlane(0), DefaultPlane(1), DefaultPlane(2), DefaultPlane(3)};
  const tagCAM_ERROR result = zq::parts::ReadDefaultLutLines(path, m_limits.entries, m_limits.maxDefault, planes);
  if (result != kCAM_NO_ERROR) {
    for (int32_t x = 0; x < m_limits.entries; ++x) {
      const zq::parts::LutEntry e = GetInternalLUT(contrast, x);
      planes[0][x] = e.red;
      planes[1][x] = e.green;
      planes[2][x] = e.blue;
      planes[3][x] = e.bayer;
    }
  }
  std::copy(m_default.begin(), m_default.end(), m_swDefault.begin());
  m_defaultLutResult = result;
  if (result != kCAM_NO_ERROR) {
    SetError(result);
    return 0;
  }
  return 1;
}

// --- Direct LUT access -----------------------------------------------------------------------------

tagVRELRESULT CImageProcesserZQ::WritePlane(int32_t param, const int16_t* plane) {
  // Without a board the write succeeds and does nothing. The int16_t entries are copied into
  // uint16_t words, 2 bytes each.
  if (m_board == nullptr) return VREL_OK;
  std::vector<uint16_t> words(plane, plane + m_limits.entries);
  return WriteHeadParam(param, words.data(), 2 * m_limits.entries);
}

// Plane i goes to parameter E_PRMID_LUT_RED + i, and null planes are skipped. The first failing
// write stops the loop, with the earlier planes already written. Without a board this answers 0
// with no error set.
int CImageProcesserZQ::SetLut(int mode, int16_t** planes) {
  if (!RequireSyncMode(mode)) return 0;
  if (m_board == nullptr) return 0;
  if (planes == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  for (int i = 0; i < 4; ++i) {
    if (planes[i] == nullptr) continue;
    const tagVRELRESULT result = WritePlane(E_PRMID_LUT_RED + i, planes[i]);
    if (result != VREL_OK) {
      ConvertCameraBoardFuncError(result);
      return 0;
    }
  }
  return 1;
}

int CImageProcesserZQ::GetLut(int mode, int16_t** planes) {
  if (!RequireSyncMode(mode)) return 0;
  if (m_board == nullptr) return 0;
  if (planes == nullptr || planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr ||
      planes[3] == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  for (int i = 0; i < 4; ++i) {
    // bytes is reset for each plane because the read may change it.
    int32_t bytes = 2 * m_limits.entries;
    if (!ReadHeadChecked(E_PRMID_LUT_RED + i, reinterpret_cast<uint16_t*>(planes[i]), &bytes)) return 0;
  }
  return 1;
}

// Each output entry chains three lookups, default then user then master plane 4, clamping each
// index, and shifts the result right by shift.
void CImageProcesserZQ::ComposePlane(int outPlane, int userPlane, int defaultPlane, int32_t shift) {
  const int16_t* d = DefaultPlane(defaultPlane);
  const int16_t* u = HwUserPlane(userPlane);
  const int16_t* master = HwUserPlane(4);
  int16_t* h = HwOutPlane(outPlane);
  for (int32_t x = 0; x < m_limits.entries; ++x) {
    h[x] = static_cast<int16_t>(master[ClampIndex(u[ClampIndex(d[x])])] >> shift);
  }
}

// --- Matrices and process switches ---------------------------------------------------------------

bool CImageProcesserZQ::ConvertToHardwareMatrixCoeff(const tagCAM_EST_DECIMAL& c, uint16_t* word) {
  // Accepts integer 0 to 4 and fraction 0 to 127 in 1/128 steps, applies the sign, then limits the
  // value to -512 to 511, so +4.0 fails and -4.0 passes. Bits 7 to 9 move up to 8 to 10 and bit 7
  // stays clear: 1 + 64/128 is 192 = 0xC0, sent as 0x140, and -1/128 becomes 0x77F.
  if (c.integer < 0 || c.integer > 4 || c.fraction < 0 || c.fraction > 127) return false;
  int32_t v = c.integer * 128 + c.fraction;
  if (c.sign != 0) v = -v;
  if (v < -512 || v > 511) return false;
  const auto bits = static_cast<uint16_t>(v);
  *word = static_cast<uint16_t>(((bits & 0x380) << 1) | (bits & 0x7F));
  return true;
}

// Reverses the packing and sign-extends from bit 9. 0x140 gives 192, i.e. sign 0, integer 1,
// fraction 64. 0x77F gives -1, i.e. sign 1, integer 0, fraction 1.
tagCAM_EST_DECIMAL CImageProcesserZQ::ConvertToSoftwareMatrixCoeff(uint16_t word) {
  int32_t t = ((word >> 1) & 0x380) | (word & 0x7F);
  if (t & 0x200) t -= 0x400;
  const int32_t magnitude = t < 0 ? -t : t;
  return {t < 0 ? 1 : 0, magnitude / 128, magnitude % 128};
}

// Uses m_board directly; each caller shown checks it for null first.
int CImageProcesserZQ::CheckFpgaConfigured() {
  tagE_CONFIGSTATUS status{};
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

// All 12 coefficients are validated before anything is sent, so one bad coefficient writes
// nothing. Without a board a valid matrix answers 1 and is not stored.
int CImageProcesserZQ::WriteMatrix(int32_t param, const tagCAM_EST_DECIMAL* coefficients) {
  uint16_t words[kMatrixCoefficients];
  for (int i = 0; i < kMatrixCoefficients; ++i) {
    if (!ConvertToHardwareMatrixCoeff(coefficients[i], &words[i])) {
      SetError(kCAM_API_INVALID_PARAM);
      return 0;
    }
  }
  if (m_board == nullptr) return 1;
  if (!CheckFpgaConfigured()) return 0;
  if (!WriteHeadChecked(param, words, 2 * kMatrixCoefficients)) return 0;
  return 1;
}

// Without a board the call answers 1 and leaves coefficients untouched.
int CImageProcesserZQ::ReadMatrix(int32_t param, tagCAM_EST_DECIMAL* coefficients) {
  if (m_board == nullptr) return 1;
  if (!CheckFpgaConfigured()) return 0;
  uint16_t words[kMatrixCoefficients] = {};
  int32_t bytes = 2 * kMatrixCoefficients;
  if (!ReadHeadChecked(param, words, &bytes)) return 0;
  for (int i = 0; i < kMatrixCoefficients; ++i) coefficients[i] = ConvertToSoftwareMatrixCoeff(words[i]);
  return 1;
}

int CImageProcesserZQ::Set3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  if (!RequireSyncMode(mode)) return 0;
  if (matrix == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  return WriteMatrix(E_PRMID_COLOR_MATRIX, &matrix[0][0]);
}

int CImageProcesserZQ::Get3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) {
  if (!RequireSyncMode(mode)) return 0;
  if (matrix == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  return ReadMatrix(E_PRMID_COLOR_MATRIX, &matrix[0][0]);
}

int CImageProcesserZQ::SetChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) {
  if (!RequireSyncMode(mode)) return 0;
  if (matrix == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  return WriteMatrix(E_PRMID_CHROMA_KEY, &matrix[0][0]);
}

int CImageProcesserZQ::GetChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) {
  if (!RequireSyncMode(mode)) return 0;
  if (matrix == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  return ReadMatrix(E_PRMID_CHROMA_KEY, &matrix[0][0]);
}

// The head bits are the inverse of the flags, and only the low 6 bits count: flags 0x05 are sent
// as 0x3A. Without a board the call answers 1 and nothing is stored.
int CImageProcesserZQ::SetProcess(int mode, int32_t flags) {
  if (!RequireSyncMode(mode)) return 0;
  if (m_board == nullptr) return 1;
  if (!CheckFpgaConfigured()) return 0;
  uint16_t word = static_cast<uint16_t>(~flags & 0x3F);
  if (!WriteHeadWord(E_PRMID_IP_PROCESS, word)) return 0;
  return 1;
}

// The inverse mapping: head word 0x3A reads back as flags 0x05.
int CImageProcesserZQ::GetProcess(int mode, int32_t* flags) {
  if (!RequireSyncMode(mode)) return 0;
  if (flags == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_board == nullptr) return 1;
  if (!CheckFpgaConfigured()) return 0;
  uint16_t word = 0;
  if (!ReadHeadWord(E_PRMID_IP_PROCESS, &word)) return 0;
  *flags = ~static_cast<int32_t>(word) & 0x3F;
  return 1;
}

// --- Colour space and the operations of later models ---------------------------------------------

int CImageProcesserZQ::SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) {
  if (colorSpace != 0) {
    SetError(kCAM_IP_INVALID_COLOR_SPACE_MODE);
    return 0;
  }
  return 1;
}

int CImageProcesserZQ::GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) {
  if (colorSpace == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *colorSpace = static_cast<tagCAM_IP_COLOR_SPACE_MODE>(0);
  return 1;
}

// These operations of later models set kCAM_NOT_SUPPORTED and answer 0. The SIA and pixel-defect
// calls further down answer 0 without setting an error.
int CImageProcesserZQ::SetNoiseReduction(int, tagCAM_IP_NOISE_REDUCTION) { return NotSupported(); }
int CImageProcesserZQ::GetNoiseReduction(int, tagCAM_IP_NOISE_REDUCTION*) { return NotSupported(); }
int CImageProcesserZQ::SetDarkImageTimes(int, int32_t) { return NotSupported(); }
int CImageProcesserZQ::GetDarkImageTimes(int, int32_t*) { return NotSupported(); }
int CImageProcesserZQ::IsDrakImageOnly() { return 0; }
int CImageProcesserZQ::GetOBClamp(int, int32_t*) { return NotSupported(); }
// Takes the table lock and calls the Locked hook, which does nothing in the family class.
void CImageProcesserZQ::InitializeSWLUTforRAW(int32_t obCorrection) {
  zq::platform::MutexLock lock(m_tableMutex);
  InitializeSWLUTforRAWLocked(obCorrection);
}
void CImageProcesserZQ::InitializeSWLUTforRAWLocked(int32_t) {}
int CImageProcesserZQ::SetCustomBWCoefficient(double, double, double) { return NotSupported(); }
int CImageProcesserZQ::GetCustomBWCoefficient(uint16_t*, uint16_t*, uint16_t*) { return NotSupported(); }
int CImageProcesserZQ::GetCustomBWCoefficient(double*, double*, double*) { return NotSupported(); }
int CImageProcesserZQ::SetAntiHalationMode(int, tagCAM_IP_ANTI_HALATION_MODE, int32_t, int32_t, int32_t) {
  return NotSupported();
}
int CImageProcesserZQ::GetAntiHalationMode(int, tagCAM_IP_ANTI_HALATION_MODE*, int32_t*, int32_t*, int32_t*) {
  return NotSupported();
}
int CImageProcesserZQ::GetAntiHalationMode2(int, CAM_IP_NOISE_SUPPRESSION_INFO*, void*, uint32_t, int32_t) {
  return NotSupported();
}
int CImageProcesserZQ::SetDevNoiseReductionMode(int, tagCAM_IP_DEV_NR_MODE) { return NotSupported(); }
int CImageProcesserZQ::GetDevNoiseReductionMode(int, tagCAM_IP_DEV_NR_MODE*) { return NotSupported(); }
int CImageProcesserZQ::Set8ColorAdjustmentMode(int, tagCAM_IP_8COLOR_ADJUSTMENT_MODE, uint16_t, uint16_t, uint16_t,
                                               uint32_t) {
  return NotSupported();
}
int CImageProcesserZQ::SetSIABytesAChannel(int, int32_t) { return 0; }
int CImageProcesserZQ::SetSIAShiftMode(int, int32_t) { return 0; }
int CImageProcesserZQ::SetPixelDefectsMode(int, tagCAM_IP_PIXEC_DEFECTS_MODE) { return 0; }
int CImageProcesserZQ::GetPixelDefectsMode(int, tagCAM_IP_PIXEC_DEFECTS_MODE*) { return 0; }
int CImageProcesserZQ::SetSIACCDImageType(int, int32_t) { return 0; }
const int16_t* CImageProcesserZQ::GetSWDevelopLUT(int) { return nullptr; }
const int16_t* CImageProcesserZQ::GetSWDevelopEdgeLUT() { return nullptr; }
void CImageProcesserZQ::SetNewAsymmetryCmdFlag(int flag) { m_newAsymmetry = flag; }

// --- Firmware access hooks -------------------------------------------------------------------------

int CImageProcesserZQ::SetSIAColorDevelopToFW(uint16_t* words, int32_t bytes) {
  // The firmware hooks answer 0 without setting an error when there is no board. m_paramIds
  // selects the colour or the monochrome parameter ids.
  if (m_board == nullptr) return 0;
  if (!WriteHeadChecked(m_paramIds->stillColor, words, bytes)) return 0;
  return 1;
}

int CImageProcesserZQ::GetOBClampToFW(uint16_t* words, int32_t* bytes) {
  if (m_board == nullptr) return 0;
  if (!ReadHeadChecked(m_paramIds->obClamp, words, bytes)) return 0;
  return 1;
}

int CImageProcesserZQ::SetIPSWToFW(uint16_t* words, int32_t bytes, uint16_t index) {
  if (m_board == nullptr) return 0;
  // Calls the board directly because WriteHeadParam carries no index argument.
  const tagVRELRESULT result =
      m_board->SetCameraParam(static_cast<tagE_PRMID>(m_paramIds->switchArray), words, bytes, index);
  if (result != VREL_OK) {
    ConvertCameraBoardFuncError(result);
    return 0;
  }
  return 1;
}

int CImageProcesserZQ::GetIPSWToFW(uint16_t* words, int32_t* bytes) {
  if (m_board == nullptr) return 0;
  if (!ReadHeadChecked(m_paramIds->switchArray, words, bytes)) return 0;
  return 1;
}
