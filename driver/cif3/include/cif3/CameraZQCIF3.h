#pragma once
// CCameraZQCIF3: the base of the cameras whose head sits behind the capture board's CIF3
// interface (ZQ13, ZQ20). It is also used on its own: as the bare board object "PCIF3:n" that the
// updaters open (InitializeBoard only: board, task core and the update), and as the short-lived
// probe object of the camera enumeration (ProbeBoard, ProbeHeadModel).
//
// This class holds the generation's function-enable table and version items, head power and the
// board messages the generation waits for, the firmware update of board components and head
// programs (UpdateAreaTable in cif3/UpdateAreaTable.h), and the two work buffers (IP buffers) that
// the still development draws its memory from.
//
// Threads: the interface operations run on the application's thread (the probes on the
// enumeration's). Board messages arrive on the board event thread (update started / ended /
// head update started), the power messages on the task thread (task event 15); the flags they
// set are atomics that the application's thread polls. The update's steps run on the task
// thread one at a time; the step and the failed flag are atomics (the board thread reads them).
// Waits use the platform clock (a manual clock in tests).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "cif3/UpdateAreaTable.h"
#include "driver/CamTypes.h"
#include "driver/CameraZQ.h"

class CImageInfo2;
class CRawProcMgr;
class CROIControllerZQ;
class IQelIPBuffer;
template <typename T>
class IQelArray;
struct PLUGIN_IMAGE;
class IQelImage;

class ZQ_EXPORT CCameraZQCIF3 : public CCameraZQ {
 public:
  // Frame-buffer bytes of the bare board object and of the enumeration's probe objects.
  static constexpr uint32_t kBoardObjectFrameBufferBytes = 0x550000;
  static constexpr uint32_t kProbeFrameBufferBytes = 7680000;
  // The class-type text of the CIF3 base (and of the ZQ13).
  static constexpr const char* kTypeID = "CCameraZQ13";
  // Words of the head data block (EEPROM words 2560 to 4095).
  static constexpr int32_t kHeadDataWords = 1536;

  explicit CCameraZQCIF3(uint32_t frameBufferBytes = kBoardObjectFrameBufferBytes);
  // Stops the board and task threads first (they may still use what follows), then releases the
  // image information, the raw-processing manager, the head data block and the work buffers.
  ~CCameraZQCIF3() override;

  // --- Lifecycle ---
  // The base's initialisation, then the work buffers (187 when a block cannot be allocated, 6
  // for another IP-buffer failure). callerWorkBuffers: the camera develops stills in blocks the
  // application attaches (AttachSIAWorkBuffer).
  int InitializeCamera(int32_t boardIndex, int32_t* result, int callerWorkBuffers) override;
  // The board alone ("PCIF3"): board, task core and the dummy callback. (5, 1002) when the board
  // cannot be made, (5, 1003) when it or the task core cannot start.
  int InitializeBoard(int32_t boardIndex, int32_t* result) override;
  // Binds the image-processing modules, powers the head on in state 1 and sends instruction 53;
  // completion comes as callback 0.
  int InitCamera(int mode, void* initializeParameters) override;
  // Powers the head off (unless state 1) and stops the task core.
  int DeleteCamera(int mode) override;
  int SetPowerState(int mode, tagCAM_POWER_STATE state) override;
  int SetDetectAndSetPixelDefectsDone(int mode) override;

  // --- Function enable, versions, probes ---
  int GetTypeID(char* text, int32_t size) override;
  // The generation's table; state 4 reads column 10 while the software-trigger flag is set.
  int GetFuncEnable(int32_t function, int32_t state) override;
  int CheckDeviceID(tagCAM_DEVICE_ID device) override;
  int GetVersionFromHW(tagCAM_DEVICE_ID device, char* text) override;
  int CheckHWVersion() override;
  int InitDefault() override;
  // "PCIF3:<board + 1>" when the board's interface name is "PCIF3".
  virtual int ProbeBoard(int32_t boardIndex, char* name, int32_t size);
  // "ZQ13:<board + 1>" or "ZQ20:<board + 1>" by the head's model code; the head is powered on to
  // ask and off again.
  virtual int ProbeHeadModel(int32_t boardIndex, char* name, int32_t size);
  // Head CPU memory byte by byte (parameter 136), only in state 1.
  int GetFWCPUMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  // 16 bytes of the board's flash data at address (parameter 125); no function or mode check.
  int GetFlsData(int mode, uint32_t address, uint16_t* data) override;

  // --- Head power and board events ---
  // off 0 switches the head on (instruction 39, or 57 with [Debug] DefaultEEPROMPowerON), 1 off
  // (41); waits about one second for the board's message.
  virtual int SetHeadPower(int off);
  // Records board messages 11, 12, 14, 15 and 25.
  int EstEventFunc(int32_t index, int64_t value, void* data) override;
  // *fitted := 1 when the head carries the extended image processor ("PWD").
  virtual int IsExtendImageProcessor(int* fitted);
  // Reads EEPROM words 2560 to 4095 into the head data block.
  virtual int ReadHeadDataBlock();
  virtual int PostInitDefault() { return 1; }

  // --- Firmware update ---
  int Update(int mode, tagCAM_EST_UPDATE_DATA* data) override;
  void ExecUpdateStep() override;
  int UpdateWritePacket(int32_t first, int32_t last) override;
  int UpdateEnd() override;
  tagVRELRESULT UpdateAllPacketEnd() override;

  // --- Work buffers ---
  int AttachSIAWorkBuffer(int mode, uint64_t count, uint64_t* sizes, void** buffers) override;
  int DetachSIAWorkBuffer(int mode) override;

  // --- Still capture and random trigger (CameraZQCIF3StillCapture.cpp, CameraZQCIF3RandomTrigger.cpp) ---
  // A capture runs on the application's thread (start, stop), the board event thread (message 2
  // arms the transfer, message 1224 completes it, both under the still-image mutex), the task
  // thread (task event 3 ends a pixel-shift series) and the timer thread (the time-out, without
  // the mutex). The phase moves by exchange, so that exactly one of them ends a capture and
  // reports callback 3.
  int CaptureSIA(int mode, void* buffer) override;
  int StopSIA(int mode) override;
  int ContinueSIACapture(int mode, void* buffer) override;
  int GetSIACaptureProgress(int mode, int32_t* percent, int32_t* done, int32_t* total) override;
  int StartSIACaptureProgressTime() override;
  int StartRandomTriggerCapture(int mode, void* buffer) override;
  int ContinueRandomTriggerCapture(int mode, void* buffer) override;
  int StopRandomTriggerCapture(int mode) override;
  // Board message 2 arms the still transfer; every other message goes to the base.
  tagVRELRESULT CameraBoardCallback(tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam, void* p1, void* p2,
                                    void* user) override;
  // Arms the transfer of the shot the head has exposed (phase 2 only); 1 when the board failed.
  virtual int RestartSIATransfer(int32_t shift);
  tagVRELRESULT ExecSIAReadDataComplete(uint64_t value, int64_t frameNumber, void* p1, void* data, void* p2) override;
  // A shot of a normal capture, a pixel-shift shot, a random-trigger shot, a software-trigger
  // shot (the base has none: 2).
  virtual int ExecSIACIF3SingleReadDataComplete();
  virtual int ExecSIACIF3ShiftReadDataComplete();
  virtual int ExecSIASingleComplete();
  virtual int ExecSIATriggerComplete() { return 2; }
  tagVRELNCODE meExecSIAAllShiftedImageComplete(int32_t index, int64_t value, void* data) override;
  // Ends the capture (state 4, phase 1, head and board stopped, development cancelled); 1 when
  // this call ended a running capture, 0 when it had ended already.
  int EndSIACapture();
  // Memory word 8200: the shots of the coming pixel-shift cycle.
  virtual int SetSIACaptureWord(uint8_t shots);
  // Head parameter 93: the shift pattern of a cycle.
  virtual int SetSIACaptureModeToFW(int32_t shiftMode, int32_t cycle);
  // The capture regions (head parameter 96) of the still settings; 0 on a board failure.
  virtual int GetSIACaptureRegion(uint32_t first[4], uint32_t second[4]);
  // [DEBUG] OutputRawFile: the block into a new "CaptureSIA_(...).bin" (never fails a capture).
  void OutputSIARawFile(const void* block, size_t bytes);
  // The software trigger's shutter check (the base: always TRUE).
  virtual int CheckSWTriggerShutterSpeed() { return 1; }
  // The model's still time-out procedure (timer thread).
  void ExecSIACIF3TimeOut(uint32_t timerId);
  int32_t SIACapturedFrames() const { return m_siaShotCounter.load(); }
  // Shots of the current pixel-shift set received so far.
  int32_t SIAShiftShots() const { return m_siaPartCounter.load(); }
  int64_t ExpectedSIADurationForTests() {
    zq::platform::MutexLock lock(m_siaProgressMutex);
    return m_siaProgress.expected;
  }

 protected:
  // Ends the capture with callback 3 and the error when it was still running, then releases
  // the still inputs.
  void FailSIACapture(int64_t error);
  // For a path holding the still-image mutex: ends the capture and, when it was running, stores
  // the error pair before the mutex goes, so that a stop waiting for it leaves its own answer as
  // the last pair. ReportSIAEnd then sends the report once the mutex is released.
  bool EndSIACaptureWithError(int64_t error);
  void ReportSIAEnd(bool ended, int64_t error);
  // The manager's inputs and the first work buffer's activation, when no other thread develops
  // (the still-image mutex can be had).
  void ReleaseStillInputs();
  // The raw pixels of a shot into the capture buffer; false when they do not fit it.
  bool CopyRawShot(tagE_IMAGETYPE type);
  // The first steps of a still capture on a board, shared by the single or pixel-shift capture
  // and the ZQ20's armed one: the capture regions, the capture buffer, the destination size, the
  // image types, the patch step, the time-out and the progress time, and the first read of a
  // virtual board. 0 when the patch step or the time-out fails (the error is set).
  int BeginSIACapture(void* buffer);

 public:
  // --- Read-only views for the models and tests ---
  int32_t PowerState() const { return m_powerState; }
  int32_t ExtendImageProcessorFlag() const { return m_extendImageProcessor; }
  const uint16_t* HeadDataBlock() const { return m_headDataBlock.get(); }
  IQelIPBuffer* FirstWorkBuffer() const { return m_workBuffer.get(); }
  IQelIPBuffer* SecondWorkBuffer() const { return m_outsideWorkBuffer.get(); }
  CRawProcMgr* RawProcManager() const { return m_rawProcMgr.get(); }
  CImageInfo2* ImageInfo2() const { return m_imageInfo2.get(); }
  // Tests replace the IP-buffer maker (null restores the common image library's).
  using IPBufferFactory = int32_t (*)(IQelIPBuffer** buffer);
  static IPBufferFactory SetIPBufferFactoryForTests(IPBufferFactory factory);
  // The software-trigger request flag (set by the ZQ20's software trigger).
  void SetSWTriggerRequest(bool on) { m_swTriggerRequest.store(on); }

  // The operations of the remaining feature areas that the models complete; the base answers
  // not supported (10). (The gained-exposure mode and the 3x4 matrix are forwarded to the parts
  // with the features.)
  int SetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE state) override;
  int GetLightPathShutterState(int mode, tagCAM_LIGHTPATH_SHUTTER_STATE* state) override;
  int SetEXPMode(int mode, tagCAM_EXP_MODE expMode) override;
  int SetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gainedMode) override;
  int GetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gainedMode) override;
  int SetEXPCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE sensitivity) override;
  int GetEXPCCDSensitivityMode(int mode, tagCAM_EXP_CCD_SENSITIVITY_MODE* sensitivity) override;
  int SetBBRGBOffset(int mode, int16_t red, int16_t green, int16_t blue) override;
  int SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) override;
  int SetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) override;
  int GetIP3x4Matrix(int mode, tagCAM_EST_DECIMAL (*matrix)[4]) override;
  int SetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) override;
  int GetIPChromaKeyMatrix(int mode, tagCAM_EST_DECIMAL (*matrix)[2]) override;
  int SetIPNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION noiseReduction) override;
  int GetIPNoiseReduction(int mode, tagCAM_IP_NOISE_REDUCTION* noiseReduction) override;
  int SetIPDarkImageTimes(int mode, int32_t times) override;
  int GetIPDarkImageTimes(int mode, int32_t* times) override;
  int SetSIAPreCaptureMode(int mode, tagCAM_SIA_PRECAPTUREMODE preCapture) override;
  int GetTemperature(int mode, tagCAM_TEMPERATURE_TYPE_EX type, double* temperature) override;
  int GetLightPathShutterCounter(int mode, uint32_t* counter) override;
  int GetFWMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  int SetBehaviorMode(int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) override;
  int GetImageInformation(int mode, CAM_IMAGE_INFO* info) override;
  int GetSIAImageInformation(int mode, CAM_SIA_IMAGE_INFO* info) override;

  // --- Live view (CameraZQCIF3LiveView.cpp) ---
  // Every transfer is one block: a 4096-byte header, words x lines 32-bit transfer words and an
  // 8192-byte trailer. The next frame's transfer is armed into the other of the two frame
  // buffers before the current one is copied out, so the head sends while the host copies.
  static constexpr uint32_t kHeaderBytes = 4096;
  static constexpr uint32_t kTrailerBytes = 8192;
  static constexpr uint32_t kBlockBytes = kHeaderBytes + kTrailerBytes;
  // The kind of block SetupFrameHeader patches.
  enum FrameKind : uint16_t { kFrameLive = 0, kFrameStillSingle = 1, kFrameStillShift = 2 };
  // The model's transfer geometry of an image type (all 0 for a type it does not have).
  struct TransData {
    int32_t words = 0;  // 32-bit transfer words a line
    int32_t lines = 0;
    uint32_t packetBytes = 0;
    int32_t transfers = 0;
  };
  int StartLVMovie(int mode, unsigned char* buffer) override;
  int ContinueLVMovie(int mode, unsigned char* buffer) override;
  int StopLVMovie(int mode) override;
  int SetLVBinningMode(int mode, tagCAM_LV_BINNING_MODE binning) override;
  int GetLVCCDImageType(int mode, tagCAM_LV_CCD_IMAGE_TYPE* type) override;
  int RestartLVMovie() override;
  int UpdateLVImageSize() override;
  int32_t PossessContinuativeLV(int32_t result) override;
  int32_t PossessPassContinuativeLV(int32_t result) override;
  int CopyLVImageData() override;
  int MaskTopAndBottomOfLVImageData(void* data, int32_t a, int32_t b, int32_t c) override;
  int MaskTopAndBottomOfSIAImageData(void* data, int32_t a, int32_t b, int32_t c) override;
  void ExecLVMovieMmTimeOutProc(uint32_t timerId) override;
  // The parts learn that frames start (again).
  virtual int NotifyPartsLVStart();
  // TRUE when the ROI controller exists and its ROI is active.
  virtual int IsLVROIEnabled();
  // The 16-bit live copy (the model may replace it).
  virtual int CopyLVSubImage(uint16_t* destination, int32_t destWidth, int32_t destHeight, const uint16_t* source,
                             int32_t sourceWidth, int32_t sourceHeight, int32_t roiLeft, int32_t roiTop,
                             int32_t roiWidth, int32_t roiHeight, int32_t orientation, int32_t shift);
  // Patches the driver's fields of a block's header; 0 for a null block.
  int SetupFrameHeader(uint8_t* block, uint16_t kind);
  uint32_t GetSIAHeaderSize() const { return kHeaderBytes; }
  uint32_t GetSIATrailerSize() const { return kTrailerBytes; }
  // The model's tables (the base has none: all 0).
  virtual TransData GetLvTransData(int32_t imageType);
  virtual TransData GetSIATransData(int32_t imageType);
  virtual int32_t GetTransPixelsPerWord(int32_t imageType);
  int32_t GetLvTransSizeX(int32_t imageType) override;
  int32_t GetLvTransSizeY(int32_t imageType) override;
  int32_t GetLvTransSizeXPixel(int32_t imageType) override;
  int32_t GetLvTransSizeYPixel(int32_t imageType) override;
  int32_t GetLvDMALineSize(int32_t imageType) override;
  uint32_t GetLvPacketSize(int32_t imageType) override;
  int32_t GetLvTotalTransNum(int32_t imageType) override;
  int32_t GetSIATransSizeX(int32_t imageType) override;
  int32_t GetSIATransSizeY(int32_t imageType) override;
  int32_t GetSIATransSizeXPixel(int32_t imageType) override;
  int32_t GetSIATransSizeYPixel(int32_t imageType) override;
  int32_t GetSIADMALineSize(int32_t imageType) override;
  uint32_t GetSIAPacketSize(int32_t imageType) override;
  int32_t GetSIATotalTransNum(int32_t imageType) override;
  // Regions between the application's live-view-ROI coordinates and sensor coordinates.
  int ConvertRegionToROI(tagCAM_RECTANGLE_EX* out, const tagCAM_RECTANGLE_EX* in);
  int ConvertRegionFromROI(tagCAM_RECTANGLE_EX* out, const tagCAM_RECTANGLE_EX* in);
  // Re-applies the ROI with the line mode halation, noise reduction and binning allow.
  int UpdateROILineMode();
  // *out := 1 when the board CPU firmware takes the new asymmetry command.
  int IsNewAsymmetryCmdFirmware(uint32_t* out);
  // Which optional development steps are on (each output may be null).
  virtual int GetNoiseReductionFlags(int* halation, int* noiseReduction);
  // Whether the ROI line read-out may be on: neither halation nor noise reduction, binning 0.
  int ROILineMode(int32_t binning);
  int32_t LVImageType() const { return m_lvImageType; }
  int32_t LVDestWidth() const { return m_lvDestWidth; }
  int32_t LVDestHeight() const { return m_lvDestHeight; }
  int32_t LVBinning() const { return m_lvBinning; }
  CROIControllerZQ* ROIController() const { return m_roiController.get(); }
  const CAM_IMAGE_INFO_V2& FrameRecord() const { return m_imageInfoV2; }

  // --- Still settings (CameraZQCIF3StillSettings.cpp) ---
  int SetSIABytesAChannel(int mode, int32_t bytes) override;
  int GetSIABytesAChannel(int mode, int32_t* bytes) override;
  int SetSIABinningMode(int mode, tagCAM_SIA_BINNING_MODE binning) override;
  int SetSIAImageSizeAndMode(int mode, int32_t width, int32_t height, tagCAM_SIA_SHIFT_MODE shift) override;
  int GetSIAImageSizeAndMode(int mode, int32_t* width, int32_t* height, tagCAM_SIA_SHIFT_MODE* shift) override;
  int GetSIACCDImageType(int mode, tagCAM_SIA_CCD_IMAGE_TYPE* type) override;
  // The model's size and mode check (the base accepts none) and binning rule.
  virtual int CheckSIAImageSizeAndMode(int32_t width, int32_t height, int32_t shift);
  virtual int IsSIABinningModeAllowed(int32_t binning, int32_t sizeId, int32_t shift);
  int32_t SIAShiftMode() const { return m_siaShiftMode; }

  // --- Still development and still copy (CameraZQCIF3StillDevelop.cpp, CameraZQCIF3StillCopy.cpp) ---
  // Board event thread under the still-image mutex (PrepareSIADevelopment also on the
  // application's thread in CaptureSIA and on the task thread before an accumulated series).
  // Clears and plans the raw-processing manager's progress for the coming still (nothing when
  // no development follows or there is no manager).
  virtual void PrepareSIADevelopment();
  // The step count PrepareSIADevelopment hands the manager for the current settings.
  uint16_t GetSIADevelopmentSteps();
  // Develops the single raw shot in the receive buffer into the capture buffer; 0 on any
  // failure (the caller ends the capture with 174). USERo is raised on every path.
  virtual int DevelopSIASingleImage();
  // Combines the pixel-shift shots held by the manager, develops and copies them (CCD types 1
  // and 7: the combined image unchanged); 0 on any failure. USERo is raised on every path.
  virtual int DevelopSIAShiftImage();
  // A fresh set of development LUTs (red, green, blue, edge), one reference each for the
  // caller; 0 (nothing handed out) for a null output or a failure.
  virtual int CreateIPCommands(IQelArray<unsigned short>** red, IQelArray<unsigned short>** green,
                               IQelArray<unsigned short>** blue, IQelArray<unsigned short>** edge);
  // Bytes of the image whose size decides the manager's strip count (the base: 0).
  virtual uint32_t GetSIADevelopBufferSize();
  // USERo output of the board (bit 16 of board memory word 108), read, modified and written.
  int SetUSERoToLow();
  int SetUSERoToHigh();
  // Camera-developed frames into the capture buffer (CCD type 0 only; 1 for every other image
  // type without copying).
  int CopySIAImageData(tagE_IMAGETYPE type) override;
  // Turns the capture buffer to the image processor's orientation (raw CCD types: nothing).
  int RotateSIAImage(tagE_IMAGETYPE type) override;
  // The rectangle of the destination that the copy writes (mirrored for the later turn).
  virtual int GetSIACopyRegion(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
  int GetSIACaptureImageSize(int mode, int32_t* width, int32_t* height, int32_t* fullWidth,
                             int32_t* fullHeight) override;
  int PluginGetSIAImageInfo(struct PLUGIN_IMAGE& image) override;
  // Set for the tests of the still copy: the capture buffer and its destination size, as
  // CaptureSIA sets them.
  void SetSIACaptureTargetForTests(void* buffer, int32_t width, int32_t height);
  // The still destination size of the current settings (the model's rule; the base's).
  virtual void GetSIAStillDestinationSize(int32_t* width, int32_t* height);
  // Steps of the developments: the manager's LUTs, bits, flag and mode; halation rejection and
  // noise reduction replacing *developed; the [Debug] key of the head data hand-over; the
  // scaling and the trimmed, accumulated copy into the capture buffer. Each 0 on failure.
  int SetupDevelopment(uint16_t bits);
  int CorrectDevelopedImage(IQelImage** developed, int halation, int noiseReduction);
  int32_t ReadDevelopEepromKey();
  int CopyDevelopedImage(IQelImage* developed, int32_t bytesAChannel, bool zeroBlock);

  // --- Stills: the steps the models' developments share ---
  // A development LUT set made from the four source tables (red, green, blue, edge; 16384
  // entries each), one reference each for the caller; 0 for a null output or source.
  static int CreateDevelopLUTs(const int16_t* const sources[4], IQelArray<unsigned short>** red,
                               IQelArray<unsigned short>** green, IQelArray<unsigned short>** blue,
                               IQelArray<unsigned short>** edge);
  // The second capture region and the size written into a combined image's header.
  int PatchCombinedHeader(IQelImage* combined);
  // Whether the current still settings develop on the host (the progress is then the
  // development's): CCD type 0 with 2 bytes a channel or a pixel-shift mode.
  virtual int IsDevelopedSIACapture();

 protected:
  // The scaling block of the developments (under the still-image mutex): kept from one still to
  // the next and grown only when a larger destination needs it, so that a still does not pay
  // for fresh pages of up to a hundred megabytes.
  uint8_t* SIAScaleBlock(size_t bytes, bool zeroed);
  std::unique_ptr<uint8_t[]> m_siaScaleBlock;
  size_t m_siaScaleBlockBytes = 0;

 public:
  // --- Features (CameraZQCIF3Features.cpp) ---
  int SetRandomTriggerCondition(int mode, int condition, int enable) override;
  int GetRandomTriggerCondition(int mode, int* condition, int* enable) override;
  int SetRandomTriggerConditionToFW(int mode, int type, int enable);
  int SetTriggerCondition(int mode, int source, int polarity, double delay, int invert, int edge, int enable) override;
  int GetTriggerCondition(int mode, int* source, int* polarity, double* delay, int* invert, int* edge,
                          int* enable) override;
  int GetTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state) override;
  int SetShiftBitsFor16(int32_t bits) override;
  int GetShiftBitsFor16(int32_t* bits) override;
  int SetBytesAChannel(int32_t bytes) override;
  int GetBytesAChannel(int32_t* bytes) override;
  int SetEXPAeHistRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetEXPAeHistRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetEXPAeHistCoef(int mode, double coefficient1, double coefficient2, double coefficient3) override;
  int GetEXPAeHistCoef(int mode, double* coefficient1, double* coefficient2, double* coefficient3) override;
  int SetEXPSFL2Param(int mode, tagCAM_AE_SFL2_MODE sfl2Mode, double parameter1, double parameter2) override;
  int SetAutoAETargetValueMode(int mode, int autoMode) override;
  int GetAutoAETargetValueMode(int mode, int* autoMode) override;
  int SetEXPTargetValue(int mode, uint32_t target) override;
  int SetExposureRotation(int mode, uint32_t count, tagCAM_ROTATE_RATIONALS* shutters) override;
  int GetExposureRotation(int mode, uint32_t* count, tagCAM_ROTATE_RATIONALS* shutters) override;
  int SetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE antiHalation, int32_t level, int32_t saturation,
                          int32_t strength) override;
  int GetAntiHalationMode(int mode, tagCAM_IP_ANTI_HALATION_MODE* antiHalation, int32_t* level, int32_t* saturation,
                          int32_t* strength, CAM_IP_NOISE_SUPPRESSION_INFO* info) override;
  int SetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE nrMode) override;
  int GetDevNoiseReductionMode(int mode, tagCAM_IP_DEV_NR_MODE* nrMode) override;
  int SetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE defects) override;
  int GetIPPixelDefectsMode(int mode, tagCAM_IP_PIXEC_DEFECTS_MODE* defects) override;
  int Set8ColorAdjustmentMode(int mode, tagCAM_IP_8COLOR_ADJUSTMENT_MODE adjustment, uint16_t value1, uint16_t value2,
                              uint16_t value3, uint32_t value4) override;
  int IsAntiHalationAvailable(int mode, int* available) override;
  int IsDevNoiseReductionAvailable(int mode, int* available) override;
  int GetWDRState(int mode, int* state) override;
  int SetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE bleach) override;
  int GetBleachCorrectionMode(int mode, tagCAM_IP_BLEACH_CORRECTION_MODE* bleach) override;
  int ApplyShadingCorrectionData(int mode, void* blackData, void* whiteData) override;
  int GetImageInformation2(int mode, void* header, void* footer) override;
  int SetAFEData(int mode, uint16_t address, uint32_t value) override;
  int SetIPOrientation(int mode, tagCAM_IP_ORIENTATION orientation, int32_t mount) override;
  int SetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) override;
  int SetEXPAeRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetEXPAeRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetFCSRegion(int mode, const tagCAM_RECTANGLE_EX* region) override;
  int GetFCSRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetWBRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int SetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) override;
  int GetBBRegion(int mode, tagCAM_RECTANGLE_EX* region) override;

 protected:
  // Reads the head status word; false with the converted error on a board failure.
  bool ReadStatus(uint16_t* status);
  // A key of section Debug of the driver's configuration file (0 when absent).
  int32_t ReadDebugKey(const char* key);
  // 1 when the board's FPGA is configured; else 0 with the converted error or 129.
  int CheckConfiguration();
  // Polls flag every 10 ms for the given rounds, then one more look; ends early (false) when the
  // camera is being deleted.
  bool AwaitFlag(const std::atomic<int32_t>& flag, int32_t rounds);
  // Ends the update: status bit 0x0100 cleared and written back, instruction 35, callback 16.
  void AbortUpdate(int64_t error);
  // The work buffers of InitializeCamera; 0 with 187 or 6.
  int SetupWorkBuffers(bool callerWorkBuffers);
  void ReleaseWorkBuffers();
  // Copies a part's error pair into the camera's and returns 0.
  template <typename Part>
  int PartFailed(Part* part);
  // The image processor's error, or 6 without one; returns 0.
  int ImageProcessorFailed();
  // The board object's DMA buffer a transfer lands in (index 0 or 1).
  unsigned char* ReceiveBuffer(int32_t index) { return m_frameBuffers[index & 1].data(); }
  // Arms the board's read into frame buffer `index` and starts the scan; the sum of results.
  int32_t ArmLVTransfer(int32_t index);
  // Arms the board's read into the other frame buffer and starts the scan; the sum of results.
  int32_t ArmNextLVTransfer();
  // A live frame's information read from its block (m_imageInfoV2, sized to the destination),
  // then the next transfer armed, so that live view goes on even when the information could not
  // be read. 0 when the arming fails, or (kCAM_CANNOT_HEAD_AND_FOOT_INFO set) when the information
  // could not be read.
  int TakeLVFrameInformation(uint8_t* block, uint32_t packet, int32_t destWidth, int32_t destHeight);
  // Arms the first transfer of a live view into frame buffer 0 and tells the head to start.
  void ArmFirstLVTransfer();
  // Lays the transfer out (ChooseLVTransfer) and takes buffer as the destination of that size;
  // false (error set) when no transfer fits.
  bool TakeLVDestination(unsigned char* buffer, tagE_IMAGETYPE* type);
  // Starts the live-view time-out timer; false (the timer error set) when it cannot start.
  bool StartLVTimeOut();
  // Programs the board for a live image type (extents and scan preparation).
  void PrepareLVTransfer(int32_t type);
  // Lays the live-view geometry out for the current settings (destination size and type); false
  // (error 6) for a type whose transfer does not fit the frame buffers.
  bool ChooseLVTransfer(int32_t* width, int32_t* height, tagE_IMAGETYPE* type);
  // Stamps a setting change that alters the frames (changed) or clears the stamp.
  void NoteSettingChange(bool changed);
  // Runs body between a pause and a restart of live view, under the live-view mutex.
  template <typename Body>
  int WithLVPaused(Body body);

  std::atomic<int32_t> m_powerEvent{0};
  int32_t m_randomTriggerType = 0;
  int32_t m_randomTriggerEnable = 0;
  int32_t m_extendImageProcessor = 0;
  int32_t m_siaShiftMode = 0;
  int32_t m_bleachMode = 0;
  std::unique_ptr<CImageInfo2> m_imageInfo2;
  std::unique_ptr<CRawProcMgr> m_rawProcMgr;
  CAM_IMAGE_INFO_V2 m_imageInfoV2{};
  CAM_IMAGE_INFO m_lvImageInfo{};
  unsigned char m_recordingInfo[120] = {};
  std::atomic<int32_t> m_updateStarted{0};
  std::atomic<int32_t> m_updateEnded{0};
  std::atomic<int32_t> m_headUpdateStarted{0};
  uint32_t m_captureRegions[2][4] = {};
  std::unique_ptr<uint16_t[]> m_headDataBlock;
  // The IP buffers are reference counted: their owner gives its reference back.
  struct IPBufferRelease {
    void operator()(IQelIPBuffer* buffer) const;
  };
  using IPBufferHold = std::unique_ptr<IQelIPBuffer, IPBufferRelease>;
  IPBufferHold m_workBuffer;         // the driver's blocks
  IPBufferHold m_outsideWorkBuffer;  // the application's blocks (caller work buffers)
  std::atomic<bool> m_swTriggerRequest{false};
  // Still capture: the ZQ20's software-trigger shot flag, whether the last capture delivered its
  // image (progress 100), and the shots of the current pixel-shift cycle count in
  // m_siaPartCounter (the base's transfer counter).
  std::atomic<bool> m_swTriggerShot{false};
  std::atomic<int32_t> m_siaDelivered{0};
  // Update progress (task thread once the update runs).
  const zq::cif3::tagUPDATE_AREA* m_updateArea = nullptr;
  uint32_t m_packetAddress = 0;
  int32_t m_packetsLeft = 0;
  // Live view: the ROI controller (every CIF3 model makes one), the frame buffer the armed
  // transfer lands in, the shift for 16-bit output, the gathered ROI rows.
  std::unique_ptr<CROIControllerZQ> m_roiController;
  int32_t m_lvReceiveIndex = 0;
  int32_t m_lvShiftBits16 = 6;
  std::vector<uint8_t> m_lvRoiBlock;
  std::vector<uint8_t> m_lvPackedBlock;
  // The setting-change stamp (ms with bit 0 set after a change, 0 for none) and the frames
  // counted since it.
  std::atomic<uint32_t> m_settingChangeStamp{0};
  std::atomic<uint32_t> m_settingChangeFrames{0};
};
