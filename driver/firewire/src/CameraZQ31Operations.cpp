// The camera operations of the FireWire models: the slot table (which slots are forwarded, with
// the call mode each requires, which the model answers, which are unsupported) and, for each
// forwarded slot, the camera-object operation it reaches. Every slot of the interface is defined
// from the operation list; a forwarded slot without a forwarding body, or a body for a slot the
// table does not forward, fails to compile.
//
// Threads: the application's thread (see CameraZQ31.h).
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "driver/CamError.h"
#include "firewire/CameraZQ31.h"
#include "platform/Clock.h"

namespace {

// One row of a slot table: the slot number, how it is handled, and the call mode it requires
// (kFwAnyMode accepts any).
struct SlotRow {
  int slot;
  FwSlotKind kind;
  int8_t mode;
};

constexpr FwSlotKind kForward = FwSlotKind::Forward;
constexpr FwSlotKind kAnswer = FwSlotKind::ModelAnswer;
constexpr FwSlotKind kRefuses = FwSlotKind::ModelRefuses;
constexpr FwSlotKind kSilent = FwSlotKind::Silent;
// The values a caller passes as the mode. Enter compares them with a row's mode.
constexpr int8_t kAsync = 0;
constexpr int8_t kSync = 1;
// The DeleteCamera row. Route calls it without taking m_operationLock.
constexpr int kDeleteSlot = 2;

// Every slot not listed is unsupported.
constexpr SlotRow kZq31Rows[] = {
    {0, kAnswer, kFwAnyMode},     // destructor
    {1, kAnswer, kFwAnyMode},     // InitializeCamera
    {2, kForward, kSync},         // DeleteCamera
    {3, kAnswer, kSync},          // SetLastError (the model cell while no object is open)
    {4, kAnswer, kSync},          // GetLastError (the model cell while no object is open)
    {5, kForward, kAsync},        // InitCamera
    {6, kForward, kFwAnyMode},    // OnRegisteredCallback
    {7, kForward, kFwAnyMode},    // RegisterCallback
    {8, kForward, kFwAnyMode},    // GetRegisteredCallback
    {9, kForward, kSync},         // GetVersion
    {10, kForward, kSync},        // SetTimeout
    {11, kForward, kSync},        // GetTimeout
    {15, kForward, kSync},        // GetSerialNumber
    {28, kForward, kSync},        // SetEXPAdjustment
    {29, kForward, kSync},        // GetEXPAdjustment
    {32, kForward, kSync},        // GetEXPAeRegion
    {33, kForward, kSync},        // SetEXPMode
    {34, kForward, kSync},        // GetEXPMode
    {35, kForward, kSync},        // SetEXPAeLock
    {36, kForward, kSync},        // GetEXPAeLock
    {41, kForward, kSync},        // SetEXPAeShutterSpeed
    {42, kForward, kSync},        // GetEXPAeShutterSpeed
    {43, kForward, kSync},        // SetEXPManualShutterSpeed
    {44, kForward, kSync},        // GetEXPManualShutterSpeed
    {45, kForward, kSync},        // SetEXPIso
    {46, kForward, kSync},        // GetEXPIso
    {59, kForward, kSync},        // GetFCSIndicatorValue
    {60, kRefuses, kFwAnyMode},   // GetFCSIndicator32Value
    {62, kForward, kSync},        // GetFCSRegion
    {63, kForward, kSync},        // ResetFCS
    {64, kForward, kSync},        // StartFCS
    {65, kForward, kSync},        // StopFCS
    {68, kForward, kSync},        // SetWBMode
    {69, kForward, kSync},        // GetWBMode
    {72, kForward, kSync},        // SetWBRGBGain
    {73, kForward, kSync},        // GetWBRGBGain
    {83, kForward, kSync},        // SetIPOrientation
    {84, kForward, kSync},        // GetIPOrientation
    {85, kForward, kSync},        // SetIPSharpness
    {86, kForward, kSync},        // GetIPSharpness
    {87, kForward, kSync},        // SetIPColor
    {88, kForward, kSync},        // GetIPColor
    {112, kForward, kSync},       // SetLVImageSize
    {113, kForward, kSync},       // GetLVImageSize
    {114, kForward, kSync},       // SetLVBinningMode
    {115, kForward, kSync},       // GetLVBinningMode
    {120, kForward, kAsync},      // StartLVMovie (after the restart wait)
    {121, kForward, kSync},       // StopLVMovie (notes the stop tick)
    {122, kForward, kAsync},      // ContinueLVMovie
    {123, kForward, kSync},       // GetLVMovieState
    {128, kForward, kSync},       // SetRECBinningMode
    {129, kForward, kSync},       // GetRECBinningMode
    {130, kForward, kAsync},      // ContinueRECRecord
    {131, kForward, kSync},       // SetRECImageSize
    {132, kForward, kSync},       // GetRECImageSize
    {133, kForward, kAsync},      // StartRECRecord
    {134, kForward, kSync},       // GetRECRecordProgress
    {137, kForward, kAsync},      // StopRECRecord
    {149, kForward, kSync},       // SetSIAImageSize
    {150, kForward, kSync},       // GetSIAImageSize
    {151, kForward, kSync},       // SetSIABinningMode
    {152, kForward, kSync},       // GetSIABinningMode
    {155, kRefuses, kFwAnyMode},  // GetSIACaptureImageSize
    {158, kForward, kAsync},      // CaptureSIA
    {170, kAnswer, kFwAnyMode},   // GetDetailError: always (0, 1000)
    {186, kForward, kSync},       // GetSIAImageInformation
    {189, kRefuses, kFwAnyMode},  // LnkSendFrameComplete
    {196, kForward, kSync},       // SetAeMode
    {197, kForward, kSync},       // GetAeMode
    {198, kForward, kSync},       // SetWBColorTemperature
    {199, kForward, kSync},       // GetWBColorTemperature
    {200, kForward, kSync},       // SetIPImageTransferMode
    {201, kForward, kSync},       // GetIPImageTransferMode
    {202, kForward, kSync},       // GetImagerPixelSize
    {203, kForward, kSync},       // SetWBGainOtwb
    {204, kForward, kSync},       // SetCameraRegister
    {205, kForward, kSync},       // GetCameraRegister
    {214, kForward, kSync},       // SetRECWorkBuffer
    {246, kSilent, kFwAnyMode},   // SetAFEData
    {247, kSilent, kFwAnyMode},   // SetAFEData2
    {248, kSilent, kFwAnyMode},   // GetFlsData
    {249, kSilent, kFwAnyMode},   // InitializeBoard
    {250, kSilent, kFwAnyMode},   // GetImageInformation2
    {251, kSilent, kFwAnyMode},   // LnkGetSendCount
    {252, kSilent, kFwAnyMode},   // LnkGetReceiveCount
    {255, kSilent, kFwAnyMode},   // SetDetectAndSetPixelDefectsDone
    {256, kSilent, kFwAnyMode},   // StartSWTrigger
    {257, kSilent, kFwAnyMode},   // StopSWTrigger
    {258, kSilent, kFwAnyMode},   // RestartSWTrigger
    {259, kSilent, kFwAnyMode},   // PauseSWTrigger
    {260, kSilent, kFwAnyMode},   // PauseOrRestartSWTrigger
};

// The ZQ36 model's own rows (areas, regions of interest, YUV gains); the rest as the ZQ31's.
constexpr SlotRow kZq36Rows[] = {
    {31, kForward, kSync},   // SetEXPAeRegion: check, then set
    {61, kForward, kSync},   // SetFCSRegion: check, then set
    {70, kForward, kSync},   // SetWBRegion: check, one-push white balance, set
    {71, kForward, kSync},   // GetWBRegion
    {206, kForward, kSync},  // SetLVROI
    {207, kForward, kSync},  // GetLVROI
    {208, kForward, kSync},  // SetRECROI
    {209, kForward, kSync},  // GetRECROI
    {210, kForward, kSync},  // SetSIAROI
    {211, kForward, kSync},  // GetSIAROI
    {212, kForward, kSync},  // SetWBYUVGain
    {213, kForward, kSync},  // GetWBYUVGain
};

// ZQ36 rows are searched first, so they override the ZQ31 row for the same slot; unlisted slots
// are Unsupported with any mode. RuleOf(true, 31) gives Forward with sync, RuleOf(false, 31) gives
// Unsupported. Being constexpr, it can run in static_assert.
constexpr FwSlotRule RuleOf(bool zq36, int slot) {
  if (zq36) {
    for (const SlotRow& row : kZq36Rows) {
      if (row.slot == slot) return {row.kind, row.mode};
    }
  }
  for (const SlotRow& row : kZq31Rows) {
    if (row.slot == slot) return {row.kind, row.mode};
  }
  return {FwSlotKind::Unsupported, kFwAnyMode};
}

// The Forward bodies are shared by both models, so a slot needs a body if either model forwards
// it.
constexpr bool ForwardedByAny(int slot) {
  return RuleOf(false, slot).kind == kForward || RuleOf(true, slot).kind == kForward;
}

// An empty type that carries the slot number, so overload resolution picks each slot's body.
template <int Slot>
struct SlotTag {};

// The call mode: the operation's first argument when it is an int (see the forwarding rule).
inline int ModeOf() { return kFwAnyMode; }
// The argument list's first value is the mode only when its type is exactly int. GetTimeout(int,
// uint32_t*) yields its int. RegisterCallback's (CAM_CALLBACK_FUNC, void*) yields kFwAnyMode, as
// does an empty list through the overload above.
template <typename First, typename... Rest>
int ModeOf(First first, Rest...) {
  if constexpr (std::is_same_v<First, int>) {
    return first;
  } else {
    return kFwAnyMode;
  }
}

// A field-by-field copy between the camera object's rectangle and the interface's, in the order
// left, top, right, bottom.
FwRect ToFwRect(const tagCAM_RECTANGLE_EX& r) { return {r.left, r.top, r.right, r.bottom}; }
tagCAM_RECTANGLE_EX ToCamRect(const FwRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A FwFraction is rebuilt from its numerator and denominator. Any other value is cast, so an
// int32_t of 2 becomes the enum value 2.
template <typename Out, typename Inner>
Out Converted(const Inner& inner) {
  if constexpr (std::is_same_v<Inner, FwFraction>) {
    return Out{inner.numerator, inner.denominator};
  } else {
    return static_cast<Out>(inner);
  }
}

// Calls an operation that fills a value of another type: a null output stays null (the camera
// object reports it), a filled value is copied out on success only.
template <typename Out, typename Inner, typename Call>
int Fill(Out* out, Call call) {
  if (out == nullptr) return call(static_cast<Inner*>(nullptr));
  // inner starts zeroed. If GetEXPMode reports 2, *out becomes tagCAM_EXP_MODE 2; if it fails, the
  // caller's value is left as it was.
  Inner inner{};
  const int result = call(&inner);
  if (result != 0) *out = Converted<Out>(inner);
  return result;
}

// A region handed in: a copy in the camera object's form, or null.
struct RectIn {
  // present records whether a region was given, and get returns null otherwise. The pointer refers
  // into this object, so it lives only as long as the local RectIn.
  explicit RectIn(const tagCAM_RECTANGLE_EX* region) : present(region != nullptr) {
    if (present) rect = ToFwRect(*region);
  }
  const FwRect* get() const { return present ? &rect : nullptr; }
  FwRect rect{};
  bool present;
};

// Like Fill, but converts the FwRect the camera filled into the interface's rectangle.
template <typename Call>
int FillRect(tagCAM_RECTANGLE_EX* out, Call call) {
  if (out == nullptr) return call(static_cast<FwRect*>(nullptr));
  FwRect rect{};
  const int result = call(&rect);
  if (result != 0) *out = ToCamRect(rect);
  return result;
}

}  // namespace

// The same lookup as RuleOf, for Route, Enter and code outside this file.
FwSlotRule FwModelSlotRule(bool zq36, int slot) { return RuleOf(zq36, slot); }

// The bodies: Forward for forwarded slots (the camera object is open and the mode checked),
// Answer for the slots the model answers itself.
struct FwModelOps {
  using C = CBrambelCameraObj;
  using M = CCameraZQ31;

  // A catch-all that applies only when no exact body matches the slot and argument types. Every
  // slot instantiates it through the define macro, and static_assert fails the build for any slot
  // either model forwards. For other slots it compiles, but Route never calls it.
  template <int S, typename... A>
  static int Forward(C&, M&, SlotTag<S>, A...) {
    static_assert(!ForwardedByAny(S), "a forwarded slot needs a forwarding body");
    return FALSE;
  }
  // The same check for answered slots. Only the ZQ31 rows answer slots, so it looks only at those.
  template <int S, typename... A>
  static int Answer(M&, SlotTag<S>, A...) {
    static_assert(RuleOf(false, S).kind != kAnswer, "a slot the model answers needs its body");
    return FALSE;
  }

  // --- Answered by the model ---
  static int Answer(M&, SlotTag<1>, int32_t, int32_t*, int) { return TRUE; }
  // With no camera open, the error goes into the model cell with no mode check. With one open,
  // Enter checks the row's sync mode before the camera object stores the error.
  static int Answer(M& m, SlotTag<3>, int mode, tagCAM_ERROR error, void*) {
    if (m.m_camera == nullptr) {
      SetFwModelError(error);
      return TRUE;
    }
    if (!m.Enter(3, mode)) return FALSE;
    return m.m_camera->SetLastError(error);
  }
  // With no camera open, a null output is refused and otherwise receives the model cell. With one
  // open, the mode is checked and the camera object's error is converted through Fill.
  static int Answer(M& m, SlotTag<4>, int mode, tagCAM_ERROR* error) {
    if (m.m_camera == nullptr) {
      if (error == nullptr) {
        SetFwModelError(kCAM_API_INVALID_PARAM);
        return FALSE;
      }
      *error = static_cast<tagCAM_ERROR>(FwModelError());
      return TRUE;
    }
    if (!m.Enter(4, mode)) return FALSE;
    return Fill<tagCAM_ERROR, int32_t>(error, [&](int32_t* e) { return m.m_camera->GetLastError(e); });
  }
  // Reports no error whatever has happened; null outputs are skipped.
  static int Answer(M&, SlotTag<170>, int, tagCAM_ERROR* error, tagCAM_ERROR* detail) {
    if (error != nullptr) *error = kCAM_NO_ERROR;
    if (detail != nullptr) *detail = kCAM_NO_DETAIL_ERROR;
    return TRUE;
  }

  // --- Lifecycle, errors, callbacks, information ---
  static int Forward(C&, M& m, SlotTag<2>, int) { return m.DeleteOpenCamera(); }
  // The pointer's value itself is the mode: a parameter of (void*)2 gives InitCamera(2).
  static int Forward(C& c, M&, SlotTag<5>, int, void* parameters) {
    // The initialisation mode travels in the parameter's value.
    return c.InitCamera(static_cast<int32_t>(reinterpret_cast<intptr_t>(parameters)));
  }
  // The callback id is passed on as an unsigned number; the other values are unchanged.
  static int Forward(C& c, M&, SlotTag<6>, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error) {
    return c.OnRegisteredCallback(static_cast<uint32_t>(id), value, value2, error);
  }
  // Goes through the model, so the camera object calls CallbackTrampoline rather than the
  // application's function.
  static int Forward(C& c, M& m, SlotTag<7>, CAM_CALLBACK_FUNC callback, void* user) {
    return m.RegisterApplicationCallback(c, callback, user);
  }
  // The camera object's own registration holds the trampoline and the model. On success, both
  // outputs are replaced with the application's pair held by the model.
  static int Forward(C& c, M& m, SlotTag<8>, CAM_CALLBACK_FUNC* callback, void** user) {
    const int result = c.GetRegisteredCallback(callback, user);
    if (result != 0) {
      *callback = m.m_appCallback.load();
      *user = m.m_appUser.load();
    }
    return result;
  }
  static int Forward(C& c, M&, SlotTag<9>, int, tagCAM_DEVICE_ID device, char* text) {
    return c.GetVersion(device, text);
  }
  static int Forward(C& c, M&, SlotTag<10>, int, uint32_t ms) { return c.SetTimeout(ms); }
  static int Forward(C& c, M&, SlotTag<11>, int, uint32_t* ms) { return c.GetTimeout(ms); }
  static int Forward(C& c, M&, SlotTag<15>, int, tagCAM_DEVICE_ID device, char* text) {
    return c.GetSerialNumber(device, text);
  }
  // A null output is passed on for the camera object to report. Otherwise the fields are copied in
  // order and the last member is set to zero.
  static int Forward(C& c, M&, SlotTag<186>, int, CAM_SIA_IMAGE_INFO* info) {
    if (info == nullptr) return c.GetSIAImageInformation(nullptr);
    FwStillInformation still{};
    if (!c.GetSIAImageInformation(&still)) return FALSE;
    *info = {still.width,
             still.height,
             still.binning,
             still.colour,
             still.orientation,
             still.bits,
             still.shutterNumerator,
             still.shutterDenominator,
             still.reserved,
             0};
    return TRUE;
  }
  static int Forward(C& c, M&, SlotTag<202>, int, int32_t width, int32_t height, double* x, double* y) {
    return c.GetImagerPixelSize(width, height, x, y);
  }
  // The register space, offset and value are passed on unchanged; reads use the same form through
  // 205.
  static int Forward(C& c, M&, SlotTag<204>, int, tagCAM_REGISTER_EX space, uint16_t offset, uint32_t value) {
    return c.SetCameraRegister(space, offset, value);
  }
  static int Forward(C& c, M&, SlotTag<205>, int, tagCAM_REGISTER_EX space, uint16_t offset, uint32_t* value) {
    return c.GetCameraRegister(space, offset, value);
  }

  // --- Exposure ---
  static int Forward(C& c, M&, SlotTag<28>, int, int32_t value) { return c.SetEXPAdjustment(value); }
  static int Forward(C& c, M&, SlotTag<29>, int, int32_t* value) { return c.GetEXPAdjustment(value); }
  // The region goes through FillRect, so a null output stays null and a filled region is converted
  // only on success.
  static int Forward(C& c, M&, SlotTag<32>, int, tagCAM_RECTANGLE_EX* region) {
    return FillRect(region, [&](FwRect* r) { return c.GetEXPAeRegion(r); });
  }
  static int Forward(C& c, M&, SlotTag<33>, int, tagCAM_EXP_MODE mode) { return c.SetEXPMode(mode); }
  static int Forward(C& c, M&, SlotTag<34>, int, tagCAM_EXP_MODE* mode) {
    return Fill<tagCAM_EXP_MODE, int32_t>(mode, [&](int32_t* v) { return c.GetEXPMode(v); });
  }
  static int Forward(C& c, M&, SlotTag<35>, int, tagCAM_AE_LOCK_STATE lock) { return c.SetEXPAeLock(lock); }
  static int Forward(C& c, M&, SlotTag<36>, int, tagCAM_AE_LOCK_STATE* lock) {
    return Fill<tagCAM_AE_LOCK_STATE, int32_t>(lock, [&](int32_t* v) { return c.GetEXPAeLock(v); });
  }
  // Shutter copies the rational into a FwFraction on the stack, which lives only for the call.
  static int Forward(C& c, M&, SlotTag<41>, int, tagCAM_RATIONAL* speed) {
    return Shutter(speed, [&](const FwFraction* f) { return c.SetEXPAeShutterSpeed(f); });
  }
  static int Forward(C& c, M&, SlotTag<42>, int, tagCAM_RATIONAL* speed) {
    return Fill<tagCAM_RATIONAL, FwFraction>(speed, [&](FwFraction* f) { return c.GetEXPAeShutterSpeed(f); });
  }
  static int Forward(C& c, M&, SlotTag<43>, int, tagCAM_RATIONAL* speed) {
    return Shutter(speed, [&](const FwFraction* f) { return c.SetEXPManualShutterSpeed(f); });
  }
  static int Forward(C& c, M&, SlotTag<44>, int, tagCAM_RATIONAL* speed) {
    return Fill<tagCAM_RATIONAL, FwFraction>(speed, [&](FwFraction* f) { return c.GetEXPManualShutterSpeed(f); });
  }
  static int Forward(C& c, M&, SlotTag<45>, int, int32_t iso) { return c.SetEXPIso(iso); }
  static int Forward(C& c, M&, SlotTag<46>, int, int32_t* iso) { return c.GetEXPIso(iso); }
  static int Forward(C& c, M&, SlotTag<196>, int, tagCAM_AE_MODE mode) { return c.SetAeMode(mode); }
  static int Forward(C& c, M&, SlotTag<197>, int, tagCAM_AE_MODE* mode) {
    return Fill<tagCAM_AE_MODE, int32_t>(mode, [&](int32_t* v) { return c.GetAeMode(v); });
  }

  // --- Focus indicator ---
  static int Forward(C& c, M&, SlotTag<59>, int, int32_t* value, int32_t* maximum, int32_t* real, int32_t* realMax) {
    // The signed outputs are reinterpreted as unsigned pointers of the same size, and the camera
    // object writes through them.
    return c.GetFCSIndicatorValue(reinterpret_cast<uint32_t*>(value), reinterpret_cast<uint32_t*>(maximum),
                                  reinterpret_cast<uint32_t*>(real), reinterpret_cast<uint32_t*>(realMax));
  }
  static int Forward(C& c, M&, SlotTag<62>, int, tagCAM_RECTANGLE_EX* region) {
    return FillRect(region, [&](FwRect* r) { return c.GetFCSRegion(r); });
  }
  // These focus operations take only the mode, which Route has already checked.
  static int Forward(C& c, M&, SlotTag<63>, int) { return c.ResetFCS(); }
  static int Forward(C& c, M&, SlotTag<64>, int) { return c.StartFCS(); }
  static int Forward(C& c, M&, SlotTag<65>, int) { return c.StopFCS(); }

  // --- White balance ---
  static int Forward(C& c, M&, SlotTag<68>, int, tagCAM_WB_MODE mode) { return c.SetWBMode(mode); }
  static int Forward(C& c, M&, SlotTag<69>, int, tagCAM_WB_MODE* mode) {
    return Fill<tagCAM_WB_MODE, int32_t>(mode, [&](int32_t* v) { return c.GetWBMode(v); });
  }
  // The three gains are passed on as doubles, unchanged.
  static int Forward(C& c, M&, SlotTag<72>, int, double red, double green, double blue) {
    return c.SetWBRGBGain(red, green, blue);
  }
  static int Forward(C& c, M&, SlotTag<73>, int, double* red, double* green, double* blue) {
    return c.GetWBRGBGain(red, green, blue);
  }
  static int Forward(C& c, M&, SlotTag<198>, int, tagCAM_WB_COLOR_TEMPERATURE index) {
    return c.SetWBColorTemperature(index);
  }
  static int Forward(C& c, M&, SlotTag<199>, int, tagCAM_WB_COLOR_TEMPERATURE* index) {
    return Fill<tagCAM_WB_COLOR_TEMPERATURE, int32_t>(index, [&](int32_t* v) { return c.GetWBColorTemperature(v); });
  }
  static int Forward(C& c, M&, SlotTag<203>, int) { return c.SetWBGainOtwb(); }

  // --- Image processing ---
  static int Forward(C& c, M&, SlotTag<83>, int, tagCAM_IP_ORIENTATION orientation, int32_t) {
    // The second argument is dropped; only the orientation is forwarded.
    return c.SetIPOrientation(orientation);
  }
  // The second output is left untouched.
  static int Forward(C& c, M&, SlotTag<84>, int, tagCAM_IP_ORIENTATION* orientation, int32_t*) {
    return Fill<tagCAM_IP_ORIENTATION, int32_t>(orientation, [&](int32_t* v) { return c.GetIPOrientation(v); });
  }
  static int Forward(C& c, M&, SlotTag<85>, int, tagCAM_IP_SHARPNESS level) { return c.SetIPSharpness(level); }
  static int Forward(C& c, M&, SlotTag<86>, int, tagCAM_IP_SHARPNESS* level) {
    return Fill<tagCAM_IP_SHARPNESS, int32_t>(level, [&](int32_t* v) { return c.GetIPSharpness(v); });
  }
  static int Forward(C& c, M&, SlotTag<87>, int, tagCAM_IP_COLOR_MODE colour) { return c.SetIPColor(colour); }
  static int Forward(C& c, M&, SlotTag<88>, int, tagCAM_IP_COLOR_MODE* colour) {
    return Fill<tagCAM_IP_COLOR_MODE, int32_t>(colour, [&](int32_t* v) { return c.GetIPColor(v); });
  }
  static int Forward(C& c, M&, SlotTag<200>, int, tagCAM_IP_TRANSFER_MODE mode) {
    return c.SetIPImageTransferMode(mode);
  }
  static int Forward(C& c, M&, SlotTag<201>, int, tagCAM_IP_TRANSFER_MODE* mode) {
    return Fill<tagCAM_IP_TRANSFER_MODE, int32_t>(mode, [&](int32_t* v) { return c.GetIPImageTransferMode(v); });
  }

  // --- Live view ---
  static int Forward(C& c, M&, SlotTag<112>, int, int32_t width, int32_t height) {
    return c.SetLVImageSize(width, height);
  }
  static int Forward(C& c, M&, SlotTag<113>, int, int32_t* width, int32_t* height) {
    return c.GetLVImageSize(width, height);
  }
  static int Forward(C& c, M&, SlotTag<114>, int, tagCAM_LV_BINNING_MODE binning) {
    return c.SetLVBinningMode(binning);
  }
  static int Forward(C& c, M&, SlotTag<115>, int, tagCAM_LV_BINNING_MODE* binning) {
    return Fill<tagCAM_LV_BINNING_MODE, int32_t>(binning, [&](int32_t* v) { return c.GetLVBinningMode(v); });
  }
  static int Forward(C& c, M& m, SlotTag<120>, int, unsigned char* destination) {
    // Waits out any restart interval first. The destination is stored before the start, even if
    // the start fails, so the bus-reset recovery restarts live view into the same buffer.
    m.WaitLiveRestartInterval();
    m.m_liveDestination = destination;
    return c.StartLVMovie(destination, nullptr);
  }
  static int Forward(C& c, M& m, SlotTag<121>, int) {
    // The tick is noted only when an interval is set, and before the stop is issued.
    if (m.m_liveRestartInterval != 0) m.m_lastStopTick = zq::platform::GetTickCount();
    return c.StopLVMovie();
  }
  static int Forward(C& c, M& m, SlotTag<122>, int, unsigned char* destination) {
    // A null destination keeps the buffer already noted for recovery.
    if (destination != nullptr) m.m_liveDestination = destination;
    return c.ContinueLVMovie(destination);
  }
  static int Forward(C& c, M&, SlotTag<123>, int, tagCAM_LV_MOVIE_STATE* state) {
    return Fill<tagCAM_LV_MOVIE_STATE, int32_t>(state, [&](int32_t* v) { return c.GetLVMovieState(v); });
  }

  // --- Recording ---
  static int Forward(C& c, M&, SlotTag<128>, int, tagCAM_REC_BINNING_MODE binning) {
    return c.SetRECBinningMode(binning);
  }
  static int Forward(C& c, M&, SlotTag<129>, int, tagCAM_REC_BINNING_MODE* binning) {
    return Fill<tagCAM_REC_BINNING_MODE, int32_t>(binning, [&](int32_t* v) { return c.GetRECBinningMode(v); });
  }
  // The camera object hands over its own filled record buffer.
  static int Forward(C& c, M&, SlotTag<130>, int, unsigned char*) { return c.ContinueRECRecord(); }
  static int Forward(C& c, M&, SlotTag<131>, int, int32_t width, int32_t height) {
    return c.SetRECImageSize(width, height);
  }
  static int Forward(C& c, M&, SlotTag<132>, int, int32_t* width, int32_t* height) {
    return c.GetRECImageSize(width, height);
  }
  // All nine values go to the camera object in the same order.
  static int Forward(C& c, M&, SlotTag<133>, int, uint32_t channel, uint32_t limit, uint32_t rate,
                     tagCAM_REC_RECORD_MODE mode, unsigned char* data, uint32_t value, char* path,
                     tagCAM_REC_FORMAT format, tagCAM_DISK_SIZE_EX* disk) {
    return c.StartRECRecord(channel, limit, rate, mode, data, value, path, format, disk);
  }
  static int Forward(C& c, M&, SlotTag<134>, int, uint32_t channel, uint32_t* reserved, uint32_t* elapsed,
                     uint32_t* limit, uint32_t* bytes, uint32_t* userBytes) {
    return c.GetRECRecordProgress(channel, reserved, elapsed, limit, bytes, userBytes);
  }
  // discard is passed on as given.
  static int Forward(C& c, M&, SlotTag<137>, int, uint32_t channel, int discard) {
    return c.StopRECRecord(channel, discard);
  }
  // The work buffer and its size in bytes are handed to the camera object as given.
  static int Forward(C& c, M&, SlotTag<214>, int, void* buffer, uint32_t bytes) {
    return c.SetRECWorkBuffer(static_cast<uint8_t*>(buffer), bytes);
  }

  // --- Still capture ---
  static int Forward(C& c, M&, SlotTag<149>, int, int32_t width, int32_t height) {
    return c.SetSIAImageSize(width, height);
  }
  static int Forward(C& c, M&, SlotTag<150>, int, int32_t* width, int32_t* height) {
    return c.GetSIAImageSize(width, height);
  }
  static int Forward(C& c, M&, SlotTag<151>, int, tagCAM_SIA_BINNING_MODE binning) {
    return c.SetSIABinningMode(binning);
  }
  static int Forward(C& c, M&, SlotTag<152>, int, tagCAM_SIA_BINNING_MODE* binning) {
    return Fill<tagCAM_SIA_BINNING_MODE, int32_t>(binning, [&](int32_t* v) { return c.GetSIABinningMode(v); });
  }
  // The destination is passed on as a byte pointer.
  static int Forward(C& c, M&, SlotTag<158>, int, void* destination) {
    return c.CaptureSIA(static_cast<uint8_t*>(destination));
  }

  // --- The ZQ36 model's areas, regions of interest and YUV gains ---
  static int Forward(C& c, M&, SlotTag<31>, int, const tagCAM_RECTANGLE_EX* region) {
    // A null region reaches the check as null. After a passing check, the set's result is not
    // checked, and the call returns TRUE.
    const RectIn in(region);
    if (!c.CheckAeRegion(in.get(), 0, 0)) return FALSE;
    c.SetAeRegion(in.get());
    return TRUE;
  }
  static int Forward(C& c, M&, SlotTag<61>, int, const tagCAM_RECTANGLE_EX* region) {
    const RectIn in(region);
    // A region the check refuses is not set (its error stays on the camera object).
    if (!c.CheckFCSRegion(in.get(), 0, 0)) return FALSE;
    c.SetFCSRegion(in.get());
    return TRUE;
  }
  // A refused region stops the call before the one-push white balance. After the check, the region
  // is set even when the one-push fails, and the one-push result is returned.
  static int Forward(C& c, M&, SlotTag<70>, int, tagCAM_RECTANGLE_EX* region) {
    const RectIn in(region);
    if (!c.CheckWBRegion(in.get(), 0, 0, 1)) return FALSE;
    const BOOL result = c.ExecOnePushWB();
    c.SetWBRegion(in.get());
    return result;
  }
  static int Forward(C& c, M&, SlotTag<71>, int, tagCAM_RECTANGLE_EX* region) {
    return FillRect(region, [&](FwRect* r) { return c.GetWBRegion(r); });
  }
  // The ROI setters return the camera object's own result without a separate check.
  static int Forward(C& c, M&, SlotTag<206>, int, const tagCAM_RECTANGLE_EX* roi) {
    const RectIn in(roi);
    return c.SetLVROI(in.get());
  }
  static int Forward(C& c, M&, SlotTag<207>, int, tagCAM_RECTANGLE_EX* roi) {
    return FillRect(roi, [&](FwRect* r) { return c.GetLVROI(r); });
  }
  static int Forward(C& c, M&, SlotTag<208>, int, const tagCAM_RECTANGLE_EX* roi) {
    const RectIn in(roi);
    return c.SetRECROI(in.get());
  }
  static int Forward(C& c, M&, SlotTag<209>, int, tagCAM_RECTANGLE_EX* roi) {
    return FillRect(roi, [&](FwRect* r) { return c.GetRECROI(r); });
  }
  static int Forward(C& c, M&, SlotTag<210>, int, const tagCAM_RECTANGLE_EX* roi) {
    const RectIn in(roi);
    return c.SetSIAROI(in.get());
  }
  static int Forward(C& c, M&, SlotTag<211>, int, tagCAM_RECTANGLE_EX* roi) {
    return FillRect(roi, [&](FwRect* r) { return c.GetSIAROI(r); });
  }
  // The Y, U and V gains pass through unchanged in both directions.
  static int Forward(C& c, M&, SlotTag<212>, int, double y, double u, double v) { return c.SetWBYUVGain(y, u, v); }
  static int Forward(C& c, M&, SlotTag<213>, int, double* y, double* u, double* v) { return c.GetWBYUVGain(y, u, v); }

 private:
  // A null speed is passed on as null for the camera object to report.
  template <typename Call>
  static int Shutter(const tagCAM_RATIONAL* speed, Call call) {
    if (speed == nullptr) return call(nullptr);
    const FwFraction fraction{speed->numerator, speed->denominator};
    return call(&fraction);
  }
};

// Needs an open camera. A row's mode must equal the caller's unless either is kFwAnyMode: slot 10,
// a sync row, called with mode 0 gets the wrong-synchronised-mode error. Both errors go to the
// model cell, even with a camera open.
BOOL CCameraZQ31::Enter(int slot, int mode) {
  if (m_camera == nullptr) {
    SetFwModelError(kCAM_API_INVALID_OBJECT);
    return FALSE;
  }
  const FwSlotRule rule = FwModelSlotRule(IsZq36(), slot);
  if (rule.mode != kFwAnyMode && mode != rule.mode) {
    SetFwModelError(kCAM_WRONG_SYNCHRONIZED_MODE);
    return FALSE;
  }
  return TRUE;
}

// The error goes to the open camera object if there is one, and to the model cell otherwise.
BOOL CCameraZQ31::Unsupported() {
  if (m_camera != nullptr) {
    m_camera->SetLastError(kCAM_NOT_SUPPORTED);
  } else {
    SetFwModelError(kCAM_NOT_SUPPORTED);
  }
  return FALSE;
}

// The slot's kind picks the path. Forwarded slots run under m_operationLock once Enter has passed.
// A call made from inside this model's own callback runs without taking the lock.
template <typename Forward, typename Answer>
int CCameraZQ31::Route(int slot, int mode, Forward forward, Answer answer) {
  switch (FwModelSlotRule(IsZq36(), slot).kind) {
    case FwSlotKind::Forward: {
      if (!Enter(slot, mode)) return FALSE;
      // Deletion switches the recovery off before it locks.
      if (slot == kDeleteSlot || InsideOwnCallback()) return forward(*m_camera);
      std::lock_guard lock(m_operationLock);
      return forward(*m_camera);
    }
    // Answers skip Enter; the SetLastError and GetLastError bodies call it themselves when a
    // camera is open.
    case FwSlotKind::ModelAnswer:
      return answer();
    // Refused slots set the model cell even with a camera open. Silent slots return FALSE and set
    // no error.
    case FwSlotKind::ModelRefuses:
      SetFwModelError(kCAM_NOT_SUPPORTED);
      return FALSE;
    case FwSlotKind::Silent:
      return FALSE;
    case FwSlotKind::Unsupported:
      break;
  }
  return Unsupported();
}

// Puts a comma in front of a non-empty argument list: (mode, ms) becomes ", mode, ms", and () adds
// nothing.
#define ZQ_FW_TAIL(...) __VA_OPT__(, ) __VA_ARGS__
// Defines each operation by its name and parameters. The parenthesised args serve directly as the
// ModeOf call. Both lambdas are built for every slot, so every slot instantiates a Forward and an
// Answer, and the static_asserts above check each one. Route chooses which lambda runs.
#define ZQ_FW_MODEL_DEFINE(slot, name, params, args) \
  int CCameraZQ31::name params { \
    return Route( \
        slot, ModeOf args, \
        [&](CBrambelCameraObj& camera) { \
          return FwModelOps::Forward( \
              camera, *this, SlotTag<slot> {} ZQ_FW_TAIL args); \
        }, \
        [&]() { \
          return FwModelOps::Answer( \
              *this, SlotTag<slot> {} ZQ_FW_TAIL args); \
        }); \
  }
// The exported name is ignored; the definition is the same.
#define ZQ_FW_MODEL_DEFINE_EXPORTED(slot, name, params, args, exported) ZQ_FW_MODEL_DEFINE(slot, name, params, args)
// Expands the operation list, defining every slot of the interface once.
ZQ_CAMERA_OPERATIONS(ZQ_FW_MODEL_DEFINE, ZQ_FW_MODEL_DEFINE_EXPORTED)
#undef ZQ_FW_MODEL_DEFINE
#undef ZQ_FW_MODEL_DEFINE_EXPORTED
#undef ZQ_FW_TAIL
