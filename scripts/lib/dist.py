#!/usr/bin/python3
"""What dist/ holds, decided by content: the record of the last successful build.

    dist.py install STAGE DIST SOURCES SIGNING
        puts every file and folder of STAGE into DIST, each whole (a rename, or
        for a folder an atomic exchange), removes what the previous build made
        and this one did not, and records SOURCES (the hash of the build's
        inputs), SIGNING (of the signing identity, or "none") and the hash of
        every file it made in DIST/.kelpora-build. Run under the lock of DIST.

It removes nothing but what a build of its own made: a name of the record that
leads out of DIST (absolute, through "..", or through a link) is not followed,
a link found where a made file was is left alone (and replaced, when this
build makes that file again), and a recorded file goes only when its bytes
still have the hash the record gives; a folder goes only when it is left
empty by that. The record is read only when it is a regular file itself, of
at most RECORD_LIMIT bytes, opened without waiting (a FIFO, a link to
/dev/zero: no record).

The record's first two lines are "sources HASH" and "signing HASH"; the rest
is in the form of sha256sum, so that a shell can check DIST without Python
(scripts/lib/inputs.sh). Written last, so that a build that stops halfway leaves
the previous record, which then no longer matches the files.
"""
import errno
import filecmp
import hashlib
import os
import re
import shutil
import stat
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "builds"))
import bundle  # noqa: E402  (replace_whole)
import regular_file  # noqa: E402

RECORD = ".kelpora-build"
# A record names every file of a build in a line of about a hundred bytes; the
# shell's reader (scripts/lib/inputs.sh) has the same bound.
RECORD_LIMIT = 1 << 20


def recorded_files(dist):
    """{name: sha256} of the files the previous build recorded, relative to
    DIST: only names that stay inside it (the record is a file anyone may
    have edited, or replaced by something else)."""
    data, why = regular_file.read_bounded(dist / RECORD, RECORD_LIMIT, follow=False)
    if data is None:
        if (dist / RECORD).is_symlink() or (dist / RECORD).exists():
            print(f"{dist / RECORD}: {why}: not read, nothing it names is removed", file=sys.stderr)
        return {}
    lines = data.decode("utf-8", errors="replace").splitlines()[2:]
    found = {}
    for line in lines:
        digest, _, name = line.partition("  ")
        if inside(name):
            found[name] = digest
    return found


def inside(name):
    """Whether a recorded name is a plain relative path below DIST."""
    parts = name.split("/")
    return not name.startswith("/") and all(part not in ("", ".", "..") for part in parts)


def own_file(dist, name):
    """The path of the recorded name when it is a regular file reached through
    real folders of DIST, no link on the way, else None."""
    path = dist
    parts = name.split("/")
    for i, part in enumerate(parts):
        path = path / part
        try:
            mode = os.lstat(path).st_mode
        except OSError:
            return None
        if not (stat.S_ISREG(mode) if i == len(parts) - 1 else stat.S_ISDIR(mode)):
            return None
    return path


def remove_stale(dist, name, digest):
    """Removes a file of the previous build, when its bytes are still those
    recorded, and the folders of it that are now empty."""
    path = own_file(dist, name)
    if path is None or regular_file.digest(path, follow=False) != digest:
        return
    path.unlink()
    for parent in path.parents:
        if parent == dist or any(parent.iterdir()):
            break
        parent.rmdir()


# What a run puts beside its target while it copies: .NAME.new-PID.
WORK_NAME = re.compile(r"\..+\.new-(\d+)")


def clear_dead_work(dist):
    """Removes what a run that was killed left beside its targets in DIST: the
    work of a process that no longer exists, never that of a live one."""
    for entry in dist.iterdir():
        match = WORK_NAME.fullmatch(entry.name)
        if not match or alive(int(match[1])):
            continue
        if entry.is_dir() and not entry.is_symlink():
            shutil.rmtree(entry, ignore_errors=True)
        else:
            entry.unlink(missing_ok=True)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass  # another user's
    return True


def put_file(source, target):
    """target's bytes become source's, in one rename; nothing happens when they
    are the same. The staged file itself is moved: no half-written file, nor a
    temporary one, is ever seen in DIST, which others read meanwhile."""
    if plain_file(target) and filecmp.cmp(source, target, shallow=False):
        return
    try:
        os.replace(source, target)
    except OSError as error:
        if error.errno != errno.EXDEV:
            raise
        # DIST on another file system than STAGE: a copy beside the target first.
        work = target.with_name(f".{target.name}.new-{os.getpid()}")
        shutil.copyfile(source, work)
        os.replace(work, target)


def put_folder(source, target):
    """The folder `source` at `target`, whole (bundle.replace_whole), unless it holds the same files already."""
    if target.is_dir() and not target.is_symlink() and same_tree(source, target):
        return
    try:
        bundle.replace_whole(source, target)
    except OSError as error:
        if error.errno != errno.EXDEV:
            raise
        work = target.with_name(f".{target.name}.new-{os.getpid()}")
        shutil.rmtree(work, ignore_errors=True)
        shutil.copytree(source, work)
        bundle.replace_whole(work, target)


def install(stage, dist, sources, signing):
    stage, dist = Path(stage), Path(dist)
    dist.mkdir(parents=True, exist_ok=True)
    clear_dead_work(dist)
    made = []
    for entry in sorted(stage.iterdir()):
        target = dist / entry.name
        if entry.is_dir():
            put_folder(entry, target)
            made += [p for p in sorted(target.rglob("*")) if p.is_file()]
        else:
            put_file(entry, target)
            made.append(target)
    names = {str(p.relative_to(dist)) for p in made}
    recorded = recorded_files(dist)
    for stale in sorted(set(recorded) - names):
        remove_stale(dist, stale, recorded[stale])
    lines = [f"sources {sources}", f"signing {signing}"]
    lines += [f"{hashlib.sha256(p.read_bytes()).hexdigest()}  {p.relative_to(dist)}" for p in made]
    record = stage / RECORD
    record.write_text("\n".join(lines) + "\n")
    put_file(record, dist / RECORD)


def plain_file(path):
    """A regular file itself, not a link to one."""
    try:
        return stat.S_ISREG(os.lstat(path).st_mode)
    except OSError:
        return False


def entries(folder):
    """{path below the folder: kind} of everything in it, links not followed."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = Path(root) / name
            mode = os.lstat(path).st_mode
            found[path.relative_to(folder)] = "dir" if stat.S_ISDIR(mode) else "file" if stat.S_ISREG(mode) else "other"
    return found


def same_tree(a, b):
    """Whether two folders hold the same files with the same bytes, and nothing
    else: no other entry, no link."""
    found_a, found_b = entries(a), entries(b)
    if found_a != found_b or "other" in found_a.values():
        return False
    return all(filecmp.cmp(a / p, b / p, shallow=False) for p, kind in found_a.items() if kind == "file")


def main(argv):
    if len(argv) != 6 or argv[1] != "install":
        print(__doc__, file=sys.stderr)
        return 2
    try:
        install(*argv[2:])
    except OSError as error:
        print(f"cannot install into {argv[3]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
