# What every script starts with: the repository root as the working folder,
# no Python byte-code in the tree, and a check that this user may write the clone.
# Then: packages.sh for need_packages and as_owner, and the stage helpers below.

# Parameter expansions, not programs: a warm demo starts in a fifth of a second.
KELPORA_NAME="scripts/${0##*/}"
# The command that the user typed, for advice to type it again: a script that
# another started names the first.
export KELPORA_TYPED=${KELPORA_TYPED:-$KELPORA_NAME}
KELPORA_SELF="$PWD/$0"
[[ $0 == /* ]] && KELPORA_SELF=$0
cd "${BASH_SOURCE[0]%/*}/../.."
KELPORA_ROOT=$PWD
export PYTHONDONTWRITEBYTECODE=1
. scripts/lib/processes.sh
# This script's mark on all it starts, and its guard (scripts/lib/processes.sh);
# a script run again (as the clone's owner, or without address randomisation)
# is the same process, and keeps both.
KELPORA_OWN_RUN="$KELPORA_ROOT#$$.$(process_start $$)"
if [ "${KELPORA_RUN_ID:-}" != "$KELPORA_OWN_RUN" ]; then
  export KELPORA_RUN_ID=$KELPORA_OWN_RUN
  setpriv --pdeathsig TERM env -u KELPORA_RUN_ID bash scripts/lib/processes.sh run_guard "$KELPORA_RUN_ID" $$ \
    </dev/null >/dev/null 2>&1 &
fi
# The clock of the whole run, kept when the script runs again as the clone's owner.
export KELPORA_T0=${KELPORA_T0:-$EPOCHSECONDS}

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

# foreign_file UID FOLDER...: the first file in the folders (4 levels deep)
# that belongs to another user than UID, and its owner ("PATH<tab>OWNER").
# What find takes for another user's is looked at once more: a run's temporary
# files come and go, and one that vanished between find's reading of its
# folder and its look at the file belongs to no one.
foreign_file() {
  local want=$1 path uid who
  shift
  while IFS= read -r -d '' path; do
    uid=$(stat -c %u -- "$path" 2>/dev/null) || continue  # gone meanwhile
    [ "$uid" != "$want" ] || continue
    who=$(stat -c %U -- "$path" 2>/dev/null) || continue
    [ "$who" != UNKNOWN ] || who="user $uid"
    printf '%s\t%s\n' "$path" "$who"
    return 0
  done < <(find "$@" -maxdepth 4 ! -user "$want" -print0 2>/dev/null)
}

# Root may write anywhere; it hands the clone back to its owner (as_owner) before writing.
check_clone_writable() {
  [ "$EUID" -eq 0 ] && return 0
  local owner foreign
  owner=$(stat -c %U . 2>/dev/null || echo "another user")
  [ -w . ] || die "this clone belongs to $owner and $(id -un) may not write it; run the script as $owner."
  foreign=$(foreign_file "$EUID" build dist)
  [ -z "$foreign" ] || die "${foreign%%$'\t'*} and maybe others belong to ${foreign#*$'\t'}, not to $(id -un)" \
    "(left by an earlier run as ${foreign#*$'\t'}?); remove them first, as root: sudo rm -rf build dist"
}
check_clone_writable
# What a run killed outright with its guard left (kill -9 of a process group), ended and said.
KELPORA_LEFT=$(end_leftovers "$KELPORA_ROOT")
[ -z "$KELPORA_LEFT" ] || say "$KELPORA_LEFT"

# use_build_tmp: temporary files of the build tools go to a folder of this run
# in build/tmp, removed at its end: the cross tools leave empty ones behind.
# Wine keeps its server's socket under its own TMPDIR (scripts/lib/wine.sh).
# A run killed before its end (SIGKILL runs no trap) leaves its folder: the
# next run removes the folders of processes that no longer exist. A folder is
# named PID.START, START the time the process started, so that a process that
# got a dead run's number later does not keep its folder.
use_build_tmp() {
  sweep_build_tmp
  export TMPDIR="$KELPORA_ROOT/build/tmp/$$.$(process_start $$)"
  mkdir -p "$TMPDIR"
  # Not an error of the script's: a program that its tests left to others (an
  # endings case's Wine) may still write there; the next run removes the rest.
  at_exit "rm -rf '$TMPDIR' 2>/dev/null || true"
}
# run_alive PID.START: whether that run's process still exists (a bare PID, of an earlier layout, too).
run_alive() {
  local pid=${1%%.*} start
  [[ $pid =~ ^[0-9]+$ ]] || return 0  # not a run's folder: left alone
  start=$(process_start "$pid")
  [ -n "$start" ] && { [[ $1 != *.* ]] || [ "${1#*.}" = "$start" ]; }
}
# sweep_build_tmp: the folders in build/tmp of runs whose process is gone.
sweep_build_tmp() {
  local dead
  for dead in "$KELPORA_ROOT"/build/tmp/*; do
    [ -d "$dead" ] && ! run_alive "${dead##*/}" && rm -rf "$dead"
  done
  return 0
}
# in_build_tmp COMMAND...: the command with TMPDIR in build/ (a folder of its
# own, named as use_build_tmp's, removed after it), unless TMPDIR is in build/ already.
in_build_tmp() {
  if [[ ${TMPDIR:-} == "$KELPORA_ROOT/build/"* ]]; then "$@"; return; fi
  # BASHPID read here: inside $(...) it would be the substitution's own.
  local pid=$BASHPID
  local tmp="$KELPORA_ROOT/build/tmp/$pid.$(process_start "$pid")" status=0
  mkdir -p "$tmp"
  TMPDIR=$tmp "$@" || status=$?
  rm -rf "$tmp"
  return "$status"
}

# at_exit COMMAND: one more thing to do when the script ends, whatever else is
# to be done; Ctrl+C, TERM and a closed terminal (HUP) too end it through its
# EXIT trap. The first: whatever the script started ends with it.
KELPORA_AT_EXIT=""
at_exit() {
  KELPORA_AT_EXIT+="$1;"
  trap "$KELPORA_AT_EXIT" EXIT
  [ -n "$(trap -p INT)" ] || trap 'exit 130' INT
  [ -n "$(trap -p TERM)" ] || trap 'exit 143' TERM
  [ -n "$(trap -p HUP)" ] || trap 'exit 129' HUP
}
end_own_run() { end_run "$KELPORA_OWN_RUN"; }
at_exit end_own_run

# wait_for PID: the job's exit code. A signal whose trap does not end the
# script (CONT) cuts a wait short: then it waits again. Long commands run as
# jobs waited for so: a trapped TERM or HUP is acted on at once, where a
# command in the foreground would first run to its end.
wait_for() {
  local code=0
  wait "$1" || code=$?
  while [ "$code" -gt 128 ] && kill -0 "$1" 2>/dev/null; do
    code=0
    wait "$1" || code=$?
  done
  # Ended between the cut-short wait and the look: one more wait gives its own code.
  if [ "$code" -gt 128 ]; then
    code=0
    wait "$1" 2>/dev/null || code=$?
  fi
  return "$code"
}

clock() { local t=$((EPOCHSECONDS - ${1:-$KELPORA_T0})); printf '%d:%02d' $((t / 60)) $((t % 60)); }

# stage NAME [WHAT]: announces the next piece of long work, with the time since the start.
stage() {
  KELPORA_STAGE=$1
  # A script run again as the clone's owner is already in the stage it announced.
  if [ "${KELPORA_ANNOUNCED:-}" = "$1" ]; then
    KELPORA_ANNOUNCED=""
    return 0
  fi
  printf '[%5s] %s\n' "$(clock)" "$1${2:+: $2}"
  KELPORA_SAID=$EPOCHSECONDS
}
# stage_done: out of the stage (a script run again as the clone's owner is told the stage it is in).
stage_done() { KELPORA_STAGE=""; }

# ticking WHAT COMMAND...: runs the command; while it runs, a line on standard
# error says that WHAT still runs, 10 s after
# this script last said anything and every 10 s after that, so that a long
# step, or several in a row, is never a long silence.
KELPORA_SAID=$EPOCHSECONDS
ticking() {
  local what=$1 started=$EPOCHSECONDS first parent=$BASHPID end=$'\n'
  shift
  first=$((10 - (EPOCHSECONDS - KELPORA_SAID)))
  [ "$first" -ge 1 ] || first=1
  # On a terminal a line ends with a carriage return too: a sudo that runs apt
  # in a pseudo-terminal of its own leaves ours raw meanwhile.
  [ ! -t 2 ] || end=$'\r\n'
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    # A look every second: a ticker whose script was killed outright ends too.
    left=$first
    while kill -0 "$parent" 2>/dev/null; do
      sleep 1 & nap=$!
      # A nap ended by a signal is the script's end, whose sweep signals what
      # carries its mark: the nap does, and this subshell, a fork, does not show it.
      wait "$nap" || exit 0
      left=$((left - 1))
      [ "$left" -le 0 ] || continue
      left=10
      printf '[%5s]         %s: still running (%s)%s' "$(clock)" "$what" "$(clock "$started")" "$end" >&2
    done
  ) </dev/null 8>&- 9>&- &
  local ticker=$! status=0
  "$@" &
  wait_for $! || status=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  # When the ticker last spoke, as it spoke at fixed times.
  local ran=$((EPOCHSECONDS - started))
  [ "$ran" -lt "$first" ] || KELPORA_SAID=$((started + first + (ran - first) / 10 * 10))
  return "$status"
}

# quietly LOG COMMAND...: runs the command with its output in build/logs/LOG.log
# (LOG.PID.log while another run writes that one: demos side by side), shows that
# output when the command fails, and says every 10 s that it runs (unless the
# caller's own ticker does: KELPORA_TICKS). Temporary
# files of the command are in build/ (in_build_tmp).
quietly() {
  local log="$KELPORA_ROOT/build/logs/$1.log" name=$1
  shift
  mkdir -p "${log%/*}"
  exec 18>>"$log"
  if ! flock -n 18; then
    log="$KELPORA_ROOT/build/logs/$name.$$.log"
    exec 18>>"$log"
  fi
  local status=0
  # Under a ticker of the caller's (KELPORA_TICKS set), no second one.
  if [ -n "${KELPORA_TICKS:-}" ]; then
    in_build_tmp to_log "$log" "$@" 18>&- || status=$?
  else
    ticking "$name" in_build_tmp to_log "$log" "$@" 18>&- || status=$?
  fi
  exec 18>&-
  if [ "$status" -eq 0 ]; then
    [[ $log != *".$$.log" ]] || rm -f "$log"
    return 0
  fi
  # CTest's lines for passing tests are noise beside a failure.
  grep -Ev '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +)' "$log" >&2 || true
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

# configured_as DIR CMAKE-ARGUMENT...: whether the CMake tree DIR holds each
# -DNAME=VALUE of the arguments in its cache; if not, says which NAME is set
# otherwise (a tree configured again by hand, with another release list or
# build type). A compiler named by its name matches the path CMake found.
configured_as() {
  local dir=$1 arg name want line
  shift
  [ -f "$dir/CMakeCache.txt" ] || return 1
  local -A cache=()
  while IFS= read -r line; do
    [[ $line =~ ^([A-Za-z0-9_.+-]+):[A-Z]+=(.*)$ ]] && cache[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  done <"$dir/CMakeCache.txt"
  for arg; do
    [[ $arg == -D*=* ]] || continue
    name=${arg#-D}
    name=${name%%=*}
    name=${name%%:*}
    want=${arg#*=}
    [ "${cache[$name]-}" = "$want" ] || [[ $want != */* && ${cache[$name]-} == */"$want" ]] || {
      echo "$name"
      return 1
    }
  done
}
# configure DIR CMAKE-ARGUMENT...: the tree configured with those arguments;
# anew (cmake --fresh) when what it was configured with cannot be changed in
# place (another generator, another toolchain).
configure() {
  local dir=$1
  shift
  cmake -B "$dir" "$@" || { echo "$dir: configured anew"; cmake --fresh -B "$dir" "$@"; }
}

# jobs: the processors a build may use: those the test run gave its step
# (KELPORA_JOBS, tests/run/step), else all of the machine's.
jobs() { [ -n "${KELPORA_JOBS:-}" ] && echo "$KELPORA_JOBS" && return; nproc 2>/dev/null || echo 2; }
# parallel: the -j of a build: none under a make's jobserver, which make then takes from MAKEFLAGS.
parallel() { [[ ${MAKEFLAGS:-} == *jobserver-auth* ]] || echo "-j$(jobs)"; }

# locked LOCK WHAT COMMAND...: runs the command holding build/locks/LOCK.lock
# alone; a run that has to wait for another says so first, and gives up after
# 30 minutes, saying what it waited for.
locked() {
  local lock="$KELPORA_ROOT/build/locks/$1.lock" what=$2 wait=1800
  shift 2
  mkdir -p "${lock%/*}"
  # A job waited for (wait_for): a TERM of the script is acted on at once.
  (
    if ! flock -n 8; then
      local line="        waiting for another run that is building $what (at most $wait s)"
      { echo "$line" >&19; } 2>/dev/null || echo "$line" >&2
      flock -w "$wait" 8 || die "gave up after $wait s waiting for another run that is building $what" \
        "(${lock#"$KELPORA_ROOT"/})"
    fi
    "$@" 8>&-
  ) 8>"$lock" &
  wait_for $!
}
