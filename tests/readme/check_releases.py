#!/usr/bin/python3
"""The documents' prose against the release table (builds/releases.json).

- The user's part of README.md (up to "For developers"): its Install table
  has one row per release, with the AutoCAD years and series the file serves;
  a count of the files ("all seven") is the table's; the first and the last
  year ("Before 2017 and after 2027") are the table's.
- The developer documents (the rest of README.md, docs/*.md) count no
  releases, files or years, and name no year before or after which nothing
  is served: they follow the table without being edited. Two tables there are
  written by hand and held here: the files in binary-interface.md, and the
  next release that adding-a-release.md takes as its example.

Prints one line for each place that disagrees, naming its file and line; exits
1 if there is any. --root checks the documents and table of another tree.
"""
import argparse
import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
import autocad_series  # noqa: E402

WORDS = "zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen " \
        "seventeen eighteen nineteen twenty".split()
NUMBER = r"(?:" + "|".join(WORDS[2:]) + r"|\d{1,2})"
# A count of what the table holds: "seven files", "the 7 deliverables", "all seven `.arx` files".
COUNT = re.compile(rf"\b({NUMBER})\s+(?:`?\.arx`?\s+)?(?:files|deliverables|releases|plug-ins|years)\b", re.I)
ALL_OF = re.compile(rf"\ball\s+({NUMBER})\b", re.I)
EDGE = re.compile(r"\b(before|after)\s+(20\d\d)\b", re.I)
USER_END = "\n## For developers\n"


def lines_of(text, start=1):
    return list(enumerate(text.splitlines(), start))


def matches(text, start, *patterns):
    """(line number, match) of each pattern's matches, which may span lines."""
    return sorted(((start + text.count("\n", 0, m.start()), m) for p in patterns for m in p.finditer(text)),
                  key=lambda found: (found[0], found[1].start()))


def user_part(root):
    text = (root / "README.md").read_text()
    return text.split(USER_END, 1)[0]


def developer_parts(root):
    """(path, first line number, text) of every developer document."""
    text = (root / "README.md").read_text()
    head, _, rest = text.partition(USER_END)
    parts = [(Path("README.md"), head.count("\n") + 2, rest)]
    for path in sorted((root / "docs").glob("*.md")):
        parts.append((path.relative_to(root), 1, path.read_text()))
    return parts


def served(row):
    """The AutoCAD years and series a row's file serves, as the Install table gives them."""
    low, high = autocad_series.key(row["seriesMin"]), autocad_series.key(row["seriesMax"])
    series = [s for s in autocad_series.SERIES if low <= autocad_series.key(s) <= high]
    if not series:  # a series this statement does not know yet: the row's own
        series = list(dict.fromkeys((row["seriesMin"], row["seriesMax"])))
        return [str(row["year"])], series
    return [str(autocad_series.SERIES[s]) for s in series], series


def table_rows(text, first_header):
    """(line number, cells) of the rows of the Markdown table whose header starts so."""
    rows, inside = [], False
    for number, line in lines_of(text):
        if line.startswith(first_header):
            inside = True
            continue
        if inside and line.startswith("|---"):
            continue
        if inside and line.startswith("|"):
            rows.append((number, [cell.strip() for cell in line.strip("|").split("|")]))
        elif inside:
            break
    return rows


def host_libraries(table, row):
    return ", ".join(f"`{name.replace('{N}', str(row['release']))}`" for name in table["callForms"][row["forms"]]["hostLibraries"])


def problems(root):
    table = json.loads((root / "builds/releases.json").read_text())
    releases = table["releases"]
    first, last = releases[0], releases[-1]
    found = []

    user = user_part(root)
    got = table_rows(user, "| AutoCAD | series | file |")
    want = [(", ".join(served(row)[0]), ", ".join(served(row)[1]), f"`kelpora_{row['year']}.arx`") for row in releases]
    if [tuple(cells) for _, cells in got] != want:
        where = got[0][0] if got else 1
        found.append(f"README.md:{where}: the Install table is not the release table's; its rows must be: "
                     + "; ".join(" | ".join(row) for row in want))
    count = WORDS[len(releases)] if len(releases) < len(WORDS) else str(len(releases))
    for number, match in matches(user, 1, COUNT, ALL_OF):
        if match[1].lower() != count:
            found.append(f"README.md:{number}: '{' '.join(match[0].split())}', and the release table has {count} files")
    for number, match in matches(user, 1, EDGE):
        edge = first if match[1].lower() == "before" else last
        if int(match[2]) != edge["year"]:
            found.append(f"README.md:{number}: '{' '.join(match[0].split())}', and the table's "
                         f"{'first' if edge is first else 'last'} release is {edge['year']}")

    for path, start, text in developer_parts(root):
        for number, match in matches(text, start, COUNT, EDGE):
            found.append(f"{path}:{number}: '{' '.join(match[0].split())}': a count or a last year of the releases, "
                         "which the next release falsifies; say it without one")

    text = (root / "docs/binary-interface.md").read_text()
    got = table_rows(text, "| file | for | API version | host libraries |")
    want = [(f"`kelpora_{row['year']}.arx`", f"AutoCAD {row['year']}", f"0x{row['release'] << 16:X}",
             host_libraries(table, row)) for row in releases]
    if [tuple(cells) for _, cells in got] != want:
        where = got[0][0] if got else 1
        found.append(f"docs/binary-interface.md:{where}: the table of the files is not the release table's; its rows "
                     "must be: " + "; ".join(" | ".join(row) for row in want))

    # The example of adding-a-release.md is the release after the last: its year, number and series.
    text = (root / "docs/adding-a-release.md").read_text()
    head, _, how = text.partition("\n## How to add a release\n")
    start = head.count("\n") + 3
    year, number = last["year"] + 1, last["release"] + 1
    allowed = {"year": {str(last["year"]), str(year)}, "dll": {f"acdb{last['release']}.dll", f"acdb{number}.dll"},
               "series": {f"R{number}.0"}, "api": {f"0x{number << 16:X}"}}
    patterns = {"year": r"\b20\d\d\b", "dll": r"\bacdb\d\d\.dll\b", "series": r"\bR\d\d\.\d\b", "api": r"\b0x[0-9A-F]+\b"}
    for line_number, line in lines_of(how, start):
        for kind, pattern in patterns.items():
            for match in re.finditer(pattern, line):
                if match[0] not in allowed[kind]:
                    found.append(f"docs/adding-a-release.md:{line_number}: '{match[0]}' in the example, which "
                                 f"adds AutoCAD {year} (release {number}) after the table's last, {last['year']}")
        for match in re.finditer(r'"release": (\d+)|\{(\d+), 0, (\d+)\}|(\d{4}): (\d+)\b', line):
            pair = (match[1], None) if match[1] else (match[2], match[3]) if match[2] else (match[5], match[4])
            if pair[0] != str(number) or pair[1] not in (None, str(year)):
                found.append(f"docs/adding-a-release.md:{line_number}: '{match[0]}' in the example, which "
                             f"adds AutoCAD {year} (release {number})")
    return found


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", type=Path, default=ROOT)
    options = parser.parse_args()
    found = problems(options.root.resolve())
    for line in found:
        print(line)
    if found:
        sys.exit(1)
    print("release prose: README.md and docs/ follow the release table")
