#!/usr/bin/env bash
# Configures and builds one of the project's build trees:
#   scripts/build.sh release   Release build (examples, benchmarks)       -> build/release
#   scripts/build.sh test      sanitizer build (ASan + UBSan) for tests,  -> build/test
#                              with the benchmarks for their smoke runs (label "bench")
#   scripts/build.sh tsan      ThreadSanitizer build for threaded tests   -> build/tsan
#                              (builds only the programs of the tests labelled "threads")
#   scripts/build.sh fuzz      Clang build of the libFuzzer targets       -> build/fuzz
#                              (ASan + UBSan + fuzzer coverage; builds only the fuzz targets,
#                              their seed writers and what they need)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-test}
shift || true
target=()

case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_BENCH=ON -DZQ_BUILD_TESTS=OFF) ;;
  test)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DZQ_SANITIZE=address,undefined" -DZQ_BUILD_BENCH=ON) ;;
  tsan)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZQ_SANITIZE=thread -DZQ_BUILD_EXAMPLES=OFF)
           target=(--target zq_threads) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DZQ_SANITIZE=address,undefined" -DZQ_FUZZ=ON
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZQ_BUILD_EXAMPLES=OFF)
           target=(--target zq_fuzz) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
# The sanitizer trees keep line tables only (-g1): enough for every sanitizer report's file and
# line, and the trees compile in about two thirds of the time of full debug information.
[ "$kind" != release ] && args+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
                                  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
[ "${CI:-}" = "true" ] && args+=(-DZQ_WERROR=ON)

cmake -S "$root" -B "$root/build/$kind" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$root/build/$kind" "${target[@]}"
