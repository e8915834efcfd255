# Wine for the simulated Windows host: Debian's wine64, a prefix of our own in
# the build tree, and Wine's null display driver, so that the host's main window
# is a real window that needs no X server.
# Needs scripts/lib/common.sh and scripts/lib/packages.sh.
#
# scripts/demo and scripts/test share the prefix and its Wine server: a demo
# holds a shared lock on build/locks/wine.lock while it runs, and a test run ends
# the server at its end only when no demo holds it.

KELPORA_WINE=/usr/lib/wine/wine64          # Debian does not put it on the PATH
KELPORA_WINESERVER=/usr/lib/wine/wineserver
# Wine's own DLLs and programs, of which a new prefix holds 600 MB of copies.
KELPORA_WINE_OWN=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
KELPORA_WINE_PACKAGES="wine64 libwine"
# Seconds for which a start of Wine keeps its helpers running (start_wine),
# and for which the server outlives its last program.
KELPORA_WINE_KEEP=300
export KELPORA_WINE KELPORA_WINESERVER

# wine_fixed_layout SCRIPT ARG...: the bash script run again with its
# arguments, once, without address space randomisation for it and all that it
# starts, where Linux allows it (not in every container). Debian's Wine has no
# preloader, which would reserve Wine's fixed addresses before anything else is
# mapped: with the heap placed at random anywhere in the 1 GB above the loader,
# about one start in eight thousand found the shared user data's address taken
# and ended at once, with code 1 and, on a quiet prefix, no word.
wine_fixed_layout() {
  local personality
  read -r personality 2>/dev/null </proc/self/personality || return 0
  ((0x$personality & 0x40000)) && return 0  # ADDR_NO_RANDOMIZE
  setarch "$HOSTTYPE" --addr-no-randomize true 2>/dev/null || return 0
  exec setarch "$HOSTTYPE" --addr-no-randomize bash "$@"
}

# use_wine_prefix DIR: points Wine at DIR, quietly, and makes the prefix on first use.
use_wine_prefix() {
  wine_env "$1"
  make_wine_prefix
}

# wine_env DIR: points Wine at DIR, quietly. Everything Wine writes stays in
# build/: the server's socket and lock (Debian's Wine keeps them under TMPDIR),
# and what the desktop integration and the font cache would put in the home
# folder (XDG folders; the menu builder is off).
wine_env() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export TMPDIR="$KELPORA_ROOT/build/wine-tmp"
  export XDG_CONFIG_HOME="$KELPORA_ROOT/build/wine-home/config" XDG_DATA_HOME="$KELPORA_ROOT/build/wine-home/data"
  export XDG_CACHE_HOME="$KELPORA_ROOT/build/wine-home/cache"
  # No Mono or Gecko installer on the first start: the host needs neither. No
  # debugger on a crash: it would wait for ever for someone to attach.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
  [ -d "$TMPDIR" ] || mkdir -p "$TMPDIR"
}

# make_wine_prefix: the prefix of wine_env, made once for this Wine: one that
# another Wine made is made anew (its updates are off: link_wine_own).
make_wine_prefix() {
  local wine made=""
  wine=$("$KELPORA_WINE" --version)
  { read -r made <"$WINEPREFIX/.kelpora-ready"; } 2>/dev/null || true
  [ "$made" = "$wine" ] && return 0
  stage "Wine prefix" "$(realpath -m --relative-to="$KELPORA_ROOT" "$WINEPREFIX"), made once"
  mkdir -p "$(dirname "$WINEPREFIX")" "$KELPORA_ROOT/build/locks"
  (
    flock 8  # one maker at a time, and no demo using it; the other then finds the prefix made
    made=""
    { read -r made <"$WINEPREFIX/.kelpora-ready"; } 2>/dev/null || true
    [ "$made" = "$wine" ] && exit 0
    if [ -f "$WINEPREFIX/.kelpora-ready" ]; then
      echo "the Wine prefix was made by ${made:-an earlier version of these scripts}: made anew for $wine" >&2
      "$KELPORA_WINESERVER" -k >/dev/null 2>&1 8>&- || true
      rm -rf "$WINEPREFIX"
    fi
    make_prefix() {
      # Wine says why it refuses a prefix (one of another user, say): show it.
      out=$("$KELPORA_WINE" wineboot --init 2>&1 </dev/null 8>&-) ||
        { echo "$out" | grep -v '^[0-9a-f]*:\(fixme\|err\|warn\):' >&2; die "Wine could not make the prefix $WINEPREFIX"; }
      "$KELPORA_WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 8>&-
      # The same for programs started by hand in this prefix.
      "$KELPORA_WINE" reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d disabled /f >/dev/null 2>&1 8>&-
      "$KELPORA_WINESERVER" -w
      link_wine_own
    }
    ticking "Wine prefix" make_prefix
    echo "$wine" >"$WINEPREFIX/.kelpora-ready"
  ) 8>"$KELPORA_ROOT/build/locks/wine.lock"
}

# link_wine_own: the prefix's copies of Wine's own DLLs and programs made
# links to Wine's files, which Wine loads the same. Wine rewrites these files
# in place when it updates a prefix, and would write through the links into
# its own: the prefix's updates are off (Wine's "disable"), and a prefix of
# another Wine is made anew instead.
link_wine_own() {
  local file
  echo disable >"$WINEPREFIX/.update-timestamp"
  for file in "$WINEPREFIX"/drive_c/windows/system32/* "$WINEPREFIX"/drive_c/windows/*.exe; do
    [ -f "$file" ] && [ ! -L "$file" ] && cmp -s "$file" "$KELPORA_WINE_OWN/${file##*/}" || continue
    ln -sf "$KELPORA_WINE_OWN/${file##*/}" "$file"
  done
}

# clone_wine_prefix DIR: a prefix of its own at DIR, and so a Wine server of
# its own, made from the prefix of wine_env in a moment: what Wine only reads
# (programs, DLLs, code pages, themes, fonts) is hard links, what it or a
# program writes a copy: the prefix's own files (the registry), the .ini, .inf
# and .pnf files, the users' folders. One Wine server serves its programs one
# request at a time, and a load/unload soak keeps one busy by itself.
clone_wine_prefix() {
  local dir=$1
  [ -f "$WINEPREFIX/.kelpora-ready" ] || { echo "no Wine prefix to clone at $WINEPREFIX" >&2; return 1; }
  # A clone of the prefix that this Wine made (a copy of its record).
  cmp -s "$dir/.kelpora-ready" "$WINEPREFIX/.kelpora-ready" && return 0
  rm -rf "$dir.new"
  mkdir -p "$(dirname "$dir")"
  cp -al "$WINEPREFIX" "$dir.new"
  find "$dir.new" -type f \( ! -path "$dir.new/*/*" -o -name '*.ini' -o -name '*.inf' -o -name '*.pnf' \
    -o -path "$dir.new/drive_c/users/*" -o -path "$dir.new/drive_c/ProgramData/*" \) \
    -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} +
  rm -f "$dir.new"/.kelpora-keeper.*  # the keeper is the original's
  rm -rf "$dir"
  mv "$dir.new" "$dir"
}

# windows_hosts [SOURCES]: the simulated hosts of every release into
# build/windows-hosts/hosts/<year>/ (MinGW, and lld-link for the host DLLs), under
# the lock of their build tree; recorded as made from SOURCES (scripts/lib/inputs.sh) when done.
windows_hosts() {
  need_packages $KELPORA_HOSTS_PACKAGES
  local sources=${1:-$(source_key)}
  build_hosts() {
    { configured_as build/windows-hosts -DKELPORA_RELEASE=all -DCMAKE_BUILD_TYPE=Release \
      "-DCMAKE_TOOLCHAIN_FILE=$KELPORA_ROOT/builds/mingw-w64.cmake" >/dev/null ||
      cmake --preset windows-hosts || cmake --fresh --preset windows-hosts; } &&
      cmake --build build/windows-hosts $(parallel) &&
      echo "$sources" >build/windows-hosts/.kelpora-build
  }
  quietly windows-hosts locked windows-hosts build/windows-hosts build_hosts
}

# start_wine: one Wine server for what follows, with Wine's own helper
# programs running before any host starts: a helper started by a host (the
# desktop process, when the host makes its window) takes the host's standard
# error and holds it long after the host ended (scripts/demo gives its host a
# file of its own for it all the same). The helpers end with
# the last program of the prefix, so a host of our own (the 2026 one, the same
# for any year) idles for KELPORA_WINE_KEEP seconds of real time to keep them:
# a demo started meanwhile finds it in the record and starts at once, with no
# program to start first. The server ends KELPORA_WINE_KEEP seconds after the
# last program.
start_wine() {
  local record="$WINEPREFIX/.kelpora-keeper.pid" pid started
  # The record names the keeper by its process id and the moment it started:
  # ids come round again within seconds on a busy machine, and another run's
  # host could hold the recorded one.
  keeper_runs() {
    read -r pid started 2>/dev/null <"$record" && [ -n "$started" ] && [ "$(process_start "$pid")" = "$started" ]
  }
  keeper_runs && return 0
  # A first start of the prefix takes seconds, or waits for another run's: said every 10 s.
  ticking "Wine start" start_keeper
}
start_keeper() {
  (
    flock 8
    keeper_runs && exit 0
    local ready="$WINEPREFIX/.kelpora-keeper.out" keeper="$KELPORA_ROOT/build/windows-hosts/hosts/2026/simhost.exe"
    rm -f "$ready"
    # The demos' server and keeper outlive the script that started them, for
    # the next demo: without its mark (scripts/lib/processes.sh). A clone's end with its step.
    local unmarked=()
    [ "$WINEPREFIX" != "$KELPORA_ROOT/build/wine" ] || unmarked=(env -u KELPORA_RUN_ID)
    # In a session of its own: Ctrl+C at a demo must not end what other runs use.
    setsid "${unmarked[@]}" "$KELPORA_WINESERVER" -p"$KELPORA_WINE_KEEP" </dev/null >/dev/null 2>&1 8>&- 9>&- || true
    if [ ! -f "$keeper" ]; then
      # No host built yet: the helpers started by a program of Wine's, for this run only.
      "$KELPORA_WINE" cmd /c exit </dev/null >/dev/null 2>&1 8>&- 9>&- || true
      exit 0
    fi
    # A clone's keeper is there until its stage ends the clone's server
    # (tests/run/step --wine): a stage may run longer than the demos' keeper idles.
    local keep=$KELPORA_WINE_KEEP
    case $WINEPREFIX in "$KELPORA_ROOT"/build/wine-clones/*) keep=3600 ;; esac
    printf 'CLOCK REAL\nIDLE %d\nQUIT\n' $((keep * 1000)) |
      setsid "${unmarked[@]}" "$KELPORA_WINE" "$keeper" >"$ready" 2>&1 8>&- 9>&- &
    local keeper_pid=$!
    echo "$keeper_pid $(process_start "$keeper_pid")" >"$record"
    # Its first line comes once it has made its window, and with it the helpers.
    local waited=0
    until [ -s "$ready" ] || [ "$waited" -ge 600 ] || ! kill -0 "$keeper_pid" 2>/dev/null; do
      sleep 0.05
      waited=$((waited + 1))
    done
  ) 8>"$WINEPREFIX/.kelpora-keeper.lock"
}

# hold_wine: a shared lock on the prefix for as long as this script runs (on
# descriptor 9, which no Wine program may inherit: the server would hold it on).
hold_wine() {
  mkdir -p "$KELPORA_ROOT/build/locks"
  exec 9>"$KELPORA_ROOT/build/locks/wine.lock"
  flock -s 9
}

# stop_wine: ends the prefix's Wine server and its helper programs now, rather
# than when it times out, unless a demo still uses them.
stop_wine() {
  (
    flock -n 9 || exit 0
    "$KELPORA_WINESERVER" -k >/dev/null 2>&1 || true
  ) 9>"$KELPORA_ROOT/build/locks/wine.lock"
}
