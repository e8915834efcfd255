"""What a check of built files must show of itself: it accepts the files as
built, and rejects each fault patched into a copy of them, naming the fault.

A test mixes Checks into unittest.TestCase and sets CHECKER, DIST and MUTATIONS:
(file in DIST, text or bytes replaced exactly once, replacement, what the
checker's output must say).
"""
import concurrent.futures
import os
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
        with tempfile.TemporaryDirectory() as tmp:
            copies = []
            for k, (name, before, after, point) in enumerate(self.MUTATIONS):
                dist = Path(tmp) / str(k) / "dist"
                shutil.copytree(self.DIST, dist)
                before, after = (t.encode() if isinstance(t, str) else t for t in (before, after))
                data = (dist / name).read_bytes()
                copies.append((name, point, dist, data.count(before)))
                (dist / name).write_bytes(data.replace(before, after, 1))
            # Each check is a process of its own: they run side by side.
            with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
                results = list(pool.map(lambda copy: self.run_checker(copy[2]), copies))
            for (name, point, dist, hits), result in zip(copies, results):
                with self.subTest(file=name, point=point):
                    self.assertEqual(hits, 1, "the patch must hit exactly one place")
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertTrue(any(point in line for line in self.fault_lines(result.stdout, name)),
                                    result.stdout)
