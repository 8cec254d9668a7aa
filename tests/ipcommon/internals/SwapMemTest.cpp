// Swap-memory blocks: set-up, the record capacity, first-fit allocation, locking, and eviction
// to swap files with reload.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "IpcommonTestSupport.h"
#include "platform/Clock.h"
#include "swap/RecordCapacity.h"
#include "swap/SwapBlockLock.h"
#include "swap/SwapMem.h"

namespace plimmet {
namespace {

namespace fs = std::filesystem;

// Each n of at least 1 maps to the largest probable prime at or below it: 25 is composite and 26
// is even, so both give 23; 7920 gives 7919; 6*1024*1024 = 6291456 gives 6291449. Both 1 and 2
// give 1, and 0 gives 0.
TEST(PlimmetRecordCapacity, ChoosesAProbablePrimeAtOrBelow) {
  const struct {
    uint32_t n, capacity;
  } cases[] = {{0, 0},
               {1, 1},
               {2, 1},
               {7, 7},
               {8, 7},
               {9, 7},
               {26, 23},
               {25, 23},
               {100, 97},
               {1000, 997},
               {7919, 7919},
               {7920, 7919},
               {6 * 1024 * 1024, 6291449}};
  for (const auto& c : cases) EXPECT_EQ(ChooseRecordCapacity(c.n), c.capacity) << c.n;
}

TEST(PlimmetRecordCapacity, PrimalityTest) {
  for (uint32_t prime : {3u, 5u, 7u, 11u, 13u, 23u, 97u, 7919u, 65537u, 2147483647u}) {
    EXPECT_TRUE(IsProbablePrime(prime)) << prime;
  }
  // 561, 1105 and 41041 are Carmichael numbers, which pass simple Fermat tests; they must still be
  // rejected, along with the largest uint32_t.
  for (uint32_t composite : {4u, 9u, 25u, 561u, 1105u, 41041u, 65535u, 4294967295u}) {
    EXPECT_FALSE(IsProbablePrime(composite)) << composite;
  }
  EXPECT_TRUE(IsProbablePrime(1)) << "odd numbers below 8 pass";
}

class PlimmetSwapMemTest : public testing::Test {
 protected:
  // A block over memory_ of the given size (capacity 0: chosen by the block, which gives small
  // blocks a single record).
  void SetUpBlock(uint32_t size, uint32_t capacity = 31) {
    // The 0xA5 fill makes bytes the block never touched recognizable.
    memory_.assign(size, 0xA5);
    ASSERT_EQ(block_.Setup(memory_.data(), dir_.Path(), size, capacity), ZOV_OK);
  }
  SwapMemStatistics Statistics() {
    SwapMemStatistics statistics;
    EXPECT_EQ(block_.GetStatistics(&statistics), ZOV_OK);
    return statistics;
  }
  // Flags 0 together with a pointer slot returns the record locked, with its pointer written.
  SwapMemRecord* AllocLocked(uint32_t size, void** pointer) {
    SwapMemRecord* record = nullptr;
    EXPECT_EQ(block_.Alloc(&record, size, 0, pointer), ZOV_OK) << size;
    return record;
  }

  zq::test::ScopedTempDir dir_;
  std::vector<uint8_t> memory_;
  CSwapMem block_;
};

TEST_F(PlimmetSwapMemTest, SetupChecksTheFolder) {
  const std::string path = dir_.Path();
  // An empty folder, one without the trailing separator, or a missing one each give INVALID_FOLDER
  // and leave no header.
  EXPECT_EQ(block_.Setup(nullptr, "", 81920, 0), ZOV_ERR_INVALID_FOLDER);
  EXPECT_EQ(block_.Setup(nullptr, path.substr(0, path.size() - 1), 81920, 0), ZOV_ERR_INVALID_FOLDER)
      << "without the trailing separator";
  EXPECT_EQ(block_.Setup(nullptr, path + "missing/", 81920, 0), ZOV_ERR_INVALID_FOLDER);
  EXPECT_FALSE(block_.HasHeader());

  std::string deep = path;
  // Builds a folder path that exists but runs to 230 characters or more, so length is the only
  // check it fails.
  while (deep.size() < 230) {
    deep += "abcdefghij/";
    fs::create_directory(deep);
  }
  EXPECT_EQ(block_.Setup(nullptr, deep, 81920, 0), ZOV_ERR_MAX_PATH);
  EXPECT_FALSE(block_.HasHeader());
}

TEST_F(PlimmetSwapMemTest, SetupSizesTheRecordTable) {
  // For 3039 bytes the chosen capacity is 0, and Setup fails with DISK_FULL.
  EXPECT_EQ(block_.Setup(nullptr, dir_.Path(), 3039, 0), ZOV_ERR_DISK_FULL) << "capacity 0";
  EXPECT_FALSE(block_.HasHeader());
  // For 81920 bytes with capacity 0, the block chooses 23 records.
  ASSERT_EQ(block_.Setup(nullptr, dir_.Path(), 81920, 0), ZOV_OK);
  EXPECT_EQ(block_.Capacity(), 23u);
  // A second Setup returns OK but keeps the first size and capacity.
  EXPECT_EQ(block_.Setup(nullptr, dir_.Path(), 4096, 5), ZOV_OK) << "a second set-up does nothing";
  EXPECT_EQ(block_.Capacity(), 23u);
  const SwapMemStatistics statistics = Statistics();
  EXPECT_EQ(statistics.dataSize, 81920u);
  EXPECT_EQ(statistics.freeRecords, 23u);
  EXPECT_EQ(statistics.largestGap, 81920u);
  // A fresh block has one gap covering all of its data.
  EXPECT_EQ(statistics.totalGaps, 81920u);

  CSwapMem given;
  // A given capacity is kept as it is, even though 230 is not prime.
  ASSERT_EQ(given.Setup(nullptr, dir_.Path(), 120586240, 230), ZOV_OK);
  EXPECT_EQ(given.Capacity(), 230u);
}

TEST_F(PlimmetSwapMemTest, BlockWithoutHeaderRefusesWork) {
  SwapMemRecord* record = nullptr;
  void* pointer = nullptr;
  SwapMemStatistics statistics;
  // Before a successful Setup, every operation returns NOT_ACCEPTED_NOW.
  EXPECT_EQ(block_.Alloc(&record, 32, 0, &pointer), ZOV_ERR_NOT_ACCEPTED_NOW);
  EXPECT_EQ(block_.GetStatistics(&statistics), ZOV_ERR_NOT_ACCEPTED_NOW);
  SwapMemRecord fake{};
  EXPECT_EQ(block_.Free(&fake, true), ZOV_ERR_NOT_ACCEPTED_NOW);
  EXPECT_EQ(block_.Lock(&pointer, &fake), ZOV_ERR_NOT_ACCEPTED_NOW);
}

TEST_F(PlimmetSwapMemTest, AllocationsTakeWholeGranules) {
  SetUpBlock(4096);
  void* pointer = nullptr;
  // One byte takes a whole 32-byte granule; the record is in use, fixed and locked, with sequence
  // 1.
  SwapMemRecord* record = AllocLocked(1, &pointer);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(pointer, memory_.data());
  EXPECT_EQ(record->rangeSize, 32u);
  EXPECT_EQ(record->requestedSize, 1u);
  EXPECT_EQ(record->state, kRecordInUse | kRecordFixed | kRecordLocked);
  EXPECT_EQ(record->lockCount, 1u);
  EXPECT_EQ(record->sequence, 1u);
  EXPECT_EQ(Statistics().totalGaps, 4096u - 32);
  void* second = nullptr;
  // 33 bytes round up to 64, placed straight after the first granule at offset 32.
  AllocLocked(33, &second);
  EXPECT_EQ(second, memory_.data() + 32);
  EXPECT_EQ(Statistics().totalGaps, 4096u - 32 - 64);
}

TEST_F(PlimmetSwapMemTest, AllocationBounds) {
  SetUpBlock(4096);
  SwapMemRecord* record = nullptr;
  void* pointer = nullptr;
  // Requests above the data size, up to the largest uint32_t, give NOT_ENOUGH_RESOURCE; size 0 and
  // the reserved-id flag mistakes are parameter errors.
  EXPECT_EQ(block_.Alloc(&record, 4097, 0, &pointer), ZOV_ERR_NOT_ENOUGH_RESOURCE);
  EXPECT_EQ(block_.Alloc(&record, 0xFFFFFFFFu, 0, &pointer), ZOV_ERR_NOT_ENOUGH_RESOURCE);
  EXPECT_EQ(block_.Alloc(&record, 0, 0, &pointer), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  EXPECT_EQ(block_.Alloc(&record, 32, kAllocReserveId | kAllocMoveable, &pointer), ZOV_ERR_INSUFFICIENT_PARAMETERS)
      << "a reserved id has no pointer";
  EXPECT_EQ(block_.Alloc(&record, 32, kAllocReserveId, nullptr), ZOV_ERR_INSUFFICIENT_PARAMETERS)
      << "a reserved id must be moveable";
  EXPECT_EQ(block_.Alloc(nullptr, 32, 0, &pointer), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  EXPECT_EQ(Statistics().freeRecords, block_.Capacity()) << "failures leave the table alone";

  // Exactly 4096 bytes fit; one more byte then gives CANT_ALLOCATE, which differs from the
  // oversize error.
  ASSERT_EQ(block_.Alloc(&record, 4096, 0, &pointer), ZOV_OK) << "exactly the data size";
  EXPECT_EQ(block_.Alloc(&record, 1, 0, &pointer), ZOV_ERR_CANT_ALLOCATE) << "no gap left";
}

TEST_F(PlimmetSwapMemTest, CapacityBoundsTheRecords) {
  // Twenty-three 8-byte records use 23 × 32 = 736 bytes, so the 24th fails on the record count,
  // not on space.
  SetUpBlock(81920, 0);  // 23 records
  for (int i = 0; i < 23; ++i) {
    void* pointer = nullptr;
    ASSERT_NE(AllocLocked(8, &pointer), nullptr) << i;
  }
  SwapMemRecord* record = nullptr;
  void* pointer = nullptr;
  // The failure also clears the out slot.
  EXPECT_EQ(block_.Alloc(&record, 8, 0, &pointer), ZOV_ERR_NOT_ENOUGH_RESOURCE);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(Statistics().freeRecords, 0u);
}

// Ranges: 100 takes 128 at 0, 200 takes 224 at 128 (b), and 100 takes 128 at 352 (c). After the
// middle is freed, 150 takes 160 at b, 64 fills the remaining 64 at b+160, and the next 64 finds
// no gap before c, so it goes to c+128.
TEST_F(PlimmetSwapMemTest, FreedRangeIsReusedFirstFit) {
  SetUpBlock(4096);
  void *a = nullptr, *b = nullptr, *c = nullptr;
  AllocLocked(100, &a);
  SwapMemRecord* middle = AllocLocked(200, &b);
  AllocLocked(100, &c);
  ASSERT_EQ(block_.Free(middle, true), ZOV_OK);
  void* reuse = nullptr;
  AllocLocked(150, &reuse);
  EXPECT_EQ(reuse, b);
  void* next = nullptr;
  AllocLocked(64, &next);
  EXPECT_EQ(next, static_cast<uint8_t*>(b) + 160) << "the rest of the old range";
  void* after = nullptr;
  AllocLocked(64, &after);
  EXPECT_EQ(after, static_cast<uint8_t*>(c) + 128) << "too large for the rest: after the last";
}

TEST_F(PlimmetSwapMemTest, FreeingLockedAndFreedRecords) {
  SetUpBlock(4096);
  void* pointer = nullptr;
  SwapMemRecord* record = AllocLocked(64, &pointer);
  // Without force, a locked record is refused with INUSE and stays allocated; with force it is
  // freed.
  EXPECT_EQ(block_.Free(record, false), ZOV_ERR_INUSE);
  EXPECT_EQ(Statistics().freeRecords, block_.Capacity() - 1);
  EXPECT_EQ(block_.Free(record, true), ZOV_OK);
  EXPECT_EQ(Statistics().freeRecords, block_.Capacity());
  // Freeing or locking a freed record reports ALREADY_RELEASED.
  EXPECT_EQ(block_.Free(record, true), ZOV_ERR_ALREADY_RELEASED);
  EXPECT_EQ(block_.Lock(&pointer, record), ZOV_ERR_ALREADY_RELEASED);
  EXPECT_EQ(block_.Free(nullptr, true), ZOV_ERR_INSUFFICIENT_PARAMETERS);
  SwapMemRecord foreign{};
  // A record that is not one of the block's slots, or a pointer 8 bytes into a slot, is a
  // parameter error.
  EXPECT_EQ(block_.Free(&foreign, true), ZOV_ERR_INSUFFICIENT_PARAMETERS) << "not a slot here";
  EXPECT_EQ(block_.Free(reinterpret_cast<SwapMemRecord*>(reinterpret_cast<uint8_t*>(record) + 8), true),
            ZOV_ERR_INSUFFICIENT_PARAMETERS);

  SwapMemRecord* unlocked = nullptr;
  // An unlocked record is freed without force.
  ASSERT_EQ(block_.Alloc(&unlocked, 64, 0, nullptr), ZOV_OK);
  EXPECT_EQ(block_.Free(unlocked, false), ZOV_OK);
}

TEST_F(PlimmetSwapMemTest, LockCountsUp) {
  SetUpBlock(4096);
  SwapMemRecord* record = nullptr;
  // Alloc without a pointer slot leaves lockCount at 0; each Lock adds one.
  ASSERT_EQ(block_.Alloc(&record, 64, 0, nullptr), ZOV_OK);
  EXPECT_EQ(record->lockCount, 0u);
  void* pointer = nullptr;
  ASSERT_EQ(block_.Lock(&pointer, record), ZOV_OK);
  EXPECT_EQ(pointer, record->data);
  ASSERT_EQ(block_.Lock(&pointer, record), ZOV_OK);
  EXPECT_EQ(record->lockCount, 2u);
  EXPECT_NE(record->state & kRecordLocked, 0u);
}

// A moveable, unlocked record is written to its swap file when its range is needed, and comes
// back byte for byte when it is locked again; the file goes then.
TEST_F(PlimmetSwapMemTest, EvictionAndReloadRoundTrip) {
  SetUpBlock(4096);
  SwapMemRecord* moveable = nullptr;
  // A 2000-byte record fills a 2016-byte range; the FF FE start checks that the swap file keeps
  // raw bytes.
  ASSERT_EQ(block_.Alloc(&moveable, 2000, kAllocMoveable, nullptr), ZOV_OK);
  for (int i = 0; i < 2000; ++i) moveable->data[i] = static_cast<uint8_t>(i * 13 + 7);
  moveable->data[0] = 0xFF;
  moveable->data[1] = 0xFE;
  const std::vector<uint8_t> expected(moveable->data, moveable->data + 2000);
  const std::string swapFile = block_.SwapFilePath(moveable);
  // The swap file name is the folder, the record id as a GUID string, and ".dat".
  EXPECT_EQ(swapFile, dir_.Path() + zq::platform::GuidToString(moveable->id) + ".dat");

  void* whole = nullptr;
  // A locked 4096-byte request needs the whole block, so the moveable record is evicted. Its data
  // becomes null, its range 0, and its file holds the 2000 requested bytes, not the 2016-byte
  // range.
  SwapMemRecord* big = AllocLocked(4096, &whole);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(whole, memory_.data());
  EXPECT_NE(moveable->state & kRecordSwappedOut, 0u);
  EXPECT_EQ(moveable->data, nullptr);
  EXPECT_EQ(moveable->rangeSize, 0u);
  ASSERT_TRUE(fs::exists(swapFile));
  EXPECT_EQ(fs::file_size(swapFile), 2000u);

  void* pointer = nullptr;
  // While the big record fills the block, a reload has no room and fails with CANT_ALLOCATE,
  // keeping the file.
  EXPECT_EQ(block_.Lock(&pointer, moveable), ZOV_ERR_CANT_ALLOCATE) << "no room to reload";
  EXPECT_TRUE(fs::exists(swapFile));
  ASSERT_EQ(block_.Free(big, true), ZOV_OK);
  // Clearing the memory means matching bytes after the reload must come from the file.
  std::memset(memory_.data(), 0, memory_.size());
  ASSERT_EQ(block_.Lock(&pointer, moveable), ZOV_OK);
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(std::memcmp(pointer, expected.data(), 2000), 0);
  // After the reload both flags are cleared and the file is deleted.
  EXPECT_EQ(moveable->state & (kRecordSwappedOut | kRecordNoContent), 0u);
  EXPECT_FALSE(fs::exists(swapFile));
}

TEST_F(PlimmetSwapMemTest, LockedAndFixedRecordsAreNeverEvicted) {
  SetUpBlock(4096);
  SwapMemRecord* locked = nullptr;
  // A locked moveable record and a fixed one take 2048 bytes; 3072 would need one of them evicted,
  // and neither qualifies.
  ASSERT_EQ(block_.Alloc(&locked, 1024, kAllocMoveable, nullptr), ZOV_OK);
  void* pointer = nullptr;
  ASSERT_EQ(block_.Lock(&pointer, locked), ZOV_OK);
  void* fixed = nullptr;
  AllocLocked(1024, &fixed);
  SwapMemRecord* record = nullptr;
  EXPECT_EQ(block_.Alloc(&record, 3072, 0, &pointer), ZOV_ERR_CANT_ALLOCATE);
  EXPECT_EQ(locked->state & kRecordSwappedOut, 0u);
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

TEST_F(PlimmetSwapMemTest, TruncatedOrMissingSwapFiles) {
  SetUpBlock(4096);
  SwapMemRecord* shortened = nullptr;
  SwapMemRecord* lost = nullptr;
  // Two moveable records are both evicted by the whole-block allocation, then the block is freed.
  ASSERT_EQ(block_.Alloc(&shortened, 1000, kAllocMoveable, nullptr), ZOV_OK);
  ASSERT_EQ(block_.Alloc(&lost, 1000, kAllocMoveable, nullptr), ZOV_OK);
  std::memset(shortened->data, 0x77, 1000);
  void* whole = nullptr;
  SwapMemRecord* big = AllocLocked(4096, &whole);
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(block_.Free(big, true), ZOV_OK);
  // Filling with 0xEE means any zeros seen later were written by the reload.
  std::memset(memory_.data(), 0xEE, memory_.size());

  // Truncated to 100 bytes, the file supplies the first 100, and the other 900 are zeroed.
  fs::resize_file(block_.SwapFilePath(shortened), 100);
  void* pointer = nullptr;
  ASSERT_EQ(block_.Lock(&pointer, shortened), ZOV_OK);
  const auto* bytes = static_cast<const uint8_t*>(pointer);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 0x77) << i;
  for (int i = 100; i < 1000; ++i) ASSERT_EQ(bytes[i], 0) << i;

  fs::remove(block_.SwapFilePath(lost));
  // With the file gone, Lock gives NOT_FOUND; the record stays swapped out and can still be freed
  // without force.
  EXPECT_EQ(block_.Lock(&pointer, lost), ZOV_ERR_NOT_FOUND);
  EXPECT_NE(lost->state & kRecordSwappedOut, 0u) << "stays swapped out";
  EXPECT_EQ(block_.Free(lost, false), ZOV_OK);
}

TEST_F(PlimmetSwapMemTest, ReservedIdGetsItsRangeOnFirstLock) {
  SetUpBlock(4096);
  SwapMemRecord* plain = nullptr;
  SwapMemRecord* cleared = nullptr;
  // A reserved id takes no range at first; with zero fill it is marked as having no content and as
  // swapped out, and the gaps stay at 4096.
  ASSERT_EQ(block_.Alloc(&plain, 64, kAllocReserveId | kAllocMoveable, nullptr), ZOV_OK);
  ASSERT_EQ(block_.Alloc(&cleared, 64, kAllocReserveId | kAllocMoveable | kAllocZeroFill, nullptr), ZOV_OK);
  EXPECT_EQ(cleared->state, kRecordInUse | kRecordNoContent | kRecordSwappedOut);
  EXPECT_EQ(Statistics().totalGaps, 4096u) << "no range yet";
  void* pointer = nullptr;
  // The first lock gives each reserved record a first-fit range: plain at 0, cleared at 64, whose
  // bytes are zeroed over the 0xA5 fill.
  ASSERT_EQ(block_.Lock(&pointer, plain), ZOV_OK);
  EXPECT_EQ(pointer, memory_.data());
  ASSERT_EQ(block_.Lock(&pointer, cleared), ZOV_OK);
  EXPECT_EQ(pointer, memory_.data() + 64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<uint8_t*>(pointer)[i], 0) << i;
}

TEST_F(PlimmetSwapMemTest, ZeroFillClearsTheRequestedBytes) {
  SetUpBlock(4096);
  void* pointer = nullptr;
  SwapMemRecord* record = nullptr;
  // Only the 40 requested bytes are cleared, although the range is 64; the next record, allocated
  // without zero fill, starts at 64 and keeps 0xA5.
  ASSERT_EQ(block_.Alloc(&record, 40, kAllocZeroFill, &pointer), ZOV_OK);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(memory_[i], 0) << i;
  EXPECT_EQ(memory_[40], 0xA5) << "only the requested bytes";
  ASSERT_EQ(block_.Alloc(&record, 40, 0, &pointer), ZOV_OK);
  EXPECT_EQ(memory_[64], 0xA5);
}

TEST_F(PlimmetSwapMemTest, DestructionDeletesSwapFiles) {
  std::string swapFile;
  {
    std::vector<uint8_t> memory(4096);
    CSwapMem block;
    ASSERT_EQ(block.Setup(memory.data(), dir_.Path(), 4096, 7), ZOV_OK);
    SwapMemRecord* moveable = nullptr;
    ASSERT_EQ(block.Alloc(&moveable, 100, kAllocMoveable, nullptr), ZOV_OK);
    SwapMemRecord* big = nullptr;
    void* pointer = nullptr;
    // The locked whole-block record evicts the moveable one; destroying the block at the end of
    // the scope deletes its swap file.
    ASSERT_EQ(block.Alloc(&big, 4096, 0, &pointer), ZOV_OK);
    swapFile = block.SwapFilePath(moveable);
    ASSERT_TRUE(fs::exists(swapFile));
  }
  EXPECT_FALSE(fs::exists(swapFile));
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

TEST(PlimmetSwapBlockLock, HolderMayTakeItAgainWithoutNesting) {
  SwapBlockLock lock;
  uint32_t word = 0, holder = 0;
  // Acquire sets the word to kHeldBit and a nonzero holder. A second Acquire by the holder
  // succeeds without nesting, so one Release frees the lock; a null word gives ALREADY_RELEASED.
  ASSERT_EQ(lock.Acquire(&word, &holder), ZOV_OK);
  EXPECT_EQ(word, SwapBlockLock::kHeldBit);
  EXPECT_NE(holder, 0u);
  ASSERT_EQ(lock.Acquire(&word, &holder), ZOV_OK);
  lock.Release(&word, &holder);
  EXPECT_EQ(word, 0u) << "the first release frees it";
  EXPECT_EQ(holder, 0u);
  EXPECT_EQ(lock.Acquire(nullptr, &holder), ZOV_ERR_ALREADY_RELEASED);
}

TEST(PlimmetSwapBlockLock, WaiterGetsTheLockWhenReleased) {
  SwapBlockLock lock;
  uint32_t word = 0, holder = 0;
  ASSERT_EQ(lock.Acquire(&word, &holder), ZOV_OK);
  std::atomic<ZOV_RESULT> result{ZOV_ERR};
  std::thread waiter([&] {
    result = lock.Acquire(&word, &holder);
    lock.Release(&word, &holder);
  });
  // The pause lets the waiter block first; the test passes in either order.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  lock.Release(&word, &holder);
  waiter.join();
  EXPECT_EQ(result.load(), ZOV_OK);
}

// Another thread holding the lock for the whole budget makes the wait fail; the budget runs on
// the process clock, so the test advances a manual clock instead of waiting a second.
TEST(PlimmetSwapBlockLock, WaitGivesUpAfterTheBudget) {
  zq::platform::ManualClock clock;
  SwapBlockLock lock;
  uint32_t word = 0, holder = 0;
  ASSERT_EQ(lock.Acquire(&word, &holder), ZOV_OK);
  std::atomic<bool> done{false};
  std::atomic<ZOV_RESULT> result{ZOV_OK};
  std::thread waiter([&] {
    result = lock.Acquire(&word, &holder);
    done = true;
  });
  // Each round advances the clock by one slice and sleeps briefly so the waiter can see it; the
  // loop ends once the waiter returns, or after 20000 rounds.
  for (int i = 0; i < 20000 && !done; ++i) {
    clock.Advance(SwapBlockLock::kSliceMs);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  waiter.join();
  // The waiter fails with LOCK_FAIL while this thread still holds the lock, which it then
  // releases.
  EXPECT_EQ(result.load(), ZOV_ERR_LOCK_FAIL);
  lock.Release(&word, &holder);
}

}  // namespace
}  // namespace plimmet
