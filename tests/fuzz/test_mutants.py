#!/usr/bin/python3
"""The session fuzzer catches the faults that only its comparison of the host's
record shows: each fault is patched into a copy of the sources, the 2026 fuzz
target is built from it, and a bounded run from the session seeds must stop
with the difference named; the copy as it is runs clean.

    test_mutants.py [--jobs N]     (in build/mutants/fuzz/)

Each fault, and the copy as it is, has a copy and a build of its own, kept from
run to run (tests/mutant_trees.py): with nothing changed a run compiles nothing
again, and still builds, runs and judges every tree. The faults' trees are
built and fuzzed side by side, on a pool of N processors (--jobs; all by default); the clean run
of the copy as it is, the longest (as many sessions as a fault's run may take,
in units side by side, the first with the faults' own seed), starts as soon as
its tree is built.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
sys.dont_write_bytecode = True
import mutant_trees  # noqa: E402

STAGE = "fuzz"
JOBS = mutant_trees.JOBS
RUNS = 20000  # a fault below shows within a few hundred runs from the seeds
CLEAN_UNITS = 4  # the clean run of the copy as it is, in units of RUNS / CLEAN_UNITS
TARGETS = ["session_fuzz_2026"]
CONFIGURE = ("-DCMAKE_CXX_COMPILER=clang++",)

# file, text replaced exactly once, replacement, what the fuzzer must say differs
MUTANTS = (
    # the order of the calls at load and at unload
    ("host/entry.cpp",
     "                          nullptr, -1, commandResource(), nullptr);\n    }\n    acedRegisterOnIdleWinMsg(onIdle);\n",
     "                          nullptr, -1, commandResource(), nullptr);\n    }\n",
     "the host calls"),
    ("host/entry.cpp", "    autoModeEnabled = 0;\n    acedRemoveOnIdleWinMsg(onIdle);\n",
     "    acedRemoveOnIdleWinMsg(onIdle);\n    autoModeEnabled = 0;\n    acedRemoveOnIdleWinMsg(onIdle);\n",
     "the host calls"),
    # a system variable read on every idle turn, and the clock read while a command runs
    ("memory/auto.cpp", "    if (!IsIconic(adsw_acadMainWnd())) [[likely]] return;\n    if (isCommandActive()) return;\n",
     "    const bool active = isCommandActive();\n    if (!IsIconic(adsw_acadMainWnd())) [[likely]] return;\n    if (active) return;\n",
     "the host calls"),
    ("memory/auto.cpp", "    if (isCommandActive()) return;\n    const uint32_t now = GetTickCount();\n",
     "    const uint32_t now = GetTickCount();\n    if (isCommandActive()) return;\n", "the GetTickCount calls"),
    # the throttle compares with the stamp plus the interval, which wraps (seed auto-idle-across-the-tick-wrap)
    ("memory/auto.cpp", "now - lastAutoTick < autoIntervalMs", "now < lastAutoTick + autoIntervalMs",
     "the trims while idle"),
    # a measurement too many
    ("memory/release.cpp", "    const uint64_t bytesBefore = workingSetBytes();\n",
     "    workingSetBytes();\n    const uint64_t bytesBefore = workingSetBytes();\n", "differs"),
)


def fuzz(tree, built, seed=1, runs=RUNS, corpus_name="corpus"):
    """A bounded run from the session seeds, on a corpus of the tree's own made afresh."""
    if built.returncode != 0:
        return {}
    corpus = tree.home / corpus_name
    corpus.mkdir(parents=True, exist_ok=True)
    for old in corpus.iterdir():
        old.unlink()
    for seed_file in (tree.source / "tests/fuzz/session-seeds").iterdir():
        (corpus / seed_file.name).write_bytes(seed_file.read_bytes())
    return {"ran": subprocess.run(
        [str(tree.build_dir / "session_fuzz_2026"), f"-runs={runs}", f"-seed={seed}", "-max_len=8192", "-reload=0",
         f"-artifact_prefix={corpus}/", str(corpus)], capture_output=True, text=True,
        env={**os.environ, "ASAN_OPTIONS": "detect_leaks=1:quarantine_size_mb=16"})}


def fuzz_clean(tree, built):
    """The copy as it is: as many sessions as a fault's run may take, in units side by side; the
    first unit is the faults' own run (their seed and corpus) as far as it goes."""
    if built.returncode != 0:
        return {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=CLEAN_UNITS) as pool:
        units = list(pool.map(lambda k: fuzz(tree, built, seed=1 + k, runs=RUNS // CLEAN_UNITS,
                                             corpus_name=f"corpus-{k}")["ran"], range(CLEAN_UNITS)))
    return {"ran": next((unit for unit in units if unit.returncode != 0), units[0])}


class FuzzMutants(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        def jobs(files):
            def job(name, fault, check=fuzz):
                tree = mutant_trees.Tree(STAGE, name, project="tests/fuzz", options=CONFIGURE)
                return mutant_trees.Job(tree, files, fault, TARGETS, check)
            faults = [job(mutant_trees.fault_id(name, before, after), (name, before, after))
                      for name, before, after, _ in MUTANTS]
            return job("as-it-is", None, fuzz_clean), faults
        cls.as_it_is, cls.faults = mutant_trees.run_stage(STAGE, jobs, mutant_trees.Slots(JOBS))

    def test_each_fault_is_caught(self):
        self.as_it_is.check_passes(self)
        for job, (name, before, after, point) in zip(self.faults, MUTANTS):
            with self.subTest(file=name, fault=after.strip()[:60]):
                self.assertEqual(job.problem(), "")
                built = job.built
                self.assertEqual(built.returncode, 0, built.stdout[-3000:] + built.stderr[-3000:])
                ran = job.results["ran"]
                self.assertNotEqual(ran.returncode, 0, f"{RUNS} sessions passed with the fault")
                self.assertIn(point, ran.stderr)
        print(f"fuzz mutants: {len(MUTANTS)} faults patched into the sources, each found by the session fuzzer",
              flush=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--jobs", type=int, default=JOBS)
    options, rest = parser.parse_known_args()
    JOBS = options.jobs
    unittest.main(argv=[sys.argv[0], *rest])
