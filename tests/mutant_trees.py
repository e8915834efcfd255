"""The trees of the fault tests (tests/plugin/test_mutants.py, tests/fuzz/test_mutants.py).

Each fault has a tree of its own that is kept from run to run,
build/mutants/STAGE/ID/: src/, a copy of the sources with the fault patched
in, whose other files are hard links to the one copy of the working tree's in
build/mutants/sources/, and build/, its build. A copy is brought up to date by content: a file is
written only when it differs from the working tree's (or from the patched
text), so that with nothing changed a build compiles nothing (but the file of
a fault that is to fail the build, which fails again), and the build of a
changed source sees a new time. The copy as it is, without a fault, has a
tree of its own the same way. Every run still builds each tree and runs its check.

The trees compile through Debian's ccache, one cache in build/mutants/objects
with the paths below build/mutants taken as relative: every tree lays its
copy and its build out alike, so that an object made in one is found by the
others, and a cold run compiles each source about once, plus the patched ones.
The cache is keyed by what each compile reads, so a fault never reaches
another tree through it; the objects it gives are hard links to its own, so
that an object that several trees compile alike is one file on disk. The copy as it is is built first, then the faults'
trees side by side, each holding one slot of a make jobserver of our own (as
many slots as the test is given processors), or of the one in MAKEFLAGS when
it is started by a make, while it works.
"""
import contextlib
import fcntl
import hashlib
import os
import re
import select
import shutil
import subprocess
import sys
import threading
import traceback
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
WORK = ROOT / "build/mutants"
JOBS = os.cpu_count() or 2
STAGES = ("suite", "fuzz")  # tests/plugin/test_mutants.py, tests/fuzz/test_mutants.py
# The working tree's files once: the trees' files that no fault changes are hard links to them.
SOURCES = WORK / "sources"
# The compiler cache, whose files are the trees' objects (compiler_cache).
CACHE = WORK / "objects"


def source_files():
    """The sources as they are in the working tree (all but build/ and dist/): {name: (bytes, mode)}."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                            capture_output=True)
    if listed.returncode == 0:
        names = listed.stdout.decode().split("\0")
    else:  # not a git checkout (an unpacked archive, say): every file
        names = []
        for folder, subfolders, files in os.walk(ROOT):
            if Path(folder) == ROOT:
                subfolders[:] = [d for d in subfolders if d not in ("build", "dist", ".git")]
            names += [str((Path(folder) / n).relative_to(ROOT)) for n in files]
    files = {}
    for name in filter(None, names):
        path = ROOT / name
        if name.startswith(("build/", "dist/")) or not path.is_file():
            continue
        files[name] = (path.read_bytes(), path.stat().st_mode & 0o7777)
    return files


def patched(files, fault):
    """The sources with the fault (file, text replaced exactly once, replacement) patched in."""
    name, before, after = fault
    text = files[name][0].decode()
    if text.count(before) != 1:
        raise ValueError(f"the patch must hit exactly one place of {name}: it hits {text.count(before)}")
    return {**files, name: (text.replace(before, after).encode(), files[name][1])}


def refresh(copy, files, shared=None):
    """The folder copy made to hold exactly these files, writing only those that differ:
    the others keep their times, so that a build sees only what changed. What the
    copy's own runs write in its build/ and dist/ stays. shared, (folder, its files),
    a copy made so before: each file that is the same as there is a hard link to it
    (nothing that a tree runs writes into its sources)."""
    origin, base = shared or (None, {})
    for name, (data, mode) in files.items():
        target = copy / name
        if base.get(name) is files[name]:
            linked = origin / name
            try:
                if os.path.samefile(target, linked):
                    continue
                target.unlink()
            except FileNotFoundError:
                target.parent.mkdir(parents=True, exist_ok=True)
            # The time of the shared file, which was written when it last changed.
            os.link(linked, target)
            continue
        try:
            same = target.read_bytes() == data
        except FileNotFoundError:
            same = False
            target.parent.mkdir(parents=True, exist_ok=True)
        if not same:
            # A new file with the time of now, never an old time copied along:
            # a source put back as it was must still be newer than its object.
            target.unlink(missing_ok=True)
            target.write_bytes(data)
        if target.stat().st_mode & 0o7777 != mode:
            target.chmod(mode)
    for folder, subfolders, names in os.walk(copy):
        here = Path(folder)
        if here == copy:
            subfolders[:] = [d for d in subfolders if d not in ("build", "dist")]
        for n in names:
            if str((here / n).relative_to(copy)) not in files:
                (here / n).unlink()
    return copy


def fault_id(name, before, after):
    """A short name of a fault's tree, the same as long as the fault is."""
    digest = hashlib.sha1("\0".join((name, before, after)).encode()).hexdigest()[:8]
    return f"{Path(name).stem}-{digest}"


def prune(stage, keep):
    """Removes the trees of faults that the table no longer has, and what an
    older layout left in build/mutants (one copy and build for all faults)."""
    def gone_already(function, path, error):
        # Both stages prune build/mutants at once: what the other removed first is gone.
        if not issubclass(error[0], FileNotFoundError):
            raise error[1]

    for folder, wanted in ((WORK / stage, keep), (WORK, {*STAGES, CACHE.name, SOURCES.name})):
        if folder.is_dir():
            for entry in folder.iterdir():
                if entry.name in wanted:
                    continue
                if entry.is_dir() and not entry.is_symlink():
                    shutil.rmtree(entry, onerror=gone_already)
                else:
                    entry.unlink(missing_ok=True)


@contextlib.contextmanager
def stage_lock(stage):
    """The trees of a stage, alone: another run of the same stage in this clone waits."""
    with held_lock(f"mutants-{stage}", f"waiting for another run of the {stage} fault tests"):
        yield


@contextlib.contextmanager
def held_lock(name, waiting=None):
    lock = ROOT / f"build/locks/{name}.lock"
    lock.parent.mkdir(parents=True, exist_ok=True)
    with open(lock, "w") as held:
        try:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            if waiting:
                print(waiting, file=sys.stderr, flush=True)
            fcntl.flock(held, fcntl.LOCK_EX)
        yield


def compiler_cache():
    """The configure options and the environment of a build through ccache; none without ccache.
    The launcher carries the cache's settings, so that a build of a tree by hand uses them too."""
    # Nothing of the caller's ccache settings: this cache and these rules alone.
    env = {k: v for k, v in os.environ.items() if not k.startswith("CCACHE_")}
    if not shutil.which("ccache"):
        return [], env
    cache = CACHE
    settings = {
        # Nothing written outside it: its temporary files would go to /run/user.
        "CCACHE_DIR": cache, "CCACHE_TEMPDIR": cache / "tmp", "CCACHE_MAXSIZE": "1G",
        "CCACHE_BASEDIR": WORK,
        # The debug information of an object names the tree it was first built in; nothing reads it.
        "CCACHE_NOHASHDIR": 1,
        # What a compile read is taken from the compiler's own list of it (CMake's -MD),
        # rather than from a second pass of the preprocessor.
        "CCACHE_DEPEND": 1,
        # The system's and GoogleTest's headers hashed once, not once per compile of each tree
        # (by inode, size and times).
        "CCACHE_INODECACHE": 1,
        # An object is one file on disk, shared by the cache and every tree that compiles it
        # alike (a hard link, which ccache removes before a compile writes the object anew);
        # a link needs the cached file as it is, uncompressed.
        "CCACHE_HARDLINK": 1, "CCACHE_NOCOMPRESS": 1,
    }
    launcher = ";".join(["env", *(f"{k}={v}" for k, v in settings.items()), "ccache"])
    # Each source compiled on its own, as ccache caches it: no unity file, which names
    # the tree's own paths, and no precompiled header, which it would not cache.
    return [f"-DCMAKE_C_COMPILER_LAUNCHER={launcher}", f"-DCMAKE_CXX_COMPILER_LAUNCHER={launcher}", "-DKELPORA_UNITY=OFF",
            "-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON"], env


class Slots:
    """Slots of a make jobserver: the one of MAKEFLAGS, when it carries one (its pipe must
    reach make), else one of our own with JOBS slots. A job holds
    one while it works; the make it starts takes its other slots from the same pool."""

    def __init__(self, jobs=JOBS):
        pool = re.search(r"--jobserver-auth=(\d+),(\d+)", os.environ.get("MAKEFLAGS", ""))
        if pool:
            self.read, self.write = int(pool[1]), int(pool[2])
            self.makeflags = os.environ["MAKEFLAGS"]
        else:
            self.read, self.write = os.pipe()
            os.write(self.write, b"+" * (jobs - 1))
            self.makeflags = f"-j --jobserver-auth={self.read},{self.write}"
        self.own = threading.Lock()  # the slot this process itself runs in

    @contextlib.contextmanager
    def slot(self):
        token = self._take()
        try:
            yield
        finally:
            if token is None:
                self.own.release()
            else:
                os.write(self.write, token)

    def _take(self):
        """The own slot (None) or a token of the pipe, whichever is free first: a
        job that waits for a token must also see the own slot come free (with
        one slot, the pipe holds no token at all)."""
        while True:
            if self.own.acquire(blocking=False):
                return None
            # make may set the shared pipe non-blocking: wait until it is readable, and try again.
            if not select.select([self.read], [], [], 0.05)[0]:
                continue
            try:
                token = os.read(self.read, 1)
            except BlockingIOError:
                continue
            if token:
                return token

    def run(self, command, env):
        """A build command, drawing on this pool."""
        return subprocess.run(command, capture_output=True, text=True, env={**env, "MAKEFLAGS": self.makeflags},
                              pass_fds=(self.read, self.write))


class Tree:
    """One copy of the sources, STAGE/ID/src, and its build, STAGE/ID/build."""

    def __init__(self, stage, name, project=".", options=()):
        self.home = WORK / stage / name
        self.source = self.home / "src"
        self.build_dir = self.home / "build"
        self.project = project  # the folder of the copy that is configured
        self.options = list(options)

    def configure(self):
        """Configures the build, once with these options: after that the build itself
        runs CMake again whenever a CMake file of the copy changed. None when it was.
        A build configured otherwise (other options, ccache come or gone, the clone
        moved) is made anew."""
        launcher, env = compiler_cache()
        command = ["cmake", "-S", str(self.source / self.project), "-B", str(self.build_dir), *self.options, *launcher]
        stamp = self.build_dir / "kelpora-configure"
        wanted = "\0".join(command)
        if (self.build_dir / "CMakeCache.txt").is_file() and stamp.is_file() and stamp.read_text() == wanted:
            return None
        shutil.rmtree(self.build_dir, ignore_errors=True)
        configured = subprocess.run(command, capture_output=True, text=True, env=env)
        if configured.returncode == 0:
            stamp.write_text(wanted)
        return configured

    def build(self, slots, targets, serial=False):
        """The targets built; serial, one compile at a time, for a build that is to
        fail: it stops at the first compile that fails."""
        _, env = compiler_cache()
        return slots.run(["cmake", "--build", str(self.build_dir), "--target", *targets, *(["-j", "1"] if serial else [])],
                         env)


class Job:
    """One tree's work: the copy made (with its fault, if any) and configured, the
    targets built, the check run on them. Each part's outcome is kept for the
    verdict of the test; error holds what went wrong in between."""

    def __init__(self, tree, files, fault, targets, check, serial=False):
        self.tree, self.files, self.fault, self.targets, self.check = tree, files, fault, targets, check
        self.serial = serial
        self.configured = self.built = None
        self.results = {}
        self.error = None

    def copy(self):
        try:
            refresh(self.tree.source, patched(self.files, self.fault) if self.fault else self.files,
                    (SOURCES, self.files))
        except Exception:  # noqa: BLE001 - kept for the verdict of its test
            self.error = traceback.format_exc()

    def configure(self):
        self.configured = self.tree.configure()
        return self.configured is None or self.configured.returncode == 0

    def build(self, slots):
        self.built = self.tree.build(slots, self.targets, self.serial)

    def problem(self):
        """What went wrong before the check, for a test's message; empty when nothing did."""
        if self.error:
            return self.error
        if self.configured is not None and self.configured.returncode != 0:
            return "configure failed:\n" + self.configured.stdout[-3000:] + self.configured.stderr[-3000:]
        return ""

    def check_passes(self, test):
        """For the copy as it is, in the unittest.TestCase test: made, configured
        and built, and every one of its checks ran and passed."""
        test.assertEqual(self.problem(), "")
        test.assertEqual(self.built.returncode, 0, self.built.stdout[-3000:] + self.built.stderr[-3000:])
        test.assertTrue(self.results, "the copy as it is ran no check")
        for what, ran in self.results.items():
            test.assertEqual(ran.returncode, 0, f"the copy as it is, {what}:\n" + ran.stdout[-3000:] + ran.stderr[-3000:])


def run_jobs(first, others, slots):
    """The copies are made one after another (a few milliseconds each, which
    threads would only slow down); then the first job (the copy as it is) is
    built first, so that the others find its objects in the cache, and the others
    are configured meanwhile, then built and checked side by side, each in a slot."""
    jobs = [first, *others]
    # The other stage refreshes the shared files too: each stage's trees are
    # linked to them as this stage found them (a file changed after is a new one).
    with held_lock("mutants-sources"):
        refresh(SOURCES, first.files)
        for job in jobs:
            job.copy()
    first_built = threading.Event()

    def work(job):
        try:
            if job.error:
                return
            with slots.slot():
                ready = job.configure()
                if ready and job is first:
                    job.build(slots)
            if job is first:
                first_built.set()
            if not ready:
                return
            first_built.wait()
            with slots.slot():
                if job is not first:
                    job.build(slots)
                job.results = job.check(job.tree, job.built)
        except Exception:  # noqa: BLE001 - kept for the verdict of its test
            job.error = traceback.format_exc()
        finally:
            if job is first:
                first_built.set()  # the others go on, whatever became of it

    threads = [threading.Thread(target=work, args=(job,)) for job in jobs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def run_stage(stage, make_jobs, slots):
    """A stage's trees, alone (stage_lock): make_jobs(files of the working tree)
    gives the copy as it is and the faults; the trees of faults no longer listed
    are pruned, and the jobs run (run_jobs). Returns the copy as it is and the faults."""
    with stage_lock(stage):
        first, others = make_jobs(source_files())
        prune(stage, {job.tree.home.name for job in [first, *others]})
        run_jobs(first, others, slots)
    return first, others
