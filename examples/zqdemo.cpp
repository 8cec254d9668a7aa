// The end-to-end example: drives a simulated ZQ camera the way an application would.
// For now it brings up the platform layer and says what it will drive.
#include <cstdio>

#include "platform/Platform.h"

// A synthetic clip through the video recorder (RecordingDemo.cpp).
void RunRecordingDemo();

int main() {
  using namespace zq::platform;
  std::printf("ZQ camera package example\n");
  std::printf("temporary folder: %s\n", TempFolder().c_str());

  // A worker thread with a message queue, as every board and camera thread has.
  Thread worker;
  Event done(true, false);
  worker.Start([&done]() -> uint32_t {
    ThreadMessage message;
    uint32_t count = 0;
    while (GetMessage(message)) ++count;
    done.Set();
    return count;
  });
  for (uint32_t i = 0; i < 3; ++i) PostThreadMessage(worker.Id(), 1130, i, 0);
  PostQuit(worker.Id());
  worker.Join(5000);
  std::printf("worker thread %u handled %u messages\n", worker.Id(), worker.ExitCode());

  // A one-shot time-out timer.
  Event fired(true, false);
  StartOneShotTimer(10, [&fired](uint32_t) { fired.Set(); });
  std::printf("time-out timer %s\n", fired.Wait(1000) ? "fired" : "did not fire");

  RunRecordingDemo();

  std::printf("still to come: enumerate, open, live view, still, record, update\n");
  return 0;
}
