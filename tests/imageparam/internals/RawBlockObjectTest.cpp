// The raw-block object: Initialize, EEPROM copy and area, the halation settings, and Clone,
// including clones that run out of memory half-way.
#include "LumbrelTestSupport.h"
#include "base/BuiltInTables.h"
#include "ipcommon/Plimmet.h"
#include "raw/ImageParamV02.h"
#include "raw/RawBlock.h"

namespace zq::test {
namespace {

using lumbrel::CQelZQImageParamV02;

// Returns a uint32_t array created through QelCreateArray and filled with values; creation
// failures are recorded as test failures.
Ref<IQelArray<uint32_t>> UIntArray(std::vector<uint32_t> values) {
  void* made = nullptr;
  EXPECT_EQ(QelCreateArray(QelArrayIid<uint32_t>(), &made), S_OK);
  auto* array = static_cast<IQelArray<uint32_t>*>(made);
  EXPECT_EQ(array->Allocate(values.size()), S_OK);
  for (size_t i = 0; i < values.size(); ++i) array->GetPointer()[i] = values[i];
  return Ref<IQelArray<uint32_t>>(array);
}

// Casts the returned interface to the concrete class; a failed Clone is recorded as a test
// failure.
Ref<CQelZQImageParamV02> CloneOf(CQelZQImageParamV02* param) {
  IQelImageParam* cloned = nullptr;
  EXPECT_EQ(param->Clone(&cloned), S_OK);
  return Ref<CQelZQImageParamV02>(static_cast<CQelZQImageParamV02*>(cloned));
}

TEST(RawBlockGeometryTest, RowSizeAndTrailerNeverWrap) {
  SyntheticRawSpec spec;
  spec.width = 65535;
  spec.height = 65535;
  spec.colourMode = 1;
  // ReadGeometry reads only this 4096-byte header, with width and height at 65535, colour mode 1
  // and 12 valid bits.
  std::vector<uint8_t> header(4096);
  PutLittleEndian(header, layout::kWidth, 65535, 2);
  PutLittleEndian(header, layout::kHeight, 65535, 2);
  header[layout::kColourMode] = 1;
  header[layout::kValidBits] = 12;
  const lumbrel::RawGeometry geometry = lumbrel::ReadGeometry(header.data());
  // Four bytes per pixel: 4 * 65535 is 262140 bytes a row.
  EXPECT_EQ(geometry.rowBytes, 4u * 65535u);
  // 4 * 65535 * 65535 is 17179344900, past 32 bits, so the offset must be worked out in 64 bits.
  EXPECT_EQ(geometry.trailerOffset, 4096u + uint64_t{4} * 65535u * 65535u);
  // The block is the trailer offset plus an 8192-byte trailer.
  EXPECT_EQ(geometry.blockBytes, geometry.trailerOffset + 8192u);
  // A size that would pass 2^64 stops at the largest value instead of wrapping.
  EXPECT_EQ(lumbrel::BytesNeeded(~uint64_t{0} - 4, 8, 1), ~uint64_t{0});
}

TEST(RawBlockObjectTest, InitializeRefusesEmptyAndShortBlocks) {
  SyntheticRawSpec spec;
  spec.width = 8;
  spec.height = 4;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  EXPECT_EQ(param->Initialize(block.data(), 0), E_INVALIDARG);
  EXPECT_EQ(param->Initialize(nullptr, block.size()), E_INVALIDARG);
  // One byte short of the block is refused like an empty block.
  EXPECT_EQ(param->Initialize(block.data(), block.size() - 1), E_INVALIDARG);
  Ref<IQelArray<unsigned char>> header;
  // No header can be read until Initialize has succeeded.
  EXPECT_EQ(param->GetImageHeader(header.out()), E_FAIL);
  EXPECT_EQ(param->Initialize(block.data(), block.size()), S_OK);
  EXPECT_EQ(param->GetImageHeader(header.out()), S_OK);
}

TEST(RawBlockObjectTest, EepromCopyAndArea) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  // A new object starts in area 1; area 4 is refused and the area keeps its value, while 0 is
  // allowed.
  EXPECT_EQ(param->EepromArea(), 1);
  EXPECT_EQ(param->SetEepromArea(4), E_INVALIDARG);
  EXPECT_EQ(param->EepromArea(), 1);
  EXPECT_EQ(param->SetEepromArea(0), S_OK);
  EXPECT_EQ(param->EepromArea(), 0);
  std::vector<uint16_t> words(1536, 5);
  ASSERT_EQ(param->SetEepromData(words.data(), words.size()), S_OK);
  // A second copy replaces the first, so only 10 words remain.
  ASSERT_EQ(param->SetEepromData(words.data(), 10), S_OK);
  EXPECT_EQ(param->EepromCopy()->GetCount(), 10u);
  words[0] = 6;  // a copy: the caller's change does not reach it
  EXPECT_EQ(param->EepromCopy()->GetPointer()[0], 5);
  // Refused calls leave the 10-word copy in place.
  EXPECT_EQ(param->SetEepromData(words.data(), 0), E_INVALIDARG);
  EXPECT_EQ(param->SetEepromData(nullptr, 3), E_INVALIDARG);
  EXPECT_EQ(param->EepromCopy()->GetCount(), 10u);
}

TEST(RawBlockObjectTest, HalationSettingsStartAtTheirDefaults) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  // ISO 200, contrast mode 1, strength 40 and saturation 64 are the starting values; the strength
  // setter takes negative values as they are.
  EXPECT_EQ(param->IsoSensitivity(), 200);
  EXPECT_EQ(param->ContrastMode(), 1);
  int32_t value = 0;
  EXPECT_EQ(param->GetStrength(&value), S_OK);
  EXPECT_EQ(value, 40);
  EXPECT_EQ(param->GetSaturation(&value), S_OK);
  EXPECT_EQ(value, 64);
  EXPECT_EQ(param->SetStrength(-5), S_OK);
  EXPECT_EQ(param->GetStrength(&value), S_OK);
  EXPECT_EQ(value, -5);
  // The contrast setter takes a two-value array and refuses null.
  EXPECT_EQ(param->SetContrastMode(nullptr), E_INVALIDARG);
  Ref<IQelArray<uint32_t>> curve;
  ASSERT_EQ(param->GetAsymmetryOut(curve.out()), S_OK);
  EXPECT_EQ(Entries(curve.get()),
            std::vector<uint32_t>(lumbrel::kAsymmetryOutDefault.begin(), lumbrel::kAsymmetryOutDefault.end()));
}

TEST(RawBlockObjectTest, AsymmetryCurvesAreCopiesOfAtLeastFifteenEntries) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  std::vector<uint32_t> values(16);
  for (uint32_t i = 0; i < 16; ++i) values[i] = 100 + i;
  auto table = UIntArray(values);
  // The object copies the first 15 entries of the 16-entry curve, so the later change to the
  // caller's table is not seen.
  ASSERT_EQ(param->SetAsymmetryIn(table.get()), S_OK);
  table->GetPointer()[0] = 5;  // the caller's later change is not seen
  Ref<IQelArray<uint32_t>> curve;
  ASSERT_EQ(param->GetAsymmetryIn(curve.out()), S_OK);
  EXPECT_EQ(Entries(curve.get()), std::vector<uint32_t>(values.begin(), values.begin() + 15));
  // Fewer than 15 entries, or none: refused, the kept curve stays.
  auto shorter = UIntArray(std::vector<uint32_t>(14, 1));
  EXPECT_EQ(param->SetAsymmetryIn(shorter.get()), E_INVALIDARG);
  EXPECT_EQ(param->SetAsymmetryIn(nullptr), E_INVALIDARG);
  ASSERT_EQ(param->GetAsymmetryIn(curve.out()), S_OK);
  EXPECT_EQ(curve->GetPointer()[0], 100u);
  // The other curves still give their defaults.
  ASSERT_EQ(param->GetAsymmetrySlp(curve.out()), S_OK);
  // Setting the In curve leaves the Slp curve at its default.
  EXPECT_EQ(curve->GetPointer()[0], 3884u);
}

TEST(RawBlockObjectTest, CloneCarriesSettingsButNotContrastCameraTypeOrArea) {
  SyntheticRawSpec spec;
  spec.width = 8;
  spec.height = 4;
  spec.cameraType = 1;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  ASSERT_EQ(param->Initialize(block.data(), block.size()), S_OK);
  const int16_t pair[2] = {400, 3};
  ASSERT_EQ(param->SetContrastMode(pair), S_OK);
  ASSERT_EQ(param->SetStrength(55), S_OK);
  ASSERT_EQ(param->SetSaturation(70), S_OK);
  // Area 3 and the contrast pair are set here to show that Clone does not carry them.
  ASSERT_EQ(param->SetEepromArea(3), S_OK);
  const std::vector<uint16_t> words(1536, 9);
  ASSERT_EQ(param->SetEepromData(words.data(), words.size()), S_OK);
  auto slp = UIntArray(std::vector<uint32_t>(15, 77));
  ASSERT_EQ(param->SetAsymmetrySlp(slp.get()), S_OK);

  Ref<CQelZQImageParamV02> clone = CloneOf(param.get());
  ASSERT_TRUE(clone);
  // The clone is back at ISO 200, contrast 1, camera type 0 and area 1, while strength,
  // saturation, the EEPROM words and the Slp curve are carried.
  EXPECT_EQ(clone->IsoSensitivity(), 200);
  EXPECT_EQ(clone->ContrastMode(), 1);
  EXPECT_EQ(clone->CameraType(), 0);
  EXPECT_EQ(clone->EepromArea(), 1);
  int32_t value = 0;
  EXPECT_EQ(clone->GetStrength(&value), S_OK);
  EXPECT_EQ(value, 55);
  EXPECT_EQ(clone->GetSaturation(&value), S_OK);
  EXPECT_EQ(value, 70);
  ASSERT_NE(clone->EepromCopy(), nullptr);
  // A separate array holding the same words, not the original's.
  EXPECT_NE(clone->EepromCopy(), param->EepromCopy());
  EXPECT_EQ(Entries(clone->EepromCopy()), words);
  Ref<IQelArray<uint32_t>> curve;
  ASSERT_EQ(clone->GetAsymmetrySlp(curve.out()), S_OK);
  EXPECT_EQ(curve->GetPointer()[14], 77u);
  ASSERT_EQ(clone->GetAsymmetryIn(curve.out()), S_OK);
  EXPECT_EQ(curve->GetPointer()[1], 15u);  // no curve set: the default
}

TEST(RawBlockObjectTest, CloneTablesAreIndependentCopies) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  Ref<IQelArray<unsigned short>> r, g, b;
  // The defaults come back as arrays that can be changed and set again.
  ASSERT_EQ(param->GetGammaTable(r.out(), g.out(), b.out()), S_OK);  // defaults, as arrays to set
  r->GetPointer()[0] = 11;
  ASSERT_EQ(param->SetGammaTable(r.get(), g.get(), b.get()), S_OK);
  // The green gamma table is also set as the tone table.
  ASSERT_EQ(param->SetToneTable(g.get()), S_OK);
  Ref<CQelZQImageParamV02> clone = CloneOf(param.get());
  Ref<IQelArray<unsigned short>> mine, theirs, x1, x2, y1, y2, tone;
  ASSERT_EQ(param->GetGammaTable(mine.out(), x1.out(), x2.out()), S_OK);
  ASSERT_EQ(clone->GetGammaTable(theirs.out(), y1.out(), y2.out()), S_OK);
  EXPECT_NE(mine.get(), theirs.get());
  EXPECT_EQ(theirs->GetPointer()[0], 11);
  mine->GetPointer()[0] = 12;
  // The clone's table is its own copy: the later change to the original does not reach it.
  EXPECT_EQ(theirs->GetPointer()[0], 11);
  ASSERT_EQ(clone->GetToneTable(tone.out()), S_OK);
  EXPECT_EQ(tone->GetPointer()[4096], 10349);  // the gamma default that was set as the tone table
}

// Memory runs out after the clone is made: it fails as a whole and nothing is handed out.
TEST(RawBlockObjectTest, CloneThatCannotCopyFailsAndHandsOutNothing) {
  ScopedTmpdir tmp;
  SyntheticRawSpec spec;
  spec.width = 8;
  spec.height = 4;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  ASSERT_EQ(param->Initialize(block.data(), block.size()), S_OK);
  Ref<IQelIPBuffer> buffer;
  ASSERT_EQ(QelCreateIPBuffer(buffer.out()), S_OK);
  ASSERT_EQ(buffer->AddBlock(6000, nullptr), S_OK);  // holds the header copy but not the trailer
  ASSERT_EQ(buffer->Activate(), S_OK);
  // A non-null value that is never dereferenced shows whether Clone clears its out pointer on
  // failure.
  auto* sentinel = reinterpret_cast<IQelImageParam*>(uintptr_t{0x1234});
  IQelImageParam* cloned = sentinel;
  EXPECT_EQ(param->Clone(&cloned), E_OUTOFMEMORY);
  EXPECT_EQ(cloned, nullptr);
  EXPECT_TRUE(buffer->IsUnused());  // the half-built clone is gone
  // A setter that cannot copy keeps what it had.
  const std::vector<uint16_t> words(4096, 1);
  EXPECT_EQ(param->SetEepromData(words.data(), words.size()), E_OUTOFMEMORY);
  // No copy was set before, so the kept state is a null copy.
  EXPECT_EQ(param->EepromCopy(), nullptr);
  EXPECT_EQ(buffer->Deactivate(), S_OK);
}

}  // namespace
}  // namespace zq::test
