#!/usr/bin/env bash
# Prepares a fresh Debian 12 machine (as root): system packages for the build,
# the tests and the programs, then the cross-built C/C++ dependencies.
# Idempotent: a second run installs nothing new and rebuilds nothing unchanged.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(
  cmake ninja-build dpkg-dev make nasm
  mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix libz-mingw-w64-dev
  wine wine32:i386 wine64 xvfb xauth openbox xdotool x11-utils
  imagemagick libmagickcore-6.q16-6-extra python3-pil netpbm libtiff-tools giflib-tools libjpeg-turbo-progs
  libstb-dev clang libclang-rt-14-dev libgtest-dev
)

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi
src=/etc/apt/sources.list.d/debian.sources
if [ -f "$src" ] && grep -q '^Types: deb$' "$src"; then
  sed -i 's/^Types: deb$/Types: deb deb-src/' "$src"
  need_update=1
elif [ ! -f "$src" ] && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >> /etc/apt/sources.list
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
  apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

"$here/build-deps.sh"
