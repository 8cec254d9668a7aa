// The ZQ13 focus indicator (work in progress).
#include "parts/FocusIndicator.h"

CFocusIndicatorZQ13::CFocusIndicatorZQ13(const tagCAM_PARTS_CONTEXT* context, const CAM_IMAGE_INFO_V2* record)
    : CFocusIndicatorZQ12(context, nullptr), m_recordV2(record) {}
int CFocusIndicatorZQ13::SetRegion(int mode, const tagCAM_RECTANGLE_EX* region) { return SetRegionWith(mode, region, 0, true); }
int CFocusIndicatorZQ13::SetRegion2(int mode, const tagCAM_RECTANGLE_EX* region) { return SetRegionWith(mode, region, 1, false); }
int CFocusIndicatorZQ13::GetRegion2(int mode, tagCAM_RECTANGLE_EX* region) { return GetRegion(mode, region); }
int CFocusIndicatorZQ13::AvePixels(int, tagCAM_AREA_AVE_EX*) { return 0; }
int CFocusIndicatorZQ13::MeasureRaw(uint32_t*, bool* measured) { *measured = false; return 1; }
int CFocusIndicatorZQ13::SetRegionWith(int, const tagCAM_RECTANGLE_EX*, int, bool) { return 0; }
