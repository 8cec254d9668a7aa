/*
 * Exercises the device layer, in which a path registered with a factory becomes openable through
 * DeviceFile::Open. Each Control or Read on the file reaches the factory's DeviceConnection as a
 * DeviceRequest. The handler either completes the request at once, or marks it pending and
 * completes it later from any thread. The file then copies the output and reports the status; for
 * overlapped calls it also signals the caller's Event and answers GetOverlappedResult. Cancel and
 * Close abort whatever is still pending, and Close also tells the connection it was closed. Driver
 * services and the system folder are checked by name.
 */
#include "platform/Device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Event.h"

namespace zq::platform {
namespace {

// A handler for the tests: code 1 answers at once with the input reversed, code 2 keeps the
// request pending (completed by the test), code 3 rejects, reads stay pending.
class TestConnection : public DeviceConnection {
 public:
  // Runs on the thread that called Control. Case 2 and Read leave the request for another thread
  // to take, which is why pending is guarded by mutex.
  void Control(DeviceRequest request) override {
    switch (request.Code()) {
      case 1: {
        // Reversing the input makes a wrong copy visible: input 1,2,3 comes back as 3,2,1.
        std::vector<uint8_t> out(request.Input().rbegin(), request.Input().rend());
        request.Complete(kDeviceOk, out.data(), static_cast<uint32_t>(out.size()));
        break;
      }
      case 2: {
        // MarkPending is what makes the call answer kDeviceIoPending, or block when not
        // overlapped, instead of failing the request as case 4 does.
        request.MarkPending();
        std::lock_guard lock(mutex);
        // Copies of a DeviceRequest refer to the same request, so completing the stored copy later
        // completes the caller's call.
        pending.push_back(request);
        break;
      }
      case 3:
        request.Complete(kDeviceInvalidParameter);
        break;
      case 4:
        // A handler fault: neither answered nor kept.
        break;
      // Any other code, such as 99, is answered as an unknown function.
      default:
        request.Complete(kDeviceInvalidFunction);
    }
  }
  void Read(DeviceRequest request) override {
    request.MarkPending();
    std::lock_guard lock(mutex);
    pending.push_back(request);
  }
  // Set when the file is closed, which CancelAndCloseCompleteEveryPendingRequest checks.
  void Closed() override { closed = true; }

  DeviceRequest TakePending() {
    std::lock_guard lock(mutex);
    // An empty deque gives a default request, which tests false. The polling loop in
    // SynchronousCallWaitsForAPendingRequest relies on that.
    if (pending.empty()) return {};
    DeviceRequest request = pending.front();
    pending.pop_front();
    return request;
  }

  std::mutex mutex;
  std::deque<DeviceRequest> pending;
  std::atomic<bool> closed{false};
};

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = std::make_shared<TestConnection>();
    // The factory ignores the path and the error slot, and hands every opener this test's
    // connection.
    ASSERT_TRUE(RegisterDevice("\\\\.\\TestDev0", [this](const std::string&, uint32_t*) { return connection; }));
  }
  // Unregistering frees the path for the next test, whose SetUp registers it again; RegisterDevice
  // refuses a path that is taken.
  void TearDown() override { UnregisterDevice("\\\\.\\TestDev0"); }

  std::shared_ptr<TestConnection> connection;
};

TEST(DeviceRegistry, OpeningAnUnregisteredPathFindsNoDevice) {
  uint32_t error = 0;
  // An unknown path gives no file and puts kDeviceFileNotFound in the error slot.
  EXPECT_EQ(DeviceFile::Open("\\\\.\\Nothing0", &error), nullptr);
  EXPECT_EQ(error, kDeviceFileNotFound);
}

TEST(DeviceRegistry, PathsCompareIgnoringCaseAndSeparators) {
  ASSERT_TRUE(RegisterDevice("\\\\.\\VrelAd7", [](const std::string&, uint32_t* error) {
    *error = kDeviceSharingViolation;
    return std::shared_ptr<DeviceConnection>();
  }));
  // Forward slashes and a different case name the same device, so this second registration is
  // refused.
  EXPECT_FALSE(RegisterDevice("//./vrelad7", [](const std::string&, uint32_t*) {
    return std::shared_ptr<DeviceConnection>();
  })) << "the same path in another spelling is taken";
  EXPECT_TRUE(IsDeviceRegistered("\\\\.\\VRELAD7"));
  uint32_t error = 0;
  // A factory that returns no connection fails the open with whatever error the factory set.
  EXPECT_EQ(DeviceFile::Open("\\\\.\\vrelad7", &error), nullptr);
  EXPECT_EQ(error, kDeviceSharingViolation) << "the handler's refusal is reported";
  EXPECT_TRUE(UnregisterDevice("\\\\.\\VrelAd7"));
  // Once the path is removed it is no longer registered, so a second removal fails.
  EXPECT_FALSE(UnregisterDevice("\\\\.\\VrelAd7"));
}

TEST_F(DeviceTest, SynchronousAnswerCopiesOutput) {
  auto file = DeviceFile::Open("\\\\.\\TestDev0");
  ASSERT_NE(file, nullptr);
  const uint8_t input[3] = {1, 2, 3};
  uint8_t output[4] = {9, 9, 9, 9};
  uint32_t bytes = 0;
  // The three reversed bytes fit the four-byte buffer, bytes reports 3, and output[3] keeps its 9.
  EXPECT_EQ(file->Control(1, input, 3, output, 4, &bytes), kDeviceOk);
  EXPECT_EQ(bytes, 3u);
  EXPECT_EQ(output[0], 3);
  EXPECT_EQ(output[2], 1);
  EXPECT_EQ(output[3], 9);
  EXPECT_EQ(file->Control(3, nullptr, 0, nullptr, 0), kDeviceInvalidParameter);
  EXPECT_EQ(file->Control(99, nullptr, 0, nullptr, 0), kDeviceInvalidFunction);
  EXPECT_EQ(file->Control(4, nullptr, 0, nullptr, 0), kDeviceGenFailure) << "a request nobody kept fails";
  // The handler's case 1 would answer kDeviceOk, so this refusal of a null input with size 5 comes
  // from the file itself.
  EXPECT_EQ(file->Control(1, nullptr, 5, nullptr, 0), kDeviceInvalidParameter) << "a null buffer with a size";
}

TEST_F(DeviceTest, OverlappedRequestCompletedFromAnotherThread) {
  auto file = DeviceFile::Open("\\\\.\\TestDev0");
  ASSERT_NE(file, nullptr);
  // Event(true, true) starts signaled, so the next check proves that issuing the request resets
  // it.
  Event event(true, true);
  DeviceOverlapped overlapped(&event);
  uint32_t output = 0;
  EXPECT_EQ(file->Control(2, nullptr, 0, &output, sizeof(output), nullptr, &overlapped), kDeviceIoPending);
  EXPECT_FALSE(event.IsSignaled()) << "issuing resets the event";
  EXPECT_TRUE(overlapped.IsPending());
  // The pending request counts against the file until it completes.
  EXPECT_EQ(file->PendingCount(), 1u);
  uint32_t bytes = 0;
  // Without waiting, a pending request reports kDeviceIoIncomplete instead of blocking.
  EXPECT_EQ(DeviceFile::GetOverlappedResult(overlapped, &bytes, false), kDeviceIoIncomplete);

  std::thread completer([&] {
    DeviceRequest request = connection->TakePending();
    const uint32_t value = 0xCAFEF00D;
    // The four bytes land in output, the buffer given when the call was issued.
    EXPECT_TRUE(request.Complete(kDeviceOk, &value, sizeof(value)));
    EXPECT_FALSE(request.Complete(kDeviceOk, &value, sizeof(value))) << "a request completes once";
  });
  EXPECT_TRUE(event.Wait(5000));
  completer.join();
  // With wait set to true this would wait for completion, but the event has already fired, so it
  // returns kDeviceOk.
  EXPECT_EQ(DeviceFile::GetOverlappedResult(overlapped, &bytes, true), kDeviceOk);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(output, 0xCAFEF00Du);
  EXPECT_EQ(file->PendingCount(), 0u);
}

TEST_F(DeviceTest, OverlappedAnswerAtOnceSetsTheEventOnlyOnSuccess) {
  auto file = DeviceFile::Open("\\\\.\\TestDev0");
  ASSERT_NE(file, nullptr);
  Event event(true, false);
  DeviceOverlapped overlapped(&event);
  const uint8_t input = 7;
  uint8_t output = 0;
  // An immediate success returns kDeviceOk, not kDeviceIoPending, and still signals the event.
  EXPECT_EQ(file->Control(1, &input, 1, &output, 1, nullptr, &overlapped), kDeviceOk);
  EXPECT_TRUE(event.IsSignaled());
  EXPECT_EQ(output, 7);
  EXPECT_EQ(file->Control(3, nullptr, 0, nullptr, 0, nullptr, &overlapped), kDeviceInvalidParameter);
  // The same event, signaled by the success above, is reset when the call is issued and not set
  // again on failure.
  EXPECT_FALSE(event.IsSignaled());
}

TEST_F(DeviceTest, SynchronousCallWaitsForAPendingRequest) {
  auto file = DeviceFile::Open("\\\\.\\TestDev0");
  ASSERT_NE(file, nullptr);
  std::thread completer([&] {
    DeviceRequest request;
    while (!(request = connection->TakePending())) std::this_thread::yield();
    // CompleteWith hands the callback the caller's output buffer and its size, 8 here, and takes
    // the returned count as the bytes written.
    request.CompleteWith(kDeviceOk, [](void* out, uint32_t size) -> uint32_t {
      std::memset(out, 0x5A, size);
      return size;
    });
  });
  uint8_t output[8] = {};
  uint32_t bytes = 0;
  // Without an overlapped structure, Control blocks until the other thread completes the request.
  EXPECT_EQ(file->Control(2, nullptr, 0, output, sizeof(output), &bytes), kDeviceOk);
  completer.join();
  EXPECT_EQ(bytes, 8u);
  EXPECT_EQ(output[7], 0x5A);
}

TEST_F(DeviceTest, CancelAndCloseCompleteEveryPendingRequest) {
  auto file = DeviceFile::Open("\\\\.\\TestDev0");
  ASSERT_NE(file, nullptr);
  Event first(true, false);
  Event second(true, false);
  DeviceOverlapped a(&first);
  DeviceOverlapped b(&second);
  uint8_t bufferA[4] = {};
  uint8_t bufferB[4] = {};
  EXPECT_EQ(file->Read(bufferA, 4, nullptr, &a), kDeviceIoPending);
  EXPECT_EQ(file->Read(bufferB, 4, nullptr, &b), kDeviceIoPending);
  // Cancel aborts only the request tied to a, and b stays pending until Close.
  file->Cancel(&a);
  EXPECT_TRUE(first.IsSignaled());
  EXPECT_FALSE(second.IsSignaled());
  EXPECT_EQ(DeviceFile::GetOverlappedResult(a, nullptr, false), kDeviceOperationAborted);
  file->Close();
  EXPECT_TRUE(second.IsSignaled());
  EXPECT_EQ(DeviceFile::GetOverlappedResult(b, nullptr, false), kDeviceOperationAborted);
  EXPECT_TRUE(connection->closed.load());
  // The handler's late completions write nothing any more.
  DeviceRequest late = connection->TakePending();
  const uint32_t value = 0xFFFFFFFF;
  // The front of the deque is a's read, which was already aborted. Its completion is refused and
  // bufferA keeps its zeros.
  EXPECT_FALSE(late.Complete(kDeviceOk, &value, sizeof(value)));
  EXPECT_EQ(bufferA[0], 0);
  // A closed file refuses new calls with kDeviceInvalidHandle.
  EXPECT_EQ(file->Control(1, nullptr, 0, nullptr, 0), kDeviceInvalidHandle);
}

TEST(DriverServices, StartAndStopByName) {
  int starts = 0;
  // An unregistered service name gives kDeviceNotFound.
  EXPECT_EQ(StartDriverService("Vrel"), kDeviceNotFound);
  ASSERT_TRUE(RegisterDriverService("Vrel", [&](bool start) {
    starts += start ? 1 : -1;
    return true;
  }));
  // Service names match without regard to case. The callback gets true for start and false for
  // stop.
  EXPECT_EQ(StartDriverService("vrel"), kDeviceOk);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(StopDriverService("VREL"), kDeviceOk);
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(UnregisterDriverService("Vrel"));
  ASSERT_TRUE(RegisterDriverService("Refuser", [](bool) { return false; }));
  // A callback that returns false turns into kDeviceGenFailure.
  EXPECT_EQ(StartDriverService("Refuser"), kDeviceGenFailure);
  UnregisterDriverService("Refuser");
}

TEST(SystemFolder, OverrideAndEnvironment) {
  SetSystemFolderForTests("/tmp/zq-system");
  // The override gains a trailing slash.
  EXPECT_EQ(SystemFolder(), "/tmp/zq-system/");
  SetSystemFolderForTests("");
  setenv("ZQ_SYSTEM_FOLDER", "/opt/zq/system/", 1);
  // With the override cleared, ZQ_SYSTEM_FOLDER is used, and a value that already ends in a slash
  // keeps just the one.
  EXPECT_EQ(SystemFolder(), "/opt/zq/system/");
  unsetenv("ZQ_SYSTEM_FOLDER");
  EXPECT_FALSE(SystemFolder().empty()) << "the platform library's folder";
}

}  // namespace
}  // namespace zq::platform
