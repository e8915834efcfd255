"""builds/releases.json as Python reads it: the release table, the project's
version and site, the identity of each version, and the AutoCAD series each
file serves. The bundle's
generator and the tests that need a series range take it from here."""
import json
import re
import uuid
from pathlib import Path

TABLE = Path(__file__).resolve().with_name("releases.json")

# Ours for good: Windows Installer and AutoCAD recognise a newer kelpora as an
# upgrade of an older one by this code, whatever the versions.
UPGRADE_CODE = "{4810CCF6-B5F4-4356-8587-0A0BF3D3D0C9}"
# The product codes are named in this space: a name-based code (RFC 4122,
# version 5) is the same for the same version on every build, and new for a new one.
PRODUCT_CODES = uuid.UUID("1c23aecf-b65a-4ecd-b557-da097e18d002")


def load():
    return json.loads(TABLE.read_text())


def product_code(version):
    """The product code of a version: the bundle's ProductCode and the package's."""
    return "{" + str(uuid.uuid5(PRODUCT_CODES, f"kelpora {version}")).upper() + "}"


def series_key(text):
    """(major, minor) of an ACADVER series such as R24.1."""
    match = re.fullmatch(r"R(\d{1,2})\.(\d{1,2})", text)
    if not match:
        raise ValueError(f"{text!r} is not a release series such as R24.1")
    return int(match[1]), int(match[2])


def ranges(table=None):
    """{year: (seriesMin, seriesMax)} of every row."""
    return {row["year"]: (row["seriesMin"], row["seriesMax"]) for row in (table or load())["releases"]}


def range_text(low, high):
    """A series range as a user reads it: R24.0 to R24.2, or R21.0 alone."""
    return low if low == high else f"{low} to {high}"


def file_for(series, table=None):
    """The year of the file that serves the series, or None."""
    wanted = series_key(series)
    for year, (low, high) in ranges(table).items():
        if series_key(low) <= wanted <= series_key(high):
            return year
    return None


def host_year(series, table=None):
    """The simulated host that plays the series: that of its file, else of its
    release, else of the nearest release."""
    table = table or load()
    year = file_for(series, table)
    if year:
        return year
    rows = table["releases"]
    major = series_key(series)[0]
    same = [row["year"] for row in rows if row["release"] == major]
    return same[0] if same else min(rows, key=lambda row: abs(row["release"] - major))["year"]
