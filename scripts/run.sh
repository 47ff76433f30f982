#!/usr/bin/env bash
# Builds the deliverables (i686) and starts the programs under Wine. Where
# this kernel runs no 32-bit process, the same code is built for x86_64 and
# that build is started instead. Without a DISPLAY, a private Xvfb is used.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVO_BUILD_DIR:-$root/build}
. "$root/scripts/lib.sh"
arch=$(run_arch)

build_windows "$build/win32" i686 -DORVO_BUILD_TESTS=OFF
bin=$build/win32/bin
if [ "$arch" = x86_64 ]; then
  build_windows "$build/win64" x86_64 -DORVO_BUILD_TESTS=OFF
  bin=$build/win64/bin
fi

echo "Built (i686) in $build/win32/bin:"
( cd "$build/win32/bin" && ls -1 ./*.exe ./*.dll 2>/dev/null | grep -v '_tests\.exe$\|^./bench_' ) || true

programs=()
for p in OrvoView.exe OrvoBrowse.exe; do [ -f "$bin/$p" ] && programs+=("$p"); done
if [ ${#programs[@]} -eq 0 ]; then
  echo "No program to start yet: the viewer and the browser are not built."
  exit 0
fi
[ -n "${DISPLAY:-}" ] || start_display
start_wine "$build" "$arch"
for p in "${programs[@]}"; do
  echo "Starting $p under Wine ($arch)"
  (cd "$bin" && "$root/scripts/winerun" --arch "$arch" "$p") &
done
wait
