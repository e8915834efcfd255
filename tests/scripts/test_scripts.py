#!/usr/bin/python3
"""The scripts' own behaviour: what they do with arguments they do not take,
the check that the clone is the user's beside a writer of temporary files, and
the test runner around CTest: a failed test's output with its reason at the
end, a test past its time ended with all it started, one run at a time.

The runner is driven through its own helpers (scripts/lib/runner.sh,
tests/run/step) on a small CTest project laid out as tests/run's.
"""
import ast
import concurrent.futures
import contextlib
import fcntl
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests"))
from build_tmp import work_folder  # noqa: E402
YEARS = " ".join(str(row["year"]) for row in json.loads((REPO / "builds/releases.json").read_text())["releases"])

# script and arguments, the words the refusal must carry
# A link to nothing of this process's own, removed with it (runs of this test may overlap).
DANGLING = f"build/tmp/no-such-link.{os.getpid()}"




REFUSED = [
    (["scripts/build", "2026"], "'2026' is not an argument it takes"),
    (["scripts/build", "--bogus"], "'--bogus' is not an argument it takes"),
    (["scripts/build", "--dist"], "--dist needs a folder"),
    (["scripts/build", "--dist", ""], "--dist needs a folder"),
    (["scripts/build", "--dist", "-dash"], "'-dash' is not a folder for --dist (a folder whose name begins with - is ./-dash)"),
    (["scripts/build", "--dist", "LICENSE"], "'LICENSE' is not a folder"),
    (["scripts/build", "--dist", "LICENSE/new/dist"], "'LICENSE/new/dist' cannot be a folder: 'LICENSE' is not one"),
    (["scripts/build", "--dist", f"{DANGLING}/dist"],
     f"'{DANGLING}' is a link to nothing, so '{DANGLING}/dist' cannot be a folder"),
    (["scripts/check", "dist", "extra"], "'extra' is one argument too many"),
    (["scripts/check", "--bogus"], "'--bogus' is not an argument it takes"),
    (["scripts/check", "LICENSE"], "'LICENSE' is not a folder"),
    (["scripts/demo", "2016"], f"'2016' is no release; YEAR is one of {YEARS}"),
    (["scripts/demo", "2019"], "'2019' is no release; AutoCAD 2019 (R23.0) is served by the 2020 file: scripts/demo --series R23.0"),
    (["scripts/demo", "2025"], "'2025' is no release; AutoCAD 2025 (R25.0) is served by the 2026 file: scripts/demo --series R25.0"),
    (["scripts/demo", "2017", "extra"], "'extra' is one argument too many"),
    (["scripts/demo", "--series"], "--series needs a release series such as R24.1"),
    (["scripts/demo", "--series", "R24.1", "extra"], "'extra' is one argument too many"),
    (["scripts/demo", "--series", "R24"], "'R24' is not a release series such as R24.1"),
    (["scripts/test", "extra"], "'extra' is not an argument it takes"),
    (["scripts/test", "--quick", "--slow"], "'--slow' is not an argument it takes"),
    (["scripts/bench", "2016"], f"'2016' is no release; YEAR is one of {YEARS}"),
    (["scripts/bench", "--native", "2016"], f"'2016' is no release; YEAR is one of {YEARS}"),
    (["scripts/bench", "--rounds"], "--rounds takes a number of at least 1"),
    (["scripts/bench", "2026", "--rounds", "0"], "--rounds takes a number of at least 1"),
    (["scripts/bench", "--filter"], "--filter takes a regular expression"),
    (["scripts/bench", "--counts", "--bogus"], "'--bogus' is not an argument it takes"),
    # Refused before anything is built.
    (["tests/fuzz/run", "--bogus"], "'--bogus' is not an argument it takes"),
    (["tests/fuzz/run", "0"], "'0' is not an argument it takes"),
    (["tests/fuzz/run", "--fresh", "100", "extra"], "'extra' is one argument too many"),
    (["tests/fuzz/run", "--unit", "2016", "0"], "--unit takes a year (2017 2026) and an index"),
    (["tests/fuzz/run", "--unit", "2026"], "--unit takes a year (2017 2026) and an index"),
]
SCRIPTS = ["scripts/bench", "scripts/build", "scripts/check", "scripts/demo", "scripts/test", "tests/fuzz/run"]


def run(*command, timeout=120, **options):
    return subprocess.run(list(command), cwd=REPO, capture_output=True, text=True, timeout=timeout, **options)


class Arguments(unittest.TestCase):
    def test_refused_with_the_usage_line(self):
        link = REPO / DANGLING
        link.parent.mkdir(parents=True, exist_ok=True)
        link.unlink(missing_ok=True)
        link.symlink_to("no-such-folder")
        self.addCleanup(link.unlink, missing_ok=True)
        for command, words in REFUSED:
            with self.subTest(command=" ".join(command)):
                result = run("bash", *command)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertEqual(result.stdout, "")
                first, usage = result.stderr.splitlines()
                self.assertEqual(first, f"{command[0]}: {words}")
                self.assertTrue(usage.startswith(f"usage: {command[0]}"), usage)

    def test_help_prints_the_usage(self):
        for script in SCRIPTS:
            for option in ("-h", "--help"):
                with self.subTest(script=script, option=option):
                    result = run("bash", script, option)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.startswith(f"usage: {script}"), result.stdout)
                    self.assertEqual(len(result.stdout.splitlines()), 1)


class Packages(unittest.TestCase):
    def test_each_missing_package_named_once(self):
        script = ". scripts/lib/common.sh; . scripts/lib/packages.sh; missing_packages bash kelpora-no-such kelpora-no-such bash"
        result = run("bash", "-c", script)
        self.assertEqual(result.stdout, "kelpora-no-such\n", result.stderr)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as a user who may not use sudo")
    @unittest.skipUnless(all(os.stat(folder).st_mode & 0o001 for folder in (REPO, *REPO.parents)),
                         "another user cannot reach this clone (a clone in /root)")
    def test_without_root_or_sudo_the_command_to_type_as_that_user(self):
        # A user whose sudo would ask a password, and one with no sudo at all: no prompt, the one
        # command that installs, and the command that they typed, not the one that it started.
        asks = "#!/bin/sh\n[ \"$1\" = -n ] && exit 1\nexec /bin/false\n"
        cases = {
            "sudo asks": (asks, ["needs the Debian packages kelpora-no-such kelpora-none, and sudo asks for a password; "
                                 "install them, then run scripts/demo again:",
                                 "  sudo apt-get update && sudo apt-get install -y kelpora-no-such kelpora-none"]),
            "no sudo": (None, ["needs the Debian packages kelpora-no-such kelpora-none; install them as root, then run "
                               "scripts/demo again:",
                               "  su -c 'apt-get update && apt-get install -y kelpora-no-such kelpora-none'"]),
        }
        script = ("die() { echo \"$*\" >&2; exit 1; }; . scripts/lib/packages.sh; "
                  "need_packages bash kelpora-no-such kelpora-none")
        for case, (sudo, expected) in cases.items():
            with self.subTest(case), tempfile.TemporaryDirectory(dir=REPO / "build") as tools:
                os.chmod(tools, 0o755)
                os.symlink(shutil.which("dpkg-query"), Path(tools) / "dpkg-query")
                if sudo:
                    (Path(tools) / "sudo").write_text(sudo)
                    (Path(tools) / "sudo").chmod(0o755)
                result = run("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env",
                             f"PATH={tools}", "KELPORA_TYPED=scripts/demo", "/bin/bash", "-c", script,
                             stdin=subprocess.DEVNULL)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.splitlines(), expected)


    def test_each_script_asks_at_once_for_all_that_what_it_starts_runs(self):
        # Nothing is installed and apt-get fails: the script names every package it asked for.
        # The programs that each runs, itself or through a script it starts (a demo builds).
        build = ["cmake", "make", "clang", "lld-link", "llvm-dlltool", "wixl", "msiinfo"]
        hosts = ["x86_64-w64-mingw32-g++", "lld-link", "llvm-dlltool", "wine"]
        cases = [
            (["scripts/build"], {}, build),
            (["scripts/build"], {"KELPORA_SIGN_PKCS12": "/nonexistent.p12"}, build + ["osslsigncode"]),
            (["scripts/demo"], {}, build + hosts),
            (["scripts/test", "--quick"], {}, build + hosts + ["osslsigncode", "pyte"]),
        ]
        with tempfile.TemporaryDirectory(dir=REPO / "build") as fakes:
            for name, text in (("dpkg-query", "#!/bin/sh\nexit 1\n"), ("apt-get", "#!/bin/sh\nexit 1\n"),
                               ("sudo", '#!/bin/sh\n[ "$1" != -n ] || shift\nexec "$@"\n')):
                (Path(fakes) / name).write_text(text)
                (Path(fakes) / name).chmod(0o755)
            for command, settings, programs in cases:
                with self.subTest(command=" ".join(command), settings=settings):
                    env = {k: v for k, v in os.environ.items() if not k.startswith("KELPORA_")}
                    env.update(settings, PATH=f"{fakes}:{os.environ['PATH']}")
                    result = run("bash", *command, env=env, stdin=subprocess.DEVNULL)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    asked = re.search(r"could not install (.*)$", result.stderr, re.M)
                    self.assertIsNotNone(asked, result.stderr)
                    asked = set(asked[1].split())
                    for program in programs:
                        self.assertIn(PROGRAM_PACKAGES[program], asked, program)

    def test_the_command_to_type_again_is_the_one_typed(self):
        # A script that another started names the first (scripts/demo, not the scripts/build it runs).
        work = work_folder("typed.")
        self.addCleanup(shutil.rmtree, work)
        (work / "first").write_text(f". {REPO}/scripts/lib/common.sh\nbash {work}/second\n")
        (work / "second").write_text(f'. {REPO}/scripts/lib/common.sh\necho "$KELPORA_TYPED"\n')
        env = {k: v for k, v in os.environ.items() if k != "KELPORA_TYPED"}
        result = run("bash", str(work / "first"), env=env)
        self.assertEqual(result.stdout, "scripts/first\n", result.stderr)


# The Debian package of each program that a script runs.
PROGRAM_PACKAGES = {"cmake": "cmake", "make": "make", "clang": "clang", "lld-link": "lld", "llvm-dlltool": "llvm",
                    "wixl": "wixl", "msiinfo": "msitools", "osslsigncode": "osslsigncode", "wine": "wine64",
                    "x86_64-w64-mingw32-g++": "g++-mingw-w64-x86-64-win32", "pyte": "python3-pyte"}


# A writer of temporary files, as a run has many: files made and removed at once.
WRITER = """
import os, sys, time
folder = sys.argv[1]
end = time.monotonic() + float(sys.argv[2])
n = 0
while time.monotonic() < end:
    path = os.path.join(folder, f"tmp{n % 50}")
    open(path, "w").close()
    os.unlink(path)
    n += 1
"""


class Ownership(unittest.TestCase):
    """The check that the clone's files are this user's (foreign_file, common.sh)."""

    def setUp(self):
        self.work = work_folder("ownership.")
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.work)])
        for folder in ("build/a/b", "dist"):
            (self.work / folder).mkdir(parents=True)

    def foreign(self, times):
        # One call of the check per line; a line with a path is a file found foreign.
        script = (f". scripts/lib/common.sh; cd {self.work}; for ((i = 0; i < {times}; i++)); do "
                  f"foreign_file {os.geteuid()} build dist; echo; done")
        result = run("bash", "-c", script)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [line for line in result.stdout.splitlines() if line]

    def test_temporary_files_that_come_and_go_are_no_one_elses(self):
        writers = [subprocess.Popen([sys.executable, "-c", WRITER, str(self.work / folder), "30"])
                   for folder in ("build/a/b", "build/a", "dist")]
        try:
            found = self.foreign(300)
        finally:
            for writer in writers:
                writer.kill()
                writer.wait()
        self.assertEqual(found, [], f"{len(found)} of 300 checks took a vanished file for another user's")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to give a file to another user")
    def test_a_file_of_another_user_is_named_with_its_owner(self):
        path = self.work / "build/a/b/left-behind"
        path.write_text("")
        os.chown(path, 4242, 4242)
        self.assertEqual(self.foreign(1), [f"build/a/b/left-behind\tuser 4242"])


# A CTest project laid out as tests/run's: fixtures, tests through tests/run/step
# of a copy of the scripts (@TREE@), and what they print; FAIL names the test that is to fail.
PROJECT = """
cmake_minimum_required(VERSION 3.25)
project(runner_test NONE)
enable_testing()
function(t name)
  add_test(NAME ${name} WORKING_DIRECTORY "@TREE@" COMMAND bash "@TREE@/tests/run/step" ${name} ${ARGN})
endfunction()
t(runner-test-setup -- bash -c "echo made && exit \\${FAIL_SETUP:-0}")
set_tests_properties(runner-test-setup PROPERTIES FIXTURES_SETUP made TIMEOUT 60)
t(runner-test-uses --says "^found" -- bash -c "echo \\${SAY:-found} it all")
set_tests_properties(runner-test-uses PROPERTIES FIXTURES_REQUIRED made TIMEOUT 60)
t(runner-test-unittest --says unittest -- /usr/bin/python3 @WORK@/units.py)
# (No ";" in a command: it would divide CMake's list.)
# A failure three levels down, in a script of ours (quietly) that this test runs.
t(runner-test-child -- bash -c "exec bash @WORK@/child")
t(runner-test-slow --timeout @LIMIT@ -- bash -c "sleep 20 & echo \\$! >@WORK@/sleeper && sleep 2.5 && kill \\$!")
set_tests_properties(runner-test-child runner-test-slow runner-test-unittest PROPERTIES TIMEOUT 60)
@MORE@
"""
# A Wine prefix that cannot be cloned: its folder would be inside a file.
CLONE_FAILS = """t(runner-test-clone --wine @CLONE@ -- bash -c "echo never")
set_tests_properties(runner-test-clone PROPERTIES TIMEOUT 60)"""
# A unittest file whose one class may lose its TestCase base, or skip its test.
# With LOST_CODE its test fails, and it exits 0 all the same.
UNITS = """import os, unittest
class Case(object if os.environ.get("NO_BASE") else unittest.TestCase):
    @unittest.skipIf(os.environ.get("SKIP_ALL"), "skipped")
    def test_it(self):
        self.assertFalse(os.environ.get("LOST_CODE"))
unittest.main(exit=not os.environ.get("LOST_CODE"))
"""
CHILD = """. @TREE@/scripts/lib/common.sh
quietly runner-test-grandchild bash -c 'echo "the reason $((1 + 2)) levels down"; exit ${FAIL_CHILD:-0}'
"""


def clone_logs():
    """The clone's logs of runner tests, with their times (a log of an earlier layout may be there)."""
    return {path.name: path.stat().st_mtime_ns for path in (REPO / "build/logs").glob("runner-test-*")}


class Runner(unittest.TestCase):
    """The run around CTest (run_ctest, scripts/lib/runner.sh) of tests through tests/run/step,
    in a copy of the scripts: its logs and records are the copy's, not the clone's."""

    def run_project(self, limit=20, more="", select=(), **failing):
        work = work_folder("runner.")
        self.addCleanup(subprocess.run, ["rm", "-rf", str(work)])
        tree = work / "tree"
        for part in ("scripts/lib", "tests/run", "builds"):
            shutil.copytree(REPO / part, tree / part)
        (work / "blocker").write_text("")
        clone = os.path.relpath(work / "blocker/prefix", tree / "build/wine-clones")
        fill = {"@MORE@": more, "@TREE@": str(tree), "@WORK@": str(work), "@LIMIT@": str(limit), "@CLONE@": clone}
        for name, text in (("CMakeLists.txt", PROJECT), ("child", CHILD), ("units.py", UNITS)):
            for key, value in fill.items():
                text = text.replace(key, value)
            (work / name).write_text(text)
        env = {**os.environ, "KELPORA_TICK": "1", **failing}
        configured = run("cmake", "-S", str(work), "-B", str(work / "build"), env=env)
        self.assertEqual(configured.returncode, 0, configured.stderr)
        script = f". scripts/lib/common.sh; . scripts/lib/runner.sh; run_ctest {work / 'build'} -j 4 {' '.join(select)}"
        before = clone_logs()
        result = subprocess.run(["bash", "-c", script], cwd=tree, capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(clone_logs(), before, "logs of the copy's tests written into the clone's build/logs")
        result.work, result.tree = work, tree
        return result

    def test_a_failing_test_fails_the_run_its_output_at_the_end(self):
        cases = [
            # what fails, the tests that must be reported failed, what the report must show
            ({"FAIL_SETUP": "3"}, ["runner-test-setup", "runner-test-uses"],
             ["--- runner-test-setup:\nmade\n", "--- runner-test-uses:\nnot run: a test it needs failed"]),
            # A step that passes but ran nothing: a unittest class without its
            # base, a file whose every test is skipped, a runner that never says what it found.
            ({"NO_BASE": "1"}, ["runner-test-unittest"], ["step runner-test-unittest: ran no test (0 run"]),
            ({"SKIP_ALL": "1"}, ["runner-test-unittest"], ["step runner-test-unittest: ran no test (1 run, 1 of them skipped)"]),
            ({"SAY": "lost"}, ["runner-test-uses"], ["lost it all\nstep runner-test-uses: passed without the line"]),
            # A step whose command lost its exit code: its own verdict or count decides.
            ({"LOST_CODE": "1"}, ["runner-test-unittest"],
             ["step runner-test-unittest: unittest did not say OK: FAILED (failures=1)"]),
            ({"SAY": "found 3 passed, 1 failed"}, ["runner-test-uses"],
             ["step runner-test-uses: its own count says that some failed: found 3 passed, 1 failed it all"]),
            # A step whose Wine prefix could not be cloned failed, and did not go unrun.
            ({"more": CLONE_FAILS}, ["runner-test-clone"],
             ["step runner-test-clone: could not clone the Wine prefix", "step runner-test-clone: exit 1"]),
            # A test that failed without a word of its step's (none ran) did run.
            ({"more": 'add_test(NAME runner-test-bare COMMAND bash -c "exit 3")'}, ["runner-test-bare"],
             ["(ended, or stopped, before its step said why"]),
            # The reason of a failure deep in a child reaches the log and the report (last: its log is read below).
            ({"FAIL_CHILD": "4"}, ["runner-test-child"], ["the reason 3 levels down"]),
        ]
        # Side by side: each waits for its slow test more than it works.
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            results = list(pool.map(lambda case: self.run_project(**case[0]), cases))
        for (failing, names, shown), result in zip(cases, results):
            with self.subTest(failing=failing):
                self.assertNotEqual(result.returncode, 0, result.stdout)
                report = result.stdout[result.stdout.index("\n--- "):]
                for name in names:
                    self.assertIn(f"--- {name}:", report)
                for words in shown:
                    self.assertIn(words, report)
                reported = re.findall(r"^--- (\S+):$", report, re.M)
                self.assertEqual(sorted(reported), sorted(names), report)
                for name in names:
                    section = report.split(f"--- {name}:\n", 1)[1].split("\n--- ", 1)[0]
                    self.assertEqual("not run:" in section, name == "runner-test-uses" and "FAIL_SETUP" in failing, section)
                # CTest's own summary ends the run, after the report.
                self.assertRegex(report, r"\d+% tests passed, [1-9]\d* tests? failed out of \d+\n")
                self.assertLess(report.index("--- "), report.index("tests passed"))
        child = results[-1].tree
        self.assertIn("the reason 3 levels down", (child / "build/logs/runner-test-child.log").read_text())
        # The copy's JUnit file holds the run's results, as build/logs/run.xml does.
        self.assertIn('name="runner-test-child"', (child / "build/logs/run.xml").read_text())

    def test_a_run_that_passes_says_what_each_found_and_what_still_runs(self):
        result = self.run_project()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lines = result.stdout.splitlines()
        self.assertRegex(result.stdout, r"Test +#\d+: runner-test-uses .* Passed.*\n\[ *\d+:\d\d\] +runner-test-uses: found it all")
        # A line every KELPORA_TICK seconds while the slow test runs alone, naming it.
        self.assertTrue(any(re.search(r"running: (.*, )?runner-test-slow(,|$)", line) for line in lines), result.stdout)
        self.assertEqual(lines[-1].split("=")[0].strip(), "Total Test time (real)")
        self.assertRegex(result.stdout, r"\[ *\d+:\d\d\] +runner-test-unittest: 1 test passed\n")
        self.assertIn("100% tests passed, 0 tests failed out of 5", result.stdout)

    def test_a_run_that_selects_no_test_fails(self):
        result = self.run_project(select=("-L", "no-such-label"))
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn("No tests were found", result.stdout)

    def test_a_test_past_its_time_is_ended_with_all_it_started(self):
        result = self.run_project(limit=1)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("step runner-test-slow: still running after 1 s: ended", result.stdout)
        sleeper = Path(f"/proc/{int((result.work / 'sleeper').read_text())}/stat")
        # Ended: gone, or a zombie that its new parent has yet to reap.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and sleeper.exists():
            with contextlib.suppress(OSError):
                if sleeper.read_text().rsplit(")", 1)[1].split()[0] == "Z":
                    break
            time.sleep(0.1)
        with contextlib.suppress(OSError):
            self.assertEqual(sleeper.read_text().rsplit(")", 1)[1].split()[0], "Z", "what the test started still runs")


# What a tree's cache holds, the run's arguments, and whether the tree is as the run needs it.
CACHE = """KELPORA_RELEASE:STRING=all
CMAKE_BUILD_TYPE:STRING=Debug
CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/clang++
CMAKE_CXX_FLAGS_DEBUG:STRING=-Og -g
PAIR:STRING=2017;2026
"""
TREES = [
    (["-S", ".", "-DKELPORA_RELEASE=all", "-DCMAKE_BUILD_TYPE=Debug"], ""),
    (["-DKELPORA_RELEASE=2026"], "KELPORA_RELEASE"),
    (["-DKELPORA_RELEASE:STRING=all", "-DCMAKE_BUILD_TYPE=Release"], "CMAKE_BUILD_TYPE"),
    (["-DCMAKE_CXX_FLAGS_DEBUG=-Og -g", "-DPAIR=2017;2026"], ""),
    (["-DPAIR=2017"], "PAIR"),
    (["-DCMAKE_CXX_COMPILER=clang++"], ""),  # found on the PATH, kept as its path
    (["-DCMAKE_CXX_COMPILER=g++"], "CMAKE_CXX_COMPILER"),
    (["-DCMAKE_CXX_COMPILER=/opt/clang++"], "CMAKE_CXX_COMPILER"),
    (["-DKELPORA_SANITIZE=ON"], "KELPORA_SANITIZE"),  # never set in this tree
]

TINY_PROJECT = """cmake_minimum_required(VERSION 3.25)
project(tiny NONE)
set(KELPORA_RELEASE "all" CACHE STRING "")
"""


class Trees(unittest.TestCase):
    """A tree of the run configured otherwise by hand is set back by the next run."""

    def test_the_cache_is_held_against_the_run_s_arguments(self):
        work = work_folder("trees.")
        try:
            (work / "CMakeCache.txt").write_text(CACHE)
            for arguments, differs in TREES:
                with self.subTest(arguments=arguments):
                    result = run("bash", "-c", '. scripts/lib/common.sh; configured_as "$@"', "x", str(work),
                                 *arguments)
                    self.assertEqual(result.returncode, 1 if differs else 0, result.stderr)
                    self.assertEqual(result.stdout.strip(), differs)
            result = run("bash", "-c", '. scripts/lib/common.sh; configured_as "$@"', "x", str(work / "none"))
            self.assertEqual(result.returncode, 1, "a tree with no cache")
        finally:
            shutil.rmtree(work)

    def test_a_tree_configured_again_by_hand_is_set_back(self):
        work = work_folder("trees.")
        try:
            (work / "src").mkdir()
            (work / "src/CMakeLists.txt").write_text(TINY_PROJECT)
            tree = work / "tree"

            def step(*arguments):
                return run("bash", "tests/run/step", "trees-test-build", "--", "build_tree", str(tree),
                           "-S", str(work / "src"), *arguments, stdin=subprocess.DEVNULL)

            def release():
                return re.search(r"^KELPORA_RELEASE:STRING=(.*)$", (tree / "CMakeCache.txt").read_text(), re.M)[1]

            (work / "other").mkdir()
            (work / "other/CMakeLists.txt").write_text(TINY_PROJECT)
            # By hand: another release list; the same from another source, which
            # CMake refuses to configure in place: the tree is made anew.
            for source, anew in (("src", False), ("other", True)):
                with self.subTest(source=source):
                    self.assertEqual(step("-DKELPORA_RELEASE=all").returncode, 0)
                    run("cmake", "--fresh", "-S", str(work / source), "-B", str(tree), "-DKELPORA_RELEASE=2026",
                        check=True, stdin=subprocess.DEVNULL)
                    self.assertEqual(release(), "2026")
                    result = step("-DKELPORA_RELEASE=all")
                    log = (REPO / "build/logs/trees-test-build.log").read_text()
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr + log)
                    self.assertEqual(release(), "all")
                    self.assertIn("KELPORA_RELEASE was set otherwise since the last run: configured again as the run "
                                  "needs it", log)
                    self.assertEqual(f"{tree}: configured anew" in log, anew, log)
        finally:
            shutil.rmtree(work)
            (REPO / "build/logs/trees-test-build.log").unlink(missing_ok=True)


class Ticking(unittest.TestCase):
    """ticking (scripts/lib/common.sh): while a long command runs, a line 10 s
    after the script last spoke and every 10 s after that; on a terminal each
    ends with a carriage return too, as a terminal that apt left raw needs."""

    def test_a_line_every_10_s_that_ends_as_its_screen_needs(self):
        # Said 9 s ago: the first line after 1 s, the next not before 11 s.
        script = '. scripts/lib/common.sh; KELPORA_SAID=$((EPOCHSECONDS - 9)); ticking "the wait" sleep 3.5'
        for terminal in (False, True):
            with self.subTest(terminal=terminal):
                if terminal:
                    import pty
                    import tty
                    screen, stderr = pty.openpty()
                    tty.setraw(stderr)
                else:
                    screen, stderr = None, subprocess.PIPE
                try:
                    result = subprocess.run(["bash", "-c", script], cwd=REPO, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=stderr, timeout=60)
                    if terminal:
                        os.close(stderr)
                        said = b""
                        with contextlib.suppress(OSError):
                            while chunk := os.read(screen, 4096):
                                said += chunk
                    else:
                        said = result.stderr
                finally:
                    if screen is not None:
                        os.close(screen)
                self.assertEqual(result.returncode, 0, said)
                end = r"\r\n" if terminal else r"\n"
                self.assertRegex(said.decode(), rf"\A\[ *\d+:\d\d\]         the wait: still running \(0:0\d\){end}\Z")

    def test_a_script_ended_meanwhile_ends_its_ticker_with_the_rest(self):
        # The ticker is a fork of the script, which its sweep cannot tell by
        # the mark; were it left to watch the script, the sweep would wait out
        # its TERM and KILL rounds (5 s each) for the naps it keeps starting.
        script = '. scripts/lib/common.sh; ticking "the wait" sleep 60'
        process = subprocess.Popen(["bash", "-c", script], cwd=REPO, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is not None or process.kill())
        time.sleep(1.5)
        process.send_signal(signal.SIGTERM)
        started = time.monotonic()
        self.assertEqual(process.wait(30), 143)
        self.assertLess(time.monotonic() - started, 4, "its sweep waited for what it had ended")


class Sweep(unittest.TestCase):
    """end_run (scripts/lib/processes.sh): what carries a mark gets TERM, and
    KILL when it is still there 5 s later."""

    def test_kill_comes_5_s_after_term_however_slow_each_look_is(self):
        # Each look at every process made slow, as on a loaded machine: the KILL
        # comes after 5 s of the clock, not after a count of looks.
        script = ('. scripts/lib/processes.sh; eval "all_$(declare -f run_pids)"; '
                  'run_pids() { sleep 0.5; all_run_pids "$@"; }; '
                  'KELPORA_RUN_ID=sweep-test-$$ bash -c "trap : TERM; while :; do sleep 0.2; done" & '
                  'sleep 0.5; start=$EPOCHSECONDS; end_run sweep-test-$$; echo $((EPOCHSECONDS - start)); '
                  # running, not a zombie that this shell has yet to reap
                  'state=$(cut -d" " -f3 /proc/$!/stat 2>/dev/null); '
                  'if [ -n "$state" ] && [ "$state" != Z ]; then echo "still there"; fi')
        result = run("bash", "-c", script, timeout=90)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Its 5 s of grace, and no more than a little past them.
        self.assertTrue(4 <= int(result.stdout.split()[0]) <= 9, result.stdout)
        self.assertNotIn("still there", result.stdout)

    def test_the_sweeping_shell_spares_itself(self):
        # A script started with its own mark in its environment (run again as
        # the clone's owner) shows it in /proc, as its processes do.
        script = '. scripts/lib/processes.sh; sleep 30 & end_run "$KELPORA_RUN_ID"; echo swept'
        result = run("bash", "-c", script, env={**os.environ, "KELPORA_RUN_ID": f"sweep-self-{os.getpid()}"})
        self.assertEqual((result.returncode, result.stdout), (0, "swept\n"), result.stderr)

    def test_a_group_runs_while_a_process_of_it_runs_and_not_for_its_zombies(self):
        # A zombie that its parent (this test) has not reaped yet, alone in its group.
        zombie = os.fork()
        if zombie == 0:
            os.setpgid(0, 0)
            os._exit(0)
        self.addCleanup(os.waitpid, zombie, 0)
        with contextlib.suppress(PermissionError):
            os.setpgid(zombie, zombie)  # whichever of the two comes first
        deadline = time.monotonic() + 10
        while Path(f"/proc/{zombie}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z":
            self.assertLess(time.monotonic(), deadline, "the child never ended")
            time.sleep(0.01)
        os.kill(-zombie, 0)  # kill -0 still finds the group
        script = ('. scripts/lib/processes.sh; set -m; sleep 30 & live=$!; set +m; '
                  f'for group in $live {zombie} 999999999; do group_alive $group && echo yes || echo no; done; kill $live')
        result = run("bash", "-c", script)
        self.assertEqual(result.stdout.split(), ["yes", "no", "no"], result.stderr)

    def test_a_script_ended_keeps_its_code_when_its_temporary_folder_will_not_go(self):
        # As when an endings case's Wine still writes into a run's folder at its end.
        fakes = work_folder("fake-rm.")
        self.addCleanup(shutil.rmtree, fakes)
        (fakes / "rm").write_text('#!/bin/sh\necho "rm: cannot remove: Directory not empty" >&2\nexit 1\n')
        (fakes / "rm").chmod(0o755)
        script = f'set -e; . scripts/lib/common.sh; use_build_tmp; echo "$TMPDIR"; PATH={fakes}:$PATH; exit 130'
        result = run("bash", "-c", script)
        if result.stdout.strip():
            self.addCleanup(shutil.rmtree, result.stdout.strip(), True)
        self.assertEqual((result.returncode, result.stderr), (130, ""))

class Declaration(unittest.TestCase):
    """What tests/run declares, as CTest reads it, against what it follows from:
    the release table, the units that tests/fuzz/run lists, the builds' fixtures.
    A unit, a label or a fixture dropped from one test alone fails here."""

    @classmethod
    def setUpClass(cls):
        work = work_folder("declaration.")
        try:
            configured = run("cmake", "-S", "tests/run", "-B", str(work), "-DKELPORA_JOBS=4")
            assert configured.returncode == 0, configured.stdout + configured.stderr
            listed = run("ctest", "--test-dir", str(work), "-N", "--show-only=json-v1")
            assert listed.returncode == 0, listed.stderr
        finally:
            subprocess.run(["rm", "-rf", str(work)])
        cls.tests = {}
        for test in json.loads(listed.stdout)["tests"]:
            props = {p["name"]: p["value"] for p in test["properties"]}
            step, command = test["command"][3:], []
            if "--" in step:
                step, command = step[:step.index("--")], step[step.index("--") + 1:]
            cls.tests[test["name"]] = {
                "step": step, "command": command, "labels": set(props.get("LABELS", [])),
                "requires": set(props.get("FIXTURES_REQUIRED", [])), "setup": set(props.get("FIXTURES_SETUP", [])),
                "locks": set(props.get("RESOURCE_LOCK", [])), "timeout": props.get("TIMEOUT"),
                "processors": props.get("PROCESSORS", 1)}  # CTest lists no PROCESSORS of 1

    def maker(self, *words):
        """The one build whose command holds these words."""
        makers = [t for t in self.tests.values() if t["setup"] and all(w in t["command"] + t["step"] for w in words)]
        self.assertEqual(len(makers), 1, f"the builds that run {words}")
        return makers[0]

    def made_by(self, *words):
        """The fixture of that build."""
        return next(iter(self.maker(*words)["setup"]))

    def test_the_step_ends_a_test_before_ctest_does(self):
        # CTest's limit a last resort past the step's own, which ends the test's whole group and says so.
        for name, test in self.tests.items():
            with self.subTest(name):
                step = test["step"]
                self.assertIn("--timeout", step)
                own = float(step[step.index("--timeout") + 1])
                self.assertIsNotNone(test["timeout"], "no CTest limit")
                self.assertGreaterEqual(float(test["timeout"]), own + 30)

    def test_a_test_is_given_the_processors_it_keeps_busy_and_at_most_the_run_s(self):
        # CTest counts plain processors (ctest -j nproc): the jobs a test runs are what it holds.
        for name, test in self.tests.items():
            with self.subTest(name):
                step = test["step"]
                jobs = int(step[step.index("--jobs") + 1])
                self.assertEqual(test["processors"], jobs)
                self.assertTrue(1 <= jobs <= 4, f"{jobs} of a run of 4")
        self.assertGreater(max(t["processors"] for t in self.tests.values()), 1, "no test runs jobs of its own")

    def test_every_fixture_needed_is_made_and_every_one_made_is_needed(self):
        # CTest runs a test whose fixture no test makes as if it needed none.
        needed = set().union(*(t["requires"] for t in self.tests.values()))
        made = set().union(*(t["setup"] for t in self.tests.values()))
        self.assertEqual(needed - made, set(), "needed, and made by no test")
        self.assertEqual(made - needed, set(), "made, and needed by no test")

    def test_a_build_is_needed_by_every_test_of_its_labels(self):
        for name, build in self.tests.items():
            if "build" not in build["labels"]:
                continue
            for label in build["labels"] - {"build"}:
                for other, test in self.tests.items():
                    if label in test["labels"] and "build" not in test["labels"]:
                        with self.subTest(build=name, label=label, test=other):
                            self.assertLessEqual(build["setup"], test["requires"])

    def test_a_wine_step_needs_the_prefix_the_deliverables_and_the_hosts(self):
        needs = {self.made_by("--demo-wine", "make_wine_prefix"), self.made_by("scripts/build"),
                 self.made_by("windows_hosts")}
        wine = [name for name, t in self.tests.items()
                if {"--wine", "--fresh-wine"} & set(t["step"]) or "demo-prefix" in t["locks"]]
        self.assertTrue(wine)
        for name in wine:
            with self.subTest(test=name):
                self.assertLessEqual(needs, self.tests[name]["requires"])
                self.assertIn("wine", self.tests[name]["labels"])

    def test_the_session_fuzzing_runs_every_unit_of_its_budget(self):
        units = {}
        for name, test in self.tests.items():
            command = test["command"]
            if "tests/fuzz/run" in command:
                _, year, index, budget = command[command.index("tests/fuzz/run") + 1:]
                units[year, index] = (name, budget, test["requires"], test["setup"])
        budgets = {budget for _, budget, _, _ in units.values()}
        self.assertEqual(len(budgets), 1, "one budget for every unit")
        listed = run("bash", "tests/fuzz/run", "--units", *budgets)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(sorted(units), sorted(tuple(line.split()) for line in listed.stdout.splitlines()))
        fuzz = self.made_by("build/fuzz", "tests/fuzz")
        for (year, index), (name, _, requires, setup) in units.items():
            with self.subTest(test=name):
                self.assertEqual(name, f"session-fuzz-{year}-{index}")
                self.assertIn(fuzz, requires)
                self.assertTrue(setup, "the Wine sessions take their inputs from the units")

    def test_every_release_of_the_table_is_run(self):
        self.assertIn("-DKELPORA_RELEASE=all", self.maker("build_tree", "build/native")["command"])
        for year in YEARS.split():
            with self.subTest(year=year):
                self.assertIn(f"soak-wine-{year}", self.tests)
                self.assertEqual(self.tests[f"soak-wine-{year}"]["command"][-2:], ["--years", year])

    def test_the_quick_loop_holds_the_native_suites_and_scenarios_of_every_release(self):
        quick = {name for name, t in self.tests.items() if "quick" in t["labels"]}
        native = self.made_by("build_tree", "build/native")
        loop = {name for name, t in self.tests.items() if t["command"][:3] == ["ctest", "--test-dir", "build/native"] or
                "tests/scenarios/run.py" in t["command"] and "--native" in t["command"] and
                "--years" not in t["command"] and "--build" not in t["command"]}
        self.assertTrue(loop)
        self.assertLessEqual(loop, quick)
        for name in quick:
            with self.subTest(test=name):
                self.assertIn("native", self.tests[name]["labels"])
                self.assertIn(native, self.tests[name]["requires"])

    def test_a_unittest_file_is_seen_to_run_and_its_test_classes_are_test_cases(self):
        # A class of tests that lost its TestCase base runs nothing, and says nothing.
        for name, test in self.tests.items():
            files = [REPO / word for word in test["command"] if word.endswith(".py")]
            for path in files:
                source = path.read_text()
                if "import unittest" not in source:
                    continue
                with self.subTest(test=name, file=path.name):
                    # Its count of tests, or a line that a test prints, must be seen (tests/run/step --says).
                    self.assertIn("--says", test["step"])
                    tree = ast.parse(source)
                    cases = {"TestCase", "unittest.TestCase"}
                    for node in tree.body:
                        if not isinstance(node, ast.ClassDef):
                            continue
                        bases = {ast.unparse(base) for base in node.bases}
                        if bases & cases:
                            cases.add(node.name)
                        elif any(isinstance(f, ast.FunctionDef) and f.name.startswith("test")
                                 for f in node.body):
                            self.fail(f"{path.name}: class {node.name} has tests and is no unittest.TestCase")


class OneRunAtATime(unittest.TestCase):
    def test_a_second_run_in_the_clone_is_refused_in_one_line_and_leaves_the_first_runs_records(self):
        # The first run's records: marks of this test's own beside them (inside
        # scripts/test, the real run's are there too).
        mark = f"kept-by-a-refused-run.{os.getpid()}"
        records = [REPO / "build/logs/run" / mark, REPO / "build/logs/run/outcomes" / mark, REPO / "build/logs" / mark]
        (REPO / "build/locks").mkdir(parents=True, exist_ok=True)
        for command in (["scripts/test"], ["scripts/test", "--quick"]):
            with self.subTest(command=" ".join(command)):
                with open(REPO / "build/locks/test.lock", "a") as lock:
                    try:
                        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    except BlockingIOError:
                        pass  # held already: this test runs inside scripts/test
                    for record in records:
                        record.parent.mkdir(parents=True, exist_ok=True)
                        record.write_text("the first run's\n")
                        self.addCleanup(record.unlink, missing_ok=True)
                    result = run("bash", *command, stdin=subprocess.DEVNULL, timeout=60)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertEqual(result.stderr.splitlines(), [
                    "scripts/test: another run is going in this clone (scripts/test, or ctest --test-dir build/run); "
                     "let it end first (build/locks/test.lock)"])
                self.assertEqual([r for r in records if not r.exists()], [], "records that the refused run removed")

    def test_a_ctest_by_hand_holds_the_clone_until_it_ends(self):
        # In a copy of the scripts (this test may itself run inside scripts/test,
        # which holds the clone's lock): the fixture that every test requires
        # holds the lock shared, so that its steps run, and no scripts/test
        # takes it, until CTest ends, not only while the fixture's step runs.
        work = work_folder("by-hand.")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        tree = work / "tree"
        listed = run("git", "ls-files", "scripts", "tests/run", "builds/releases.json", check=True).stdout.split()
        for name in listed:
            (tree / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(REPO / name, tree / name)
        (work / "project").mkdir()
        (work / "project/CMakeLists.txt").write_text(BY_HAND.replace("@TREE@", str(tree)).replace("@WORK@", str(work)))
        env = {k: v for k, v in os.environ.items() if not k.startswith("KELPORA_") and k != "TMPDIR"}
        run("cmake", "-S", str(work / "project"), "-B", str(work / "build"), env=env, check=True)
        ctest = subprocess.Popen(["ctest", "--test-dir", str(work / "build")], env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.addCleanup(lambda: ctest.poll() is not None or ctest.kill())
        lock = tree / "build/locks/test.lock"

        def taken():
            with open(lock, "a") as held:
                try:
                    fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    return True
                except BlockingIOError:
                    return False

        deadline = time.monotonic() + 60
        while not (work / "running").exists() and ctest.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue((work / "running").exists(), ctest.communicate()[0] if ctest.poll() is not None else "")
        time.sleep(2.5)  # the fixture's step long gone
        self.assertFalse(taken(), "the clone's lock was free while the ctest by hand ran its test")
        output = ctest.communicate(timeout=60)[0]
        self.assertEqual(ctest.returncode, 0, output)
        deadline = time.monotonic() + 10
        while not taken() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertTrue(taken(), "the clone's lock still held after the ctest by hand ended")


# A run by hand, as build/run's: the fixture that holds the clone, a test that is no step
# (the lock is the fixture's alone meanwhile), and a step after it.
BY_HAND = """cmake_minimum_required(VERSION 3.25)
project(by_hand NONE)
enable_testing()
add_test(NAME by-hand-alone WORKING_DIRECTORY "@TREE@" COMMAND bash "@TREE@/tests/run/step" by-hand-alone -- run_alone)
add_test(NAME by-hand-plain COMMAND bash -c "touch @WORK@/running && sleep 4")
add_test(NAME by-hand-uses WORKING_DIRECTORY "@TREE@" COMMAND bash "@TREE@/tests/run/step" by-hand-uses -- true)
set_tests_properties(by-hand-alone PROPERTIES FIXTURES_SETUP alone TIMEOUT 60)
set_tests_properties(by-hand-plain by-hand-uses PROPERTIES FIXTURES_REQUIRED alone TIMEOUT 60)
set_tests_properties(by-hand-uses PROPERTIES DEPENDS by-hand-plain)
"""


class SharedFiles(unittest.TestCase):
    """What the run keeps on disk once: a generated document is one file that
    every bundle of it links to, and a fault's tree links the files that its
    fault leaves alone to one copy of the working tree's. A file remade, or
    patched, is a file of its own: the others keep what they had."""

    def setUp(self):
        self.work = work_folder("shared.")
        self.addCleanup(shutil.rmtree, self.work)
        for folder in ("tests", "tests/scenarios"):
            sys.path.insert(0, str(REPO / folder))
            self.addCleanup(sys.path.remove, str(REPO / folder))

    def test_a_document_is_stored_once_and_remade_alone(self):
        import bundle_documents as docs
        store, module = self.work / "store", self.work / "kelpora_2026.so"
        module.write_bytes(b"module")
        made = docs.DOCUMENTS[0]
        text = '<?xml version="1.0" encoding="utf-8"?>\n<ApplicationPackage>one</ApplicationPackage>\n'
        first, second = (docs.make_document(made, self.work / kind, text, module, store) / "PackageContents.xml"
                         for kind in ("native", "wine"))
        self.assertTrue(first.samefile(second))
        self.assertEqual([p.name for p in store.iterdir()], [hashlib.sha256(text.encode()).hexdigest()])
        # A module is a copy of its own: the host under Wine tells the module it
        # checked from the one it loaded by the file's identity, which a link shares.
        self.assertFalse((first.parent / "Contents" / module.name).samefile(module))
        # Made again from another text: the other bundle keeps its document.
        docs.make_document(made, self.work / "native", text.replace("one", "two"), module, store)
        self.assertIn(b"two", first.read_bytes())
        self.assertEqual(second.read_text(), text)
        # What no bundle links to any more goes once it is old; what one links to, or a new one, stays.
        docs.make_document(made, self.work / "wine", text.replace("one", "two"), module, store)
        for kept in store.iterdir():
            os.utime(kept, (0, 0))
        fresh = store / "fresh"
        fresh.write_bytes(b"")
        docs.prune_store(store)
        self.assertEqual(sorted(p.name for p in store.iterdir()), sorted([hashlib.sha256(first.read_bytes()).hexdigest(),
                                                                         "fresh"]))
        # At the end of a run that passed, what no bundle links to goes at once,
        # but not a document that another run is still writing.
        writing = store / "writing.1.2.new"
        writing.write_bytes(b"")
        docs.prune_store(store, older_than_s=0)
        self.assertEqual(sorted(p.name for p in store.iterdir()), sorted([hashlib.sha256(first.read_bytes()).hexdigest(),
                                                                         writing.name]))

    def test_a_fault_tree_links_what_its_fault_leaves_alone(self):
        import mutant_trees
        files = {"a.cpp": (b"int a;\n", 0o644), "b.cpp": (b"int b;\n", 0o644), "run": (b"#!/bin/sh\n", 0o755)}
        shared, tree = self.work / "sources", self.work / "tree"
        mutant_trees.refresh(shared, files)
        faulty = mutant_trees.patched(files, ("a.cpp", "int a", "long a"))
        mutant_trees.refresh(tree, faulty, (shared, files))
        self.assertEqual((tree / "a.cpp").read_bytes(), b"long a;\n")
        self.assertEqual((shared / "a.cpp").read_bytes(), b"int a;\n")
        self.assertFalse((tree / "a.cpp").samefile(shared / "a.cpp"))
        for name in ("b.cpp", "run"):
            self.assertTrue((tree / name).samefile(shared / name), name)
        self.assertEqual((tree / "run").stat().st_mode & 0o777, 0o755)
        # A file changed in the working tree is a new one in the shared copy; the
        # tree links to it, newer than what it was built from, and the old file stays as it was.
        kept = self.work / "kept"
        os.link(tree / "b.cpp", kept)
        os.utime(kept, (0, 0))
        changed = {**files, "b.cpp": (b"int b2;\n", 0o644)}
        mutant_trees.refresh(shared, changed)
        mutant_trees.refresh(tree, mutant_trees.patched(changed, ("a.cpp", "int a", "long a")), (shared, changed))
        self.assertTrue((tree / "b.cpp").samefile(shared / "b.cpp"))
        self.assertEqual((tree / "b.cpp").read_bytes(), b"int b2;\n")
        self.assertGreater((tree / "b.cpp").stat().st_mtime, 0)
        self.assertEqual(kept.read_bytes(), b"int b;\n")

    def test_the_wine_prefix_links_wine_s_own_files_and_is_made_anew_by_another_wine(self):
        own, prefix, clone, log = self.work / "own", self.work / "prefix", self.work / "clone", self.work / "wineboot.log"
        own.mkdir()
        for name, data in (("a.dll", "A"), ("b.exe", "B"), ("c.dll", "C")):
            (own / name).write_text(data)
        # Wine and its server as stand-ins: a prefix of copies, one of them changed since.
        wine = self.work / "wine"
        wine.write_text(f"""#!/bin/bash
case $1 in
  --version) echo "$STAND_IN_VERSION" ;;
  wineboot) echo "$STAND_IN_VERSION" >>{log}; s=$WINEPREFIX/drive_c/windows/system32; mkdir -p "$s"
    cp {own}/a.dll {own}/c.dll "$s"; echo C2 >"$s/c.dll"; cp {own}/b.exe "$s/.."; touch "$WINEPREFIX/system.reg" ;;
esac
""")
        wine.chmod(0o755)
        script = (f". scripts/lib/common.sh; . scripts/lib/packages.sh; . scripts/lib/wine.sh; KELPORA_ROOT={self.work}; "
                  f"KELPORA_WINE={wine} KELPORA_WINESERVER=true KELPORA_WINE_OWN={own}; export WINEPREFIX={prefix}; "
                  f"make_wine_prefix && clone_wine_prefix {clone}")

        def made(version):
            result = run("bash", "-c", script, env={**os.environ, "STAND_IN_VERSION": version})
            self.assertEqual(result.returncode, 0, result.stderr)
            return result.stderr

        made("wine-1")
        system = prefix / "drive_c/windows/system32"
        self.assertEqual(os.readlink(system / "a.dll"), str(own / "a.dll"))
        self.assertEqual(os.readlink(prefix / "drive_c/windows/b.exe"), str(own / "b.exe"))
        self.assertFalse((system / "c.dll").is_symlink(), "a file that differs from Wine's is a link to it")
        # Wine writes its files in place when it updates a prefix: never through the links.
        self.assertEqual((prefix / ".update-timestamp").read_text(), "disable\n")
        self.assertTrue((clone / "drive_c/windows/system32/a.dll").is_symlink())
        made("wine-1")
        self.assertEqual(log.read_text(), "wine-1\n", "made again by the same Wine")
        (prefix / "left").touch()
        (clone / "left").touch()
        said = made("wine-2")
        self.assertIn("made anew for wine-2", said)
        self.assertEqual(log.read_text(), "wine-1\nwine-2\n")
        for folder in (prefix, clone):
            self.assertFalse((folder / "left").exists(), f"{folder.name} of the other Wine kept")
            self.assertEqual((folder / ".kelpora-ready").read_text(), "wine-2\n")


if __name__ == "__main__":
    unittest.main()
