#pragma once
// Shared pieces of the bring-up tests: a "Veltrane.ini" of the test's own folder that binds the
// simulator, and an application callback that records the reports and their threads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/VeltraneIni.h"
#include "driver/CamApi.h"
#include "driver/CameraModels.h"
#include "driver/CameraZQ.h"
#include "testsupport/TempDir.h"

namespace zq::driver::bringup {

struct Report {
  tagCAM_CALLBACK_ID id;
  uint64_t value;
  int64_t value2;
  tagCAM_ERROR error;
  std::thread::id thread;
};

// Collects the application's reports (delivery thread) for the test's thread.
class ReportLog {
 public:
  static void Callback(void*, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error, void* user) {
    auto* log = static_cast<ReportLog*>(user);
    std::lock_guard lock(log->mutex_);
    log->reports_.push_back({id, value, value2, error, std::this_thread::get_id()});
    log->changed_.notify_all();
  }
  // Waits until count reports arrived (generously: only a broken camera makes it wait long).
  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return reports_.size() >= count; });
  }
  // Waits until count reports of the id arrived.
  bool WaitFor(tagCAM_CALLBACK_ID id, size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return CountLocked(id) >= count; });
  }
  size_t Count(tagCAM_CALLBACK_ID id) {
    std::lock_guard lock(mutex_);
    return CountLocked(id);
  }
  std::vector<Report> Of(tagCAM_CALLBACK_ID id) {
    std::lock_guard lock(mutex_);
    std::vector<Report> found;
    for (const Report& r : reports_) {
      if (r.id == id) found.push_back(r);
    }
    return found;
  }
  std::vector<Report> Reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  std::vector<Report> All() { return Reports(); }

 private:
  size_t CountLocked(tagCAM_CALLBACK_ID id) const {
    size_t n = 0;
    for (const Report& r : reports_) n += r.id == id ? 1 : 0;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
};

// A test in its own folder, with its own "Veltrane.ini" that binds board 0 to the simulator
// playing the head Model() names (ZQ10 unless a test says otherwise).
class SimulatorTest : public ::testing::Test {
 protected:
  virtual std::string Model() const { return "ZQ10"; }
  void SetUp() override {
    ResetCameraApiForTests();
    WriteIni("[VirtualCamera]\nEnumMode=2\nName0=CCameraBoardZQSimulator:" + Model() + "\n");
    zq::board::testing::SetVeltraneIniPath(IniPath());
    CCameraZQ::SetPluginPathForTests(dir_.File("Plugins/Yarrick64.so").c_str());
  }
  void TearDown() override {
    if (CurrentCamera() != nullptr) CAM_DeleteCameraEx(CurrentCamera(), 1);
    if (CurrentCamera() != nullptr) delete CurrentCamera();
    ResetCameraApiForTests();
    CCameraZQ::SetPluginPathForTests(nullptr);
    zq::board::testing::SetVeltraneIniPath("");
  }
  std::string IniPath() const { return dir_.File("Veltrane.ini"); }
  void WriteIni(const std::string& text) { zq::test::WriteTextFile(IniPath(), text); }
  std::pair<int, int> Pair(void* camera) {
    tagCAM_ERROR error = kCAM_NO_ERROR;
    tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
    static_cast<CCameraCore*>(camera)->GetDetailError(1, &error, &detail);
    return {error, detail};
  }
  // The pair Pair() gives for an error with the given detail (none unless told).
  static std::pair<int, int> ErrorPair(int32_t error, int32_t detail = kCAM_NO_DETAIL_ERROR) { return {error, detail}; }

  zq::test::ScopedTempDir dir_;
};

}  // namespace zq::driver::bringup
