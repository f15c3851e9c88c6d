#!/bin/bash
# The deliverables of both processors built once more from the same source at another path:
# check_reproducible.sh compares them with the trees under test, then check_signing.sh makes a
# signed release from the same trees (scripts/dist.sh --out <folder> builds in <folder>/build/dist),
# so that the deliverables are compiled once for both checks.
#   build_elsewhere.sh <folder>                a fresh build in <folder>/build/dist
#   build_elsewhere.sh <folder> --if-missing   the same where the folder holds none (a check run
#                                              by hand, without the ctest fixture)
#   build_elsewhere.sh <folder> --remove       the folder gone again
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
folder=${1:?usage: build_elsewhere.sh <folder> [--if-missing|--remove]}
[ "${2:-}" != --if-missing ] || [ ! -f "$folder/build/dist/win32/CMakeCache.txt" ] || exit 0
rm -rf "$folder"
[ "${2:-}" != --remove ] || exit 0
"$src/scripts/build.sh" --out "$folder/build/dist" --deliverables
