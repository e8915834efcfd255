#!/usr/bin/python3
"""The documents' console examples are what their commands print.

Every ```console block of README.md and of docs/*.md is a transcript: each
line that starts with "$ " is a command, run with bash from the repository
root with no terminal, and the lines after it, up to the next command, are its
output, standard output and standard error together as a console shows them.
They must agree line by line, but for the working-set report ("memory now
19.72 MB"), which varies from run to run (under Wine a trim usually releases
nothing, now and then a little: "Released memory: 0.03 MB"); and each command
must succeed. Prints a diff for
each example that differs; exits 1 if any does, or if the documents hold no
example at all. FILE checks only the files given; --root checks the documents
of another tree, and runs their commands there.
"""

import argparse
import difflib
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder
FIGURE = re.compile(r"\b(?:memory now|Released memory:) \d+\.\d\d MB\b")  # the memory report's amount
EXAMPLE_LIMIT_S = 600  # a first run may build the Windows side


def documents(root):
    """README.md and every docs/*.md of the tree, in a fixed order."""
    return [root / "README.md"] + sorted((root / "docs").glob("*.md"))


def examples(text):
    """(line number, command, expected output lines) of every console block."""
    found, block = [], None
    for number, line in enumerate(text.splitlines(), 1):
        if block is None:
            if line.strip() == "```console":
                block = []
            continue
        if line.strip() == "```":
            block = None
            continue
        if line.startswith("$ "):
            found.append((number, line[2:], []))
        elif found and block is not None:
            found[-1][2].append(line)
    return found


def masked(lines):
    return [FIGURE.sub("{report} MB", line.rstrip()) for line in lines]


def shown(path, root):
    """The file's name as the documents' reader knows it: from the root."""
    try:
        return str(path.resolve().relative_to(root.resolve()))
    except ValueError:
        return str(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", type=Path, default=ROOT, help="the tree whose documents are checked")
    parser.add_argument("files", type=Path, nargs="*", metavar="FILE", help="only these files")
    args = parser.parse_args()
    root = args.root
    cases = [(shown(path, root), *case) for path in (args.files or documents(root))
             for case in examples(path.read_text(encoding="utf-8"))]
    if not cases:
        print("the documents hold no console example")
        return 1
    failed = 0
    for name, number, command, expected in cases:
        run = subprocess.run(["bash", "-c", command], cwd=root, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=EXAMPLE_LIMIT_S)
        actual = run.stdout.decode("utf-8", "replace").splitlines()
        diff = list(difflib.unified_diff(masked(expected), masked(actual), name, "printed", lineterm=""))
        if diff or run.returncode != 0:
            failed += 1
            print(f"FAIL {name} line {number}: $ {command} (exit code {run.returncode})")
            print("\n".join("    " + line for line in diff))
        else:
            print(f"ok   {name} line {number}: $ {command}")
    print(f"README examples: {len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
