#!/usr/bin/python3
"""The scripts' own behaviour: what they do with arguments they do not take,
and that the test runner fails, naming the step, when a step fails.

The runner is driven through its own helpers (scripts/lib/runner.sh) with
lanes of steps that pass or fail, laid out as scripts/test lays out its own.
"""
import json
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
YEARS = " ".join(str(row["year"]) for row in json.loads((REPO / "builds/releases.json").read_text())["releases"])

# script and arguments, the words the refusal must carry
REFUSED = [
    (["scripts/build", "2026"], "'2026' is not an argument it takes"),
    (["scripts/build", "--bogus"], "'--bogus' is not an argument it takes"),
    (["scripts/build", "--dist"], "--dist needs a folder"),
    (["scripts/build", "--dist", ""], "--dist needs a folder"),
    (["scripts/build", "--dist", "-dash"], "'-dash' is not a folder for --dist (a folder whose name begins with - is ./-dash)"),
    (["scripts/build", "--dist", "LICENSE"], "'LICENSE' is not a folder"),
    (["scripts/build", "--dist", "LICENSE/new/dist"], "'LICENSE/new/dist' cannot be a folder: 'LICENSE' is not one"),
    (["scripts/build", "--dist", "build/no-such-link/dist"],
     "'build/no-such-link' is a link to nothing, so 'build/no-such-link/dist' cannot be a folder"),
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
    (["scripts/bench", "2016"], "'2016' is no release; YEAR is one of 2017 2018 2020 2021 2024 2026 2027"),
    (["scripts/bench", "--native", "2016"], "'2016' is no release; YEAR is one of 2017 2018 2020 2021 2024 2026 2027"),
    (["scripts/bench", "--rounds"], "--rounds takes a number of at least 1"),
    (["scripts/bench", "2026", "--rounds", "0"], "--rounds takes a number of at least 1"),
    (["scripts/bench", "--filter"], "--filter takes a regular expression"),
    (["scripts/bench", "--counts", "--bogus"], "'--bogus' is no option of scripts/bench"),
]
SCRIPTS = ["scripts/bench", "scripts/build", "scripts/check", "scripts/demo", "scripts/test"]


def run(*command, **options):
    return subprocess.run(list(command), cwd=REPO, capture_output=True, text=True, timeout=120, **options)


class Arguments(unittest.TestCase):
    def test_refused_with_the_usage_line(self):
        (REPO / "build").mkdir(exist_ok=True)
        # A link to nothing, kept in build/ (runs of this test may overlap).
        try:
            (REPO / "build/no-such-link").symlink_to("no-such-folder")
        except FileExistsError:
            pass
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
    def test_without_root_or_sudo_one_line_says_what_to_run(self):
        # A user with no right to sudo: no password prompt, one line.
        script = "die() { echo \"$*\" >&2; exit 1; }; . scripts/lib/packages.sh; need_packages bash kelpora-no-such"
        result = run("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "bash", "-c", script,
                     stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.splitlines(), [
            "needs the Debian packages kelpora-no-such: install them as root (apt-get install kelpora-no-such), "
            "or run this script as root."])


# A run laid out as scripts/test's: lanes side by side, one of which runs two
# stages side by side in turn. FAIL names the step that exits non-zero.
RUNNER = """
. scripts/lib/common.sh
. scripts/lib/runner.sh
fine() { step runner-test-fine true; }
second() { begin "second"; step runner-test-second bash -c 'echo the reason it failed; exit ${FAIL_SECOND:-0}' || return; finish "second"; }
third() { begin "third"; step runner-test-third true || return; finish "third"; }
lane_one() { begin "one"; step runner-test-first bash -c 'exit ${FAIL_FIRST:-0}' || return; finish "one"; together second third; }
runner_start
together lane_one fine || true
runner_end
"""


class Runner(unittest.TestCase):
    def run_runner(self, **failing):
        with tempfile.TemporaryDirectory(dir=REPO / "build") as work:
            script = Path(work) / "runner"
            script.write_text(RUNNER)
            env = {**os.environ, "KELPORA_RUN": str(Path(work) / "run"), **failing}
            return run("bash", str(script), env=env)

    def test_a_failing_step_fails_the_run_and_is_named(self):
        cases = [({"FAIL_FIRST": "3"}, "runner-test-first"), ({"FAIL_SECOND": "1"}, "runner-test-second")]
        for failing, name in cases:
            with self.subTest(step=name):
                result = self.run_runner(**failing)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(f"FAILED: {name}", result.stdout)
                self.assertIn(f"failed: {name} ", result.stderr)
                self.assertNotIn("done:", result.stdout)
        # The failing step's own output is shown.
        self.assertIn("the reason it failed", result.stderr)

    def test_a_run_of_passing_steps_passes(self):
        result = self.run_runner()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("done: ", result.stdout)
        for stage in ("one", "second", "third"):
            self.assertRegex(result.stdout, rf"done: .*\b{stage} \d+:\d\d")


if __name__ == "__main__":
    unittest.main()
