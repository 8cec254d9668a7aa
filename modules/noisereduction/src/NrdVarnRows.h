#pragma once
// The row kernel of the per-stage filter (NrdVarn.cpp): one plane of one result row, from planes
// held apart (one sample per pixel). Compiled once per instruction set and chosen for the
// processor on the first call; every form gives the integers of the plain formulas.
//
// Threads: a call writes only its own output row; any number of rows may run at once.
#include <cstddef>
#include <cstdint>

namespace nostrid {

// One plane's constants at the stage in hand.
struct NrPlaneConstants {
  bool structureFromLow, orientationFromLow, fullSmoothing;
  int varTh, varSlope, coefMax, coefMin, smtTh, smtSlope, crGainMin, thr, orGain, nrGain;
};

// One plane of one result row. d and l point at the sample of D and L that result pixel 0
// corresponds to, in planes of dStride and lStride samples a row; sigma holds the noise level of
// every pixel of the row. e: the shift to 6 bits; lo, hi: the detail range; wC, wN, wF, sh: the
// reference weights and their shift; last: the reduced form of the last stage.
struct NrRowJob {
  const int16_t* d = nullptr;
  const int16_t* l = nullptr;
  ptrdiff_t dStride = 0, lStride = 0;
  const int32_t* sigma = nullptr;
  int16_t* out = nullptr;
  int width = 0;
  int e = 0, lo = 0, hi = 0, wC = 0, wN = 0, wF = 0, sh = 0;
  bool last = false;
  NrPlaneConstants plane{};
};

void FilterPlaneRow(const NrRowJob& job);

}  // namespace nostrid
