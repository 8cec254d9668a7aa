// The image-processor models of the PCI-board cameras: ZQ40 (monochrome), ZQ10, ZQ11, ZQ12.
#include <algorithm>
#include <cmath>

#include "parts/ImageProcessor.h"

#include "imageprocessor/ImageProcessorParams.h"
#include "imageprocessor/SharedTable.h"

namespace {

using namespace zq::parts::ip;

using zq::parts::LutModel;

// Plane indices of the LUTs.
constexpr int kR = 0, kG = 1, kBayer = 3;

// Sizes and limits of each model.
constexpr ImageProcessorLimits kLimitsZQ40{4096, 4095, 4095, 0, 4095, 0, 4095, 0.0, 10.0, 0, 4096};
// Only the one-argument ZQ10 constructor uses these limits; ZQ11 and ZQ12 pass their own limits
// through the protected ZQ10 constructor.
constexpr ImageProcessorLimits kLimitsZQ10{2048, 2047, 2047, 0, 2047, 0, 1023, 0.0, 10.0, 1, 1024};
// ZQ11 and every class derived from it (ZQ12 and ZQ13) get these limits, because the ZQ11
// constructors always pass kLimitsZQ11 and the ZQ12 constructors always go through them.
constexpr ImageProcessorLimits kLimitsZQ11{4096, 4095, 4095, 0, 4095, 0, 1023, 0.0, 10.0, 2, 1024};

// Sharpness to head value: ZQ40 accepts 0 to 5, ZQ10 to ZQ12 0 to 2.
constexpr uint16_t kSharpnessZQ40[] = {2, 3, 4, 0, 1, 5};
// ZQ10, ZQ11 and ZQ12 share this table, because none of them overrides the sharpness methods. For
// example, sharpness 1 is sent to the head as 16.
constexpr uint16_t kSharpnessZQ10[] = {0, 16, 32};

// N is deduced from the array's own size, so each table is bounded by its real length and needs no
// separate count constant.
template <size_t N>
bool InTable(const uint16_t (&)[N], int32_t index) {
  // The negative check runs first, so the cast to size_t cannot wrap a negative index into a large
  // valid-looking one. For example, with kSharpnessZQ40 (N is 6), index 6 and index -1 are both
  // rejected.
  return index >= 0 && static_cast<size_t>(index) < N;
}

}  // namespace

// --- ZQ40 ----------------------------------------------------------------------------------------

CImageProcesserZQ40::CImageProcesserZQ40(const tagCAM_PARTS_CONTEXT* context)
    : CImageProcesserZQ(context, LutModel::kZQ40, kLimitsZQ40) {}

bool CImageProcesserZQ40::IsOutsideIPContrastModeParam(int32_t contrast) { return contrast < 0 || contrast > 3; }
bool CImageProcesserZQ40::IsOutsizeIPSharpnessParam(int32_t sharpness) { return !InTable(kSharpnessZQ40, sharpness); }
// This indexes the table without a check, so callers must reject the value with
// IsOutsizeIPSharpnessParam first. For example, sharpness 3 gives head value 0 and sharpness 5
// gives 5.
uint16_t CImageProcesserZQ40::GetIPSharpnessValueFW(int32_t sharpness) { return kSharpnessZQ40[sharpness]; }
bool CImageProcesserZQ40::IsOutsideIPColorParam(int32_t color) { return color < 1 || color > 3; }
// The colour mode is sent unchanged, so head value and mode are the same number.
uint16_t CImageProcesserZQ40::GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) { return static_cast<uint16_t>(color); }
// This is the inverse of GetIPColorValueFW. It returns 0 and leaves *color untouched for head
// values outside 1 to 3 or a null output.
int CImageProcesserZQ40::GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) {
  if (value < 1 || value > 3 || color == nullptr) return 0;
  *color = static_cast<tagCAM_IP_COLOR_MODE>(value);
  return 1;
}
// The live and still colour modes must match exactly on this model.
bool CImageProcesserZQ40::CheckColorModeLVAndSIA(uint16_t live, uint16_t still) { return live == still; }

// Selectors 0 and 3-or-above recompose the red plane and the Bayer plane. The Bayer plane takes
// the red plane as its second source, where ZQ10 uses green. Results are written red first, then
// Bayer.
tagVRELRESULT CImageProcesserZQ40::SetSpecifiedLut(int32_t selector) {
  // Selectors 1 and 2 succeed without composing or writing anything.
  if (selector == 1 || selector == 2) return VREL_OK;
  ComposePlane(kR, kR, kR, 0);
  if (selector == 0) {
    const tagVRELRESULT result = WritePlane(E_PRMID_LUT_RED, HwOutPlane(kR));
    // A failed red write returns before the Bayer plane is composed or written.
    if (result != VREL_OK) return result;
    ComposePlane(kBayer, kR, kBayer, 0);
    return WritePlane(E_PRMID_LUT_BAYER, HwOutPlane(kBayer));
  }
  // On this path both planes are composed before either write, unlike selector 0, which writes red
  // before composing Bayer.
  ComposePlane(kBayer, kR, kBayer, 0);
  const tagVRELRESULT result = WritePlane(E_PRMID_LUT_RED, HwOutPlane(kR));
  if (result != VREL_OK) return result;
  return WritePlane(E_PRMID_LUT_BAYER, HwOutPlane(kBayer));
}

// The base class computes the table for level.channel. Channel 1 is then repeated for channels 2
// and 3 with the same curve parameters.
void CImageProcesserZQ40::CalcSoftwareLUT(const tagCAM_IP_LEVEL_ADJUST_EX& level) {
  CImageProcesserZQ::CalcSoftwareLUT(level);
  // The monochrome head's one channel drives all three display channels.
  if (level.channel == 1) {
    for (int32_t channel = 2; channel <= 3; ++channel) {
      // A copy is used, so the caller's level keeps channel 1.
      tagCAM_IP_LEVEL_ADJUST_EX copy = level;
      copy.channel = channel;
      CImageProcesserZQ::CalcSoftwareLUT(copy);
    }
  }
}

// Fills three channels. Each 8-bit table entry is m_gain[j] plus obCorrection/16, clamped to 0 to
// 255. Each 10-bit table entry is x plus obCorrection, clamped to 0 to 1023. For example,
// obCorrection 32 adds 2 to the 8-bit entries and maps x = 1000 to 1023.
void CImageProcesserZQ40::InitializeSWLUTforRAWLocked(int32_t obCorrection) {
  // Without allocated tables there is nothing to fill, and the call silently does nothing.
  if (!m_hasTables) return;
  for (int c = 0; c < 3; ++c) {
    for (int32_t j = 0; j < 256; ++j) {
      zq::parts::StoreShared(m_table8[c * 256 + j],
                             static_cast<uint8_t>(std::clamp(m_gain[j] + (obCorrection >> 4), 0, 255)));
    }
    // Channel c occupies entries c*table10 to (c+1)*table10-1 of one flat array.
    for (int32_t x = 0; x < m_limits.table10; ++x) {
      // The sum is widened to 64 bits, so a large obCorrection cannot overflow before the clamp.
      zq::parts::StoreShared(
          m_table10[static_cast<size_t>(c) * m_limits.table10 + x],
          static_cast<int16_t>(std::clamp<int64_t>(static_cast<int64_t>(obCorrection) + x, 0, 1023)));
    }
  }
}

// Accepts 0 to 3. The value is cached before the board check, so without a board the setting is
// kept only in m_noiseReduction.
int CImageProcesserZQ40::SetNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION nr) {
  if (!RequireSyncMode(mode)) return 0;
  if (nr < 0 || nr > 3) {
    SetError(kCAM_IP_INVALID_NOISE_REDUCTION);
    return 0;
  }
  m_noiseReduction = nr;
  // Without a board, the cached value is all that GetNoiseReduction and IsDrakImageOnly see.
  if (m_board == nullptr) return 1;
  uint16_t word = static_cast<uint16_t>(nr);
  if (!WriteHeadWord(E_PRMID_NOISE_REDUCTION, word)) return 0;
  return 1;
}

// With a board the head is read on each call, and the cache is not refreshed. Without a board the
// cached value is returned.
int CImageProcesserZQ40::GetNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION* nr) {
  if (!RequireSyncMode(mode)) return 0;
  if (nr == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_board == nullptr) {
    *nr = static_cast<tagCAM_IP_NOISE_REDUCTION>(m_noiseReduction);
    return 1;
  }
  uint16_t word = 0;
  if (!ReadHeadWord(E_PRMID_NOISE_REDUCTION, &word)) return 0;
  // Head values above 3 fail with an error, and *nr is left untouched.
  if (word > 3) {
    SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR);
    return 0;
  }
  *nr = static_cast<tagCAM_IP_NOISE_REDUCTION>(word);
  return 1;
}

// This checks the cache, not the head. It reports 1 only for noise-reduction value 3.
int CImageProcesserZQ40::IsDrakImageOnly() { return m_noiseReduction == 3 ? 1 : 0; }

// Only 1, 2, 4 and 8 are accepted. As with noise reduction, the cache is set before any head
// write.
int CImageProcesserZQ40::SetDarkImageTimes(int mode, int32_t times) {
  if (!RequireSyncMode(mode)) return 0;
  if (times != 1 && times != 2 && times != 4 && times != 8) {
    SetError(kCAM_IP_INVALID_DARK_IMAGE_TIMES);
    return 0;
  }
  m_darkImageTimes = times;
  if (m_board == nullptr) return 1;
  uint16_t word = static_cast<uint16_t>(times);
  if (!WriteHeadWord(E_PRMID_DARK_IMAGE_TIMES, word)) return 0;
  return 1;
}

int CImageProcesserZQ40::GetDarkImageTimes(int mode, int32_t* times) {
  if (!RequireSyncMode(mode)) return 0;
  if (times == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_board == nullptr) {
    *times = m_darkImageTimes;
    return 1;
  }
  uint16_t word = 0;
  if (!ReadHeadWord(E_PRMID_DARK_IMAGE_TIMES, &word)) return 0;
  // The head value must be one of the same four values the setter accepts.
  if (word != 1 && word != 2 && word != 4 && word != 8) {
    SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR);
    return 0;
  }
  *times = word;
  return 1;
}

// With a board, the 2-byte head word refreshes m_obClamp before it is returned. Without a board,
// the last cached value is returned.
int CImageProcesserZQ40::GetOBClamp(int mode, int32_t* clamp) {
  if (!RequireSyncMode(mode)) return 0;
  if (clamp == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_board != nullptr) {
    uint16_t word = 0;
    int32_t bytes = 2;
    if (!GetOBClampToFW(&word, &bytes)) return 0;
    m_obClamp = word;
  }
  *clamp = m_obClamp;
  return 1;
}

// --- ZQ10 ----------------------------------------------------------------------------------------

CImageProcesserZQ10::CImageProcesserZQ10(const tagCAM_PARTS_CONTEXT* context)
    : CImageProcesserZQ(context, LutModel::kZQ10, kLimitsZQ10) {}

// ZQ11 uses this constructor to supply its own LUT model and limits.
CImageProcesserZQ10::CImageProcesserZQ10(const tagCAM_PARTS_CONTEXT* context, LutModel lutModel,
                                         const ImageProcessorLimits& limits)
    : CImageProcesserZQ(context, lutModel, limits) {}

bool CImageProcesserZQ10::IsOutsideIPContrastModeParam(int32_t contrast) { return contrast < 0 || contrast > 2; }
bool CImageProcesserZQ10::IsOutsizeIPSharpnessParam(int32_t sharpness) { return !InTable(kSharpnessZQ10, sharpness); }
uint16_t CImageProcesserZQ10::GetIPSharpnessValueFW(int32_t sharpness) { return kSharpnessZQ10[sharpness]; }
// Only modes 0 and 1 are accepted; GetIPColorValue below checks the same pair.
bool CImageProcesserZQ10::IsOutsideIPColorParam(int32_t color) { return color != 0 && color != 1; }
uint16_t CImageProcesserZQ10::GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) { return static_cast<uint16_t>(color); }
int CImageProcesserZQ10::GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) {
  if (value > 1 || color == nullptr) return 0;
  *color = static_cast<tagCAM_IP_COLOR_MODE>(value);
  return 1;
}
bool CImageProcesserZQ10::CheckColorModeLVAndSIA(uint16_t live, uint16_t still) { return live == still; }

// Every compose uses the model's shift from the limits. Selectors 0 to 2 rewrite one plane, whose
// head parameter comes from ms_aPlaneParam. Any other selector rewrites all four planes.
tagVRELRESULT CImageProcesserZQ10::SetSpecifiedLut(int32_t selector) {
  const int32_t s = m_limits.shift;
  if (selector >= 0 && selector <= 2) {
    ComposePlane(selector, selector, selector, s);
    tagVRELRESULT result = WritePlane(FindKeyC(ms_aPlaneParam, selector)->value, HwOutPlane(selector));
    // The Bayer plane is built from the green plane, so a new green plane also needs a new Bayer
    // plane. The Bayer plane is skipped if the green write failed.
    if (result == VREL_OK && selector == kG) {
      ComposePlane(kBayer, kG, kBayer, s);
      result = WritePlane(E_PRMID_LUT_BAYER, HwOutPlane(kBayer));
    }
    return result;
  }
  // All four planes are composed before the first write, so each write uses planes from the same
  // state.
  for (int p = 0; p < 3; ++p) ComposePlane(p, p, p, s);
  ComposePlane(kBayer, kG, kBayer, s);
  // The Bayer plane follows the green plane.
  const int32_t order[][2] = {
      {E_PRMID_LUT_RED, 0}, {E_PRMID_LUT_RED + 1, 1}, {E_PRMID_LUT_BAYER, 3}, {E_PRMID_LUT_RED + 2, 2}};
  // Writing stops at the first failure. The planes already written stay on the head.
  for (const auto& step : order) {
    const tagVRELRESULT result = WritePlane(step[0], HwOutPlane(step[1]));
    if (result != VREL_OK) return result;
  }
  return VREL_OK;
}

// --- ZQ11 ----------------------------------------------------------------------------------------

CImageProcesserZQ11::CImageProcesserZQ11(const tagCAM_PARTS_CONTEXT* context)
    : CImageProcesserZQ10(context, LutModel::kZQ11, kLimitsZQ11) {}

// ZQ12 uses this constructor to pass its LUT model; the limits are always kLimitsZQ11.
CImageProcesserZQ11::CImageProcesserZQ11(const tagCAM_PARTS_CONTEXT* context, LutModel lutModel)
    : CImageProcesserZQ10(context, lutModel, kLimitsZQ11) {}

bool CImageProcesserZQ11::IsOutsideIPContrastModeParam(int32_t contrast) { return contrast < 0 || contrast > 3; }
// Modes 0, 1, 4 and 5 are accepted.
bool CImageProcesserZQ11::IsOutsideIPColorParam(int32_t color) {
  return color != 0 && color != 1 && color != 4 && color != 5;
}
// Modes 1, 4 and 5 pass through unchanged. Mode 0, and any other value, becomes head value 0.
uint16_t CImageProcesserZQ11::GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) {
  return color == 1 || color == 4 || color == 5 ? static_cast<uint16_t>(color) : 0;
}
int CImageProcesserZQ11::GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) {
  if ((value != 0 && value != 1 && value != 4 && value != 5) || color == nullptr) return 0;
  *color = static_cast<tagCAM_IP_COLOR_MODE>(value);
  return 1;
}
// A live mode of 4 is accepted with any still mode. Otherwise the two modes must match.
bool CImageProcesserZQ11::CheckColorModeLVAndSIA(uint16_t live, uint16_t still) { return live == still || live == 4; }

// Gives the fractional part in 1/256 steps for values from 0 up to 2, with the integer bit encoded
// separately by the caller. For example, 1.5 gives 128 and 0.999 gives trunc(255.744) = 255; the
// clamp keeps the result at or below 255.
uint16_t CImageProcesserZQ11::GetByteDecimal(double value) {
  const double fraction = value >= 1.0 ? value - 1.0 : value;
  return static_cast<uint16_t>(std::clamp(std::trunc(fraction * 256.0), 0.0, 255.0));
}

// Unlike ZQ40, this version reads the head on every call and always refreshes m_obClamp from it.
int CImageProcesserZQ11::GetOBClamp(int mode, int32_t* clamp) {
  if (!RequireSyncMode(mode)) return 0;
  if (clamp == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  uint16_t word = 0;
  int32_t bytes = 2;
  if (!GetOBClampToFW(&word, &bytes)) return 0;
  m_obClamp = word;
  *clamp = m_obClamp;
  return 1;
}

// Each coefficient is encoded as bit 8 (the integer part) plus a low byte (the fraction in 1/256
// steps). For example, 1.25 becomes 0x100 | 64 = 0x140.
int CImageProcesserZQ11::SetCustomBWCoefficient(double red, double green, double blue) {
  const double values[3] = {red, green, blue};
  for (double v : values) {
    // Written as a negated range test, so NaN is also rejected.
    if (!(v >= 0.0 && v < 2.0)) {
      SetError(kCAM_IP_INVALID_CUSTOM_BW_COEFFICIENT);
      return 0;
    }
  }
  // Without a board the values are checked but not encoded or cached.
  if (m_board == nullptr) return 1;
  uint16_t words[3];
  for (int i = 0; i < 3; ++i) {
    words[i] = static_cast<uint16_t>((values[i] >= 1.0 ? 0x100 : 0) | GetByteDecimal(values[i]));
  }
  // The three words are sent as one 6-byte write. m_bwWords changes only after that write
  // succeeds.
  if (!WriteHeadChecked(E_PRMID_BW_COEFFICIENTS, words, 6)) return 0;
  std::copy(words, words + 3, m_bwWords);
  return 1;
}

// Returns the cached encoded words from the last successful set, not a fresh head read.
int CImageProcesserZQ11::GetCustomBWCoefficient(uint16_t* red, uint16_t* green, uint16_t* blue) {
  if (red == nullptr || green == nullptr || blue == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  *red = m_bwWords[0];
  *green = m_bwWords[1];
  *blue = m_bwWords[2];
  return 1;
}

// Reads and decodes the head's three words. Null outputs are skipped. Without a board it returns 1
// and writes no output.
int CImageProcesserZQ11::GetCustomBWCoefficient(double* red, double* green, double* blue) {
  if (m_board == nullptr) return 1;
  uint16_t words[3] = {0, 0, 0};
  int32_t bytes = 6;
  if (!ReadHeadChecked(E_PRMID_BW_COEFFICIENTS, words, &bytes)) return 0;
  double* outs[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    // Decoding reverses the encoding. For example, 0x140 gives 64/256 + 1 = 1.25.
    if (outs[i] != nullptr) *outs[i] = (words[i] & 0xFF) / 256.0 + ((words[i] >> 8) & 1);
  }
  return 1;
}

// --- ZQ12 ----------------------------------------------------------------------------------------

CImageProcesserZQ12::CImageProcesserZQ12(const tagCAM_PARTS_CONTEXT* context)
    : CImageProcesserZQ11(context, LutModel::kZQ12) {}

CImageProcesserZQ12::CImageProcesserZQ12(const tagCAM_PARTS_CONTEXT* context, LutModel lutModel)
    : CImageProcesserZQ11(context, lutModel) {}

// Records every mode passed in, because mode 4 is sent as 0 and cannot be told apart from mode 0
// on the head. Only modes 1 and 5 reach the head as themselves.
uint16_t CImageProcesserZQ12::GetIPColorValueFW(tagCAM_IP_COLOR_MODE color) {
  m_requestedColor = color;
  return color == 1 || color == 5 ? static_cast<uint16_t>(color) : 0;
}

int CImageProcesserZQ12::GetIPColorValue(uint16_t value, tagCAM_IP_COLOR_MODE* color) {
  if (color == nullptr) return 0;
  // A head value of 0 reads back as 4 if 4 was the last mode passed to GetIPColorValueFW, and as 0
  // otherwise.
  if (value == 0) {
    *color = static_cast<tagCAM_IP_COLOR_MODE>(m_requestedColor == 4 ? 4 : 0);
    return 1;
  }
  if (value != 1 && value != 5) return 0;
  *color = static_cast<tagCAM_IP_COLOR_MODE>(value);
  return 1;
}

// After the base read, each of the four planes is cut to its low 10 bits. For example, 0x47F
// becomes 0x07F.
int CImageProcesserZQ12::GetLut(int mode, int16_t** planes) {
  if (!CImageProcesserZQ::GetLut(mode, planes)) return 0;
  for (int i = 0; i < 4; ++i) {
    for (int32_t x = 0; x < m_limits.entries; ++x) planes[i][x] = static_cast<int16_t>(planes[i][x] & 0x3FF);
  }
  return 1;
}

int CImageProcesserZQ12::SetColorSpace(tagCAM_IP_COLOR_SPACE_MODE colorSpace) {
  // The unsigned cast makes negative modes fail the same test as values above 1.
  if (static_cast<uint32_t>(colorSpace) > 1) {
    SetError(kCAM_IP_INVALID_COLOR_SPACE_MODE);
    return 0;
  }
  if (m_board == nullptr) return 1;
  // Nothing is cached, so GetColorSpace must read the head.
  uint16_t word = colorSpace != 0 ? 1 : 0;
  if (!WriteHeadWord(E_PRMID_COLOR_SPACE, word)) return 0;
  return 1;
}

// With a board the value comes from the head. Values above 1 fail with an error.
int CImageProcesserZQ12::GetColorSpace(tagCAM_IP_COLOR_SPACE_MODE* colorSpace) {
  if (colorSpace == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  if (m_board == nullptr) return 1;
  uint16_t word = 0;
  if (!ReadHeadWord(E_PRMID_COLOR_SPACE, &word)) return 0;
  // An unknown head value is an error, not a success with an untouched output.
  if (word > 1) {
    SetError(kCAM_IFCARD_UNDEFINED_PARAM_ERROR);
    return 0;
  }
  *colorSpace = static_cast<tagCAM_IP_COLOR_SPACE_MODE>(word);
  return 1;
}
