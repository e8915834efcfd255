#!/usr/bin/python3
"""Writes the presets of one release each in CMakePresets.json from the release
table: a configure and a build preset windows-YEAR for every row of
builds/releases.json, in the table's order, where the presets of one release
stood; every other preset stays as it is. CMake reads the file before any
CMakeLists.txt, so it cannot make them itself; a configure stops, naming this
script, while they differ from the table (kelpora_check_presets).

    presets.py      (rewrites CMakePresets.json when it differs)
"""
import json
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the tree
import releases  # noqa: E402

PRESETS = Path(__file__).resolve().parents[1] / "CMakePresets.json"
ONE_RELEASE = re.compile(r"windows-[0-9]+")


def configure_preset(year):
    return {"name": f"windows-{year}", "inherits": "windows",
            "displayName": f"kelpora_{year}.arx for AutoCAD {year}", "cacheVariables": {"KELPORA_RELEASE": str(year)}}


def build_preset(year):
    return {"name": f"windows-{year}", "configurePreset": f"windows-{year}"}


def with_releases(presets, years, make):
    """The list with its presets of one release replaced by those of the years, where the first stood."""
    at = next((i for i, p in enumerate(presets) if ONE_RELEASE.fullmatch(p["name"])),
              next((i for i, p in enumerate(presets) if p["name"] == "windows-all"), len(presets)))
    others = [p for p in presets if not ONE_RELEASE.fullmatch(p["name"])]
    before = sum(1 for p in presets[:at] if not ONE_RELEASE.fullmatch(p["name"]))
    return others[:before] + [make(year) for year in years] + others[before:]


def text(table=None):
    """CMakePresets.json as the table makes it."""
    data = json.loads(PRESETS.read_text())
    years = [row["year"] for row in (table or releases.load())["releases"]]
    data["configurePresets"] = with_releases(data["configurePresets"], years, configure_preset)
    data["buildPresets"] = with_releases(data["buildPresets"], years, build_preset)
    return json.dumps(data, indent=2, ensure_ascii=False) + "\n"


def main(argv):
    if len(argv) > 1:
        print("usage: builds/presets.py", file=sys.stderr)
        return 2
    new = text()
    if PRESETS.read_text() != new:
        PRESETS.write_text(new)
        print(f"{PRESETS.name}: the presets of one release now follow builds/releases.json")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
