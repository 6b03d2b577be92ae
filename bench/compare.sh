#!/usr/bin/env bash
# tavro-asm against an empty process and the peer assemblers, timed side by
# side in one run on generated sources of 9000 and 100000 lines (the peers
# get the same program in their own syntax, checked to give the same bytes).
# Prints a table of mean times and the two goals. It never fails on a missed
# goal: benchmarks print figures, they do not gate a build.
#
# usage: bench/compare.sh [BUILD_DIR] [--runs N]
#   BUILD_DIR  holds tavro-asm and bench/tavro-bench-gen (default: build)
#   --runs N   timed runs per command (default: as many as fit in 3 s)
# Peers are used when installed: ca65/ld65 (cc65), 64tass, acme, xa (xa65);
# hyperfine times the runs when installed, else a shell loop does.
#   apt-get install -y cc65 64tass acme xa65 hyperfine
set -u

build=build
runs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="${2:?--runs needs a number}"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build="$1"; shift ;;
  esac
done
build="$(cd "$build" 2>/dev/null && pwd)" || { echo "compare.sh: no build directory $build" >&2; exit 2; }
asm="$build/tavro-asm"
gen="$build/bench/tavro-bench-gen"
for tool in "$asm" "$gen"; do
  [ -x "$tool" ] || { echo "compare.sh: $tool is missing; build it first" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tavro-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
sizes="9000 100000"
have() { command -v "$1" >/dev/null 2>&1; }
first_error() { grep -m 1 -i error "$1" || head -n 1 "$1"; }

cat > ld65.cfg <<'EOF'
MEMORY { ALL: start = $0000, size = $1000000, file = %O; }
SEGMENTS { CODE: load = ALL, type = rw; }
EOF

# --- sources, and one checked run of everything ------------------------------
names=()     # the timed commands, in table order
commands=()
add() { names+=("$1"); commands+=("$2"); }
note=()      # lines printed under the table

add "empty process" "/bin/true"
for n in $sizes; do
  "$gen" "$n" -o "t$n.src" || exit 2
  if ! "$asm" -q "t$n.src" -o "t$n.prg" --labels "t$n.lbl"; then
    echo "compare.sh: tavro-asm does not assemble the $n-line source without errors" >&2
    exit 2
  fi
  tail -c +3 "t$n.prg" > "t$n.ref"   # the code without its load address
  add "tavro-asm $n" "$asm -q t$n.src -o t$n.prg"
done

# A peer counts only where it gives the same code as tavro-asm: bytes, or for
# acme past 64 KiB (it overlays the later blocks) the address of every symbol.
same_labels() {
  [ "$(grep -v '^$' "$1" | tr a-z A-Z | sort)" = "$(tr a-z A-Z < "$2" | sort)" ]
}
peer() {  # peer NAME SYNTAX EXT CHECK COMMAND...; {} in COMMAND is the size
  local name="$1" syntax="$2" ext="$3" check="$4"; shift 4
  local n cmd
  for n in $sizes; do
    "$gen" "$n" --syntax "$syntax" -o "t$n.$ext" || return
    cmd="${*//\{\}/$n}"
    if ! $cmd >"t$n.$name.log" 2>&1; then
      note+=("$name: fails on the $n-line source, left out: $(first_error "t$n.$name.log")")
      continue
    fi
    if [ "$check" = labels ] && [ "$n" -gt 9000 ]; then
      same_labels "t$n.$name.lbl" "t$n.lbl" || { note+=("$name: $n lines: symbols differ, left out"); continue; }
    else
      cmp -s "t$n.$name.bin" "t$n.ref" || { note+=("$name: $n lines: code differs, left out"); continue; }
    fi
    add "$name $n" "$cmd"
  done
}
peers=()
if have ca65 && have ld65; then
  peers+=(ca65+ld65)
  for n in $sizes; do
    "$gen" "$n" --syntax ca65 -o "t$n.s" || exit 2
    if ca65 -o "t$n.o" "t$n.s" 2>"t$n.ca65.log" && ld65 -C ld65.cfg -o "t$n.ca65.bin" "t$n.o" 2>>"t$n.ca65.log"; then
      if cmp -s "t$n.ca65.bin" "t$n.ref"; then
        add "ca65 $n" "ca65 -o t$n.o t$n.s"
        add "ld65 $n" "ld65 -C ld65.cfg -o t$n.ca65.bin t$n.o"
      else
        note+=("ca65+ld65: $n lines: code differs, left out")
      fi
    else
      note+=("ca65+ld65: fails on the $n-line source, left out: $(first_error "t$n.ca65.log")")
    fi
  done
else
  note+=("ca65+ld65: not installed (apt-get install cc65)")
fi
if have 64tass; then
  peers+=(64tass)
  peer 64tass 64tass asm bytes 64tass -q -X --nostart -Wno-wrap-pc -o t{}.64tass.bin t{}.asm
else
  note+=("64tass: not installed (apt-get install 64tass)")
fi
if have acme; then
  peers+=(acme)
  peer acme acme a labels acme -f plain -o t{}.acme.bin --vicelabels t{}.acme.lbl t{}.a
else
  note+=("acme: not installed (apt-get install acme)")
fi
if have xa; then
  peers+=(xa)
  peer xa xa xa bytes xa -o t{}.xa.bin t{}.xa
else
  note+=("xa: not installed (apt-get install xa65)")
fi

# --- timing ------------------------------------------------------------------
declare -A mean   # name -> mean seconds
if have hyperfine; then
  args=(-N --warmup 5 --style basic --export-csv times.csv)
  [ -n "$runs" ] && args+=(--runs "$runs")
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
  echo "timing ${#names[@]} commands with hyperfine (this takes a while)..." >&2
  hyperfine "${args[@]}" >hyperfine.log 2>&1 || { cat hyperfine.log >&2; exit 2; }
  while IFS=, read -r name m _; do
    [ "$name" = command ] || mean["$name"]="$m"
  done < times.csv
  timer="hyperfine, ${runs:-3 s of} runs each after 5 warm-up runs"
else
  r="${runs:-200}"
  for i in "${!names[@]}"; do
    ${commands[$i]} >/dev/null 2>&1
    start=$(date +%s%N)
    for ((k = 0; k < r; k++)); do ${commands[$i]} >/dev/null 2>&1; done
    end=$(date +%s%N)
    mean["${names[$i]}"]=$(awk -v a="$start" -v b="$end" -v r="$r" 'BEGIN { printf "%.9f", (b - a) / r / 1e9 }')
  done
  timer="a shell loop of $r runs each (no hyperfine: the loop's own cost is in every figure)"
fi

# --- table -------------------------------------------------------------------
ms() { [ -n "${1:-}" ] && awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }' || echo "-"; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.9f", a + b }'; }
declare -A total  # "peer n" -> seconds
for p in "${peers[@]}"; do
  for n in $sizes; do
    if [ "$p" = ca65+ld65 ]; then
      [ -n "${mean[ca65 $n]:-}" ] && total["$p $n"]=$(sum "${mean[ca65 $n]}" "${mean[ld65 $n]}")
    else
      [ -n "${mean[$p $n]:-}" ] && total["$p $n"]="${mean[$p $n]}"
    fi
  done
done

echo
echo "mean wall time in ms ($timer)"
printf '%-28s %12s %14s\n' "" "9000 lines" "100000 lines"
printf '%-28s %12s\n' "empty process (/bin/true)" "$(ms "${mean[empty process]}")"
printf '%-28s %12s %14s\n' "tavro-asm -q" "$(ms "${mean[tavro-asm 9000]}")" "$(ms "${mean[tavro-asm 100000]}")"
for p in "${peers[@]}"; do
  printf '%-28s %12s %14s\n' "$p" "$(ms "${total[$p 9000]:-}")" "$(ms "${total[$p 100000]:-}")"
done
for line in "${note[@]}"; do echo "  note: $line"; done
if [ -x /usr/bin/time ]; then
  for n in $sizes; do
    kib=$(/usr/bin/time -f %M "$asm" -q "t$n.src" -o "t$n.prg" 2>&1 >/dev/null | tail -n 1)
    echo "tavro-asm peak memory on $n lines: $kib KiB (maximum resident set)"
  done
fi

# --- goals -------------------------------------------------------------------
echo
empty="${mean[empty process]}"
t9="${mean[tavro-asm 9000]}"
t100="${mean[tavro-asm 100000]}"
awk -v t="$t9" -v e="$empty" 'BEGIN {
  printf "goal 1: tavro-asm on 9000 lines within twice an empty process: %.2f ms against %.2f ms (%.2fx the empty process): %s\n",
    t * 1000, 2 * e * 1000, t / e, (t <= 2 * e) ? "met" : "MISSED" }'
fastest="" best=""
for p in "${peers[@]}"; do
  v="${total[$p 100000]:-}"
  [ -z "$v" ] && continue
  if [ -z "$best" ] || awk -v a="$v" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$v" fastest="$p"; fi
done
if [ -n "$best" ]; then
  awk -v t="$t100" -v b="$best" -v p="$fastest" 'BEGIN {
    printf "goal 2: tavro-asm on 100000 lines under half the fastest peer (%s, %.2f ms): %.2f ms against %.2f ms (%.2fx the peer): %s\n",
      p, b * 1000, t * 1000, b * 500, t / b, (t < b / 2) ? "met" : "MISSED" }'
else
  echo "goal 2: no peer assembler available, not measured"
fi
exit 0
