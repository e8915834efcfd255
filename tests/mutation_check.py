"""What a check of built files must show of itself: it accepts the files as
built, and rejects each fault patched into a copy of them, naming the fault.

A test mixes Checks into unittest.TestCase and sets CHECKER, DIST and MUTATIONS:
(file in DIST, text or bytes replaced exactly once, replacement, what the
checker's output must say).
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


class Checks:
    CHECKER: Path
    DIST: Path
    MUTATIONS: tuple

    def run_checker(self, dist):
        return subprocess.run([sys.executable, str(self.CHECKER), str(dist)], capture_output=True, text=True)

    def fault_lines(self, output, name):
        """The lines of the checker's output in which the fault of that file must be named."""
        return output.splitlines()

    def test_accepts_the_files_as_built(self):
        result = self.run_checker(self.DIST)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_rejects_each_fault(self):
        for name, before, after, point in self.MUTATIONS:
            with self.subTest(file=name, point=point), tempfile.TemporaryDirectory() as tmp:
                dist = Path(tmp) / "dist"
                shutil.copytree(self.DIST, dist)
                before, after = (t.encode() if isinstance(t, str) else t for t in (before, after))
                data = (dist / name).read_bytes()
                self.assertEqual(data.count(before), 1, "the patch must hit exactly one place")
                (dist / name).write_bytes(data.replace(before, after))
                result = self.run_checker(dist)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertTrue(any(point in line for line in self.fault_lines(result.stdout, name)), result.stdout)
