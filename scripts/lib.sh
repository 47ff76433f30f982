# Shared by test.sh and run.sh: configure and build the trees, start a
# display and a persistent wineserver, and stop them again on exit.
toolchain="$root/cmake/toolchain-mingw.cmake"
export ORVO_DEPS_CACHE=${ORVO_DEPS_CACHE:-/var/cache/orvo-deps}

# The deliverables are i686; where this kernel runs no 32-bit process (no
# IA-32 emulation), the same code is built for x86_64 to run under Wine.
# ORVO_RUN_ARCH=x86_64 takes that road where 32-bit processes run too.
run_arch() {
  if [ "${ORVO_RUN_ARCH:-}" != x86_64 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then echo i686; else echo x86_64; fi
}

build_windows() {  # build dir, arch, extra cmake args
  local dir=$1 arch=$2; shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORVO_ARCH="$arch" "$@" >/dev/null
  cmake --build "$dir" -j "${ORVO_JOBS:-$(nproc)}" ${ORVO_TARGETS:+--target $ORVO_TARGETS}
}

build_native() {
  local dir=$1; shift
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "${ORVO_JOBS:-$(nproc)}" ${ORVO_NATIVE_TARGETS:+--target $ORVO_NATIVE_TARGETS}
}

cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}

start_display() {  # a private 24-bit Xvfb (ORVO_SCREEN: its size), unless ORVO_DISPLAY names one
  trap cleanup EXIT
  if [ -n "${ORVO_DISPLAY:-}" ]; then export DISPLAY=$ORVO_DISPLAY; return; fi
  # Xvfb picks a free display itself and says which once it listens: two
  # runs started together, each choosing the first number without a lock,
  # took the same one, and each one's windows then covered the other's.
  local said
  said=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${ORVO_SCREEN:-1024x768}x24" -nolisten tcp 3>"$said" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do [ -s "$said" ] && break; kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
  if [ ! -s "$said" ]; then rm -f "$said"; echo "Xvfb did not start" >&2; return 1; fi
  export DISPLAY=":$(head -n 1 "$said")"
  rm -f "$said"
}

start_wine() {  # build dir, arch: the prefix lives in the build dir
  export ORVO_WINEPREFIX="$1/wine"
  export WINEPREFIX="$ORVO_WINEPREFIX-$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ "$2" = x86_64 ]; then export WINEARCH=win64; else export WINEARCH=win32; fi
  local fresh=; [ -d "$WINEPREFIX" ] || fresh=1
  # The server runs in the prefix's folder: it must exist first.
  mkdir -p "$WINEPREFIX"
  wineserver -p >/dev/null 2>&1
  "$root/scripts/winerun" --arch "$2" wineboot -i >/dev/null 2>&1
  # A prefix made on the emulated i686 machine was seen without its
  # services (the system's setup cut short): COM then finds no other
  # program's class object. Its setup is run again when COM's is missing.
  if ! "$root/scripts/winerun" --arch "$2" reg query 'HKLM\System\CurrentControlSet\Services\RpcSs' >/dev/null 2>&1; then
    "$root/scripts/winerun" --arch "$2" wineboot -u >/dev/null 2>&1
    fresh=1
  fi
  if [ -n "$fresh" ]; then
    # Making a prefix leaves two service managers running: a service that
    # one starts (COM's rpcss, at each CoRegisterClassObject) reports to the
    # other, and every program's COM start-up then waits for it until the
    # start times out. Start the made prefix again with one.
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    wineserver -p >/dev/null 2>&1
    "$root/scripts/winerun" --arch "$2" wineboot >/dev/null 2>&1
  fi
  # No window manager runs on the display: unmanaged windows spare every
  # closing top-level window Wine's 2 s wait for the manager to withdraw it.
  "$root/scripts/winerun" --arch "$2" reg add 'HKCU\Software\Wine\X11 Driver' \
    /v Managed /d N /f >/dev/null 2>&1
  # A crashing test must end, not wait in the debugger's dialog.
  "$root/scripts/winerun" --arch "$2" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /d "" /f >/dev/null 2>&1
}

# Keeps Wine's desktop up for the session (tests/support/desktop_keeper):
# on a slow machine a program that starts it alone may find it late and
# then create no window at all. Arguments: the tree's bin folder, arch.
keep_desktop() {
  local keeper="$1/desktop_keeper.exe" ready=/tmp/orvo-desktop.ready pid
  [ -f "$keeper" ] || return 0
  for _ in 1 2 3 4 5; do
    rm -f "$ready"
    "$root/scripts/winerun" --arch "$2" "$keeper" 'Z:\tmp\orvo-desktop.ready' >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 600); do
      [ -e "$ready" ] && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
  done
  echo "the Wine desktop did not come up" >&2
  return 1
}

