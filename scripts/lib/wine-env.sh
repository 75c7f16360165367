# Sourced by the scripts that run Windows programs: a 32-bit Wine prefix
# under the build folder (booted once), an Xvfb on a free display, and a
# persistent wineserver. Call wine_env_start, then wine_env_stop (also done
# on exit).
#   WINE_BUILD_DIR   build folder that holds the prefix (default build/windows)

ux_root=${ux_root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
WINE_BUILD_DIR=${WINE_BUILD_DIR:-$ux_root/build/windows}

export WINEPREFIX="$WINE_BUILD_DIR/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

_ux_xvfb_pid=""
_ux_started_display=""

wine_reg_add() { wine reg add "$@" /f >/dev/null 2>&1 </dev/null; }

wine_prefix_boot() {
  if [ -f "$WINEPREFIX/.ux-ready" ]; then return 0; fi
  echo "wine: booting a 32-bit prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
  # Shell folders that point at the Linux home would let links and pages
  # land outside the prefix: make them real folders.
  local u
  for u in "$WINEPREFIX"/drive_c/users/*; do
    [ -d "$u" ] || continue
    for d in Desktop Documents Downloads Music Pictures Videos Templates; do
      if [ -L "$u/$d" ]; then rm -f "$u/$d"; mkdir -p "$u/$d"; fi
    done
  done
  # No crash dialog: a crash must end the test, not hang it.
  wine_reg_add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
  wine_reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d ''
  # Wine draws title bars itself (there is no window manager) for screenshots.
  wine_reg_add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
  wine_reg_add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N
  wineserver -w
  touch "$WINEPREFIX/.ux-ready"
}

wine_free_display() {
  local n
  for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then echo "$n"; return 0; fi
  done
  return 1
}

wine_env_start() {
  if [ -z "${UX_KEEP_DISPLAY:-}" ]; then
    local n
    n=$(wine_free_display) || { echo "wine: no free X display" >&2; return 1; }
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    _ux_xvfb_pid=$!
    export DISPLAY=":$n"
    _ux_started_display=":$n"
    local i
    for i in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
  trap wine_env_stop EXIT
  wine_prefix_boot
  # A persistent server, warmed with output detached: otherwise Wine's
  # background services inherit the caller's pipes and ctest waits forever.
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$_ux_xvfb_pid" ]; then
    kill "$_ux_xvfb_pid" >/dev/null 2>&1 || true
    wait "$_ux_xvfb_pid" 2>/dev/null || true
    _ux_xvfb_pid=""
  fi
}
