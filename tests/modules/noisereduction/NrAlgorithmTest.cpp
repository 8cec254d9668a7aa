// The noise-reduction algorithm against a plain scalar reference, its range check, geometry and
// filter properties, and its independence of the thread count (white box: the module's sources
// are compiled into the suite).
#include <gtest/gtest.h>
#include <omp.h>

#include <random>
#include <string>
#include <vector>

#include "NrAlgorithm.h"
#include "../../driver/pixel/SimdTargets.h"
#include "NrReference.h"
#include "NrTestSets.h"

namespace {

using nostrid::NrImage;
using nostrid::NrVarnParam;
using nostrid::NrWork;

// Holds what one library run left behind: the success flag, the output samples, the log lines and
// the parameter set as the call left it. The geometry test reads level sizes from that set after
// the run, so the call writes into it.
struct Outcome {
  bool ok = false;
  std::vector<int16_t> out;
  qelmodule::ErrorLogList log;
  NrVarnParam param{};
};

Outcome RunLibrary(const std::vector<int16_t>& in, int w, int h, NrVarnParam param, int bits, uint32_t colorType = 1) {
  Outcome outcome;
  // The output is pre-filled with -7, so a sample the library never writes is not a fresh zero. In
  // Y it also falls below the range that the range test checks.
  outcome.out.assign(in.size(), int16_t{-7});
  // The image takes a non-const data pointer, so it gets a copy and the caller's vector stays as
  // given for the reference run.
  std::vector<int16_t> input = in;
  NrImage image{static_cast<uint32_t>(w),
                static_cast<uint32_t>(h),
                3,
                static_cast<uint32_t>(bits),
                1,
                colorType,
                0,
                0,
                input.data()};
  // The result header starts zeroed with only the data pointer set. The library fills in the size,
  // colour type and depth that the checks below compare with the input.
  NrImage result{};
  result.data = outcome.out.data();
  {
    // The work object is scoped to the call, so it is destroyed before the outcome goes back to
    // the caller.
    NrWork work(&outcome.log);
    outcome.ok = nostrid::NoiseReductionVarn(&work, &image, &param, &result);
  }
  // The result header is compared with the input only on success; a refused call's header is not
  // looked at.
  if (outcome.ok) {
    EXPECT_EQ(result.width, static_cast<uint32_t>(w));
    EXPECT_EQ(result.height, static_cast<uint32_t>(h));
    EXPECT_EQ(result.colorType, colorType);
    EXPECT_EQ(result.effectiveBits, static_cast<uint32_t>(bits));
  }
  // The set came in by value, so this copy carries whatever the call wrote into it.
  outcome.param = param;
  return outcome;
}

// Matches a substring, so a message is found whatever precedes it or whatever values follow it.
bool LogHas(const qelmodule::ErrorLogList& log, const std::string& part) {
  for (const std::string& line : log)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// Compares 3 stage counts by 10 sizes by 2 depths, 60 random cases, each in full against the
// reference. The sizes include a single pixel, a single column and a single row.
TEST(NrAlgorithmTest, MatchesTheReferenceBitForBit) {
  // A fixed seed makes any failing case reproducible.
  std::mt19937 rng(20261213);
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1, 1}, {1, 9}, {13, 1}, {2, 2}, {5, 3}, {17, 11}, {24, 16}, {31, 7}, {9, 30}, {40, 21}};
  int cases = 0;
  for (int stages = 1; stages <= 3; ++stages) {
    for (const Size& size : sizes) {
      for (const int bits : {8, 14}) {
        const NrVarnParam param = nrtest::RandomSet(rng, stages);
        // Every seventh case (3, 10, 17, ...) asks for a flat image instead of a noisy one.
        const bool flat = (cases % 7) == 3;
        const std::vector<int16_t> image = nrtest::RandomImage(rng, size.w, size.h, bits, flat);
        const Outcome library = RunLibrary(image, size.w, size.h, param, bits);
        ASSERT_TRUE(library.ok) << "stages " << stages << " size " << size.w << "x" << size.h;
        const std::vector<int16_t> expected = nrref::Run(image, size.w, size.h, param, bits);
        // The message carries stage count, size, depth and mode, so a mismatch can be located
        // without rerunning.
        ASSERT_EQ(library.out, expected) << "stages " << stages << " size " << size.w << "x" << size.h << " bits "
                                         << bits << " mode " << int(param.cAdpcMode);
        ++cases;
      }
    }
  }
  // The default set on a larger noisy image.
  const std::vector<int16_t> image = nrtest::RandomImage(rng, 64, 48, 14);
  EXPECT_EQ(RunLibrary(image, 64, 48, nrtest::DefaultSet(), 14).out,
            nrref::Run(image, 64, 48, nrtest::DefaultSet(), 14));
}

// Rows wide enough for several vectors of every instruction set the stage filter is built for,
// with a tail that does not fill one; random sets cover the modes and the per-plane flags.
TEST(NrAlgorithmTest, WideRowsMatchTheReferenceOnEveryInstructionSet) {
  std::mt19937 rng(4080);
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{67, 13}, {133, 9}, {50, 17}};
  // The generator is captured by reference and never reseeded, so each pass through
  // ForEachSimdTarget draws different sets and images. Each pass is still checked against the
  // reference.
  zq::driver::pixeltest::ForEachSimdTarget([&] {
    for (int stages = 1; stages <= 3; ++stages) {
      for (const Size& size : sizes) {
        for (const int bits : {8, 14}) {
          const NrVarnParam param = nrtest::RandomSet(rng, stages);
          const std::vector<int16_t> image = nrtest::RandomImage(rng, size.w, size.h, bits);
          const Outcome library = RunLibrary(image, size.w, size.h, param, bits);
          ASSERT_TRUE(library.ok);
          ASSERT_EQ(library.out, nrref::Run(image, size.w, size.h, param, bits))
              << "stages " << stages << " size " << size.w << "x" << size.h << " bits " << bits;
        }
      }
    }
  });
}

TEST(NrAlgorithmTest, ResultStaysInTheSampleRange) {
  std::mt19937 rng(7);
  // Twelve runs alternate 8 and 14 bits and cycle the stage count through 1, 2 and 3.
  for (int i = 0; i < 12; ++i) {
    const int bits = i % 2 ? 14 : 8;
    const Outcome run =
        RunLibrary(nrtest::RandomImage(rng, 23, 19, bits), 23, 19, nrtest::RandomSet(rng, 1 + i % 3), bits);
    ASSERT_TRUE(run.ok);
    for (size_t k = 0; k < run.out.size(); ++k) {
      // Samples are interleaved, so index k%3==0 is Y, which is unsigned up to 2^bits-1. Cb and Cr
      // are signed around zero; at 8 bits Y spans 0..255 and chroma spans -128..127.
      const int lo = k % 3 == 0 ? 0 : -(1 << (bits - 1));
      const int hi = k % 3 == 0 ? (1 << bits) - 1 : (1 << (bits - 1)) - 1;
      ASSERT_GE(run.out[k], lo);
      ASSERT_LE(run.out[k], hi);
    }
  }
}

// Samples anywhere in the 16-bit range with weights far above their normalisation: nothing is
// read or written outside the levels (the sanitizers watch) and the reference still agrees.
TEST(NrAlgorithmTest, WildSamplesStayInsideTheLevels) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> any(-32768, 32767);
  for (int stages = 1; stages <= 3; ++stages) {
    NrVarnParam param = nrtest::RandomSet(rng, stages);
    for (int s = 0; s < 6; ++s)
      for (int i = 0; i < 6; ++i) param.cCffy[s][i] = param.cCffc[s][i] = 36;
    std::vector<int16_t> image(15 * 12 * 3);
    // Samples span the whole int16 range even though the depth is given as 14.
    for (auto& v : image) v = static_cast<int16_t>(any(rng));
    const Outcome run = RunLibrary(image, 15, 12, param, 14);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.out, nrref::Run(image, 15, 12, param, 14));
  }
}

// One edit of the default set and the field token the range check must report, or null when the
// set stays valid.
struct RangeCase {
  const char* what;
  void (*change)(NrVarnParam&);
  const char* named;  // null: the set passes
};

// Pairs of bad fields fix the reporting order the test expects. Cr model knots come before the Y
// gain, origin flags before variance thresholds, the Cr variance slope before the Y coefficient
// maximum, and kernel size before the smoothing flag. Chroma weights come before luma weights, and
// all of stage 0 before stage 1. Coring 1023 passes and 1024 fails, and fields of stages past
// cStageNum are not checked.
const RangeCase kRangeCases[] = {
    {"no stages", [](NrVarnParam& p) { p.cStageNum = 0; }, "#cStageNum#"},
    {"four stages", [](NrVarnParam& p) { p.cStageNum = 4; }, "#cStageNum#"},
    {"kernel 4", [](NrVarnParam& p) { p.cKerSize[1] = 4; }, "#cKerSize#"},
    {"coring 1023", [](NrVarnParam& p) { p.sCrThY[2] = 1023; }, nullptr},
    {"coring 1024", [](NrVarnParam& p) { p.sCrThY[2] = 1024; }, "#sCrThY#"},
    {"bad value past the stages", [](NrVarnParam& p) { p.cStageNum = 2, p.sCrThY[2] = 5000, p.cKerSize[2] = 4; },
     nullptr},
    {"knot before gain", [](NrVarnParam& p) { p.sNrMdlCr[0][4] = 256, p.sNrLvlGainY[0] = 64; }, "#sNrMdlCr#"},
    {"flags before families", [](NrVarnParam& p) { p.cOriFlgCb[0] = 2, p.sVarThY[0] = -1; }, "#cOriFlgCb#"},
    {"family order", [](NrVarnParam& p) { p.sVarSlopeCr[1] = 64, p.sCoefMaxY[1] = 256; }, "#sVarSlopeCr#"},
    {"kernel before smoothing flag", [](NrVarnParam& p) { p.cKerSize[0] = 7, p.cCsFlgY[0] = 2; }, "#cKerSize#"},
    {"mode", [](NrVarnParam& p) { p.cAdpcMode = 3; }, "#cAdpcMode#"},
    {"chroma weight", [](NrVarnParam& p) { p.cCffc[0][5] = 37; }, "#cCffc#"},
    {"luma weight first", [](NrVarnParam& p) { p.cCffc[0][0] = 37, p.cCffy[0][1] = 37; }, "#cCffc#"},
    {"stage 0 before stage 1", [](NrVarnParam& p) { p.sNrGainCb[0] = 256, p.sNrMdlY[1][0] = -1; }, "#sNrGainCb#"},
};

TEST(NrAlgorithmTest, RangeCheckNamesTheFirstBadField) {
  for (const RangeCase& c : kRangeCases) {
    NrVarnParam param = nrtest::DefaultSet();
    c.change(param);
    // A fresh log per case, so the size check counts only this case's lines.
    qelmodule::ErrorLogList log;
    NrWork work(&log);
    // The check returns true exactly when no field is named. On failure it writes one line: the
    // fixed prefix followed by the token.
    EXPECT_EQ(nostrid::IsValidParam(&work, &param), c.named == nullptr) << c.what;
    if (c.named != nullptr) {
      ASSERT_EQ(log.size(), 1u) << c.what;
      EXPECT_NE(log[0].find(std::string("IsValidParam: Error input param value ranger (max,min).. ") + c.named),
                std::string::npos)
          << c.what << ": " << log[0];
    } else {
      EXPECT_TRUE(log.empty()) << c.what;
    }
  }
}

// Through the full entry point a refused set yields two lines in order: the range check's line,
// then the entry's own.
TEST(NrAlgorithmTest, RefusedSetLogsTheCheckThenTheEntry) {
  NrVarnParam param = nrtest::DefaultSet();
  param.sCrThY[0] = 1024;
  std::mt19937 rng(1);
  const Outcome run = RunLibrary(nrtest::RandomImage(rng, 8, 8, 14), 8, 8, param, 14);
  EXPECT_FALSE(run.ok);
  ASSERT_EQ(run.log.size(), 2u);
  EXPECT_NE(run.log[0].find("#sCrThY#"), std::string::npos);
  EXPECT_NE(run.log[1].find("NoiseReductionVarn: NrVarnParam is NULL or invalid."), std::string::npos);
}

// Each refusal path with its message. The direct calls below share one work and log, so each new
// message is found among the earlier ones.
TEST(NrAlgorithmTest, RefusalsAndTheirMessages) {
  std::mt19937 rng(2);
  const std::vector<int16_t> image = nrtest::RandomImage(rng, 8, 8, 14);
  // Colour type 0 is refused.
  EXPECT_TRUE(LogHas(RunLibrary(image, 8, 8, nrtest::DefaultSet(), 14, 0).log,
                     "NoiseReductionVarn: Error input image color type.."));
  // At depth 7 the entry passes the image on, the stage function refuses it, and the entry then
  // logs its false result. Both lines are expected.
  const Outcome shallow = RunLibrary(image, 8, 8, nrtest::DefaultSet(), 7);
  EXPECT_FALSE(shallow.ok);
  EXPECT_TRUE(LogHas(shallow.log, "RunNryVarn: Effective bit number is invalid. (7)"));
  EXPECT_TRUE(LogHas(shallow.log, "NoiseReductionVarn: Noise reduction result false."));
  EXPECT_FALSE(RunLibrary(image, 8, 8, nrtest::DefaultSet(), 16).ok);  // the coring product would leave 32 bits

  qelmodule::ErrorLogList log;
  NrWork work(&log);
  NrVarnParam param = nrtest::DefaultSet();
  NrImage result{};
  EXPECT_FALSE(nostrid::NoiseReductionVarn(&work, nullptr, &param, &result));
  EXPECT_TRUE(LogHas(log, "NoiseReductionVarn: Input image is NULL"));
  // The image type needs a non-const pointer; these calls are refused by the null checks that
  // follow.
  NrImage in{8, 8, 3, 14, 1, 1, 0, 0, const_cast<int16_t*>(image.data())};
  EXPECT_FALSE(nostrid::NoiseReductionVarn(&work, &in, &param, nullptr));
  EXPECT_TRUE(LogHas(log, "NoiseReductionVarn: Output image memory has to be allocated."));
  EXPECT_FALSE(nostrid::NoiseReductionVarn(&work, &in, nullptr, &result));
  // A padded width the 16-bit level sizes cannot hold is refused before anything is read.
  NrImage wide{32767, 2, 3, 14, 1, 1, 0, 0, nullptr};
  EXPECT_FALSE(nostrid::NoiseReductionVarn(&work, &wide, &param, &result));
  EXPECT_TRUE(LogHas(log, "NoiseReductionVarn: Input image size is invalid. (32767,2)"));
}

// Three 5x5 stages give a margin of 2+4+8 = 14 and a unit of 4. The right pad is 15, since
// 1688+15-14-1 = 1688 is a multiple of 4, giving 14+1688+15 = 1717. The height works the same way:
// 14+100+15 = 129.
TEST(NrAlgorithmTest, GeometryOfThreeFiveByFiveStages) {
  NrVarnParam param = nrtest::DefaultSet();
  const int16_t w5[6] = {36, 24, 16, 6, 4, 1};
  for (int s = 0; s < 3; ++s) {
    param.cKerSize[s] = 5;
    std::copy_n(w5, 6, param.cCffy[s]);
    std::copy_n(w5, 6, param.cCffc[s]);
  }
  const nostrid::NrPadding pad = nostrid::PaddingFor(param, 1688, 100);
  EXPECT_EQ(pad.margin, 14);
  EXPECT_EQ(pad.paddedWidth, 1717u);
  EXPECT_EQ(pad.paddedHeight, 129u);
  std::mt19937 rng(3);
  const Outcome run = RunLibrary(nrtest::RandomImage(rng, 1688, 100, 14), 1688, 100, param, 14);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.param.sImgWidth[0], 1717);
  // Decimating 5x5 stages give (1717-4+1)>>1 = 857 and (857-4+1)>>1 = 427. The last stage does not
  // decimate: 427-4 = 423.
  EXPECT_EQ(run.param.sImgWidth[1], 857);
  EXPECT_EQ(run.param.sImgWidth[2], 427);
  EXPECT_EQ(run.param.sImgWidth[3], 423);
  // Result width 2*(2*423-1)-1 = 1689, one more than the input; the extra column is dropped.
  EXPECT_EQ(run.param.sResWidth[0], 1689);
  EXPECT_EQ(run.param.sMargin[3], 14);

  // With one stage the unit is 1, so right and bottom equal the margin: 1 for the default set's
  // first kernel.
  NrVarnParam one = nrtest::DefaultSet();
  one.cStageNum = 1;
  const nostrid::NrPadding single = nostrid::PaddingFor(one, 10, 7);
  EXPECT_EQ(single.margin, 1);
  EXPECT_EQ(single.right, 1);
  EXPECT_EQ(single.bottom, 1);
}

// Gains and thresholds under which the filtered detail is the unfiltered one, so the result's Y
// is the input's (stage 0 drops its chroma detail, so the chroma is the coarser stages' result).
TEST(NrAlgorithmTest, DetailPassesWhereTheGainsSaySo) {
  struct Case {
    const char* what;
    int orGain, nrGain, crTh;
  };
  // With orGain 64 and nrGain 0, out = (64d+32)>>6 = d. With crTh 0 the threshold is 0 and coring
  // keeps the smoothed detail, which equals d here. nrGain 64 then gives d again, and summing
  // details with the coarser results rebuilds the input Y.
  const Case cases[] = {{"original gain 64, filtered 0", 64, 0, 500}, {"no coring threshold", 0, 64, 0}};
  std::mt19937 rng(4);
  for (const Case& c : cases) {
    for (int stages = 1; stages <= 3; ++stages) {
      NrVarnParam param = nrtest::RandomSet(rng, stages);
      // The 3x3 weights sum to 4+4*2+4*1 = 16 and the 5x5 to 36+96+64+24+32+4 = 256, matching each
      // normalisation.
      const int16_t w3[6] = {4, 2, 1, 0, 0, 0}, w5[6] = {36, 24, 16, 6, 4, 1};
      // All six stage entries are set, not only the ones the stage count uses.
      for (int s = 0; s < 6; ++s) {
        // Weights that keep the levels in the sample range, so no clamp cuts the detail.
        for (int i = 0; i < 6; ++i) param.cCffy[s][i] = param.cCffc[s][i] = param.cKerSize[s] == 3 ? w3[i] : w5[i];
        for (int16_t* f : {param.sOrGainY, param.sOrGainCb, param.sOrGainCr}) f[s] = static_cast<int16_t>(c.orGain);
        for (int16_t* f : {param.sNrGainY, param.sNrGainCb, param.sNrGainCr}) f[s] = static_cast<int16_t>(c.nrGain);
        for (int16_t* f : {param.sCrThY, param.sCrThCb, param.sCrThCr}) f[s] = static_cast<int16_t>(c.crTh);
        for (int8_t* f : {param.cCsFlgY, param.cCsFlgCb, param.cCsFlgCr}) f[s] = 0;
        for (int16_t* f :
             {param.sCoefMaxY, param.sCoefMaxCb, param.sCoefMaxCr, param.sCoefMinY, param.sCoefMinCb, param.sCoefMinCr})
          f[s] = 0;  // no smoothing: the smoothed detail is the detail
      }
      const std::vector<int16_t> image = nrtest::RandomImage(rng, 19, 13, 14);
      const Outcome run = RunLibrary(image, 19, 13, param, 14);
      ASSERT_TRUE(run.ok);
      for (size_t k = 0; k < image.size(); ++k) {
        // Only Y is compared, because stage 0 zeroes chroma detail.
        if (k % 3 == 0) {
          ASSERT_EQ(run.out[k], image[k]) << c.what << " stages " << stages << " at " << k;
        }
      }
    }
  }
}

TEST(NrAlgorithmTest, SigmaOnAKnotIsTheKnotTimesTheGain) {
  const int16_t knots[9] = {127, 128, 120, 109, 96, 82, 67, 49, 31};
  for (const int bits : {8, 14}) {
    for (int j = 0; j < 8; ++j) {
      for (const int gain : {0, 16, 37, 63}) {
        // At level j<<(bits-3) the segment is j and the offset within it is 0, so the
        // interpolation term vanishes. For example, j=2 with gain 37 gives 120*37>>4 = 277.
        EXPECT_EQ(nostrid::NrSigma(knots, gain, j << (bits - 3), bits), (knots[j] * gain) >> 4) << bits << " " << j;
      }
    }
  }
}

TEST(NrAlgorithmTest, SameResultForAnyThreadCount) {
  std::mt19937 rng(5);
  const std::vector<int16_t> image = nrtest::RandomImage(rng, 181, 97, 14);
  const NrVarnParam param = nrtest::RandomSet(rng, 3);
  // The previous count is saved and restored at the end, so later tests run with it.
  const int before = omp_get_max_threads();
  omp_set_num_threads(1);
  const Outcome one = RunLibrary(image, 181, 97, param, 14);
  for (const int threads : {2, 8}) {
    omp_set_num_threads(threads);
    // Results for 2 and 8 threads must equal the single-thread output exactly.
    EXPECT_EQ(RunLibrary(image, 181, 97, param, 14).out, one.out) << threads << " threads";
  }
  omp_set_num_threads(before);
}

}  // namespace
