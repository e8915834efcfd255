# What every script starts with: the repository root as the working folder,
# no Python byte-code in the tree, and a check that this user may write the clone.
# Then: packages.sh for need_packages and as_owner, and the stage helpers below.

# Parameter expansions, not programs: a warm demo starts in a fifth of a second.
KELPORA_NAME="scripts/${0##*/}"
KELPORA_SELF="$PWD/$0"
[[ $0 == /* ]] && KELPORA_SELF=$0
cd "${BASH_SOURCE[0]%/*}/../.."
KELPORA_ROOT=$PWD
export PYTHONDONTWRITEBYTECODE=1
# The clock of the whole run, kept when the script runs again as the clone's owner.
export KELPORA_T0=${KELPORA_T0:-$EPOCHSECONDS}
KELPORA_STAGES=()

# say TEXT: a line of this script's own, on standard error.
say() { echo "$KELPORA_NAME: $*" >&2; }
die() { say "$@"; exit 1; }

# usage_options "$@": answers -h and --help with the script's usage line,
# KELPORA_USAGE, which every script sets before it sources this file.
usage_options() {
  [ -n "${KELPORA_USAGE:-}" ] || return 0  # a script that answers them itself
  case "${1:-}" in -h | --help) echo "usage: $KELPORA_USAGE"; exit 0 ;; esac
}
# usage_error TEXT: a wrong argument: what is wrong, the usage line, exit 2.
usage_error() {
  say "$*"
  echo "usage: $KELPORA_USAGE" >&2
  exit 2
}
# not_taken ARG: an argument the script does not take, in the words every script uses.
not_taken() { usage_error "'$1' is not an argument it takes"; }
usage_options "$@"

# Root may write anywhere; it hands the clone back to its owner (as_owner) before writing.
check_clone_writable() {
  [ "$EUID" -eq 0 ] && return 0
  local owner
  owner=$(stat -c %U . 2>/dev/null || echo "another user")
  [ -w . ] || die "this clone belongs to $owner and $(id -un) may not write it; run the script as $owner."
  local foreign
  foreign=$(find build dist -maxdepth 4 ! -user "$EUID" -print -quit 2>/dev/null || true)
  [ -z "$foreign" ] || die "$foreign and others belong to $(stat -c %U "$foreign"), not to $(id -un)" \
    "(left by an earlier run as root?); remove them first: sudo rm -rf build dist"
}
check_clone_writable

# use_build_tmp: temporary files of the build tools go to a folder of this run
# in build/tmp, removed at its end: the cross tools leave empty ones behind.
# Wine keeps its server's socket under its own TMPDIR (scripts/lib/wine.sh).
# A run killed before its end (SIGKILL runs no trap) leaves its folder: the
# next run removes the folders of processes that no longer exist. A folder is
# named PID.START, START the time the process started, so that a process that
# got a dead run's number later does not keep its folder.
use_build_tmp() {
  local dead
  for dead in "$KELPORA_ROOT"/build/tmp/*; do
    [ -d "$dead" ] && ! run_alive "${dead##*/}" && rm -rf "$dead"
  done
  export TMPDIR="$KELPORA_ROOT/build/tmp/$$.$(process_start $$)"
  mkdir -p "$TMPDIR"
  at_exit "rm -rf '$TMPDIR'"
}
# process_start PID: when the process started (clock ticks since boot), empty if there is none.
process_start() {
  local stat
  { read -r stat </proc/"$1"/stat; } 2>/dev/null || return 0
  stat=${stat##*) }  # its name, in parentheses, may hold blanks
  read -r -a stat <<<"$stat"
  echo "${stat[19]}"
}
# run_alive PID.START: whether that run's process still exists (a bare PID, of an earlier layout, too).
run_alive() {
  local pid=${1%%.*} start
  [[ $pid =~ ^[0-9]+$ ]] || return 0  # not a run's folder: left alone
  start=$(process_start "$pid")
  [ -n "$start" ] && { [[ $1 != *.* ]] || [ "${1#*.}" = "$start" ]; }
}

# at_exit COMMAND: one more thing to do when the script ends, whatever else is to be done.
KELPORA_AT_EXIT=""
at_exit() {
  KELPORA_AT_EXIT+="$1;"
  trap "$KELPORA_AT_EXIT" EXIT
}

clock() { local t=$((EPOCHSECONDS - ${1:-$KELPORA_T0})); printf '%d:%02d' $((t / 60)) $((t % 60)); }

# stage NAME [WHAT]: announces the next piece of long work, with the time since the start.
stage() {
  stage_done
  KELPORA_STAGE=$1
  KELPORA_STAGE_STARTED=$EPOCHSECONDS
  # A script run again as the clone's owner is already in the stage it announced.
  if [ "${KELPORA_ANNOUNCED:-}" = "$1" ]; then
    KELPORA_ANNOUNCED=""
    return 0
  fi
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

# ticking WHAT COMMAND...: runs the command; while it runs, a line every 10 s
# says that WHAT still runs, so that a long step is never a long silence.
ticking() {
  local what=$1 started=$EPOCHSECONDS
  shift
  if [ "${KELPORA_TICKS:-}" = runner ]; then "$@"; return; fi  # the runner's ticker speaks for all
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    while :; do
      sleep 10 & nap=$!
      wait "$nap"
      printf '[%5s]         %s: still running (%s)\n' "$(clock)" "$what" "$(clock "$started")"
    done
  ) 9>&- &
  local ticker=$! status=0
  "$@" || status=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  return "$status"
}

# quietly LOG COMMAND...: runs the command with its output in build/logs/LOG.log;
# shows that output only when the command fails (or writes it to the file
# KELPORA_FAILURE_TO, for a runner to show later), and says every 10 s that it
# runs, unless a runner does (scripts/lib/runner.sh).
quietly() {
  local log="$KELPORA_ROOT/build/logs/$1.log" name=$1
  shift
  mkdir -p "$(dirname "$log")"
  local status=0
  if [ "${KELPORA_TICKS:-}" = runner ]; then
    to_log "$log" "$@" || status=$?
  else
    ticking "$name" to_log "$log" "$@" || status=$?
  fi
  [ "$status" -eq 0 ] && return 0
  # CTest's lines for passing tests are noise beside a failure.
  grep -Ev '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +)' "$log" >"${KELPORA_FAILURE_TO:-/dev/stderr}" || true
  [ -n "${KELPORA_FAILURE_TO:-}" ] ||
    say "failed ($status): $name: $*; the whole output is in ${log#"$KELPORA_ROOT"/}"
  return "$status"
}

# With KELPORA_TALK set, the command's descriptor 19 is this script's standard
# error, on which a run that waits for a lock says so (locked) though its
# output goes to the log. Only for builds: a Wine program must not inherit it.
to_log() {
  local log=$1
  shift
  if [ -n "${KELPORA_TALK:-}" ]; then
    "$@" 19>&2 >"$log" 2>&1 </dev/null
  else
    "$@" >"$log" 2>&1 </dev/null
  fi
}

# last_line LOG PATTERN: the last line of a quiet command's output that matches.
last_line() { grep -E "$2" "$KELPORA_ROOT/build/logs/$1.log" | tail -n 1; }

jobs() { nproc 2>/dev/null || echo 2; }
# parallel: the -j of a build: none under a runner's jobserver, which make then takes from MAKEFLAGS.
parallel() { [[ ${MAKEFLAGS:-} == *jobserver-auth* ]] || echo "-j$(jobs)"; }

# locked LOCK WHAT COMMAND...: runs the command holding build/locks/LOCK.lock
# alone; a run that has to wait for another says so first.
locked() {
  local lock="$KELPORA_ROOT/build/locks/$1.lock" what=$2
  shift 2
  mkdir -p "${lock%/*}"
  (
    if ! flock -n 8; then
      local line="        waiting for another run that is building $what"
      { echo "$line" >&19; } 2>/dev/null || echo "$line" >&2
      flock 8
    fi
    "$@" 8>&-
  ) 8>"$lock"
}
