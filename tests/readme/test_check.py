#!/usr/bin/python3
"""The documents' check catches a transcript that is not what its command
prints: a line changed, missing or added, a command that fails, documents with
no example; in README.md and in a document of docs/ alike, and names the file
of the fault. It lets a different working-set report pass (another figure,
or a little released), but nothing else around it. Each case is a tree of a README.md and a docs/guide.md of one
console block each (or none), checked as the repository's documents are: the
check finds them itself."""

import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = Path(__file__).resolve().parent / "check_examples.py"
sys.path.insert(0, str(CHECK.parents[1]))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder
PRINTS = "$ printf 'Command: QUIT\\nmemory now 19.72 MB.\\nAcPal heap: 0 blocks allocated.\\n'"
RIGHT = [PRINTS, "Command: QUIT", "memory now 19.72 MB.", "AcPal heap: 0 blocks allocated."]
ECHO = ["$ echo one", "one"]

CASES = [
    # (what, README.md's block, docs/guide.md's block or None for no such file, the file named as failed or None)
    ("as printed", RIGHT, None, None),
    ("another figure", [PRINTS, "Command: QUIT", "memory now 3.05 MB.", "AcPal heap: 0 blocks allocated."], None, None),
    ("a line changed", [PRINTS, "Command: QUIT", "memory now 19.72 MB.", "AcPal heap: 2 blocks allocated."], None,
     "README.md"),
    ("the report of a little released", [PRINTS, "Command: QUIT", "Released memory: 0.03 MB.",
                                          "AcPal heap: 0 blocks allocated."], None, None),
    ("a report in other words", [PRINTS, "Command: QUIT", "memory freed 19.72 MB.", "AcPal heap: 0 blocks allocated."],
     None, "README.md"),
    ("a figure without its unit", [PRINTS, "Command: QUIT", "memory now 19.72 KB.", "AcPal heap: 0 blocks allocated."],
     None, "README.md"),
    ("a line missing", [PRINTS, "Command: QUIT", "memory now 19.72 MB."], None, "README.md"),
    ("a line added", RIGHT + ["extra"], None, "README.md"),
    ("a command that fails", ["$ printf 'a\\n'; false", "a"], None, "README.md"),
    ("two commands, the second wrong", ["$ echo one", "one", "$ echo two", "three"], None, "README.md"),
    ("a command that prints nothing", ["$ true"], None, None),
    ("a docs/ example as printed", ECHO, RIGHT, None),
    ("a docs/ document without an example", ECHO, [], None),
    ("only docs/ holds an example", [], RIGHT, None),
    ("a line changed in a docs/ example", ECHO,
     [PRINTS, "Command: QUIT", "memory now 19.72 MB.", "AcPal heap: 2 blocks allocated."], "docs/guide.md"),
    ("a line missing in a docs/ example", ECHO, [PRINTS, "Command: QUIT", "memory now 19.72 MB."], "docs/guide.md"),
    ("a command that fails in a docs/ example", ECHO, ["$ printf 'a\\n'; false", "a"], "docs/guide.md"),
]


def document(lines):
    """A document of one console block (none when lines is empty) and a sh block that is not run."""
    block = "```console\n" + "\n".join(lines) + "\n```\n\n" if lines else ""
    return "Some text.\n\n" + block + "```sh\n$ false\n```\n"


def check(readme, guide):
    """The check's exit code and output on a tree of these documents."""
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        (root / "README.md").write_text(document(readme))
        if guide is not None:
            (root / "docs").mkdir()
            (root / "docs" / "guide.md").write_text(document(guide))
        run = subprocess.run([sys.executable, str(CHECK), "--root", str(root)], capture_output=True, text=True)
        return run.returncode, run.stdout


def main():
    failed, cases = 0, 0
    for what, readme, guide, faulty in CASES:
        cases += 1
        code, output = check(readme, guide)
        named = [line.split()[1] for line in output.splitlines() if line.startswith("FAIL ")]
        if faulty is None and code != 0:
            failed += 1
            print(f"FAIL {what}: exit code {code}, expected 0\n{output}")
        elif faulty is not None and (code == 0 or named != [faulty]):
            failed += 1
            print(f"FAIL {what}: exit code {code}, failed {named}; expected non-zero, failed ['{faulty}']\n{output}")
        else:
            print(f"ok   {what}")
    for what, readme, guide in [("no example anywhere", [], None), ("no example in README.md or docs/", [], [])]:
        cases += 1
        code, output = check(readme, guide)
        if code == 0:
            failed += 1
            print(f"FAIL {what}: exit code 0, expected non-zero\n{output}")
        else:
            print(f"ok   {what}")
    print(f"README check: {cases - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
