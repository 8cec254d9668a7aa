// The five development kernels: header coefficients placed by each kernel's symmetry equal the
// simulator's defaults, the unplaced coefficients stay unplaced, and the simulator's list keys.
#include <algorithm>

#include "LumbrelTestSupport.h"
#include "raw/ImageParamV02.h"
#include "sim/ImageParamSim.h"

namespace zq::test {
namespace {

using lumbrel::CQelZQImageParamSim;
using lumbrel::CQelZQImageParamV02;
using Values = std::vector<int64_t>;

// Checks the getter's HRESULT against the expected one and, only on S_OK, widens every entry to
// int64_t and releases the array, so short and unsigned short kernels compare as one vector type;
// any other result gives an empty vector. The pointer is bound by reference because argument
// evaluation order is unspecified, so a copy could be taken before the getter writes it.
template <typename T>
Values Collect(HRESULT result, IQelArray<T>* const& array,
               HRESULT expected = S_OK) {  // array is read after the call that fills it
  EXPECT_EQ(result, expected);
  Values values;
  if (result == S_OK) {
    for (T entry : Entries(array)) values.push_back(static_cast<int64_t>(entry));
    array->Release();
  }
  return values;
}

// Kernel n (56 to 60) of an object, through lambdas.
Values KernelOf(Lumbrel::IQelZQImageParam* p, int n, HRESULT expected = S_OK) {
  // Kernels 56 to 59 come back as signed short arrays and the low-pass kernel as unsigned short,
  // so each kind has its own out pointer.
  IQelArray<short>* kernel = nullptr;
  IQelArray<unsigned short>* lowPass = nullptr;
  switch (n) {
    case 56:
      return Collect(p->GetNyquistBPF_CoefH(&kernel), kernel, expected);
    case 57:
      return Collect(p->GetNyquistBPF_CoefV(&kernel), kernel, expected);
    case 58:
      return Collect(p->GetNyquist0BPF_CoefH(&kernel), kernel, expected);
    case 59:
      return Collect(p->GetNyquist0BPF_CoefV(&kernel), kernel, expected);
    // Every n other than 56 to 59 reads the low-pass kernel, not only 60.
    default:
      return Collect(p->GetGGapDetectLPFCoef(&lowPass), lowPass, expected);
  }
}

// Builds an 8 by 4 synthetic raw block, writes each value at its offset over `width` bytes (one by
// default), and initializes a fresh object from it; a failed Initialize is recorded but the object
// is still returned.
Owned<CQelZQImageParamV02> RawWith(const std::vector<std::pair<uint16_t, uint16_t>>& bytes, unsigned width = 1) {
  SyntheticRawSpec spec;
  spec.width = 8;
  spec.height = 4;
  std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  for (const auto& [offset, value] : bytes) PutLittleEndian(block, offset, value, width);

  Owned<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  EXPECT_EQ(param->Initialize(block.data(), block.size()), S_OK);
  return param;
}

// Offset k is first + stride * k: first 332 with stride 2 gives 332, 334, 336 for two-byte
// coefficients.
std::vector<std::pair<uint16_t, uint16_t>> Coefficients(uint16_t first, uint16_t stride, std::vector<uint16_t> values) {
  std::vector<std::pair<uint16_t, uint16_t>> bytes;
  for (size_t k = 0; k < values.size(); ++k) bytes.emplace_back(static_cast<uint16_t>(first + stride * k), values[k]);
  return bytes;
}

// Reads the kernel as 9 by 9 in row-major order, entry (r, c) at 9 * r + c, so it needs at least
// 81 entries.
bool TransposeSymmetric(const Values& kernel) {
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 9; ++c) {
      if (kernel[9 * r + c] != kernel[9 * c + r]) return false;
    }
  }
  return true;
}

class KernelTest : public LumbrelIniTest {};

TEST_F(KernelTest, HeaderCoefficientsGiveTheSimulatorDefaults) {
  Ref<CQelZQImageParamSim> sim(new CQelZQImageParamSim());
  // Six one-byte coefficients from offset 312 build horizontal kernel 56; eleven from 284 build
  // low-pass kernel 60 below.
  auto h = RawWith(Coefficients(312, 1, {64, 2, 0xF2, 0xFE, 0xFF, 0}));
  EXPECT_EQ(KernelOf(h.get(), 56), KernelOf(sim.get(), 56));
  auto g = RawWith(Coefficients(284, 1, {28, 21, 18, 14, 12, 8, 7, 6, 4, 2, 1}));
  EXPECT_EQ(KernelOf(g.get(), 60), KernelOf(sim.get(), 60));
  // b0 to b8: (0,0) 0; (1,0) -30; (0,1) 30; (1,1) 0; (2,0) -2; (0,2) 2; (2,1) -1; (1,2) 1; (2,2) 0.
  auto v = RawWith(Coefficients(320, 1, {0, 0xE2, 30, 0, 0xFE, 2, 0xFF, 1, 0}));
  const Values vertical = KernelOf(v.get(), 57);
  EXPECT_EQ(vertical, KernelOf(sim.get(), 57));
  // b1 and b2 sit at transposed places with opposite signs, so the kernel cannot equal its
  // transpose.
  EXPECT_FALSE(TransposeSymmetric(vertical));
}

TEST_F(KernelTest, SecondNyquistKernelsPlaceOnlyTheirNamedCoefficients) {
  // Thirteen two-byte coefficients p0 to p12, all 0x3FF: the 56 placed cells read -1 and the 25
  // unplaced cells, the centre among them, stay 0, making up all 81.
  auto all = RawWith(Coefficients(332, 2, std::vector<uint16_t>(13, 0x3FF)), 2);
  const Values kernel = KernelOf(all.get(), 58);
  ASSERT_EQ(kernel.size(), 81u);
  EXPECT_EQ(std::count(kernel.begin(), kernel.end(), -1), 56);
  EXPECT_EQ(std::count(kernel.begin(), kernel.end(), 0), 25);
  EXPECT_EQ(kernel[40], 0);  // the centre
  // The unplaced p0, p1, p5 and p9 change nothing.
  std::vector<uint16_t> numbered(13);
  // Coefficient pk holds k + 1, so each kernel value names the coefficient placed there.
  for (uint16_t k = 0; k < 13; ++k) numbered[k] = static_cast<uint16_t>(k + 1);
  const Values placed = KernelOf(RawWith(Coefficients(332, 2, numbered), 2).get(), 58);
  for (int unplaced : {0, 1, 5, 9}) numbered[unplaced] = 0x1FF;
  EXPECT_EQ(KernelOf(RawWith(Coefficients(332, 2, numbered), 2).get(), 58), placed);
  EXPECT_TRUE(TransposeSymmetric(placed));
  // 1, 2, 6 and 10 are p0, p1, p5 and p9 numbered k + 1, so none may appear.
  for (int64_t value : {1, 2, 6, 10}) EXPECT_EQ(std::count(placed.begin(), placed.end(), value), 0) << value;
  // 59: q numbered 1..16; q3 at (1,1), q4 above and below the centre, q2 beside it.
  std::vector<uint16_t> q(16);
  for (uint16_t k = 0; k < 16; ++k) q[k] = static_cast<uint16_t>(k + 1);
  const Values vertical = KernelOf(RawWith(Coefficients(360, 2, q), 2).get(), 59);
  // Positions count rows, then columns, from the centre (4, 4): row 2, column 4 is two rows above
  // it.
  EXPECT_EQ(vertical[9 * 2 + 4], 5);   // (2,0): q4
  EXPECT_EQ(vertical[9 * 4 + 3], 3);   // (0,1): q2
  EXPECT_EQ(vertical[9 * 0 + 5], 15);  // (4,1): q14
  EXPECT_EQ(vertical[40], 0);
  EXPECT_FALSE(TransposeSymmetric(vertical));
  // These are q0, q1, q5, q9, q13 and q15, none of which is placed.
  for (int64_t value : {1, 2, 6, 10, 14, 16})
    EXPECT_EQ(std::count(vertical.begin(), vertical.end(), value), 0) << value;
}

TEST_F(KernelTest, WithoutAHeaderEveryKernelFails) {
  Ref<CQelZQImageParamV02> param(new CQelZQImageParamV02());
  for (int n = 56; n <= 60; ++n) {
    SCOPED_TRACE(n);
    KernelOf(param.get(), n, E_FAIL);
  }
  // The null check comes first: the missing header does not turn this into E_FAIL.
  EXPECT_EQ(param->GetNyquistBPF_CoefH(nullptr), E_INVALIDARG);
}

TEST_F(KernelTest, SimulatorListKeysOfEightyOneValues) {
  std::string eighty = "GGapDetectLPFCoef=";
  // Eighty values, one short of the 81 a kernel key needs.
  for (int i = 0; i < 80; ++i) eighty += (i ? ",7" : "7");
  std::string full = "NyquistBPF_CoefH=";
  // Values 0, -1, ..., -79, then 65537 as the 81st entry.
  for (int i = 0; i < 81; ++i) full += (i ? "," : "") + std::to_string(i == 80 ? 65537 : -i);
  WriteSimulatorIni(eighty + "\n" + full + "\n");
  Ref<CQelZQImageParamSim> sim(new CQelZQImageParamSim());
  // The short list leaves the low-pass kernel as it is without the key.
  const Values lowPass = KernelOf(sim.get(), 60);
  ASSERT_EQ(lowPass.size(), 81u);
  EXPECT_EQ(lowPass[40], 28);  // the default kernel
  EXPECT_EQ(lowPass[0], 0);
  const Values horizontal = KernelOf(sim.get(), 56);
  EXPECT_EQ(horizontal[1], -1);
  EXPECT_EQ(horizontal[79], -79);
  // 65537 is 0x10001, whose low 16 bits give 1.
  EXPECT_EQ(horizontal[80], 1);  // the low 16 bits
}

}  // namespace
}  // namespace zq::test
