#!/bin/bash
# A run that never reaches its exit path, on a token that may register deletions at restart
# (an administrator without user account control): while the notice is shown, the staging
# folder holds exactly the three staged files; the process is killed; the folder stays until
# the next start of Windows (wineboot -r here), which deletes it through the registrations made
# while staging. On a limited token Windows refuses those registrations and the next run
# removes the folder instead (test_staging_leftovers.sh).
set -euo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
source "$(dirname "$0")/tapverk_common.sh"
work=$(mktemp -d)
pid=
end_leftover_run() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap end_leftover_run EXIT

write_scenario "$work/touchpad.ini" "$PC_TOUCHPAD"
export VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini")
write_scenario "$work/notebook.ini" $'[token]\nelevation=1'
export TAPVERK_SIM_NOTEBOOK=$(winpath "$work/notebook.ini")
before=$(staging_folders)
"$WINE" "$TAPVERK_SIM_EXE" </dev/null >/dev/null 2>&1 &
pid=$!
expect_focus 1001 60 "the notice page did not appear"

new=$(comm -13 <(printf '%s\n' "$before") <(staging_folders) | sed '/^$/d')
[ "$(printf '%s\n' "$new" | grep -c .)" = 1 ] || fail "expected one new staging folder, found [$new]"
files=$(ls "$WIN_TEMP/$new" | tr '\n' ' ')
[ "$files" = "$BUILD_IMAGE_NAME SquirrowInfo.exe VeltReflash_x64.exe " ] || fail "staged: $files"

kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
sleep 1
[ -d "$WIN_TEMP/$new" ] || fail "the folder went away without a restart"

"$WINE" wineboot -r </dev/null >/dev/null 2>&1
[ ! -e "$WIN_TEMP/$new" ] || fail "the restart left $new: $(ls "$WIN_TEMP/$new" 2>&1 | tr '\n' ' ')"
echo "ok: a killed run's staging folder is deleted at the next start of Windows"
