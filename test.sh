#!/usr/bin/env bash
# Installs what is missing, builds TAVRO, and runs every test: once in the
# normal build and once with AddressSanitizer and UndefinedBehaviorSanitizer.
# The terminal gets a line per step, what failed and a summary; everything
# the steps print goes to test.log (TAVRO_TEST_LOG names another file).
# Every step runs even after one failed; the exit status is 1 if any did.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
STEPS_LOG=${TAVRO_TEST_LOG:-$root/test.log}
source "$root/scripts/steps.sh"

step "install what is missing" "$root/scripts/install-deps.sh"

# Every C++ file as .clang-format has it (scripts/check-format.sh);
# TAVRO_CHECK_FORMAT=0 skips the check while a change is under way.
TAVRO_CHECK_FORMAT=${TAVRO_CHECK_FORMAT:-1}
if [ "$TAVRO_CHECK_FORMAT" != 0 ]; then
  step "format" "$root/scripts/check-format.sh"
fi

# The real C64 ROMs beside the real VICE, where they are, for the tests
# that run the virtual C64 on them (skipped, saying so, without).
if [ -z "${TAVRO_C64_ROMS:-}" ] && [ -d "$root/../shared/vice/share/vice/C64" ]; then
  export TAVRO_C64_ROMS="$root/../shared/vice/share/vice/C64"
fi

jobs=$(nproc)
# Both builds treat every compiler warning as an error.
if step "build (build/)" "$root/scripts/build.sh" "$root/build" -DTAVRO_BENCH=ON -DTAVRO_WERROR=ON; then
  step "tests (build/)" ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
else
  skip_step "tests (build/)" "the build failed"
fi

if step "build (build-sanitize/)" "$root/scripts/build.sh" "$root/build-sanitize" -DTAVRO_SANITIZE=ON \
  -DTAVRO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DTAVRO_WERROR=ON; then
  step "tests (build-sanitize/)" env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs"
else
  skip_step "tests (build-sanitize/)" "the build failed"
fi

# Every fuzz target for a few seconds from its seed corpus, under the
# sanitizers: FUZZ_SECONDS=0 runs the seeds alone.
step "fuzz" "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-5}"

steps_summary
