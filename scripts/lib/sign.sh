# Authenticode signing of the deliverables and the Windows Installer package, when a code-signing certificate is
# given; without one the files stay unsigned and the same bytes on every build.
#   KELPORA_SIGN_PKCS12     the certificate and its key, a PKCS#12 (.pfx/.p12) file
#   KELPORA_SIGN_PASSWORD   its password (may be unset for a file without one)
#   KELPORA_SIGN_TIMESTAMP  optional: an RFC 3161 time-stamping server's URL, so
#                           that signatures stay valid after the certificate expires
#   KELPORA_SIGN_TIME_LIMIT optional: seconds each file's signing may take, 60 by
#                           default, 1 to KELPORA_SIGN_TIME_MAX: a time-stamping
#                           server that takes the connection and never answers
#                           must not hold the build (and 0 would be no limit to timeout)
# Needs scripts/lib/packages.sh and scripts/lib/inputs.sh.

KELPORA_SIGN_TIME_MAX=3600

# check_signing: whether the settings make sense, before anything is built or found up to date.
check_signing() {
  if [ -z "${KELPORA_SIGN_PKCS12:-}" ]; then
    if [ -n "${KELPORA_SIGN_PASSWORD:-}" ]; then
      echo "KELPORA_SIGN_PASSWORD is set but KELPORA_SIGN_PKCS12 is not: nothing to sign with" >&2
      return 1
    fi
    return 0
  fi
  # A regular file of a bounded size, looked at without waiting: a FIFO or a link to /dev/zero would hold the build.
  local why
  why=$(/usr/bin/python3 scripts/lib/regular_file.py digest "$KELPORA_SIGN_PKCS12" "$KELPORA_CERTIFICATE_LIMIT" \
    2>&1 >/dev/null) || { echo "cannot read KELPORA_SIGN_PKCS12: ${why:-$KELPORA_SIGN_PKCS12}" >&2; return 1; }
  local limit=${KELPORA_SIGN_TIME_LIMIT-60}
  [[ $limit =~ ^[1-9][0-9]{0,5}$ ]] && [ "$limit" -le "$KELPORA_SIGN_TIME_MAX" ] || {
    echo "KELPORA_SIGN_TIME_LIMIT is '$limit', not a number of seconds from 1 to $KELPORA_SIGN_TIME_MAX" >&2
    return 1
  }
}

# sign_deliverables DIR: signs every .arx in DIR in place.
sign_deliverables() {
  sign_files "$1"/*.arx
}

# sign_files FILE...: signs each file in place (a PE file or a Windows
# Installer package: osslsigncode signs both), when a certificate is given.
sign_files() {
  check_signing || return 1
  [ -n "${KELPORA_SIGN_PKCS12:-}" ] || return 0
  need_packages osslsigncode
  local timestamp=()
  [ -n "${KELPORA_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$KELPORA_SIGN_TIMESTAMP")
  local file signed site out status limit=${KELPORA_SIGN_TIME_LIMIT-60}
  site=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["site"])' builds/releases.json)
  for file in "$@"; do
    signed="$file.signed"
    # The password goes in on standard input: never on a command line, which
    # every user of the machine can read. osslsigncode 2.5 (Debian 12) reads
    # "-readpass -" as a file named "-"; /dev/stdin works in 2.5 and later.
    # It prints its errors on standard output: they are kept and shown.
    # osslsigncode sets no time limit of its own on the time-stamping server.
    status=0
    out=$(printf '%s' "${KELPORA_SIGN_PASSWORD:-}" |
      timeout --kill-after=5 "$limit" osslsigncode sign -pkcs12 "$KELPORA_SIGN_PKCS12" -readpass /dev/stdin \
        -h sha256 -n "kelpora" -i "$site" "${timestamp[@]}" -in "$file" -out "$signed" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
      rm -f "$signed"
      echo "$out" | grep -v '^Succeeded$' >&2 || true
      if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "osslsigncode did not finish within ${limit} s (KELPORA_SIGN_TIME_LIMIT)${KELPORA_SIGN_TIMESTAMP:+: no answer from the time-stamping server $KELPORA_SIGN_TIMESTAMP}" >&2
      fi
      echo "signing $(basename "$file") failed" >&2
      return 1
    fi
    mv "$signed" "$file"
  done
  echo "signed $(for file in "$@"; do basename "$file"; done | paste -sd ' ') with $(basename "$KELPORA_SIGN_PKCS12")"
}
