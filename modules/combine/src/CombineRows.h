#pragma once
// The row kernels of the combinations, built once per instruction set by Highway, which picks
// one for the processor on the first call: the three-way interleave of the 3x3 combination and
// the parity selection of the shift-3CCD conversion.
//
// Threads: each call writes only the target samples it is given; the callers' row loops run them
// on the OpenMP worker threads.
#include <cstddef>
#include <cstdint>

namespace tindrel {

// target[3c + k] = sources[k][c] for c = 0 ... count - 1.
void InterleaveRow3(const uint16_t* const (&sources)[3], size_t count, uint16_t* target);

// Sites j = begin ... end - 1 (begin >= 1) of one source row of the shift-3CCD conversion, whose
// sample S_n is samples[n][j - kSampleColumnShift[n]], into the planes by the table of the shot
// count (kPlanes4Shots, kPlanes36Shots) for the row's parity: plane[0][j] = plane 0,
// plane[1][j] = (green 1 + green 2) >> 1, plane[2][j] = plane 2.
void ParityRow1(const uint16_t* const (&samples)[4], bool oddRow, uint32_t begin, uint32_t end,
                uint16_t* const (&plane)[3]);

// The same with the 36-shot table for the three column phases m of one plane row, whose sites
// interleave: plane[p][3j + m] takes site j of phases[m].
void ParityRow3(const uint16_t* const (&phases)[3][4], bool oddRow, uint32_t begin, uint32_t end,
                uint16_t* const (&plane)[3]);

}  // namespace tindrel
