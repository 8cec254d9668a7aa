// Binding of the module setting file by the factories of each rules row, through the test
// module: results, what the file holds after the service's last Release, and what is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestModuleFixture.h"
#include "platform/Ini.h"

namespace {

using TESTMODULE::ITestService;

class SettingBindingTest : public TestModuleFixture {
 protected:
  std::string Path() { return temp_.File("module.ini"); }
  std::string Read(const char* key) { return zq::platform::ReadIniString(Path(), "Header", key, "<none>"); }
  void Store(const char* myName, const char* client) {
    if (myName != nullptr) zq::platform::WriteIniString(Path(), "Header", "MyName", myName);
    if (client != nullptr) zq::platform::WriteIniString(Path(), "Header", "ClientName", client);
  }
  // The factory's result; a service it made is released at once (which writes the file back).
  HRESULT Bind(const char* module, const char* client, const char* path) {
    ITestService* service = reinterpret_cast<ITestService*>(0x1);
    const HRESULT hr = Factory(module)(&service, client, path);
    if (hr == S_OK) {
      EXPECT_NE(service, nullptr);
      EXPECT_EQ(service->Release(), 0u);
    } else {
      EXPECT_EQ(service, nullptr) << module;
    }
    return hr;
  }
};

TEST_F(SettingBindingTest, MissingFileIsCreatedAtTheLastRelease) {
  ASSERT_EQ(MyName(), "QelTestModule");
  for (const char* module : {"Corvale", "Keddrin", "Nostrid", "Tindrel"}) {
    std::remove(Path().c_str());
    ITestService* service = nullptr;
    ASSERT_EQ(Factory(module)(&service, "A", Path().c_str()), S_OK) << module;
    EXPECT_EQ(Read("MyName"), "<none>");  // nothing is written before the last Release
    EXPECT_EQ(service->Release(), 0u);
    EXPECT_EQ(Read("MyName"), "QelTestModule") << module;
    EXPECT_EQ(Read("ClientName"), "A") << module;
  }
}

// The failure results of each row when a stored client name meets another one, and when a path
// comes without a client name.
TEST_F(SettingBindingTest, FailureResultsFollowEachModulesRow) {
  struct Case {
    const char* module;
    HRESULT otherClient;  // stored "A", given "B"
    HRESULT noClient;     // stored "A", no client name
  };
  const Case cases[] = {
      {"Corvale", E_INVALIDARG, E_INVALIDARG},
      {"Keddrin", E_INVALIDARG, E_INVALIDARG},
      {"Nostrid", E_INVALIDARG, E_INVALIDARG},
      {"Tindrel", E_FAIL, S_OK},
      {"Pavvick", S_OK, S_OK},  // keeps no setting file
  };
  for (const Case& c : cases) {
    Store("Other", "A");
    EXPECT_EQ(Bind(c.module, "B", Path().c_str()), c.otherClient) << c.module;
    EXPECT_EQ(Read("ClientName"), "A") << c.module;
    EXPECT_EQ(Bind(c.module, nullptr, Path().c_str()), c.noClient) << c.module;
    EXPECT_EQ(Read("ClientName"), "A") << c.module;  // the counted form keeps the stored name
    EXPECT_EQ(Read("MyName"), "Other") << c.module;  // another module's name survives
  }
}

TEST_F(SettingBindingTest, EightSlotFormNeedsAClientNameWithOrWithoutTheFile) {
  EXPECT_EQ(Bind("Corvale", nullptr, Path().c_str()), E_INVALIDARG);
  EXPECT_EQ(Read("MyName"), "<none>");  // nothing written
  Store(nullptr, "A");
  EXPECT_EQ(Bind("Corvale", nullptr, Path().c_str()), E_INVALIDARG);
}

TEST_F(SettingBindingTest, ClientNamesCompareExactly) {
  Store(nullptr, "abc");
  EXPECT_EQ(Bind("Corvale", "ABC", Path().c_str()), E_INVALIDARG);
  EXPECT_EQ(Bind("Tindrel", "ABC", Path().c_str()), E_FAIL);
  EXPECT_EQ(Bind("Corvale", "abc", Path().c_str()), S_OK);
  EXPECT_EQ(Read("MyName"), "QelTestModule");  // the file held none: the module's own name
  EXPECT_EQ(Read("ClientName"), "abc");
}

TEST_F(SettingBindingTest, BadInputIsRefusedAndLeavesTheFile) {
  Store("Other", "A");
  const std::string before = zq::test::ReadTextFile(Path());
  const std::string longName(2048, 'n');  // one more than a value can hold
  EXPECT_EQ(Bind("Corvale", longName.c_str(), Path().c_str()), E_INVALIDARG);
  EXPECT_EQ(Bind("Tindrel", "two\nlines", Path().c_str()), E_FAIL);  // differs from the stored A
  EXPECT_EQ(zq::test::ReadTextFile(Path()), before);

  // A file that is not an ini file: nothing read from it, the binding goes on.
  zq::test::WriteTextFile(Path(), std::string("\x00\xff[[=\n=\n[Header\nMyName", 20));
  EXPECT_EQ(Bind("Keddrin", "A", Path().c_str()), S_OK);
  EXPECT_EQ(Read("ClientName"), "A");
}

}  // namespace
