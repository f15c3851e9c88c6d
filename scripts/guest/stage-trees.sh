#!/bin/bash
# Inside the guest, before its tests: copies the named folders of the Windows build trees
# (build/<folder>: a whole tree or one of its folders) from the project share into the guest's
# memory and mounts each copy over the folder's path, so that every
# program starts from a local folder at the same path as before.
#   scripts/guest/stage-trees.sh win32 win64/sim win64/infotool
# Why: a Wine process start looks up its program's folder many times (every file it does not
# find there is looked for again case-insensitively, by listing the folder) and reads the
# program; over the share that costs each start about a second more under emulation (the
# firmware ID tool: 4.3 s from the share, 3.5 s from a copy in the guest).
# What no test reads stays behind: objects, archives, split debug files and CMake's own
# folders; copying costs about a second a megabyte and more for each file. What the tests leave
# for the host stays on the share: a tree's screenshots folder is the shared one, mounted into
# the copy. The copies and mounts go when the guest powers off.
set -euo pipefail
[ -n "${TAPVERK_IN_GUEST:-}" ] || { echo "stage-trees.sh runs inside the guest only" >&2; exit 2; }
cd "$(dirname "$0")/../.."
for folder in "$@"; do
  src=$PWD/build/$folder
  [ -d "$src" ] || { echo "no folder $src" >&2; exit 1; }
  copy=$TAPVERK_GUEST_SCRATCH/trees/$folder
  start=$SECONDS
  mkdir -p "$copy"
  # In memory (a few tens of MiB): the guest's disk writes are emulated down to the device.
  # Large records: each read of the share is a round trip to QEMU.
  mount -t tmpfs -o mode=755 "$(basename "$folder")" "$copy"
  tar -b 512 -C "$src" --exclude='*.o' --exclude='*.obj' --exclude='*.a' --exclude='*.debug' \
    --exclude=CMakeFiles --exclude=./screenshots --exclude=./Testing -cf - . | tar -b 512 -C "$copy" -xf -
  if [ -f "$src/CMakeCache.txt" ]; then
    mkdir -p "$src/screenshots" "$copy/screenshots"
    mount --bind "$src/screenshots" "$copy/screenshots"
  fi
  # Recursive: with the screenshots folder mounted inside.
  mount --rbind "$copy" "$src"
  echo "   build/$folder staged in the guest in $((SECONDS - start)) s ($(du -sm "$copy" | cut -f1) MiB)"
done
