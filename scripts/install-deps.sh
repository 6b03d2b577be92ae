#!/usr/bin/env bash
# Installs the Debian packages that building and testing TAVRO needs, when
# they are missing. Safe to run again: it does nothing when all are there.
set -euo pipefail

# acme is the reference the assembler's bytes are compared with.
# The port code talks to ppdev itself and no test uses gmock, so neither
# libieee1284 nor libgmock is needed.
packages=(
  cmake make g++ pkg-config
  libgtest-dev googletest libbenchmark-dev
  libncurses-dev libsdl2-dev libcurl4-openssl-dev libpng-dev
  tmux
  clang libclang-rt-14-dev
  clang-format groff-base
  acme
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
