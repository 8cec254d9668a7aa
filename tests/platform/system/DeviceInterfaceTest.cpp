// Device interfaces registered by class GUID: enumerated in registration order, unreadable
// entries listed without a path, other classes kept apart.
#include <gtest/gtest.h>

#include "platform/Device.h"
#include "platform/Types.h"

namespace zq::platform {
namespace {

// Classes unique to this test so that no other registration in the process shows up.
constexpr GUID kClassA{0x0A11CE01, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kClassB{0x0A11CE02, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(DeviceInterfaces, EnumeratedInOrderWithUnreadableEntriesCounted) {
  EXPECT_TRUE(EnumerateDeviceInterfaces(kClassA).empty());
  const uint64_t first = RegisterDeviceInterface(kClassA, "\\\\?\\a#1");
  const uint64_t other = RegisterDeviceInterface(kClassB, "\\\\?\\b#1");
  const uint64_t broken = RegisterDeviceInterface(kClassA, "\\\\?\\a#2", false);
  const uint64_t third = RegisterDeviceInterface(kClassA, "\\\\?\\a#3");
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, third);

  auto entries = EnumerateDeviceInterfaces(kClassA);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].path, "\\\\?\\a#1");
  EXPECT_TRUE(entries[0].readable);
  EXPECT_FALSE(entries[1].readable);
  EXPECT_EQ(entries[1].path, "") << "an unreadable entry gives no path";
  EXPECT_EQ(entries[2].path, "\\\\?\\a#3");

  EXPECT_TRUE(UnregisterDeviceInterface(first));
  EXPECT_FALSE(UnregisterDeviceInterface(first));
  entries = EnumerateDeviceInterfaces(kClassA);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(entries[0].readable);
  EXPECT_EQ(EnumerateDeviceInterfaces(kClassB).size(), 1u);
  for (uint64_t id : {other, broken, third}) EXPECT_TRUE(UnregisterDeviceInterface(id));
  EXPECT_TRUE(EnumerateDeviceInterfaces(kClassA).empty());
}

}  // namespace
}  // namespace zq::platform
