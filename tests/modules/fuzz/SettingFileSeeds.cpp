// Writes seed setting files with the setting object's own Save into the folder argv[1].
#include <string>

#include "modules/common/SettingModuleInfo.h"

int main(int argc, char** argv) {
  // Without a folder argument nothing is written and the exit code is 2; the first seed whose Save
  // fails stops the loop with exit code 1.
  if (argc < 2) return 2;
  const std::string folder = std::string(argv[1]) + "/";
  struct Seed {
    const char* file;
    const char* myName;
    const char* clientName;
  };
  // 300 characters, used as both the module name and the client name of long.ini, so one seed
  // carries far longer values than the others.
  const std::string longName(300, 'n');
  const Seed seeds[] = {
      {"own.ini", nullptr, "Client"},
      {"other.ini", "OtherModule", "abc"},
      {"noclient.ini", "Tindrel", nullptr},
      {"long.ini", longName.c_str(), longName.c_str()},
  };
  for (const Seed& seed : seeds) {
    qelmodule::CSettingModuleInfo setting;
    // A null field is never set, so own.ini holds no stored module name and noclient.ini no client
    // name.
    if (seed.myName != nullptr) setting.SetMyName(seed.myName);
    if (seed.clientName != nullptr) setting.SetClientName(seed.clientName);
    if (setting.Save((folder + seed.file).c_str()) != S_OK) return 1;
  }
  return 0;
}
