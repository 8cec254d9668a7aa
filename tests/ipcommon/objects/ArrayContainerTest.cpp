// Typed arrays and image containers.
#include <gtest/gtest.h>

#include <cstring>

#include "IpcommonTestSupport.h"
#include "ipcommon/Plimmet.h"

namespace {

using zq::test::Ref;
using zq::test::RefCountOf;

// An array made by its id holds elements of exactly its type: every byte of count elements can
// be written (AddressSanitizer checks the size) and the memory starts cleared.
template <typename T>
void ExpectArrayOf(const GUID& iid) {
  // Labels every failure with the element size, so the calls for different types can be told
  // apart.
  SCOPED_TRACE(testing::Message() << "element size " << sizeof(T));
  Ref<IQelArray<T>> array;
  ASSERT_EQ(QelCreateArray(iid, array.out_void()), S_OK);
  ASSERT_TRUE(array);
  // A fresh array carries exactly one reference, the one the Ref holds.
  EXPECT_EQ(RefCountOf(array.get()), 1u);
  EXPECT_EQ(array->GetCount(), 0u);
  // No memory exists until Allocate, so both count and pointer start empty.
  EXPECT_EQ(array->GetPointer(), nullptr);
  ASSERT_EQ(array->Allocate(5), S_OK);
  EXPECT_EQ(array->GetCount(), 5u);
  T* elements = array->GetPointer();
  ASSERT_NE(elements, nullptr);
  const auto* bytes = reinterpret_cast<const uint8_t*>(elements);
  for (size_t i = 0; i < 5 * sizeof(T); ++i) ASSERT_EQ(bytes[i], 0) << i;
  std::memset(static_cast<void*>(elements), 0x7F, 5 * sizeof(T));
}

// The ids are written as literals rather than the named constants, so the values themselves are
// checked. char and unsigned char each have their own id.
TEST(PlimmetArray, EveryInterfaceIdMakesItsElementType) {
  ExpectArrayOf<unsigned char>({0x07D4D5B8, 0xD416, 0x409E, {0xA3, 0xB4, 0x60, 0x2C, 0x0B, 0xFE, 0x61, 0x1F}});
  ExpectArrayOf<unsigned short>({0xC0B17319, 0x2A13, 0x450A, {0x90, 0xCC, 0xBE, 0x9D, 0xEF, 0xBC, 0xC4, 0x08}});
  ExpectArrayOf<uint32_t>({0xE41839E6, 0xFF24, 0x47BC, {0xAA, 0x8A, 0xFF, 0x11, 0xEC, 0xFD, 0xAF, 0xD3}});
  ExpectArrayOf<uint64_t>({0x43677EF9, 0x621F, 0x4160, {0xAA, 0x24, 0x04, 0xA5, 0x7D, 0xFB, 0xE9, 0x99}});
  ExpectArrayOf<char>({0x7CCFCFF1, 0x3081, 0x4F43, {0xAA, 0x77, 0x97, 0xE4, 0x59, 0xFA, 0xE9, 0x7C}});
  ExpectArrayOf<short>({0x78ED2692, 0x5B13, 0x4519, {0x86, 0x40, 0xC3, 0xCD, 0xA6, 0xA0, 0x6A, 0x5B}});
  ExpectArrayOf<int32_t>({0x7618F959, 0x6895, 0x47D5, {0x98, 0x35, 0x82, 0x5B, 0x5C, 0x80, 0x6E, 0x0D}});
  ExpectArrayOf<int64_t>({0x54126E0A, 0x6D6E, 0x49FB, {0xA5, 0xE3, 0x1B, 0xD6, 0x6D, 0xFB, 0x4A, 0xCA}});
  ExpectArrayOf<float>({0x12B1F4FF, 0xC0A9, 0x47DA, {0xA0, 0x2D, 0xC0, 0xDB, 0x08, 0xCD, 0xB9, 0xE7}});
  ExpectArrayOf<double>({0xF72C7912, 0xD515, 0x434C, {0x91, 0xD1, 0x80, 0x33, 0x3E, 0xF2, 0x19, 0x89}});
  ExpectArrayOf<long double>({0xE6760DB5, 0x9941, 0x4886, {0x92, 0x38, 0xA1, 0x28, 0xFA, 0x7C, 0x56, 0x7D}});
}

// The first check compares addresses, so the named constant and the template lookup must be one
// object. The others compare Data1 with the literals used above, for example 0x7618F959 for
// int32_t.
TEST(PlimmetArray, NamedIdsMatchTheTypes) {
  EXPECT_EQ(&IID_IQelArrayUShort, &QelArrayIid<unsigned short>());
  EXPECT_EQ(IID_IQelArrayInt.Data1, 0x7618F959u);
  EXPECT_EQ(IID_IQelArrayUInt.Data1, 0xE41839E6u);
  EXPECT_EQ(IID_IQelArrayShort.Data1, 0x78ED2692u);
}

// An id belonging to another interface is refused with E_NOINTERFACE and clears the output. out
// starts at 0x1, so an untouched pointer would show. A null output slot gives E_INVALIDARG
// instead.
TEST(PlimmetArray, ForeignIdGivesNoInterface) {
  const GUID imageParam = {0x7E0EFA98, 0x6202, 0x4013, {0x8F, 0xC0, 0xF8, 0x78, 0xC1, 0xD6, 0x19, 0x11}};
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(QelCreateArray(imageParam, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(QelCreateArray(IID_IQelArrayInt, nullptr), E_INVALIDARG);
}

// A second Allocate on an array that already holds memory returns S_OK but changes nothing: the
// count stays 15 and element 14 keeps 42. Only after Free does a new size take effect.
TEST(PlimmetArray, AllocateKeepsExistingMemoryUntilFree) {
  Ref<IQelArray<int32_t>> array;
  ASSERT_EQ(QelCreateArray(IID_IQelArrayInt, array.out_void()), S_OK);
  ASSERT_EQ(array->Allocate(15), S_OK);
  EXPECT_EQ(array->GetCount(), 15u);
  int32_t* first = array->GetPointer();
  ASSERT_NE(first, nullptr);
  first[14] = 42;
  EXPECT_EQ(array->Allocate(30), S_OK);
  EXPECT_EQ(array->GetCount(), 15u);
  EXPECT_EQ(array->GetPointer()[14], 42);
  EXPECT_EQ(array->Free(), S_OK);
  EXPECT_EQ(array->GetCount(), 0u);
  EXPECT_EQ(array->GetPointer(), nullptr);
  EXPECT_EQ(array->Free(), S_OK);  // nothing to free
  ASSERT_EQ(array->Allocate(30), S_OK);
  EXPECT_EQ(array->GetCount(), 30u);
  // Writing the last of 30 elements shows the new allocation really has the larger size.
  array->GetPointer()[29] = 1;
}

// With 8-byte doubles, counts whose byte size reaches 4 GiB or overflows 64 bits fail with
// E_OUTOFMEMORY, and a zero count fails with E_INVALIDARG. Each failure leaves the array empty, so
// every case starts from the same empty state.
TEST(PlimmetArray, ImpossibleSizesLeaveTheArrayEmpty) {
  Ref<IQelArray<double>> array;
  ASSERT_EQ(QelCreateArray(IID_IQelArrayDouble, array.out_void()), S_OK);
  const struct {
    uint64_t count;
    HRESULT result;
  } cases[] = {
      {uint64_t{1} << 30, E_OUTOFMEMORY},        // 8 GiB
      {uint64_t{1} << 29, E_OUTOFMEMORY},        // exactly 4 GiB
      {uint64_t{1} << 61, E_OUTOFMEMORY},        // 2^64 bytes: the product would wrap to 0
      {(uint64_t{1} << 61) + 1, E_OUTOFMEMORY},  // would wrap to 8 bytes
      {0, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(array->Allocate(c.count), c.result) << c.count;
    EXPECT_EQ(array->GetCount(), 0u);
    EXPECT_EQ(array->GetPointer(), nullptr);
  }
}

// Add takes its own reference per entry, even when the same image is added twice. The image count
// is 1 for the Ref plus 2 for the entries, giving 3. Clear releases each entry, which brings it
// back to 1.
TEST(PlimmetContainer, HoldsOneReferencePerEntry) {
  Ref<IQelImage> image;
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 2, 2, 8, 1, 8), S_OK);
  Ref<IQelImageContainer> container;
  ASSERT_EQ(QelCreateImageContainer(container.out()), S_OK);
  EXPECT_EQ(RefCountOf(container.get()), 1u);
  EXPECT_TRUE(container->IsEmpty());
  container->Add(image.get());
  container->Add(image.get());
  EXPECT_EQ(container->GetCount(), 2u);
  EXPECT_FALSE(container->IsEmpty());
  EXPECT_EQ(RefCountOf(image.get()), 3u);
  container->Clear();
  EXPECT_EQ(container->GetCount(), 0u);
  EXPECT_TRUE(container->IsEmpty());
  EXPECT_EQ(RefCountOf(image.get()), 1u);

  container->Add(image.get());
  container.Reset();  // the container's last Release drops its entries
  EXPECT_EQ(RefCountOf(image.get()), 1u);
}

// Entries stay in the order they were added. PeekAt returns a borrowed pointer with no new
// reference, while GetAt adds one that the caller must Release, as done at the end.
TEST(PlimmetContainer, KeepsOrderAndLendsOrGivesEntries) {
  Ref<IQelImage> a, b;
  ASSERT_EQ(QelCreateImage(a.out(), QEL_SIGNAL_RAW, 2, 2, 8, 1, 8), S_OK);
  ASSERT_EQ(QelCreateImage(b.out(), QEL_SIGNAL_RAW, 2, 2, 8, 1, 8), S_OK);
  Ref<IQelImageContainer> container;
  ASSERT_EQ(QelCreateImageContainer(container.out()), S_OK);
  container->Add(a.get());
  container->Add(b.get());
  EXPECT_EQ(container->PeekAt(0), a.get());
  EXPECT_EQ(container->PeekAt(1), b.get());
  EXPECT_EQ(RefCountOf(b.get()), 2u);  // PeekAt lends

  IQelImage* got = nullptr;
  ASSERT_EQ(container->GetAt(&got, 1), S_OK);
  EXPECT_EQ(got, b.get());
  EXPECT_EQ(RefCountOf(b.get()), 3u);  // GetAt gives one more
  got->Release();
}

// A null image is not stored. Indices at or past the count, up to the largest value, give null
// from PeekAt and E_INVALIDARG from GetAt, which also nulls its output.
TEST(PlimmetContainer, BadIndexAndNullImageAreHandled) {
  Ref<IQelImage> image;
  ASSERT_EQ(QelCreateImage(image.out(), QEL_SIGNAL_RAW, 2, 2, 8, 1, 8), S_OK);
  Ref<IQelImageContainer> container;
  ASSERT_EQ(QelCreateImageContainer(container.out()), S_OK);
  container->Add(nullptr);
  EXPECT_EQ(container->GetCount(), 0u);
  container->Add(image.get());

  for (uint64_t index : {uint64_t{1}, uint64_t{2}, ~uint64_t{0}}) {
    EXPECT_EQ(container->PeekAt(index), nullptr);
    IQelImage* out = reinterpret_cast<IQelImage*>(0x1);
    EXPECT_EQ(container->GetAt(&out, index), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(container->GetAt(nullptr, 0), E_INVALIDARG);
  // Two references, one from the Ref and one from the single entry, show that the failed calls
  // added none.
  EXPECT_EQ(RefCountOf(image.get()), 2u);
  EXPECT_EQ(QelCreateImageContainer(nullptr), E_INVALIDARG);
}

}  // namespace
