// Whole CIF3 updates on the board simulator with its CIF3 extension, through the function
// interface, with the manual clock run in steps: a board component on the bare "PCIF3:1" object
// (reports, packets, the area in "_FWorFPGAMemory.mem" and read back through parameters 125 and
// 136), and a head program on a CIF3 object in state 1 (powered on first, started by callback 25).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "../update/UpdateSimulatorFixture.h"
#include "Cif3Support.h"
#include "board/CameraBoardZQSimulator.h"
#include "driver/CamApi.h"

namespace zq::driver::cif3test {
namespace {

using bringup::Report;
using bringup::ReportLog;

class Cif3SimulatorTest : public update::UpdateSimulatorFixture {
 protected:
  std::string Model() const override { return "ZQ13"; }
  // A byte read back through a read-back parameter (E_PRMID_FLASH_DATA or E_PRMID_CPU_DATA) at
  // an address.
  uint8_t ReadBack(tagE_PRMID parameter, uint32_t address) {
    uint16_t words[2] = {static_cast<uint16_t>(address), static_cast<uint16_t>(address >> 16)};
    camera_->Board()->SetCameraParam(parameter, words, 4);
    uint16_t word = 0;
    int32_t bytes = 2;
    camera_->Board()->GetCameraParam(parameter, &word, &bytes);
    return static_cast<uint8_t>(word);
  }
};

void ExpectSuccess(const std::vector<Report>& reports, size_t packets) {
  std::string seen;
  for (const Report& r : reports)
    seen += " " + std::to_string(r.id) + "/" + std::to_string(r.value) + "/" + std::to_string(r.error);
  ASSERT_EQ(reports.size(), packets + 3) << seen;
  EXPECT_EQ(reports[0].id, kCAM_CALLBACK_UPDATE_PREPARED);
  EXPECT_EQ(reports[1].id, kCAM_CALLBACK_UPDATE_WRITING);
  uint64_t previous = 1;
  for (size_t i = 2; i + 1 < reports.size(); ++i) {
    ASSERT_EQ(reports[i].id, kCAM_CALLBACK_UPDATE_PROGRESS) << i;
    EXPECT_GE(reports[i].value, previous) << i;
    EXPECT_LE(reports[i].value, 99u) << i;
    EXPECT_EQ(reports[i].error, kCAM_NO_ERROR) << i;
    previous = reports[i].value;
  }
  EXPECT_EQ(reports[2].value, 1u);
  EXPECT_EQ(reports.back().id, kCAM_CALLBACK_UPDATE_PROGRESS);
  EXPECT_EQ(reports.back().value, 100u);
}

TEST_F(Cif3SimulatorTest, BoardComponentOnTheBareBoard) {
  Open("PCIF3:1");
  std::vector<uint8_t> image(0x100);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i ^ 0x5A);
  tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, kCAM_EST_UPDATE_FPGA1, static_cast<uint32_t>(image.size()),
                                image.data()};
  ASSERT_EQ(CAM_EST_UpdateEx(handle_, 0, &record), 1);
  ASSERT_TRUE(WaitForEnd());
  ExpectSuccess(UpdateReports(), 128);
  uint16_t area = 0;
  int32_t bytes = 2;
  ASSERT_EQ(camera_->Board()->GetCameraParam(E_PRMID_UPDATE_AREA, &area, &bytes), VREL_OK);
  EXPECT_EQ(area, 2);
  std::ifstream file("_FWorFPGAMemory.mem", std::ios::binary);
  const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(stored.size(), 0x400000u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), stored.begin()));
  EXPECT_EQ(std::count(stored.begin() + 0x100, stored.end(), uint8_t{0xFF}), 0x400000 - 0x100);
  for (uint32_t address : {0u, 0x10u, 0xFFu})
    EXPECT_EQ(ReadBack(E_PRMID_FLASH_DATA, address), image[address]) << address;
  EXPECT_EQ(ReadBack(E_PRMID_FLASH_DATA, 0x100), 0xFF);
  EXPECT_EQ(ReadBack(E_PRMID_FLASH_DATA, 0x3FFFFF), 0xFF);
}

TEST_F(Cif3SimulatorTest, BoardCpuFirmwareReadsBackThroughTheCpuMemory) {
  Open("PCIF3:1");
  std::vector<uint8_t> image(1000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 3 + 1);
  tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, kCAM_EST_UPDATE_FIRM_APPL, static_cast<uint32_t>(image.size()),
                                image.data()};
  ASSERT_EQ(CAM_EST_UpdateEx(handle_, 0, &record), 1);
  ASSERT_TRUE(WaitForEnd());
  ExpectSuccess(UpdateReports(), 15);
  unsigned char back[16] = {};
  ASSERT_EQ(CAM_EST_GetFWCPUMemoryDataEx(handle_, 1, 0x80000, sizeof(back), back), 1);
  EXPECT_TRUE(std::equal(back, back + sizeof(back), image.begin()));
  ASSERT_EQ(CAM_EST_GetFWCPUMemoryDataEx(handle_, 1, 0x80000 + 1000, 1, back), 1);
  EXPECT_EQ(back[0], 0xFF);
}

TEST_F(Cif3SimulatorTest, HeadProgramPowersTheHeadOnFirst) {
  Open("PCIF3:1");
  std::vector<uint8_t> image(0x400, 0x11);
  tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, kCAM_EST_UPDATE_TG, static_cast<uint32_t>(image.size()), image.data()};
  // The head is switched on, then started in update mode by instruction 68 (callback 25).
  ASSERT_EQ(CAM_EST_UpdateEx(handle_, 0, &record), 1);
  uint16_t status = 0;
  int32_t bytes = 2;
  ASSERT_EQ(camera_->Board()->GetCameraParam(E_PRMID_STATUS, &status, &bytes), VREL_OK);
  EXPECT_EQ(status & (kStatusPowered | kStatusUpdateMode), kStatusPowered | kStatusUpdateMode);
  // The head takes the packets (the whole program takes too long for a test: the first ones).
  ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_UPDATE_PROGRESS, 2));
  const std::vector<Report> reports = UpdateReports();
  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports[0].id, kCAM_CALLBACK_UPDATE_PREPARED);
  EXPECT_EQ(reports[1].id, kCAM_CALLBACK_UPDATE_WRITING);
  EXPECT_EQ(reports[2].value, 1u);
  EXPECT_EQ(log_.Count(kCAM_CALLBACK_UPDATE_FAILED), 0u);
  EXPECT_EQ(ReadBack(E_PRMID_FLASH_DATA, 0x107), 0x11);  // the first packet of 264 bytes
}

TEST_F(Cif3SimulatorTest, WithoutTheExtensionTheHeadStartsAsTheBoardLibraryKnowsIt) {
  WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:ZQ13\n[Simulator]\nCIF3Extension=0\n");
  Open("PCIF3:1");
  uint16_t status = 0;
  int32_t bytes = 2;
  ASSERT_EQ(camera_->Board()->GetCameraParam(E_PRMID_STATUS, &status, &bytes), VREL_OK);
  EXPECT_EQ(status, 0x04E2);
}

}  // namespace
}  // namespace zq::driver::cif3test
