#pragma once
// The example's commands: each demonstration file registers its own command (and, for a camera
// model, the model's own features) with a static registrar, so that adding a demonstration adds a
// file and touches nothing else. Threads: registration runs before main; the rest on the main thread.
#include <string>
#include <vector>

#include "CameraEvents.h"

using DemoArguments = std::vector<std::string>;

struct DemoCommand {
  const char* name;     // the subcommand, e.g. "camera"
  const char* usage;    // its arguments, e.g. "[MODEL]"
  const char* summary;  // one line for --help
  int tourOrder;        // position in the default tour; 0 keeps it out of the tour
  int minArguments;
  int maxArguments;
  // Returns the process exit status (0 on success); arguments exclude the command name.
  int (*run)(const DemoArguments& arguments);
};

// What a camera model shows beyond live view and a still image, run between initialisation and
// deletion of a camera of that model ("ZQ11", "ZQ40BW", ...). Returns false when a step failed.
struct DemoModelFeatures {
  const char* model;
  const char* summary;
  bool (*run)(void* camera, CameraEvents& events);
};

bool RegisterDemoCommand(const DemoCommand& command);
bool RegisterDemoModelFeatures(const DemoModelFeatures& features);

const std::vector<DemoCommand>& DemoCommandList();
const std::vector<DemoModelFeatures>& DemoModelList();
const DemoModelFeatures* FindDemoModel(const std::string& model);

#define ZQ_DEMO_JOIN2(a, b) a##b
#define ZQ_DEMO_JOIN(a, b) ZQ_DEMO_JOIN2(a, b)
#define ZQ_DEMO_COMMAND(...) \
  static const bool ZQ_DEMO_JOIN(zqDemoCommand, __LINE__) = RegisterDemoCommand(DemoCommand{__VA_ARGS__})
#define ZQ_DEMO_MODEL_FEATURES(...) \
  static const bool ZQ_DEMO_JOIN(zqDemoModel, __LINE__) = RegisterDemoModelFeatures(DemoModelFeatures{__VA_ARGS__})
