// The stressor: thread counts from "StressLevel" of section "1394", the stress event, and the
// stop ending threads that spin.
#include <gtest/gtest.h>

#include "firewire/Stressor.h"
#include "testsupport/TempDir.h"

namespace {

class StressorTest : public ::testing::Test {
 protected:
  // Writes the text as Veltrane.ini in the fixture's temporary directory and returns the path to
  // hand to Start.
  std::string IniWith(const std::string& text) {
    const std::string path = temp.File("Veltrane.ini");
    zq::test::WriteTextFile(path, text);
    return path;
  }
  zq::test::ScopedTempDir temp;
};

TEST_F(StressorTest, LevelIsClampedToTenThreads) {
  struct Case {
    std::string text;
    int threads;
  };
  // An empty file or a level of 0 or less gives no threads; 15 is held at the limit of 10.
  const Case cases[] = {{"", 0},
                        {"[1394]\nStressLevel=0\n", 0},
                        {"[1394]\nStressLevel=15\n", 10},
                        {"[1394]\nStressLevel=-3\n", 0},
                        {"[1394]\nStressLevel=2\n", 2}};
  for (const Case& c : cases) {
    CStressor stressor;
    ASSERT_TRUE(stressor.Start(IniWith(c.text).c_str()));
    EXPECT_EQ(stressor.ThreadCount(), c.threads) << c.text;
  }
}

TEST_F(StressorTest, NullPathIsRefused) {
  CStressor stressor;
  EXPECT_FALSE(stressor.Start(nullptr));
  EXPECT_EQ(stressor.ThreadCount(), 0);
}

// Setting and clearing the stress state does not depend on any thread existing.
TEST_F(StressorTest, StressEventWorksWithoutThreads) {
  CStressor stressor;
  ASSERT_TRUE(stressor.Start(IniWith("").c_str()));
  stressor.SetStress();
  EXPECT_TRUE(stressor.IsStressed());
  stressor.ClearStress();
  EXPECT_FALSE(stressor.IsStressed());
}

TEST_F(StressorTest, DestroyingWhileStressedEndsEveryThread) {
  auto stressor = std::make_unique<CStressor>();
  ASSERT_TRUE(stressor->Start(IniWith("[1394]\nStressLevel=3\n").c_str()));
  ASSERT_EQ(stressor->ThreadCount(), 3);
  // With stress set, the three threads are busy when destruction begins; the test passes only if
  // the destructor returns.
  stressor->SetStress();
  stressor.reset();  // joins: the stop event comes first in each thread's wait
  SUCCEED();
}

}  // namespace
