// The eight factories, by their exported names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IpcommonTestSupport.h"
#include "ipcommon/Plimmet.h"

namespace {

using zq::test::Ref;
using zq::test::RefCountOf;

// RTLD_NOLOAD returns a handle only when the library is already loaded, which confirms the test
// binary links it. dlclose drops the count that dlopen added.
TEST(PlimmetFactories, AreExportedUnderTheirNames) {
  const char* names[] = {"QelCreateImage", "QelCreateImageLike",     "QelCreateImageResized", "QelCreateImageContainer",
                         "QelCreateArray", "QelCreateImageOnMemory", "QelCreateIPBuffer",     "QelCreateImageEx"};
  void* library = ::dlopen("libPlimmet.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the library is linked and loaded";
  for (const char* name : names) EXPECT_NE(::dlsym(library, name), nullptr) << name;
  ::dlclose(library);

  // After dlclose the symbol is still found through RTLD_DEFAULT, because the linked library stays
  // loaded. The call then goes through the exported function pointer type.
  auto create = reinterpret_cast<PFN_QelCreateImage>(::dlsym(RTLD_DEFAULT, "QelCreateImage"));
  ASSERT_NE(create, nullptr);
  Ref<IQelImage> image;
  EXPECT_EQ(create(image.out(), 1, 2, 2, 8, 1, 8), S_OK);
}

// The copy takes the source's signal type and geometry. The 12 requested bits per channel come
// back as 16, and the effective 11 is kept. The source's first byte is set to 9 so a copied pixel
// would show, and a count that stays at 1 shows the copy holds no reference to the source.
TEST(PlimmetFactories, ImageLikeTakesTheSourceGeometry) {
  Ref<IQelImage> source;
  ASSERT_EQ(QelCreateImage(source.out(), QEL_SIGNAL_YCBCR, 10, 6, 12, 3, 11), S_OK);
  static_cast<uint8_t*>(source->GetBuffer())[0] = 9;
  Ref<IQelImage> like;
  ASSERT_EQ(QelCreateImageLike(like.out(), source.get()), S_OK);
  EXPECT_EQ(like->GetSignalType(), QEL_SIGNAL_YCBCR);
  EXPECT_EQ(like->GetWidth(), 10u);
  EXPECT_EQ(like->GetHeight(), 6u);
  EXPECT_EQ(like->GetBitPerCh(), 16u);
  EXPECT_EQ(like->GetChPerPel(), 3u);
  EXPECT_EQ(like->GetEffectiveBitPerCh(), 11u);
  EXPECT_EQ(static_cast<uint8_t*>(like->GetBuffer())[0], 0);  // zeroed, not copied
  EXPECT_EQ(RefCountOf(source.get()), 1u);
}

// With a null source the output keeps the sentinel, unlike the bad-size failure further on, which
// writes null. A null output slot is refused as well.
TEST(PlimmetFactories, NullSourceOrOutWritesNothing) {
  IQelImage* sentinel = reinterpret_cast<IQelImage*>(0x1234);
  IQelImage* out = sentinel;
  EXPECT_EQ(QelCreateImageLike(&out, nullptr), E_INVALIDARG);
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(QelCreateImageResized(&out, nullptr, 4, 4), E_INVALIDARG);
  EXPECT_EQ(out, sentinel);
  Ref<IQelImage> source;
  ASSERT_EQ(QelCreateImage(source.out(), QEL_SIGNAL_RAW, 2, 2, 8, 1, 8), S_OK);
  EXPECT_EQ(QelCreateImageLike(nullptr, source.get()), E_INVALIDARG);
  EXPECT_EQ(QelCreateImageResized(nullptr, source.get(), 4, 4), E_INVALIDARG);
}

// 64 pixels times 3 channels times 2 bytes give 384 bytes per line, and 32 lines give 12288. The
// effective 14 bits carry over. A zero width fails and nulls the output.
TEST(PlimmetFactories, ImageResizedKeepsTheContainer) {
  Ref<IQelImage> source;
  ASSERT_EQ(QelCreateImage(source.out(), QEL_SIGNAL_BGR, 1600, 1200, 16, 3, 14), S_OK);
  Ref<IQelImage> resized;
  ASSERT_EQ(QelCreateImageResized(resized.out(), source.get(), 64, 32), S_OK);
  EXPECT_EQ(resized->GetLineBytes(), 384u);
  EXPECT_EQ(resized->GetDataSize(), 12288u);
  EXPECT_EQ(resized->GetEffectiveBitPerCh(), 14u);
  IQelImage* out = reinterpret_cast<IQelImage*>(0x1);
  EXPECT_EQ(QelCreateImageResized(&out, source.get(), 0, 32), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
}

// 6 by 4 pixels of 16 bits is 48 bytes. The image uses the caller's bytes in place without
// clearing them, SetData writes straight into them, and releasing the image leaves them as they
// were.
TEST(PlimmetFactories, ImageOnMemoryUsesAndSparesTheCallerMemory) {
  std::vector<uint8_t> memory(6 * 4 * 2, 0x3C);
  {
    Ref<IQelImage> image;
    ASSERT_EQ(QelCreateImageOnMemory(image.out(), 1, 6, 4, 16, 1, 16, memory.data()), S_OK);
    EXPECT_EQ(image->GetBuffer(), memory.data());
    EXPECT_EQ(memory[0], 0x3C);  // not cleared
    const std::vector<uint8_t> in(memory.size(), 0x11);
    ASSERT_EQ(image->SetData(in.data(), 0, 0), S_OK);
    EXPECT_EQ(memory, in);
  }
  EXPECT_EQ(memory[5], 0x11);  // left as it was when the image went

  Ref<IQelImage> own;
  ASSERT_EQ(QelCreateImageOnMemory(own.out(), 1, 6, 4, 16, 1, 16, nullptr), S_OK);
  EXPECT_NE(own->GetBuffer(), nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(own->GetBuffer())[0], 0);  // heap memory is clear
}

// Even with the last argument set to 0, a heap buffer reads as zeros across all GetDataSize bytes.
TEST(PlimmetFactories, ImageExWithoutZeroFillIsStillClearOnTheHeap) {
  Ref<IQelImage> image;
  ASSERT_EQ(QelCreateImageEx(image.out(), QEL_SIGNAL_RAW, 31, 9, 8, 2, 8, 0), S_OK);
  const auto* bytes = static_cast<const uint8_t*>(image->GetBuffer());
  for (uint64_t i = 0; i < image->GetDataSize(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(PlimmetFactories, IPBuffersAreIndependentAndInactive) {
  Ref<IQelIPBuffer> first, second;
  ASSERT_EQ(QelCreateIPBuffer(first.out()), S_OK);
  ASSERT_EQ(QelCreateIPBuffer(second.out()), S_OK);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(RefCountOf(first.get()), 1u);
  EXPECT_EQ(RefCountOf(second.get()), 1u);
  EXPECT_FALSE(first->IsActive());
  EXPECT_FALSE(second->IsActive());
  EXPECT_EQ(first->GetThreshold(), ~uint64_t{0});
  EXPECT_EQ(first->GetBlockCount(), 0u);
  EXPECT_EQ(QelCreateIPBuffer(nullptr), E_INVALIDARG);
}

}  // namespace
