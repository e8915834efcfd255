# Wine for the simulated Windows host: Debian's wine64, a prefix of our own in
# the build tree, and Wine's null display driver, so that the host's main window
# is a real window that needs no X server.
# Needs scripts/lib/common.sh and scripts/lib/packages.sh.
#
# scripts/demo and scripts/test share the prefix and its Wine server: a demo
# holds a shared lock on build/wine.lock while it runs, and a test run ends
# the server at its end only when no demo holds it.

KELPORA_WINE=/usr/lib/wine/wine64          # Debian does not put it on the PATH
KELPORA_WINESERVER=/usr/lib/wine/wineserver
KELPORA_WINE_PACKAGES="wine64 libwine"
export KELPORA_WINE KELPORA_WINESERVER

# use_wine_prefix DIR: points Wine at DIR, quietly, and makes the prefix on first use.
use_wine_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  # No Mono or Gecko installer on the first start: the host needs neither. No
  # debugger on a crash: it would wait for ever for someone to attach.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe="
  unset DISPLAY WAYLAND_DISPLAY
  [ -f "$WINEPREFIX/.kelpora-ready" ] && return 0
  stage "Wine prefix" "$(realpath -m --relative-to="$KELPORA_ROOT" "$WINEPREFIX"), made once"
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 8  # one maker at a time; the other then finds the prefix made
    [ -f "$WINEPREFIX/.kelpora-ready" ] && exit 0
    # Wine says why it refuses a prefix (one of another user, say): show it.
    out=$("$KELPORA_WINE" wineboot --init 2>&1 </dev/null 8>&-) ||
      { echo "$out" | grep -v '^[0-9a-f]*:\(fixme\|err\|warn\):' >&2; die "Wine could not make the prefix $WINEPREFIX"; }
    "$KELPORA_WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 8>&-
    # The same for programs started by hand in this prefix.
    "$KELPORA_WINE" reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d disabled /f >/dev/null 2>&1 8>&-
    "$KELPORA_WINESERVER" -w
    touch "$WINEPREFIX/.kelpora-ready"
  ) 8>"$KELPORA_ROOT/build/wine.lock"
}

# build_windows: the seven deliverables into dist/ and the simulated hosts of
# every release into build/windows-hosts/hosts/<year>/ (MinGW, and lld-link for
# the host DLLs).
build_windows() {
  quietly windows-build bash scripts/build &&
    windows_hosts
}

# windows_hosts: the simulated hosts alone (the deliverables must be built).
windows_hosts() {
  need_packages g++-mingw-w64-x86-64-win32
  { [ -f build/windows-hosts/CMakeCache.txt ] || quietly windows-hosts-configure cmake --preset windows-hosts; } &&
    quietly windows-hosts cmake --build build/windows-hosts -j "$(jobs)"
}

# start_wine: one Wine server for what follows, ending by itself a minute after
# its last program, with Wine's own helper programs started up front: those
# started later would inherit the host's standard handles and hold them open.
# A server started by hand stays in the foreground, hence the background job;
# if one runs already, this one ends at once.
start_wine() {
  "$KELPORA_WINESERVER" -p60 </dev/null >/dev/null 2>&1 9>&- &
  "$KELPORA_WINE" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
}

# hold_wine: a shared lock on the prefix for as long as this script runs (on
# descriptor 9, which no Wine program may inherit: the server would hold it on).
hold_wine() {
  exec 9>"$KELPORA_ROOT/build/wine.lock"
  flock -s 9
}

# stop_wine: ends the prefix's Wine server and its helper programs now, rather
# than a minute after the last program, unless a demo still uses them.
stop_wine() {
  (
    flock -n 9 || exit 0
    "$KELPORA_WINESERVER" -k >/dev/null 2>&1 || true
  ) 9>"$KELPORA_ROOT/build/wine.lock"
}
