#pragma once
// The halation suites run beside many others: two OpenMP threads keep their many short parallel
// loops from waiting on descheduled threads. Thread-count independence has a test of its own,
// which sets its counts itself. Threads: gtest's main thread.
#include <gtest/gtest.h>
#include <omp.h>

namespace halationtest {

class TwoThreads final : public ::testing::Environment {
 public:
  void SetUp() override { omp_set_num_threads(2); }
};

inline ::testing::Environment* const kTwoThreads = ::testing::AddGlobalTestEnvironment(new TwoThreads);

}  // namespace halationtest
