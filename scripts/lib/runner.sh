# The test runner around CTest: a CTest project's tests run side by side as
# CTest schedules them, and this adds what CTest does not. Needs scripts/lib/common.sh.
#
#   run_ctest BUILD [CTEST OPTION...]   runs the tests of the configured BUILD:
#     CTest's lines, each with the time since the start; beneath a test that
#     passed, what it found (the file $KELPORA_RUN/outcomes/NAME, tests/run/step);
#     a line every KELPORA_TICK seconds (10) without one, naming the tests still
#     running; when tests failed, the output of each with its name
#     ($KELPORA_RUN/failures/NAME); and CTest's own summary last. Its exit code is CTest's.

# follow: CTest's lines, each with the time since the start; beneath a passed
# test's, what it found; every KELPORA_TICK seconds without a line, the tests still running.
# CTest's summary, from its "tests passed" line on, goes to the file
# $KELPORA_RUN/summary, to be the end of the run; each test's result, "NAME
# RESULT" a line, to $KELPORA_RUN/results.
follow() {
  local line="" pending="" got name wait said=$EPOCHSECONDS summary="" found
  local -A running=()
  while :; do
    wait=$((${KELPORA_TICK:-10} - (EPOCHSECONDS - said)))
    [ "$wait" -ge 1 ] || wait=1
    line=""
    got=0
    IFS= read -r -t "$wait" line || got=$?
    if [ "$got" -ne 0 ]; then
      if [ "$got" -gt 128 ]; then  # nothing for a while: part of a line at most
        pending+=$line
        if [ "${#running[@]}" -gt 0 ]; then
          printf '[%5s] running: %s\n' "$(clock)" "$(printf '%s\n' "${!running[@]}" | sort | paste -sd, | sed 's/,/, /g')"
        fi
        said=$EPOCHSECONDS
        continue
      fi
      [ -n "$pending$line" ] || break  # the end
    fi
    line=$pending$line
    pending=""
    if [ -n "$summary" ] || [[ $line =~ ^[0-9]+%\ tests\ passed ]]; then
      summary+="$line"$'\n'
      continue
    fi
    [ -n "$line" ] && [[ $line != "Internal ctest changing into directory"* ]] || continue
    printf '[%5s] %s\n' "$(clock)" "$line"
    said=$EPOCHSECONDS
    if [[ $line =~ ^\ *Start\ +[0-9]+:\ (.+)$ ]]; then
      running[${BASH_REMATCH[1]}]=1
    elif [[ $line =~ Test\ +#[0-9]+:\ ([^ ]+)\ .*(Passed|Failed|Not\ Run|Timeout|Exception) ]]; then
      name=${BASH_REMATCH[1]}
      unset "running[$name]"
      echo "$name ${BASH_REMATCH[2]}" >>"$KELPORA_RUN/results"
      found="$KELPORA_RUN/outcomes/$name"
      if [ "${BASH_REMATCH[2]}" = Passed ] && [ -s "$found" ]; then
        while IFS= read -r line; do printf '[%5s]         %s: %s\n' "$(clock)" "$name" "$line"; done <"$found"
      fi
    fi
  done
  printf '%s' "$summary" >"$KELPORA_RUN/summary"
}

run_ctest() {
  local build=$1 status name
  shift
  mkdir -p "$KELPORA_RUN/outcomes"
  : >"$KELPORA_RUN/results"
  # Descriptor 19: a build that waits for another run's lock says so on the screen (tests/run/step --talk).
  # A job waited for, so that a TERM or HUP of scripts/test is acted on at
  # once, in a process group of its own (job control), so that the tests do
  # not inherit a job's ignored SIGINT: Ctrl+C reaches them through the steps.
  set -m
  (
    set +e
    ctest --test-dir "$build" --no-tests=error "$@" </dev/null 19>&2 2>&1 | follow
    exit "${PIPESTATUS[0]}"
  ) &
  set +m
  status=0
  wait_for $! || status=$?
  if [ "$status" -ne 0 ]; then
    # The output of each failed test, with its name; a test that did not run says
    # why (CTest's result for it: a test that did run, and failed, is never "not run").
    while IFS=: read -r _ name; do
      [ -n "$name" ] || continue
      echo "--- $name:"
      if [ -f "$KELPORA_RUN/failures/$name" ]; then
        cat "$KELPORA_RUN/failures/$name"
      elif grep -qxF "$name Not Run" "$KELPORA_RUN/results"; then
        echo "not run: a test it needs failed"
      else
        tail -n 40 "build/logs/$name.log" 2>/dev/null || true
        if grep -qxF "$name Timeout" "$KELPORA_RUN/results"; then
          echo "(ended by CTest past its time limit; the whole output is in build/logs/$name.log)"
        else
          echo "(ended, or stopped, before its step said why; the whole output is in build/logs/$name.log)"
        fi
      fi
    done < <(sort -t: -k1,1n -u "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null)
  fi
  cat "$KELPORA_RUN/summary" 2>/dev/null || true
  return "$status"
}
