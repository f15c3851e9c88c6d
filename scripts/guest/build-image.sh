#!/bin/bash
# Builds the guest that scripts/guest/run.sh boots: a Debian root file system image with 32-bit
# and 64-bit Wine, the kernel from it unpacked to vmlinux, and a small initramfs that loads the
# drivers, mounts the job share and runs the init script that run.sh put there.
#   build-image.sh OUTDIR    writes OUTDIR/{rootfs.ext4,vmlinux,initrd.img}
# It runs as root: the root file system holds files of several owners.
set -euo pipefail
out=$1

# wine32 is the one package of the foreign architecture; apt brings in its i386 libraries.
# mount (util-linux's mount and umount, not part of the essential set): the machine-fault table
# puts the temporary folder on small tmpfs mounts.
packages=(
  wine wine32:i386 wine64 xvfb xauth xdotool x11-apps x11-utils imagemagick fonts-ipafont-gothic
  cmake python3 procps psmisc file coreutils gawk sed grep findutils kmod mount
  linux-image-amd64 busybox-static
)
# The kernel package's own initramfs is never booted (the one below is ours), and making it
# under the package's hooks takes minutes of the build: update-initramfs is diverted to true.
# The modules the initramfs needs for the disk, the 9p shares and the output port; their
# dependencies are added from modules.dep. ext4 asks the crypto API for crc32c at mount time,
# which no modules.dep entry names.
initrd_modules=(virtio_pci virtio_blk virtio_console crc32c_generic ext4 9pnet_virtio 9p)
# Room for the root file system (2.4 GiB) and several Wine prefixes made in the guest (32-bit
# 0.6 GiB, 64-bit 1.3 GiB); the file is sparse, so free space costs nothing on the host.
image_size=16G

tmp="$out/staging"
rm -rf "$tmp"
mkdir -p "$tmp"
rootfs="$tmp/rootfs"

# The guest's release and mirror are the host's own.
source /etc/os-release
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
t=$SECONDS
mmdebstrap --variant=essential --architectures=amd64,i386 --include="$(IFS=,; echo "${packages[*]}")" \
  --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
  --dpkgopt=force-unsafe-io \
  --essential-hook='chroot "$1" dpkg-divert --quiet --local --rename --add /usr/sbin/update-initramfs' \
  --essential-hook='ln -s /bin/true "$1/usr/sbin/update-initramfs"' \
  --customize-hook='ln -sf /proc/self/mounts "$1/etc/mtab"' \
  --customize-hook='echo guest > "$1/etc/hostname"' \
  "$VERSION_CODENAME" "$rootfs" "$sources"
echo "guest build: root file system $((SECONDS - t)) s"

t=$SECONDS
kver=$(ls "$rootfs/lib/modules")
# Booting the compressed bzImage would leave its decompression to the emulated CPU; unpack it
# here instead, as the kernel tree's extract-vmlinux does: find the payload by its magic.
unpack_kernel() {   # bzImage vmlinux
  local magic tool off
  for magic_tool in '\xfd7zXZ\x00:xz' '\x28\xb5\x2f\xfd:zstd' '\x1f\x8b\x08:gzip'; do
    magic=${magic_tool%:*} tool=${magic_tool##*:}
    for off in $(LC_ALL=C grep -obUaP "$magic" "$1" | cut -d: -f1); do
      tail -c +$((off + 1)) "$1" | "$tool" -dc 2>/dev/null > "$2" || true
      [ "$(head -c 4 "$2")" = $'\x7fELF' ] && return 0
    done
  done
  echo "no kernel found inside $1" >&2
  return 1
}
unpack_kernel "$rootfs/boot/vmlinuz-$kver" "$tmp/vmlinux"

initrd="$tmp/initrd"
mkdir -p "$initrd"/{bin,dev,proc,sys,newroot,lib/modules}
cp "$rootfs/bin/busybox" "$initrd/bin/busybox"
# The run's own init comes from the job share, so that changing it needs no new image.
cat > "$initrd/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /lib/modules/order); do insmod "/lib/modules/$m"; done
# msize: the kernel's default of 8 KiB makes every 9p transfer crawl.
export ninep=trans=virtio,version=9p2000.L,msize=262144
mkdir /job
mount -t 9p -o $ninep job /job
exec sh /job/init
INIT
chmod 755 "$initrd/init"
# The kernel opens /dev/console for init before anything can mount devtmpfs.
mknod "$initrd/dev/console" c 5 1
moddir="$rootfs/lib/modules/$kver"
declare -A loaded=()
add_module() {   # path relative to moddir; dependencies first, so insmod can load them in order
  local path=$1 dep
  [ -n "${loaded[$path]:-}" ] && return 0
  for dep in $(grep "^$path:" "$moddir/modules.dep" | cut -d: -f2); do add_module "$dep"; done
  loaded[$path]=1
  local name=${path##*/}
  case $name in
    *.xz) xz -dc "$moddir/$path" > "$initrd/lib/modules/${name%.xz}"; name=${name%.xz} ;;
    *.zst) zstd -qdc "$moddir/$path" > "$initrd/lib/modules/${name%.zst}"; name=${name%.zst} ;;
    *) cp "$moddir/$path" "$initrd/lib/modules/$name" ;;
  esac
  echo "$name" >> "$initrd/lib/modules/order"
}
for m in "${initrd_modules[@]}"; do
  path=$(grep -E "^[^:]*/$m\.ko(\.xz|\.zst)?:" "$moddir/modules.dep" | cut -d: -f1)
  [ -n "$path" ] || { echo "module $m not found in $moddir" >&2; exit 1; }
  add_module "$path"
done
(cd "$initrd" && find . | cpio --quiet -o -H newc -R 0:0) > "$tmp/initrd.img"
echo "guest build: kernel and initramfs $((SECONDS - t)) s"

t=$SECONDS
rm -f "$tmp/rootfs.ext4"
mke2fs -q -t ext4 -L guest -d "$rootfs" "$tmp/rootfs.ext4" "$image_size"
echo "guest build: disk image $((SECONDS - t)) s"

mv "$tmp/rootfs.ext4" "$tmp/vmlinux" "$tmp/initrd.img" "$out/"
rm -rf "$tmp"
