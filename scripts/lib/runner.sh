# The test runner around CTest (the run itself: docs/testing.md). Needs scripts/lib/common.sh.
#
#   run_ctest BUILD [CTEST OPTION...]: CTest on the configured BUILD, its exit code
#   CTest's, its results in build/logs/run.xml (JUnit). What CTest cannot do, each once:
#   - follow: the time since the start on each of CTest's lines, and beneath a
#     passed test what it found (tests/run/step --says): CTest shows a passed test's name alone;
#   - follow: a line after KELPORA_TICK (10) seconds without one, naming the tests
#     still running: CTest is silent while its tests run;
#   - report: the output of each test that failed, under --- NAME:, gathered at the
#     end from the JUnit file, before CTest's own summary: CTest's --output-on-failure
#     scatters them through the run.
RUN_RECORDS="$KELPORA_ROOT/build/logs/run"

# follow: CTest's lines, as above; CTest's summary, from its "tests passed"
# line on, is kept for the end of the run (RUN_RECORDS/summary).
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
      found="$RUN_RECORDS/outcomes/$name"
      if [ "${BASH_REMATCH[2]}" = Passed ] && [ -s "$found" ]; then
        while IFS= read -r line; do printf '[%5s]         %s: %s\n' "$(clock)" "$name" "$line"; done <"$found"
      fi
    fi
  done
  printf '%s' "$summary" >"$RUN_RECORDS/summary"
}

# report JUNIT: each test that failed or was not run, from CTest's JUnit file:
# what its step printed (tests/run/step prints its log when it fails), else the
# end of its log; a test that was not run says why.
report() {
  /usr/bin/python3 - "$1" "$KELPORA_ROOT/build/logs" <<'PY'
import sys
import xml.etree.ElementTree as ET
from pathlib import Path
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    name, status, out = case.get("name"), case.get("status"), (case.findtext("system-out") or "").strip("\n")
    if status not in ("fail", "notrun"):
        continue
    print(f"--- {name}:")
    if status == "notrun":
        why = case.find("skipped").get("message", "") if case.find("skipped") is not None else ""
        print("not run: a test it needs failed" if why == "Fixture dependency failed" else f"not run: {why}",
              f"({out})" if out else "")
    elif out:
        print(out)
    else:
        log = Path(sys.argv[2]) / f"{name}.log"
        for line in log.read_text(errors="replace").splitlines()[-40:] if log.exists() else []:
            print(line)
        print("(ended, or stopped, before its step said why: by a signal, or by CTest past its time limit;"
              f" the whole output is in build/logs/{name}.log)")
PY
}

run_ctest() {
  local build=$1 status junit="$KELPORA_ROOT/build/logs/run.xml"
  shift
  mkdir -p "$RUN_RECORDS/outcomes"
  rm -f "$junit" "$RUN_RECORDS/summary"
  # CTest orders a run by the last run's times (its cost data), longest first,
  # ahead of the order that tests/run declares (COST): the native verdict then
  # waited for the slow tests of the scripts.
  rm -f "$build/Testing/Temporary/CTestCostData.txt"
  # A job waited for, so that a TERM or HUP of scripts/test is acted on at
  # once, in a process group of its own (job control), so that the tests do
  # not inherit a job's ignored SIGINT: Ctrl+C reaches them through the steps.
  set -m
  (
    set +e
    ctest --test-dir "$build" --no-tests=error --output-junit "$junit" "$@" </dev/null 2>&1 | follow
    exit "${PIPESTATUS[0]}"
  ) &
  set +m
  status=0
  wait_for $! || status=$?
  [ "$status" -eq 0 ] || [ ! -f "$junit" ] || report "$junit" || true
  cat "$RUN_RECORDS/summary" 2>/dev/null || true
  return "$status"
}
