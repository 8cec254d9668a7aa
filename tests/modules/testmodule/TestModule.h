#pragma once
// The test module's interfaces and ids: a module built on the module scaffolding only for the
// tests, loaded with dlopen as a caller loads a module. It exports one factory per row of the
// factory rules, so each module's binding form and failure result can be exercised.
//
// Threads: as the module contract.
#include <cstdint>

#include "modules/QelService.h"

namespace TESTMODULE {

// What the test command's Execute does.
enum class Behaviour : int32_t {
  kSucceed = 0,
  kFail = 1,           // returns E_FAIL
  kThrowNoMemory = 2,  // throws std::bad_alloc
  kThrowOther = 3,     // throws a std::runtime_error
  kThrowFailure = 4,   // raises E_INVALIDARG inside the module
};

class ITestService : public IQelService {
 protected:
  ~ITestService() = default;
};

class ITestCmd : public IQelCommandOf<ITestCmd> {
 public:
  // Execute reports progress steps times (1 .. steps of steps) and stops with E_ABORT at a 0.
  virtual HRESULT SetParam(Behaviour behaviour, uint32_t steps) = 0;
  // Successful runs so far.
  virtual HRESULT GetResult(int32_t* runs) = 0;

 protected:
  ~ITestCmd() = default;
};

inline constexpr GUID IID_ITestCmd = {0x5B3C1E42, 0x7A10, 0x4C7E, {0x9D, 0x21, 0x3F, 0x60, 0x8A, 0x55, 0x12, 0xC4}};
// Known to the service, implemented by no command.
inline constexpr GUID IID_ITestUnimplementedCmd = {
    0x5B3C1E42, 0x7A10, 0x4C7E, {0x9D, 0x21, 0x3F, 0x60, 0x8A, 0x55, 0x12, 0xC5}};

}  // namespace TESTMODULE

// The module's file and its factories, "QelTestCreate" followed by a module name of the factory
// rules ("QelTestCreateCorvale", ...), each following that module's row.
inline constexpr const char* kTestModuleName = "QelTestModule";
using PFN_QelTestCreate = HRESULT (*)(TESTMODULE::ITestService** out, const char* clientName,
                                      const char* settingFilePath);
