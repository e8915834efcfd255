#!/usr/bin/python3
"""Load/unload soak of the simulated host's command line, natively or under Wine.

For every release, one session of the host runs CYCLES cycles of: load the
plug-in, switch automatic mode on (the window is minimised), let one idle turn
trim, unload it, enter its command, let the loop idle 2 s, list the trims.
The whole transcript must be exactly the expected one, so after every unload
the command is unknown and the idle hook trims no more; and the host's
resident memory after the last cycle may exceed that after the first tenth by
no more than LIMIT_KB: a host or plug-in that keeps anything per cycle fails.
Prints the memory figures of every session.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import threading
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder
sys.path.insert(0, str(ROOT / "tests/scenarios"))
import scenarios  # noqa: E402
import run as run_scenarios  # noqa: E402

LIMIT_KB = 1024
START_MS = 100000
CYCLE_MS = 2010
MARK = "SOAK_MARK"


def cycle_input(year, plugin):
    return (f"ARXLOAD {plugin}\ndizezoraruv_{year} a\nIDLE 10\nTRIMS\nARXUNLOAD\n"
            f"dizezoraruv_{year}\nIDLE 2000\nTRIMS\n")


def cycle_transcript(year, plugin, tick):
    release = scenarios.RELEASES[year]
    name = Path(plugin).name
    return (f"Command: ARXLOAD {plugin}\n{name} loaded, API version {release.api} (release {release.release}).\n"
            f"Command: dizezoraruv_{year}\n{scenarios.PROMPT}a\n"
            "Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.\n"
            f"Command: IDLE 10\nCommand: TRIMS\nTrims while idle: 1 (at {tick} ms).\n"
            f"Command: ARXUNLOAD\n{name} unloaded.\n"
            f"Command: dizezoraruv_{year}\nUnknown command \"DIZEZORARUV_{year}\".\n"
            "Command: IDLE 2000\nCommand: TRIMS\nTrims while idle: none.\n")


def memory_kb(pid):
    """Resident and peak resident memory of a process, in kB."""
    fields = dict(line.split(":", 1) for line in Path(f"/proc/{pid}/status").read_text().splitlines() if ":" in line)
    return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


def soak(command, year, plugin, cycles):
    """Runs one session; returns the problems found and the memory figures."""
    warm = max(1, cycles // 10)
    parts = ["CLOCK %d\nMINIMIZE\n" % START_MS, cycle_input(year, plugin) * warm, MARK + "\n",
             cycle_input(year, plugin) * (cycles - warm), MARK + "\n"]
    host = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            cwd=ROOT)

    measured = threading.Event()

    # QUIT goes only after the last figure is taken, while the host still runs.
    def feed():
        try:
            for part in parts:
                host.stdin.write(part.encode())
            host.stdin.flush()
            measured.wait()
            host.stdin.write(b"QUIT\n")
            host.stdin.close()
        except BrokenPipeError:
            pass

    threading.Thread(target=feed, daemon=True).start()
    seen, samples = [], []
    for raw in host.stdout:
        line = raw.decode("utf-8", errors="replace")
        seen.append(line)
        if line.startswith(f'Unknown command "{MARK}"'):
            samples.append(memory_kb(host.pid))
            if len(samples) == 2:
                measured.set()
    measured.set()
    code = host.wait()

    tick = iter(range(START_MS, START_MS + CYCLE_MS * cycles, CYCLE_MS))
    expected = "".join(
        [f"Command: CLOCK {START_MS}\nCommand: MINIMIZE\n"] +
        [cycle_transcript(year, plugin, next(tick)) for _ in range(warm)] +
        [f"Command: {MARK}\nUnknown command \"{MARK}\".\n"] +
        [cycle_transcript(year, plugin, next(tick)) for _ in range(cycles - warm)] +
        [f"Command: {MARK}\nUnknown command \"{MARK}\".\nCommand: QUIT\n"])
    actual = "".join(seen)
    problems = []
    opening = actual.find("Command: ")
    body = actual[opening:] if opening >= 0 else actual
    heap = "AcPal heap: "
    if heap in body:  # the closing account of the releases with host strings
        body, account = body.split(heap, 1)
        if not account.endswith(" blocks allocated, 0 not released.\n"):
            problems.append(f"the AcPal heap account: {heap}{account.strip()}")
    if body != expected:
        at = next((i for i, (a, b) in enumerate(zip(body, expected)) if a != b), min(len(body), len(expected)))
        problems.append(f"the transcript differs at character {at}:\n  expected {expected[at:at + 300]!r}\n"
                        f"  seen     {body[at:at + 300]!r}")
    if code == -9:
        problems.append(run_scenarios.KILLED)
    elif code != 0:
        problems.append(f"exit code {code}")
    if len(samples) == 2 and samples[1][0] - samples[0][0] > LIMIT_KB:
        problems.append(f"resident memory grew by {samples[1][0] - samples[0][0]} kB over {cycles - warm} cycles")
    return problems, samples


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", action="store_true", help="the Windows hosts under Wine, with dist/")
    parser.add_argument("--build", default="build/native", help="the native build tree (default: build/native)")
    parser.add_argument("--cycles", type=int, default=10000)
    parser.add_argument("--years", help="releases, comma-separated (default: all)")
    options = parser.parse_args()
    years = [int(y) for y in options.years.split(",")] if options.years else list(scenarios.RELEASES)

    def job(year):
        if options.wine:
            wine = os.environ.get("KELPORA_WINE", "/usr/lib/wine/wine64")
            command = [wine, str(ROOT / f"build/windows-hosts/hosts/{year}/simhost.exe")]
            plugin = f"dist/kelpora_{year}.arx"
        else:
            command = [str(ROOT / options.build / f"simhost/simhost_{year}")]
            plugin = f"{options.build}/kelpora_{year}.so"
        return soak(command, year, plugin, options.cycles)

    if options.wine:
        run_scenarios.start_wine()  # the server and its helpers before any session

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for year, (problems, samples) in zip(years, pool.map(job, years)):
            figures = ", ".join(f"{rss} kB" for rss, _ in samples)
            peak = samples[-1][1] if samples else 0
            print(f"{year}: {options.cycles} cycles, resident after the first tenth and at the end: {figures}; "
                  f"peak {peak} kB", flush=True)
            for problem in problems:
                print(f"FAIL {year}: {problem}", flush=True)
            failures += bool(problems)
    print(f"soak {'wine' if options.wine else 'native'}: {len(years) - failures} passed, {failures} failed")
    return 1 if failures or not years else 0


if __name__ == "__main__":
    sys.exit(main())
