// CCameraZQ20: the parts lifecycle over the two sensor channels, the defaults after
// initialisation, the exposure condition, LUT modes, live transfer geometry and the live-view
// and recording descriptors.
//
// Threads: creation and deletion inside InitializeCamera and Exit (application's thread);
// InitDefaultZQ on the task core's delivery thread; the rest on the caller's thread.
#include "cif3/CameraZQ20.h"
#include "cif3/CameraZQ20Sub.h"
#include "driver/ErrorConverterZQ.h"

void CCameraZQ20::DeleteCameraCommonParts() {
  for (int32_t key : {kColorSensor, kMonoSensor}) {
    if (CCameraZQ20Sub* channel = Channel(key)) channel->DeleteCommonParts();
  }
  for (auto& [key, channel] : m_channels) delete channel;
  m_channels.clear();
  m_errorConverter.reset();
}

void CCameraZQ20::DeleteCameraParts() {
  for (int32_t key : {kColorSensor, kMonoSensor}) {
    if (CCameraZQ20Sub* channel = Channel(key)) channel->DeleteParts();
  }
}

// Placeholders until the model's work lands: each answers failure.
int CCameraZQ20::CreateCameraCommonParts() { return 0; }
int CCameraZQ20::CreateCameraParts() { return 0; }
int CCameraZQ20::InitDefaultZQ() { return 0; }
int CCameraZQ20::UpdateExposureControlCondition() { return 0; }
tagE_IP_LUT_MODE CCameraZQ20::GetIPLUTModeForLV(int32_t, int32_t, int32_t) { return static_cast<tagE_IP_LUT_MODE>(0); }
tagE_IP_LUT_MODE CCameraZQ20::GetIPLUTModeForSIA(int32_t, int32_t) { return static_cast<tagE_IP_LUT_MODE>(0); }
CCameraZQCIF3::TransData CCameraZQ20::GetLvTransData(int32_t) { return {}; }
int CCameraZQ20::GetLVImageDescriptor(tagCAM_LV_CONDITION*) { return 0; }
int CCameraZQ20::GetRECImageDescriptor(tagCAM_LV_CONDITION*) { return 0; }
int CCameraZQ20::SetupBinningSize(const tagCAM_LV_CONDITION&) { return 0; }
