// The board updater's second step against the scripted driver: opening, package checks,
// versions, the update loop and its failures, the ini file, the read-back check.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>

#include "FakeCamDriver.h"
#include "MoskelTestSupport.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/SystemInfo.h"
#include "updaters/MoskelStrings.h"
#include "updaters/NextDlg.h"

namespace {

using namespace zq::updaters;
using namespace zq::updaters::moskel;
using zq::updaters::test::FakeCamDriver;
using zq::updaters::test::RecordingUi;

// The English text of a string id; the fixture forces that language, so these are the expected log
// and message texts.
std::string English(int32_t id) { return Strings().Text(id, UiLanguage::English); }

// Returns false when tail is longer than text, so the compare never starts before the beginning of
// text.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Members are built in declaration order, so the temporary folder is current before SetUp writes
// ./Moskel.ini into it. They are destroyed in reverse, so the driver joins its delivery thread
// before the folder is removed.
class NextDlgTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Language id 0x0409 makes the dialog log and show its English texts; TearDown sets 0 again.
    zq::platform::SetUserDefaultLanguageIdForTests(0x0409);
    // Enum/Mode 0 makes the dialog open the board picked through the window's chooser; tests that
    // need another mode write over it.
    zq::platform::WritePrivateProfileString("Enum", "Mode", "0", "./Moskel.ini");
  }
  void TearDown() override { zq::platform::SetUserDefaultLanguageIdForTests(0); }
  void WriteIni(const char* section, const char* key, const std::string& value) {
    zq::platform::WritePrivateProfileString(section, key, value.c_str(), "./Moskel.ini");
  }
  // The default name is the package that PackageFileFor picks for CPU version "1000".
  void UsualPackage(const char* name = "ZQ13Update-1.zq") {
    ASSERT_TRUE(test::WritePcif3Package(test::UsualComponents(), name));
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& message : ui.messages) texts.push_back(message.text);
    return texts;
  }

  zq::test::ScopedTempDir folder;
  FakeCamDriver driver;
  RecordingUi ui;
};

// The fake's default versions are all "100", so each component in the package is newer and is
// updated without a question.
TEST_F(NextDlgTest, AGoodRunCallsTheDriverInItsModesAndWritesEveryComponent) {
  UsualPackage();
  {
    // The dialog lives in this block, so it has ended before the checks on the driver below.
    CNextDlg dialog(driver, ui);
    dialog.Initialize();
    ASSERT_EQ(dialog.State(), NextDlgState::Ready) << dialog.LogText();
    EXPECT_TRUE(ui.startEnabled);
    EXPECT_EQ(ui.LastStatus(), English(kIdsReady));
    EXPECT_EQ(dialog.LogText(),
              "Initializing.....Completed\r\nChecking the file.....Completed\r\nOpens the file.....Completed\r\n"
              "PDIP1 : 100 -> 0102\r\nPDIP2 : 100 -> 0104\r\nPCI CPU : 100 -> 0105\r\n");
    dialog.Start();
    EXPECT_EQ(dialog.State(), NextDlgState::Finished);
    EXPECT_TRUE(EndsWith(dialog.LogText(), "Updates EDIP2...Completed\r\n"));
    EXPECT_EQ(dialog.LogText().find("[%]"), std::string::npos);
  }
  // The enumeration passes ten slots of 33 bytes and had put "__BOARD__" in the first slot.
  EXPECT_EQ(driver.firstEnumName, "__BOARD__");
  EXPECT_EQ(driver.enumCount, 10);
  EXPECT_EQ(driver.enumSize, 33);
  for (const auto& call : driver.Calls()) {
    if (call.function == "RegisterCallbackEx") continue;
    // UpdateEx is the only call made in mode 0. RegisterCallbackEx is skipped because the fake
    // logs it with a fixed mode.
    EXPECT_EQ(call.mode, call.function == "UpdateEx" ? 0 : 1) << call.function;
  }
  // The updates follow the order of UsualComponents (FPGA1, FPGA2, CPU firmware, EDIP2), each
  // carrying the bytes ComponentData gives.
  EXPECT_EQ(driver.updatedTargets, (std::vector<int32_t>{1, 2, 0, 5}));
  const auto components = test::UsualComponents();
  for (size_t i = 0; i < components.size(); ++i) EXPECT_EQ(driver.updatedData[i], test::ComponentData(components[i]));
  EXPECT_EQ(driver.CountOf("DeleteCameraEx"), 1u);
  // Every percentage was shown after the log, none entered it; the run ends with 107 and closes.
  EXPECT_NE(
      std::find_if(ui.shownLogs.begin(), ui.shownLogs.end(), [](const std::string& s) { return EndsWith(s, "37[%]"); }),
      ui.shownLogs.end());
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().text, English(kIdsCompletedMessage));
  EXPECT_EQ(ui.messages.back().icon, MessageIcon::Information);
  EXPECT_TRUE(ui.closed);
  EXPECT_EQ(ui.LastStatus(), "");
}

TEST_F(NextDlgTest, OpeningFailuresLogTheErrorNameAndStopWithStartDisabled) {
  struct Case {
    const char* what;
    std::function<void(FakeCamDriver&, RecordingUi&, NextDlgTest&)> arrange;
    bool mismatchFirst;
    const char* errorName;
  };
  // Each case changes one thing from a good opening; errorName is the error the driver then holds,
  // which the log shows in brackets.
  const std::vector<Case> cases = {
      {"enumeration 0", [](auto& d, auto&, auto&) { d.enumResult = 0; }, false, "kCAM_NO_ERROR"},
      {"empty first name", [](auto& d, auto&, auto&) { d.names = {""}; }, false, "kCAM_NO_ERROR"},
      {"no PCIF3 name",
       [](auto& d, auto&, auto&) {
         // None of these names starts with PCIF3, so the list of boards is empty.
         d.names = {"ZQ11:1", "ZQ13:1"};
       },
       false, "kCAM_NO_ERROR"},
      {"chooser closed", [](auto&, auto& u, auto&) { u.chooserAnswer = -1; }, false, "kCAM_NO_ERROR"},
      {"Enum/Mode 5", [](auto&, auto&, auto& t) { t.WriteIni("Enum", "Mode", "5"); }, false, "kCAM_NO_ERROR"},
      {"creation", [](auto& d, auto&, auto&) { d.createFails = true; }, false, "kCAM_API_LIB_INITIALIZE_ERROR"},
      {"error after creation", [](auto& d, auto&, auto&) { d.errorAfterCreate = kCAM_API_INTERNAL_ERROR; }, false,
       "kCAM_API_INTERNAL_ERROR"},
      {"callback set-up", [](auto& d, auto&, auto&) { d.registerFails = true; }, false, "kCAM_NO_ERROR"},
      {"time-out set-up", [](auto& d, auto&, auto&) { d.timeoutFails = true; }, false, "kCAM_NO_ERROR"},
      {"no CameraName match",
       [](auto&, auto&, auto& t) {
         // "ZQ13" matches no board in its first four characters, so a mismatch message comes
         // before the no-board message.
         t.WriteIni("Enum", "Mode", "1");
         t.WriteIni("Enum", "CameraName", "ZQ13:1");
       },
       true, "kCAM_NO_ERROR"},
  };
  // Each case gets its own fake and window, but the ini file is the fixture's, so Enum/Mode is
  // reset before arrange changes it.
  for (const Case& c : cases) {
    FakeCamDriver fake;
    RecordingUi window;
    WriteIni("Enum", "Mode", "0");
    c.arrange(fake, window, *this);
    CNextDlg dialog(fake, window);
    dialog.Initialize();
    EXPECT_EQ(dialog.State(), NextDlgState::Stopped) << c.what;
    EXPECT_EQ(dialog.LogText(), std::string("Initializing.....Failuer.\r\n(") + c.errorName + ")") << c.what;
    // Only the CameraName case shows two messages.
    ASSERT_EQ(window.messages.size(), c.mismatchFirst ? 2u : 1u) << c.what;
    if (c.mismatchFirst) {
      EXPECT_EQ(window.messages.front().text, kCameraMismatchText);
      EXPECT_EQ(window.messages.front().icon, MessageIcon::Error);
    }
    EXPECT_EQ(window.messages.back().text, English(kIdsNoBoard)) << c.what;
    EXPECT_EQ(window.messages.back().icon, MessageIcon::Error);
    EXPECT_FALSE(window.startEnabled) << c.what;
    EXPECT_TRUE(window.cancelEnabled) << c.what;
    EXPECT_EQ(fake.CountOf("UpdateEx"), 0u) << c.what;
  }
}

TEST_F(NextDlgTest, BoardChoiceByChooserAndByCameraName) {
  UsualPackage();
  {  // Mode 1 compares four characters: "PCIF3:2" takes the first PCIF3 board.
    FakeCamDriver fake;
    fake.names = {"ZQ11:1", "PCIF3:1", "PCIF3:2"};
    WriteIni("Enum", "Mode", "1");
    WriteIni("Enum", "CameraName", "PCIF3:2");
    CNextDlg dialog(fake, ui);
    dialog.Initialize();
    EXPECT_EQ(dialog.State(), NextDlgState::Ready);
    EXPECT_EQ(fake.createdName, "PCIF3:1");
    // In Mode 1 the chooser is never asked.
    EXPECT_TRUE(ui.chooserCalls.empty());
  }
  {  // A long name is cut, not overrun; its first four characters still decide.
    FakeCamDriver fake;
    // Enum/Mode is still 1 from the block above; this name is 64 characters long.
    WriteIni("Enum", "CameraName", std::string("PCIF") + std::string(60, 'x'));
    CNextDlg dialog(fake, ui);
    dialog.Initialize();
    EXPECT_EQ(fake.createdName, "PCIF3:1");
  }
  {  // Mode 0: the chooser gets the PCIF3 names in order; its choice is opened.
    FakeCamDriver fake;
    RecordingUi window;
    fake.names = {"PCIF3:1", "ZQ12:2", "PCIF3:3"};
    // The index counts within the chooser's filtered list, not within names, so 1 picks "PCIF3:3".
    window.chooserAnswer = 1;
    WriteIni("Enum", "Mode", "0");
    CNextDlg dialog(fake, window);
    dialog.Initialize();
    ASSERT_EQ(window.chooserCalls.size(), 1u);
    EXPECT_EQ(window.chooserCalls[0], (std::vector<std::string>{"PCIF3:1", "PCIF3:3"}));
    EXPECT_EQ(fake.createdName, "PCIF3:3");
    EXPECT_TRUE(dialog.VersionComparisonFlag());
  }
}

TEST_F(NextDlgTest, ThePackageFollowsTheCpuVersion) {
  // CPU version "1001" selects the second package; "1000" and an empty version select the first.
  EXPECT_STREQ(CNextDlg::PackageFileFor("1000"), "ZQ13Update-1.zq");
  EXPECT_STREQ(CNextDlg::PackageFileFor("1001"), "ZQ13Update-2.zq");
  EXPECT_STREQ(CNextDlg::PackageFileFor(""), "ZQ13Update-1.zq");
  // Only the second package exists here, so reaching the open step shows that the CPU version
  // decided which file was opened.
  UsualPackage("ZQ13Update-2.zq");
  driver.versions[5] = "1001";
  CNextDlg dialog(driver, ui);
  dialog.Initialize();
  // The second package was found and read; its firmware 0105 is older than 1001.
  EXPECT_EQ(dialog.State(), NextDlgState::NotNecessary);
  EXPECT_NE(dialog.LogText().find("Opens the file.....Completed"), std::string::npos);
}

TEST_F(NextDlgTest, BadPackagesStopBeforeAnyUpdate) {
  struct Case {
    const char* what;
    std::function<void(NextDlgTest&)> arrange;
    int32_t message;
  };
  // Reads the package the case wrote, changes its bytes, and writes them back under the same name.
  const auto rewrite = [](const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile("ZQ13Update-1.zq", bytes));
    change(bytes);
    ASSERT_TRUE(ReplaceFile("ZQ13Update-1.zq", std::span<const uint8_t>(bytes)));
  };
  const std::vector<Case> cases = {
      {"unreadable CPU version",
       [](NextDlgTest& t) {
         t.UsualPackage();
         // The dialog cannot read the CPU version and so opens no package; the failing set reaches
         // the case's fake below.
         t.driver.failingVersions = {kCAM_DEVICE_BOARD_CPU};
       },
       kIdsFileNotOpened},
      {"missing package", [](NextDlgTest&) {}, kIdsFileNotOpened},
      {"truncated package",
       [&](NextDlgTest& t) {
         t.UsualPackage();
         rewrite([](auto& b) { b.resize(b.size() - 5); });
       },
       kIdsFileNotOpened},
      {"altered payload",
       [&](NextDlgTest& t) {
         t.UsualPackage();
         // One bit is flipped at byte 300: the file still opens but fails its check, unlike the
         // shortened file.
         rewrite([](auto& b) { b[300] ^= 0x01; });
       },
       kIdsFileWrong},
      {"component larger than its area",
       [](NextDlgTest&) {
         // FPGA1 has 0x400001 bytes, one byte over 0x400000.
         ASSERT_TRUE(test::WritePcif3Package({{"PDIP-PDIP3-1_0102.RBF", CUpdatePackage::kFpga1, 0x400001},
                                              {"PCICPU-PN_0105.mot", CUpdatePackage::kFirmAppl, 64}},
                                             "ZQ13Update-1.zq"));
       },
       kIdsFileWrong},
      {"boot loader component, which the board has no area for",
       [](NextDlgTest&) {
         // The raw writer includes a boot loader, which WritePcif3Package would not.
         ASSERT_TRUE(test::WriteRawPcif3Package({{CUpdatePackage::kFirmAppl, "0105", test::Pattern(64, 3)},
                                                 {CUpdatePackage::kFirmBoot, "0002", test::Pattern(48, 5)}},
                                                "ZQ13Update-1.zq"));
         CUpdatePackage package;  // a sound package as such: the boot loader alone is refused
         package.SetBoardName("PCIF3:1");
         package.SetFileName("ZQ13Update-1.zq");
         ASSERT_EQ(package.Load(), 1);
         ASSERT_EQ(package.Verify(), 1);
         ASSERT_EQ(package.GetComponentEntry(CUpdatePackage::kFirmBoot).length, 48u);
       },
       kIdsFileWrong},
  };
  for (const Case& c : cases) {
    // Each case runs in a fresh current folder, so no package or ini entry from an earlier case
    // remains; the fixture's folder becomes current again when it ends.
    zq::test::ScopedTempDir inner;
    driver.failingVersions.clear();
    FakeCamDriver fake;
    RecordingUi window;
    WriteIni("Enum", "Mode", "0");
    c.arrange(*this);
    // arrange sees only the fixture, so failing versions reach the case's fake by way of the
    // fixture's driver, which was cleared above.
    fake.failingVersions = driver.failingVersions;
    CNextDlg dialog(fake, window);
    dialog.Initialize();
    EXPECT_EQ(dialog.State(), NextDlgState::Stopped) << c.what;
    EXPECT_TRUE(EndsWith(dialog.LogText(), "Failuer.")) << c.what;
    ASSERT_EQ(window.messages.size(), 1u) << c.what;
    // A missing or unreadable package gives kIdsFileNotOpened; one that opens but fails its checks
    // gives kIdsFileWrong.
    EXPECT_EQ(window.messages[0].text, English(c.message)) << c.what;
    EXPECT_FALSE(window.startEnabled);
    dialog.Start();  // Start stays without effect
    EXPECT_EQ(fake.CountOf("UpdateEx"), 0u) << c.what;
  }
}

TEST_F(NextDlgTest, AnUpToDateBoardGetsMessage410AndNoUpdate) {
  UsualPackage();
  // "105" equals the package's 0105 as a number, so nothing needs an update.
  driver.versions[5] = "105";
  CNextDlg dialog(driver, ui);
  dialog.Initialize();
  EXPECT_EQ(dialog.State(), NextDlgState::NotNecessary);
  ASSERT_EQ(ui.messages.size(), 1u);
  // The message appends the package's CPU firmware version to the text.
  EXPECT_EQ(ui.messages[0].text, English(kIdsNotNecessary) + "\r\nPCI CUP Ver:0105");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::None);
  EXPECT_TRUE(ui.closed);
  EXPECT_EQ(driver.CountOf("UpdateEx"), 0u);
}

TEST_F(NextDlgTest, CpuFirmwareAloneAsksNothing) {
  ASSERT_TRUE(test::WritePcif3Package({{"PCICPU-PN_0105.mot", CUpdatePackage::kFirmAppl, 64}}, "ZQ13Update-1.zq"));
  driver.versions[3] = "9999";  // would make every FPGA older
  CNextDlg dialog(driver, ui);
  dialog.Initialize();
  dialog.Start();
  EXPECT_EQ(dialog.State(), NextDlgState::Finished);
  for (const auto& message : ui.messages) EXPECT_NE(message.buttons, MessageButtons::YesNo);
  // Target 0 is the CPU firmware, the only component in this package.
  EXPECT_EQ(driver.updatedTargets, (std::vector<int32_t>{0}));
}

TEST_F(NextDlgTest, DecliningAnOlderFpga2KeepsFpga1AndTouchesNothingMore) {
  UsualPackage();
  driver.versions[3] = "200";  // both FPGA images are older: Yes for FPGA1, No for FPGA2
  ui.answers = {MessageAnswer::Yes, MessageAnswer::No};
  CNextDlg dialog(driver, ui);
  dialog.Initialize();
  dialog.Start();
  // Declining stops the run: FPGA1 stays written, and the CPU firmware and EDIP2 are never sent.
  EXPECT_EQ(dialog.State(), NextDlgState::Cancelled);
  EXPECT_EQ(driver.updatedTargets, (std::vector<int32_t>{1}));
  EXPECT_TRUE(EndsWith(dialog.LogText(), "Updates FPGA1.....Completed\r\nUpdates FPGA2.....Cancel"));
  EXPECT_EQ(ui.LastStatus(), English(kIdsCanceled));
  EXPECT_FALSE(ui.startEnabled);
  EXPECT_TRUE(ui.cancelEnabled);
  ASSERT_GE(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages.back().text, English(kIdsOlderVersion));
  EXPECT_EQ(ui.messages.back().icon, MessageIcon::Question);
}

TEST_F(NextDlgTest, ReportsOutOfSequenceFailWithTheirErrorName) {
  using R = Report;
  struct Case {
    const char* what;
    std::vector<Report> script;
    const char* name;
  };
  // Each script goes to the first update only; its reports either fail early, skip a step, or
  // carry an id the update does not expect.
  const std::vector<Case> cases = {
      {"16 while waiting for 14",
       {R{kCAM_CALLBACK_UPDATE_FAILED, 0, 0, kCAM_CAMERA_ROM_WRITE_ERROR}},
       "kCAM_CAMERA_ROM_WRITE_ERROR"},
      {"16 during the transfer",
       {R{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR}, R{kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
        R{kCAM_CALLBACK_UPDATE_PROGRESS, 5, 0, kCAM_NO_ERROR},
        R{kCAM_CALLBACK_UPDATE_FAILED, 0, 0, kCAM_CAMERA_ROM_WRITE_ERROR}},
       "kCAM_CAMERA_ROM_WRITE_ERROR"},
      {"17 before 15",
       {R{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR}, R{kCAM_CALLBACK_UPDATE_PROGRESS, 1, 0, kCAM_NO_ERROR}},
       "kCAM_NO_ERROR"},
      {"unknown id",
       {R{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR}, R{99, 0, 0, kCAM_NO_ERROR}},
       "kCAM_NO_ERROR"},
      {"a board event", {R{3, 0, 0, kCAM_NO_ERROR}}, "kCAM_NO_ERROR"},
  };
  for (const Case& c : cases) {
    // Each case runs in its own folder, with a fresh package and only the default ini entry.
    zq::test::ScopedTempDir inner;
    UsualPackage();
    FakeCamDriver fake;
    RecordingUi window;
    fake.scripts = {c.script};
    CNextDlg dialog(fake, window);
    dialog.Initialize();
    dialog.Start();
    EXPECT_EQ(dialog.State(), NextDlgState::Failed) << c.what;
    EXPECT_TRUE(EndsWith(dialog.LogText(), std::string("Failuer.\r\n(") + c.name + ")")) << c.what << dialog.LogText();
    EXPECT_EQ(window.messages.back().text, English(kIdsUpdateFailed)) << c.what;
    EXPECT_EQ(window.LastStatus(), English(kIdsCanceled));
    EXPECT_TRUE(window.cancelEnabled);
    // The run stops at the first component.
    EXPECT_EQ(fake.CountOf("UpdateEx"), 1u) << c.what;
  }
}

TEST_F(NextDlgTest, ALateReportFailsTheNextComponent) {
  UsualPackage();
  auto first = FakeCamDriver::GoodScript();
  first.push_back({kCAM_CALLBACK_UPDATE_PROGRESS, 100, 0, kCAM_NO_ERROR});  // one report too many
  // The fake joins the first script's thread inside the second UpdateEx. The surplus report
  // therefore reaches the dialog while it handles FPGA2, and that component fails.
  driver.scripts = {first};
  CNextDlg dialog(driver, ui);
  dialog.Initialize();
  dialog.Start();
  EXPECT_EQ(dialog.State(), NextDlgState::Failed);
  EXPECT_EQ(driver.CountOf("UpdateEx"), 2u);
}

TEST_F(NextDlgTest, AFailedUpdateCallIsNamedByTheCamerasOwnError) {
  UsualPackage();
  driver.updateFails = true;
  // UpdateEx returns 0 and leaves this error in the camera, and the log shows its name.
  driver.updateError = kCAM_API_CALLED_IN_INVALID_STATE;
  CNextDlg dialog(driver, ui);
  dialog.Initialize();
  dialog.Start();
  EXPECT_TRUE(EndsWith(dialog.LogText(), "Updates FPGA1.....Failuer.\r\n(kCAM_API_CALLED_IN_INVALID_STATE)"));
}

TEST_F(NextDlgTest, SilenceOfFiveMinutesFailsAsATimeOut) {
  UsualPackage();
  driver.scripts = {{{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 10, 0, kCAM_NO_ERROR}}};
  CNextDlg dialog(driver, ui);
  dialog.Initialize();
  // Time on this clock moves only through Advance.
  zq::platform::ManualClock clock;
  std::atomic<bool> progressShown{false};
  std::atomic<uint64_t> silenceFrom{0};
  ui.onPump = [&] {  // after the 10 % report: from now on the head is silent
    if (!progressShown.exchange(true)) silenceFrom.store(clock.NowMs());
  };
  std::atomic<bool> done{false};
  // On each pass where the dialog is blocked in a timed wait after the 10% report, the clock moves
  // 30000 ms. Ten such passes reach the 300000 ms the check below expects.
  std::thread advancer([&] {  // moves time on whenever the dialog waits on the clock after that
    while (!done.load()) {
      if (progressShown.load() && zq::platform::detail::TimedWaiterCount() > 0) clock.Advance(30000);
      std::this_thread::yield();
    }
  });
  dialog.Start();
  // Stops the advancer only after Start has returned.
  done.store(true);
  advancer.join();
  EXPECT_EQ(dialog.State(), NextDlgState::Failed);
  EXPECT_TRUE(EndsWith(dialog.LogText(), "Updates FPGA1.....Failuer.\r\n(kCAM_COM_TIMEOUT)")) << dialog.LogText();
  ASSERT_TRUE(progressShown.load());
  EXPECT_GE(clock.NowMs() - silenceFrom.load(), 300000u);
}

TEST_F(NextDlgTest, RetriesAreCountedAndEveryCountStartsAtZero) {
  UsualPackage();
  // Stale counts in the ini; Initialize must set every entry's count to 0, as the loop below
  // checks.
  WriteIni("NumOfRetryPackets", "EDIP1", "5");
  WriteIni("NumOfRetryPackets", "EDIP2", "6");
  // Two progress reports carry an error, so FPGA1 counts two retries; FPGA2 plays GoodScript and
  // counts none.
  driver.scripts = {{{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 30, 0, kCAM_CAMERA_ROM_WRITE_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 60, 0, kCAM_CAMERA_ROM_WRITE_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 100, 0, kCAM_NO_ERROR}}};
  CNextDlg dialog(driver, ui);
  dialog.Initialize();
  for (int entry = 0; entry < CUpdatePackage::kEntryCount; ++entry) {
    EXPECT_EQ(zq::platform::GetPrivateProfileInt("NumOfRetryPackets", CNextDlg::RetryKey(entry), -1, "./Moskel.ini"),
              0u);
  }
  dialog.Start();
  EXPECT_EQ(dialog.State(), NextDlgState::Finished);
  EXPECT_EQ(zq::platform::GetPrivateProfileInt("NumOfRetryPackets", "FPGA1", -1, "./Moskel.ini"), 2u);
  EXPECT_EQ(zq::platform::GetPrivateProfileInt("NumOfRetryPackets", "FPGA2", -1, "./Moskel.ini"), 0u);
}

TEST_F(NextDlgTest, TheBehaviourModeFollowsItsMapping) {
  // Pairs of a Behavior/Mode value and the mode sent: 1 and 4 pass through, while 7, -2, a
  // non-number and no entry at all give 0.
  const std::vector<std::pair<const char*, int>> cases = {{"", 0}, {"1", 1}, {"4", 4}, {"7", 0}, {"-2", 0}, {"x", 0}};
  for (const auto& [value, expected] : cases) {
    // A fresh folder per case, so the ini holds no Behavior/Mode unless this case writes one.
    zq::test::ScopedTempDir inner;
    UsualPackage();
    if (*value != '\0') WriteIni("Behavior", "Mode", value);
    FakeCamDriver fake;
    RecordingUi window;
    CNextDlg dialog(fake, window);
    dialog.Initialize();
    dialog.Start();
    EXPECT_EQ(fake.behaviorMode, expected) << value;
  }
}

TEST(MoskelCompare, DeviceComparisonInBothForms) {
  struct Case {
    const char* p;
    const char* d;
    bool flag;
    int sign;
  };
  // With the flag set, both texts compare as numbers ("105" equals "0105", and "" is below "1").
  // Without it, the underscore parts compare with the V form part by part, and a missing part
  // counts as 0, as "1_2" equalling "V01.02.00" shows.
  const Case cases[] = {
      {"0105", "1000", true, -1},       {"1001", "1000", true, 1},
      {"105", "0105", true, 0},         {"", "1", true, -1},
      {"1_2_3", "V01.02.03", false, 0}, {"1_2_4", "V01.02.03", false, 1},
      {"1_2", "V01.02.00", false, 0},   {"0_9_9", "V01.00.00", false, -1},
  };
  for (const Case& c : cases) {
    const int result = CNextDlg::CompareDevice(c.p, c.d, c.flag);
    // Only the sign of the result is compared.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.p << " " << c.d;
  }
}

TEST(MoskelStrings, EveryIdHasBothTextsAndTheEnglishOnesAreTheProgramsOwn) {
  for (const StringRow& row : Strings().Rows()) {
    EXPECT_STRNE(row.english, "") << row.id;
    EXPECT_STRNE(row.japanese, "") << row.id;
    // The two texts of a row must differ.
    EXPECT_STRNE(row.english, row.japanese) << row.id;
  }
  const std::pair<int32_t, const char*> texts[] = {
      {kIdsNotice1, "Starts update for ZQ. Please note the following before starting update."},
      {kIdsAboutMenu, "Version info Moskel(&A)..."},
      {kIdsLogFailure, "Failuer."},
      {kIdsLogCompleted, "Completed\r\n"},
      {kIdsNotNecessary, "It is not necessary to update it. Update is exited. "},
      {kIdsFileNotOpened, "Update file does not open.\n Exits update.\n(Error Code:03)"},
      {kIdsSelectCaption, "Select the PCI-board"},
      {kIdsLogEdip1, "Updates EDIP1..."},
  };
  for (const auto& [id, text] : texts) EXPECT_STREQ(Strings().Text(id, UiLanguage::English), text) << id;
  // Every id the program uses must have a row.
  const int32_t used[] = {101, 102, 103, 104, 105, 106, 107, 201, 202, 203, 204, 205, 206, 207, 301, 302, 303, 401,
                          403, 404, 405, 406, 410, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 513, 514, 601};
  for (int32_t id : used) EXPECT_TRUE(Strings().Has(id)) << id;
}

TEST(MoskelStrings, JapaneseUnderAJapaneseLocale) {
  // Language id 0 leaves the choice of language to the environment.
  zq::platform::SetUserDefaultLanguageIdForTests(0);
  const char* saved = std::getenv("LANG");
  const std::string previous = saved != nullptr ? saved : "";
  const char* savedAll = std::getenv("LC_ALL");
  const std::string previousAll = savedAll != nullptr ? savedAll : "";
  // LC_ALL and LC_MESSAGES take precedence over LANG in the POSIX locale lookup, so they are
  // cleared first.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(CurrentUiLanguage(), UiLanguage::Japanese);
  EXPECT_STREQ(Strings().Text(kIdsLogCompleted), "完了\r\n");
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(CurrentUiLanguage(), UiLanguage::English);
  // Puts LANG back as it was, removing it if it was not set.
  if (saved != nullptr)
    setenv("LANG", previous.c_str(), 1);
  else
    unsetenv("LANG");
  if (savedAll != nullptr) setenv("LC_ALL", previousAll.c_str(), 1);
}

TEST(MoskelAlternateDialog, ItsStateIsTheExitCode) {
  FakeCamDriver driver;
  CZQPCUpdateDlg dialog;
  // The state is 0 before and after an opening that found a board.
  EXPECT_EQ(dialog.State(), 0);
  dialog.Initialize(driver);
  EXPECT_EQ(dialog.State(), 0);
  driver.enumResult = 0;
  CZQPCUpdateDlg none;
  none.Initialize(driver);
  EXPECT_EQ(none.State(), CZQPCUpdateDlg::kStateNoBoard);
  none.OnCancel();
  EXPECT_EQ(none.State(), CZQPCUpdateDlg::kStateCancelled);
}

TEST(MoskelReadBack, EachBoardKindReadsItsAddressWithItsCall) {
  struct Case {
    const char* board;
    int32_t target;
    uint32_t address;
    const char* call;
  };
  // Each row gives the board name, the update target, the address where the fake must hold the
  // written bytes, and the call that reads them back.
  const Case cases[] = {
      {"ZQ11:1", 0, 0x390000, "GetFWMemoryDataEx"},
      {"ZQ11:1", 3, 0, "GetFWMemoryDataEx"},
      {"ZQ12:1", 0, 0x80000, "GetFWCPUMemoryDataEx"},
      {"ZQ12:1", 3, 0xE0000, "GetFWCPUMemoryDataEx"},
      {"ZQ12:1", 2, 0x200000, "GetFWMemoryDataEx"},
      {"PCIF3:1", 0, 0x80000, "GetFWCPUMemoryDataEx"},
      {"PCIF3:1", 1, 0, "GetFlsData"},
      {"PCIF3:2", 2, 0x800000, "GetFlsData"},
      {"PCIF3:1", 4, 0x1000000, "GetFlsData"},
      {"PCIF3:1", 5, 0x1800000, "GetFlsData"},
  };
  for (const Case& c : cases) {
    // Lengths of two full 16-byte blocks, two blocks and a part, and a single byte.
    for (const uint32_t length : {32u, 37u, 1u}) {
      std::vector<uint8_t> data = test::Pattern(length, length);
      FakeCamDriver driver;
      // The fake holds a copy, so flipping its last byte below leaves the record's data unchanged.
      driver.memory[c.address] = data;
      const tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, c.target, length, data.data()};
      EXPECT_EQ(CheckReadBack(driver, &driver, c.board, record), 1) << c.board << " " << c.target << " " << length;
      // GetFlsData reads 16 bytes per call: 32 bytes take 2 calls, 37 take 3, and 1 takes 1.
      EXPECT_EQ(driver.CountOf(c.call), std::string(c.call) == "GetFlsData" ? (length + 15) / 16 : 1u) << c.board;
      if (std::string(c.call) == "GetFlsData") {
        // The last read starts at the 16-byte block holding the last byte; for example, 37 bytes
        // end with a read at address + 32.
        EXPECT_EQ(driver.flashAddresses.back(), c.address + (length - 1) / 16 * 16);
      }
      // Flipping the high bit of the last stored byte must make the next check fail.
      driver.memory[c.address][length - 1] ^= 0x80;
      EXPECT_EQ(CheckReadBack(driver, &driver, c.board, record), 0) << c.board << " " << c.target;
    }
  }
  {  // bytes written past the data (over the guard) fail the check
    std::vector<uint8_t> data = test::Pattern(40, 1);
    FakeCamDriver driver;
    driver.memory[0x80000] = data;
    // The fake writes 42 bytes for the 40 asked, and the two extra bytes are 0xFF.
    driver.overrun = true;
    const tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, 0, 40, data.data()};
    EXPECT_EQ(CheckReadBack(driver, &driver, "PCIF3:1", record), 0);
  }
  FakeCamDriver driver;
  std::vector<uint8_t> data(16, 1);
  // These board and target pairs give 0.
  for (const auto& [board, target] :
       std::vector<std::pair<const char*, int32_t>>{{"PCIF3:1", 3}, {"PCIF3:1", 6}, {"ZQ12:1", 4}, {"ZQ40:1", 0}}) {
    const tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, target, 16, data.data()};
    EXPECT_EQ(CheckReadBack(driver, &driver, board, record), 0) << board << target;
  }
}

}  // namespace
