// The registry behind the example's commands. Threads: filled before main, read on the main thread.
#include "DemoCommands.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<DemoCommand>& Commands() {
  static std::vector<DemoCommand> commands;
  return commands;
}

std::vector<DemoModelFeatures>& Models() {
  static std::vector<DemoModelFeatures> models;
  return models;
}

bool SameText(const char* a, const std::string& b) {
  return a != nullptr && std::strlen(a) == b.size() &&
         std::equal(b.begin(), b.end(), a, [](char x, char y) { return std::toupper(x) == std::toupper(y); });
}

}  // namespace

bool RegisterDemoCommand(const DemoCommand& command) {
  auto& commands = Commands();
  commands.push_back(command);
  // The tour runs in its order; the help lists in the same order.
  std::stable_sort(commands.begin(), commands.end(), [](const DemoCommand& a, const DemoCommand& b) {
    const int left = a.tourOrder == 0 ? 1 << 20 : a.tourOrder;
    const int right = b.tourOrder == 0 ? 1 << 20 : b.tourOrder;
    return left < right;
  });
  return true;
}

bool RegisterDemoModelFeatures(const DemoModelFeatures& features) {
  Models().push_back(features);
  return true;
}

const std::vector<DemoCommand>& DemoCommandList() { return Commands(); }
const std::vector<DemoModelFeatures>& DemoModelList() { return Models(); }

const DemoModelFeatures* FindDemoModel(const std::string& model) {
  for (const auto& entry : Models()) {
    if (SameText(entry.model, model)) return &entry;
  }
  return nullptr;
}
