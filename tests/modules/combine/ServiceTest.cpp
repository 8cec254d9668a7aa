// The image-combination service through its factory: the contract (null out, no setting file,
// the command id table, commands outliving the service, the sink's reference) and the setting
// file in the counted form.
#include <cstdio>

#include "CombineFixture.h"
#include "modules/common/SettingModuleInfo.h"

namespace combinetest {
namespace {

using ServiceTest = CombineFixture;

TEST_F(ServiceTest, FactoryRefusesNullOutAndWritesNoFileWithoutPath) {
  // A null out pointer is refused even when a client and a setting path are given.
  EXPECT_EQ(factory_(nullptr, "A", "x.ini"), E_INVALIDARG);
  TINDREL::IImgCombineService* service = nullptr;
  // With no setting path the service is still made, and the checks below show that no x.ini
  // appears in the temp folder.
  ASSERT_EQ(factory_(&service, nullptr, nullptr), S_OK);
  EXPECT_EQ(service->Release(), 0u);
  EXPECT_EQ(zq::test::ReadTextFile(temp_.File("x.ini")), "");
  // The failing std::remove shows the file does not exist at all, rather than existing empty.
  EXPECT_EQ(std::remove(temp_.File("x.ini").c_str()), -1);  // never created
}

TEST_F(ServiceTest, CreateCmdInstanceAnswersEachIdInTurn) {
  struct Case {
    const GUID* iid;
    HRESULT result;
  };
  // There is one case per id. The two combination commands are made, the SDZ conversion answers
  // E_NOTIMPL, and ids of other interfaces answer E_NOINTERFACE.
  const Case cases[] = {
      {&TINDREL::IID_I3x3ImageCombineCmd, S_OK},
      {&TINDREL::IID_IShift3CCDImageConvertCmd, S_OK},
      {&TINDREL::IID_IShiftSDZImageConvertCmd, E_NOTIMPL},
      {&KEDDRIN::IID_IRawDevelopCmd, E_NOINTERFACE},
      {&IID_ISettingModuleInfo, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    // The non-null start value shows that a failure writes nullptr back.
    void* command = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(service_->CreateCmdInstance(*c.iid, &command), c.result);
    if (c.result == S_OK) {
      ASSERT_NE(command, nullptr);
      // The void pointer is cast through IQelServiceCmd to reach Release, and the new command's
      // only reference goes to 0.
      EXPECT_EQ(static_cast<IQelRefComm*>(static_cast<IQelServiceCmd*>(command))->Release(), 0u);
    } else {
      EXPECT_EQ(command, nullptr);
    }
  }
  // A null out pointer is refused for a known id too.
  EXPECT_EQ(service_->CreateCmdInstance(TINDREL::IID_I3x3ImageCombineCmd, nullptr), E_INVALIDARG);
}

TEST_F(ServiceTest, CommandsAreIndependentAndOutliveTheService) {
  auto* first = NewCommand<TINDREL::I3x3ImageCombineCmd>(TINDREL::IID_I3x3ImageCombineCmd);
  auto* second = NewCommand<TINDREL::I3x3ImageCombineCmd>(TINDREL::IID_I3x3ImageCombineCmd);
  auto* convert = NewCommand<TINDREL::IShift3CCDImageConvertCmd>(TINDREL::IID_IShift3CCDImageConvertCmd);
  // The service is released first, and service_ is cleared so TearDown skips it; the commands
  // below must still work.
  EXPECT_EQ(service_->Release(), 0u);
  service_ = nullptr;

  AddShots(9, 4, 4);
  IQelImageContainer* bayer = nullptr;
  ASSERT_EQ(QelCreateImageContainer(&bayer), S_OK);
  // These are four 4 x 4 shots for the conversion, whose result stacks three 4-row planes, hence a
  // height of 12.
  for (uint32_t s = 0; s < 4; ++s) {
    IQelImage* shot = MakeShot(4, 4, Tagged(s));
    bayer->Add(shot);
    shot->Release();
  }
  ASSERT_EQ(first->SetParam(shots_), S_OK);
  ASSERT_EQ(first->Execute(), S_OK);
  IQelImage* result = nullptr;
  // Results are per command, and the second command never executed.
  EXPECT_EQ(second->GetResult(&result), E_FAIL);  // the other command has none
  EXPECT_EQ(first->GetResult(&result), S_OK);
  EXPECT_EQ(result->GetWidth(), 12u);
  // One reference is left: the command keeps its own on its result.
  EXPECT_EQ(result->Release(), 1u);
  ASSERT_EQ(convert->SetParam(bayer), S_OK);
  ASSERT_EQ(convert->Execute(), S_OK);
  EXPECT_EQ(convert->GetResult(&result), S_OK);
  EXPECT_EQ(result->GetHeight(), 12u);
  EXPECT_EQ(result->Release(), 1u);

  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(convert->Release(), 0u);
  EXPECT_EQ(bayer->GetCount(), 0u);  // emptied when the command let go of it
  EXPECT_EQ(bayer->Release(), 0u);
}

TEST_F(ServiceTest, SuccessfulExecuteWithSinkHandsTheSinkOneReference) {
  auto* command = NewCommand<TINDREL::I3x3ImageCombineCmd>(TINDREL::IID_I3x3ImageCombineCmd);
  AddShots(9, 4, 4);
  ASSERT_EQ(command->SetParam(shots_), S_OK);
  RecordingSink<TINDREL::I3x3ImageCombineCmd> sink;
  command->SetEventSink(&sink);
  ASSERT_EQ(command->Execute(), S_OK);
  EXPECT_EQ(sink.completions, 1);
  EXPECT_EQ(sink.lastResult, S_OK);
  EXPECT_EQ(sink.countAtComplete, 2u);  // the caller's and the sink's
  EXPECT_EQ(CountOf(command), 1u);      // the sink released its own
  command->SetEventSink(nullptr);
  // With the sink detached, a second Execute calls no sink, so completions stays 1.
  ASSERT_EQ(command->Execute(), S_OK);
  EXPECT_EQ(sink.completions, 1);
  EXPECT_EQ(command->Release(), 0u);
}

// The setting file of the counted form, read back after the service's last Release.
class SettingFileTest : public CombineFixture {
 protected:
  // The setting file lives in the test's temp folder.
  std::string Path() const { return temp_.File("combine.ini"); }
  std::string Read(const char* key) const { return qelmodule::SettingHeader::Read(Path().c_str(), key); }
  void Store(const std::string& client) {
    // Writes a header naming a stored client, for the factory's client to be compared against.
    zq::test::WriteTextFile(Path(), "[Header]\nMyName=Tindrel\nClientName=" + client + "\n");
  }
};

TEST_F(SettingFileTest, MissingFileGetsTheModuleNameAndTheClient) {
  TINDREL::IImgCombineService* service = nullptr;
  // The service is released before the file is read back, and the file then holds the module name
  // and the client.
  ASSERT_EQ(factory_(&service, "A", Path().c_str()), S_OK);
  EXPECT_EQ(service->Release(), 0u);
  EXPECT_EQ(Read("MyName"), "Tindrel");
  EXPECT_EQ(Read("ClientName"), "A");
}

TEST_F(SettingFileTest, StoredClientMeetingAnotherFailsAndWritesNothing) {
  Store("A");
  const std::string before = zq::test::ReadTextFile(Path());
  TINDREL::IImgCombineService* service = reinterpret_cast<TINDREL::IImgCombineService*>(0x1);
  // A different client is refused: the out pointer is cleared and the file is left byte for byte
  // as it was.
  EXPECT_EQ(factory_(&service, "B", Path().c_str()), E_FAIL);
  EXPECT_EQ(service, nullptr);
  EXPECT_EQ(zq::test::ReadTextFile(Path()), before);
}

TEST_F(SettingFileTest, StoredClientIsKeptWithoutOne) {
  Store("A");
  TINDREL::IImgCombineService* service = nullptr;
  // A null client leaves the stored client in place.
  ASSERT_EQ(factory_(&service, nullptr, Path().c_str()), S_OK);
  EXPECT_EQ(service->Release(), 0u);
  EXPECT_EQ(Read("ClientName"), "A");
  EXPECT_EQ(Read("MyName"), "Tindrel");
}

}  // namespace
}  // namespace combinetest
