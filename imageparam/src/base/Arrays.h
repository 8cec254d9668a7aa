#pragma once
// Typed arrays from the common image library, made and filled in one step. Every array handed
// to a caller comes from here. Threads: any; the helpers touch only the arrays they make.
#include <cstddef>
#include <cstdint>

#include "ipcommon/Plimmet.h"

namespace lumbrel {

// A new array of count elements in *out (one reference), or the factory's or the allocation's
// failure with *out left null and nothing kept.
template <typename T>
HRESULT NewArray(uint64_t count, IQelArray<T>** out) {
  *out = nullptr;
  void* made = nullptr;
  const HRESULT created = QelCreateArray(QelArrayIid<T>(), &made);
  if (FAILED(created)) return created;
  auto* array = static_cast<IQelArray<T>*>(made);
  const HRESULT allocated = array->Allocate(count);
  if (FAILED(allocated)) {
    array->Release();
    return allocated;
  }
  *out = array;
  return S_OK;
}

// A new array holding count values converted from source.
template <typename T, typename Source>
HRESULT NewArrayFrom(const Source* source, uint64_t count, IQelArray<T>** out) {
  const HRESULT made = NewArray<T>(count, out);
  if (FAILED(made)) return made;
  T* target = (*out)->GetPointer();
  for (uint64_t i = 0; i < count; ++i) target[i] = static_cast<T>(source[i]);
  return S_OK;
}

// An array of count elements in *out (one reference) that nobody outside the object holds:
// `kept` itself when the object's reference is its only one and it has that count (its elements
// are then overwritten by the caller), otherwise a new array. Lets an object refill its own
// arrays frame after frame without allocating, while an array a caller still holds never changes.
template <typename T>
HRESULT ReusedOrNewArray(IQelArray<T>* kept, uint64_t count, IQelArray<T>** out) {
  if (kept != nullptr && kept->GetCount() == count && kept->GetPointer() != nullptr) {
    // The count Release leaves tells whether anyone else still holds the array; being an
    // acquiring decrement, it also orders what an earlier holder wrote before the refill.
    kept->AddRef();
    if (kept->Release() == 1) {
      kept->AddRef();
      *out = kept;
      return S_OK;
    }
  }
  return NewArray<T>(count, out);
}

// Drops the reference a field holds and clears the field.
template <typename T>
void ReleaseField(T*& field) {
  if (field != nullptr) field->Release();
  field = nullptr;
}

}  // namespace lumbrel
