// The ZQ20 sensor channel on a scripted board: its size tables, live-view size and binning
// refusals, still size and mode with binning and trimming, the head parameters each sensor
// writes, both display areas (and bad ones from the head), the region getters per binning and
// size family, recording settings and trimming, the default sequences of both sensors and the
// independence of the two channels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../parts/FakeBoard.h"
#include "board/HeadProtocol.h"
#include "cif3/CameraZQ20Sub.h"
#include "driver/CamError.h"
#include "parts/ExposureControllerZQ20.h"
#include "parts/ROIController.h"

namespace zq::driver::cif3test {
namespace {

using zq::parts::test::FakeBoard;

// Sensor selectors passed to each channel; the colour and mono sensors write different head
// parameters.
constexpr int32_t kColour = CCameraZQ20Sub::kSensorColor;
constexpr int32_t kMono = CCameraZQ20Sub::kSensorMono;

// Display-area rectangles {x, y, width, height} the scripted head answers with.
constexpr tagCAM_ZQ_DISP_RECT kRects[8] = {
    {37, 13, 1360, 1024}, {18, 6, 680, 512},  {9, 3, 340, 256},   {111, 39, 4080, 3072},
    {109, 69, 1216, 912}, {54, 34, 608, 456}, {27, 17, 304, 228}, {327, 207, 3648, 2736},
};
// Filler word for the slots of the display-area answer that hold no rectangle.
constexpr uint16_t kUnused = 0xEEEE;

// Adds x, y, width and height in that order, each cut to a 16-bit word.
void Append(std::vector<uint16_t>& words, const tagCAM_ZQ_DISP_RECT& r) {
  for (int32_t v : {r.x, r.y, r.width, r.height}) words.push_back(static_cast<uint16_t>(v));
}

// Parameter 96: rectangles 0-3, four unused words, rectangles 4-7, four unused words.
std::vector<uint16_t> ColourDispWords() {
  std::vector<uint16_t> words;
  for (int i = 0; i < 4; ++i) Append(words, kRects[i]);
  words.insert(words.end(), 8, kUnused);
  for (int i = 4; i < 8; ++i) Append(words, kRects[i]);
  // Trailing filler after rectangles 4–7.
  words.insert(words.end(), 4, kUnused);
  return words;
}

// Parameter 167: rectangles 0, 1, 2, 4, 5, 6.
std::vector<uint16_t> MonoDispWords() {
  // Six rectangles of 4 words each make 24 words with no filler. The mono sensor has no slots 3
  // and 7.
  std::vector<uint16_t> words;
  for (int i : {0, 1, 2, 4, 5, 6}) Append(words, kRects[i]);
  return words;
}

// Compares all four fields one by one.
bool SameRect(const tagCAM_ZQ_DISP_RECT& a, const tagCAM_ZQ_DISP_RECT& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A channel reaching its protected state.
class OpenChannel : public CCameraZQ20Sub {
 public:
  using CCameraZQ20Sub::CCameraZQ20Sub;
  using CCameraZQ20Sub::m_dispArea;
  using CCameraZQ20Sub::m_siaTrimmingActive;
  using CCameraZQ20Sub::m_siaTrimmingRegion;
};

// One channel with its parts on a scripted board whose head knows both display areas.
struct Channel {
  // Both display-area answers are scripted before the channel is built, so either sensor finds its
  // words. The common parts must be created before the sensor's own parts, and both calls must
  // return 1.
  explicit Channel(int32_t sensor) {
    board.readWords[E_PRMID_DISPLAY_AREA] = ColourDispWords();
    board.readWords[E_PRMID_MONO_DISPLAY_AREA] = MonoDispWords();
    sub = std::make_unique<OpenChannel>(sensor, &board, &info);
    EXPECT_EQ(sub->CreateCommonParts(), 1);
    EXPECT_EQ(sub->CreateParts(), 1);
  }
  // A refusal sets only the error code; the detail code stays at no detail error.
  void ExpectError(int32_t error) const {
    EXPECT_EQ(sub->ErrorCode(), error);
    EXPECT_EQ(sub->DetailCode(), kCAM_NO_DETAIL_ERROR);
  }

  // Members are destroyed in reverse order, so the channel is destroyed before the board and info
  // it points at.
  FakeBoard board;
  CAM_IMAGE_INFO_V2 info{};
  std::unique_ptr<OpenChannel> sub;
};

// Live id 9 marks a size in no table, and CheckLVImageSize refuses exactly that case. For stills,
// the mono sensor gives id 18 for the 2040, 4080, 1824 and 3648 sizes, which the colour sensor
// knows as ids 3, 4, 16 and 17.
TEST(ZQ20ChannelTest, SizeTablesGiveTheIdsOfEachSensor) {
  struct LiveCase {
    int32_t width, height, id;
  };
  for (const LiveCase& c : {LiveCase{340, 256, 3},
                            {680, 512, 0},
                            {1360, 1024, 1},
                            {304, 228, 8},
                            {608, 456, 7},
                            {1216, 912, 6},
                            {1360, 1000, 9},
                            {2720, 2048, 9}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(CCameraZQ20Sub::GetLVImageSizeID(c.width, c.height), c.id);
    EXPECT_EQ(CCameraZQ20Sub::CheckLVImageSize(c.width, c.height), c.id != 9 ? 1 : 0);
  }
  struct StillCase {
    int32_t width, height, colourId, monoId;
  };
  Channel colour(kColour);
  Channel mono(kMono);
  for (const StillCase& c : {StillCase{340, 256, 0, 0},
                             {1360, 1024, 2, 2},
                             {2040, 1536, 3, 18},
                             {4080, 3072, 4, 18},
                             {1216, 912, 13, 13},
                             {608, 456, 14, 14},
                             {304, 228, 15, 15},
                             {1824, 1368, 16, 18},
                             {3648, 2736, 17, 18},
                             {2720, 2048, 18, 18}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(colour.sub->GetSIAImageSizeID(c.width, c.height), c.colourId);
    EXPECT_EQ(mono.sub->GetSIAImageSizeID(c.width, c.height), c.monoId);
  }
  int32_t width = 0;
  int32_t height = 0;
  // Id 7 gives 608 × 456. Id 2 has no binning size, and a null output is refused.
  EXPECT_EQ(CCameraZQ20Sub::SetupBinningSize(7, &width, &height), 1);
  EXPECT_EQ(width, 608);
  EXPECT_EQ(height, 456);
  EXPECT_EQ(CCameraZQ20Sub::SetupBinningSize(2, &width, &height), 0);
  EXPECT_EQ(CCameraZQ20Sub::SetupBinningSize(1, nullptr, &height), 0);
}

// Binning is written to the colour sensor's own parameter. The refused size and binning change
// neither the size id nor the board: the write count stays the same. The mono channel writes only
// its mono binning parameter.
TEST(ZQ20ChannelTest, LiveViewSizeAndBinning) {
  Channel c(kColour);
  ASSERT_EQ(c.sub->SetLVBinningMode(2), 1);
  EXPECT_EQ(c.board.LastWords(E_PRMID_LV_BINNING), std::vector<uint16_t>{2});
  ASSERT_EQ(c.sub->SetLVImageSize(1216, 912), 1);
  EXPECT_EQ(c.sub->LVSizeId(), 6);

  const size_t writes = c.board.writes.size();
  EXPECT_EQ(c.sub->SetLVImageSize(1360, 1000), 0);
  c.ExpectError(kCAM_LV_INVALID_IMAGE_SIZE);
  EXPECT_EQ(c.sub->LVSizeId(), 6);
  EXPECT_EQ(c.sub->SetLVBinningMode(3), 0);
  c.ExpectError(kCAM_LV_INVALID_BINNING_MODE);
  EXPECT_EQ(c.board.writes.size(), writes);
  int32_t binning = -1;
  EXPECT_EQ(c.sub->GetLVBinningMode(&binning), 1);
  EXPECT_EQ(binning, 2);

  Channel mono(kMono);
  ASSERT_EQ(mono.sub->SetLVBinningMode(1), 1);
  EXPECT_EQ(mono.board.LastWords(E_PRMID_MONO_LV_BINNING), std::vector<uint16_t>{1});
  EXPECT_TRUE(mono.board.WritesTo(E_PRMID_LV_BINNING).empty());
}

// The colour sensor writes format 0 or 6 for types 0 and 1, while the mono sensor writes 6 for
// both. Type 2 is refused and the earlier type is kept.
TEST(ZQ20ChannelTest, LiveViewImageTypeAndBytesWriteTheSensorsParameters) {
  struct Case {
    int32_t sensor;
    int32_t type;
    int32_t param;
    uint16_t value;
  };
  for (const Case& t : {Case{kColour, 0, E_PRMID_LV_FORMAT, 0},
                        {kColour, 1, E_PRMID_LV_FORMAT, 6},
                        {kMono, 0, E_PRMID_MONO_LV_FORMAT, 6},
                        {kMono, 1, E_PRMID_MONO_LV_FORMAT, 6}}) {
    SCOPED_TRACE(t.sensor * 10 + t.type);
    Channel c(t.sensor);
    ASSERT_EQ(c.sub->SetLVCCDImageType(t.type), 1);
    EXPECT_EQ(c.board.LastWords(t.param), std::vector<uint16_t>{t.value});
    EXPECT_EQ(c.sub->SetLVCCDImageType(2), 0);
    c.ExpectError(kCAM_LV_INVALID_CCD_IMAGE_TYPE);
    int32_t type = -1;
    c.sub->GetLVCCDImageType(&type);
    EXPECT_EQ(type, t.type);
  }
  Channel colour(kColour);
  ASSERT_EQ(colour.sub->SetLVBytesAChannel(2), 1);
  // Two bytes per channel are written as 1, the byte count minus one. The mono sensor accepts the
  // setting without writing anything.
  EXPECT_EQ(colour.board.LastWords(E_PRMID_LV_BYTES_A_CHANNEL), std::vector<uint16_t>{1});
  EXPECT_EQ(colour.sub->SetLVBytesAChannel(3), 0);
  colour.ExpectError(kCAM_LV_INVALID_BYTES_A_CHANNEL);
  Channel mono(kMono);
  ASSERT_EQ(mono.sub->SetLVBytesAChannel(2), 1);
  EXPECT_TRUE(mono.board.WritesTo(E_PRMID_LV_BYTES_A_CHANNEL).empty());

  // A board failure is converted into the channel's pair and nothing is kept.
  colour.board.writeResults[E_PRMID_LV_FORMAT] = VREL_FAILED;
  // With the board failing the format write, the call returns 0, sets an error code and leaves the
  // type at 0.
  EXPECT_EQ(colour.sub->SetLVCCDImageType(1), 0);
  EXPECT_NE(colour.sub->ErrorCode(), kCAM_NO_ERROR);
  int32_t type = -1;
  colour.sub->GetLVCCDImageType(&type);
  EXPECT_EQ(type, 0);
}

// 2040 × 1536 in mode 1 is outside the mono table, so it is an invalid size. The colour sensor
// refuses it only while still binning 1 is set, and accepts it with id 3 under binning 0.
TEST(ZQ20ChannelTest, StillSizeModeAndBinning) {
  Channel mono(kMono);
  EXPECT_EQ(mono.sub->SetSIAImageSizeAndMode(2040, 1536, 1), 0);
  mono.ExpectError(kCAM_SIA_INVALID_IMAGE_SIZE);

  Channel c(kColour);
  ASSERT_EQ(c.sub->SetSIABinningMode(1), 1);
  EXPECT_EQ(c.board.LastWords(E_PRMID_SIA_BINNING), std::vector<uint16_t>{1});
  EXPECT_EQ(c.sub->SetSIAImageSizeAndMode(2040, 1536, 1), 0);
  c.ExpectError(kCAM_SIA_CANNOT_SET_SPECIFIED_IMAGE_SIZE);
  ASSERT_EQ(c.sub->SetSIABinningMode(0), 1);
  ASSERT_EQ(c.sub->SetSIAImageSizeAndMode(2040, 1536, 1), 1);
  EXPECT_EQ(c.sub->SIASizeId(), 3);

  // 2720 x 2048 in mode 4 is in no table: id 18, no binning, no trimming.
  ASSERT_EQ(c.sub->SetSIAImageSizeAndMode(2720, 2048, 4), 1);
  EXPECT_EQ(c.sub->SIASizeId(), 18);
  EXPECT_EQ(c.sub->SetSIABinningMode(0), 0);
  c.ExpectError(kCAM_SIA_CANNOT_SET_SPECIFIED_BINNING_MODE);
  EXPECT_EQ(c.sub->IsSIATrimmingAllowed(), 0);
  EXPECT_EQ(c.sub->SetSIABinningMode(3), 0);
  c.ExpectError(kCAM_SIA_INVALID_BINNING_MODE);
  int32_t width = 0;
  int32_t height = 0;
  int32_t mode = -1;
  // Each output may be null on its own, and the getter fills only the others.
  EXPECT_EQ(c.sub->GetSIAImageSizeAndMode(&width, nullptr, &mode), 1);
  EXPECT_EQ(width, 2720);
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(c.sub->GetSIAImageSizeAndMode(nullptr, &height, nullptr), 1);
  EXPECT_EQ(height, 2048);

  Channel m2(kMono);
  ASSERT_EQ(m2.sub->SetSIABinningMode(2), 1);
  EXPECT_EQ(m2.board.LastWords(E_PRMID_MONO_SIA_BINNING), std::vector<uint16_t>{2});
}

// Each refused setter returns 0, leaves its error code and keeps the earlier value. The accepted
// edge cases show 64 accumulations allowed (0 and 65 refused) and −15 allowed as shift bits (16
// refused). A null output is refused as an invalid parameter.
TEST(ZQ20ChannelTest, RefusedSettingsKeepTheirValues) {
  Channel c(kColour);
  struct Case {
    const char* name;
    std::function<int()> set;
    std::function<int32_t()> get;
    int32_t error;
    int32_t kept;
  };
  // Turns a getter member pointer into a call on this channel. The −99 start value shows an output
  // that was left unwritten.
  auto value = [&](int (CCameraZQ20Sub::*getter)(int32_t*)) {
    return [&c, getter] {
      int32_t v = -99;
      (c.sub.get()->*getter)(&v);
      return v;
    };
  };
  const Case cases[] = {
      {"accumulate mode", [&] { return c.sub->SetSIAAccumulateMode(3); }, value(&CCameraZQ20Sub::GetSIAAccumulateMode),
       kCAM_SIA_INVALID_ACCUMULATE_MODE, 0},
      {"accumulate times", [&] { return c.sub->SetSIAAccumulateTimes(65); },
       value(&CCameraZQ20Sub::GetSIAAccumulateTimes), kCAM_SIA_INVALID_ACCUMULATE_TIMES, 1},
      {"accumulate times 0", [&] { return c.sub->SetSIAAccumulateTimes(0); },
       value(&CCameraZQ20Sub::GetSIAAccumulateTimes), kCAM_SIA_INVALID_ACCUMULATE_TIMES, 1},
      {"still bytes", [&] { return c.sub->SetSIABytesAChannel(3); }, value(&CCameraZQ20Sub::GetSIABytesAChannel),
       kCAM_SIA_INVALID_BYTES_A_CHANNEL, 1},
      {"shift bits", [&] { return c.sub->SetSIAShiftBitsFor16(16); }, value(&CCameraZQ20Sub::GetSIAShiftBitsFor16),
       kCAM_SIA_INVALID_SHIFT_BITS_FOR_16, 4},
      {"still type", [&] { return c.sub->SetSIACCDImageType(2); }, value(&CCameraZQ20Sub::GetSIACCDImageType),
       kCAM_SIA_INVALID_CCD_IMAGE_TYPE, 0},
      {"bleach", [&] { return c.sub->SetBleachCorrectionMode(2); }, value(&CCameraZQ20Sub::GetBleachCorrectionMode),
       kCAM_IP_INVALID_BLEACH_CORRECTION_MODE, 0},
      {"rec binning", [&] { return c.sub->SetRECBinningMode(3); }, value(&CCameraZQ20Sub::GetRECBinningMode),
       kCAM_API_INVALID_PARAM, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.set(), 0);
    c.ExpectError(t.error);
    EXPECT_EQ(t.get(), t.kept);
  }
  EXPECT_EQ(c.sub->SetSIAAccumulateTimes(64), 1);
  EXPECT_EQ(c.sub->SetSIAShiftBitsFor16(-15), 1);
  EXPECT_EQ(c.sub->GetSIAAccumulateMode(nullptr), 0);
  c.ExpectError(kCAM_API_INVALID_PARAM);
}

// The first region lies inside the 1360 × 1024 starting geometry, while the second one's right
// edge of 1500 does not. After a trimmed-family live size (608 × 456), the full-family still size
// no longer matches: active trimming is ended, and both setting and reading a region are refused.
// A matching still size allows trimming again, and a null region turns it off.
TEST(ZQ20ChannelTest, TrimmingEndsWhenTheSizesNoLongerMatch) {
  Channel c(kColour);
  const tagCAM_RECTANGLE_EX region{100, 100, 499, 399};
  ASSERT_EQ(c.sub->SetSIATrimmingRegion(&region), 1);
  EXPECT_EQ(c.sub->IsSIATrimmingActive(), 1);
  tagCAM_RECTANGLE_EX back{};
  ASSERT_EQ(c.sub->GetSIATrimmingRegion(&back, 1), 1);
  EXPECT_EQ(back.left, 100);
  EXPECT_EQ(back.bottom, 399);

  // A region off the sensor is refused and the kept one stays.
  const tagCAM_RECTANGLE_EX outside{1000, 900, 1500, 1100};
  EXPECT_EQ(c.sub->SetSIATrimmingRegion(&outside), 0);
  c.ExpectError(kCAM_SIA_INVALID_TRIMMING_REGION);
  EXPECT_EQ(c.sub->m_siaTrimmingRegion.left, 100);

  // A trimmed live view with a full-family still size: trimming ends and is refused.
  ASSERT_EQ(c.sub->SetLVImageSize(608, 456), 1);
  EXPECT_EQ(c.sub->IsSIATrimmingActive(), 0);
  EXPECT_EQ(c.sub->SetSIATrimmingRegion(&region), 0);
  c.ExpectError(kCAM_SIA_TRIMMING_NOT_ALLOWED_FOR_SIZES);
  EXPECT_EQ(c.sub->GetSIATrimmingRegion(&back, 1), 0);
  c.ExpectError(kCAM_SIA_TRIMMING_NOT_ALLOWED_FOR_SIZES);

  // The trimmed still family matches again.
  ASSERT_EQ(c.sub->SetSIAImageSizeAndMode(608, 456, 0), 1);
  EXPECT_EQ(c.sub->IsSIATrimmingAllowed(), 1);
  EXPECT_EQ(c.sub->SetSIATrimmingRegion(nullptr), 1);
  EXPECT_EQ(c.sub->IsSIATrimmingActive(), 0);
}

// Going from 1360 to 680 pixels wide halves the kept coordinates, so 100 becomes 50 and 200
// becomes 100. This holds for the still region and for the recording region under key 2.
TEST(ZQ20ChannelTest, TrimmingRegionsFollowTheLiveViewSize) {
  Channel c(kColour);
  const tagCAM_RECTANGLE_EX region{100, 200, 499, 599};
  ASSERT_EQ(c.sub->SetSIATrimmingRegion(&region), 1);
  ASSERT_EQ(c.sub->SetRECTrimmingRegion(2, &region), 1);
  ASSERT_EQ(c.sub->SetLVImageSize(680, 512), 1);
  // The same sensor area at half the scale.
  tagCAM_RECTANGLE_EX back{};
  ASSERT_EQ(c.sub->GetSIATrimmingRegion(&back, 1), 1);
  EXPECT_EQ(back.left, 50);
  EXPECT_EQ(back.top, 100);
  tagCAM_RECTANGLE_EX rec{};
  ASSERT_EQ(c.sub->GetRECTrimmingRegion(2, &rec), 1);
  EXPECT_EQ(rec.left, 50);
  EXPECT_EQ(rec.top, 100);
  EXPECT_EQ(c.sub->SavedLVCondition().width, 680);
}

// The recording size 1360 × 1000 is refused as an invalid parameter, while 608 × 456 is accepted.
// Both getter outputs are required.
TEST(ZQ20ChannelTest, RecordingSettings) {
  // No defaults have run: regions are kept in the converter's starting geometry.
  Channel c(kColour);
  EXPECT_EQ(c.sub->SavedLVCondition().width, 1360);
  EXPECT_EQ(c.sub->SetRECImageSize(1360, 1000), 0);
  c.ExpectError(kCAM_API_INVALID_PARAM);
  ASSERT_EQ(c.sub->SetRECImageSize(608, 456), 1);
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_EQ(c.sub->GetRECImageSize(&width, &height), 1);
  EXPECT_EQ(width, 608);
  EXPECT_EQ(height, 456);
  EXPECT_EQ(c.sub->GetRECImageSize(nullptr, &height), 0);
  c.ExpectError(kCAM_API_INVALID_PARAM);

  // A key never set, and a region stored empty, give zeros.
  tagCAM_RECTANGLE_EX r{1, 2, 3, 4};
  // Key 7 was never set but still succeeds, with all four edges 0.
  ASSERT_EQ(c.sub->GetRECTrimmingRegion(7, &r), 1);
  EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);
  // Left and right are equal here, so the region has no width. It is stored empty and reads back
  // with right 0.
  const tagCAM_RECTANGLE_EX line{5, 5, 5, 100};
  ASSERT_EQ(c.sub->SetRECTrimmingRegion(1, &line), 1);
  ASSERT_EQ(c.sub->GetRECTrimmingRegion(1, &r), 1);
  EXPECT_EQ(r.right, 0);
  const tagCAM_RECTANGLE_EX kept{10, 20, 300, 400};
  ASSERT_EQ(c.sub->SetRECTrimmingRegion(1, &kept), 1);
  ASSERT_EQ(c.sub->GetRECTrimmingRegion(1, &r), 1);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(c.sub->GetRECTrimmingRegion(1, nullptr), 0);
  c.ExpectError(kCAM_API_INVALID_PARAM);
}

// The colour sensor fills all eight slots in order from one read. The mono sensor reads only its
// own parameter and leaves slots 3 and 7 zeroed.
TEST(ZQ20ChannelTest, DisplayAreasOfBothSensors) {
  Channel colour(kColour);
  ASSERT_EQ(colour.sub->ReadDisplayArea(), 1);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameRect(colour.sub->DisplayArea().rect[i], kRects[i]));
  }
  EXPECT_EQ(colour.board.ReadsOf(E_PRMID_DISPLAY_AREA), 1);

  Channel mono(kMono);
  ASSERT_EQ(mono.sub->ReadDisplayArea(), 1);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const tagCAM_ZQ_DISP_RECT expected = i == 3 || i == 7 ? tagCAM_ZQ_DISP_RECT{} : kRects[i];
    EXPECT_TRUE(SameRect(mono.sub->DisplayArea().rect[i], expected));
  }
  EXPECT_EQ(mono.board.ReadsOf(E_PRMID_MONO_DISPLAY_AREA), 1);
  EXPECT_EQ(mono.board.ReadsOf(E_PRMID_DISPLAY_AREA), 0);
}

// On a failed read, the call returns 0 with an error code and the area stays as it was: zero,
// since it was never read.
TEST(ZQ20ChannelTest, BadDisplayAreaAnswers) {
  // A failed read: the converted pair, the old area kept.
  Channel c(kColour);
  c.board.readResults[E_PRMID_DISPLAY_AREA] = VREL_FAILED;
  EXPECT_EQ(c.sub->ReadDisplayArea(), 0);
  EXPECT_NE(c.sub->ErrorCode(), kCAM_NO_ERROR);
  EXPECT_TRUE(SameRect(c.sub->DisplayArea().rect[0], tagCAM_ZQ_DISP_RECT{}));

  // A short answer: the missing words read as zero, never as stale memory.
  Channel s(kColour);
  // Five words fill rectangle 0 and the x of rectangle 1; every later field is 0.
  s.board.readWords[E_PRMID_DISPLAY_AREA] = {1, 2, 3, 4, 5};
  ASSERT_EQ(s.sub->ReadDisplayArea(), 1);
  EXPECT_TRUE(SameRect(s.sub->DisplayArea().rect[0], tagCAM_ZQ_DISP_RECT{1, 2, 3, 4}));
  EXPECT_TRUE(SameRect(s.sub->DisplayArea().rect[1], tagCAM_ZQ_DISP_RECT{5, 0, 0, 0}));
  EXPECT_TRUE(SameRect(s.sub->DisplayArea().rect[7], tagCAM_ZQ_DISP_RECT{}));

  // Words at their largest widen without turning negative.
  Channel big(kMono);
  // Word 23 is the height of slot 6, the last of the six mono slots. It is widened unsigned, so it
  // reads as 65535.
  big.board.readWords[E_PRMID_MONO_DISPLAY_AREA] = std::vector<uint16_t>(24, 0xFFFF);
  ASSERT_EQ(big.sub->ReadDisplayArea(), 1);
  EXPECT_EQ(big.sub->DisplayArea().rect[6].height, 65535);
}

// The region getters by sensor, binning and size family.
TEST(ZQ20ChannelTest, RegionGettersByBinningAndSizeFamily) {
  struct Case {
    int32_t sensor;
    int32_t binning;
    int32_t stillWidth, stillHeight;
    tagCAM_ZQ_DISP_RECT sensorRegion;
    tagCAM_ZQ_DISP_RECT captureFirst;
  };
  auto inside = [](int b) {
    return tagCAM_ZQ_DISP_RECT{kRects[4 + b].x - kRects[b].x, kRects[4 + b].y - kRects[b].y, kRects[4 + b].width,
                               kRects[4 + b].height};
  };
  const Case cases[] = {
      {kColour, 0, 1360, 1024, {0, 0, 1360, 1024}, kRects[0]},
      {kColour, 1, 680, 512, {0, 0, 680, 512}, kRects[1]},
      {kColour, 2, 340, 256, {0, 0, 340, 256}, kRects[2]},
      {kColour, 0, 1216, 912, inside(0), kRects[4]},
      {kColour, 1, 608, 456, inside(1), kRects[5]},
      {kColour, 2, 304, 228, inside(2), kRects[6]},
      {kMono, 0, 1360, 1024, kRects[0], kRects[0]},
      {kMono, 2, 340, 256, kRects[2], kRects[2]},
      {kMono, 0, 1216, 912, kRects[4], kRects[4]},
      {kMono, 1, 608, 456, kRects[5], kRects[5]},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.sensor << " " << t.binning << " " << t.stillWidth);
    Channel c(t.sensor);
    ASSERT_EQ(c.sub->ReadDisplayArea(), 1);
    ASSERT_EQ(c.sub->SetSIAImageSizeAndMode(t.stillWidth, t.stillHeight, 0), 1);
    ASSERT_EQ(c.sub->SetSIABinningMode(t.binning), 1);
    tagCAM_ZQ_DISP_RECT region{-1, -1, -1, -1};
    ASSERT_EQ(c.sub->GetSIASensorRegion(&region), 1);
    EXPECT_TRUE(SameRect(region, t.sensorRegion));
    uint32_t first[4] = {};
    uint32_t second[4] = {9, 9, 9, 9};
    ASSERT_EQ(c.sub->GetSIACaptureRegion(first, second), 1);
    EXPECT_TRUE(SameRect({static_cast<int32_t>(first[0]), static_cast<int32_t>(first[1]),
                          static_cast<int32_t>(first[2]), static_cast<int32_t>(first[3])},
                         t.captureFirst));
    EXPECT_EQ(second[0] + second[1] + second[2] + second[3], 0u);
  }
  EXPECT_EQ(Channel(kColour).sub->GetSIASensorRegion(nullptr), 0);
}

// Shift mode 1 takes two capture regions. Full-family sizes use rectangles 0 and 3, and
// trimmed-family sizes use rectangles 4 and 7.
TEST(ZQ20ChannelTest, PixelShiftCaptureTakesTheSecondRegion) {
  struct Case {
    int32_t width, height;
    int first, second;
  };
  for (const Case& t : {Case{2040, 1536, 0, 3}, {4080, 3072, 0, 3}, {1824, 1368, 4, 7}, {3648, 2736, 4, 7}}) {
    SCOPED_TRACE(t.width);
    Channel c(kColour);
    ASSERT_EQ(c.sub->ReadDisplayArea(), 1);
    ASSERT_EQ(c.sub->SetSIAImageSizeAndMode(t.width, t.height, 1), 1);
    uint32_t first[4] = {};
    uint32_t second[4] = {};
    ASSERT_EQ(c.sub->GetSIACaptureRegion(first, second), 1);
    EXPECT_EQ(first[0], static_cast<uint32_t>(kRects[t.first].x));
    EXPECT_EQ(first[2], static_cast<uint32_t>(kRects[t.first].width));
    EXPECT_EQ(second[1], static_cast<uint32_t>(kRects[t.second].y));
    EXPECT_EQ(second[3], static_cast<uint32_t>(kRects[t.second].height));
  }
  Channel c(kColour);
  EXPECT_EQ(c.sub->GetSIACaptureRegion(nullptr, nullptr), 0);
}

// The colour sensor gives a source at origin 0 for full-family sizes. Under binning 2 with 1216 ×
// 912, it gives rectangle 6's offset inside rectangle 2: 27 − 9 = 18 and 17 − 3 = 14, at 304 ×
// 228. The mono sensor gives the head rectangle itself. In each case the copy size is the live
// size that was set.
TEST(ZQ20ChannelTest, LiveSourceRegionAndCopySize) {
  struct Case {
    int32_t sensor;
    int32_t binning;
    int32_t width, height;
    tagCAM_ZQ_DISP_RECT source;
  };
  const Case cases[] = {
      {kColour, 0, 1360, 1024, {0, 0, 1360, 1024}},
      {kColour, 1, 680, 512, {0, 0, 680, 512}},
      {kColour, 2, 1216, 912, {kRects[6].x - kRects[2].x, kRects[6].y - kRects[2].y, 304, 228}},
      {kMono, 0, 1360, 1024, kRects[0]},
      {kMono, 1, 608, 456, kRects[5]},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.sensor << " " << t.binning << " " << t.width);
    Channel c(t.sensor);
    ASSERT_EQ(c.sub->ReadDisplayArea(), 1);
    ASSERT_EQ(c.sub->SetLVBinningMode(t.binning), 1);
    ASSERT_EQ(c.sub->SetLVImageSize(t.width, t.height), 1);
    tagCAM_ZQ_DISP_RECT source{-1, -1, -1, -1};
    ASSERT_EQ(c.sub->GetLVSourceRegion(&source), 1);
    EXPECT_TRUE(SameRect(source, t.source));
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(c.sub->DetermineLVDestinationSizeForCopy(&w, &h), 1);
    EXPECT_EQ(w, t.width);
    EXPECT_EQ(h, t.height);
  }
  // The raw sensor image type is copied whole, by binning.
  struct Raw {
    int32_t binning, width, height;
  };
  // With the raw type on the mono sensor, the copy sizes are 1434 × 1050, 718 × 525 and 360 × 263
  // for binnings 0, 1 and 2.
  for (const Raw& r : {Raw{0, 1434, 1050}, {1, 718, 525}, {2, 360, 263}}) {
    Channel c(kMono);
    ASSERT_EQ(c.sub->SetLVBinningMode(r.binning), 1);
    ASSERT_EQ(c.sub->SetLVCCDImageType(1), 1);
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(c.sub->DetermineLVDestinationSizeForCopy(&w, &h), 1);
    EXPECT_EQ(w, r.width);
    EXPECT_EQ(h, r.height);
  }
  EXPECT_EQ(Channel(kColour).sub->GetLVSourceRegion(nullptr), 0);
}

TEST(ZQ20ChannelTest, LiveSourceRegionWithARegionOfInterest) {
  Channel colour(kColour);
  ASSERT_EQ(colour.sub->ReadDisplayArea(), 1);
  // Coordinates are inclusive: 499 − 100 + 1 = 400 wide and 455 − 200 + 1 = 256 high.
  const tagCAM_RECTANGLE_EX roi{100, 200, 499, 455};
  ASSERT_EQ(colour.sub->SetLVROI(&roi), 1);
  ASSERT_EQ(colour.sub->IsLVROIEnabled(), 1);
  int32_t w = 0;
  int32_t h = 0;
  ASSERT_EQ(colour.sub->GetLVImageSize(&w, &h), 1);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 256);
  tagCAM_RECTANGLE_EX lvRoi{};
  ASSERT_EQ(colour.sub->ROIController()->GetLVROI(&lvRoi, 0), 1);
  tagCAM_ZQ_DISP_RECT source{};
  ASSERT_EQ(colour.sub->GetLVSourceRegion(&source), 1);
  // The source starts at the ROI as the controller holds it, not at the requested corner.
  EXPECT_EQ(source.x, lvRoi.left);
  EXPECT_EQ(source.y, lvRoi.top);
  EXPECT_EQ(source.width, 400);

  // The monochrome sensor adds the read-out's origin; a band shorter than the frame starts two
  // lines in.
  Channel mono(kMono);
  ASSERT_EQ(mono.sub->ReadDisplayArea(), 1);
  ASSERT_EQ(mono.sub->SetLVROI(&roi), 1);
  ASSERT_EQ(mono.sub->ROIController()->GetLVROI(&lvRoi, 0), 1);
  tagCAM_RECTANGLE_EX window{};
  ASSERT_EQ(mono.sub->GetROIForImageType(&window), 1);
  ASSERT_EQ(mono.sub->GetLVSourceRegion(&source), 1);
  EXPECT_EQ(source.x, lvRoi.left + kRects[0].x);
  // A window of exactly 1024 lines counts as the full frame. Anything else is a band, which starts
  // 2 lines in instead of rectangle 0's y of 13.
  const bool band = window.bottom != window.top + 1023;
  EXPECT_EQ(source.y, lvRoi.top + (band ? 2 : kRects[0].y));
  ASSERT_EQ(mono.sub->SetLVROI(nullptr), 1);
  EXPECT_EQ(mono.sub->IsLVROIEnabled(), 0);
}

// For binnings 0–3, LUT mode 1 goes to live modes 2, 5, 6 and 8 only. Binning 4, mode 13 and every
// still request give 0.
TEST(ZQ20ChannelTest, LookupTablesOfTheLUTMode) {
  for (int32_t binning = 0; binning < 4; ++binning) {
    for (int32_t mode = 0; mode < 13; ++mode) {
      const int expected = mode == 2 || mode == 5 || mode == 6 || mode == 8 ? 1 : 0;
      EXPECT_EQ(static_cast<int>(CCameraZQ20Sub::GetIPLUTModeForLV(binning, mode)), expected);
    }
    EXPECT_EQ(static_cast<int>(CCameraZQ20Sub::GetIPLUTModeForSIA(binning)), 0);
  }
  EXPECT_EQ(static_cast<int>(CCameraZQ20Sub::GetIPLUTModeForLV(4, 2)), 0);
  EXPECT_EQ(static_cast<int>(CCameraZQ20Sub::GetIPLUTModeForLV(0, 13)), 0);
  EXPECT_EQ(CCameraZQ20Sub::IsLVBinningModeAllowed(2, 6), 1);
  EXPECT_EQ(CCameraZQ20Sub::IsLVBinningModeAllowed(3, 1), 0);
  EXPECT_EQ(CCameraZQ20Sub::IsLVBinningModeAllowed(0, 9), 0);
}

// The sensor parts are deleted before the common parts. With the ROI controller gone, ROI queries
// report disabled and setting a ROI fails.
TEST(ZQ20ChannelTest, PartsAreBuiltWithTheSensorAndDeleted) {
  Channel c(kMono);
  EXPECT_NE(c.sub->ExposureController(), nullptr);
  EXPECT_NE(c.sub->FocusIndicator(), nullptr);
  EXPECT_NE(c.sub->WhiteBalancer(), nullptr);
  EXPECT_NE(c.sub->BlackBalancer(), nullptr);
  EXPECT_NE(c.sub->ImageProcessor(), nullptr);
  ASSERT_NE(c.sub->ROIController(), nullptr);
  EXPECT_EQ(c.sub->ROIController()->Sensor(), kMono);
  c.sub->DeleteParts();
  EXPECT_EQ(c.sub->ExposureController(), nullptr);
  EXPECT_EQ(c.sub->ROIController(), nullptr);
  EXPECT_EQ(c.sub->IsLVROIEnabled(), 0);
  EXPECT_EQ(c.sub->SetLVROI(nullptr), 0);
  c.sub->DeleteCommonParts();
  EXPECT_EQ(c.sub->CoordinatesConverter(), nullptr);
  EXPECT_EQ(c.sub->ErrorConverter(), nullptr);
}

// The colour sensor's defaults give target 87 and shift 4, the mono sensor's give 160 and 2. Both
// read the display area and leave the saved live width at 1360. Sensor 2 is neither, so its
// default sequence returns 0.
TEST(ZQ20ChannelTest, DefaultSequencesOfBothSensors) {
  struct Case {
    int32_t sensor;
    uint32_t target;
    int32_t shift;
  };
  for (const Case& t : {Case{kColour, 87, 4}, Case{kMono, 160, 2}}) {
    SCOPED_TRACE(t.sensor);
    Channel c(t.sensor);
    // The automatic target would choose the value itself.
    c.sub->ExposureController()->SetAutoAETargetValueMode(0);
    ASSERT_EQ(c.sub->InitDefaultZQ(), 1) << c.sub->ErrorCode();
    EXPECT_EQ(c.sub->ErrorCode(), kCAM_NO_ERROR);
    EXPECT_EQ(c.sub->DetailCode(), kCAM_NO_DETAIL_ERROR);
    uint32_t target = 0;
    ASSERT_EQ(c.sub->ExposureController()->GetTargetValue(1, &target), 1);
    EXPECT_EQ(target, t.target);
    int32_t bits = 0;
    c.sub->GetSIAShiftBitsFor16(&bits);
    EXPECT_EQ(bits, t.shift);
    EXPECT_TRUE(SameRect(c.sub->DisplayArea().rect[4], kRects[4]));
    EXPECT_EQ(c.sub->SavedLVCondition().width, 1360);
  }
  OpenChannel other(2, nullptr, nullptr);
  EXPECT_EQ(other.InitDefaultZQ(), 0);
}

// A failed mono display-area read stops the sequence with an error. A failed colour format write
// stops it before the display area is read, so the format write comes earlier in the sequence.
TEST(ZQ20ChannelTest, AFailingDefaultStepStopsTheSequence) {
  Channel c(kMono);
  c.board.readResults[E_PRMID_MONO_DISPLAY_AREA] = VREL_FAILED;
  EXPECT_EQ(c.sub->InitDefaultZQ(), 0);
  EXPECT_NE(c.sub->ErrorCode(), kCAM_NO_ERROR);
  Channel b(kColour);
  b.board.writeResults[E_PRMID_LV_FORMAT] = VREL_FAILED;
  EXPECT_EQ(b.sub->InitDefaultZQ(), 0);
  EXPECT_EQ(b.board.ReadsOf(E_PRMID_DISPLAY_AREA), 0);
}

// Each channel has its own exposure controller. Colour's target of 120 and ISO of 400 leave mono
// at its defaults of 160 and 200.
TEST(ZQ20ChannelTest, SettingsOfOneSensorStayWithIt) {
  Channel colour(kColour);
  Channel mono(kMono);
  colour.sub->ExposureController()->SetAutoAETargetValueMode(0);
  mono.sub->ExposureController()->SetAutoAETargetValueMode(0);
  ASSERT_EQ(colour.sub->InitDefaultZQ(), 1);
  ASSERT_EQ(mono.sub->InitDefaultZQ(), 1);
  ASSERT_EQ(colour.sub->SetEXPTargetValue(120), 1);
  ASSERT_EQ(colour.sub->ExposureController()->SetIso(1, 400), 1);
  uint32_t target = 0;
  int32_t iso = 0;
  mono.sub->ExposureController()->GetTargetValue(1, &target);
  mono.sub->ExposureController()->GetIso(1, &iso);
  EXPECT_EQ(target, 160u);
  EXPECT_EQ(iso, 200);
  colour.sub->ExposureController()->GetTargetValue(1, &target);
  colour.sub->ExposureController()->GetIso(1, &iso);
  EXPECT_EQ(target, 120u);
  EXPECT_EQ(iso, 400);
}

// While the target is automatic, SetEXPTargetValue still returns 1 but keeps the old value. Once
// automatic mode is off, the new value is applied.
TEST(ZQ20ChannelTest, TargetValueIsIgnoredWhileTheTargetIsAutomatic) {
  Channel c(kColour);
  ASSERT_EQ(c.sub->ExposureController()->SetAutoAETargetValueMode(1), 1);
  uint32_t before = 0;
  c.sub->ExposureController()->GetTargetValue(1, &before);
  EXPECT_EQ(c.sub->SetEXPTargetValue(before + 30), 1);
  uint32_t after = 0;
  c.sub->ExposureController()->GetTargetValue(1, &after);
  EXPECT_EQ(after, before);
  ASSERT_EQ(c.sub->ExposureController()->SetAutoAETargetValueMode(0), 1);
  EXPECT_EQ(c.sub->SetEXPTargetValue(before + 30), 1);
  c.sub->ExposureController()->GetTargetValue(1, &after);
  EXPECT_EQ(after, before + 30);
}

// Rectangle 4 starts 72 pixels right of and 56 lines below rectangle 0, so a 50 × 50 corner region
// falls outside the trimmed window. The ROI is then disabled and the exposure region moved to
// non-negative coordinates.
TEST(ZQ20ChannelTest, RegionsThatNoLongerFitFallBackAfterASizeChange) {
  Channel c(kColour);
  ASSERT_EQ(c.sub->ReadDisplayArea(), 1);
  // The top-left corner of the full image lies outside the trimmed window.
  const tagCAM_RECTANGLE_EX corner{0, 0, 49, 49};
  ASSERT_EQ(c.sub->SetLVROI(&corner), 1);
  ASSERT_EQ(c.sub->ExposureController()->SetRegion(1, &corner), 1);
  ASSERT_EQ(c.sub->SetLVImageSize(1216, 912), 1);
  EXPECT_EQ(c.sub->IsLVROIEnabled(), 0);
  tagCAM_RECTANGLE_EX region{};
  ASSERT_EQ(c.sub->ExposureController()->GetRegion(1, &region), 1);
  EXPECT_GE(region.left, 0);
  EXPECT_GE(region.top, 0);
}

// On the colour sensor, line mode is 1 without binning and 0 with binning 1. The mono sensor keeps
// line mode 1 for binnings 0 and 2.
TEST(ZQ20ChannelTest, RegionOfInterestLineModeFollowsBinningOnTheColourSensor) {
  struct Case {
    int32_t sensor;
    int32_t binning;
    int lineMode;
  };
  for (const Case& t : {Case{kColour, 0, 1}, {kColour, 1, 0}, {kMono, 0, 1}, {kMono, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << t.sensor << " " << t.binning);
    Channel c(t.sensor);
    ASSERT_EQ(c.sub->SetLVBinningMode(t.binning), 1);
    const tagCAM_RECTANGLE_EX roi{0, 0, 99, 99};
    ASSERT_EQ(c.sub->SetLVROI(&roi), 1);
    tagCAM_RECTANGLE_EX back{};
    int lineMode = -1;
    ASSERT_EQ(c.sub->ROIController()->GetROI(1, &back, &lineMode), 1);
    EXPECT_EQ(lineMode, t.lineMode);
  }
}

// The live condition is saved before trimming and rotation. Half a turn on 1360 × 1024 maps left 0
// to right 1359 − 0 and top 0 to bottom 1023 − 0.
TEST(ZQ20ChannelTest, OrientationCarriesTheTrimmingRegionOver) {
  Channel c(kColour);
  const tagCAM_RECTANGLE_EX region{0, 0, 99, 49};
  ASSERT_EQ(c.sub->SaveLVCondition(), 1);
  ASSERT_EQ(c.sub->SetSIATrimmingRegion(&region), 1);
  ASSERT_EQ(c.sub->SetIPOrientation(kCAM_IP_ORIENTATION_ROTATE180, 0), 1);
  EXPECT_EQ(c.sub->SavedLVCondition().orientation, kCAM_IP_ORIENTATION_ROTATE180);
  tagCAM_RECTANGLE_EX back{};
  ASSERT_EQ(c.sub->GetSIATrimmingRegion(&back, 1), 1);
  // Turned half a turn: the corner region moves to the opposite corner.
  EXPECT_EQ(back.right, 1359);
  EXPECT_EQ(back.bottom, 1023);
}

// Without a board, the format write fails with an internal error. After a reset, the bytes and
// binning setters return 0 but leave the error code at no error, and the display-area read fails.
TEST(ZQ20ChannelTest, SettingsThatNeedTheBoardWithoutOne) {
  CAM_IMAGE_INFO_V2 info{};
  OpenChannel c(kColour, nullptr, &info);
  EXPECT_EQ(c.SetLVCCDImageType(1), 0);
  EXPECT_EQ(c.ErrorCode(), kCAM_API_INTERNAL_ERROR);
  c.SetErrors(kCAM_NO_ERROR, kCAM_NO_DETAIL_ERROR);
  EXPECT_EQ(c.SetLVBytesAChannel(2), 0);
  EXPECT_EQ(c.SetSIABinningMode(1), 0);
  EXPECT_EQ(c.ErrorCode(), kCAM_NO_ERROR);
  EXPECT_EQ(c.ReadDisplayArea(), 0);
}

}  // namespace
}  // namespace zq::driver::cif3test
