// The call adapters of the argument sweep: for every export, its variants (careful values, each
// pointer null, each number at its edges) and its getter read, made from the export's own
// argument types.
//
// Threads: only the test's thread calls what is built here.
#include "SweepSupport.h"

namespace zq::driver::sweep {
namespace {

template <class T>
constexpr bool kIsFunctionPointer = std::is_pointer_v<T>&& std::is_function_v<std::remove_pointer_t<T>>;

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
  static int Call(Function function, void* handle, Scratch& scratch, bool hasMode, int mode, size_t changed, int kind,
                  long double edge, std::index_sequence<I...>) {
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
                       return Call(function, h, scratch, hasMode, mode, SIZE_MAX, -1, 0,
                                   std::index_sequence_for<A...>{});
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
                           !std::is_pointer_v<std::remove_pointer_t<A>> && !std::is_void_v<std::remove_pointer_t<A>>))),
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

}  // namespace

// Every export that addresses a camera: the operation table's, and those that shape their
// arguments on the way.
std::vector<Export> AllExports() {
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

}  // namespace zq::driver::sweep
