"""The version a Windows file carries in its VERSIONINFO resource, read from
the PE file itself: the Windows Installer package gives each such file its
version, so that Windows Installer's rules treat it as a versioned file.

    file_version(path) -> ("1.0.0.0", 1033) or None
"""
import struct
from pathlib import Path

RT_VERSION = 16
FIXED_SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def _sections(data, header):
    count, optional_size = struct.unpack_from("<H12xH", data, header + 6)
    first = header + 24 + optional_size
    for i in range(count):
        size, address, raw_size, raw_at = struct.unpack_from("<4I", data, first + 40 * i + 8)
        yield address, max(size, raw_size), raw_at


def _offset(sections, rva):
    for address, size, raw_at in sections:
        if address <= rva < address + size:
            return raw_at + rva - address
    raise ValueError(f"RVA {rva:#x} is in no section")


def _entries(data, base, at):
    """(id, offset, is_folder) of a resource directory's entries."""
    named, numbered = struct.unpack_from("<HH", data, base + at + 12)
    for i in range(named + numbered):
        name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
        yield name, target & 0x7FFFFFFF, bool(target & 0x80000000)


def file_version(path):
    """(version "a.b.c.d", language id) of the file's first VERSIONINFO, or
    None for a file that is no PE file or carries none."""
    data = Path(path).read_bytes()
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        return None
    optional = header + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 8 * 2)
    if not resource_size:
        return None
    sections = list(_sections(data, header))
    base = _offset(sections, resource_rva)
    for kind, at, folder in _entries(data, base, 0):
        if kind != RT_VERSION or not folder:
            continue
        for _, named_at, named_folder in _entries(data, base, at):
            if not named_folder:
                continue
            for language, leaf, leaf_folder in _entries(data, base, named_at):
                if leaf_folder:
                    continue
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = _offset(sections, rva)
                blob = data[start:start + size]
                fixed = blob.find(FIXED_SIGNATURE)
                if fixed < 0:
                    continue
                most, least = struct.unpack_from("<II", blob, fixed + 8)
                return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}", language
    return None
