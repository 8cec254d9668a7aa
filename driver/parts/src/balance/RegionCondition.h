#pragma once
// Helpers the region-keeping parts (balancers, focus indicator) share: the converter's current
// live-view condition, the region a SetRegion call asks for, the stored region in today's
// condition, the sensor area words of a region, and the byte view of head reads.
#include <algorithm>
#include <cstdint>

#include "parts/CoordinatesConverter.h"
#include "parts/PartsTypes.h"

namespace zq::parts {

// The live-view condition of the converter now (all 0 without a converter).
inline tagCAM_LV_CONDITION CurrentLVCondition(CCoordinatesConverterZQ* converter) {
  tagCAM_LV_CONDITION condition{};
  if (converter == nullptr) return condition;
  tagCAM_LV_IMAGE_SIZE size{};
  tagCAM_LV_BINNING_MODE binning{};
  tagCAM_LV_ZOOM_RATE_VALUE rate{};
  tagCAM_IP_ORIENTATION orientation{};
  converter->GetLVImageSize(&condition.width, &condition.height, &size);
  converter->GetLVBinningMode(&binning);
  converter->GetLVZoom(&condition.zoomX, &condition.zoomY, &rate);
  converter->GetLVOrientation(&orientation);
  condition.imageSize = size;
  condition.binningMode = binning;
  condition.zoomRate = rate;
  condition.orientation = orientation;
  return condition;
}

// The region a SetRegion call asks for (the movie's full region for a null one) and its sensor
// coordinates; false when there is no converter or it refuses either step.
inline bool ResolveRegion(CCoordinatesConverterZQ* converter, const tagCAM_RECTANGLE_EX* region,
                          tagCAM_RECTANGLE_EX* wanted, tagCAM_CCD_REGION* sensor, int ignoreOrientation = 0) {
  if (region != nullptr) {
    *wanted = *region;
  } else if (converter == nullptr || converter->GetMovieFullRegion(wanted) == 0) {
    return false;
  }
  return converter != nullptr && converter->ConvertToCCDCoordinates(wanted, sensor, ignoreOrientation) != 0;
}

// A region stored under `condition`, re-expressed for the live-view condition now; the stored
// region as it is when there is no converter or it refuses.
inline void RegionInCurrentCondition(CCoordinatesConverterZQ* converter, const tagCAM_LV_CONDITION& condition,
                                     const tagCAM_RECTANGLE_EX& stored, tagCAM_RECTANGLE_EX* out) {
  if (converter == nullptr || converter->ConvertRegionInCurrentLVCondition(&condition, &stored, out, 0) == 0) {
    *out = stored;
  }
}

// The four area words (left, top, width, height, each cut to 16 bits) of a sensor region.
struct AreaWords {
  uint16_t words[4];
};
inline AreaWords ToAreaWords(const tagCAM_CCD_REGION& region) {
  return {{static_cast<uint16_t>(region.left), static_cast<uint16_t>(region.top), static_cast<uint16_t>(region.width),
           static_cast<uint16_t>(region.height)}};
}

// Sends the area words of `sensor` through send(words) unless `cached` and they equal `last`;
// `last` then keeps the words sent (after an uncached send only when `rememberUncached`). False
// when the send fails.
template <class Send>
bool SendAreaIfChanged(const tagCAM_CCD_REGION& sensor, bool cached, bool rememberUncached, uint16_t* last, Send send) {
  AreaWords area = ToAreaWords(sensor);
  if (cached && std::equal(area.words, area.words + 4, last)) return true;
  if (!send(area.words)) return false;
  if (cached || rememberUncached) std::copy(area.words, area.words + 4, last);
  return true;
}

// Byte i of words read from the head (little-endian words).
inline uint8_t ByteOf(const uint16_t* words, int i) {
  return static_cast<uint8_t>((words[i / 2] >> ((i % 2) * 8)) & 0xFF);
}

// The red, green and blue levels of a three-byte head read.
inline tagCAM_AREA_AVE_EX LevelsOf(const uint16_t* words) {
  return {ByteOf(words, 0), ByteOf(words, 1), ByteOf(words, 2)};
}

// a / b plus 1 when the remainder is at least b / 2 (integer division) and not 0; 0 for b = 0.
inline uint64_t RoundDiv(uint64_t a, uint64_t b) {
  if (b == 0) return 0;
  const uint64_t remainder = a % b;
  return a / b + (remainder != 0 && remainder >= b / 2 ? 1 : 0);
}

}  // namespace zq::parts
