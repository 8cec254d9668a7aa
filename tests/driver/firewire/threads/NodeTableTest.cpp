// The adapter node table on the simulated bus: adapter information, node lists, identities from
// the configuration ROM, serial numbers, camera-object creation, and the register-read retries.
#include <atomic>
#include <future>
#include <thread>

#include "FwBusFixture.h"
#include "platform/Clock.h"

namespace zq::firewire::test {
namespace {

class NodeTableTest : public FwBusTest {};

// The fixture has already opened the table on adapter 1, so a second Open on the same adapter is
// expected to fail.
TEST_F(NodeTableTest, OpenReadsTheAdapter) {
  CIeee1394NodeTable& table = Table();
  EXPECT_NE(table.Adapter(), nullptr);
  EXPECT_EQ(table.OwnNodeId(), 0);
  EXPECT_EQ(table.Guid(), fw1394::AdapterSpec{}.guid);
  // Only the low six bits of the driver's manager value are kept, which is the physical node
  // number 0..63.
  EXPECT_EQ(table.ManagerNodeId(), driver->ManagerNodeId(0) & 0x3F);
  EXPECT_FALSE(table.Open(1));  // already held
}

TEST_F(NodeTableTest, AnAdapterHeldElsewhereIsNotTakenOver) {
  // The adapter is opened straight through the driver API first, so the fresh table below finds it
  // taken.
  K1394AdapterHandle other = nullptr;
  ASSERT_EQ(K1394OpenAdapter(1, &other), K1394_SUCCESS);
  CIeee1394NodeTable table;
  // The refused Open must leave Adapter() null rather than half-attached.
  EXPECT_FALSE(table.Open(1));
  EXPECT_EQ(table.Adapter(), nullptr);
  // The first holder's handle still works.
  uint64_t guid = 0;
  EXPECT_EQ(K1394GetAdapterGUID(other, &guid), K1394_SUCCESS);
  EXPECT_EQ(K1394CloseAdapter(other), K1394_SUCCESS);
}

// The own node is 0 (see OpenReadsTheAdapter), so the three other nodes are listed in order as 1,
// 2 and 3.
TEST_F(NodeTableTest, ListNodesSkipsTheOwnNode) {
  int count = 0;
  uint8_t nodes[64] = {};
  ASSERT_TRUE(Table().ListNodes(&count, nodes));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(nodes[0], 1);
  EXPECT_EQ(nodes[2], 3);
}

TEST_F(NodeTableTest, IdentityAndSerialFromTheRom) {
  // 129 bytes hold the longest text the table returns, 32 quadlets of 4 characters (128), plus the
  // terminator.
  char vendor[129], model[129];
  ASSERT_TRUE(Table().ReadIdentity(PhysicalOf(kZq31Guid), vendor, model));
  EXPECT_STREQ(vendor, "KESTROM");
  EXPECT_STREQ(model, "ZQ31");
  ASSERT_TRUE(Table().ReadIdentity(PhysicalOf(kZq36Guid), vendor, model));
  EXPECT_STREQ(model, "ZQ36");
  // The plain head's ROM lacks the camera entries, so no identity is produced for it.
  EXPECT_FALSE(Table().ReadIdentity(PhysicalOf(kPlainGuid), vendor, model));
  int serial = 0;
  ASSERT_TRUE(Table().ReadSerialNumber(PhysicalOf(kZq31Guid), &serial));
  EXPECT_EQ(serial, 0x12345);
}

// Matching is by prefix: "ZQ3" finds both heads, and each search rebuilds the found list, so after
// the "ZQ36" search index 0 is the ZQ36 node.
TEST_F(NodeTableTest, FindCameraNodesComparesPrefixes) {
  int count = 0;
  ASSERT_TRUE(Table().FindCameraNodes("KESTROM", "ZQ3", &count));
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(Table().FindCameraNodes("KESTROM", "ZQ36", &count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Table().NodeAt(0), PhysicalOf(kZq36Guid));
  // "KESTROMX" and "ZQ31B" still match "KESTROM" and "ZQ31".
  zq31->PokeRom(SimulatedCameraHead::kVendorLeaf + 12 + 4, 0x524F4D58);  // "ROMX"
  // The leaf header keeps its quadlet count in the upper 16 bits; raising it to 4 brings the
  // quadlet at offset 16 into the leaf.
  zq31->PokeRom(SimulatedCameraHead::kModelLeaf, 4u << 16);
  zq31->PokeRom(SimulatedCameraHead::kModelLeaf + 16, 0x42000000);  // "B"
  char vendor[129], model[129];
  ASSERT_TRUE(Table().ReadIdentity(PhysicalOf(kZq31Guid), vendor, model));
  EXPECT_STREQ(vendor, "KESTROMX");
  EXPECT_STREQ(model, "ZQ31B");
  // The longer ROM texts still start with the searched prefixes, so ZQ31 is found again and
  // MatchCount agrees with count.
  ASSERT_TRUE(Table().FindCameraNodes("KESTROM", "ZQ31", &count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Table().MatchCount(), 1u);
}

TEST_F(NodeTableTest, LongLeavesAreCutToThirtyTwoQuadletsAndShortOnesAreEmpty) {
  // 40 quadlets is more than the 32 the reader accepts, so the text is cut to 128 characters.
  zq31->SetVendorLeafLength(40);
  char vendor[129], model[129];
  ASSERT_TRUE(Table().ReadIdentity(PhysicalOf(kZq31Guid), vendor, model));
  EXPECT_EQ(std::strlen(vendor), 128u);
  // A leaf length of 1 leaves no text quadlets; the read still succeeds and yields the empty
  // string.
  zq31->PokeRom(SimulatedCameraHead::kVendorLeaf, 1u << 16);
  ASSERT_TRUE(Table().ReadIdentity(PhysicalOf(kZq31Guid), vendor, model));
  EXPECT_STREQ(vendor, "");
}

TEST_F(NodeTableTest, RomsThatAreNotCamerasAreSkipped) {
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t value;
  };
  const uint32_t dir = SimulatedCameraHead::kUnitDependentDirectory;
  // Each case replaces one ROM quadlet. The two leaf-key cases keep the quadlet distance from the
  // entry to its leaf, (leaf - entry) / 4, in the low bits and change only the key byte.
  const Case cases[] = {
      {"bus name", 0x404, 0x31333935},
      {"unit specifier", SimulatedCameraHead::kUnitDirectory + 4, 0x1200A02E},
      {"unit version", SimulatedCameraHead::kUnitDirectory + 8, 0x13000103},
      {"vendor leaf key", dir + 8, 0x83000000 | ((SimulatedCameraHead::kVendorLeaf - (dir + 8)) / 4)},
      {"model leaf key", dir + 12, 0x81000000 | ((SimulatedCameraHead::kModelLeaf - (dir + 12)) / 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The quadlet is saved here and restored at the end of the loop, so each case starts from an
    // otherwise intact ROM.
    const uint32_t saved = zq31->Register(c.offset);
    zq31->PokeRom(c.offset, c.value);
    int count = 0;
    ASSERT_TRUE(Table().FindCameraNodes("KESTROM", "ZQ31", &count));
    EXPECT_EQ(count, 0);
    zq31->PokeRom(c.offset, saved);
  }
}

TEST_F(NodeTableTest, FindCameraNodeBySerial) {
  uint8_t node = 0;
  // 0x54321 is the ZQ36 head's serial, so the "ZQ3" prefix plus the serial narrows two matches
  // down to that node.
  ASSERT_TRUE(Table().FindCameraNode("KESTROM", "ZQ3", 0x54321, &node));
  EXPECT_EQ(node, PhysicalOf(kZq36Guid));
  EXPECT_FALSE(Table().FindCameraNode("KESTROM", "ZQ3", 7, &node));
  // A null vendor is refused rather than treated as matching anything.
  EXPECT_FALSE(Table().FindCameraNode(nullptr, "ZQ3", 0x54321, &node));
}

TEST_F(NodeTableTest, CreateCameraObjectReadsTheRom) {
  int count = 0;
  // CreateCameraObject indexes the list built by the last FindCameraNodes, so the search has to
  // come first.
  ASSERT_TRUE(Table().FindCameraNodes("KESTROM", "ZQ31", &count));
  CBrambelCameraObj* camera = Table().CreateCameraObject(0, kFwHeadZq31, 0);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Table().GetCameraObject(0), camera);
  // Index 0 already holds an object, so a second create there returns null until
  // DeleteCameraObject frees the slot.
  EXPECT_EQ(Table().CreateCameraObject(0, kFwHeadZq31, 0), nullptr);  // occupied
  EXPECT_EQ(camera->SerialNumber(), 0x12345u);
  EXPECT_STREQ(camera->VendorText(), "KESTROM");
  EXPECT_EQ(camera->CommandBase(), fw1394::kHeadCommandBase);
  EXPECT_EQ(camera->AdvancedBase(), fw1394::kHeadAdvancedBase);
  EXPECT_EQ(camera->Format7Base(2), fw1394::kHeadFormat7Base + 2 * fw1394::kHeadFormat7Stride);
  EXPECT_EQ(camera->Format7Base(3), 0u);
  // Not 1394b: the ISO speed bits 25..24 become 2.
  EXPECT_EQ(zq31->Command(0x60C) & 0x03008000u, 2u << 24);
  Table().DeleteCameraObject(camera);
  EXPECT_EQ(Table().GetCameraObject(0), nullptr);
  // Index 1 together with head type 9 gives no object.
  EXPECT_EQ(Table().CreateCameraObject(1, 9, 0), nullptr);
}

TEST_F(NodeTableTest, WrongCommandBaseGivesNoCameraObject) {
  // This breaks the unit-dependent directory entry at +4 (the command base, per the test name).
  // Discovery still matches the node, but object creation fails and leaves the slot empty.
  zq31->PokeRom(SimulatedCameraHead::kUnitDependentDirectory + 4, 0x41000000);
  int count = 0;
  ASSERT_TRUE(Table().FindCameraNodes("KESTROM", "ZQ31", &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(Table().CreateCameraObject(0, kFwHeadZq31, 0), nullptr);
  EXPECT_EQ(Table().GetCameraObject(0), nullptr);
}

// Busy answers are retried with no wait: two busy answers still end in success, and three use up
// every attempt, so K1394_BUSY comes back.
TEST_F(NodeTableTest, BusyIsRetriedAtOnceThreeTimes) {
  uint32_t value = 0;
  zq31->SetBusyAnswers(2);
  EXPECT_EQ(Table().ReadNodeRegister(0x404, PhysicalOf(kZq31Guid), &value, 1, 1), K1394_SUCCESS);
  EXPECT_EQ(value, kFwRomBusName);
  zq31->SetBusyAnswers(3);
  EXPECT_EQ(Table().ReadNodeRegister(0x404, PhysicalOf(kZq31Guid), &value, 1, 1), K1394_BUSY);
}

// The read runs on its own thread while this thread advances the manual clock by 10 ms for every 2
// ms of real waiting. This lets the 200 ms wait before a timeout retry pass in simulated time.
TEST_F(NodeTableTest, TimeOutIsRetriedAfterTwoHundredMilliseconds) {
  CIeee1394NodeTable& table = Table();
  platform::ManualClock clock;
  zq31->SetTimeoutAnswers(1);
  const uint64_t start = clock.NowMs();
  auto read = std::async(std::launch::async, [&] {
    uint32_t value = 0;
    const K1394Result result = table.ReadNodeRegister(0x404, PhysicalOf(kZq31Guid), &value, 1, 1);
    return std::make_pair(result, platform::NowMs());
  });
  while (read.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) clock.Advance(10);
  const auto [result, finished] = read.get();
  EXPECT_EQ(result, K1394_SUCCESS);
  // The finish time is compared with the manual clock's start, so at least 200 simulated
  // milliseconds must lie between them.
  EXPECT_GE(finished - start, 200u);
  // Three timeouts in a row use up the attempts. Steps of 200 ms let each retry wait finish after
  // one advance.
  zq31->SetTimeoutAnswers(3);
  auto failing = std::async(std::launch::async, [&] {
    uint32_t value = 0;
    return table.ReadNodeRegister(0x404, PhysicalOf(kZq31Guid), &value, 1, 1);
  });
  while (failing.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock.Advance(200);
  EXPECT_EQ(failing.get(), K1394_TIMEOUT);
}

}  // namespace
}  // namespace zq::firewire::test
