// The still development reads the ZQ13 development LUT on the board event thread while an
// application thread changes level adjustments: every snapshot is one whole composition (never a
// half-recomposed plane), and ThreadSanitizer sees no race.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "../PartsRig.h"
#include "parts/ImageProcessorZQ13.h"

namespace zq::parts::test {
namespace {

TEST(DevelopLutSwap, SnapshotsAreWholeCompositionsWhileLevelsChange) {
  PartsRig<CCoordinatesConverterZQ13> rig;
  CImageProcesserZQ13 ip(&rig.boardless);
  const tagCAM_IP_LEVEL_ADJUST_EX levels[2] = {{0, 0, 4095, 1.0, 0, 1023}, {0, 0, 4095, 2.5, 100, 700}};
  std::vector<int16_t> expected[2];
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(ip.SetLuminanceLevel(1, &levels[k]), 1);
    expected[k] = ip.DevelopLutSnapshot()->planes[0];
  }
  ASSERT_NE(expected[0], expected[1]);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> seen{0};
  std::thread development([&] {
    while (!stop) {
      const std::shared_ptr<const ZqDevelopLut> lut = ip.DevelopLutSnapshot();
      if (lut->planes[0] != expected[0] && lut->planes[0] != expected[1]) ++torn;
      ++seen;
    }
  });
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(ip.SetLuminanceLevel(1, &levels[i % 2]), 1);
  }
  stop = true;
  development.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace zq::parts::test
