#!/usr/bin/env bash
# Builds the trees and runs every test: the Windows tests under Wine inside
# one Xvfb display, the native tests with sanitizers, then each fuzz target
# briefly on its seed corpus. Exits non-zero when anything fails.
# Arguments go to both ctest runs (e.g. -R targa). ORVO_TARGETS and
# ORVO_NATIVE_TARGETS restrict what is built; ORVO_JOBS caps parallel jobs
# (default: all cores); ORVO_FUZZ_SECONDS=0 skips fuzzing.
# Where this kernel runs no 32-bit process, the tests run as x86_64, and
# the deliverables' own i686 build's most used tests run in a VM
# (scripts/vm32.sh), unless ctest arguments narrow the run or ORVO_VM32=0
# (ORVO_VM32=1: with them too); scripts/test32.sh runs them all there.
# A test program that fails is run once more before it counts as failed:
# under load, Wine now and then loses a window's activation.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVO_BUILD_DIR:-$root/build}
jobs=${ORVO_JOBS:-$(nproc)}
. "$root/scripts/lib.sh"
arch=$(run_arch)

set -e
vm32=0
if [ "$arch" = x86_64 ]; then
  echo "test: this kernel runs no 32-bit process; the tests run as x86_64 under Wine"
  [ "${ORVO_VM32:-$([ $# -eq 0 ] && echo 1 || echo 0)}" = 1 ] && vm32=1
  build_windows "$build/win32" i686 -DORVO_WERROR=ON -DORVO_BUILD_TESTS=$([ $vm32 = 1 ] && echo ON || echo OFF)
  build_windows "$build/win64" x86_64 -DORVO_WERROR=ON -DORVO_BUILD_TESTS=ON
  tests=$build/win64
else
  build_windows "$build/win32" i686 -DORVO_WERROR=ON -DORVO_BUILD_TESTS=ON
  tests=$build/win32
fi
build_native "$build/native" -DORVO_WERROR=ON
set +e

start_display
start_wine "$build" "$arch"

status=0
# Generous: a slow two-core machine under a parallel run takes minutes for
# the largest programs.
ctest --test-dir "$tests" -j "$jobs" --timeout 2400 --repeat until-pass:2 --output-on-failure "$@" 2>&1 | tee "$build/ctest-windows.log" || status=1
if [ $vm32 = 1 ]; then
  # The i686 programs a user meets first: the libraries' readers and
  # writers, hostile files, and the programs' open, edit and save scenarios.
  ORVO_BUILD_DIR=$build "$root/scripts/vm32.sh" ctest-subset 2>&1 | tee "$build/ctest-vm32.log" || status=1
fi
ctest --test-dir "$build/native" -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$build/ctest-native.log" || status=1
if [ "${ORVO_FUZZ_SECONDS:-60}" != 0 ]; then
  "$root/scripts/fuzz.sh" --seconds "${ORVO_FUZZ_SECONDS:-60}" --jobs $((jobs < 3 ? jobs : 3)) "$build/native" || status=1
fi

passed=0; failed=0
logs=("$build/ctest-windows.log" "$build/ctest-native.log")
[ $vm32 = 1 ] && logs+=("$build/ctest-vm32.log")
for log in "${logs[@]}"; do
  lines=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log")
  if [ -z "$lines" ]; then grep -q 'No tests were found' "$log" || status=1; continue; fi
  while read -r line; do
    f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    t=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
    passed=$((passed + t - f)); failed=$((failed + f))
  done <<< "$lines"
done
[ "$failed" -eq 0 ] || status=1
echo "ctest: $passed passed, $failed failed"
exit $status
