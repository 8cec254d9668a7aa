// Row moves of whole pixels on Highway vectors of at most 256 bits, one copy per instruction set
// that Highway builds, chosen on the first call. A pixel is C lanes of T: 1 byte (u8), 2 (u16),
// 4 (u32) as lanes of a vector; 3 (3 x u8) and 6 (3 x u16) as groups of three 16-byte blocks
// moved by byte look-ups. Whatever does not fill a vector or a group is moved pixel by pixel.
//
// Thread-safe: pure functions.
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/PixelMoves.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel/PixelMoves.h"

HWY_BEFORE_NAMESPACE();
namespace zq::driver::pixel {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The one-lane fallback target (processors without SSSE3) lacks the shuffles: it moves pixel by
// pixel.
#undef ZQ_MOVES_VECTORS
#if HWY_TARGET == HWY_SCALAR
#define ZQ_MOVES_VECTORS 0
#else
#define ZQ_MOVES_VECTORS 1
#endif

#if ZQ_MOVES_VECTORS
// Vectors of T of at most 256 bits: the block-wise operations below need at most two blocks.
template <typename T, int C>
struct Lanes {
  using D = hn::CappedTag<T, 32 / sizeof(T)>;
  using V = hn::Vec<D>;
  static constexpr size_t kPixel = C * sizeof(T);
  struct Pixels {
    V c[C];
  };

  static size_t Count() { return hn::Lanes(D()); }

  static Pixels Load(const uint8_t* p) {
    const D d;
    const T* t = reinterpret_cast<const T*>(p);
    Pixels x;
    if constexpr (C == 1) {
      x.c[0] = hn::LoadU(d, t);
    } else {
      hn::LoadInterleaved3(d, t, x.c[0], x.c[1], x.c[2]);
    }
    return x;
  }
  static void Store(const Pixels& x, uint8_t* p) {
    const D d;
    T* t = reinterpret_cast<T*>(p);
    if constexpr (C == 1) {
      hn::StoreU(x.c[0], d, t);
    } else {
      hn::StoreInterleaved3(x.c[0], x.c[1], x.c[2], d, t);
    }
  }

  static V Reverse(V v) {
    const D d;
    if constexpr (sizeof(T) == 1) {
      // Bytes: reverse the 16-bit pairs, then the two bytes of each pair.
      const hn::Repartition<uint16_t, D> d16;
      const auto w = hn::Reverse(d16, hn::BitCast(d16, v));
      return hn::BitCast(d, hn::Or(hn::ShiftLeft<8>(w), hn::ShiftRight<8>(w)));
    } else {
      return hn::Reverse(d, v);
    }
  }
  static Pixels Reverse(const Pixels& x) {
    Pixels r;
    for (int k = 0; k < C; ++k) r.c[k] = Reverse(x.c[k]);
    return r;
  }
  // The even pixels of lo, then those of hi.
  static Pixels Even(const Pixels& lo, const Pixels& hi) {
    Pixels r;
    for (int k = 0; k < C; ++k) r.c[k] = hn::ConcatEven(D(), hi.c[k], lo.c[k]);
    return r;
  }
  static Pixels Odd(const Pixels& lo, const Pixels& hi) {
    Pixels r;
    for (int k = 0; k < C; ++k) r.c[k] = hn::ConcatOdd(D(), hi.c[k], lo.c[k]);
    return r;
  }
  // Every pixel of x twice: the first half into first, the second into second.
  static void Twice(const Pixels& x, Pixels& first, Pixels& second) {
    const D d;
    for (int k = 0; k < C; ++k) {
      // InterleaveLower and Upper work within 128-bit blocks.
      const V lo = hn::InterleaveLower(d, x.c[k], x.c[k]);
      const V hi = hn::InterleaveUpper(d, x.c[k], x.c[k]);
      if constexpr (hn::MaxLanes(D()) * sizeof(T) <= 16) {
        first.c[k] = lo;
        second.c[k] = hi;
      } else {
        first.c[k] = hn::ConcatLowerLower(d, hi, lo);
        second.c[k] = hn::ConcatUpperUpper(d, hi, lo);
      }
    }
  }
};

// Moves of 3- and 6-byte pixels as byte permutes of whole 16-byte blocks: a group of pixels whose
// bytes fill three blocks (16 or 8 pixels) is read or written as three (or six) blocks, and each
// output block is the OR of the byte look-ups of the input blocks it draws from. The look-up
// tables are worked out at compile time from the pixel mapping; block pairs that share no byte
// cost nothing. A pixel is never split between a load and a store, so in-place swaps are safe.
enum class Move { kReverse, kEverySecond, kEverySecondReversed, kTwice };

template <size_t kIn, size_t kOut>
struct BlockPlan {
  uint8_t index[kOut][kIn][16];  // byte of input block m for byte b of output block k, or 0x80
  bool used[kOut][kIn];
};

// The pixel moves on 48-byte groups: kInBlocks blocks in, kOutBlocks out; Source gives the input
// pixel of output pixel p.
template <size_t P, Move M>
struct BlockMove {
  static constexpr size_t kGroup = 48 / P;  // pixels in three blocks
  static constexpr size_t kInBlocks = M == Move::kEverySecond || M == Move::kEverySecondReversed ? 6 : 3;
  static constexpr size_t kOutBlocks = M == Move::kTwice ? 6 : 3;
  static constexpr size_t kInPixels = kInBlocks * 16 / P;
  static constexpr size_t kOutPixels = kOutBlocks * 16 / P;

  static constexpr size_t Source(size_t p) {
    switch (M) {
      case Move::kReverse:
        return kGroup - 1 - p;
      case Move::kEverySecond:
        return 2 * p;
      case Move::kEverySecondReversed:
        return 2 * kGroup - 1 - 2 * p;
      default:
        return p / 2;
    }
  }

  static constexpr BlockPlan<kInBlocks, kOutBlocks> MakePlan() {
    BlockPlan<kInBlocks, kOutBlocks> plan{};
    for (size_t k = 0; k < kOutBlocks; ++k) {
      for (size_t m = 0; m < kInBlocks; ++m) {
        plan.used[k][m] = false;
        for (size_t b = 0; b < 16; ++b) plan.index[k][m][b] = 0x80;
      }
      for (size_t b = 0; b < 16; ++b) {
        const size_t o = 16 * k + b;
        const size_t from = Source(o / P) * P + o % P;
        plan.index[k][from / 16][b] = static_cast<uint8_t>(from % 16);
        plan.used[k][from / 16] = true;
      }
    }
    return plan;
  }
  static constexpr BlockPlan<kInBlocks, kOutBlocks> kPlan = MakePlan();

  using D = hn::Full128<uint8_t>;
  using V = hn::Vec<D>;
  struct In {
    V block[kInBlocks];
  };
  struct Out {
    V block[kOutBlocks];
  };

  static HWY_INLINE In Load(const uint8_t* from) {
    In x;
    for (size_t m = 0; m < kInBlocks; ++m) x.block[m] = hn::LoadU(D(), from + 16 * m);
    return x;
  }
  static HWY_INLINE Out Permute(const In& x) {
    const D d;
    Out y;
    for (size_t k = 0; k < kOutBlocks; ++k) {
      auto out = hn::Zero(d);
      for (size_t m = 0; m < kInBlocks; ++m) {
        if (kPlan.used[k][m]) out = hn::Or(out, hn::TableLookupBytesOr0(x.block[m], hn::LoadU(d, kPlan.index[k][m])));
      }
      y.block[k] = out;
    }
    return y;
  }
  static HWY_INLINE void Store(const Out& y, uint8_t* to) {
    for (size_t k = 0; k < kOutBlocks; ++k) hn::StoreU(y.block[k], D(), to + 16 * k);
  }
  // Reads kInBlocks blocks from `from` and writes kOutBlocks blocks to `to`.
  static HWY_INLINE void Apply(const uint8_t* from, uint8_t* to) { Store(Permute(Load(from)), to); }
  // Both groups read, then each written with the other's permuted pixels.
  static HWY_INLINE void Swap(uint8_t* a, uint8_t* b) {
    const In x = Load(a);
    const In y = Load(b);
    Store(Permute(y), a);
    Store(Permute(x), b);
  }
};

#endif  // ZQ_MOVES_VECTORS

template <size_t P>
HWY_INLINE void CopyPixel(uint8_t* d, const uint8_t* s) {
  std::memcpy(d, s, P);
}

template <typename T, int C>
void ReversedOf(uint8_t* d, const uint8_t* last, int32_t n) {
  constexpr size_t P = C * sizeof(T);
  int32_t j = 0;
#if ZQ_MOVES_VECTORS
  if constexpr (C == 3) {
    using B = BlockMove<P, Move::kReverse>;
    constexpr auto G = static_cast<int32_t>(B::kGroup);
    for (; j + G <= n; j += G) {
      B::Apply(last - static_cast<ptrdiff_t>(j + G - 1) * static_cast<ptrdiff_t>(P), d + static_cast<size_t>(j) * P);
    }
  } else {
    using L = Lanes<T, C>;
    const auto N = static_cast<int32_t>(L::Count());
    for (; j + N <= n; j += N) {
      const uint8_t* from = last - static_cast<ptrdiff_t>(j + N - 1) * static_cast<ptrdiff_t>(P);
      L::Store(L::Reverse(L::Load(from)), d + static_cast<size_t>(j) * P);
    }
  }
#endif
  for (; j < n; ++j) CopyPixel<P>(d + static_cast<size_t>(j) * P, last - static_cast<ptrdiff_t>(j) * P);
}

template <typename T, int C>
void EverySecondOf(uint8_t* d, const uint8_t* s, int32_t n) {
  constexpr size_t P = C * sizeof(T);
  int32_t j = 0;
#if ZQ_MOVES_VECTORS
  // The last pixel of the second load lies past the last pixel read: stop a vector early.
  if constexpr (C == 3) {
    using B = BlockMove<P, Move::kEverySecond>;
    constexpr auto G = static_cast<int32_t>(B::kGroup);
    for (; j + G < n; j += G) B::Apply(s + 2 * static_cast<size_t>(j) * P, d + static_cast<size_t>(j) * P);
  } else {
    using L = Lanes<T, C>;
    const auto N = static_cast<int32_t>(L::Count());
    for (; j + N < n; j += N) {
      const uint8_t* from = s + 2 * static_cast<size_t>(j) * P;
      L::Store(L::Even(L::Load(from), L::Load(from + N * P)), d + static_cast<size_t>(j) * P);
    }
  }
#endif
  for (; j < n; ++j) CopyPixel<P>(d + static_cast<size_t>(j) * P, s + 2 * static_cast<size_t>(j) * P);
}

template <typename T, int C>
void EverySecondReversedOf(uint8_t* d, const uint8_t* last, int32_t n) {
  constexpr size_t P = C * sizeof(T);
  int32_t j = 0;
#if ZQ_MOVES_VECTORS
  // Output j to j + N - 1 reads source -2 j down to -2 (j + N - 1): the odd pixels of the 2 N
  // pixels from -2 (j + N) + 1, whose first lies before the last pixel read: stop a vector early.
  if constexpr (C == 3) {
    using B = BlockMove<P, Move::kEverySecondReversed>;
    constexpr auto G = static_cast<int32_t>(B::kGroup);
    for (; j + G < n; j += G) {
      B::Apply(last - static_cast<ptrdiff_t>(2 * (j + G) - 1) * static_cast<ptrdiff_t>(P),
               d + static_cast<size_t>(j) * P);
    }
  } else {
    using L = Lanes<T, C>;
    const auto N = static_cast<int32_t>(L::Count());
    for (; j + N < n; j += N) {
      const uint8_t* from = last - static_cast<ptrdiff_t>(2 * (j + N) - 1) * static_cast<ptrdiff_t>(P);
      L::Store(L::Reverse(L::Odd(L::Load(from), L::Load(from + N * P))), d + static_cast<size_t>(j) * P);
    }
  }
#endif
  for (; j < n; ++j) CopyPixel<P>(d + static_cast<size_t>(j) * P, last - 2 * static_cast<ptrdiff_t>(j) * P);
}

template <typename T, int C>
void TwiceOf(uint8_t* d, const uint8_t* s, int32_t n) {
  constexpr size_t P = C * sizeof(T);
  int32_t j = 0;
#if ZQ_MOVES_VECTORS
  if constexpr (C == 3) {
    using B = BlockMove<P, Move::kTwice>;
    constexpr auto G = static_cast<int32_t>(B::kGroup);
    for (; j + G <= n; j += G) B::Apply(s + static_cast<size_t>(j) * P, d + 2 * static_cast<size_t>(j) * P);
  } else {
    using L = Lanes<T, C>;
    const auto N = static_cast<int32_t>(L::Count());
    for (; j + N <= n; j += N) {
      typename L::Pixels first;
      typename L::Pixels second;
      L::Twice(L::Load(s + static_cast<size_t>(j) * P), first, second);
      L::Store(first, d + 2 * static_cast<size_t>(j) * P);
      L::Store(second, d + (2 * static_cast<size_t>(j) + N) * P);
    }
  }
#endif
  for (; j < n; ++j) {
    CopyPixel<P>(d + 2 * static_cast<size_t>(j) * P, s + static_cast<size_t>(j) * P);
    CopyPixel<P>(d + (2 * static_cast<size_t>(j) + 1) * P, s + static_cast<size_t>(j) * P);
  }
}

template <size_t P>
HWY_INLINE void SwapPixel(uint8_t* a, uint8_t* b) {
  uint8_t t[P];
  std::memcpy(t, a, P);
  std::memcpy(a, b, P);
  std::memcpy(b, t, P);
}

template <typename T, int C>
void ReverseInPlaceOf(uint8_t* p, int32_t n) {
  constexpr size_t P = C * sizeof(T);
  int32_t i = 0;
#if ZQ_MOVES_VECTORS
  // Vectors from both ends while they do not meet; the middle pixel by pixel.
  if constexpr (C == 3) {
    using B = BlockMove<P, Move::kReverse>;
    constexpr auto G = static_cast<int32_t>(B::kGroup);
    for (; 2 * (i + G) <= n; i += G) B::Swap(p + static_cast<size_t>(i) * P, p + static_cast<size_t>(n - i - G) * P);
  } else {
    using L = Lanes<T, C>;
    const auto N = static_cast<int32_t>(L::Count());
    for (; 2 * (i + N) <= n; i += N) {
      uint8_t* left = p + static_cast<size_t>(i) * P;
      uint8_t* right = p + static_cast<size_t>(n - i - N) * P;
      const auto a = L::Load(left);
      const auto b = L::Load(right);
      L::Store(L::Reverse(b), left);
      L::Store(L::Reverse(a), right);
    }
  }
#endif
  for (int32_t k = n - 1 - i; i < k; ++i, --k)
    SwapPixel<P>(p + static_cast<size_t>(i) * P, p + static_cast<size_t>(k) * P);
}

template <typename T, int C>
void SwapReversedOf(uint8_t* a, uint8_t* b, int32_t n) {
  constexpr size_t P = C * sizeof(T);
  int32_t j = 0;
#if ZQ_MOVES_VECTORS
  if constexpr (C == 3) {
    using B = BlockMove<P, Move::kReverse>;
    constexpr auto G = static_cast<int32_t>(B::kGroup);
    for (; j + G <= n; j += G) B::Swap(a + static_cast<size_t>(j) * P, b + static_cast<size_t>(n - j - G) * P);
  } else {
    using L = Lanes<T, C>;
    const auto N = static_cast<int32_t>(L::Count());
    for (; j + N <= n; j += N) {
      uint8_t* left = a + static_cast<size_t>(j) * P;
      uint8_t* right = b + static_cast<size_t>(n - j - N) * P;
      const auto x = L::Load(left);
      const auto y = L::Load(right);
      L::Store(L::Reverse(y), left);
      L::Store(L::Reverse(x), right);
    }
  }
#endif
  for (; j < n; ++j) SwapPixel<P>(a + static_cast<size_t>(j) * P, b + static_cast<size_t>(n - 1 - j) * P);
}

// Calls the instance of `Kernel` for the pixel size px.
#define ZQ_MOVE_SIZES(Kernel, ...) \
  switch (px) { \
    case 1: \
      Kernel<uint8_t, 1>(__VA_ARGS__); \
      break; \
    case 2: \
      Kernel<uint16_t, 1>(__VA_ARGS__); \
      break; \
    case 3: \
      Kernel<uint8_t, 3>(__VA_ARGS__); \
      break; \
    case 4: \
      Kernel<uint32_t, 1>(__VA_ARGS__); \
      break; \
    default: \
      Kernel<uint16_t, 3>(__VA_ARGS__); \
      break; \
  }

void Reversed(size_t px, uint8_t* d, const uint8_t* last, int32_t n) { ZQ_MOVE_SIZES(ReversedOf, d, last, n) }
void EverySecond(size_t px, uint8_t* d, const uint8_t* s, int32_t n) { ZQ_MOVE_SIZES(EverySecondOf, d, s, n) }
void EverySecondReversed(size_t px, uint8_t* d, const uint8_t* last, int32_t n) {
  ZQ_MOVE_SIZES(EverySecondReversedOf, d, last, n)
}
void Twice(size_t px, uint8_t* d, const uint8_t* s, int32_t n) { ZQ_MOVE_SIZES(TwiceOf, d, s, n) }
void InPlace(size_t px, uint8_t* p, int32_t n) { ZQ_MOVE_SIZES(ReverseInPlaceOf, p, n) }
void Swapped(size_t px, uint8_t* a, uint8_t* b, int32_t n) { ZQ_MOVE_SIZES(SwapReversedOf, a, b, n) }

#undef ZQ_MOVE_SIZES

}  // namespace HWY_NAMESPACE
}  // namespace zq::driver::pixel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zq::driver::pixel {

HWY_EXPORT(Reversed);
HWY_EXPORT(EverySecond);
HWY_EXPORT(EverySecondReversed);
HWY_EXPORT(Twice);
HWY_EXPORT(InPlace);
HWY_EXPORT(Swapped);

void MoveReversed(size_t px, uint8_t* d, const uint8_t* last, int32_t n) {
  HWY_DYNAMIC_DISPATCH(Reversed)(px, d, last, n);
}
void MoveEverySecond(size_t px, uint8_t* d, const uint8_t* s, int32_t n) {
  HWY_DYNAMIC_DISPATCH(EverySecond)(px, d, s, n);
}
void MoveEverySecondReversed(size_t px, uint8_t* d, const uint8_t* last, int32_t n) {
  HWY_DYNAMIC_DISPATCH(EverySecondReversed)(px, d, last, n);
}
void MoveTwice(size_t px, uint8_t* d, const uint8_t* s, int32_t n) { HWY_DYNAMIC_DISPATCH(Twice)(px, d, s, n); }
void ReverseInPlace(size_t px, uint8_t* p, int32_t n) { HWY_DYNAMIC_DISPATCH(InPlace)(px, p, n); }
void SwapReversed(size_t px, uint8_t* a, uint8_t* b, int32_t n) { HWY_DYNAMIC_DISPATCH(Swapped)(px, a, b, n); }

}  // namespace zq::driver::pixel
#endif  // HWY_ONCE
