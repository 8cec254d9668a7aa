#!/usr/bin/env bash
# Set-up command 1: installs what is needed, builds the Release tree and runs the example that
# drives a simulated camera end to end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
mkdir -p "$root/build/run"
cd "$root/build/run"
exec "$root/build/release/bin/zqdemo" "$@"
