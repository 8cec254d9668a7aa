#pragma once
// IMemHandler / CMemHandler: the small reference-counted object through which an image or an
// array reaches its memory. It owns one memory type (MemTypes.h), chosen at creation: the
// caller's memory when given, else what the allocation router hands out.
//
// Threads: AddRef and Release from any thread. The other operations are used by the one image
// or array that owns the handler, under that owner's rules. The memory type is destroyed (and
// swapped for another, if an operation asks for that) under the process lock.
#include <cstdint>

#include "ipcommon/QelRefComm.h"
#include "memory/RefCount.h"

namespace plimmet {

class CMemType;

class IMemHandler : public IQelRefComm {
 public:
  virtual HRESULT Write(const void* source, uint64_t size, uint64_t offset) = 0;
  virtual HRESULT GetPointer(void** out) = 0;
  virtual HRESULT Read(void* destination, uint64_t size, uint64_t offset) = 0;

 protected:
  ~IMemHandler() = default;
};

class CMemHandler final : public IMemHandler {
 public:
  // A handler of size bytes over outsideMemory, or over memory from the allocation router when
  // that is null. *out is null on failure.
  static HRESULT Create(IMemHandler** out, uint64_t size, void* outsideMemory, bool zeroFill);
  // A handler that takes over type (destroyed under the process lock, also when this fails).
  static HRESULT CreateFor(IMemHandler** out, CMemType* type);

  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT Write(const void* source, uint64_t size, uint64_t offset) override;
  HRESULT GetPointer(void** out) override;
  HRESULT Read(void* destination, uint64_t size, uint64_t offset) override;

 private:
  explicit CMemHandler(CMemType* type) : type_(type) {}
  ~CMemHandler();
  // Takes the type an operation returned as the one to use from now on.
  void Adopt(CMemType* next);

  RefCount count_;
  CMemType* type_;
};

}  // namespace plimmet
