#!/usr/bin/env bash
# Builds the Release tree, runs every benchmark program briefly and prints one table of the rows
# that carry a ratio counter (vs_*) and a goal counter, marking those below their goal.
#   scripts/bench.sh                 every benchmark program
#   scripts/bench.sh FILTER          only rows whose name matches the regular expression FILTER
#   BENCH_MIN_TIME=0.2 scripts/bench.sh   longer runs (seconds per row, default 0.05)
# The ratios compare a routine with its baseline measured right after it in the same process;
# the machine's load moves both, so repeat a row (with FILTER) before trusting a small miss.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-.}
min_time=${BENCH_MIN_TIME:-0.05}

"$root/scripts/build.sh" release >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for program in "$root"/build/release/bin/bench_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  "$program" --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
    --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null 2>"$out/$name.err" ||
    echo "$name failed: $(tail -n 3 "$out/$name.err")" >&2
done

python3 - "$out" <<'EOF'
import glob, json, os, sys
rows = []
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    try:
        data = json.load(open(path))
    except ValueError:
        continue
    program = os.path.basename(path)[:-5]
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration" or "goal" not in b:
            continue
        ratios = sorted(k for k in b if k.startswith("vs_"))
        if not ratios:
            continue
        rows.append((program, b["name"], ratios[0], b[ratios[0]], b["goal"]))
if not rows:
    print("no benchmark row carries a ratio and a goal")
    sys.exit(0)
width = max(len(r[1]) for r in rows)
below = 0
print(f"{'program':<20} {'benchmark':<{width}} {'ratio':>10} {'value':>7} {'goal':>6}")
for program, name, ratio, value, goal in rows:
    # Every ratio is a speed against its baseline: higher is better.
    miss = value < goal
    below += miss
    print(f"{program:<20} {name:<{width}} {ratio:>10} {value:7.3f} {goal:6.2f}{'  BELOW GOAL' if miss else ''}")
print(f"{len(rows)} rows, {below} below goal")
EOF
