#!/bin/sh
# The static tavro-asm links no host-name lookup (getaddrinfo in a static
# program needs the shared NSS modules at run time, and the linker warns),
# and hands VICE at a host name to tavro-send beside it.
# Usage: tavro_asm_static_test.sh TAVRO-ASM
set -u
asm=$1
if ! command -v nm >/dev/null 2>&1; then
  echo "tavro-asm static: nm is not installed, skipped"
  exit 77
fi
failed=0
if nm "$asm" | grep -Eq '\b(getaddrinfo|gethostbyname|getpwnam|getpwuid)\b'; then
  echo "tavro-asm links a C library function that needs NSS:" >&2
  nm "$asm" | grep -E '\b(getaddrinfo|gethostbyname|getpwnam|getpwuid)\b' >&2
  failed=1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tavro-static.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'static test\n* = $C000\n RTS\n' >"$work/p.asm"
# Port 1 on the loopback refuses at once; what matters is who says so.
err=$("$asm" "$work/p.asm" --send vice:localhost:1 -q 2>&1 >/dev/null)
status=$?
case "$err" in
  tavro-send:*) ;;
  *) echo "vice:localhost:1 was not handed to tavro-send: $err" >&2; failed=1 ;;
esac
[ "$status" -eq 2 ] || { echo "exit status $status, expected 2" >&2; failed=1; }
err=$("$asm" "$work/p.asm" --send vice:127.0.0.1:1 -q 2>&1 >/dev/null)
case "$err" in
  tavro-asm:*refused*) ;;
  *) echo "vice:127.0.0.1:1 not reached by tavro-asm itself: $err" >&2; failed=1 ;;
esac
exit $failed
