// The eight-colour groups read from an image-parameter object: a getter's failure, a short
// array, and the zero group that the service's emphasis slot and the adjustment command then use.
// The object is the image-parameter library's simulator object (its sources linked statically)
// with one getter overridden; its ini is redirected into a private folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "ColorAdjustEngine.h"
#include "HueCalculations.h"
#include "ParameterObjectGroups.h"
#include "ipcommon/Plimmet.h"
#include "sim/ImageParamSim.h"
#include "testsupport/TempDir.h"

namespace corvale {
namespace {

using Block = std::array<int32_t, kParameterCount>;

// The simulator object whose saturation getter fails, or hands out only 7 values.
class SatFailing final : public lumbrel::CQelZQImageParamSim {
 public:
  explicit SatFailing(bool shortArray) : shortArray_(shortArray) {}
  HRESULT GetColorAdjustSat(IQelArray<int32_t>** out) override {
    if (!shortArray_) return E_NOTIMPL;
    void* created = nullptr;
    const HRESULT hr = QelCreateArray(IID_IQelArrayInt, &created);
    if (FAILED(hr)) return hr;
    auto* array = static_cast<IQelArray<int32_t>*>(created);
    array->Allocate(7);
    for (int i = 0; i < 7; ++i) array->GetPointer()[i] = 9;
    *out = array;
    return S_OK;
  }

 private:
  ~SatFailing() override = default;
  bool shortArray_;
};

class ParameterObjectGroupsTest : public ::testing::Test {
 protected:
  ParameterObjectGroupsTest() {
    ::setenv("ZQ_LUMBREL_INI", dir_.File("Lumbrel.ini").c_str(), 1);
    zq::test::WriteTextFile(dir_.File("Lumbrel.ini"),
                            "[Simulator]\nColorAdjustAngle=20,60,100,140,200,250,300,340\n"
                            "ColorAdjustHue=10,-20,30,127,-128,0,5,-5\nColorAdjustSat=1,2,3,4,5,6,7,8\n");
  }
  ~ParameterObjectGroupsTest() override { ::unsetenv("ZQ_LUMBREL_INI"); }

  zq::test::ScopedTempDir dir_;
};

TEST_F(ParameterObjectGroupsTest, FailingOrShortGroupsAreZeroAndTheOthersRead) {
  const Block expected = {20,   60, 100, 140, 200, 250, 300, 340, 10, -20, 30, 127,
                          -128, 0,  5,   -5,  0,   0,   0,   0,   0,  0,   0,  0};
  for (const bool shortArray : {false, true}) {
    SCOPED_TRACE(shortArray ? "short array" : "failing getter");
    auto* param = new SatFailing(shortArray);
    int32_t eight[kAxes] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(ReadColourGroup(param, ColourGroup::kSat, eight), shortArray ? E_FAIL : E_NOTIMPL);
    EXPECT_EQ(std::vector<int32_t>(eight, eight + kAxes), std::vector<int32_t>(kAxes, 7));  // untouched
    Block block;
    block.fill(-1);
    ReadColourBlock(param, block.data());
    EXPECT_EQ(block, expected);

    // The emphasis over that block is the emphasis over zero saturation.
    Block fromObject{};
    Block fromZero{};
    ASSERT_EQ(CalcEmphasis(120, 60, block.data(), fromObject.data()), S_OK);
    ASSERT_EQ(CalcEmphasis(120, 60, expected.data(), fromZero.data()), S_OK);
    EXPECT_EQ(fromObject, fromZero);
    param->Release();
  }
  EXPECT_EQ(ReadColourGroup(nullptr, ColourGroup::kHue, nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace corvale
