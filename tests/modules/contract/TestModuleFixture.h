#pragma once
// Loads the test module from the test program's folder as a caller loads a module, and binds
// its factories by name. Threads: the test's.
#include <gtest/gtest.h>

#include <string>

#include "TestModule.h"
#include "testsupport/TempDir.h"
#include "platform/DynamicLibrary.h"
#include "platform/Path.h"

class TestModuleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path =
        zq::platform::ModuleFolderOf(reinterpret_cast<const void*>(&Anchor)) + "lib" + kTestModuleName + ".so";
    ASSERT_TRUE(module_.Open(path)) << module_.LastError();
  }

  // The factory that follows the rules row of module ("Corvale", "Tindrel", ...).
  PFN_QelTestCreate Factory(const std::string& module) {
    void* symbol = module_.Symbol(("QelTestCreate" + module).c_str());
    EXPECT_NE(symbol, nullptr) << module;
    return reinterpret_cast<PFN_QelTestCreate>(symbol);
  }

  std::string MyName() {
    auto name = reinterpret_cast<const char* (*)()>(module_.Symbol("QelTestMyName"));
    return name != nullptr ? name() : "";
  }

  // A new command of the test service, which is released at once.
  TESTMODULE::ITestCmd* NewCommand() {
    TESTMODULE::ITestService* service = nullptr;
    EXPECT_EQ(Factory("Corvale")(&service, nullptr, nullptr), S_OK);
    void* command = nullptr;
    EXPECT_EQ(service->CreateCmdInstance(TESTMODULE::IID_ITestCmd, &command), S_OK);
    service->Release();
    return static_cast<TESTMODULE::ITestCmd*>(command);
  }

  zq::test::ScopedTempDir temp_;

 private:
  static void Anchor() {}
  zq::platform::DynamicLibrary module_;
};

// The reference count of an object, read with an AddRef and Release pair.
template <class T>
uint32_t CountOf(T* object) {
  const uint32_t count = object->AddRef() - 1;
  object->Release();
  return count;
}
