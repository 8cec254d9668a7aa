// The test module: a service and a command on the module scaffolding, and one factory per row of
// the factory rules. Threads: as the module contract.
#include "TestModule.h"

#include <new>
#include <stdexcept>

#include "modules/common/ModuleService.h"

namespace {

using namespace qelmodule;
using TESTMODULE::Behaviour;

// Test command whose run is driven by SetParam: it reports progress a set number of times, then
// acts according to the chosen behaviour, and counts only the runs that got through both.
class CTestCmd final : public QelCommand<TESTMODULE::ITestCmd> {
 public:
  // Only stores the values; nothing is checked, so any behaviour value and zero steps are
  // accepted, and they take effect at the next run.
  HRESULT SetParam(Behaviour behaviour, uint32_t steps) override {
    behaviour_ = behaviour;
    steps_ = steps;
    return S_OK;
  }
  // Reads the counter of successful runs; a null out pointer is refused before anything is
  // written.
  HRESULT GetResult(int32_t* runs) override {
    if (runs == nullptr) return E_INVALIDARG;
    *runs = runs_;
    return S_OK;
  }

 private:
  HRESULT RunCommand() override {
    QEL_COVERAGE();
    // For steps_ = 3 this reports (1, 3), (2, 3), (3, 3); with steps_ = 0 it reports nothing. A
    // refused report leaves at once, so the behaviour is never applied and runs_ is not raised.
    for (uint32_t step = 1; step <= steps_; ++step) {
      if (!ReportProgress(step, steps_)) return E_ABORT;
    }
    switch (behaviour_) {
      case Behaviour::kSucceed:
        break;
      case Behaviour::kFail:
        return E_FAIL;
      case Behaviour::kThrowNoMemory:
        throw std::bad_alloc();
      case Behaviour::kThrowOther:
        throw std::runtime_error("test");
      case Behaviour::kThrowFailure:
        ThrowIfFailed(E_INVALIDARG);
        break;
    }
    // Reached only after all progress reports were accepted and the behaviour case broke out of
    // the switch, so failing or throwing runs leave the count unchanged.
    ++runs_;
    return S_OK;
  }

  Behaviour behaviour_ = Behaviour::kSucceed;
  uint32_t steps_ = 0;
  int32_t runs_ = 0;
};

// Passed as the last field of the ITestCmd row below, built from this file's name and this line.
CoverageSite testCmdSite{SourceFileName(__FILE__), __LINE__};

// The second row carries only its id: no factory, format or site.
constexpr QelCommandEntry kTestCommands[] = {
    {&TESTMODULE::IID_ITestCmd, &MakeCommand<CTestCmd, TESTMODULE::ITestCmd>,
     "CTestService::CreateCmdInstance(REFIID = IID_ITestCmd . ppv =%p)\n", &testCmdSite},
    {&TESTMODULE::IID_ITestUnimplementedCmd, nullptr, nullptr, nullptr},
};

class CTestService final : public QelService<TESTMODULE::ITestService> {
 protected:
  // A span over the static table, so it stays valid for the whole life of the module.
  std::span<const QelCommandEntry> Commands() const override { return kTestCommands; }
};

// Each exported factory instantiates this with its own row, so the only difference between them is
// the FactoryRules value handed to CreateServiceInstance.
template <QelModule row>
HRESULT CreateFollowing(TESTMODULE::ITestService** out, const char* clientName, const char* path) {
  QEL_COVERAGE();
  return CreateServiceInstance<CTestService>(FactoryRules(row), out, clientName, path);
}

}  // namespace

extern "C" {
// C linkage keeps the names unmangled, so a test can look each factory up by its plain name after
// loading the module.
ZQ_EXPORT HRESULT QelTestCreateCorvale(TESTMODULE::ITestService** out, const char* c, const char* p) {
  return CreateFollowing<QelModule::kCorvale>(out, c, p);
}
ZQ_EXPORT HRESULT QelTestCreateKeddrin(TESTMODULE::ITestService** out, const char* c, const char* p) {
  return CreateFollowing<QelModule::kKeddrin>(out, c, p);
}
ZQ_EXPORT HRESULT QelTestCreateNostrid(TESTMODULE::ITestService** out, const char* c, const char* p) {
  return CreateFollowing<QelModule::kNostrid>(out, c, p);
}
ZQ_EXPORT HRESULT QelTestCreateTindrel(TESTMODULE::ITestService** out, const char* c, const char* p) {
  return CreateFollowing<QelModule::kTindrel>(out, c, p);
}
ZQ_EXPORT HRESULT QelTestCreatePavvick(TESTMODULE::ITestService** out, const char* c, const char* p) {
  return CreateFollowing<QelModule::kPavvick>(out, c, p);
}
// The module's own name as its setting object records it.
ZQ_EXPORT const char* QelTestMyName() {
  // The function-local static is built once, on the first call, so the returned pointer stays
  // valid for the rest of the program.
  static const std::string name = ModuleMyName();
  return name.c_str();
}
}
