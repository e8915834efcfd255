#!/usr/bin/python3
"""Runs that overlap do not break each other: eight scripts/demo (several
years, two with --series) and a scripts/build, started together, all reach the
simulated host's prompt or finish, and dist/ is whole afterwards. A demo
whose host is the first program of Wine's prefix, and so starts Wine's helper
programs itself, still ends its output when the host ends.

The record of what dist/ and the Windows hosts were made from is made stale
first, so that every run finds them out of date and builds: the runs meet at
the locks of the build trees and of dist/, and each installs dist/ again.
Needs a built tree (scripts/build and the Windows hosts), as scripts/test has.
"""
import fcntl
import os
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
DEMOS = [["2017"], ["2018"], ["2020"], ["2021"], ["2024"], ["2026"], ["--series", "R24.1"], ["--series", "R25.0"]]

# The longest a demo may be silent before its host speaks: its ticks come every
# 10 s, and a busy machine may be late with one.
SILENCE_S = 13


def timed_lines(process, lines):
    """Types QUIT, then every line of the output with the moment it came, to the end."""
    process.stdin.write("QUIT\n")
    process.stdin.close()
    for line in process.stdout:
        lines.append((time.monotonic(), line))


class Overlapping(unittest.TestCase):
    def test_eight_demos_and_a_build_at_once(self):
        # Replaced in one rename, as the scripts replace it: other tests read dist/ meanwhile.
        for record in (REPO / "dist/.kelpora-build", REPO / "build/windows-hosts/.kelpora-build"):
            stale = record.with_name(".stale-record")
            stale.write_text("sources of another build\n" + record.read_text().partition("\n")[2])
            os.replace(stale, record)
        started = time.monotonic()
        runs = [(args, subprocess.Popen(["bash", "scripts/demo", *args], cwd=REPO, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
                for args in DEMOS]
        build = subprocess.Popen(["bash", "scripts/build"], cwd=REPO, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        lines = {}
        readers = [threading.Thread(target=timed_lines, args=(demo, lines.setdefault(i, []))) for i, (_, demo) in
                   enumerate(runs)]
        for reader in readers:
            reader.start()
        for i, (args, demo) in enumerate(runs):
            readers[i].join(timeout=600)
            demo.wait(timeout=60)
            output = "".join(line for _, line in lines[i])
            with self.subTest(demo=" ".join(args)):
                self.assertEqual(demo.returncode, 0, output)
                # Builds and Wine's start say every 10 s that they run: no longer
                # silence before a line, up to the host's start.
                times = [started] + [at for at, _ in lines[i]]
                gaps = [(b - a, line) for a, b, (_, line) in zip(times, times[1:], lines[i])]
                opening = next((n for n, (_, line) in enumerate(lines[i]) if "(simulated host" in line), len(gaps))
                longest = max(gaps[:opening], default=(0, ""))
                self.assertLessEqual(longest[0], SILENCE_S, f"{longest[0]:.1f} s of silence before {longest[1]!r}")
                self.assertIn("Command: QUIT", output)
                self.assertIn("Autoloader: kelpora.bundle serves" if args[0] == "--series" else " loaded, API version ", output)
        output, _ = build.communicate(timeout=600)
        self.assertEqual(build.returncode, 0, output)
        # Whole and as recorded: the next build finds nothing to do.
        again = subprocess.run(["bash", "scripts/build"], cwd=REPO, capture_output=True, text=True)
        self.assertIn("dist/ is up to date", again.stdout, again.stdout + again.stderr)
        check = subprocess.run([sys.executable, "tests/deploy/check_bundle.py", "dist"], cwd=REPO,
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)


PREFIX = REPO / "build/wine"
SERVER = os.environ.get("KELPORA_WINESERVER", "/usr/lib/wine/wineserver")


def wine_env():
    """The environment of scripts/lib/wine.sh for the demos' prefix."""
    out = subprocess.run(["bash", "-c", ". scripts/lib/common.sh; . scripts/lib/packages.sh; . scripts/lib/wine.sh; "
                          'wine_env "$PWD/build/wine"; env -0'], cwd=REPO, capture_output=True, check=True).stdout
    env = dict(entry.split("=", 1) for entry in out.decode().split("\0") if "=" in entry)
    # Not the mark of the shell that told it (scripts/lib/processes.sh): that shell is gone, and the
    # next script of the clone would end what this test starts as left by a run killed outright.
    env.pop("KELPORA_RUN_ID", None)
    return env


def prefix_processes(name):
    """The processes of the demos' prefix with that name."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and (entry / "comm").read_text().strip() == name and \
                    f"WINEPREFIX={PREFIX}\0".encode() in (entry / "environ").read_bytes():
                found.append(int(entry.name))
        except OSError:
            pass
    return found


# How long a test that must stop the demos' Wine waits for a demo of the
# user's, which holds build/locks/wine.lock shared for as long as it runs.
DEMO_WAIT_S = 60


def lock_out_demos(lock):
    """Takes build/locks/wine.lock alone, waiting up to DEMO_WAIT_S; False if a demo holds it still."""
    deadline = time.monotonic() + DEMO_WAIT_S
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.5)


class HelpersOfTheHost(unittest.TestCase):
    def test_output_ends_with_the_host_that_starts_the_helpers(self):
        # Before: the helpers (the desktop process first) took the host's standard
        # error, the caller's pipe, and held it for as long as they ran.
        env = wine_env()
        stand_in = subprocess.Popen(["sleep", "600"])
        record = PREFIX / ".kelpora-keeper.pid"
        try:
            with open(REPO / "build/locks/wine.lock", "w") as lock:
                if not lock_out_demos(lock):  # no demo runs: its Wine may go
                    self.skipTest(f"a demo of this clone still ran after {DEMO_WAIT_S} s")
                subprocess.run([SERVER, "-k"], env=env, stderr=subprocess.DEVNULL)
                subprocess.run([SERVER, "-w"], env=env)
                # A server that outlives its programs, and no helper: the demo's host starts them.
                # The keeper's record names a process that runs, but keeps nothing.
                subprocess.run([SERVER, "-p120"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
                started = (Path(f"/proc/{stand_in.pid}/stat").read_text().rsplit(")", 1)[1]).split()[19]
                record.write_text(f"{stand_in.pid} {started}\n")
            demo = subprocess.Popen(["bash", "scripts/demo", "2026"], cwd=REPO, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            try:
                output, _ = demo.communicate(b"QUIT\n", timeout=60)
            except subprocess.TimeoutExpired:
                demo.kill()
                subprocess.run([SERVER, "-k"], env=env, stderr=subprocess.DEVNULL)  # what holds the pipe
                output, _ = demo.communicate()
                self.fail("no end of the demo's output 60 s on; it had written:\n" + output.decode(errors="replace"))
            self.assertEqual(demo.returncode, 0, output)
            self.assertIn(b"Command: QUIT", output)
            # The fixture did what it is for: the host started the helpers, and they run on.
            self.assertTrue(prefix_processes("explorer.exe"), "the host started no desktop process")
        finally:
            stand_in.kill()
            stand_in.wait()
            record.unlink(missing_ok=True)
            with open(REPO / "build/locks/wine.lock", "w") as lock:
                if lock_out_demos(lock):
                    subprocess.run([SERVER, "-k"], env=env, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    unittest.main()
