// The simulator image-parameter object: keys of Lumbrel.ini [Simulator] and built-in defaults.
#include "sim/ImageParamSim.h"

#include <array>
#include <new>

#include "base/Arrays.h"
#include "base/HalationDefaults.h"
#include "ini/LumbrelIni.h"

namespace lumbrel {
namespace {

// A key read as an int or a direct int, with its default.
struct Key {
  const char* name;
  int32_t defaultValue;
};

// A key given as 64-bit text: an absent key gives 0; the fallback applies only when the file's
// path cannot be found.
struct TextKey {
  const char* name;
  int64_t fallback;
};

// Together these defaults describe a 1688 x 1248 image with 14 valid bits in colour mode 0, and a
// 1600 x 1200 output area starting at (26, 28).
constexpr Key kImageHeaderSize = {"ImageHeaderSize", 4096};
constexpr Key kImageWidth = {"ImageWidth", 1688};
constexpr Key kImageHeight = {"ImageHeight", 1248};
constexpr Key kValidBits = {"ValidBitsPerPixel", 14};
constexpr Key kColourMode = {"ColorMode", 0};
constexpr std::array<Key, 4> kOutputArea = {
    {{"OutputStartPosX", 26}, {"OutputStartPosY", 28}, {"OutputWidth", 1600}, {"OutputHeight", 1200}}};
constexpr std::array<Key, 2> kEepWBGain5000K = {{{"EepWBRGain5000K", 153}, {"EepWBBGain5000K", 216}}};
// This key is read as a two-entry list, not as a scalar; its defaults give first 1 and second
// 15000.
constexpr const char* kManualShutterSpeed = "ManualShutterSpeed";
constexpr std::array<int32_t, 2> kManualShutterSpeedDefault = {1, 15000};
constexpr Key kExpGain = {"ExpGain", 256};
constexpr Key kLExpGain = {"LExpGain", 256};
// There is no key for this value: GetParam16 hands out 1250 every time.
constexpr uint32_t kParam16 = 1250;

constexpr std::array<Key, 4> kAESum = {
    {{"AESumR", 88856332}, {"AESumGr", 102668536}, {"AESumGb", 102668536}, {"AESumB", 75856584}}};
constexpr std::array<Key, 4> kWBSum = {
    {{"WBSumR", 94246980}, {"WBSumGr", 85356520}, {"WBSumGb", 86829952}, {"WBSumB", 35938884}}};
// These are read as 64-bit text, and their fallbacks repeat the WBSum defaults one for one (R
// 94246980 through B 35938884).
constexpr std::array<TextKey, 4> kBBSum = {
    {{"BBSumR", 94246980}, {"BBSumGr", 85356520}, {"BBSumGb", 86829952}, {"BBSumB", 35938884}}};
constexpr TextKey kFCSSum = {"FCSSum", 0};

// Every sum area gets the same defaults, x 17, y 18, width 680 and height 512; only the four key
// names differ between the areas built below.
constexpr std::array<Key, 4> Area(const char* x, const char* y, const char* w, const char* h) {
  return {{{x, 17}, {y, 18}, {w, 680}, {h, 512}}};
}
constexpr auto kAESumArea = Area("AESumX", "AESumY", "AESumW", "AESumH");
constexpr auto kWBSumArea = Area("WBSumX", "WBSumY", "WBSumW", "WBSumH");
constexpr auto kBBSumArea = Area("BBSumX", "BBSumY", "BBSumW", "BBSumH");
constexpr auto kFCSSumArea = Area("FCSSumX", "FCSSumY", "FCSSumW", "FCSSumH");

// Each gain is read on its own and packed in R, Gr, Gb, B order, so with none of the keys set
// GetWBGain hands out {128, 128, 128, 128}.
constexpr std::array<Key, 4> kWBGain = {{{"WBRGain", 128}, {"WBGrGain", 128}, {"WBGbGain", 128}, {"WBBGain", 128}}};
constexpr const char* kWBColorMatrix = "WBColorMatrix";
// The twelve entries are read as one list key rather than as twelve scalars.
constexpr std::array<int32_t, 12> kWBColorMatrixDefault = {128, 0, 0, 0, 0, 64, 64, 0, 0, 0, 0, 128};
constexpr const char* kWBKHue = "WBKHue";
constexpr const char* kWBKSat = "WBKSat";
// Six zeros serve as the shared defaults of both WBKHue and WBKSat.
constexpr std::array<int32_t, 6> kZeroSix = {};

// Answers true as soon as one pointer is null. A getter with several outputs checks them all
// first, so on E_INVALIDARG it writes none of them.
bool AnyNull(std::initializer_list<const void*> pointers) {
  for (const void* pointer : pointers) {
    if (pointer == nullptr) return true;
  }
  return false;
}

// Direct ints of four keys into four outputs, each sign-extended and cut to the output's width.
template <typename T>
HRESULT DirectInts(const std::array<Key, 4>& keys, T* a, T* b, T* c, T* d) {
  if (AnyNull({a, b, c, d})) return E_INVALIDARG;
  T* const outs[4] = {a, b, c, d};
  for (size_t i = 0; i < 4; ++i) {
    // The value passes through uint64_t before T, so only T's low bits survive. For example, -1
    // gives 65535 in a uint16_t output, while area values such as 680 pass unchanged.
    const int64_t value = ReadSimulatorInt(keys[i].name, keys[i].defaultValue);
    *outs[i] = static_cast<T>(static_cast<uint64_t>(value));
  }
  return S_OK;
}

}  // namespace

// Sets the path of this object's own ini_ once. Getters that use ReadInt or ReadList go through
// it; the ReadSimulatorInt and ReadSimulatorInt64 calls do not use ini_.
CQelZQImageParamSim::CQelZQImageParamSim() { ini_.SetPath(); }

HRESULT CQelZQImageParamSim::Initialize(const void*, uint64_t) {
  // The block and its size are ignored. Only the camera type is set, from the kCameraTypeKey key
  // with default 0, cut to 16 bits.
  SetCameraType(static_cast<uint16_t>(ReadSimulatorInt(kCameraTypeKey, 0)));
  return S_OK;
}

HRESULT CQelZQImageParamSim::Clone(IQelImageParam** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // The clone runs only its constructor, so it gets its own ini_ path. Neither Initialize nor
  // SetCameraType is called on it, and nothing held by this object is passed to it.
  auto* clone = new (std::nothrow) CQelZQImageParamSim();
  // On failure *out keeps the null written just above.
  if (clone == nullptr) return E_OUTOFMEMORY;
  *out = clone;
  return S_OK;
}

int32_t CQelZQImageParamSim::ReadInt(const char* key, int32_t defaultValue) {
  // Unlike ReadSimulatorInt this goes through ini_ and yields a 32-bit value; the status of
  // ini_.ReadInt is not checked.
  int32_t value = defaultValue;
  ini_.ReadInt(kSimulatorSection, key, defaultValue, &value);  // leaves the default on failure
  return value;
}

template <typename T>
HRESULT CQelZQImageParamSim::ReadList(const char* key, const int32_t* defaults, uint32_t count, IQelArray<T>** out) {
  if (out == nullptr) return E_INVALIDARG;
  // count must not exceed 81, and defaults must hold at least count entries, or the copy and the
  // read run past their arrays.
  int32_t values[81] = {};  // the longest list: a 9 x 9 kernel
  for (uint32_t i = 0; i < count; ++i) values[i] = defaults[i];
  ini_.ReadIntList(kSimulatorSection, key, defaults, values, count);  // leaves the defaults on failure
  // The array is built from values whether the list read succeeded or not.
  return NewArrayFrom<T>(values, count, out);
}

HRESULT CQelZQImageParamSim::GetImageHeaderSize(uint64_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = static_cast<uint64_t>(int64_t{ReadInt(kImageHeaderSize.name, kImageHeaderSize.defaultValue)});
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetImageWidth(uint32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = static_cast<uint32_t>(ReadInt(kImageWidth.name, kImageWidth.defaultValue));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetImageHeight(uint32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = static_cast<uint32_t>(ReadInt(kImageHeight.name, kImageHeight.defaultValue));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetValidBitsPerPixel(uint16_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = static_cast<uint16_t>(ReadInt(kValidBits.name, kValidBits.defaultValue));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetColorMode(uint16_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = static_cast<uint16_t>(ReadInt(kColourMode.name, kColourMode.defaultValue));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetOutputArea(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) {
  if (AnyNull({x, y, width, height})) return E_INVALIDARG;
  uint32_t* const outs[4] = {x, y, width, height};
  for (size_t i = 0; i < 4; ++i)
    *outs[i] = static_cast<uint32_t>(ReadInt(kOutputArea[i].name, kOutputArea[i].defaultValue));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetEepWBGain5000K(uint16_t* rGain, uint16_t* bGain) {
  if (AnyNull({rGain, bGain})) return E_INVALIDARG;
  *rGain = static_cast<uint16_t>(ReadInt(kEepWBGain5000K[0].name, kEepWBGain5000K[0].defaultValue));
  *bGain = static_cast<uint16_t>(ReadInt(kEepWBGain5000K[1].name, kEepWBGain5000K[1].defaultValue));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetManualShutterSpeed(uint16_t* first, uint16_t* second) {
  if (AnyNull({first, second})) return E_INVALIDARG;
  std::array<int32_t, 2> values = kManualShutterSpeedDefault;
  // Both values come from one list key, seeded with {1, 15000}. Each is then cut to 16 bits, so an
  // entry above 65535 keeps only its low half.
  ini_.ReadIntList(kSimulatorSection, kManualShutterSpeed, kManualShutterSpeedDefault.data(), values.data(), 2);
  *first = static_cast<uint16_t>(values[0]);
  *second = static_cast<uint16_t>(values[1]);
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetExpGain(uint32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = static_cast<uint32_t>(ReadSimulatorInt(kExpGain.name, kExpGain.defaultValue));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetParam16(uint32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = kParam16;
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetLExpGain(uint32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = static_cast<uint32_t>(ReadSimulatorInt(kLExpGain.name, kLExpGain.defaultValue));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetAESum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) {
  // The four sums share DirectInts with the sum areas; only the output width differs, uint64_t
  // here and uint16_t for the areas.
  return DirectInts(kAESum, r, gr, gb, b);
}
HRESULT CQelZQImageParamSim::GetAESumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) {
  return DirectInts(kAESumArea, x, y, width, height);
}
HRESULT CQelZQImageParamSim::GetWBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) {
  return DirectInts(kWBSum, r, gr, gb, b);
}
HRESULT CQelZQImageParamSim::GetWBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) {
  return DirectInts(kWBSumArea, x, y, width, height);
}

HRESULT CQelZQImageParamSim::GetBBSum(uint64_t* r, uint64_t* gr, uint64_t* gb, uint64_t* b) {
  if (AnyNull({r, gr, gb, b})) return E_INVALIDARG;
  uint64_t* const outs[4] = {r, gr, gb, b};
  for (size_t i = 0; i < 4; ++i)
    *outs[i] = static_cast<uint64_t>(ReadSimulatorInt64(kBBSum[i].name, kBBSum[i].fallback));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetBBSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) {
  return DirectInts(kBBSumArea, x, y, width, height);
}

HRESULT CQelZQImageParamSim::GetFCSSum(uint64_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = static_cast<uint64_t>(ReadSimulatorInt64(kFCSSum.name, kFCSSum.fallback));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetFCSSumArea(uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height) {
  return DirectInts(kFCSSumArea, x, y, width, height);
}

HRESULT CQelZQImageParamSim::GetParam29(uint32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = 0;
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetParam30(uint16_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = 0;
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetWBGain(IQelArray<unsigned short>** out) {
  if (out == nullptr) return E_INVALIDARG;
  std::array<int32_t, 4> values{};
  // Each int32_t value is handed to NewArrayFrom as read, which builds a four-entry unsigned short
  // array.
  for (size_t i = 0; i < 4; ++i) values[i] = ReadInt(kWBGain[i].name, kWBGain[i].defaultValue);
  return NewArrayFrom<unsigned short>(values.data(), values.size(), out);
}

HRESULT CQelZQImageParamSim::GetWBColorMatrix(IQelArray<short>** out) {
  return ReadList(kWBColorMatrix, kWBColorMatrixDefault.data(), kWBColorMatrixDefault.size(), out);
}
HRESULT CQelZQImageParamSim::GetWBKHue(IQelArray<short>** out) {
  return ReadList(kWBKHue, kZeroSix.data(), kZeroSix.size(), out);
}
HRESULT CQelZQImageParamSim::GetWBKSat(IQelArray<short>** out) {
  return ReadList(kWBKSat, kZeroSix.data(), kZeroSix.size(), out);
}

// Strength and saturation come from the HalationDefaults constants. There is no key for them, and
// this object shows no setter.
HRESULT CQelZQImageParamSim::GetStrength(int32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = kDefaultStrength;
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetSaturation(int32_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = kDefaultSaturation;
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetAsymmetryIn(IQelArray<uint32_t>** out) {
  // No kept curve is passed, so each asymmetry curve rests on its default table alone.
  return AsymmetryCurve(nullptr, kAsymmetryInDefault, out);
}
HRESULT CQelZQImageParamSim::GetAsymmetrySlp(IQelArray<uint32_t>** out) {
  return AsymmetryCurve(nullptr, kAsymmetrySlpDefault, out);
}
HRESULT CQelZQImageParamSim::GetAsymmetryOut(IQelArray<uint32_t>** out) {
  return AsymmetryCurve(nullptr, kAsymmetryOutDefault, out);
}

}  // namespace lumbrel

// --- development parameters -----------------------------------------------------------------

namespace lumbrel {
namespace {

constexpr Key kYCKEdge = {"YCKEdge", 32};
constexpr const char* kYCKCoring = "YCKCoring";
constexpr Key kGGapCorrectValue = {"GGapCorrectValue", 100};
constexpr Key kFCSLMT = {"FCSLMT", 1023};
constexpr Key kFCSSA = {"FCSSA", -55};
constexpr Key kFCSSB = {"FCSSB", 341};
constexpr Key kGNP = {"GNP", 16};
constexpr Key kYNP = {"YNP", 100};
constexpr Key kBNP = {"BNP", 250};
constexpr Key kGGapLimit = {"GGapLimit", 0};
constexpr Key kEdgeHGain = {"EdgeHGain", 256};
constexpr Key kEdgeVGain = {"EdgeVGain", 256};
constexpr Key kEdgeHVGain = {"EdgeHVGain", 256};
constexpr Key kEdgeDGain = {"EdgeDGain", 192};
// These fixed weights have no key, and they sum to 256 (77 + 150 + 29).
constexpr std::array<uint16_t, 3> kLumaWeights = {77, 150, 29};

// A list key and its defaults.
template <size_t N>
struct ListKey {
  const char* name;
  std::array<int32_t, N> defaults;
};
constexpr ListKey<2> kYCEdgeTH = {"YCEdgeTH", {1023, 512}};
constexpr ListKey<6> kYCLPF = {"YCLPF", {92, 54, 32, 8, 5, 1}};
constexpr ListKey<2> kFCSCA = {"FCSCA", {24, 0}};
constexpr ListKey<2> kFCSCB = {"FCSCB", {-60, 0}};
constexpr ListKey<6> kHomoLPFCoef = {"HomoLPFCoef", {36, 24, 16, 6, 4, 1}};
constexpr ListKey<6> kYEdgeBPFCoef1 = {"YEdgeBPFCoef1", {-8, -2, 0, 2, 1, 0}};
constexpr ListKey<8> kYEdgeBPFCoef2 = {"YEdgeBPFCoef2", {0, 0, -4, 4, 0, -1, 1, 0}};
constexpr ListKey<4> kOBOffset = {"OBOffset", {16, 16, 16, 16}};
// The empty braces give eight zeros for both ColorAdjustHue and ColorAdjustSat.
constexpr ListKey<8> kColorAdjustHue = {"ColorAdjustHue", {}};
constexpr ListKey<8> kColorAdjustSat = {"ColorAdjustSat", {}};
constexpr ListKey<8> kColorAdjustAngle = {"ColorAdjustAngle", {14, 40, 95, 167, 220, 275, 311, 347}};
constexpr const char* kYCCSK = "YCCSK";

// value >> (VB - 8), the difference masked to five bits so that any VB shifts by a defined count.
constexpr int32_t ShiftByDepth(int32_t value, uint16_t validBits) { return value >> ((int32_t{validBits} - 8) & 31); }

}  // namespace

// The HRESULT is ignored: with a non-null pointer GetValidBitsPerPixel always returns S_OK. This
// therefore answers the ValidBitsPerPixel key, or 14 when that key is unset.
uint16_t CQelZQImageParamSim::ValidBits() {
  uint16_t bits = 0;
  GetValidBitsPerPixel(&bits);
  return bits;
}

// Each expansion defines one scalar getter that reads its Key through ini_ and casts the result to
// Type. An int16_t Type keeps negatives, such as FCSSA's -55.
#define LUMBREL_SIM_SCALAR(Getter, Type, key) \
  HRESULT CQelZQImageParamSim::Getter(Type* out) { \
    if (out == nullptr) return E_INVALIDARG; \
    *out = static_cast<Type>(ReadInt(key.name, key.defaultValue)); \
    return S_OK; \
  }
LUMBREL_SIM_SCALAR(GetYCKEdge, uint16_t, kYCKEdge)
LUMBREL_SIM_SCALAR(GetGGapCorrectValue, uint16_t, kGGapCorrectValue)
LUMBREL_SIM_SCALAR(GetFCSLMT, uint16_t, kFCSLMT)
LUMBREL_SIM_SCALAR(GetFCSSA, int16_t, kFCSSA)
LUMBREL_SIM_SCALAR(GetFCSSB, int16_t, kFCSSB)
LUMBREL_SIM_SCALAR(GetGNP, uint16_t, kGNP)
LUMBREL_SIM_SCALAR(GetYNP, uint16_t, kYNP)
LUMBREL_SIM_SCALAR(GetBNP, uint16_t, kBNP)
LUMBREL_SIM_SCALAR(GetGGapLimit, uint16_t, kGGapLimit)
LUMBREL_SIM_SCALAR(GetEdgeHGain, uint16_t, kEdgeHGain)
LUMBREL_SIM_SCALAR(GetEdgeVGain, uint16_t, kEdgeVGain)
LUMBREL_SIM_SCALAR(GetEdgeHVGain, uint16_t, kEdgeHVGain)
LUMBREL_SIM_SCALAR(GetEdgeDGain, uint16_t, kEdgeDGain)
#undef LUMBREL_SIM_SCALAR

HRESULT CQelZQImageParamSim::GetYCKCoring(uint16_t* out) {
  if (out == nullptr) return E_INVALIDARG;
  // At the default 14 bits the shift is 6, so 9216 >> 6 = 144 and >> 4 gives a fallback of 9. At 8
  // bits the fallback is 9216 >> 4 = 576. At 6 bits the masked shift is 30, which gives 0.
  const int32_t fallback = ShiftByDepth(9216, ValidBits()) >> 4;
  *out = static_cast<uint16_t>(ReadInt(kYCKCoring, fallback));
  return S_OK;
}

HRESULT CQelZQImageParamSim::GetYCCSK(IQelArray<unsigned short>** out) {
  if (out == nullptr) return E_INVALIDARG;
  const uint16_t bits = ValidBits();
  // At 14 valid bits the defaults are {1, 256, 48, 256, 16, 4}, since 96 >> 6 = 1 and 3072 >> 6 =
  // 48. Only the first and third entries depend on the depth.
  const int32_t defaults[6] = {ShiftByDepth(96, bits), 256, ShiftByDepth(3072, bits), 256, 16, 4};
  return ReadList(kYCCSK, defaults, 6, out);
}

// The count comes from the key's own array size, so a default list and its length cannot disagree.
#define LUMBREL_SIM_LIST(Getter, Type, key) \
  HRESULT CQelZQImageParamSim::Getter(IQelArray<Type>** out) { \
    return ReadList(key.name, key.defaults.data(), static_cast<uint32_t>(key.defaults.size()), out); \
  }
LUMBREL_SIM_LIST(GetYCEdgeTH, short, kYCEdgeTH)
LUMBREL_SIM_LIST(GetYCLPF, short, kYCLPF)
LUMBREL_SIM_LIST(GetFCSCA, short, kFCSCA)
LUMBREL_SIM_LIST(GetFCSCB, short, kFCSCB)
LUMBREL_SIM_LIST(GetHomoLPFCoef, unsigned short, kHomoLPFCoef)
LUMBREL_SIM_LIST(GetYEdgeBPFCoef1, short, kYEdgeBPFCoef1)
LUMBREL_SIM_LIST(GetYEdgeBPFCoef2, short, kYEdgeBPFCoef2)
LUMBREL_SIM_LIST(GetOBOffset, unsigned short, kOBOffset)
LUMBREL_SIM_LIST(GetColorAdjustHue, int32_t, kColorAdjustHue)
LUMBREL_SIM_LIST(GetColorAdjustSat, int32_t, kColorAdjustSat)
LUMBREL_SIM_LIST(GetColorAdjustAngle, int32_t, kColorAdjustAngle)
#undef LUMBREL_SIM_LIST

HRESULT CQelZQImageParamSim::GetLumaWeights(uint16_t* r, uint16_t* g, uint16_t* b) {
  // All three outputs are checked before any is written; the weights are fixed constants, not
  // keys.
  if (AnyNull({r, g, b})) return E_INVALIDARG;
  *r = kLumaWeights[0];
  *g = kLumaWeights[1];
  *b = kLumaWeights[2];
  return S_OK;
}

// Any nonzero value enables colour adjustment; an absent key or a failed read leaves 0, which
// gives FALSE.
BOOL CQelZQImageParamSim::IsColorAdjustEnable() { return ReadInt(kColorAdjustEnableKey, 0) != 0 ? TRUE : FALSE; }

}  // namespace lumbrel

// --- noise reduction --------------------------------------------------------------------------

namespace lumbrel {
// LUMBREL_NR_CLASS is defined only around this expansion and removed right after it, so later code
// never sees it.
#define LUMBREL_NR_CLASS CQelZQImageParamSim
LUMBREL_NR_DEFINE_GETTERS(CQelZQImageParamSim)
#undef LUMBREL_NR_CLASS
}  // namespace lumbrel

// --- halation-rejection tables ----------------------------------------------------------------

namespace lumbrel {
// Like the noise-reduction block above, LUMBREL_HAL_CLASS exists only for this one expansion.
#define LUMBREL_HAL_CLASS CQelZQImageParamSim
LUMBREL_HALATION_DEFINE_GETTERS
#undef LUMBREL_HAL_CLASS
}  // namespace lumbrel

// --- development kernels ----------------------------------------------------------------------

namespace lumbrel {
namespace {

using KernelDefaults = std::array<int32_t, 81>;
// Each kernel default is a full 9 x 9 table of 81 entries in row order. In this one, row 4's
// middle entry (index 40) is 64, and every entry outside the central 5 x 5 is 0.
constexpr ListKey<81> kNyquistBPF_CoefH = {
    "NyquistBPF_CoefH",
    KernelDefaults{0, 0, 0,  0,   0,  0,   0,  0, 0, 0, 0, 0,  0, 0,  0, 0,  0, 0, 0, 0, 0,  -1,  -2, -1,  0,  0, 0,
                   0, 0, -1, -14, 2,  -14, -1, 0, 0, 0, 0, -2, 2, 64, 2, -2, 0, 0, 0, 0, -1, -14, 2,  -14, -1, 0, 0,
                   0, 0, 0,  -1,  -2, -1,  0,  0, 0, 0, 0, 0,  0, 0,  0, 0,  0, 0, 0, 0, 0,  0,   0,  0,   0,  0, 0}};
constexpr ListKey<81> kNyquistBPF_CoefV = {
    "NyquistBPF_CoefV",
    KernelDefaults{0, 0, 0, 0,  0,   0,  0, 0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 0, 0, 0, -1, -2,  -1, 0, 0, 0,
                   0, 0, 1, 0,  -30, 0,  1, 0, 0, 0, 0, 2, 30, 0, 30, 2, 0, 0, 0, 0, 1, 0,  -30, 0,  1, 0, 0,
                   0, 0, 0, -1, -2,  -1, 0, 0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 0, 0, 0, 0,  0,   0,  0, 0, 0}};
constexpr ListKey<81> kNyquist0BPF_CoefH = {
    "Nyquist0BPF_CoefH",
    KernelDefaults{0,   0,   0,   -1, -2, -1,  0,   0,  0,   0,   0,  0,   5,   10, 5,  0,   0,   0,   0,  0,   0,
                   -17, -34, -17, 0,  0,  0,   -1,  5,  -17, -10, 26, -10, -17, 5,  -1, -2,  10,  -34, 26, 144, 26,
                   -34, 10,  -2,  -1, 5,  -17, -10, 26, -10, -17, 5,  -1,  0,   0,  0,  -17, -34, -17, 0,  0,   0,
                   0,   0,   0,   5,  10, 5,   0,   0,  0,   0,   0,  0,   -1,  -2, -1, 0,   0,   0}};
constexpr ListKey<81> kNyquist0BPF_CoefV = {
    "Nyquist0BPF_CoefV",
    KernelDefaults{0,   0,   0,   -1, -2, -1, 0, 0,   0,  0,  0,   0, 5,  10, 5,  0,   0,   0,   0,  0, 0,
                   -17, -34, -17, 0,  0,  0,  1, -5,  17, 0,  -46, 0, 17, -5, 1,  2,   -10, 34,  46, 0, 46,
                   34,  -10, 2,   1,  -5, 17, 0, -46, 0,  17, -5,  1, 0,  0,  0,  -17, -34, -17, 0,  0, 0,
                   0,   0,   0,   5,  10, 5,  0, 0,   0,  0,  0,   0, -1, -2, -1, 0,   0,   0}};
// A non-negative table whose centre, index 40, holds the largest entry, 28.
constexpr ListKey<81> kGGapDetectLPFCoef = {
    "GGapDetectLPFCoef",
    KernelDefaults{0, 0, 1,  2,  2,  2,  1,  0, 0, 0, 1, 4,  6,  7,  6,  4,  1, 0, 1, 4, 8,  12, 14, 12, 8,  4, 1,
                   2, 6, 12, 18, 21, 18, 12, 6, 2, 2, 7, 14, 21, 28, 21, 14, 7, 2, 2, 6, 12, 18, 21, 18, 12, 6, 2,
                   1, 4, 8,  12, 14, 12, 8,  4, 1, 0, 1, 4,  6,  7,  6,  4,  1, 0, 0, 0, 1,  2,  2,  2,  1,  0, 0}};

}  // namespace

// 81 is the size of each kernel's defaults, exactly what ReadList's buffer can hold.
HRESULT CQelZQImageParamSim::GetNyquistBPF_CoefH(IQelArray<short>** out) {
  return ReadList(kNyquistBPF_CoefH.name, kNyquistBPF_CoefH.defaults.data(), 81, out);
}
HRESULT CQelZQImageParamSim::GetNyquistBPF_CoefV(IQelArray<short>** out) {
  return ReadList(kNyquistBPF_CoefV.name, kNyquistBPF_CoefV.defaults.data(), 81, out);
}
HRESULT CQelZQImageParamSim::GetNyquist0BPF_CoefH(IQelArray<short>** out) {
  return ReadList(kNyquist0BPF_CoefH.name, kNyquist0BPF_CoefH.defaults.data(), 81, out);
}
HRESULT CQelZQImageParamSim::GetNyquist0BPF_CoefV(IQelArray<short>** out) {
  return ReadList(kNyquist0BPF_CoefV.name, kNyquist0BPF_CoefV.defaults.data(), 81, out);
}
HRESULT CQelZQImageParamSim::GetGGapDetectLPFCoef(IQelArray<unsigned short>** out) {
  return ReadList(kGGapDetectLPFCoef.name, kGGapDetectLPFCoef.defaults.data(), 81, out);
}

}  // namespace lumbrel
