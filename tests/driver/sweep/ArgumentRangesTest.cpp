// The range table of the argument sweep: every row names a swept export and one of its numeric
// arguments, and the sweep's edge values of an argument come from its rows.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "SweepSupport.h"

namespace zq::driver::sweep {
namespace {

TEST(ArgumentRanges, EveryRowNamesANumericArgumentOfASweptExport) {
  std::map<std::string, Export> exports;
  for (Export& entry : AllExports()) exports.emplace(entry.name, std::move(entry));
  for (const ArgumentRange& range : kArgumentRanges) {
    const std::string name(range.exportName);
    ASSERT_TRUE(exports.contains(name)) << name;
    const Export& entry = exports.at(name);
    ASSERT_LT(range.argument, entry.numeric.size()) << name;
    EXPECT_TRUE(entry.numeric[range.argument]) << name << " argument " << range.argument;
    EXPECT_FALSE(entry.hasMode && range.argument == 0) << name << ": the call mode has no range";
    EXPECT_LE(range.low, range.high) << name;
  }
  for (const RealArgumentRange& range : kRealArgumentRanges) {
    const std::string name(range.exportName);
    ASSERT_TRUE(exports.contains(name)) << name;
    ASSERT_LT(range.argument, exports.at(name).numeric.size()) << name;
    EXPECT_TRUE(exports.at(name).numeric[range.argument]) << name << " argument " << range.argument;
    EXPECT_LE(range.low, range.high) << name;
  }
}

// Labels of the variants that change argument `argument`, with whether each lies outside.
std::map<std::string, bool> EdgeVariants(const std::string& name, size_t argument, Scratch& scratch) {
  std::map<std::string, bool> labels;
  const std::string prefix = name + " arg" + std::to_string(argument) + "=";
  for (const Export& entry : AllExports()) {
    if (entry.name != name) continue;
    for (const Variant& variant : entry.variants(scratch)) {
      if (variant.label.starts_with(prefix)) labels[variant.label.substr(prefix.size())] = variant.outsideRange;
    }
  }
  return labels;
}

TEST(ArgumentRanges, EdgesAreTheLimitsTheValuesJustOutsideAndTheCarelessValues) {
  Scratch scratch;
  // Accumulate times 1 to 64 (a signed 32-bit argument).
  EXPECT_EQ(EdgeVariants("CAM_SIA_SetAccumulateTimesEx", 1, scratch),
            (std::map<std::string, bool>{{"-2147483648", true},
                                         {"-1", true},
                                         {"0", true},
                                         {"1", false},
                                         {"64", false},
                                         {"65", true},
                                         {"2147483647", true}}));
  // Frame time 0 or 15 to 1000 (unsigned 32-bit): -1 arrives as the largest value.
  EXPECT_EQ(EdgeVariants("CAM_REC_StartRecordEx", 3, scratch), (std::map<std::string, bool>{{"0", false},
                                                                                            {"1", true},
                                                                                            {"14", true},
                                                                                            {"15", false},
                                                                                            {"1000", false},
                                                                                            {"1001", true},
                                                                                            {"2147483647", true},
                                                                                            {"4294967295", true}}));
  // Black-balance offsets 0 to 1023 (signed 16-bit): only the values the type holds.
  EXPECT_EQ(EdgeVariants("CAM_BB_SetRGBOffsetEx", 2, scratch),
            (std::map<std::string, bool>{{"-1", true}, {"0", false}, {"1023", false}, {"1024", true}}));
  // White-balance gains 0.1 to 5.0: the nearest doubles outside the limits.
  const std::map<std::string, bool> gains = EdgeVariants("CAM_WB_SetRGBGainEx", 1, scratch);
  EXPECT_EQ(gains.at("0.10000000000000001"), false);
  EXPECT_EQ(gains.at("0.099999999999999992"), true);
  EXPECT_EQ(gains.at("5"), false);
  EXPECT_EQ(gains.at("5.0000000000000009"), true);
  EXPECT_EQ(gains.at("nan"), true);
  EXPECT_EQ(gains.size(), 9u);
}

}  // namespace
}  // namespace zq::driver::sweep
