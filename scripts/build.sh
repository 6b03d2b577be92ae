#!/usr/bin/env bash
# Configures and builds one flavour of TAVRO: scripts/build.sh DIR [CMAKE ARGS...]
set -euo pipefail
dir=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$dir" "$@" >/dev/null
# TAVRO_JOBS caps the parallel compiles (default: every core).
cmake --build "$dir" -j"${TAVRO_JOBS:-$(nproc)}"
