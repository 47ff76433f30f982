#!/usr/bin/env bash
# Makes the test machine's disk image from Debian's packages:
# image.sh CACHE "AMD64 PACKAGES" "I386 PACKAGES"; ORVO_VM32_MIRROR names the
# mirror (the host's own). Leaves image.raw, vmlinuz and initrd.img in CACHE.
set -euo pipefail
cache=$1 amd64=$2 i386=$3
here=$(cd "$(dirname "$0")" && pwd)
rootfs=$cache/rootfs
mirror=$ORVO_VM32_MIRROR
log=$cache/image.log
: > "$log"
umount_all() { for m in dev/pts dev proc sys; do umount "$rootfs/$m" 2>/dev/null || true; done; }
trap umount_all EXIT
umount_all
rm -rf "$rootfs" "$cache/image.raw"
debootstrap --variant=minbase --include=ca-certificates bookworm "$rootfs" "$mirror" >>"$log" 2>&1 \
  || { tail -n 30 "$log"; echo "vm32: debootstrap failed" >&2; exit 1; }
mount --bind /dev "$rootfs/dev"; mount --bind /dev/pts "$rootfs/dev/pts"
mount -t proc proc "$rootfs/proc"; mount -t sysfs sys "$rootfs/sys"
echo "deb $mirror bookworm main" > "$rootfs/etc/apt/sources.list"
printf '#!/bin/sh\nexit 101\n' > "$rootfs/usr/sbin/policy-rc.d"; chmod +x "$rootfs/usr/sbin/policy-rc.d"
# 32-bit maintainer scripts cannot run here (the host runs no 32-bit
# process): the i386 packages are only unpacked, and the first boot
# configures them.
chroot "$rootfs" /bin/sh -c "
  set -e
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture i386
  apt-get update -q
  apt-get install -y -q --no-install-recommends $amd64
  apt-get clean
  apt-get install -y -q --no-install-recommends --download-only $i386
  dpkg --unpack --force-depends /var/cache/apt/archives/*.deb
  apt-get clean
" >>"$log" 2>&1 || { tail -n 30 "$log"; echo "vm32: installing the packages failed" >&2; exit 1; }
rm -f "$rootfs/etc/apt/sources.list" "$rootfs/usr/sbin/policy-rc.d"
rm -rf "$rootfs"/var/lib/apt/lists/*
install -m 755 "$here/init" "$rootfs/sbin/orvo-init"
umount_all
cp "$(ls "$rootfs"/boot/vmlinuz-* | sort -V | tail -n 1)" "$cache/vmlinuz"
cp "$(ls "$rootfs"/boot/initrd.img-* | sort -V | tail -n 1)" "$cache/initrd.img"
mke2fs -q -t ext4 -d "$rootfs" -L orvo32 "$cache/image.raw" 10G >>"$log" 2>&1
rm -rf "$rootfs"
