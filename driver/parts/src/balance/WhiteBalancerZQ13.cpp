// The ZQ13 white balancer (work in progress).
#include "parts/WhiteBalancer.h"

CWhiteBalancerZQ13::CWhiteBalancerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                       int32_t acceptCount)
    : CWhiteBalancerZQ10(context, acceptCount), m_recordV2(record) {}
int CWhiteBalancerZQ13::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) { return SetRegionWith(mode, region, 0, true); }
int CWhiteBalancerZQ13::SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) { return SetRegionWith(mode, region, 1, false); }
int CWhiteBalancerZQ13::GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) { return GetRegion(mode, region); }
int CWhiteBalancerZQ13::AvePixels(int, tagCAM_AREA_AVE_EX*) { return 0; }
int CWhiteBalancerZQ13::CalibrateBalance() { return 0; }
int CWhiteBalancerZQ13::SetRegionWith(int, const tagCAM_RECTANGLE_EX*, int, bool) { return 0; }
