// The task thread re-maps frames while an application thread changes offsets, gains and level
// adjustments: every mapped frame comes from one whole table (all pixels of a uniform frame map
// to the same value), and ThreadSanitizer sees no race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "../PartsRig.h"
#include "parts/BlackBalancer.h"
#include "parts/ImageProcessor.h"

namespace zq::parts::test {
namespace {

TEST(ConcurrentLut, FramesAreMappedThroughWholeTablesWhileSettingsChange) {
  PartsRig<CCoordinatesConverterZQ10> rig;
  CImageProcesserZQ11 ip(&rig.boardless);
  ASSERT_EQ(ip.SetLUTMode(static_cast<tagE_IP_LUT_MODE>(1), 1), 1);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread task([&] {
    std::vector<uint32_t> frame(64 * 64);
    std::vector<uint16_t> mono(64 * 64);
    while (!stop) {
      // Every pixel starts equal, so a pixel that maps differently from the first means the frame
      // used two tables; each such pixel counts as torn.
      std::fill(frame.begin(), frame.end(), 0x00808080u);
      ip.ExecLUTProcess(frame.data(), 0, 64, 64);
      for (uint32_t v : frame) {
        if (v != frame[0]) ++torn;
      }
      std::fill(mono.begin(), mono.end(), uint16_t{0x8000});
      ip.ExecLUTProcess(mono.data(), 2, 64, 64);
      for (uint16_t v : mono) {
        if (v != mono[0]) ++torn;
      }
      // The task thread changes the gain too, so tables are rebuilt from both threads.
      ip.SetEXPAdjustmentGainToLUT(1.0);
    }
  });
  for (int i = 0; i < 200; ++i) {
    // (i % 9) * 16 - 64 steps the offset from -64 to 64 by 16; for example i = 8 gives 64.
    ip.SetLUTOffset(static_cast<int16_t>((i % 9) * 16 - 64), 0, 0);
    const tagCAM_IP_LEVEL_ADJUST_EX level{i % 4, 0, 4095, 1.0 + (i % 5) * 0.1, 0, 1023};
    ip.SetLuminanceLevel(1, &level);
    ip.SetOBCorrection(i % 3);
  }
  stop = true;
  task.join();
  EXPECT_EQ(torn, 0);
}

TEST(ConcurrentLut, BlackBalanceEvaluationReadsTheProcessorTablesWhileTheyChange) {
  PartsRig<CCoordinatesConverterZQ40> rig;
  rig.board.readWords[E_PRMID_BB_EVALUATION] = {0x0A0A, 0x000A};
  CImageProcesserZQ40 ip(&rig.boardless);
  CBlackBalancerZQ bb(&rig.context, 2);
  // The balancer is given the processor's own two tables, so its evaluation reads tables that the
  // loop below keeps changing.
  ASSERT_EQ(bb.SetSWBBMode(1, ip.GetLUT1(), ip.GetLUT2()), 1);
  std::atomic<bool> stop{false};
  std::thread task([&] {
    tagCAM_AREA_AVE_EX average{};
    int kind = 1;
    while (!stop) {
      bb.SelectLUT(kind);
      bb.AvePixels(1, &average);
      // 3 - kind alternates the selected table between 1 and 2.
      kind = 3 - kind;
    }
  });
  for (int i = 0; i < 200; ++i) {
    ip.SetLUTOffset(static_cast<int16_t>(i % 64), 0, 0);
    ip.SetOBCorrection(i % 7);
    bb.SetOBCorrection(i % 7);
    if (i % 50 == 0) {
      // Colour mode 2 is set at i = 0 and 100, mode 1 at 50 and 150.
      ip.SetColor(1, static_cast<tagCAM_IP_COLOR_MODE>(i % 100 == 0 ? 2 : 1));
      ip.SetEXPAdjustmentGainToLUT(1.0);
    }
  }
  stop = true;
  task.join();
  // Nothing is checked here: the test passes if nothing crashes and ThreadSanitizer reports no
  // race.
  SUCCEED();
}

}  // namespace
}  // namespace zq::parts::test
