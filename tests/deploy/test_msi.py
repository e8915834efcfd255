#!/usr/bin/python3
"""The Windows Installer package as an administrator uses it, under Wine.

    KELPORA_DIST=DIST test_msi.py      (default: dist/ of the repository)

WINEPREFIX must name a fresh prefix of this test's own (scripts/test makes one
with scripts/lib/wine.sh): the package is installed there silently, the
series-aware simulated host is started on the installed bundle, a package of a
higher version is installed over it, the first one is installed again and
must be refused, and the uninstall must leave nothing. The same checks are
shown to catch a package that installs into the wrong folder, one that lacks
a file, and two versions with one product code. Two builds of one bundle have
the same tables and cabinet. Needs wixl and msitools, and the simulated
Windows hosts (build/windows-hosts).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the tree
REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "builds"))
import bundle  # noqa: E402
import msi  # noqa: E402
import releases  # noqa: E402

DIST = Path(os.environ.get("KELPORA_DIST", REPO / "dist")).resolve()
TABLE = releases.load()
VERSION, SITE = TABLE["version"], TABLE["site"]
WINE = os.environ.get("KELPORA_WINE", "/usr/lib/wine/wine64")
# The packages this test builds, a folder for each prefix: scripts/test runs
# the install and the faulty packages side by side, each in a prefix of its own.
WORK = REPO / "build/msi-test" / Path(os.environ.get("WINEPREFIX", "prefix")).name
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
# Where the bundle must be, as Windows names it and as Wine keeps it.
WINDOWS_BUNDLE = r"C:\Program Files\Autodesk\ApplicationPlugins\kelpora.bundle"
# Folders that are not ours and may stay: the shared plug-in folders, and Windows
# Installer's own cache of packages (empty again once ours is removed).
SHARED_FOLDERS = ("Program Files/Autodesk", "Program Files/Autodesk/ApplicationPlugins", "windows/Installer")


def next_version(version):
    major, minor, patch = (int(n) for n in version.split("."))
    return f"{major}.{minor}.{patch + 1}"


def prefix():
    return Path(os.environ["WINEPREFIX"])


def drive_c():
    return prefix() / "drive_c"


def installed():
    return drive_c() / "Program Files/Autodesk/ApplicationPlugins/kelpora.bundle"


def wine(*arguments):
    """Runs a Wine program; its exit code (Windows' code modulo 256) and its output."""
    # Output to a file, not a pipe: Wine's helper processes inherit the handle and outlive the program.
    with tempfile.TemporaryFile() as out:
        code = subprocess.run([WINE, *arguments], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                              timeout=300).returncode
        out.seek(0)
        return code, out.read().decode("utf-8", errors="replace")


def msiexec(action, package):
    return wine("msiexec", action, str(package), "/qn", "/norestart")[0]


def files(folder):
    """{path below folder: bytes} of every file."""
    return {p.relative_to(folder).as_posix(): p.read_bytes() for p in sorted(Path(folder).rglob("*")) if p.is_file()}


def tree_faults(expected):
    """What differs between the installed bundle and the folder `expected`."""
    if not installed().is_dir():
        return [f"nothing is installed at {WINDOWS_BUNDLE}"]
    seen, wanted = files(installed()), files(expected)
    faults = [f"{name}: missing" for name in wanted if name not in seen]
    faults += [f"{name}: not of the bundle" for name in seen if name not in wanted]
    faults += [f"{name}: differs" for name in wanted if name in seen and seen[name] != wanted[name]]
    return faults


def entries():
    """{key name: {value name: data}} of the Add/Remove Programs entries named kelpora."""
    code, out = wine("reg", "query", UNINSTALL, "/s")
    found, key = {}, None
    for line in out.splitlines():
        if line.startswith("HKEY_"):
            key = line.rsplit("\\", 1)[-1].strip()
            found[key] = {}
        elif key and line.startswith("    "):
            parts = line.strip().split(None, 2)
            found[key][parts[0]] = parts[2] if len(parts) == 3 else ""
    return {k: v for k, v in found.items() if v.get("DisplayName") == "kelpora"}


def entry_faults(version):
    """One entry, that of the version, with its name, publisher, version and links."""
    listed = entries()
    code = releases.product_code(version)
    if list(listed) != [code]:
        return [f"Add/Remove Programs lists {sorted(listed) or 'nothing'}, expected only {code} (version {version})"]
    want = {"DisplayName": "kelpora", "Publisher": "kelpora", "DisplayVersion": version, "HelpLink": SITE,
            "URLInfoAbout": SITE}
    return [f"Add/Remove Programs: {name} is {listed[code].get(name)!r}, expected {value!r}"
            for name, value in want.items() if listed[code].get(name) != value]


def package_faults(package, version):
    """The package's own tables: the identity of the version, per machine, 64-bit, the downgrade refused."""
    tables = msi.content(package)
    properties = dict(line.split("\t", 1) for line in tables["Property.idt"].decode().splitlines()[3:])
    want = {"ProductCode": releases.product_code(version), "UpgradeCode": releases.UPGRADE_CODE,
            "ProductVersion": version, "ALLUSERS": "1", "Manufacturer": "kelpora", "ARPHELPLINK": SITE,
            "ARPURLINFOABOUT": SITE}
    faults = [f"Property {name} is {properties.get(name)!r}, expected {value!r}"
              for name, value in want.items() if properties.get(name) != value]
    # The summary: what it installs and for which AutoCAD (3), by whom (4), and for x64 (7).
    summary = dict(line.split("\t", 1) for line in tables["_SummaryInformation.idt"].decode().splitlines()[3:])
    years = [row["year"] for row in TABLE["releases"]]
    want = {"3": f"kelpora {version} for AutoCAD {years[0]} to {years[-1]}", "4": "kelpora", "7": "x64;1033"}
    faults += [f"summary property {pid} is {summary.get(pid)!r}, expected {value!r}"
               for pid, value in want.items() if summary.get(pid) != value]
    if b"NOT WIX_DOWNGRADE_DETECTED\tA newer version of kelpora is already installed" not in tables["LaunchCondition.idt"]:
        faults.append("no launch condition refuses a downgrade with a message")
    return faults


def fixed_version(path):
    """The file version of a PE file's VERSIONINFO as Windows Installer writes it (a.b.c.d), or None."""
    import pefile  # read by another reader than the package's builder
    pe = pefile.PE(str(path), fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        return None
    fixed = pe.VS_FIXEDFILEINFO[0]
    most, least = fixed.FileVersionMS, fixed.FileVersionLS
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


def file_table(package):
    """{file name: (version, language)} of the package's File table, as msiinfo exports it."""
    out = subprocess.run(["msiinfo", "export", str(package), "File"], check=True, capture_output=True,
                         text=True).stdout
    rows = [line.rstrip("\r").split("\t") for line in out.splitlines()[3:]]
    return {row[2].split("|")[-1]: (row[4], row[5]) for row in rows}


def file_version_faults(package, bundle_folder):
    """Each file of the bundle that carries a VERSIONINFO has that version, and a
    language, in the File table; the others none."""
    table, faults = file_table(package), []
    for path in sorted(p for p in Path(bundle_folder).rglob("*") if p.is_file()):
        version = fixed_version(path) if path.suffix == ".arx" else None
        found, language = table.get(path.name, (None, None))
        if found != (version or ""):
            faults.append(f"File table: {path.name} has version {found!r}, expected {version or ''!r}")
        elif version and not language:
            faults.append(f"File table: {path.name} has no language")
    return faults


def leftovers():
    """Every path below drive_c, and the registry's text (HKLM and HKCU) in lower case."""
    paths = {p.relative_to(drive_c()).as_posix() for p in drive_c().rglob("*")}
    text = ""
    with tempfile.TemporaryDirectory(dir=WORK) as tmp:
        for hive in ("HKLM", "HKCU"):
            out = Path(tmp) / f"{hive}.reg"
            wine("reg", "export", hive, str(out), "/y")
            text += out.read_bytes().decode("utf-16", errors="replace").lower()
    return paths, text


def packed(code):
    """A product code as Windows Installer keys it in the registry (each part's digits reversed, then pairs)."""
    hex_ = code.strip("{}").replace("-", "")
    parts = [hex_[0:8], hex_[8:12], hex_[12:16]] + [hex_[i:i + 2] for i in range(16, 32, 2)]
    return "".join(p[::-1] for p in parts)


def make_package(version, name, bundle_from=None, **faults):
    """A package of the version from a bundle of dist/'s modules (or the folder bundle_from), in WORK/name."""
    table = dict(TABLE, version=version)
    source = bundle_from or bundle.write_bundle(WORK / name / bundle.BUNDLE, DIST, table=table)
    return msi.build_package(source, WORK / name / msi.package_name(version), table, **faults), source


def remove_all():
    """Uninstalls whatever kelpora package is installed, by its product code."""
    for code in entries():
        wine("msiexec", "/x", code, "/qn")
    shutil.rmtree(installed(), ignore_errors=True)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        WORK.mkdir(parents=True, exist_ok=True)
        cls.package = DIST / msi.package_name(VERSION)
        cls.newer, cls.newer_bundle = make_package(next_version(VERSION), "newer")

    def test_tables_of_each_version(self):
        for package, version, folder in ((self.package, VERSION, DIST / bundle.BUNDLE),
                                         (self.newer, next_version(VERSION), self.newer_bundle)):
            with self.subTest(version=version):
                self.assertEqual(package_faults(package, version), [])
                self.assertEqual(file_version_faults(package, folder), [])
        # The .arx files are versioned: every one of them carries a version.
        self.assertEqual(sorted(name for name, (v, _) in file_table(self.package).items() if v),
                         sorted(f"kelpora_{row['year']}.arx" for row in TABLE["releases"]))
        # The bundle's ProductCode is the package's.
        self.assertIn(f'ProductCode="{releases.product_code(VERSION)}"',
                      (DIST / bundle.BUNDLE / "PackageContents.xml").read_text())

    def test_same_bundle_same_tables_and_cabinet(self):
        with tempfile.TemporaryDirectory(dir=WORK) as tmp:
            copy = Path(tmp) / bundle.BUNDLE
            shutil.copytree(DIST / bundle.BUNDLE, copy)
            for path in copy.rglob("*"):
                os.utime(path, (1e9, 1e9))  # other file times than dist/'s
            again = msi.build_package(copy, Path(tmp) / "again.msi")
            dumps = []
            for i, package in enumerate((self.package, again)):
                out = Path(tmp) / f"dump{i}"
                out.mkdir()
                subprocess.run(["msidump", "-t", "-s", "-d", str(out), str(package)], check=True,
                               stdout=subprocess.DEVNULL)
                dumps.append(files(out))
            first, second = dumps
            self.assertEqual(sorted(first), sorted(second))
            self.assertIn("_Streams/kelpora.cab", first)
            differ = sorted(name for name in first if first[name] != second[name])
            self.assertLessEqual(set(differ), {"_SummaryInformation.idt", "_Streams/\x05SummaryInformation"})
            # Only the package code and the two times are the build's own.
            rows = [dict(line.split(b"\t", 1) for line in d["_SummaryInformation.idt"].splitlines()[3:])
                    for d in dumps]
            self.assertEqual({k for k in rows[0] if rows[0][k] != rows[1].get(k)} - {b"9", b"12", b"13"}, set())

    def test_administrator_installs_upgrades_and_removes(self):
        self.assertFalse(installed().exists(), "the prefix is not fresh")
        self.assertEqual(entries(), {}, "the prefix is not fresh")
        paths_before, _ = leftovers()

        self.assertEqual(msiexec("/i", self.package), 0, "the silent install failed")
        self.assertEqual(tree_faults(DIST / bundle.BUNDLE), [])
        self.assertEqual(entry_faults(VERSION), [])
        # Every series, on the simulated host of its release, from the installed folder.
        sessions = subprocess.run([sys.executable, str(REPO / "tests/scenarios/run.py"), "--bundle", WINDOWS_BUNDLE],
                                  cwd=REPO, capture_output=True, text=True)
        self.assertEqual(sessions.returncode, 0, sessions.stdout + sessions.stderr)
        self.assertRegex(sessions.stdout, r"wine: \d+ passed, 0 failed")

        newer = next_version(VERSION)
        self.assertEqual(msiexec("/i", self.newer), 0, "the upgrade failed")
        self.assertEqual(entry_faults(newer), [])
        self.assertEqual(tree_faults(self.newer_bundle), [])

        self.assertNotEqual(msiexec("/i", self.package), 0, "an older package installed over a newer one")
        self.assertEqual(entry_faults(newer), [])
        self.assertEqual(tree_faults(self.newer_bundle), [])

        self.assertEqual(msiexec("/x", self.newer), 0, "the uninstall failed")
        self.assertFalse(installed().exists(), f"{WINDOWS_BUNDLE} is still there")
        self.assertEqual(entries(), {})
        paths_after, registry = leftovers()
        self.assertEqual(sorted(paths_after - paths_before - set(SHARED_FOLDERS)), [])
        for trace in ("kelpora", *(f(releases.product_code(v)).lower() for v in (VERSION, newer)
                                   for f in (str, packed))):
            self.assertNotIn(trace, registry, f"the registry still holds {trace}")

    def test_checks_catch_faulty_packages(self):
        # Each fault built into a package, installed, and named by the check of the step it breaks.
        wrong_folder, _ = make_package(VERSION, "wrong-folder", folder=("Autodesk", "kelpora.bundle"))
        with tempfile.TemporaryDirectory(dir=WORK) as tmp:
            short = Path(tmp) / bundle.BUNDLE
            shutil.copytree(DIST / bundle.BUNDLE, short)
            (short / "Contents/kelpora_2024.arx").unlink()
            missing, _ = make_package(VERSION, "missing-file", bundle_from=short)
        fixed = releases.product_code(VERSION)
        fixed_newer, fixed_bundle = make_package(next_version(VERSION), "fixed-code", product_code=fixed)
        try:
            self.assertEqual(msiexec("/i", wrong_folder), 0)
            self.assertEqual(tree_faults(DIST / bundle.BUNDLE), [f"nothing is installed at {WINDOWS_BUNDLE}"])
            remove_all()

            self.assertEqual(msiexec("/i", missing), 0)
            self.assertEqual(tree_faults(DIST / bundle.BUNDLE), ["Contents/kelpora_2024.arx: missing"])
            remove_all()

            # A newer version under the old product code: caught in the tables, and the upgrade does not happen.
            self.assertIn(f"Property ProductCode is {fixed!r}, expected {releases.product_code(next_version(VERSION))!r}",
                          package_faults(fixed_newer, next_version(VERSION)))
            self.assertEqual(msiexec("/i", self.package), 0)
            msiexec("/i", fixed_newer)
            faults = entry_faults(next_version(VERSION)) + tree_faults(fixed_bundle)
            self.assertIn(f"Add/Remove Programs lists [{fixed!r}], expected only "
                          f"{releases.product_code(next_version(VERSION))} (version {next_version(VERSION)})", faults)
            self.assertIn("PackageContents.xml: differs", faults)
        finally:
            remove_all()


if __name__ == "__main__":
    unittest.main(verbosity=2)
