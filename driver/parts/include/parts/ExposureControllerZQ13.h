#pragma once
// CExposureControllerZQ13: the exposure controller of the CIF3-generation head. It adds to ZQ11:
//   - the SFL2 automatic exposure (modes 9 to 12), which reads the bright end of the AE histogram
//     the head computes and delivers in the frame footer (the camera's CAM_IMAGE_INFO_V2);
//   - the histogram's region and colour coefficients (head parameters 31 and 32), chosen
//     automatically from the colour mode, the SFL2 mode and the scene;
//   - a second AE region that ignores the orientation, and the AE area written only on change;
//   - a rotation of up to ten exposure times (parameters 27 and 30);
//   - the automatic AE target value, looked up from the exposure mode, colour mode, contrast
//     mode and luminance weights;
//   - ISO codes 100 to 3200 and the ISO gain (parameter 108) without a head read of the ISO.
// The SFL2 thresholds come from section "SFL2" of "Veltrane.ini" in the current directory, read
// once by the constructor.
//
// Threads: as CExposureControllerZQ. The SFL2 step runs on the owner's task thread; the
// application threads change the settings. The SFL2 judgement and next-time memories are shared
// by every ZQ13-family controller of the process, like the other steps' memories.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "driver/CamTypes.h"
#include "parts/ExposureControllerModels.h"
#include "parts/ExposureTime.h"
#include "platform/Export.h"
#include "platform/ThreadSafety.h"

namespace zq::parts {

// The SFL2 thresholds of the configuration file (defaults when a key is absent or empty).
struct Sfl2Config {
  double border[3] = {1.0, 0.125, 0.01};
  int32_t tempTarget[4] = {1, 10, 50, 100};
};
// Reads section "SFL2" of the ini file at path.
ZQ_EXPORT Sfl2Config ReadSfl2Config(const char* path);

// The inputs of the automatic target-value lookup.
struct tagAE_TARGET_CONDITION {
  int32_t reserved;
  int32_t expMode;
  int32_t colorMode;
  int32_t contrastMode;
  double weights[3];  // red, green, blue
};
// The target value for a condition (0 for a contrast mode outside 0 to 3).
ZQ_EXPORT uint32_t LookUpAutoAETargetValue(const tagAE_TARGET_CONDITION& condition);

// A histogram coefficient (0 <= c < 2) as the head's word: integer part in bit 8, fraction in
// 1/256 rounded to nearest in bits 0-7; a fraction that rounds up to 1 carries (at most 0x01FF).
ZQ_EXPORT uint16_t EncodeHistCoef(double coefficient);
ZQ_EXPORT double DecodeHistCoef(uint16_t word);

}  // namespace zq::parts

class ZQ_EXPORT CExposureControllerZQ13 : public CExposureControllerZQ11 {
 public:
  // record: the camera's record of the last live frame's footer (read only, not owned, may be
  // null).
  CExposureControllerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record);
  ~CExposureControllerZQ13() override;

  int SetMode(int mode, tagCAM_EXP_MODE expMode) override;
  int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetIso(int mode, int32_t* iso) override;
  int SetIsoGain(int mode, int32_t gain, int32_t second) override;
  int GetIsoGain(int mode, int32_t* gain, int32_t* second) override;
  int SetIPColor(tagCAM_IP_COLOR_MODE colorMode) override;
  int SetCustomBWCoefficient(double red, double green, double blue) override;
  int SetManualShutterSpeed2(int mode, tagCAM_ROTATE_RATIONALS* times, int32_t count) override;
  int GetManualShutterSpeed2(int mode, tagCAM_ROTATE_RATIONALS* times) override;
  int SetRotationCount(int mode, uint32_t count) override;
  int GetRotationCount(int mode, uint32_t* count) override;
  int SetSFL2Param(int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double topFraction, double saturationThreshold) override;
  int GetSFL2AeValue(int mode, uint32_t* value) override;
  int SetHistRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetHistRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetHistCoef(int mode, double red, double green, double blue) override;
  int GetHistCoef(int mode, double* red, double* green, double* blue) override;
  int SetAutoAETargetValueMode(int autoMode) override;
  int GetAutoAETargetValueMode(int* autoMode) override;
  int SetContrastMode(tagCAM_IP_CONTRAST_MODE contrast) override;

  // Looks up the automatic target value and applies it with SetTargetValue.
  int SetAutoAETargetValue();
  // Whether region differs from the second region as GetRegion2 gives it.
  bool IsChangeRegion2(const tagCAM_RECTANGLE_EX* region);

  // Read-only views for the owner and tests.
  int32_t HistogramChannel() const { return m_histChannel.load(); }
  const zq::parts::Sfl2Config& Sfl2Configuration() const { return m_config; }

 protected:
  // The SFL2 operations, in this order.
  virtual int UpdateHistCoefForSFLAuto2();
  virtual int GetAeValueForSFLAuto2(int width, int height, uint32_t* top, double* saturatedFraction);
  virtual int CalcNextAeShutterSpeedForSFLAuto2(uint32_t value, double saturatedFraction, tagCAM_RATIONAL current,
                                                uint32_t target, double saturationThreshold, tagCAM_RATIONAL* next,
                                                int32_t* index);
  virtual uint32_t DetermineTargetValueForSaturationInSFLAuto2(tagCAM_RATIONAL time);
  virtual int JudgeExposureStatusForSFLAuto2(uint32_t value, int32_t index, uint32_t target, int32_t* status);

  int ExecAeControlForSFLAuto2(int width, int height) override;
  int SetAeParam(tagCAM_EXP_MODE mode) override;
  int GetAvePixelsData(tagCAM_AREA_AVE_EX* out) override;
  void ResetAEExecCounterAll() override;
  void ResetAEExecCounter(tagCAM_EXP_MODE mode) override;
  int CheckGetISOValue(int32_t iso, uint16_t* code) const override;
  int CheckGetISO(uint16_t code, int32_t* iso) const override;
  int IsEnableAeMode(tagCAM_EXP_MODE mode) override;
  // The follow-ups of a change of mode, colour or weights: the automatic target value (when on),
  // then the histogram coefficients.
  int AfterSettingChange();
  int WriteAeAreas(const tagCAM_RECTANGLE_EX* region, int ignoreOrientation, bool cached);
  // The stored region in today's live-view condition, orientation ignored.
  void GetRegion2Unchecked(tagCAM_RECTANGLE_EX* out) const;
  // The FPGA configuration check of the ISO gain: 1 when configured.
  int CheckConfigured();

  const CAM_IMAGE_INFO_V2* m_recordV2;
  CExposureTimeZQ13 m_timeTable13;
  std::atomic<uint32_t> m_rotationCount{1};
  mutable zq::platform::Mutex m_rotationMutex;
  tagCAM_ROTATE_RATIONALS m_rotation ZQ_GUARDED_BY(m_rotationMutex){};
  std::atomic<int32_t> m_sfl2Mode{1};
  std::atomic<double> m_topFraction{0.001};
  std::atomic<double> m_saturationThreshold{0.001};
  std::atomic<uint32_t> m_sfl2AeValue{0};
  std::atomic<int32_t> m_histChannel{1};
  std::atomic<int32_t> m_autoTargetMode{1};
  std::atomic<int32_t> m_contrastMode{1};
  zq::platform::Mutex m_wordsMutex;
  uint16_t m_lastHistWords[3] ZQ_GUARDED_BY(m_wordsMutex) = {0, 0, 0};
  uint16_t m_lastAeAreaWords[4] ZQ_GUARDED_BY(m_wordsMutex) = {0, 0, 0, 0};
  zq::parts::Sfl2Config m_config;
};
