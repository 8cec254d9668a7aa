// The frame allocator: whole-frame blocks start on a huge-page boundary and hold exactly what was
// asked for; small blocks come from the heap.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/FrameAllocator.h"

namespace zq::platform {
namespace {

TEST(FrameAllocatorTest, FrameSizedBlocksStartOnAHugePageAndKeepTheirContents) {
  constexpr size_t kHugePage = size_t{2} << 20;
  for (const size_t bytes : {kHugePage, size_t{1600} * 1200 * 4 + 4, size_t{4225536} * 2 + 4}) {
    FrameBytes frame(bytes, 0x5A);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.data()) % kHugePage, 0u) << bytes;
    EXPECT_EQ(frame.front(), 0x5A);
    EXPECT_EQ(frame.back(), 0x5A);
    frame.resize(bytes + 1, 7);  // moves to a new block
    EXPECT_EQ(frame[bytes - 1], 0x5A);
    EXPECT_EQ(frame[bytes], 7);
  }
  FrameBytes small(100, 1);
  small.resize(kHugePage + 10, 2);  // from the heap to a huge-page block
  EXPECT_EQ(small[99], 1);
  EXPECT_EQ(small[kHugePage + 9], 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small.data()) % kHugePage, 0u);
}

}  // namespace
}  // namespace zq::platform
