#pragma once
// The example's side of the application callback: reports arrive on the driver's delivery
// thread and are queued here; the example's main thread waits for the ones it needs.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "driver/CamApi.h"

struct CameraReport {
  tagCAM_CALLBACK_ID id;
  uint64_t value;
  int64_t value2;
  tagCAM_ERROR error;
};

// Threads: Callback runs on the delivery thread; the waits on the example's main thread.
class CameraEvents {
 public:
  static void Callback(void* camera, tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error,
                       void* user);
  // The next report with this id (earlier reports of other ids stay queued); none within the
  // time limit gives nothing.
  std::optional<CameraReport> WaitFor(tagCAM_CALLBACK_ID id, std::chrono::milliseconds limit);
  // Forgets every queued report.
  void Clear();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<CameraReport> reports_;
};

// The simulator's configuration: a "Veltrane.ini" in the current folder naming one simulated
// board of each model, unless ZQ_VELTRANE_INI already names one (CameraDemo.cpp).
void UseSimulatorConfiguration();
// Prints the cameras found and returns the name of the model's first one ("<MODEL>:1" when
// none is found) (CameraDemo.cpp).
std::string ListCameras(const std::string& model);

// The error stored on the camera (or the process-wide one for a null camera).
int LastError(void* camera);

// The example's steps (each prints what it does and returns false when a step failed).
bool RunLiveView(void* camera, CameraEvents& events, int frames);
bool RunStillCapture(void* camera, CameraEvents& events, const char* pngPath);
bool RunRecording(void* camera, CameraEvents& events, const char* aviPath, const char* mpegPath, int seconds);
