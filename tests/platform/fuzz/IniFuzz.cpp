// libFuzzer target of the private-profile (ini) reader: any bytes as the file, then reads of its
// sections and keys (also into short buffers), the integer parse, a write-back of one key and a
// second read. Besides staying inside its buffers, the reader must give back what was written,
// and a write must leave every other value as it was.
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Ini.h"

namespace {

namespace zp = zq::platform;

constexpr size_t kMostNames = 32;  // sections and keys looked at per input, so a run stays quick

// Names the C interface can carry and the writer accepts back.
bool Writable(const std::string& name) { return name.find_first_of(std::string("\r\n\0]=", 5)) == std::string::npos; }

// Every (section, key) value of the file, first match of each name (as a lookup gives it).
std::map<std::pair<std::string, std::string>, std::string> Values(const std::string& path) {
  std::map<std::pair<std::string, std::string>, std::string> values;
  const std::vector<std::string> sections = zp::ReadIniSectionNames(path);
  for (size_t s = 0; s < sections.size() && s < kMostNames; ++s) {
    if (!Writable(sections[s])) continue;
    std::vector<char> keys(4096);
    const uint32_t got = zp::GetPrivateProfileString(sections[s].c_str(), nullptr, "", keys.data(),
                                                     static_cast<uint32_t>(keys.size()), path.c_str());
    ZQ_FUZZ_CHECK(got < keys.size());
    size_t count = 0;
    for (const char* key = keys.data(); *key != '\0' && count < kMostNames; key += std::strlen(key) + 1, ++count) {
      values[{sections[s], key}] = zp::ReadIniString(path, sections[s], key, "\x01missing");
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zq::fuzz::ScratchFolder() + "fuzz.ini";
  zq::fuzz::WriteBytes(path, data, size);
  zp::ClearIniCache();

  // Lists into buffers of every awkward size, values and integers.
  for (const uint32_t bytes : {1u, 2u, 3u, 17u}) {
    std::vector<char> out(bytes + 1, '\x7f');
    const uint32_t got = zp::GetPrivateProfileString(nullptr, nullptr, "", out.data(), bytes, path.c_str());
    ZQ_FUZZ_CHECK(got < bytes || bytes == 0);
    ZQ_FUZZ_CHECK(out[bytes] == '\x7f');  // nothing past the buffer
  }
  const std::vector<std::string> sections = zp::ReadIniSectionNames(path);
  for (size_t s = 0; s < sections.size() && s < kMostNames; ++s) {
    const char* section = sections[s].c_str();
    char keys[64];
    zp::GetPrivateProfileString(section, nullptr, "", keys, sizeof keys, path.c_str());
    for (const char* key = keys; *key != '\0'; key += std::strlen(key) + 1) {
      char value[8] = {};
      const uint32_t got = zp::GetPrivateProfileString(section, key, "default", value, sizeof value, path.c_str());
      ZQ_FUZZ_CHECK(got < sizeof value && value[got] == '\0');
      (void)zp::GetPrivateProfileInt(section, key, -1, path.c_str());
    }
  }

  // A write-back: the key reads back as written, every other value stays.
  const auto before = Values(path);
  std::string section = "FuzzSection";
  std::string key = "FuzzKey";
  if (!before.empty() && (size & 1) != 0) {  // an existing key of the file
    section = before.begin()->first.first;
    key = before.begin()->first.second;
  }
  if (!Writable(section) || !Writable(key) || key.empty() || key.find_first_of(" \t") == 0 ||
      key.find_last_of(" \t") == key.size() - 1) {
    return 0;
  }
  ZQ_FUZZ_CHECK(zp::WriteIniString(path, section, key, "written 12"));
  ZQ_FUZZ_CHECK(zp::ReadIniString(path, section, key) == "written 12");
  ZQ_FUZZ_CHECK(zp::ReadIniInt(path, section, key, -1) == 0);
  auto after = Values(path);
  for (const auto& [name, value] : before) {
    if (name.first == section && name.second == key) continue;
    const auto found = after.find(name);
    // A name that matched the written one without regard to case reads the written value.
    if (found == after.end()) continue;
    if (found->second != value) {
      const bool sameKey = zp::ReadIniString(path, name.first, name.second) == "written 12";
      ZQ_FUZZ_CHECK(sameKey);
    }
  }

  // Deleting the key gives the default back.
  ZQ_FUZZ_CHECK(zp::WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, path.c_str()) != 0);
  ZQ_FUZZ_CHECK(zp::ReadIniString(path, section, key, "gone") != "written 12");
  return 0;
}
