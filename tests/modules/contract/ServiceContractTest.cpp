// Factory, CreateCmdInstance, Execute and the sink protocol of a module on the scaffolding,
// through the test module loaded with dlopen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "TestModuleFixture.h"
#include "drallow/Drallow.h"
#include "modules/ModuleIds.h"

namespace {

using TESTMODULE::Behaviour;
using TESTMODULE::ITestCmd;
using TESTMODULE::ITestService;

const char* const kModules[] = {"Corvale", "Keddrin", "Nostrid", "Tindrel", "Pavvick"};

// Records the protocol; OnComplete checks the count it was handed and releases the reference.
class RecordingSink : public IQelEventSink<ITestCmd> {
 public:
  int OnProgress(uint32_t done, uint32_t total) override {
    progress.emplace_back(done, total);
    return cancelAt == done ? 0 : 1;
  }
  void OnComplete(HRESULT result, ITestCmd* command) override {
    ++completions;
    completeResult = result;
    countAtComplete = CountOf(command);
    command->Release();
  }

  std::vector<std::pair<uint32_t, uint32_t>> progress;
  uint32_t cancelAt = 0xFFFFFFFF;
  int completions = 0;
  HRESULT completeResult = E_FAIL;
  uint32_t countAtComplete = 0;
};

class ServiceContractTest : public TestModuleFixture {};

TEST_F(ServiceContractTest, FactoryWithNullOutCreatesNothing) {
  for (const char* module : kModules) {
    EXPECT_EQ(Factory(module)(nullptr, "client", "setting.ini"), E_INVALIDARG) << module;
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp_.Path()));
}

TEST_F(ServiceContractTest, FactoryWithoutStringsKeepsNoSettingFile) {
  for (const char* module : kModules) {
    ITestService* service = reinterpret_cast<ITestService*>(0x1);
    ASSERT_EQ(Factory(module)(&service, nullptr, nullptr), S_OK) << module;
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->Release(), 0u) << module;
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp_.Path()));
}

TEST_F(ServiceContractTest, CreateCmdInstanceAnswers) {
  ITestService* service = nullptr;
  ASSERT_EQ(Factory("Tindrel")(&service, nullptr, nullptr), S_OK);
  EXPECT_EQ(service->CreateCmdInstance(TESTMODULE::IID_ITestCmd, nullptr), E_INVALIDARG);

  struct Case {
    const GUID* iid;
    HRESULT result;
  };
  const Case cases[] = {
      {&TESTMODULE::IID_ITestUnimplementedCmd, E_NOTIMPL},
      {&TINDREL::IID_I3x3ImageCombineCmd, E_NOINTERFACE},
      {&IID_ISettingModuleInfo, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(service->CreateCmdInstance(*c.iid, &out), c.result);
    EXPECT_EQ(out, nullptr);
  }
  void* command = nullptr;
  ASSERT_EQ(service->CreateCmdInstance(TESTMODULE::IID_ITestCmd, &command), S_OK);
  EXPECT_EQ(CountOf(static_cast<ITestCmd*>(command)), 1u);
  EXPECT_EQ(static_cast<ITestCmd*>(command)->Release(), 0u);
  EXPECT_EQ(service->Release(), 0u);
}

TEST_F(ServiceContractTest, SuccessfulExecuteHandsTheSinkOneReference) {
  ITestCmd* command = NewCommand();
  RecordingSink sink;
  command->SetEventSink(&sink);
  ASSERT_EQ(command->SetParam(Behaviour::kSucceed, 3), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  EXPECT_EQ(sink.completions, 1);
  EXPECT_EQ(sink.completeResult, S_OK);
  EXPECT_EQ(sink.countAtComplete, 2u);  // the caller's and the sink's
  EXPECT_EQ(CountOf(command), 1u);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(sink.progress, expected);

  ASSERT_EQ(command->Run(), S_OK);  // Run does what Execute does
  EXPECT_EQ(sink.completions, 2);
  int32_t runs = 0;
  EXPECT_EQ(command->GetResult(&runs), S_OK);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(command->Release(), 0u);
}

TEST_F(ServiceContractTest, ExecuteWithoutSinkKeepsTheCount) {
  ITestCmd* command = NewCommand();
  ASSERT_EQ(command->SetParam(Behaviour::kSucceed, 2), S_OK);
  ASSERT_EQ(command->Execute(), S_OK);
  EXPECT_EQ(CountOf(command), 1u);
  RecordingSink sink;
  command->SetEventSink(&sink);
  command->SetEventSink(nullptr);  // removed again
  ASSERT_EQ(command->Execute(), S_OK);
  EXPECT_EQ(sink.completions, 0);
  EXPECT_TRUE(sink.progress.empty());
  EXPECT_EQ(command->Release(), 0u);
}

TEST_F(ServiceContractTest, FailedExecuteCallsNoCompletion) {
  struct Case {
    Behaviour behaviour;
    HRESULT result;
  };
  // Exceptions inside a command become results as CreateCmdInstance turns them.
  const Case cases[] = {
      {Behaviour::kFail, E_FAIL},
      {Behaviour::kThrowNoMemory, E_OUTOFMEMORY},
      {Behaviour::kThrowOther, E_UNEXPECTED},
      {Behaviour::kThrowFailure, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    ITestCmd* command = NewCommand();
    RecordingSink sink;
    command->SetEventSink(&sink);
    ASSERT_EQ(command->SetParam(c.behaviour, 1), S_OK);
    EXPECT_EQ(command->Execute(), c.result) << static_cast<int>(c.behaviour);
    EXPECT_EQ(sink.completions, 0);
    EXPECT_EQ(CountOf(command), 1u);
    EXPECT_EQ(command->Release(), 0u);
  }
}

TEST_F(ServiceContractTest, CancelStopsWithAbort) {
  ITestCmd* command = NewCommand();
  RecordingSink sink;
  sink.cancelAt = 2;
  command->SetEventSink(&sink);
  ASSERT_EQ(command->SetParam(Behaviour::kSucceed, 5), S_OK);
  EXPECT_EQ(command->Execute(), E_ABORT);
  EXPECT_EQ(sink.progress.size(), 2u);
  EXPECT_EQ(sink.completions, 0);
  int32_t runs = -1;
  EXPECT_EQ(command->GetResult(&runs), S_OK);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(command->Release(), 0u);
}

TEST_F(ServiceContractTest, CommandsWorkOnAfterTheirServiceIsGone) {
  ITestService* service = nullptr;
  ASSERT_EQ(Factory("Keddrin")(&service, nullptr, nullptr), S_OK);
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(service->CreateCmdInstance(TESTMODULE::IID_ITestCmd, &first), S_OK);
  ASSERT_EQ(service->CreateCmdInstance(TESTMODULE::IID_ITestCmd, &second), S_OK);
  ASSERT_NE(first, second);
  EXPECT_EQ(service->Release(), 0u);
  for (void* object : {first, second}) {
    auto* command = static_cast<ITestCmd*>(object);
    EXPECT_EQ(command->SetParam(Behaviour::kSucceed, 1), S_OK);
    EXPECT_EQ(command->Execute(), S_OK);
  }
  int32_t runs = 0;
  EXPECT_EQ(static_cast<ITestCmd*>(first)->GetResult(&runs), S_OK);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(static_cast<ITestCmd*>(first)->Release(), 0u);
  EXPECT_EQ(static_cast<ITestCmd*>(second)->Release(), 0u);
}

struct CapturedLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  static void Sink(const char* line, void* user) {
    auto* self = static_cast<CapturedLines*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->lines.emplace_back(line);
  }
  size_t Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex);
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
};

TEST_F(ServiceContractTest, CoverageSiteWritesOnceAndTracesNameNullStrings) {
  // Three commands run, then the halation form's factory with a null client name.
  auto makeCalls = [this](CapturedLines& captured) {
    DrallowSetSink(&CapturedLines::Sink, &captured);
    for (int i = 0; i < 3; ++i) {
      ITestCmd* command = NewCommand();
      command->SetParam(Behaviour::kSucceed, 0);
      command->Execute();
      command->Release();
    }
    ITestService* service = nullptr;
    EXPECT_EQ(Factory("Pavvick")(&service, nullptr, "x.ini"), S_OK);
    if (service != nullptr) service->Release();
    DrallowSetSink(nullptr, nullptr);
  };
  // Runs in a process of its own: makes the calls, reports on stderr how many coverage lines
  // they wrote, and leaves. The fixture's destructor does not run there, so its folder goes first.
  auto reportCoverage = [&] {
    CapturedLines captured;
    makeCalls(captured);
    std::error_code ignored;
    std::filesystem::remove_all(temp_.Path(), ignored);
    std::fprintf(stderr, "coverage lines: %zu, of TestModule.cpp: %zu\n", captured.Count("ONE TIME true"),
                 captured.Count("./TestModule.cpp"));
    std::exit(0);
  };

  // A site writes once per process, and an earlier test of this program may have passed the
  // sites already: the coverage is counted in a fresh process (the "threadsafe" death-test
  // style starts the program anew for this test alone), whichever way the program is run. Two
  // factory entries (one per factory), the command entry, Execute.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(reportCoverage(), ::testing::ExitedWithCode(0), "coverage lines: 4, of TestModule.cpp: 4");

  // The trace lines come at every call.
  CapturedLines captured;
  makeCalls(captured);
  EXPECT_EQ(captured.Count("CTestService::CreateCmdInstance(REFIID = IID_ITestCmd . ppv =0x"), 3u);
  EXPECT_EQ(captured.Count("CreateHalationRejectionServiceInstance (ClientName = (null) . SettingFilePath = x.ini)"),
            1u);
  EXPECT_TRUE(std::filesystem::is_empty(temp_.Path()));  // the halation form keeps no setting file
}

}  // namespace
