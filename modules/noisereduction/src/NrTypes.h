#pragma once
// The records of the noise-reduction algorithm: the parameter set (NrVarnParam), the image record
// the caller hands over (NrImage) and the work context of one call (NrWork).
//
// Samples are signed 16-bit, three interleaved per pixel (Y, Cb, Cr), rows without padding.
//
// Threads: one call of the algorithm at a time on a work context and a parameter set; the
// records themselves take no lock.
#include <cstdint>
#include <vector>
#include <cstring>

#include "ipcommon/QelArray.h"
#include "modules/common/SupportRoutines.h"

namespace nostrid {

inline constexpr int kNrStages = 6;       // room for six stages ...
inline constexpr int kNrLevels = 7;       // ... and seven levels
inline constexpr int kNrKnots = 9;        // noise-model knots per stage
inline constexpr int kNrWeights = 6;      // low-pass weights per stage
inline constexpr int kNrMaxStageNum = 3;  // stages the range check admits

// Loops over fewer samples than this run on the calling thread: waking the workers costs more
// than the loop (results are the same either way).
inline constexpr int64_t kNrParallelSamples = int64_t{1} << 15;

// The parameter set. The caller zero-fills it and sets the tuning fields (from sNrMdlY on);
// the work fields before them are set by the algorithm on every call.
struct NrVarnParam {
  // Work fields.
  int16_t* pDownImg[kNrLevels];
  int16_t* pLowImg[kNrStages];
  int16_t* pUpTmpImg[kNrStages];
  int16_t* pResImg[kNrLevels];
  int16_t sImgWidth[kNrLevels];
  int16_t sImgHeight[kNrLevels];
  int16_t sLowWidth[kNrLevels];
  int16_t sLowHeight[kNrLevels];
  int16_t sResWidth[kNrLevels];
  int16_t sResHeight[kNrLevels];
  // Tuning fields.
  int16_t sNrMdlY[kNrStages][kNrKnots];
  int16_t sNrMdlCb[kNrStages][kNrKnots];
  int16_t sNrMdlCr[kNrStages][kNrKnots];
  int16_t sNrLvlGainY[kNrStages];
  int16_t sNrLvlGainCb[kNrStages];
  int16_t sNrLvlGainCr[kNrStages];
  int8_t cKerSize[kNrStages];
  uint16_t sMargin[kNrLevels];  // work field
  int16_t cCffy[kNrStages][kNrWeights];
  int16_t cCffc[kNrStages][kNrWeights];
  int8_t cSmtFlgY[kNrStages];
  int8_t cSmtFlgCb[kNrStages];
  int8_t cSmtFlgCr[kNrStages];
  int8_t cOriFlgY[kNrStages];
  int8_t cOriFlgCb[kNrStages];
  int8_t cOriFlgCr[kNrStages];
  int8_t cCsFlgY[kNrStages];
  int8_t cCsFlgCb[kNrStages];
  int8_t cCsFlgCr[kNrStages];
  int16_t sVarThY[kNrStages];
  int16_t sVarThCb[kNrStages];
  int16_t sVarThCr[kNrStages];
  int16_t sVarSlopeY[kNrStages];
  int16_t sVarSlopeCb[kNrStages];
  int16_t sVarSlopeCr[kNrStages];
  int16_t sCoefMaxY[kNrStages];
  int16_t sCoefMaxCb[kNrStages];
  int16_t sCoefMaxCr[kNrStages];
  int16_t sCoefMinY[kNrStages];
  int16_t sCoefMinCb[kNrStages];
  int16_t sCoefMinCr[kNrStages];
  int16_t sSmtThY[kNrStages];
  int16_t sSmtThCb[kNrStages];
  int16_t sSmtThCr[kNrStages];
  int16_t sSmtSlopeY[kNrStages];
  int16_t sSmtSlopeCb[kNrStages];
  int16_t sSmtSlopeCr[kNrStages];
  int16_t sCrGainMinY[kNrStages];
  int16_t sCrGainMinCb[kNrStages];
  int16_t sCrGainMinCr[kNrStages];
  int16_t sCrThY[kNrStages];
  int16_t sCrThCb[kNrStages];
  int16_t sCrThCr[kNrStages];
  int16_t sOrGainY[kNrStages];
  int16_t sOrGainCb[kNrStages];
  int16_t sOrGainCr[kNrStages];
  int16_t sNrGainY[kNrStages];
  int16_t sNrGainCb[kNrStages];
  int16_t sNrGainCr[kNrStages];
  int8_t cAdpcMode;
  int8_t cStageNum;
};

// A zero-filled set.
inline void ClearParam(NrVarnParam* param) { std::memset(param, 0, sizeof(*param)); }

// colorType values.
inline constexpr uint32_t kNrColorBgr = 0;
inline constexpr uint32_t kNrColorYCbCr = 1;
inline constexpr uint32_t kNrColorInvalid = 0xFFFFFFFFu;

struct NrImage {
  uint32_t width;
  uint32_t height;
  uint32_t channels;       // the algorithm works with 3
  uint32_t effectiveBits;  // b, 8 ... 16
  uint32_t format;         // 1; carried to the output record
  uint32_t colorType;      // kNrColorBgr (refused by the algorithm) or kNrColorYCbCr
  uint32_t reserved0;
  uint32_t reserved1;
  int16_t* data;  // width x height x 3 samples, owned by the caller
};

// An IQelArray<short> held by one owner: released with it or when replaced.
class NrArray {
 public:
  NrArray() = default;
  ~NrArray() { Reset(); }
  NrArray(const NrArray&) = delete;
  NrArray& operator=(const NrArray&) = delete;

  // Makes the held array count elements long. Memory already held that is large enough is kept
  // (its contents are not cleared: every buffer of the algorithm is written before it is read),
  // so a work context reused strip after strip touches fresh memory only once. Otherwise a new
  // array replaces it. False when the library reports a failure (nothing held then);
  // std::bad_alloc when it runs out of memory in this module.
  bool Create(uint64_t count);
  void Reset();
  int16_t* Data() const { return data_; }
  uint64_t Count() const { return count_; }

 private:
  IQelArray<short>* array_ = nullptr;
  int16_t* data_ = nullptr;
  uint64_t count_ = 0;
  uint64_t capacity_ = 0;
};

// The work context of NoiseReductionVarn: the level buffers, the padded input and the result,
// the predictions and scratch images of the stages, and the error-log list (the caller's,
// borrowed) where every message goes. Destroying it releases its arrays. A caller that runs
// several strips may keep one context for all of them: the buffers then keep their memory.
struct NrWork : qelmodule::ErrorLogOwner {
  explicit NrWork(qelmodule::ErrorLogList* list) { AttachErrorLog(list); }
  NrArray arrDown1, arrDown2, arrDownLast;
  NrArray arrRes1, arrRes2, arrResLast;
  NrArray arrPadded, arrResult;
  NrArray arrLow[kNrStages], arrUpTmp[kNrStages];
  // The stage filter's input and prediction with their planes held apart; kept for the next
  // stage and strip.
  std::vector<int16_t> planesD, planesL;
};

}  // namespace nostrid
