#!/usr/bin/env bash
# Set-up command 2: installs what is needed, builds every tree and runs every test. In order:
#   layout check (clang-format);
#   ASan + UBSan build (build/test, with the benchmarks): the whole suite, then each benchmark
#     program once for a tiny minimum time (label "bench": a crash or sanitizer report fails it,
#     no speed is checked);
#   the Clang fuzz build (build/fuzz): every fuzz target from its seeds for a bounded count
#     (label "fuzz");
#   the ThreadSanitizer build (build/tsan): the threaded tests (label "threads");
#   the Release build (build/release: libraries, programs, examples, benchmarks), built only.
# Each part prints its start and its duration. `--tsan` is still accepted; the ThreadSanitizer
# leg always runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for argument in "$@"; do
  case "$argument" in
    --tsan) ;;
    *) echo "usage: scripts/test.sh [--tsan]" >&2; exit 2 ;;
  esac
done
"$root/scripts/install-deps.sh"

jobs=$(nproc)
started=$(date +%s)
# part NAME COMMAND...: runs the command between two stamped lines.
part() {
  local name=$1 begin
  shift
  begin=$(date +%s)
  echo "== $(date -u +%H:%M:%S) $name"
  "$@"
  echo "== $(date -u +%H:%M:%S) $name: $(($(date +%s) - begin)) s"
}

# The tree stays laid out as .clang-format says (scripts/check-format.sh --fix mends it).
part "layout check" "$root/scripts/check-format.sh"

part "sanitizer build" "$root/scripts/build.sh" test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
part "suite" ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs" -LE bench
part "benchmark smoke" ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs" -L bench

# Fuzz leg: a crash, a leak or a sanitizer report fails its target's test, and libFuzzer names
# the reproducer it wrote (build/fuzz/artifacts/); scripts/fuzz.sh TARGET replays or extends it.
part "fuzz build" "$root/scripts/build.sh" fuzz
part "fuzz" ctest --test-dir "$root/build/fuzz" --output-on-failure -j "$jobs" -L fuzz

part "ThreadSanitizer build" "$root/scripts/build.sh" tsan
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
part "ThreadSanitizer tests" ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -L threads

# The tree users build first: built here so that its warnings (with -Werror under CI) and its
# examples and benchmarks are checked at its own optimisation.
part "Release build" "$root/scripts/build.sh" release

echo "== all parts passed in $(($(date +%s) - started)) s"
