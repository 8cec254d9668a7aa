/*
 * Stands in for a concrete camera model so tests can drive the base class without a real head. The
 * constructor hands the frame-buffer size to the base and keeps the family and the class name as
 * the model's own state. GetTypeID copies the kept name into the caller's buffer, and
 * GetFuncEnable sends each query to the ZQ40 or ZQ1X table according to that family. The remaining
 * overrides accept their arguments and report 1.
 */
#pragma once
// A minimal camera model on the base camera class: it fills the operations every model must
// supply with empty successes, answers the function-enable check from a family table, names its
// class as told, and can be started and deleted through the function interface.
#include <cstring>
#include <string>

#include "driver/CameraZQ.h"
#include "driver/FunctionEnable.h"

namespace zq::driver::test {

class TestModel : public CCameraZQ {
 public:
  enum class Family { ZQ1X, ZQ40 };

  // Defaults give a ZQ1X model named "CCameraZQ10" with a frame buffer of 0x550000 (5,570,560)
  // bytes; tests that need another family or name pass them here.
  explicit TestModel(uint32_t frameBufferBytes = 0x550000, Family family = Family::ZQ1X,
                     std::string className = "CCameraZQ10")
      : CCameraZQ(frameBufferBytes), family_(family), className_(std::move(className)) {}

  int GetTypeID(char* text, int32_t size) override {
    // A null buffer or a size of zero or less returns 0 without writing anything.
    if (text == nullptr || size <= 0) return 0;
    // strncpy writes at most size bytes and zero-fills the rest when the name is shorter: with
    // size 32, "CCameraZQ10" takes 11 bytes and the other 21 are zeros, so the text is terminated
    // only when the buffer is longer than the name.
    std::strncpy(text, className_.c_str(), static_cast<size_t>(size));
    return 1;
  }
  int GetFuncEnable(int32_t function, int32_t state) override {
    // Any family other than ZQ40 uses the ZQ1X table.
    return family_ == Family::ZQ40 ? FuncEnableZQ40(function, state) : FuncEnableZQ1X(function, state);
  }
  // Started and deleted through the function interface.
  int InitializeCamera(int32_t, int32_t*, int) override { return 1; }
  int DeleteCamera(int) override { return 1; }

  using CCameraZQ::m_pBoard;
  using CCameraZQ::m_userCallback;

  // Each of these returns 1 and leaves its out-parameters untouched, so a test reading one back
  // gets whatever it stored there before the call.
  int SetLightPathShutterState(int, tagCAM_LIGHTPATH_SHUTTER_STATE) override { return 1; }
  int GetLightPathShutterState(int, tagCAM_LIGHTPATH_SHUTTER_STATE*) override { return 1; }
  int SetEXPMode(int, tagCAM_EXP_MODE) override { return 1; }
  int StopExpOneTime(int) override { return 1; }
  int SetEXPGainedExposureMode(int, tagCAM_EXP_GAINED_EXPOSURE_MODE) override { return 1; }
  int GetEXPGainedExposureMode(int, tagCAM_EXP_GAINED_EXPOSURE_MODE*) override { return 1; }
  int SetEXPCCDSensitivityMode(int, tagCAM_EXP_CCD_SENSITIVITY_MODE) override { return 1; }
  int GetEXPCCDSensitivityMode(int, tagCAM_EXP_CCD_SENSITIVITY_MODE*) override { return 1; }
  int SetBBRGBOffset(int, int16_t, int16_t, int16_t) override { return 1; }
  int SetIPColor(int, tagCAM_IP_COLOR_MODE) override { return 1; }
  int SetIP3x4Matrix(int, tagCAM_EST_DECIMAL (*)[4]) override { return 1; }
  int GetIP3x4Matrix(int, tagCAM_EST_DECIMAL (*)[4]) override { return 1; }
  int SetIPChromaKeyMatrix(int, tagCAM_EST_DECIMAL (*)[2]) override { return 1; }
  int GetIPChromaKeyMatrix(int, tagCAM_EST_DECIMAL (*)[2]) override { return 1; }
  int SetIPNoiseReduction(int, tagCAM_IP_NOISE_REDUCTION) override { return 1; }
  int GetIPNoiseReduction(int, tagCAM_IP_NOISE_REDUCTION*) override { return 1; }
  int SetIPDarkImageTimes(int, int32_t) override { return 1; }
  int GetIPDarkImageTimes(int, int32_t*) override { return 1; }
  int SetSIAPreCaptureMode(int, tagCAM_SIA_PRECAPTUREMODE) override { return 1; }
  int GetSIAPreCaptureMode(int, tagCAM_SIA_PRECAPTUREMODE*) override { return 1; }
  int GetSIACaptureProgress(int, int32_t*, int32_t*, int32_t*) override { return 1; }
  int GetTemperature(int, tagCAM_TEMPERATURE_TYPE_EX, double*) override { return 1; }
  int GetLightPathShutterCounter(int, uint32_t*) override { return 1; }
  int Update(int, tagCAM_EST_UPDATE_DATA*) override { return 1; }
  int GetFWMemoryData(int, uint32_t, uint32_t, unsigned char*) override { return 1; }
  int GetFWCPUMemoryData(int, uint32_t, uint32_t, unsigned char*) override { return 1; }
  int SetBehaviorMode(int, tagCAM_EST_BEHAVIOR_MODE, uint32_t) override { return 1; }
  int GetImageInformation(int, CAM_IMAGE_INFO*) override { return 1; }
  int GetSIAImageInformation(int, CAM_SIA_IMAGE_INFO*) override { return 1; }

 private:
  // Both fields are fixed at construction and only read afterwards.
  Family family_;
  std::string className_;
};

}  // namespace zq::driver::test
