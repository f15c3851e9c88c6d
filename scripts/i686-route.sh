#!/bin/bash
# Prints how this machine runs the 32-bit tests:
#   direct    its kernel executes 32-bit code: Debian's 32-bit Wine runs here
#   emulated  it refuses 32-bit code: they run in a guest under software emulation (scripts/guest)
# TAPVERK_I686_ROUTE=emulated forces the guest on a machine that could take the direct route.
set -euo pipefail
case ${TAPVERK_I686_ROUTE:-auto} in
  direct|emulated) echo "$TAPVERK_I686_ROUTE"; exit 0 ;;
  auto) ;;
  *) echo "TAPVERK_I686_ROUTE must be direct, emulated or auto" >&2; exit 2 ;;
esac
# The least i386 program: exit(42) through int 0x80. A kernel without 32-bit support refuses to
# start it ("Exec format error"); asking it this way needs no package installed first.
probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08'\
'\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'\
'\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00'\
'\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
chmod +x "$probe"
rc=0
"$probe" 2>/dev/null || rc=$?
if [ "$rc" = 42 ]; then echo direct; else echo emulated; fi
