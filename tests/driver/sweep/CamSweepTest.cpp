// The argument sweep of the CAM_ interface on a simulated ZQ10, in each state the simulator can
// reach (created, initialised, live view running, recording, still capturing): every export,
// call modes 0, 1 and 2, each pointer null, each number at the edges of its documented range
// (ArgumentRanges.h) or else of its type. Each call returns; a value outside its documented range
// is refused; a refused call leaves an error pair and (synchronous calls) every setting as it was;
// after the sweep the camera still delivers ten live frames. The exports whose valid calls change
// the camera for good run on a fresh camera each (the stops share one), which must still be
// deletable afterwards.
// Threads: the test's thread makes every call; reports arrive on the camera's delivery thread.
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "../bringup/BringupSupport.h"
#include "SweepSupport.h"

namespace zq::driver::sweep {
namespace {

using bringup::ReportLog;

constexpr size_t kFrameBytes = 16u << 20;  // more than the largest live frame

enum class SweepState { Created, Initialised, LiveView, Recording, StillCapturing };

// The busy states are swept in parts (every kBusyParts-th export), each its own test, so that
// they run side by side.
constexpr size_t kBusyParts = 4;
constexpr uint32_t kRecordChannel = 1;
// The capture phase of a pixel-shift capture waiting for its continuation after the pre-capture
// image.
constexpr int32_t kCapturePhaseWaitingForContinuation = 5;

class CamSweepTest : public bringup::SimulatorTest {
 protected:
  void SetUp() override {
    bringup::SimulatorTest::SetUp();
    frame_.assign(kFrameBytes, 0);
    handle_ = CAM_CreateCameraEx("ZQ10:1", 1);
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(CAM_RegisterCallbackEx(handle_, &ReportLog::Callback, &log_), 1);
  }

  void Reach(SweepState state) {
    if (state == SweepState::Created) return;
    ASSERT_EQ(CAM_InitCameraEx(handle_, 0, reinterpret_cast<void*>(1)), 1);
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
    if (state == SweepState::Initialised) return;
    if (state == SweepState::Recording) {
      // A recording to an AVI file whose first frame is not handed back: it waits, recording.
      recordPath_ = dir_.File("sweep.avi");
      ASSERT_EQ(CAM_REC_StartRecordEx(handle_, 0, kRecordChannel, 0, 0, static_cast<tagCAM_REC_RECORD_MODE>(0), nullptr,
                                      0, recordPath_.data(), static_cast<tagCAM_REC_FORMAT>(0), nullptr),
                1)
          << Pair(handle_).first;
      ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_REC_FRAME, 1));
      ASSERT_TRUE(StillIn(state));
      return;
    }
    if (state == SweepState::StillCapturing) {
      // A pixel-shift capture with pre-capture: after the pre-capture image the capture waits for
      // its continuation, with a time-out longer than the sweep.
      ASSERT_EQ(CAM_SetTimeoutEx(handle_, 1, 120000), 1);
      ASSERT_EQ(CAM_SIA_SetImageSizeEx(handle_, 1, 2040, 1536), 1);
      ASSERT_EQ(CAM_SIA_SetPreCaptureModeEx(handle_, 1, static_cast<tagCAM_SIA_PRECAPTUREMODE>(1)), 1);
      ASSERT_EQ(CAM_SIA_CaptureEx(handle_, 0, frame_.data()), 1) << Pair(handle_).first;
      ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_SIA_IMAGE, 1));
      ASSERT_EQ(log_.Of(kCAM_CALLBACK_SIA_IMAGE)[0].error, kCAM_NO_ERROR);
      ASSERT_TRUE(StillIn(state));
      return;
    }
    ASSERT_EQ(CAM_LV_StartMovieEx(handle_, 0, frame_.data()), 1);
    ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, 1));
  }

  // Whether the camera is still in the busy state (nothing the sweep called ended it).
  bool StillIn(SweepState state) {
    const auto* camera = static_cast<CCameraZQ*>(static_cast<CCameraCore*>(handle_));
    if (state == SweepState::Recording) return camera->State() == kCamStateRecording;
    return camera->SIAPhase() == kCapturePhaseWaitingForContinuation;
  }

  // Ends a busy state the way an application does (the stop must be taken: the sweep left the
  // recording or capture running), so that live view can start.
  void EndBusyState(SweepState state) {
    if (state == SweepState::Recording) {
      ASSERT_EQ(CAM_REC_StopRecordEx(handle_, 0, kRecordChannel, 0), 1) << Pair(handle_).first;
      ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_REC_FINISHED, 1));
    } else if (state == SweepState::StillCapturing) {
      ASSERT_EQ(CAM_SIA_StopEx(handle_, 1), 1) << Pair(handle_).first;
    }
  }

  // Ten more live frames, started when live view is not running (after initialising a camera
  // that was only created).
  void ExpectTenLiveFrames(SweepState state) {
    if (state == SweepState::Created) {
      ASSERT_EQ(CAM_InitCameraEx(handle_, 0, reinterpret_cast<void*>(1)), 1);
      ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 1));
      ASSERT_EQ(log_.Of(kCAM_CALLBACK_INIT_COMPLETE)[0].error, kCAM_NO_ERROR);
    }
    const size_t before = log_.Count(kCAM_CALLBACK_LV_FRAME);
    if (state == SweepState::LiveView) {
      ASSERT_EQ(CAM_LV_ContinueMovieEx(handle_, 0, frame_.data()), 1) << Pair(handle_).first;
    } else {
      ASSERT_EQ(CAM_LV_StartMovieEx(handle_, 0, frame_.data()), 1) << Pair(handle_).first;
    }
    for (size_t n = 1; n <= 10; ++n) {
      ASSERT_TRUE(log_.WaitFor(kCAM_CALLBACK_LV_FRAME, before + n)) << "frame " << n;
      if (n < 10) {
        ASSERT_EQ(CAM_LV_ContinueMovieEx(handle_, 0, frame_.data()), 1) << "frame " << n;
      }
    }
    EXPECT_EQ(CAM_LV_StopMovieEx(handle_, 1), 1);
  }

  // The settings as the getters read them, by getter; getters whose answers change by themselves
  // (temperatures, progress, levels of live frames) are left out.
  std::map<std::string, std::vector<uint8_t>> Settings() {
    std::map<std::string, std::vector<uint8_t>> values;
    for (const Export& entry : exports_) {
      if (entry.getter && !changing_.contains(entry.name)) values[entry.name] = entry.read(handle_, scratch_);
    }
    return values;
  }

  void LearnChangingGetters() {
    const auto first = Settings();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto second = Settings();
    for (const auto& [name, value] : first) {
      if (second.at(name) != value) changing_.insert(name);
    }
  }

  static std::string Differences(const std::map<std::string, std::vector<uint8_t>>& before,
                                 const std::map<std::string, std::vector<uint8_t>>& after) {
    std::string changed;
    for (const auto& [name, value] : before) {
      if (after.at(name) != value) changed += " " + name;
    }
    return changed;
  }

  tagCAM_ERROR LastError() {
    tagCAM_ERROR error = kCAM_NO_ERROR;
    CAM_GetLastErrorEx(handle_, 1, &error);
    return error;
  }

  // Runs every variant of the exports chosen; returns how many calls were made.
  // With relearn, a call that succeeds may have started something that runs on (a capture, a
  // recording): the getters that change from then on are learnt again.
  size_t Sweep(const std::function<bool(const Export&)>& chosen, bool relearn = false) {
    size_t calls = 0;
    bool started = false;
    for (const Export& entry : exports_) {
      if (!chosen(entry)) continue;
      for (const Variant& variant : entry.variants(scratch_)) {
        // Once a call has started something that runs on by itself (a capture, a recording), its
        // end may change the settings at any moment: refused calls are then judged by their
        // error alone.
        const bool checkSettings = !entry.getter && !started && variant.label.find("mode=0") == std::string::npos &&
                                   variant.label.find("mode=2") == std::string::npos;
        const auto before = checkSettings ? Settings() : std::map<std::string, std::vector<uint8_t>>{};
        CAM_SetLastErrorEx(handle_, 1, kCAM_NO_ERROR, nullptr);
        scratch_.Reset();
        watchdog_.Enter(variant.label);
        const int result = variant.call(handle_);
        watchdog_.Leave();
        ++calls;
        if (result != 0) {
          EXPECT_FALSE(variant.outsideRange) << variant.label << ": accepted a value outside its documented range";
          if (relearn) {
            LearnChangingGetters();
            started = true;
          }
          continue;
        }
        EXPECT_NE(LastError(), kCAM_NO_ERROR) << variant.label << ": refused without an error";
        if (checkSettings) {
          EXPECT_EQ(Differences(before, Settings()), "") << variant.label << ": refused, yet changed";
        }
      }
    }
    return calls;
  }

  std::vector<uint8_t> frame_;
  void* handle_ = nullptr;
  ReportLog log_;
  Scratch scratch_;
  std::vector<Export> exports_ = AllExports();
  std::set<std::string> changing_;
  std::string recordPath_;
  Watchdog watchdog_{std::chrono::seconds(20)};
};

void PrintTo(SweepState state, std::ostream* out) { *out << "state " << static_cast<int>(state); }

class CamSweepStateTest : public CamSweepTest, public ::testing::WithParamInterface<SweepState> {};

TEST_P(CamSweepStateTest, EveryExportAnswersCarelessCallsAndTheCameraStillDelivers) {
  Reach(GetParam());
  LearnChangingGetters();
  const size_t calls = Sweep([](const Export& entry) { return !LastingExports().contains(entry.name); });
  EXPECT_GT(calls, 1000u);
  ExpectTenLiveFrames(GetParam());
}

INSTANTIATE_TEST_SUITE_P(States, CamSweepStateTest,
                         ::testing::Values(SweepState::Created, SweepState::Initialised, SweepState::LiveView),
                         [](const auto& info) {
                           switch (info.param) {
                             case SweepState::Created:
                               return "Created";
                             case SweepState::Initialised:
                               return "Initialised";
                             default:
                               return "LiveView";
                           }
                         });

// Recording and still capturing, each swept in parts: the busy state is reached, the part's
// exports swept, the recording or capture stopped, and ten live frames follow.
class CamSweepBusyStateTest : public CamSweepTest,
                              public ::testing::WithParamInterface<std::tuple<SweepState, size_t>> {};

TEST_P(CamSweepBusyStateTest, EveryExportAnswersCarelessCallsAndTheCameraStillDelivers) {
  const auto [state, part] = GetParam();
  Reach(state);
  LearnChangingGetters();
  size_t index = 0;
  const size_t calls = Sweep([&, part = part](const Export& entry) {
    return !LastingExports().contains(entry.name) && index++ % kBusyParts == part;
  });
  EXPECT_GT(calls, 1000u / kBusyParts);
  EXPECT_TRUE(StillIn(state)) << "a careless call ended the state";
  EndBusyState(state);
  ExpectTenLiveFrames(SweepState::Initialised);
}

INSTANTIATE_TEST_SUITE_P(States, CamSweepBusyStateTest,
                         ::testing::Combine(::testing::Values(SweepState::Recording, SweepState::StillCapturing),
                                            ::testing::Range<size_t>(0, kBusyParts)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == SweepState::Recording ? "Recording"
                                                                                               : "StillCapturing") +
                                  "Part" + std::to_string(std::get<1>(info.param));
                         });

// The lasting exports on fresh initialised cameras: every call returns, a refused one leaves an
// error pair, and the camera can be deleted afterwards. Each export takes a camera of its own,
// except the stops, which share one: on a camera where nothing runs, no call of one stop leaves
// anything that another stop would meet.
struct LastingGroup {
  std::string name;
  std::set<std::string> exports;
};

std::vector<LastingGroup> LastingGroups() {
  const std::set<std::string> stops = {
      "CAM_LV_StopMovieEx",    "CAM_REC_StopRecordEx",     "CAM_SIA_StopEx", "CAM_SIA_StopRandomTriggerCapture",
      "CAM_SIA_StopSWTrigger", "CAM_SIA_DetachWorkBuffer", "CAM_LNK_Close",  "CAM_FCS_StopEx",
      "CAM_AE_StopOneTimeEx",
  };
  std::vector<LastingGroup> groups = {{"StopsWhileNothingRuns", stops}};
  for (const std::string& name : LastingExports()) {
    if (!stops.contains(name)) groups.push_back({name, {name}});
  }
  return groups;
}

class CamSweepLastingTest : public CamSweepTest, public ::testing::WithParamInterface<LastingGroup> {};

TEST_P(CamSweepLastingTest, CarelessCallsOnAFreshCameraReturnAndLeaveItDeletable) {
  Reach(SweepState::Initialised);
  LearnChangingGetters();
  const LastingGroup& group = GetParam();
  EXPECT_GT(Sweep([&](const Export& entry) { return group.exports.contains(entry.name); }, true), 0u);
  // Whatever a call started is stopped (deletion is refused while it runs), then the camera goes.
  watchdog_.Enter(group.name + ": stop and delete afterwards");
  CAM_LV_StopMovieEx(handle_, 1);
  CAM_SIA_StopEx(handle_, 1);
  CAM_SIA_StopRandomTriggerCapture(handle_, 1);
  CAM_SIA_StopSWTrigger(handle_, 1);
  for (uint32_t channel = 0; channel < 4; ++channel) CAM_REC_StopRecordEx(handle_, 1, channel, 1);
  CAM_LNK_Close(handle_, 1);
  EXPECT_EQ(CAM_DeleteCameraEx(handle_, 1), 1) << LastError() << " " << Pair(handle_).second;
  watchdog_.Leave();
}

void PrintTo(const LastingGroup& group, std::ostream* out) { *out << group.name; }

INSTANTIATE_TEST_SUITE_P(Exports, CamSweepLastingTest, ::testing::ValuesIn(LastingGroups()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zq::driver::sweep
