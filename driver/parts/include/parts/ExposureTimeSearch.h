#pragma once
// The searches over a shutter-time table, which the exposure controller uses to find the entry
// for a time. Times are compared by reference (exact and nearest search) or as doubles computed
// from the application pairs (search from below).
//
// Thread-safe: pure functions of constant data.
#include <cstdint>

#include "driver/CamEnums.h"
#include "parts/ExposureTime.h"
#include "platform/Export.h"

namespace zq::parts {

// Exact search: the entry whose reference equals reference.
ZQ_EXPORT bool DispersionBinarySearch(const CExposureTime& table, int32_t reference, int32_t* index);
// Nearest search: the entry with the nearest reference, the longer one when exactly halfway;
// false below the first or above the last reference.
ZQ_EXPORT bool ContinuityBinarySearch(const CExposureTime& table, int32_t reference, int32_t* index);
// Search from below: the longest entry at or below seconds (the first entry for anything
// shorter, the last for anything longer), with the entry after it as the next time (the same
// entry at either end). Null outputs are skipped.
ZQ_EXPORT void BinarySearchNearestShutterSpeed(const CExposureTime& table, double seconds, int32_t* index,
                                               tagCAM_RATIONAL* time, tagCAM_RATIONAL* next);
// The index of a listed time (two rationals of equal value find the same entry), or -1 (also for
// a denominator of 0).
ZQ_EXPORT int32_t GetSpeedIndex(const CExposureTime& table, tagCAM_RATIONAL time);

}  // namespace zq::parts
