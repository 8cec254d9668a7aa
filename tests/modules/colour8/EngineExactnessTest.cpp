// The engine's vector kernels against the scalar pixel loops they replaced (ScalarReference):
// the same output bytes for every instruction set the machine offers, both entries, 1 and
// several threads, the parameter sets of both commands, chroma pairs in every octant, on the
// axes and diagonals, around the arctangent's form boundary and the clamping limits, odd widths
// and one-pixel rows. Also the bounds that let the kernels compute in 32 bits.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AdjustTables.h"
#include "ColorAdjustEngine.h"
#include "HueCalculations.h"
#include "ScalarReference.h"
#include "SimdTargets.h"

namespace corvale {
namespace {

using zq::driver::pixeltest::ForEachSimdTarget;

struct NamedParameters {
  std::string name;
  int32_t values[kParameterCount] = {};
};

NamedParameters MakeParameters(std::string name, const std::vector<int32_t>& angles, const std::vector<int32_t>& hue,
                               const std::vector<int32_t>& sat) {
  NamedParameters p{std::move(name)};
  for (int i = 0; i < kAxes; ++i) {
    p.values[kAngleGroup + i] = angles[i];
    p.values[kHueGroup + i] = hue[i];
    p.values[kSatGroup + i] = sat[i];
  }
  return p;
}

// The adjustment command's parameters (as arrays or from the parameter object: the same block)
// and the emphasis command's.
std::vector<NamedParameters> ParameterSets() {
  const std::vector<int32_t> axes45{0, 45, 90, 135, 180, 225, 270, 315};
  const std::vector<int32_t> zero(kAxes, 0);
  std::vector<NamedParameters> sets{
      MakeParameters("mixed", {20, 70, 100, 150, 200, 240, 290, 330}, {40, -60, 100, -128, 0, 127, -30, 64},
                     {-128, 127, 60, -20, 0, 90, -100, 33}),
      MakeParameters("identity", axes45, zero, zero),
      MakeParameters("grey", axes45, zero, std::vector<int32_t>(kAxes, -128)),
      MakeParameters("extremes", axes45, {127, -128, 127, -128, 127, -128, 127, -128},
                     {127, -128, 127, -128, 127, -128, 127, -128}),
      MakeParameters("widest sector", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 3}, {127, 0, 0, 0, 0, 0, 0, 127}),
  };
  for (const auto& [degree, range] : {std::pair{0, 60}, std::pair{200, 354}, std::pair{359, 2}}) {
    NamedParameters p{"emphasis " + std::to_string(degree) + "/" + std::to_string(range)};
    EXPECT_EQ(CalcEmphasis(degree, range, nullptr, p.values), S_OK);
    sets.push_back(p);
  }
  return sets;
}

// Chroma pairs for 14 bits: every Cb (beyond the clamping limit) against Cr on and next to the
// axes, around the arctangent's form boundary (256) and at the limits, the same transposed, the
// diagonals, and random pairs over all of int16.
std::vector<std::pair<int16_t, int16_t>> Pairs14() {
  const int16_t edges[] = {0,     1,    -1,    2,     -2,     3,     -3,     4,     -4,    5,
                           -5,    255,  -255,  256,   -256,   257,   -257,   1000,  -1000, 8191,
                           -8191, 8192, -8192, 16127, -16127, 16128, -16128, 32767, -32768};
  std::vector<std::pair<int16_t, int16_t>> pairs;
  for (const int16_t edge : edges) {
    for (int v = -16200; v <= 16200; v += (edge == 0 || edge == 256 ? 1 : 13)) {
      pairs.emplace_back(static_cast<int16_t>(v), edge);
      pairs.emplace_back(edge, static_cast<int16_t>(v));
    }
  }
  for (int v = -16200; v <= 16200; ++v) {
    pairs.emplace_back(static_cast<int16_t>(v), static_cast<int16_t>(v));
    pairs.emplace_back(static_cast<int16_t>(v), static_cast<int16_t>(-v));
  }
  std::mt19937 random(14);
  std::uniform_int_distribution<int> any(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  std::uniform_int_distribution<int> inRange(-8192, 8191);
  for (int i = 0; i < 20000; ++i) {
    pairs.emplace_back(static_cast<int16_t>(any(random)), static_cast<int16_t>(any(random)));
    pairs.emplace_back(static_cast<int16_t>(inRange(random)), static_cast<int16_t>(inRange(random)));
  }
  return pairs;
}

// Every pair of chroma bytes, with random high bytes (only the low byte counts at 8 bits).
std::vector<std::pair<int16_t, int16_t>> Pairs8() {
  std::vector<std::pair<int16_t, int16_t>> pairs;
  std::mt19937 random(8);
  for (int cb = 0; cb < 256; ++cb) {
    for (int cr = 0; cr < 256; ++cr) {
      pairs.emplace_back(static_cast<int16_t>(cb | (random() & 0xFF00)),
                         static_cast<int16_t>(cr | (random() & 0xFF00)));
    }
  }
  return pairs;
}

std::vector<int16_t> Interleave(const std::vector<std::pair<int16_t, int16_t>>& pairs, size_t count) {
  std::vector<int16_t> samples(3 * count);
  for (size_t p = 0; p < count; ++p) {
    samples[3 * p] = static_cast<int16_t>(p * 7919);
    samples[3 * p + 1] = pairs[p % pairs.size()].first;
    samples[3 * p + 2] = pairs[p % pairs.size()].second;
  }
  return samples;
}

std::vector<int16_t> RunEngine(std::vector<int16_t>& samples, uint32_t width, uint32_t height, uint32_t bits,
                               const int32_t* parameters) {
  std::vector<int16_t> out(samples.size());
  std::memset(out.data(), 0x5A, out.size() * sizeof(int16_t));  // no sample left unwritten passes
  ColorImageDesc in{width, height, 3, bits, kColourSpaceYCbCr, samples.data()};
  ColorImageDesc outDesc{};
  outDesc.samples = out.data();
  ColorAdjustWork work;
  const bool ok = bits == 8 ? ColorAdjust8bit(&work, &in, parameters, &outDesc)
                            : ColorAdjust14bit(&work, &in, parameters, &outDesc);
  EXPECT_TRUE(ok);
  return out;
}

std::vector<int16_t> RunReference(const std::vector<int16_t>& samples, uint32_t bits, const int32_t* parameters) {
  std::vector<int16_t> out(samples.size());
  ColorAdjustWork work;
  BuildAxisTables(&work, parameters + kAngleGroup, parameters + kHueGroup);
  const int64_t pixels = static_cast<int64_t>(samples.size() / 3);
  if (bits == 8) {
    reference::AdjustPixels8(work, parameters + kSatGroup, samples.data(), out.data(), pixels);
  } else {
    reference::AdjustPixels14(work, parameters + kSatGroup, samples.data(), out.data(), pixels);
  }
  return out;
}

// The first pixel whose samples differ, for the failure message.
std::string FirstDifference(const std::vector<int16_t>& in, const std::vector<int16_t>& got,
                            const std::vector<int16_t>& want) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      const size_t p = i / 3;
      return "pixel " + std::to_string(p) + " (Cb " + std::to_string(in[3 * p + 1]) + ", Cr " +
             std::to_string(in[3 * p + 2]) + "): got " + std::to_string(got[3 * p + 1]) + ", " +
             std::to_string(got[3 * p + 2]) + " want " + std::to_string(want[3 * p + 1]) + ", " +
             std::to_string(want[3 * p + 2]);
    }
  }
  return "";
}

void ExpectSameAsReference(uint32_t bits, const std::vector<std::pair<int16_t, int16_t>>& pairs) {
  const int previous = omp_get_max_threads();
  for (const NamedParameters& p : ParameterSets()) {
    SCOPED_TRACE(p.name);
    // The whole set in one image of an odd width (the parallel loops, and the table at 8 bits).
    const uint32_t width = 1021;
    const auto height = static_cast<uint32_t>((pairs.size() + width - 1) / width);
    std::vector<int16_t> samples = Interleave(pairs, size_t{width} * height);
    const std::vector<int16_t> want = RunReference(samples, bits, p.values);
    // Small shapes: one pixel, one-pixel rows and columns, odd widths below a vector.
    const std::pair<uint32_t, uint32_t> shapes[] = {{1, 1}, {1, 5}, {7, 1}, {13, 3}, {31, 17}, {3, 301}};
    ForEachSimdTarget([&] {
      for (const int threads : {1, 4}) {
        omp_set_num_threads(threads);
        EXPECT_EQ(FirstDifference(samples, RunEngine(samples, width, height, bits, p.values), want), "")
            << threads << " threads";
      }
      omp_set_num_threads(1);
      for (const auto& [w, h] : shapes) {
        std::vector<int16_t> part(samples.begin() + 3 * 4099, samples.begin() + 3 * (4099 + w * h));
        const std::vector<int16_t> partWant(want.begin() + 3 * 4099, want.begin() + 3 * (4099 + w * h));
        EXPECT_EQ(FirstDifference(part, RunEngine(part, w, h, bits, p.values), partWant), "") << w << " x " << h;
      }
    });
  }
  omp_set_num_threads(previous);
}

TEST(EngineExactnessTest, FourteenBitsMatchTheScalarLoop) { ExpectSameAsReference(14, Pairs14()); }

TEST(EngineExactnessTest, EightBitsMatchTheScalarLoop) { ExpectSameAsReference(8, Pairs8()); }

// The kernels compute in 32 bits what the scalar loop computed in 64. For every span of a sector
// and both extreme saturation weights W (the products are linear in W, and their magnitudes grow
// with the chroma's), each product and rounding sum at the largest chroma must fit int32.
TEST(EngineExactnessTest, ProductsFitThirtyTwoBits) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t limit = ChromaLimit(14);
  int64_t largest14 = 0, largest8 = 0, largestGain = 0;
  for (int span = 1; span <= 353; ++span) {
    const int64_t q = kReciprocalQ14[span - 1];
    for (const int64_t w : {int64_t{-128} * span, int64_t{127} * span}) {
      for (const int64_t cb : {int64_t{-limit}, int64_t{limit}}) {
        const int64_t scaled = q * cb;
        const int64_t x = RoundShift(scaled, 7);
        const int64_t product = w * x;
        largest14 = std::max({largest14, std::abs(scaled) + 64, std::abs(product) + 8192});
        largestGain = std::max(largestGain, std::abs(cb + RoundShift(product, 14)));
      }
      largest8 = std::max(largest8, std::abs(w * q * 128) + (1 << 20));
    }
  }
  EXPECT_LT(largest14, kMax);
  EXPECT_LT(largest8, kMax);
  // The rotation's sums with the largest chroma after saturation.
  int64_t largestTurn = 0;
  for (int h = 0; h < kRotationSize; ++h) {
    largestTurn = std::max(largestTurn, (kCosineQ14[h] + kSineQ14[h]) * largestGain + 8192);
  }
  EXPECT_LT(largestTurn, kMax);
}

}  // namespace
}  // namespace corvale
