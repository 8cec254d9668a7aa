#pragma once
// Whole updates on the board simulator through the function interface: a camera opened by name
// with its reports logged, and a thread that runs the manual clock on while the test waits
// (quickly through the prepare wait, in steps a little longer than the head's answers otherwise).
// Threads: the test's thread; the clock's thread, which looks at the camera's update step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../bringup/ModelCameraSupport.h"
#include "board/CameraBoardZQSimulator.h"
#include "driver/CamApi.h"
#include "platform/Clock.h"

namespace zq::driver::update {

class UpdateSimulatorFixture : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    CCameraBoardZQSimulator::ResetProcessStateForTests();
    clock_ = std::make_unique<zq::platform::ManualClock>();
    driver_ = std::thread([this] {
      while (!stop_.load()) {
        int32_t step = 0;
        {
          std::lock_guard lock(cameraMutex_);
          step = camera_ != nullptr ? camera_->UpdateStep() : 0;
        }
        const bool waiting = step == CCameraZQ::E_UPDATE_STEP_PREPARE || step == CCameraZQ::E_UPDATE_STEP_WAIT_READY;
        clock_->Advance(waiting ? 250 : 31);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void Open(const char* name) {
    void* created = CAM_CreateCameraEx(name, 1);
    ASSERT_NE(created, nullptr);
    handle_ = created;
    {
      std::lock_guard lock(cameraMutex_);
      camera_ = static_cast<CCameraZQ*>(static_cast<CCameraCore*>(created));
    }
    ASSERT_EQ(CAM_RegisterCallbackEx(handle_, &bringup::ReportLog::Callback, &log_), 1);
  }
  void TearDown() override {
    {
      std::lock_guard lock(cameraMutex_);
      camera_ = nullptr;
    }
    if (handle_ != nullptr) CAM_DeleteCameraEx(handle_, 1);
    stop_.store(true);
    driver_.join();
    SimulatorTest::TearDown();
    clock_.reset();
  }
  // Waits for the end of the update: callback 16, or 17 with 100.
  bool WaitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (log_.Count(kCAM_CALLBACK_UPDATE_FAILED) > 0) return true;
      for (const bringup::Report& r : log_.Of(kCAM_CALLBACK_UPDATE_PROGRESS)) {
        if (r.value == 100) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::vector<bringup::Report> UpdateReports() {
    std::vector<bringup::Report> found;
    for (const bringup::Report& r : log_.Reports()) {
      if (r.id >= kCAM_CALLBACK_UPDATE_PREPARED && r.id <= kCAM_CALLBACK_UPDATE_PROGRESS) found.push_back(r);
    }
    return found;
  }

  std::unique_ptr<zq::platform::ManualClock> clock_;
  std::thread driver_;
  std::atomic<bool> stop_{false};
  std::mutex cameraMutex_;  // the clock's thread looks at the camera's update step
  CCameraZQ* camera_ = nullptr;
  void* handle_ = nullptr;
  bringup::ReportLog log_;
};

}  // namespace zq::driver::update
