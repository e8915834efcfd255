#!/usr/bin/python3
"""Builds side by side that each make the bundle's help page share the program
that prints its option lines (build/help/help_texts), and each gets them: none
runs the program while another relinks it. Needs no Wine and no built tree.
"""
import subprocess
import sys
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


# One build's making of the help page's option lines, ROUNDS times, each with
# the program older than its object, so that every round relinks it.
HELP_ROUNDS = 4
HELP_BUILD = f"""
import os, sys
sys.path.insert(0, "builds")
import help_page
program = help_page.TOOL_TREE / "help_texts"
for _ in range({HELP_ROUNDS}):
    if program.exists():
        os.utime(program, (1, 1))
    lines, interval_ms = help_page.help_texts()
    assert lines["en"] and len(lines["en"]) == len(lines["zh"]) and interval_ms, lines
"""


class HelpTexts(unittest.TestCase):
    def test_builds_side_by_side_each_get_the_option_lines(self):
        # Before: one relinked build/help/help_texts while another ran it ("Text file busy").
        builds = [subprocess.Popen([sys.executable, "-c", HELP_BUILD], cwd=REPO, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True) for _ in range(6)]
        for build in builds:
            output, _ = build.communicate(timeout=600)
            self.assertEqual(build.returncode, 0, output)


if __name__ == "__main__":
    unittest.main()
