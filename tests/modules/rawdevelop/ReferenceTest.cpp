// The module's steps against the scalar transcription, plane by plane, on small random frames:
// odd and even sizes, every Bayer phase, every development field over its whole range, random
// gamma and tone tables, all three Bayer developers, every output mode and depth.
#include <gtest/gtest.h>

#include <omp.h>

#include <random>

#include "DevelopFixture.h"
#include "ReferencePipeline.h"

namespace keddrin::test {
namespace {

template <typename T>
void ExpectPlane(const char* what, const Plane<T>& plane, const std::vector<int64_t>& expected, int trial) {
  ASSERT_GE(plane.size(), expected.size()) << what << " trial " << trial;
  for (size_t n = 0; n < expected.size(); ++n) {
    if (static_cast<int64_t>(plane[n]) != expected[n]) {
      ADD_FAILURE() << what << " trial " << trial << " sample " << n << ": " << static_cast<int64_t>(plane[n])
                    << " expected " << expected[n];
      return;
    }
  }
}

// A new table of 16384 random entries up to top (one reference for the caller).
IQelArray<unsigned short>* RandomTable(std::mt19937& rng, uint32_t top) {
  IQelArray<unsigned short>* table = nullptr;
  EXPECT_EQ(QelCreateArray(IID_IQelArrayUShort, reinterpret_cast<void**>(&table)), S_OK);
  EXPECT_EQ(table->Allocate(16384), S_OK);
  for (uint32_t n = 0; n < 16384; ++n) table->GetPointer()[n] = static_cast<unsigned short>(rng() % (top + 1));
  return table;
}

constexpr uint16_t kTypes[3] = {kDeveloperBayer, kDeveloperShiftBayer, kDeveloperWhiteBalanceBayer};
constexpr uint16_t kBits[5] = {8, 10, 12, 14, 16};

// One random frame of width x height through every step, each plane against the transcription.
// Trials from 6 on randomise every development field and the tables.
void CheckTrial(std::mt19937& rng, int trial, uint16_t type, bool region, uint16_t width, uint16_t height) {
  {
    std::array<uint16_t, 4> area;
    area[0] = static_cast<uint16_t>(4 + rng() % 3);
    area[1] = static_cast<uint16_t>(4 + rng() % 3);
    area[2] = static_cast<uint16_t>(1 + rng() % (width - area[0] - 4));
    area[3] = static_cast<uint16_t>(1 + rng() % (height - area[1] - 4));
    if (region) area = {8, 8, static_cast<uint16_t>(width - 16), static_cast<uint16_t>(height - 16)};
    SyntheticRawSpec spec = SmallSpec(width, height, area);
    std::vector<uint8_t> block = WriteSyntheticRaw(spec);
    const uint32_t top = trial % 4 == 3 ? 65535 : 16383;
    FillSamples(block, spec, [&](uint32_t, uint32_t) { return static_cast<uint16_t>(rng() % (top + 1)); });
    if (trial >= 6) RandomDevelopmentFields(block, rng);
    Ref<IQelImage> image(ImageOfBlock(block));
    ASSERT_TRUE(image);
    Ref<Lumbrel::IQelZQImageParam> param(ParamOf(image.get()));
    ASSERT_TRUE(param);
    if (trial >= 6) {
      Ref<IQelArray<unsigned short>> r(RandomTable(rng, trial % 2 ? 65535 : 16383)), g(RandomTable(rng, 16383)),
          b(RandomTable(rng, 16383));
      ASSERT_EQ(param->SetGammaTable(r.get(), g.get(), b.get()), S_OK);
      Ref<IQelArray<unsigned short>> tone(RandomTable(rng, 65535));
      ASSERT_EQ(param->SetToneTable(tone.get()), S_OK);
    }
    Ref<CQelRawDevelopVarnBase> developer(NewDeveloper(type));
    ASSERT_EQ(developer->SetInput(image.get()), S_OK);
    reference::Frame f;
    f.bits = kBits[rng() % 5];
    f.mode = static_cast<int>(1 + rng() % 5);
    f.flag = static_cast<int>(rng() % 2);
    f.shiftVariant = type == kDeveloperShiftBayer;
    developer->SetBits(static_cast<uint16_t>(f.bits));
    developer->SetMode(static_cast<uint16_t>(f.mode));
    developer->SetFlag(static_cast<uint16_t>(f.flag));
    if (region) {
      // A region of the whole area with its corner at an odd or even column and row.
      const uint32_t rx = rng() % 2, ry = rng() % 2;
      ASSERT_EQ(developer->SetROI(rx, ry, width - 16u - rx, height - 16u - ry), S_OK);
    }
    DevelopRun run;
    ASSERT_EQ(developer->PrepareRun(run), S_OK) << trial;
    ASSERT_EQ(region ? developer->CopyInputROI(run) : developer->CopyInput(run), S_OK);
    f.W = run.width;
    f.H = run.height;
    f.ax = run.area.x;
    f.ay = run.area.y;
    f.aw = run.area.width;
    f.ah = run.area.height;
    f.phase = run.phase;
    f.raw.assign(run.raw.data(), run.raw.data() + run.raw.size());
    auto* lumbrel = param.get();
    ASSERT_EQ(developer->WhiteBalance(run), S_OK);
    if (type == kDeveloperWhiteBalanceBayer) reference::WhiteBalance(f, lumbrel);
    ExpectPlane("white balance", run.raw, f.raw, trial);
    ASSERT_EQ(developer->GGapCorrect(run), S_OK);
    reference::GGapCorrect(f, lumbrel);
    ExpectPlane("green gap", run.greenGap, f.P, trial);
    ASSERT_EQ(developer->InterpolateLPF(run), S_OK);
    reference::Interpolate(f, lumbrel);
    for (int c = 0; c < 4; ++c) ExpectPlane("interpolation", run.colour[c], f.colour[c], trial);
    ASSERT_EQ(developer->ColorMatrix(run), S_OK);
    reference::ColorMatrix(f, lumbrel);
    for (int c : {0, 1, 3}) ExpectPlane("colour matrix", run.colour[c], f.colour[c], trial);
    ASSERT_EQ(developer->Gamma(run), S_OK);
    reference::Gamma(f, lumbrel);
    for (int c : {0, 1, 3}) ExpectPlane("gamma", run.colour[c], f.colour[c], trial);
    ASSERT_EQ(developer->EdgeGamma(run), S_OK);
    reference::EdgeGamma(f, lumbrel);
    ExpectPlane("edge gamma", run.edgeGamma, f.Q, trial);
    ASSERT_EQ(developer->EdgeBandPass(run), S_OK);
    reference::EdgeBandPass(f, lumbrel);
    ExpectPlane("edge band-pass", run.edgeBandPass, f.edge, trial);
    ASSERT_EQ(developer->EdgeCoring(run), S_OK);
    reference::EdgeCoring(f, lumbrel);
    ExpectPlane("edge coring", run.edgeCoring, f.coring, trial);
    ASSERT_EQ(developer->RGBToYCrCb(run), S_OK);
    reference::RGBToYCrCb(f, lumbrel);
    ExpectPlane("Y", run.luma, f.Y, trial);
    ExpectPlane("Cr", run.cr, f.Cr, trial);
    ExpectPlane("Cb", run.cb, f.Cb, trial);
    ASSERT_EQ(param->IsColorAdjustEnable(), 0);
    ASSERT_EQ(developer->EightAxisCorrect(run), S_OK);
    ASSERT_EQ(developer->Chroma(run), S_OK);
    reference::Chroma(f, lumbrel);
    ExpectPlane("chroma Y", run.luma, f.Y, trial);
    ExpectPlane("chroma Cr", run.cr, f.Cr, trial);
    ExpectPlane("chroma Cb", run.cb, f.Cb, trial);
    Ref<IQelImage> output;
    ASSERT_EQ(developer->CreateOutput(run, output.out()), S_OK);
    reference::Output(f);
    ASSERT_EQ(uint64_t{output->GetWidth()} * output->GetHeight() * output->GetChPerPel(), f.output.size());
    for (size_t n = 0; n < f.output.size(); ++n) {
      int64_t sample;
      if (output->GetBitPerCh() == 8) {
        const uint8_t byte = static_cast<const uint8_t*>(output->GetBuffer())[n];
        sample = f.mode == 5 && n % 3 != 0 ? static_cast<int8_t>(byte) : byte;
      } else {
        const uint16_t word = static_cast<const uint16_t*>(output->GetBuffer())[n];
        sample = f.mode == 5 && n % 3 != 0 ? static_cast<int16_t>(word) : word;
      }
      if (sample != f.output[n]) {
        ADD_FAILURE() << "output trial " << trial << " sample " << n << ": " << sample << " expected " << f.output[n];
        break;
      }
    }
  }
}

TEST(ReferenceTest, StepsMatchTheTranscriptionOnRandomFrames) {
  // One thread: the frames are tiny, and the results do not depend on the count (checked apart).
  omp_set_num_threads(1);
  std::mt19937 rng(20261213);
  for (int trial = 0; trial < 36; ++trial) {
    const uint16_t type = kTypes[trial % 3];
    const bool region = (trial / 3) % 2 == 1;
    // Regions need their margin of 8 on every side.
    const uint16_t width = static_cast<uint16_t>((region ? 19 : 13) + rng() % 24);
    const uint16_t height = static_cast<uint16_t>((region ? 19 : 13) + rng() % 20);
    CheckTrial(rng, trial, type, region, width, height);
  }
}

// Frames wide enough for the vector loops of the row kernels (main part and remainder at every
// vector width), each thread's block of rows starting anywhere: every developer, whole frames and
// regions with corners at odd and even columns and rows, odd and even sizes, one to five threads.
TEST(ReferenceTest, RowKernelsMatchTheTranscriptionAtAnyWidthAndThreadCount) {
  struct Case {
    uint16_t width, height;
    int threads;
  };
  constexpr Case kCases[] = {{77, 23, 1}, {78, 30, 2}, {101, 26, 3}, {130, 41, 5}, {64, 19, 4}, {93, 35, 3}};
  std::mt19937 rng(31);
  int trial = 6;  // random fields and tables
  for (const Case& c : kCases) {
    for (const uint16_t type : kTypes) {
      for (const bool region : {false, true}) {
        omp_set_num_threads(c.threads);
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", type " << type << ", region " << region
                                          << ", threads " << c.threads);
        CheckTrial(rng, trial++, type, region, c.width, c.height);
      }
    }
  }
  omp_set_num_threads(1);
}

}  // namespace
}  // namespace keddrin::test
