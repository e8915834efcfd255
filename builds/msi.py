#!/usr/bin/python3
"""Writes the Windows Installer package of the autoloader bundle.

    msi.py [DIST]      (default: dist/ of the repository)

DIST/kelpora-VERSION.msi (VERSION from builds/releases.json) installs
DIST/kelpora.bundle, as it is, for all users into
%ProgramFiles%\\Autodesk\\ApplicationPlugins\\kelpora.bundle, the plug-in folder
AutoCAD trusts. It is a 64-bit, per-machine package with an entry in Add/Remove
Programs. Its UpgradeCode is that of every version and its product code the
bundle's ProductCode, new with every version, so that a newer package replaces
an older one in place (a major upgrade) and an older one is refused.

The WiX source is generated here and built by Debian's wixl (msitools). wixl
gives every package a package code and a time of its own, so the file is not
the same bytes twice; the same bundle gives the same tables and the same
cabinet (content() is what they are).

Each file that carries a VERSIONINFO (the .arx files) gets its version and
language in the File table, which wixl leaves empty: Windows Installer
replaces a versioned file by its version, while an unversioned one that a user
changed after it was installed is kept. msibuild (msitools) writes them in.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import uuid
import xml.etree.ElementTree as ET
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the tree
import bundle  # noqa: E402
import releases  # noqa: E402
import versioninfo  # noqa: E402

REPO = Path(__file__).resolve().parents[1]
# Where the bundle goes, from the 64-bit Program Files folder down.
FOLDER = ("Autodesk", "ApplicationPlugins", bundle.BUNDLE)
# Component codes name a file by its place in the bundle: the same file keeps
# its code from version to version, as Windows Installer's component rules ask.
COMPONENT_CODES = uuid.UUID("0d3f6f3e-2b57-4c1e-9a43-5a0f6d7b8c21")
DOWNGRADE = "A newer version of kelpora is already installed. To go back to this one, uninstall the newer one first."
# The one time given to the files in the cabinet (2000-01-01 UTC): the same
# bundle, the same cabinet, whenever its files were written.
FILE_TIME = 946684800


def package_name(version):
    return f"kelpora-{version}.msi"


def _id(prefix, path):
    """A WiX identifier of the path: letters, digits, dots and underscores, at most 72 characters."""
    return (prefix + "_" + "".join(c if c.isalnum() or c in "._" else "_" for c in path))[:72]


def wix_source(source, table, folder=FOLDER, product_code=None):
    """The WiX source that installs the folder `source` as the bundle, for the
    release table's version. `folder` and `product_code` exist for the tests,
    which build faulty packages to show that they are caught."""
    version, site = table["version"], table["site"]
    years = [row["year"] for row in table["releases"]]
    code = product_code or releases.product_code(version)
    wix = ET.Element("Wix", {"xmlns": "http://schemas.microsoft.com/wix/2006/wi"})
    product = ET.SubElement(wix, "Product", {
        "Id": code.strip("{}"), "UpgradeCode": releases.UPGRADE_CODE.strip("{}"), "Name": "kelpora",
        "Manufacturer": "kelpora", "Version": version, "Language": "1033", "Codepage": "1252"})
    ET.SubElement(product, "Package", {
        "InstallerVersion": "500", "Compressed": "yes", "InstallScope": "perMachine", "Languages": "1033",
        "Manufacturer": "kelpora", "Description": f"kelpora {version} for AutoCAD {years[0]} to {years[-1]}",
        "Comments": f"Installs kelpora.bundle into the ApplicationPlugins folder of all users. {site}"})
    ET.SubElement(product, "MajorUpgrade", {"DowngradeErrorMessage": DOWNGRADE})
    ET.SubElement(product, "Media", {"Id": "1", "Cabinet": "kelpora.cab", "EmbedCab": "yes"})
    # Add/Remove Programs: the links go to the product site; there is nothing to modify.
    for name, value in (("ARPHELPLINK", site), ("ARPURLINFOABOUT", site), ("ARPNOMODIFY", "1"),
                        ("ARPCOMMENTS", "Hands back the memory AutoCAD holds.")):
        ET.SubElement(product, "Property", {"Id": name, "Value": value})

    target = ET.SubElement(product, "Directory", {"Id": "TARGETDIR", "Name": "SourceDir"})
    parent = ET.SubElement(target, "Directory", {"Id": "ProgramFiles64Folder"})
    for i, name in enumerate(folder):
        parent = ET.SubElement(parent, "Directory", {"Id": "BUNDLEDIR" if i == len(folder) - 1 else
                                                     _id("DIR", "/".join(folder[:i + 1])), "Name": name})
    feature = ET.SubElement(product, "Feature", {"Id": "Bundle", "Title": "kelpora", "Level": "1"})
    directories = {"": parent}

    def directory(where):
        if where not in directories:
            up = directory(where.rpartition("/")[0])
            directories[where] = ET.SubElement(up, "Directory", {"Id": _id("DIR", where), "Name": where.split("/")[-1]})
        return directories[where]

    for file in sorted(p for p in Path(source).rglob("*") if p.is_file()):
        relative = file.relative_to(source).as_posix()
        component = ET.SubElement(directory(relative.rpartition("/")[0]), "Component", {
            "Id": _id("C", relative), "Guid": str(uuid.uuid5(COMPONENT_CODES, relative)).upper(), "Win64": "yes"})
        # wixl takes sources relative to the folder it runs in only.
        ET.SubElement(component, "File", {"Id": _id("F", relative), "Name": file.name,
                                          "Source": f"{Path(source).name}/{relative}", "KeyPath": "yes"})
        ET.SubElement(feature, "ComponentRef", {"Id": _id("C", relative)})
    ET.indent(wix)
    return ET.tostring(wix, encoding="utf-8", xml_declaration=True) + b"\n"


def file_versions(source):
    """{File table key: (version, language)} of the files of the folder that carry a VERSIONINFO."""
    found = {}
    for file in sorted(p for p in Path(source).rglob("*") if p.is_file()):
        version = versioninfo.file_version(file)
        if version:
            found[_id("F", file.relative_to(source).as_posix())] = version
    return found


def set_file_versions(package, versions, work):
    """Writes each file's version and language into the package's File table,
    and drops the file hash of those files: Windows Installer checks the
    version of a versioned file, and a hash of one is a fault (ICE56)."""
    if not versions:
        return

    def rewrite(table, change):
        idt = Path(work) / f"{table}.idt"
        with open(idt, "wb") as out:
            subprocess.run(["msiinfo", "export", str(package), table], check=True, stdout=out)
        lines = idt.read_bytes().split(b"\n")
        rows = [change(line) for line in lines[3:]]
        idt.write_bytes(b"\n".join(lines[:3] + [row for row in rows if row is not None]))
        subprocess.run(["msibuild", str(package), "-i", str(idt)], check=True)

    def versioned(line):
        columns = line.split(b"\t")
        if columns[0].decode() in versions:
            version, language = versions[columns[0].decode()]
            columns[4:6] = [version.encode(), str(language).encode()]
        return b"\t".join(columns)

    rewrite("File", versioned)
    rewrite("MsiFileHash", lambda line: None if line.split(b"\t")[0].decode() in versions else line)


def content(package):
    """{table or stream: bytes} of a package, without what wixl stamps anew on
    every build: the package code (summary property 9) and the times (12, 13)."""
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["msidump", "--tables", "--streams", "--directory", tmp, str(package)], check=True,
                       stdout=subprocess.DEVNULL)
        found = {p.relative_to(tmp).as_posix(): p.read_bytes() for p in Path(tmp).rglob("*") if p.is_file()}
    found.pop("_Streams/\x05SummaryInformation", None)  # the same properties, as a stream
    summary = found.get("_SummaryInformation.idt", b"").splitlines(keepends=True)
    found["_SummaryInformation.idt"] = b"".join(line for line in summary if line.split(b"\t")[0] not in (b"9", b"12", b"13"))
    return found


def build_package(source, out, table=None, **faults):
    """Builds the package of the bundle folder `source` into the file `out`."""
    table = table or releases.load()
    out = Path(out)
    out.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=out.parent, prefix=".msi-") as tmp:
        # A copy with one time on every file: wixl puts each file's time in the cabinet.
        staged = Path(tmp) / "bundle"
        shutil.copytree(source, staged)
        for path in staged.rglob("*"):
            os.utime(path, (FILE_TIME, FILE_TIME))
        wxs = Path(tmp) / "kelpora.wxs"
        wxs.write_bytes(wix_source(staged, table, **faults))
        built = Path(tmp) / out.name
        subprocess.run(["wixl", "--arch", "x64", "--output", built.name, wxs.name], cwd=tmp, check=True)
        set_file_versions(built, file_versions(staged), tmp)
        built.replace(out)
    return out


def main(argv):
    dist = Path(argv[1]) if len(argv) > 1 else REPO / "dist"
    table = releases.load()
    print(build_package(dist / bundle.BUNDLE, dist / package_name(table["version"]), table))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
