// Memory types, the memory handler and the allocation router.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "IpcommonTestSupport.h"
#include "memory/MemHandler.h"
#include "memory/MemTypes.h"
#include "swap/SwapMem.h"

namespace plimmet {
namespace {

// Rules checked with a 64-byte type: size 0 means the rest from the offset, so (0,0) gives 64 and
// (0,63) gives 1; (32,48) is clamped to 64-48=16. Size 65, offset 64, and an offset whose sum
// overflows are each E_INVALIDARG.
TEST(PlimmetMemTypes, TransferRules) {
  const struct {
    uint64_t size, offset;
    HRESULT result;
    uint64_t count;
  } cases[] = {
      {0, 0, S_OK, 64},         {64, 0, S_OK, 64},        {10, 0, S_OK, 10},
      {10, 5, S_OK, 10},        {32, 48, S_OK, 16},       {0, 63, S_OK, 1},
      {65, 0, E_INVALIDARG, 0}, {0, 64, E_INVALIDARG, 0}, {1, ~uint64_t{0}, E_INVALIDARG, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " offset " << c.offset);
    uint64_t count = 0;
    EXPECT_EQ(CMemTypeRules::TransferCount(64, c.size, c.offset, &count), c.result);
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(count, c.count);
    }

    // The same through a real type: the bytes outside the count stay as they were.
    CMemType* type = nullptr;
    ASSERT_EQ(CSingleMem::Create(&type, 64), S_OK);
    std::vector<uint8_t> source(64, 0x11);
    HRESULT result = E_FAIL;
    // Write hands back the same type, meaning no replacement, whatever its result.
    EXPECT_EQ(type->Write(&result, source.data(), c.size, c.offset), type);
    EXPECT_EQ(result, c.result);
    std::vector<uint8_t> back(64, 0xCC);
    // Size 0 at offset 0 reads all 64 bytes under the same rule.
    type->Read(&result, back.data(), 0, 0);
    ASSERT_EQ(result, S_OK);
    for (uint64_t i = 0; i < 64; ++i) {
      const bool written = SUCCEEDED(c.result) && i >= c.offset && i < c.offset + c.count;
      // A new single type reads as zeros; only the counted range holds 0x11.
      ASSERT_EQ(back[i], written ? 0x11 : 0x00) << i;
    }
    CMemType::Destroy(type);
  }
}

TEST(PlimmetMemTypes, CreationChecksItsArguments) {
  // The slot is preset to a non-null value so the test sees Create clear it on failure.
  CMemType* type = reinterpret_cast<CMemType*>(0x1);
  EXPECT_EQ(COutsideMem::Create(&type, 16, nullptr), E_INVALIDARG);
  EXPECT_EQ(type, nullptr);
  int dummy = 0;
  type = reinterpret_cast<CMemType*>(0x1);
  EXPECT_EQ(CDividedMem::Create(&type, 16, nullptr, &dummy, nullptr), E_INVALIDARG);
  EXPECT_EQ(type, nullptr);
  EXPECT_EQ(CSingleMem::Create(nullptr, 16), E_INVALIDARG);
}

TEST(PlimmetMemTypes, OutsideMemoryIsUsedAndNeverFreed) {
  std::vector<uint8_t> memory(32, 0x42);
  IMemHandler* handler = nullptr;
  // Given outside memory, the handler uses it directly: its pointer is the vector's data.
  ASSERT_EQ(CMemHandler::Create(&handler, 32, memory.data(), false), S_OK);
  void* pointer = nullptr;
  ASSERT_EQ(handler->GetPointer(&pointer), S_OK);
  EXPECT_EQ(pointer, memory.data());
  const std::vector<uint8_t> in(32, 0x17);
  ASSERT_EQ(handler->Write(in.data(), 0, 0), S_OK);
  EXPECT_EQ(memory, in);
  // The last Release returns 0 and destroys the handler, yet the outside bytes stay intact because
  // they are not freed.
  EXPECT_EQ(handler->Release(), 0u);
  EXPECT_EQ(memory, in);  // AddressSanitizer would report a free of vector memory
}

TEST(PlimmetRouter, SizeLimits) {
  CMemType* type = reinterpret_cast<CMemType*>(0x1);
  // The router refuses any size from 4 GiB up, including the largest uint64_t, with E_OUTOFMEMORY;
  // size 0 is E_INVALIDARG instead.
  EXPECT_EQ(CMemType::Allocate(&type, uint64_t{1} << 32, true), E_OUTOFMEMORY);
  EXPECT_EQ(type, nullptr);
  EXPECT_EQ(CMemType::Allocate(&type, ~uint64_t{0}, true), E_OUTOFMEMORY);
  EXPECT_EQ(CMemType::Allocate(&type, 0, true), E_INVALIDARG);
  IMemHandler* handler = reinterpret_cast<IMemHandler*>(0x1);
  // CMemHandler::Create also clears its slot when it refuses a size.
  EXPECT_EQ(CMemHandler::Create(&handler, uint64_t{1} << 32, nullptr, false), E_OUTOFMEMORY);
  EXPECT_EQ(handler, nullptr);
}

TEST(PlimmetRouter, JustBelowFourGiBGoesThrough) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer's allocator would touch all 4 GiB";
#endif
  // Only when the system itself can give that much.
  void* probe = std::calloc((uint64_t{1} << 32) - 1, 1);
  if (probe == nullptr) GTEST_SKIP() << "the system has no 4 GiB to give";
  std::free(probe);
  CMemType* type = nullptr;
  // 2^32-1 is accepted, and the last byte, at index 2^32-2, reads as zero.
  ASSERT_EQ(CMemType::Allocate(&type, (uint64_t{1} << 32) - 1, false), S_OK);
  void* pointer = nullptr;
  HRESULT result = E_FAIL;
  type->GetPointer(&result, &pointer);
  ASSERT_EQ(result, S_OK);
  EXPECT_EQ(static_cast<uint8_t*>(pointer)[(uint64_t{1} << 32) - 2], 0);
  CMemType::Destroy(type);
}

TEST(PlimmetRouter, HeapMemoryIsClear) {
  // Heap memory reads as zeros whether or not zero fill was asked for; a read size of 4097 on a
  // 4096-byte handler is E_INVALIDARG.
  for (bool zeroFill : {false, true}) {
    IMemHandler* handler = nullptr;
    ASSERT_EQ(CMemHandler::Create(&handler, 4096, nullptr, zeroFill), S_OK);
    std::vector<uint8_t> back(4096, 0xFF);
    ASSERT_EQ(handler->Read(back.data(), 0, 0), S_OK);
    EXPECT_EQ(back, std::vector<uint8_t>(4096, 0));
    EXPECT_EQ(handler->Read(back.data(), 4097, 0), E_INVALIDARG);
    handler->Release();
  }
}

// A type whose Write hands the handler a replacement: the handler adopts it and destroys the old.
class SwitchingMem : public CMemType {
 public:
  // alive counts live instances, so the test can see which types the handler destroyed.
  SwitchingMem(int* alive, bool switchOnWrite) : alive_(alive), switch_(switchOnWrite) { ++*alive_; }
  ~SwitchingMem() override { --*alive_; }
  CMemType* Write(HRESULT* result, const void*, uint64_t, uint64_t) override {
    ++writes;
    *result = S_OK;
    // With switch_ set, Write returns a fresh non-switching instance. The handler then destroys
    // this one and adopts the new one, and every later Write keeps that instance.
    return switch_ ? new SwitchingMem(alive_, false) : this;
  }
  CMemType* GetPointer(HRESULT*, void** out) override {
    *out = this;
    // The result is left as the handler preset it; the handler reports E_FAIL for that.
    return this;  // leaves the result as preset
  }
  CMemType* Read(HRESULT* result, void*, uint64_t, uint64_t) override {
    *result = S_FALSE;
    return this;
  }
  int writes = 0;

 private:
  int* alive_;
  bool switch_;
};

TEST(PlimmetMemHandler, AdoptsTheTypeAnOperationReturns) {
  int alive = 0;
  IMemHandler* handler = nullptr;
  ASSERT_EQ(CMemHandler::CreateFor(&handler, new SwitchingMem(&alive, true)), S_OK);
  EXPECT_EQ(alive, 1);
  uint8_t byte = 0;
  EXPECT_EQ(handler->Write(&byte, 0, 0), S_OK);
  EXPECT_EQ(alive, 1) << "the old type went, the new one took over";
  EXPECT_EQ(handler->Write(&byte, 0, 0), S_OK);
  EXPECT_EQ(alive, 1);
  void* pointer = nullptr;
  EXPECT_EQ(handler->GetPointer(&pointer), E_FAIL) << "a type that sets no result fails";
  // A result the type sets, here S_FALSE, passes through unchanged.
  EXPECT_EQ(handler->Read(&byte, 0, 0), S_FALSE) << "the type's result passes through";
  EXPECT_EQ(handler->Release(), 0u);
  EXPECT_EQ(alive, 0);

  // CreateFor refuses a null type or a null slot; a refused type is destroyed, so alive returns to
  // 0.
  EXPECT_EQ(CMemHandler::CreateFor(&handler, nullptr), E_INVALIDARG);
  EXPECT_EQ(CMemHandler::CreateFor(nullptr, new SwitchingMem(&alive, false)), E_INVALIDARG);
  EXPECT_EQ(alive, 0) << "a refused type is destroyed";
}

TEST(PlimmetDividedMem, ReachesItsRecordAndFreesItEvenLocked) {
  zq::test::ScopedTempDir dir;
  std::vector<uint8_t> memory(4096, 0x99);
  CSwapMem block;
  ASSERT_EQ(block.Setup(memory.data(), dir.Path(), 4096, 7), ZOV_OK);
  SwapMemRecord* record = nullptr;
  // Flags 0 with no pointer slot: the record is allocated but not locked.
  ASSERT_EQ(block.Alloc(&record, 100, 0, nullptr), ZOV_OK);  // not locked yet

  CMemType* type = nullptr;
  // A divided type needs the record's locked pointer, so Create without it is E_INVALIDARG.
  EXPECT_EQ(CDividedMem::Create(&type, 100, record, nullptr, &block), E_INVALIDARG)
      << "the router always brings the locked pointer";
  void* resident = nullptr;
  ASSERT_EQ(block.Lock(&resident, record), ZOV_OK);
  ASSERT_EQ(CDividedMem::Create(&type, 100, record, resident, &block), S_OK);

  HRESULT result = E_FAIL;
  void* pointer = nullptr;
  type->GetPointer(&result, &pointer);
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(pointer, memory.data());
  const std::vector<uint8_t> in(100, 0x01);
  type->Write(&result, in.data(), 0, 0);
  EXPECT_EQ(result, S_OK);
  // Size 0 writes the type's 100 bytes; byte 100 keeps its 0x99.
  EXPECT_EQ(memory[99], 0x01);
  EXPECT_EQ(memory[100], 0x99);
  // 101 bytes exceed the type's size of 100.
  type->Write(&result, in.data(), 101, 0);
  EXPECT_EQ(result, E_INVALIDARG);

  SwapMemStatistics statistics;
  ASSERT_EQ(block.GetStatistics(&statistics), ZOV_OK);
  // Capacity 7 with one record taken leaves 6; Destroy frees the record even though it is still
  // locked, restoring 7.
  EXPECT_EQ(statistics.freeRecords, 6u);
  CMemType::Destroy(type);
  ASSERT_EQ(block.GetStatistics(&statistics), ZOV_OK);
  EXPECT_EQ(statistics.freeRecords, 7u);
}

}  // namespace
}  // namespace plimmet
