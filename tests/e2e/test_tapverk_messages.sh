#!/bin/bash
# Whole runs of tapverk that end with a message or silently: the message read back from the
# box (caption "Quillmore", the exact Japanese text), nothing of the staging folder left, the
# staged paths registered for deletion at restart, and the two single-instance mutexes.
set -euo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
source "$(dirname "$0")/tapverk_common.sh"
work=$(mktemp -d)
trap 'rm -f "$work/held"; sleep 0.5; rm -rf "$work"' EXIT

# 1. The touchpad has another build than the one this package replaces: 141, and the window is
#    never shown. The run staged its payload on a token that may register deletions at restart
#    (an administrator without user account control; Windows refuses them to a limited token,
#    test_staging_leftovers.sh), so it registered the five paths of one folder for deletion at
#    restart, files first, and removed them all itself.
write_scenario "$work/other.ini" "$(touchpad_scenario 0x0ABC0312)"
export VELTSIM_SCENARIO=$(winpath "$work/other.ini")
write_scenario "$work/admin.ini" $'[token]\nelevation=1'
export TAPVERK_SIM_NOTEBOOK=$(winpath "$work/admin.ini")
before=$(staging_folders)
pending_before=$(pending_deletes | wc -l)
start_bg other "$TAPVERK_SIM_EXE"
expect_box "another build" "$(message_text 141)"
[ "$(wait_rc other 60)" = 0 ] || fail "another build: exit code $(cat "$work/rc-other")"
expect_no_new_staging "another build" "$before"
new=$(pending_deletes | tail -n +$((pending_before + 1)))
folder=$(printf '%s\n' "$new" | tail -1)
case "$folder" in *\\Temp\\FWU*.tmp) ;; *) fail "another build: last registration is not the folder: $folder";; esac
expected=$(printf '%s\n' "$folder\\$BUILD_IMAGE_NAME" "$folder\\SquirrowInfo.exe" \
  "$folder\\VeltReflash_x64.exe" "$folder\\Log.txt" "$folder")
[ "$new" = "$expected" ] || fail "another build: registered for deletion at restart: [$new]"
echo "ok: another build shows 141 and leaves nothing behind"
unset TAPVERK_SIM_NOTEBOOK

# 2. A second copy in the same session, while the first still shows its message, ends at once
#    without a message, without staging, and leaves the first one alone.
start_bg first "$TAPVERK_SIM_EXE"
got=$(box_text 60000) || fail "second copy: the first copy shows no message${got:+ ($got)}"
before=$(staging_folders)
start_bg second "$TAPVERK_EXE"
[ "$(wait_rc second 60)" = 0 ] || fail "second copy: exit code $(cat "$work/rc-second")"
[ "$(box_count)" = 1 ] || fail "second copy: $(box_count) message boxes"
expect_no_new_staging "second copy" "$before"
expect_box "first copy" "$(message_text 141)"
[ "$(wait_rc first 60)" = 0 ] || fail "first copy: exit code $(cat "$work/rc-first")"
echo "ok: a second copy in the same session ends silently"

# 3. Only the global mutex is held (another user's session runs the program): 144, nothing
#    staged.
start_bg holder "$MUTEX_HOLDER" 'Global\Orvikel_Quillmore_20160204_Mutex' "$(winpath "$work/held")"
wait_for_file "$work/held" 60 || fail "other user: the mutex holder did not start"
before=$(staging_folders)
pending_before=$(pending_deletes)
start_bg other_user "$TAPVERK_EXE"
expect_box "other user" "$(message_text 144)"
[ "$(wait_rc other_user 60)" = 0 ] || fail "other user: exit code $(cat "$work/rc-other_user")"
expect_no_new_staging "other user" "$before"
[ "$(pending_deletes)" = "$pending_before" ] || fail "other user: something was registered for deletion"
rm -f "$work/held"
[ "$(wait_rc holder 30)" = 0 ] || fail "mutex holder failed"
echo "ok: a copy while another user runs the program shows 144"
