// The application callback, the reports' delivery and the plug-in hooks.
#include <mutex>
#include <string>

#include "CameraTaskCore.h"
#include "driver/CameraZQ.h"
#include "services/Plugin.h"

namespace {

constexpr int32_t kLastCallbackId = 20;

std::mutex g_pluginPathMutex;
std::string g_pluginPathOverride;

std::string PluginPath() {
  std::lock_guard lock(g_pluginPathMutex);
  return g_pluginPathOverride.empty() ? DefaultPluginPath() : g_pluginPathOverride;
}

bool IsKnownError(int64_t error) { return (error >= 0 && error <= 187) || (error >= 10000 && error <= 10003); }

}  // namespace

void CCameraZQ::SetPluginPathForTests(const char* path) {
  std::lock_guard lock(g_pluginPathMutex);
  g_pluginPathOverride = path != nullptr ? path : "";
}

int CCameraZQ::RegisterCallback(CAM_CALLBACK_FUNC callback, void* userData) {
  if (!CheckFuncEnable(kFuncRegisterCallback)) return 0;
  if (callback == nullptr) {
    SetError(kCAM_INVALID_CALLBACK_FUNC);
    return 0;
  }
  zq::platform::MutexLock lock(m_callbackMutex);
  m_userCallback = callback;
  m_userData = userData;
  return 1;
}

int CCameraZQ::GetRegisteredCallback(CAM_CALLBACK_FUNC* callback, void** userData) {
  if (!CheckFuncEnable(kFuncGetRegisteredCallback)) return 0;
  if (callback == nullptr || userData == nullptr) {
    SetError(kCAM_API_INVALID_PARAM);
    return 0;
  }
  zq::platform::MutexLock lock(m_callbackMutex);
  *callback = m_userCallback;
  *userData = m_userData;
  return 1;
}

int CCameraZQ::OnRegisteredCallback(tagCAM_CALLBACK_ID id, uint64_t value, int64_t value2, tagCAM_ERROR error) {
  if (!CheckFuncEnable(kFuncOnRegisteredCallback)) return 0;
  {
    zq::platform::MutexLock lock(m_callbackMutex);
    if (m_userCallback == nullptr) {
      SetError(kCAM_NO_CALLBACK_FUNC);
      return 0;
    }
  }
  if (static_cast<uint32_t>(id) > kLastCallbackId) {
    SetError(kCAM_INVALID_CALLBACK_ID);
    return 0;
  }
  if (!IsKnownError(error)) {
    SetError(kCAM_INVALID_ERROR);
    return 0;
  }
  // The application's value2 travels with the report, so that a report queued behind it keeps
  // its own.
  if (m_pTaskCore == nullptr) {
    SetError(kCAM_API_INTERNAL_ERROR);
    return 0;
  }
  m_pTaskCore->ReserveReportAbove(static_cast<tagVREL_MESSAGE>(id), value, error,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(value2)), this, 1);
  return 1;
}

// Delivery thread.
tagVRELRESULT CCameraZQ::DummyCallbackFunc(tagVREL_MESSAGE id, uint64_t value, int64_t error, void* p1, void* p2,
                                           void* camera) {
  if (camera == nullptr) return VREL_FAILED;
  (void)p2;
  return static_cast<CCameraZQ*>(camera)->DeliverReport(static_cast<int32_t>(id), value, error, p1);
}

tagVRELRESULT CCameraZQ::DeliverReport(int32_t id, uint64_t value, int64_t error, void* p1) {
  if (id < 0 || id > kLastCallbackId) return VREL_FAILED;
  if (id == kCAM_CALLBACK_INIT_COMPLETE && State() == kCamStateIdle &&
      (error == kCAM_NO_ERROR || error == kCAM_UPDATE_ERROR)) {
    WarmupDMA();
    if (InitDefaultZQ() == 0) error = ErrorCode();
    if (error == kCAM_UPDATE_ERROR) SetError(kCAM_UPDATE_ERROR);
  }
  // The end of a recording puts the camera back even for an application without a callback.
  if (id == kCAM_CALLBACK_REC_FINISHED) ProcessRecordingEnd();
  CAM_CALLBACK_FUNC callback = nullptr;
  void* userData = nullptr;
  {
    zq::platform::MutexLock lock(m_callbackMutex);
    callback = m_userCallback;
    userData = m_userData;
  }
  if (callback == nullptr) return VREL_OK;
  // A received frame reported without its buffer is read here, into the camera's receive buffer.
  if (id == kCAM_CALLBACK_LNK_RECEIVED && value == 0) error = ReadReportedLinkFrame(&value);
  // No live or recorded frame once StopLVMovie was entered: the buffer is going back to the
  // application.
  if (id == kCAM_CALLBACK_LV_FRAME && m_lvStopRequest.load() != 0) return VREL_OK;
  // A finished one-time exposure returns the camera to manual exposure before the application
  // hears of it; when that fails the report is dropped.
  if (id == kCAM_CALLBACK_AE_ONE_TIME_DONE && SetEXPMode(1, static_cast<tagCAM_EXP_MODE>(0)) == 0) {
    return static_cast<tagVRELRESULT>(1);
  }
  // A live frame in a record-cache buffer belongs to the recording (callback 7).
  if (id == kCAM_CALLBACK_LV_FRAME && m_recLiveBuffer.load() != nullptr) {
    return DeliverRecordedFrame(error, callback, userData);
  }
  // No still report (image, exposure done) after the application stopped the capture.
  if ((id == kCAM_CALLBACK_SIA_IMAGE || id == kCAM_CALLBACK_SIA_EXPOSURE_DONE) && m_siaStopped.load() != 0) {
    return VREL_OK;
  }
  // Recorded frames, exposure, recording and link reports get their work with their pipelines.
  const int64_t value2 = p1 != nullptr ? static_cast<int64_t>(reinterpret_cast<intptr_t>(p1)) : 0;
  callback(this, static_cast<tagCAM_CALLBACK_ID>(id), value, value2, static_cast<tagCAM_ERROR>(error), userData);
  return VREL_OK;
}

void CCameraZQ::PluginInit() {
  if (m_plugin != nullptr) return;
  const std::string path = PluginPath();
  m_plugin.reset(new (std::nothrow) CPlugin(path.c_str()));
}

void CCameraZQ::PluginExit() { m_plugin.reset(); }

void CCameraZQ::PluginSetCall(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (m_plugin == nullptr) return;
  m_plugin->Set(static_cast<uint32_t>(a), static_cast<uint64_t>(static_cast<int64_t>(b)),
                static_cast<uint64_t>(static_cast<int64_t>(c)), static_cast<uint64_t>(static_cast<int64_t>(d)));
}
