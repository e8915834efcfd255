#!/usr/bin/python3
"""What the host's check of a bundle's module costs as the file grows (not a test).

Copies the 2026 module into a bundle of its own, extended with a sparse tail
(no section reaches it) to each size asked for, and runs the simulated host
with that bundle and the module's command typed, so that the host checks and
loads it: natively (the host of build/native) and, with --wine, the Windows
host under Wine (WINEPREFIX as scripts/test leaves it). Prints the time from
the host's start to its end and the host's peak resident memory; both should
stay flat, whatever the size, as the check reads only the headers and the
import table.

    /usr/bin/python3 benchmarks/module_read.py [--wine] [--sizes 0,1073741824,4294967297]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))
import build_tmp  # noqa: E402
from bundle_read import host_2026  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder


def write_bundle(folder, source, module, size):
    """kelpora.bundle in folder: the built bundle's document and its module, sparse to size (0: as built)."""
    bundle = folder / f"size-{size}" / "kelpora.bundle"
    if bundle.exists():
        shutil.rmtree(bundle)
    (bundle / "Contents").mkdir(parents=True)
    shutil.copy2(source / "PackageContents.xml", bundle / "PackageContents.xml")
    shutil.copy2(module, bundle / "Contents" / module.name)
    if size:
        os.truncate(bundle / "Contents" / module.name, size)
    return bundle


def measure(command, repeats):
    """(median seconds, largest peak resident MB) of the command, its output checked."""
    times, peaks = [], []
    for _ in range(repeats):
        start = time.monotonic()
        # Output to a file: Wine's helpers inherit it and may outlive the host.
        with tempfile.TemporaryFile() as out:
            host = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.DEVNULL)
            host.stdin.write(b"dizezoraruv_2026\n")
            host.stdin.close()
            _, status, usage = os.wait4(host.pid, 0)  # the host's own peak, not the caller's
            host.returncode = os.waitstatus_to_exitcode(status)
            times.append(time.monotonic() - start)
            peaks.append(usage.ru_maxrss / 1024)
            out.seek(0)
            text = out.read()
        if b"loaded, API version" not in text:
            raise SystemExit("the module was not loaded:\n" + text.decode(errors="replace"))
    return statistics.median(times), max(peaks)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", action="store_true", help="the Windows host under Wine")
    parser.add_argument("--sizes", default=f"0,{1 << 30},{(4 << 30) + 1}")
    parser.add_argument("--repeats", type=int, default=3)
    options = parser.parse_args()
    host = host_2026(options.wine)
    if options.wine:
        source, module = ROOT / "dist/kelpora.bundle", ROOT / "dist/kelpora_2026.arx"
    else:
        source, module = ROOT / "build/native/kelpora.bundle", ROOT / "build/native/kelpora_2026.so"
    folder = ROOT / "build/bench-modules"
    print(f"{'module bytes':>12} {'seconds':>8} {'peak MB':>8}")
    for size in (int(s) for s in options.sizes.split(",")):
        bundle = write_bundle(folder, source, module, size)
        seconds, peak = measure(host + ["--series", "R25.1", "--bundle", str(bundle)], options.repeats)
        print(f"{size or module.stat().st_size:>12} {seconds:>8.2f} {peak:>8.1f}", flush=True)
    shutil.rmtree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
