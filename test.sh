#!/usr/bin/env bash
# Installs what is missing, builds TAVRO, and runs every test: once in the
# normal build and once with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"

# Every C++ file as .clang-format has it (scripts/check-format.sh);
# TAVRO_CHECK_FORMAT=0 skips the check while a change is under way.
TAVRO_CHECK_FORMAT=${TAVRO_CHECK_FORMAT:-1}
if [ "$TAVRO_CHECK_FORMAT" != 0 ]; then
  "$root/scripts/check-format.sh"
fi

# The real C64 ROMs beside the real VICE, where they are, for the tests
# that run the virtual C64 on them (skipped, saying so, without).
if [ -z "${TAVRO_C64_ROMS:-}" ] && [ -d "$root/../shared/vice/share/vice/C64" ]; then
  export TAVRO_C64_ROMS="$root/../shared/vice/share/vice/C64"
fi

jobs=$(nproc)
# Both builds treat every compiler warning as an error.
"$root/scripts/build.sh" "$root/build" -DTAVRO_BENCH=ON -DTAVRO_REQUIRE_CPU_TESTS=ON -DTAVRO_WERROR=ON
(cd "$root/build" && ctest --output-on-failure -j"$jobs")

"$root/scripts/build.sh" "$root/build-sanitize" -DTAVRO_SANITIZE=ON -DTAVRO_BENCH=OFF -DTAVRO_REQUIRE_CPU_TESTS=ON \
  -DCMAKE_BUILD_TYPE=Debug -DTAVRO_WERROR=ON
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs")

# Every fuzz target for a few seconds from its seed corpus, under the
# sanitizers: FUZZ_SECONDS=0 runs the seeds alone.
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-5}"
