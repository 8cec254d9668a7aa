// The three forms give bit-identical results with 1, 2 and 8 OpenMP threads, on shots of sizes
// that do not divide evenly among the threads.
#include <omp.h>

#include "CombineFixture.h"

namespace combinetest {
namespace {

// Samples that differ everywhere, over the full 16-bit range.
SampleFn Noise(uint32_t shot) {
  return [shot](uint32_t r, uint32_t c) {
    uint32_t x = (shot + 1) * 0x9E3779B9u ^ (r * 0x85EBCA6Bu) ^ (c * 0xC2B2AE35u);
    x ^= x >> 15, x *= 0x2C1B3C6Du, x ^= x >> 12;
    return static_cast<uint16_t>(x);
  };
}

class ThreadCountTest : public CombineFixture {
 protected:
  // The result of one run of the command iid over count shots with the given thread count.
  template <class ICmd>
  std::vector<uint16_t> RunWith(REFIID iid, int threads) {
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threads);
    ICmd* command = NewCommand<ICmd>(iid);
    std::vector<uint16_t> samples;
    if (command != nullptr && command->SetParam(shots_) == S_OK && command->Execute() == S_OK) {
      IQelImage* result = nullptr;
      if (command->GetResult(&result) == S_OK) {
        samples = Samples(result);
        result->Release();
      }
    }
    // The command empties the container when it goes: keep the shots for the next run.
    IQelImageContainer* keep = nullptr;
    EXPECT_EQ(QelCreateImageContainer(&keep), S_OK);
    for (uint64_t i = 0; i < shots_->GetCount(); ++i) keep->Add(shots_->PeekAt(i));
    if (command != nullptr) command->Release();
    for (uint64_t i = 0; i < keep->GetCount(); ++i) shots_->Add(keep->PeekAt(i));
    keep->Release();
    omp_set_num_threads(previous);
    return samples;
  }

  template <class ICmd>
  void ExpectSameForAllThreadCounts(REFIID iid, uint32_t count, uint32_t width, uint32_t height) {
    AddShots(count, width, height, Noise);
    const std::vector<uint16_t> one = RunWith<ICmd>(iid, 1);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(RunWith<ICmd>(iid, 2), one);
    EXPECT_EQ(RunWith<ICmd>(iid, 8), one);
  }
};

TEST_F(ThreadCountTest, Combine3x3) {
  ExpectSameForAllThreadCounts<TINDREL::I3x3ImageCombineCmd>(TINDREL::IID_I3x3ImageCombineCmd, 9, 53, 37);
}

TEST_F(ThreadCountTest, Shift3CCDFourShots) {
  ExpectSameForAllThreadCounts<TINDREL::IShift3CCDImageConvertCmd>(TINDREL::IID_IShift3CCDImageConvertCmd, 4, 61, 43);
}

TEST_F(ThreadCountTest, Shift3CCDThirtySixShots) {
  ExpectSameForAllThreadCounts<TINDREL::IShift3CCDImageConvertCmd>(TINDREL::IID_IShift3CCDImageConvertCmd, 36, 29, 19);
}

}  // namespace
}  // namespace combinetest
