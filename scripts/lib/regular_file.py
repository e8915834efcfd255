#!/usr/bin/python3
"""Reads a file that someone else may have put there, without waiting on it.

    regular_file.py digest PATH LIMIT
        prints the sha256 of PATH's bytes when it is a regular file (a link to
        one is followed) of at most LIMIT bytes; else says why, exit 1.

A FIFO, a device or a link to one (/dev/zero) is refused before a byte is
read: the file is opened without waiting for a writer and judged by what was
opened, not by its name, so a swap after the look changes nothing.
"""
import hashlib
import os
import stat
import sys

CHUNK = 1 << 16


def open_regular(path, follow=True):
    """A descriptor of path when it is a regular file, else (None, why)."""
    flags = os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | (0 if follow else os.O_NOFOLLOW)
    try:
        fd = os.open(path, flags)
    except OSError as error:
        return None, error.strerror.lower() if error.strerror else str(error)
    mode = os.fstat(fd).st_mode
    if not stat.S_ISREG(mode):
        os.close(fd)
        return None, "not a regular file"
    return fd, None


def read_bounded(path, limit, follow=True):
    """(bytes, None) of a regular file of at most limit bytes, else (None, why)."""
    fd, why = open_regular(path, follow)
    if fd is None:
        return None, why
    try:
        data = bytearray()
        while len(data) <= limit:
            chunk = os.read(fd, min(CHUNK, limit + 1 - len(data)))
            if not chunk:
                return bytes(data), None
            data += chunk
        return None, f"more than {limit} bytes"
    finally:
        os.close(fd)


def digest(path, limit=None, follow=True):
    """The sha256 (hex) of a regular file's bytes, at most limit of them if given, else None."""
    if limit is not None:
        data, _ = read_bounded(path, limit, follow)
        return None if data is None else hashlib.sha256(data).hexdigest()
    fd, _ = open_regular(path, follow)
    if fd is None:
        return None
    try:
        hashed = hashlib.sha256()
        while chunk := os.read(fd, CHUNK):
            hashed.update(chunk)
        return hashed.hexdigest()
    finally:
        os.close(fd)


def main(argv):
    if len(argv) != 4 or argv[1] != "digest" or not argv[3].isdigit():
        print(__doc__, file=sys.stderr)
        return 2
    data, why = read_bounded(argv[2], int(argv[3]))
    if data is None:
        print(f"{argv[2]}: {why}", file=sys.stderr)
        return 1
    print(hashlib.sha256(data).hexdigest())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
