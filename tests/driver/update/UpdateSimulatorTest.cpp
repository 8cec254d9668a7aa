// Whole updates of the ZQ11 and ZQ12 on the board simulator's update memory, through the function
// interface, with the manual clock advanced in steps: the reports in order, the image in
// "_FWorFPGAMemory.mem" and (ZQ11) in the flash window of the target's area, and the simulator's
// injected checksum and write errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "UpdateSimulatorFixture.h"
#include "UpdateSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "platform/Clock.h"

namespace zq::driver::update {
namespace {

using bringup::Report;
using bringup::ReportLog;

struct UpdateRun {
  const char* model;
  int32_t path;  // the simulator's test path (injected errors)
};

class UpdateSimulatorTest : public UpdateSimulatorFixture, public ::testing::WithParamInterface<UpdateRun> {
 protected:
  std::string Model() const override { return GetParam().model; }
  void SetUp() override {
    UpdateSimulatorFixture::SetUp();
    Open((Model() + ":1").c_str());
  }
};

void PrintTo(const UpdateRun& run, std::ostream* os) { *os << run.model << " test path " << run.path; }

// The reports of one update that ends well: 14, 15, 17 rising from 1 to at most 99 (those of
// resent packets carrying 151), then 17 with 100 once and no 16.
void ExpectSuccess(const std::vector<Report>& reports, size_t packets, size_t resentPackets) {
  ASSERT_EQ(reports.size(), packets + 3);
  EXPECT_EQ(reports[0].id, kCAM_CALLBACK_UPDATE_PREPARED);
  EXPECT_EQ(reports[1].id, kCAM_CALLBACK_UPDATE_WRITING);
  uint64_t previous = 1;
  size_t resent = 0;
  for (size_t i = 2; i + 1 < reports.size(); ++i) {
    const Report& r = reports[i];
    ASSERT_EQ(r.id, kCAM_CALLBACK_UPDATE_PROGRESS) << i;
    EXPECT_GE(r.value, previous) << i;
    EXPECT_LE(r.value, 99u) << i;
    previous = r.value;
    resent += r.error == kCAM_CAMERA_ROM_WRITE_ERROR ? 1 : 0;
  }
  EXPECT_EQ(reports[2].value, 1u);
  EXPECT_EQ(resent, resentPackets);
  EXPECT_EQ(reports.back().id, kCAM_CALLBACK_UPDATE_PROGRESS);
  EXPECT_EQ(reports.back().value, 100u);
}

class UpdateWholeRunTest : public UpdateSimulatorTest {};

TEST_P(UpdateWholeRunTest, WritesTheImageIntoTheTargetArea) {
  constexpr int32_t kTarget = kCAM_EST_UPDATE_FIRM_APPL;  // area 1
  std::vector<uint8_t> image = TestImage(20001, 11);      // 101 packets: 100 of 200 bytes, one of 2
  const std::vector<uint8_t> original = image;
  tagCAM_EST_UPDATE_DATA record = Record(image, kTarget);
  ASSERT_EQ(CAM_EST_UpdateEx(handle_, 0, &record), 1) << Pair(handle_).first;
  std::fill(image.begin(), image.end(), 0);  // the caller's buffer is no longer needed
  ASSERT_TRUE(WaitForEnd());
  ExpectSuccess(UpdateReports(), 101, 0);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_UPDATE_FAILED), 0u);

  std::ifstream file("_FWorFPGAMemory.mem", std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GE(stored.size(), original.size() + 1);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), stored.begin()));
  EXPECT_EQ(stored[original.size()], 0xFF) << "the odd image's pad byte";

  if (GetParam().model == std::string("ZQ11")) {
    constexpr uint32_t kArea1Flash = 0x390000;
    std::vector<unsigned char> flash(64, 0);
    ASSERT_EQ(CAM_EST_GetFWMemoryDataEx(handle_, 1, kArea1Flash, 64, flash.data()), 1) << Pair(handle_).first;
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), original.begin()));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, UpdateWholeRunTest, ::testing::Values(UpdateRun{"ZQ11", 0}, UpdateRun{"ZQ12", 0}),
                         [](const auto& info) { return std::string(info.param.model); });

// The simulator's injected checksum errors begin after a good packet: a first update of one
// packet, then a second whose one packet meets them (three wrong sums for test path 1, four for
// 2). The write errors (paths 3 and 4) answer 20 ms after the packet, which a run on the manual
// clock cannot order against the packet's own state; the scripted head covers their resends.
class UpdateInjectionTest : public UpdateSimulatorTest {};

TEST_P(UpdateInjectionTest, ResendsThenSucceedsOrFails) {
  const UpdateRun run = GetParam();
  ASSERT_EQ(CAM_EST_SetBehaviorModeEx(handle_, 1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(run.path), 0), 1)
      << Pair(handle_).first;
  std::vector<uint8_t> first = TestImage(64, 3);
  tagCAM_EST_UPDATE_DATA record = Record(first, kCAM_EST_UPDATE_FIRM_BOOT);
  ASSERT_EQ(CAM_EST_UpdateEx(handle_, 0, &record), 1) << Pair(handle_).first;
  ASSERT_TRUE(WaitForEnd());
  ExpectSuccess(UpdateReports(), 1, 0);

  const size_t before = UpdateReports().size();
  std::vector<uint8_t> second = TestImage(99, 5);
  record = Record(second, kCAM_EST_UPDATE_FIRM_BOOT);
  ASSERT_EQ(CAM_EST_UpdateEx(handle_, 0, &record), 1) << Pair(handle_).first;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (UpdateReports().size() < before + 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<Report> all = UpdateReports();
  const std::vector<Report> reports(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  if (run.path == 2) {
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].id, kCAM_CALLBACK_UPDATE_FAILED);
    EXPECT_EQ(reports[2].error, kCAM_CAMERA_ROM_WRITE_ERROR);
  } else {
    while (UpdateReports().size() < before + 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<Report> done = UpdateReports();
    ExpectSuccess(std::vector<Report>(done.begin() + static_cast<std::ptrdiff_t>(before), done.end()), 1, 1);
  }
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_UPDATE_FAILED), run.path == 2 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, UpdateInjectionTest,
                         ::testing::Values(UpdateRun{"ZQ11", 1}, UpdateRun{"ZQ11", 2}, UpdateRun{"ZQ12", 1},
                                           UpdateRun{"ZQ12", 2}),
                         [](const auto& info) {
                           return std::string(info.param.model) + "Path" + std::to_string(info.param.path);
                         });

}  // namespace
}  // namespace zq::driver::update
