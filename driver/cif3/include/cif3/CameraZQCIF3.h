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

#include "cif3/UpdateAreaTable.h"
#include "driver/CamTypes.h"
#include "driver/CameraZQ.h"

class CImageInfo2;
class CRawProcMgr;
class IQelIPBuffer;

class ZQ_EXPORT CCameraZQCIF3 : public CCameraZQ {
 public:
  // Frame-buffer bytes of the bare board object and of the enumeration's probe objects.
  static constexpr uint32_t kBoardObjectFrameBufferBytes = 0x550000;
  static constexpr uint32_t kProbeFrameBufferBytes = 7680000;
  // The class-type text of the CIF3 base (and of the ZQ13).
  static constexpr const char* kTypeID = "CCameraZQ13";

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

  // --- Read-only views for the models and tests ---
  int32_t PowerState() const { return m_powerState; }
  int32_t ExtendImageProcessorFlag() const { return m_extendImageProcessor; }
  const uint16_t* HeadDataBlock() const { return m_headDataBlock.get(); }
  IQelIPBuffer* FirstWorkBuffer() const { return m_workBuffer; }
  IQelIPBuffer* SecondWorkBuffer() const { return m_outsideWorkBuffer; }
  CRawProcMgr* RawProcManager() const { return m_rawProcMgr.get(); }
  CImageInfo2* ImageInfo2() const { return m_imageInfo2.get(); }
  // Tests replace the IP-buffer maker (null restores the common image library's).
  using IPBufferFactory = int32_t (*)(IQelIPBuffer** buffer);
  static IPBufferFactory SetIPBufferFactoryForTests(IPBufferFactory factory);
  // The software-trigger request flag (set by the ZQ20's software trigger).
  void SetSWTriggerRequest(bool on) { m_swTriggerRequest.store(on); }

  // The operations of the remaining feature areas that the models complete; the base answers
  // not supported (10).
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
  IQelIPBuffer* m_workBuffer = nullptr;         // the driver's blocks
  IQelIPBuffer* m_outsideWorkBuffer = nullptr;  // the application's blocks (caller work buffers)
  std::atomic<bool> m_swTriggerRequest{false};
  // Update progress (task thread once the update runs).
  const zq::cif3::tagUPDATE_AREA* m_updateArea = nullptr;
  uint32_t m_packetAddress = 0;
  int32_t m_packetsLeft = 0;
};
