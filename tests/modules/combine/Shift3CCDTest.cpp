// The shift-3CCD conversion: plane assignment for 4 and 36 shots against a plain site-by-site
// conversion, its messages, progress, the shots' life and refused shots.
#include <algorithm>

#include "CombineFixture.h"
#include "FakeImage.h"

namespace combinetest {
namespace {

// The four samples of a site.
struct Site {
  // PlainConversion fills these as S0 from the site itself, S1 from one column left, S2 from one
  // row up and S3 from both, each taken from its own shot.
  uint32_t s[4];
};
// The planes of a site by the parity of its source row and column.
void PlanesOf(const Site& site, bool oddRow, bool oddColumn, bool fourShots, uint16_t out[3]) {
  // Planes 0 and 2 take opposite samples, and which ones depends on parity: an even row and column
  // give S0 and S3, while an odd row and column give S3 and S0. With four shots, plane 1 averages
  // the remaining two samples; with 36 it takes one of them. The sums are done in uint32_t, so
  // 0xFFFF + 0xFFFF does not wrap before the shift.
  const uint32_t* s = site.s;
  if (!oddRow && !oddColumn) {
    out[0] = s[0], out[1] = fourShots ? (s[1] + s[2]) >> 1 : s[1], out[2] = s[3];
  } else if (!oddRow && oddColumn) {
    out[0] = s[1], out[1] = fourShots ? (s[0] + s[3]) >> 1 : s[0], out[2] = s[2];
  } else if (oddRow && !oddColumn) {
    out[0] = s[2], out[1] = fourShots ? (s[0] + s[3]) >> 1 : s[3], out[2] = s[1];
  } else {
    out[0] = s[3], out[1] = fourShots ? (s[1] + s[2]) >> 1 : s[2], out[2] = s[0];
  }
}

// The conversion done one site at a time.
std::vector<uint16_t> PlainConversion(IQelImageContainer* shots) {
  const uint32_t count = static_cast<uint32_t>(shots->GetCount());
  // The size comes from shot 1, the shot the command takes as the reference.
  const uint32_t w = shots->PeekAt(1)->GetWidth(), h = shots->PeekAt(1)->GetHeight();
  auto sample = [&](uint32_t shot, uint32_t r, uint32_t c) {
    return static_cast<uint32_t>(static_cast<const uint16_t*>(shots->PeekAt(shot)->GetBuffer())[size_t{r} * w + c]);
  };
  // With four shots the result is three w x h planes stacked top to bottom. Sites start at row and
  // column 1 because each needs the row above and the column to the left, so row 0 and column 0 of
  // every plane stay 0.
  if (count == 4) {
    std::vector<uint16_t> out(size_t{3} * w * h, 0);
    for (uint32_t i = 1; i < h; ++i) {
      for (uint32_t j = 1; j < w; ++j) {
        const Site site{{sample(0, i, j), sample(1, i, j - 1), sample(2, i - 1, j), sample(3, i - 1, j - 1)}};
        uint16_t planes[3];
        PlanesOf(site, i % 2 == 1, j % 2 == 1, true, planes);
        for (uint32_t p = 0; p < 3; ++p) out[(size_t{p} * h + i) * w + j] = planes[p];
      }
    }
    return out;
  }
  // With 36 shots each plane is 3h rows by 3w columns, and the three planes are stacked. Phase (k,
  // m) uses shots n, n + 3, n + 18 and n + 21, with n = 6k + m, and writes rows 3i + k and columns
  // 3j + m. For k = m = 2, n is 14 and the shots are 14, 17, 32 and 35.
  std::vector<uint16_t> out(size_t{27} * w * h, 0);
  for (uint32_t k = 0; k < 3; ++k) {
    for (uint32_t m = 0; m < 3; ++m) {
      const uint32_t n = 6 * k + m;
      // Sites stop one short of each edge, so with h = 5 only i = 1 to 3 are written: rows 3 to 11
      // of each 15-row plane.
      for (uint32_t i = 1; i + 1 < h; ++i) {
        for (uint32_t j = 1; j + 1 < w; ++j) {
          const Site site{
              {sample(n, i, j), sample(n + 3, i, j - 1), sample(n + 18, i - 1, j), sample(n + 21, i - 1, j - 1)}};
          uint16_t planes[3];
          PlanesOf(site, i % 2 == 1, j % 2 == 1, false, planes);
          for (uint32_t p = 0; p < 3; ++p) out[(size_t{3} * p * h + 3 * i + k) * 3 * w + 3 * j + m] = planes[p];
        }
      }
    }
  }
  return out;
}

class Shift3CCDTest : public CombineFixture {
 protected:
  void SetUp() override {
    CombineFixture::SetUp();
    command_ = NewCommand<TINDREL::IShift3CCDImageConvertCmd>(TINDREL::IID_IShift3CCDImageConvertCmd);
  }
  void TearDown() override {
    if (command_ != nullptr) {
      EXPECT_EQ(command_->Release(), 0u);
    }
    CombineFixture::TearDown();
  }
  IQelImage* Result() {
    IQelImage* result = nullptr;
    EXPECT_EQ(command_->GetResult(&result), S_OK);
    if (result != nullptr) result->Release();  // the command keeps its own
    return result;
  }
  TINDREL::IShift3CCDImageConvertCmd* command_ = nullptr;
};

TEST_F(Shift3CCDTest, FourShotsOfFourByFour) {
  // Four shots of 4 x 4 give a 4-wide, 12-tall result: three planes of four rows.
  AddShots(4, 4, 4);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImage* result = Result();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetWidth(), 4u);
  EXPECT_EQ(result->GetHeight(), 12u);
  EXPECT_EQ(result->GetSignalType(), QEL_SIGNAL_RAW);
  EXPECT_EQ(result->GetEffectiveBitPerCh(), 14u);
  // At (2, 2), an even row and column, plane 0 is S0 from shot 0 at the site, plane 2 is S3 from
  // shot 3 one row up and one column left, and plane 1 averages S1 and S2.
  EXPECT_EQ(At(result, 2, 2), Shot(shots_, 0, 2, 2));      // plane 0
  EXPECT_EQ(At(result, 8 + 2, 2), Shot(shots_, 3, 1, 1));  // plane 2
  EXPECT_EQ(At(result, 4 + 2, 2), (Shot(shots_, 1, 2, 1) + Shot(shots_, 2, 1, 2)) >> 1);
  for (uint32_t p = 0; p < 3; ++p) {
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(At(result, 4 * p, x), 0u) << p;      // row 0
      EXPECT_EQ(At(result, 4 * p + x, 0), 0u) << p;  // column 0
    }
  }
  EXPECT_EQ(Samples(result), PlainConversion(shots_));
}

// Each parity of a site, by the names of its samples, for both shot counts.
TEST_F(Shift3CCDTest, PlaneTableOverTheFourParities) {
  struct Case {
    uint32_t row, column;                // a source site
    int plane0, green1, green2, plane2;  // sample indices; green1 == green2 for a single one
  };
  // The rows follow PlanesOf's four parities. The 36-shot rows repeat one green index because that
  // count takes a single sample.
  const Case four[] = {{2, 2, 0, 1, 2, 3}, {2, 3, 1, 0, 3, 2}, {3, 2, 2, 0, 3, 1}, {3, 3, 3, 1, 2, 0}};
  const Case thirtySix[] = {{2, 2, 0, 1, 1, 3}, {2, 3, 1, 0, 0, 2}, {3, 2, 2, 3, 3, 1}, {3, 3, 3, 2, 2, 0}};
  // Both counts run in one test on the same container, which is cleared each time.
  for (uint32_t count : {4u, 36u}) {
    shots_->Clear();
    AddShots(count, 6, 6);
    ASSERT_EQ(command_->SetParam(shots_), S_OK);
    ASSERT_EQ(command_->Execute(), S_OK);
    IQelImage* result = Result();
    // For 36 shots, phase (0, 0) sits at rows 3i and columns 3j of each plane, and each plane is 3
    // * 6 rows tall.
    const uint32_t scale = count == 4 ? 1 : 3;  // phase (0, 0) of 36 shots
    const uint32_t planeRows = 6 * scale;
    for (const Case& c : count == 4 ? four : thirtySix) {
      const uint32_t i = c.row, j = c.column;
      // Phase (0, 0): shots 0, 3, 18, 21 of 36; shots 0 to 3 of 4.
      const uint32_t shotOf[4] = {0, count == 4 ? 1u : 3u, count == 4 ? 2u : 18u, count == 4 ? 3u : 21u};
      const uint32_t s[4] = {Shot(shots_, shotOf[0], i, j), Shot(shots_, shotOf[1], i, j - 1),
                             Shot(shots_, shotOf[2], i - 1, j), Shot(shots_, shotOf[3], i - 1, j - 1)};
      const uint32_t r = scale * i, x = scale * j;
      EXPECT_EQ(At(result, r, x), s[c.plane0]) << count << ": " << i << ", " << j;
      // (s + s) >> 1 is s, so a single green sample is checked the same way as an averaged pair.
      EXPECT_EQ(At(result, planeRows + r, x), (s[c.green1] + s[c.green2]) >> 1) << count << ": " << i << ", " << j;
      EXPECT_EQ(At(result, 2 * planeRows + r, x), s[c.plane2]) << count << ": " << i << ", " << j;
    }
  }
}

TEST_F(Shift3CCDTest, ThirtySixShots) {
  // 36 shots of 7 x 5 give a result 21 wide and 45 tall: three planes of 15 rows.
  const uint32_t w = 7, h = 5;
  AddShots(36, w, h);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImage* result = Result();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetWidth(), 3 * w);
  EXPECT_EQ(result->GetHeight(), 9 * h);
  // Site (1, 1) of phase (0, 0): odd row, odd column, plane 0 takes S3 = shot 21 (0, 0).
  EXPECT_EQ(At(result, 3, 3), Shot(shots_, 21, 0, 0));
  // Border sites give nothing: plane rows 0 ... 2 and 3h - 3 ... 3h - 1, the same columns.
  for (uint32_t p = 0; p < 3; ++p) {
    for (uint32_t x = 0; x < 3 * w; ++x) {
      for (uint32_t r : {0u, 1u, 2u, 3 * h - 3, 3 * h - 2, 3 * h - 1}) EXPECT_EQ(At(result, 3 * h * p + r, x), 0u);
    }
    for (uint32_t r = 0; r < 3 * h; ++r) {
      for (uint32_t x : {0u, 1u, 2u, 3 * w - 3, 3 * w - 2, 3 * w - 1}) EXPECT_EQ(At(result, 3 * h * p + r, x), 0u);
    }
  }
  EXPECT_EQ(Samples(result), PlainConversion(shots_));
}

// A result the caller still holds stays as it was; one only the command holds is written again,
// every sample of it (the caller's scribbles on it before letting go are gone), for both counts.
TEST_F(Shift3CCDTest, EarlierResultIsReusedOnlyWhenNobodyElseHoldsIt) {
  for (const uint32_t count : {4u, 36u}) {
    shots_->Clear();
    AddShots(count, 9, 7);
    ASSERT_EQ(command_->SetParam(shots_), S_OK);
    ASSERT_EQ(command_->Execute(), S_OK);
    IQelImage* held = nullptr;
    ASSERT_EQ(command_->GetResult(&held), S_OK);
    const std::vector<uint16_t> heldSamples = Samples(held);
    // Every sample of every shot is changed to x * 7 + 3, wrapping in uint16_t, so the new result
    // differs from the held one.
    for (uint32_t s = 0; s < count; ++s) {
      auto* samples = static_cast<uint16_t*>(shots_->PeekAt(s)->GetBuffer());
      for (size_t i = 0; i < size_t{9} * 7; ++i) samples[i] = static_cast<uint16_t>(samples[i] * 7 + 3);
    }
    ASSERT_EQ(command_->Execute(), S_OK);
    // The caller holds the first result, so a new image is made.
    EXPECT_NE(Result(), held) << count;
    EXPECT_EQ(Samples(held), heldSamples) << count;
    EXPECT_EQ(Samples(Result()), PlainConversion(shots_)) << count;
    // Zero shows the command let go of the first result when it replaced it.
    EXPECT_EQ(held->Release(), 0u);

    IQelImage* scribbled = Result();
    // Fills the whole result, with the size read from the result itself because the two counts
    // give different sizes.
    std::fill_n(static_cast<uint16_t*>(scribbled->GetBuffer()), size_t{scribbled->GetWidth()} * scribbled->GetHeight(),
                uint16_t{0xFFFF});
    ASSERT_EQ(command_->Execute(), S_OK);
    // Only the command held this image, so Execute reuses it and overwrites every sample.
    EXPECT_EQ(Result(), scribbled) << count;
    EXPECT_EQ(Samples(Result()), PlainConversion(shots_)) << count;
  }
}

TEST_F(Shift3CCDTest, FullScaleSamplesAverageWithoutWrapping) {
  // Shot 2 is 0xFFFE everywhere and the other shots are 0xFFFF, so averaging two near-full samples
  // checks that the sum does not wrap.
  AddShots(4, 4, 4, [](uint32_t s) -> SampleFn {
    return [s](uint32_t, uint32_t) { return static_cast<uint16_t>(s == 2 ? 0xFFFE : 0xFFFF); };
  });
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImage* result = Result();
  EXPECT_EQ(At(result, 4 + 2, 2), 0xFFFEu);  // (S1 + S2) >> 1 = (0xFFFF + 0xFFFE) >> 1
  EXPECT_EQ(At(result, 4 + 2, 3), 0xFFFFu);  // (S0 + S3) >> 1
}

TEST_F(Shift3CCDTest, WrongCountThenExecuteAreRefusedWithTheirMessages) {
  AddShots(5, 4, 4);
  LogCapture log;
  // Five shots are neither 4 nor 36. Each refusal below is checked together with the log line it
  // writes.
  EXPECT_EQ(command_->SetParam(shots_), E_INVALIDARG);
  EXPECT_TRUE(log.Contains("Number of pInputImage is invalid"));
  // The refused container left the command with no input.
  EXPECT_EQ(command_->Execute(), E_INVALIDARG);
  EXPECT_TRUE(log.Contains("InputImage is NULL or invalid"));
  EXPECT_EQ(command_->SetParam(nullptr), E_INVALIDARG);
  EXPECT_TRUE(log.Contains("pInputImage memory is NULL"));
  EXPECT_EQ(command_->GetResult(nullptr), E_INVALIDARG);
  EXPECT_TRUE(log.Contains("Output image memory is NULL"));
  IQelImage* result = reinterpret_cast<IQelImage*>(0x1);
  EXPECT_EQ(command_->GetResult(&result), E_FAIL);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(shots_->GetCount(), 5u);  // a refused container is not the command's to empty
}

TEST_F(Shift3CCDTest, ProgressBeforeAndAfterWithAnswersIgnored) {
  AddShots(4, 4, 4);
  RecordingSink<TINDREL::IShift3CCDImageConvertCmd> sink;
  sink.answer = 0;  // asks for a cancel: this command goes on
  command_->SetEventSink(&sink);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  // The sink gets one call before the conversion and one after, as (0, 1) and (1, 1).
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 1}, {1, 1}};
  EXPECT_EQ(sink.progress, expected);
  EXPECT_EQ(sink.completions, 1);
  // Inside OnComplete, the command held both the caller's reference and the sink's.
  EXPECT_EQ(sink.countAtComplete, 2u);
  EXPECT_EQ(Samples(Result()), PlainConversion(shots_));
}

TEST_F(Shift3CCDTest, ShotsOutliveTheCallersEmptiedContainer) {
  AddShots(36, 5, 4);
  // SetParam takes the command's own reference on each shot, so emptying the container afterwards
  // leaves the shots alive.
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  // The expected samples are computed before the Clear, while the container still holds the shots.
  const std::vector<uint16_t> expected = PlainConversion(shots_);
  shots_->Clear();  // the command's own references keep the samples
  ASSERT_EQ(command_->Execute(), S_OK);
  EXPECT_EQ(Samples(Result()), expected);

  EXPECT_EQ(command_->SetParam(shots_), E_INVALIDARG);  // now empty: no input
  // The refused SetParam dropped the earlier input too, so Execute has nothing to convert.
  EXPECT_EQ(command_->Execute(), E_INVALIDARG);
}

TEST_F(Shift3CCDTest, ContainerIsEmptiedWhenTheCommandLetsGo) {
  AddShots(4, 3, 3);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);  // the same container again keeps its shots
  EXPECT_EQ(shots_->GetCount(), 4u);
  IQelImageContainer* other = nullptr;
  ASSERT_EQ(QelCreateImageContainer(&other), S_OK);
  for (uint32_t s = 0; s < 4; ++s) {
    IQelImage* shot = MakeShot(3, 3, Tagged(s));
    other->Add(shot);
    shot->Release();
  }
  // Replacing the container empties the old one.
  ASSERT_EQ(command_->SetParam(other), S_OK);
  EXPECT_EQ(shots_->GetCount(), 0u);
  // Releasing the command to 0 empties the container it held.
  EXPECT_EQ(command_->Release(), 0u);
  command_ = nullptr;
  EXPECT_EQ(other->GetCount(), 0u);
  EXPECT_EQ(other->Release(), 0u);
}

// Shots refused at SetParam: the command then holds no input and keeps its earlier result.
TEST_F(Shift3CCDTest, RefusedShotsLeaveNoInput) {
  struct Case {
    const char* what;
    uint32_t width, height, signal, bits, channels;
  };
  const Case cases[] = {
      {"smaller", 3, 4, QEL_SIGNAL_RAW, 16, 1},        {"larger", 5, 5, QEL_SIGNAL_RAW, 16, 1},
      {"not raw", 4, 4, QEL_SIGNAL_MONO, 16, 1},       {"8-bit", 4, 4, QEL_SIGNAL_RAW, 8, 1},
      {"three channels", 4, 4, QEL_SIGNAL_RAW, 16, 3},
  };
  AddShots(4, 4, 4);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImage* earlier = Result();
  for (const Case& c : cases) {
    for (uint32_t bad : {0u, 1u, 3u}) {
      IQelImageContainer* shots = nullptr;
      ASSERT_EQ(QelCreateImageContainer(&shots), S_OK);
      for (uint32_t s = 0; s < 4; ++s) {
        // Shot 1 is the reference: with bad 1 every other shot differs from it.
        const bool badShot = bad == 1 ? s != 1 : s == bad;
        // Refused shots carry 8 effective bits; the others are 4 x 4 raw shots.
        IQelImage* shot = badShot ? MakeShot(c.width, c.height, Tagged(s), c.signal, c.bits, c.channels, 8)
                                  : MakeShot(4, 4, Tagged(s));
        shots->Add(shot);
        shot->Release();
      }
      // Unlike the 3x3 command, this one refuses at SetParam, and Execute then finds no input.
      EXPECT_EQ(command_->SetParam(shots), E_INVALIDARG) << c.what << " at " << bad;
      EXPECT_EQ(command_->Execute(), E_INVALIDARG) << c.what << " at " << bad;
      // The earlier result stays the command's.
      EXPECT_EQ(Result(), earlier);
      EXPECT_EQ(shots->Release(), 0u);  // not kept
    }
  }
}

TEST_F(Shift3CCDTest, EffectiveBitsComeFromShotOne) {
  // Shot 1 has 12 effective bits and the others 14; the result follows shot 1.
  for (uint32_t s = 0; s < 4; ++s) Add(MakeShot(4, 4, Tagged(s), QEL_SIGNAL_RAW, 16, 1, s == 1 ? 12 : 14));
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  EXPECT_EQ(Result()->GetEffectiveBitPerCh(), 12u);
}

TEST_F(Shift3CCDTest, ResultTooLargeToCreateIsRefusedBeforeReading) {
  // 36 shots claiming 60000 x 60000 would need a result 180000 wide and 540000 tall, yet each fake
  // holds four samples.
  for (uint32_t s = 0; s < 36; ++s) shots_->Add(new OversizedImage(60000, 60000));
  for (uint32_t s = 0; s < 36; ++s) shots_->PeekAt(s)->Release();  // the container holds them
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  EXPECT_EQ(command_->Execute(), E_INVALIDARG);
  IQelImage* result = nullptr;
  // The failed Execute left no result.
  EXPECT_EQ(command_->GetResult(&result), E_FAIL);
}

}  // namespace
}  // namespace combinetest
