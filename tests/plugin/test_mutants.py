#!/usr/bin/python3
"""Each check of the native suites, and of the host's command line in the
scenarios, catches the fault it is for: a fault patched into a copy of the
sources makes the build fail with the message named, or the suite or scenario
named fail; the copy as it is builds and passes.

    test_mutants.py [--jobs N]     (one release, in build/mutants/suite/)

Each fault, and the copy as it is, has a copy and a Debug build of its own,
kept from run to run (tests/mutant_trees.py): with nothing changed a run
compiles nothing again (but the one file of the fault that must fail to build),
and still builds, runs and judges every tree. Each tree builds only what its
check needs; the faults' trees are built and tried side by side, on a
pool of N processors (--jobs; all of them by default).
"""
import argparse
import os
import subprocess
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
sys.dont_write_bytecode = True
import mutant_trees  # noqa: E402

YEAR = "2026"  # a release of the host-string prompt; the faults below name no year

# file, text replaced exactly once, replacement, and what must fail: ("build", a
# word of the compiler's message), ("suite", a gtest filter whose tests fail) or
# ("scenario", the name of a row of tests/scenarios that fails natively).
MUTANTS = (
    # the plug-in reads the wrong field, or passes too small a record
    ("memory/release.cpp", "return counters.WorkingSetSize;", "return counters.PeakWorkingSetSize;",
     ("suite", "Release.ReportsWhatTheTrimReleased")),
    ("memory/release.cpp", "&counters, sizeof(counters))", "&counters, sizeof(counters) - 8)",
     ("suite", "Release.ReportsWhatTheTrimReleased")),
    # a field moved in the platform layer moves in the stand-in too: only the build sees it
    ("platform/win.h", "    SIZE_T PeakWorkingSetSize;\n    SIZE_T WorkingSetSize;\n",
     "    SIZE_T WorkingSetSize;\n    SIZE_T PeakWorkingSetSize;\n", ("build", "PeakWorkingSetSize at byte 8")),
    # the plug-in asks about another window, or reads the clock while a command runs or in a command
    ("memory/auto.cpp", "IsIconic(adsw_acadMainWnd())", "IsIconic(nullptr)",
     ("suite", "Auto.TrimsAtMostOncePerIntervalWhileMinimised")),
    ("memory/auto.cpp", "    if (isCommandActive()) return;\n    const uint32_t now = GetTickCount();\n",
     "    const uint32_t now = GetTickCount();\n    if (isCommandActive()) return;\n",
     ("suite", "Auto.TheIdlePathAsksInOrderAndReadsTheClockOnlyWhenNoCommandRuns")),
    ("memory/auto.cpp", "            lastAutoTick = 0;", "            lastAutoTick = 0 * GetTickCount();",
     ("suite", "Auto.CommandsReadNoClock")),
    # the throttle compares with the stamp plus the interval, which wraps: turns before the wrap trim
    ("memory/auto.cpp", "now - lastAutoTick < autoIntervalMs", "now < lastAutoTick + autoIntervalMs",
     ("suite", "Auto.IntervalHoldsAcrossTheTickCounterWrap")),
    # a local keyword is compared before the answer's blanks and tabs are trimmed
    ("command/keywords.cpp", "!isPrefixOf(begin, n, row.localKeyword, false)",
     "!isPrefixOf(answer, wcslen(answer), row.localKeyword, false)",
     ("suite", "ResolveOption.KeywordsPrefixesCaseAndBlanks")),
    # the stand-ins lose a check or a value of their own
    ("simhost/windows/calls_posix.cpp", " || cb < sizeof(PROCESS_MEMORY_COUNTERS)) return 0;", ") return 0;",
     ("suite", "WindowsStandIns.MemoryInfoTakesARecordOfAtLeastItsSizeAsWindowsDoes")),
    ("simhost/windows/calls_posix.cpp", "counters->PeakWorkingSetSize = other(1);",
     "counters->PeakWorkingSetSize = static_cast<SIZE_T>(m.bytes);",
     ("suite", "WindowsStandIns.MemoryInfoGivesEveryFieldAValueOfItsOwn")),
    ("simhost/windows/calls_posix.cpp", "return window == sim::mainWindow() && state().minimised", "return state().minimised",
     ("suite", "WindowsStandIns.OnlyTheMainWindowIsMinimised")),
    ("simhost/windows/calls_posix.cpp", "    ++state().clockReads;\n", "",
     ("suite", "Auto.TheIdlePathAsksInOrderAndReadsTheClockOnlyWhenNoCommandRuns")),
    # the host takes '_' before a local name, or strips it from an answer
    ("simhost/api/registry.cpp", "(!underscored && sameName(c.localName, name))", "sameName(c.localName, global)",
     ("suite", "EntryMessages.CommandRunsByLocalAndGlobalName")),
    ("simhost/api/prompt.cpp", "    // With blanks not allowed a space ends the answer",
     "    if (!answer.text.empty() && answer.text[0] == L'_') answer.text.erase(0, 1);\n"
     "    // With blanks not allowed a space ends the answer",
     ("suite", "Prompt.AnAnswerReachesThePluginAsTyped")),
    # the host's command line: numbers read as C reads them, input echoed raw, a
    # failed load said once more on standard error, '_' refused before a host command
    ("simhost/text/text.cpp", "std::wcstoll(text.c_str(), &end, 10)", "std::wcstoll(text.c_str(), &end, 0)",
     ("scenario", "numbers are decimal, with leading zeros too")),
    ("simhost/cmdline/input.cpp", "    put(shown(text));", "    put(text);",
     ("scenario", "control characters and escape sequences in typed text are shown escaped")),
    ("simhost/loader/load_posix.cpp", "    return module_ != nullptr;",
     "    if (!module_) (void)!::write(2, \"cannot load\\n\", 12);\n    return module_ != nullptr;",
     ("scenario", "a load that fails is reported once, on a line of its own")),
    ("simhost/cmdline/host_commands.cpp", "!name.empty() && name[0] == L'_' ? name.substr(1) : name", "name",
     ("scenario", "'_' goes before a global name only, of the plug-in and of the host")),
    # CMDACTIVE reads 0 while a command waits for its answer, or the plug-in no longer asks: it trims then;
    # IDLE's last turn takes a whole step, past the time asked for
    ("simhost/cmdline/host.cpp", "    state().cmdActiveValue = 1;\n", "",
     ("scenario", "automatic mode: no trim while a command waits for its answer")),
    ("memory/auto.cpp", "    if (isCommandActive()) return;\n", "",
     ("scenario", "automatic mode: no trim while a command waits for its answer")),
    ("simhost/cmdline/host_commands.cpp", "std::min<std::int64_t>(idleStepMs, ms - elapsed)", "idleStepMs",
     ("scenario", "IDLE of times off its 10 ms step")),
    # a bundle's last ModuleName part may end in a dot; the load takes kelpora.bundle-evil for inside
    ("simhost/bundle/bundle.cpp", "if (part.back() == '.' || part.back() == ' ') return Place::Outside;",
     "if (end < name.size() && (part.back() == '.' || part.back() == ' ')) return Place::Outside;",
     ("scenario", "bundle layout: a ModuleName part 'a.' as its last part")),
    # a bundle's module loaded by its path, not through the descriptor checked
    ("simhost/loader/load_posix.cpp", "!folder_.empty()                     ? descriptorPath(file.descriptor())",
     "false ? descriptorPath(file.descriptor())",
     ("scenario", "bundle layout: a module swapped for a link out between the check and the load")),
    ("simhost/loader/load_posix.cpp", "const std::string inside = folder.back() == '/' ? folder : folder + \"/\";",
     "const std::string inside = folder;",
     ("scenario", "bundle layout: a module swapped for a link into the sibling folder")),
    # a host message and the prompt after it each start a line: a blank line between them
    ("simhost/cmdline/input.cpp", "    write(shown(text) + L\"\\n\");\n    messageEnded_ = true;\n",
     "    write(shown(text) + L\"\\n\");\n", ("scenario", "series R25.1: kelpora_2026.so on first use")),
)

JOBS = mutant_trees.JOBS
STAGE = "suite"
CONFIGURE = (f"-DKELPORA_RELEASE={YEAR}", "-DCMAKE_BUILD_TYPE=Debug")
# What a check builds: the suites (with the plug-in they load), the host program
# (with the plug-in it loads), or for a fault of the build the plug-in, which the
# platform layer is compiled into, one compile at a time: the first that fails ends it.
TARGETS = {"suite": [f"kelpora_tests_{YEAR}"], "scenario": [f"simhost_{YEAR}"], "build": [f"kelpora_{YEAR}"]}
AS_IT_IS = [f"kelpora_tests_{YEAR}", f"simhost_{YEAR}"]


def scenarios(tree, named=None):
    """The native scenarios of this release (those named, or all), run by the copy's own runner on the copy's build."""
    return subprocess.run(
        [sys.executable, str(tree.source / "tests/scenarios/run.py"), "--native",
         "--build", os.path.relpath(tree.build_dir, tree.source), "--years", YEAR,
         # the generated documents once on disk for every copy: in the clone's own store of them
         "--documents", str(ROOT / "build/fixtures/documents"),
         *(["--named", named] if named else [])],
        capture_output=True, text=True, env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"})


def suite(tree, test_filter):
    return subprocess.run(
        [str(tree.build_dir / f"tests/plugin/kelpora_tests_{YEAR}"), f"--gtest_filter={test_filter}"],
        capture_output=True, text=True)


def check_as_it_is(tree, built):
    if built.returncode != 0:
        return {}
    return {"suite": suite(tree, "*"), "scenarios": scenarios(tree)}


def check_fault(kind, point):
    def check(tree, built):
        if kind == "build" or built.returncode != 0:
            return {}
        return {"ran": scenarios(tree, point) if kind == "scenario" else suite(tree, point)}
    return check


class Mutants(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        def jobs(files):
            as_it_is = mutant_trees.Job(mutant_trees.Tree(STAGE, "as-it-is", options=CONFIGURE), files, None,
                                        AS_IT_IS, check_as_it_is)
            faults = []
            for name, before, after, (kind, point) in MUTANTS:
                tree = mutant_trees.Tree(STAGE, mutant_trees.fault_id(name, before, after), options=CONFIGURE)
                faults.append(mutant_trees.Job(tree, files, (name, before, after), TARGETS[kind],
                                               check_fault(kind, point), serial=kind == "build"))
            return as_it_is, faults
        cls.as_it_is, cls.faults = mutant_trees.run_stage(STAGE, jobs, mutant_trees.Slots(JOBS))

    def test_the_copy_as_it_is_passes(self):
        self.as_it_is.check_passes(self)
        self.assertEqual(set(self.as_it_is.results), {"suite", "scenarios"})

    def test_each_fault_is_caught(self):
        for job, (name, before, after, (kind, point)) in zip(self.faults, MUTANTS):
            with self.subTest(file=name, fault=after.strip()[:60]):
                self.assertEqual(job.problem(), "")
                built = job.built
                if kind == "build":
                    self.assertNotEqual(built.returncode, 0, "the fault built")
                    self.assertIn(point, built.stdout + built.stderr)
                    continue
                self.assertEqual(built.returncode, 0, built.stdout[-3000:] + built.stderr[-3000:])
                ran = job.results["ran"]
                if kind == "scenario":
                    # a release's rows are named after it, the bundle's after the series they play
                    failed = (f"FAIL {YEAR}: {point}", f"FAIL {point}")
                    self.assertTrue(any(line.startswith(failed) for line in ran.stdout.splitlines()),
                                    f"{point} passed with the fault")
                    continue
                self.assertNotEqual(ran.returncode, 0, f"{point} passed with the fault:\n{ran.stdout[-2000:]}")
        print(f"mutants: {len(MUTANTS)} faults patched into the sources, each caught", flush=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--jobs", type=int, default=JOBS)
    options, rest = parser.parse_known_args()
    JOBS = options.jobs
    unittest.main(argv=[sys.argv[0], *rest])
