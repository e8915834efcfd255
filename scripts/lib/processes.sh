# A script's processes, however it ends. Every script of scripts/ (and each
# step of the test run) marks what it starts with KELPORA_RUN_ID, "ROOT#PID.START"
# of its own process: children inherit the environment, so the mark reaches
# what left the script's process group (a step's command, a Wine server) and what
# outlived its parent. At its end the script ends every process that carries
# its mark (end_run); a guard of its own (run_guard) does the same when the
# script was killed outright, and the next script of the clone ends what
# neither could (end_leftovers). What must outlive a script (the demos' Wine
# server and its keeper) is started without the mark.
# Needs nothing; sourced by scripts/lib/common.sh, run by run_guard.

# run_pids ID: the processes that carry the mark ID, but this shell's own. The
# look runs in place of the subshell (exec): a shell between would carry the mark.
# Wine's own programs of a prefix that is made (the desktop, services), which
# a host may start, are its server's while that server runs: they serve every
# program of the prefix, another demo's too, and end with it. Those of a prefix
# still being made, or whose server is gone, are the script's.
run_pids() {
  local path pid program var
  while IFS= read -r path; do
    pid=${path#/proc/}
    pid=${pid%/environ}
    [ "$pid" != "$$" ] && [ "$pid" != "$BASHPID" ] || continue
    program=""
    { IFS= read -r -d '' program <"/proc/$pid/cmdline"; } 2>/dev/null || true
    if [[ ${program,,} == 'c:\windows\system32\'* ]]; then
      while IFS= read -r -d '' var; do
        [[ $var != WINEPREFIX=* ]] || { wine_server_serves "${var#WINEPREFIX=}" && continue 2; break; }
      done 2>/dev/null <"$path" || true
    fi
    echo "$pid"
  done < <(exec env -u KELPORA_RUN_ID grep -lsxzF "KELPORA_RUN_ID=$1" /proc/[0-9]*/environ)
}

# wine_server_serves PREFIX: whether the prefix is made and a Wine server of it runs.
wine_server_serves() {
  local comm path var
  [ -f "$1/.kelpora-ready" ] || return 1
  for path in /proc/[0-9]*/comm; do
    { read -r comm <"$path"; } 2>/dev/null || continue
    [[ $comm == wineserver* ]] || continue
    while IFS= read -r -d '' var; do
      [ "$var" != "WINEPREFIX=$1" ] || return 0
    done 2>/dev/null <"${path%comm}environ" || true
  done
  return 1
}

# end_run ID: ends the processes marked ID, by TERM and then, for those still
# there after 5 s, KILL; returns once they are gone (a zombie carries no mark).
# One started meanwhile (a script's next command, once TERM ended the one
# before) gets the signal of the moment too. The 5 s are of the clock: on a
# loaded machine a look at every process takes a good part of a second
# (EPOCHREALTIME in microseconds, whatever the locale's decimal sign).
end_run() {
  local signal pid pids until
  local -A sent=()
  for signal in TERM KILL; do
    sent=()
    until=$((${EPOCHREALTIME/[.,]/} + 5000000))
    while :; do
      mapfile -t pids < <(run_pids "$1")
      [ ${#pids[@]} -gt 0 ] || return 0
      for pid in "${pids[@]}"; do
        [ -z "${sent[$pid]:-}" ] || continue
        sent[$pid]=1
        # Gone meanwhile: no failure (nor, under set -e, an end of the caller).
        kill -"$signal" "$pid" 2>/dev/null || true
        kill -CONT "$pid" 2>/dev/null || true  # a stopped one acts on TERM only once it goes on
      done
      [ "${EPOCHREALTIME/[.,]/}" -lt "$until" ] || break
      sleep 0.1
    done
  done
  return 0
}

# group_alive PGID: whether a process of that group still runs. kill -0 counts
# a zombie too, and an orphan's zombie waits for init, which in some containers
# reaps it only a second or two later: then each process is looked at.
group_alive() {
  kill -0 -- "-$1" 2>/dev/null || return 1
  local path stat
  for path in /proc/[0-9]*/stat; do
    { read -r stat <"$path"; } 2>/dev/null || continue
    stat=${stat##*) }  # state, parent, group, ...
    [ "${stat%% *}" != Z ] || continue
    stat=${stat#* }
    stat=${stat#* }
    [ "${stat%% *}" != "$1" ] || return 0
  done
  return 1
}

# process_start PID: when the process started (clock ticks since boot), empty if there is none.
process_start() {
  local stat
  { read -r stat </proc/"$1"/stat; } 2>/dev/null || return 0
  stat=${stat##*) }  # its name, in parentheses, may hold blanks
  read -r -a stat <<<"$stat"
  echo "${stat[19]}"
}
# process_alive PID.START: whether that process still runs (and is the one that started then).
process_alive() { [ -n "${1#*.}" ] && [ "$(process_start "${1%%.*}")" = "${1#*.}" ]; }

# end_leftovers ROOT: ends what scripts of the clone at ROOT left running when
# they were killed outright with their guard (kill -9 of a process group); prints
# how many processes, and of which runs, if any.
end_leftovers() {
  local path id var pid ended=0 runs=""
  local -A dead=()
  while IFS= read -r path; do
    id=""
    while IFS= read -r -d '' var; do
      [[ $var != KELPORA_RUN_ID=* ]] || { id=${var#KELPORA_RUN_ID=}; break; }
    done 2>/dev/null <"$path" || true  # gone meanwhile
    [[ $id == "$1#"* ]] || continue
    id=${id#*#}
    process_alive "$id" && continue
    dead[$id]=1
  done < <(exec env -u KELPORA_RUN_ID grep -lsazF "KELPORA_RUN_ID=$1#" /proc/[0-9]*/environ)
  for id in "${!dead[@]}"; do
    ended=$((ended + $(run_pids "$1#$id" | wc -l)))
    runs+="${runs:+, }${id%%.*}"
    end_run "$1#$id"
  done
  [ "$ended" -eq 0 ] || echo "$ended processes that runs killed outright left (process ${runs}), ended"
}

# run_guard ID PID: run as a process of its own whose parent is the script, with
# PR_SET_PDEATHSIG (setpriv --pdeathsig TERM): once that parent has gone, however,
# ends what carries its mark. It also looks every second: a script run with
# sudo goes on as the clone's owner (as_owner), and the signal of its death,
# sent as that user, does not reach a guard that is root's.
if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = run_guard ]; then
  trap '' INT HUP QUIT  # the terminal's signals are the script's to act on
  trap 'kill "$nap" 2>/dev/null; end_run "$2"; exit 0' TERM
  # Gone before the guard was set up: no signal will come.
  [ "$PPID" = "$3" ] || { end_run "$2"; exit 0; }
  while process_alive "${2#*#}"; do
    sleep 1 & nap=$!
    wait "$nap"
  done
  end_run "$2"
fi
