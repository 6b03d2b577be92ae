#!/usr/bin/env bash
# Installs what is missing, builds TAVRO, and starts the editor in this
# terminal (arguments go to tavro, e.g. --window).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
# The build's percentage on one line, its warnings and errors as they come.
[ -d "$root/build" ] || echo "run.sh: the first build of TAVRO (in build/) takes a few minutes"
if ! "$root/scripts/build.sh" "$root/build" 2>&1 | PROGRESS_PASS=1 "$root/scripts/progress.sh" "building TAVRO"; then
  echo "run.sh: the build failed (see above)" >&2
  exit 1
fi
exec "$root/build/tavro" "$@"
