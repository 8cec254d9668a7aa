// The 3x3 combination: placement of the nine shots, the container's life, progress and cancel,
// and refused shots.
#include <algorithm>

#include "CombineFixture.h"
#include "FakeImage.h"

namespace combinetest {
namespace {

// The combination of the first nine shots placed one sample at a time: shot s sits at row offset
// 2 (s / 3) and column offset 2 (s % 3); offset 4 drops the shot's last row or column.
std::vector<uint16_t> PlainPlacement(IQelImageContainer* shots) {
  // The result is 3w by 3h, and sample (r, c) of shot s lands at (rowOffset + 3r, columnOffset +
  // 3c). For w = 4, column offsets 0, 2 and 4 fill columns 0, 3, 6, 9; 2, 5, 8, 11; and 4, 7, 10,
  // since 13 would be past the end. Column 1 and row 1 therefore stay 0.
  IQelImage* first = shots->PeekAt(0);
  const uint32_t w = first->GetWidth(), h = first->GetHeight();
  std::vector<uint16_t> out(size_t{9} * w * h, 0);
  for (uint32_t s = 0; s < 9; ++s) {
    const uint32_t rowOffset = 2 * (s / 3), columnOffset = 2 * (s % 3);
    const uint32_t rows = rowOffset == 4 ? h - 1 : h, columns = columnOffset == 4 ? w - 1 : w;
    const auto* samples = static_cast<const uint16_t*>(shots->PeekAt(s)->GetBuffer());
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t c = 0; c < columns; ++c) {
        out[size_t{rowOffset + 3 * r} * 3 * w + columnOffset + 3 * c] = samples[size_t{r} * w + c];
      }
    }
  }
  return out;
}

class Combine3x3Test : public CombineFixture {
 protected:
  void SetUp() override {
    CombineFixture::SetUp();
    command_ = NewCommand<TINDREL::I3x3ImageCombineCmd>(TINDREL::IID_I3x3ImageCombineCmd);
  }
  void TearDown() override {
    if (command_ != nullptr) {
      EXPECT_EQ(command_->Release(), 0u);
    }
    CombineFixture::TearDown();
  }
  // Returns the command's result without keeping a reference, so the pointer is usable only while
  // the command still keeps that image.
  IQelImage* Result() {
    IQelImage* result = nullptr;
    EXPECT_EQ(command_->GetResult(&result), S_OK);
    if (result != nullptr) result->Release();  // the command keeps its own
    return result;
  }
  TINDREL::I3x3ImageCombineCmd* command_ = nullptr;
};

TEST_F(Combine3x3Test, FourByFourShotsMakeTheMosaic) {
  AddShots(9, 4, 4);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImage* result = Result();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetWidth(), 12u);
  EXPECT_EQ(result->GetHeight(), 12u);
  EXPECT_EQ(result->GetSignalType(), QEL_SIGNAL_RAW);
  EXPECT_EQ(result->GetBitPerCh(), 16u);
  EXPECT_EQ(result->GetChPerPel(), 1u);
  EXPECT_EQ(result->GetEffectiveBitPerCh(), 14u);
  void* attachment = nullptr;
  EXPECT_EQ(result->QueryAttachment(IID_QelModuleImageParam, &attachment), E_FAIL);

  // Tagged samples are distinct per shot, row and column, so each equality pins one placement. For
  // example, (3, 4) is row offset 0 plus 3 * 1 with column offset 4, which is row 1, column 0 of
  // shot 2.
  EXPECT_EQ(At(result, 0, 0), Shot(shots_, 0, 0, 0));
  EXPECT_EQ(At(result, 0, 2), Shot(shots_, 1, 0, 0));
  EXPECT_EQ(At(result, 0, 4), Shot(shots_, 2, 0, 0));
  EXPECT_EQ(At(result, 4, 4), Shot(shots_, 8, 0, 0));
  EXPECT_EQ(At(result, 3, 4), Shot(shots_, 2, 1, 0));
  EXPECT_EQ(At(result, 0, 11), Shot(shots_, 1, 0, 3));  // shot 1's last column
  EXPECT_EQ(At(result, 0, 10), Shot(shots_, 2, 0, 2));  // shot 2's last used one
  // Row 1 and column 1 are the only positions that none of the offsets 0, 2 and 4 reach, so they
  // must stay 0.
  for (uint32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(At(result, 1, i), 0u) << i;
    EXPECT_EQ(At(result, i, 1), 0u) << i;
  }
  // Shot 2's column 3 would land at column 13 of a 12-wide result, so finding its value anywhere
  // means it was placed.
  for (uint32_t r = 0; r < 12; ++r) {
    for (uint32_t c = 0; c < 12; ++c) {
      if (At(result, r, c) == Shot(shots_, 2, 0, 3)) ADD_FAILURE() << "shot 2's last column used";
    }
  }
  EXPECT_EQ(Samples(result), PlainPlacement(shots_));
}

TEST_F(Combine3x3Test, OddSizesMatchAPlainPlacement) {
  // With 1 x 1 shots, every shot with an offset of 4 contributes nothing, so only shots 0, 1, 3
  // and 4 appear in the 3 x 3 result.
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {5, 3}, {7, 11}, {33, 2}};
  for (const auto& [w, h] : sizes) {
    // The same container is refilled and given again, so each size starts from an emptied shots_.
    shots_->Clear();
    AddShots(9, w, h);
    ASSERT_EQ(command_->SetParam(shots_), S_OK);
    ASSERT_EQ(command_->Execute(), S_OK);
    EXPECT_EQ(Samples(Result()), PlainPlacement(shots_)) << w << " x " << h;
  }
}

// A result the caller still holds stays as it was; one only the command holds is written again,
// every sample of it (the caller's scribbles on it before letting go are gone).
TEST_F(Combine3x3Test, EarlierResultIsReusedOnlyWhenNobodyElseHoldsIt) {
  AddShots(9, 7, 5);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImage* held = nullptr;
  ASSERT_EQ(command_->GetResult(&held), S_OK);
  const std::vector<uint16_t> heldSamples = Samples(held);
  // Changes one sample of every shot so that the second result differs from the held one.
  for (uint32_t s = 0; s < 9; ++s) *static_cast<uint16_t*>(shots_->PeekAt(s)->GetBuffer()) += 100;
  ASSERT_EQ(command_->Execute(), S_OK);
  // The caller still holds the first result, so Execute makes a new image for the second.
  EXPECT_NE(Result(), held);
  EXPECT_EQ(Samples(held), heldSamples);
  EXPECT_EQ(Samples(Result()), PlainPlacement(shots_));
  // Zero here shows the command dropped its own reference to the first result when it replaced it.
  EXPECT_EQ(held->Release(), 0u);

  IQelImage* scribbled = Result();
  // 21 * 15 covers the whole result: 3 * 7 columns by 3 * 5 rows.
  std::fill_n(static_cast<uint16_t*>(scribbled->GetBuffer()), size_t{21} * 15, uint16_t{0xFFFF});
  ASSERT_EQ(command_->Execute(), S_OK);
  // Only the command holds this image now, so Execute writes into the same one.
  EXPECT_EQ(Result(), scribbled);
  EXPECT_EQ(Samples(Result()), PlainPlacement(shots_));
}

TEST_F(Combine3x3Test, ContainerCountsAndLife) {
  // The container gets ten shots, of which the combination reads only the first nine.
  AddShots(10, 3, 3);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  // Eight images: refused, the earlier container kept (and not emptied).
  IQelImageContainer* eight = nullptr;
  ASSERT_EQ(QelCreateImageContainer(&eight), S_OK);
  for (uint32_t s = 0; s < 8; ++s) {
    IQelImage* shot = MakeShot(3, 3, Tagged(50 + s));
    eight->Add(shot);
    shot->Release();
  }
  // A container of eight is refused, and the Release to 0 below shows the command took no
  // reference on it.
  EXPECT_EQ(command_->SetParam(eight), E_FAIL);
  EXPECT_EQ(command_->SetParam(nullptr), E_INVALIDARG);
  EXPECT_EQ(eight->GetCount(), 8u);
  EXPECT_EQ(eight->Release(), 0u);
  EXPECT_EQ(command_->SetParam(shots_), S_OK);  // the same container again keeps its shots
  ASSERT_EQ(command_->Execute(), S_OK);
  EXPECT_EQ(Samples(Result()), PlainPlacement(shots_));  // shots 0 to 8 of ten
  EXPECT_EQ(shots_->GetCount(), 10u);

  // The command is released to 0 here, and command_ is cleared so TearDown skips it; this lets the
  // test see what happens to the container when the command lets go.
  EXPECT_EQ(command_->Release(), 0u);
  command_ = nullptr;
  EXPECT_EQ(shots_->GetCount(), 0u);  // emptied when the command let go of it
}

TEST_F(Combine3x3Test, ReplacedContainerIsEmptied) {
  AddShots(9, 2, 2);
  IQelImageContainer* other = nullptr;
  ASSERT_EQ(QelCreateImageContainer(&other), S_OK);
  for (uint32_t s = 0; s < 9; ++s) {
    IQelImage* shot = MakeShot(2, 2, Tagged(s));
    other->Add(shot);
    shot->Release();
  }
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  // Giving a second container empties the first one, which the command was holding.
  ASSERT_EQ(command_->SetParam(other), S_OK);
  EXPECT_EQ(shots_->GetCount(), 0u);
  EXPECT_EQ(other->GetCount(), 9u);
  // One reference is left: the command's own, on the container it now holds.
  EXPECT_EQ(other->Release(), 1u);
}

TEST_F(Combine3x3Test, ResultOnlyAfterExecute) {
  // The non-null start value shows that a failing GetResult writes nullptr back.
  IQelImage* result = reinterpret_cast<IQelImage*>(0x1);
  EXPECT_EQ(command_->GetResult(&result), E_FAIL);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(command_->GetResult(nullptr), E_INVALIDARG);
  EXPECT_EQ(command_->Execute(), E_FAIL);  // no container
}

TEST_F(Combine3x3Test, ProgressPerShotInOrder) {
  AddShots(9, 6, 5);
  // Progress is expected once per shot, with done counting 1 to 9 against a total of 9, followed
  // by a single completion.
  RecordingSink<TINDREL::I3x3ImageCombineCmd> sink;
  command_->SetEventSink(&sink);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  std::vector<std::pair<uint32_t, uint32_t>> expected;
  for (uint32_t s = 1; s <= 9; ++s) expected.emplace_back(s, 9);
  EXPECT_EQ(sink.progress, expected);
  EXPECT_EQ(sink.completions, 1);
}

TEST_F(Combine3x3Test, CancelEndsWithAbortAndKeepsTheEarlierResult) {
  AddShots(9, 4, 4);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImage* earlier = Result();
  const std::vector<uint16_t> earlierSamples = Samples(earlier);

  // The command is cancelled at the first, fourth and last progress call. Cancelling at 9, after
  // every shot is placed, still ends with E_ABORT.
  for (size_t cancelAt : {size_t{1}, size_t{4}, size_t{9}}) {
    RecordingSink<TINDREL::I3x3ImageCombineCmd> sink;
    sink.cancelAt = cancelAt;
    command_->SetEventSink(&sink);
    EXPECT_EQ(command_->Execute(), E_ABORT) << cancelAt;
    // An aborted Execute never calls OnComplete.
    EXPECT_EQ(sink.completions, 0);
    EXPECT_EQ(sink.progress.size(), cancelAt);  // no shot after the cancel
    // The result from before the cancel is still the command's, with its samples unchanged.
    EXPECT_EQ(Result(), earlier);
    EXPECT_EQ(Samples(Result()), earlierSamples);
    // The sink is local to the loop body, so it is detached before it goes out of scope.
    command_->SetEventSink(nullptr);
  }
}

// Shots the combination refuses at Execute, with the earlier result kept.
TEST_F(Combine3x3Test, RefusedShotsKeepTheEarlierResult) {
  struct Case {
    const char* what;
    uint32_t width, height, signal, bits, channels;
  };
  const Case cases[] = {
      {"smaller", 3, 4, QEL_SIGNAL_RAW, 16, 1},        {"wider", 5, 4, QEL_SIGNAL_RAW, 16, 1},
      {"shorter", 4, 3, QEL_SIGNAL_RAW, 16, 1},        {"not raw", 4, 4, QEL_SIGNAL_RGB, 16, 1},
      {"8-bit", 4, 4, QEL_SIGNAL_RAW, 8, 1},           {"32-bit", 4, 4, QEL_SIGNAL_RAW, 32, 1},
      {"three channels", 4, 4, QEL_SIGNAL_RAW, 16, 3},
  };
  AddShots(9, 4, 4);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  ASSERT_EQ(command_->Execute(), S_OK);
  IQelImage* earlier = Result();
  for (const Case& c : cases) {
    for (uint32_t bad : {0u, 5u, 8u}) {
      IQelImageContainer* shots = nullptr;
      ASSERT_EQ(QelCreateImageContainer(&shots), S_OK);
      for (uint32_t s = 0; s < 9; ++s) {
        // Shot 0 is the reference: with bad 0 every other shot differs from it.
        const bool badShot = bad == 0 ? s != 0 : s == bad;
        // Refused shots are made with 8 effective bits; the others are the usual 4 x 4 raw shots.
        IQelImage* shot = badShot ? MakeShot(c.width, c.height, Tagged(s), c.signal, c.bits, c.channels, 8)
                                  : MakeShot(4, 4, Tagged(s));
        shots->Add(shot);
        shot->Release();
      }
      // SetParam accepts the mismatched container; the check happens at Execute.
      ASSERT_EQ(command_->SetParam(shots), S_OK);
      EXPECT_EQ(command_->Execute(), E_INVALIDARG) << c.what << " at " << bad;
      EXPECT_EQ(Result(), earlier);
      EXPECT_EQ(shots->Release(), 1u);  // the command keeps the one it was given
    }
  }
}

// An emptied container gives E_FAIL, as having no container does, while a container missing some
// shots gives E_INVALIDARG.
TEST_F(Combine3x3Test, ContainerEmptiedAfterSetParamIsRefused) {
  AddShots(9, 4, 4);
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  shots_->Clear();
  EXPECT_EQ(command_->Execute(), E_FAIL);
  AddShots(1, 4, 4);  // shot 0 back, the others missing
  EXPECT_EQ(command_->Execute(), E_INVALIDARG);
}

TEST_F(Combine3x3Test, ResultTooLargeToCreateIsRefusedBeforeReading) {
  // Nine shots claiming 100000 x 100000 would need a 300000 x 300000 result, yet each fake holds
  // only four samples.
  for (uint32_t s = 0; s < 9; ++s) shots_->Add(new OversizedImage(100000, 100000));
  for (uint32_t s = 0; s < 9; ++s) shots_->PeekAt(s)->Release();  // the container holds them
  ASSERT_EQ(command_->SetParam(shots_), S_OK);
  LogCapture log;
  EXPECT_EQ(command_->Execute(), E_INVALIDARG);
  // The refusal must be reported through this log line of the command.
  EXPECT_TRUE(log.Contains("C3x3ImageCombineCmd::CombineImage()-End2"));
  IQelImage* result = nullptr;
  // No Execute has succeeded, so there is still no result.
  EXPECT_EQ(command_->GetResult(&result), E_FAIL);
}

}  // namespace
}  // namespace combinetest
