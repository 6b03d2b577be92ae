#!/usr/bin/env bash
# The virtual C64 in a real terminal: F12 shows its screen (READY. and the
# resident program's SYS), keys typed then go to the C64 and not to the
# editor, F12 again brings the editor back, drawn whole.
# Usage: c64_view_in_tmux.sh TAVRO
set -euo pipefail
tavro=$1
command -v tmux >/dev/null || { echo "tmux missing"; exit 77; }

work=$(mktemp -d)
sock="$work/tmux.sock"
# The editor, hung up by kill-server, may still be writing its unsaved text
# into the folder: try again until it is gone.
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do rm -rf "$work" 2>/dev/null && return 0; sleep 0.2; done
  rm -rf "$work" || true
}
trap cleanup EXIT
cd "$work"

t() { tmux -S "$sock" "$@"; }
screen() { t capture-pane -t e2e -p; }
fail() { echo "FAIL: $*"; echo "--- screen ---"; screen; exit 1; }
expect() {
  for _ in $(seq 1 200); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "never saw: $1"
}
key() { t send-keys -t e2e "$@"; }

# Unsaved text kept at the end goes into the test's folder, not the user's.
t new-session -d -s e2e -x 80 -y 30 "XDG_STATE_HOME='$work/state' TERM=xterm-256color '$tavro' --port sim; echo \"EXIT=\$?\"; sleep 60"
expect "x:0  line:0    bot:ffff insert:     line"

key F12
expect "**** COMMODORE 64 BASIC V2 ****"
expect "READY."
expect "SYS53245"
if screen | grep -qF "bot:ffff"; then fail "the editor still shows beside the C64"; fi

t send-keys -t e2e -l "lda"
sleep 0.3
key F12
expect "x:0  line:0    bot:ffff insert:     line"
if screen | grep -qF "READY."; then fail "the C64 is still shown"; fi
if screen | grep -qF "lda"; then fail "keys for the C64 reached the editor"; fi

# Typed now, keys are the editor's again.
t send-keys -t e2e -l "nop"
expect "nop"
echo "ok"
