#pragma once
// The argument sweep over the CAM_ interface: every export that addresses a camera, called with
// the values a careless application passes (call modes 0, 1 and 2, each pointer null in turn,
// each number at the edges of its documented range, ArgumentRanges.h, or else of its type), on a
// simulated ZQ10. Each call must return; a refused call must leave an error pair and every setting
// as it was; a value outside its documented range must be refused.
//
// Threads: the test's thread makes every call; a watchdog thread ends the program with the name
// of a call that does not return in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "ArgumentRanges.h"
#include "driver/CamApi.h"
#include "driver/CameraOperations.h"

namespace zq::driver::sweep {

// Memory every valid pointer of a call points into: large enough for any record, table or text
// the interface fills, and starting with pointers into itself for the parameters that take an
// array of pointers (look-up tables, buffer lists).
class Scratch {
 public:
  static constexpr size_t kBytes = 32u << 20;
  static constexpr size_t kPointerArea = 4096;
  Scratch() : bytes_(kBytes) { Reset(); }
  void Reset() {
    std::memset(bytes_.data(), 0, bytes_.size());
    auto** pointers = reinterpret_cast<uint8_t**>(bytes_.data());
    for (size_t i = 0; i < kPointerArea / sizeof(uint8_t*); ++i) pointers[i] = bytes_.data() + (1u << 20) * (1 + i % 16);
  }
  uint8_t* At(size_t index) { return bytes_.data() + (index == 0 ? 0 : kPointerArea * index); }

 private:
  std::vector<uint8_t> bytes_;
};

// Ends the program when one call takes longer than the limit: a hang shows as a failed test
// that names the call.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { Run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Enter(const std::string& what) {
    std::lock_guard lock(mutex_);
    what_ = what;
    since_ = std::chrono::steady_clock::now();
    busy_ = true;
    changed_.notify_all();
  }
  void Leave() {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      changed_.wait_for(lock, std::chrono::milliseconds(200));
      if (busy_ && std::chrono::steady_clock::now() - since_ > limit_) {
        std::fprintf(stderr, "call did not return within %lld s: %s\n", static_cast<long long>(limit_.count()),
                     what_.c_str());
        std::abort();
      }
    }
  }
  std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string what_;
  std::chrono::steady_clock::time_point since_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// One call of an export with chosen arguments.
struct Variant {
  std::string label;
  std::function<int(void*)> call;
  bool valid;  // all arguments as a careful caller passes them (nothing null, no edge value)
  bool outsideRange = false;  // one number lies outside every documented interval of its argument
};

// What the sweep knows of an export.
struct Export {
  std::string name;
  bool hasMode;     // its first argument after the handle is the call mode
  bool getter;      // reads settings only, every argument after the mode an output pointer
  std::function<std::vector<Variant>(Scratch&)> variants;
  std::function<std::vector<uint8_t>(void*, Scratch&)> read;  // getters: result and outputs
  std::vector<bool> numeric;  // per argument after the handle: a number or an enumeration
};

template <class T>
constexpr bool kIsFunctionPointer = std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>;

// The value a careful caller passes: memory of its own for each pointer (never a function: a
// null callback is a valid one), zero for numbers; the call mode synchronous.
template <class T>
T Careful(Scratch& scratch, size_t index, bool isMode) {
  if constexpr (kIsFunctionPointer<T>) {
    return nullptr;
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(scratch.At(index));
  } else if constexpr (std::is_enum_v<T> || std::is_arithmetic_v<T>) {
    return static_cast<T>(isMode ? 1 : 0);
  } else {
    return T{};
  }
}

// Edge values of a number's type, as int64 (converted back to the parameter's type).
template <class T>
std::vector<long double> Edges() {
  if constexpr (std::is_floating_point_v<T>) {
    return {-1.0L, 1e300L, -1e300L, std::numeric_limits<long double>::quiet_NaN()};
  } else if constexpr (std::is_enum_v<T>) {
    return {-1.0L, 1.0L, 99.0L, static_cast<long double>(INT32_MIN), static_cast<long double>(INT32_MAX)};
  } else if constexpr (std::is_integral_v<T>) {
    using L = std::numeric_limits<T>;
    std::vector<long double> edges = {1.0L, static_cast<long double>(L::max()), static_cast<long double>(L::max() - 1)};
    if constexpr (std::is_signed_v<T>) {
      edges.push_back(-1.0L);
      edges.push_back(static_cast<long double>(L::min()));
    }
    return edges;
  } else {
    return {};
  }
}

// The documented intervals of an argument (none: the edges of its type are tried).
inline std::vector<ArgumentRange> RangesOf(std::string_view exportName, size_t argument) {
  std::vector<ArgumentRange> ranges;
  for (const ArgumentRange& range : kArgumentRanges) {
    if (range.exportName == exportName && range.argument == argument) ranges.push_back(range);
  }
  return ranges;
}

inline bool InsideRanges(const std::vector<ArgumentRange>& ranges, int64_t value) {
  for (const ArgumentRange& range : ranges) {
    if (value >= range.low && value <= range.high) return true;
  }
  return false;
}

// Whether a parameter of type T holds the value unchanged.
template <class T>
bool Holds(int64_t value) {
  if constexpr (std::is_enum_v<T>) {
    return Holds<std::underlying_type_t<T>>(value);
  } else if constexpr (std::is_integral_v<T>) {
    using L = std::numeric_limits<T>;
    if constexpr (std::is_signed_v<T>) {
      return value >= static_cast<int64_t>(L::min()) && value <= static_cast<int64_t>(L::max());
    } else {
      return value >= 0 && static_cast<uint64_t>(value) <= static_cast<uint64_t>(L::max());
    }
  } else {
    return true;
  }
}

// Edge values of an argument with documented intervals: each limit and the values just outside
// it, with 0, -1, INT32_MIN and INT32_MAX; those the parameter's type holds (an unsigned type
// gets its largest value, which is what -1 becomes).
template <class T>
std::vector<int64_t> RangeEdges(const std::vector<ArgumentRange>& ranges) {
  std::set<int64_t> values = {0, -1, INT32_MIN, INT32_MAX};
  for (const ArgumentRange& range : ranges) values.insert({range.low - 1, range.low, range.high, range.high + 1});
  if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    if constexpr (sizeof(T) < sizeof(int64_t)) values.insert(static_cast<int64_t>(std::numeric_limits<T>::max()));
  }
  std::vector<int64_t> edges;
  for (const int64_t value : values) {
    if (Holds<T>(value)) edges.push_back(value);
  }
  return edges;
}

inline std::vector<RealArgumentRange> RealRangesOf(std::string_view exportName, size_t argument) {
  std::vector<RealArgumentRange> ranges;
  for (const RealArgumentRange& range : kRealArgumentRanges) {
    if (range.exportName == exportName && range.argument == argument) ranges.push_back(range);
  }
  return ranges;
}

inline bool InsideRanges(const std::vector<RealArgumentRange>& ranges, double value) {
  for (const RealArgumentRange& range : ranges) {
    if (value >= range.low && value <= range.high) return true;
  }
  return false;  // NaN lies inside none
}

// Edge values of a real argument: each limit and the nearest doubles outside it, with 0, -1, NaN
// and +-1e300.
inline std::vector<double> RealRangeEdges(const std::vector<RealArgumentRange>& ranges) {
  std::set<double> values = {0.0, -1.0, 1e300, -1e300};
  for (const RealArgumentRange& range : ranges) {
    values.insert({std::nextafter(range.low, -HUGE_VAL), range.low, range.high, std::nextafter(range.high, HUGE_VAL)});
  }
  std::vector<double> edges(values.begin(), values.end());
  edges.push_back(std::numeric_limits<double>::quiet_NaN());
  return edges;
}

template <class T>
T FromEdge(long double value) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(static_cast<int32_t>(value));
  } else {
    return static_cast<T>(static_cast<int64_t>(value));
  }
}

template <class... A>
struct Caller {
  using Function = int (*)(void*, A...);
  static constexpr size_t kCount = sizeof...(A);

  // The arguments of one variant: careful values, the mode given, and one argument replaced.
  template <size_t... I>
  static int Call(Function function, void* handle, Scratch& scratch, bool hasMode, int mode, size_t changed,
                  int kind, long double edge, std::index_sequence<I...>) {
    return function(handle, Pick<A>(scratch, I, hasMode, mode, changed, kind, edge)...);
  }

  template <class T>
  static T Pick(Scratch& scratch, size_t index, bool hasMode, int mode, size_t changed, int kind, long double edge) {
    const bool isMode = hasMode && index == 0;
    if (isMode) {
      if constexpr (std::is_integral_v<T>) return static_cast<T>(mode);
    }
    if (index == changed) {
      if constexpr (std::is_pointer_v<T>) {
        if (kind == 0) return nullptr;
      } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        if (kind == 1) return FromEdge<T>(edge);
      }
    }
    return Careful<T>(scratch, index + 1, isMode);
  }

  template <class T>
  static void AddEdges(std::vector<Variant>& out, const std::string& name, Function function, Scratch& scratch,
                       bool hasMode, size_t index) {
    if constexpr (std::is_pointer_v<T>) {
      out.push_back({name + " arg" + std::to_string(index) + "=null",
                     [=, &scratch](void* h) {
                       return Call(function, h, scratch, hasMode, 1, index, 0, 0, std::index_sequence_for<A...>{});
                     },
                     kIsFunctionPointer<T>});
    } else {
      if (hasMode && index == 0) return;
      if constexpr (std::is_floating_point_v<T>) {
        const std::vector<RealArgumentRange> realRanges = RealRangesOf(name, index);
        if (!realRanges.empty()) {
          for (const double edge : RealRangeEdges(realRanges)) {
            char text[64];
            std::snprintf(text, sizeof text, " arg%zu=%.17g", index, edge);
            out.push_back({name + text,
                           [=, &scratch](void* h) {
                             return Call(function, h, scratch, hasMode, 1, index, 1, static_cast<long double>(edge),
                                         std::index_sequence_for<A...>{});
                           },
                           false, !InsideRanges(realRanges, edge)});
          }
          return;
        }
      }
      const std::vector<ArgumentRange> ranges = RangesOf(name, index);
      if (!ranges.empty()) {
        for (const int64_t edge : RangeEdges<T>(ranges)) {
          const bool inside = InsideRanges(ranges, edge);
          out.push_back({name + " arg" + std::to_string(index) + "=" + std::to_string(edge),
                         [=, &scratch](void* h) {
                           return Call(function, h, scratch, hasMode, 1, index, 1, static_cast<long double>(edge),
                                       std::index_sequence_for<A...>{});
                         },
                         false, !inside});
        }
        return;
      }
      for (const long double edge : Edges<T>()) {
        char text[64];
        std::snprintf(text, sizeof text, " arg%zu=%Lg", index, edge);
        out.push_back({name + text,
                       [=, &scratch](void* h) {
                         return Call(function, h, scratch, hasMode, 1, index, 1, edge, std::index_sequence_for<A...>{});
                       },
                       false});
      }
    }
  }

  template <size_t... I>
  static std::vector<Variant> Variants(const std::string& name, Function function, Scratch& scratch, bool hasMode,
                                       std::index_sequence<I...>) {
    std::vector<Variant> out;
    for (const int mode : hasMode ? std::vector<int>{1, 0, 2} : std::vector<int>{1}) {
      out.push_back({name + " mode=" + std::to_string(mode),
                     [=, &scratch](void* h) {
                       return Call(function, h, scratch, hasMode, mode, SIZE_MAX, -1, 0, std::index_sequence_for<A...>{});
                     },
                     mode == 1});
    }
    (AddEdges<A>(out, name, function, scratch, hasMode, I), ...);
    return out;
  }

  // A getter: every argument after the mode an output pointer (not a function, not an array of
  // pointers).
  static constexpr bool IsGetter(bool hasMode) {
    size_t index = 0;
    bool getter = kCount > (hasMode ? 1u : 0u);
    ((getter = getter && ((hasMode && index++ == 0) ||
                          (std::is_pointer_v<A> && !kIsFunctionPointer<A> &&
                           !std::is_pointer_v<std::remove_pointer_t<A>> &&
                           !std::is_void_v<std::remove_pointer_t<A>>))),
     ...);
    return getter;
  }

  // Result and the first bytes of each output of a getter, called with fresh outputs.
  template <size_t... I>
  static std::vector<uint8_t> Read(Function function, void* handle, Scratch& scratch, bool hasMode,
                                   std::index_sequence<I...>) {
    for (size_t i = 1; i <= kCount; ++i) std::memset(scratch.At(i), 0, 256);
    const int result = Call(function, handle, scratch, hasMode, 1, SIZE_MAX, -1, 0, std::index_sequence_for<A...>{});
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(result != 0)};
    for (size_t i = 1; i <= kCount; ++i) bytes.insert(bytes.end(), scratch.At(i), scratch.At(i) + 64);
    return bytes;
  }
};

template <class... A>
Export MakeExport(const char* name, int (*function)(void*, A...), bool hasMode) {
  using C = Caller<A...>;
  Export entry;
  entry.name = name;
  entry.hasMode = hasMode;
  entry.getter = std::string_view(name).find("_Get") != std::string_view::npos && C::IsGetter(hasMode);
  entry.variants = [=](Scratch& scratch) {
    return C::Variants(name, function, scratch, hasMode, std::index_sequence_for<A...>{});
  };
  entry.read = [=](void* handle, Scratch& scratch) {
    return C::Read(function, handle, scratch, hasMode, std::index_sequence_for<A...>{});
  };
  entry.numeric = {(std::is_arithmetic_v<A> || std::is_enum_v<A>)...};
  return entry;
}

// Every export that addresses a camera: the operation table's, and those that shape their
// arguments on the way.
inline std::vector<Export> AllExports() {
  std::vector<Export> exports;
#define ZQ_SWEEP_NO_EXPORT(slot, name, params, args)
#define ZQ_SWEEP_EXPORT(slot, name, params, args, exported) \
  exports.push_back(MakeExport(#exported, &exported, std::string_view(#params).starts_with("(int mode")));
  ZQ_CAMERA_OPERATIONS(ZQ_SWEEP_NO_EXPORT, ZQ_SWEEP_EXPORT)
#undef ZQ_SWEEP_EXPORT
#undef ZQ_SWEEP_NO_EXPORT
  exports.push_back(MakeExport("CAM_FCS_GetIndicatorValueEx", &CAM_FCS_GetIndicatorValueEx, true));
  exports.push_back(MakeExport("CAM_FCS_GetRealIndicatorValueEx", &CAM_FCS_GetRealIndicatorValueEx, true));
  exports.push_back(MakeExport("CAM_FCS_GetRealIndicatorValue32Ex", &CAM_FCS_GetRealIndicatorValue32Ex, true));
  exports.push_back(MakeExport("CAM_EST_SetCameraEx", &CAM_EST_SetCameraEx, true));
  exports.push_back(MakeExport("CAM_EST_GetCameraEx", &CAM_EST_GetCameraEx, true));
  exports.push_back(MakeExport("CAM_EST_SetCameraEx2", &CAM_EST_SetCameraEx2, true));
  exports.push_back(MakeExport("CAM_EST_GetCameraEx2", &CAM_EST_GetCameraEx2, true));
  exports.push_back(MakeExport("CAM_EST_GetInternalParameterEx", &CAM_EST_GetInternalParameterEx, true));
  exports.push_back(MakeExport("CAM_LNK_Open", &CAM_LNK_Open, true));
  exports.push_back(MakeExport("CAM_SIA_StopSWTrigger", &CAM_SIA_StopSWTrigger, true));
  exports.push_back(MakeExport("CAM_EST_GetDetailErrorEx", &CAM_EST_GetDetailErrorEx, true));
  return exports;
}

// Exports whose valid calls change the camera for good, or start or stop something that runs on
// (their sweep takes a fresh camera of its own each), and those that replace what the sweep
// relies on (its callback, the reports it counts, the time-out).
inline const std::set<std::string>& LastingExports() {
  static const std::set<std::string> names = {
      "CAM_InitCameraEx", "CAM_RegisterCallbackEx", "CAM_OnRegisteredCallbackEx", "CAM_SetTimeoutEx", "CAM_SetSerialNumberEx",
      "CAM_SetPowerStateEx", "CAM_EST_UpdateEx", "CAM_EST_SetEepromDataEx", "CAM_EST_SetEepromDataAllEx",
      "CAM_EST_SetMemoryDataEx", "CAM_EST_SetCameraDebugRegEx", "CAM_EST_SetCameraRegisterEx",
      "CAM_EST_SetAFEData", "CAM_EST_SetAFEData2", "CAM_EST_SetInstructCamera", "CAM_EST_SetCameraEx",
      "CAM_EST_SetCameraEx2", "CAM_LV_StartMovieEx", "CAM_LV_StopMovieEx", "CAM_LV_ContinueMovieEx",
      "CAM_REC_StartRecordEx", "CAM_REC_StopRecordEx", "CAM_REC_ContinueRecordEx", "CAM_REC_FlushBufferEx",
      "CAM_REC_SetWorkBuffer", "CAM_SIA_CaptureEx", "CAM_SIA_StopEx", "CAM_SIA_ContinueCaptureEx",
      "CAM_SIA_StartRandomTriggerCapture", "CAM_SIA_ContinueRandomTriggerCapture",
      "CAM_SIA_StopRandomTriggerCapture", "CAM_SIA_StartSWTrigger", "CAM_SIA_StopSWTrigger",
      "CAM_SIA_AttachWorkBuffer", "CAM_SIA_DetachWorkBuffer", "CAM_LNK_OpenEx", "CAM_LNK_Open", "CAM_LNK_Close",
      "CAM_LNK_Send", "CAM_WB_CalibrateBalanceEx", "CAM_BB_CalibrateBalanceEx", "CAM_FCS_StartEx",
      "CAM_FCS_StopEx", "CAM_EST_CreateBlackShadingCorrectionData", "CAM_EST_CreateWhiteShadingCorrectionData",
      "CAM_EST_ApplyShadingCorrectionData", "CAM_SetDetectAndSetPixelDefectsDone", "CAM_WB_SetGainOtwbEx",
      "CAM_AE_StopOneTimeEx", "CAM_EXP_SetModeEx",
  };
  return names;
}

}  // namespace zq::driver::sweep
