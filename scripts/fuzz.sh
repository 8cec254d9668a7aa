#!/usr/bin/env bash
# Runs one libFuzzer target for longer than the test command does, on a developer's machine:
#   scripts/fuzz.sh                   lists the targets
#   scripts/fuzz.sh TARGET [SECONDS]  builds the fuzz tree (build/fuzz), writes the target's seeds
#                                     and fuzzes for SECONDS (default 300), keeping what it finds
#                                     in build/fuzz/corpus/TARGET for the next run
# A crash, leak or sanitizer report stops the run; its reproducer is written to
# build/fuzz/artifacts/ and replays with: build/fuzz/bin/TARGET <reproducer>
# Extra libFuzzer options may follow, e.g. scripts/fuzz.sh platform_ini_fuzz 600 -jobs=4
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree="$root/build/fuzz"

"$root/scripts/build.sh" fuzz >/dev/null
if [ $# -eq 0 ]; then
  echo "usage: $0 TARGET [SECONDS] [libFuzzer options...]; targets:"
  ctest --test-dir "$tree" -N -L fuzz | sed -n 's/^ *Test *#[0-9]*: //p' | grep -v '_seeds$' | sed 's/^/  /'
  exit 0
fi
target=$1
seconds=${2:-300}
shift $(( $# >= 2 ? 2 : 1 ))
if [ ! -x "$tree/bin/$target" ]; then
  echo "no fuzz target $target (run $0 without arguments for the list)" >&2
  exit 2
fi

corpus="$tree/corpus/$target"
seeds="$tree/seeds/$target"
mkdir -p "$corpus" "$tree/artifacts"
rm -rf "$seeds"
mkdir -p "$seeds"
if [ -x "$tree/bin/${target}_seeds" ]; then
  "$tree/bin/${target}_seeds" "$seeds"
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$tree/bin/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$tree/artifacts/$target-" "$@" "$corpus" "$seeds"
