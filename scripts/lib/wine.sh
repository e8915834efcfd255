# Wine for the simulated Windows host: Debian's wine64, a prefix of our own in
# the build tree, and Wine's null display driver, so that the host's main window
# is a real window that needs no X server.
# Needs scripts/lib/packages.sh.

KELPORA_WINE=/usr/lib/wine/wine64          # Debian does not put it on the PATH
KELPORA_WINESERVER=/usr/lib/wine/wineserver
export KELPORA_WINE KELPORA_WINESERVER

need_wine() { need_packages wine64 libwine; }

# use_wine_prefix DIR: points Wine at DIR, quietly, and makes the prefix on first use.
use_wine_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  # No Mono or Gecko installer on the first start: the host needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  [ -f "$WINEPREFIX/.kelpora-ready" ] && return 0
  echo "making the Wine prefix $WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$KELPORA_WINE" wineboot --init >/dev/null 2>&1
  "$KELPORA_WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  "$KELPORA_WINESERVER" -w
  touch "$WINEPREFIX/.kelpora-ready"
}

# build_windows: the seven deliverables into dist/ and the simulated hosts of
# every release into build/windows-hosts/hosts/<year>/ (MinGW, and lld-link for
# the host DLLs).
build_windows() {
  mkdir -p build
  local log=build/windows-build.log
  { bash scripts/build && need_packages g++-mingw-w64-x86-64-win32 && cmake --preset windows-hosts \
      && cmake --build --preset windows-hosts -j "$(jobs)"; } >"$log" 2>&1 \
    || { cat "$log"; echo "the Windows build failed (log: $log)" >&2; return 1; }
}

# start_wine: one Wine server for what follows, ending by itself a minute after
# its last program, with Wine's own helper programs started up front: those
# started later would inherit the host's standard handles and hold them open.
# A server started by hand stays in the foreground, hence the background job;
# if one runs already, this one ends at once.
start_wine() {
  "$KELPORA_WINESERVER" -p60 </dev/null >/dev/null 2>&1 &
  "$KELPORA_WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# stop_wine: ends the prefix's Wine server and its helper programs now, rather
# than a minute after the last program.
stop_wine() { "$KELPORA_WINESERVER" -k >/dev/null 2>&1 || true; }
