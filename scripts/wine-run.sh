#!/bin/bash
# Runs one Windows program in the project's test prefix of the Windows kind in
# TAPVERK_WINDOWS_KIND (scripts/wine-env.sh). CTest's cross-compiling emulator in both trees.
source "$(dirname "$0")/wine-env.sh" || exit 1
exec "$WINE" "$@"
