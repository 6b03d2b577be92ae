#!/usr/bin/env bash
# The short output of test.sh and run.sh: scripts/progress.sh turns a build
# or a CTest run into progress lines, scripts/steps.sh runs steps with a
# line each, the failures and the skipped tests, and a summary naming the
# log that holds everything.
# Usage: steps_test.sh REPOSITORY
set -u
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-steps.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# ---- progress.sh: input, mode, expected output ----
make_out=$'[  3%] Building CXX object a.o\nScanning dependencies of target x\n[ 12%] Building CXX object b.o\n[ 11%] Building CXX object c.o\nfoo.cpp:3:1: warning: unused\n[ 57%] Built target y\n[100%] Built target z'
ctest_out=$'Test project /b\n    1/4 Test #1: A.one ....   Passed    0.01 sec\n    2/4 Test #2: A.two ....   Passed    0.01 sec\n    4/4 Test #4: A.four ...   Passed    0.01 sec\n\n100% tests passed, 0 tests failed out of 4'
check_progress() {  # NAME PASS INPUT EXPECTED
  local got
  got=$(printf '%s\n' "$3" | PROGRESS_PASS=$2 "$root/scripts/progress.sh" build)
  [ "$got" = "$4" ] || fail "progress: $1: got [$got], expected [$4]"
}
check_progress "build percentages, a line per tenth" 0 "$make_out" $'build   3%\nbuild  12%\nbuild  57%\nbuild 100%'
check_progress "warnings pass through" 1 "$make_out" $'build   3%\nbuild  12%\nfoo.cpp:3:1: warning: unused\nbuild  57%\nbuild 100%'
check_progress "tests counted" 0 "$ctest_out" $'build  25%\nbuild  50%\nbuild 100%'

# ---- steps.sh ----
log=$work/test.log
failing_tests() {
  printf '%s\n' "  1/2 Test #1: A.one ... Passed" "  2/2 Test #2: A.two ...***Failed" "" \
    "50% tests passed, 1 tests failed out of 2" "" "The following tests did not run:" \
    "	  7 - needs_x64sc (Skipped)" "" "The following tests FAILED:" "	  2 - A.two (Failed)" \
    "Errors while running CTest"
  return 8
}
out=$(STEPS_LOG=$log bash -c '
  source "$1/scripts/steps.sh"
  chatty() { for i in $(seq 1 200); do echo "line $i"; done; }
  '"$(declare -f failing_tests)"'
  step "chatty" chatty
  step "tests" failing_tests
  step "after" true
  skip_step "tests (other)" "the build failed"
  steps_summary' _ "$root")
status=$?
[ "$status" -eq 1 ] || fail "steps: summary status $status with a failed step, expected 1"
lines=$(printf '%s\n' "$out" | wc -l)
[ "$lines" -le 12 ] || fail "steps: $lines terminal lines, expected a handful: $out"
grep -q '^chatty: ok' <<<"$out" || fail "steps: no ok line for the passing step: $out"
grep -q 'line 17' <<<"$out" && fail "steps: a passing step's output reached the terminal"
grep -q '^tests: FAILED, 2 tests, 1 failed (exit 8' <<<"$out" || fail "steps: failed step not named: $out"
grep -q '2 - A.two (Failed)' <<<"$out" || fail "steps: the failed test not shown: $out"
grep -q 'needs_x64sc (Skipped)' <<<"$out" || fail "steps: the skipped test not shown: $out"
grep -q '^after: ok' <<<"$out" || fail "steps: the step after a failure did not run: $out"
grep -q '^tests (other): not run, the build failed' <<<"$out" || fail "steps: skipped step not said: $out"
grep -q "^2 of 4 steps failed: tests, tests (other) .*full log: $log\$" <<<"$out" ||
  fail "steps: summary does not name the failures and the log: $out"
[ "$(grep -c '^line ' "$log")" -eq 200 ] || fail "steps: the log lacks the passing step's output"
grep -q 'Errors while running CTest' "$log" || fail "steps: the log lacks the failing step's output"

out=$(STEPS_LOG=$log bash -c 'source "$1/scripts/steps.sh"; step one true; steps_summary' _ "$root")
status=$?
[ "$status" -eq 0 ] || fail "steps: status $status when every step passed"
grep -q "^all 1 steps passed (.*full log: $log\$" <<<"$out" || fail "steps: summary when all passed: $out"
exit $failed
