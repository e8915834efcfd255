#!/usr/bin/python3
"""How the time of reading a bundle grows with its entries (not a test).

Writes a PackageContents.xml of N Components blocks, each as builds/bundle.py
writes one (a range that R25.1 is outside, so that nothing is loaded), and
times the simulated host from its start to its end, given that bundle and no
input, for several N: natively (the host of build/native) and, with --wine,
the Windows host under Wine (WINEPREFIX as scripts/test leaves it). A linear
reader keeps the time per entry flat as N grows.

    /usr/bin/python3 benchmarks/bundle_read.py [--wine] [--counts 5000,10000,20000]

With --hostile it times documents made to cost a parser dear instead, each
near the 16 MiB limit or near one of the bounds that both hosts hold a
document to (the most attributes an element may have, on every element;
entity references up to the bound on expansion; and past the bounds, which
must be refused at once), and prints each one's verdict: every time should
stay within a few seconds on either host.

    /usr/bin/python3 benchmarks/bundle_read.py --hostile [--wine]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder

BLOCK = """\
  <Components>
    <RuntimeRequirements OS="Win64" Platform="AutoCAD*" SeriesMin="R1.{i}" SeriesMax="R1.{i}" />
    <ComponentEntry AppName="m{i}" AppDescription="entry {i}" AppType="Arx" ModuleName="./Contents/m{i}.arx" \
LoadOnCommandInvocation="True">
      <Commands GroupName="G{i}">
        <Command Global="G{i}_RUN" Local="g{i}" />
      </Commands>
    </ComponentEntry>
  </Components>
"""


def write_bundle(folder, count):
    bundle = folder / f"entries-{count}" / "kelpora.bundle"
    bundle.mkdir(parents=True, exist_ok=True)
    body = "".join(BLOCK.format(i=i) for i in range(count))
    (bundle / "PackageContents.xml").write_text(
        f'<?xml version="1.0" encoding="utf-8"?>\n<ApplicationPackage Name="kelpora">\n{body}</ApplicationPackage>\n')
    return bundle


LIMIT = 16 << 20
HEAD = '<?xml version="1.0" encoding="utf-8"?>\n'


def _fill(unit, room):
    return unit * max(0, room // len(unit))


def hostile_documents():
    """(name, bytes) of documents made to cost a parser dear, each within the size limit."""
    root = '<ApplicationPackage Name="kelpora">\n'
    end = "</ApplicationPackage>\n"
    room = LIMIT - len(HEAD) - len(root) - len(end) - 64
    attributes = "<E " + " ".join(f'a{i}=""' for i in range(100)) + " />\n"
    yield "elements of 100 attributes each, to 16 MiB", HEAD + root + _fill(attributes, room) + end
    yield "100,000 attributes on one element", HEAD + root + "<E " + " ".join(
        f'a{i}=""' for i in range(100000)) + " />\n" + end
    entity = '<!DOCTYPE ApplicationPackage [<!ENTITY e "' + "x" * 1000 + '">]>\n'
    yield ("1,000 references to an entity of 1,000 characters",
           HEAD + entity + root + '<E v="' + "&e;" * 1000 + '" />\n' + end)
    big = '<!DOCTYPE ApplicationPackage [<!ENTITY e "' + "x" * (1 << 20) + '">]>\n'
    yield "15,000 references to an entity of 1 MiB", HEAD + big + root + '<E v="' + "&e;" * 15000 + '" />\n' + end
    yield "16 MiB of empty elements", HEAD + root + _fill("<E/>", room) + end
    yield "16 MiB of one attribute value", HEAD + root + '<E v="' + "v" * room + '" />\n' + end
    yield "16 MiB of comments of 1,000 characters", HEAD + root + _fill("<!--" + "c" * 993 + "-->\n", room) + end


def hostile(host, folder, repeats):
    print(f"{'seconds':>8} {'verdict':>8}  document")
    for i, (name, text) in enumerate(hostile_documents()):
        bundle = folder / f"hostile-{i}" / "kelpora.bundle"
        bundle.mkdir(parents=True, exist_ok=True)
        data = text.encode()
        assert len(data) <= LIMIT, name
        (bundle / "PackageContents.xml").write_bytes(data)
        times, verdict = [], "?"
        for _ in range(repeats):
            start = time.perf_counter()
            done = subprocess.run(host + ["--series", "R25.1", "--bundle", str(bundle)], stdin=subprocess.DEVNULL,
                                  capture_output=True)
            times.append(time.perf_counter() - start)
            verdict = "refused" if b"cannot be read" in done.stdout else "read"
        print(f"{statistics.median(times):>8.3f} {verdict:>8}  {name}", flush=True)


def seconds(command, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
        times.append(time.perf_counter() - start)
        if b"has no component" not in done.stdout:
            sys.exit(f"the host did not read the bundle: {done.stdout.decode(errors='replace')[-300:]}")
    return statistics.median(times)


def host_2026(wine):
    """The command of the simulated host of 2026: the native one, or the Windows
    one under Wine in the prefix that scripts/test leaves (set for its children too)."""
    if not wine:
        return [str(ROOT / "build/native/simhost/simhost_2026")]
    os.environ.setdefault("WINEPREFIX", str(ROOT / "build/wine"))
    os.environ.setdefault("WINEDEBUG", "-all")
    return [os.environ.get("KELPORA_WINE", "/usr/lib/wine/wine64"), str(ROOT / "build/windows-hosts/hosts/2026/simhost.exe")]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", action="store_true", help="the Windows host under Wine")
    parser.add_argument("--counts", default="1,5000,10000,20000")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--hostile", action="store_true", help="documents made to cost a parser dear")
    options = parser.parse_args()
    host = host_2026(options.wine)
    folder = ROOT / "build/bench-bundles"
    if options.hostile:
        return hostile(host, folder, options.repeats)
    counts = [int(c) for c in options.counts.split(",")]
    base = None
    print(f"{'entries':>8} {'bytes':>10} {'seconds':>8} {'µs per entry beyond 1':>22}")
    for count in counts:
        bundle = write_bundle(folder, count)
        took = seconds(host + ["--series", "R25.1", "--bundle", str(bundle)], options.repeats)
        size = (bundle / "PackageContents.xml").stat().st_size
        base = took if base is None else base
        per = f"{(took - base) / (count - 1) * 1e6:.1f}" if count > 1 else "-"
        print(f"{count:>8} {size:>10} {took:>8.3f} {per:>22}", flush=True)


if __name__ == "__main__":
    main()
