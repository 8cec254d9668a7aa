#pragma once
// The FireWire models through the function interface: a simulated bus of one or more adapters
// with camera heads (ZQ31 / ZQ36) and plain nodes, "Veltrane.ini" in a temporary folder, the
// 1394 library started by CAM_InitializeSDK, a callback recorder, and every slot of the camera
// interface callable with value-initialised arguments (for the table-driven slot tests).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "FwBusFixture.h"
#include "driver/CamApi.h"
#include "driver/CameraModels.h"
#include "firewire/CameraZQ31.h"

namespace zq::firewire::test {

// Calls an operation with value-initialised arguments, the first int being the call mode.
template <typename T>
struct LambdaArgs;
template <typename L, typename R, typename... A>
struct LambdaArgs<R (L::*)(A...) const> {
  using Tuple = std::tuple<std::decay_t<A>...>;
};
template <typename Lambda>
int CallWithDefaults(Lambda lambda, int callMode) {
  typename LambdaArgs<decltype(&Lambda::operator())>::Tuple args{};
  if constexpr (std::tuple_size_v < decltype(args) >> 0) {
    if constexpr (std::is_same_v<std::tuple_element_t<0, decltype(args)>, int>) std::get<0>(args) = callMode;
  }
  return std::apply(lambda, args);
}

// Calls the operation of a slot (1..262) on a camera.
inline int CallSlot(CCameraCore& camera, int slot, int callMode) {
  switch (slot) {
#define ZQ_TEST_CALL(s, name, params, args) \
  case s: \
    return CallWithDefaults([&camera] params { return camera.name args; }, callMode);
#define ZQ_TEST_CALL_EXPORTED(s, name, params, args, exported) ZQ_TEST_CALL(s, name, params, args)
    ZQ_CAMERA_OPERATIONS(ZQ_TEST_CALL, ZQ_TEST_CALL_EXPORTED)
#undef ZQ_TEST_CALL
#undef ZQ_TEST_CALL_EXPORTED
    default:
      break;
  }
  ADD_FAILURE() << "no slot " << slot;
  return -1;
}

// Every callback, with the handle it carried.
class CallbackLog {
 public:
  struct Entry {
    void* camera;
    uint32_t id;
    uint64_t value;
    int32_t error;
  };
  static void Callback(void* camera, tagCAM_CALLBACK_ID id, uint64_t value, int64_t, tagCAM_ERROR error, void* user) {
    auto* self = static_cast<CallbackLog*>(user);
    if (self->hook) self->hook(camera, static_cast<uint32_t>(id));
    std::lock_guard lock(self->mutex_);
    self->entries_.push_back({camera, static_cast<uint32_t>(id), value, static_cast<int32_t>(error)});
    self->changed_.notify_all();
  }
  // Waits until `count` callbacks with this id arrived.
  bool WaitFor(uint32_t id, size_t count, int ms = 10000) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return CountLocked(id) >= count; });
  }
  size_t Count(uint32_t id) {
    std::lock_guard lock(mutex_);
    return CountLocked(id);
  }
  std::vector<Entry> Entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Runs on the callback's thread before it is logged.
  std::function<void(void* camera, uint32_t id)> hook;

 private:
  size_t CountLocked(uint32_t id) const {
    size_t n = 0;
    for (const Entry& e : entries_) n += e.id == id ? 1 : 0;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

// A node on a simulated adapter: a head of a model, or a plain node (no responder).
struct BusNode {
  uint64_t guid;
  std::optional<HeadModel> head;
};

// The initialisation parameter that programs the head's registers (null only starts the threads).
inline void* const kFullInitialisation = reinterpret_cast<void*>(1);

class FwModelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (CurrentCamera() != nullptr) delete CurrentCamera();
    ResetCameraApiForTests();
    CAM_TerminateSDK();
    driver.reset();
    heads.clear();
    board::testing::SetVeltraneIniPath("");
    SetFwModelError(kCAM_NO_ERROR);
  }

  // Builds the bus (one node list per adapter) and starts the library.
  void StartBus(const std::vector<std::vector<BusNode>>& adapters, const std::string& ini = "") {
    iniPath = temp.File("Veltrane.ini");
    zq::test::WriteTextFile(iniPath, ini);
    board::testing::SetVeltraneIniPath(iniPath);
    ReplacementFw1394Driver::Options options;
    for (size_t a = 0; a < adapters.size(); ++a) {
      fw1394::AdapterSpec spec;
      spec.guid = 0x0000001394000000ull + a;
      for (const BusNode& node : adapters[a]) spec.nodes.push_back(fw1394::NodeSpec{node.guid, 2});
      options.adapters.push_back(spec);
    }
    driver = std::make_unique<ReplacementFw1394Driver>(options);
    for (size_t a = 0; a < adapters.size(); ++a) {
      for (const BusNode& node : adapters[a]) {
        if (!node.head) continue;
        auto head = std::make_shared<SimulatedCameraHead>(HeadOptions{*node.head, node.guid});
        heads[node.guid] = head;
        driver->SetResponder(static_cast<int>(a), node.guid, head);
      }
    }
    ResetCameraApiForTests();
    ASSERT_EQ(CAM_InitializeSDK(), 1);
  }
  // One adapter with a ZQ31 head, a ZQ36 head and a plain node.
  void StartStandardBus(const std::string& ini = "") {
    StartBus({{{kZq31Guid, HeadModel::ZQ31}, {kZq36Guid, HeadModel::ZQ36}, {kPlainGuid, std::nullopt}}}, ini);
  }

  static CCameraZQ31* Model(void* handle) { return dynamic_cast<CCameraZQ31*>(static_cast<CCameraCore*>(handle)); }

  // Creates the named camera and registers the log's callback.
  void* Create(const char* name) {
    void* handle = CAM_CreateCameraEx(name, 1);
    if (handle != nullptr) {
      EXPECT_TRUE(CAM_RegisterCallbackEx(handle, &CallbackLog::Callback, &log));
    }
    return handle;
  }
  // Creates and initialises the named camera.
  void* CreateInitialised(const char* name) {
    void* handle = Create(name);
    if (handle == nullptr) return nullptr;
    const size_t seen = log.Count(kCAM_CALLBACK_INIT_COMPLETE);
    EXPECT_TRUE(CAM_InitCameraEx(handle, 0, kFullInitialisation));
    EXPECT_TRUE(log.WaitFor(kCAM_CALLBACK_INIT_COMPLETE, seen + 1));
    return handle;
  }

  static std::pair<int, int> GlobalPair() {
    tagCAM_ERROR error = kCAM_NO_ERROR;
    tagCAM_ERROR detail = kCAM_NO_DETAIL_ERROR;
    CAM_EST_GetDetailErrorEx(nullptr, 1, &error, &detail);
    return {error, detail};
  }

  zq::test::ScopedTempDir temp;
  std::string iniPath;
  PrivateSharedNames names;
  std::unique_ptr<ReplacementFw1394Driver> driver;
  std::map<uint64_t, std::shared_ptr<SimulatedCameraHead>> heads;
  CallbackLog log;
};

// Name buffers for the enumeration, with canary bytes after each.
class EnumNames {
 public:
  static constexpr char kCanary = '\x5A';
  EnumNames(int count, int size) : size_(size), storage_(static_cast<size_t>(count), std::string(size + 4, kCanary)) {
    for (auto& s : storage_) pointers_.push_back(s.data());
  }
  char** names() { return pointers_.data(); }
  std::string operator[](int i) const { return std::string(storage_[static_cast<size_t>(i)].c_str()); }
  bool Untouched(int i) const { return storage_[static_cast<size_t>(i)] == std::string(size_ + 4, kCanary); }
  bool CanariesIntact() const {
    for (const auto& s : storage_) {
      if (s.compare(static_cast<size_t>(size_), 4, std::string(4, kCanary)) != 0) return false;
    }
    return true;
  }

 private:
  int size_;
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

}  // namespace zq::firewire::test
