#pragma once
// Shared pieces of the recording tests: a ZQ10 whose recording state the tests can read, an
// application callback that keeps the reports (with the file path of each closed recording),
// and a fixture that brings the camera up to idle on the board simulator in its own folder.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "../bringup/BringupSupport.h"
#include "driver/CameraZQ10.h"
#include "services/VideoRecorder.h"

namespace zq::driver::recording {

// A ZQ10 that lets the tests look at its recorder and live-view settings.
class RecordingCamera : public CCameraZQ10 {
 public:
  bool AnyChannelRecording() const { return m_pVideoRecorder != nullptr && m_pVideoRecorder->AskRunning(-1) != 0; }
  int32_t ChannelCount() const { return m_pVideoRecorder != nullptr ? m_pVideoRecorder->AllChannel() : 0; }
  bool RecorderImageSize(int32_t* width, int32_t* height) const {
    return m_pVideoRecorder != nullptr && m_pVideoRecorder->GetImageSize(width, height) != 0;
  }
  // The live-view settings themselves (the getters report the saved ones while recording).
  int32_t LiveWidth() const { return m_lvWidth; }
  int32_t LiveHeight() const { return m_lvHeight; }
  int32_t LiveBinning() const { return m_lvBinning; }
  int32_t LiveZoomValue() const { return m_lvZoomValue; }
  bool RecordingFlag() const { return m_recording.load() != 0; }
  bool RecordingEndFlag() const { return m_recordingEnd.load() != 0; }
  uint32_t RecordFrameRate() const { return m_recFrameRate; }
  // What a running recording holds: the flag and the two live-view widths.
  void SetRecordingWidths(int32_t liveWidth, int32_t savedWidth, bool recording) {
    m_lvCondition.width = liveWidth;
    m_savedLvCondition.width = savedWidth;
    m_recording.store(recording ? 1 : 0);
  }
};

struct RecReport {
  tagCAM_CALLBACK_ID id;
  uint64_t value;
  int64_t value2;
  tagCAM_ERROR error;
  std::string path;  // callback 10: the file named by value2
};

// Collects the application's reports (delivery thread) for the test's thread.
class RecordingLog {
 public:
  static void Callback(void*, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error, void* user) {
    auto* log = static_cast<RecordingLog*>(user);
    RecReport report{id, value, value2, error, {}};
    // The path is the camera's until the channel records again: copied while the report lasts.
    if (id == kCAM_CALLBACK_REC_EVENT_10 && value2 != 0) report.path = reinterpret_cast<const char*>(value2);
    if (id == kCAM_CALLBACK_REC_FRAME && value2 != 0) {
      // value2 points at the pointer to the recorded frame.
      const auto* frame = *reinterpret_cast<unsigned char* const*>(value2);
      if (frame == nullptr) report.value2 = -1;
    }
    std::unique_lock lock(log->mutex_);
    log->reports_.push_back(report);
    log->changed_.notify_all();
    // A held report keeps the delivery thread (and every report behind it) here.
    log->changed_.wait(lock, [&] { return log->holdAt_ != id; });
  }
  // Holds the delivery of reports at the next report of id until Release.
  void HoldAt(tagCAM_CALLBACK_ID id) {
    std::lock_guard lock(mutex_);
    holdAt_ = id;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    holdAt_ = -1;
    changed_.notify_all();
  }
  // Waits (generously: only a broken camera makes it wait long) until the reports satisfy done.
  bool WaitUntil(const std::function<bool(const std::vector<RecReport>&)>& done,
                 std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(reports_); });
  }
  bool WaitForCount(tagCAM_CALLBACK_ID id, size_t count) {
    return WaitUntil([&](const std::vector<RecReport>& reports) { return CountOf(reports, id) >= count; });
  }
  size_t Count(tagCAM_CALLBACK_ID id) {
    std::lock_guard lock(mutex_);
    return CountOf(reports_, id);
  }
  std::vector<RecReport> Reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    reports_.clear();
  }
  static size_t CountOf(const std::vector<RecReport>& reports, tagCAM_CALLBACK_ID id) {
    size_t n = 0;
    for (const RecReport& r : reports) n += r.id == id ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecReport> reports_;
  int32_t holdAt_ = -1;
};

// Live-view size, binning and zoom.
struct LiveSettings {
  int32_t width = -1, height = -1;
  int32_t binning = -1;
  int32_t zoomX = -1, zoomY = -1;
  double rate = -1.0;
  bool operator==(const LiveSettings&) const = default;
};
inline void PrintTo(const LiveSettings& s, std::ostream* out) {
  *out << s.width << "x" << s.height << " binning " << s.binning << " zoom " << s.rate << " at (" << s.zoomX << ", "
       << s.zoomY << ")";
}

// A recording camera initialised on the simulated ZQ10, in the test's own folder (which is the
// current directory: recordings and the MPEG settings live there).
class RecordingTest : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    bringup::SimulatorTest::SetUp();
    camera_ = new RecordingCamera();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1) << camera_->ErrorCode();
    ASSERT_EQ(camera_->RegisterCallback(&RecordingLog::Callback, &log_), 1);
    ASSERT_EQ(camera_->InitCamera(0, reinterpret_cast<void*>(1)), 1) << camera_->ErrorCode();
    ASSERT_TRUE(log_.WaitForCount(kCAM_CALLBACK_INIT_COMPLETE, 1));
    ASSERT_EQ(camera_->State(), kCamStateIdle);
    log_.Clear();
  }
  void TearDown() override {
    log_.Release();
    if (camera_ != nullptr) {
      camera_->DeleteCamera(1);
      delete camera_;
      camera_ = nullptr;
    }
    bringup::SimulatorTest::TearDown();
  }
  std::pair<int, int> Error() { return Pair(camera_); }
  // Starts a recording with the usual arguments.
  int Start(uint32_t channel, const std::string& name, int format, uint32_t frameInterval = 0) {
    std::string text = name;
    return camera_->StartRECRecord(0, channel, 0, frameInterval, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr, 0,
                                   text.data(), static_cast<tagCAM_REC_FORMAT>(format), nullptr);
  }
  // Live-view size, binning and zoom as the getters report them.
  LiveSettings Live() {
    LiveSettings s;
    tagCAM_LV_BINNING_MODE binning{};
    EXPECT_EQ(camera_->GetLVImageSize(1, &s.width, &s.height), 1);
    EXPECT_EQ(camera_->GetLVBinningMode(1, &binning), 1);
    EXPECT_EQ(camera_->GetLVZoom(1, &s.zoomX, &s.zoomY, &s.rate), 1);
    s.binning = binning;
    return s;
  }

  RecordingLog log_;
  RecordingCamera* camera_ = nullptr;
};

}  // namespace zq::driver::recording
