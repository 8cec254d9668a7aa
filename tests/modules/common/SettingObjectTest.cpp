// The setting objects of both forms on their own, and the factory-rule helpers.
#include <gtest/gtest.h>

#include <string>

#include "modules/common/ModuleLog.h"
#include "modules/common/ModuleService.h"
#include "modules/common/SettingModuleInfo.h"
#include "platform/Ini.h"
#include "testsupport/TempDir.h"

namespace {

using namespace qelmodule;

// Until a client name is stored, GetClientName fails with E_FAIL and CheckClientName accepts any
// name; after that the check is an exact, case-sensitive match.
TEST(SettingObjectTest, EightSlotValues) {
  CSettingModuleInfo setting;
  const char* value = nullptr;
  ASSERT_EQ(setting.GetMyName(&value), S_OK);  // the program's own name
  EXPECT_STRNE(value, "");
  EXPECT_EQ(setting.GetClientName(&value), E_FAIL);
  EXPECT_EQ(setting.GetClientName(nullptr), E_INVALIDARG);
  EXPECT_EQ(setting.SetClientName(nullptr), E_INVALIDARG);
  EXPECT_EQ(setting.CheckClientName("anyone"), S_OK);  // nothing stored yet
  ASSERT_EQ(setting.SetClientName("abc"), S_OK);
  EXPECT_EQ(setting.CheckClientName("abc"), S_OK);
  EXPECT_EQ(setting.CheckClientName("ABC"), E_INVALIDARG);
  EXPECT_EQ(setting.CheckClientName("abcd"), E_INVALIDARG);
  // The limit is inclusive: kSettingValueMax characters are accepted, one more is refused.
  EXPECT_EQ(setting.SetMyName(std::string(kSettingValueMax, 'x').c_str()), S_OK);
  EXPECT_EQ(setting.SetMyName(std::string(kSettingValueMax + 1, 'x').c_str()), E_INVALIDARG);
  // A name with a line break is refused, and a refused name does not replace the stored value.
  EXPECT_EQ(setting.SetClientName("a\r\nb"), E_INVALIDARG);
  ASSERT_EQ(setting.GetClientName(&value), S_OK);
  EXPECT_STREQ(value, "abc");  // refused names leave the value
}

TEST(SettingObjectTest, LoadAndSaveInBothForms) {
  zq::test::ScopedTempDir temp;
  const std::string path = temp.File("s.ini");
  CSettingModuleInfo eight;
  // The plain object reports a missing file as E_INVALIDARG; the counted form returns the distinct
  // kSettingFileNotFound.
  EXPECT_EQ(eight.Load(nullptr), E_INVALIDARG);
  EXPECT_EQ(eight.Load(path.c_str()), E_INVALIDARG);  // missing file
  EXPECT_EQ(eight.Save(nullptr), E_INVALIDARG);

  ISettingModuleInfo* counted = nullptr;
  ASSERT_EQ(CreateSettingModuleInfo(IID_ISettingModuleInfo, &counted), S_OK);
  EXPECT_EQ(counted->Load(path.c_str()), kSettingFileNotFound);
  // Its numeric value is fixed, so callers may compare against it.
  EXPECT_EQ(kSettingFileNotFound, static_cast<HRESULT>(0x80041002u));

  // A stored value longer than a value buffer comes back cut to it.
  zq::platform::WriteIniString(path, "header", "myname", std::string(3000, 'm'));
  // The section is written as header and Header and the key as myname; Load finds MyName, so the
  // test relies on names matching without regard to case.
  zq::platform::WriteIniString(path, "Header", "ClientName", "");
  ASSERT_EQ(counted->SetClientName("kept"), S_OK);
  ASSERT_EQ(counted->Load(path.c_str()), S_OK);
  const char* value = nullptr;
  ASSERT_EQ(counted->GetMyName(&value), S_OK);
  // Cut to exactly kSettingValueMax characters.
  EXPECT_EQ(std::string(value), std::string(kSettingValueMax, 'm'));
  ASSERT_EQ(counted->GetClientName(&value), S_OK);
  EXPECT_STREQ(value, "kept");  // an empty stored value leaves the name

  // Save deletes the key of an absent value.
  ASSERT_EQ(eight.Save(path.c_str()), S_OK);
  // eight never had a client name, so Save removes the key; the default comes back.
  EXPECT_EQ(zq::platform::ReadIniString(path, "Header", "ClientName", "<none>"), "<none>");
  // MyName is saved as the program's own name.
  EXPECT_EQ(zq::platform::ReadIniString(path, "Header", "MyName"), ModuleMyName());
  // Creation gives one reference, so one Release brings the count to zero.
  EXPECT_EQ(counted->Release(), 0u);
}

// Creation checks the out pointer first, and on a wrong interface id it nulls the out value; the
// 0x1 fill shows the value is overwritten, not left as it was.
TEST(SettingObjectTest, CountedFormQueryAndCreation) {
  ISettingModuleInfo* setting = nullptr;
  EXPECT_EQ(CreateSettingModuleInfo(IID_ISettingModuleInfo, nullptr), E_INVALIDARG);
  setting = reinterpret_cast<ISettingModuleInfo*>(0x1);
  EXPECT_EQ(CreateSettingModuleInfo(IID_QelModuleImageParam, &setting), E_NOINTERFACE);
  EXPECT_EQ(setting, nullptr);
  ASSERT_EQ(CreateSettingModuleInfo(IID_ISettingModuleInfo, &setting), S_OK);
  void* out = reinterpret_cast<void*>(0x1);
  // QueryInterface refuses even the object's own interface id and nulls the out value.
  EXPECT_EQ(setting->QueryInterface(IID_ISettingModuleInfo, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(setting->AddRef(), 2u);
  EXPECT_EQ(setting->Release(), 1u);
  EXPECT_EQ(setting->Release(), 0u);
}

// The name drops the directory, whether separated by / or \, the lib prefix, and the extension,
// including a numbered .so.1; a bare lib stays as it is.
TEST(ModuleNameTest, NameFromPath) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/opt/zq/libTindrel.so", "Tindrel"},
      {"libWessorn.so.1", "Wessorn"},
      {"/bin/zqdemo", "zqdemo"},
      {"C:\\zq\\Keddrin.dll", "Keddrin"},
      {"/x/lib", "lib"},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleNameFromPath(c.path), c.name) << c.path;
  // The running test program's own name.
  EXPECT_EQ(ModuleMyName(), "modules_common_tests");
}

// kInvalidArgElseUnexpected passes through only E_INVALIDARG and turns every other failure into
// E_UNEXPECTED; kStepResult returns the step's result unchanged.
TEST(FactoryRulesTest, FailureResultTable) {
  struct Case {
    QelFactoryFailure rule;
    HRESULT step;
    HRESULT result;
  };
  const Case cases[] = {
      {QelFactoryFailure::kInvalidArgElseUnexpected, E_INVALIDARG, E_INVALIDARG},
      {QelFactoryFailure::kInvalidArgElseUnexpected, E_FAIL, E_UNEXPECTED},
      {QelFactoryFailure::kInvalidArgElseUnexpected, static_cast<HRESULT>(0x80041002u), E_UNEXPECTED},
      {QelFactoryFailure::kStepResult, E_INVALIDARG, E_INVALIDARG},
      {QelFactoryFailure::kStepResult, E_FAIL, E_FAIL},
  };
  for (const Case& c : cases) EXPECT_EQ(FactoryFailureResult(c.rule, c.step), c.result);
  // The rule table is indexed by module, so each entry must sit at its module's index.
  for (size_t i = 0; i < std::size(kQelFactoryRules); ++i) {
    EXPECT_EQ(static_cast<size_t>(kQelFactoryRules[i].module), i);
  }
}

}  // namespace
