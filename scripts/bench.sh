#!/usr/bin/env bash
# Builds the benchmark programs and runs them under Wine in a private Xvfb
# display: every bench, or the one named with its arguments:
#   scripts/bench.sh [bench_open|bench_browse|bench_user|bench_pixio_ops|bench_targa [arguments]]
# Benches print ratios against references measured in the same run; they
# are not tests and CI does not run them. ORVO_JOBS caps the build's jobs.
# ORVO_VM32=1, where this kernel runs no 32-bit process: the i686 build, in
# the VM of scripts/vm32.sh (ORVO_VM32_CPUS virtual CPUs).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVO_BUILD_DIR:-$root/build}
. "$root/scripts/lib.sh"
arch=$(run_arch) vm=
[ "${ORVO_VM32:-0}" = 1 ] && [ "$arch" = x86_64 ] && arch=i686 vm=1
benches=(bench_open bench_browse bench_user bench_pixio_ops bench_targa)
[ $# -gt 0 ] && benches=("$1") && shift

set -e
tree=$build/win32
[ "$arch" = x86_64 ] && tree=$build/win64
ORVO_TARGETS="${benches[*]}${vm:+ desktop_keeper}" build_windows "$tree" "$arch" -DORVO_BUILD_TESTS=ON >/dev/null
set +e

# The benches run from a copy of what they load, so that a build during a
# long run cannot change the program under it.
run=$tree/bench-bin
rm -rf "$run" && mkdir -p "$run"
cp "$tree/bin/"*.dll "$run/"
for b in "${benches[@]}"; do cp "$tree/bin/$b.exe" "$run/"; done
# bench_user drives the programs beside it, in a window of 1280 x 1024.
cp "$tree/bin/OrvoView.exe" "$tree/bin/OrvoBrowse.exe" "$run/" 2>/dev/null
export ORVO_SCREEN=${ORVO_SCREEN:-1600x1200}

if [ -n "$vm" ]; then
  # The VM's shell is a POSIX one: the loop below, spelled out.
  echo "== the VM's host: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  job="status=0; cd '$run'"
  for b in "${benches[@]}"; do
    job+="; echo \"== $b (i686 in the VM, \$(nproc) virtual cores, load \$(cut -d' ' -f1-3 /proc/loadavg))\""
    job+="; '$root/scripts/winerun' --arch i686 ./$b.exe$(printf ' %q' "$@") || status=1"
  done
  ORVO_BUILD_DIR=$build exec "$root/scripts/vm32.sh" wine "$job; exit \$status"
fi

start_display
# A Wine prefix of their own: tests that end their wineserver leave them be.
start_wine "$tree/bench" "$arch"
status=0
for b in "${benches[@]}"; do
  echo "== $b ($arch, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  (cd "$run" && "$root/scripts/winerun" --arch "$arch" "./$b.exe" "$@") || status=1
done
exit $status
