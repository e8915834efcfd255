#!/usr/bin/python3
"""The Windows files meet the fuzzer's random sessions: inputs of the bounded
run's corpus, and random inputs from fixed seeds, are each written by the
session fuzzer as a session of the host's command line, run by the native host with the native build and by the
Windows host under Wine with the deliverable (dist/kelpora_YEAR.arx), and the
two transcripts must be the same.

    wine_sessions.py [--count N] [--years 2017,2026] [--half corpus|random]

Needs what scripts/test makes before: tests/fuzz/run --fresh (the inputs and
the fuzz targets; the random half needs only the targets, so scripts/test
starts it first), the native build (build/native), the deliverables, the
Windows hosts and the Wine prefix (WINEPREFIX). The longest sessions are taken,
the same on every run; each script is kept in
build/fuzz/wine-sessions/, and a difference is printed with the commands
that run that script on either host.
"""
import argparse
import concurrent.futures
import difflib
import os
import random
import signal
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True
ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder
sys.path.insert(0, str(ROOT / "tests/scenarios"))
import run as scenarios_run  # noqa: E402  (the hosts' command lines, Wine's server, one session's run)

FUZZ = ROOT / "build/fuzz"
WORK = FUZZ / "wine-sessions"


def inputs(year, count):
    """The longest inputs of the bounded run's fresh corpora (the longest sessions), by name among equals."""
    files = [p for p in FUZZ.glob(f"fresh/{year}-*/*") if p.is_file()]
    if not files:
        sys.exit(f"no corpus in {FUZZ}/fresh: run tests/fuzz/run --fresh first")
    return sorted(files, key=lambda p: (-p.stat().st_size, p.parent.name, p.name))[:count]


def random_inputs(year, count):
    """Inputs of random bytes from fixed seeds: longer sessions than a short fuzz run keeps."""
    folder = WORK / "inputs" / str(year)
    folder.mkdir(parents=True, exist_ok=True)
    made = []
    for k in range(count):
        draw = random.Random(f"{year}-{k}")
        path = folder / f"random-{k:04d}"
        path.write_bytes(draw.randbytes(1024 + draw.randrange(7168)))
        made.append(path)
    return made


def fnv1a(data):
    """The input's hash by which the session fuzzer finds its script's file."""
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return value


def write_scripts(year, made, lists):
    """Each input's session script, by one process of the session fuzzer for a share of the inputs."""
    lists.write_text("".join(f"{fnv1a(data_file.read_bytes()):x} {script}\n" for data_file, script in made))
    done = subprocess.run([str(FUZZ / f"session_fuzz_{year}"), *(str(data_file) for data_file, _ in made)],
                          capture_output=True, env={**os.environ, "KELPORA_SESSION_SCRIPTS": str(lists)})
    missing = [str(data_file) for data_file, script in made if not script.is_file()]
    if done.returncode != 0 or missing:
        sys.exit(f"the session fuzzer fails on one of {', '.join(str(d) for d, _ in made)}"
                 f"{'; no script for ' + ', '.join(missing) if missing else ''}:\n"
                 f"{done.stderr.decode(errors='replace')[-2000:]}")


def transcript(target, year, script):
    """The host's standard output for the script, with the plug-in's file named as on Windows."""
    path = target.plugin_path(year)
    typed = script.read_text(encoding="utf-8").replace("{arx}", path)
    session = scenarios_run.Session(script.name, target.command(str(year), [path]), typed, "", 0)
    code, stdout, stderr = scenarios_run.execute(session)
    text = stdout.decode("utf-8", errors="replace").replace(path, "{arx}")
    return code, text.replace(target.plugin_name(year), f"kelpora_{year}.arx"), stderr


def compare(native, wine, year, script):
    n_code, n_text, _ = transcript(native, year, script)
    w_code, w_text, w_err = transcript(wine, year, script)
    if n_code == w_code and n_text == w_text:
        return ""
    diff = "".join(difflib.unified_diff(n_text.splitlines(keepends=True), w_text.splitlines(keepends=True),
                                        "native", "wine"))
    rerun = (f"sed 's|{{arx}}|{native.plugin_path(year)}|' {script.relative_to(ROOT)} | "
             f"{' '.join(native.command(str(year), [native.plugin_path(year)]))}\n"
             f"sed 's|{{arx}}|{wine.plugin_path(year)}|' {script.relative_to(ROOT)} | "
             f"WINEPREFIX={os.environ.get('WINEPREFIX', '')} {' '.join(wine.command(str(year), [wine.plugin_path(year)]))}")
    # As in the scenarios, nothing runs again: a host that Wine killed or never started fails, named.
    cause = (scenarios_run.KILLED + "\n" if w_code == -signal.SIGKILL else
             "the host never spoke: Wine ended before it started the host\n" if w_code and not w_text and not w_err
             else "")
    return (f"exit codes: native {n_code}, wine {w_code}\n{cause}{diff[-6000:]}\nrun it again with:\n{rerun}\n" +
            (f"standard error under Wine:\n{w_err.decode(errors='replace')[-1500:]}" if w_err else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=100, help="sessions of each release (default 100)")
    parser.add_argument("--years", default="2017,2026", help="releases of the fuzz targets (default 2017,2026)")
    parser.add_argument("--half", choices=("corpus", "random"),
                        help="only the inputs of the corpus (which needs the bounded run), or only the random ones")
    options = parser.parse_args()
    os.chdir(ROOT)
    native, wine = scenarios_run.NativeTarget("build/native"), scenarios_run.WineTarget()
    wine.prepare()

    todo, made = [], []
    for year in (int(y) for y in options.years.split(",")):
        # Half the fuzzer's own inputs, half random ones; each half's scripts in a folder of its own.
        halves = {"corpus": lambda: inputs(year, options.count // 2),
                  "random": lambda: random_inputs(year, options.count - options.count // 2)}
        for half, chosen in halves.items():
            if options.half not in (None, half):
                continue
            folder = WORK / str(year) / half
            folder.mkdir(parents=True, exist_ok=True)
            for old in folder.glob("*.txt"):
                old.unlink()
            for data_file in chosen():
                script = folder / f"{data_file.parent.name}-{data_file.name[:16]}.txt"
                made.append((year, data_file, script))
                todo.append((year, script))

    failures = 0
    workers = os.cpu_count() or 2
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        # A start under the sanitizers is slow: each process writes a share of a release's scripts.
        shares = []
        for year in sorted({y for y, _, _ in made}):
            mine = [(d, s) for y, d, s in made if y == year]
            step = -(-len(mine) // max(1, workers // 2))
            shares += [(year, mine[i:i + step], mine[i][1].parent / f"share-{i // step}.list")
                       for i in range(0, len(mine), step)]
        for _ in pool.map(lambda share: write_scripts(*share), shares):
            pass
        for (year, script), problem in zip(todo, pool.map(lambda t: compare(native, wine, *t), todo)):
            if problem:
                failures += 1
                print(f"FAIL {year}: {script.relative_to(ROOT)}\n{problem}", flush=True)
    inputs_of = f" ({options.half} inputs)" if options.half else ""
    print(f"wine sessions: {len(todo) - failures} of {len(todo)} the same natively and under Wine{inputs_of}")
    return 1 if failures or not todo else 0


if __name__ == "__main__":
    sys.exit(main())
