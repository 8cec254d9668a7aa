// The simulator object made directly: without any Lumbrel.ini it answers its defaults, and its
// Initialize and Clone follow the file.
#include "LumbrelTestSupport.h"
#include "sim/ImageParamSim.h"

namespace zq::test {
namespace {

using lumbrel::CQelZQImageParamSim;

// The fixture supplies IniPath and WriteSimulatorIni, which decide which Lumbrel.ini, if any, the
// object reads during Initialize.
class SimulatorObjectTest : public LumbrelIniTest {};

TEST_F(SimulatorObjectTest, WithoutTheFileEveryKeyGivesItsDefault) {
  // An empty read of the ini path is taken as the file being absent, so every value checked below
  // comes from the object's defaults.
  ASSERT_FALSE(ReadTextFile(IniPath()).size());  // no file at all
  Ref<CQelZQImageParamSim> param(new CQelZQImageParamSim());
  EXPECT_EQ(param->Initialize(nullptr, 0), S_OK);
  EXPECT_EQ(param->CameraType(), 0);
  uint32_t width = 0, height = 0;
  uint16_t bits = 0;
  // bb and fcs start at 9, so the zero expectations prove that the getters wrote them; wb starts
  // at zero because its defaults are nonzero.
  uint64_t bb[4] = {9, 9, 9, 9}, fcs = 9, wb[4] = {};
  EXPECT_EQ(param->GetImageWidth(&width), S_OK);
  EXPECT_EQ(param->GetImageHeight(&height), S_OK);
  EXPECT_EQ(param->GetValidBitsPerPixel(&bits), S_OK);
  EXPECT_EQ(param->GetBBSum(&bb[0], &bb[1], &bb[2], &bb[3]), S_OK);
  EXPECT_EQ(param->GetFCSSum(&fcs), S_OK);
  EXPECT_EQ(param->GetWBSum(&wb[0], &wb[1], &wb[2], &wb[3]), S_OK);
  EXPECT_EQ(width, 1688u);
  EXPECT_EQ(height, 1248u);
  EXPECT_EQ(bits, 14);
  EXPECT_EQ((std::vector<uint64_t>(bb, bb + 4)), (std::vector<uint64_t>(4, 0)));
  EXPECT_EQ(fcs, 0u);
  EXPECT_EQ((std::vector<uint64_t>(wb, wb + 4)), (std::vector<uint64_t>{94246980, 85356520, 86829952, 35938884}));
  uint32_t* nothing = nullptr;
  // A null out pointer is refused with E_INVALIDARG rather than written through.
  EXPECT_EQ(param->GetImageWidth(nothing), E_INVALIDARG);
}

TEST_F(SimulatorObjectTest, CameraTypeKeepsItsLow16Bits) {
  // 65537 is 0x10001: only its low 16 bits, 1, survive as the camera type.
  WriteSimulatorIni("CameraTypeID=65537\n");
  Ref<CQelZQImageParamSim> param(new CQelZQImageParamSim());
  EXPECT_EQ(param->Initialize(nullptr, 0), S_OK);
  EXPECT_EQ(param->CameraType(), 1);
  Ref<IQelArray<unsigned short>> knots;
  EXPECT_EQ(param->GetKnotTable2(knots.out()), S_OK);
}

}  // namespace
}  // namespace zq::test
