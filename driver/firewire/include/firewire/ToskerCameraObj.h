#pragma once
// CToskerCameraObj: the driver of the ZQ36 head, a FireWire camera object with a 2448 x 1920
// sensor read out at three widths (2448, 1224, 612). It keeps the register access, permissions,
// transfer, timers and recording of CBrambelCameraObj and adds:
// - regions of interest for live view and still capture, cut partly by the head (an aligned
//   Format 7 window in mode 0) and partly by the driver (a crop of the converted frame);
// - the AE, focus and white-balance measuring areas that the head keeps in advanced registers,
//   mapped between the application's output coordinates and the sensor's;
// - Format 7 modes 0-5 and the conversion with resample and crop through a staging buffer.
//
// Threads: as CBrambelCameraObj. The conversions run on the transfer thread under the transfer
// lock; every other operation on the application's thread (the initialisation's last step on the
// initialisation thread). Regions and areas are settings fields and are not locked.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "firewire/BrambelCameraObj.h"
#include "firewire/ToskerRegions.h"
#include "platform/Export.h"

// The measuring-area registers of the ZQ36 head (advanced space): x, width, y and height from
// each value offset, with their inquiries 0x300 below.
namespace fwarea {
constexpr uint32_t kAe = 0x810;
constexpr uint32_t kFocus = 0x860;
constexpr uint32_t kWb = 0x870;
constexpr uint32_t kInquiryBelowValue = 0x300;
}  // namespace fwarea

class ZQ_EXPORT CToskerCameraObj : public CBrambelCameraObj {
 public:
  static constexpr uint32_t kToskerFrameBufferBytes = 56401920;  // three frames of 2448 x 1920 x 4
  static constexpr size_t kStagingBytes = 18800640;              // 2448 x 1920 x 4
  static constexpr FwRect kNoRegion{-1, -1, -1, -1};
  // Record output of the head.
  static constexpr int32_t kRecordWidth = 408, kRecordHeight = 320;

  CToskerCameraObj(K1394AdapterHandle adapter, uint8_t nodeId, uint8_t speedCode, uint8_t irmNodeId);
  ~CToskerCameraObj() override;

  // --- Operations replaced ---
  BOOL InitCameraThread() override;
  BOOL GetEXPAeRegion(FwRect* region) override;
  BOOL GetFCSRegion(FwRect* region) override;
  // Advanced 0x860..0x86C (x, width, y, height) as {x, y, x + width, y + height}.
  BOOL ReadFocusRegion(FwRect* region) override;
  BOOL SetWBMode(int32_t mode) override;
  // Mode 0 with the region's window when a region of interest is in effect, else the mode of the
  // size and binning (1224 x 960: 1 or 2 with binning 1; 612 x 480: 3 or 4 with binning 2;
  // 2448 x 1920: 5). region: the given one or the aligned live ROI.
  BOOL SetVideoFormat(int32_t width, int32_t height, int32_t binning, int32_t colourSelector,
                      const FwRect* region) override;
  // The conversions with the regions of interest: resample to the aligned ROI's output size and
  // crop the requested ROI out of it. A frame larger than the output is converted into the
  // staging buffer first, so the destination never receives more than the output size.
  BOOL ConvertFrameToRGB32() override;
  BOOL ConvertFrameToRGB24() override;
  BOOL CopyFrameRGB24() override;
  BOOL CheckAeRegion(const FwRect* region, uint8_t force, uint8_t skipPermission) override;
  BOOL CheckFCSRegion(const FwRect* region, uint8_t force, uint8_t skipPermission) override;
  BOOL CheckWBRegion(const FwRect* region, uint8_t force, uint8_t skipPermission, uint8_t write) override;
  BOOL GetWBRegion(FwRect* region) override;
  BOOL SetLVROI(const FwRect* roi) override;
  BOOL GetLVROI(FwRect* roi) override;
  BOOL SetRECROI(const FwRect* roi) override;
  BOOL GetRECROI(FwRect* roi) override;
  BOOL SetSIAROI(const FwRect* roi) override;
  BOOL GetSIAROI(FwRect* roi) override;
  BOOL GetROIInfo(int32_t* width, int32_t* height, int32_t* a, int32_t* b) override;
  BOOL ExecOnePushWB() override;
  BOOL SetAeRegion(const FwRect* region) override;
  BOOL SetFCSRegion(const FwRect* region) override;
  BOOL SetWBRegion(const FwRect* region) override;
  BOOL SetWBYUVGain(double y, double u, double v) override;
  BOOL GetWBYUVGain(double* y, double* u, double* v) override;

  // Resamples in place a 16-bit one-channel image of the record ROI's size to 408 x 320.
  BOOL ConvertROIFrame(uint16_t* samples);

  // --- What the object holds (sensor coordinates for ROIs, output coordinates for areas) ---
  FwRect LiveRoiRequested() const { return m_lvRoiRequested; }
  FwRect LiveRoiAligned() const { return m_lvRoiAligned; }
  FwRect StillRoiRequested() const { return m_siaRoiRequested; }
  FwRect StillRoiAligned() const { return m_siaRoiAligned; }
  FwRect AeArea() const { return m_aeRegion; }
  FwRect FocusArea() const { return m_focusRegion; }
  FwRect WbArea() const { return m_wbArea; }
  FwRect PendingAe() const { return m_pendingAe; }
  FwRect PendingFocus() const { return m_pendingFocus; }
  FwRect PendingWb() const { return m_pendingWb; }

 protected:
  const std::array<uint32_t, 3>& IsoGains() const override;

  enum class MeasuringArea { kAe, kFocus };
  // The region asked for (null: the live frame) fitted to the live ROI and checked (error 3).
  BOOL AdjustArea(const FwRect* region, FwRect* adjusted);
  bool InsideAlignedLiveRoi(const FwRect& region) const;
  BOOL CheckMeasuringArea(MeasuringArea kind, const FwRect* region, uint8_t force, uint8_t skipPermission);
  // Writes x, width, y and height from a value offset; FALSE when a write fails.
  BOOL WriteArea(uint32_t valueOffset, const FwRect& area);
  BOOL ReadArea(uint32_t valueOffset, FwRect* area);
  // The WB area to the head, in sensor coordinates while a live ROI is in effect.
  BOOL SetWBArea(const FwRect& area);
  // A pending region applied by the next live-view start.
  BOOL SetPendingRegion(FwRect* pending, const FwRect* region);
  // The areas after a new live ROI or size, applied at once while idle. In automatic white
  // balance the head measures frame, and wbKept becomes the WB area.
  void ApplyAreasNow(const FwRect& ae, const FwRect& focus, const FwRect& wb, const FwRect& wbKept,
                     const FwRect& frame);
  bool LiveRoiInEffect() const;
  template <typename Convert>
  BOOL ConvertWithRegions(int32_t bytesPerPixel, Convert convert);

  // Regions of interest (sensor coordinates).
  FwRect m_lvRoiRequested = fwroi::kFullSensor;
  FwRect m_lvRoiAligned = fwroi::kFullSensor;
  FwRect m_siaRoiRequested = fwroi::kFullSensor;
  FwRect m_siaRoiAligned = fwroi::kFullSensor;
  FwRect m_recRegion{0, 0, fwroi::kSensorWidth, fwroi::kSensorHeight};
  FwRect m_recRoi{0, 0, fwroi::kSensorWidth, fwroi::kSensorHeight};
  // The WB area last written to the head (the AE and focus areas are m_aeRegion and m_focusRegion).
  FwRect m_wbArea{0, 0, fwroi::kSensorWidth, fwroi::kSensorHeight};
  // The regions as the application gave them, after adjustment.
  FwRect m_appAe{0, 0, fwroi::kSensorWidth, fwroi::kSensorHeight};
  FwRect m_appFocus{0, 0, fwroi::kSensorWidth, fwroi::kSensorHeight};
  FwRect m_appWb{0, 0, fwroi::kSensorWidth, fwroi::kSensorHeight};
  // Applied at the next live-view start; kNoRegion when none.
  FwRect m_pendingAe = kNoRegion;
  FwRect m_pendingWb = kNoRegion;
  FwRect m_pendingFocus = kNoRegion;
  int32_t m_skipPendingRegions = 0;
  // The converted frame before its resample and crop.
  std::unique_ptr<uint8_t[]> m_staging;
};
