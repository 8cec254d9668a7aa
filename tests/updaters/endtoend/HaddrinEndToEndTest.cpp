// The camera-unit updater's core end to end: the driver's CAM_ exports on the board simulator
// with its CIF3 extension, a ZQ13 head on "ZQ13:1", in a folder of the test's own ("Veltrane.ini",
// the TG program, the EEPROM data file and "_FWorFPGAMemory.mem"), on a manual clock that moves
// whenever a thread waits on it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "HaddrinTestSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "board/VeltraneIni.h"
#include "driver/CameraModels.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "updaters/HaddrinStrings.h"
#include "updaters/HeadData.h"
#include "updaters/VeltraneCamDriver.h"

namespace {

using namespace zq::updaters;
using namespace zq::updaters::haddrin;
using zq::updaters::test::RecordingHaddrinUi;

class HaddrinEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    zq::platform::SetUserDefaultLanguageIdForTests(0x0409);
    ResetCameraApiForTests();
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    // The head answers each of the program's 894 packets on a capture pass: short passes.
    CCameraBoardZQSimulator::SetCapturePassMsForTests(1);
    clock_ = std::make_unique<zq::platform::ManualClock>();
    advancer_ = std::thread([this] {
      while (!stop_.load()) {
        if (zq::platform::detail::TimedWaiterCount() > 0) clock_->Advance(97);
        // While the head takes packets nothing else waits: time runs at full speed.
        if (fast_.load()) {
          std::this_thread::yield();
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
    });
    zq::test::WriteTextFile(folder_.File("Veltrane.ini"),
                            "[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ13\n[Simulator]\n"
                            "CIF3Extension=1\nVersion0=7\nVersion15=100\n");
    zq::board::testing::SetVeltraneIniPath(folder_.File("Veltrane.ini"));
  }
  void TearDown() override {
    stop_.store(true);
    advancer_.join();
    clock_.reset();
    zq::board::testing::SetVeltraneIniPath("");
    ResetCameraApiForTests();
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    zq::platform::SetUserDefaultLanguageIdForTests(0);
  }

  zq::test::ScopedTempDir folder_;
  std::unique_ptr<zq::platform::ManualClock> clock_;
  std::thread advancer_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> fast_{false};
  VeltraneCamDriver driver_;
  RecordingHaddrinUi ui_;
};

TEST_F(HaddrinEndToEnd, TgProgramAndEepromDataReachTheHead) {
  const std::vector<uint8_t> image = test::Pattern(700, 11);
  test::WriteTgFile("TGM3-1_0104.mcs", image);
  const std::vector<EepromPair> pairs = test::EepromPairs(CCamaraHeadData::kModelWordZQ13, 0x0102,
                                                          {{0x0010, 0x1234}, {0x0200, 0xBEEF}, {0x3FFF, 0x0042}});
  test::WriteEepromFile("PNEEP_0102.TXT", pairs);

  // The start-up's enumeration is the fake driver's test: the camera is opened by its name.
  HaddrinOptions options;
  options.reportTimeoutMs = 24ull * 3600 * 1000;  // the clock runs fast here
  CHaddrinDlg dialog(driver_, ui_, "ZQ13:1", options);
  ui_.base.onPump = [this] {
    if (ui_.base.shownLogs.empty()) return;
    const std::string& shown = ui_.base.shownLogs.back();
    fast_.store(shown.rfind("Updating TG program... ", 0) == 0 && shown != "Updating TG program... 99[%]");
  };
  dialog.Initialize();
  ASSERT_EQ(dialog.State(), HaddrinState::Ready) << ui_.MessageTexts().size();
  EXPECT_EQ(dialog.LogText(), "TG : 0100 -> 0104\r\nEEPROM : 0007 -> 0102");
  dialog.Update();
  EXPECT_EQ(dialog.State(), HaddrinState::Finished);
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{Strings().Text(kIdsCompleted, UiLanguage::English)});
  EXPECT_EQ(ui_.base.shownLogs.back(), "Updating EEPROM : done.");

  // Every EEPROM word reads back from the head (powered again: the update ended with it off).
  ASSERT_EQ(driver_.SetPowerStateEx(dialog.Camera(), 1, kCAM_POWER_ON), 1);
  for (const EepromPair& pair : pairs) {
    uint16_t word = 0;
    ASSERT_EQ(driver_.GetEepromDataEx(dialog.Camera(), 1, pair.address, 1, &word), 1) << pair.address;
    EXPECT_EQ(word, pair.value) << pair.address;
  }
  // The area file holds the TG image, then 0xFF.
  std::ifstream file("_FWorFPGAMemory.mem", std::ios::binary);
  const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_EQ(stored.size(), 236016u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), stored.begin()));
  EXPECT_EQ(
      static_cast<size_t>(std::count(stored.begin() + static_cast<long>(image.size()), stored.end(), uint8_t{0xFF})),
      stored.size() - image.size());
  EXPECT_NE(std::find(ui_.base.shownLogs.begin(), ui_.base.shownLogs.end(), "Updating TG program... 99[%]"),
            ui_.base.shownLogs.end());
}

}  // namespace
