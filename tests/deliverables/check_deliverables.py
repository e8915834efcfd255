#!/usr/bin/python3
"""Check of the Windows deliverables against AutoCAD's binary interface.

    check_deliverables.py [DIST]      (default: dist/ of the repository)

Reads every kelpora_<year>.arx in DIST and checks it against what AutoCAD of
that release requires of its plug-in: the file form, the exports and the bytes
of acrxGetApiVersion, every import by its exact decorated name and DLL, every
call through a host object's vtable by its byte offset, the year in the
fixed texts, and the VERSIONINFO resource. The expectations are stated here, from the host's published
interface (vendor-exports/ lists what the vendor's import libraries export),
not read from builds/releases.json: the build's own table is only compared
with them, so that a wrong row there shows up as a disagreement instead of
being echoed. Prints one line per fault, naming the file and the point, and
exits 1 if there is any.
"""
import json
import re
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import pefile

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(REPO / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder

# The host's release number of each AutoCAD release. It names the release's
# host libraries (acdb24.dll), and in the upper 16 bits it is the API version.
# Restated on purpose, apart from builds/releases.json: a release added there
# is added here by hand, and until then the check names the row to add.
RELEASE_NUMBER = {2017: 21, 2018: 22, 2020: 23, 2021: 24, 2024: 24, 2026: 25, 2027: 26}
YEARS = sorted(RELEASE_NUMBER)

RX, DB, CORE, PAL = "ac1st{N}.dll", "acdb{N}.dll", "accore.dll", "AcPal.dll"
# Every host function the plug-in imports, by its MSVC-decorated name: the
# releases that import it under that name (to None: in every later one too),
# and its DLL up to 2024 and from 2026.
HOST_IMPORTS = (
    # decorated name                                  from  to    to 2024  from 2026
    ("acrxSysRegistry",                               2017, None, RX,      DB),
    ("?isDerivedFrom@AcRxClass@@QEBA_NPEBV1@@Z",      2017, 2017, RX,      None),
    ("?isDerivedFrom@AcRxClass@@SA_NPEBV1@0@Z",       2018, None, RX,      DB),
    ("?empty@AcRxResourceInstance@@SAAEBV1@XZ",       2018, None, RX,      DB),
    ("?desc@AcRxDynamicLinker@@SAPEAVAcRxClass@@XZ",  2017, None, DB,      DB),
    ("?acutPrintf@@YAHPEB_WZZ",                       2017, None, DB,      DB),
    ("?desc@AcEdCommandStack@@SAPEAVAcRxClass@@XZ",   2017, None, CORE,    CORE),
    ("?acedRegisterOnIdleWinMsg@@YAHQ6AXXZ@Z",        2017, 2018, CORE,    None),
    ("?acedRegisterOnIdleWinMsg@@YA_NQ6AXXZ@Z",       2020, None, CORE,    CORE),
    ("?acedRemoveOnIdleWinMsg@@YAHQ6AXXZ@Z",          2017, 2018, CORE,    None),
    ("?acedRemoveOnIdleWinMsg@@YA_NQ6AXXZ@Z",         2020, None, CORE,    CORE),
    ("?acedGetString@@YAHHPEB_WPEA_W_K@Z",            2017, 2024, CORE,    None),
    ("?acedGetString@@YAHHPEB_WAEAVAcString@@@Z",     2026, None, None,    CORE),
    ("?acedGetVar@@YAHPEB_WPEAUresbuf@@@Z",           2017, None, CORE,    CORE),
    ("?adsw_acadMainWnd@@YAPEAUHWND__@@XZ",           2017, None, CORE,    CORE),
    # releases the text of the host string that the prompt fills
    ("?acHeapFree@@YAXPEAX0@Z",                       2026, None, None,    PAL),
)

# The Windows functions the plug-in calls, exactly, and from the one system C
# runtime what it may use: nothing may come from any other DLL.
WINDOWS_IMPORTS = {
    "KERNEL32.dll": {"GetCurrentProcess", "K32GetProcessMemoryInfo", "K32EmptyWorkingSet", "GetTickCount"},
    "USER32.dll": {"IsIconic"},
    "SHELL32.dll": {"ShellExecuteW"},
}
C_RUNTIME = "msvcrt.dll"
C_RUNTIME_ALLOWED = {"wcscpy_s", "wcscat_s", "_wcsicmp", "_wcsnicmp", "wcslen", "wcscmp", "wcsncmp", "wcschr",
                     "memset", "memcpy"}

# Byte offsets of the host's virtual functions the plug-in calls (MSVC slot
# times 8), the same in every release. Every call through a vtable must use
# one of them, and each of them must be used.
VTABLE_OFFSETS = {
    8: "AcRxObject::isA",
    64: "AcRxDictionary::at(const wchar_t*) and AcEdCommandStack::addCommand",
    144: "AcEdCommandStack::removeGroup",
    152: "AcRxDynamicLinker::unlockApplication",
    168: "AcRxDynamicLinker::registerAppMDIAware",
}
STRUCT_SIZES = {"resbuf": 40, "AcString": 48}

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
    "LegalCopyright": "Copyright (C) kelpora authors. MIT License",  # the licence of LICENSE
}
VFT_DLL = 2
YEAR = re.compile(r"(?<![0-9])20[0-9]{2}(?![0-9])")

IMAGE_FILE_MACHINE_AMD64 = 0x8664
PE32_PLUS = 0x20B
DEBUG_TYPE_REPRO = 16


def host_imports(year):
    """{dll: {decorated name}} that the plug-in of this release imports from its host."""
    expected = {}
    for name, first, last, old, new in HOST_IMPORTS:
        dll = old if year <= 2024 else new
        if first <= year and (last is None or year <= last) and dll is not None:
            expected.setdefault(dll.format(N=RELEASE_NUMBER[year]), set()).add(name)
    return expected


def vendor_exports(year):
    """{dll: {name}} the vendor's import libraries of the release export, where known: a
    release without a list of its own as the newest one before it, with its own
    acdbNN.dll (2027 as 2026, with acdb26.dll); the acdbNN.dll libraries were not available."""
    listed = sorted(int(p.stem) for p in (HERE / "vendor-exports").glob("*.txt"))
    base = max(y for y in listed if y <= year)
    lines = (HERE / "vendor-exports" / f"{base}.txt").read_text().split("\n")
    exports = {}
    for line in filter(None, lines):
        dll, name = line.split(" ", 1)
        dll = dll.replace(f"acdb{RELEASE_NUMBER[base]}.dll", f"acdb{RELEASE_NUMBER[year]}.dll")
        exports.setdefault(dll, set()).add(name)
    return exports


def vendor_faults(vendor, dll, names, year):
    """Names that the vendor's libraries export from another DLL, or from none. The
    acdbNN.dll libraries were not available: a name they do not list there is unknown, not wrong."""
    faults = []
    for name in sorted(names):
        listed = {d for d, exported in vendor.items() if name in exported}
        if listed and dll not in listed:
            faults.append(f"{name} is exported by {', '.join(sorted(listed))} of AutoCAD {year}, not by {dll}")
        elif not listed and not dll.startswith("acdb"):
            faults.append(f"{name} is exported by no DLL of AutoCAD {year}")
    return faults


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
    if pe.OPTIONAL_HEADER.AddressOfEntryPoint:
        faults.append("has an entry point: loading the library must run nothing")
    if hasattr(pe, "DIRECTORY_ENTRY_TLS"):
        faults.append("has thread-local storage callbacks: loading the library must run nothing")
    if pe.FILE_HEADER.PointerToSymbolTable or pe.FILE_HEADER.NumberOfSymbols:
        faults.append("not stripped: has a COFF symbol table")
    # Long section names ("/4") live in the symbol table's strings: debug sections.
    debug = [s.Name.rstrip(b"\0").decode("latin-1") for s in pe.sections
             if s.Name.startswith((b".debug", b"/"))]
    if debug:
        faults.append(f"not stripped: debug sections {', '.join(debug)}")
    kinds = {d.struct.Type for d in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])} - {DEBUG_TYPE_REPRO}
    if kinds:
        faults.append(f"debug directory entries of type {sorted(kinds)}: only the reproducible-build marker may stand there")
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
    """{dll: [name]} as the file imports them, by name or #ordinal."""
    result = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        names = [i.name.decode("latin-1") if i.name else f"#{i.ordinal}" for i in entry.imports]
        result.setdefault(entry.dll.decode("latin-1"), []).extend(names)
    return result


def check_imports(imports, year):
    expected = host_imports(year)
    vendor = vendor_exports(year)
    source = {name: dll for dll, names in expected.items() for name in names}
    windows = {dll.lower(): dll for dll in WINDOWS_IMPORTS}
    faults = []
    for dll, names in imports.items():
        got = set(names)
        if len(got) != len(names):
            faults.append(f"imports: {dll} is imported from more than once")
        if dll.lower() in windows:
            want = WINDOWS_IMPORTS[windows[dll.lower()]]
            for name in sorted(got - want):
                faults.append(f"imports: {name} from {dll} is not one of the plug-in's Windows calls")
            for name in sorted(want - got):
                faults.append(f"imports: {name} is not imported from {dll}")
        elif dll.lower() == C_RUNTIME:
            for name in sorted(got - C_RUNTIME_ALLOWED):
                faults.append(f"imports: {name} from {dll} is not a C runtime function the plug-in may use")
        elif dll in expected:
            for name in sorted(got - expected[dll]):
                hint = f" (it comes from {source[name]})" if name in source else ""
                faults.append(f"imports: {name} from {dll} is not expected in AutoCAD {year}{hint}")
            for name in sorted(expected[dll] - got):
                faults.append(f"imports: {name} is not imported from {dll}")
            faults += [f"imports: {fault}" for fault in vendor_faults(vendor, dll, got & expected[dll], year)]
        elif re.match(r"lib(stdc\+\+|gcc|winpthread)", dll, re.I):
            faults.append(f"imports: {dll}, a MinGW runtime DLL that the host process does not have")
        else:
            faults.append(f"imports: {dll}, neither a host library of AutoCAD {year} nor an allowed Windows DLL")
    present = {dll.lower() for dll in imports}
    for dll in [*expected, *WINDOWS_IMPORTS]:
        if dll.lower() not in present:
            faults.append(f"imports: nothing from {dll}")
    return faults


# An indirect call or jump through memory at [register + displacement], as
# llvm-objdump writes it in Intel syntax; rip-relative ones go through the
# import table, not a vtable.
INDIRECT = re.compile(r"^\s*([0-9a-f]+):\s+(?:call|jmp)\s+qword ptr \[(r[a-z0-9]+)(?: ([+-]) (\d+))?\]")


def vtable_calls(path):
    """[(address, byte offset)] of every call or jump through a register-held table."""
    out = subprocess.run(["llvm-objdump", "-d", "--no-show-raw-insn", "-M", "intel", str(path)],
                         capture_output=True, text=True, check=True).stdout
    calls = []
    for line in out.splitlines():
        m = INDIRECT.match(line)
        if m and m.group(2) != "rip":
            offset = int(m.group(4) or 0) * (-1 if m.group(3) == "-" else 1)
            calls.append((int(m.group(1), 16), offset))
    return calls


def check_vtable_calls(path):
    calls = vtable_calls(path)
    faults = [f"vtable: the call at 0x{address:x} uses byte offset {offset}, which is none of the host's "
              f"({', '.join(str(o) for o in sorted(VTABLE_OFFSETS))})"
              for address, offset in calls if offset not in VTABLE_OFFSETS]
    used = {offset for _, offset in calls}
    faults += [f"vtable: no call uses byte offset {offset} ({what})"
               for offset, what in sorted(VTABLE_OFFSETS.items()) if offset not in used]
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
    return (check_form(pe) + check_exports(pe, path.name, RELEASE_NUMBER[year] << 16)
            + check_imports(imports_of(pe), year) + check_vtable_calls(path) + check_texts(data, year)
            + check_version_info(pe, year, project_version()))


def without_year_and_stamps(path, year):
    """The file's bytes with its year's digits, the build's time stamps and any
    Authenticode signature (its table, its directory entry, the checksum) blanked."""
    data = bytearray(path.read_bytes())
    pe = pefile.PE(data=bytes(data))
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    if security.VirtualAddress:
        del data[security.VirtualAddress:]
        entry = security.get_file_offset()
        data[entry:entry + 8] = bytes(8)
        at = pe.OPTIONAL_HEADER.get_field_absolute_offset("CheckSum")
        data[at:at + 4] = bytes(4)
    stamps = [pe.FILE_HEADER.get_field_absolute_offset("TimeDateStamp")]
    stamps += [d.struct.get_field_absolute_offset("TimeDateStamp") for d in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])]
    for at in stamps:
        data[at:at + 4] = b"\0\0\0\0"
    for digits in (str(year).encode(), str(year).encode("utf-16-le")):
        data = data.replace(digits, b"Y" * len(digits))
    return bytes(data)


def check_shared_release(a, b):
    """2021 and 2024 share release 24: the same file but for the year in its names."""
    if without_year_and_stamps(a, 2021) != without_year_and_stamps(b, 2024):
        return [f"{a.name} and {b.name} differ in more than their year and time stamps"]
    return []


def check_release_table(path):
    """The build's table agrees with the statement above."""
    table = json.loads(path.read_text())
    faults = []
    rows = {r["year"]: r for r in table["releases"]}
    for year in sorted(rows.keys() - RELEASE_NUMBER.keys()):
        faults.append(f"tests/deliverables/check_deliverables.py: RELEASE_NUMBER, its statement of AutoCAD's "
                      f"releases, has no {year}, a row of {path.name}: add {year}: <the host's release number>")
    for year in sorted(RELEASE_NUMBER.keys() - rows.keys()):
        faults.append(f"{path.name}: no row for {year}, which RELEASE_NUMBER of tests/deliverables/"
                      f"check_deliverables.py states")
    for year, row in sorted(rows.items()):
        if year not in RELEASE_NUMBER:
            continue
        if row["release"] != RELEASE_NUMBER[year]:
            faults.append(f"{path.name}: {year} has release {row['release']}, expected {RELEASE_NUMBER[year]}")
            continue
        libraries = table["callForms"][row["forms"]]["hostLibraries"]
        layout = {dll.replace("{N}", str(row["release"])): set(names) for dll, names in libraries.items()}
        for dll, names in host_imports(year).items():
            for name in sorted(names - layout.get(dll, set())):
                faults.append(f"{path.name}: {year} does not give {dll} as the source of {name}")
        if layout.keys() != host_imports(year).keys():
            faults.append(f"{path.name}: {year} links {', '.join(sorted(layout))}, "
                          f"expected {', '.join(sorted(host_imports(year)))}")
    slots = {8 * slot for name, slot in table["vtableSlots"].items() if name != "comment"}
    if slots != set(VTABLE_OFFSETS):
        faults.append(f"{path.name}: vtable byte offsets {sorted(slots)}, expected {sorted(VTABLE_OFFSETS)}")
    if table["structSizes"] != STRUCT_SIZES:
        faults.append(f"{path.name}: struct sizes {table['structSizes']}, expected {STRUCT_SIZES}")
    return faults


def check_vendor_lists():
    """Every expected host import is one the vendor's libraries export, where they are known."""
    faults = []
    for year in YEARS:
        vendor = vendor_exports(year)
        for dll, names in host_imports(year).items():
            faults += [f"expectations: {fault}" for fault in vendor_faults(vendor, dll, names, year)]
    return faults


def main(argv):
    if not shutil.which("llvm-objdump"):
        print("check_deliverables.py needs llvm-objdump: apt-get install llvm")
        return 2
    dist = Path(argv[1]) if len(argv) > 1 else REPO / "dist"
    expected = {f"kelpora_{year}.arx": year for year in YEARS}
    present = {p.name for p in dist.iterdir() if p.suffix == ".arx"} if dist.is_dir() else set()
    faults = [f"{dist}: {name} is missing" for name in sorted(expected.keys() - present)]
    # A file of a row that the statement lacks is named by check_release_table.
    table_files = {f"kelpora_{r['year']}.arx" for r in json.loads((REPO / "builds/releases.json").read_text())["releases"]}
    faults += [f"{dist}: {name} is not a deliverable" for name in sorted(present - expected.keys() - table_files)]
    clean = set()
    for name in sorted(expected.keys() & present):
        found = check_file(dist / name, expected[name])
        faults += [f"{name}: {fault}" for fault in found]
        clean |= set() if found else {name}
    if {"kelpora_2021.arx", "kelpora_2024.arx"} <= clean:
        faults += check_shared_release(dist / "kelpora_2021.arx", dist / "kelpora_2024.arx")
    faults += check_release_table(REPO / "builds" / "releases.json") + check_vendor_lists()
    for fault in faults:
        print(fault)
    if faults:
        print(f"FAILED: the deliverables in {dist} do not pass")
        return 1
    print(f"ok: the {len(expected)} deliverables in {dist} pass")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
