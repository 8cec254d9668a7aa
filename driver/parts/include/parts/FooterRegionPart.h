#pragma once
// The region handling the CIF3-generation (ZQ13) parts share that take their values from the
// footer record: SetRegion writes the sensor area only when it changed, SetRegion2 always writes
// it and ignores the orientation, GetRegion2 gives the region as GetRegion does. Each part says
// in SetRegionWith how it checks the call and sends the area.
//
// Threads: as the part it extends (the region on application threads).
#include <cstdint>
#include <utility>

#include "driver/CamTypes.h"
#include "parts/PartsTypes.h"

template <class Base>
class CFooterRegionPart : public Base {
 public:
  int SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) override { return SetRegionWith(mode, region, 0, true); }
  int SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) override { return SetRegionWith(mode, region, 1, false); }
  int GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) override { return this->GetRegion(mode, region); }

 protected:
  template <class... BaseArgs>
  explicit CFooterRegionPart(const CAM_IMAGE_INFO_V2* record, BaseArgs&&... baseArgs)
      : Base(std::forward<BaseArgs>(baseArgs)...), m_recordV2(record) {}

  // Sets the region; `cached` skips writing an area equal to the last one sent.
  virtual int SetRegionWith(int mode, const tagCAM_RECTANGLE_EX* region, int ignoreOrientation, bool cached) = 0;

  const CAM_IMAGE_INFO_V2* m_recordV2;
  // The area words last sent to the head.
  uint16_t m_lastArea[4] = {0, 0, 0, 0};
};
