// The camera-unit updater's update dialog against the fake driver: opening, files and versions,
// the summary, the TG, MC and EEPROM parts with their failures and mends, the hidden EEPROM backup
// and compare, the version report and the close.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "FakeCamDriver.h"
#include "HaddrinTestSupport.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "updaters/HaddrinStrings.h"
#include "updaters/HeadData.h"

namespace {

using namespace zq::updaters;
using namespace zq::updaters::haddrin;
using zq::updaters::test::FakeCamDriver;
using zq::updaters::test::Pattern;
using zq::updaters::test::RecordingHaddrinUi;

// Model words. EepromPairs puts the one it is given at address 1, as the hand-made header in
// EepromRefusals shows.
constexpr uint16_t kZQ13 = CCamaraHeadData::kModelWordZQ13;
constexpr uint16_t kZQ20 = CCamaraHeadData::kModelWordZQ20;

// Expected texts are taken from the string table's English column rather than typed out, so they
// follow the table.
std::string English(int32_t id) { return Strings().Text(id, UiLanguage::English); }

// Every test starts with English as the user language and a driver that lists one camera,
// "ZQ13:1", with a version for each of ten devices. Tests that need other failures build their own
// FakeCamDriver and copy these versions.
class HaddrinDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zq::platform::SetUserDefaultLanguageIdForTests(0x0409);
    driver.names = {"ZQ13:1"};
    driver.versions = {{kCAM_DEVICE_HEAD, "7"},
                       {kCAM_DEVICE_TIMING_GENERATOR, "100"},
                       {kCAM_DEVICE_HEAD_MICROCONTROLLER, "2"},
                       {kCAM_DEVICE_PCI_BOARD, "11"},
                       {kCAM_DEVICE_IMAGE_PROCESSOR1, "12"},
                       {kCAM_DEVICE_IMAGE_PROCESSOR2, "13"},
                       {kCAM_DEVICE_SDRAM_CONTROLLER, "14"},
                       {kCAM_DEVICE_BOARD_CPU, "15"},
                       {kCAM_DEVICE_DRIVER_LIBRARY, "1.2.3.4"},
                       {kCAM_DEVICE_BOARD_LIBRARY, "5.6.7.8"}};
  }
  void TearDown() override { zq::platform::SetUserDefaultLanguageIdForTests(0); }
  // Builds the dialog over the fixture's driver and recorder and runs Initialize, which finds the
  // update files, opens the camera and reads versions. The unique_ptr lets a test end the dialog
  // early with reset().
  std::unique_ptr<CHaddrinDlg> Opened(const std::string& name = "ZQ13:1", HaddrinOptions options = {}) {
    auto dialog = std::make_unique<CHaddrinDlg>(driver, ui, name, options);
    dialog->Initialize();
    return dialog;
  }
  // Calls made from index on.
  std::vector<std::string> CallsFrom(size_t index) const {
    // The index is clamped to the number of calls, so a start past the end gives an empty list
    // rather than an iterator beyond end().
    const std::vector<std::string> all = driver.CallNames();
    return {all.begin() + static_cast<long>(std::min(index, all.size())), all.end()};
  }
  // Every text shown in the log line, in order; since a new text replaces the shown one, back() is
  // what the user sees last.
  const std::vector<std::string>& Logs() const { return ui.base.shownLogs; }
  bool Logged(const std::string& text) const { return std::find(Logs().begin(), Logs().end(), text) != Logs().end(); }

  // Tests write update files by bare name, and the single entry counted in
  // TheSwitchNamesTheBackupAfterTheHead shows they land here. Loops open an inner ScopedTempDir,
  // so each case sees only its own files.
  zq::test::ScopedTempDir folder;
  FakeCamDriver driver;
  RecordingHaddrinUi ui;
  const std::vector<uint8_t> tgImage = Pattern(96, 3);
  // Six pairs: the write-order test shows three header words at addresses 0 to 2 before the three
  // data pairs, and 0x3FFF is the highest address written.
  const std::vector<EepromPair> eepromPairs =
      test::EepromPairs(kZQ13, 0x0102, {{0x0010, 0x1234}, {0x0011, 0xBEEF}, {0x3FFF, 0x0042}});
};

// --- Initialisation ---

TEST_F(HaddrinDlgTest, NoUpdateFileShows103AndCloses) {
  // Only a TGM4 name, the kind the ZQ20 tests use, sits beside a ZQ13 camera, so no file fits.
  test::WriteTgFile("TGM4-1_0102.mcs", tgImage);  // the other model's file
  auto dialog = Opened();
  EXPECT_EQ(dialog->State(), HaddrinState::NoFiles);
  ASSERT_EQ(ui.base.messages.size(), 1u);
  EXPECT_EQ(ui.base.messages[0].text, "Update file does not open.\n Exits update.");
  EXPECT_EQ(ui.base.messages[0].icon, MessageIcon::Error);
  EXPECT_TRUE(ui.base.closed);
  // No version was read, so the file check runs before the camera is asked for its versions.
  EXPECT_EQ(driver.CountOf("GetVersionEx"), 0u);
}

TEST_F(HaddrinDlgTest, AnInstalledTgAsNewAsTheFileCloses102WithItsVersion) {
  for (const char* installed : {"102", "103"}) {
    // The recorder is emptied, so each installed version is checked on its own messages.
    ui = {};
    // Key 15 holds the version shown after "TG Ver:". Here it is 0102, equal to the file, and then
    // 0103, which is newer; both mean no update.
    driver.versions[15] = installed;
    test::WriteTgFile("TGM3-1_0102.mcs", tgImage);
    test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
    auto dialog = Opened();
    EXPECT_EQ(dialog->State(), HaddrinState::NotNecessary) << installed;
    ASSERT_EQ(ui.base.messages.size(), 1u);
    // The installed version is padded to four digits, so "102" reads "TG Ver:0102".
    EXPECT_EQ(ui.base.messages[0].text, English(kIdsNotNecessary) + "\r\nTG Ver:0" + installed);
    EXPECT_EQ(ui.base.messages[0].icon, MessageIcon::None);
    EXPECT_TRUE(ui.base.closed);
  }
  // The head was powered for the version reading only.
  EXPECT_EQ(driver.powerStates, (std::vector<int>{kCAM_POWER_ON, kCAM_POWER_OFF, kCAM_POWER_ON, kCAM_POWER_OFF}));
}

TEST_F(HaddrinDlgTest, OpeningAndReadingCallsInOrderAndTheSummary) {
  test::WriteTgFile("TGM3-1_0104.mcs", tgImage);
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  auto dialog = Opened();
  ASSERT_EQ(dialog->State(), HaddrinState::Ready);
  EXPECT_EQ(driver.createdName, "ZQ13:1");
  // Opening creates the camera, registers the callback and sets the time-out, then reads two
  // versions between power on and power off.
  EXPECT_EQ(driver.CallNames(),
            (std::vector<std::string>{"CreateCameraEx", "RegisterCallbackEx", "SetTimeoutEx", "SetPowerStateEx",
                                      "GetVersionEx", "GetVersionEx", "SetPowerStateEx"}));
  // Every call made while opening uses mode 1; only UpdateEx differs (see
  // TgKindOneUpdatesTarget7FromTheImagesStart).
  for (const FakeCamDriver::Call& call : driver.Calls()) EXPECT_EQ(call.mode, 1) << call.function;
  // A file named with -1 selects the first TG kind.
  EXPECT_TRUE(dialog->TgKind1());
  // Versions are padded to four digits: the TG's "100" becomes "0100", and the head's "7" shows as
  // the installed EEPROM version "0007".
  EXPECT_EQ(dialog->Cell(kCellTg3Kind1Installed), "0100");
  EXPECT_EQ(dialog->Cell(kCellTg3Kind1File), "0104");
  EXPECT_EQ(dialog->Cell(kCellEepromInstalled), "0007");
  EXPECT_EQ(dialog->Cell(kCellEepromFile), "0102");
  // The data version shows as its cell (hexadecimal digits), not as a decimal number.
  EXPECT_EQ(dialog->LogText(), "TG : 0100 -> 0104\r\nEEPROM : 0007 -> 0102");
  // When something needs updating, Start and Cancel are both enabled and no message is shown.
  EXPECT_TRUE(ui.base.startEnabled);
  EXPECT_TRUE(ui.base.cancelEnabled);
  EXPECT_TRUE(ui.base.messages.empty());
}

TEST_F(HaddrinDlgTest, TgKindsPickTheirCells) {
  struct Case {
    const char* file;
    int32_t installedCell;
    int32_t fileCell;
    bool present;
  };
  // The -2 and -1 files fill different cells. The -3 kind is unknown, so its file is ignored and
  // the installed TG still shows in the kind-two cell.
  for (const Case& c : {Case{"TGM3-2_0102.mcs", kCellTg3Kind2Installed, kCellTg3Kind2File, true},
                        Case{"TGM3-1_0102.mcs", kCellTg3Kind1Installed, kCellTg3Kind1File, true},
                        Case{"TGM3-3_0102.mcs", kCellTg3Kind2Installed, 0, false}}) {
    // Each case gets a fresh folder, so an earlier case's TG file is not found.
    zq::test::ScopedTempDir inner;
    test::WriteTgFile(c.file, tgImage);
    test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
    auto dialog = Opened();
    ASSERT_EQ(dialog->State(), HaddrinState::Ready) << c.file;
    EXPECT_EQ(dialog->Cell(c.installedCell), "0100") << c.file;
    if (c.present) {
      EXPECT_EQ(dialog->Cell(c.fileCell), "0102") << c.file;
      EXPECT_EQ(dialog->LogText(), "TG : 0100 -> 0102\r\nEEPROM : 0007 -> 0102") << c.file;
    } else {
      // A kind this updater does not know counts as absent: no TG line, no TG update.
      EXPECT_TRUE(dialog->TgFile().empty());
      // With no TG file the summary has only the EEPROM line.
      EXPECT_EQ(dialog->LogText(), "EEPROM : 0007 -> 0102");
      dialog->Update();
      // With no TG file the update sends nothing through UpdateEx; the EEPROM part writes its
      // words through its own calls.
      EXPECT_EQ(driver.CountOf("UpdateEx"), 0u);
    }
  }
}

TEST_F(HaddrinDlgTest, TheSecondGenerationShowsThreeSummaryLines) {
  test::WriteTgFile("TGM4-1_0102.mcs", tgImage);
  test::WriteMcFile("MC_0003.mot", Pattern(100, 4));
  test::WriteEepromFile("VSEEP_0102.TXT", test::EepromPairs(kZQ20, 0x0102, {}));
  // The camera name decides the model: "ZQ20:1" gives ModelKind::ZQ20, which adds an MC line
  // between TG and EEPROM.
  auto dialog = Opened("ZQ20:1");
  ASSERT_EQ(dialog->State(), HaddrinState::Ready);
  EXPECT_EQ(dialog->Kind(), ModelKind::ZQ20);
  EXPECT_EQ(dialog->LogText(), "TG : 0100 -> 0102\r\nMC : 0002 -> 0003\r\nEEPROM : 0007 -> 0102");
  EXPECT_EQ(dialog->Cell(kCellTg4Kind1Installed), "0100");
  // The MC version "2" pads to "0002" like the others.
  EXPECT_EQ(dialog->Cell(kCellMcInstalled), "0002");
}

TEST_F(HaddrinDlgTest, TheSecondGenerationClosesWithout102sVersionText) {
  // An installed TG equal to the file also closes a ZQ20 dialog, but its message has no "TG Ver"
  // line.
  driver.versions[15] = "102";
  test::WriteTgFile("TGM4-2_0102.mcs", tgImage);
  auto dialog = Opened("ZQ20:1");
  EXPECT_EQ(dialog->State(), HaddrinState::NotNecessary);
  ASSERT_EQ(ui.base.messages.size(), 1u);
  EXPECT_EQ(ui.base.messages[0].text, English(kIdsNotNecessary));
}

TEST_F(HaddrinDlgTest, AnyOtherModelLeavesOnlyExit) {
  // An unknown model word and camera name leave only Cancel enabled.
  test::WriteEepromFile("VSEEP_0102.TXT", test::EepromPairs(0x1111, 0x0102, {}));
  auto dialog = Opened("ZQ55:1");
  EXPECT_EQ(dialog->State(), HaddrinState::ExitOnly);
  EXPECT_FALSE(ui.base.startEnabled);
  EXPECT_TRUE(ui.base.cancelEnabled);
}

TEST_F(HaddrinDlgTest, AFailedVersionQueryGetsTheErrorBoxAndCountsAsZero) {
  // Only the TG version read fails; the rest of opening goes on and the dialog reaches Ready.
  driver.failingVersions = {kCAM_DEVICE_TIMING_GENERATOR};
  driver.versionFailError = kCAM_API_CALLED_IN_INVALID_STATE;
  test::WriteTgFile("TGM3-1_0102.mcs", tgImage);
  auto dialog = Opened();
  ASSERT_EQ(dialog->State(), HaddrinState::Ready);
  ASSERT_EQ(ui.base.messages.size(), 1u);
  // The camera's own pair, not the global one left by its creation.
  EXPECT_EQ(ui.base.messages[0].text, "CAM_GetVersionEx()\nErrorID: kCAM_API_CALLED_IN_INVALID_STATE=4/1000");
  EXPECT_EQ(ui.base.messages[0].icon, MessageIcon::None);
  // One error detail was fetched, and it was fetched with the camera's handle.
  EXPECT_EQ(driver.detailWithHandle, std::vector<bool>{true});
  EXPECT_EQ(dialog->Cell(kCellTg3Kind1Installed), "");
  // The failed version leaves the cell empty, so the summary line shows nothing before the arrow.
  EXPECT_EQ(dialog->LogText(), "TG :  -> 0102");
}

TEST_F(HaddrinDlgTest, ACodeWithoutANameIsAnUndefinedError) {
  driver.failingVersions = {kCAM_DEVICE_HEAD};
  // 54321 has no name among the error codes, so the box says "Undefined Error" with the number.
  driver.versionFailError = static_cast<tagCAM_ERROR>(54321);
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  auto dialog = Opened();
  ASSERT_EQ(ui.base.messages.size(), 1u);
  EXPECT_EQ(ui.base.messages[0].text, "CAM_GetVersionEx()\nErrorID: Undefined Error=54321/1000");
}

TEST_F(HaddrinDlgTest, OpeningFailuresShowTheErrorBoxAndLeaveTheDialogWithoutASummary) {
  struct Case {
    const char* label;
    bool createFails, registerFails, timeoutFails;
    std::string box;
  };
  // Each case makes one step of opening fail and expects the box that names that step's function.
  const std::vector<Case> cases = {
      {"creation", true, false, false, "CAM_CreateCameraEx()\nErrorID: kCAM_API_LIB_INITIALIZE_ERROR=5/1000"},
      {"callback", false, true, false, "CAM_RegisterCallbackEx()\nErrorID: kCAM_NO_ERROR=0/1000"},
      {"time-out", false, false, true, "CAM_SetTimeoutEx()\nErrorID: kCAM_NO_ERROR=0/1000"},
  };
  for (const Case& c : cases) {
    FakeCamDriver fake;
    fake.createFails = c.createFails;
    fake.registerFails = c.registerFails;
    fake.timeoutFails = c.timeoutFails;
    RecordingHaddrinUi window;
    test::WriteTgFile("TGM3-1_0102.mcs", tgImage);
    CHaddrinDlg dialog(fake, window, "ZQ13:1");
    dialog.Initialize();
    // Any opening failure leaves NoCamera, no summary and an open window; the close comes only
    // from Update.
    EXPECT_EQ(dialog.State(), HaddrinState::NoCamera) << c.label;
    EXPECT_EQ(window.MessageTexts(), std::vector<std::string>{c.box}) << c.label;
    EXPECT_EQ(dialog.LogText(), "") << c.label;
    EXPECT_FALSE(window.base.closed) << c.label;
    const size_t before = fake.Calls().size();
    dialog.Update();
    // With no camera, Update only closes the window.
    EXPECT_TRUE(window.base.closed) << c.label;
    EXPECT_EQ(window.base.messages.size(), 1u) << c.label;  // no 104
    // After a failed creation there is no camera, so Backup, Compare and Close make no driver
    // call, and the one error detail was fetched without a handle.
    if (c.createFails) {
      // Without a camera the driver is not called again, not even by the close.
      dialog.Backup();
      dialog.Compare();
      dialog.Close();
      EXPECT_EQ(fake.Calls().size(), before) << c.label;
      EXPECT_EQ(fake.detailWithHandle, std::vector<bool>{false});
    }
  }
}

// --- Update ---

TEST_F(HaddrinDlgTest, TgKindOneUpdatesTarget7FromTheImagesStart) {
  test::WriteTgFile("TGM3-1_0104.mcs", tgImage);
  auto dialog = Opened();
  ASSERT_EQ(dialog->State(), HaddrinState::Ready);
  const size_t before = driver.Calls().size();
  // The reports the driver sends during the next UpdateEx, one inner list per update call.
  driver.scripts = {{{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 37, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 99, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 100, 0, kCAM_NO_ERROR}}};
  dialog->Update();
  EXPECT_EQ(dialog->State(), HaddrinState::Finished);
  ASSERT_EQ(driver.updatedTargets, std::vector<int32_t>{kCAM_EST_UPDATE_TG});
  // The TG area is 236016 bytes: the 96 image bytes come first, and the other 236016 − 96 = 235920
  // bytes are 0xFF.
  ASSERT_EQ(driver.updatedData[0].size(), 236016u);
  EXPECT_TRUE(std::equal(tgImage.begin(), tgImage.end(), driver.updatedData[0].begin()));
  EXPECT_EQ(std::count(driver.updatedData[0].begin() + 96, driver.updatedData[0].end(), uint8_t{0xFF}), 236016 - 96);
  // The update powers the head on, calls UpdateEx and powers it off again.
  EXPECT_EQ(CallsFrom(before), (std::vector<std::string>{"SetPowerStateEx", "UpdateEx", "SetPowerStateEx"}));
  // UpdateEx alone is called with mode 0; every other call, opening included, uses mode 1.
  for (const FakeCamDriver::Call& call : driver.Calls()) EXPECT_EQ(call.mode, call.function == "UpdateEx" ? 0 : 1);
  EXPECT_EQ(driver.powerStates.back(), kCAM_POWER_OFF);
  EXPECT_EQ(driver.powerStates[driver.powerStates.size() - 2], kCAM_POWER_ON);
  // Each text replaces the one before.
  const std::vector<std::string> expected = {"Preparing Update. (this may take about 20 seconds...) ",
                                             "Updating TG program... 37[%]", "Updating TG program... 99[%]",
                                             "Updating TG program... 100[%]"};
  ASSERT_GE(Logs().size(), expected.size());
  // The WRITING report adds no text of its own: the last four are the preparing line and one line
  // per progress report.
  EXPECT_EQ(std::vector<std::string>(Logs().end() - 4, Logs().end()), expected);
  ASSERT_EQ(ui.base.messages.size(), 1u);
  EXPECT_EQ(ui.base.messages[0].text, "CameraHead update completed.\n");
  EXPECT_EQ(ui.base.messages[0].icon, MessageIcon::Information);
  EXPECT_TRUE(ui.base.closed);
}

TEST_F(HaddrinDlgTest, TgKindTwoUpdatesTarget8FromOffset8400) {
  // The kind-two file places the image at 0x8400, yet the sent data still begins with it, so kind
  // two reads from that offset into an area of the same size.
  test::WriteTgFile("TGM3-2_0104.mcs", tgImage, 0x8400);
  auto dialog = Opened();
  dialog->Update();
  ASSERT_EQ(driver.updatedTargets, std::vector<int32_t>{kCAM_EST_UPDATE_TG2});
  ASSERT_EQ(driver.updatedData[0].size(), 236016u);
  EXPECT_TRUE(std::equal(tgImage.begin(), tgImage.end(), driver.updatedData[0].begin()));
}

TEST_F(HaddrinDlgTest, BadTgImagesFailBeforeAnythingIsSent) {
  struct Case {
    const char* label;
    std::string text;
  };
  std::string badSum = WithCrLf(MakeIntelHexText(tgImage, 0, 32));
  // Index 10 lies in the first record's data digits, so flipping it breaks that record's checksum.
  badSum[10] = badSum[10] == '0' ? '1' : '0';
  // The end-of-file record alone gives an image of no bytes; one byte at 236016 lies past the
  // kind-one area.
  const std::vector<Case> cases = {
      {"bad checksum", badSum},
      {"empty image", ":00000001FF\r\n"},
      // One byte past the area from the kind's offset would be cut off.
      {"longer than the area", WithCrLf(MakeIntelHexText(std::vector<uint8_t>{0x55}, 236016))},
  };
  for (const Case& c : cases) {
    zq::test::ScopedTempDir inner;
    FakeCamDriver fake;
    fake.versions = driver.versions;
    RecordingHaddrinUi window;
    zq::test::WriteTextFile("TGM3-1_0104.mcs", c.text);
    test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
    CHaddrinDlg dialog(fake, window, "ZQ13:1");
    dialog.Initialize();
    // The image is checked only when the update runs, so opening still reaches Ready.
    ASSERT_EQ(dialog.State(), HaddrinState::Ready) << c.label;
    dialog.Update();
    EXPECT_EQ(fake.CountOf("UpdateEx"), 0u) << c.label;
    // The TG part fails; the EEPROM part still runs and completes.
    EXPECT_EQ(window.MessageTexts(), (std::vector<std::string>{English(kIdsUpdateFailed), English(kIdsCompleted)}))
        << c.label;
    // All six EEPROM pairs were still written.
    EXPECT_EQ(fake.eeprom.size(), eepromPairs.size()) << c.label;
  }
}

TEST_F(HaddrinDlgTest, AFailedTgShows114ThenTheEepromRunsAnd104) {
  test::WriteTgFile("TGM3-1_0104.mcs", tgImage);
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  // The third report fails the write, so the TG part ends in the error box.
  driver.scripts = {{{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_FAILED, 0, 0, kCAM_CAMERA_ROM_WRITE_ERROR}}};
  auto dialog = Opened();
  dialog->Update();
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{English(kIdsUpdateFailed), English(kIdsCompleted)}));
  EXPECT_EQ(ui.base.messages[0].icon, MessageIcon::Error);
  // The EEPROM part ran after the failure and ended with "done.", and every pair now holds its
  // file value.
  EXPECT_EQ(Logs().back(), "Updating EEPROM : done.");
  for (const EepromPair& pair : eepromPairs) EXPECT_EQ(driver.eeprom[pair.address], pair.value) << pair.address;
}

TEST_F(HaddrinDlgTest, OutOfSequenceReportsFailTheTgPart) {
  // WRITING before PREPARED, PROGRESS before WRITING, and PROGRESS carrying an error each fail the
  // part. No EEPROM file is written here, so the failure box is the only message.
  const std::vector<std::vector<Report>> scripts = {
      {{kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR}},
      {{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR}, {kCAM_CALLBACK_UPDATE_PROGRESS, 5, 0, kCAM_NO_ERROR}},
      {{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR},
       {kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
       {kCAM_CALLBACK_UPDATE_PROGRESS, 5, 0, kCAM_CAMERA_ROM_WRITE_ERROR}},
  };
  for (const auto& script : scripts) {
    zq::test::ScopedTempDir inner;
    FakeCamDriver fake;
    fake.versions = driver.versions;
    fake.scripts = {script};
    RecordingHaddrinUi window;
    test::WriteTgFile("TGM3-1_0104.mcs", tgImage);
    CHaddrinDlg dialog(fake, window, "ZQ13:1");
    dialog.Initialize();
    dialog.Update();
    EXPECT_EQ(window.MessageTexts(), std::vector<std::string>{English(kIdsUpdateFailed)}) << script.size();
  }
}

TEST_F(HaddrinDlgTest, SilenceOfFiveMinutesFailsTheTgPart) {
  test::WriteTgFile("TGM3-1_0104.mcs", tgImage);
  driver.scripts = {{{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
                     {kCAM_CALLBACK_UPDATE_PROGRESS, 10, 0, kCAM_NO_ERROR}}};
  auto dialog = Opened();
  zq::platform::ManualClock clock;
  std::atomic<bool> progressShown{false};
  // Pumping happens inside the wait, so this hook sees the log while the update is waiting for
  // reports.
  ui.base.onPump = [&] {  // from the 10 % report on, the head is silent
    if (!Logs().empty() && Logs().back() == "Updating TG program... 10[%]") progressShown.store(true);
  };
  std::atomic<bool> done{false};
  std::thread advancer([&] {
    while (!done.load()) {
      // Each step adds 30000 ms while a timed wait is open, so the five-minute limit of 300000 ms
      // passes after ten steps.
      if (progressShown.load() && zq::platform::detail::TimedWaiterCount() > 0) clock.Advance(30000);
      std::this_thread::yield();
    }
  });
  dialog->Update();
  done.store(true);
  advancer.join();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{English(kIdsUpdateFailed)});
  // A failed part still ends in Finished.
  EXPECT_EQ(dialog->State(), HaddrinState::Finished);
}

TEST_F(HaddrinDlgTest, McPartTakesTheImageIntoAnAreaOfItsSize) {
  // 300 bytes go into the 129024-byte MC area, and the other 128724 bytes are filled with 0xFF.
  const std::vector<uint8_t> mc = Pattern(300, 5);
  test::WriteMcFile("MC_0003.mot", mc);
  auto dialog = Opened("ZQ20:1");
  ASSERT_EQ(dialog->State(), HaddrinState::Ready);
  dialog->Update();
  ASSERT_EQ(driver.updatedTargets, std::vector<int32_t>{kCAM_EST_UPDATE_MC});
  ASSERT_EQ(driver.updatedData[0].size(), 129024u);
  EXPECT_TRUE(std::equal(mc.begin(), mc.end(), driver.updatedData[0].begin()));
  EXPECT_EQ(std::count(driver.updatedData[0].begin() + 300, driver.updatedData[0].end(), uint8_t{0xFF}), 129024 - 300);
  EXPECT_EQ(Logs().back(), "Updating MC program... 100[%]");
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{English(kIdsCompleted)});
}

TEST_F(HaddrinDlgTest, BadMcImagesFailWithTheFixedTextAndTheOtherPartsRun) {
  struct Case {
    const char* label;
    std::string text;
  };
  std::string badLine = WithCrLf(MakeSRecordText(Pattern(64, 2), 0x4000, "MC", 32));
  // Five characters past the newline lie in the next S1 record's address digits, so a 'G' there is
  // not hexadecimal.
  badLine[badLine.find("\nS1") + 5] = 'G';
  // 129025 is one byte more than the MC area holds; a size of 0 and the broken line are refused as
  // well.
  const std::vector<Case> cases = {
      {"129025 bytes", WithCrLf(MakeSRecordText(Pattern(129025, 6), 0x4000, "MC", 250))},
      {"size 0", WithCrLf(MakeSRecordText({}, 0x4000, "MC"))},
      {"malformed line", badLine},
  };
  for (const Case& c : cases) {
    zq::test::ScopedTempDir inner;
    FakeCamDriver fake;
    fake.versions = driver.versions;
    RecordingHaddrinUi window;
    test::WriteTgFile("TGM4-1_0104.mcs", tgImage);
    zq::test::WriteTextFile("MC_0003.mot", c.text);
    test::WriteEepromFile("VSEEP_0102.TXT", test::EepromPairs(kZQ20, 0x0102, {}));
    CHaddrinDlg dialog(fake, window, "ZQ20:1");
    dialog.Initialize();
    ASSERT_EQ(dialog.State(), HaddrinState::Ready) << c.label;
    dialog.Update();
    // The TG part is still sent, while the MC part is refused before any UpdateEx.
    EXPECT_EQ(fake.updatedTargets, std::vector<int32_t>{kCAM_EST_UPDATE_TG}) << c.label;
    EXPECT_EQ(window.MessageTexts(), (std::vector<std::string>{kMcFailedText, English(kIdsCompleted)})) << c.label;
    // The ZQ20 EEPROM file holds only its three header pairs, and all three were written.
    EXPECT_EQ(fake.eeprom.size(), 3u) << c.label;
  }
}

TEST_F(HaddrinDlgTest, EepromRefusals) {
  struct Case {
    const char* label;
    std::vector<EepromPair> pairs;
    std::string log;
  };
  // The first two cases fail the header check and log "No EEPROM file."; the third passes it but
  // holds address 0x4000.
  const std::vector<Case> cases = {
      {"the other model's word", test::EepromPairs(kZQ20, 0x0102, {}), "No EEPROM file."},
      {"no family word", {{0, 0x1111}, {1, kZQ13}, {2, 0x0102}}, "No EEPROM file."},
      // An address the head does not hold: refused before any word is written.
      {"address above 3FFF", test::EepromPairs(kZQ13, 0x0102, {{0x0010, 1}, {0x4000, 2}}), "write error."},
  };
  for (const Case& c : cases) {
    zq::test::ScopedTempDir inner;
    FakeCamDriver fake;
    fake.versions = driver.versions;
    RecordingHaddrinUi window;
    test::WriteEepromFile("PNEEP_0102.TXT", c.pairs);
    CHaddrinDlg dialog(fake, window, "ZQ13:1");
    dialog.Initialize();
    dialog.Update();
    // Each refusal logs its reason last and writes no word.
    EXPECT_EQ(window.base.shownLogs.back(), c.log) << c.label;
    EXPECT_EQ(fake.CountOf("SetEepromDataEx"), 0u) << c.label;
    EXPECT_TRUE(window.base.messages.empty()) << c.label;  // no 104
    EXPECT_TRUE(window.base.closed) << c.label;
  }
}

TEST_F(HaddrinDlgTest, EepromFailuresStopAtTheirPair) {
  struct Case {
    const char* label;
    std::set<uint32_t> writeFails, readFails;
    std::map<uint32_t, uint16_t> different;
    std::string log;
    std::vector<std::string> messages;
    size_t written;
  };
  const std::string writeBox = "CAM_EST_SetEepromDataEx()\nErrorID: kCAM_API_INVALID_PARAM=2/1000";
  const std::string readBox = "CAM_EST_GetEepromDataEx()\nErrorID: kCAM_API_INVALID_PARAM=2/1000";
  // Each pair is written and read back before the next, so a failure at 0x0011 stops before
  // 0x3FFF. A mismatch logs the address as space-padded hex ("  11"). A failed write is not
  // counted, which leaves 4 writes, against 5 when the write of 0x0011 went through.
  const std::vector<Case> cases = {
      {"read back differs", {}, {}, {{0x0011, 0xBEEE}}, "Error: Adr=  11, Wrote=BEEF, Read=BEEE", {}, 5},
      {"write fails", {0x0011}, {}, {}, "write error.", {writeBox}, 4},
      {"read fails", {}, {0x0011}, {}, "Get EEPROM Fata error.", {readBox}, 5},
  };
  for (const Case& c : cases) {
    zq::test::ScopedTempDir inner;
    FakeCamDriver fake;
    fake.versions = driver.versions;
    // Addresses whose write or read fails in the fake driver, and values read back in place of
    // those written.
    fake.failingEepromWrites = c.writeFails;
    fake.failingEepromReads = c.readFails;
    fake.readDifferent = c.different;
    RecordingHaddrinUi window;
    test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
    CHaddrinDlg dialog(fake, window, "ZQ13:1");
    dialog.Initialize();
    dialog.Update();
    EXPECT_EQ(window.base.shownLogs.back(), c.log) << c.label;
    EXPECT_EQ(window.MessageTexts(), c.messages) << c.label;
    // The words before the failing pair stay written; none after it is.
    EXPECT_EQ(fake.eepromWrites.size(), c.written) << c.label;
    EXPECT_EQ(fake.eeprom.count(0x3FFF), 0u) << c.label;
    EXPECT_EQ(fake.eeprom[0x0010], 0x1234) << c.label;
  }
}

// A head newer than the file makes the update ask first. No skips the EEPROM part with no further
// message; Yes writes every pair and reports completion.
TEST_F(HaddrinDlgTest, ADeclinedPartDoesNotReportCompletion) {
  driver.versions[0] = "200";  // newer than the file's 0102 read as a number
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
    FakeCamDriver fake;
    fake.versions = driver.versions;
    RecordingHaddrinUi window;
    // The recorder gives this answer to the first question box.
    window.base.answers = {answer};
    CHaddrinDlg dialog(fake, window, "ZQ13:1");
    dialog.Initialize();
    dialog.Update();
    ASSERT_FALSE(window.base.messages.empty());
    EXPECT_EQ(window.base.messages[0].text, kOlderVersionQuestion);
    EXPECT_EQ(window.base.messages[0].icon, MessageIcon::Question);
    if (answer == MessageAnswer::No) {
      EXPECT_EQ(window.base.messages.size(), 1u);
      EXPECT_EQ(fake.CountOf("SetEepromDataEx"), 0u);
    } else {
      EXPECT_EQ(window.base.messages.back().text, English(kIdsCompleted));
      EXPECT_EQ(fake.CountOf("SetEepromDataEx"), eepromPairs.size());
    }
  }
}

TEST_F(HaddrinDlgTest, EepromWordsAreWrittenInFileOrderHeaderIncluded) {
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  auto dialog = Opened();
  dialog->Update();
  // Header pairs 0 to 2 come first, then the data pairs in file order.
  EXPECT_EQ(driver.eepromWrites, (std::vector<uint32_t>{0, 1, 2, 0x10, 0x11, 0x3FFF}));
  EXPECT_TRUE(Logged("Updating EEPROM : writing... (This may take a minute.)"));
  EXPECT_EQ(Logs().back(), "Updating EEPROM : done.");
}

// --- Backup, compare, version report, close ---

TEST_F(HaddrinDlgTest, BackupWritesTheHeadsWordsAndReadsBackAsEepromData) {
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  // The head's stored words; the backup reads the head at the addresses listed in the file.
  driver.eeprom = {{0, 0x515A}, {1, kZQ13}, {2, 0x0101}, {0x10, 0x0A0B}, {0x11, 0xFFFF}, {0x3FFF, 0}};
  auto dialog = Opened();
  ui.savePath = folder.File("backup.txt");
  dialog->Backup();
  // The name proposed in the save box; savePath is what the recorder answers with.
  EXPECT_EQ(ui.proposedNames, std::vector<std::string>{"EPROM_DEFALUT_back.txt"});
  // Each line holds the address and the read word, each as four upper-case hex digits separated by
  // a comma, in file order; kZQ13 appears as 3331.
  EXPECT_EQ(zq::test::ReadTextFile(ui.savePath), "0000,515A\n0001,3331\n0002,0101\n0010,0A0B\n0011,FFFF\n3FFF,0000\n");
  // The backup parses as an EEPROM file: six pairs, with the fourth at 0x10.
  const CCamaraHeadData back(ui.savePath.c_str());
  ASSERT_EQ(back.Count(), 6);
  uint16_t address = 0;
  uint16_t value = 0;
  ASSERT_TRUE(back.GetAt(3, &address, &value));
  EXPECT_EQ(address, 0x10);
  EXPECT_EQ(value, 0x0A0B);
  EXPECT_TRUE(Logged("dump file writing..."));
  EXPECT_EQ(Logs().back(), "done.");
  EXPECT_EQ(driver.powerStates.back(), kCAM_POWER_OFF);
}

TEST_F(HaddrinDlgTest, CompareWritesAddressReadAndFileValue) {
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  driver.eeprom = {{0, 0x515A}, {1, kZQ13}, {2, 0x0101}, {0x10, 0x0A0B}};
  auto dialog = Opened();
  ui.savePath = folder.File("compare.txt");
  dialog->Compare();
  EXPECT_EQ(ui.proposedNames, std::vector<std::string>{"EPROMData.txt"});
  // Each line holds the address in decimal, then the read and file words as space-padded hex. For
  // example, 0x10 reads 0x0A0B against 1234, and addresses the head lacks read 0, shown as "   0".
  EXPECT_EQ(zq::test::ReadTextFile(ui.savePath),
            "0;515A=515A\n1;3331=3331\n2; 101= 102\n16; A0B=1234\n17;   0=BEEF\n16383;   0=  42\n");
  EXPECT_TRUE(Logged("dump EEPROM file writing..."));
  EXPECT_EQ(Logs().back(), "done.");
}

TEST_F(HaddrinDlgTest, TheSwitchNamesTheBackupAfterTheHead) {
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  HaddrinOptions options;
  options.commandLineSwitch = true;
  // With the switch, the proposed name is built from the model, a serial number read from the head
  // and the head version.
  auto dialog = Opened("ZQ13:1", options);
  dialog->Backup();  // cancelled: only "done."
  EXPECT_EQ(ui.proposedNames, std::vector<std::string>{"ZQ13_S0012345_7.txt"});
  EXPECT_EQ(Logs().back(), "done.");
  // The folder holds only the EEPROM file, so the cancelled backup wrote nothing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
            1);
  driver.serialFails = true;
  // When reading the serial fails, no name is proposed; an error box and "done." come instead.
  dialog->Backup();
  EXPECT_EQ(ui.proposedNames.size(), 1u);
  ASSERT_EQ(ui.base.messages.size(), 1u);
  EXPECT_EQ(ui.base.messages[0].text.rfind("CAM_GetSerialNumberEx()\nErrorID: ", 0), 0u);
  EXPECT_EQ(Logs().back(), "done.");
}

TEST_F(HaddrinDlgTest, BackupAndCompareFailures) {
  {
    auto dialog = Opened();  // no EEPROM file at all: 103, but the operations still answer
    // Each operation names its own file in the read error and proposes no save.
    dialog->Backup();
    EXPECT_EQ(Logs().back(), "EPROM.txt file read error.");
    dialog->Compare();
    EXPECT_EQ(Logs().back(), "EPROM_DEFAULT.txt file read error.");
    EXPECT_TRUE(ui.proposedNames.empty());
  }
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  // A read at 0x10 fails. Backup and compare each log their own error text, and compare also shows
  // the driver's error box.
  driver.failingEepromReads = {0x10};
  auto dialog = Opened();
  ui.savePath = folder.File("out.txt");
  dialog->Backup();
  EXPECT_EQ(Logs().back(), "Get EEPROM Data error.");
  dialog->Compare();
  EXPECT_EQ(Logs().back(), "write(Get) error.");
  EXPECT_EQ(ui.base.messages.back().text, "CAM_EST_GetEepromDataEx()\nErrorID: kCAM_API_INVALID_PARAM=2/1000");
  // A folder that does not exist makes the file write fail, and the log names the full path.
  ui.savePath = folder.File("missing/out.txt");
  driver.failingEepromReads.clear();
  dialog->Backup();
  EXPECT_EQ(Logs().back(), folder.File("missing/out.txt") + " file write error.");
}

TEST_F(HaddrinDlgTest, TheVersionReportCollectsEveryDevice) {
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  auto dialog = Opened();
  driver.failingVersions = {kCAM_DEVICE_IMAGE_PROCESSOR2};
  // Devices are listed in a fixed layout; the failed one leaves its value empty ("DIP2:") and adds
  // one error box.
  EXPECT_EQ(dialog->VersionReport(),
            "HEAD:7 PCI:11\r\nDIP1:12 DIP2: SDRAMC:14\r\nCISC:15 Fennick:5.6.7.8 Veltrane:1.2.3.4\r\nTG:100\r\n");
  EXPECT_EQ(ui.base.messages.size(), 1u);
  // The head is off again after the report.
  EXPECT_EQ(driver.powerStates.back(), kCAM_POWER_OFF);
}

TEST_F(HaddrinDlgTest, CloseDeletesTheCameraOnce) {
  test::WriteEepromFile("PNEEP_0102.TXT", eepromPairs);
  auto dialog = Opened();
  driver.deleteFails = true;
  // The second Close calls DeleteCameraEx no more, even though the first delete failed and showed
  // its box.
  dialog->Close();
  dialog->Close();
  EXPECT_EQ(driver.CountOf("DeleteCameraEx"), 1u);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"CAM_DeleteCameraEx()\nErrorID: kCAM_NO_ERROR=0/1000"});
  // reset() runs the destructor, which deletes nothing further either.
  dialog.reset();
  EXPECT_EQ(driver.CountOf("DeleteCameraEx"), 1u);
}

}  // namespace
