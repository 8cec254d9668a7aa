#!/usr/bin/env bash
# Builds the Release tree, runs every benchmark program briefly and prints one line for each goal:
# a row's counter <name> beside its goal_<name> (bench/README.md), marking those below their goal.
#   scripts/bench.sh                      every benchmark program
#   scripts/bench.sh FILTER               only rows whose name matches the regular expression FILTER
#   scripts/bench.sh --check [FILTER]     the same, then exits 1 when a counter is below its goal, a
#                                         goal has no counter, a row repeats a key, a row fails or a
#                                         program fails to run
#   BENCH_MIN_TIME=0.2 scripts/bench.sh   longer runs (seconds per row, default 0.05)
# The ratios compare a routine with its baseline measured right after it in the same process;
# the machine's load moves both, so repeat a row (with FILTER) before trusting a small miss.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
filter=
for argument in "$@"; do
  case "$argument" in
    --check) check=1 ;;
    -h | --help)
      sed -n '2,11s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    *)
      if [ -n "$filter" ]; then
        echo "bench.sh: one FILTER at most (got '$filter' and '$argument')" >&2
        exit 2
      fi
      filter=$argument
      ;;
  esac
done
filter=${filter:-.}
min_time=${BENCH_MIN_TIME:-0.05}

"$root/scripts/build.sh" release >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for program in "$root"/build/release/bin/bench_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  status=0
  "$program" --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null 2>"$out/$name.err" || status=$?
  echo "$status" >"$out/$name.status"
done

python3 - "$out" "$check" <<'EOF'
import glob, json, os, sys

out, check = sys.argv[1], sys.argv[2] == "1"
pairs = []   # (program, row, counter, value, goal)
errors = []  # (program, row, what)

def unique_keys(items):
    """An object whose keys are all different: a repeated key would leave a reader either value."""
    keys = [key for key, _ in items]
    repeated = sorted({key for key in keys if keys.count(key) > 1})
    row = dict(items)
    if repeated:
        row["__repeated__"] = repeated
    return row

for status_path in sorted(glob.glob(os.path.join(out, "*.status"))):
    program = os.path.basename(status_path)[: -len(".status")]
    base = os.path.join(out, program)
    status = int(open(status_path).read())
    tail = " | ".join(open(base + ".err", errors="replace").read().strip().splitlines()[-3:])
    if status != 0:
        errors.append((program, "-", f"the program failed (exit {status}): {tail}"))
    try:
        with open(base + ".json") as results:
            data = json.load(results, object_pairs_hook=unique_keys)
    except (OSError, ValueError):
        # A program none of whose rows match FILTER writes no results and says so.
        if status == 0 and "Failed to match any benchmarks" not in tail:
            errors.append((program, "-", f"no readable results: {tail}"))
        continue
    for row in data.get("benchmarks", []):
        if row.get("run_type", "iteration") != "iteration":
            continue
        name = row.get("name", "?")
        if "__repeated__" in row:
            errors.append((program, name, "repeated key(s) " + ", ".join(row.pop("__repeated__"))))
        if row.get("error_occurred"):
            errors.append((program, name, "the row failed: " + row.get("error_message", "")))
            continue
        for key, goal in row.items():
            if key == "goal" or (key.endswith("_goal") and not key.startswith("goal_")):
                errors.append((program, name, f"goal counter {key} is not named goal_<counter>"))
            elif key.startswith("goal_"):
                counter = key[len("goal_"):]
                if counter in row:
                    pairs.append((program, name, counter, row[counter], goal))
                else:
                    errors.append((program, name, f"{key} without its counter {counter}"))

below = 0
if pairs:
    widths = [max(len(str(p[i])) for p in pairs + [("program", "benchmark", "counter")]) for i in range(3)]
    print(f"{'program':<{widths[0]}}  {'benchmark':<{widths[1]}}  {'counter':<{widths[2]}}  {'value':>8}  {'goal':>8}")
    for program, name, counter, value, goal in pairs:
        # Every counter with a goal is turned so that higher is better.
        miss = value < goal
        below += miss
        print(f"{program:<{widths[0]}}  {name:<{widths[1]}}  {counter:<{widths[2]}}  {value:8.3f}  {goal:8.3f}"
              f"{'  BELOW GOAL' if miss else ''}")
for program, name, what in errors:
    print(f"ERROR {program} {name}: {what}")
print(f"{len(pairs)} pairs, {below} below goal" + (f", {len(errors)} errors" if errors else ""))
sys.exit(1 if check and (below or errors) else 0)
EOF
