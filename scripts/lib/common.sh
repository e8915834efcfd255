# What every script starts with: the repository root as the working folder,
# no Python byte-code in the tree, and a check that this user may write the clone.
# Then: packages.sh for need_packages and as_owner, and the stage helpers below.

KELPORA_SELF=$(realpath "$0")
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
KELPORA_ROOT=$PWD
export PYTHONDONTWRITEBYTECODE=1
KELPORA_STARTED=$SECONDS
KELPORA_STAGES=()

# say TEXT: a line of this script's own, on standard error.
say() { echo "$(basename "$0"): $*" >&2; }
die() { say "$@"; exit 1; }

# Root may write anywhere; it hands the clone back to its owner (as_owner) before writing.
check_clone_writable() {
  [ "$(id -u)" -eq 0 ] && return 0
  local owner
  owner=$(stat -c %U . 2>/dev/null || echo "another user")
  [ -w . ] || die "this clone belongs to $owner and $(id -un) may not write it; run the script as $owner."
  local foreign
  foreign=$(find build dist -maxdepth 4 ! -user "$(id -u)" -print -quit 2>/dev/null || true)
  [ -z "$foreign" ] || die "$foreign and others belong to $(stat -c %U "$foreign"), not to $(id -un)" \
    "(left by an earlier run as root?); remove them first: sudo rm -rf build dist"
}
check_clone_writable

# use_build_tmp: temporary files of the build tools go to a folder of this run
# in build/tmp, removed at its end: the cross tools leave empty ones behind. Not
# for Wine, which keeps its server's socket under TMPDIR: a demo and a test run
# must find the same server.
use_build_tmp() {
  export TMPDIR="$KELPORA_ROOT/build/tmp/$$"
  mkdir -p "$TMPDIR"
  trap 'rm -rf "$TMPDIR"' EXIT
}

clock() { local t=$((SECONDS - ${1:-$KELPORA_STARTED})); printf '%d:%02d' $((t / 60)) $((t % 60)); }

# stage NAME [WHAT]: announces the next piece of long work, with the time since the start.
stage() {
  stage_done
  KELPORA_STAGE=$1
  KELPORA_STAGE_STARTED=$SECONDS
  printf '[%5s] %s\n' "$(clock)" "$1${2:+: $2}"
}
stage_done() {
  [ -n "${KELPORA_STAGE:-}" ] || return 0
  KELPORA_STAGES+=("$KELPORA_STAGE $(clock "$KELPORA_STAGE_STARTED")")
  KELPORA_STAGE=""
}

# summary: one line of every stage with its time, and the whole.
summary() {
  stage_done
  local joined="" entry
  for entry in "${KELPORA_STAGES[@]}"; do joined+="${joined:+, }$entry"; done
  printf '[%5s] done: %s\n' "$(clock)" "$joined"
}

# quietly LOG COMMAND...: runs the command with its output in build/logs/LOG.log;
# shows that output only when the command fails.
quietly() {
  local log="$KELPORA_ROOT/build/logs/$1.log"
  shift
  mkdir -p "$(dirname "$log")"
  local status=0
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  # CTest's lines for passing tests are noise beside a failure.
  grep -Ev '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +)' "$log" >&2 || true
  say "failed ($status): $*; the whole output is in ${log#"$KELPORA_ROOT"/}"
  return "$status"
}

# last_line LOG PATTERN: the last line of a quiet command's output that matches.
last_line() { grep -E "$2" "$KELPORA_ROOT/build/logs/$1.log" | tail -n 1; }

jobs() { nproc 2>/dev/null || echo 2; }
