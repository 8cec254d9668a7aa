// Every CAM_ function that addresses a camera reaches the operation the interface pairs it with,
// passes its arguments on unchanged (or shaped, for the few that shape them) and returns the
// operation's result; a handle that is not the current camera reaches nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "ApiTestSupport.h"

namespace zq::driver::test {
namespace {

// The operation slot each CAM_ function calls, as the interface lists them.
// clang-format off
const std::map<std::string, int> kSlotOfExport = {
    {"CAM_DeleteCameraEx", 2}, {"CAM_SetLastErrorEx", 3}, {"CAM_GetLastErrorEx", 4},
    {"CAM_InitCameraEx", 5}, {"CAM_OnRegisteredCallbackEx", 6}, {"CAM_RegisterCallbackEx", 7},
    {"CAM_GetRegisteredCallbackEx", 8}, {"CAM_GetVersionEx", 9}, {"CAM_SetTimeoutEx", 10},
    {"CAM_GetTimeoutEx", 11}, {"CAM_SetLightPathShutterStateEx", 12},
    {"CAM_GetLightPathShutterStateEx", 13}, {"CAM_SetSerialNumberEx", 14},
    {"CAM_GetSerialNumberEx", 15}, {"CAM_SetPowerStateEx", 16}, {"CAM_GetPowerStateEx", 17},
    {"CAM_GetCCDTemperatureEx", 18}, {"CAM_GetOutSideTemperatureEx", 19},
    {"CAM_SetCCDTargetTemperatureEx", 20}, {"CAM_GetCCDTargetTemperatureEx", 21},
    {"CAM_SetExternalTriggerConditionEx", 23}, {"CAM_GetExternalTriggerConditionEx", 24},
    {"CAM_SetExternalTriggerStateEx", 25}, {"CAM_GetExternalTriggerStateEx", 26},
    {"CAM_GetVirtualNameEx", 27}, {"CAM_AE_SetAdjustmentEx", 28}, {"CAM_AE_GetAdjustmentEx", 29},
    {"CAM_AE_RegisterEvaluateFunctionEx", 30}, {"CAM_AE_SetRegionEx", 31},
    {"CAM_AE_GetRegionEx", 32}, {"CAM_EXP_SetModeEx", 33}, {"CAM_EXP_GetModeEx", 34},
    {"CAM_AE_SetLockEx", 35}, {"CAM_AE_GetLockEx", 36}, {"CAM_AE_SetTargetValueEx", 37},
    {"CAM_AE_GetTargetValueEx", 38}, {"CAM_AE_GetExposedStatusEx", 39},
    {"CAM_AE_StopOneTimeEx", 40}, {"CAM_EXP_SetAeShutterSpeedEx", 41},
    {"CAM_EXP_GetAeShutterSpeedEx", 42}, {"CAM_EXP_SetManualShutterSpeedEx", 43},
    {"CAM_EXP_GetManualShutterSpeedEx", 44}, {"CAM_EXP_SetIsoEx", 45}, {"CAM_EXP_GetIsoEx", 46},
    {"CAM_EXP_SetOneTimeAEConditionsEx", 47}, {"CAM_EXP_GetOneTimeAEConditionsEx", 48},
    {"CAM_AE_GetAeValueEx", 49}, {"CAM_AE_AvePixelsEx", 50}, {"CAM_EXP_SetIsoGainEx", 51},
    {"CAM_EXP_GetIsoGainEx", 52}, {"CAM_EXP_SetGainedExposureModeEx", 53},
    {"CAM_EXP_GetGainedExposureModeEx", 54}, {"CAM_EXP_SetCCDSensitivityModeEx", 55},
    {"CAM_EXP_GetCCDSensitivityModeEx", 56}, {"CAM_EXP_SetRealExposureLimitEx", 57},
    {"CAM_EXP_GetRealExposureLimitEx", 58}, {"CAM_FCS_GetIndicatorValueEx", 59},
    {"CAM_FCS_GetRealIndicatorValueEx", 59}, {"CAM_FCS_GetRealIndicatorValue32Ex", 60},
    {"CAM_FCS_SetRegionEx", 61}, {"CAM_FCS_GetRegionEx", 62}, {"CAM_FCS_ResetEx", 63},
    {"CAM_FCS_StartEx", 64}, {"CAM_FCS_StopEx", 65}, {"CAM_FCS_AvePixelsEx", 66},
    {"CAM_WB_CalibrateBalanceEx", 67}, {"CAM_WB_SetModeEx", 68}, {"CAM_WB_GetModeEx", 69},
    {"CAM_WB_SetRegionEx", 70}, {"CAM_WB_GetRegionEx", 71}, {"CAM_WB_SetRGBGainEx", 72},
    {"CAM_WB_GetRGBGainEx", 73}, {"CAM_WB_AvePixelsEx", 74}, {"CAM_BB_CalibrateBalanceEx", 75},
    {"CAM_BB_SetModeEx", 76}, {"CAM_BB_GetModeEx", 77}, {"CAM_BB_SetRegionEx", 78},
    {"CAM_BB_GetRegionEx", 79}, {"CAM_BB_SetRGBOffsetEx", 80}, {"CAM_BB_GetRGBOffsetEx", 81},
    {"CAM_BB_AvePixelsEx", 82}, {"CAM_IP_SetOrientationEx", 83}, {"CAM_IP_GetOrientationEx", 84},
    {"CAM_IP_SetSharpnessEx", 85}, {"CAM_IP_GetSharpnessEx", 86}, {"CAM_IP_SetColorEx", 87},
    {"CAM_IP_GetColorEx", 88}, {"CAM_IP_SetLuminanceLevelEx", 89},
    {"CAM_IP_GetLuminanceLevelEx", 90}, {"CAM_IP_SetContrastModeEx", 91},
    {"CAM_IP_GetContrastModeEx", 92}, {"CAM_IP_SetLutEx", 93}, {"CAM_IP_GetLutEx", 94},
    {"CAM_EST_Set3x4MatrixEx", 95}, {"CAM_EST_Get3x4MatrixEx", 96},
    {"CAM_EST_SetChromaKeyMatrixEx", 97}, {"CAM_EST_GetChromaKeyMatrixEx", 98},
    {"CAM_EST_SetSharpnessEffectEx", 99}, {"CAM_EST_GetSharpnessEffectEx", 100},
    {"CAM_IP_SetProcessEx", 101}, {"CAM_IP_GetProcessEx", 102},
    {"CAM_IP_SetNoiseReductionModeEx", 103}, {"CAM_IP_GetNoiseReductionModeEx", 104},
    {"CAM_IP_SetDarkImageTimesEx", 105}, {"CAM_IP_GetDarkImageTimesEx", 106},
    {"CAM_IP_GetOBClampEx", 107}, {"CAM_IP_SetCustomBWCoefficientEx", 108},
    {"CAM_IP_GetCustomBWCoefficientEx", 109}, {"CAM_IP_SetColorSpace", 110},
    {"CAM_IP_GetColorSpace", 111}, {"CAM_LV_SetImageSizeEx", 112}, {"CAM_LV_GetImageSizeEx", 113},
    {"CAM_LV_SetBinningModeEx", 114}, {"CAM_LV_GetBinningModeEx", 115}, {"CAM_LV_SetZoomEx", 116},
    {"CAM_LV_GetZoomEx", 117}, {"CAM_LV_SetShiftBitsFor16Ex", 118},
    {"CAM_LV_GetShiftBitsFor16Ex", 119}, {"CAM_LV_StartMovieEx", 120},
    {"CAM_LV_StopMovieEx", 121}, {"CAM_LV_ContinueMovieEx", 122}, {"CAM_LV_GetMovieStateEx", 123},
    {"CAM_LV_SetCCDImageTypeEx", 124}, {"CAM_LV_GetCCDImageTypeEx", 125},
    {"CAM_LV_SetBytesAChannelEx", 126}, {"CAM_LV_GetBytesAChannelEx", 127},
    {"CAM_REC_SetBinningModeEx", 128}, {"CAM_REC_GetBinningModeEx", 129},
    {"CAM_REC_ContinueRecordEx", 130}, {"CAM_REC_SetImageSizeEx", 131},
    {"CAM_REC_GetImageSizeEx", 132}, {"CAM_REC_StartRecordEx", 133},
    {"CAM_REC_GetRecordProgressEx", 134}, {"CAM_REC_GetRecordStateEx", 135},
    {"CAM_REC_ResetRecordStateEx", 136}, {"CAM_REC_StopRecordEx", 137},
    {"CAM_REC_SetTrimmingRegionEx", 138}, {"CAM_REC_GetTrimmingRegionEx", 139},
    {"CAM_REC_FlushBufferEx", 140}, {"CAM_SIA_SetBytesAChannelEx", 141},
    {"CAM_SIA_GetBytesAChannelEx", 142}, {"CAM_SIA_SetShiftBitsFor16Ex", 143},
    {"CAM_SIA_GetShiftBitsFor16Ex", 144}, {"CAM_SIA_SetAccumulateModeEx", 145},
    {"CAM_SIA_GetAccumulateModeEx", 146}, {"CAM_SIA_SetAccumulateTimesEx", 147},
    {"CAM_SIA_GetAccumulateTimesEx", 148}, {"CAM_SIA_SetImageSizeEx", 149},
    {"CAM_SIA_GetImageSizeEx", 150}, {"CAM_SIA_SetBinningModeEx", 151},
    {"CAM_SIA_GetBinningModeEx", 152}, {"CAM_SIA_SetTrimmingRegionEx", 153},
    {"CAM_SIA_GetTrimmingRegionEx", 154}, {"CAM_SIA_GetCaptureImageSizeEx", 155},
    {"CAM_SIA_SetPreCaptureModeEx", 156}, {"CAM_SIA_GetPreCaptureModeEx", 157},
    {"CAM_SIA_CaptureEx", 158}, {"CAM_SIA_StopEx", 159}, {"CAM_SIA_ContinueCaptureEx", 160},
    {"CAM_SIA_GetCaptureProgressEx", 161}, {"CAM_SIA_SetCCDImageTypeEx", 162},
    {"CAM_SIA_GetCCDImageTypeEx", 163}, {"CAM_EST_SetEepromDataEx", 164},
    {"CAM_EST_GetEepromDataEx", 165}, {"CAM_EST_SetEepromDataAllEx", 166},
    {"CAM_EST_GetEepromDataAllEx", 167}, {"CAM_EST_SetMemoryDataEx", 168},
    {"CAM_EST_GetMemoryDataEx", 169}, {"CAM_EST_GetDetailErrorEx", 170},
    {"CAM_EST_SetCameraDebugRegEx", 171}, {"CAM_EST_GetCameraDebugRegEx", 172},
    {"CAM_EST_SetCameraEx2", 173}, {"CAM_EST_SetCameraEx", 174}, {"CAM_EST_GetCameraEx2", 175},
    {"CAM_EST_GetCameraEx", 176}, {"CAM_GetTemperatureEx", 177},
    {"CAM_GetLightPathShutterCounterEx", 178}, {"CAM_EST_GetInternalParameterEx", 179},
    {"CAM_EST_UpdateEx", 180}, {"CAM_EST_GetFWMemoryDataEx", 181},
    {"CAM_EST_GetFWCPUMemoryDataEx", 182}, {"CAM_EST_SetBehaviorModeEx", 183},
    {"CAM_GetImageInformation", 185}, {"CAM_SIA_GetImageInformation", 186}, {"CAM_LNK_Open", 187},
    {"CAM_LNK_OpenEx", 187}, {"CAM_LNK_Send", 188}, {"CAM_LNK_Receive", 190},
    {"CAM_LNK_GetReceiveStatus", 191}, {"CAM_LNK_GetSendStatus", 192},
    {"CAM_LNK_GetErrorStatus", 193}, {"CAM_LNK_Close", 194}, {"CAM_EST_SetInstructCamera", 195},
    {"CAM_AE_SetModeEx", 196}, {"CAM_AE_GetModeEx", 197}, {"CAM_WB_SetColorTemperatureEx", 198},
    {"CAM_WB_GetColorTemperatureEx", 199}, {"CAM_IP_SetImageTransferModeEx", 200},
    {"CAM_IP_GetImageTransferModeEx", 201}, {"CAM_GetImagerPixelSizeEx", 202},
    {"CAM_WB_SetGainOtwbEx", 203}, {"CAM_EST_SetCameraRegisterEx", 204},
    {"CAM_EST_GetCameraRegisterEx", 205}, {"CAM_LV_SetROI", 206}, {"CAM_LV_GetROI", 207},
    {"CAM_REC_SetROI", 208}, {"CAM_REC_GetROI", 209}, {"CAM_SIA_SetROI", 210},
    {"CAM_SIA_GetROI", 211}, {"CAM_WB_SetYUVGainEx", 212}, {"CAM_WB_GetYUVGainEx", 213},
    {"CAM_REC_SetWorkBuffer", 214}, {"CAM_SetRandomTriggerCondition", 215},
    {"CAM_GetRandomTriggerCondition", 216}, {"CAM_AE_SetHistRegionEx", 217},
    {"CAM_AE_GetHistRegionEx", 218}, {"CAM_AE_SetHistCoef", 219}, {"CAM_AE_GetHistCoef", 220},
    {"CAM_AE_SetSFL2Param", 221}, {"CAM_EXP_SetExposureRotation", 222},
    {"CAM_EXP_GetExposureRotation", 223}, {"CAM_IP_SetAntiHalationMode", 224},
    {"CAM_IP_GetAntiHalationMode", 225}, {"CAM_IP_SetDevNoiseReductionMode", 226},
    {"CAM_IP_GetDevNoiseReductionMode", 227}, {"CAM_IP_SetBleachCorrectionMode", 228},
    {"CAM_IP_GetBleachCorrectionMode", 229}, {"CAM_IP_IsAntiHalationAvailable", 230},
    {"CAM_IP_IsDevNoiseReductionAvailable", 231}, {"CAM_IP_Set8ColorAdjustmentMode", 232},
    {"CAM_SIA_StartRandomTriggerCapture", 233}, {"CAM_SIA_ContinueRandomTriggerCapture", 234},
    {"CAM_SIA_StopRandomTriggerCapture", 235}, {"CAM_SIA_SetImageSizeAndMode", 236},
    {"CAM_SIA_GetImageSizeAndMode", 237}, {"CAM_SIA_AttachWorkBuffer", 238},
    {"CAM_SIA_DetachWorkBuffer", 239}, {"CAM_EST_GetWDRState", 241},
    {"CAM_EST_GetShadingImageSize", 242}, {"CAM_EST_CreateBlackShadingCorrectionData", 243},
    {"CAM_EST_CreateWhiteShadingCorrectionData", 244},
    {"CAM_EST_ApplyShadingCorrectionData", 245}, {"CAM_EST_SetAFEData", 246},
    {"CAM_EST_SetAFEData2", 247}, {"CAM_EST_GetFlsData", 248}, {"CAM_GetImageInformation2", 250},
    {"CAM_LNK_GetSendCount", 251}, {"CAM_LNK_GetReceiveCount", 252},
    {"CAM_AE_SetAutoAETargetValueMode", 253}, {"CAM_AE_GetAutoAETargetValueMode", 254},
    {"CAM_SetDetectAndSetPixelDefectsDone", 255}, {"CAM_SIA_StartSWTrigger", 256},
    {"CAM_SIA_StopSWTrigger", 257}, {"CAM_IP_SetPixelDefectsMode", 261},
    {"CAM_IP_GetPixelDefectsMode", 262},
};
// clang-format on

// A distinct value of each parameter type for argument position i.
template <class T>
T Marker(size_t i) {
  // Pointers become (i + 1) * 0x1000, so argument 0 gets 0x1000 and argument 2 gets 0x3000. They
  // are never null and differ by position, so an argument swapped or dropped on the way shows up
  // in the recorded bits.
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(uintptr_t{0x1000} * (i + 1));
  } else if constexpr (std::is_floating_point_v<T>) {
    // Floating-point arguments get i + 0.5, so argument 3 gets 3.5.
    return static_cast<T>(i) + 0.5;
  } else {
    // Integers and enumerations get i + 2, so argument 0 gets 2 and argument 1 gets 3. Argument 0
    // therefore never gets 0 or 1.
    return static_cast<T>(i + 2);
  }
}

// Holds what one export returned, and the markers it was called with, in the 64-bit form Bits
// gives. The fake camera records its arguments in that same form, so the two vectors compare
// directly.
struct ForwardedCall {
  int result;
  std::vector<uint64_t> passed;
};

template <class... A, size_t... I>
ForwardedCall CallWithMarkers(int (*function)(void*, A...), void* handle, std::index_sequence<I...>) {
  const int result = function(handle, Marker<A>(I)...);
  // Marker depends only on type and position, so calling it again here yields exactly the values
  // the export was just given.
  return {result, Bits(Marker<A>(I)...)};
}

// Deduces the parameter list from the export's own pointer type. The leading handle is left out of
// the markers.
template <class... A>
ForwardedCall CallWithMarkers(int (*function)(void*, A...), void* handle) {
  return CallWithMarkers(function, handle, std::index_sequence_for<A...>{});
}

// One row per plain export. The name is the stringized symbol, the slot comes from the operation
// table, and call runs the export with markers against whatever handle it is given.
struct PlainExport {
  const char* name;
  int slot;
  std::function<ForwardedCall(void*)> call;
};

// Builds the list from the ZQ_CAMERA_OPERATIONS table, which hands rows with no export to the
// first macro and rows with an export to the second.
std::vector<PlainExport> PlainExports() {
  std::vector<PlainExport> exports;
// Rows without an export expand to nothing, so they never reach the list.
#define ZQ_NO_EXPORT(slot, name, params, args)
// #exported turns the function name into the key that kSlotOfExport uses. The lambda captures
// nothing, because the export's address is known at compile time.
#define ZQ_EXPORT_ROW(slot, name, params, args, exported) \
  exports.push_back({#exported, slot, [](void* handle) { return CallWithMarkers(&exported, handle); }});
  ZQ_CAMERA_OPERATIONS(ZQ_NO_EXPORT, ZQ_EXPORT_ROW)
#undef ZQ_EXPORT_ROW
#undef ZQ_NO_EXPORT
  return exports;
}

using ForwardingTest = CameraApiTest;

// Checks the pairing against the hand-written map, keyed by name. Two exports may share a slot (59
// and 187 each appear twice), so a lookup by slot could not tell them apart.
TEST_F(ForwardingTest, EachPlainExportIsPairedWithTheOperationTheInterfaceNames) {
  const std::vector<PlainExport> exports = PlainExports();
  // The fixed count makes an added or dropped table row fail here even when every slot that
  // remains is right.
  EXPECT_EQ(exports.size(), 241u);
  for (const PlainExport& entry : exports) {
    const auto expected = kSlotOfExport.find(entry.name);
    // ASSERT rather than EXPECT, because the next check would dereference the end iterator.
    ASSERT_NE(expected, kSlotOfExport.end()) << entry.name;
    EXPECT_EQ(entry.slot, expected->second) << entry.name;
  }
}

// Every plain export must reach exactly one operation, in its own slot, with the markers
// unchanged, and must return that operation's result.
TEST_F(ForwardingTest, EachPlainExportPassesItsArgumentsAndReturnsTheResult) {
  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  // 7 is neither 0 nor 1, so an export that reports its own success or failure instead of the
  // operation's result fails the check.
  camera->result = 7;
  for (const PlainExport& entry : PlainExports()) {
    // Cleared for each export, so a size of 1 means this export, and only it, reached the camera
    // once.
    camera->calls.clear();
    // The fake camera's own address is the handle.
    const ForwardedCall call = entry.call(camera);
    ASSERT_EQ(camera->calls.size(), 1u) << entry.name;
    EXPECT_EQ(camera->calls[0].slot, entry.slot) << entry.name;
    EXPECT_EQ(camera->calls[0].args, call.passed) << entry.name;
    EXPECT_EQ(call.result, 7) << entry.name;
  }
}

// Both a null handle and the address of a live FakeCamera that was never made current must fail.
// This shows the handle is matched against the current camera, not just tested for null.
TEST_F(ForwardingTest, AHandleThatIsNotTheCurrentCameraReachesNothing) {
  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  FakeCamera other;
  for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&other)}) {
    for (const PlainExport& entry : PlainExports()) {
      // Clears the error through a null handle before each call, so the pair checked next is the
      // one this call left, not one left over from the previous export.
      CAM_SetLastErrorEx(nullptr, 1, kCAM_NO_ERROR, nullptr);
      EXPECT_EQ(entry.call(handle).result, 0) << entry.name;
      EXPECT_EQ(GlobalPair(), IntPair(kCAM_API_INVALID_OBJECT, kCAM_NO_DETAIL_ERROR)) << entry.name;
    }
  }
  // Neither camera may have recorded a single operation call.
  EXPECT_TRUE(camera->calls.empty());
  EXPECT_TRUE(other.calls.empty());
}

// The exports that shape their arguments: what each passes to which operation.
struct ShapedCase {
  const char* name;
  int slot;
  std::function<int(void*)> call;
  std::vector<uint64_t> expected;
};

// Globals give the capture-free lambdas stable addresses, which appear both in the call and in the
// expected bits.
int32_t g_a, g_b;
uint16_t g_words[4];
int32_t g_length;

TEST_F(ForwardingTest, ShapingExportsPassTheirDocumentedArguments) {
  // The expected bits show each reshaping. The mode 9 given to the EST camera calls is not among
  // what their operation receives. The indicator getter adds two null outputs, CAM_LNK_Open adds
  // 0xFFFFFFFF as a third argument, and CAM_SIA_StopSWTrigger adds a 0.
  const std::vector<ShapedCase> cases = {
      {"CAM_FCS_GetIndicatorValueEx", 59, [](void* h) { return CAM_FCS_GetIndicatorValueEx(h, 1, &g_a, &g_b); },
       Bits(1, &g_a, &g_b, static_cast<int32_t*>(nullptr), static_cast<int32_t*>(nullptr))},
      {"CAM_EST_SetCameraEx", 174, [](void* h) { return CAM_EST_SetCameraEx(h, 9, 0x30, g_words, 4); },
       Bits(uint32_t{0x30}, g_words, int32_t{4})},
      {"CAM_EST_GetCameraEx", 176, [](void* h) { return CAM_EST_GetCameraEx(h, 9, 0x31, g_words, &g_length); },
       Bits(uint32_t{0x31}, g_words, &g_length)},
      {"CAM_EST_SetCameraEx2", 173, [](void* h) { return CAM_EST_SetCameraEx2(h, 9, 0x32, g_words, 3, 5); },
       Bits(uint32_t{0x32}, g_words, int32_t{3}, uint16_t{5})},
      {"CAM_EST_GetCameraEx2", 175, [](void* h) { return CAM_EST_GetCameraEx2(h, 9, 0x33, g_words, &g_length, 6); },
       Bits(uint32_t{0x33}, g_words, &g_length, uint16_t{6})},
      {"CAM_EST_GetInternalParameterEx", 179, [](void* h) { return CAM_EST_GetInternalParameterEx(h, 9, 12, &g_a); },
       Bits(int32_t{12}, &g_a)},
      {"CAM_LNK_Open", 187, [](void* h) { return CAM_LNK_Open(h, 1, 9600); },
       Bits(1, uint32_t{9600}, uint32_t{0xFFFFFFFF})},
      {"CAM_SIA_StopSWTrigger", 257, [](void* h) { return CAM_SIA_StopSWTrigger(h, 1); }, Bits(1, 0)},
  };
  FakeCamera* camera = CreateCurrent();
  ASSERT_NE(camera, nullptr);
  // 3 is distinct from any success or failure flag, so only a passed-through result matches.
  camera->result = 3;
  for (const ShapedCase& c : cases) {
    camera->calls.clear();
    EXPECT_EQ(c.call(camera), 3) << c.name;
    ASSERT_EQ(camera->calls.size(), 1u) << c.name;
    EXPECT_EQ(camera->calls[0].slot, c.slot) << c.name;
    EXPECT_EQ(camera->calls[0].args, c.expected) << c.name;
    // Keeps this table and kSlotOfExport in agreement. at() throws if the name is missing from the
    // map.
    EXPECT_EQ(kSlotOfExport.at(c.name), c.slot) << c.name;
  }
}

// Fills all four focus outputs it is given; the real-value exports must see their scratch
// values start at 0 and hand back only their own two.
class FocusCamera : public FakeCamera {
 public:
  // Starts at -1 so that a seen value of 0 proves Fill read a pointer the export had set to 0,
  // rather than a field left untouched.
  int32_t scratchSeenA = -1, scratchSeenB = -1;
  // One body serves both the int32_t and the uint32_t forms of the last two outputs. Each of the
  // first two outputs is read before it is overwritten, so the test learns what the export put
  // there.
  template <class R>
  int Fill(int32_t* a, int32_t* b, R* c, R* d) {
    // Every output is checked for null, because the plain indicator export passes null for the
    // last two (see the shaped case for slot 59).
    if (a != nullptr) {
      scratchSeenA = *a;
      *a = 11;
    }
    if (b != nullptr) {
      scratchSeenB = *b;
      *b = 12;
    }
    if (c != nullptr) *c = 13;
    if (d != nullptr) *d = 14;
    return 1;
  }
  // Calling the base first records the call, so calls.back().slot can be checked, before the
  // outputs are filled.
  int GetFCSIndicatorValue(int mode, int32_t* a, int32_t* b, int32_t* c, int32_t* d) override {
    FakeCamera::GetFCSIndicatorValue(mode, a, b, c, d);
    return Fill(a, b, c, d);
  }
  int GetFCSIndicator32Value(int mode, int32_t* a, int32_t* b, uint32_t* c, uint32_t* d) override {
    FakeCamera::GetFCSIndicator32Value(mode, a, b, c, d);
    return Fill(a, b, c, d);
  }
};

TEST_F(ForwardingTest, FocusExportsFillOnlyTheirOwnTwoOutputs) {
  // Set before CreateCurrent, so the current camera is a FocusCamera and the static_cast below is
  // valid.
  make = [](uint32_t) -> FakeCamera* { return new FocusCamera; };
  auto* camera = static_cast<FocusCamera*>(CreateCurrent());
  ASSERT_NE(camera, nullptr);

  int32_t a = 0, b = 0;
  // The plain export hands the caller's pair to the first two outputs, so a and b receive 11 and
  // 12.
  EXPECT_EQ(CAM_FCS_GetIndicatorValueEx(camera, 1, &a, &b), 1);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(11, 12));

  int32_t c = 0, d = 0;
  // The real-value export routes the caller's pair to the third and fourth outputs, which receive
  // 13 and 14. It supplies its own zeroed scratch for the first two, which is why Fill saw 0 and
  // 0.
  EXPECT_EQ(CAM_FCS_GetRealIndicatorValueEx(camera, 1, &c, &d), 1);
  EXPECT_EQ(std::make_pair(c, d), std::make_pair(13, 14));
  EXPECT_EQ(std::make_pair(camera->scratchSeenA, camera->scratchSeenB), std::make_pair(0, 0));
  // The plain and the real-value export share slot 59, so the last recorded call shows the
  // real-value one went there too.
  EXPECT_EQ(camera->calls.back().slot, 59);

  uint32_t c32 = 0, d32 = 0;
  // Back to -1, so the next check reflects only the 32-bit call and not values seen by the one
  // before it.
  camera->scratchSeenA = camera->scratchSeenB = -1;
  EXPECT_EQ(CAM_FCS_GetRealIndicatorValue32Ex(camera, 1, &c32, &d32), 1);
  EXPECT_EQ(std::make_pair(c32, d32), std::make_pair(13u, 14u));
  EXPECT_EQ(std::make_pair(camera->scratchSeenA, camera->scratchSeenB), std::make_pair(0, 0));
  // The 32-bit variant reaches its own slot, 60, with unsigned outputs filled through the same
  // scratch scheme.
  EXPECT_EQ(camera->calls.back().slot, 60);
}

}  // namespace
}  // namespace zq::driver::test
