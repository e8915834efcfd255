#!/usr/bin/python3
"""Structural check of the seven Windows deliverables.

    check_deliverables.py [DIST]      (default: dist/ of the repository)

Reads every kelpora_<year>.arx in DIST and checks it against what AutoCAD of
that release requires of its plug-in: the file form, the exports and the bytes
of acrxGetApiVersion, the DLL each import comes from, the year in the fixed
texts, and the VERSIONINFO resource. The expectations are stated here, from the releases' behaviour, not read
from builds/releases.json: the build's own table is only cross-checked against
them, so a wrong row there shows up as a disagreement instead of being echoed.
Prints one line per fault, naming the file and the point, and exits 1 if any.
"""
import json
import re
import struct
import subprocess
import sys
from pathlib import Path

import pefile

REPO = Path(__file__).resolve().parents[2]

# The host's release number of each AutoCAD release. It names the release's
# host libraries (acdb24.dll), and in the upper 16 bits it is the API version.
RELEASE_NUMBER = {2017: 21, 2018: 22, 2020: 23, 2021: 24, 2024: 24, 2026: 25, 2027: 26}

# The DLL each host function is imported from, in the three host generations
# (2017; 2018 to 2024; 2026 and 2027). None: not imported. {N}: the release
# number. C++ members are compared demangled; Itanium mangling does not mark a
# static member, so the two-argument isDerivedFrom is the static class test.
HOST_FUNCTIONS = (
    # function                                                       2017            2018-2024       2026-2027
    ("acedGetString",                                                "accore.dll",   "accore.dll",   "accore.dll"),
    ("acedGetVar",                                                   "accore.dll",   "accore.dll",   "accore.dll"),
    ("adsw_acadMainWnd",                                             "accore.dll",   "accore.dll",   "accore.dll"),
    ("acedRegisterOnIdleWinMsg",                                     "accore.dll",   "accore.dll",   "accore.dll"),
    ("acedRemoveOnIdleWinMsg",                                       "accore.dll",   "accore.dll",   "accore.dll"),
    ("AcEdCommandStack::desc()",                                     "accore.dll",   "accore.dll",   "accore.dll"),
    ("acrxSysRegistry",                                              "ac1st{N}.dll", "ac1st{N}.dll", "acdb{N}.dll"),
    ("AcRxClass::isDerivedFrom(AcRxClass const*) const",             "ac1st{N}.dll", None,           None),
    ("AcRxClass::isDerivedFrom(AcRxClass const*, AcRxClass const*)", None,           "ac1st{N}.dll", "acdb{N}.dll"),
    ("AcRxResourceInstance::empty()",                                None,           "ac1st{N}.dll", "acdb{N}.dll"),
    ("AcRxDynamicLinker::desc()",                                    "acdb{N}.dll",  "acdb{N}.dll",  "acdb{N}.dll"),
    ("acutPrintf",                                                   "acdb{N}.dll",  "acdb{N}.dll",  "acdb{N}.dll"),
    # releases the storage of the host string that the prompt fills
    ("acHeapFree",                                                   None,           None,           "AcPal.dll"),
)

# The Windows functions the plug-in calls, and the system C runtime's string
# functions it uses. The compiler's runtime may import more from these four
# DLLs, but nothing may come from any other DLL: the host process has no MinGW
# runtime DLLs, and msvcrt.dll is the one C runtime every Windows has.
SYSTEM_FUNCTIONS = {
    "KERNEL32.dll": {"GetCurrentProcess", "K32GetProcessMemoryInfo", "K32EmptyWorkingSet", "GetTickCount"},
    "USER32.dll": {"IsIconic"},
    "SHELL32.dll": {"ShellExecuteW"},
    "msvcrt.dll": {"wcscpy_s", "wcscat_s", "wcscmp", "wcsncmp", "_wcsnicmp"},
}

EXPORTS = {"acrxEntryPoint", "acrxGetApiVersion"}

# The fixed texts that carry the release year, each a whole UTF-16 string.
YEAR_TEXTS = (
    "DIZEZORARUV_YYYY_COMMANDS",
    "DIZEZORARUV_YYYY_RUN",
    "dizezoraruv_YYYY",
    "=== DIZEZORARUV_YYYY Command Help ===",
    "  DIZEZORARUV_YYYY RUN      - %s\n",
    "  DIZEZORARUV_YYYY AUTO     - %s\n",
    "  DIZEZORARUV_YYYY LANGUAGE - %s\n",
    "  DIZEZORARUV_YYYY WEB      - %s\n",
    "[dizezoraruv_YYYY run]",
)
# Any year after the command's name, in UTF-16LE, in any letter case.
YEAR_IN_NAME = re.compile(
    b"".join(re.escape(c.encode("utf-16-le")) if not c.isalpha() else
             b"[" + c.upper().encode() + c.lower().encode() + b"]\x00" for c in "dizezoraruv_")
    + b"((?:[0-9]\x00){4})")

# VERSIONINFO strings, {year}: the file's release. FileDescription must name
# "AutoCAD {year}"; the versions are the project's (builds/releases.json).
VERSION_STRINGS = {
    "ProductName": "kelpora",
    "InternalName": "kelpora_{year}",
    "OriginalFilename": "kelpora_{year}.arx",
}
VFT_DLL = 2
YEAR = re.compile(r"(?<![0-9])20[0-9]{2}(?![0-9])")

IMAGE_FILE_MACHINE_AMD64 = 0x8664
PE32_PLUS = 0x20B


def generation(year):
    return 0 if year == 2017 else 2 if year >= 2026 else 1


def api_version(year):
    return RELEASE_NUMBER[year] << 16


def host_imports(year):
    """{dll: {demangled function}} that the plug-in of this release imports from its host."""
    expected = {}
    for row in HOST_FUNCTIONS:
        dll = row[1 + generation(year)]
        if dll is not None:
            expected.setdefault(dll.format(N=RELEASE_NUMBER[year]), set()).add(row[0])
    return expected


_demangled = {}


def demangle(names):
    todo = sorted(set(names) - _demangled.keys())
    if todo:
        out = subprocess.run(["c++filt"], input="\n".join(todo) + "\n", capture_output=True,
                             text=True, check=True).stdout.splitlines()
        _demangled.update(zip(todo, out))
    return [_demangled[n] for n in names]


def executable(pe, rva):
    section = pe.get_section_by_rva(rva)
    return section is not None and section.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]


def check_form(pe):
    faults = []
    if pe.FILE_HEADER.Machine != IMAGE_FILE_MACHINE_AMD64:
        faults.append(f"machine 0x{pe.FILE_HEADER.Machine:04x}, expected x86-64 (0x8664)")
    if pe.OPTIONAL_HEADER.Magic != PE32_PLUS:
        faults.append(f"optional header magic 0x{pe.OPTIONAL_HEADER.Magic:x}, expected PE32+ (0x20b)")
    if not pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]:
        faults.append("not a DLL (IMAGE_FILE_DLL not set)")
    if pe.FILE_HEADER.PointerToSymbolTable or pe.FILE_HEADER.NumberOfSymbols:
        faults.append("not stripped: has a COFF symbol table")
    # Long section names ("/4") live in the symbol table's strings: debug sections.
    debug = [s.Name.rstrip(b"\0").decode("latin-1") for s in pe.sections
             if s.Name.startswith((b".debug", b"/"))]
    if debug:
        faults.append(f"not stripped: debug sections {', '.join(debug)}")
    return faults


def check_exports(pe, file_name, version):
    if not hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        return ["exports: no export table"]
    table = pe.DIRECTORY_ENTRY_EXPORT
    faults = []
    name = table.name.decode("latin-1") if table.name else None
    if name != file_name:
        faults.append(f"exports: the export table names the library {name!r}, expected {file_name!r}")
    names = [s.name.decode("latin-1") if s.name else f"#{s.ordinal}" for s in table.symbols]
    if sorted(names) != sorted(EXPORTS):
        faults.append(f"exports: {', '.join(sorted(names))}; expected exactly {', '.join(sorted(EXPORTS))}")
    for s in table.symbols:
        if s.name and s.name.decode("latin-1") in EXPORTS and (s.forwarder or not executable(pe, s.address)):
            faults.append(f"exports: {s.name.decode()} is not code of this file")
        if s.name == b"acrxGetApiVersion" and not s.forwarder:
            faults += check_api_version(pe, s.address, version)
    return faults


def check_api_version(pe, rva, version):
    """EB 04, the version little-endian, E9 rel32 to a body mov eax, version; ret."""
    head = pe.get_data(rva, 11)
    want = struct.pack("<I", version)
    where = "acrxGetApiVersion"
    if head[:2] != b"\xeb\x04":
        return [f"{where}: starts {head[:2].hex(' ')}, expected eb 04 (jump over the version)"]
    if head[2:6] != want:
        return [f"{where}: bytes 2 to 5 are {head[2:6].hex(' ')}, expected {want.hex(' ')} (0x{version:x})"]
    if head[6] != 0xE9:
        return [f"{where}: byte 6 is {head[6]:02x}, expected e9 (5-byte jump to the body)"]
    target = rva + 11 + struct.unpack("<i", head[7:11])[0]
    if not executable(pe, target):
        return [f"{where}: the jump goes to 0x{target:x}, outside the code"]
    body = pe.get_data(target, 6)
    if body != b"\xb8" + want + b"\xc3":
        return [f"{where}: body at 0x{target:x} is {body.hex(' ')}, expected b8 {want.hex(' ')} c3 "
                f"(mov eax, 0x{version:x}; ret)"]
    return []


def imports_of(pe):
    """{dll: [function]} as the file imports them, C++ names demangled."""
    result = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        names = [i.name.decode("latin-1") if i.name else f"#{i.ordinal}" for i in entry.imports]
        result.setdefault(entry.dll.decode("latin-1"), []).extend(demangle(names))
    return result


def check_imports(imports, year):
    expected = host_imports(year)
    system = {dll.lower(): dll for dll in SYSTEM_FUNCTIONS}
    source = {f: dll for dll, functions in expected.items() for f in functions}
    faults = []
    for dll, functions in imports.items():
        if dll.lower() in system:
            missing = SYSTEM_FUNCTIONS[system[dll.lower()]] - set(functions)
            if missing:
                faults.append(f"imports: {', '.join(sorted(missing))} not imported from {dll}")
        elif dll in expected:
            for f in sorted(set(functions) - expected[dll]):
                hint = f" (it comes from {source[f]})" if f in source else ""
                faults.append(f"imports: {f} from {dll} is not expected in AutoCAD {year}{hint}")
            for f in sorted(expected[dll] - set(functions)):
                faults.append(f"imports: {f} is not imported from {dll}")
        elif re.match(r"lib(stdc\+\+|gcc|winpthread)", dll, re.I):
            faults.append(f"imports: {dll}, a MinGW runtime DLL that the host process does not have")
        else:
            faults.append(f"imports: {dll}, neither a host library of AutoCAD {year} nor an allowed Windows DLL")
    present = {dll.lower() for dll in imports}
    for dll in [*expected, *SYSTEM_FUNCTIONS]:
        if dll.lower() not in present:
            faults.append(f"imports: nothing from {dll}")
    return faults


def check_texts(data, year):
    faults = []
    for text in YEAR_TEXTS:
        own = text.replace("YYYY", str(year))
        if (own + "\0").encode("utf-16-le") not in data:
            faults.append(f"texts: {own!r} is missing as a UTF-16 string")
    others = sorted({m.group(1).decode("utf-16-le") for m in YEAR_IN_NAME.finditer(data)} - {str(year)})
    if others:
        faults.append(f"texts: the command's name carries the year {', '.join(others)} besides {year}")
    return faults


def project_version():
    return json.loads((REPO / "builds" / "releases.json").read_text())["version"]


def version_info(pe):
    """The fixed part and the strings of the file's VERSIONINFO, or None."""
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        return None
    strings = {}
    for info in (i for group in pe.FileInfo for i in group):
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode("utf-8"): v.decode("utf-8") for k, v in table.entries.items()})
    return pe.VS_FIXEDFILEINFO[0], strings


def check_version_info(pe, year, version):
    found = version_info(pe)
    if found is None:
        return ["version: no VERSIONINFO resource"]
    fixed, strings = found
    faults = []
    expected = {key: value.format(year=year) for key, value in VERSION_STRINGS.items()}
    expected.update(FileVersion=version, ProductVersion=version)
    for key, value in expected.items():
        if strings.get(key) != value:
            faults.append(f"version: {key} is {strings.get(key)!r}, expected {value!r}")
    if f"AutoCAD {year}" not in strings.get("FileDescription", ""):
        faults.append(f"version: FileDescription {strings.get('FileDescription')!r} does not name AutoCAD {year}")
    for key, value in sorted(strings.items()):
        others = sorted(set(YEAR.findall(value)) - {str(year)})
        if others:
            faults.append(f"version: {key} {value!r} carries the year {', '.join(others)}")
    numbers = [int(n) for n in version.split(".")] + [0]
    want = (numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3])
    for name in ("File", "Product"):
        have = (getattr(fixed, name + "VersionMS"), getattr(fixed, name + "VersionLS"))
        if have != want:
            faults.append(f"version: the fixed {name.lower()} version is {have[0] >> 16}.{have[0] & 0xFFFF}."
                          f"{have[1] >> 16}.{have[1] & 0xFFFF}, expected {version}.0")
    if fixed.FileType != VFT_DLL:
        faults.append(f"version: file type {fixed.FileType}, expected a DLL ({VFT_DLL})")
    return faults


def check_file(path, year):
    """Every fault of one deliverable, as lines naming the point."""
    data = path.read_bytes()
    try:
        pe = pefile.PE(data=data)
    except pefile.PEFormatError as e:
        return [f"not a PE file: {e}"]
    return (check_form(pe) + check_exports(pe, path.name, api_version(year))
            + check_imports(imports_of(pe), year) + check_texts(data, year)
            + check_version_info(pe, year, project_version()))


def check_shared_release(a, b):
    """2021 and 2024 share release 24: the same host libraries and API version.
    That each carries its own year is checked file by file."""
    pa, pb = pefile.PE(str(a)), pefile.PE(str(b))
    faults = []
    if imports_of(pa) != imports_of(pb):
        faults.append(f"{a.name} and {b.name} import differently")
    version = lambda pe: pe.get_data(next(s.address for s in pe.DIRECTORY_ENTRY_EXPORT.symbols
                                          if s.name == b"acrxGetApiVersion") + 2, 4)
    if version(pa) != version(pb):
        faults.append(f"{a.name} and {b.name} answer different API versions")
    return faults


def check_release_table(path):
    """The build's table agrees with the expectations above."""
    table = json.loads(path.read_text())
    faults = []
    rows = {r["year"]: r for r in table["releases"]}
    if sorted(rows) != sorted(RELEASE_NUMBER):
        faults.append(f"{path.name}: releases {sorted(rows)}, expected {sorted(RELEASE_NUMBER)}")
    for year, row in sorted(rows.items()):
        if year not in RELEASE_NUMBER:
            continue
        if row["release"] != RELEASE_NUMBER[year]:
            faults.append(f"{path.name}: {year} has release {row['release']}, expected {RELEASE_NUMBER[year]}")
            continue
        layout = {dll.replace("{N}", str(row["release"])): set(demangle(fs))
                  for dll, fs in table["hostLayouts"][row["layout"]].items()}
        for dll, functions in host_imports(year).items():
            if not functions <= layout.get(dll, set()):
                faults.append(f"{path.name}: {year} does not give {dll} as the source of "
                              f"{', '.join(sorted(functions - layout.get(dll, set())))}")
        if layout.keys() != host_imports(year).keys():
            faults.append(f"{path.name}: {year} links {', '.join(sorted(layout))}, "
                          f"expected {', '.join(sorted(host_imports(year)))}")
    return faults


def main(argv):
    dist = Path(argv[1]) if len(argv) > 1 else REPO / "dist"
    expected = {f"kelpora_{year}.arx": year for year in RELEASE_NUMBER}
    # The autoloader bundle beside the files has a test of its own (tests/deploy/).
    present = {p.name for p in dist.iterdir() if p.name != "kelpora.bundle"} if dist.is_dir() else set()
    faults = [f"{dist}: {name} is missing" for name in sorted(expected.keys() - present)]
    faults += [f"{dist}: {name} is not a deliverable" for name in sorted(present - expected.keys())]
    clean = set()
    for name in sorted(expected.keys() & present):
        found = check_file(dist / name, expected[name])
        faults += [f"{name}: {fault}" for fault in found]
        clean |= set() if found else {name}
    if {"kelpora_2021.arx", "kelpora_2024.arx"} <= clean:
        faults += check_shared_release(dist / "kelpora_2021.arx", dist / "kelpora_2024.arx")
    faults += check_release_table(REPO / "builds" / "releases.json")
    for fault in faults:
        print(fault)
    if faults:
        print(f"FAILED: the deliverables in {dist} do not pass")
        return 1
    print(f"ok: the {len(expected)} deliverables in {dist} pass")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
