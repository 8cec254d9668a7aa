#pragma once
// CQelImageContainer: the image container (IQelImageContainer in QelImageContainer.h).
//
// Threads: AddRef and Release from any thread; the rest from one thread at a time (a container
// is filled before it is passed on, then only read).
#include <vector>

#include "ipcommon/QelImageContainer.h"
#include "memory/RefCount.h"

namespace plimmet {

class CQelImageContainer final : public IQelImageContainer {
 public:
  static HRESULT Create(IQelImageContainer** out);

  uint32_t AddRef() override;
  uint32_t Release() override;
  void Add(IQelImage* image) override;
  uint64_t GetCount() override { return entries_.size(); }
  BOOL IsEmpty() override { return entries_.empty() ? TRUE : FALSE; }
  void Clear() override;
  IQelImage* PeekAt(uint64_t index) override;
  HRESULT GetAt(IQelImage** out, uint64_t index) override;

 private:
  CQelImageContainer() = default;
  ~CQelImageContainer();

  RefCount count_;
  std::vector<IQelImage*> entries_;  // each holds one reference
};

}  // namespace plimmet
