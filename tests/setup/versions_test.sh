#!/bin/sh
# One version, the project's, in every program's --version and on every
# manual page's title line.
# Usage: versions_test.sh VERSION PROGRAM... -- PAGE...
set -u
version=$1; shift
failed=0
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  name=$(basename "$1")
  got=$("$1" --version 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || [ "$got" != "$name $version" ]; then
    echo "$name --version: \"$got\" (exit $status), expected \"$name $version\"" >&2
    failed=1
  fi
  shift
done
[ $# -gt 0 ] && shift
for page in "$@"; do
  if ! head -n 1 "$page" | grep -q "^\.TH .* \"tavro $version\" "; then
    echo "$page: title line \"$(head -n 1 "$page")\" lacks \"tavro $version\"" >&2
    failed=1
  fi
done
exit $failed
