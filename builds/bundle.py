#!/usr/bin/python3
"""Writes the autoloader bundle of the deliverables.

    bundle.py [DIST]      (default: dist/ of the repository)

DIST/kelpora.bundle/ gets a PackageContents.xml, generated from
builds/releases.json, the licence as LICENSE.txt, and Contents/ with a
byte-identical copy of every kelpora_<year>.arx in DIST and the help file
(builds/help_page.py). AutoCAD reads the file at start-up from its
ApplicationPlugins folders, takes the component whose series range holds the
running release, and loads its module when one of its commands is first typed.

    bundle.py host-year SERIES

prints the year of the simulated host that plays an AutoCAD of that series: the
host of the file that serves it, else of a file of the same release, else of
the nearest release.

    bundle.py served-by YEAR

prints the series of AutoCAD YEAR and the year of the file that serves it
("R23.0 2020" for 2019), or fails when no file serves that AutoCAD.
"""
import ctypes
import errno
import os
import shutil
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the tree
import help_page  # noqa: E402
import releases  # noqa: E402

REPO = Path(__file__).resolve().parents[1]
BUNDLE = "kelpora.bundle"
LICENSE = "LICENSE.txt"  # .txt: Windows opens it with a double click


def commands(year):
    """Group, global and local name of the one command a file registers (host/entry.h)."""
    return f"DIZEZORARUV_{year}_COMMANDS", f"DIZEZORARUV_{year}_RUN", f"dizezoraruv_{year}"


def package_contents(table, suffix=".arx", years=None):
    """The PackageContents.xml of the rows of the table (of those years, if given)."""
    package = ET.Element("ApplicationPackage", {
        "SchemaVersion": "1.0",
        "AutodeskProduct": "AutoCAD",
        "ProductType": "Application",
        "Name": "kelpora",
        "Description": "Hands back the memory AutoCAD holds, once or whenever AutoCAD is minimised.",
        "AppVersion": table["version"],
        "Author": "kelpora",
        # A new ProductCode for every AppVersion, the UpgradeCode for good, as the
        # vendor asks, so that AutoCAD sees an upgrade as one; the Windows
        # Installer package has the same two codes.
        "ProductCode": releases.product_code(table["version"]),
        "UpgradeCode": releases.UPGRADE_CODE,
        "HelpFile": "./" + help_page.PATH_IN_BUNDLE,
        "SupportedLocales": "Enu|Chs",
    })
    ET.SubElement(package, "CompanyDetails", {"Name": "kelpora", "URL": table["site"]})
    for row in table["releases"]:
        year = row["year"]
        if years is not None and year not in years:
            continue
        components = ET.SubElement(package, "Components")
        ET.SubElement(components, "RuntimeRequirements", {
            "OS": "Win64", "Platform": "AutoCAD*", "SeriesMin": row["seriesMin"], "SeriesMax": row["seriesMax"]})
        entry = ET.SubElement(components, "ComponentEntry", {
            "AppName": f"kelpora_{year}",
            "AppDescription": f"kelpora for AutoCAD {releases.range_text(row['seriesMin'], row['seriesMax'])}",
            "AppType": "Arx",
            "ModuleName": f"./Contents/kelpora_{year}{suffix}",
            "LoadOnCommandInvocation": "True",
        })
        group, global_name, local_name = commands(year)
        listed = ET.SubElement(entry, "Commands", {"GroupName": group})
        ET.SubElement(listed, "Command", {"Global": global_name, "Local": local_name})
    ET.indent(package)
    return ET.tostring(package, encoding="utf-8", xml_declaration=True) + b"\n"


def autocad_years(table=None):
    """{AutoCAD year: (series, year of the file that serves it)}, from the
    series ranges: AutoCAD has had one series a year, in the order of the
    rows, so the n-th series of the table is the n-th year after the first."""
    rows = (table or releases.load())["releases"]
    series = []
    for row in rows:
        (major, low), (_, high) = releases.series_key(row["seriesMin"]), releases.series_key(row["seriesMax"])
        series += [(f"R{major}.{minor}", row["year"]) for minor in range(low, high + 1)]
    # The one first year with which every file's own year is one of the years it serves.
    for first in range(rows[0]["year"] - len(series), rows[0]["year"] + 1):
        years = {first + i: served for i, served in enumerate(series)}
        if all(years.get(row["year"], (None, None))[1] == row["year"] for row in rows):
            return years
    return {}


def replace_whole(new, target):
    """Puts the folder `new` at `target` in one step: a reader sees the old
    folder or the new one, never a mix or none. Linux's renameat2 exchange
    swaps two folders atomically; rename(2) alone cannot replace a folder that
    is not empty. The old folder is kept beside it as .NAME.previous until the
    next replacement, so that a reader who is still reading it reads it whole."""
    new, target = Path(new), Path(target)
    previous = target.with_name(f".{target.name}.previous")
    # What was swapped aside may be a link or a file put there by hand: removed itself, never followed.
    if previous.is_symlink() or previous.exists() and not previous.is_dir():
        previous.unlink()
    shutil.rmtree(previous, ignore_errors=True)
    if not target.exists():
        os.rename(new, target)
        return
    libc = ctypes.CDLL(None, use_errno=True)
    at_fdcwd, rename_exchange = -100, 2
    if libc.renameat2(at_fdcwd, os.fsencode(new), at_fdcwd, os.fsencode(target), rename_exchange) == 0:
        os.rename(new, previous)
        return
    code = ctypes.get_errno()
    if code not in (errno.EINVAL, errno.ENOSYS):
        raise OSError(code, os.strerror(code), str(target))
    # A file system without the exchange: the old folder goes aside first,
    # and for that moment the target is missing, never half-written.
    os.rename(target, previous)
    os.rename(new, target)


def write_bundle(out, modules, suffix=".arx", years=None, table=None):
    """out/PackageContents.xml, the licence, the help file and out/Contents/ with
    copies of the modules in the folder `modules`; written beside `out` and then
    put in its place whole."""
    table = table or releases.load()
    out = Path(out)
    out.parent.mkdir(parents=True, exist_ok=True)
    work = out.with_name(f".{out.name}.new-{os.getpid()}")
    shutil.rmtree(work, ignore_errors=True)
    try:
        (work / "Contents").mkdir(parents=True)
        for row in table["releases"]:
            if years is None or row["year"] in years:
                name = f"kelpora_{row['year']}{suffix}"
                shutil.copyfile(Path(modules) / name, work / "Contents" / name)
        shutil.copyfile(REPO / "LICENSE", work / LICENSE)
        (work / help_page.PATH_IN_BUNDLE).parent.mkdir(parents=True)
        (work / help_page.PATH_IN_BUNDLE).write_bytes(help_page.page(table, help_page.help_texts()))
        (work / "PackageContents.xml").write_bytes(package_contents(table, suffix, years))
        replace_whole(work, out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return out


def main(argv):
    if len(argv) == 3 and argv[1] == "host-year":
        try:
            print(releases.host_year(argv[2]))
        except ValueError as error:
            print(error, file=sys.stderr)  # the caller says it in its own name
            return 2
        return 0
    if len(argv) == 3 and argv[1] == "served-by":
        served = autocad_years().get(int(argv[2]) if argv[2].isdigit() else None)
        if not served:
            return 1
        print(*served)
        return 0
    dist = Path(argv[1]) if len(argv) > 1 else REPO / "dist"
    write_bundle(dist / BUNDLE, dist)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
