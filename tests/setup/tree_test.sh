#!/bin/sh
# A bare clone holds what its tests need: no file of the project reads the
# folder beside the repository (only the optional checks against a real
# VICE may), the outside test data is in tests/data/ as its README gives
# it, and what the programs leave behind is ignored by git.
# Usage: tree_test.sh REPOSITORY
set -u
root=$1
cd "$root" || exit 1
failed=0

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files)
else
  files=$(find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||')
fi
# Text files only; this script names the paths it looks for.
outside=$(echo "$files" | grep -v '^tests/setup/tree_test.sh$' | while read -r f; do
  [ -f "$f" ] && grep -Il . "$f" >/dev/null 2>&1 && grep -Hn -e '\.\./shared' -e '/work/shared' "$f"
done | grep -v 'shared/vice')
if [ -n "$outside" ]; then
  echo "files that read outside the repository:" >&2
  echo "$outside" >&2
  failed=1
fi

# The data files are the ones the README describes, byte for byte.
for f in 6502_functional_test.bin 6502_functional_test.lst; do
  sum=$(sha256sum "tests/data/$f" 2>/dev/null | cut -d' ' -f1)
  if [ -z "$sum" ] || ! grep -q "\`$f\`.*\`$sum\`" tests/data/README.md; then
    echo "tests/data/$f is missing or not the file tests/data/README.md names" >&2
    failed=1
  fi
done
grep -q 'General Public License' tests/data/GPL-3.0.txt 2>/dev/null ||
  { echo "tests/data/GPL-3.0.txt: the licence text is missing" >&2; failed=1; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  for p in test.obj examples/test.obj c64screen.txt test.log build/x build-sanitize/x build-fuzz/x; do
    git check-ignore -q --no-index "$p" || { echo ".gitignore does not ignore $p" >&2; failed=1; }
  done
  for p in examples/expected/hello.prg tests/data/6502_functional_test.bin; do
    git check-ignore -q --no-index "$p" && { echo ".gitignore ignores $p" >&2; failed=1; }
  done
else
  echo "tree test: not a git work tree, .gitignore not checked"
fi
exit $failed
