/*
 * Creates typed arrays from an interface id and manages the memory behind them. CreateArray finds
 * the id's row in qel_detail::kArrayTypes, and MakeArrayAt turns that row number into the
 * ElementTypes entry at the same position, so the tuple order must follow the table. Two
 * static_asserts check the count, each type's row and its element size. ArrayStorage holds one
 * IMemHandler reference plus the element count for every CQelArray<T>.
 */
#include "collections/Array.h"

#include <limits>
#include <new>
#include <tuple>
#include <utility>

#include "memory/MemHandler.h"

namespace plimmet {
namespace {

// The element types in the order of the interface-id table (QelArray.h).
using ElementTypes = std::tuple<unsigned char, unsigned short, uint32_t, uint64_t, char, short, int32_t, int64_t, float,
                                double, long double>;
// The tuple and the id table must have the same number of entries, or some row would have no type.
static_assert(std::tuple_size_v<ElementTypes> == std::size(qel_detail::kArrayTypes));

template <typename T>
HRESULT MakeArray(void** out) {
  auto* array = new (std::nothrow) CQelArray<T>();
  if (array == nullptr) return E_OUTOFMEMORY;
  *out = static_cast<IQelArray<T>*>(array);
  return S_OK;
}

// Each element type sits at its own row of the id table, with the row's element size.
template <size_t... Index>
constexpr bool MatchesIdTable(std::index_sequence<Index...>) {
  // Folds over every index: the type's own table index must equal its tuple position and its
  // sizeof must equal the row's element size.
  return ((qel_detail::ArrayTypeIndex<std::tuple_element_t<Index, ElementTypes>>::value == static_cast<int>(Index) &&
           sizeof(std::tuple_element_t<Index, ElementTypes>) == qel_detail::kArrayTypes[Index].elementSize) &&
          ...);
}
static_assert(MatchesIdTable(std::make_index_sequence<std::tuple_size_v<ElementTypes>>{}));

template <size_t... Index>
HRESULT MakeArrayAt(size_t index, void** out, std::index_sequence<Index...>) {
  HRESULT hr = E_NOINTERFACE;
  ((index == Index ? (hr = MakeArray<std::tuple_element_t<Index, ElementTypes>>(out), 0) : 0), ...);
  return hr;
}

}  // namespace

ArrayStorage::~ArrayStorage() { Free(); }

HRESULT ArrayStorage::Allocate(uint64_t count, uint32_t elementSize) {
  // A second Allocate keeps the old memory and count, so resizing needs Free first.
  if (memory_ != nullptr) return S_OK;
  // Guards the byte count against wrapping: with elementSize 8, the limit is (2^64 - 1) / 8 = 2^61
  // - 1, so a count of 2^61, whose byte size 2^64 wraps to 0, is refused.
  if (elementSize == 0 || count > std::numeric_limits<uint64_t>::max() / elementSize) {
    return E_OUTOFMEMORY;
  }
  IMemHandler* memory = nullptr;
  const HRESULT hr = CMemHandler::Create(&memory, count * elementSize, nullptr, false);
  if (FAILED(hr)) return hr;
  // Members are set only after the handler exists, so a failed call leaves the storage empty.
  memory_ = memory;
  count_ = count;
  return S_OK;
}

void ArrayStorage::Free() {
  if (memory_ == nullptr) return;
  IMemHandler* memory = memory_;
  // The storage is marked empty before the handler is released, and a second Free returns at once.
  memory_ = nullptr;
  count_ = 0;
  memory->Release();
}

void* ArrayStorage::Pointer() const {
  if (memory_ == nullptr) return nullptr;
  void* pointer = nullptr;
  // A handler that cannot give its pointer looks the same as having no memory.
  if (FAILED(memory_->GetPointer(&pointer))) return nullptr;
  return pointer;
}

HRESULT CreateArray(REFIID iid, void** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  for (size_t i = 0; i < std::size(qel_detail::kArrayTypes); ++i) {
    // Linear search; the first row with a matching id decides the type.
    if (qel_detail::kArrayTypes[i].iid == iid) {
      return MakeArrayAt(i, out, std::make_index_sequence<std::tuple_size_v<ElementTypes>>{});
    }
  }
  return E_NOINTERFACE;
}

}  // namespace plimmet
