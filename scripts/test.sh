#!/usr/bin/env bash
# Set-up command 2: installs what is needed, builds the sanitizer test tree and runs every test.
#   scripts/test.sh          layout check (clang-format); ASan + UBSan build, whole suite; then
#                            the Clang fuzz build, every
#                            fuzz target from its seeds for a bounded count (label "fuzz")
#   scripts/test.sh --tsan   also the ThreadSanitizer build, threaded tests (label "threads")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

jobs=$(nproc)
# The tree stays laid out as .clang-format says (scripts/check-format.sh --fix mends it).
"$root/scripts/check-format.sh"
"$root/scripts/build.sh" test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"

# Fuzz leg: a crash, a leak or a sanitizer report fails its target's test, and libFuzzer names
# the reproducer it wrote (build/fuzz/artifacts/); scripts/fuzz.sh TARGET replays or extends it.
"$root/scripts/build.sh" fuzz
ctest --test-dir "$root/build/fuzz" --output-on-failure -j "$jobs" -L fuzz

if [ "${1:-}" = "--tsan" ]; then
  "$root/scripts/build.sh" tsan
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -L threads
fi
