// IP buffers: blocks, activation, and images and arrays made from the active buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "IpcommonTestSupport.h"
#include "ipcommon/Plimmet.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using zq::test::Ref;
using zq::test::RefCountOf;

// Holds the four outputs of GetBlockInfo. The fields start at zero, so any output a call doesn't
// write stays at a known value.
struct BlockInfo {
  uint64_t total = 0, free = 0, records = 0, largest = 0;
};

// EXPECT rather than ASSERT lets the helper still return when the call fails, handing back
// whatever was written.
BlockInfo InfoOf(IQelIPBuffer* buffer, uint64_t index) {
  BlockInfo info;
  EXPECT_EQ(buffer->GetBlockInfo(index, &info.total, &info.free, &info.records, &info.largest), S_OK);
  return info;
}

// True when the pointer falls inside the half-open byte range of a caller-supplied block.
bool Inside(const void* pointer, const std::vector<uint8_t>& memory) {
  const auto* p = static_cast<const uint8_t*>(pointer);
  return p >= memory.data() && p < memory.data() + memory.size();
}

// Each test gets its own buffer and a scoped temporary folder, under which the swap folder is
// made. TearDown deactivates before RemoveAll, because RemoveAll fails while the buffer is active.
class PlimmetIPBufferTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QelCreateIPBuffer(buffer_.out()), S_OK); }
  void TearDown() override {
    if (buffer_) {
      EXPECT_EQ(buffer_->Deactivate(), S_OK);
      EXPECT_EQ(buffer_->RemoveAll(), S_OK);
    }
  }

  // Declared before buffer_, so it is destroyed after the buffer has been released.
  zq::test::ScopedTmpdir tmpdir_;
  Ref<IQelIPBuffer> buffer_;
};

// A fresh block is wholly free, so free and largest both equal its size. 120586240 is 230 times
// 524288, giving 230 records.
TEST_F(PlimmetIPBufferTest, RecordCapacityFollowsTheBlockSize) {
  const struct {
    uint64_t size;
    uint64_t records;
  } cases[] = {
      {81920, 23},       // 81920 >> 19 is 0: the block picks a prime itself
      {120586240, 230},  // one record per 512 KiB
      {3040, 1},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(buffer_->AddBlock(c.size, nullptr), S_OK) << c.size;
    // Blocks accumulate across the cases, so the last index is always the block just added.
    const BlockInfo info = InfoOf(buffer_.get(), buffer_->GetBlockCount() - 1);
    EXPECT_EQ(info.records, c.records) << c.size;
    EXPECT_EQ(info.total, c.size);
    EXPECT_EQ(info.free, c.size);
    EXPECT_EQ(info.largest, c.size);
  }
}

// 3039 is one below 3040, the smallest size that worked. 2^32 plus 81920 would wrap to a valid
// 81920, yet it is still refused with E_INVALIDARG.
TEST_F(PlimmetIPBufferTest, BadBlockSizesLeaveTheListAlone) {
  EXPECT_EQ(buffer_->AddBlock(3039, nullptr), E_OUTOFMEMORY);  // no record table
  EXPECT_EQ(buffer_->AddBlock(0, nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(buffer_->AddBlock(uint64_t{1} << 32, nullptr), E_INVALIDARG);  // would wrap to 0
  EXPECT_EQ(buffer_->AddBlock((uint64_t{1} << 32) + 81920, nullptr), E_INVALIDARG);
  EXPECT_EQ(buffer_->GetBlockCount(), 0u);
}

// A block without caller memory creates PlimmetTemp under the temporary folder, with mode 0700 so
// only its owner can use it.
TEST_F(PlimmetIPBufferTest, SwapFolderIsMadePrivateUnderTheTemporaryFolder) {
  ASSERT_EQ(buffer_->AddBlock(81920, nullptr), S_OK);
  struct stat info {};
  ASSERT_EQ(::stat(tmpdir_.File("PlimmetTemp").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(buffer_->AddBlock(81920, nullptr), S_OK);  // an existing folder is fine
  EXPECT_EQ(buffer_->GetBlockCount(), 2u);
}

// Each way of failing to get a real folder gives E_FAIL and adds no block: a file in the way, a
// symlink to a folder, or a TMPDIR whose folder does not exist.
TEST_F(PlimmetIPBufferTest, SwapFolderThatCannotBeMadeFailsTheBlock) {
  zq::test::WriteTextFile(tmpdir_.File("PlimmetTemp"), "a file in the way");
  EXPECT_EQ(buffer_->AddBlock(81920, nullptr), E_FAIL);
  EXPECT_EQ(buffer_->GetBlockCount(), 0u);

  fs::remove(tmpdir_.File("PlimmetTemp"));
  fs::create_directory_symlink(tmpdir_.Path(), tmpdir_.File("PlimmetTemp"));
  EXPECT_EQ(buffer_->AddBlock(81920, nullptr), E_FAIL) << "a link is not taken as the folder";
  EXPECT_EQ(buffer_->GetBlockCount(), 0u);

  ::setenv("TMPDIR", tmpdir_.File("missing/").c_str(), 1);
  EXPECT_EQ(buffer_->AddBlock(81920, nullptr), E_FAIL);
  EXPECT_EQ(buffer_->GetBlockCount(), 0u);
}

// While the buffer is active, blocks can be neither added nor removed, and the block count stays
// put until Deactivate.
TEST_F(PlimmetIPBufferTest, BlocksChangeOnlyWhileInactive) {
  ASSERT_EQ(buffer_->AddBlock(81920, nullptr), S_OK);
  ASSERT_EQ(buffer_->Activate(), S_OK);
  EXPECT_EQ(buffer_->AddBlock(81920, nullptr), E_FAIL);
  EXPECT_EQ(buffer_->RemoveAll(), E_FAIL);
  EXPECT_EQ(buffer_->GetBlockCount(), 1u);
  ASSERT_EQ(buffer_->Deactivate(), S_OK);
  EXPECT_EQ(buffer_->RemoveAll(), S_OK);
  EXPECT_EQ(buffer_->GetBlockCount(), 0u);
}

// Activate adds one reference, held by the library, taking the count from 1 to 2. Repeating it
// adds none, and Deactivate gives that reference back.
TEST_F(PlimmetIPBufferTest, ActivationHoldsOneReference) {
  EXPECT_EQ(buffer_->Deactivate(), S_OK);  // never activated
  EXPECT_TRUE(buffer_->IsUnused());        // no blocks
  ASSERT_EQ(buffer_->Activate(), S_OK);
  EXPECT_TRUE(buffer_->IsActive());
  EXPECT_EQ(RefCountOf(buffer_.get()), 2u);
  ASSERT_EQ(buffer_->Activate(), S_OK);  // again: nothing changes
  EXPECT_EQ(RefCountOf(buffer_.get()), 2u);
  ASSERT_EQ(buffer_->Deactivate(), S_OK);
  EXPECT_FALSE(buffer_->IsActive());
  EXPECT_EQ(RefCountOf(buffer_.get()), 1u);
}

// A live allocation pins the buffer: Deactivate fails and the buffer stays active. Freeing the
// image restores the record and the 32 bytes. After that the buffer can deactivate, and new images
// come from the heap again.
TEST_F(PlimmetIPBufferTest, ImagesComeFromTheActiveBufferAndPinIt) {
  std::vector<uint8_t> memory(65536);
  ASSERT_EQ(buffer_->AddBlock(memory.size(), memory.data()), S_OK);
  ASSERT_EQ(buffer_->Activate(), S_OK);
  const BlockInfo before = InfoOf(buffer_.get(), 0);

  Ref<IQelImage> image;
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 1, 1, 8, 1, 8), S_OK);  // one byte
  EXPECT_TRUE(Inside(image->GetBuffer(), memory));
  const BlockInfo during = InfoOf(buffer_.get(), 0);
  EXPECT_EQ(during.records, before.records - 1);
  EXPECT_EQ(during.free, before.free - 32);  // ranges are whole 32-byte granules
  EXPECT_FALSE(buffer_->IsUnused());
  EXPECT_EQ(buffer_->Deactivate(), E_FAIL);
  EXPECT_TRUE(buffer_->IsActive());

  image.Reset();  // frees its record at once
  const BlockInfo after = InfoOf(buffer_.get(), 0);
  EXPECT_EQ(after.records, before.records);
  EXPECT_EQ(after.free, before.free);
  EXPECT_TRUE(buffer_->IsUnused());
  EXPECT_EQ(buffer_->Deactivate(), S_OK);

  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 1, 1, 8, 1, 8), S_OK);
  EXPECT_FALSE(Inside(image->GetBuffer(), memory)) << "inactive: heap memory again";
}

// The block is filled with 0xAB, so element 99 reading 0xABAB shows that arrays get no clearing.
// Deactivate fails until the array frees its memory.
TEST_F(PlimmetIPBufferTest, ArraysComeFromTheActiveBuffer) {
  std::vector<uint8_t> memory(65536, 0xAB);
  ASSERT_EQ(buffer_->AddBlock(memory.size(), memory.data()), S_OK);
  ASSERT_EQ(buffer_->Activate(), S_OK);
  Ref<IQelArray<uint16_t>> array;
  ASSERT_EQ(QelCreateArray(IID_IQelArrayUShort, array.out_void()), S_OK);
  ASSERT_EQ(array->Allocate(100), S_OK);
  EXPECT_TRUE(Inside(array->GetPointer(), memory));
  EXPECT_EQ(array->GetPointer()[99], 0xABAB) << "array memory is not cleared";
  EXPECT_EQ(buffer_->Deactivate(), E_FAIL);
  array->Free();
  EXPECT_EQ(buffer_->Deactivate(), S_OK);
}

// 40 by 10 pixels of one 8-bit channel make the 400 bytes checked. QelCreateImage and Ex with 1
// clear their bytes. Ex with 0 and OnMemory without memory leave the block's 0xAB.
TEST_F(PlimmetIPBufferTest, ZeroFillAppliesToSwapMemory) {
  std::vector<uint8_t> memory(65536, 0xAB);
  ASSERT_EQ(buffer_->AddBlock(memory.size(), memory.data()), S_OK);
  ASSERT_EQ(buffer_->Activate(), S_OK);
  const struct {
    const char* factory;
    int zeroFill;  // -1: QelCreateImage, -2: QelCreateImageOnMemory without memory
    uint8_t expected;
  } cases[] = {{"QelCreateImage", -1, 0},
               {"QelCreateImageEx(1)", 1, 0},
               {"QelCreateImageEx(0)", 0, 0xAB},
               {"QelCreateImageOnMemory(null)", -2, 0xAB}};
  for (const auto& c : cases) {
    // Each image is released at the end of its pass, so the next one may reuse the same bytes.
    // Refilling stops one case's clearing from passing for the next.
    std::fill(memory.begin(), memory.end(), 0xAB);
    Ref<IQelImage> image;
    HRESULT hr;
    if (c.zeroFill == -1) {
      hr = QelCreateImage(image.out(), QEL_SIGNAL_RAW, 40, 10, 8, 1, 8);
    } else if (c.zeroFill == -2) {
      hr = QelCreateImageOnMemory(image.out(), 1, 40, 10, 8, 1, 8, nullptr);
    } else {
      hr = QelCreateImageEx(image.out(), QEL_SIGNAL_RAW, 40, 10, 8, 1, 8, c.zeroFill);
    }
    ASSERT_EQ(hr, S_OK) << c.factory;
    ASSERT_TRUE(Inside(image->GetBuffer(), memory)) << c.factory;
    const auto* bytes = static_cast<const uint8_t*>(image->GetBuffer());
    for (int i = 0; i < 400; ++i) ASSERT_EQ(bytes[i], c.expected) << c.factory << " byte " << i;
  }
}

// 256 by 256 one-byte pixels fill the 65536-byte block exactly. Once it is full, further requests
// fail with E_OUTOFMEMORY and null outputs instead of falling back to the heap.
TEST_F(PlimmetIPBufferTest, FullBlocksGiveOutOfMemoryWithoutTheHeap) {
  std::vector<uint8_t> memory(65536);
  ASSERT_EQ(buffer_->AddBlock(memory.size(), memory.data()), S_OK);
  ASSERT_EQ(buffer_->Activate(), S_OK);
  Ref<IQelImage> whole;
  ASSERT_EQ(QelCreateImage(whole.out(), QEL_SIGNAL_RAW, 256, 256, 8, 1, 8), S_OK);  // exactly the block
  IQelImage* more = reinterpret_cast<IQelImage*>(0x1);
  EXPECT_EQ(QelCreateImage(&more, QEL_SIGNAL_RAW, 1, 1, 8, 1, 8), E_OUTOFMEMORY);
  EXPECT_EQ(more, nullptr);

  // A clone needs memory too; a failed clone leaves nothing behind.
  IQelImage* clone = reinterpret_cast<IQelImage*>(0x1);
  EXPECT_EQ(whole->Clone(&clone), E_OUTOFMEMORY);
  EXPECT_EQ(clone, nullptr);

  Ref<IQelArray<uint8_t>> array;
  ASSERT_EQ(QelCreateArray(IID_IQelArrayUChar, array.out_void()), S_OK);
  EXPECT_EQ(array->Allocate(1), E_OUTOFMEMORY);
  EXPECT_EQ(array->GetCount(), 0u);
}

// 23 eight-byte arrays take 23 granules of 32 bytes, far below 81920, so the 24th fails for lack
// of a record, not lack of space. Freeing one array frees a record for it. Clearing all arrays at
// the end lets TearDown deactivate.
TEST_F(PlimmetIPBufferTest, RecordCapacityBoundsTheAllocations) {
  ASSERT_EQ(buffer_->AddBlock(81920, nullptr), S_OK);  // 23 records
  ASSERT_EQ(buffer_->Activate(), S_OK);
  std::vector<Ref<IQelArray<uint8_t>>> arrays(24);
  for (int i = 0; i < 23; ++i) {
    ASSERT_EQ(QelCreateArray(IID_IQelArrayUChar, arrays[i].out_void()), S_OK);
    ASSERT_EQ(arrays[i]->Allocate(8), S_OK) << i;
  }
  ASSERT_EQ(QelCreateArray(IID_IQelArrayUChar, arrays[23].out_void()), S_OK);
  EXPECT_EQ(arrays[23]->Allocate(8), E_OUTOFMEMORY);
  EXPECT_EQ(InfoOf(buffer_.get(), 0).records, 0u);
  arrays[5].Reset();
  EXPECT_EQ(arrays[23]->Allocate(8), S_OK);
  arrays.clear();
}

// Two 8 MiB blocks are used. With the threshold at 1 MiB, requests of at least 1 MiB search from
// the last block and smaller ones from the first. The exactly-1-MiB image landing in the second
// block shows the boundary is inclusive.
TEST_F(PlimmetIPBufferTest, ThresholdChoosesTheSearchOrder) {
  std::vector<uint8_t> first(8 << 20), second(8 << 20);
  ASSERT_EQ(buffer_->AddBlock(first.size(), first.data()), S_OK);
  ASSERT_EQ(buffer_->AddBlock(second.size(), second.data()), S_OK);
  ASSERT_EQ(buffer_->Activate(), S_OK);

  Ref<IQelImage> big, small;
  ASSERT_EQ(QelCreateImage(big.out(), QEL_SIGNAL_RAW, 1024, 2048, 8, 1, 8), S_OK);  // 2 MiB
  EXPECT_TRUE(Inside(big->GetBuffer(), first)) << "default threshold: every request from the first";
  big.Reset();

  EXPECT_EQ(buffer_->SetThreshold(1 << 20), S_OK);
  EXPECT_EQ(buffer_->GetThreshold(), uint64_t{1} << 20);
  ASSERT_EQ(QelCreateImage(big.out(), QEL_SIGNAL_RAW, 1024, 2048, 8, 1, 8), S_OK);
  EXPECT_TRUE(Inside(big->GetBuffer(), second)) << "at or above the threshold: from the last";
  ASSERT_EQ(QelCreateImage(small.out(), QEL_SIGNAL_RAW, 64, 64, 8, 1, 8), S_OK);  // 4 KiB
  EXPECT_TRUE(Inside(small->GetBuffer(), first));
  Ref<IQelImage> exact;
  ASSERT_EQ(QelCreateImage(exact.out(), QEL_SIGNAL_RAW, 1024, 1024, 8, 1, 8), S_OK);  // exactly 1 MiB
  EXPECT_TRUE(Inside(exact->GetBuffer(), second));

  // The last block full: a large request goes on to the first.
  Ref<IQelImage> filler;
  // The second block already holds the 2 MiB and 1 MiB images, leaving 8 - 2 - 1 = 5 MiB, which
  // this image fills exactly.
  ASSERT_EQ(QelCreateImage(filler.out(), QEL_SIGNAL_RAW, 1024, 5120, 8, 1, 8), S_OK);  // the 5 MiB left
  EXPECT_TRUE(Inside(filler->GetBuffer(), second));
  Ref<IQelImage> spill;
  ASSERT_EQ(QelCreateImage(spill.out(), QEL_SIGNAL_RAW, 1024, 2048, 8, 1, 8), S_OK);
  EXPECT_TRUE(Inside(spill->GetBuffer(), first));
}

// A second buffer cannot activate while the active one has a live allocation. Once that allocation
// is freed, Activate on the other buffer replaces the active one, which becomes inactive and loses
// the library's reference.
TEST_F(PlimmetIPBufferTest, SecondBufferReplacesOnlyAnUnusedOne) {
  ASSERT_EQ(buffer_->AddBlock(81920, nullptr), S_OK);
  ASSERT_EQ(buffer_->Activate(), S_OK);
  Ref<IQelIPBuffer> other;
  ASSERT_EQ(QelCreateIPBuffer(other.out()), S_OK);
  ASSERT_EQ(other->AddBlock(81920, nullptr), S_OK);

  Ref<IQelImage> image;
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 4, 4, 8, 1, 8), S_OK);
  EXPECT_EQ(other->Activate(), E_FAIL);
  EXPECT_TRUE(buffer_->IsActive());
  EXPECT_FALSE(other->IsActive());

  image.Reset();
  EXPECT_EQ(other->Activate(), S_OK);
  EXPECT_TRUE(other->IsActive());
  EXPECT_FALSE(buffer_->IsActive()) << "replaced without a Deactivate";
  EXPECT_EQ(RefCountOf(buffer_.get()), 1u) << "the library's reference went with it";
  // Deactivated here because the library's reference would otherwise keep the other buffer alive
  // after the test, and TearDown only handles buffer_.
  EXPECT_EQ(other->Deactivate(), S_OK);
}

// After the caller's Release the count is 1, the library's reference, and allocations still come
// from this buffer. Deactivate drops that last reference, so buffer must not be used afterwards.
TEST_F(PlimmetIPBufferTest, BufferStaysAliveWhileActive) {
  std::vector<uint8_t> memory(65536);
  IQelIPBuffer* buffer = nullptr;
  ASSERT_EQ(QelCreateIPBuffer(&buffer), S_OK);
  ASSERT_EQ(buffer->AddBlock(memory.size(), memory.data()), S_OK);
  ASSERT_EQ(buffer->Activate(), S_OK);
  EXPECT_EQ(buffer->Release(), 1u);  // the library's reference remains
  Ref<IQelImage> image;
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 8, 8, 8, 1, 8), S_OK);
  EXPECT_TRUE(Inside(image->GetBuffer(), memory));
  image.Reset();
  EXPECT_EQ(buffer->Deactivate(), S_OK);  // drops the last reference
}

// An index past the last block gives E_INVALIDARG and zeroes all four outputs. A null output
// pointer also gives E_INVALIDARG but leaves the other outputs untouched.
TEST_F(PlimmetIPBufferTest, BlockInfoChecksItsArguments) {
  ASSERT_EQ(buffer_->AddBlock(81920, nullptr), S_OK);
  uint64_t total = 7, free = 7, records = 7, largest = 7;
  EXPECT_EQ(buffer_->GetBlockInfo(1, &total, &free, &records, &largest), E_INVALIDARG);
  EXPECT_EQ(total + free + records + largest, 0u);
  total = free = records = largest = 7;
  EXPECT_EQ(buffer_->GetBlockInfo(0, &total, nullptr, &records, &largest), E_INVALIDARG);
  EXPECT_EQ(total, 7u);
  EXPECT_EQ(records, 7u);
}

}  // namespace
