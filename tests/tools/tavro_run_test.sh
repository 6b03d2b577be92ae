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

# The intro: a raster interrupt of its own counts 100 frames, scrolling a
# row of the screen once each, then gives the machine back.
"$asm" "$examples/intro.asm" -o "$work/intro.prg" --labels "$work/intro.lbl" -q || { echo "cannot assemble intro.asm"; exit 1; }
count=$(sed -n 's/^al C:\([0-9A-F]*\) \.COUNT$/\1/p' "$work/intro.lbl")
expect "intro" 0 "$run" "$work/intro.prg" --dump "$count-$count:$work/count.bin"
grep -q "^FROM TAVRO: A SCROLLER IN A RASTER INTER$" "$work/out" || { echo "FAIL intro: the scroller is not where 100 frames take it"; cat "$work/out"; fail=1; }
[ "$(od -An -tu1 "$work/count.bin" | tr -d ' ')" = 100 ] || { echo "FAIL intro: frames counted"; fail=1; }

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
printf '; stores\n* = $C000\n LDA #$5A\n STA $C100\n RTS\n' >"$work/store.asm"
"$asm" "$work/store.asm" -o "$work/store.prg" -q
expect "dump" 0 "$run" "$work/store.prg" --stand-ins --dump 'C100-$C100:'"$work/c100.bin"
[ "$(od -An -tx1 "$work/c100.bin" | tr -d ' ')" = 5a ] || { echo "FAIL dump: bytes"; fail=1; }

# On the C64's own ROMs, where there are some: a BASIC program RUN.
if [ -n "${TAVRO_C64_ROMS:-}" ]; then
  # 10 PRINT 6*7
  printf '\x01\x08\x0b\x08\x0a\x00\x99\x36\xac\x37\x00\x00\x00' >"$work/basic.prg"
  expect "basic" 0 "$run" "$work/basic.prg" --roms "$TAVRO_C64_ROMS"
  grep -q '^ 42 *$' "$work/out" || { echo "FAIL basic: no 42"; cat "$work/out"; fail=1; }
  expect "basic brk" 1 "$run" "$work/brk.prg" --roms "$TAVRO_C64_ROMS"
  grep -q "with ROMs from $TAVRO_C64_ROMS" "$work/err" || { echo "FAIL basic brk: which ROMs"; cat "$work/err"; fail=1; }
else
  echo "SKIP basic on the real ROMs: TAVRO_C64_ROMS is not set"
fi
expect "help" 0 "$run" --help
grep -q -- "--screen" "$work/out" || { echo "FAIL help: no --screen"; fail=1; }
exit $fail
