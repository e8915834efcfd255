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
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the tree
REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder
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


def rows(package, table):
    """The rows of one table as msiinfo exports it, each a tuple of its columns."""
    out = subprocess.run(["msiinfo", "export", str(package), table], check=True, capture_output=True).stdout
    return [tuple(line.rstrip(b"\r").decode().split("\t")) for line in out.split(b"\n")[3:] if line.strip()]


# The tables wixl writes into every package: ours, with what they must hold
# (every_table_faults), and those that must stay empty; any other is a fault.
EMPTY_TABLES = {"ServiceControl", "Signature", "Error", "RemoveFile", "AppSearch", "ServiceInstall",
                "CustomAction", "Binary", "Icon", "CreateFolder", "RegLocator", "Registry", "Shortcut"}
OUR_TABLES = {"_SummaryInformation", "_ForceCodepage", "Property", "Directory", "Component", "File", "FeatureComponents", "Feature",
              "Media", "MsiFileHash", "Upgrade", "LaunchCondition", "InstallExecuteSequence", "InstallUISequence",
              "AdvtExecuteSequence", "AdminExecuteSequence", "AdminUISequence"}
# What a major upgrade needs of the install sequence, in this order.
EXECUTE_ORDER = ("FindRelatedProducts", "LaunchConditions", "CostInitialize", "CostFinalize", "InstallValidate",
                 "RemoveExistingProducts", "InstallInitialize", "ProcessComponents", "RemoveFiles", "InstallFiles",
                 "RegisterProduct", "PublishFeatures", "PublishProduct", "InstallFinalize")


def long_name(default_dir):
    """The long name of a Directory's or File's name column ("short|long" or one name)."""
    return default_dir.split("|")[-1]


def every_table_faults(package, version, bundle_folder):
    """Every table of the package, read back, against what it must hold for
    the bundle folder and the version: each file at its place in the
    ApplicationPlugins folder with its size, its component and its hash (an
    unversioned file) or none (a versioned one), the upgrade rows, and no
    table that was not meant or rows where none were."""
    faults = []
    names = set(subprocess.run(["msiinfo", "tables", str(package)], check=True, capture_output=True,
                               text=True).stdout.split())
    if names != OUR_TABLES | EMPTY_TABLES:
        faults.append(f"tables not meant: {sorted(names - OUR_TABLES - EMPTY_TABLES)}, "
                      f"missing: {sorted((OUR_TABLES | EMPTY_TABLES) - names)}")
    faults += [f"{table}: {len(rows(package, table))} rows, meant none" for table in sorted(EMPTY_TABLES & names)
               if rows(package, table)]
    # Directories: each one's path from the root, through its parents.
    directories = {row[0]: (row[1], long_name(row[2])) for row in rows(package, "Directory")}

    def path(directory, seen=()):
        parent, name = directories[directory]
        if not parent or directory in seen:
            return [] if not parent else ["(a loop)"]
        return path(parent, seen + (directory,)) + ([] if name == "." else [name])

    where = "ProgramFiles64Folder/Autodesk/ApplicationPlugins/kelpora.bundle"
    wanted_folders = {where} | {f"{where}/{p.relative_to(bundle_folder).as_posix()}"
                                for p in Path(bundle_folder).rglob("*") if p.is_dir()}
    found_folders = {"/".join(["ProgramFiles64Folder"] + path(d)) for d in directories
                     if d not in ("TARGETDIR", "ProgramFiles64Folder")}
    if directories.get("ProgramFiles64Folder", ("",))[0] != "TARGETDIR":
        faults.append("Directory: ProgramFiles64Folder is not below TARGETDIR")
    wanted_all = wanted_folders | {"ProgramFiles64Folder/Autodesk", "ProgramFiles64Folder/Autodesk/ApplicationPlugins"}
    if found_folders != wanted_all:
        faults.append(f"Directory: {sorted(found_folders ^ wanted_all)} differ")
    # Files, their components and the feature.
    components = {row[0]: row for row in rows(package, "Component")}
    files = {row[0]: row for row in rows(package, "File")}
    installed = {}
    for key, (_, component, name, size, version_, _, _, sequence) in files.items():
        directory = components.get(component, (None, None, None))[2]
        if directory not in directories:
            faults.append(f"File {key}: component {component} in no folder")
            continue
        installed["/".join(["ProgramFiles64Folder"] + path(directory) + [long_name(name)])] = (key, int(size))
    wanted_files = {f"{where}/{p.relative_to(bundle_folder).as_posix()}": p.stat().st_size
                    for p in Path(bundle_folder).rglob("*") if p.is_file()}
    if {k: v[1] for k, v in installed.items()} != wanted_files:
        faults.append(f"File: the files and sizes differ from the bundle's: {sorted(set(installed) ^ set(wanted_files))}")
    for key, (_, id_, _, attributes, condition, key_path) in components.items():
        if attributes != "256" or condition or files.get(key_path, ("",) * 2)[1] != key:
            faults.append(f"Component {key}: attributes {attributes}, condition {condition!r}, key path {key_path}: "
                          "not a 64-bit component of its file alone")
    if len({row[1] for row in components.values()}) != len(components):
        faults.append("Component: two components with one code")
    if sorted(rows(package, "FeatureComponents")) != sorted(("Bundle", c) for c in components):
        faults.append("FeatureComponents: not every component, in the one feature")
    if [row[0] for row in rows(package, "Feature")] != ["Bundle"]:
        faults.append(f"Feature: {rows(package, 'Feature')}")
    sequences = sorted(int(row[7]) for row in files.values())
    media = rows(package, "Media")
    if sequences != list(range(1, len(files) + 1)) or media != [("1", str(len(files)), "", "#kelpora.cab", "", "")]:
        faults.append(f"Media: {media} for files in sequence {sequences}")
    # The hash of each unversioned file (a versioned one is replaced by its version).
    hashes = {row[0]: row[1:] for row in rows(package, "MsiFileHash")}
    for key, (_, _, name, _, version_, *_) in files.items():
        local = next(p for p, k in installed.items() if k[0] == key)
        data = (Path(bundle_folder) / local[len(where) + 1:]).read_bytes()
        wanted = None if version_ else ("0", *(str(n) for n in struct.unpack("<4i", hashlib.md5(data).digest())))
        if hashes.get(key) != wanted:
            faults.append(f"MsiFileHash {key}: {hashes.get(key)}, meant {wanted}")
    code = releases.UPGRADE_CODE
    upgrade = {(code, "", version, "", "1", "", "WIX_UPGRADE_DETECTED"),
               (code, version, "", "", "2", "", "WIX_DOWNGRADE_DETECTED")}
    if set(rows(package, "Upgrade")) != upgrade:
        faults.append(f"Upgrade: {rows(package, 'Upgrade')}, meant {sorted(upgrade)}")
    if rows(package, "LaunchCondition") != [("NOT WIX_DOWNGRADE_DETECTED", msi.DOWNGRADE)]:
        faults.append(f"LaunchCondition: {rows(package, 'LaunchCondition')}")
    properties = dict(row[:2] for row in rows(package, "Property"))
    wanted_properties = {
        "ALLUSERS": "1", "ARPHELPLINK": SITE, "ARPURLINFOABOUT": SITE, "ARPNOMODIFY": "1",
        "ARPCOMMENTS": "Hands back the memory AutoCAD holds.", "Manufacturer": "kelpora", "ProductLanguage": "1033",
        "ProductCode": releases.product_code(version), "ProductName": "kelpora", "ProductVersion": version,
        "UpgradeCode": code, "SecureCustomProperties": "WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED"}
    if properties != wanted_properties:
        faults.append(f"Property: {sorted(set(properties.items()) ^ set(wanted_properties.items()))} differ")
    summary = dict(row[:2] for row in rows(package, "_SummaryInformation"))
    years = [row["year"] for row in TABLE["releases"]]
    for key, value in {"1": "1252", "3": f"kelpora {version} for AutoCAD {years[0]} to {years[-1]}", "4": "kelpora",
                       "7": "x64;1033", "14": "500", "15": "2"}.items():
        if summary.get(key) != value:
            faults.append(f"_SummaryInformation {key} is {summary.get(key)!r}, meant {value!r}")
    order = {row[0]: int(row[2]) for row in rows(package, "InstallExecuteSequence")}
    at = [order.get(action, -1) for action in EXECUTE_ORDER]
    if -1 in at or at != sorted(at):
        faults.append(f"InstallExecuteSequence: {sorted(order, key=order.get)}, meant {EXECUTE_ORDER} in order")
    for table in ("InstallUISequence", "AdminExecuteSequence", "AdminUISequence", "AdvtExecuteSequence"):
        if not rows(package, table):
            faults.append(f"{table} is empty")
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
                self.assertEqual(every_table_faults(package, version, folder), [])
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
