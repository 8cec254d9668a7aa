// Eight threads' transactions while a stream runs and the bus resets (also run under TSan).
#include <atomic>
#include <thread>
#include <vector>

#include "BusFixture.h"
#include "platform/Event.h"

namespace zq::ieee1394::test {
namespace {

namespace fw = zq::fw1394;

// Runs three kinds of work at once: a stream thread that cycles queued isochronous buffers, eight
// worker threads that write and then read registers, and a bus reset raised by the main thread
// while the workers may still be running.
TEST_F(BusTest, TransactionsStreamsAndABusResetFromManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  platform::Event notification(false, false);
  K1394ResourceHandle resource = nullptr;
  ASSERT_EQ(K1394AllocateResource(adapter, 1, 4, 2, 1, 16, 4, reinterpret_cast<uintptr_t>(&notification), &resource),
            K1394_SUCCESS);
  // The talker fills every payload byte with the low byte of the packet's sequence number.
  driver->SetTalker(0, 4, [](uint8_t* payload, uint32_t bytes, uint64_t sequence) {
    std::memset(payload, static_cast<int>(sequence & 0xFF), bytes);
  });
  std::atomic<bool> streaming{true};
  std::atomic<int> frames{0};
  // Queues four buffers one at a time, each with a 16-byte header and a 272-byte payload. Each
  // pass of the loop pumps one packet and puts any completed buffer straight back on the wait
  // queue, so at most four buffers are ever in use.
  std::thread stream([&] {
    constexpr int kBuffers = 4;
    std::vector<std::vector<uint8_t>> headers(kBuffers, std::vector<uint8_t>(16)),
        payloads(kBuffers, std::vector<uint8_t>(272));
    K1394QueueBuffer buffers[kBuffers] = {};
    for (int i = 0; i < kBuffers; ++i) {
      buffers[i].header = headers[i].data();
      buffers[i].payload = payloads[i].data();
      K1394QueueBuffer* one[] = {&buffers[i]};
      EXPECT_EQ(K1394SetWaitQueue(resource, one, 1), K1394_SUCCESS);
    }
    // The thread keeps going until the main thread clears the flag, which it does only after the
    // workers have finished and enough frames have come back.
    while (streaming) {
      driver->PumpIsochronous(0, 4, 1);
      K1394QueueBuffer* done = nullptr;
      if (K1394GetCompleteQueue(resource, &done) == K1394_SUCCESS) {
        ++frames;
        K1394QueueBuffer* again[] = {done};
        EXPECT_EQ(K1394SetWaitQueue(resource, again, 1), K1394_SUCCESS);
      }
      std::this_thread::yield();
    }
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      // The node is looked up once, before the bus reset. A worker that writes after the
      // renumbering can therefore get K1394_NOT_FOUND, and that result is accepted below.
      const uint16_t node = NodeOf(t % 2 == 0 ? kCameraGuid : kOtherGuid);
      for (int round = 0; round < kRounds; ++round) {
        uint8_t data[4] = {static_cast<uint8_t>(t), 0, 0, static_cast<uint8_t>(round)};
        // Each worker writes to its own quadlet, so worker 3 writes to 0xFFFFF0F0000C and no two
        // workers touch the same address.
        const uint64_t address = 0xFFFFF0F00000ull + 4 * t;
        K1394Result result = K1394WriteRegister(adapter, node, address, 4, data, nullptr, nullptr);
        uint8_t back[4] = {};
        // The read happens only after a successful write, and its result replaces the write's
        // result.
        if (result == K1394_SUCCESS)
          result = K1394ReadRegister(adapter, node, fw::kBusNameAddress, 4, back, nullptr, nullptr);
        // A read caught by the bus reset finishes with 13, or misses a renumbered node.
        if (result != K1394_SUCCESS && result != K1394_BUS_RESET && result != K1394_NOT_FOUND) ++failures;
        // A read that succeeds must return the expected bus-name word, whether it ran before or
        // after the reset.
        if (result == K1394_SUCCESS && BigEndian(back) != 0x31333934u) ++failures;
      }
    });
  }
  // Raised while the workers are probably mid-transaction, so some of their calls race with the
  // reset.
  driver->BusReset(0);
  uint32_t generation = 0;
  // Only checks that the call succeeds during the concurrent load; the generation value itself is
  // not compared.
  EXPECT_EQ(K1394GetGenerationCount(adapter, &generation), K1394_SUCCESS);
  for (auto& worker : workers) worker.join();
  while (frames < 8) std::this_thread::yield();
  // Reached only once at least eight buffers have completed, which shows the stream kept
  // delivering.
  streaming = false;
  stream.join();
  // Counts only results outside success, bus reset and not-found, plus successful reads with the
  // wrong data.
  EXPECT_EQ(failures, 0);
  // Freed after the stream thread has been joined, so no thread still queues buffers on the
  // resource.
  EXPECT_EQ(K1394FreeResource(resource), K1394_SUCCESS);
}

}  // namespace
}  // namespace zq::ieee1394::test
