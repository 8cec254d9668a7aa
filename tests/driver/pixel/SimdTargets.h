#pragma once
// Runs a test body once for every instruction set that the vector kernels are built for and the
// machine offers, each time with the kernels restricted to that one.
#include <gtest/gtest.h>
#include <hwy/targets.h>

namespace zq::driver::pixeltest {

template <typename Body>
void ForEachSimdTarget(Body body) {
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    body();
    if (::testing::Test::HasFatalFailure()) break;
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace zq::driver::pixeltest
