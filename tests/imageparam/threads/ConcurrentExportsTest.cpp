// The exports from several threads at once: each call gets its own objects, and the coverage
// lines still come once each.
#include <atomic>
#include <thread>

#include "LumbrelTestSupport.h"
#include "drallow/Drallow.h"
#include "ipcommon/Plimmet.h"

namespace zq::test {
namespace {

std::atomic<int> gCoverageLines{0};
void CountCoverage(const char* line, void*) {
  if (std::string(line).find("ONE TIME true") != std::string::npos) ++gCoverageLines;
}

class ConcurrentExportsTest : public LumbrelIniTest {};

TEST_F(ConcurrentExportsTest, ThreadsMakeTheirOwnImagesAndObjects) {
  SyntheticRawSpec spec;
  spec.width = 32;
  spec.height = 16;
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  DrallowSetSink(&CountCoverage, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        IQelImage* image = nullptr;
        if (QelGetImage(&image, block.data(), block.size()) != S_OK) {
          ++failures;
          continue;
        }
        IQelImage* copy = nullptr;
        if (image->Clone(&copy) == S_OK) copy->Release();  // clones the attachment too
        image->Release();
        IQelImageParam* param = nullptr;
        if (QelGetImageParam(&param, block.data(), block.size()) != S_OK) {
          ++failures;
          continue;
        }
        param->Release();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  DrallowSetSink(nullptr, nullptr);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(gCoverageLines.load(), 2);
}

// The array getters of one object from several threads: each call hands out an array of the
// block's values that the caller holds alone, however the calls interleave.
TEST_F(ConcurrentExportsTest, ThreadsReadTheArraysOfOneObject) {
  SyntheticRawSpec spec;
  spec.width = 32;
  spec.height = 16;
  spec.wbGain = {11, 22, 33, 44};
  const std::vector<uint8_t> block = WriteSyntheticRaw(spec);
  Ref<IQelImageParam> made;
  ASSERT_EQ(QelGetImageParam(made.out(), block.data(), block.size()), S_OK);
  Ref<Lumbrel::IQelZQImageParam> param(ZqFace(made.get()));
  ASSERT_TRUE(param);
  const std::vector<unsigned short> expected{11, 22, 33, 44};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        IQelArray<unsigned short>* gains = nullptr;
        if (param->GetWBGain(&gains) != S_OK) {
          ++failures;
          continue;
        }
        if (Entries(gains) != expected) ++failures;
        gains->GetPointer()[0] = 0;  // the caller's own array
        gains->Release();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace zq::test
