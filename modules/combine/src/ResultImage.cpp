// The result image of a combination run. Threads: see ResultImage.h.
#include "ResultImage.h"

#include "ipcommon/Plimmet.h"
#include "platform/HugePages.h"

namespace tindrel {

namespace {

bool HasShape(IQelImage* image, const ResultShape& shape) {
  return image->GetSignalType() == QEL_SIGNAL_RAW && image->GetChPerPel() == 1 && image->GetBitPerCh() == 16 &&
         image->GetWidth() == shape.width && image->GetHeight() == shape.height &&
         image->GetEffectiveBitPerCh() == shape.effectiveBits && image->GetBuffer() != nullptr;
}

}  // namespace

HRESULT TakeResultImage(IQelImage* earlier, bool reuse, const ResultShape& shape, IQelImage** out) {
  *out = nullptr;
  if (reuse && earlier != nullptr && HasShape(earlier, shape)) {
    // Two references after this one's: the command's and ours. A caller that took the result
    // holds a third and must go on seeing it unchanged.
    if (earlier->AddRef() == 2) {
      earlier->SetAttachment(nullptr);  // a new result has none
      *out = earlier;
      return S_OK;
    }
    earlier->Release();
  }
  const HRESULT hr = QelCreateImageEx(out, QEL_SIGNAL_RAW, shape.width, shape.height, 16, 1, shape.effectiveBits, 0);
  if (SUCCEEDED(hr)) zq::platform::AdviseHugePages((*out)->GetBuffer(), (*out)->GetDataSize());
  return hr;
}

}  // namespace tindrel
