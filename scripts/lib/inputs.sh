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

# signing_identity: the hash of what the deliverables are signed with, "none"
# when unsigned; the certificate read as check_signing (scripts/lib/sign.sh) has it.
signing_identity() {
  if [ -z "${KELPORA_SIGN_PKCS12:-}" ]; then
    echo none
    return
  fi
  local key
  read -r key _ < <({ /usr/bin/python3 scripts/lib/regular_file.py digest "$KELPORA_SIGN_PKCS12" \
    "$KELPORA_CERTIFICATE_LIMIT" && echo "${KELPORA_SIGN_TIMESTAMP:-}"; } 2>/dev/null | sha256sum)
  echo "$key"
}

# The most bytes of the record (scripts/lib/dist.py RECORD_LIMIT) and of the
# certificate (a PKCS#12 file is a few kilobytes) that are read.
KELPORA_RECORD_LIMIT=$((1 << 20))
KELPORA_CERTIFICATE_LIMIT=$((1 << 20))

# dist_record DIST: the text of DIST's record when it is a regular file itself
# of at most KELPORA_RECORD_LIMIT bytes. Never waits: a FIFO or a device put
# there after the look is read without blocking, a link not followed.
dist_record() {
  local record="$1/.kelpora-build" size text LC_ALL=C
  [ -f "$record" ] || return 1
  size=$(stat -c %s -- "$record") && [ "$size" -le "$KELPORA_RECORD_LIMIT" ] || return 1
  text=$(dd if="$record" iflag=nofollow,nonblock bs=$((KELPORA_RECORD_LIMIT + 1)) count=1 status=none) || return 1
  [ "${#text}" -le "$KELPORA_RECORD_LIMIT" ] || return 1
  printf '%s\n' "$text"
}

# dist_matches DIST SOURCES [SIGNING]: whether DIST holds, unchanged, what a
# build of those inputs (and that signing identity, if given) made.
dist_matches() {
  local text word sources signing
  text=$(dist_record "$1") || return 1
  { read -r word sources && read -r word signing; } <<<"$text" || return 1
  [ "$sources" = "$2" ] || return 1
  [ -z "${3:-}" ] || [ "$signing" = "$3" ] || return 1
  # What each name is, first: sha256sum then opens only files the build made, never a FIFO or a device.
  (cd "$1" && only_made "$(tail -n +3 <<<"$text" | cut -c67-)" &&
    tail -n +3 <<<"$text" | sha256sum --check --status --strict -)
}

# only_made NAMES: in DIST, whether each recorded file is a file itself, reached
# through real folders, and the folders the build made hold nothing else: a
# link, or an entry added by hand, makes the next build put DIST right.
only_made() {
  local names=$1 tops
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
