#!/bin/bash
# Leaves what we ship in dist/: the i686 tapverk.exe, both SquirrowInfo.exe builds, and
# SHA256SUMS. Extra arguments go to the configure steps (release settings, payload, signing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build-deliverables.sh build/dist "$@"
rm -rf dist
mkdir -p dist/x86 dist/x64
cp build/dist/win32/updater/tapverk.exe dist/tapverk.exe
cp build/dist/win32/infotool/SquirrowInfo.exe dist/x86/SquirrowInfo.exe
cp build/dist/win64/infotool/SquirrowInfo.exe dist/x64/SquirrowInfo.exe
(cd dist && sha256sum tapverk.exe x86/SquirrowInfo.exe x64/SquirrowInfo.exe > SHA256SUMS)
cat dist/SHA256SUMS
