#pragma once
// CExposureControllerZQ: the family class of the exposure controllers. It owns the exposure mode
// (manual, continuous automatic exposure of several kinds, one-time automatic exposure), the AE
// region, lock, target value and adjustment, ISO and ISO gain, the manual and automatic shutter
// speeds and the per-frame automatic-exposure step, and keeps the head's exposure parameters in
// step with them. The model classes supply the shutter-time table, the mode change, the manual
// shutter speed, the function-enable table, the ISO codes and the heads' own features.
//
// Exposure state (the column of the function-enable table): 0 fixed (manual), 1 one-time AE
// running, 2 continuous AE, 3 AE locked. The automatic step may change the shutter in states 1
// and 2 only.
//
// Failures: every refusal and every failed head write leaves the stored values as they were
// (including the effective target of SetAdjustment and the mode of a model's SetMode). An
// operation that cannot run for want of a board, or is given a null output, fails with
// kCAM_API_INVALID_PARAM; one the family does not have fails with kCAM_NOT_SUPPORTED. Shutter
// times with a denominator of 0 are refused before anything divides by them.
//
// Threads: the owner's application threads call the operations; its task thread runs
// ExecAeControl and, at live-view start, continuation and stop, the condition setters
// (SetWBGain, SetBBOffset, SetLVBinningMode, SetRegionBuffer) and StopExposure. Only SetMode
// (and the ZQ40 exposure conditioning) are serialised, by the exposure mutex, which the owning
// thread may take again. The values both sides use are atomics, so none is read torn; the
// owner's live-view mutex keeps the condition setters apart from the step. The automatic step
// calls the application's evaluate function with no lock held.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "parts/CameraPartBase.h"
#include "parts/ExposureControllerCore.h"
#include "parts/ExposureTime.h"
#include "platform/Export.h"

namespace zq::parts {

struct WaitCountInputs;

// A tagCAM_RATIONAL that threads may read and write whole.
class AtomicRational {
 public:
  AtomicRational() = default;
  explicit AtomicRational(tagCAM_RATIONAL value) { Store(value); }
  tagCAM_RATIONAL Load() const {
    const uint64_t v = m_value.load();
    return {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
  }
  void Store(tagCAM_RATIONAL value) {
    m_value.store(static_cast<uint64_t>(value.numerator) | (static_cast<uint64_t>(value.denominator) << 32));
  }

 private:
  std::atomic<uint64_t> m_value{0};
};

// The nine automatic-exposure parameters, in SetParam's order.
enum AeParameter : int32_t {
  kAeBlockSize = 0,
  kAeLevelDivisor,
  kAeBrightBlockLimit,
  kAeBrightLevel,
  kAeMovementThreshold,
  kAeShortPauseMs,
  kAeLargeMovementThreshold,
  kAeLongPauseMs,
  kAeHistogramShift,
  kAeParameterCount,
};

// Exposure modes, exposure states and AE statuses by their values.
constexpr int32_t kExpModeManual = 0;
constexpr int32_t kExpModeCount = 13;
constexpr int32_t kExpStateFixed = 0;
constexpr int32_t kExpStateOneTime = 1;
constexpr int32_t kExpStateContinuous = 2;
constexpr int32_t kExpStateLocked = 3;
constexpr int32_t kAeStatusUnder = 0;
constexpr int32_t kAeStatusAppropriate = 1;
constexpr int32_t kAeStatusOver = 2;
constexpr int32_t kAeStatusUnjudged = 3;

// The family of an exposure mode: which per-frame algorithm runs.
enum class ExpFamily { kManual, kNormal, kSfl, kCustom, kSfl2, kNone };

// One row of the exposure-mode table.
struct ExpModeInfo {
  ExpFamily family;
  bool oneTime;
  bool autoPause;
  int32_t state;           // exposure state after SetMode
  int32_t adjustmentMode;  // the adjustment mode the camera chooses for the mode
};

// The row of mode (a mode outside 0 to 12 gives family kNone).
ZQ_EXPORT const ExpModeInfo& ExpModeOf(int32_t mode);

// The head parameter numbers of one sensor's exposure settings.
struct ExposureParamIds {
  int32_t shutter;
  int32_t iso;
  int32_t aeArea;
  int32_t aeAdjustment;
  int32_t gainedExposure;
  int32_t realExposureLimit;
  int32_t rotationCount;
  int32_t histArea;
  int32_t histCoef;
  int32_t isoGain;
};
// By sensor: 0 every model and the ZQ20 colour sensor, 1 the ZQ20 monochrome sensor.
ZQ_EXPORT extern const ExposureParamIds kExposureParamIds[2];

// The function-enable table of the exposure controllers (function id x exposure state); 0
// outside ids 0 to 38 and states 0 to 3.
ZQ_EXPORT int ExposureFuncEnable(int32_t functionId, int32_t state);

}  // namespace zq::parts

class ZQ_EXPORT CExposureControllerZQ : public CExposureControllerCore, public CCameraPartBase {
 public:
  ~CExposureControllerZQ() override;

  int Initialize(void* reserved) override;
  int SetDefaultParameters() override;
  int SetAdjustment(int mode, int32_t adjustment) override;
  int GetAdjustment(int mode, int32_t* adjustment) override;
  int RegisterEvaluateFunction(int mode, CAM_AE_EVALUATE_FUNC function, void* userData) override;
  int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetMode(int mode, tagCAM_EXP_MODE* expMode) override;
  int SetLock(int mode, tagCAM_AE_LOCK_STATE lock) override;
  int GetLock(int mode, tagCAM_AE_LOCK_STATE* lock) override;
  int SetTargetValue(int mode, uint32_t target) override;
  int GetTargetValue(int mode, uint32_t* target) override;
  int GetExposedStatus(int mode, tagCAM_AE_STATUS* status) override;
  int ResetExposedStatus() override;
  int SetAeShutterSpeed(int mode, tagCAM_RATIONAL* time) override;
  int GetAeShutterSpeed(int mode, tagCAM_RATIONAL* time) override;
  int GetManualShutterSpeed(int mode, tagCAM_RATIONAL* time) override;
  int SetIso(int mode, int32_t iso) override;
  int GetIso(int mode, int32_t* iso) override;
  int SetOneTimeAEConditions(int mode, int32_t count, int32_t timeoutMs) override;
  int GetOneTimeAEConditions(int mode, int32_t* count, int32_t* timeoutMs) override;
  int StopOneTime(int mode) override;
  int StopExposure() override;
  int GetAeValue(int mode, uint32_t* value) override;
  int GetSFLAeValue(int mode, uint32_t* value) override;
  int AvePixels(int mode, tagCAM_AREA_AVE_EX* averages) override;
  int SetIsoGain(int mode, int32_t gain, int32_t second) override;
  int GetIsoGain(int mode, int32_t* gain, int32_t* second) override;
  int ExecAeControl(void* camera, unsigned char* image, int width, int height, int bits, int* done,
                    tagCAM_EXP_MODE* expMode) override;
  int SetWBGain(double red, double green, double blue) override;
  int SetBBOffset(int16_t red, int16_t green, int16_t blue) override;
  int SetLVBinningMode(tagCAM_LV_BINNING_MODE binning) override;
  int SetRegionBuffer(tagCAM_RECTANGLE_EX region) override;
  int GetShutterSpeed(tagCAM_RATIONAL* time) override;
  int SetAdjustmentMode(tagE_EXP_ADJUSTMENT_MODE adjustmentMode, int keep) override;
  int GetAdjustmentMode(tagE_EXP_ADJUSTMENT_MODE* adjustmentMode) override;
  double GetAdjustmentGainForLUT() override;
  int GetLastError(tagCAM_ERROR* error) override;
  int GetDetailError(tagCAM_ERROR* error, tagCAM_ERROR* detail) override;
  int SetParam(int32_t blockSize, int32_t levelDivisor, int32_t brightBlockLimit, int32_t brightLevel,
               int32_t movementThreshold, int32_t shortPauseMs, int32_t largeMovementThreshold, int32_t longPauseMs,
               int32_t histogramShift) override;
  int SetIPColor(tagCAM_IP_COLOR_MODE colorMode) override;
  int GetExposureStatus(int* bit7, int* bit4, int32_t* low) override;
  // The operations of the CIF3 models' automatic exposure: kCAM_NOT_SUPPORTED in the family.
  int SetManualShutterSpeed2(int mode, tagCAM_ROTATE_RATIONALS* times, int32_t count) override;
  int GetManualShutterSpeed2(int mode, tagCAM_ROTATE_RATIONALS* times) override;
  int SetRotationCount(int mode, uint32_t count) override;
  int GetRotationCount(int mode, uint32_t* count) override;
  int SetSFL2Param(int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double parameter1, double parameter2) override;
  int GetSFL2AeValue(int mode, uint32_t* value) override;
  int SetHistRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetHistRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetHistCoef(int mode, double coefficient1, double coefficient2, double coefficient3) override;
  int GetHistCoef(int mode, double* coefficient1, double* coefficient2, double* coefficient3) override;
  int SetAutoAETargetValueMode(int autoMode) override;
  int GetAutoAETargetValueMode(int* autoMode) override;
  int SetContrastMode(tagCAM_IP_CONTRAST_MODE contrast) override;

  // Read-only views for the owner and for tests.
  int32_t ExposureState() const { return m_state.load(); }
  uint32_t EffectiveTargetValue() const { return m_effectiveTarget.load(); }
  tagCAM_RATIONAL AeShutterSpeed() const { return m_aeShutter.Load(); }
  tagCAM_RATIONAL ManualShutterSpeed() const { return m_manualShutter.Load(); }
  const CExposureTime& ShutterTable() const { return *m_table; }
  int32_t AeParameter(zq::parts::AeParameter which) const { return m_aeParams[which].load(); }
  int32_t ExecutionCounter(int32_t mode) const;

 protected:
  explicit CExposureControllerZQ(const tagCAM_PARTS_CONTEXT* context);
  // The model's shutter-time table (embedded in the model object): the most derived constructor
  // sets it, which also sets both shutter speeds to the table's first time.
  void SetShutterTable(const CExposureTime* table);

  // --- Protected virtual operations, in this order ---
  virtual int ExecAeControlForSFLAuto2(int width, int height);
  virtual int SetAeParam(tagCAM_EXP_MODE mode);
  // Head parameters: 0 with kCAM_API_INVALID_PARAM without a board, 0 with the error
  // converter's pair on a board failure, else 1. Gets take the buffer size in *bytes.
  virtual int SetManualShutterSpeedToFW(uint16_t* words, int32_t bytes);
  virtual int SetIsoToFW(uint16_t* words, int32_t bytes);
  virtual int SetGainedExposureModeToFW(uint16_t* words, int32_t bytes);
  virtual int SetAeAreaToFW(uint16_t* words, int32_t bytes);
  virtual int SetAeHistAreaToFW(uint16_t* words, int32_t bytes);
  virtual int GetAeHistAreaToFW(uint16_t* words, int32_t* bytes);
  virtual int SetAeHistCoefToFW(uint16_t* words, int32_t bytes);
  virtual int GetAeHistCoefToFW(uint16_t* words, int32_t* bytes);
  virtual int SetIsoGainToFW(uint16_t* words, int32_t bytes);
  virtual int GetIsoGainToFW(uint16_t* words, int32_t* bytes);
  virtual int SetRealExposureLimitToFW(uint16_t* words, int32_t bytes);
  virtual int GetRealExposureLimitToFW(uint16_t* words, int32_t* bytes);
  virtual int SetExposureRotationToFW(uint16_t* words, int32_t bytes);
  virtual int SetAeAdjustmentToFW(uint16_t* words, int32_t bytes);
  // The red, green and blue averages of the AE area (0 to 255); 1 with out untouched when there
  // is no board.
  virtual int GetAvePixelsData(tagCAM_AREA_AVE_EX* out);
  virtual void ResetAEExecCounterAll();
  virtual void ResetAEExecCounter(tagCAM_EXP_MODE mode);
  virtual int GetFuncEnable(int32_t functionId, int32_t state) const = 0;
  virtual int CheckGetISOValue(int32_t iso, uint16_t* code) const = 0;
  virtual int CheckGetISO(uint16_t code, int32_t* iso) const = 0;
  virtual int32_t GetAutoPauseWaitCount(int width, int height) const = 0;
  virtual int IsEnableAeMode(tagCAM_EXP_MODE mode);

  // --- Checks shared by the operations ---
  // Function enable (4), then call mode (7); 1 when both pass.
  bool CheckCall(int32_t functionId, int mode);
  // CheckCall, then kCAM_API_INVALID_PARAM for a null pointer argument (pointersGiven false).
  bool CheckCallNonNull(int32_t functionId, int mode, bool pointersGiven);
  bool CheckEnabled(int32_t functionId);
  // The error pair after a failed head write (the accessors' rule).
  int WriteParameter(int32_t parameter, uint16_t* words, int32_t bytes);
  int ReadParameter(int32_t parameter, uint16_t* words, int32_t* bytes);

  // --- Shutter ---
  // Writes entry index to the head unless it is what the head holds already (or there is no
  // board).
  int SetShutterSpeedData(int32_t index);
  // The nearest entry to time, written to the head; time becomes the entry's application pair.
  int SetAeShutterSpeed(tagCAM_RATIONAL* time);
  // The common mode change of the models (the ZQ10 flow), with the two model hooks below.
  int ExecSetMode(int mode, tagCAM_EXP_MODE newMode);
  // Leaving manual for an automatic mode: the AE time takes the manual time (a model may cap it
  // first). Runs with the exposure mutex held; 0 fails the mode change.
  virtual int TakeManualTimeForAutomatic();
  // Runs after the status reset and before the new mode is stored, with the exposure mutex held;
  // 0 fails the mode change and keeps the old mode.
  virtual int BeforeModeCommit(int32_t newMode);
  // The time from below of the AE time x 2^(adjustment/3) (Adjusted) or / 2^(adjustment/3)
  // (Readjusted), with its index.
  void GetAdjustedShutterSpeed(tagCAM_RATIONAL* time, int32_t* index) const;
  void GetReadjustedShutterSpeed(tagCAM_RATIONAL* time, int32_t* index) const;
  // Table searches over the controller's table.
  double GetSpeed(int32_t index) const;
  void GetSpeed(tagCAM_RATIONAL* out, int32_t index) const;
  double GetFWSpeed(int32_t index, int32_t step) const;
  bool DispersionBinarySearch(int32_t reference, int32_t* index) const;
  bool ContinuityBinarySearch(int32_t reference, int32_t* index) const;
  void BinarySearchNearestShutterSpeed(double seconds, int32_t* index, tagCAM_RATIONAL* time,
                                       tagCAM_RATIONAL* next) const;
  int32_t GetSpeedIndex(tagCAM_RATIONAL time) const;
  // The time of a rational in seconds; false for a denominator of 0.
  static bool SecondsOf(const tagCAM_RATIONAL& time, double* seconds);

  // --- Target and adjustment ---
  uint32_t EffectiveTargetFor(uint32_t target, int32_t adjustment) const;
  int SetAdjustmentToHW(int32_t value);

  // --- Region ---
  tagCAM_LV_CONDITION CurrentCondition() const;
  void CurrentRegion(tagCAM_RECTANGLE_EX* out) const;

  // --- One-time AE judgement ---
  int OneTimeExposure(int* done, tagCAM_EXP_MODE* expMode);
  int JudgeOneTimeExposureTimeout(bool* expired);
  int JudgeOneTimeExposureComplete(bool* complete);
  static void RestartOneTimeTimeout();

  // --- Per-frame step ---
  int ExecAeControlForNormalAuto();
  int ExecAeControlForSFLAuto(const unsigned char* image, int width, int height, int bits);
  int ExecAeControlForCustomAuto(void* camera, const unsigned char* image, int width, int height, int bits);
  int CheckAutoPause(const unsigned char* image, int width, int height);
  int DetectMovement(bool reset, const unsigned char* image, int width, int height, int32_t blockSize,
                     int32_t levelDivisor, int32_t brightLevel, int64_t* difference, int32_t* brightBlocks);
  void GetAutoParamForAEMode(int32_t mode, int32_t* brightLevel, int32_t* movementThreshold) const;
  int GetAeValueForNormalAuto(uint32_t* value);
  uint32_t CorrectAeValueForNormalAuto(uint32_t value, int32_t index) const;
  int JudgeExposureStatusForNormalAuto(uint32_t value, int32_t index, uint32_t target, int32_t* status) const;
  double CalcEstimatedAeValueForNormalAuto(int32_t index, uint32_t value, int32_t current) const;
  void CalcNextAeShutterSpeedForNormalAuto(uint32_t value, tagCAM_RATIONAL current, uint32_t target,
                                           tagCAM_RATIONAL* next, int32_t* index) const;
  static double DetermineTargetValueForSaturation(double seconds, uint32_t target);
  int GetAeValueInRegionForSFLAuto(const unsigned char* image, int width, int height, uint32_t* value,
                                   int32_t* channel);
  int GetAeValueInRegionForSFLAuto16(const unsigned char* image, int width, int height, uint32_t* value,
                                     int32_t* channel);
  uint32_t CorrectAeValueForSFLAuto(uint32_t value) const { return value; }
  int JudgeExposureStatusForSFLAuto(uint32_t value, int32_t channel, int32_t index, uint32_t target,
                                    int32_t* status) const;
  // The judgement of the SFL2 step (CIF3 models): the normal estimate, its own memory.
  int JudgeExposureStatusForSFL2(uint32_t value, int32_t index, uint32_t target, int32_t* status) const;
  double CalcEstimatedAeValueForSFLAuto(int32_t index, uint32_t value, int32_t channel, int32_t current) const;
  void CalcNextAeShutterSpeedForSFLAuto(uint32_t value, int32_t channel, tagCAM_RATIONAL current, uint32_t target,
                                        tagCAM_RATIONAL* next, int32_t* index) const;
  static double DetermineTargetValueForSaturationInSFLAuto(double seconds, uint32_t target);
  static int32_t DetermineExposureStatus(uint32_t target, uint32_t value, double estimate);
  // The offset of a black-balance channel times the binning factor, in AE value units.
  double BlackOffsetFor(int32_t channel) const;
  // Applies a next time found by the step: 1 when it is the AE time already or was written.
  int ApplyNextShutterSpeed(tagCAM_RATIONAL next, int32_t index);
  bool IsExposureFree() const;
  // The conditions the auto pause's wait count compares (the model adds its own).
  void FillWaitCountInputs(int width, int height, zq::parts::WaitCountInputs* inputs) const;
  void EnsureMovementBuffers(size_t count, bool* remade);

  // --- Fields ---
  // The head parameter numbers of the controller's sensor (set once by the constructors).
  const zq::parts::ExposureParamIds* m_paramIds = &zq::parts::kExposureParamIds[0];
  std::atomic<int32_t> m_state{zq::parts::kExpStateContinuous};
  std::recursive_mutex m_exposureMutex;
  std::atomic<int32_t> m_status{zq::parts::kAeStatusUnjudged};
  std::atomic<int32_t> m_iso{200};
  std::atomic<int32_t> m_colorMode{0};
  zq::parts::AtomicRational m_manualShutter;
  zq::parts::AtomicRational m_aeShutter;
  std::atomic<CAM_AE_EVALUATE_FUNC> m_evaluate{nullptr};
  std::atomic<int32_t> m_mode{1};
  std::atomic<uint32_t> m_oneTimeTimeoutMs{10000};
  std::atomic<int32_t> m_aeValueOffset{0};
  const CExposureTime* m_table = nullptr;
  std::atomic<uint32_t> m_effectiveTarget{163};
  std::atomic<uint32_t> m_target{163};
  std::atomic<int32_t> m_adjustment{0};
  std::atomic<int32_t> m_counters[zq::parts::kExpModeCount]{};
  zq::parts::AtomicRational m_savedAeShutter;
  std::atomic<int32_t> m_savedIndex{0};
  tagCAM_RECTANGLE_EX m_region{0, 0, 679, 511};
  std::atomic<int32_t> m_binning{0};
  double m_wbGain[3] = {1.0, 1.0, 1.0};
  int16_t m_bbOffset[3] = {0, 0, 0};
  tagCAM_RECTANGLE_EX m_regionBuffer{0, 0, 679, 511};
  double m_movementReferenceWidth = 680.0;
  tagCAM_LV_CONDITION m_condition{};
  // The last shutter words written (word 0 in the low half) and the last AE-adjustment word (100,
  // which no adjustment encodes, until the first write).
  std::atomic<uint32_t> m_lastShutterWords{0};
  std::atomic<uint32_t> m_lastAdjustmentWord{100};
  std::atomic<int32_t> m_aeParams[zq::parts::kAeParameterCount]{};
  std::atomic<void*> m_evaluateUser{nullptr};
  std::atomic<int32_t> m_lock{1};
  std::atomic<int32_t> m_adjustmentMode{1};
  std::atomic<int32_t> m_appropriateCount{5};
  std::atomic<int32_t> m_histogramTopUnchanged{0};
  std::unique_ptr<int32_t[]> m_blocks[2];
  size_t m_blockCount = 0;
  std::atomic<uint32_t> m_lastSflValue{0};
  int32_t m_pixelStep = 0;
};
