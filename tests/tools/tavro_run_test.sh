#!/usr/bin/env bash
# tavro-run end to end: the examples assembled by tavro-asm and run on the
# virtual C64, with the exit statuses a makefile sees.
set -uo pipefail
run=$1 asm=$2 examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
expect() {  # NAME STATUS COMMAND...
  local name=$1 want=$2; shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL $name: exit $got, wanted $want"; cat "$work/err"; fail=1
  fi
}

"$asm" "$examples/hello.asm" -o "$work/hello.prg" -q || { echo "cannot assemble hello.asm"; exit 1; }
expect "hello" 0 "$run" "$work/hello.prg" --screen "$work/hello.txt"
grep -q "HELLO, C64!" "$work/out" || { echo "FAIL hello: no greeting on the screen"; cat "$work/out"; fail=1; }
cmp -s "$work/out" "$work/hello.txt" || { echo "FAIL hello: --screen differs from the printed screen"; fail=1; }

# A program of data: a message through a pointer on page zero, and a table.
"$asm" "$examples/message.asm" -o "$work/message.prg" -q || { echo "cannot assemble message.asm"; exit 1; }
expect "message" 0 "$run" "$work/message.prg"
grep -q "^HELLO FROM TAVRO\. *$" "$work/out" || { echo "FAIL message: no message"; cat "$work/out"; fail=1; }
grep -q "^TABLE OF 4 COLOURS\. *$" "$work/out" || { echo "FAIL message: no table line"; cat "$work/out"; fail=1; }

printf '; stops\n* = $C000\n LDA #1\n BRK\n' >"$work/brk.asm"
"$asm" "$work/brk.asm" -o "$work/brk.prg" -q
expect "brk" 1 "$run" "$work/brk.prg" --source "$work/brk.asm"
grep -q '^BRK at \$C002  line 3:  BRK$' "$work/err" || { echo "FAIL brk: report"; cat "$work/err"; fail=1; }

printf '; loops\n* = $C000\nLOOP JMP LOOP\n' >"$work/loop.asm"
"$asm" "$work/loop.asm" -o "$work/loop.prg" -q
expect "cycle limit" 1 "$run" "$work/loop.prg" --cycles 100000

expect "missing file" 2 "$run" "$work/none.prg"
printf '\x01' >"$work/short.prg"
expect "one byte" 2 "$run" "$work/short.prg"
expect "bad option" 2 "$run" "$work/hello.prg" --cycles many
expect "help" 0 "$run" --help
grep -q -- "--screen" "$work/out" || { echo "FAIL help: no --screen"; fail=1; }
exit $fail
