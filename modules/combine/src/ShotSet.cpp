// The shot checks of the combinations. Threads: the command's caller.
#include "ShotSet.h"

namespace tindrel {

HRESULT CheckShots(IQelImageContainer* shots, uint32_t count, uint32_t reference, ShotGeometry* geometry) {
  // Requiring reference < count keeps PeekAt(reference) inside the checked entries; extra entries
  // beyond count are neither checked nor rejected.
  if (shots == nullptr || reference >= count || shots->GetCount() < count) return E_INVALIDARG;
  IQelImage* model = shots->PeekAt(reference);
  if (model == nullptr) return E_INVALIDARG;
  const uint32_t width = model->GetWidth();
  const uint32_t height = model->GetHeight();
  // The reference shot is checked too, so its type and buffer are validated along with the others.
  for (uint32_t i = 0; i < count; ++i) {
    IQelImage* shot = shots->PeekAt(i);
    if (shot == nullptr || shot->GetSignalType() != QEL_SIGNAL_RAW || shot->GetChPerPel() != 1 ||
        shot->GetBitPerCh() != 16 || shot->GetWidth() != width || shot->GetHeight() != height ||
        shot->GetBuffer() == nullptr) {
      return E_INVALIDARG;
    }
  }
  *geometry = ShotGeometry{width, height, model->GetEffectiveBitPerCh()};
  return S_OK;
}

}  // namespace tindrel
