// CImageInfo2 on raw still-image blocks written by the project's raw-block writer, read by the real
// image-parameter module, and on a forwarding fake that fails chosen operations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ForwardingImageParam.h"
#include "SyntheticRaw.h"
#include "driver/FrameFormat.h"
#include "driver/ImageInfo2.h"
#include "imageparam/RawBlockLayout.h"
#include "ipcommon/Plimmet.h"
#include "raw/BlockFields.h"
#include "testsupport/TempDir.h"

namespace zq::driver::imageinfo2test {
namespace {

namespace layout = Lumbrel::rawblock;
namespace fields = lumbrel::fields;
using Seam = zq::driver::testing::ImageInfo2Seam;
using zq::test::ForwardingImageParam;

// FilledRecord writes this byte into every byte of a record before a call, and Untouched checks
// that a range still holds it. That is how the tests tell a field the call left alone from one it
// wrote.
constexpr uint8_t kCallerFill = 0xA5;

// Operation numbers of the parameter interface, as the fake counts them.
enum Operation : int {
  // These values go into ForwardingImageParam::failing, so they must match the numbers the fake
  // counts. Only the listed ones are used here, and the gaps between them mean nothing in this
  // file.
  kOpImageHeader = 6,
  kOpImageTrailer = 7,
  kOpImageWidth = 8,
  kOpImageHeight = 9,
  kOpEepWBGain5000K = 13,
  kOpManualShutterSpeed = 14,
  kOpExpGain = 15,
  kOpParam16 = 16,
  kOpLExpGain = 17,
  kOpParam18 = 18,
  kOpAESum = 19,
  kOpAESumArea = 20,
  kOpWBSum = 21,
  kOpWBSumArea = 22,
  kOpBBSum = 23,
  kOpBBSumArea = 24,
  kOpFCSSum = 25,
  kOpFCSSumArea = 26,
  kOpTrailerTable = 27,
  kOpParam29 = 29,
  kOpParam30 = 30,
  kOpWBGain = 31,
  kOpOBOffset = 66,
  kOpColorAdjustHue = 75,
  kOpColorAdjustSat = 76,
  kOpColorAdjustAngle = 77,
  kOpParam156 = 156,
};

// A block whose every field that CImageInfo2 reads is known.
class KnownBlock {
 public:
  // This is an all-default spec. The field test's width 64 and height 48 come from this default,
  // because AllFieldsBlock sets neither.
  KnownBlock() : KnownBlock(SyntheticRawSpec{}) {}
  // bytes is declared before trailer_, so it is built first. trailer_ is the offset within bytes
  // where the block's trailer starts, and Put adds it to the offset of every trailer field.
  explicit KnownBlock(const SyntheticRawSpec& spec)
      : bytes(WriteSyntheticRaw(spec)), trailer_(SyntheticRawTrailerOffset(spec)) {}

  // Stores value into the field (masked; signed fields as their two's complement).
  void Put(const lumbrel::BlockField& field, uint64_t value) {
    // Header field offsets count from the start of the block and trailer field offsets count from
    // trailer_, so the same offset names different bytes depending on field.part.
    const uint64_t base = field.part == lumbrel::BlockPart::kHeader ? 0 : trailer_;
    // Masking first keeps a value out of neighbouring bits. A negative value such as -1, cast to
    // uint64_t by the callers, is all ones and keeps only the field's own bits.
    PutLittleEndian(bytes, base + field.offset, value & field.mask, field.width);
  }
  // Pairs run[i] with values[i]; the shared N makes both arrays the same length at compile time.
  template <size_t N>
  void Put(const std::array<lumbrel::BlockField, N>& run, const std::array<uint64_t, N>& values) {
    for (size_t i = 0; i < N; ++i) Put(run[i], values[i]);
  }
  // Writes as many entries as values holds, starting at entry 0. Negative entries take the same
  // cast-and-mask path as the single-field Put.
  void Put(const lumbrel::BlockFieldRun& run, const std::vector<int64_t>& values) {
    for (size_t i = 0; i < values.size(); ++i) Put(run.At(static_cast<uint32_t>(i)), static_cast<uint64_t>(values[i]));
  }
  // Sums and area of a circuit: area as x, y, width, height.
  void PutCircuit(const std::array<lumbrel::BlockField, 4>& sums, const std::array<uint64_t, 4>& sumValues,
                  const std::array<lumbrel::BlockField, 4>& area, const std::array<uint64_t, 4>& areaValues) {
    // Each four-element array is given in the record's order: R, Gr, Gb, B for sums, and x, y,
    // width, height for the area.
    Put(sums, sumValues);
    Put(area, areaValues);
  }
  // Both pointers point into bytes, so they go stale if bytes is resized after they are taken. The
  // tests compare 4096 bytes from each.
  const uint8_t* Header() const { return bytes.data(); }
  const uint8_t* Trailer() const { return bytes.data() + trailer_; }

  // It is public so tests can pass bytes.data() and bytes.size() straight to LoadImageParam and
  // can edit bytes after construction.
  std::vector<uint8_t> bytes;

 private:
  uint64_t trailer_;
};

// Gives every field that GetImageInfo reads a distinct value, so a value taken from the wrong
// field or written to the wrong record offset shows up in EveryFieldOfAKnownBlock.
KnownBlock AllFieldsBlock() {
  SyntheticRawSpec spec;
  // This pair lands in the record as redFactor 153 and blueFactor 216, so the first element is red
  // and the second is blue.
  spec.eepWBGain5000K = {153, 216};
  spec.manualShutterSpeed = {7, 15000};
  spec.wbGain = {100, 128, 129, 300};
  spec.expGain = 0xABCDE;
  KnownBlock block(spec);
  block.Put(fields::kParam18, 0x5A);
  block.Put(fields::kParam16, 0x1ABCDEF);
  block.Put(fields::kLExpGain, 0x4000);
  // Only the first field of kOBOffset is written; the record's obOffset is expected to read this
  // 0x123.
  block.Put(fields::kOBOffset.first, 0x123);
  // Each entry comes back as one signed byte of the record. For example, 1, -1, 127 and -128
  // become the bytes 01, FF, 7F and 80, which gives the little-endian 0x...807FFF01 the field test
  // expects.
  block.Put(fields::kColorAdjustHue, {1, -1, 127, -128, 5, 6, 7, 8});
  block.Put(fields::kColorAdjustSat, {-2, 3, -4, 5, -6, 7, -8, 9});
  // Low bytes 0xFF, 0x00, 0x80, 0x7F, 0x01, 0xFE, 0x10, 0xF0.
  block.Put(fields::kColorAdjustAngle, {-1, -512, 128, 383, 1, -2, 16, 240});
  // The B sum 0x3FFFFFFFF needs 34 bits, which checks that record sums are 8-byte values. The area
  // {0, 0, 64, 48} reads back as the four u16 values of 0x0030004000000000.
  block.PutCircuit(fields::kAESum, {1000, 2000, 3000, 0x3FFFFFFFFull}, fields::kAESumArea, {0, 0, 64, 48});
  block.PutCircuit(fields::kWBSum, {11, 22, 33, 44}, fields::kWBSumArea, {2, 4, 6, 8});
  block.PutCircuit(fields::kBBSum, {55, 66, 77, 88}, fields::kBBSumArea, {1, 3, 5, 7});
  block.Put(fields::kFCSSum, 0x2FEDCBA98ull);
  block.Put(fields::kFCSSumArea, {9, 10, 11, 12});
  block.Put(fields::kParam29, 0x89ABCDEF);
  // Any nonzero value here makes the record's param30Set equal 1; ParamThirtyZeroGivesZero covers
  // the value 0.
  block.Put(fields::kParam30, 4);
  // Entry i holds 1000 + 7 * i, so entry 255 holds 2785. The record keeps the table as 4-byte
  // entries.
  for (uint32_t i = 0; i < fields::kTrailerTable.count; ++i) block.Put(fields::kTrailerTable.At(i), 1000 + 7 * i);
  block.Put(fields::kParam156, 0xFEDCB);
  return block;
}

// The record as the caller set it: every byte kCallerFill.
CAM_IMAGE_INFO_V2 FilledRecord() {
  CAM_IMAGE_INFO_V2 info;
  // memset is used instead of value-initialisation so that every byte left alone is recognisably
  // kCallerFill.
  std::memset(&info, kCallerFill, sizeof(info));
  return info;
}

// Copies the requested number of bytes into the low end of a uint64_t, which is why the expected
// values are written as little-endian numbers. bytes must be at most 8.
uint64_t RecordValue(const CAM_IMAGE_INFO_V2& info, size_t offset, size_t bytes) {
  uint64_t value = 0;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&info) + offset, bytes);
  return value;
}

// Returns true when every byte of the range still equals kCallerFill; an empty range also gives
// true.
bool Untouched(const CAM_IMAGE_INFO_V2& info, size_t offset, size_t bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(&info);
  for (size_t i = offset; i < offset + bytes; ++i) {
    if (b[i] != kCallerFill) return false;
  }
  return true;
}

class ImageInfo2 : public ::testing::Test {
 protected:
  // dir_ and info_ are both constructed before this body runs, so these settings only affect what
  // CImageInfo2 reads after construction, at load or dump time.
  ImageInfo2() {
    // The module reads its mode from a Lumbrel.ini that does not exist: raw-block objects.
    ::setenv("ZQ_LUMBREL_INI", dir_.File("Lumbrel.ini").c_str(), 1);
    zq::driver::testing::SetImageInfoIniPath(dir_.File("Veltrane.ini"));
  }
  // Members are destroyed after this body in reverse order of declaration, so info_ gives up its
  // object before dir_ is torn down.
  ~ImageInfo2() override {
    zq::driver::testing::SetImageInfoIniPath("");
    ::unsetenv("ZQ_LUMBREL_INI");
  }

  // The real parameter object of a block (one reference).
  static Lumbrel::IQelZQImageParam* RealParam(const KnownBlock& block) {
    // A separate loader is used so that info_ is not disturbed. The AddRef keeps the object alive
    // past the loader's destructor, and the caller owns that one reference. A failed load records
    // a test failure and returns nullptr.
    CImageInfo2 loader;
    EXPECT_EQ(loader.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
    Lumbrel::IQelZQImageParam* param = Seam::Held(loader);
    if (param != nullptr) param->AddRef();
    return param;
  }

  // A fake over the block's real object, held by info_ (which keeps the only reference).
  template <typename Fake = ForwardingImageParam>
  Fake* HoldFake(const KnownBlock& block) {
    auto* fake = new Fake(RealParam(block));
    Seam::Hold(info_, fake);
    // Drops the reference that new gave, leaving info_'s as the only one. The returned pointer
    // stays valid only while info_ still holds the fake.
    fake->Release();
    return fake;
  }

  void DumpSetting(const std::string& value) {
    // Writes the file that SetImageInfoIniPath named. value is inserted verbatim, so "" and "dmp "
    // reach the module exactly as written.
    zq::test::WriteTextFile(dir_.File("Veltrane.ini"), "[DEBUG]\nImageInfoLog=" + value + "\n");
  }

  zq::test::ScopedTempDir dir_;
  CImageInfo2 info_;
};

// --- loading ---------------------------------------------------------------------------------

TEST_F(ImageInfo2, NullBlockKeepsTheHeldObject) {
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  Lumbrel::IQelZQImageParam* held = Seam::Held(info_);
  ASSERT_NE(held, nullptr);
  // A null block returns 0 but, unlike an unparsable one, keeps the earlier object, so
  // GetImageInfo still succeeds from it.
  EXPECT_EQ(info_.LoadImageParam(nullptr, block.bytes.size()), 0);
  EXPECT_EQ(Seam::Held(info_), held);
  CAM_IMAGE_INFO_V2 record = FilledRecord();
  EXPECT_EQ(info_.GetImageInfo(&record), 1);
}

TEST_F(ImageInfo2, UnparsableBlockLeavesNoObject) {
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  // Shorter than the geometry its header gives.
  EXPECT_EQ(info_.LoadImageParam(block.bytes.data(), layout::kHeaderBytes + 10), 0);
  // An unparsable block drops the earlier object as well, so the next GetImageInfo fails and
  // writes nothing.
  EXPECT_EQ(Seam::Held(info_), nullptr);
  CAM_IMAGE_INFO_V2 record = FilledRecord();
  EXPECT_EQ(info_.GetImageInfo(&record), 0);
  EXPECT_TRUE(Untouched(record, 0, sizeof(record)));
}

// An object that does not answer the query for its own interface id.
int gRefusingDestroyed = 0;
class QueryRefusing : public ForwardingImageParam {
 public:
  using ForwardingImageParam::ForwardingImageParam;
  // Always refuses and clears out, so the loader never gets the interface it asks for.
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  // Protected, so the object can only go away through Release; the count therefore shows whether
  // the loader released it.
  ~QueryRefusing() override { ++gRefusingDestroyed; }
};

// The factory signature has no context argument, so the inner object reaches MakeRefusing through
// this global. Set it before the factory runs.
Lumbrel::IQelZQImageParam* gRefusingInner = nullptr;
// Ignores the block and its size; every call wraps the same gRefusingInner.
HRESULT MakeRefusing(IQelImageParam** out, const void*, uint64_t) {
  *out = new QueryRefusing(gRefusingInner);
  return S_OK;
}

TEST_F(ImageInfo2, RefusedQueryGivesItsNegativeResultAndHoldsNothing) {
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  gRefusingInner = RealParam(block);
  gRefusingDestroyed = 0;
  Seam::SetFactory(info_, &MakeRefusing);
  // The load returns the refusing call's own negative HRESULT rather than 0, and the object loaded
  // earlier is gone too.
  EXPECT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), E_NOINTERFACE);
  EXPECT_EQ(gRefusingDestroyed, 1);  // the new object was released
  EXPECT_EQ(Seam::Held(info_), nullptr);
  CAM_IMAGE_INFO_V2 record = FilledRecord();
  EXPECT_EQ(info_.GetImageInfo(&record), 0);
}

TEST_F(ImageInfo2, ReleaseForgetsTheObject) {
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  info_.ReleaseImageParam();
  EXPECT_EQ(Seam::Held(info_), nullptr);
  info_.ReleaseImageParam();  // twice is harmless
  CAM_IMAGE_INFO_V2 record = FilledRecord();
  EXPECT_EQ(info_.GetImageInfo(&record), 0);
  // A null record also gives 0 when no object is held.
  EXPECT_EQ(info_.GetImageInfo(nullptr), 0);
}

// --- the record's fields -----------------------------------------------------------------------

struct FieldCase {
  // name tags the failure message. offset and bytes select the record range that RecordValue
  // reads, and expected is that range's little-endian value.
  const char* name;
  size_t offset;
  size_t bytes;
  uint64_t expected;
};

TEST_F(ImageInfo2, EveryFieldOfAKnownBlock) {
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  CAM_IMAGE_INFO_V2 record = FilledRecord();
  ASSERT_EQ(info_.GetImageInfo(&record), 1);

  // Areas pack as four u16 values (x, y, width, height), so {2, 4, 6, 8} reads 0x0008000600040002.
  // Each angle comes back as its low byte sign-extended to 16 bits: 128 (low byte 0x80) becomes
  // 0xFF80, and 383 (0x17F) becomes 0x007F.
  const FieldCase cases[] = {
      {"width", offsetof(CAM_IMAGE_INFO_V2, width), 2, 64},
      {"height", offsetof(CAM_IMAGE_INFO_V2, height), 2, 48},
      {"blue factor", offsetof(CAM_IMAGE_INFO_V2, blueFactor), 2, 216},
      {"red factor", offsetof(CAM_IMAGE_INFO_V2, redFactor), 2, 153},
      {"shutter first", offsetof(CAM_IMAGE_INFO_V2, shutterFirst), 2, 7},
      {"shutter second", offsetof(CAM_IMAGE_INFO_V2, shutterSecond), 2, 15000},
      {"param 18", offsetof(CAM_IMAGE_INFO_V2, param18), 1, 0x5A},
      {"param 16", offsetof(CAM_IMAGE_INFO_V2, param16), 4, 0x1ABCDEF},
      {"exposure scale", offsetof(CAM_IMAGE_INFO_V2, exposureScale), 4, 0x4000},
      {"wb gain R", offsetof(CAM_IMAGE_INFO_V2, wbGain) + 0, 2, 100},
      {"wb gain Gr", offsetof(CAM_IMAGE_INFO_V2, wbGain) + 2, 2, 128},
      {"wb gain Gb", offsetof(CAM_IMAGE_INFO_V2, wbGain) + 4, 2, 129},
      {"wb gain B", offsetof(CAM_IMAGE_INFO_V2, wbGain) + 6, 2, 300},
      {"exp gain", offsetof(CAM_IMAGE_INFO_V2, expGain), 4, 0xABCDE},
      {"ob offset", offsetof(CAM_IMAGE_INFO_V2, obOffset), 2, 0x123},
      {"hue", offsetof(CAM_IMAGE_INFO_V2, colorAdjustHue), 8, 0x08070605807FFF01ull},
      {"saturation", offsetof(CAM_IMAGE_INFO_V2, colorAdjustSat), 8, 0x09F807FA05FC03FEull},
      {"angle 0-3", offsetof(CAM_IMAGE_INFO_V2, colorAdjustAngle), 8, 0x007FFF800000FFFFull},
      {"angle 4-7", offsetof(CAM_IMAGE_INFO_V2, colorAdjustAngle) + 8, 8, 0xFFF00010FFFE0001ull},
      {"ae sum R", offsetof(CAM_IMAGE_INFO_V2, aeSum) + 0, 8, 1000},
      {"ae sum Gr", offsetof(CAM_IMAGE_INFO_V2, aeSum) + 8, 8, 2000},
      {"ae sum Gb", offsetof(CAM_IMAGE_INFO_V2, aeSum) + 16, 8, 3000},
      {"ae sum B", offsetof(CAM_IMAGE_INFO_V2, aeSum) + 24, 8, 0x3FFFFFFFFull},
      {"ae area", offsetof(CAM_IMAGE_INFO_V2, aeX), 8, 0x0030004000000000ull},
      {"wb sums R", offsetof(CAM_IMAGE_INFO_V2, wbSum), 8, 11},
      {"wb sums B", offsetof(CAM_IMAGE_INFO_V2, wbSum) + 24, 8, 44},
      {"wb area", offsetof(CAM_IMAGE_INFO_V2, wbX), 8, 0x0008000600040002ull},
      {"bb sums Gr", offsetof(CAM_IMAGE_INFO_V2, bbSum) + 8, 8, 66},
      {"bb sums Gb", offsetof(CAM_IMAGE_INFO_V2, bbSum) + 16, 8, 77},
      {"bb area", offsetof(CAM_IMAGE_INFO_V2, bbX), 8, 0x0007000500030001ull},
      {"focus sum", offsetof(CAM_IMAGE_INFO_V2, focusSum), 8, 0x2FEDCBA98ull},
      {"focus area", offsetof(CAM_IMAGE_INFO_V2, focusX), 8, 0x000C000B000A0009ull},
      {"param 29", offsetof(CAM_IMAGE_INFO_V2, param29), 4, 0x89ABCDEF},
      {"param 30 set", offsetof(CAM_IMAGE_INFO_V2, param30Set), 1, 1},
      {"trailer table 0", offsetof(CAM_IMAGE_INFO_V2, trailerTable), 4, 1000},
      {"trailer table 255", offsetof(CAM_IMAGE_INFO_V2, trailerTable) + 4 * 255, 4, 1000 + 7 * 255},
      {"param 156", offsetof(CAM_IMAGE_INFO_V2, param156), 4, 0xFEDCB},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(RecordValue(record, c.offset, c.bytes), c.expected) << c.name;
  }
  // The reserved bytes keep what the caller set.
  const std::pair<size_t, size_t> reserved[] = {{4, 12},   {24, 4},   {29, 3},  {40, 160}, {212, 60},
                                                {274, 60}, {366, 10}, {517, 3}, {1596, 4}};
  for (const auto& [offset, bytes] : reserved) EXPECT_TRUE(Untouched(record, offset, bytes)) << offset;
}

TEST_F(ImageInfo2, ParamThirtyZeroGivesZero) {
  KnownBlock block = AllFieldsBlock();
  block.Put(fields::kParam30, 0);
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  CAM_IMAGE_INFO_V2 record = FilledRecord();
  ASSERT_EQ(info_.GetImageInfo(&record), 1);
  EXPECT_EQ(record.param30Set, 0);
}

struct FailingCase {
  // operation is the number the fake fails. offset and bytes span every record byte that this
  // operation fills.
  int operation;
  size_t offset;
  size_t bytes;
};

// A failing getter leaves only its own bytes, while GetImageInfo still returns 1 and fills the
// rest. One operation can fill several fields: the 5000K gain fills blueFactor and redFactor
// together (4 bytes), and the shutter operation fills both of its halves.
TEST_F(ImageInfo2, FailingGetterLeavesItsFieldAsTheCallerSetIt) {
  const KnownBlock block = AllFieldsBlock();
  const FailingCase cases[] = {
      {kOpImageWidth, offsetof(CAM_IMAGE_INFO_V2, width), 2},
      {kOpImageHeight, offsetof(CAM_IMAGE_INFO_V2, height), 2},
      {kOpEepWBGain5000K, offsetof(CAM_IMAGE_INFO_V2, blueFactor), 4},
      {kOpManualShutterSpeed, offsetof(CAM_IMAGE_INFO_V2, shutterFirst), 4},
      {kOpParam18, offsetof(CAM_IMAGE_INFO_V2, param18), 1},
      {kOpParam16, offsetof(CAM_IMAGE_INFO_V2, param16), 4},
      {kOpLExpGain, offsetof(CAM_IMAGE_INFO_V2, exposureScale), 4},
      {kOpWBGain, offsetof(CAM_IMAGE_INFO_V2, wbGain), 8},
      {kOpExpGain, offsetof(CAM_IMAGE_INFO_V2, expGain), 4},
      {kOpOBOffset, offsetof(CAM_IMAGE_INFO_V2, obOffset), 2},
      {kOpColorAdjustHue, offsetof(CAM_IMAGE_INFO_V2, colorAdjustHue), 8},
      {kOpColorAdjustSat, offsetof(CAM_IMAGE_INFO_V2, colorAdjustSat), 8},
      {kOpColorAdjustAngle, offsetof(CAM_IMAGE_INFO_V2, colorAdjustAngle), 16},
      {kOpAESum, offsetof(CAM_IMAGE_INFO_V2, aeSum), 32},
      {kOpAESumArea, offsetof(CAM_IMAGE_INFO_V2, aeX), 8},
      {kOpWBSum, offsetof(CAM_IMAGE_INFO_V2, wbSum), 32},
      {kOpWBSumArea, offsetof(CAM_IMAGE_INFO_V2, wbX), 8},
      {kOpBBSum, offsetof(CAM_IMAGE_INFO_V2, bbSum), 32},
      {kOpBBSumArea, offsetof(CAM_IMAGE_INFO_V2, bbX), 8},
      {kOpFCSSum, offsetof(CAM_IMAGE_INFO_V2, focusSum), 8},
      {kOpFCSSumArea, offsetof(CAM_IMAGE_INFO_V2, focusX), 8},
      {kOpParam29, offsetof(CAM_IMAGE_INFO_V2, param29), 4},
      {kOpParam30, offsetof(CAM_IMAGE_INFO_V2, param30Set), 1},
      {kOpTrailerTable, offsetof(CAM_IMAGE_INFO_V2, trailerTable), 1024},
      {kOpParam156, offsetof(CAM_IMAGE_INFO_V2, param156), 4},
  };
  for (const FailingCase& c : cases) {
    // Each case installs a new fake in place of the previous one, so only this case's operation
    // fails.
    ForwardingImageParam* fake = HoldFake(block);
    fake->failing = {c.operation};
    CAM_IMAGE_INFO_V2 record = FilledRecord();
    ASSERT_EQ(info_.GetImageInfo(&record), 1);
    EXPECT_TRUE(Untouched(record, c.offset, c.bytes)) << "operation " << c.operation;
  }
}

// A trailer table one entry short.
class ShortTrailerTable : public ForwardingImageParam {
 public:
  using ForwardingImageParam::ForwardingImageParam;
  // Returns a 255-entry table holding the values 1 to 255, or E_FAIL if the array cannot be
  // created.
  HRESULT GetTrailerTable(IQelArray<uint32_t>** out) override {
    void* array = nullptr;
    if (FAILED(QelCreateArray(IID_IQelArrayUInt, &array))) return E_FAIL;
    auto* table = static_cast<IQelArray<uint32_t>*>(array);
    table->Allocate(255);
    for (uint32_t i = 0; i < 255; ++i) table->GetPointer()[i] = i + 1;
    *out = table;
    return S_OK;
  }
};

TEST_F(ImageInfo2, TrailerTableOf255EntriesLeavesItsBytes) {
  HoldFake<ShortTrailerTable>(AllFieldsBlock());
  CAM_IMAGE_INFO_V2 record = FilledRecord();
  ASSERT_EQ(info_.GetImageInfo(&record), 1);
  // Bytes 568 to 1591 are the 1024 table bytes (256 entries of 4). With 255 entries none of them
  // is written, not even the first 255, yet param156 after the table is still filled.
  EXPECT_TRUE(Untouched(record, 568, 1591 - 568 + 1));
  EXPECT_EQ(RecordValue(record, offsetof(CAM_IMAGE_INFO_V2, param156), 4), 0xFEDCBu);
}

// --- the averages ------------------------------------------------------------------------------

// A block with the given circuits; the other averages' areas are empty.
struct AverageCase {
  const char* name;
  std::array<uint64_t, 4> sums;
  std::array<uint64_t, 4> area;  // x, y, width, height
  uint32_t scaleOrFactors;       // exposure: the scale; white balance: red factor << 16 | blue factor
  // The four u32 averages are listed in record order, R, Gr, Gb, B.
  std::array<uint32_t, 4> expected;
};

// Loads the block and reads a record that starts as kCallerFill; both calls must succeed.
CAM_IMAGE_INFO_V2 Averages(CImageInfo2& info, const KnownBlock& block) {
  CAM_IMAGE_INFO_V2 record = FilledRecord();
  EXPECT_EQ(info.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  EXPECT_EQ(info.GetImageInfo(&record), 1);
  return record;
}

// The four u32 averages at offset.
std::array<uint32_t, 4> Four(const CAM_IMAGE_INFO_V2& record, size_t offset) {
  // memcpy is used because the record is packed, so the averages may not be aligned for a direct
  // u32 read.
  std::array<uint32_t, 4> values;
  std::memcpy(values.data(), reinterpret_cast<const uint8_t*>(&record) + offset, sizeof(values));
  return values;
}

// Each average is the phase sum divided by its pixel count, rounded half up, then multiplied by
// the scale and shifted right by 14. It becomes 255 when the product exceeds 0x3FFFFF. Phases R
// and Gb take even columns; Gr and B take odd ones.
TEST_F(ImageInfo2, ExposureAverages) {
  // Level case: 1024 / 4 = 256, and 256 * 16384 = 0x400000, which exceeds 0x3FFFFF, so 255. 1020 /
  // 4 = 255 gives 0x3FC000, which shifts to 255. Largest scale: 1 * 0x3FFFFF is not above the
  // limit and shifts to 255.
  const AverageCase cases[] = {
      // Width 5 from column 1: 2 even and 3 odd columns; 1 even and 1 odd row. Scale 1 << 14
      // gives the rounded average itself.
      {"width 5 from column 1", {60, 60, 60, 60}, {1, 0, 5, 2}, 1u << 14, {30, 20, 30, 20}},
      {"rounding half up", {5, 4, 7, 6}, {0, 0, 4, 4}, 1u << 14, {1, 1, 2, 2}},
      // Areas of 4 x 4: four pixels a phase, sums that divide evenly.
      {"level above 0x3FFFFF is 255", {1024, 1020, 0, 4}, {0, 0, 4, 4}, 1u << 14, {255, 255, 0, 1}},
      // Two pixels a phase: an average of 2^32 times 1 does not fit 32 bits; the 64-bit product
      // gives 255, not 0.
      {"products beyond 32 bits", {1ull << 33, 0x3FFFFFFFEull, 1ull << 19, 2}, {0, 0, 2, 4}, 1, {255, 255, 16, 0}},
      {"largest scale", {4, 0, 4, 0}, {0, 0, 4, 4}, 0x3FFFFF, {255, 0, 255, 0}},
      {"zero width", {100, 100, 100, 100}, {0, 0, 0, 8}, 1u << 14, {0, 0, 0, 0}},
  };
  for (const AverageCase& c : cases) {
    KnownBlock block;
    block.PutCircuit(fields::kAESum, c.sums, fields::kAESumArea, c.area);
    // kLExpGain supplies the scale. Each case starts from a default block with only the exposure
    // circuit and this scale set.
    block.Put(fields::kLExpGain, c.scaleOrFactors);
    const CAM_IMAGE_INFO_V2 record = Averages(info_, block);
    EXPECT_EQ(Four(record, offsetof(CAM_IMAGE_INFO_V2, aeAverage)), c.expected) << c.name;
  }
}

TEST_F(ImageInfo2, BlackBalanceAverages) {
  // Small sums: 64 x 64 gives 1024 pixels a phase, and 12582912 * 256 / 1024 = 3145728; times 128
  // that is 402653184, which shifted right by 21 gives 192. Large sums: 0x3000000 / 16384 = 3072,
  // times 128 and shifted right by 13 gives 48. Results above 255 become 255.
  const AverageCase cases[] = {
      // Sums up to 0xFFFFFF: (128 x (sum x 256 / count)) >> 21.
      {"small sums", {12582912, 0xFFFFFF, 0, 64 * 1024}, {0, 0, 64, 64}, 0, {192, 255, 0, 1}},
      // Above 0xFFFFFF: (128 x (sum / count)) >> 13.
      {"large sums", {0x3000000, 0x1000000, 0x3FFFFFFFFull, 0x2000000}, {0, 0, 256, 256}, 0, {48, 16, 255, 32}},
      {"count one", {0x3FFFFFFFFull, 0xFFFFFF, 1, 0}, {0, 0, 2, 2}, 0, {255, 255, 0, 0}},
      {"zero height", {100, 100, 100, 100}, {0, 0, 8, 0}, 0, {0, 0, 0, 0}},
      // An area of one column has no odd columns: those phases count 0 and give 0.
      {"one column", {64 * 1024, 64 * 1024, 64 * 1024, 64 * 1024}, {0, 0, 1, 2}, 0, {255, 0, 255, 0}},
  };
  for (const AverageCase& c : cases) {
    KnownBlock block;
    // Black balance takes no factor or scale, so scaleOrFactors is 0 in these cases.
    block.PutCircuit(fields::kBBSum, c.sums, fields::kBBSumArea, c.area);
    const CAM_IMAGE_INFO_V2 record = Averages(info_, block);
    EXPECT_EQ(Four(record, offsetof(CAM_IMAGE_INFO_V2, bbAverage)), c.expected) << c.name;
  }
}

// Each phase average is rounded half up. Red and blue are multiplied by their factor and shifted
// right by 7, with 1 added when bit 6 of the product is set; the greens pass through unscaled.
TEST_F(ImageInfo2, WhiteBalanceAverages) {
  const AverageCase cases[] = {
      // Four pixels a phase. Red 3 x 200 = 600 = 0b1001011000: 4, plus 1 for bit 6; blue 3 x 63 =
      // 189 = 0b10111101: 1, bit 6 clear.
      {"bit 6 rounding", {12, 36, 32, 12}, {0, 0, 4, 4}, (200u << 16) | 63u, {5, 9, 8, 1}},
      // Counts of 2 per phase: greens rounded half up; red Q(5, 2) = 3 times 128 / 128.
      {"rounded greens", {5, 5, 4, 7}, {0, 0, 4, 2}, (128u << 16) | 64u, {3, 3, 2, 2}},
      {"zero width", {100, 100, 100, 100}, {0, 0, 0, 4}, (128u << 16) | 128u, {0, 0, 0, 0}},
      // Averages of 2^31 times their factors do not fit 32 bits: the products are taken in 64.
      {"34-bit sums",
       {0x200000000ull, 0x3FFFFFFFCull, 0, 0x200000000ull},
       {0, 0, 4, 4},
       (128u << 16) | 64u,
       {0x80000000u, 0xFFFFFFFFu, 0, 0x40000000u}},
  };
  for (const AverageCase& c : cases) {
    SyntheticRawSpec spec;
    // The high half of scaleOrFactors is the red factor and the low half is blue, matching
    // eepWBGain5000K's {red, blue} order.
    spec.eepWBGain5000K = {static_cast<uint16_t>(c.scaleOrFactors >> 16), static_cast<uint16_t>(c.scaleOrFactors)};
    KnownBlock block(spec);
    block.PutCircuit(fields::kWBSum, c.sums, fields::kWBSumArea, c.area);
    const CAM_IMAGE_INFO_V2 record = Averages(info_, block);
    EXPECT_EQ(Four(record, offsetof(CAM_IMAGE_INFO_V2, wbAverage)), c.expected) << c.name;
  }
}

// --- header and footer copies ------------------------------------------------------------------

TEST_F(ImageInfo2, HeaderAndFooterCopies) {
  // GetHeaderAndFooter copies the first header-size bytes of the header and the first footer-size
  // bytes of the trailer into the caller's buffers.
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  std::vector<uint8_t> header(4096, 0), footer(4096, 0);
  ASSERT_EQ(info_.GetHeaderAndFooter(header.data(), header.size(), footer.data(), 4096), 1);
  EXPECT_EQ(std::memcmp(header.data(), block.Header(), 4096), 0);
  EXPECT_EQ(std::memcmp(footer.data(), block.Trailer(), 4096), 0);
  // The whole trailer may be asked for, not a byte more.
  std::vector<uint8_t> wholeTrailer(layout::kTrailerBytes);
  EXPECT_EQ(info_.GetHeaderAndFooter(header.data(), 16, wholeTrailer.data(), layout::kTrailerBytes), 1);
  EXPECT_EQ(info_.GetHeaderAndFooter(header.data(), 16, wholeTrailer.data(), layout::kTrailerBytes + 1), 0);
}

TEST_F(ImageInfo2, FooterLongerThanTheTrailerFailsAfterTheHeaderWasCopied) {
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  std::vector<uint8_t> header(4096, 0), footer(layout::kTrailerBytes + 1, 0x77);
  // The header is copied before the footer length is checked, so a refused call can still have
  // filled the header. The footer buffer keeps its 0x77 bytes.
  EXPECT_EQ(info_.GetHeaderAndFooter(header.data(), header.size(), footer.data(), static_cast<uint32_t>(footer.size())),
            0);
  EXPECT_EQ(std::memcmp(header.data(), block.Header(), 4096), 0);
  EXPECT_EQ(footer[0], 0x77);
}

TEST_F(ImageInfo2, HeaderAndFooterRefusals) {
  uint8_t header[64], footer[64];
  EXPECT_EQ(info_.GetHeaderAndFooter(header, 64, footer, 64), 0);  // no object
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  EXPECT_EQ(info_.GetHeaderAndFooter(nullptr, 64, footer, 64), 0);
  EXPECT_EQ(info_.GetHeaderAndFooter(header, 64, nullptr, 64), 0);
  // A header length above kHeaderBytes is refused, just as a footer length above kTrailerBytes is.
  EXPECT_EQ(info_.GetHeaderAndFooter(header, layout::kHeaderBytes + 1, footer, 64), 0);
  for (int op : {kOpImageHeader, kOpImageTrailer}) {
    // A fake that fails either the header fetch or the trailer fetch makes the whole call return
    // 0.
    ForwardingImageParam* fake = HoldFake(block);
    fake->failing = {op};
    EXPECT_EQ(info_.GetHeaderAndFooter(header, 64, footer, 64), 0) << op;
  }
}

// --- debug dumps -------------------------------------------------------------------------------

// The dump files in the current folder: name -> counter, both kinds with one time stamp.
struct DumpFiles {
  // headers and footers hold the dump file names found in the folder, one list per kind.
  std::vector<std::string> headers;
  std::vector<std::string> footers;
};

DumpFiles ListDumps(const std::string& folder) {
  // Any file other than Veltrane.ini that does not match this pattern fails the test, so the
  // folder may hold nothing else.
  static const std::regex kName(R"((Header|Footer)DMP\(\d{8} \d{6}\)_\d{5}\.bin)");
  DumpFiles files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name == "Veltrane.ini") continue;
    EXPECT_TRUE(std::regex_match(name, kName)) << name;
    (name[0] == 'H' ? files.headers : files.footers).push_back(name);
  }
  return files;
}

// Names end in "_NNNNN.bin", and the five digits start 9 characters from the end. For example,
// "..._00042.bin" gives "00042".
std::string Counter(const std::string& name) { return name.substr(name.size() - 9, 5); }

std::vector<uint8_t> FileBytes(const std::string& path) {
  // Turns the file's text into bytes so it can be compared with the block's bytes.
  const std::string text = zq::test::ReadTextFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(ImageInfo2, NoDumpWithoutTheSetting) {
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  // Dumping needs the value "DMP". These three values, one of them lower case with a trailing
  // space, write nothing and leave the counter at 0.
  for (const char* setting : {"", "TEXT", "dmp "}) {
    DumpSetting(setting);
    info_.DumpHeaderAndFooter();
  }
  const DumpFiles files = ListDumps(dir_.Path());
  EXPECT_TRUE(files.headers.empty());
  EXPECT_TRUE(files.footers.empty());
  EXPECT_EQ(Seam::DumpCounter(info_), 0u);
}

TEST_F(ImageInfo2, DumpWritesTheHeaderAndTheTrailersFirstBytes) {
  DumpSetting("DMP");
  info_.DumpHeaderAndFooter();  // without an object: nothing
  EXPECT_TRUE(ListDumps(dir_.Path()).headers.empty());

  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  info_.DumpHeaderAndFooter();
  const DumpFiles files = ListDumps(dir_.Path());
  ASSERT_EQ(files.headers.size(), 1u);
  ASSERT_EQ(files.footers.size(), 1u);
  EXPECT_EQ(Counter(files.headers[0]), "00000");
  // One time stamp for both files.
  EXPECT_EQ(files.headers[0].substr(6), files.footers[0].substr(6));
  EXPECT_EQ(FileBytes(dir_.File(files.headers[0])), std::vector<uint8_t>(block.Header(), block.Header() + 4096));
  EXPECT_EQ(FileBytes(dir_.File(files.footers[0])), std::vector<uint8_t>(block.Trailer(), block.Trailer() + 4096));
  // The counter rises by one for each header and footer pair written.
  EXPECT_EQ(Seam::DumpCounter(info_), 1u);
}

// As in live view: one object loaded per frame, the setting edited between frames. Every frame
// reads its own block, and the dump follows the setting from the next frame on.
TEST_F(ImageInfo2, FrameAfterFrameEachBlockIsReadAndTheSettingTakesEffectAtTheNextFrame) {
  const KnownBlock first = AllFieldsBlock();
  SyntheticRawSpec spec;
  spec.width = 32;
  spec.height = 8;
  spec.wbGain = {7, 8, 9, 10};
  KnownBlock second(spec);
  second.Put(fields::kColorAdjustHue, {9, 9, 9, 9, 9, 9, 9, 9});
  second.Put(fields::kParam156, 0x123);
  struct Frame {
    const KnownBlock* block;
    const char* setting;
    uint16_t width;
    int16_t redGain;
    uint8_t hue0;
    int32_t param156;
  };
  // The first, fourth and fifth frames dump, giving three dumps numbered 00000 to 00002 that hold
  // the first, second and first block.
  const Frame frames[] = {
      {&first, "DMP", 64, 100, 1, 0xFEDCB}, {&second, "", 32, 7, 9, 0x123},       {&first, "", 64, 100, 1, 0xFEDCB},
      {&second, "DMP", 32, 7, 9, 0x123},    {&first, "DMP", 64, 100, 1, 0xFEDCB},
  };
  std::vector<const KnownBlock*> dumped;
  for (const Frame& frame : frames) {
    DumpSetting(frame.setting);
    ASSERT_EQ(info_.LoadImageParam(frame.block->bytes.data(), frame.block->bytes.size()), 1);
    // Zero-initialised here, because this test checks values and not untouched bytes.
    CAM_IMAGE_INFO_V2 record{};
    ASSERT_EQ(info_.GetImageInfo(&record), 1);
    // (The record is packed: its fields are compared as values.)
    EXPECT_EQ(static_cast<int64_t>(record.width), frame.width);
    EXPECT_EQ(static_cast<int64_t>(record.wbGain[0]), frame.redGain);
    EXPECT_EQ(static_cast<int64_t>(record.colorAdjustHue[0]), frame.hue0);
    EXPECT_EQ(static_cast<int64_t>(record.param156), frame.param156);
    info_.DumpHeaderAndFooter();
    // dumped records, in dump order, the block each dump must contain.
    if (std::string(frame.setting) == "DMP") dumped.push_back(frame.block);
  }
  DumpFiles files = ListDumps(dir_.Path());
  ASSERT_EQ(files.headers.size(), dumped.size());
  ASSERT_EQ(files.footers.size(), dumped.size());
  EXPECT_EQ(Seam::DumpCounter(info_), dumped.size());
  // Each dump holds the block of its own frame.
  std::sort(files.headers.begin(), files.headers.end(),
            [](const std::string& a, const std::string& b) { return Counter(a) < Counter(b); });
  for (size_t i = 0; i < dumped.size(); ++i) {
    EXPECT_EQ(Counter(files.headers[i]), std::string("0000") + static_cast<char>('0' + i));
    EXPECT_EQ(FileBytes(dir_.File(files.headers[i])),
              std::vector<uint8_t>(dumped[i]->Header(), dumped[i]->Header() + 4096));
  }
}

TEST_F(ImageInfo2, DumpCounterRestartsAfterFFFF) {
  DumpSetting("DMP");
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  Seam::SetDumpCounter(info_, 0xFFFF);
  info_.DumpHeaderAndFooter();
  // From 0xFFFF the dump writes 65535 and leaves the counter at 0x10000. The next dump writes
  // 00000 and leaves 1, so the name uses 16 bits while the stored count restarts.
  EXPECT_EQ(Seam::DumpCounter(info_), 0x10000u);
  info_.DumpHeaderAndFooter();  // the 65,537th dump
  EXPECT_EQ(Seam::DumpCounter(info_), 1u);
  std::vector<std::string> counters;
  for (const std::string& name : ListDumps(dir_.Path()).footers) counters.push_back(Counter(name));
  // Sorting puts "00000" before "65535", whatever order the folder listing gave.
  std::sort(counters.begin(), counters.end());
  EXPECT_EQ(counters, (std::vector<std::string>{"00000", "65535"}));
}

TEST_F(ImageInfo2, UnwritableFolderWritesNothingAndKeepsTheCounter) {
  DumpSetting("DMP");
  const KnownBlock block = AllFieldsBlock();
  ASSERT_EQ(info_.LoadImageParam(block.bytes.data(), block.bytes.size()), 1);
  Seam::SetDumpCounter(info_, 7);
  // A current folder that no longer exists: nothing can be created in it, whoever runs the test.
  const std::string gone = dir_.File("gone");
  std::filesystem::create_directory(gone);
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  // Once the current folder is removed, creating a file in it fails even with full permissions.
  std::filesystem::remove(gone);
  info_.DumpHeaderAndFooter();
  // Returns to dir_, where the dumps otherwise land, before listing and before teardown.
  ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
  // The counter moves only when a dump is written, so the failed attempt leaves it at 7.
  EXPECT_EQ(Seam::DumpCounter(info_), 7u);
  EXPECT_TRUE(ListDumps(dir_.Path()).headers.empty());
}

TEST_F(ImageInfo2, FailingGetterEndsTheDump) {
  DumpSetting("DMP");
  const KnownBlock block = AllFieldsBlock();
  for (int op : {kOpImageHeader, kOpImageTrailer}) {
    // A fresh fake replaces the previous one for each operation; with either getter failing, no
    // footer is written and the counter stays at 0.
    ForwardingImageParam* fake = HoldFake(block);
    fake->failing = {op};
    info_.DumpHeaderAndFooter();
    EXPECT_EQ(Seam::DumpCounter(info_), 0u) << op;
    EXPECT_TRUE(ListDumps(dir_.Path()).footers.empty()) << op;
  }
}

}  // namespace
}  // namespace zq::driver::imageinfo2test
