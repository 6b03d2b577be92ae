#!/usr/bin/env bash
# The editor end to end in a real terminal: type a short program, save it,
# cold start, load it back, see it laid out, be asked before an edit is
# dropped, quit; then check the file.
# Usage: editor_in_tmux.sh TAVRO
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
# Waits until the screen shows the text (the terminal draws asynchronously).
expect() {
  for _ in $(seq 1 200); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "never saw: $1"
}
typed() { t send-keys -t e2e -l "$1"; }
key() { t send-keys -t e2e "$@"; }

# Unsaved text kept on a signal goes into the test's folder, not the user's.
export XDG_STATE_HOME="$work/state"
t new-session -d -s e2e -x 80 -y 30 "TERM=xterm-256color '$tavro'; echo \"EXIT=\$?\"; sleep 60"
expect "TAVRO cross-asm v0.1+  Sunforged in 1996"
expect "x:0  line:0    bot:ffff insert:     line"

typed '* = $c000'; key Enter
typed 'start ldx #0'; key Enter
typed 'loop lda msg,x ;next char'; key Enter
typed 'msg rts'; key Enter
expect "start    ldx #0"
expect "loop     lda msg,x ;next char"

# An error is shown in the bar and the line keeps its text as typed.
typed 'lda (10'; key Down
expect "Addressing mode not available"
expect "lda (10"

key '`'; typed 's'; typed 'prog.asm'; key Enter
expect "save: prog.asm"
key '`'; typed 'c'; typed 'y'
expect "cold start (y/n)? y"
if screen | grep -qF "start    ldx #0"; then fail "cold start left the text"; fi

key '`'; typed 'l'; typed 'prog.asm'; key Enter
expect "Load: prog.asm"
expect "start    ldx #0"
expect "msg      rts"

# An edit since the load: quitting asks, and any key but "y" goes back.
typed 'x'
key '`'; typed '1'
expect "quit without saving (y/n)?"
typed 'n'
expect "quit without saving (y/n)? n"
if screen | grep -qF "EXIT="; then fail "quit without the answer y"; fi
key '`'; typed '1'
expect "quit without saving (y/n)?"
typed 'y'
expect "EXIT=0"

# The file: an empty line 0, the laid-out lines and the error line as
# typed, every line ended by CR LF; the empty lines behind the text are not
# written.
printf '\r\n         * = $c000\r\nstart    ldx #0\r\nloop     lda msg,x ;next char\r\nmsg      rts\r\n         lda (10\r\n' > expected.bin
cmp prog.asm expected.bin || { od -c prog.asm | head; fail "saved bytes differ"; }
# Ctrl+C is the quit command: with an edit it asks first.
t kill-session -t e2e
t new-session -d -s e2e -x 80 -y 30 "TERM=xterm-256color '$tavro'; echo \"EXIT=\$?\"; sleep 60"
expect "TAVRO cross-asm v0.1+  Sunforged in 1996"
typed 'nop'
key C-c
expect "quit without saving (y/n)?"
typed 'n'
if screen | grep -qF "EXIT="; then fail "Ctrl+C quit without the answer y"; fi

# SIGTERM with unsaved text: the text is kept, its name on standard error,
# the signal's status; the next start names the file on the bar.
pid=$(pgrep -n -f "^$tavro\$" || true)
[ -n "$pid" ] || fail "no editor process"
kill -TERM "$pid"
expect "EXIT=143"
expect "tavro: the unsaved text is in $XDG_STATE_HOME/tavro/unsaved-1.asm"
printf '\r\nnop\r\n' > kept.bin
cmp "$XDG_STATE_HOME/tavro/unsaved-1.asm" kept.bin || { od -c "$XDG_STATE_HOME/tavro/unsaved-1.asm"; fail "kept bytes differ"; }
t kill-session -t e2e
t new-session -d -s e2e -x 160 -y 30 "TERM=xterm-256color '$tavro'; echo \"EXIT=\$?\"; sleep 60"
expect "kept: ...$(printf %s "$XDG_STATE_HOME/tavro/unsaved-1.asm" | tail -c 31)"
key C-c
expect "EXIT=0"
expect "tavro: the unsaved text of an earlier run is in $XDG_STATE_HOME/tavro/unsaved-1.asm"

# A hang-up (the terminal closed) with unsaved text keeps it too.
t kill-session -t e2e
t new-session -d -s e2e -x 80 -y 30 "TERM=xterm-256color '$tavro'; sleep 60"
expect "kept: "
typed 'rts'
t kill-session -t e2e
for _ in $(seq 1 200); do [ -s "$XDG_STATE_HOME/tavro/unsaved-2.asm" ] && break; sleep 0.1; done
printf '\r\nrts\r\n' > hup.bin
cmp "$XDG_STATE_HOME/tavro/unsaved-2.asm" hup.bin || fail "a hang-up keeps the text"

echo "editor end to end: ok"
