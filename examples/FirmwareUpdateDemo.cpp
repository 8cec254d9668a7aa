// Part of the example: the firmware update of the ZQ11 and ZQ12 on the board simulator's update
// memory. The "update" command creates the camera without initialising it (updates run with the
// head powered off), sends an image (a synthetic one of the target's largest size, or a file),
// optionally with the simulator's injected checksum or write errors, prints the update's
// reports as they come and, on the ZQ11, reads the first bytes back through the flash window of
// the target's area. The ZQ11 and ZQ12 model features run a short update (one packet) after the
// common flow, with the head powered off first.
// Threads: the main thread; reports arrive through CameraEvents.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CameraEvents.h"
#include "DemoCommands.h"
#include "updaters/ErrorLookupZQ.h"

using namespace std::chrono_literals;

namespace {

// The targets of the PCI-board generation: the largest image and where the ZQ11's flash window
// shows the area the head writes it to.
struct DemoTarget {
  int32_t target;
  const char* name;
  uint32_t largestBytes;
  uint32_t flashWindow;
};
constexpr DemoTarget kTargets[] = {
    {0, "application firmware", 0x100000, 0x390000},
    {1, "FPGA configuration 1", 0x200000, 0x080000},
    {2, "FPGA configuration 2", 0x200000, 0x200000},
    {3, "boot loader", 0x100000, 0x000000},
};

// The simulator's injected errors, set as the head's behaviour mode.
struct Injection {
  const char* name;
  int32_t testPath;
};
constexpr Injection kInjections[] = {
    {"none", 0}, {"checksum", 1}, {"checksum-fail", 2}, {"write", 3}, {"write-fail", 4},
};

constexpr size_t kReadBackBytes = 16;

std::string ErrorName(int64_t error) {
  char name[64] = {};
  CErrorLookupZQ lookup;
  return lookup.GetErrorName(static_cast<int32_t>(error), name, sizeof(name)) != 0 ? name : "?";
}

// A recognisable image: a counter with the offset's high bits mixed in.
std::vector<uint8_t> SyntheticImage(size_t bytes) {
  std::vector<uint8_t> image(bytes);
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
  return image;
}

// Runs one update on a camera in the powered-off state and prints its reports; true when it
// ended with 100 and (ZQ11) the flash window reads the image back.
bool RunUpdate(void* camera, CameraEvents& events, bool zq11, const DemoTarget& target, std::vector<uint8_t> image,
               const Injection& injection) {
  std::printf("update: %s (target %d), %zu bytes, injected errors: %s\n", target.name, target.target, image.size(),
              injection.name);
  if (injection.testPath != 0 &&
      CAM_EST_SetBehaviorModeEx(camera, 1, static_cast<tagCAM_EST_BEHAVIOR_MODE>(injection.testPath), 0) == 0) {
    std::printf("update: behaviour mode refused (error %d)\n", LastError(camera));
    return false;
  }
  events.Clear();
  tagCAM_EST_UPDATE_DATA record{kCamUpdateMagic, target.target, static_cast<uint32_t>(image.size()), image.data()};
  if (CAM_EST_UpdateEx(camera, 0, &record) == 0) {
    std::printf("update: refused (error %d %s)\n", LastError(camera), ErrorName(LastError(camera)).c_str());
    return false;
  }
  if (const auto prepared = events.WaitFor(kCAM_CALLBACK_UPDATE_PREPARED, 30s)) {
    std::printf("  14: area prepared\n");
  }
  if (const auto writing = events.WaitFor(kCAM_CALLBACK_UPDATE_WRITING, 30s)) {
    std::printf("  15: writing\n");
  }
  // Progress until 100 or a failure: every tenth percent, and each packet that was resent.
  int64_t shown = -1;
  for (;;) {
    const auto failed = events.WaitFor(kCAM_CALLBACK_UPDATE_FAILED, 0ms);
    if (failed) {
      std::printf("  16: failed with %d %s\n", static_cast<int>(failed->error), ErrorName(failed->error).c_str());
      return false;
    }
    const auto progress = events.WaitFor(kCAM_CALLBACK_UPDATE_PROGRESS, 100ms);
    if (!progress) continue;
    const bool resent = progress->error == kCAM_CAMERA_ROM_WRITE_ERROR;
    if (static_cast<int64_t>(progress->value) / 10 != shown / 10 || resent || progress->value == 1) {
      std::printf("  17: %3llu%%%s\n", static_cast<unsigned long long>(progress->value),
                  resent ? " (packet resent)" : "");
      shown = static_cast<int64_t>(progress->value);
    }
    if (progress->value == 100) break;
  }
  if (!zq11) return true;
  std::vector<unsigned char> flash(kReadBackBytes, 0);
  if (CAM_EST_GetFWMemoryDataEx(camera, 1, target.flashWindow, kReadBackBytes, flash.data()) == 0) {
    std::printf("  read back: refused (error %d)\n", LastError(camera));
    return false;
  }
  const bool same = std::memcmp(flash.data(), image.data(), std::min(kReadBackBytes, image.size())) == 0;
  std::printf("  read back %zu bytes at flash 0x%06X: %s\n", kReadBackBytes, target.flashWindow,
              same ? "equal to the image" : "DIFFERENT");
  return same;
}

const DemoTarget* FindTarget(const std::string& text) {
  for (const DemoTarget& t : kTargets) {
    if (text == std::to_string(t.target)) return &t;
  }
  return nullptr;
}

const Injection* FindInjection(const std::string& text) {
  for (const Injection& i : kInjections) {
    if (text == i.name) return &i;
  }
  return nullptr;
}

// update MODEL TARGET [FILE|-] [INJECTION]
int RunUpdateCommand(const DemoArguments& arguments) {
  const std::string model = arguments[0];
  if (model != "ZQ11" && model != "ZQ12") {
    std::printf("update: the ZQ11 and ZQ12 take updates, not %s\n", model.c_str());
    return 2;
  }
  const DemoTarget* target = FindTarget(arguments[1]);
  if (target == nullptr) {
    std::printf("update: target %s is not one of 0 to 3\n", arguments[1].c_str());
    return 2;
  }
  const Injection* injection = arguments.size() > 3 ? FindInjection(arguments[3]) : &kInjections[0];
  if (injection == nullptr) {
    std::printf("update: injection %s is not one of none, checksum, checksum-fail, write, write-fail\n",
                arguments[3].c_str());
    return 2;
  }
  std::vector<uint8_t> image;
  if (arguments.size() > 2 && arguments[2] != "-") {
    // The file's bytes are the image as they are; the camera checks its size.
    std::ifstream file(arguments[2], std::ios::binary);
    if (!file) {
      std::printf("update: cannot read %s\n", arguments[2].c_str());
      return 1;
    }
    image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } else {
    image = SyntheticImage(target->largestBytes);
  }

  UseSimulatorConfiguration();
  const std::string name = ListCameras(model);
  void* camera = CAM_CreateCameraEx(name.c_str(), 1);
  if (camera == nullptr) {
    std::printf("cannot create %s: error %d\n", name.c_str(), LastError(nullptr));
    return 1;
  }
  CameraEvents events;
  CAM_RegisterCallbackEx(camera, &CameraEvents::Callback, &events);
  const bool done = RunUpdate(camera, events, model == "ZQ11", *target, std::move(image), *injection);
  std::printf("delete: %s\n", CAM_DeleteCameraEx(camera, 1) != 0 ? "done" : "failed");
  return done ? 0 : 1;
}

// The model features: the head powered off, a one-packet update of the boot loader, then the
// head powered on and initialised again for whatever the tour shows next.
bool ShortUpdate(void* camera, CameraEvents& events, bool zq11) {
  if (CAM_SetPowerStateEx(camera, 1, kCAM_POWER_OFF) == 0) {
    std::printf("update: power off refused (error %d)\n", LastError(camera));
    return false;
  }
  const bool updated = RunUpdate(camera, events, zq11, kTargets[3], SyntheticImage(99), kInjections[0]);
  events.Clear();
  if (CAM_SetPowerStateEx(camera, 1, kCAM_POWER_ON) == 0 ||
      CAM_InitCameraEx(camera, 0, reinterpret_cast<void*>(1)) == 0) {
    std::printf("update: the head does not come back (error %d)\n", LastError(camera));
    return false;
  }
  const auto report = events.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, 30s);
  std::printf("initialised again: %s\n", report && report->error == kCAM_NO_ERROR ? "yes" : "no");
  return updated && report && report->error == kCAM_NO_ERROR;
}
bool ShortUpdateZQ11(void* camera, CameraEvents& events) { return ShortUpdate(camera, events, true); }
bool ShortUpdateZQ12(void* camera, CameraEvents& events) { return ShortUpdate(camera, events, false); }

}  // namespace

ZQ_DEMO_COMMAND("update", "MODEL TARGET [FILE|-] [none|checksum|checksum-fail|write|write-fail]",
                "firmware update of a simulated ZQ11 or ZQ12 (TARGET 0 to 3; a synthetic image of the "
                "target's largest size unless FILE is given; the simulator's injected errors)",
                0, 2, 4, &RunUpdateCommand);
ZQ_DEMO_MODEL_FEATURES("ZQ11", "a firmware update of one packet, read back through the flash window", &ShortUpdateZQ11);
ZQ_DEMO_MODEL_FEATURES("ZQ12", "a firmware update of one packet", &ShortUpdateZQ12);
