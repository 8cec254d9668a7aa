#pragma once
// IQelArray<T>: a counted block of elements of one of eleven types, made by QelCreateArray with
// the interface id of the element type. Tables that cross a module boundary travel as arrays.
//
// An array is empty (count 0, no memory) until its first successful Allocate. Its elements are
// not initialised: they are zero when the memory comes from the heap (no active IP buffer) and
// keep whatever the memory held when it comes from an active IP buffer.
//
// Threads: AddRef and Release from any thread. Nothing else is locked: one thread fills an array
// before it is passed on, and it is only read afterwards.
#include <cstdint>

#include "ipcommon/QelRefComm.h"

template <typename T>
class IQelArray : public IQelRefComm {
 public:
  using Element = T;

  // Gives the array count elements. An array that already has memory keeps it (and its count)
  // and returns S_OK. A failure leaves it empty: E_OUTOFMEMORY for 4 GiB or more (or a count
  // whose byte size does not fit 64 bits), heap exhaustion or a full IP buffer; E_INVALIDARG
  // for a count of 0.
  virtual HRESULT Allocate(uint64_t count) = 0;
  // Gives the memory back; the count becomes 0. Always S_OK.
  virtual HRESULT Free() = 0;
  virtual uint64_t GetCount() = 0;
  // The first element, or null without memory.
  virtual T* GetPointer() = 0;

 protected:
  virtual ~IQelArray() = default;
};

// The element types and their interface ids, in the order the ids are compared.
// long double takes the platform's own long double (16 bytes on x86-64).
struct QelArrayType {
  GUID iid;
  uint32_t elementSize;
};

namespace qel_detail {
inline constexpr QelArrayType kArrayTypes[11] = {
    {{0x07D4D5B8, 0xD416, 0x409E, {0xA3, 0xB4, 0x60, 0x2C, 0x0B, 0xFE, 0x61, 0x1F}}, sizeof(unsigned char)},
    {{0xC0B17319, 0x2A13, 0x450A, {0x90, 0xCC, 0xBE, 0x9D, 0xEF, 0xBC, 0xC4, 0x08}}, sizeof(unsigned short)},
    {{0xE41839E6, 0xFF24, 0x47BC, {0xAA, 0x8A, 0xFF, 0x11, 0xEC, 0xFD, 0xAF, 0xD3}}, sizeof(uint32_t)},
    {{0x43677EF9, 0x621F, 0x4160, {0xAA, 0x24, 0x04, 0xA5, 0x7D, 0xFB, 0xE9, 0x99}}, sizeof(uint64_t)},
    {{0x7CCFCFF1, 0x3081, 0x4F43, {0xAA, 0x77, 0x97, 0xE4, 0x59, 0xFA, 0xE9, 0x7C}}, sizeof(char)},
    {{0x78ED2692, 0x5B13, 0x4519, {0x86, 0x40, 0xC3, 0xCD, 0xA6, 0xA0, 0x6A, 0x5B}}, sizeof(short)},
    {{0x7618F959, 0x6895, 0x47D5, {0x98, 0x35, 0x82, 0x5B, 0x5C, 0x80, 0x6E, 0x0D}}, sizeof(int32_t)},
    {{0x54126E0A, 0x6D6E, 0x49FB, {0xA5, 0xE3, 0x1B, 0xD6, 0x6D, 0xFB, 0x4A, 0xCA}}, sizeof(int64_t)},
    {{0x12B1F4FF, 0xC0A9, 0x47DA, {0xA0, 0x2D, 0xC0, 0xDB, 0x08, 0xCD, 0xB9, 0xE7}}, sizeof(float)},
    {{0xF72C7912, 0xD515, 0x434C, {0x91, 0xD1, 0x80, 0x33, 0x3E, 0xF2, 0x19, 0x89}}, sizeof(double)},
    {{0xE6760DB5, 0x9941, 0x4886, {0x92, 0x38, 0xA1, 0x28, 0xFA, 0x7C, 0x56, 0x7D}}, sizeof(long double)},
};

template <typename T>
struct ArrayTypeIndex;
template <>
struct ArrayTypeIndex<unsigned char> {
  static constexpr int value = 0;
};
template <>
struct ArrayTypeIndex<unsigned short> {
  static constexpr int value = 1;
};
template <>
struct ArrayTypeIndex<uint32_t> {
  static constexpr int value = 2;
};
template <>
struct ArrayTypeIndex<uint64_t> {
  static constexpr int value = 3;
};
template <>
struct ArrayTypeIndex<char> {
  static constexpr int value = 4;
};
template <>
struct ArrayTypeIndex<short> {
  static constexpr int value = 5;
};
template <>
struct ArrayTypeIndex<int32_t> {
  static constexpr int value = 6;
};
template <>
struct ArrayTypeIndex<int64_t> {
  static constexpr int value = 7;
};
template <>
struct ArrayTypeIndex<float> {
  static constexpr int value = 8;
};
template <>
struct ArrayTypeIndex<double> {
  static constexpr int value = 9;
};
template <>
struct ArrayTypeIndex<long double> {
  static constexpr int value = 10;
};
}  // namespace qel_detail

// The interface id of IQelArray<T>, to pass to QelCreateArray.
template <typename T>
constexpr const GUID& QelArrayIid() {
  return qel_detail::kArrayTypes[qel_detail::ArrayTypeIndex<T>::value].iid;
}

// Named ids, as the callers spell them.
inline constexpr const GUID& IID_IQelArrayUChar = QelArrayIid<unsigned char>();
inline constexpr const GUID& IID_IQelArrayUShort = QelArrayIid<unsigned short>();
inline constexpr const GUID& IID_IQelArrayUInt = QelArrayIid<uint32_t>();
inline constexpr const GUID& IID_IQelArrayUInt64 = QelArrayIid<uint64_t>();
inline constexpr const GUID& IID_IQelArrayChar = QelArrayIid<char>();
inline constexpr const GUID& IID_IQelArrayShort = QelArrayIid<short>();
inline constexpr const GUID& IID_IQelArrayInt = QelArrayIid<int32_t>();
inline constexpr const GUID& IID_IQelArrayInt64 = QelArrayIid<int64_t>();
inline constexpr const GUID& IID_IQelArrayFloat = QelArrayIid<float>();
inline constexpr const GUID& IID_IQelArrayDouble = QelArrayIid<double>();
inline constexpr const GUID& IID_IQelArrayLongDouble = QelArrayIid<long double>();
