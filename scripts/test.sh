#!/bin/bash
# Everything from a fresh machine: packages, the three builds, a fresh Wine prefix, then every
# test (host with sanitizers, x86_64 under wine64, static checks of both processors' binaries,
# whole runs under Xvfb), then the i686 tests under 32-bit Wine on 64-bit and on 32-bit Windows,
# by the route this machine allows (scripts/run-i686.sh; TAPVERK_I686_ROUTE=emulated forces the
# emulated guest). Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
scripts/deps.sh
# The emulated guest's image (several minutes, mostly downloads and unpacking) is made while
# the trees build; the i686 run waits for it through the image's lock.
guest_log=""
if [ "$(scripts/i686-route.sh)" = emulated ]; then
  mkdir -p build
  guest_log=build/guest-image.log
  scripts/guest/run.sh --image-only >"$guest_log" 2>&1 &
fi
scripts/build.sh
echo "== build done after $(( $(date +%s) - start )) s"
scripts/make-prefix.sh
source scripts/wine-session.sh
trap wine_session_stop EXIT
wine_session_start
rc=0
ctest --test-dir build/host --output-on-failure -j"$(nproc)" || rc=1
# A test that fails is run once more: under load a Wine process now and then dies while
# starting, before the test runs at all. A real fault fails both times.
ctest --test-dir build/win64 --output-on-failure -j2 --timeout 600 --repeat until-pass:2 || rc=1
wine_session_stop
trap - EXIT
echo "== x86_64 and host tests done after $(( $(date +%s) - start )) s"
if [ -n "$guest_log" ]; then
  wait || true
  cat "$guest_log"
fi
scripts/run-i686.sh || rc=1
echo "== tests done after $(( $(date +%s) - start )) s"
exit $rc
