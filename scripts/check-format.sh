#!/usr/bin/env bash
# Checks that every C and C++ source of the tree is laid out as .clang-format says; prints the
# places that differ and fails. Fix them with:  scripts/check-format.sh --fix
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h'; }
else
  list() { find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' \) -print0; }
fi
if [ "${1:-}" = "--fix" ]; then
  list | xargs -0 -r -n 50 -P "$(nproc)" clang-format -i
else
  list | xargs -0 -r -n 50 -P "$(nproc)" clang-format --dry-run -Werror
fi
