/*
 * Holds a list of image pointers, each owning one reference: Add takes a reference, Clear and the
 * destructor give them back, GetAt hands out a new reference and PeekAt lends one without. The
 * container itself lives by its own reference count and is deleted on the last Release.
 */
#include "collections/ImageContainer.h"

#include <new>

namespace plimmet {

HRESULT CQelImageContainer::Create(IQelImageContainer** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  auto* container = new (std::nothrow) CQelImageContainer();
  if (container == nullptr) return E_OUTOFMEMORY;
  *out = container;
  return S_OK;
}

CQelImageContainer::~CQelImageContainer() { Clear(); }

uint32_t CQelImageContainer::AddRef() { return count_.Increment(); }

uint32_t CQelImageContainer::Release() {
  const uint32_t count = count_.Decrement();
  if (count == 0) delete this;
  return count;
}

void CQelImageContainer::Add(IQelImage* image) {
  // A null image is ignored and nothing is added.
  if (image == nullptr) return;
  try {
    entries_.push_back(image);
  } catch (...) {
    return;  // no room: the image is not added and keeps its count
  }
  // The reference is taken only after push_back succeeded, so the list and the counts stay in
  // step.
  image->AddRef();
}

void CQelImageContainer::Clear() {
  std::vector<IQelImage*> entries;
  // The list is emptied before any Release, so anything reached from an image's Release sees an
  // empty container.
  entries.swap(entries_);
  for (IQelImage* image : entries) image->Release();
}

// No reference is taken: the pointer stays valid only while the container holds it; an index past
// the end gives null.
IQelImage* CQelImageContainer::PeekAt(uint64_t index) { return index < entries_.size() ? entries_[index] : nullptr; }

HRESULT CQelImageContainer::GetAt(IQelImage** out, uint64_t index) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (index >= entries_.size()) return E_INVALIDARG;
  IQelImage* image = entries_[index];
  // The caller owns the reference handed out here and must Release it.
  image->AddRef();
  *out = image;
  return S_OK;
}

}  // namespace plimmet
