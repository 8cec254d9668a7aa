#pragma once
// CCameraZQ11: the ZQ10's successor head. Beyond the ZQ10 it sends monochrome frames of 1 or 2
// bytes a sample and YCbCr 4:2:2 live frames (both decoded in place into the DMA buffer, which
// therefore holds two halves of decode factor x packet bytes: live frames are double-buffered),
// has an external-trigger condition with a delay, a behaviour mode and byte-wise reading of its
// firmware memory. Every setting that changes the head's live readout pauses live view, applies
// the change, restarts it and stamps the change time.
//
// Threads: as CCameraZQ. The live-view half flag and the shift bits are guarded by the live-view
// mutex; the trigger and memory operations run on the application's thread.
#include <cstdint>
#include <memory>

#include "driver/CameraZQ10.h"

class CColorFormat;

class ZQ_EXPORT CCameraZQ11 : public CCameraZQ10 {
 public:
  static constexpr uint32_t kDefaultFrameBufferBytes = 0xAA0000;

  explicit CCameraZQ11(uint32_t frameBufferBytes = kDefaultFrameBufferBytes);
  ~CCameraZQ11() override;

  int GetTypeID(char* text, int32_t size) override;
  int CreateCameraParts() override;
  // Hardware flag 1 always; the black balancer's RGB-offset correction off.
  int CheckHWVersion() override;
  int InitDefault7X() override;

  int SetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE gained) override;
  int GetEXPGainedExposureMode(int mode, tagCAM_EXP_GAINED_EXPOSURE_MODE* gained) override;
  // Under the live-view pause; stamps the change time when the colour changed.
  int SetIPColor(int mode, tagCAM_IP_COLOR_MODE color) override;
  int SetIPLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) override;
  int SetIPContrastMode(int mode, tagCAM_IP_CONTRAST_MODE contrast) override;
  // Byte by byte through parameters 128 (address >> 16) and 129 (low 16 bits, then the read).
  int GetFWMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  // Parameter 129 read as two words, the second replaced by the mode, both written to 128.
  int SetBehaviorMode(int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) override;
  // Firmware update: the head enters update mode by the status word (0x0100 added); the end of
  // the image is packet size 0xFFFFFFFF, the end of the update the status word 0.
  int Update(int mode, tagCAM_EST_UPDATE_DATA* data) override;
  tagVRELRESULT UpdateAllPacketEnd() override;
  int UpdateEnd() override;
  // Devices 2, 3 and 5 first look at a pending head error.
  int GetVersionFromHW(tagCAM_DEVICE_ID device, char* text) override;

  // --- Transfer geometry: one table for live view and stills ---
  TransData GetLvTransData(int32_t imageType) override;
  TransData GetSIATransData(int32_t imageType) override;
  virtual TransData GetTransGeometry(int32_t imageType);
  // Pixels a 32-bit word: 2 for types 14 to 16 and 24 to 28, 4 for 18 to 22, else 1.
  virtual int32_t GetTransDivision(int32_t imageType);
  // Decoded live frame size over transferred size: 4 for 1-byte grey, 2 for YCbCr, else 1.
  virtual int32_t GetLVDecodeType();
  int32_t GetSIACorrectTime(int32_t hardwareFlag, int32_t binning, int32_t imageType) override;

  // --- Live view ---
  int SelectLVImageTypeID(tagE_IMAGETYPE* type) override;
  int DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height) override;
  // YCbCr frames only: decoded into the destination in every orientation.
  bool DecodeLVImageDataInto(const unsigned char* transfer, int32_t width, int32_t height, unsigned char* destination,
                             int32_t orientation) override;
  int CheckColorAndBytesAChannel(tagCAM_IP_COLOR_MODE colorMode, int32_t bytesAChannel) override;
  int ExecLVPatchProcessInMovieStart() override;
  int RestartLVMovie() override;
  int32_t PrepareLV(int32_t result) override;
  int32_t PossessContinuativeLV(int32_t result) override;
  int32_t PossessPassContinuativeLV(int32_t result) override;
  int32_t GetLVPassCount(int32_t count) override;
  int32_t LiveStopFirmAndDMA() override;
  int MaskTopAndBottomOfLVImageData(void* buffer, int32_t width, int32_t height, int32_t lines) override;
  int SetShiftBitsFor16(int32_t bits) override;
  int GetShiftBitsFor16(int32_t* bits) override;
  int SetBytesAChannel(int32_t bytes) override;
  int GetBytesAChannel(int32_t* bytes) override;
  // Where half k (0 or 1) of the double-buffered DMA buffer starts.
  size_t LVHalfOffset(int32_t half);

  // --- Still capture ---
  int SelectSIASingleImageTypeID(tagE_IMAGETYPE* type) override;
  int SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) override;
  int CheckSIAColor() override;
  tagE_IMAGETYPE ResizeSIAImage(tagE_IMAGETYPE type) override;
  int RotateSIAImage(tagE_IMAGETYPE type) override;
  // The trigger delay when the capture waits for an external trigger (third condition value 1,
  // trigger state 0).
  int GetSIAProgressDelayMs(double* ms) override;
  int32_t SIASourceBytesPerPixel(tagE_IMAGETYPE type) override;
  int ConvertSIACopyTrimming(const SIACopyFrame& frame, tagCAM_RECTANGLE_EX* region) override;
  int CopySIAPixels(tagE_IMAGETYPE type, const SIAPixelCopy& copy) override;

  // --- Trigger, lifecycle checks ---
  int SetTriggerCondition(int mode, int first, int second, double delay, int third, int fourth, int fifth) override;
  int GetTriggerCondition(int mode, int* first, int* second, double* delay, int* third, int* fourth,
                          int* fifth) override;
  int SetTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX state) override;
  int GetTriggerState(int mode, tagCAM_EXTERNAL_TRIGGER_STATE_EX* state) override;
  int CheckDeviceID(tagCAM_DEVICE_ID device) override;
  int CheckInit(uint16_t status) override;
  int CheckPrePowerOn(uint16_t status) override;
  int IsInitializeParam() override { return 1; }
  int PreInit() override;
  // The head's colour space as the model needs it (ZQ11: nothing to do).
  virtual int ApplyIPColorSpace();

  int32_t LVShiftBits() const { return m_lvShiftBits; }
  int32_t LVHalf() const { return m_lvHalf; }

 protected:
  // The pause, change and restart shared by the live-view settings; stamps the change time
  // (or clears the stamp) when stamp is set. Returns the change's result.
  template <typename Change>
  int UnderLVPause(bool stamp, bool changed, Change change);
  // Stores the converted head error (error 152 included) after the status word showed one;
  // returns the converted code.
  int32_t ReadHeadError();
  // The trimming region (still coordinates, converted in the live view's orientation) mirrored
  // back into the sensor's orientation within the captured size.
  int MirrorSIATrimming(const SIACopyFrame& frame, tagCAM_RECTANGLE_EX* region);

  std::unique_ptr<CColorFormat> m_colorFormat;
  int32_t m_lvShiftBits = 0;  // operation 333, applied to 2-byte live samples
  int32_t m_lvHalf = 1;       // the half of the DMA buffer the board fills next
};
