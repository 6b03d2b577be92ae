# Runs the steps of test.sh with short terminal output: a line per step
# (with its progress while it runs), what failed, which tests were skipped,
# and a summary naming the log that holds everything. Sourced:
#   STEPS_LOG=FILE; source scripts/steps.sh
#   step NAME COMMAND...   # runs it; its status is the command's
#   skip_step NAME WHY     # a step that could not run counts as failed
#   steps_summary          # prints the summary; status 1 if any step failed
steps_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
steps_failed=()
steps_count=0
steps_started=$SECONDS
: >"$STEPS_LOG"

# The lines of a failed step's output worth seeing on the terminal.
steps_excerpt() {
  local out=$1
  if grep -q '^The following tests FAILED:' "$out"; then
    sed -n '/^The following tests FAILED:/,/^$/p' "$out" | grep -v '^$'
  elif grep -Eq 'error:|Error [0-9]+|runtime error|ERROR' "$out"; then
    grep -E 'error:|Error [0-9]+|runtime error|ERROR' "$out" | head -n 20
  else
    tail -n 15 "$out"
  fi
}

step() {
  local name=$1; shift
  local started=$SECONDS out status
  out=$(mktemp "${TMPDIR:-/tmp}/tavro-step.XXXXXX")
  steps_count=$((steps_count + 1))
  printf '\n===== %s: %s\n' "$name" "$*" >>"$STEPS_LOG"
  "$@" 2>&1 </dev/null | tee "$out" | "$steps_dir/progress.sh" "$name"
  status=${PIPESTATUS[0]}
  cat "$out" >>"$STEPS_LOG"
  local tests
  tests=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\2 tests, \1 failed/p' "$out")
  if [ "$status" -eq 0 ]; then
    printf '%s: ok%s (%d s)\n' "$name" "${tests:+, $tests}" $((SECONDS - started))
  else
    printf '%s: FAILED%s (exit %d, %d s)\n' "$name" "${tests:+, $tests}" "$status" $((SECONDS - started))
    steps_excerpt "$out" | sed 's/^/    /'
    steps_failed+=("$name")
  fi
  # Skipped tests are said, so that a run that checked less does not pass
  # unnoticed.
  if grep -q '^The following tests did not run:' "$out"; then
    sed -n '/^The following tests did not run:/,/^$/p' "$out" | grep -v '^$' | sed 's/^/    /'
  fi
  rm -f "$out"
  return "$status"
}

skip_step() {
  steps_count=$((steps_count + 1))
  printf '%s: not run, %s\n' "$1" "$2"
  printf '\n===== %s: not run, %s\n' "$1" "$2" >>"$STEPS_LOG"
  steps_failed+=("$1")
}

steps_summary() {
  local took=$((SECONDS - steps_started))
  if [ ${#steps_failed[@]} -eq 0 ]; then
    printf 'all %d steps passed (%d s); full log: %s\n' "$steps_count" "$took" "$STEPS_LOG"
    return 0
  fi
  local list
  list=$(printf ', %s' "${steps_failed[@]}")
  printf '%d of %d steps failed: %s (%d s); full log: %s\n' "${#steps_failed[@]}" "$steps_count" \
    "${list:2}" "$took" "$STEPS_LOG"
  return 1
}
