/*
 * Each override logs its name and mode through Record under mutex_, answers from the public fields
 * a test sets beforehand, and stores what it was given in public fields the test reads afterwards.
 * UpdateEx is the only call that starts work: it joins the previous delivery thread, picks this
 * update's script by its running count, and starts a thread that calls the registered callback
 * once per report. lastError_ holds the error that the camera-handle queries return; creation,
 * failing version queries, failing updates and refused EEPROM calls set it. Memory reads answer
 * 0xFF wherever memory holds no byte.
 */
#pragma once
// A scripted stand-in for the camera driver behind the updaters' CamDriver seam: it records
// every call with its call mode, answers from the fields a test sets, and delivers the reports of
// each update from a thread of its own, as the driver's delivery thread does.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "updaters/CamDriver.h"
#include "updaters/ReportQueue.h"

namespace zq::updaters::test {

class FakeCamDriver : public CamDriver {
 public:
  struct Call {
    std::string function;
    int mode;
  };

  // Joins a delivery thread that is still running, because it calls back through this object, and
  // a std::thread destroyed while joinable ends the program.
  ~FakeCamDriver() override { JoinDelivery(); }

  // --- What the fake answers ---
  int enumResult = 1;
  std::vector<std::string> names = {"PCIF3:1"};
  bool createFails = false;
  tagCAM_ERROR errorAfterCreate = kCAM_NO_ERROR;
  tagCAM_ERROR globalError = kCAM_NO_ERROR;
  bool registerFails = false;
  bool timeoutFails = false;
  std::map<int, std::string> versions = {{kCAM_DEVICE_IMAGE_PROCESSOR2, "100"},
                                         {kCAM_DEVICE_BOARD_CPU, "100"},
                                         {kCAM_DEVICE_BOOT_LOADER, "100"},
                                         {kCAM_DEVICE_EXTENDED_IMAGE_PROCESSOR, "100"}};
  std::set<int> failingVersions;
  bool updateFails = false;
  tagCAM_ERROR updateError = kCAM_CAMERA_ROM_WRITE_ERROR;
  // The reports of the n-th update (0-based); updates past the list get the default script.
  std::vector<std::vector<Report>> scripts;
  // Memory read back: base address -> bytes; overrun makes the memory reads write two bytes more.
  std::map<uint32_t, std::vector<uint8_t>> memory;
  bool overrun = false;
  // The version queries that fail leave this error in the camera (unless it is 0).
  tagCAM_ERROR versionFailError = kCAM_NO_ERROR;
  // The head's EEPROM words; writes and reads at the listed addresses fail (error 2 in the
  // camera), and a read at an address of readDifferent answers that word instead.
  std::map<uint32_t, uint16_t> eeprom;
  std::set<uint32_t> failingEepromWrites;
  std::set<uint32_t> failingEepromReads;
  std::map<uint32_t, uint16_t> readDifferent;
  std::string serial = "S0012345";
  bool serialFails = false;
  bool deleteFails = false;

  // The reports of an update that goes well: prepared, writing, then progress 37, 99 and 100.
  static std::vector<Report> GoodScript() {
    return {{kCAM_CALLBACK_UPDATE_PREPARED, 0, 0, kCAM_NO_ERROR},
            {kCAM_CALLBACK_UPDATE_WRITING, 0, 0, kCAM_NO_ERROR},
            {kCAM_CALLBACK_UPDATE_PROGRESS, 37, 0, kCAM_NO_ERROR},
            {kCAM_CALLBACK_UPDATE_PROGRESS, 99, 0, kCAM_NO_ERROR},
            {kCAM_CALLBACK_UPDATE_PROGRESS, 100, 0, kCAM_NO_ERROR}};
  }

  // --- What the fake saw ---
  std::vector<Call> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> CallNames() const {
    std::vector<std::string> out;
    for (const Call& call : Calls()) out.push_back(call.function);
    return out;
  }
  size_t CountOf(const std::string& function) const {
    const auto calls = Calls();
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.function == function; }));
  }
  // updatedTargets and updatedData grow on every UpdateEx, failing ones included, so their size
  // also counts the updates for the script choice.
  std::vector<int32_t> updatedTargets;
  std::vector<std::vector<uint8_t>> updatedData;
  std::string firstEnumName;
  int enumCount = 0;
  int enumSize = 0;
  std::string createdName;
  std::vector<uint32_t> flashAddresses;
  int behaviorMode = -1;
  std::vector<int> powerStates;
  std::vector<uint32_t> eepromWrites;  // addresses, in order
  std::vector<bool> detailWithHandle;  // per GetDetailErrorEx: whether a camera was named
  void JoinDelivery() {
    if (delivery_.joinable()) delivery_.join();
  }

  // --- CamDriver ---
  int EnumCameraEx(int mode, char** out, int count, int size) override {
    Record("EnumCameraEx", mode);
    // Keeps what the caller left in the first slot before the loop overwrites it.
    firstEnumName = out[0];
    enumCount = count;
    enumSize = size;
    for (int i = 0; i < count; ++i) {
      const std::string name = static_cast<size_t>(i) < names.size() ? names[static_cast<size_t>(i)] : "";
      // Each slot gets the name at its index, or "" past the end of the list, cut by snprintf to
      // size bytes with the terminator; for example, size 33 keeps at most 32 characters.
      std::snprintf(out[i], static_cast<size_t>(size), "%s", name.c_str());
    }
    return enumResult;
  }
  void* CreateCameraEx(const char* name, int mode) override {
    Record("CreateCameraEx", mode);
    createdName = name;
    // Set before the failure check, so a created camera starts with errorAfterCreate as its own
    // error.
    lastError_ = errorAfterCreate;
    if (createFails) {
      // A failed creation leaves its error in globalError, which is the answer to error queries
      // made without a camera.
      globalError = kCAM_API_LIB_INITIALIZE_ERROR;
      return nullptr;
    }
    return this;
  }
  // As the driver's, the removal ends the deliveries: no report follows it.
  int DeleteCameraEx(void*, int mode) override {
    Record("DeleteCameraEx", mode);
    // Waits until the current script's reports have ended, so no callback runs after the removal
    // returns.
    JoinDelivery();
    return deleteFails ? 0 : 1;
  }
  int GetLastErrorEx(void* camera, int mode, tagCAM_ERROR* error) override {
    Record("GetLastErrorEx", mode);
    *error = camera == nullptr ? globalError : lastError_;
    return 1;
  }
  int GetDetailErrorEx(void* camera, int mode, tagCAM_ERROR* error, tagCAM_ERROR* detail) override {
    Record("GetDetailErrorEx", mode);
    detailWithHandle.push_back(camera != nullptr);
    *error = camera == nullptr ? globalError : lastError_;
    *detail = kCAM_NO_DETAIL_ERROR;
    return 1;
  }
  int RegisterCallbackEx(void*, CAM_CALLBACK_FUNC callback, void* userData) override {
    // Logged with mode 1 because this call takes no mode.
    Record("RegisterCallbackEx", 1);
    callback_ = callback;
    userData_ = userData;
    return registerFails ? 0 : 1;
  }
  // The comma operator logs the call first, then answers 0 when timeoutFails is set, else 1.
  int SetTimeoutEx(void*, int mode, uint32_t) override { return Record("SetTimeoutEx", mode), timeoutFails ? 0 : 1; }
  int GetVersionEx(void*, int mode, tagCAM_DEVICE_ID device, char* text) override {
    Record("GetVersionEx", mode);
    // A failing device sets lastError_ only when versionFailError is not kCAM_NO_ERROR; by default
    // the camera keeps its earlier error.
    if (failingVersions.count(device) != 0) {
      if (versionFailError != kCAM_NO_ERROR) lastError_ = versionFailError;
      return 0;
    }
    const auto found = versions.find(device);
    // Writes into a caller buffer taken as 256 bytes; a device missing from versions reads as "".
    std::snprintf(text, 256, "%s", found != versions.end() ? found->second.c_str() : "");
    return 1;
  }
  int GetSerialNumberEx(void*, int mode, tagCAM_DEVICE_ID, char* text) override {
    Record("GetSerialNumberEx", mode);
    if (serialFails) return 0;
    std::snprintf(text, 256, "%s", serial.c_str());
    return 1;
  }
  int SetPowerStateEx(void*, int mode, tagCAM_POWER_STATE state) override {
    Record("SetPowerStateEx", mode);
    powerStates.push_back(state);
    return 1;
  }
  int SetBehaviorModeEx(void*, int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t) override {
    Record("SetBehaviorModeEx", mode);
    behaviorMode = behavior;
    return 0;
  }
  int UpdateEx(void* camera, int mode, tagCAM_EST_UPDATE_DATA* data) override {
    Record("UpdateEx", mode);
    // Joining first makes every report of the previous update arrive before this one is set up, so
    // a surplus report from one script lands while the caller waits on the next component.
    JoinDelivery();
    updatedTargets.push_back(data->target);
    updatedData.emplace_back(data->data, data->data + data->length);
    if (updateFails) {
      lastError_ = updateError;
      return 0;
    }
    // The position of this call among all UpdateEx calls. When scripts holds one list, the first
    // update plays it and the second, at index 1, plays GoodScript().
    const size_t index = updatedTargets.size() - 1;
    std::vector<Report> script = index < scripts.size() ? scripts[index] : GoodScript();
    // The thread copies the script and the camera handle; callback_ and userData_ are read from
    // the members while it runs.
    delivery_ = std::thread([this, camera, script] {
      for (const Report& report : script) {
        callback_(camera, static_cast<tagCAM_CALLBACK_ID>(report.id), report.value, report.value2, report.error,
                  userData_);
      }
    });
    return 1;
  }
  int SetEepromDataEx(void*, int mode, uint32_t address, uint32_t count, uint16_t* words) override {
    Record("SetEepromDataEx", mode);
    // A start address above 0x3FFF, or one listed in failingEepromWrites, is refused: the comma
    // operator sets kCAM_API_INVALID_PARAM and returns 0 without logging the address in
    // eepromWrites.
    if (address > 0x3FFF || failingEepromWrites.count(address) != 0) return lastError_ = kCAM_API_INVALID_PARAM, 0;
    for (uint32_t i = 0; i < count; ++i) eeprom[address + i] = words[i];
    eepromWrites.push_back(address);
    return 1;
  }
  int GetEepromDataEx(void*, int mode, uint32_t address, uint32_t count, uint16_t* words) override {
    Record("GetEepromDataEx", mode);
    if (address > 0x3FFF || failingEepromReads.count(address) != 0) return lastError_ = kCAM_API_INVALID_PARAM, 0;
    for (uint32_t i = 0; i < count; ++i) {
      const auto different = readDifferent.find(address + i);
      // readDifferent takes precedence over eeprom. A word never written reads as 0, because
      // operator[] inserts it.
      words[i] = different != readDifferent.end() ? different->second : eeprom[address + i];
    }
    return 1;
  }
  int GetFWMemoryDataEx(void*, int mode, uint32_t address, uint32_t count, unsigned char* data) override {
    Record("GetFWMemoryDataEx", mode);
    // With overrun set, two bytes past count are written into the caller's buffer.
    return ReadMemory(address, overrun ? count + 2 : count, data);
  }
  int GetFWCPUMemoryDataEx(void*, int mode, uint32_t address, uint32_t count, unsigned char* data) override {
    Record("GetFWCPUMemoryDataEx", mode);
    return ReadMemory(address, overrun ? count + 2 : count, data);
  }
  int GetFlsData(void*, int mode, uint32_t address, uint16_t* data) override {
    Record("GetFlsData", mode);
    flashAddresses.push_back(address);
    // Each call fills one 16-byte block from address, so reading n bytes takes (n + 15) / 16
    // calls.
    return ReadMemory(address, 16, reinterpret_cast<unsigned char*>(data));
  }

 private:
  void Record(const char* function, int mode) {
    std::lock_guard lock(mutex_);
    calls_.push_back({function, mode});
  }
  // Every byte starts as 0xFF, and each memory region covering it overwrites it in ascending base
  // order, so where regions overlap the highest base wins. Example: with memory[0x80000] holding
  // 40 bytes and overrun set, a 40-byte read yields 42 bytes, and the last two are 0xFF.
  int ReadMemory(uint32_t address, uint32_t count, unsigned char* data) const {
    for (uint32_t i = 0; i < count; ++i) {
      data[i] = 0xFF;
      for (const auto& [base, bytes] : memory) {
        if (address + i >= base && address + i - base < bytes.size()) data[i] = bytes[address + i - base];
      }
    }
    return 1;
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  // Set by RegisterCallbackEx and read on the delivery thread.
  CAM_CALLBACK_FUNC callback_ = nullptr;
  void* userData_ = nullptr;
  tagCAM_ERROR lastError_ = kCAM_NO_ERROR;
  // At most one delivery thread exists at a time; UpdateEx, DeleteCameraEx and the destructor join
  // it.
  std::thread delivery_;
};

}  // namespace zq::updaters::test
