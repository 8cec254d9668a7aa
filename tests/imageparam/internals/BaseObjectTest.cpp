// The base object: identity, reference count, gamma and tone tables, built-in curves and knot
// tables, on the raw-block object made directly from the module's sources.
#include <functional>

#include "LumbrelTestSupport.h"
#include "base/BuiltInTables.h"
#include "ipcommon/Plimmet.h"
#include "raw/ImageParamV02.h"
#include "sim/ImageParamSim.h"

namespace zq::test {
namespace {

using lumbrel::CQelZQImageParamV02;

// Fills the array with first, first + 1, and so on, cast to unsigned short; Curve(20000, 1) ends
// at 20000. A test can then tell the arrays apart and check which part of each was kept.
Ref<IQelArray<unsigned short>> Curve(uint64_t count, unsigned short first) {
  void* made = nullptr;
  EXPECT_EQ(QelCreateArray(QelArrayIid<unsigned short>(), &made), S_OK);
  auto* array = static_cast<IQelArray<unsigned short>*>(made);
  EXPECT_EQ(array->Allocate(count), S_OK);
  for (uint64_t i = 0; i < count; ++i) array->GetPointer()[i] = static_cast<unsigned short>(first + i);
  return Ref<IQelArray<unsigned short>>(array);
}

// A query for the object's own id hands back the object itself and adds a reference (1 becomes 2,
// and the Release brings it back to 1). Any other id gives E_NOINTERFACE. GetInterfaceId returns
// the same pointer on every call.
TEST(BaseObjectTest, AnswersOnlyItsOwnInterfaceId) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  void* face = nullptr;
  ASSERT_EQ(param->QueryInterface(Lumbrel::IID_IQelZQImageParam, &face), S_OK);
  EXPECT_EQ(face, static_cast<Lumbrel::IQelZQImageParam*>(param.get()));
  EXPECT_EQ(RefCountOf(param.get()), 2u);
  param->Release();
  for (const IID& other : {QelArrayIid<unsigned short>(), IID{0, 0, 0, {0}}}) {
    // The out pointer is set to a non-null value first, so the test proves that a refused query
    // writes nullptr.
    face = param.get();
    EXPECT_EQ(param->QueryInterface(other, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
  }
  EXPECT_EQ(*param->GetInterfaceId(), Lumbrel::IID_IQelZQImageParam);
  EXPECT_EQ(param->GetInterfaceId(), param->GetInterfaceId());
  EXPECT_EQ(RefCountOf(param.get()), 1u);
}

// A bare new starts at one reference. AddRef reports 2, and the second Release reports 0 and
// destroys the object.
TEST(BaseObjectTest, LastReleaseDestroysAndReturnsZero) {
  auto* param = new CQelZQImageParamV02();
  EXPECT_EQ(param->AddRef(), 2u);
  EXPECT_EQ(param->Release(), 1u);
  EXPECT_EQ(param->Release(), 0u);  // ASan reports a leak otherwise
}

// For both built-in curves, each listed row must match the entry at its index, and no entry may be
// smaller than the one before it across all kCurveEntries.
TEST(BaseObjectTest, DefaultCurvesPassTheirRowsAndNeverFall) {
  struct Curve {
    const std::array<uint16_t, lumbrel::kCurveEntries>& values;
    const std::array<lumbrel::CurveRow, 11>& rows;
  };
  for (const Curve curve : {Curve{lumbrel::DefaultGammaCurve(), lumbrel::kGammaRows},
                            Curve{lumbrel::DefaultToneCurve(), lumbrel::kToneRows}}) {
    for (const auto& row : curve.rows) EXPECT_EQ(curve.values[row.index], row.value) << row.index;
    for (uint32_t i = 1; i < lumbrel::kCurveEntries; ++i) ASSERT_LE(curve.values[i - 1], curve.values[i]) << i;
  }
}

// With no table set, each GetGammaTable call builds new arrays. The three channels are separate
// objects with equal contents, and a second call gives different objects. Both gamma and tone
// tables have 16384 entries. A null out pointer for any channel is refused.
TEST(BaseObjectTest, WithoutTablesTheGettersHandOutNewDefaultArrays) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  Ref<IQelArray<unsigned short>> r, g, b, r2, g2, b2, tone;
  ASSERT_EQ(param->GetGammaTable(r.out(), g.out(), b.out()), S_OK);
  EXPECT_NE(r.get(), g.get());
  EXPECT_EQ(r->GetCount(), 16384u);
  EXPECT_EQ(r->GetPointer()[4096], 10349);
  EXPECT_EQ(Entries(r.get()), Entries(b.get()));
  ASSERT_EQ(param->GetGammaTable(r2.out(), g2.out(), b2.out()), S_OK);
  EXPECT_NE(r.get(), r2.get());
  ASSERT_EQ(param->GetToneTable(tone.out()), S_OK);
  EXPECT_EQ(tone->GetPointer()[16383], 14403);
  EXPECT_EQ(param->GetGammaTable(r.out(), nullptr, b.out()), E_INVALIDARG);
  EXPECT_EQ(param->GetToneTable(nullptr), E_INVALIDARG);
}

// The setter copies only the first 16384 entries of a longer array. From r = 1..20000 the held red
// table runs 1..16384. Changes made to the caller's arrays after the call do not reach the object.
TEST(BaseObjectTest, SetTablesAreCopiesThatTheGettersShare) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  auto r = Curve(20000, 1), g = Curve(16384, 2), b = Curve(16384, 3), tone = Curve(16384, 4);
  ASSERT_EQ(param->SetGammaTable(r.get(), g.get(), b.get()), S_OK);
  ASSERT_EQ(param->SetToneTable(tone.get()), S_OK);
  r->GetPointer()[0] = 999;  // the caller's later change does not reach the object
  tone->GetPointer()[0] = 999;
  Ref<IQelArray<unsigned short>> heldR, heldG, heldB, again, dummy1, dummy2, heldTone;
  ASSERT_EQ(param->GetGammaTable(heldR.out(), heldG.out(), heldB.out()), S_OK);
  EXPECT_EQ(heldR->GetCount(), 16384u);
  EXPECT_EQ(heldR->GetPointer()[0], 1);
  EXPECT_EQ(heldR->GetPointer()[16383], static_cast<unsigned short>(1 + 16383));
  EXPECT_EQ(heldB->GetPointer()[0], 3);
  ASSERT_EQ(param->GetToneTable(heldTone.out()), S_OK);
  EXPECT_EQ(heldTone->GetPointer()[0], 4);
  // The getters hand out the held arrays: a change through them is the object's.
  heldR->GetPointer()[5] = 7;
  ASSERT_EQ(param->GetGammaTable(again.out(), dummy1.out(), dummy2.out()), S_OK);
  EXPECT_EQ(again.get(), heldR.get());
  EXPECT_EQ(again->GetPointer()[5], 7);
}

// A table one entry short, or a null one, gives E_INVALIDARG, and the tables set earlier, which
// start at 10, stay in place.
TEST(BaseObjectTest, ShortOrMissingTablesAreRefusedAndTheOldOnesKept) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  auto good = Curve(16384, 10), shorter = Curve(16383, 20);
  ASSERT_EQ(param->SetGammaTable(good.get(), good.get(), good.get()), S_OK);
  EXPECT_EQ(param->SetGammaTable(good.get(), shorter.get(), good.get()), E_INVALIDARG);
  EXPECT_EQ(param->SetGammaTable(good.get(), good.get(), nullptr), E_INVALIDARG);
  EXPECT_EQ(param->SetToneTable(shorter.get()), E_INVALIDARG);
  EXPECT_EQ(param->SetToneTable(nullptr), E_INVALIDARG);
  Ref<IQelArray<unsigned short>> r, g, b;
  ASSERT_EQ(param->GetGammaTable(r.out(), g.out(), b.out()), S_OK);
  EXPECT_EQ(g->GetPointer()[0], 10);
}

// After Initialize, each of the six knot getters returns kKnotTables[t] for camera types 0 and 1,
// and E_FAIL for any other type.
TEST(BaseObjectTest, KnotTablesAnswerCameraTypesZeroAndOneOnly) {
  struct Case {
    uint8_t cameraType;
    HRESULT result;
  };
  for (const Case c : {Case{0, S_OK}, Case{1, S_OK}, Case{2, E_FAIL}, Case{255, E_FAIL}}) {
    SyntheticRawSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.cameraType = c.cameraType;
    const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
    Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
    ASSERT_EQ(param->Initialize(block.data(), block.size()), S_OK);
    EXPECT_EQ(param->CameraType(), c.cameraType);
    // Lambdas, not member pointers: GCC 12 with -fsanitize=undefined calls the wrong slot
    // through a pointer to a virtual member this far down the table.
    using Getter = std::function<HRESULT(Lumbrel::IQelZQImageParam*, IQelArray<unsigned short>**)>;
    const Getter getters[6] = {[](auto* p, auto** out) { return p->GetKnotTable1(out); },
                               [](auto* p, auto** out) { return p->GetKnotTable2(out); },
                               [](auto* p, auto** out) { return p->GetKnotTable3(out); },
                               [](auto* p, auto** out) { return p->GetKnotTable4(out); },
                               [](auto* p, auto** out) { return p->GetKnotTable5(out); },
                               [](auto* p, auto** out) { return p->GetKnotTable6(out); }};
    for (size_t t = 0; t < 6; ++t) {
      Ref<IQelArray<unsigned short>> knots;
      EXPECT_EQ(getters[t](param.get(), knots.out()), c.result);
      // A refused getter has no contents to compare.
      if (c.result != S_OK) continue;
      const auto& expected = lumbrel::kKnotTables[t];
      EXPECT_EQ(Entries(knots.get()), (std::vector<unsigned short>(expected.begin(), expected.end())));
    }
  }
}

TEST(BaseObjectTest, UnimplementedOperationsAnswerNotImplemented) {
  // The simulator object leaves the setters, operation 156 and the block copies to the base.
  Ref<lumbrel::CQelZQImageParamSim> param(new lumbrel::CQelZQImageParamSim());
  uint16_t value = 0;
  int32_t number = 0;
  const int16_t pair[2] = {200, 1};
  Ref<IQelArray<unsigned char>> bytes;
  EXPECT_EQ(param->GetParam18(&value), E_NOTIMPL);
  EXPECT_EQ(param->GetParam156(&number), E_NOTIMPL);
  EXPECT_EQ(param->SetContrastMode(pair), E_NOTIMPL);
  EXPECT_EQ(param->SetStrength(1), E_NOTIMPL);
  EXPECT_EQ(param->GetImageHeader(bytes.out()), E_NOTIMPL);
  EXPECT_EQ(param->SetEepromArea(1), E_NOTIMPL);
}

}  // namespace
}  // namespace zq::test
