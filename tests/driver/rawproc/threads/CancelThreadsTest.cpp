// Cancel from another thread and progress from several module threads at once, during Execute
// of the development (also run under ThreadSanitizer).
#include <atomic>
#include <thread>

#include "RawProcTestSupport.h"

namespace {

using rawtest::Ref;

using RawProcThreadsTest = rawtest::RawProcTest;

TEST_F(RawProcThreadsTest, ProgressFromSeveralThreadsWhileCancelArrives) {
  CRawProcMgr manager(rawtest::FixtureFolder());
  ASSERT_TRUE(manager.Initialize());
  Ref<IQelImage> raw(rawtest::ImageOf(WriteSyntheticRaw(rawtest::RawSpec(16, 12))));
  rawfixture::Control& control = rawfixture::ControlOf("Keddrin");
  control.progressWorkers = 4;

  // Without a cancel: every report goes through, the percentage stays within 0 to 100.
  manager.InitProgress(1, 0, 0);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> highest{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const uint32_t percent = manager.GetPercent();
      if (percent > highest.load()) highest.store(percent);
    }
  });
  Ref<IQelImage> developed;
  EXPECT_TRUE(manager.DevelopImage(developed.Out(), raw.Get(), 0));
  EXPECT_EQ(manager.GetPercent(), 100u);

  // A cancel from another thread while the workers report: the development fails.
  control.holdExecute = 1;
  std::thread canceller([&] {
    rawtest::WaitUntilInExecute(control);
    manager.SetCancel(1);
    control.release = 1;
  });
  developed.Reset();
  EXPECT_FALSE(manager.DevelopImage(developed.Out(), raw.Get(), 0));
  canceller.join();

  // Cancels racing with the reports: either outcome, references balanced.
  control.holdExecute = 0;
  std::thread racer([&] {
    for (int i = 0; i < 200; ++i) manager.SetCancel(i % 2);
  });
  for (int i = 0; i < 5; ++i) {
    developed.Reset();
    manager.DevelopImage(developed.Out(), raw.Get(), 0);
  }
  racer.join();
  stop = true;
  reader.join();
  EXPECT_LE(highest.load(), 100u);
}

}  // namespace
