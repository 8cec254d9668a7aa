#pragma once
// The memory types: where the bytes of one image or array live.
//   CSingleMem   a cleared heap block owned by the type
//   COutsideMem  memory that the caller owns and keeps
//   CDividedMem  a range of a swap-memory block of the active IP buffer (a locked record)
// and the allocation router, CMemType::Allocate, which picks heap or swap memory.
//
// Each operation reports through its result argument and returns the type to use from now on
// (the three types always return themselves).
//
// Threads: a type is used by the one handler that owns it (see MemHandler.h). Types are
// destroyed only under the process lock (Destroy).
#include <cstdint>

#include "platform/Types.h"

namespace plimmet {

class CSwapMem;
struct SwapMemRecord;

// The copy rules shared by all types (total is the type's size): size > total or
// offset >= total gives E_INVALIDARG; size 0 means total; with an offset, a copy that would run
// past the end is cut there.
struct CMemTypeRules {
  static HRESULT TransferCount(uint64_t total, uint64_t size, uint64_t offset, uint64_t* count);
};

class CMemType {
 public:
  // Requests of this size or more are refused.
  static constexpr uint64_t kLargestRequest = uint64_t{1} << 32;

  virtual ~CMemType() = default;
  // Copies follow CMemTypeRules; a null caller buffer gives E_INVALIDARG, memory that cannot be
  // reached E_FAIL.
  virtual CMemType* Write(HRESULT* result, const void* source, uint64_t size, uint64_t offset) = 0;
  virtual CMemType* GetPointer(HRESULT* result, void** out) = 0;
  virtual CMemType* Read(HRESULT* result, void* destination, uint64_t size, uint64_t offset) = 0;

  // The allocation router: swap memory from the active IP buffer's blocks when one is active
  // (E_OUTOFMEMORY when no block can hold it; there is no fall-back to the heap), else a
  // cleared heap block. E_OUTOFMEMORY for 4 GiB or more, E_INVALIDARG for 0 bytes.
  static HRESULT Allocate(CMemType** out, uint64_t size, bool zeroFill);
  // Destroys a type under the process lock; null is ignored.
  static void Destroy(CMemType* type);

 protected:
  CMemType() = default;
};

class CSingleMem final : public CMemType {
 public:
  static HRESULT Create(CMemType** out, uint64_t size);
  ~CSingleMem() override;
  CMemType* Write(HRESULT* result, const void* source, uint64_t size, uint64_t offset) override;
  CMemType* GetPointer(HRESULT* result, void** out) override;
  CMemType* Read(HRESULT* result, void* destination, uint64_t size, uint64_t offset) override;

 private:
  CSingleMem(uint64_t size, void* memory) : size_(size), memory_(memory) {}
  uint64_t size_;
  void* memory_;
};

class COutsideMem final : public CMemType {
 public:
  static HRESULT Create(CMemType** out, uint64_t size, void* memory);
  CMemType* Write(HRESULT* result, const void* source, uint64_t size, uint64_t offset) override;
  CMemType* GetPointer(HRESULT* result, void** out) override;
  CMemType* Read(HRESULT* result, void* destination, uint64_t size, uint64_t offset) override;

 private:
  COutsideMem(uint64_t size, void* memory) : size_(size), memory_(memory) {}
  uint64_t size_;
  void* memory_;
};

class CDividedMem final : public CMemType {
 public:
  // resident is the record's data pointer when the record is already locked, else null.
  static HRESULT Create(CMemType** out, uint64_t size, SwapMemRecord* record, void* resident, CSwapMem* block);
  // Frees the record in its block, even though it is locked.
  ~CDividedMem() override;
  CMemType* Write(HRESULT* result, const void* source, uint64_t size, uint64_t offset) override;
  CMemType* GetPointer(HRESULT* result, void** out) override;
  CMemType* Read(HRESULT* result, void* destination, uint64_t size, uint64_t offset) override;

 private:
  CDividedMem(uint64_t size, SwapMemRecord* record, void* resident, CSwapMem* block)
      : size_(size), record_(record), block_(block), resident_(resident) {}
  // The cached pointer, or the record locked again (cached only when cache is set).
  void* Pointer(bool cache);

  uint64_t size_;
  SwapMemRecord* record_;
  CSwapMem* block_;
  void* resident_;
};

}  // namespace plimmet
