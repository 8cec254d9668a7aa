#pragma once
// The noise-reduction algorithm: a padded low-pass pyramid of one to three stages; from the
// coarsest stage back to full resolution each stage's detail is filtered (NrdVarn) and added to
// the up-sampled coarser result, and the result is cropped back to the input's size.
//
// All arithmetic is on signed 16-bit samples computed in 32-bit integers with arithmetic right
// shifts; results are stored as their low 16 bits. Every message goes to the work context's
// error-log list at level 4000.
//
// Threads: the caller's; the filters split rows among OpenMP worker threads (static schedule,
// each worker writes only its own rows), so results do not depend on the thread count.
#include <cstdint>

#include "NrTypes.h"

namespace nostrid {

// The effective bits the algorithm takes. Above 14 bits the coring threshold's product leaves
// 32 bits for noise levels the model can give, so deeper samples are refused.
inline constexpr int kNrMinBits = 8;
inline constexpr int kNrMaxBits = 14;

// The largest padded width or height the 16-bit level sizes hold.
inline constexpr uint32_t kNrMaxPaddedSide = 32767;

// Border and padded size of an image of width x height for a valid parameter set.
struct NrPadding {
  int margin;  // M, added on the left and at the top
  int right;
  int bottom;
  uint64_t paddedWidth;
  uint64_t paddedHeight;
};
NrPadding PaddingFor(const NrVarnParam& param, uint64_t width, uint64_t height);

// σ of level lv (0 ... 1.5 * 2^bits) for the nine knots and the gain in sixteenths: the noise
// model's eight linear segments, stored as its low 16 bits.
int16_t NrSigma(const int16_t* knots, int gain, int lv, int bits);

bool IsValidParam(NrWork* work, const NrVarnParam* param);
bool NoiseReductionVarn(NrWork* work, const NrImage* in, NrVarnParam* param, NrImage* out);
bool RunNryVarn(NrWork* work, int16_t* result, int16_t* padded, NrVarnParam* param, uint32_t* width, uint32_t* height,
                int8_t bits);
bool Lpf1Down(NrWork* work, int16_t* dst, int16_t* src, int stage, NrVarnParam* param);
bool UpLpf2(NrWork* work, int16_t* dst, int16_t* src, int stage, NrVarnParam* param);
bool UpLpf2Add(NrWork* work, int16_t* result, int16_t* scratch, int16_t* coarser, int8_t bits, int8_t stage,
               NrVarnParam* param);
bool NrdVarn(NrWork* work, int16_t* result, int16_t* stageImage, int16_t* prediction, int8_t bits, int8_t stage,
             NrVarnParam* param);
bool CpyBndry(NrWork* work, int16_t* dst, const int16_t* src, int left, int right, int top, int bottom, int width,
              int height);
bool Crop(NrWork* work, int16_t* dst, const int16_t* src, int srcWidth, int srcHeight, int width, int height);

}  // namespace nostrid
