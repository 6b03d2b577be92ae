#!/bin/sh
# Assembles every examples/*.asm with tavro-asm and compares the object with
# examples/expected/NAME.prg byte for byte.
# Usage: examples_test.sh TAVRO_ASM EXAMPLES_DIR
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 TAVRO_ASM EXAMPLES_DIR" >&2
  exit 2
fi
asm=$1
dir=$2
if [ ! -x "$asm" ]; then
  echo "examples: $asm is not an executable" >&2
  exit 2
fi

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT INT TERM

failed=0
checked=0
for src in "$dir"/*.asm; do
  if [ ! -e "$src" ]; then
    echo "examples: no .asm files in $dir" >&2
    exit 1
  fi
  name=$(basename "$src" .asm)
  expected=$dir/expected/$name.prg
  got=$tmp/$name.prg
  checked=$((checked + 1))
  if [ ! -f "$expected" ]; then
    echo "FAIL $name: no expected object $expected" >&2
    failed=1
    continue
  fi
  if ! "$asm" -q "$src" -o "$got" >"$tmp/$name.log" 2>&1; then
    echo "FAIL $name: tavro-asm exited with an error:" >&2
    cat "$tmp/$name.log" >&2
    failed=1
    continue
  fi
  if ! cmp -s "$expected" "$got"; then
    echo "FAIL $name: object differs from $expected" >&2
    od -An -tx1 -v "$expected" >"$tmp/$name.want"
    od -An -tx1 -v "$got" >"$tmp/$name.got"
    diff -u "$tmp/$name.want" "$tmp/$name.got" | sed 's/^/  /' >&2
    failed=1
    continue
  fi
  echo "ok   $name ($(wc -c <"$got") bytes)"
done

# An expected object without its source is a test that no longer runs.
for prg in "$dir"/expected/*.prg; do
  [ -e "$prg" ] || continue
  name=$(basename "$prg" .prg)
  if [ ! -f "$dir/$name.asm" ]; then
    echo "FAIL $name: $prg has no source $dir/$name.asm" >&2
    failed=1
  fi
done

[ "$failed" -eq 0 ] && echo "examples: $checked assembled as expected"
exit "$failed"
