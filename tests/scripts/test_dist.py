#!/usr/bin/python3
"""How scripts/build installs dist/ (scripts/lib/dist.py): every file put in
place whole, a file of the previous build that this one did not make removed,
nothing outside the folder ever removed, an unchanged file left alone, and the
record matching what is there, which the shell's check (scripts/lib/inputs.sh
dist_matches) reads: an entry added to a folder the build made, or a link
where a made file was, makes the next build put the folder right.

Then scripts/build itself: a killed run leaves nothing in build/; and, in a
copy of the tree whose one version number is another, a build whose every file
carries that version, whose record hashes every file the build read, and which
builds again after a change to any kind of input.
"""
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts/lib"))
sys.dont_write_bytecode = True
import dist  # noqa: E402


def make(stage, files):
    for name, text in files.items():
        (stage / name).parent.mkdir(parents=True, exist_ok=True)
        (stage / name).write_text(text)


def matches(folder, sources, signing=""):
    """The shell's check; one that waits on what it reads fails, and none of it is left running."""
    script = f'. scripts/lib/inputs.sh; dist_matches "{folder}" "{sources}" "{signing}"'
    check = subprocess.Popen(["bash", "-c", script], cwd=REPO, start_new_session=True)
    try:
        return check.wait(20) == 0
    except subprocess.TimeoutExpired:
        raise AssertionError(f"dist_matches {folder} did not end within 20 s") from None
    finally:
        if check.poll() is None:
            os.killpg(check.pid, signal.SIGKILL)
            check.wait()


class Install(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(dir=REPO / "build")
        self.root = Path(self.work.name)
        self.out = self.root / "dist"

    def tearDown(self):
        self.work.cleanup()

    def install(self, files, sources="s1", signing="none"):
        stage = Path(tempfile.mkdtemp(dir=self.root))
        make(stage, files)
        dist.install(stage, self.out, sources, signing)

    def test_what_the_last_build_made_and_nothing_else(self):
        (self.out / "mine.txt").parent.mkdir(parents=True)
        (self.out / "mine.txt").write_text("not the build's")
        self.install({"a.arx": "a1", "b.arx": "b1", "kelpora.bundle/Contents/a.arx": "a1",
                      "kelpora.bundle/old.xml": "x"})
        kept = (self.out / "b.arx").stat().st_ino
        self.install({"a.arx": "a2", "b.arx": "b1", "kelpora.bundle/Contents/a.arx": "a2"}, sources="s2")
        self.assertEqual((self.out / "a.arx").read_text(), "a2")
        self.assertEqual((self.out / "b.arx").stat().st_ino, kept, "an unchanged file was replaced")
        self.assertEqual(sorted(str(p.relative_to(self.out)) for p in self.out.rglob("*")
                                if p.is_file() and not p.parts[-3].startswith(".kelpora.bundle.previous")
                                and ".previous" not in str(p)),
                         [".kelpora-build", "a.arx", "b.arx", "kelpora.bundle/Contents/a.arx", "mine.txt"])
        self.assertEqual((self.out / "mine.txt").read_text(), "not the build's")
        self.assertEqual([p.name for p in self.root.iterdir() if p.name.startswith(".")], [])
        self.assertEqual([p.name for p in self.out.iterdir() if ".new-" in p.name or ".old-" in p.name], [])

    def test_nothing_outside_the_folder_is_removed(self):
        # A record edited by hand names files outside DIST; none of them goes,
        # nor a file reached through a link, nor the file a made one was replaced by a link to.
        outside = self.root / "victims"
        (outside / "deep").mkdir(parents=True)
        victims = {name: outside / name for name in ("absolute", "dotdot", "deep/through-link", "linked")}
        for path in victims.values():
            path.write_text("not the build's")
        self.install({"a.arx": "a1", "linked.arx": "l1"})
        (self.out / "sub").mkdir()
        (self.out / "sub/link").symlink_to(outside / "deep")
        (self.out / "linked.arx").unlink()
        (self.out / "linked.arx").symlink_to(victims["linked"])
        record = self.out / dist.RECORD
        forged = [f"{'0' * 64}  {name}" for name in (
            str(victims["absolute"]), "../victims/dotdot", "sub/../../victims/dotdot", "sub/link/through-link",
            "./a.arx")]
        record.write_text(record.read_text() + "\n".join(forged) + "\n")
        self.install({"a.arx": "a2"}, sources="s2")
        for name, path in victims.items():
            with self.subTest(victim=name):
                self.assertEqual(path.read_text(), "not the build's")
        self.assertTrue((outside / "deep").is_dir(), "a folder outside was removed")
        self.assertTrue((self.out / "linked.arx").is_symlink(), "a link the build did not make was removed")
        self.assertEqual((self.out / "a.arx").read_text(), "a2")
        self.assertTrue(matches(self.out, "s2", "none"))

    def test_a_recorded_file_goes_only_with_the_bytes_recorded(self):
        # What a record names goes only when it is still what the build made:
        # the user's own files (named by an edited record) and a made file
        # changed since stay, with their folders; an unchanged one goes, and
        # the folder it leaves empty with it.
        cases = [
            # (what, name, its bytes, the hash the record gives, removed)
            ("the user's file, named by an edited record", "notes.txt", "mine", "0" * 64, False),
            ("the user's file in a folder of theirs", "mine/notes.txt", "mine", "0" * 64, False),
            ("a made file changed by one byte", "kelpora.bundle/old.xml", "x2", "x1", False),
            ("a made file as it was made", "kelpora.bundle/old.xml", "x1", "x1", True),
            ("a made file in a folder of its own", "old/Contents/old.arx", "o1", "o1", True),
            ("a hash in capitals", "notes.txt", "mine", "MINE", False),
            ("a hash cut short by one digit", "notes.txt", "mine", "mine-short", False),
        ]
        for what, name, content, recorded, removed in cases:
            with self.subTest(what):
                shutil.rmtree(self.out, ignore_errors=True)
                self.install({"a.arx": "a1"})
                (self.out / name).parent.mkdir(parents=True, exist_ok=True)
                (self.out / name).write_text(content)
                digest = {"0" * 64: "0" * 64, "MINE": hashlib.sha256(b"mine").hexdigest().upper(),
                          "mine-short": hashlib.sha256(b"mine").hexdigest()[:63]}.get(
                    recorded, hashlib.sha256(recorded.encode()).hexdigest())
                record = self.out / dist.RECORD
                record.write_text(record.read_text() + f"{digest}  {name}\n")
                self.install({"a.arx": "a2"}, sources="s2")
                self.assertEqual(not (self.out / name).exists(), removed)
                top = self.out / name.split("/")[0]
                self.assertEqual(not top.exists(), removed, "the folder of the name")
                self.assertTrue(matches(self.out, "s2", "none"))

    def test_the_record_is_read_only_as_a_regular_file_of_bounded_size(self):
        # A record that is no regular file is not read, nor waited on: nothing
        # it names goes, and the build writes a new one in its place. A record
        # of at most the bound is read, by dist.py and the shell alike; one byte more is not.
        def fifo(record):
            os.mkfifo(record)

        def zero(record):
            record.symlink_to("/dev/zero")

        def linked(record):
            shutil.copy(self.out / "saved", self.root / "elsewhere")
            record.symlink_to(self.root / "elsewhere")

        def folder(record):
            record.mkdir()

        def sized(extra):
            def pad(record):
                text = (self.out / "saved").read_text()
                record.write_text(text + "x" * (dist.RECORD_LIMIT + extra - len(text) - 1) + "\n")
            pad.__name__ = f"{dist.RECORD_LIMIT + extra} bytes"
            return pad

        cases = [(fifo, False, 0), (zero, False, 0), (linked, False, 0), (folder, False, 1),
                 (sized(0), True, 0), (sized(1), False, 0)]
        for form, read, code in cases:
            with self.subTest(record=form.__name__):
                shutil.rmtree(self.out, ignore_errors=True)
                (self.root / "elsewhere").unlink(missing_ok=True)
                self.install({"a.arx": "a1", "old.arx": "o1"})
                record = self.out / dist.RECORD
                shutil.copy(record, self.out / "saved")
                record.unlink()
                form(record)
                shown = subprocess.run(["bash", "-c", ". scripts/lib/inputs.sh; dist_record \"$1\" | wc -c", "-",
                                        str(self.out)], cwd=REPO, capture_output=True, text=True, timeout=20)
                self.assertEqual(int(shown.stdout), dist.RECORD_LIMIT if read else 0, "the shell's reading")
                self.assertFalse(matches(self.out, "s1", "none"))
                stage = Path(tempfile.mkdtemp(dir=self.root))
                make(stage, {"a.arx": "a2"})
                result = subprocess.run([sys.executable, "scripts/lib/dist.py", "install", str(stage), str(self.out),
                                         "s2", "none"], cwd=REPO, capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual((self.out / "old.arx").exists(), not read, "what the record names")
                if code == 0:
                    self.assertTrue(dist.plain_file(record))
                    self.assertTrue(matches(self.out, "s2", "none"))

    def test_what_the_build_did_not_make_is_put_right(self):
        files = {"a.arx": "a1", "kelpora.bundle/Contents/a.arx": "a1", "kelpora.bundle/PackageContents.xml": "x"}
        elsewhere = self.root / "same-bytes.arx"
        elsewhere.write_text("a1")

        def extra_file():
            (self.out / "kelpora.bundle/Contents/evil.arx").write_text("evil")

        def extra_folder():
            (self.out / "kelpora.bundle/Contents/evil").mkdir()

        def linked_module():
            (self.out / "a.arx").unlink()
            (self.out / "a.arx").symlink_to(elsewhere)

        def linked_copy():
            (self.out / "kelpora.bundle/Contents/a.arx").unlink()
            (self.out / "kelpora.bundle/Contents/a.arx").symlink_to(elsewhere)

        def fifo_module():
            (self.out / "a.arx").unlink()
            os.mkfifo(self.out / "a.arx")

        def zero_module():
            (self.out / "a.arx").unlink()
            (self.out / "a.arx").symlink_to("/dev/zero")

        def linked_bundle():
            shutil.copytree(self.out / "kelpora.bundle", self.root / "bundle-elsewhere")
            shutil.rmtree(self.out / "kelpora.bundle")
            (self.out / "kelpora.bundle").symlink_to(self.root / "bundle-elsewhere")

        # The bundle first: what it replaced, a link, is then swapped aside and replaced in turn.
        for change in (linked_bundle, extra_file, extra_folder, linked_module, linked_copy, fifo_module, zero_module):
            with self.subTest(change=change.__name__):
                self.install(files)
                self.assertTrue(matches(self.out, "s1", "none"))
                change()
                self.assertFalse(matches(self.out, "s1", "none"), "the next build would find dist/ up to date")
                self.install(files)
                self.assertTrue(matches(self.out, "s1", "none"), "the build did not put it right")
                # (what the bundle replaced is kept aside as .kelpora.bundle.previous, for a reader)
                links = [p for p in self.out.rglob("*") if p.is_symlink() and ".previous" not in str(p)]
                self.assertEqual(links, [])
                self.assertFalse((self.out / "kelpora.bundle/Contents/evil.arx").exists())
                self.assertFalse((self.out / "kelpora.bundle/Contents/evil").exists())
        self.assertEqual(elsewhere.read_text(), "a1")
        self.assertEqual((self.root / "bundle-elsewhere/Contents/a.arx").read_text(), "a1")

    def test_work_of_dead_runs_is_cleared_and_of_live_ones_kept(self):
        self.install({"a.arx": "a1"})
        finished = subprocess.Popen(["true"])
        finished.wait()
        dead, live = finished.pid, os.getpid()
        (self.out / f".kelpora.bundle.new-{dead}/Contents").mkdir(parents=True)
        (self.out / f".kelpora-1.0.0.msi.new-{dead}").write_text("half")
        (self.out / f".a.arx.new-{live}").write_text("being copied")
        self.install({"a.arx": "a2"}, sources="s2")
        self.assertEqual(sorted(p.name for p in self.out.iterdir() if ".new-" in p.name), [f".a.arx.new-{live}"])

    def test_the_record_decides(self):
        self.install({"a.arx": "a1", "kelpora.bundle/Contents/a.arx": "a1"}, sources="s1", signing="id1")
        cases = [("s1", "id1", True), ("s1", "", True), ("s2", "id1", False), ("s1", "none", False)]
        for sources, signing, expected in cases:
            with self.subTest(sources=sources, signing=signing):
                self.assertEqual(matches(self.out, sources, signing), expected)
        (self.out / "kelpora.bundle/Contents/a.arx").write_text("changed by hand")
        self.assertFalse(matches(self.out, "s1", "id1"), "a changed file still counts as built")

    def test_a_reader_of_the_old_bundle_reads_it_whole(self):
        # A reader that has the bundle folder open when it is replaced goes on
        # reading the old one, whole, until the next replacement; a lookup by
        # name finds the new one, whole: one exchange puts it there.
        names = [f"kelpora_{n}.arx" for n in range(7)]

        def bundle(text):
            return {f"kelpora.bundle/Contents/{n}": text for n in names} | {"kelpora.bundle/PackageContents.xml": text}

        self.install(bundle("old"))
        reading = os.open(self.out / "kelpora.bundle/Contents", os.O_RDONLY | os.O_DIRECTORY)
        try:
            self.install(bundle("new"), sources="s2")
            self.assertEqual(sorted(os.listdir(reading)), names)
            with open(os.open(names[0], os.O_RDONLY, dir_fd=reading)) as file:
                self.assertEqual(file.read(), "old")
        finally:
            os.close(reading)
        self.assertEqual({p.name: p.read_text() for p in (self.out / "kelpora.bundle/Contents").iterdir()},
                         {n: "new" for n in names})
        self.assertEqual((self.out / "kelpora.bundle/PackageContents.xml").read_text(), "new")

def build(folder, *arguments, cwd=REPO, timeout=900):
    return subprocess.run(["bash", "scripts/build", *arguments], cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, env={k: v for k, v in os.environ.items() if not k.startswith("KELPORA_SIGN_")}
                          ) if folder is None else build(None, "--dist", str(folder), *arguments, cwd=cwd, timeout=timeout)


def run_folders():
    """{pid: folder} of the runs' folders in build/tmp (PID.START)."""
    found = {}
    for folder in (REPO / "build/tmp").glob("*"):
        pid = folder.name.partition(".")[0]
        if pid.isdigit():
            found[int(pid)] = folder
    return found


class Build(unittest.TestCase):
    """scripts/build itself, into a folder of its own in build/."""

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(dir=REPO / "build", prefix="dist-test.")
        self.out = Path(self.work.name) / "dist"

    def tearDown(self):
        self.work.cleanup()

    def kill_while_staging(self):
        """Starts a build and kills it, the whole process group, by SIGKILL, once
        it stages the bundle or the package: after the build tree's work, which
        other runs share. Returns its folder in build/tmp."""
        run = subprocess.Popen(["bash", "scripts/build", "--dist", str(self.out)], cwd=REPO, start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 600
        try:
            while run.poll() is None and time.monotonic() < deadline:
                folder = run_folders().get(run.pid)
                stage = folder / "dist" if folder else None
                if stage and any("bundle" in p.name or "msi" in p.name for p in stage.glob("*")):
                    os.killpg(run.pid, signal.SIGKILL)
                    run.wait()
                    return folder
                time.sleep(0.01)
        finally:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
            run.wait()
        return None

    def test_a_killed_run_leaves_nothing_behind(self):
        # The window is that of the bundle and the package (a second or so): tried again if it was missed.
        for _ in range(3):
            folder = self.kill_while_staging()
            if folder:
                break
        self.assertIsNotNone(folder, "the build was never seen staging")
        self.assertTrue(folder.is_dir(), "the killed run left nothing: the test shows nothing")
        result = build(self.out)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertFalse(folder.exists(), f"{folder} of the killed run is still there")
        # Other runs may share the clone: a folder counts only if it is still
        # there once its process is seen gone (a run that ends removes its own).
        for pid, left in run_folders().items():
            with self.subTest(left=left.name):
                self.assertFalse(not Path(f"/proc/{pid}").exists() and left.exists(), f"{left} belongs to no process")
        self.assertEqual([p.name for p in self.out.iterdir() if ".new-" in p.name], [])

    def test_an_entry_added_to_the_bundle_is_removed_by_the_next_build(self):
        self.assertEqual(build(self.out).returncode, 0)
        evil = self.out / "kelpora.bundle/Contents/evil.arx"
        evil.write_bytes((self.out / "kelpora_2026.arx").read_bytes())
        again = build(self.out)
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertNotIn("is up to date", again.stdout)
        self.assertFalse(evil.exists())
        check = subprocess.run([sys.executable, "tests/deploy/check_bundle.py", str(self.out)], cwd=REPO,
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertIn("is up to date", build(self.out).stdout)


    def test_a_record_that_is_no_file_is_not_waited_on(self):
        # A FIFO would block the build's reading, a link to /dev/zero make it read for ever.
        self.assertEqual(build(self.out).returncode, 0)
        record = self.out / dist.RECORD
        for form in ("a FIFO", "a link to /dev/zero"):
            with self.subTest(record=form):
                record.unlink()
                os.mkfifo(record) if form == "a FIFO" else record.symlink_to("/dev/zero")
                result = build(self.out, timeout=120)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotIn("is up to date", result.stdout)
                self.assertTrue(dist.plain_file(record))
                self.assertIn("is up to date", build(self.out).stdout)


class DistFolder(unittest.TestCase):
    """Every --dist that cannot be the folder is refused at once with the
    usage line, before anything is built; one that can goes on to the next
    argument, here one that is not taken."""

    def test_each_folder_is_refused_or_taken(self):
        work = Path(tempfile.mkdtemp(dir=REPO / "build/tmp", prefix="dist-folder."))
        self.addCleanup(shutil.rmtree, work)
        (work / "file").write_text("")
        (work / "dangling").symlink_to(work / "nothing")
        (work / "to-root").symlink_to("/")
        cases = [
            # (--dist, refused with)
            ("/", "is the root folder"),
            ("//", "is the root folder"),
            ("/.", "is the root folder"),
            ("/proc/..", "is the root folder"),
            (str(work / "to-root"), "is the root folder"),
            ("/proc/self", "nothing can be made in '/proc/self'"),
            ("/proc/self/new", "nothing can be made in '/proc/self'"),
            ("/sys/kernel/new/deeper", "nothing can be made in '/sys/kernel'"),
            ("", "--dist needs a folder"),
            ("-dist", "is not a folder for --dist"),
            (str(work / "file"), "is not a folder"),
            (str(work / "file/sub"), "is not one"),
            (str(work / "dangling"), "is a link to nothing"),
            (str(work), None),
            (str(work / "new/deeper"), None),
            # made by the build, never here; only root may make one there
            ("/new-folder-of-kelpora-test", None if os.geteuid() == 0 else "nothing can be made in '/'"),
        ]
        for folder, refused in cases:
            with self.subTest(dist=folder):
                result = subprocess.run(["bash", "scripts/build", "--dist", folder, "--not-taken"], cwd=REPO,
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("usage: scripts/build", result.stderr)
                self.assertIn(refused or "'--not-taken' is not an argument it takes", result.stderr)
                self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(sorted(p.name for p in work.iterdir()), ["dangling", "file", "to-root"], "a probe was left")
        self.assertFalse(Path("/new-folder-of-kelpora-test").exists())


# Each kind of file the build reads, with one file of it. Every entry the
# record hashes (scripts/lib/inputs.sh, KELPORA_INPUTS) must be here, so that
# a new one comes with a case; a kind the record leaves out fails its case.
KINDS = [
    ("host", "host/entry.cpp", "the entry points"),
    ("command", "command/command.cpp", "the command"),
    ("memory", "memory/release.cpp", "the trim"),
    ("messages", "messages/catalog.cpp", "the catalogue of texts"),
    ("platform", "platform/crt_win.cpp", "the platform layer"),
    ("builds", "builds/releases.json", "the release table"),
    ("builds", "builds/clang-msvc.cmake", "the toolchain"),
    ("builds", "builds/versioninfo.rc.in", "the version resource"),
    ("builds", "builds/help/kelpora.html.in", "the help page"),
    ("builds", "builds/msi.py", "the package's builder"),
    ("simhost", "simhost/CMakeLists.txt", "the simulated Windows hosts"),
    ("CMakeLists.txt", "CMakeLists.txt", "the CMake project"),
    ("CMakePresets.json", "CMakePresets.json", "the presets"),
    ("LICENSE", "LICENSE", "the licence"),
    ("scripts/build", "scripts/build", "the build script"),
    ("scripts/lib", "scripts/lib/dist.py", "the installing of dist/"),
]
# The versions of the copy, built one after the other into its one dist/:
# others than the tree's, in their one place, each with a part of two digits.
FIRST_VERSION, OTHER_VERSION = "1.0.10", "1.10.0"


def shell(tree, script, **env):
    return subprocess.run(["bash", "-c", f". scripts/lib/inputs.sh; {script}"], cwd=tree, capture_output=True,
                          text=True, env={**os.environ, **env})


class CopyOfTheTree(unittest.TestCase):
    """A copy of the tree, its version set to another one, built by its own
    scripts/build into its own dist/ (in build/, removed at the end)."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(dir=REPO / "build", prefix="tree-copy.")
        cls.tree = Path(cls.work.name) / "tree"
        listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=REPO,
                                check=True, capture_output=True).stdout.decode().split("\0")
        for name in filter(None, listed):
            if (REPO / name).is_file():
                (cls.tree / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(REPO / name, cls.tree / name)
        table = cls.tree / "builds/releases.json"
        cls.version = json.loads(table.read_text())["version"]
        assert cls.version not in (FIRST_VERSION, OTHER_VERSION)
        cls.dist = cls.tree / "dist"
        cls.first = None
        for version in (FIRST_VERSION, OTHER_VERSION):
            text, count = re.subn(r'("version": *)"[^"]*"', rf'\1"{version}"', table.read_text(), count=1)
            assert count == 1
            table.write_text(text)
            result = build(None, cwd=cls.tree)
            assert result.returncode == 0, result.stdout + result.stderr
            # What the first build left, for the test of it.
            # (the hidden .kelpora.bundle.previous is the bundle replaced, kept whole for a reader until the next build)
            cls.first = cls.first or sorted(p.name for p in cls.dist.iterdir() if not p.name.startswith("."))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def up_to_date(self):
        result = shell(self.tree, 'dist_matches dist "$(source_key)" none && echo yes')
        return result.stdout.strip() == "yes"

    def test_every_file_follows_the_version(self):
        import pefile
        sys.path.insert(0, str(self.tree / "builds"))
        try:
            import releases
        finally:
            sys.path.pop(0)
        years = [row["year"] for row in json.loads((self.tree / "builds/releases.json").read_text())["releases"]]
        fixed = OTHER_VERSION + ".0"
        for year in years:
            for path in (self.dist / f"kelpora_{year}.arx", self.dist / f"kelpora.bundle/Contents/kelpora_{year}.arx"):
                with self.subTest(file=str(path.relative_to(self.dist))):
                    pe = pefile.PE(str(path), fast_load=True)
                    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
                    info = pe.VS_FIXEDFILEINFO[0]
                    for most, least in ((info.FileVersionMS, info.FileVersionLS),
                                        (info.ProductVersionMS, info.ProductVersionLS)):
                        self.assertEqual(f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}", fixed)
                    strings = {k.decode(): v.decode() for group in pe.FileInfo for i in group
                               for table in getattr(i, "StringTable", []) for k, v in table.entries.items()}
                    self.assertEqual((strings["FileVersion"], strings["ProductVersion"]), (OTHER_VERSION,) * 2)
        contents = (self.dist / "kelpora.bundle/PackageContents.xml").read_text()
        self.assertIn(f'AppVersion="{OTHER_VERSION}"', contents)
        self.assertIn(f'ProductCode="{releases.product_code(OTHER_VERSION)}"', contents)
        self.assertEqual([p.name for p in self.dist.glob("*.msi")], [f"kelpora-{OTHER_VERSION}.msi"])
        package = self.dist / f"kelpora-{OTHER_VERSION}.msi"

        def table(name):
            out = subprocess.run(["msiinfo", "export", str(package), name], check=True, capture_output=True, text=True)
            return [line.rstrip("\r").split("\t") for line in out.stdout.splitlines()[3:]]

        self.assertIn(["ProductVersion", OTHER_VERSION], table("Property"))
        self.assertIn(["ProductCode", releases.product_code(OTHER_VERSION)], table("Property"))
        versions = {row[2]: row[4] for row in table("File") if row[2].endswith(".arx")}
        self.assertEqual(versions, {f"kelpora_{year}.arx": fixed for year in years})
        # No file carries the tree's own version, written in by hand somewhere, nor the one built before.
        for path in sorted(p for p in self.dist.rglob("*") if p.is_file() and p.name != dist.RECORD):
            data = path.read_bytes()
            for form in (v.encode(e) for v in (self.version, FIRST_VERSION) for e in ("ascii", "utf-16-le")):
                with self.subTest(file=str(path.relative_to(self.dist)), form=form):
                    self.assertNotIn(form, data, f"{path.name} carries version {self.version}")

    def test_only_the_current_version_is_left(self):
        # The first build, at the other version, made its own package; the
        # second replaced it, and nothing of the first is left beside it.
        self.assertIn(f"kelpora-{FIRST_VERSION}.msi", self.first)
        left = sorted(p.name for p in self.dist.iterdir() if not p.name.startswith("."))
        self.assertEqual(sorted(set(self.first) - set(left)), [f"kelpora-{FIRST_VERSION}.msi"])
        self.assertEqual(sorted(set(left) - set(self.first)), [f"kelpora-{OTHER_VERSION}.msi"])
        self.assertEqual([p.name for p in self.dist.rglob("*.msi")], [f"kelpora-{OTHER_VERSION}.msi"])

    def test_every_file_the_build_reads_is_hashed(self):
        # What the build read: the CMake files of its configure step and every
        # file its compilations depended on (CMake's own records), and the Python it ran.
        read = set()
        prefix = re.escape(str(self.tree)) + r"/[^\s\":]+"
        for tree in ("build/windows", "build/help"):
            records = [self.tree / tree / "CMakeFiles/Makefile.cmake",
                       *(self.tree / tree / "CMakeFiles").glob("*.dir/*depend.make")]
            for record in records:
                read |= {Path(m).relative_to(self.tree).as_posix() for m in re.findall(prefix, record.read_text())}
        modules = subprocess.run([sys.executable, "-c", "import sys; sys.path[:0] = ['builds', 'scripts/lib']; "
                                  "import msi, bundle, dist; print('\\n'.join(m.__file__ for m in sys.modules.values() "
                                  "if getattr(m, '__file__', None)))"], cwd=self.tree, capture_output=True, text=True,
                                 check=True).stdout.split()
        read |= {Path(m).resolve().relative_to(self.tree).as_posix() for m in modules
                 if Path(m).resolve().is_relative_to(self.tree)}
        read = {name for name in read if (self.tree / name).is_file() and not name.startswith(("build/", "dist/"))}
        self.assertIn("builds/releases.json", read)
        self.assertIn("host/entry.cpp", read)
        hashed = set(shell(self.tree, 'find "${KELPORA_INPUTS[@]}" -type f').stdout.split())
        self.assertEqual(sorted(read - hashed), [], "files the build reads that the record does not hash")

    def test_a_change_to_each_kind_builds_again(self):
        entries = shell(self.tree, 'printf "%s\\n" "${KELPORA_INPUTS[@]}"').stdout.split()
        self.assertEqual(sorted(set(entries) - {kind for kind, _, _ in KINDS}), [],
                         "inputs the record hashes with no case in KINDS")
        self.assertTrue(self.up_to_date(), "the copy's build is not up to date to begin with")
        for kind, name, what in KINDS:
            with self.subTest(kind=kind, file=name, what=what):
                path = self.tree / name
                before = path.read_bytes()
                try:
                    path.write_bytes(before + b"\n")
                    self.assertFalse(self.up_to_date(), f"a change to {what} ({name}): dist/ is up to date")
                finally:
                    path.write_bytes(before)
                self.assertTrue(self.up_to_date())
        # The signing identity: the certificate's bytes and the time-stamping server.
        certificate = Path(self.work.name) / "cert.p12"
        certificate.write_bytes(b"one")
        identities = []
        for content, server in ((b"one", ""), (b"two", ""), (b"two", "http://127.0.0.1:9")):
            certificate.write_bytes(content)
            identities.append(shell(self.tree, "signing_identity", KELPORA_SIGN_PKCS12=str(certificate),
                                    KELPORA_SIGN_TIMESTAMP=server).stdout)
        self.assertEqual(len(set(identities)), 3, identities)
        # And scripts/build itself, once: a changed licence is built and shipped.
        licence = self.tree / "LICENSE"
        licence.write_text(licence.read_text() + "\nchanged for the test\n")
        result = build(None, cwd=self.tree)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("is up to date", result.stdout)
        self.assertEqual((self.dist / "kelpora.bundle/LICENSE.txt").read_text(), licence.read_text())


if __name__ == "__main__":
    unittest.main()
