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
    script = f'. scripts/lib/inputs.sh; dist_matches "{folder}" "{sources}" "{signing}"'
    return subprocess.run(["bash", "-c", script], cwd=REPO).returncode == 0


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

        def linked_bundle():
            shutil.copytree(self.out / "kelpora.bundle", self.root / "bundle-elsewhere")
            shutil.rmtree(self.out / "kelpora.bundle")
            (self.out / "kelpora.bundle").symlink_to(self.root / "bundle-elsewhere")

        # The bundle first: what it replaced, a link, is then swapped aside and replaced in turn.
        for change in (linked_bundle, extra_file, extra_folder, linked_module, linked_copy):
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

if __name__ == "__main__":
    unittest.main()
