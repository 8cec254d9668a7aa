// The camera's image-processor operations on the simulated ZQ10: settings round trips, refused
// values, the image-processor defaults of the initialisation and the default-LUT warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "BringupSupport.h"
#include "driver/CameraZQ10.h"
#include "parts/DefaultLut.h"

namespace zq::driver::bringup {
namespace {

// Each test makes its own camera on the board simulator, not on a scripted board.
class ImageFacadeTest : public SimulatorTest {
 protected:
  // A ZQ10 on the simulator, initialised with the default settings.
  CCameraZQ10* CreateInitialised() {
    // The handle is a CCameraCore pointer; the dynamic cast yields null when the created camera is
    // not a ZQ10.
    void* handle = CAM_CreateCameraEx("ZQ10:1", 1);
    auto* camera = dynamic_cast<CCameraZQ10*>(static_cast<CCameraCore*>(handle));
    if (camera == nullptr) return nullptr;
    // The conditions short-circuit. Flag 1 asks InitCamera to load the default settings, and a
    // finished initialisation that still carries an error also yields null, so every ASSERT_NE
    // below catches it.
    if (CAM_RegisterCallbackEx(handle, &ReportLog::Callback, &log_) != 1 ||
        CAM_InitCameraEx(handle, 0, reinterpret_cast<void*>(1)) != 1 || !log_.WaitFor(1) ||
        log_.Reports()[0].error != kCAM_NO_ERROR) {
      return nullptr;
    }
    return camera;
  }

  // Shared by CreateInitialised; each camera's init report is expected as its first entry.
  ReportLog log_;
};

TEST_F(ImageFacadeTest, InitialisationLoadsTheImageProcessorDefaults) {
  CCameraZQ10* camera = CreateInitialised();
  ASSERT_NE(camera, nullptr);
  // Every output starts at a value other than the expected default, so a getter that left it
  // untouched would fail.
  tagCAM_IP_ORIENTATION orientation = kCAM_IP_ORIENTATION_ROTATE180;
  int32_t mount = -1;
  ASSERT_EQ(camera->GetIPOrientation(1, &orientation, &mount), 1);
  EXPECT_EQ(orientation, kCAM_IP_ORIENTATION_NONE);
  tagCAM_IP_SHARPNESS sharpness = static_cast<tagCAM_IP_SHARPNESS>(0);
  ASSERT_EQ(camera->GetIPSharpness(1, &sharpness), 1);
  EXPECT_EQ(sharpness, 1);
  tagCAM_IP_COLOR_MODE color = static_cast<tagCAM_IP_COLOR_MODE>(1);
  ASSERT_EQ(camera->GetIPColor(1, &color), 1);
  EXPECT_EQ(color, 0);
  tagCAM_IP_CONTRAST_MODE contrast = static_cast<tagCAM_IP_CONTRAST_MODE>(0);
  ASSERT_EQ(camera->GetIPContrastMode(1, &contrast), 1);
  EXPECT_EQ(contrast, 1);
  // All four channels, 0 to 3, carry the same defaults: input 0 to 2047, gamma 1, output 0 to
  // 1023.
  for (int32_t channel = 0; channel <= 3; ++channel) {
    tagCAM_IP_LEVEL_ADJUST_EX level{channel, -1, -1, -1.0, -1, -1};
    ASSERT_EQ(camera->GetIPLuminanceLevel(1, &level), 1) << channel;
    EXPECT_EQ(level.channel, channel);
    EXPECT_EQ(level.inputLow, 0) << channel;
    EXPECT_EQ(level.inputHigh, 2047) << channel;
    EXPECT_EQ(level.gamma, 1.0) << channel;
    EXPECT_EQ(level.outputLow, 0) << channel;
    EXPECT_EQ(level.outputHigh, 1023) << channel;
  }
}

TEST_F(ImageFacadeTest, SettingsRoundTripThroughTheCamera) {
  CCameraZQ10* camera = CreateInitialised();
  ASSERT_NE(camera, nullptr);

  // Sharpness 2 is accepted and read back; the default is 1.
  ASSERT_EQ(camera->SetIPSharpness(1, static_cast<tagCAM_IP_SHARPNESS>(2)), 1);
  tagCAM_IP_SHARPNESS sharpness{};
  ASSERT_EQ(camera->GetIPSharpness(1, &sharpness), 1);
  EXPECT_EQ(sharpness, 2);

  ASSERT_EQ(camera->SetIPOrientation(1, kCAM_IP_ORIENTATION_ROTATE180, 0), 1);
  tagCAM_IP_ORIENTATION orientation{};
  int32_t mount = 0;
  ASSERT_EQ(camera->GetIPOrientation(1, &orientation, &mount), 1);
  EXPECT_EQ(orientation, kCAM_IP_ORIENTATION_ROTATE180);

  // Only the red channel changes.
  const tagCAM_IP_LEVEL_ADJUST_EX red{1, 100, 1900, 0.8, 10, 1000};
  ASSERT_EQ(camera->SetIPLuminanceLevel(1, &red), 1);
  // The channel field picks which channel is read; the other fields are overwritten.
  tagCAM_IP_LEVEL_ADJUST_EX level{1, 0, 0, 0.0, 0, 0};
  ASSERT_EQ(camera->GetIPLuminanceLevel(1, &level), 1);
  EXPECT_EQ(level.inputLow, 100);
  EXPECT_EQ(level.inputHigh, 1900);
  EXPECT_EQ(level.gamma, 0.8);
  EXPECT_EQ(level.outputLow, 10);
  EXPECT_EQ(level.outputHigh, 1000);
  // Channel 2 still has its default upper input of 2047, so levels are kept per channel.
  level = {2, 0, 0, 0.0, 0, 0};
  ASSERT_EQ(camera->GetIPLuminanceLevel(1, &level), 1);
  EXPECT_EQ(level.inputHigh, 2047);

  ASSERT_EQ(camera->SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(1)), 1);
  ASSERT_EQ(camera->SetIPContrastMode(1, static_cast<tagCAM_IP_CONTRAST_MODE>(2)), 1);
  tagCAM_IP_COLOR_MODE color{};
  tagCAM_IP_CONTRAST_MODE contrast{};
  ASSERT_EQ(camera->GetIPColor(1, &color), 1);
  ASSERT_EQ(camera->GetIPContrastMode(1, &contrast), 1);
  EXPECT_EQ(color, 1);
  EXPECT_EQ(contrast, 2);
}

// Every refused call must return 0 with its own error pair. The settings read afterwards must
// still be the defaults.
TEST_F(ImageFacadeTest, RefusedValuesGiveThePartsErrorAndKeepTheOldSetting) {
  CCameraZQ10* camera = CreateInitialised();
  ASSERT_NE(camera, nullptr);
  struct Case {
    const char* what;
    std::function<int(CCameraZQ10&)> call;
    int error;
  };
  // Reversed: the low input of 1900 exceeds the high input of 100.
  const tagCAM_IP_LEVEL_ADJUST_EX reversed{0, 1900, 100, 1.0, 0, 1023};
  // An upper input of 2048 is one past the 2047 maximum.
  const tagCAM_IP_LEVEL_ADJUST_EX beyondInput{0, 0, 2048, 1.0, 0, 1023};
  const Case cases[] = {
      {"sharpness 3", [](CCameraZQ10& c) { return c.SetIPSharpness(1, static_cast<tagCAM_IP_SHARPNESS>(3)); },
       kCAM_IP_INVALID_SHARPNESS},
      {"sharpness asynchronous",
       [](CCameraZQ10& c) { return c.SetIPSharpness(0, static_cast<tagCAM_IP_SHARPNESS>(2)); },
       kCAM_WRONG_SYNCHRONIZED_MODE},
      {"orientation 4", [](CCameraZQ10& c) { return c.SetIPOrientation(1, static_cast<tagCAM_IP_ORIENTATION>(4), 0); },
       kCAM_IP_INVALID_ORIENTATION},
      {"colour 2", [](CCameraZQ10& c) { return c.SetIPColor(1, static_cast<tagCAM_IP_COLOR_MODE>(2)); },
       kCAM_IP_INVALID_COLOR_MODE},
      {"level input reversed", [&](CCameraZQ10& c) { return c.SetIPLuminanceLevel(1, &reversed); },
       kCAM_IP_INVALID_LEVEL_ADJUST},
      {"level input beyond 2047", [&](CCameraZQ10& c) { return c.SetIPLuminanceLevel(1, &beyondInput); },
       kCAM_IP_INVALID_LEVEL_ADJUST},
      {"level null", [](CCameraZQ10& c) { return c.SetIPLuminanceLevel(1, nullptr); }, kCAM_API_INVALID_PARAM},
  };
  // The error pair is read after each call, so each case checks its own stored error.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(*camera), 0) << c.what;
    EXPECT_EQ(Pair(camera), ErrorPair(c.error)) << c.what;
  }
  tagCAM_IP_SHARPNESS sharpness{};
  tagCAM_IP_ORIENTATION orientation = kCAM_IP_ORIENTATION_ROTATE180;
  int32_t mount = 0;
  tagCAM_IP_COLOR_MODE color = static_cast<tagCAM_IP_COLOR_MODE>(1);
  tagCAM_IP_LEVEL_ADJUST_EX level{0, 0, 0, 0.0, 0, 0};
  ASSERT_EQ(camera->GetIPSharpness(1, &sharpness), 1);
  ASSERT_EQ(camera->GetIPOrientation(1, &orientation, &mount), 1);
  ASSERT_EQ(camera->GetIPColor(1, &color), 1);
  ASSERT_EQ(camera->GetIPLuminanceLevel(1, &level), 1);
  // These are the initialisation defaults, so none of the refused calls changed anything.
  EXPECT_EQ(sharpness, 1);
  EXPECT_EQ(orientation, kCAM_IP_ORIENTATION_NONE);
  EXPECT_EQ(color, 0);
  EXPECT_EQ(level.inputLow, 0);
  EXPECT_EQ(level.inputHigh, 2047);
}

// The first camera is created but not initialised. The second comes from CreateInitialised.
TEST_F(ImageFacadeTest, ColourSpaceChecksTheFunctionBeforeTheCallMode) {
  void* handle = CAM_CreateCameraEx("ZQ10:1", 1);
  auto* created = static_cast<CCameraZQ*>(static_cast<CCameraCore*>(handle));
  ASSERT_NE(created, nullptr);
  tagCAM_IP_COLOR_SPACE_MODE space{};
  // In the uninitialised state, the state check answers before the call-mode check.
  EXPECT_EQ(created->SetIPColorSpace(0, space), 0);
  EXPECT_EQ(Pair(created), ErrorPair(kCAM_API_CALLED_IN_INVALID_STATE)) << "not initialised yet: the id refuses first";
  // Deleted before the next camera is created, so only one camera exists at a time.
  ASSERT_EQ(CAM_DeleteCameraEx(handle, 1), 1);

  CCameraZQ10* camera = CreateInitialised();
  ASSERT_NE(camera, nullptr);
  // Once initialised, the same call is refused for its asynchronous mode instead.
  EXPECT_EQ(camera->SetIPColorSpace(0, space), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_WRONG_SYNCHRONIZED_MODE));
}

TEST_F(ImageFacadeTest, ColourMatrixRoundTripsAndARefusedCoefficientKeepsTheOldOne) {
  CCameraZQ10* camera = CreateInitialised();
  ASSERT_NE(camera, nullptr);
  // Each coefficient holds sign, integer and fraction fields. The loop sets a diagonal of +1.0 and
  // leaves the rest at zero.
  tagCAM_EST_DECIMAL matrix[3][4] = {};
  for (int row = 0; row < 3; ++row) matrix[row][row] = {0, 1, 0};
  // Sign 1 with a zero integer and fraction 64, and a positive 3 with fraction 127, check that the
  // sign and fraction fields survive the round trip.
  matrix[0][1] = {1, 0, 64};
  matrix[2][3] = {0, 3, 127};
  ASSERT_EQ(camera->SetIP3x4Matrix(1, matrix), 1);

  // All other entries are zero and accepted, so the refusal comes from the one coefficient of
  // +4.0.
  tagCAM_EST_DECIMAL refused[3][4] = {};
  refused[1][1] = {0, 4, 0};  // from +4.0 the head cannot hold it
  EXPECT_EQ(camera->SetIP3x4Matrix(1, refused), 0);
  EXPECT_EQ(Pair(camera), ErrorPair(kCAM_API_INVALID_PARAM));

  tagCAM_EST_DECIMAL read[3][4] = {};
  // The read-back must equal the first matrix in every field, so the refused matrix changed no
  // entry.
  ASSERT_EQ(camera->GetIP3x4Matrix(1, read), 1);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(read[row][column].sign, matrix[row][column].sign) << row << column;
      EXPECT_EQ(read[row][column].integer, matrix[row][column].integer) << row << column;
      EXPECT_EQ(read[row][column].fraction, matrix[row][column].fraction) << row << column;
    }
  }
}

// Runs the test inside its own folder, which the ZQ10's default LUT is read from.
class DefaultLutTest : public SimulatorTest {
 protected:
  // The working directory is saved and then changed, and the remembered LUT folders are reset, so
  // creation looks for the default LUT in this test's folder.
  void SetUp() override {
    SimulatorTest::SetUp();
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    previous_ = buffer;
    // dir_ is supplied by SimulatorTest.
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    zq::parts::ResetRememberedLutFoldersForTest();
  }
  // Restores the saved directory and resets the remembered folders again, so later tests do not
  // inherit this test's folder.
  void TearDown() override {
    SimulatorTest::TearDown();
    // previous_ stays empty when SetUp stopped before saving it, and then there is nothing to
    // return to.
    if (!previous_.empty()) {
      EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
    zq::parts::ResetRememberedLutFoldersForTest();
  }
  std::string previous_;
};

// Creation succeeds in every case. The LUT result is left only as the stored error of the new
// handle.
TEST_F(DefaultLutTest, CreationLeavesTheDefaultLutWarning) {
  struct Case {
    const char* what;
    const char* content;  // null: no file
    int error;
  };
  // A null content means the file is absent. The other files break the first index or the 2047
  // ceiling, and the last is a valid two-line table.
  const Case cases[] = {
      {"no file", nullptr, kCAM_CANNOT_READ_DEFAULT_LUT},
      {"wrong index", "1 0 0 0 0\n", kCAM_INVALID_DEFAULT_LUT},
      {"value beyond 2047", "0 0 2048 0 0\n", kCAM_INVALID_DEFAULT_LUT},
      {"valid", "0 0 0 0 0\n1 1 1 1 1\n", kCAM_NO_ERROR},
  };
  // The file name is fixed for the ZQ10 and board 1, matching the "ZQ10:1" camera created below.
  const std::string path = dir_.File(zq::parts::DefaultLutFileName(zq::parts::LutModel::kZQ10, 1));
  for (const Case& c : cases) {
    // Removing the file first keeps the previous case's file from being read.
    std::remove(path.c_str());
    if (c.content != nullptr) zq::test::WriteTextFile(path, c.content);
    void* handle = CAM_CreateCameraEx("ZQ10:1", 1);
    ASSERT_NE(handle, nullptr) << c.what;
    // Only the first member of the pair is compared.
    EXPECT_EQ(Pair(handle).first, c.error) << c.what;
    // Deleted inside the loop, so each case creates a fresh camera that reads the file again.
    ASSERT_EQ(CAM_DeleteCameraEx(handle, 1), 1) << c.what;
  }
}

}  // namespace
}  // namespace zq::driver::bringup
