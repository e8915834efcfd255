# What dist/ and the simulated Windows hosts are made from, by content: a
# build is skipped, and no build tool runs, when the hash of its inputs is the
# one its last successful run recorded and its files are still those it made.
# Needs scripts/lib/common.sh.

# Every file the deliverables, the bundle and the Windows hosts are made from,
# and the scripts that make them. More than each needs: a change to one of
# them costs a build tool's no-op check, a missed input a stale file.
KELPORA_INPUTS=(host command memory messages platform builds simhost CMakeLists.txt CMakePresets.json
  LICENSE scripts/build scripts/lib)

# source_key: the hash of the inputs, names and bytes.
source_key() {
  local key
  read -r key _ < <(find "${KELPORA_INPUTS[@]}" -type f ! -name '*.pyc' -print0 | LC_ALL=C sort -z |
    xargs -0 sha256sum | sha256sum)
  echo "$key"
}

# signing_identity: the hash of what the deliverables are signed with, "none" when unsigned.
signing_identity() {
  if [ -z "${KELPORA_SIGN_PKCS12:-}" ]; then
    echo none
    return
  fi
  local key
  read -r key _ < <({ sha256sum <"$KELPORA_SIGN_PKCS12" && echo "${KELPORA_SIGN_TIMESTAMP:-}"; } 2>/dev/null |
    sha256sum)
  echo "$key"
}

# dist_matches DIST SOURCES [SIGNING]: whether DIST holds, unchanged, what a
# build of those inputs (and that signing identity, if given) made.
dist_matches() {
  local record="$1/.kelpora-build" word sources signing
  { read -r word sources && read -r word signing; } 2>/dev/null <"$record" || return 1
  [ "$sources" = "$2" ] || return 1
  [ -z "${3:-}" ] || [ "$signing" = "$3" ] || return 1
  (cd "$1" && tail -n +3 .kelpora-build | sha256sum --check --status --strict - && only_made)
}

# only_made: in DIST, whether each recorded file is a file itself, reached
# through real folders, and the folders the build made hold nothing else: a
# link, or an entry added by hand, makes the next build put DIST right.
only_made() {
  local names tops
  names=$(tail -n +3 .kelpora-build | cut -c67-)
  mapfile -t tops < <(sed 's|/.*||' <<<"$names" | LC_ALL=C sort -u)
  [ "$(find -P "${tops[@]}" -printf '%y %p\n' 2>/dev/null | LC_ALL=C sort)" = "$(awk '{
    print "f " $0; n = split($0, part, "/"); folder = part[1]
    for (i = 2; i <= n; i++) { print "d " folder; folder = folder "/" part[i] } }' <<<"$names" | LC_ALL=C sort -u)" ]
}

# hosts_match SOURCES: whether the simulated Windows hosts were last built from those inputs.
hosts_match() {
  local recorded
  read -r recorded 2>/dev/null <build/windows-hosts/.kelpora-build || return 1
  [ "$recorded" = "$1" ]
}
