"""AutoCAD's series (ACADVER) and the product year of each, as far as AutoCAD
has shipped: a statement of AutoCAD's facts, written apart from the release
table (builds/releases.json), so that the checks of the bundle compare the
table's series ranges with it instead of echoing them. A release added to the
table brings its series here: the checks then name the row to add.
"""

# Restated on purpose: a new AutoCAD's series is added here by hand.
SERIES = {
    "R20.0": 2015, "R20.1": 2016, "R21.0": 2017, "R22.0": 2018, "R23.0": 2019, "R23.1": 2020, "R24.0": 2021,
    "R24.1": 2022, "R24.2": 2023, "R24.3": 2024, "R25.0": 2025, "R25.1": 2026, "R26.0": 2027,
}


def key(series):
    """(major, minor) of a series such as R24.1."""
    major, minor = series[1:].split(".")
    return int(major), int(minor)


def unknown(table):
    """One line for each series that a row of the release table names and this
    statement does not know, naming the row to add."""
    lines = []
    for row in table["releases"]:
        for series in dict.fromkeys((row["seriesMin"], row["seriesMax"])):
            if series not in SERIES:
                lines.append(f"tests/autocad_series.py: SERIES has no {series}, which kelpora_{row['year']}.arx serves "
                             f"(builds/releases.json): add \"{series}\": <the year of that AutoCAD>")
    return lines


def around(table):
    """The series the bundle's sessions play: every known one from the last before
    the table's first range to the end of its last, and the next release's first
    after it, which no file serves yet."""
    low = min((row["seriesMin"] for row in table["releases"]), key=key)
    high = max((row["seriesMax"] for row in table["releases"]), key=key)
    before = [s for s in SERIES if key(s) < key(low)]
    inside = [s for s in SERIES if key(low) <= key(s) <= key(high)]
    after = f"R{key(high)[0] + 1}.0"
    return before[-1:] + inside + [after]
