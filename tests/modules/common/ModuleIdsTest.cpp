// The interface-id table of the module contract: one row per name, in order, no id twice.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modules/ModuleFactories.h"
#include "modules/ModuleIds.h"

namespace {

// Each row's row field must equal its index, so the table can be indexed by it, and the lookup
// must return the address of that same row.
TEST(ModuleIdsTest, RowsAreInOrderAndIdsDistinct) {
  std::set<GUID> ids;
  for (size_t i = 0; i < std::size(kQelInterfaceIds); ++i) {
    const QelInterfaceIdRow& row = kQelInterfaceIds[i];
    EXPECT_EQ(static_cast<size_t>(row.row), i) << row.name;
    EXPECT_TRUE(ids.insert(row.iid).second) << row.name;
    EXPECT_EQ(FindQelInterfaceId(row.iid), &row);
  }
  EXPECT_EQ(FindQelInterfaceId(GUID{}), nullptr);
  // This interface has a row, but its answer is not implemented.
  EXPECT_EQ(QelIdRow(QelInterface::kIShiftSDZImageConvertCmd).answer, QelIdAnswer::kNotImplemented);
  EXPECT_EQ(zq::platform::GuidToString(WESSORN::IID_IBleachCorrectionCmd), "{478113F6-DBA3-4312-AEB5-60481BA0CFBE}");
  EXPECT_EQ(zq::platform::GuidToString(IID_QelModuleImageParam), "{7E0EFA98-6202-4013-8FC0-F878C1D61911}");
}

TEST(ModuleIdsTest, ModuleFileNames) {
  EXPECT_EQ(QelModuleFileName(kQelModuleFactories[0].module), "libWessorn.so");
  std::set<std::string> factories;
  // Factory names must not repeat across modules.
  for (const QelModuleFactoryName& entry : kQelModuleFactories) {
    EXPECT_TRUE(factories.insert(entry.factory).second) << entry.factory;
  }
}

}  // namespace
