// The model table of the create function and the registry of the generations' hooks.
#include "driver/CameraModels.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

// MatchCameraModel searches these rows in order with a prefix compare, so the first row whose
// prefix starts the name wins. Rows with the fourth field true are the FireWire ones that
// StartConstructed opens through the model's open hook. The last field selects InitializeBoard
// over InitializeCamera. Two different prefixes lead to the ZQ31 model.
constexpr CameraModelRow kModels[] = {
    {"ZQ10:", CameraModel::ZQ10, 0x550000, false, CameraStart::InitializeCamera},
    {"ZQ40BW:", CameraModel::ZQ40, 0x550000, false, CameraStart::InitializeCamera},
    {"ZQ11:", CameraModel::ZQ11, 0xAA0000, false, CameraStart::InitializeCamera},
    {"ZQ12:", CameraModel::ZQ12, 0xAB0000, false, CameraStart::InitializeCamera},
    {"ZQ31:", CameraModel::ZQ31, 0, true, CameraStart::InitializeCamera},
    {"Glimhorn:", CameraModel::ZQ31, 0, true, CameraStart::InitializeCamera},
    {"ZQ36:", CameraModel::ZQ36, 0, true, CameraStart::InitializeCamera},
    {"ZQ13:", CameraModel::ZQ13, 0x75F000, false, CameraStart::InitializeCamera},
    {"ZQ20:", CameraModel::ZQ20, 0x55C000, false, CameraStart::InitializeCamera},
    {"PCIF3", CameraModel::CIF3Board, 0x550000, false, CameraStart::InitializeBoard},
};

// One mutex guards every member, and the getters below return copies taken under it, so no caller
// holds the lock while it runs a hook.
struct Registry {
  std::mutex mutex;
  std::array<CameraModelHooks, static_cast<size_t>(CameraModel::Count)> models{};
  Cif3EnumerationProbe cif3Probe = nullptr;
  FireWireServices fireWire{};
};

// Made on first use, so that registrations from static initialisers of any file find it.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Out-of-range values map to slot 0; the callers have already rejected them through ValidModel.
size_t ModelIndex(CameraModel model) {
  const auto index = static_cast<size_t>(model);
  return index < static_cast<size_t>(CameraModel::Count) ? index : 0;
}

bool ValidModel(CameraModel model) { return static_cast<int32_t>(model) >= 0 && model < CameraModel::Count; }

}  // namespace

const CameraModelRow* CameraModelTable(size_t* count) {
  if (count != nullptr) *count = std::size(kModels);
  return kModels;
}

// A null name, or one that starts with no prefix, gives null. Example: "ZQ12:1" fails the ZQ10 row
// at its fourth character and matches the ZQ12 row; a name shorter than a prefix fails that row at
// its terminating zero.
const CameraModelRow* MatchCameraModel(const char* name) {
  if (name == nullptr) return nullptr;
  for (const CameraModelRow& row : kModels) {
    if (std::strncmp(name, row.prefix, std::strlen(row.prefix)) == 0) return &row;
  }
  return nullptr;
}

// Only the last character counts: a digit d gives d - 1, anything else gives 0, and the result is
// held to 0..9. Example: "ZQ10:3" gives 2, while "ZQ10:0" and "ZQ10:" both give 0.
int32_t BoardIndexFromCameraName(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  const char last = name[std::strlen(name) - 1];
  const int32_t value = (last >= '0' && last <= '9') ? last - '0' : 0;
  const int32_t index = value - 1;
  return index < 0 ? 0 : (index > 9 ? 9 : index);
}

// Replaces the hooks of one model and returns the ones it replaced, so a registrant can restore
// them; an invalid model changes nothing and returns empty hooks.
CameraModelHooks RegisterCameraModel(CameraModel model, CameraModelHooks hooks) {
  if (!ValidModel(model)) return {};
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  CameraModelHooks previous = registry.models[ModelIndex(model)];
  registry.models[ModelIndex(model)] = hooks;
  return previous;
}

CameraModelHooks GetCameraModelHooks(CameraModel model) {
  if (!ValidModel(model)) return {};
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.models[ModelIndex(model)];
}

// Uses the same swap-and-return pattern for the enumeration probe; a null probe makes EnumCameraEx
// skip its second probe loop.
Cif3EnumerationProbe RegisterCif3EnumerationProbe(Cif3EnumerationProbe probe) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Cif3EnumerationProbe previous = registry.cif3Probe;
  registry.cif3Probe = probe;
  return previous;
}

FireWireServices RegisterFireWireServices(FireWireServices services) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  FireWireServices previous = registry.fireWire;
  registry.fireWire = services;
  return previous;
}

namespace zq::driver::api {

Cif3EnumerationProbe RegisteredCif3Probe() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.cif3Probe;
}

FireWireServices RegisteredFireWireServices() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.fireWire;
}

}  // namespace zq::driver::api
