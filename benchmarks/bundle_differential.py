#!/usr/bin/python3
"""One verdict for every document (not a test): generated PackageContents.xml
documents read by both hosts, compared.

Each document is the bundle's own (dist/kelpora.bundle) changed in a few
random ways, from a fixed seed: markup of every kind, encodings, byte-order
marks, declarations, names of every sort, references, prefixes, DTDs,
surrogates, depth and breadth near the rule's bounds. Both hosts read them, a
batch of bundles per run (--bundle given many times), as AutoCAD R25.1; the
lines of each bundle must agree: the same module served, or both refusing. A
refusal's words may differ where they are a parser's own. A batch whose run
took longer than 2 s more than the host's start is run again one document at
a time, and each document over 2 s is named.

    /usr/bin/python3 benchmarks/bundle_differential.py [--count 3000] [--seed 28]

Run after scripts/test, which leaves both hosts, dist/ and the Wine prefix.
"""

import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
LIMIT_S = 2.0
BATCH = 40

NATIVE = [str(ROOT / "build/native/simhost/simhost_2026")]
WINE = [os.environ.get("KELPORA_WINE", "/usr/lib/wine/wine64"), str(ROOT / "build/windows-hosts/hosts/2026/simhost.exe")]

PIECES = [
    "<!-- a comment -->", "<?pi data?>", "<![CDATA[<x> & ]]>", "&amp;", "&#65;", "&#x4E2D;", "&lt;", "&e;", "&nbsp;",
    "<x:Notes/>", '<Notes x:a="1"/>', '<Notes xmlns="urn:x"/>', '<Notes xmlns:p="urn:p" p:a="1"/>', "<?p:x y?>",
    "<Größe/>", "<N\u0E3A/>", "<N\u2070/>", "<N\u00B7/>", "<_a.b-c/>", "<1a/>", "é", "中", "\U0001F600", "\u0085",
    "\ufffe", "\x01", "]]>", "--", "<!DOCTYPE ApplicationPackage>", "<!ENTITY e 'x'>", "<!ATTLIST a b CDATA 'c'>",
    '<Notes a="1" a="2"/>', "<Notes a='&#38;k;'/>", "<Notes>", "</Notes>", "&", "<", ">", "'", '"', "\r\n", "\t",
]


def _root(text):
    """Just inside the root element, or the start when it is gone."""
    at = text.find("<ApplicationPackage")
    return text.find(">", at) + 1 if at >= 0 else 0


def mutate(text, rng):
    """The document with a few random changes."""
    for _ in range(rng.randint(1, 4)):
        kind = rng.random()
        at = rng.randrange(len(text) + 1)
        if kind < 0.45:
            text = text[:at] + rng.choice(PIECES) + text[at:]
        elif kind < 0.6:
            end = min(len(text), at + rng.randint(1, 20))
            text = text[:at] + text[end:]
        elif kind < 0.7:
            text = text.replace("ModuleName", rng.choice(["x:ModuleName", "ModuleName x:ModuleName='./Contents/Help/kelpora.html' ModuleName"]), 1)
        elif kind < 0.8:
            head = re.match(r"<\?xml [^?]*\?>", text)
            decl = rng.choice(['<?xml version="1.0"?>', '<?xml version="1.1" encoding="UTF-8"?>', '<?xml version="2.0"?>',
                               '<?xml version="1.0" encoding="ISO-8859-1"?>', '<?xml version="1.0" encoding="UTF-16"?>',
                               '<?xml version="1.0" encoding="windows-1252"?>', '<?xml version="1.0" encoding="us-ascii"?>',
                               '<?xml version="1.0" standalone="yes"?>', ""])
            text = decl + (text[head.end():] if head else text)
        elif kind < 0.87:
            depth = rng.choice([255, 256, 257, 258])
            root = _root(text)
            text = text[:root] + "<N>" * depth + "</N>" * depth + text[root:]
        elif kind < 0.93:
            count = rng.choice([99, 100, 101])
            root = _root(text)
            text = text[:root] + "<N " + " ".join(f'a{i}="{i}"' for i in range(count)) + "/>" + text[root:]
        else:
            doctype = rng.choice(['<!DOCTYPE ApplicationPackage [<!ENTITY max "R25.1">]>',
                                  '<!DOCTYPE ApplicationPackage SYSTEM "x.dtd">'])
            head = re.match(r"<\?xml [^?]*\?>", text)
            cut = head.end() if head else 0
            text = text[:cut] + doctype + text[cut:]
    return text


def encode(text, rng):
    choice = rng.random()
    try:
        if choice < 0.7:
            return text.encode("utf-8", "surrogatepass")
        if choice < 0.75:
            return b"\xef\xbb\xbf" + text.encode("utf-8", "surrogatepass")
        if choice < 0.85:
            return b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass")
        if choice < 0.9:
            return b"\xfe\xff" + text.encode("utf-16-be", "surrogatepass")
        if choice < 0.95:
            data = bytearray(b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass"))
            at = 2 + 2 * rng.randrange(max(1, (len(data) - 2) // 2))
            data[at:at + 2] = rng.choice([b"\x00\xd8", b"\x00\xdc"])  # a lone surrogate
            return bytes(data)
        return text.encode("latin-1", "replace")
    except UnicodeEncodeError:
        return text.encode("utf-8", "replace")


def lines(output, name):
    """What a host said of one bundle: its Autoloader line, refusals reduced to 'refused'."""
    found = [line for line in output.splitlines() if line.startswith(f"Autoloader: {name} ")]
    return ["refused" if " cannot be read: " in line else line for line in found]


def run(host, bundles):
    start = time.perf_counter()
    done = subprocess.run(host + ["--series", "R25.1"] + [a for b in bundles for a in ("--bundle", str(b))],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    return time.perf_counter() - start, done.stdout.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=28)
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    os.environ.setdefault("WINEPREFIX", str(ROOT / "build/wine"))
    os.environ.setdefault("WINEDEBUG", "-all")
    text = (ROOT / "dist/kelpora.bundle/PackageContents.xml").read_text(encoding="utf-8")
    rng = random.Random(options.seed)
    folder = ROOT / "build/bench-bundles/differential"
    bundles = []
    for i in range(options.count):
        bundle = folder / f"d{i:05d}.bundle"
        bundle.mkdir(parents=True, exist_ok=True)
        (bundle / "PackageContents.xml").write_bytes(encode(mutate(text, rng), rng))
        bundles.append(bundle)
    start_native, _ = run(NATIVE, [])
    start_wine = min(run(WINE, [])[0] for _ in range(3))
    batches = [bundles[i:i + BATCH] for i in range(0, len(bundles), BATCH)]
    differ, slow, refused = [], [], 0

    def judge(batch):
        results = {}
        for label, host, base in (("native", NATIVE, start_native), ("wine", WINE, start_wine)):
            took, output = run(host, batch)
            results[label] = output
            if took - base > LIMIT_S:
                for bundle in batch:
                    alone, _ = run(host, [bundle])
                    if alone - base > LIMIT_S:
                        slow.append(f"{label} {alone - base:.1f} s {bundle.name}")
        return batch, results

    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for batch, results in pool.map(judge, batches):
            for bundle in batch:
                a, b = lines(results["native"], bundle.name), lines(results["wine"], bundle.name)
                refused += a == ["refused"]
                if a != b or not a:
                    differ.append(f"{bundle.name}: native {a} wine {b}")
    print(f"{options.count} documents (seed {options.seed}), {refused} refused by both; host start "
          f"{start_native:.2f} s natively, {start_wine:.2f} s under Wine")
    print(f"different verdicts: {len(differ)}")
    for line in differ[:20]:
        print("  " + line)
    print(f"documents over {LIMIT_S:.0f} s beyond the host's start: {len(slow)}")
    for line in slow[:20]:
        print("  " + line)
    return 1 if differ or slow else 0


if __name__ == "__main__":
    sys.exit(main())
