#pragma once
// The counters of the benchmark convention (bench/README.md): a ratio vs_<baseline> is the
// baseline's time over ours, so higher is better and 1.0 is as fast as the baseline; the goal of
// a counter <name> is goal_<name> in the same row, and a row without a goal carries none.
// Taking the two times rather than a ratio keeps every ratio the same way round.
// Threads: the benchmark's thread.
#include <benchmark/benchmark.h>

#include <string>

// Sets goal_<counter>: the least value the row's counter <counter> should reach.
inline void SetGoal(benchmark::State& state, const std::string& counter, double goal) {
  state.counters["goal_" + counter] = goal;
}

// Sets vs_<baseline>, the baseline's seconds over ours (0 when either time is missing).
inline void SetRatio(benchmark::State& state, const std::string& baseline, double baselineSeconds, double ourSeconds) {
  state.counters["vs_" + baseline] = baselineSeconds > 0 && ourSeconds > 0 ? baselineSeconds / ourSeconds : 0.0;
}

// Sets vs_<baseline> as above and its goal goal_vs_<baseline>.
inline void SetRatio(benchmark::State& state, const std::string& baseline, double baselineSeconds, double ourSeconds,
                     double goal) {
  SetRatio(state, baseline, baselineSeconds, ourSeconds);
  SetGoal(state, "vs_" + baseline, goal);
}
