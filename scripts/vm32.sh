#!/usr/bin/env bash
# The i686 test machine: a Debian 12 VM under QEMU whose kernel runs 32-bit
# processes, for hosts whose kernel does not. Commands:
#   vm32.sh image            build the image unless the cached one is current
#   vm32.sh run CMD...       boot, run CMD (a shell command) in the current
#                            folder with the tree shared at its own path
#   vm32.sh wine CMD...      the same under 32-bit Wine and Xvfb, with
#                            Wine's desktop held open (scripts/bench.sh)
#   vm32.sh ctest ARGS...    run ctest ARGS on the i686 tree (build/win32)
#                            under 32-bit Wine and Xvfb inside the VM
#   vm32.sh ctest-subset     the tests scripts/test.sh runs there: the
#                            libraries' readers and writers, hostile files,
#                            the programs' open, edit and save scenarios
# Env: ORVO_VM32_CACHE (default /var/cache/orvo-vm32), ORVO_VM32_CPUS,
# ORVO_VM32_MEM (MB), ORVO_BUILD_DIR, ORVO_WAIT_SCALE (default 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${ORVO_VM32_CACHE:-/var/cache/orvo-vm32}
build=${ORVO_BUILD_DIR:-$root/build}
cpus=${ORVO_VM32_CPUS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
mem=${ORVO_VM32_MEM:-4096}
recipe="$root/scripts/vm32"
image=$cache/image.raw

host_packages() {
  local missing=() p
  for p in qemu-system-x86 qemu-utils debootstrap e2fsprogs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# The mirror the host's own apt sources name (none is written in the repo).
mirror() {
  local m
  m=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1)
  [ -n "$m" ] || m=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
  [ -n "$m" ] || { echo "vm32: no Debian mirror in the host's apt sources" >&2; exit 1; }
  echo "$m"
}

recipe_hash() { cat "$recipe/packages" "$recipe/init" "$recipe/image.sh" | sha256sum | cut -c1-16; }

packages_of() { sed -n "s/^$1: *//p" "$recipe/packages" | tr '\n' ' '; }

# Boots the image with the job folder and the given host folders shared;
# $1: job folder, $2: "snapshot" to keep the image unchanged. The guest's
# console goes to the job folder's console.log.
boot() {
  local job=$1 mode=$2 shares=() i=0 path drive
  date +%s > "$job/clock"
  : > "$job/shares"
  for path in "${vm_shares[@]}"; do
    echo "s$i $path" >> "$job/shares"
    shares+=(-virtfs "local,path=$path,mount_tag=s$i,security_model=none,id=s$i")
    i=$((i + 1))
  done
  drive="file=$image,format=raw,if=virtio"
  [ "$mode" = snapshot ] && drive="$drive,snapshot=on"
  # smap=off: with it, QEMU's emulation faults the guest kernel on a 32-bit
  # IRET, killing every 32-bit process.
  qemu-system-x86_64 -accel tcg,thread=multi -cpu max,smap=off -smp "$cpus" -m "$mem" \
    -kernel "$cache/vmlinuz" -initrd "$cache/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/sbin/orvo-init quiet" \
    -drive "$drive" -nic none -nographic -no-reboot \
    -virtfs "local,path=$job,mount_tag=job,security_model=none,id=job" "${shares[@]}" \
    > "$job/console.log" 2>&1 < /dev/null
  [ -f "$job/rc" ] || { echo "vm32: the machine stopped before its job ended; its console:" >&2; tail -n 40 "$job/console.log" >&2; return 1; }
  return "$(cat "$job/rc")"
}

build_image() {
  local want; want=$(recipe_hash)
  if [ -f "$image" ] && [ "$(cat "$cache/image.stamp" 2>/dev/null)" = "$want" ]; then return 0; fi
  host_packages
  mkdir -p "$cache"
  echo "vm32: building the test machine's image (several minutes)"
  local t0=$SECONDS
  ORVO_VM32_MIRROR=$(mirror) bash "$recipe/image.sh" "$cache" "$(packages_of amd64)" "$(packages_of i386)"
  # First boot: configure what could not be configured in the chroot.
  local job; job=$(mktemp -d)
  cat > "$job/job.sh" <<'JOB'
set -e
dpkg --configure -a
/usr/lib/wine/wine --version
JOB
  vm_shares=()
  if ! boot "$job" persistent; then cat "$job/out.log" >&2; rm -rf "$job"; rm -f "$image"; exit 1; fi
  rm -rf "$job"
  echo "$want" > "$cache/image.stamp"
  echo "vm32: image ready in $((SECONDS - t0)) s"
}

# A ready win32 prefix kept in the image: making one takes minutes in the
# VM, and every run would make it again. Made once per image.
prepare_prefix() {
  [ "$(cat "$cache/prefix.stamp" 2>/dev/null)" = "$(cat "$cache/image.stamp")" ] && return 0
  echo "vm32: making the win32 prefix in the image"
  local job t0=$SECONDS; job=$(mktemp -d)
  printf '%s\n' "$(in_wine true)" > "$job/job.sh"
  vm_shares=("$root")
  if ! boot "$job" persistent; then cat "$job/out.log" >&2; rm -rf "$job"; exit 1; fi
  rm -rf "$job"
  cp "$cache/image.stamp" "$cache/prefix.stamp"
  echo "vm32: prefix ready in $((SECONDS - t0)) s"
}

# Runs a shell command in the VM, in the current folder, with the tree, the
# dependency cache (the test pictures) and the build folder shared.
run_in_vm() {
  build_image
  prepare_prefix
  local job rc=0; job=$(mktemp -d)
  {
    echo "cd '$PWD'"
    # The test options travel; the host's display and prefix stay behind.
    env | grep -E '^(ORVO|GTEST)_[A-Z0-9_]*=' | grep -vE '^ORVO_(DISPLAY|WINEPREFIX)=' \
      | sed -E "s/^([^=]*)=(.*)/export \1='\2'/"
    printf '%s\n' "$*"
  } > "$job/job.sh"
  vm_shares=("$root" "${ORVO_DEPS_CACHE:-/var/cache/orvo-deps}")
  case "$build/" in "$root/"*) ;; *) vm_shares+=("$build");; esac
  boot "$job" snapshot || rc=$?
  cat "$job/out.log"
  rm -rf "$job"
  return $rc
}

# Inside the VM: the display, a win32 prefix on the VM's own disk (32-bit
# Wine fails to load its DLLs through a prefix on the shared folder) and
# the desktop held open, then ctest on the i686 tree. The emulated machine
# is about ten times slower: the tests' waits on a condition are scaled
# (tests/support/wait.h) and so is ctest's limit per test program.
wait_scale=${ORVO_WAIT_SCALE:-4}
test_timeout=$((2400 * wait_scale))
in_wine() {
  printf "root='%s'; export ORVO_JOBS=%s ORVO_WAIT_SCALE=%s ORVO_DESKTOP_PREFIX=/var/lib/orvo/wine-desktop; . '%s/scripts/lib.sh'; start_display; start_wine /var/lib/orvo i686; keep_desktop '%s' i686; %s" \
    "$root" "$cpus" "$wait_scale" "$root" "$build/win32/bin" "$1"
}

subset_libraries='^(targa_tests|pixio_.*_tests|imaging_loadimage_tests|hostile_files_tests)$'
subset_scenarios='ViewerLarge.*:ViewerOpen.EachFormat*:ViewerScenario.SaveAsWritesEachFormat*:ViewerEdit.FlipMirror*:BrowserScenario.ThePreviewShows*:BrowserScenario.CopyAndMove*'

cmd=${1:-}; shift || true
case "$cmd" in
  image) build_image ;;
  run) run_in_vm "$@" ;;
  wine) run_in_vm "$(in_wine "$*")" ;;
  ctest)
    run_in_vm "$(in_wine "ctest --test-dir '$build/win32' --timeout $test_timeout --output-on-failure$(printf ' %q' "$@")")" ;;
  ctest-subset)
    run_in_vm "$(in_wine "s=0; ctest --test-dir '$build/win32' -j $cpus --timeout $test_timeout --repeat until-pass:2 --output-on-failure -R '$subset_libraries' || s=1; GTEST_FILTER='$subset_scenarios' ctest --test-dir '$build/win32' --timeout $test_timeout --repeat until-pass:2 --output-on-failure -R '^acceptance_(viewer|browser)_tests\$' || s=1; exit \$s")" ;;
  *) sed -n '2,12p' "$0" >&2; exit 2 ;;
esac
