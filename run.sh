#!/usr/bin/env bash
# Installs what is missing, builds TAVRO, and starts the editor in this
# terminal (arguments go to tavro, e.g. --window).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null
exec "$root/build/tavro" "$@"
