// The CIF3 still copy: camera-developed frames into the capture buffer, the copy rectangle, the
// in-place orientation, the capture size, the still-image information and the plug-in record.
// Threads: the copy, the turn and the rectangle run inside the still completions (board event
// thread or task thread) under the still-image mutex; the queries run on the application's thread.
#include "cif3/CameraZQCIF3.h"

int CCameraZQCIF3::SetUSERoToLow() { return 1; }

int CCameraZQCIF3::SetUSERoToHigh() { return 1; }

int CCameraZQCIF3::CopySIAImageData(tagE_IMAGETYPE) { return 1; }

int CCameraZQCIF3::RotateSIAImage(tagE_IMAGETYPE) { return 1; }

int CCameraZQCIF3::GetSIACopyRegion(int32_t*, int32_t*, int32_t*, int32_t*) { return 1; }

int CCameraZQCIF3::GetSIACaptureImageSize(int mode, int32_t* width, int32_t* height, int32_t* fullWidth,
                                          int32_t* fullHeight) {
  return CCameraZQ::GetSIACaptureImageSize(mode, width, height, fullWidth, fullHeight);
}

int CCameraZQCIF3::PluginGetSIAImageInfo(PLUGIN_IMAGE& image) { return CCameraZQ::PluginGetSIAImageInfo(image); }

void CCameraZQCIF3::SetSIACaptureTargetForTests(void* buffer, int32_t width, int32_t height) {
  m_siaCaptureBuffer.store(buffer);
  m_siaDestWidth.store(width);
  m_siaDestHeight.store(height);
}

int CCameraZQCIF3::GetSIAImageInformation(int, CAM_SIA_IMAGE_INFO*) { return NotSupported(); }
