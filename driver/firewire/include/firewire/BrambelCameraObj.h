#pragma once
// CBrambelCameraObj: the driver of one FireWire camera head, programmed through quadlet reads and
// writes of its CSR registers (configuration ROM, command, advanced, vendor and Format 7 spaces).
// It holds the head's settings, runs the initialisation on a thread of its own with a time-out
// on the platform timer service, and calls the application directly with the model object as the
// camera handle.
//
// Threads: the application's thread (operations), the initialisation thread, the transfer thread,
// the timer thread (time-out procedures) and the 1394 library's bus-reset thread. The state is
// written under the state lock and read without it; the timer ids under the timer lock. No lock is
// held while calling the application.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/CamEnums.h"
#include "driver/CamError.h"
#include "firewire/CommandTables.h"
#include "firewire/FrameConversion.h"
#include "firewire/Stressor.h"
#include "ieee1394/K1394.h"
#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/Thread.h"
#include "platform/Types.h"

class CVideoRecoder;

// A rectangle {left, top, right, bottom}.
struct FwRect {
  int32_t left, top, right, bottom;
  friend bool operator==(const FwRect&, const FwRect&) = default;
};
// White-balance gains.
struct FwGains {
  double red, green, blue;
};
// A white-balance preset read from the head.
struct FwPreset {
  uint32_t red, blue;
};
// What GetSIAImageInformation fills, in order.
struct FwStillInformation {
  uint32_t width, height, binning, colour, orientation, bits;
  uint32_t shutterNumerator, shutterDenominator;
  uint32_t reserved;
};

// The frame handed to the recorder's owner with callback 7: the record buffer the frame was
// written into (the one the recorder is handed after the callback), its size, then three
// constant values. Set up by StartRECRecord, then written by the transfer thread only.
struct FwRecordFrame {
  uint8_t* frame;
  int32_t width, height;
  int32_t value3, value4, value5;
};

// The geometry of the current video mode.
struct FwVideoGeometry {
  uint32_t maxWidth, maxHeight, maxLessUnitWidth, maxLessUnitHeight;
  uint32_t unitWidth, unitHeight, unitSizeCopy, unitPositionX, unitPositionY;
  uint32_t left, top, width, height;
  uint16_t bytesPerPacket, recommendedBytesPerPacket;
  uint16_t maxBytesPerPacket, unitBytesPerPacket;
  uint32_t pixelCount, totalBytes, frameBytes, packetsPerFrame;
  uint32_t colourCodingQuadlet;
  uint8_t colourCodingId, dataDepth;
  uint32_t colourFilter;
};

// Register spaces of SetCameraRegister / GetCameraRegister.
enum FwRegisterSpace : int32_t {
  kFwSpaceRaw = 0,
  kFwSpaceCommand = 1,
  kFwSpaceFormat7Mode0 = 2,
  kFwSpaceAdvanced = 8,
  kFwSpaceVendor = 9,
};

// Command-space offsets.
namespace fwreg {
constexpr uint32_t kFormatInquiry = 0x100;
constexpr uint32_t kModeInquiry = 0x180;
constexpr uint32_t kFormat7Offsets = 0x2E0;
constexpr uint32_t kBasicInquiry = 0x400;
constexpr uint32_t kAdvancedOffset = 0x480;
constexpr uint32_t kAutoExposureInquiry = 0x504, kAutoExposure = 0x804;
constexpr uint32_t kSharpnessInquiry = 0x508, kSharpness = 0x808;
constexpr uint32_t kWhiteBalance = 0x80C;
constexpr uint32_t kHueInquiry = 0x510, kHue = 0x810;
constexpr uint32_t kSaturationInquiry = 0x514, kSaturation = 0x814;
constexpr uint32_t kShutter = 0x81C;
constexpr uint32_t kShutterAbsolute = 0x978;
constexpr uint32_t kGainInquiry = 0x520, kGain = 0x820;
constexpr uint32_t kFrameRate = 0x600, kVideoMode = 0x604, kVideoFormat = 0x608;
constexpr uint32_t kIsoChannel = 0x60C, kIsoEnable = 0x614, kDataDepth = 0x630;
// Advanced space.
constexpr uint32_t kAeModeInquiry = 0x500, kAeMode = 0x800;
constexpr uint32_t kFocusValue = 0x820;
constexpr uint32_t kAutoWbControl = 0x82C, kAutoWbGains = 0x830;
constexpr uint32_t kCaptureMode = 0x840;
constexpr uint32_t kAeShutterLower = 0x928, kAeShutterUpper = 0x92C, kAeShutter = 0x930;
// Vendor space.
constexpr uint32_t kVendorBase = 0x5000000;
constexpr uint32_t kVersionWord20 = 0x20, kVersionWord24 = 0x24;
constexpr uint32_t kWbPresets = 0x1040;
constexpr uint32_t kFocusArea = 0xE4C;
// Format 7 space.
constexpr uint32_t kF7MaxSize = 0x00, kF7Position = 0x08, kF7Size = 0x0C, kF7Coding = 0x10, kF7PixelNumber = 0x34,
                   kF7PacketParameters = 0x40, kF7BytesPerPacket = 0x44, kF7DataDepth = 0x54, kF7ColourFilter = 0x58,
                   kF7ValueSetting = 0x7C;
// Feature register bits.
constexpr uint32_t kPresence = 0x80000000u;
constexpr uint32_t kAbsoluteControl = 1u << 30;
constexpr uint32_t kOnePush = 1u << 26;
constexpr uint32_t kOnOff = 1u << 25;
constexpr uint32_t kAutomatic = 1u << 24;
}  // namespace fwreg

class ZQ_EXPORT CBrambelCameraObj {
 public:
  static constexpr uint32_t kFrameBufferBytes = 23040000;
  static constexpr int kPresetCount = 6;

  CBrambelCameraObj(K1394AdapterHandle adapter, uint8_t nodeId, uint8_t speedCode, uint8_t irmNodeId);
  virtual ~CBrambelCameraObj();
  CBrambelCameraObj(const CBrambelCameraObj&) = delete;
  CBrambelCameraObj& operator=(const CBrambelCameraObj&) = delete;

  // --- Virtual operations, in their fixed order (the capture operations join with their code) ---
  virtual BOOL InitCameraThread();
  virtual BOOL SetEXPIso(int32_t iso);
  virtual BOOL GetEXPIso(int32_t* iso);
  virtual BOOL GetEXPAeRegion(FwRect* region);
  virtual BOOL GetFCSRegion(FwRect* region);
  virtual BOOL ReadFocusRegion(FwRect* region);
  virtual BOOL SetWBMode(int32_t mode);
  virtual BOOL SetWBColorTemperature(int32_t index);
  virtual BOOL GetWBColorTemperature(int32_t* index);
  virtual BOOL GetSerialNumber(int32_t selector, char* text);
  virtual BOOL GetImagerPixelSize(int32_t width, int32_t height, double* x, double* y);
  virtual BOOL SetCameraRegister(int32_t space, uint32_t offset, uint32_t value);
  virtual BOOL GetCameraRegister(int32_t space, uint32_t offset, uint32_t* value);
  virtual BOOL StartTransferThread();
  // Live view, recording and still capture (sizes, binning, starts and the hooks a head with
  // other sizes replaces).
  virtual BOOL SetLVImageSize(int32_t width, int32_t height);
  virtual BOOL SetLVBinningMode(int32_t binning);
  // destination: live width x height 32-bit pixels; one frame each time it is armed. region: the
  // window of heads with regions of interest (null here).
  virtual BOOL StartLVMovie(uint8_t* destination, const FwRect* region);
  // The video recorder and the two record buffers; FALSE when an allocation fails.
  virtual BOOL Initialize();
  virtual BOOL SetRECImageSize(int32_t width, int32_t height);
  virtual BOOL SetRECBinningMode(int32_t binning);
  virtual BOOL StartRECRecord(uint32_t channel, uint32_t limit, uint32_t rate, tagCAM_REC_RECORD_MODE mode,
                              uint8_t* data, uint32_t value, const char* path, tagCAM_REC_FORMAT format,
                              tagCAM_DISK_SIZE_EX* disk);
  // The live frame in the work buffer resampled (nearest neighbour) into the record frame.
  virtual BOOL ResizeFrame(FwRecordFrame* record);
  // A buffer of the application for the live frames while recording (not owned).
  virtual BOOL SetRECWorkBuffer(uint8_t* buffer, uint32_t length);
  virtual BOOL SetSIAImageSize(int32_t width, int32_t height);
  virtual BOOL SetSIABinningMode(int32_t binning);
  // destination: still width x height RGB24 pixels.
  virtual BOOL CaptureSIA(uint8_t* destination);
  // Areas and regions of interest: the ZQ36 head's object fills them; here they answer FALSE.
  virtual BOOL CheckAeRegion(const FwRect* region, uint8_t force, uint8_t skipPermission);
  virtual BOOL CheckFCSRegion(const FwRect* region, uint8_t force, uint8_t skipPermission);
  virtual BOOL CheckWBRegion(const FwRect* region, uint8_t force, uint8_t skipPermission, uint8_t write);
  virtual BOOL GetWBRegion(FwRect* region);
  virtual BOOL SetLVROI(const FwRect* roi);
  virtual BOOL GetLVROI(FwRect* roi);
  virtual BOOL SetRECROI(const FwRect* roi);
  virtual BOOL GetRECROI(FwRect* roi);
  virtual BOOL SetSIAROI(const FwRect* roi);
  virtual BOOL GetSIAROI(FwRect* roi);
  virtual BOOL GetROIInfo(int32_t* width, int32_t* height, int32_t* a, int32_t* b);
  virtual BOOL ExecOnePushWB();
  virtual BOOL SetAeRegion(const FwRect* region);
  virtual BOOL SetFCSRegion(const FwRect* region);
  virtual BOOL SetWBRegion(const FwRect* region);
  virtual BOOL SetWBYUVGain(double y, double u, double v);
  virtual BOOL GetWBYUVGain(double* y, double* u, double* v);

  // --- Creation and lifecycle ---
  BOOL ReadConfigRom();
  BOOL DeleteCamera();
  BOOL InitCamera(int32_t mode);
  // The camera handle passed to every callback (the model object).
  void SetCameraHandle(void* handle) { m_cameraHandle = handle; }

  // --- Errors, callbacks, time-out ---
  BOOL SetLastError(int32_t error);
  BOOL GetLastError(int32_t* error);
  int32_t LastError() const { return m_lastError.load(); }
  BOOL OnRegisteredCallback(uint32_t id, uint64_t value, int64_t value2, int32_t error);
  BOOL RegisterCallback(CAM_CALLBACK_FUNC callback, void* user);
  BOOL GetRegisteredCallback(CAM_CALLBACK_FUNC* callback, void** user);
  BOOL SetTimeout(uint32_t ms);
  BOOL GetTimeout(uint32_t* ms);

  // --- Exposure ---
  BOOL SetEXPAeShutterSpeed(const FwFraction* fraction);
  BOOL GetEXPAeShutterSpeed(FwFraction* fraction);
  BOOL SetEXPManualShutterSpeed(const FwFraction* fraction);
  BOOL GetEXPManualShutterSpeed(FwFraction* fraction);
  BOOL SetEXPMode(int32_t mode);
  BOOL GetEXPMode(int32_t* mode);
  BOOL SetEXPAdjustment(int32_t value);
  BOOL GetEXPAdjustment(int32_t* value);
  BOOL SetEXPAeLock(int32_t lock);
  BOOL GetEXPAeLock(int32_t* lock);
  BOOL SetAeMode(int32_t mode);
  BOOL GetAeMode(int32_t* mode);

  // --- Focus indicator ---
  BOOL GetFCSIndicatorValue(uint32_t* value, uint32_t* peak, uint32_t* raw, uint32_t* rawPeak);
  BOOL ResetFCS();
  BOOL StartFCS();
  BOOL StopFCS();
  // One live frame's update while the indicator runs (the transfer thread).
  void UpdateFocusIndicator();

  // --- White balance ---
  BOOL GetWBMode(int32_t* mode);
  BOOL SetWBRGBGain(double red, double green, double blue);
  BOOL GetWBRGBGain(double* red, double* green, double* blue);
  BOOL SetWBGainOtwb();

  // --- Image processing ---
  BOOL SetIPColor(int32_t colour);
  BOOL GetIPColor(int32_t* colour);
  BOOL SetIPImageTransferMode(int32_t mode);
  BOOL GetIPImageTransferMode(int32_t* mode);
  BOOL SetIPOrientation(int32_t orientation);
  BOOL GetIPOrientation(int32_t* orientation);
  BOOL SetIPSharpness(int32_t level);
  BOOL GetIPSharpness(int32_t* level);

  // --- Information ---
  BOOL GetVersion(int32_t device, char* text);
  BOOL GetSIAImageInformation(FwStillInformation* info);
  uint32_t SerialNumber() const { return m_serialNumber; }
  const char* VendorText() const { return m_vendor; }
  const char* ModelText() const { return m_model; }
  int32_t State() const { return m_state.load(); }
  int32_t ExposureState() const { return m_exposureState; }
  int32_t ExposureMode() const { return m_exposureMode; }
  int32_t WbMode() const { return m_wbMode; }
  FwGains ManualGains() const { return m_manualGains; }
  FwGains OnePushGains() const { return m_onePushGains; }
  uint32_t CommandBase() const { return m_commandBase; }
  uint32_t AdvancedBase() const { return m_advancedBase; }
  uint32_t Format7Base(int mode) const { return mode >= 0 && mode < 8 ? m_format7Bases[mode] : 0; }
  int Is1394b() const { return m_is1394b; }

  // --- Settings restore after a bus reset ---
  BOOL RestoreCameraSettings();

  // --- Formats and geometry ---
  BOOL WriteCurrentFormat(uint32_t format);
  BOOL WriteCurrentMode(uint32_t mode);
  BOOL WriteCurrentFrameRate(uint32_t rate);
  BOOL GetVideoGeometry();
  BOOL ReadFormat7Geometry(uint32_t mask);
  const FwVideoGeometry& Geometry() const { return m_geometry; }

  // --- Live view ---
  BOOL GetLVImageSize(int32_t* width, int32_t* height);
  BOOL GetLVBinningMode(int32_t* binning);
  BOOL ContinueLVMovie(uint8_t* destination);
  // 0 while live view runs, else 1.
  BOOL GetLVMovieState(int32_t* state);
  BOOL StopLVMovie();
  // Saves the still settings, stops the time-out, goes idle and stops a recording, the transfer
  // and the stress.
  void StopLiveAndSave();
  void SaveStillSettings();
  BOOL ApplyStillSettings();
  BOOL RestoreStillSettings();

  // --- Recording ---
  BOOL GetRECImageSize(int32_t* width, int32_t* height);
  BOOL GetRECBinningMode(int32_t* binning);
  BOOL ContinueRECRecord();
  BOOL GetRECRecordProgress(uint32_t channel, uint32_t* reserved, uint32_t* elapsed, uint32_t* recordingTime,
                            uint32_t* queuedBytes, uint32_t* userBufferBytes);
  BOOL StopRECRecord(uint32_t channel, int32_t discard);
  // Stops a running recording and puts the live-view size and binning of its start back. TRUE
  // when nothing records.
  BOOL StopRecording(uint32_t channel, int32_t discard);
  // The recorder's notification function (context: the camera object).
  static int64_t RecorderCallback(int code, uint64_t value, int64_t context);
  bool Recording() const { return m_recording.load(); }
  CVideoRecoder* Recorder() { return m_recorder; }
  const FwRecordFrame& RecordFrame() const { return m_recordFrame; }

  // --- Still capture ---
  BOOL GetSIAImageSize(int32_t* width, int32_t* height);
  BOOL GetSIABinningMode(int32_t* binning);

  // --- Transfer thread ---
  void StopTransferThread();
  // Stops the transfer, then idle.
  void StopTransferAndIdle();
  // Kills the transfer time-out timer.
  void StopTransferTimer();
  bool TransferThreadStarted() const { return m_transferThreadStarted != 0; }

  // --- Register access (8-bit counts) ---
  BOOL ReadRegister(uint32_t offset, uint32_t* quadlets, uint8_t count, int swap);
  BOOL WriteRegister(uint32_t offset, uint32_t* quadlets, uint8_t count);
  BOOL ReadConfigRomQuadlets(uint32_t offset, uint32_t* quadlets, uint8_t count);
  BOOL ReadCommand(uint32_t offset, uint32_t* quadlets, uint8_t count = 1);
  BOOL WriteCommand(uint32_t offset, uint32_t value);
  BOOL ReadAdvanced(uint32_t offset, uint32_t* quadlets, uint8_t count = 1);
  BOOL WriteAdvanced(uint32_t offset, uint32_t value);
  BOOL ReadVendor(uint32_t offset, uint32_t* quadlets, uint8_t count = 1);
  BOOL WriteVendor(uint32_t offset, uint32_t value);
  BOOL ReadFormat7(uint32_t offset, uint32_t* quadlets, uint8_t count = 1);
  BOOL WriteFormat7(uint32_t offset, uint32_t value);
  BOOL SetFeatureValue(uint32_t inquiryOffset, uint32_t registerOffset, uint32_t value);
  BOOL SetAdvancedFeatureValue(uint32_t inquiryOffset, uint32_t registerOffset, uint32_t value);
  // Reads the shutter times the head used (manual at command 0x978, automatic at advanced 0x930)
  // into the read-back fractions that GetSIAImageInformation reports. A failed read or a zero time
  // leaves that fraction as it was; FALSE when a read failed.
  BOOL ReadBackShutter();

  // --- Video format (Format 7) ---
  // Sets Format 7, the mode for the size and binning, position 0, the size, the colour coding
  // (selector 0 RGB 8, 1 YUV 4:2:2, other values keep it) and the largest packets, then reads the
  // geometry. region: used by heads with regions of interest. FALSE when a step fails (no error
  // code of its own).
  virtual BOOL SetVideoFormat(int32_t width, int32_t height, int32_t binning, int32_t colourSelector,
                              const FwRect* region);
  // Waits (RetrySleepTime apart, 50 reads) until the ISO enable register reads 0.
  BOOL WaitIsoStopped();
  // The value-setting handshake: kind 0 asks and checks error flag 1, kind 1 only waits and
  // checks flag 2, kind 2 asks and checks both.
  BOOL ApplyFormat7Settings(int32_t kind);
  BOOL RefreshBytePerPacket();
  BOOL SetColorCoding(uint32_t id);
  // Advanced 0x840: 0 live, 1 still.
  BOOL SetCaptureMode(uint32_t still);

  // --- Isochronous transfer ---
  // Claims bandwidth and the first free channel, points the head at it, allocates the receive
  // resource with three queue buffers in the frame buffer and enables ISO. Error 187 (resources,
  // or frame slots that would not hold the image set by SetVideoFormat) or 112 (ISO enable);
  // a failure leaves nothing claimed.
  BOOL StartTransfer();
  // Aborts and drains the queue, disables ISO and releases the channel, bandwidth and resource.
  void StopTransfer();
  bool TransferRunning() const { return m_resource != nullptr; }
  // Takes every finished queue buffer (the caller holds the transfer lock): a good newest one
  // becomes the current frame, and every other buffer taken, with the previous current frame,
  // goes back to the queue. TRUE when an armed destination has a frame it has not had yet.
  BOOL CollectFrame();
  // The destination that receives the next frame (one frame each time it is armed).
  void ArmDestination(uint8_t* destination);
  bool DestinationArmed() const { return m_destinationArmed.load() != 0; }
  bool FrameFailed() const { return m_frameFailed.load(); }
  uint32_t CompletedFrames() const { return m_completedCount.load(); }
  // The current frame (image width x height of the geometry, the orientation) into the
  // destination, under the transfer lock: 32-bit from YUV 4:2:2, RGB24 from YUV 4:2:2, or RGB24
  // from RGB 8. The destination is then disarmed.
  virtual BOOL ConvertFrameToRGB32();
  virtual BOOL ConvertFrameToRGB24();
  virtual BOOL CopyFrameRGB24();
  uint8_t Channel() const { return m_channel; }

  CStressor& Stressor() { return m_stressor; }
  const CConversionTable* ConversionTable() const { return m_table.get(); }

 protected:
  BOOL CheckCommand(int32_t command);
  BOOL CheckExposureCommand(int32_t command);
  BOOL Fail(tagCAM_ERROR error);
  // The answer of a size or binning getter: the command checked, then the values handed out
  // (error 6 for a null output).
  BOOL ReportSize(int32_t command, int32_t* width, int32_t* height, int32_t widthValue, int32_t heightValue);
  BOOL ReportBinning(int32_t command, int32_t* binning, int32_t value);
  void SetState(int32_t state);
  void RaiseCallback(uint32_t id, uint64_t value, int64_t value2, int32_t error);
  BOOL StartTimer(uint32_t* id, void (*procedure)(CBrambelCameraObj*));
  void StopTimer(uint32_t* id);
  static void InitTimeoutProc(CBrambelCameraObj* camera);
  static void TransferTimeoutProc(CBrambelCameraObj* camera);
  // One frame event of the transfer thread: a time-out to handle, or collect, convert, report.
  void OnFrameEvent();
  // The transfer time-out, handled on the transfer thread: the live view or still ends with 74
  // or 102.
  void OnTransferTimeout();
  // The rate value StartRECRecord hands the recorder (by live width).
  virtual uint32_t RecordRateValue() const;
  // During live view: stop it and start it again on the same destination (error 4 on failure).
  BOOL RestartLiveView();
  // A still is over (delivered, failed or timed out): the transfer stops, the live settings come
  // back and the stress ends.
  void EndStill();
  // The manual shutter time written (absolute control on), the stored fraction left alone.
  BOOL WriteManualShutterSeconds(float seconds);
  // Ends an initialisation: exactly one callback 0 per InitCamera, decided under the state lock.
  void FinishInitialisation(bool success);
  BOOL ReadWhiteBalance(uint32_t* value);
  BOOL WriteWhiteBalanceGains(double red, double blue);
  BOOL RunOnePush(FwGains* gains);
  void JoinInitThread();

  // Bus.
  K1394AdapterHandle m_adapter;
  uint64_t m_adapterGuid = 0;
  uint8_t m_ownNodeId = 0;
  uint16_t m_destination;
  uint8_t m_speedCode;
  uint8_t m_managerNodeId;
  uint8_t m_cameraSpeed = 0;
  int32_t m_is1394b = 0;
  // Identity.
  uint32_t m_serialNumber = 0;
  char m_vendor[129] = {};
  char m_model[129] = {};
  // Capabilities.
  uint32_t m_basicInquiry = 0;
  uint32_t m_formatInquiry = 0;
  uint32_t m_modeInquiry[8] = {};
  int32_t m_currentFormat = 0;
  int32_t m_currentMode = 0;
  int32_t m_currentFrameRate = 0;
  uint32_t m_format7Bases[8] = {};
  FwVideoGeometry m_geometry{};
  // Register bases.
  uint32_t m_commandBase = 0;
  uint32_t m_advancedBase = 0;
  uint32_t m_vendorBase = fwreg::kVendorBase;
  // State.
  std::atomic<int32_t> m_state{kFwStateUninitialised};
  int32_t m_savedState = 0;
  int32_t m_initMode = 0;
  int32_t m_transferThreadStarted = 0;
  std::atomic<int32_t> m_lastError{0};
  // Application interface.
  std::atomic<CAM_CALLBACK_FUNC> m_callback{nullptr};
  std::atomic<void*> m_callbackUser{nullptr};
  void* m_cameraHandle = nullptr;
  std::atomic<uint32_t> m_timeout{0};
  uint32_t m_initTimerId = 0;
  uint32_t m_transferTimerId = 0;
  uint32_t m_timerResolution = 10;
  uint32_t m_retrySleepTime = 2;
  // Threads and locks.
  std::unique_ptr<zq::platform::Thread> m_initThread;
  std::unique_ptr<zq::platform::Thread> m_transferThread;
  std::unique_ptr<zq::platform::Event> m_frameEvent;
  std::unique_ptr<zq::platform::Event> m_quitEvent;
  std::mutex m_transferLock;
  std::mutex m_frameCounterLock;
  std::mutex m_timerLock;
  std::mutex m_stateLock;
  // Held by the transfer thread from its last state check through a live frame's callback; a
  // live-view stop passes through it, so no frame's callback follows the stop. Recursive: the
  // application may stop live view from inside the callback.
  std::recursive_mutex m_deliveryLock;
  // Exposure.
  int32_t m_exposureMode = 1;
  int32_t m_exposureState = kFwExposureAeLocked;
  int32_t m_iso = 100;
  int32_t m_aeAdjustment = 0;
  int32_t m_aeMode = 0;
  FwFraction m_aeShutter{1, 400};
  FwFraction m_manualShutter{1, 400};
  FwFraction m_readBackAeShutter{1, 400};
  FwFraction m_readBackManualShutter{1, 400};
  FwRect m_aeRegion{0, 0, 1599, 1199};
  // White balance.
  int32_t m_wbMode = 0;
  int32_t m_colourTemperature = 6;
  FwGains m_manualGains{0, 0, 0};
  FwGains m_onePushGains{0, 0, 0};
  FwPreset m_presets[kPresetCount] = {};
  // Image processing.
  int32_t m_ipColour = 6;
  int32_t m_transferMode = 0;
  int32_t m_orientation = 0;
  int32_t m_sharpness = 1;
  // Sizes.
  int32_t m_lvWidth = 1600, m_lvHeight = 1200, m_lvBinning = 0;
  int32_t m_recWidth = 400, m_recHeight = 300, m_recBinning = 0;
  int32_t m_siaWidth = 1600, m_siaHeight = 1200, m_siaBinning = 0;
  std::atomic<bool> m_recording{false};
  // Focus indicator.
  int32_t m_fcsRunning = 0;
  uint32_t m_fcsReference = 0;
  uint32_t m_fcsRaw = 0;
  uint32_t m_fcsRawPeak = 0;
  uint32_t m_fcsIndicator = 0;
  uint32_t m_fcsPeak = 0;
  int32_t m_fcsHold = 0;
  uint32_t m_fcsHeld = 0;
  uint32_t m_fcsHoldTick = 0;
  int32_t m_fcsThreshold = 99;
  FwRect m_focusRegion{0, 0, 1599, 1199};
  // Transfer.
  void ReleaseIsoResources();
  uint8_t* m_frameBuffer = nullptr;
  size_t m_frameBufferBytes = kFrameBufferBytes;
  int32_t m_askedWidth = 0, m_askedHeight = 0;
  uint32_t m_bandwidth = 0;
  uint8_t m_channel = 0;
  bool m_channelHeld = false;
  K1394ResourceHandle m_resource = nullptr;
  K1394QueueBuffer m_queue[3] = {};
  K1394QueueBuffer* m_currentFrame = nullptr;
  std::atomic<uint32_t> m_completedCount{0};
  uint32_t m_frameNumber = 0;
  uint32_t m_lastDelivered = 0;
  uint8_t* m_frameDestination = nullptr;
  std::atomic<int32_t> m_destinationArmed{0};
  std::atomic<bool> m_frameFailed{false};
  // Set by the time-out timer for the transfer thread.
  std::atomic<bool> m_transferTimedOut{false};
  template <typename Convert>
  BOOL ConvertCurrentFrame(Convert convert);
  // Recording. A head with other record sizes sets these in its constructor.
  int32_t m_recordFrameWidth = 400, m_recordFrameHeight = 300;
  uint32_t m_recordBufferBytes = 7680000;
  uint32_t m_workBufferBytes = 7680000;
  // Owned; written once by Initialize and deleted by the destructor only, so the recorder's own
  // threads may read it while it finishes.
  CVideoRecoder* m_recorder = nullptr;
  FwRecordFrame m_recordFrame{nullptr, 0, 0, 3, 1, 8};
  std::unique_ptr<uint8_t[]> m_recordBuffers[2];
  uint32_t m_recordChannel = 0;
  // The record buffer the next frame fills (0/1), flipped by ContinueRECRecord from any thread
  // under the transfer lock, the lock that arms the destination.
  int32_t m_recordIndex = 0;
  // The destination the frame being delivered was armed with (transfer thread, transfer lock):
  // a recorded frame fills and hands over that record buffer, whatever is armed since.
  uint8_t* m_deliveredDestination = nullptr;
  // The record buffer a frame delivered into `destination` fills (transfer lock held).
  uint8_t* RecordBufferOfLocked(const uint8_t* destination) const;
  uint8_t* m_workBuffer = nullptr;
  std::unique_ptr<uint8_t[]> m_ownedWorkBuffer;
  int32_t m_recordStartState = 0;
  int32_t m_restoreLvWidth = 0, m_restoreLvHeight = 0, m_restoreLvBinning = 0;
  bool m_restorePending = false;
  // The recorder ended the recording by itself (its time, the disk, the file size...).
  std::atomic<bool> m_recorderEnded{false};
  // Still settings saved at each live stop and applied for the still.
  struct StillSettings {
    bool valid = false;
    int32_t exposureMode = 0;
    int32_t exposureState = 0;
    FwFraction aeShutter{1, 400};
    FwFraction manualShutter{1, 400};
    int32_t wbMode = 0;
    double red = 0, blue = 0;
    bool shutterChanged = false;
    uint32_t rawAeShutter = 0;
  } m_still;
  uint8_t* m_lvDestination = nullptr;
  // Conversion and stress.
  std::unique_ptr<CConversionTable> m_table;
  CStressor m_stressor;

  // --- What a derived head shares or sets differently ---
  // The initialisation's steps up to the white-balance preset; each head adds its last step.
  bool RunInitialisationSteps();
  // Format 7 as the current format (written only when another one is current).
  BOOL SelectFormat7();
  // The end of SetVideoFormat: the colour coding, the largest packets and the geometry.
  BOOL FinishVideoFormat(int32_t colourSelector);
  // The GAIN values of ISO 100, 200 and 400.
  virtual const std::array<uint32_t, 3>& IsoGains() const;
  int32_t m_format7Spaces = 3;  // Format 7 spaces of Set/GetCameraRegister (modes 0..n-1)
  int32_t m_serialDigits = 0;   // GetSerialNumber: the least digits printed (zero-padded)
  double m_imagerWidthUm = 7040.000000000001, m_imagerHeightUm = 5280.0;  // GetImagerPixelSize
};
