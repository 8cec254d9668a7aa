// CCameraZQCIF3: the still settings the capture uses (bytes a channel, binning, image size with
// shift mode, CCD image type). The capture itself comes with the stills.
//
// Threads: the application's thread.
#include "Cif3Internal.h"
#include "board/VirtualCamera.h"
#include "parts/BlackBalancer.h"
#include "parts/CoordinatesConverter.h"
#include "parts/ImageProcessor.h"

// The image size and mode check gives 0 whatever its arguments are.
int CCameraZQCIF3::CheckSIAImageSizeAndMode(int32_t, int32_t, int32_t) { return 0; }
// The binning check gives 0 whatever its arguments are.
int CCameraZQCIF3::IsSIABinningModeAllowed(int32_t, int32_t, int32_t) { return 0; }

// Only 1 or 2 bytes a channel are accepted. The image processor is told first, so
// m_siaBytesAChannel changes only after it accepts. If it refuses, ImageProcessorFailed's result
// is returned and the old value stays. With no image processor, the value is stored as soon as it
// passes the range check.
int CCameraZQCIF3::SetSIABytesAChannel(int mode, int32_t bytes) {
  if (!CheckFuncEnable(kFuncSetSIABytesAChannel) || !CheckSyncMode(mode)) return 0;
  if (bytes != 1 && bytes != 2) return SetError(kCAM_SIA_INVALID_BYTES_A_CHANNEL), 0;
  if (m_pImageProcessor != nullptr && m_pImageProcessor->SetSIABytesAChannel(mode, bytes) == 0) {
    return ImageProcessorFailed();
  }
  m_siaBytesAChannel = bytes;
  // The black balancer's lookup table follows the stored byte count, and the result of SelectLUT
  // is not used.
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SelectLUT(bytes);
  return 1;
}

int CCameraZQCIF3::GetSIABytesAChannel(int mode, int32_t* bytes) {
  if (!CheckFuncEnable(kFuncGetSIABytesAChannel) || !CheckSyncMode(mode)) return 0;
  // A null out pointer is an invalid parameter, and nothing is written.
  if (bytes == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *bytes = m_siaBytesAChannel;
  return 1;
}

// The checks run in this order: the range of the binning value, then whether it is allowed with
// the current size id and shift mode, then the board write. A failing board write leaves
// m_siaBinning and the black balancer unchanged.
int CCameraZQCIF3::SetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE binning) {
  if (!CheckFuncEnable(kFuncSetSIABinningMode) || !CheckSyncMode(mode)) return 0;
  if (IsOutsideSIABinningModeParam(binning) != 0) return SetError(kCAM_SIA_INVALID_BINNING_MODE), 0;
  if (IsSIABinningModeAllowed(binning, m_siaSizeId, m_siaShiftMode) == 0) {
    return SetError(kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE), 0;
  }
  if (m_pBoard != nullptr) {
    // The enum value is narrowed to 16 bits and sent to the board as a 2-byte parameter.
    uint16_t word = static_cast<uint16_t>(binning);
    const tagVRELRESULT written = m_pBoard->SetCameraParam(E_PRMID_SIA_BINNING, &word, 2);
    if (written != VREL_OK) return ConvertCameraBoardFuncError(written), 0;
  }
  m_siaBinning = binning;
  if (m_pBlackBalancer != nullptr) m_pBlackBalancer->SetSIABinningMode(binning);
  return 1;
}

int CCameraZQCIF3::SetSIAImageSizeAndMode(int mode, int32_t width, int32_t height, tagCAM_SIA_SHIFT_MODE shift) {
  if (!CheckFuncEnable(kFuncSetSIAImageSizeAndMode) || !CheckSyncMode(mode)) return 0;
  if (CheckSIAImageSizeAndMode(width, height, shift) == 0) return SetError(kCAM_SIA_INVALID_IMAGE_SIZE), 0;
  // A nonzero shift mode is refused while a nonzero binning mode is stored.
  if (shift != 0 && m_siaBinning != 0) return SetError(kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE), 0;
  // The image processor takes the shift mode before any member changes, so a refusal leaves the
  // width, height, shift mode and size id as they were.
  if (m_pImageProcessor != nullptr && m_pImageProcessor->SetSIAShiftMode(mode, shift) == 0) {
    return ImageProcessorFailed();
  }
  m_siaWidth = width;
  m_siaHeight = height;
  m_siaShiftMode = shift;
  // The size id is derived again from the new width and height on each successful call, and the
  // coordinates converter gets that id as a tagCAM_SIA_IMAGE_SIZE.
  m_siaSizeId = GetSIAImageSizeID(width, height);
  if (m_pCoordinatesConverter != nullptr) {
    m_pCoordinatesConverter->SetSIAImageSize(static_cast<tagCAM_SIA_IMAGE_SIZE>(m_siaSizeId));
  }
  return 1;
}

int CCameraZQCIF3::GetSIAImageSizeAndMode(int mode, int32_t* width, int32_t* height, tagCAM_SIA_SHIFT_MODE* shift) {
  if (!CheckFuncEnable(kFuncGetSIAImageSizeAndMode) || !CheckSyncMode(mode)) return 0;
  // Each out pointer is optional: a null one is skipped without an error, unlike the other getters
  // here.
  if (width != nullptr) *width = m_siaWidth;
  if (height != nullptr) *height = m_siaHeight;
  if (shift != nullptr) *shift = static_cast<tagCAM_SIA_SHIFT_MODE>(m_siaShiftMode);
  return 1;
}

int CCameraZQCIF3::GetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE* type) {
  if (!CheckFuncEnable(kFuncGetSIACCDImageType) || !CheckSyncMode(mode)) return 0;
  if (type == nullptr) return SetError(kCAM_API_INVALID_PARAM), 0;
  *type = static_cast<tagCAM_SIA_CCD_IMAGE_TYPE>(m_siaCcdType);
  return 1;
}
