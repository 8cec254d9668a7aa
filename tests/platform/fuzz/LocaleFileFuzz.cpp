// libFuzzer target of the system-locale reader: any bytes as the system's locale file, read by
// SystemDefaultLocaleId. Whatever the file holds, the answer is one of the two locales the
// package knows, and reading never runs past the file.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "platform/SystemInfo.h"

namespace zp = zq::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    unsetenv("ZQ_SYSTEM_LOCALE");
    return zq::fuzz::ScratchFolder() + "locale";
  }();
  zq::fuzz::WriteBytes(path, data, size);
  zp::SetSystemLocaleFileForTests(path.c_str());
  const uint16_t id = zp::SystemDefaultLocaleId();
  ZQ_FUZZ_CHECK(id == 0x0409 || id == 0x0411);
  return 0;
}
