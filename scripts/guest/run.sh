#!/bin/bash
# Runs one command as root inside a QEMU guest under software emulation, where 32-bit programs
# (and so 32-bit Wine) can run although this machine's kernel refuses them.
#
#   scripts/guest/run.sh [--env NAME=VALUE]... [--] CMD [ARGS...]
#   scripts/guest/run.sh --image-only      only builds the image when it is missing or stale
#
# The project tree is shared read-write at the same absolute path, which is CMD's working
# directory. CMD sees the given variables and TAPVERK_IN_GUEST=1, HOME=/root, LANG=C.UTF-8 and
# TAPVERK_GUEST_SCRATCH, a folder on the guest's own disk with room for Wine prefixes. Its
# output (stdout and stderr together) streams to stdout; the script exits with its exit code.
# Every run starts from the same clean disk: nothing written outside the project tree is kept.
# The guest is built once into build/guest/ and rebuilt when build-image.sh changes.
# The guest gets as many processors as this machine (TAPVERK_GUEST_CPUS overrides): each is a
# thread of QEMU's emulation, and Wine runs several processes at once (the wine server, the
# desktop, the program, its tools, the test's probes).
# TAPVERK_GUEST_TIMEOUT (seconds, default 5400) bounds a run; past it QEMU is killed and the
# script exits 124.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$root/build/guest

envs=()
image_only=no
while [ $# -gt 0 ]; do
  case $1 in
    --image-only) image_only=yes; shift; break ;;
    --env) [[ ${2:-} == [A-Za-z_]*=* ]] || { echo "--env needs NAME=VALUE" >&2; exit 2; }
           envs+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || [ $image_only = yes ] || { sed -n '5p' "$0" | sed 's/^#  *//' >&2; exit 2; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
phase_start=$SECONDS
phase_end() { echo "guest: $1 $((SECONDS - phase_start)) s" >&2; phase_start=$SECONDS; }

missing=()
for p in qemu-system-x86 mmdebstrap e2fsprogs cpio xz-utils zstd; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  $SUDO apt-get update >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}" >&2
  phase_end "host packages"
fi

mkdir -p "$out"
stamp=$(sha256sum < "$here/build-image.sh" | cut -d' ' -f1)
# One build at a time; a run that waited finds the image ready.
exec 9>"$out/lock"
flock 9
if [ "$(cat "$out/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -f "$out/stamp"
  echo "guest: building the guest image into $out (a few minutes)" >&2
  $SUDO "$here/build-image.sh" "$out" >&2
  [ -z "$SUDO" ] || $SUDO chown "$(id -u):$(id -g)" "$out"/{rootfs.ext4,vmlinux,initrd.img}
  echo "$stamp" > "$out/stamp"
  phase_end "guest build"
fi
flock -u 9
[ $image_only = no ] || exit 0

job=$(mktemp -d "$out/run.XXXXXX")
trap 'rm -rf "$job"' EXIT
cp "$here/init" "$job/init"
echo "$root" > "$job/root"
mkfifo "$job/in"
{
  for e in "${envs[@]}"; do printf 'export %q\n' "$e"; done
  printf 'cd %q\nexec' "$root"
  printf ' %q' "$@"
  echo
} > "$job/cmd.sh"

# qemu64, the plain processor model: under QEMU 7.2's emulation the guest made a 32-bit prefix
# in 34 s against 45 s with the richest model (max), and ran the WOW64 Wine suites 8 to 20 %
# faster. It has no SMAP either, with which 32-bit processes oops on their return to user mode.
# Input: a FIFO that QEMU itself holds open, so that it never ends; at its end QEMU would tell
# the guest that the output port closed, and the guest's writes would then wait forever.
# -snapshot keeps the disk image clean; the guest's writes go to a temporary file that QEMU
# makes in TMPDIR, here the job folder.
set +e
TMPDIR=$job timeout --foreground -k 10 "${TAPVERK_GUEST_TIMEOUT:-5400}" \
  qemu-system-x86_64 -nodefaults -display none -no-reboot -nic none \
  -accel tcg -cpu qemu64 -m 4G -smp "${TAPVERK_GUEST_CPUS:-$(nproc)}" \
  -kernel "$out/vmlinux" -initrd "$out/initrd.img" -append 'console=ttyS0 quiet loglevel=4 panic=-1' \
  -drive file="$out/rootfs.ext4",format=raw,if=virtio -snapshot \
  -virtfs local,path="$job",mount_tag=job,security_model=none \
  -virtfs local,path="$root",mount_tag=project,security_model=none,multidevs=remap \
  -device virtio-serial-pci -chardev stdio,id=out -device virtserialport,chardev=out,name=out \
  -serial file:"$job/console.log" 0<>"$job/in"
qemu_rc=$?
set -e
phase_end "run (the command started $(cat "$job/booted" 2>/dev/null || echo ?) s after boot)"
if [ -f "$job/rc" ]; then
  exit "$(cat "$job/rc")"
fi
if [ $qemu_rc -eq 124 ]; then
  echo "guest: timed out after ${TAPVERK_GUEST_TIMEOUT:-5400} s" >&2
else
  echo "guest: the command did not finish (QEMU exit $qemu_rc); guest console:" >&2
  tail -n 40 "$job/console.log" >&2
fi
exit $((qemu_rc == 124 ? 124 : 125))
