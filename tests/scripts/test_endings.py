#!/usr/bin/python3
"""However a script ends, nothing of it runs on: scripts/demo, scripts/build,
scripts/test and scripts/test --quick, each ended by Ctrl+C (SIGINT to its
process group), SIGTERM, SIGHUP and SIGKILL of the script alone, and a closed
terminal (SIGHUP to its process group), while it installs packages, builds,
makes its Wine prefix, runs its tests, or waits at its prompt. Each case runs in a copy of the tree of its own
(in build/), with stand-ins for the slow tools of its moment (apt-get, cmake)
and a tiny run of two tests in place of the real one, one of which starts a
process in a session of its own that only a KILL ends. A process of the case
is one that carries its mark in the environment; the demos' Wine server and its keeper, which are
meant to outlive a demo, carry no script's mark and are ended at the end.

Last, a run killed outright with its guard (SIGKILL to its process group)
leaves its tests running, and the next script of the clone ends them, saying so.
"""
import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests"))
from build_tmp import work_folder  # noqa: E402
ROOT = os.geteuid() == 0

# Stand-ins, each noting that its moment has come and then working "for ever",
# with a child of its own.
SLOW = '#!/bin/bash\ntouch "$KELPORA_ENDINGS_DIR/reached"\nsleep 300 & wait\n'
FAKES = {
    "packages": {
        "dpkg-query": "#!/bin/bash\nexit 1\n",  # nothing is installed
        "apt-get": SLOW,
        "dpkg": SLOW,
        "sudo": '#!/bin/bash\n[ "$1" != -n ] || shift\nexec "$@"\n',
    },
    "build": {"cmake": SLOW},
}

TINY_RUN = r"""cmake_minimum_required(VERSION 3.25)
project(tiny NONE)
enable_testing()
get_filename_component(ROOT "${CMAKE_CURRENT_SOURCE_DIR}/../.." ABSOLUTE)
add_test(NAME run-alone WORKING_DIRECTORY "${ROOT}" COMMAND bash "${ROOT}/tests/run/step" run-alone -- run_alone)
set_tests_properties(run-alone PROPERTIES FIXTURES_SETUP run-alone TIMEOUT 660)
foreach(test sleeper escaper)
  if(test STREQUAL "escaper")
    # Out of the step's group, and deaf to TERM: only a KILL ends it.
    set(body "setsid bash -c 'trap : TERM; while :; do sleep 1; done' </dev/null >/dev/null 2>&1 & touch $KELPORA_ENDINGS_DIR/reached-escaper; sleep 300")
  else()
    set(body "touch $KELPORA_ENDINGS_DIR/reached-sleeper; sleep 300 & wait")
  endif()
  add_test(NAME ${test} WORKING_DIRECTORY "${ROOT}"
    COMMAND bash "${ROOT}/tests/run/step" ${test} --timeout 600 -- bash -c "${body}")
  set_tests_properties(${test} PROPERTIES LABELS "quick" TIMEOUT 660 FIXTURES_REQUIRED run-alone)
endforeach()
"""

# A run that ends at once, one of its two tests failing.
FAILING_RUN = r"""cmake_minimum_required(VERSION 3.25)
project(tiny NONE)
enable_testing()
get_filename_component(ROOT "${CMAKE_CURRENT_SOURCE_DIR}/../.." ABSOLUTE)
add_test(NAME passes WORKING_DIRECTORY "${ROOT}" COMMAND bash "${ROOT}/tests/run/step" passes -- true)
add_test(NAME fails WORKING_DIRECTORY "${ROOT}" COMMAND bash "${ROOT}/tests/run/step" fails -- bash -c "exit 3")
set_tests_properties(passes fails PROPERTIES LABELS "quick" TIMEOUT 60)
"""


def tracked_files():
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=REPO,
                            check=True, capture_output=True).stdout.decode().split("\0")
    return [name for name in listed if name and (REPO / name).is_file()]


def marked(mark):
    """The processes of a case that a script started: its mark and a script's own."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environ = (entry / "environ").read_bytes().split(b"\0")
            command = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if f"KELPORA_ENDINGS={mark}".encode() in environ and any(e.startswith(b"KELPORA_RUN_ID=") for e in environ):
            found.append(f"{entry.name} {command}")
    return found


def gone(mark, seconds=20):
    """The processes of the case still there after some seconds, if any: one
    deaf to TERM is KILLed 5 s after it, by each run around it in turn."""
    deadline = time.monotonic() + seconds
    while True:
        left = marked(mark)
        if not left or time.monotonic() > deadline:
            return left
        time.sleep(0.2)


class Copy:
    """A copy of the tree in build/, with what a moment needs."""

    def __init__(self, work, moment, files):
        self.dir = Path(tempfile.mkdtemp(dir=work, prefix=f"{moment}."))
        self.tree = self.dir / "tree"
        for name in files:
            (self.tree / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(REPO / name, self.tree / name)
        fakes = self.dir / "fakes"
        fakes.mkdir()
        for name, text in FAKES.get(moment, {}).items():
            if name == "sudo" and ROOT:
                continue
            (fakes / name).write_text(text)
            (fakes / name).chmod(0o755)
        if moment in ("wine-prefix", "prompt"):
            # What the demo would otherwise build: the last build's, as it is.
            subprocess.run(["cp", "-al", str(REPO / "dist"), str(self.tree / "dist")], check=True)
            hosts = self.tree / "build/windows-hosts"
            hosts.mkdir(parents=True)
            subprocess.run(["cp", "-al", str(REPO / "build/windows-hosts/hosts"), str(hosts / "hosts")], check=True)
            shutil.copy2(REPO / "build/windows-hosts/.kelpora-build", hosts)
        if moment == "prompt":
            subprocess.run(["bash", "-c", '. scripts/lib/wine.sh && WINEPREFIX="$1/build/wine" clone_wine_prefix "$2"',
                            "clone", str(REPO), str(self.tree / "build/wine")], cwd=REPO, check=True)
        if moment in ("tests", "failing"):
            (self.tree / "tests/run/CMakeLists.txt").write_text(TINY_RUN if moment == "tests" else FAILING_RUN)
        self.mark = uuid.uuid4().hex
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("KELPORA_") and k != "TMPDIR"}
        self.env.update(KELPORA_ENDINGS=self.mark, KELPORA_ENDINGS_DIR=str(self.dir),
                        PATH=f"{fakes}:{os.environ['PATH']}")

    def start(self, command):
        self.out = open(self.dir / "output", "wb")
        return subprocess.Popen(command, cwd=self.tree, env=self.env, stdin=subprocess.PIPE, stdout=self.out,
                                stderr=subprocess.STDOUT, start_new_session=True)

    def output(self):
        return (self.dir / "output").read_text(errors="replace")

    def reached(self, moment, process, seconds=240):
        """Waits until the script is at its moment; False if it ended or took too long first."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and process.poll() is None:
            if moment in ("packages", "build") and (self.dir / "reached").exists():
                return True
            if moment == "tests" and all((self.dir / f"reached-{t}").exists() for t in ("sleeper", "escaper")):
                return True
            if moment == "prompt" and "Command: " in self.output():
                return True
            if moment == "wine-prefix" and "Wine prefix" in self.output():
                time.sleep(1)  # into Wine's making of it
                return True
            time.sleep(0.1)
        return False

    def end(self, *jobs):
        """Whatever of the case still runs, killed (a failed case's), and the copy removed."""
        for job in jobs:
            if job and job.stdin:
                job.stdin.close()
            if job and job.poll() is None:
                os.killpg(job.pid, signal.SIGKILL)
                job.wait()
        for pid in marked(self.mark):
            try:
                os.kill(int(pid.split()[0]), signal.SIGKILL)
            except OSError:
                pass
        self.close()

    def close(self):
        # The copy's Wine server and keeper, meant to outlive a demo, end here.
        if (self.tree / "build/wine").exists():
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env={
                **self.env, "WINEPREFIX": str(self.tree / "build/wine"), "TMPDIR": str(self.tree / "build/wine-tmp")},
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.out.close()
        shutil.rmtree(self.dir, ignore_errors=True)


SCRIPTS = {
    "demo": ["scripts/demo"],
    "build": ["scripts/build"],
    "test": ["scripts/test"],
    "test --quick": ["scripts/test", "--quick"],
}
MOMENTS = {
    "demo": ["packages", "build", "wine-prefix", "prompt"],
    "build": ["packages", "build"],
    "test": ["packages", "tests"],
    "test --quick": ["tests"],
}
SIGNALS = {"Ctrl+C": signal.SIGINT, "SIGTERM": signal.SIGTERM, "SIGHUP": signal.SIGHUP, "SIGKILL": signal.SIGKILL,
           # A closed terminal hangs up its whole process group (sudo's terminal does).
           "closed terminal": signal.SIGHUP}
GROUP = {"Ctrl+C", "closed terminal"}  # sent to the script's process group, the others to the script alone


class Endings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = work_folder("endings.")
        cls.files = tracked_files()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def end(self, script, moment, how):
        """What went wrong when the script is ended so at that moment, or None."""
        copy = Copy(self.work, moment, self.files)
        process = copy.start(SCRIPTS[script])
        try:
            if not copy.reached(moment, process):
                process.kill()
                return f"never reached its moment; exit {process.wait()}:\n{copy.output()[-2000:]}"
            if how in GROUP:
                os.killpg(process.pid, SIGNALS[how])
            else:
                process.send_signal(SIGNALS[how])
            try:
                code = process.wait(30)
            except subprocess.TimeoutExpired:
                process.kill()
                return "still running 30 s after the signal"
            left = gone(copy.mark)
            if left:
                return f"exit {code}, and left running:\n  " + "\n  ".join(left)
            if how != "SIGKILL" and code == 0:
                return "ended with exit code 0"
            return None
        finally:
            copy.end(process)

    def test_nothing_runs_on_however_a_script_ends(self):
        cases = [(script, moment, how) for script, moments in MOMENTS.items() for moment in moments
                 for how in SIGNALS]
        # Eight side by side on any machine: a case waits far more than it works.
        workers = 8
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            results = list(pool.map(lambda case: (case, self.end(*case)), cases))
        failed = [f"{script}, {moment}, {how}: {fault}" for (script, moment, how), fault in results if fault]
        self.assertEqual(failed, [], "\n\n".join(failed))

    def test_a_run_whose_test_fails_ends_in_failure(self):
        for command in (SCRIPTS["test"], SCRIPTS["test --quick"]):
            with self.subTest(" ".join(command)):
                copy = Copy(self.work, "failing", self.files)
                try:
                    process = copy.start(command)
                    process.stdin.close()
                    code = process.wait(240)
                    self.assertNotEqual(code, 0, copy.output())
                    self.assertIn("--- fails:", copy.output())
                    self.assertIn("50% tests passed, 1 tests failed out of 2", copy.output())
                finally:
                    copy.end(process)

    def test_a_ctest_by_hand_waits_for_scripts_test_and_keeps_the_next_one_out(self):
        copy = Copy(self.work, "tests", self.files)
        process = copy.start(SCRIPTS["test"])
        by_hand = None
        try:
            self.assertTrue(copy.reached("tests", process), copy.output())
            for name in ("sleeper", "escaper"):
                (copy.dir / f"reached-{name}").unlink()
            with open(copy.dir / "by-hand", "wb") as out:
                by_hand = subprocess.Popen(["ctest", "--test-dir", "build/run", "-j", "4"], cwd=copy.tree, env=copy.env,
                                           stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                           start_new_session=True)
            log = copy.tree / "build/logs/run-alone.log"
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and "waiting for the scripts/test" not in (
                    log.read_text() if log.exists() else ""):
                time.sleep(0.2)
            self.assertIn("waiting for the scripts/test that runs in this clone", log.read_text())
            time.sleep(2)
            self.assertFalse((copy.dir / "reached-sleeper").exists(), "a test by hand ran beside scripts/test")
            process.send_signal(signal.SIGTERM)
            process.wait(30)
            # Once it has ended, the ctest by hand runs its tests, and keeps a new scripts/test out.
            self.assertTrue(copy.reached("tests", by_hand), (copy.dir / "by-hand").read_text())
            second = subprocess.run(SCRIPTS["test"], cwd=copy.tree, env=copy.env, stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(second.returncode, 1, second.stdout)
            self.assertEqual(second.stderr.splitlines(), [
                "scripts/test: another run is going in this clone (scripts/test, or ctest --test-dir build/run); "
                "let it end first (build/locks/test.lock)"])
        finally:
            copy.end(process, by_hand)

    def test_the_next_script_ends_what_a_run_killed_with_its_guard_left(self):
        copy = Copy(self.work, "tests", self.files)
        process = copy.start(SCRIPTS["test"])
        try:
            self.assertTrue(copy.reached("tests", process), copy.output())
            os.killpg(process.pid, signal.SIGKILL)  # the script and its guard alike
            process.wait(30)
            time.sleep(1)
            self.assertNotEqual(marked(copy.mark), [], "nothing was left to end")
            check = subprocess.run(["scripts/check"], cwd=copy.tree, env=copy.env, capture_output=True, text=True,
                                   timeout=120)
            self.assertRegex(check.stderr, r"scripts/check: \d+ processes that runs killed outright left "
                                           r"\(process \d+.*\), ended")
            self.assertEqual(gone(copy.mark), [])
        finally:
            copy.end(process)


if __name__ == "__main__":
    unittest.main(verbosity=2)
