#pragma once
// CCameraZQ12: the ZQ11's successor head. Every transfer carries a 4096-byte header and a
// 4096-byte footer, read into the camera's image-information record (CAM_IMAGE_INFO) that the
// exposure controller, focus indicator and white balancer take their sums from, and from which
// the live (callback 2) and recording (callback 7) frame-information records are filled. The
// head is powered on and off by instruction and acknowledges each change by a notification; its
// pixel-shift stills are larger than the image delivered, which is cut from them.
//
// Threads: as CCameraZQ. The acknowledgement flags are atomics: the power flags are set on the
// task thread (task event 15), the update flags on the board's event thread, and the waits read
// them on the application's thread. The image-information record is written under the live-view
// mutex (live frames) or the still-image mutex (still transfers).
#include <atomic>
#include <cstdint>
#include <vector>

#include "driver/CamTypes.h"
#include "driver/CameraZQ11.h"

class ZQ_EXPORT CCameraZQ12 : public CCameraZQ11 {
 public:
  static constexpr uint32_t kDefaultFrameBufferBytes = 0xAB0000;
  // Header plus footer of every transfer.
  static constexpr uint32_t kFrameBlockBytes = 8192;

  explicit CCameraZQ12(uint32_t frameBufferBytes = kDefaultFrameBufferBytes);
  ~CCameraZQ12() override;

  int GetTypeID(char* text, int32_t size) override;
  int CreateCameraCommonParts() override;
  int CreateCameraParts() override;

  // Power on by instruction 39 and its acknowledgement, then instruction 37.
  int InitCamera(int mode, void* initializeParameters) override;
  // Power off by instruction 41 and its acknowledgement, then the camera goes.
  int DeleteCamera(int mode) override;
  int SetPowerState(int mode, tagCAM_POWER_STATE state) override;
  // Under the live-view mutex without a pause; stamps the change time.
  int SetIPLuminanceLevel(int mode, const tagCAM_IP_LEVEL_ADJUST_EX* level) override;
  // Words of the head CPU's memory through parameters 135 (address) and 136 (data).
  int GetFWCPUMemoryData(int mode, uint32_t address, uint32_t count, unsigned char* data) override;
  // Parameter 133 := {code, argument}.
  int SetBehaviorMode(int mode, tagCAM_EST_BEHAVIOR_MODE behavior, uint32_t value) override;
  // Firmware update: instruction 33 and its acknowledgement (10 s) start it; packets hold at
  // most 32768 bytes; parameter 123 := 1 ends the image, instruction 35 and its acknowledgement
  // end the update.
  int Update(int mode, tagCAM_EST_UPDATE_DATA* data) override;
  int UpdateWritePacket(int32_t first, int32_t last) override;
  tagVRELRESULT UpdateAllPacketEnd() override;
  int UpdateEnd() override;
  int GetImageInformation(int mode, CAM_IMAGE_INFO* info) override;
  int GetSIAImageInformation(int mode, CAM_SIA_IMAGE_INFO* info) override;
  // Notifications 11, 12, 14 and 15 set the acknowledgement flags; 20 completes the asynchronous
  // transfer and asks the link for the received frame.
  int EstEventFunc(int32_t index, int64_t value, void* data) override;

  // --- Geometry and sizes ---
  TransData GetLvTransData(int32_t imageType) override;
  TransData GetSIATransData(int32_t imageType) override;
  int32_t GetSIATransSizeXPixel(int32_t imageType) override;
  int GetSIAImageSizeAcceptable(int32_t binning, int32_t sizeId, int32_t* width, int32_t* height) override;
  int32_t GetLVDecodeType() override;
  // Bytes a pixel of a frame by its header's colour and sample-width bits (0: no pixel size).
  static int32_t FrameBytesPerPixel(const CAM_IMAGE_INFO& info);

  // --- Live view ---
  int SelectLVImageTypeID(tagE_IMAGETYPE* type) override;
  int DecodeLVImageData(unsigned char* buffer, int32_t width, int32_t height) override;
  int CheckColorAndBytesAChannel(tagCAM_IP_COLOR_MODE, int32_t) override { return 1; }
  int32_t PossessContinuativeLV(int32_t result) override;
  // Parses the frame in the half that was just filled, drops the frames that are not this live
  // view's (the MC mark, another colour, binning or size) and copies the rest; 0 for a frame
  // whose header or footer does not read, or whose pixels cannot be decoded in the half.
  int CopyLVImageData() override;
  int SetLvInformation() override;
  int SetRecInformation() override;

  // --- Still capture ---
  int SelectSIAShiftImageTypeID(tagE_IMAGETYPE* type) override;
  int DescribeSIACopyFrame(tagE_IMAGETYPE type, SIACopyFrame* frame) override;
  int ConvertSIACopyTrimming(const SIACopyFrame& frame, tagCAM_RECTANGLE_EX* region) override;
  CAM_IMAGE_INFO* SIAImageInformationRecord() override { return &m_imageInfo; }

  // --- Lifecycle ---
  int CheckInit(uint16_t) override { return 1; }
  int CheckPrePowerOn(uint16_t) override { return 1; }
  int PreInit() override { return 1; }
  int32_t SetCallbackConditions() override;
  void CompleteAsynchronous() override;
  int ApplyIPColorSpace() override;

  // The records, for the callbacks and the parts (owned by the camera).
  const CAM_IMAGE_INFO& ImageInformation() const { return m_imageInfo; }
  const CAM_LV_FRAME_INFO& LiveFrameInformation() const { return m_lvRecord; }

 protected:
  // Sends the instruction and polls the acknowledgement flag every 10 ms, at most 100 times;
  // the flag is cleared before the instruction, so that a late acknowledgement of an earlier
  // request cannot end this wait. 0 with the error stored (125 without an acknowledgement).
  int InstructAndAwait(tagE_INSID instruction, std::atomic<int32_t>& flag);
  // The FPGA check of the power operations: 0 with 129 (or the converted error).
  int CheckConfiguration();

  CAM_IMAGE_INFO m_imageInfo{};
  CAM_LV_FRAME_INFO m_lvRecord{};
  CAM_REC_FRAME_INFO m_recRecord{};
  std::atomic<int32_t> m_powerOnAck{0};
  std::atomic<int32_t> m_powerOffAck{0};
  std::atomic<int32_t> m_updateStartAck{0};
  std::atomic<int32_t> m_updateEndAck{0};
  // The colour frame of 2 bytes a channel, resized before it is unpacked to 16-bit samples.
  std::vector<unsigned char> m_lvColourScratch;
};
