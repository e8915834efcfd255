"""A test program's temporary files in build/tmp, not in the system's folder:
run by hand (no TMPDIR in build/, as scripts/test gives every test), it makes
a folder of its own there, named as the scripts name theirs (PID.START, so that
the next run clears it if this one was killed), points TMPDIR and Python's
tempfile at it, for the programs it starts too, and removes it at its end."""
import atexit
import os
import shutil
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def use_build_tmp():
    build = ROOT / "build"
    if os.environ.get("TMPDIR", "").startswith(f"{build}/"):
        return
    start = Path("/proc/self/stat").read_text().rpartition(")")[2].split()[19]
    folder = build / "tmp" / f"{os.getpid()}.{start}"
    folder.mkdir(parents=True, exist_ok=True)
    os.environ["TMPDIR"] = tempfile.tempdir = str(folder)
    atexit.register(shutil.rmtree, folder, True)


def work_folder(prefix):
    """A folder of a test's own in build/: under the run's TMPDIR, which goes
    however the run ends, when there is one in build/; else in build/tmp."""
    tmp = Path(os.environ.get("TMPDIR", ""))
    parent = tmp if tmp.is_absolute() and (ROOT / "build") in tmp.parents else ROOT / "build/tmp"
    parent.mkdir(parents=True, exist_ok=True)
    return Path(tempfile.mkdtemp(prefix=prefix, dir=parent))
