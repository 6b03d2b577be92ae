#!/usr/bin/env bash
# Processor use of `tavro --port sim` while it shows an idle virtual C64
# at 50 frames a second: in a tmux terminal after F12, and (with Xvfb) in a
# window with its pane. Prints percent of one core over SECONDS seconds.
# Usage: bench/c64_idle_cpu.sh build/tavro [SECONDS]
set -euo pipefail
tavro=$(realpath "$1")
seconds=${2:-10}
work=$(mktemp -d)
sock="$work/tmux.sock"
xvfb_pid=""
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
ticks=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {  # pid label
  local before after
  sleep 1
  before=$(cpu_ticks "$1")
  sleep "$seconds"
  after=$(cpu_ticks "$1")
  awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" -v l="$2" \
    'BEGIN { printf "%s: %.1f %% of one core\n", l, 100 * d / t / s }'
}

# Once on our own stand-ins, and once on the C64's own ROMs where
# TAVRO_C64_ROMS names them (the real KERNAL blinks the cursor and scans
# the keyboard as the stand-ins do not).
run_all() {  # label, then tavro's extra arguments
  local label=$1; shift
  tmux -S "$sock" new-session -d -s bench -x 80 -y 30 \
    "TERM=xterm-256color HOME='$work' TAVRO_C64_ROMS= '$tavro' --port sim $*"
  sleep 1
  tmux -S "$sock" send-keys -t bench F12
  pid=$(pgrep -n -f "^$tavro --port sim")
  measure "$pid" "terminal, C64 shown, $label"
  tmux -S "$sock" kill-session -t bench

  if command -v Xvfb >/dev/null; then
    if [ -z "$xvfb_pid" ]; then
      Xvfb :97 -screen 0 1600x1000x24 >/dev/null 2>&1 &
      xvfb_pid=$!
      sleep 1
    fi
    HOME=$work TAVRO_C64_ROMS= DISPLAY=:97 "$tavro" --port sim --window "$@" &
    wpid=$!
    measure "$wpid" "window, C64 pane, $label"
    kill -9 "$wpid" 2>/dev/null || true
  fi
}

run_all "own stand-ins"
if [ -n "${TAVRO_C64_ROMS:-}" ]; then
  run_all "real ROMs" --roms "$TAVRO_C64_ROMS"
else
  echo "real ROMs: skipped (no TAVRO_C64_ROMS)"
fi
