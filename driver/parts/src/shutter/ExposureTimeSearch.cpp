// Searches over a shutter-time table.
#include "parts/ExposureTimeSearch.h"

namespace zq::parts {

// Finds only an exact reference. It relies on references rising with the index, and *index is
// written only on a match.
bool DispersionBinarySearch(const CExposureTime& table, int32_t reference, int32_t* index) {
  int32_t lo = table.GetMinIndex();
  int32_t hi = table.GetMaxIndex();
  // A reference outside the first and last row fails at once, without searching.
  if (reference < table.GetReference(lo) || reference > table.GetReference(hi)) return false;
  while (hi >= lo) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t at = table.GetReference(mid);
    if (at == reference) {
      if (index != nullptr) *index = mid;
      return true;
    }
    if (at < reference) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return false;
}

// Finds the nearest index instead of only an exact one. The loop narrows lo and hi until they are
// adjacent rows that bracket the reference.
bool ContinuityBinarySearch(const CExposureTime& table, int32_t reference, int32_t* index) {
  int32_t lo = table.GetMinIndex();
  int32_t hi = table.GetMaxIndex();
  if (reference < table.GetReference(lo) || reference > table.GetReference(hi)) return false;
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t at = table.GetReference(mid);
    if (at == reference) {
      if (index != nullptr) *index = mid;
      return true;
    }
    if (at < reference) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // Exactly halfway takes the longer time.
  const int64_t below = static_cast<int64_t>(reference) - table.GetReference(lo);
  // The differences are computed in 64 bits so that references near the int32 limits cannot
  // overflow. Example: with 1000 at lo, 2000 at hi and a reference of 1400, below is 400 and above
  // is 600, so lo is chosen.
  const int64_t above = static_cast<int64_t>(table.GetReference(hi)) - reference;
  if (index != nullptr) *index = below < above ? lo : hi;
  return true;
}

// Reports the row at or just below `seconds` and the row after it. At or below the first value (or
// NaN) both are the first row, and at or above the last value both are the last row.
void BinarySearchNearestShutterSpeed(const CExposureTime& table, double seconds, int32_t* index, tagCAM_RATIONAL* time,
                                     tagCAM_RATIONAL* next) {
  const int32_t first = table.GetMinIndex();
  const int32_t last = table.GetMaxIndex();
  int32_t found = first;
  int32_t following = first;
  if (!(seconds > table.GetApp(first))) {  // also NaN
    found = following = first;
  } else if (seconds >= table.GetApp(last)) {
    found = following = last;
  } else {
    int32_t lo = first;
    int32_t hi = last;
    bool exact = false;
    // Keeps GetApp(lo) < seconds < GetApp(hi), which assumes values rise with the index, and stops
    // when the two rows are adjacent.
    while (hi - lo >= 2) {
      const int32_t mid = lo + (hi - lo) / 2;
      const double at = table.GetApp(mid);
      if (at == seconds) {
        found = mid;
        // An exact hit gives mid and the row after it. mid + 1 stays valid because mid < hi.
        following = mid + 1;
        exact = true;
        break;
      }
      if (at < seconds) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    if (!exact) {
      found = lo;
      following = hi;
    }
  }
  if (index != nullptr) *index = found;
  if (time != nullptr) *time = table.GetAppRational(found);
  if (next != nullptr) *next = table.GetAppRational(following);
}

int32_t GetSpeedIndex(const CExposureTime& table, tagCAM_RATIONAL time) {
  int32_t reference = 0;
  // Answers -1 for a zero denominator or when no row has exactly this reference.
  if (!CExposureTime::ReferenceOf(time.numerator, time.denominator, &reference)) return -1;
  int32_t index = -1;
  return DispersionBinarySearch(table, reference, &index) ? index : -1;
}

}  // namespace zq::parts
