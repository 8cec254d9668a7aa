// libFuzzer target of the module setting file: the input is written as a setting file and read by
// both setting forms, checked against a client name and written back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "modules/common/SettingModuleInfo.h"
#include "platform/Path.h"

namespace {

std::string FuzzPath(const char* suffix) {
  return zq::platform::TempFolder() + "zq_setting_fuzz_" + std::to_string(getpid()) + suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = FuzzPath(".ini");
  static const std::string output = FuzzPath("_out.ini");
  if (FILE* file = std::fopen(input.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  qelmodule::CSettingModuleInfo eight;
  if (eight.Load(input.c_str()) == S_OK) {
    const char* value = nullptr;
    if (eight.GetMyName(&value) == S_OK) eight.CheckClientName(value);
    if (eight.GetClientName(&value) == S_OK) eight.CheckClientName(value);
    eight.Save(output.c_str());
  }
  qelmodule::ISettingModuleInfo* counted = nullptr;
  if (qelmodule::CreateSettingModuleInfo(IID_ISettingModuleInfo, &counted) == S_OK) {
    counted->Load(input.c_str());
    counted->Release();
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
  return 0;
}
