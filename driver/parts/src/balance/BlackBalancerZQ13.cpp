// The ZQ13 black balancer (work in progress).
#include "parts/BlackBalancer.h"

CBlackBalancerZQ13::CBlackBalancerZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record,
                                       int32_t acceptCount)
    : CBlackBalancerZQ(context, acceptCount), m_recordV2(record) {}
int CBlackBalancerZQ13::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) { return SetRegionWith(mode, region, 0, true); }
int CBlackBalancerZQ13::SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) { return SetRegionWith(mode, region, 1, false); }
int CBlackBalancerZQ13::GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) { return GetRegion(mode, region); }
int CBlackBalancerZQ13::AvePixels(int, tagCAM_AREA_AVE_EX*) { return 0; }
int CBlackBalancerZQ13::CalibrateBalance() { return 0; }
int CBlackBalancerZQ13::SetRegionWith(int, const tagCAM_RECTANGLE_EX*, int, bool) { return 0; }
