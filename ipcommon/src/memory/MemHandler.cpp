/*
 * Creates a handler over the caller's memory or over allocated memory, and forwards Write,
 * GetPointer and Read to the memory type it owns. Each type operation reports its HRESULT through
 * an out-parameter and returns the type to use afterwards, which Adopt installs in place of the
 * current one. The handler destroys its type when its last reference is released.
 */
#include "memory/MemHandler.h"

#include <new>

#include "memory/MemTypes.h"

namespace plimmet {

HRESULT CMemHandler::Create(IMemHandler** out, uint64_t size, void* outsideMemory, bool zeroFill) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  CMemType* type = nullptr;
  const HRESULT hr = outsideMemory != nullptr ? COutsideMem::Create(&type, size, outsideMemory)
                                              : CMemType::Allocate(&type, size, zeroFill);
  // A failing creation may still have left a type, so it is destroyed before the error is
  // returned.
  if (FAILED(hr)) {
    CMemType::Destroy(type);
    return hr;
  }
  return CreateFor(out, type);
}

HRESULT CMemHandler::CreateFor(IMemHandler** out, CMemType* type) {
  // Ownership of type passes in on every path, so refused arguments destroy it as well.
  if (out == nullptr || type == nullptr) {
    CMemType::Destroy(type);
    return E_INVALIDARG;
  }
  *out = nullptr;
  auto* handler = new (std::nothrow) CMemHandler(type);
  if (handler == nullptr) {
    CMemType::Destroy(type);
    return E_OUTOFMEMORY;
  }
  *out = handler;
  return S_OK;
}

CMemHandler::~CMemHandler() { CMemType::Destroy(type_); }

uint32_t CMemHandler::AddRef() { return count_.Increment(); }

uint32_t CMemHandler::Release() {
  const uint32_t count = count_.Decrement();
  if (count == 0) delete this;
  return count;
}

void CMemHandler::Adopt(CMemType* next) {
  // Null or the same type keeps the current one; otherwise the old type is destroyed and the
  // returned one takes its place.
  if (next != nullptr && next != type_) {
    CMemType::Destroy(type_);
    type_ = next;
  }
}

HRESULT CMemHandler::Write(const void* source, uint64_t size, uint64_t offset) {
  // E_FAIL stays the result if the type operation sets none.
  HRESULT result = E_FAIL;
  Adopt(type_->Write(&result, source, size, offset));
  return result;
}

HRESULT CMemHandler::GetPointer(void** out) {
  HRESULT result = E_FAIL;
  Adopt(type_->GetPointer(&result, out));
  return result;
}

HRESULT CMemHandler::Read(void* destination, uint64_t size, uint64_t offset) {
  HRESULT result = E_FAIL;
  Adopt(type_->Read(&result, destination, size, offset));
  return result;
}

}  // namespace plimmet
