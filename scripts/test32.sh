#!/usr/bin/env bash
# The long run: builds the i686 tree with its tests and runs every test
# program under 32-bit Wine: here where this kernel runs 32-bit processes,
# else in the VM of scripts/vm32.sh (several hours under software emulation).
# Arguments go to ctest (e.g. -R targa).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVO_BUILD_DIR:-$root/build}
. "$root/scripts/lib.sh"
build_windows "$build/win32" i686 -DORVO_WERROR=ON -DORVO_BUILD_TESTS=ON || exit 1
if [ "$(run_arch)" = i686 ]; then
  start_display
  start_wine "$build" i686
  ctest --test-dir "$build/win32" -j "${ORVO_JOBS:-$(nproc)}" --timeout 2400 --repeat until-pass:2 --output-on-failure "$@" 2>&1 \
    | tee "$build/ctest-win32.log"
else
  ORVO_BUILD_DIR=$build "$root/scripts/vm32.sh" ctest -j "${ORVO_VM32_CPUS:-4}" --repeat until-pass:2 "$@" 2>&1 \
    | tee "$build/ctest-win32.log"
fi
