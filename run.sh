#!/usr/bin/env bash
# Installs what is missing, builds TAVRO, and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null
cd "$root/examples"
exec "$root/build/tavro-asm" hello.asm "$@"
