"""Damaged copies of a plug-in file for the BAD_INPUTS table of scenarios.py.

make(kind, source, folder, windows) writes the copy of that kind into folder
and returns the argument to give the host and the values its expected message
needs. The copies are made from the real file of the release, so each differs
from a good file in the one way its row names.
"""

import os
import struct
from pathlib import Path

TEXT = b"This is not a plug-in.\n"
# Built by run.py from msvc_module/ with the deliverables' toolchain.
MSVC_MODULE = Path(__file__).resolve().parents[2] / "build/msvc-module/msvc_module_2026.arx"
# A name the module imports, and what it becomes in the copy that cannot be
# served: vcruntime149.dll exists nowhere; the string DLL has no wcslex (and
# wcslen is called only from acrxEntryPoint, which the host never reaches).
MSVC_RENAMED = {"msvc_missing_dll": (b"vcruntime140.dll", b"vcruntime149.dll"),
                "msvc_missing_function": (b"wcslen", b"wcslex")}
FAR = 0x7FFFFFF0  # an address no section of a small file holds


def _pe_offset(image, rva):
    """Where an address of a PE32+ image stands in the file."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    table = pe + 24 + optional_size
    for i in range(sections):
        size, address, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        if address <= rva < address + max(size, raw_size):
            return rva - address + raw
    raise ValueError(f"no section holds {rva:#x}")


def _import_directory(image):
    """The file offset of the import directory's entry in the optional header."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    return pe + 24 + 112 + 8


def _name_around(image, at):
    """The whole zero-terminated name that holds the byte at 'at'."""
    start = image.rindex(b"\0", 0, at) + 1
    return bytes(image[start:image.index(b"\0", at)]).decode()


def _pe_library_of(image, at):
    """The DLL whose import names include the name at file offset 'at'."""
    directory = _pe_offset(image, struct.unpack_from("<I", image, _import_directory(image))[0])
    while True:
        lookup, _, _, name, first = struct.unpack_from("<IIIII", image, directory)
        if name == 0:
            raise ValueError("the name is not an import")
        entry = _pe_offset(image, lookup or first)
        while (thunk := struct.unpack_from("<Q", image, entry)[0]) != 0:
            if not thunk >> 63 and _pe_offset(image, thunk) + 2 <= at < image.index(b"\0", _pe_offset(image, thunk) + 2):
                dll = _pe_offset(image, name)
                return bytes(image[dll:image.index(b"\0", dll)]).decode()
            entry += 8
        directory += 20


def _missing_import(image, windows, argument):
    """Renames the imported acutPrintf, whatever its decorated name, so that no host DLL exports it."""
    at = image.index(b"acutPrintf") + len("acutPrintf") - 1
    library = _pe_library_of(image, at) if windows else None
    image[:] = image.replace(b"acutPrintf", b"acutPrintX")
    name = _name_around(image, at)
    if windows:
        return {"missing_import": f"its DLLs do not export {library} {name}"}
    return {"missing_import": f"{argument}: undefined symbol: {name}"}


# The host's bounds on the import table it reads (simhost/loader/pe_image.h).
IMPORT_ENTRIES, IMPORT_NAME_BYTES = 100000, 4096
# A function of kernel32.dll that the host does not take over, imported again and again.
REPEATED = b"GetCurrentProcessId"


def _align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def _import_entries(image):
    """The DLLs and functions of the import table."""
    directory = _pe_offset(image, struct.unpack_from("<I", image, _import_directory(image))[0])
    entries = 0
    while (descriptor := struct.unpack_from("<IIIII", image, directory))[3] != 0:
        entries += 1
        entry = _pe_offset(image, descriptor[0] or descriptor[4])
        while struct.unpack_from("<Q", image, entry)[0] != 0:
            entries, entry = entries + 1, entry + 8
        directory += 20
    return entries


def _with_import(image, function, count):
    """The image with one more section, which holds its import table again and
    one more DLL, kernel32.dll, that 'count' times imports 'function'."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    section_alignment, file_alignment = struct.unpack_from("<II", image, optional + 32)
    table = optional + optional_size
    first_raw = min(raw for i in range(sections) if (raw := struct.unpack_from("<I", image, table + 40 * i + 20)[0]))
    assert table + 40 * (sections + 1) <= first_raw, "no room for another section header"
    last = max((struct.unpack_from("<II", image, table + 40 * i + 8) for i in range(sections)), key=lambda s: s[1])
    rva = _align(last[1] + last[0], section_alignment)
    raw = _align(len(image), file_alignment)
    old = _pe_offset(image, struct.unpack_from("<I", image, _import_directory(image))[0])
    descriptors = []
    while struct.unpack_from("<I", image, old + 20 * len(descriptors) + 12)[0] != 0:
        descriptors.append(bytes(image[old + 20 * len(descriptors):old + 20 * len(descriptors) + 20]))
    # The section: descriptors, kernel32's lookup table and its slots, its name and the function's.
    at_table = 20 * (len(descriptors) + 2)
    at_slots = at_table + 8 * (count + 1)
    at_dll = at_slots + 8 * (count + 1)
    at_name = _align(at_dll + len(b"kernel32.dll\0"), 2)
    body = bytearray(_align(at_name + 2 + len(function) + 1, file_alignment))
    for i, descriptor in enumerate(descriptors):
        body[20 * i:20 * i + 20] = descriptor
    struct.pack_into("<IIIII", body, 20 * len(descriptors), rva + at_table, 0, 0, rva + at_dll, rva + at_slots)
    for i in range(count):
        struct.pack_into("<Q", body, at_table + 8 * i, rva + at_name)
        struct.pack_into("<Q", body, at_slots + 8 * i, rva + at_name)
    body[at_dll:at_dll + 12] = b"kernel32.dll"
    body[at_name + 2:at_name + 2 + len(function)] = function
    header = struct.pack("<8sIIIIIIHHI", b".kimp", len(body), rva, len(body), raw, 0, 0, 0, 0, 0xC0000040)
    image[table + 40 * sections:table + 40 * sections + 40] = header
    struct.pack_into("<H", image, pe + 6, sections + 1)
    struct.pack_into("<I", image, optional + 56, _align(rva + len(body), section_alignment))  # SizeOfImage
    struct.pack_into("<II", image, _import_directory(image), rva, 20 * (len(descriptors) + 1))
    image[len(image):] = bytes(raw - len(image)) + body


def make(kind, source, folder, windows):
    source, folder = Path(source), Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    if kind == "arx":
        return str(source), {}
    if kind == "bare":
        return source.name, {}
    if kind == "msvc_module":
        return str(MSVC_MODULE), {}
    if kind == "unicode_folder":
        target = folder / "é 中" / source.name
        target.parent.mkdir(exist_ok=True)
        target.write_bytes(source.read_bytes())
        return str(target), {}
    target = folder / f"{source.stem}_{kind}{source.suffix}"
    argument = str(target)
    values = {}
    image = bytearray(source.read_bytes())
    if kind == "missing":
        target.unlink(missing_ok=True)
        return argument, values
    if kind == "folder":
        target.mkdir(exist_ok=True)
        return argument, values
    if kind == "fifo":
        if target.is_dir():
            target.rmdir()
        target.unlink(missing_ok=True)
        os.mkfifo(target)
        return argument, values
    if kind == "empty":
        image = bytearray()
    elif kind == "text":
        image = bytearray(TEXT)
    elif kind.startswith("cut"):
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        # The PE cuts fall at the edges of what is read first: the DOS header
        # (64 bytes), and the NT headers (264 bytes from pe) and one byte short of them.
        size = {"cut100": 100, "cut_half": len(image) // 2, "cut_one": len(image) - 1,
                "cut_dos": 64, "cut_nt": pe + 264, "cut_nt_one": pe + 263}[kind]
        # What the headers that are left tell of the file's length: all of it,
        # unless a PE file is cut inside its NT headers, or before its section
        # table (then the headers' own length: the table's end, or SizeOfHeaders).
        reach = len(image)
        sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6) if windows else (0, 0)
        table = pe + 24 + optional_size
        if windows and size < pe + 264:
            reach = pe + 264
        elif windows and size < table + 40:
            reach = max(table + 40 * sections, struct.unpack_from("<I", image, pe + 24 + 60)[0])
        values = {"cut_size": size, "reach": reach}
        image = image[:size]
    elif kind == "missing_import":
        values = _missing_import(image, windows, argument)
    elif kind in MSVC_RENAMED:
        old, new = MSVC_RENAMED[kind]
        image = bytearray(MSVC_MODULE.read_bytes())
        assert image.count(old) == 1, f"{MSVC_MODULE.name} names {old} {image.count(old)} times"
        image = image.replace(old, new)
        target = folder / f"msvc_module_{kind}.arx"
        argument = str(target)
    elif kind == "program":
        # The DLL flag of the file's characteristics cleared: a program.
        at = struct.unpack_from("<I", image, 0x3C)[0] + 22
        struct.pack_into("<H", image, at, struct.unpack_from("<H", image, at)[0] & ~0x2000)
    elif kind == "other_machine":
        struct.pack_into("<H", image, struct.unpack_from("<I", image, 0x3C)[0] + 4, 0x14C)  # i386
    elif kind == "negative_lfanew":
        struct.pack_into("<i", image, 0x3C, -8)
    elif kind == "imports_outside":
        struct.pack_into("<I", image, _import_directory(image), FAR)
    elif kind == "import_names_outside":
        directory = _pe_offset(image, struct.unpack_from("<I", image, _import_directory(image))[0])
        struct.pack_into("<I", image, directory + 12, FAR)
    elif kind in ("imports_at_limit", "imports_past_limit"):
        count = IMPORT_ENTRIES - _import_entries(image) - 1 + (kind == "imports_past_limit")
        _with_import(image, REPEATED, count)
    elif kind in ("import_name_at_limit", "import_name_past_limit"):
        name = b"k" * (IMPORT_NAME_BYTES + (kind == "import_name_past_limit"))
        _with_import(image, name, 1)
        values = {"long_name": name.decode()}
    else:
        raise ValueError(f"no fixture {kind}")
    if target.is_dir():
        target.rmdir()
    target.write_bytes(bytes(image))
    return argument, values
