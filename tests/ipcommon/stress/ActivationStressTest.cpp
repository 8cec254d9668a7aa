// Allocation against activation: eight threads make and drop images and arrays while another
// thread switches two IP buffers on and off and rebuilds the inactive one's blocks. Every live
// allocation is written with a pattern of its own thread and checked before it is dropped, so
// two allocations that overlap would show.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "IpcommonTestSupport.h"
#include "ipcommon/Plimmet.h"

namespace {

using zq::test::Ref;

constexpr int kWorkers = 8;
constexpr int kRounds = 400;
// Small blocks of five records each, so that the buffers also run full now and then.
constexpr uint64_t kBlockBytes = 16 * 1024;

bool FillAndCheck(uint8_t* bytes, size_t size, uint8_t pattern) {
  std::memset(bytes, pattern, size);
  std::this_thread::yield();
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != pattern) return false;
  }
  return true;
}

TEST(PlimmetActivationStress, AllocationsAndActivationNeverClash) {
  zq::test::ScopedTmpdir tmpdir;
  Ref<IQelIPBuffer> buffers[2];
  for (auto& buffer : buffers) {
    ASSERT_EQ(QelCreateIPBuffer(buffer.out()), S_OK);
    ASSERT_EQ(buffer->AddBlock(kBlockBytes, nullptr), S_OK);
    ASSERT_EQ(buffer->AddBlock(kBlockBytes, nullptr), S_OK);
  }

  std::atomic<int> running{kWorkers};
  std::atomic<int> overlaps{0};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      const auto pattern = static_cast<uint8_t>(0x10 + w);
      for (int round = 0; round < kRounds; ++round) {
        IQelImage* image = nullptr;
        const HRESULT imageResult = QelCreateImage(&image, QEL_SIGNAL_RAW, 16 + (round % 7) * 8, 8 + w, 16, 1, 12);
        if (imageResult == S_OK) {
          if (!FillAndCheck(static_cast<uint8_t*>(image->GetBuffer()), image->GetDataSize(), pattern)) {
            ++overlaps;
          }
          image->Release();
        } else if (imageResult != E_OUTOFMEMORY) {
          ++unexpected;
        }

        IQelArray<int32_t>* array = nullptr;
        if (QelCreateArray(IID_IQelArrayInt, reinterpret_cast<void**>(&array)) != S_OK) {
          ++unexpected;
          continue;
        }
        const HRESULT arrayResult = array->Allocate(64 + round % 50);
        if (arrayResult == S_OK) {
          if (!FillAndCheck(reinterpret_cast<uint8_t*>(array->GetPointer()), array->GetCount() * sizeof(int32_t),
                            pattern)) {
            ++overlaps;
          }
        } else if (arrayResult != E_OUTOFMEMORY) {
          ++unexpected;
        }
        array->Release();
      }
      --running;
    });
  }

  std::thread switcher([&] {
    int turn = 0;
    while (running.load() > 0) {
      IQelIPBuffer* on = buffers[turn % 2].get();
      IQelIPBuffer* off = buffers[(turn + 1) % 2].get();
      on->Activate();
      off->Deactivate();
      // Rebuilding blocks is refused while the buffer is active or in use, never done under
      // live allocations.
      if (off->RemoveAll() == S_OK) off->AddBlock(kBlockBytes, nullptr);
      on->Deactivate();
      std::this_thread::yield();
      ++turn;
    }
  });

  for (auto& worker : workers) worker.join();
  switcher.join();

  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(unexpected.load(), 0);
  for (auto& buffer : buffers) {
    EXPECT_EQ(buffer->Deactivate(), S_OK);
    EXPECT_TRUE(buffer->IsUnused());
    EXPECT_FALSE(buffer->IsActive());
    EXPECT_EQ(buffer->RemoveAll(), S_OK);
  }
}

}  // namespace
