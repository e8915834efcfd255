#!/usr/bin/python3
"""The commands that README.md and docs/ give write nothing into the system's
temporary folder: each run as a user would (no TMPDIR), under strace, with
every file it or what it starts makes (opened to be created, a folder, a link,
a name given by a rename) outside /tmp. The slow ones once the trees are built:
a warm build and check of dist/, a warm demo, the bundle's check, the native
suites and scenarios of one release, the documents' examples.
"""
import os
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests"))
from build_tmp import work_folder  # noqa: E402
SYSTEM_TMP = "/tmp"

COMMANDS = [
    ["scripts/build"],
    ["scripts/check"],
    ["bash", "-c", "printf 'dizezoraruv_2026 r\\nQUIT\\n' | scripts/demo 2026"],
    ["/usr/bin/python3", "tests/deploy/check_bundle.py"],
    ["ctest", "--test-dir", "build/native", "-R", "^2026\\.Prompt"],
    ["/usr/bin/python3", "tests/scenarios/run.py", "--native", "--years", "2026"],
    ["/usr/bin/python3", "tests/readme/check_examples.py"],
]

# What makes a name: a file opened to be created, a folder, a link, a rename's new name.
MAKES = re.compile(r'^\d+ +(?:(?:open|openat|creat)\(.*?"([^"]+)".*O_CREAT'
                   r'|(?:mkdir|mkdirat)\((?:[^,]+, )?"([^"]+)"'
                   r'|(?:symlink|symlinkat|link|linkat)\(.*?, (?:[^,]+, )?"([^"]+)"'
                   r'|(?:rename|renameat|renameat2)\(.*?, (?:[^,]+, )?"([^"]+)")')


class SystemTemporaryFolder(unittest.TestCase):
    def test_nothing_is_made_there(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("KELPORA_") and k != "TMPDIR"}
        # The demos' Wine server and keeper, which outlive a demo by minutes, started
        # first and not traced: strace would wait for them.
        started = subprocess.run(["bash", "-c", "printf 'QUIT\\n' | scripts/demo 2026"], cwd=REPO, env=env,
                                 capture_output=True, text=True, timeout=600)
        self.assertEqual(started.returncode, 0, started.stdout + started.stderr)
        work = work_folder("strace.")
        self.addCleanup(shutil.rmtree, work, True)
        for number, command in enumerate(COMMANDS):
            with self.subTest(" ".join(command)):
                trace = Path(work) / f"{number}.trace"
                result = subprocess.run(
                    ["strace", "-f", "--seccomp-bpf", "-qq", "-o", str(trace), "-e",
                     "trace=open,openat,creat,mkdir,mkdirat,symlink,symlinkat,link,linkat,rename,renameat,renameat2",
                     *command], cwd=REPO, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                    timeout=600)
                self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
                made = set()
                for line in trace.read_text(errors="replace").splitlines():
                    found = MAKES.match(line)
                    if found:
                        path = next(group for group in found.groups() if group)
                        if path == SYSTEM_TMP or path.startswith(SYSTEM_TMP + "/"):
                            made.add(path)
                self.assertEqual(sorted(made), [], "made in the system's temporary folder")


if __name__ == "__main__":
    unittest.main(verbosity=2)
