#!/bin/bash
# Leaves what we ship in dist/: the i686 tapverk.exe, both SquirrowInfo.exe builds, both
# TapCheck.exe builds, and SHA256SUMS; their symbol files in dist-symbols/. Extra arguments go to the configure steps
# (release settings, payload, signing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh --out build/dist --deliverables "$@"
rm -rf dist dist-symbols
mkdir -p dist/x86 dist/x64 dist-symbols/x86 dist-symbols/x64
cp build/dist/win32/updater/tapverk.exe dist/tapverk.exe
cp build/dist/win32/infotool/SquirrowInfo.exe dist/x86/SquirrowInfo.exe
cp build/dist/win64/infotool/SquirrowInfo.exe dist/x64/SquirrowInfo.exe
(cd dist && sha256sum tapverk.exe x86/SquirrowInfo.exe x64/SquirrowInfo.exe > SHA256SUMS)
# The symbol files stay with the release engineer (to resolve a crash address), never in dist/.
cp build/dist/win32/updater/tapverk.exe.debug dist-symbols/tapverk.exe.debug
cp build/dist/win32/infotool/SquirrowInfo.exe.debug dist-symbols/x86/SquirrowInfo.exe.debug
cp build/dist/win64/infotool/SquirrowInfo.exe.debug dist-symbols/x64/SquirrowInfo.exe.debug
# The check tool for support engineers, both processors, beside the updater (not inside it).
for arch in x86:win32 x64:win64; do
  cp "build/dist/${arch#*:}/checktool/TapCheck.exe" "dist/${arch%%:*}/TapCheck.exe"
  cp "build/dist/${arch#*:}/checktool/TapCheck.exe.debug" "dist-symbols/${arch%%:*}/TapCheck.exe.debug"
  (cd dist && sha256sum "${arch%%:*}/TapCheck.exe" >> SHA256SUMS)
done
cat dist/SHA256SUMS
