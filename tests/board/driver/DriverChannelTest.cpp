// CVrelDriver against the replacement kernel driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "BoardDriverTestSupport.h"
#include "board/VrelDriver.h"
#include "platform/Device.h"
#include "platform/Path.h"
#include "testsupport/TempDir.h"

namespace zq::board::test {
namespace {

using zq::boarddriver::ReplacementBoardDriver;

// A concrete CVrelDriver: the pure operations of the framework do nothing.
class TestDriver : public CVrelDriver {
 public:
  // The defaults go through CVrelDriver's own copy operations; CopiesStartClosed checks that a
  // copy or an assigned object has no device but keeps the debug permission.
  TestDriver() = default;
  TestDriver(const TestDriver& other) = default;
  TestDriver& operator=(const TestDriver& other) = default;
  // The most derived class stops the event-wait thread before its base parts go.
  ~TestDriver() override { StopFrameworkThreads(); }
  // These overrides return VREL_OK without touching the device. The tests open and close the
  // channel through InitializeBaseClass and ExitBaseClass directly.
  tagVRELRESULT Initialize(int32_t, int32_t* const) override { return VREL_OK; }
  tagVRELRESULT Exit() override { return VREL_OK; }
  tagVRELRESULT Reset() override { return VREL_OK; }
  tagVRELRESULT SetDefaultState() override { return VREL_OK; }
  using CVrelDriver::HasDevice;
  using CVrelDriver::QueryDriverInfo;
  using CVrelDriver::SetCallbackEvent;
  // Writes the protected m_bServiceStart flag. With 1, AddRef on the oldest system family tries to
  // start the service for the first user.
  void SetServiceStart(int32_t value) { m_bServiceStart = value; }
};

// The device path that InitializeBaseClass opens. Opening it succeeds only while a
// ReplacementBoardDriver exists, so each test that needs a device constructs one before opening.
constexpr const char* kPath = "\\\\.\\VrelAd0";

// No replacement board exists, so the open fails. ExitBaseClass on a driver that never opened
// still gives VREL_OK, and a null path fails the same way.
TEST(DriverChannel, NoDeviceGivesOneAndExitStillSucceeds) {
  TestDriver driver;
  EXPECT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_FAILED);
  EXPECT_FALSE(driver.HasDevice());
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
  EXPECT_EQ(driver.InitializeBaseClass(nullptr), VREL_FAILED);
}

// Opening submits 50 wait-event requests, and all 50 stay pending. A second open while the device
// is open is refused. Exit cancels every pending request and closes the file, and the channel can
// then be opened again.
TEST(DriverChannel, InitializeQueuesFiftyEventRequestsAndExitCancelsThem) {
  ReplacementBoardDriver board;
  TestDriver driver;
  ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK);
  EXPECT_EQ(board.CountOf(vrel_ioctl::kWaitEvent), 50u);
  EXPECT_EQ(board.PendingEventRequests(), 50u);
  EXPECT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_NOT_SUPPORTED) << "already open";
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
  EXPECT_EQ(board.PendingEventRequests(), 0u);
  EXPECT_EQ(board.OpenFiles(), 0);
  // Open again after exit.
  ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK);
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
}

// 120 events are more than the 50 queued requests, so delivering all of them depends on each
// completed request being queued again. The thread check shows that delivery does not happen on
// the test thread.
TEST(DriverChannel, BoardEventsReachHookCallbackOnTheEventWaitThreadAndRequestsAreQueuedAgain) {
  ReplacementBoardDriver board;
  TestDriver driver;
  CallbackRecorder::Instance().Clear();
  ASSERT_EQ(driver.RegisterCallback(&CallbackRecorder::Callback, &driver), VREL_OK);
  ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK);
  // wParam -1 checks sign widening, and lParam i lets the order of delivery be checked call by
  // call.
  for (int i = 0; i < 120; ++i) board.RaiseEvent(VRELMSG_CAMERA_NOTIFY, -1, i);
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(120));
  // Waits for the board to settle so that the request count taken after exit includes every
  // re-queue.
  ASSERT_TRUE(board.WaitIdle());
  const auto calls = CallbackRecorder::Instance().Calls();
  ASSERT_EQ(calls.size(), 120u);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(calls[i].message, VRELMSG_CAMERA_NOTIFY);
    EXPECT_EQ(calls[i].wParam, ~uint64_t{0}) << "wParam is widened as a signed value";
    EXPECT_EQ(calls[i].lParam, i);
    EXPECT_EQ(calls[i].p2, static_cast<CVrelCore*>(&driver));
    EXPECT_NE(calls[i].threadId, zq::platform::CurrentThreadId());
  }
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
  // Worked count: 50 requests queued at open plus one re-queue for each of the 120 delivered
  // events gives 170.
  EXPECT_EQ(board.CountOf(vrel_ioctl::kWaitEvent), 170u) << "each delivered request is queued again";
}

// The first two event requests are answered during submission itself. Open must still succeed, and
// both events must reach the callback in submission order, here with null user data.
TEST(DriverChannel, AnEventRequestThatCompletesAtOnceIsDeliveredNotLost) {
  ReplacementBoardDriver board;
  board.CompleteNextEventRequestAtOnce(VRELMSG_CAMERA_NOTIFY, 0, 0x0101);
  board.CompleteNextEventRequestAtOnce(VRELMSG_ASYNC_COMPLETE, 0, 0x0202);
  TestDriver driver;
  CallbackRecorder::Instance().Clear();
  driver.RegisterCallback(&CallbackRecorder::Callback, nullptr);
  ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK)
      << "requests answered at once are accepted and delivered";
  ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(2));
  const auto calls = CallbackRecorder::Instance().Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].lParam, 0x0101);
  EXPECT_EQ(calls[1].lParam, 0x0202);
  // An event that arrives while no request is pending waits and completes the re-queued one.
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
}

// Wait-event requests fail with a general device failure, so open reports VREL_NO_RESOURCES. It
// leaves no file open, and exit still succeeds.
TEST(DriverChannel, AFailingEventRequestGivesSix) {
  ReplacementBoardDriver board;
  board.FailControl(vrel_ioctl::kWaitEvent, zq::platform::kDeviceGenFailure, 1, 10);
  TestDriver driver;
  EXPECT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_NO_RESOURCES);
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
  EXPECT_EQ(board.OpenFiles(), 0);
}

// The event-wait thread is blocked on pending requests when exit starts. A steady clock measures
// the time so that changes of the wall clock cannot affect the 3-second limit.
TEST(DriverChannel, StoppingWithTheThreadBlockedEndsPromptly) {
  ReplacementBoardDriver board;
  TestDriver driver;
  ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
}

// The scope end runs ~TestDriver, which stops the event-wait thread, and then the base
// destructors. The open-file count must fall from 1 to 0.
TEST(DriverChannel, DestroyingAnOpenDriverClosesTheDevice) {
  ReplacementBoardDriver board;
  {
    TestDriver driver;
    ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK);
    EXPECT_EQ(board.OpenFiles(), 1);
  }
  EXPECT_EQ(board.OpenFiles(), 0) << "the original forgot the handle without closing it";
}

// The user count is shared by every CVrelDriver in the process, so results are measured from base.
// AddRef and Release return the new count; with base 0 they return 1, 2, 1, 0.
TEST(DriverChannel, TwoObjectsShareTheProcessDriverUserCount) {
  TestDriver first;
  TestDriver second;
  const int32_t base = CVrelDriver::DriverUserCount();
  EXPECT_EQ(first.AddRef(), static_cast<uint32_t>(base + 1));
  EXPECT_EQ(second.AddRef(), static_cast<uint32_t>(base + 2)) << "the second only counts";
  EXPECT_EQ(first.Release(), static_cast<uint32_t>(base + 1));
  EXPECT_EQ(second.Release(), static_cast<uint32_t>(base));
}

// Version {1, 4, 0} selects the oldest family. The first AddRef runs while no board exists: the
// service cannot start, so it returns 1 and counts nothing. Once the board exists, AddRef starts
// the service and counts 1, and the next AddRef counts 2 without starting it again.
TEST(DriverChannel, TheOldestFamilyStartsTheServiceForTheFirstUser) {
  OsVersionAccess::Set({1, 4, 0});
  TestDriver driver;
  ASSERT_EQ(CVrelDriver::DriverUserCount(), 0);
  driver.SetServiceStart(1);
  // No service registered: 1 and nothing counted.
  EXPECT_EQ(driver.AddRef(), 1u);
  EXPECT_EQ(CVrelDriver::DriverUserCount(), 0) << "the service could not start";
  ReplacementBoardDriver board;
  EXPECT_EQ(driver.AddRef(), 1u);
  EXPECT_EQ(board.ServiceStarts(), 1);
  EXPECT_EQ(driver.AddRef(), 2u);
  EXPECT_EQ(board.ServiceStarts(), 1) << "only the first user starts it";
  driver.Release();
  driver.Release();
  // Puts back the platform's real version so that later tests choose device paths as usual.
  OsVersionAccess::Restore();
}

// Registers sit 4 bytes apart, so reading two from 0x100 returns the value stored at 0x104 in
// values[1].
TEST(DriverChannel, RawRegistersAreLockedByTheDebugPermission) {
  ReplacementBoardDriver board;
  board.SetRegister(2, 0x104, 0xDEADBEEF);
  TestDriver driver;
  ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK);
  uint32_t values[2] = {};
  EXPECT_EQ(driver.ReadRegister(static_cast<tagVREL_SPACE>(2), 0x100, 2, values), VREL_OK) << "open at construction";
  EXPECT_EQ(values[1], 0xDEADBEEFu);

  // After this call, register reads are refused before any request reaches the board, which the
  // cleared request log confirms.
  EXPECT_EQ(driver.SetDebugMode(742, 0, 0, nullptr), VREL_OK);
  board.ClearRequests();
  EXPECT_EQ(driver.ReadRegister(static_cast<tagVREL_SPACE>(2), 0x100, 1, values), VREL_NOT_SUPPORTED)
      << "no built-in access code opens it any more";
  EXPECT_EQ(board.CountOf(vrel_ioctl::kReadRegister), 0u);
  int32_t old = -1;
  // Mode 1 opens raw access again, and old receives the previous mode, 0.
  EXPECT_EQ(driver.SetDebugModeEx(1, &old), VREL_OK);
  EXPECT_EQ(old, 0);
  uint32_t write[3] = {7, 8, 9};
  // Each register is written by its own request: offsets 0x20, 0x24 and 0x28. The third value, 9,
  // lands at 0x28, and the second request carries 0x24 at input byte 4.
  EXPECT_EQ(driver.WriteRegister(static_cast<tagVREL_SPACE>(1), 0x20, 3, write), VREL_OK);
  EXPECT_EQ(board.Register(1, 0x28), 9u);
  const auto writes = board.RequestsOf(vrel_ioctl::kWriteRegister);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(U32(writes[1].input, 4), 0x24u);

  board.FailControl(vrel_ioctl::kReadRegister, zq::platform::kDeviceInvalidParameter, 1, 1);
  EXPECT_EQ(driver.ReadRegister(static_cast<tagVREL_SPACE>(2), 0x100, 2, values), VREL_IO_ERROR)
      << "the first failure gives 5";
  EXPECT_EQ(driver.ReadRegister(static_cast<tagVREL_SPACE>(2), 0, 1, nullptr), VREL_INVALID_ARG);
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
}

// A closed driver gives VREL_NO_RESOURCES and sets the output pointer to null even though it held
// 1. Freeing on a closed driver gives VREL_NOT_READY.
TEST(DriverChannel, DriverMemory) {
  TestDriver closed;
  void* block = reinterpret_cast<void*>(1);
  EXPECT_EQ(closed.AllocateMemory(&block, 64), VREL_NO_RESOURCES);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(closed.FreeMemory(&block), VREL_NOT_READY);

  ReplacementBoardDriver board;
  TestDriver driver;
  ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK);
  ASSERT_EQ(driver.AllocateMemory(&block, 4096), VREL_OK);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, 4096);
  EXPECT_EQ(board.MemoryBlocks(), 1u);
  // A stack address was never allocated by the board, so freeing it fails with VREL_IO_ERROR.
  int stack = 0;
  EXPECT_EQ(driver.FreeMemory(&stack), VREL_IO_ERROR) << "not driver memory";
  EXPECT_EQ(driver.FreeMemory(block), VREL_OK);
  EXPECT_EQ(board.MemoryBlocks(), 0u);
  EXPECT_EQ(driver.AllocateMemory(nullptr, 4), VREL_INVALID_ARG);
  EXPECT_EQ(driver.AllocateMemory(&block, -1), VREL_INVALID_ARG);
  // Once the board refuses memory, allocation fails and again sets the output pointer to null.
  board.RefuseMemory(true);
  EXPECT_EQ(driver.AllocateMemory(&block, 16), VREL_NO_RESOURCES);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
}

// The system folder points at a temporary directory, so the driver file is looked up under its
// Drivers folder. With no file there, the query fails and sets version to 0.
TEST(DriverChannel, VersionsOfTheDriverFiles) {
  zq::test::ScopedTempDir folder;
  zq::platform::SetSystemFolderForTests(folder.Path());
  ReplacementBoardDriver board;
  board.SetDriverInfo(0x11, 0x22);
  TestDriver driver;
  ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK);
  uint64_t version = 1, info1 = 1, info2 = 1;
  EXPECT_NE(driver.QueryDriverInfo(&version, &info1, &info2), VREL_OK) << "no driver file";
  EXPECT_EQ(version, 0u);

  // Any library of the build carries a version record: install the platform library as VrelIo.sys.
  const std::string library = zq::platform::ModulePathOf(reinterpret_cast<const void*>(&zq::platform::SystemFolder));
  ASSERT_FALSE(library.empty());
  std::filesystem::create_directories(folder.Path() + "Drivers");
  std::filesystem::copy_file(library, folder.Path() + "Drivers/VrelIo.sys");
  EXPECT_EQ(driver.QueryDriverInfo(&version, &info1, &info2), VREL_OK);
  EXPECT_EQ(version & 0xFFFFFFFFu, 0x01000001u) << "FileVersion 1, 0, 0, 1 of the build";
  // info1 and info2 come from SetDriverInfo, not from the file.
  EXPECT_EQ(info1, 0x11u);
  EXPECT_EQ(info2, 0x22u);

  uint64_t a = 9, b = 9, c = 9, d = 9, e = 9;
  // With no component library present, the query fails and sets the outputs to zero, as a and d
  // show.
  EXPECT_EQ(driver.QueryComponentVersion(&a, &b, &c, &d, &e), VREL_FAILED) << "no VrelDriver.dll";
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(d, 0u);
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
  // Clears the temporary system folder so that later tests use the real one.
  zq::platform::SetSystemFolderForTests("");
}

TEST(DriverChannel, CopiesStartClosed) {
  ReplacementBoardDriver board;
  TestDriver driver;
  ASSERT_EQ(driver.InitializeBaseClass(const_cast<char*>(kPath)), VREL_OK);
  // Mode 0 refuses raw register access, which the copy is expected to inherit.
  driver.SetDebugModeEx(0, nullptr);
  TestDriver copy(driver);
  EXPECT_FALSE(copy.HasDevice());
  uint32_t value = 0;
  EXPECT_EQ(copy.ReadRegister(static_cast<tagVREL_SPACE>(0), 0, 1, &value), VREL_NOT_SUPPORTED)
      << "the permission is copied";
  TestDriver assigned;
  assigned = driver;
  EXPECT_FALSE(assigned.HasDevice());
  EXPECT_EQ(driver.ExitBaseClass(), VREL_OK);
}

}  // namespace
}  // namespace zq::board::test
