#!/bin/bash
# Installs the Debian packages the build and the tests need, when any is missing.
#   scripts/deps.sh          the build, the x86_64 tests, the host tests, the static checks and
#                            the release scripts (python3-pefile: tests/static/pecheck.py)
#   scripts/deps.sh wine32   Debian's 32-bit Wine beside the 64-bit one, for the i686 tests on a
#                            machine whose kernel executes 32-bit code (scripts/i686-route.sh)
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ "${1:-}" = wine32 ]; then
  pkgs=(wine32:i386 xvfb xdotool x11-apps x11-utils imagemagick fonts-ipafont-gothic)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
else
  pkgs=(cmake make g++ g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-x86-64
        binutils-mingw-w64-i686 wine64 xvfb xdotool x11-apps x11-utils imagemagick fonts-ipafont-gothic googletest
        osslsigncode softhsm2 libengine-pkcs11-openssl opensc libgmp-dev clang libclang-rt-14-dev python3 python3-pefile file time)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  # No recommends: wine64 would otherwise pull in the 32-bit wine, which not every machine runs.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
