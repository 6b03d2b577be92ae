#!/usr/bin/env bash
# Turns the output of a build or a CTest run on standard input into progress:
# the build's percentage or the count of tests done, on one line that
# updates in a terminal and as a line per tenth elsewhere. Other lines
# (compiler warnings and errors) pass through when PROGRESS_PASS=1.
#   cmake --build DIR 2>&1 | scripts/progress.sh LABEL
set -uo pipefail
label=${1:-progress}
pass=${PROGRESS_PASS:-0}
tty=0
[ -t 1 ] && tty=1
shown=-1   # the last percentage shown
best=0     # parallel makes print their steps out of order: show the most
drawn=0    # a progress line waits for its newline
while IFS= read -r line; do
  pct=
  if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
    pct=${BASH_REMATCH[1]}
  elif [[ $line =~ ^\ *([0-9]+)/([0-9]+)\ Test\ + ]]; then
    pct=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
  elif [[ $line =~ ^(Scanning\ dependencies|Consolidate\ compiler) ]]; then
    continue
  fi
  if [ -n "$pct" ]; then
    pct=$((10#$pct))
    [ "$pct" -gt "$best" ] && best=$pct
    if [ "$tty" -eq 1 ]; then
      [ "$best" -ne "$shown" ] && printf '\r\033[K%s %3d%%' "$label" "$best" && drawn=1
      shown=$best
    elif [ $((best / 10)) -gt $((shown < 0 ? -1 : shown / 10)) ]; then
      printf '%s %3d%%\n' "$label" "$best"
      shown=$best
    fi
  elif [ "$pass" = 1 ]; then
    [ "$drawn" -eq 1 ] && printf '\r\033[K' && shown=-1 && drawn=0
    printf '%s\n' "$line"
  fi
done
# The caller writes the step's result where the progress stood.
[ "$drawn" -eq 1 ] && printf '\r\033[K'
exit 0
