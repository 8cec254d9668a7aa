// Development on the fixture: whole and strip by strip (regions asked for, samples placed at
// their rows for 8- and 16-bit output), the develop values reaching the command, the LUTs
// reaching the parameter object, refused kinds and strips, failing steps, and cancel.
#include <thread>

#include "RawProcTestSupport.h"

namespace {

using rawtest::Ref;
// Used as the byte budget handed to InitProgress; the cases below expect 16 MiB with shift type 1
// to give three strips and 80 MiB with shift type 2 to give six.
constexpr uint32_t kMiB = 1024 * 1024;

// Each test gets a fresh manager on the fixture folder, initialized in SetUp. TearDown destroys it
// before the base class tears down, so no manager outlives the fixture's controls.
class RawProcDevelopTest : public rawtest::RawProcTest {
 protected:
  void SetUp() override {
    RawProcTest::SetUp();
    ASSERT_TRUE(manager_->Initialize());
  }
  void TearDown() override {
    manager_.reset();
    RawProcTest::TearDown();
  }
  // A raw image whose output area is width x height from (areaX, areaY).
  static IQelImage* Raw(uint16_t width, uint16_t height, uint16_t areaX = 0, uint16_t areaY = 0) {
    // The raw frame is the area plus its offset, so the area ends at the right and bottom edges.
    // For example, Raw(5, 1000, 3, 2) gives an 8 x 1002 frame with area (3, 2, 5, 1000).
    SyntheticRawSpec spec =
        rawtest::RawSpec(static_cast<uint16_t>(width + areaX), static_cast<uint16_t>(height + areaY));
    spec.outputArea = {areaX, areaY, width, height};
    return rawtest::ImageOf(WriteSyntheticRaw(spec));
  }
  std::unique_ptr<CRawProcMgr> manager_ = std::make_unique<CRawProcMgr>(rawtest::FixtureFolder());
};

// Every sample of image equals the fixture's function of its area position.
void ExpectDeveloped(IQelImage* image, uint32_t width, uint32_t height, uint32_t bits) {
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetWidth(), width);
  ASSERT_EQ(image->GetHeight(), height);
  ASSERT_EQ(image->GetChPerPel(), 3u);
  // An 8-bit request gives 8 bits per channel; any other request, 14 or 16 here, is stored in
  // 16-bit words.
  ASSERT_EQ(image->GetBitPerCh(), bits == 8 ? 8u : 16u);
  const auto* bytes = static_cast<const uint8_t*>(image->GetBuffer());
  const auto* words = static_cast<const uint16_t*>(image->GetBuffer());
  uint64_t wrong = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < 3; ++c) {
        // Samples are row-major with three channels per pixel and no row padding. For example, (x
        // 2, y 1, c 0) at width 5 is at (1 * 5 + 2) * 3 = 21.
        const uint64_t at = (uint64_t{y} * width + x) * 3 + c;
        const uint32_t value = bits == 8 ? bytes[at] : words[at];
        // wrong++ == 0 is true only for the first mismatch, so a bad image gives one located
        // failure plus the total count at the end.
        if (value != rawfixture::DevelopedSample(x, y, c, bits) && wrong++ == 0) {
          ADD_FAILURE() << "first wrong sample at (" << x << ", " << y << ", " << c << ")";
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(RawProcDevelopTest, WholeDevelopmentTakesTheSettings) {
  for (uint16_t bits : {8, 16}) {
    SCOPED_TRACE(bits);
    rawfixture::ResetControls();
    Ref<IQelImage> raw(Raw(12, 10));
    manager_->SetBits(bits);
    manager_->SetMode(3);
    manager_->SetFlag(1);
    Ref<IQelImage> developed;
    // Kind 0 develops the whole image in one Execute. The expected calls show SetParam coming
    // first, then the three settings in order, then Execute.
    ASSERT_TRUE(manager_->DevelopImage(developed.Out(), raw.Get(), 0));
    ExpectDeveloped(developed.Get(), 12, 10, bits);
    EXPECT_EQ(rawtest::CallsStartingWith("Keddrin", "Raw."),
              (std::vector<std::string>{"Raw.SetParam", "Raw.SetBits(" + std::to_string(bits) + ")", "Raw.SetMode(3)",
                                        "Raw.SetFlag(1)", "Raw.Execute"}));
  }
}

TEST_F(RawProcDevelopTest, DevelopRawDataParsesTheBlock) {
  const std::vector<uint8_t> block = WriteSyntheticRaw(rawtest::RawSpec(6, 4));
  Ref<IQelImage> developed;
  // A null output, a null block or a zero size is each refused before any parsing.
  EXPECT_FALSE(manager_->DevelopRawData(nullptr, block.data(), block.size(), 0));
  EXPECT_FALSE(manager_->DevelopRawData(developed.Out(), nullptr, block.size(), 0));
  EXPECT_FALSE(manager_->DevelopRawData(developed.Out(), block.data(), 0, 0));
  // A block cut 100 bytes short is refused rather than developed from partial data.
  EXPECT_FALSE(manager_->DevelopRawData(developed.Out(), block.data(), block.size() - 100, 0));
  ASSERT_TRUE(manager_->DevelopRawData(developed.Out(), block.data(), block.size(), 0));
  // No SetBits call is made in this test, so the output is checked as 14-bit, stored in 16-bit
  // words.
  ExpectDeveloped(developed.Get(), 6, 4, 14);
}

// shiftType and bytes go to InitProgress and kind to DevelopImage. command is the prefix of the
// fixture's recorded SetROI calls. An empty regions list means only the region count is checked.
struct StripCase {
  uint16_t shiftType;
  uint32_t bytes;
  uint16_t kind;
  const char* command;
  std::vector<std::string> regions;
};

TEST_F(RawProcDevelopTest, StripsAreDevelopedRegionByRegionIntoTheOutput) {
  // These are the 1000 area rows cut into strips. With three strips, the regions are 333 + 333 +
  // 334, so the last strip takes the remainder. With six strips, five are 167 rows and the last is
  // 1000 - 835 = 165. Kinds 3 and 4 check only the count.
  const StripCase cases[] = {
      {1,
       16 * kMiB,
       1,
       "Shift.",
       {"Shift.SetROI(0,0,5,333)", "Shift.SetROI(0,333,5,333)", "Shift.SetROI(0,666,5,334)"}},
      {2,
       80 * kMiB,
       2,
       "3CCD.",
       {"3CCD.SetROI(0,0,5,167)", "3CCD.SetROI(0,167,5,167)", "3CCD.SetROI(0,334,5,167)", "3CCD.SetROI(0,501,5,167)",
        "3CCD.SetROI(0,668,5,167)", "3CCD.SetROI(0,835,5,165)"}},
      {3, 80 * kMiB, 3, "3CCD.", {}},
      {4, 80 * kMiB, 4, "3CCD.", {}},
  };
  for (const StripCase& c : cases) {
    for (uint16_t bits : {8, 14}) {
      SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(bits));
      rawfixture::ResetControls();
      // The area starts at (3, 2), while the expected regions start at y 0. Regions are therefore
      // given in area coordinates, not frame coordinates.
      Ref<IQelImage> raw(Raw(5, 1000, 3, 2));
      manager_->InitProgress(2, c.bytes, c.shiftType);
      manager_->SetBits(bits);
      Ref<IQelImage> developed;
      ASSERT_TRUE(manager_->DevelopImage(developed.Out(), raw.Get(), c.kind));
      ExpectDeveloped(developed.Get(), 5, 1000, bits);
      // The effective bit depth is the requested one, even when 14 bits are stored in 16-bit
      // words.
      EXPECT_EQ(developed->GetEffectiveBitPerCh(), bits);
      EXPECT_EQ(developed->GetSignalType(), QEL_SIGNAL_BGR);
      const auto regions = rawtest::CallsStartingWith("Keddrin", std::string(c.command) + "SetROI");
      if (!c.regions.empty()) {
        EXPECT_EQ(regions, c.regions);
      }
      // The SetROI count, the command's Execute count and the manager's steps done must all equal
      // the strip count.
      EXPECT_EQ(regions.size(), manager_->GetStripCount());
      EXPECT_EQ(rawfixture::ControlOf("Keddrin").executes.load(), manager_->GetStripCount());
      // Each strip is a step of its own.
      EXPECT_EQ(manager_->GetStepsDone(), manager_->GetStripCount());
      // The output carries a copy of the raw image's parameter object.
      Ref<Lumbrel::IQelZQImageParam> param(rawtest::ParamOf(developed.Get()));
      Ref<Lumbrel::IQelZQImageParam> rawParam(rawtest::ParamOf(raw.Get()));
      ASSERT_NE(param.Get(), nullptr);
      // The output's parameter object is a distinct object from the raw image's, yet it reports
      // the 5 x 1000 output area.
      EXPECT_NE(param.Get(), rawParam.Get());
      uint32_t x = 0, y = 0, w = 0, h = 0;
      ASSERT_EQ(param->GetOutputArea(&x, &y, &w, &h), S_OK);
      EXPECT_EQ(w, 5u);
      EXPECT_EQ(h, 1000u);
    }
  }
}

TEST_F(RawProcDevelopTest, ShortAreasAreShortenedOrRefused) {
  // Six strips are set up, but the 9-row area below ends with the region (0, 5, 4, 4), which stops
  // at row 9. The 5-row area is refused outright and leaves the output null.
  manager_->InitProgress(1, 80 * kMiB, 2);  // six strips
  {
    Ref<IQelImage> raw(Raw(4, 9));
    Ref<IQelImage> developed;
    ASSERT_TRUE(manager_->DevelopImage(developed.Out(), raw.Get(), 2));
    ExpectDeveloped(developed.Get(), 4, 9, 14);
    EXPECT_EQ(rawtest::CallsStartingWith("Keddrin", "3CCD.SetROI").back(), "3CCD.SetROI(0,5,4,4)");
  }
  {
    Ref<IQelImage> raw(Raw(4, 5));
    Ref<IQelImage> developed;
    EXPECT_FALSE(manager_->DevelopImage(developed.Out(), raw.Get(), 2));
    EXPECT_EQ(developed.Get(), nullptr);
  }
}

TEST_F(RawProcDevelopTest, AStripOfTheWrongSizeFails) {
  manager_->InitProgress(1, 16 * kMiB, 1);  // three strips
  for (int strip : {1, 3}) {
    SCOPED_TRACE(strip);
    rawfixture::ResetControls();
    // The fixture returns a wrongly sized result for that strip. The Execute count then shows that
    // development stops at that strip, and no output is returned.
    rawfixture::ControlOf("Keddrin").wrongStrip = strip;
    Ref<IQelImage> raw(Raw(7, 30));
    Ref<IQelImage> developed;
    EXPECT_FALSE(manager_->DevelopImage(developed.Out(), raw.Get(), 1));
    EXPECT_EQ(developed.Get(), nullptr);
    EXPECT_EQ(rawfixture::ControlOf("Keddrin").executes.load(), strip);
  }
}

TEST_F(RawProcDevelopTest, RefusalsAndFailingSteps) {
  Ref<IQelImage> raw(Raw(6, 6));
  Ref<IQelImage> developed;
  EXPECT_FALSE(manager_->DevelopImage(nullptr, raw.Get(), 0));
  EXPECT_FALSE(manager_->DevelopImage(developed.Out(), nullptr, 0));
  // Kind 5 is refused before any command instance is created.
  EXPECT_FALSE(manager_->DevelopImage(developed.Out(), raw.Get(), 5));
  EXPECT_TRUE(rawtest::CallsStartingWith("Keddrin", "CreateCmdInstance").empty());
  // Values the command refuses.
  manager_->SetBits(9);
  // The command refuses 9 bits, so development fails. Bits are put back to 14 before the later
  // checks.
  EXPECT_FALSE(manager_->DevelopImage(developed.Out(), raw.Get(), 0));
  manager_->SetBits(14);
  // An image without a parameter object, strip by strip.
  manager_->InitProgress(1, 16 * kMiB, 1);
  Ref<IQelImage> bare;
  ASSERT_EQ(QelCreateImage(bare.Out(), QEL_SIGNAL_RAW, 6, 6, 16, 1, 14), S_OK);
  // An image without a parameter object is refused both strip by strip and whole.
  EXPECT_FALSE(manager_->DevelopImage(developed.Out(), bare.Get(), 1));
  EXPECT_FALSE(manager_->DevelopImage(developed.Out(), bare.Get(), 0));
  for (int step : {rawfixture::kCreateCommand, rawfixture::kSetParam, rawfixture::kSetBits, rawfixture::kSetMode,
                   rawfixture::kSetFlag, rawfixture::kSetROI, rawfixture::kExecute, rawfixture::kGetResult}) {
    for (uint16_t kind : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(step) + " kind " + std::to_string(kind));
      rawfixture::ResetControls();
      rawfixture::ControlOf("Keddrin").failStep = step;
      const bool usesRegions = kind != 0;
      EXPECT_EQ(manager_->DevelopImage(developed.Out(), raw.Get(), kind),
                step == rawfixture::kSetROI && !usesRegions ? TRUE : FALSE);
      // liveObjects of 1 shows that each failure path released the command object and left only
      // the service.
      EXPECT_EQ(rawfixture::ControlOf("Keddrin").liveObjects.load(), 1);  // the service only
    }
  }
}

// This builds a 16384-entry table holding first, first + 1 and so on. The largest value here, 400
// + 16383, still fits in unsigned short. The Ref passed in is returned.
Ref<IQelArray<unsigned short>>* NewLut(Ref<IQelArray<unsigned short>>* lut, unsigned short first) {
  EXPECT_EQ(QelCreateArray(IID_IQelArrayUShort, reinterpret_cast<void**>(lut->Out())), S_OK);
  EXPECT_EQ((*lut)->Allocate(16384), S_OK);
  for (unsigned i = 0; i < 16384; ++i) (*lut)->GetPointer()[i] = static_cast<unsigned short>(first + i);
  return lut;
}

// Returns the first entry of gamma table 0 to 2, or of the tone table for index 3. It gives 0xFFFF
// when a fetch fails or the table is missing or empty.
unsigned short GammaFirst(IQelImage* raw, int which) {
  Ref<Lumbrel::IQelZQImageParam> param(rawtest::ParamOf(raw));
  Ref<IQelArray<unsigned short>> tables[4];
  if (FAILED(param->GetGammaTable(tables[0].Out(), tables[1].Out(), tables[2].Out())) ||
      FAILED(param->GetToneTable(tables[3].Out())) || tables[which].Get() == nullptr ||
      tables[which]->GetCount() == 0) {
    return 0xFFFF;
  }
  return tables[which]->GetPointer()[0];
}

TEST_F(RawProcDevelopTest, HeldLutsReachTheParameterObject) {
  Ref<IQelImage> raw(Raw(6, 6));
  const unsigned short before[4] = {GammaFirst(raw.Get(), 0), GammaFirst(raw.Get(), 1), GammaFirst(raw.Get(), 2),
                                    GammaFirst(raw.Get(), 3)};
  Ref<IQelImage> developed;
  // Without held LUTs, developing leaves the raw image's tables as they were.
  ASSERT_TRUE(manager_->DevelopImage(developed.Out(), raw.Get(), 0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GammaFirst(raw.Get(), i), before[i]) << i;

  Ref<IQelArray<unsigned short>> luts[4];
  for (int i = 0; i < 4; ++i) NewLut(&luts[i], static_cast<unsigned short>(100 * (i + 1)));
  ASSERT_TRUE(manager_->SetDevelopLUTs(luts[0].Get(), luts[1].Get(), luts[2].Get(), luts[3].Get()));
  // The manager holds its own references.
  for (auto& lut : luts) {
    // AddRef reports 3: the test's Ref, the manager's reference and this AddRef, which the next
    // line releases.
    EXPECT_EQ(lut->AddRef(), 3u);
    lut->Release();
  }
  ASSERT_TRUE(manager_->DevelopImage(developed.Out(), raw.Get(), 0));
  // After SetDevelopLUTs, developing writes the held tables into the raw image's own parameter
  // object, so their first entries read 100, 200, 300 and 400.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GammaFirst(raw.Get(), i), 100 * (i + 1)) << i;
  // Handing the same LUTs in again keeps them alive.
  ASSERT_TRUE(manager_->SetDevelopLUTs(luts[0].Get(), luts[1].Get(), luts[2].Get(), luts[3].Get()));
  manager_->ClearInputs();
  for (auto& lut : luts) {
    // After ClearInputs, the count is 2: the test's Ref plus this AddRef. The manager has dropped
    // its reference, and setting the same LUTs twice did not release them early.
    EXPECT_EQ(lut->AddRef(), 2u);
    lut->Release();
  }
}

TEST_F(RawProcDevelopTest, CancelBeforeStillDevelopsCancelDuringFails) {
  Ref<IQelImage> raw(Raw(6, 40));
  manager_->SetCancel(1);
  Ref<IQelImage> developed;
  // A cancel set before the call does not stop it; the call still develops.
  EXPECT_TRUE(manager_->DevelopImage(developed.Out(), raw.Get(), 0));

  // Cancelled while the command runs: FALSE, unless the module ignores the cancel.
  for (uint16_t kind : {0, 1}) {
    for (int ignore : {0, 1}) {
      SCOPED_TRACE(std::to_string(kind) + (ignore != 0 ? " ignoring" : " honouring"));
      // Kind 0 uses no byte budget and shift type 0; kind 1 uses 16 MiB with shift type 1, so it
      // develops in strips.
      manager_->InitProgress(1, kind == 1 ? 16 * kMiB : 0, kind);
      rawfixture::ResetControls();
      rawfixture::Control& control = rawfixture::ControlOf("Keddrin");
      control.holdExecute = 1;
      control.ignoreCancel = ignore;
      // The canceller waits until the fixture is held inside Execute, sets the cancel, then lets
      // Execute return.
      std::thread canceller([&] {
        rawtest::WaitUntilInExecute(control);
        manager_->SetCancel(1);
        control.release = 1;
      });
      // The output is cleared first so that a result left by the previous loop cannot satisfy the
      // check that follows.
      developed.Reset();
      EXPECT_EQ(manager_->DevelopImage(developed.Out(), raw.Get(), kind), ignore != 0 ? TRUE : FALSE);
      canceller.join();
      EXPECT_EQ(developed.Get() != nullptr, ignore != 0);
      // When the cancel is honoured, development stops after the one held Execute. When it is
      // ignored, every strip runs.
      EXPECT_EQ(control.executes.load(), ignore != 0 ? manager_->GetStripCount() : 1);
    }
  }
}

}  // namespace
