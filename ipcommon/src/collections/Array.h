#pragma once
// CQelArray<T>: the typed array (IQelArray<T> in QelArray.h), one class per element type,
// all sharing ArrayStorage; and the factory by interface id.
//
// Threads: AddRef and Release from any thread; the rest from one thread at a time (an array is
// filled before it is passed on, then only read).
#include <cstdint>

#include "ipcommon/QelArray.h"
#include "memory/RefCount.h"

namespace plimmet {

class IMemHandler;

// The element count and memory of an array, the same for every element type.
class ArrayStorage {
 public:
  ArrayStorage() = default;
  ~ArrayStorage();
  ArrayStorage(const ArrayStorage&) = delete;
  ArrayStorage& operator=(const ArrayStorage&) = delete;

  // Keeps existing memory (S_OK); else memory for count elements of elementSize bytes, not
  // cleared beyond what the memory itself gives. A byte size that does not fit 64 bits is
  // E_OUTOFMEMORY.
  HRESULT Allocate(uint64_t count, uint32_t elementSize);
  void Free();
  uint64_t Count() const { return count_; }
  void* Pointer() const;

 private:
  uint64_t count_ = 0;
  IMemHandler* memory_ = nullptr;
};

template <typename T>
class CQelArray final : public IQelArray<T> {
 public:
  CQelArray() = default;

  uint32_t AddRef() override { return count_.Increment(); }
  uint32_t Release() override {
    const uint32_t count = count_.Decrement();
    if (count == 0) delete this;
    return count;
  }
  HRESULT Allocate(uint64_t count) override { return storage_.Allocate(count, sizeof(T)); }
  HRESULT Free() override {
    storage_.Free();
    return S_OK;
  }
  uint64_t GetCount() override { return storage_.Count(); }
  T* GetPointer() override { return static_cast<T*>(storage_.Pointer()); }

 private:
  ~CQelArray() override = default;

  RefCount count_;
  ArrayStorage storage_;
};

// A new empty array of the type that iid names, as its IQelArray<T> pointer in *out.
// E_NOINTERFACE with *out null for an unknown id.
HRESULT CreateArray(REFIID iid, void** out);

}  // namespace plimmet
