/*
 * Checks GUID text conversion and generation. GuidToString writes the braced upper-case form.
 * GuidFromString accepts exactly that layout, with or without braces and in either case. NewGuid
 * makes random version 4 GUIDs, and round trips through both functions tie the formatter to the
 * parser.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/Types.h"

namespace zq::platform {
namespace {

constexpr GUID kSample = {0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(Guid, FormatsUpperCaseWithData4SplitTwoAndSix) {
  // Data1, Data2 and Data3 print as 8, 4 and 4 digits. Data4 prints its first 2 bytes, then a
  // dash, then the other 6.
  EXPECT_EQ(GuidToString(kSample), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
  EXPECT_EQ(GuidToString(GUID{}), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, ParsesBracedOrBareInEitherCase) {
  for (const char* text : {"{0123ABCD-4567-89EF-0123-456789ABCDEF}", "{0123abcd-4567-89ef-0123-456789abcdef}",
                           "0123ABCD-4567-89EF-0123-456789ABCDEF"}) {
    SCOPED_TRACE(text);
    const auto parsed = GuidFromString(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, kSample);
  }
}

TEST(Guid, RejectsMalformedText) {
  for (const char* text : {
           "", "{}",
           "{0123ABCD-4567-89EF-0123-456789ABCDEF",    // no closing brace
           "0123ABCD-4567-89EF-0123-456789ABCDEF}",    // no opening brace
           "{0123ABCD-4567-89EF-0123-456789ABCDE}",    // one digit short
           "{0123ABCD-4567-89EF-0123-456789ABCDEF0}",  // one digit over
           "{0123ABCD+4567-89EF-0123-456789ABCDEF}",   // wrong separator
           "{0123ABCD-4567-89EF-01234-56789ABCDEF}",   // dash misplaced
           "{0123ABCG-4567-89EF-0123-456789ABCDEF}",   // not hex
           "{ 123ABCD-4567-89EF-0123-456789ABCDEF}",   // blank is not a digit
           "{+123ABCD-4567-89EF-0123-456789ABCDEF}",   // nor is a sign
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(GuidFromString(text).has_value());
  }
}

TEST(Guid, NewGuidsAreVersion4RoundTripAndDistinctAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::vector<GUID>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kPerThread; ++i) made[t].push_back(NewGuid());
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<GUID> seen;
  for (const auto& list : made) {
    for (const GUID& guid : list) {
      // The top four bits of Data3 hold the version, which must be 4.
      EXPECT_EQ(guid.Data3 >> 12, 4u);
      // The top two bits of Data4[0] hold the variant, which must be binary 10.
      EXPECT_EQ(guid.Data4[0] & 0xC0u, 0x80u);
      const auto parsed = GuidFromString(GuidToString(guid));
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(*parsed, guid);
      seen.insert(guid);
    }
  }
  // 4 threads of 500 each make 2000 GUIDs, and any repeat shrinks the set.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
}

TEST(Guid, NewGuidBitsVary) {
  // Every random bit position takes both values over a few hundred GUIDs.
  GUID allOr{}, allAnd;
  std::memset(&allAnd, 0xFF, sizeof allAnd);
  // A random bit that stays the same across all 256 GUIDs has a chance of 2 to the power -255, so
  // a failure here means a bit is not random.
  for (int i = 0; i < 256; ++i) {
    const GUID guid = NewGuid();
    auto* o = reinterpret_cast<uint8_t*>(&allOr);
    auto* a = reinterpret_cast<uint8_t*>(&allAnd);
    const auto* g = reinterpret_cast<const uint8_t*>(&guid);
    for (size_t b = 0; b < sizeof(GUID); ++b) {
      o[b] |= g[b];
      a[b] &= g[b];
    }
  }
  GUID fixedMask{};  // version nibble and variant bits are not random
  fixedMask.Data3 = 0xF000;
  fixedMask.Data4[0] = 0xC0;
  const auto* o = reinterpret_cast<const uint8_t*>(&allOr);
  const auto* a = reinterpret_cast<const uint8_t*>(&allAnd);
  const auto* f = reinterpret_cast<const uint8_t*>(&fixedMask);
  // The fixed bits are counted as set in the OR check and as clear in the AND check, so only the
  // random bits are tested.
  for (size_t b = 0; b < sizeof(GUID); ++b) {
    EXPECT_EQ(static_cast<uint8_t>(o[b] | f[b]), 0xFF) << "byte " << b << " has a bit never set";
    EXPECT_EQ(static_cast<uint8_t>(a[b] & ~f[b]), 0x00) << "byte " << b << " has a bit never clear";
  }
}

}  // namespace
}  // namespace zq::platform
