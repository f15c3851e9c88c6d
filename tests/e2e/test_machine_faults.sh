#!/bin/bash
# Whole runs of tapverk_sim.exe under Xvfb on a machine whose temporary folder (TMP and TEMP of
# the user's environment, what GetTempPathW answers) is in the way of staging:
#   - on a nearly full disk: a small file system that holds the firmware image and the firmware
#     ID tool but only half of the reflash tool. Message 135; staging began and stopped at the
#     reflash tool (two files registered for deletion at restart, on a token that may register
#     them); the half-written tool never ran and nothing is left behind;
#   - not writable: message 135, nothing staged, nothing left;
#   - long: the longest folder with which every staged path always fits in MAX_PATH takes the
#     whole update to the restart, and so does one of 200 characters; the first length at
#     which the image's path never fits is refused with message 135 once the staging folder
#     exists, which is removed again; a folder too long for the staging folder's own name is
#     refused before anything is made;
#   - in a Japanese user's profile, with a space in the name: the whole update to the restart,
#     the firmware ID tool and the reflash tool started from there and finding their files.
# Each row also checks what every row of the whole-run table checks (preconditions_lib.sh).
#
# The small file systems are tmpfs mounts. Where mounting is refused, those rows report SKIP
# with the reason, and the test ends with exit code 77 (CTest's SKIP_RETURN_CODE) unless a row
# failed. Mounts and the changed environment are undone however the script ends.
#
# Argument: the build tree. Needs a wine session (scripts/wine-session.sh) on the test prefix
# made by scripts/make-prefix.sh.
set -uo pipefail
tree=$(cd "${1:?build tree}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
source "$here/preconditions_lib.sh"

pc_init "$tree" || exit 1
mounts=()
undo_machine_faults() {
  local m
  for m in "${mounts[@]}"; do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
  mounts=()
  [ -n "${locked:-}" ] && chmod u+w "$locked"
  pc_cleanup
}
trap undo_machine_faults EXIT
trap 'exit 1' INT TERM
export PC_VERBOSE=1
SKIP=77

# Long temporary folders (lengths without the trailing backslash). The staging folder adds 12
# characters ("\FWUxxxx.tmp" with four hex digits), the image's name one more than its own
# length (the backslash): the longest folder for which every staged path has at most 259
# characters, the most a path of MAX_PATH characters holds besides its terminator. Wine writes
# the unique number without leading zeros, so up to three characters longer the run may still
# stage when the number is short; one more and it never does. From 246 on, the staging folder's
# own name would not fit either, whatever the image is called.
temp_longest=$(( 259 - 12 - 1 - ${#BUILD_IMAGE_NAME} ))
temp_never=$(( temp_longest + 4 ))
temp_no_folder=248

# On 32-bit Windows and WOW64 the rows whose path depends on the processor run again: the payload
# of the machine's processor on a full disk, the longest folder that works and the one that is
# refused before anything is made, and the Japanese profile. PC_ONLY picks rows by hand.
if [ "$TAPVERK_WINDOWS_KIND" != win64 ] && [ -z "${PC_ONLY:-}" ]; then
  PC_ONLY="^temp (on a full disk|folder of $temp_longest characters|folder of $temp_no_folder characters|in the profile of .*)\$"
fi

# A tmpfs at the folder; on refusal the reason is in mount_error.
mount_tmpfs() {   # folder options
  mkdir -p "$1"
  mount_error=$(mount -t tmpfs -o "$2" tmpfs "$1" 2>&1) || { mount_error=${mount_error:-mount refused}; return 1; }
  mounts+=("$1")
}

unmount() {   # folder
  local m left=()
  umount "$1" 2>/dev/null || umount -l "$1"
  for m in "${mounts[@]}"; do [ "$m" = "$1" ] || left+=("$m"); done
  mounts=("${left[@]}")
}

# A folder whose Windows path (Z:\...) has exactly the given length without the trailing
# backslash that GetTempPathW adds.
folder_of_length() {   # length
  local d="$PC_WORK/long$1" part
  while [ $(( ${#d} + 2 )) -lt "$1" ]; do
    part=$(( $1 - ${#d} - 2 - 1 ))
    [ "$part" -gt 100 ] && part=50
    d+=/$(printf '%*s' "$part" '' | tr ' ' a)
  done
  mkdir -p "$d"
  printf '%s' "$d"
}

# The bytes a file takes on tmpfs: whole pages.
pages() { echo $(( ($(stat -c %s "$1") + 4095) / 4096 * 4096 )); }

# The payload this program stages, as its build embedded it: the image, then the firmware ID
# tool and the reflash tool of the machine's processor.
payload_file() {   # resource name
  sed -n "s/^$1 *FILE \"\(.*\)\"\$/\1/p" "$tree/updater/payload.rc"
}
if [ "$TAPVERK_TOOLS_ARCH" = x64 ]; then
  image=$(payload_file IDR_FIRMWARE_IMAGE) infotool=$(payload_file IDR_INFOTOOL_X64) reflash=$(payload_file IDR_REFLASH_X64)
else
  image=$(payload_file IDR_FIRMWARE_IMAGE) infotool=$(payload_file IDR_INFOTOOL_X86) reflash=$(payload_file IDR_REFLASH_X86)
fi
for f in "$image" "$infotool" "$reflash"; do
  [ -n "$f" ] && [ -f "$f" ] || { echo "FAIL: payload file '$f' of $tree/updater/payload.rc not found"; exit 1; }
done

# 1. A nearly full disk: room for the image and the firmware ID tool, and half the reflash tool.
full="$PC_WORK/full"
size=$(( $(pages "$image") + $(pages "$infotool") + $(pages "$reflash") / 8192 * 4096 ))
if mount_tmpfs "$full" "size=$size,mode=0777"; then
  pc_say "tmpfs of $size bytes for a payload of $(( $(stat -c %s "$image") + $(stat -c %s "$infotool") + $(stat -c %s "$reflash") )) bytes"
  # An administrator without user account control, so that the registrations show how far
  # staging went.
  PC_TEMP_DIR="$full" \
  pc_row "temp on a full disk"                135 cut2 "$PC_PASSED" "$PC_TOUCHPAD"$'\n[token]\nelevation=1'
  unmount "$full"
else
  pc_skip "temp on a full disk" "no tmpfs for a small file system: $mount_error"
fi

# 2. A temporary folder nobody may write to. Root writes to any folder, so there it is a
# read-only file system.
locked="$PC_WORK/locked"
if [ "$(id -u)" = 0 ]; then
  mount_tmpfs "$locked" "ro,size=64k" || locked_error=$mount_error
else
  mkdir -p "$locked" && chmod a-w "$locked"
fi
if [ -z "${locked_error:-}" ]; then
  PC_TEMP_DIR="$locked" \
  pc_row "temp not writable"                  135 no   "$PC_PASSED" "$PC_TOUCHPAD"
  if [ "$(id -u)" = 0 ]; then unmount "$locked"; else chmod u+w "$locked"; fi
else
  pc_skip "temp not writable" "no read-only file system for a folder root cannot write: $locked_error"
fi
locked=""

# 3. Long temporary folders (their lengths above). The flash takes a few seconds, so that the
# progress page can be seen.
flash=$'\n[reflash]\nduration_ms=3000'
PC_FLOW=happy PC_TEMP_DIR=$(folder_of_length 200) \
pc_row "temp folder of 200 characters"       0   yes  "$PC_PASSED" "$PC_TOUCHPAD$flash"
PC_FLOW=happy PC_TEMP_DIR=$(folder_of_length $temp_longest) \
pc_row "temp folder of $temp_longest characters"       0   yes  "$PC_PASSED" "$PC_TOUCHPAD$flash"
PC_TEMP_DIR=$(folder_of_length $temp_never) \
pc_row "temp folder of $temp_never characters"       135 cut0 "$PC_PASSED" "$PC_TOUCHPAD"
PC_TEMP_DIR=$(folder_of_length $temp_no_folder) \
pc_row "temp folder of $temp_no_folder characters"       135 no   "$PC_PASSED" "$PC_TOUCHPAD"

# 4. The temporary folder of a Japanese user whose name has a space, as Windows makes it.
japanese="$PC_WORK/Users/山田 太郎/AppData/Local/Temp"
mkdir -p "$japanese"
PC_FLOW=happy PC_TEMP_DIR="$japanese" \
pc_row "temp in the profile of 山田 太郎"    0   yes  "$PC_PASSED" "$PC_TOUCHPAD$flash"

pc_report || exit 1
[ "$PC_SKIPPED" = 0 ] || exit $SKIP
exit 0
