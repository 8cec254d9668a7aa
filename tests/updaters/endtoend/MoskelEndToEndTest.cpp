// The board updater's core end to end: the driver's CAM_ exports on the board simulator with its
// CIF3 extension, in a folder of the test's own ("Veltrane.ini", "Moskel.ini", the package and
// "_FWorFPGAMemory.mem"), on a manual clock that moves whenever a thread waits on it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "MoskelTestSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "board/VeltraneIni.h"
#include "driver/CameraModels.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/SystemInfo.h"
#include "updaters/MoskelStrings.h"
#include "updaters/NextDlg.h"
#include "updaters/VeltraneCamDriver.h"

namespace {

using namespace zq::updaters;
using namespace zq::updaters::moskel;
using zq::updaters::test::RecordingUi;

// Runs the board updater's dialog core against the board simulator and checks what reaches its
// flash areas. SetUp resets the camera API and the simulator's process state, starts a thread that
// moves the manual clock by 97 whenever some thread is in a timed wait, and writes the enumeration
// keys to Moskel.ini. Each test then calls WriteVeltraneIni before building a CNextDlg, and drives
// it in the order Initialize, Start. Results are checked through the dialog's state and log,
// CheckReadBack and the area file. TearDown stops and joins the clock thread before the clock is
// destroyed.
class MoskelEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0x0409 is the English (United States) language id, which the English message texts compared
    // below depend on.
    zq::platform::SetUserDefaultLanguageIdForTests(0x0409);
    ResetCameraApiForTests();
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    clock_ = std::make_unique<zq::platform::ManualClock>();
    // The clock only moves while something waits on it, so a waiting update sees time pass without
    // the test sleeping; the 200 µs pause keeps this loop from spinning on a core.
    advancer_ = std::thread([this] {
      while (!stop_.load()) {
        if (zq::platform::detail::TimedWaiterCount() > 0) clock_->Advance(97);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    // Both keys go to Moskel.ini in the working directory: enumeration mode 1 and the board name
    // "PCIF3:1".
    zq::platform::WritePrivateProfileString("Enum", "Mode", "1", "./Moskel.ini");
    zq::platform::WritePrivateProfileString("Enum", "CameraName", "PCIF3:1", "./Moskel.ini");
  }
  // The thread must be stopped and joined before clock_ is reset, because it calls
  // clock_->Advance; resetting first would leave it using a destroyed clock.
  void TearDown() override {
    stop_.store(true);
    advancer_.join();
    clock_.reset();
    zq::board::testing::SetVeltraneIniPath("");
    ResetCameraApiForTests();
    zq::platform::SetUserDefaultLanguageIdForTests(0);
  }
  // extra is appended after the [Simulator] keys, so a fault key such as "ROM Update Write
  // Error=2" lands in that section. The four versions set to 100 are what the simulator reports as
  // installed, shown in the log as "100 -> ...".
  void WriteVeltraneIni(const std::string& extra) {
    zq::test::WriteTextFile(folder_.File("Veltrane.ini"),
                            "[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ13\n[Simulator]\n"
                            "CIF3Extension=1\nVersion3=100\nVersion5=100\nVersion9=100\nVersion12=100\n" +
                                extra);
    // Points the board layer at the file just written; it must happen before the dialog is built.
    zq::board::testing::SetVeltraneIniPath(folder_.File("Veltrane.ini"));
  }
  void ExpectInjectedFault(const char* key);
  // The clock runs fast here: the silence limit is kept out of reach of a loaded machine.
  static NextDlgOptions Options() {
    NextDlgOptions options;
    options.reportTimeoutMs = 24ull * 3600 * 1000;
    return options;
  }
  // Reads the whole area file from the working directory; a file that cannot be opened yields an
  // empty vector, which the size checks then catch.
  static std::vector<uint8_t> StoredArea() {
    std::ifstream file("_FWorFPGAMemory.mem", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  zq::test::ScopedTempDir folder_;
  std::unique_ptr<zq::platform::ManualClock> clock_;
  std::thread advancer_;
  std::atomic<bool> stop_{false};
  VeltraneCamDriver driver_;
  RecordingUi ui_;
};

// Two components, FPGA1 (1000 bytes) and the CPU firmware (700 bytes), are packed, written and
// each read back.
TEST_F(MoskelEndToEnd, EveryComponentIsWrittenAndReadsBack) {
  WriteVeltraneIni("");
  const std::vector<test::PackageComponent> components = {
      {"PDIP-PDIP3-1_0102.RBF", CUpdatePackage::kFpga1, 1000},
      {"PCICPU-PN_0105.mot", CUpdatePackage::kFirmAppl, 700},
  };
  ASSERT_TRUE(test::WritePcif3Package(components, "ZQ13Update-1.zq"));
  CNextDlg dialog(driver_, ui_, Options());
  dialog.Initialize();
  ASSERT_EQ(dialog.State(), NextDlgState::Ready) << dialog.LogText();
  // 100 is the installed version from Veltrane.ini and 0102 the version carried in the component's
  // file name.
  EXPECT_NE(dialog.LogText().find("PDIP1 : 100 -> 0102\r\n"), std::string::npos) << dialog.LogText();
  dialog.Start();
  ASSERT_EQ(dialog.State(), NextDlgState::Finished) << dialog.LogText();
  for (const test::PackageComponent& component : components) {
    const tagCAM_EST_UPDATE_DATA record = dialog.Package().GetComponentEntry(component.entry);
    EXPECT_EQ(CheckReadBack(driver_, dialog.Camera(), dialog.BoardName(), record), 1) << component.fileName;
  }
  // The flash data read refuses a missing buffer as bad input.
  EXPECT_EQ(driver_.GetFlsData(dialog.Camera(), 1, 0, nullptr), 0);
  // Starting at kCAM_NO_ERROR means a call that left the value untouched would fail the check
  // below.
  tagCAM_ERROR error = kCAM_NO_ERROR;
  EXPECT_EQ(driver_.GetLastErrorEx(dialog.Camera(), 1, &error), 1);
  EXPECT_EQ(error, kCAM_API_INVALID_PARAM);
  // The area file holds the last component (the CPU firmware), then 0xFF.
  const std::vector<uint8_t> stored = StoredArea();
  // The firmware is components[1] and the last written, so the area file starts with its bytes.
  const std::vector<uint8_t> firmware = test::ComponentData(components[1]);
  ASSERT_GE(stored.size(), firmware.size());
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), stored.begin()));
  // Every byte after the firmware must be 0xFF: the count of 0xFF bytes in the tail has to equal
  // the tail's length, e.g. a 700-byte image leaves size − 700 bytes to match.
  EXPECT_EQ(
      static_cast<size_t>(std::count(stored.begin() + static_cast<long>(firmware.size()), stored.end(), uint8_t{0xFF})),
      stored.size() - firmware.size());
}

TEST_F(MoskelEndToEnd, TheOtherBoardAreasAreWrittenAndReadBackAtTheirAddresses) {
  WriteVeltraneIni("");
  const std::vector<test::PackageComponent> components = {
      {"PDIP-PDIP3-2_0104.rbf", CUpdatePackage::kFpga2, 300},
      {"PCICPU-PN_0105.mot", CUpdatePackage::kFirmAppl, 32},
      {"EDIP-PWD-1_0007.rbf", CUpdatePackage::kEdip1, 50},
      {"EDIP-PWD-2_0007.rbf", CUpdatePackage::kEdip2, 77},
  };
  ASSERT_TRUE(test::WritePcif3Package(components, "ZQ13Update-1.zq"));
  CNextDlg dialog(driver_, ui_, Options());
  dialog.Initialize();
  ASSERT_EQ(dialog.State(), NextDlgState::Ready) << dialog.LogText();
  dialog.Start();
  ASSERT_EQ(dialog.State(), NextDlgState::Finished) << dialog.LogText();
  for (const test::PackageComponent& component : components) {
    const tagCAM_EST_UPDATE_DATA record = dialog.Package().GetComponentEntry(component.entry);
    EXPECT_EQ(CheckReadBack(driver_, dialog.Camera(), dialog.BoardName(), record), 1) << component.fileName;
  }
  const std::vector<uint8_t> stored = StoredArea();  // EDIP2's area, the last one written
  const std::vector<uint8_t> edip2 = test::ComponentData(components[3]);
  // EDIP2's area is exactly 0x600000 bytes, of which only the first 77 bytes come from the
  // component.
  ASSERT_EQ(stored.size(), 0x600000u);
  EXPECT_TRUE(std::equal(edip2.begin(), edip2.end(), stored.begin()));
}

// A fault injected through the simulator's key fails the first component with 406 and the
// head's write error, and leaves the later components unwritten.
void MoskelEndToEnd::ExpectInjectedFault(const char* key) {
  // "=2" gives the fault key its value in the [Simulator] section.
  WriteVeltraneIni(std::string(key) + "=2\n");
  ASSERT_TRUE(test::WritePcif3Package(
      {{"PDIP-PDIP3-1_0102.RBF", CUpdatePackage::kFpga1, 100}, {"PCICPU-PN_0105.mot", CUpdatePackage::kFirmAppl, 64}},
      "ZQ13Update-1.zq"));
  CNextDlg dialog(driver_, ui_, Options());
  dialog.Initialize();
  ASSERT_EQ(dialog.State(), NextDlgState::Ready) << dialog.LogText();
  dialog.Start();
  EXPECT_EQ(dialog.State(), NextDlgState::Failed) << key;
  // The match is on the exact log text the core writes, including the error's name on the next
  // line.
  EXPECT_NE(dialog.LogText().find("Updates FPGA1.....Failuer.\r\n(kCAM_CAMERA_ROM_WRITE_ERROR)"), std::string::npos)
      << dialog.LogText();
  // No "Updates CNT" line means the run stopped after FPGA1 and never reached the next component.
  EXPECT_EQ(dialog.LogText().find("Updates CNT"), std::string::npos);
  ASSERT_FALSE(ui_.messages.empty());
  EXPECT_EQ(ui_.messages.back().text, Strings().Text(kIdsUpdateFailed, UiLanguage::English));
  const tagCAM_EST_UPDATE_DATA firmware = dialog.Package().GetComponentEntry(CUpdatePackage::kFirmAppl);
  // The firmware was never written, so its read back reports 0.
  EXPECT_EQ(CheckReadBack(driver_, dialog.Camera(), dialog.BoardName(), firmware), 0);
}

// Both tests expect the same failure text, kCAM_CAMERA_ROM_WRITE_ERROR, whichever key is injected.
TEST_F(MoskelEndToEnd, AnInjectedChecksumFaultFailsAndLeavesLaterComponentsAlone) {
  ExpectInjectedFault("ROM Update Checksum Error");
}

TEST_F(MoskelEndToEnd, AnInjectedWriteFaultFailsAndLeavesLaterComponentsAlone) {
  ExpectInjectedFault("ROM Update Write Error");
}

}  // namespace
