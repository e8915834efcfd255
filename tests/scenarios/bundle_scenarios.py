"""Sessions of the simulated AutoCAD started with the autoloader bundle installed.

Each row plays one AutoCAD series on the host of its release (the host of the
nearest release for a series no file serves), with --bundle and --series, and
states which file the bundle must give that series. The transcript shows that
nothing is loaded at start-up, that the commands of the other files are
unknown, that the first use of the file's command loads that file and runs the
command, what the loaded file registered, and that the next use runs it
without a second load. A series outside every range loads nothing and says so.
"""

import dataclasses
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import autocad_series  # noqa: E402
import releases  # noqa: E402
import scenarios  # noqa: E402


@dataclasses.dataclass(frozen=True)
class Autoload:
    series: str
    host: int           # the simulated host that plays it
    product: int        # the AutoCAD of that series, 0 for none yet
    served_by: int      # the year of the file the bundle gives it, 0 for none


# Every series from the last that no file serves before the table's first to
# the first of the release after its last, with its AutoCAD (0: none yet, as
# tests/autocad_series.py states them); the host and the file of each follow
# from the release table.
TABLE = releases.load()
UNKNOWN = autocad_series.unknown(TABLE)
if UNKNOWN:
    raise SystemExit("\n".join(UNKNOWN))
RANGES = releases.ranges(TABLE)
AUTOLOADS = [Autoload(series, releases.host_year(series, TABLE), autocad_series.SERIES.get(series, 0),
                      releases.file_for(series, TABLE) or 0)
             for series in autocad_series.around(TABLE)]


def _unknown(years):
    years = list(years)
    typed = "".join(f"dizezoraruv_{y}\n" for y in years)
    shown = "".join(f'Command: dizezoraruv_{y}\nUnknown command "DIZEZORARUV_{y}".\n' for y in years)
    return typed, shown


def _banner(row):
    product = f"{row.product} " if row.product else ""
    return (f"AutoCAD {product}(series {row.series}, simulated on the host of release "
            f"{scenarios.RELEASES[row.host].release}). HELP lists the host commands.\n")


def refused(row, bundle, why):
    """(host, arguments, typed, expected transcript, exit code) of a session whose bundle cannot be read."""
    heap = "AcPal heap: 0 blocks allocated, 0 not released.\n" if scenarios.RELEASES[row.host].host_strings else ""
    typed, shown = _unknown([row.served_by])
    return (str(row.host), ["--series", row.series, "--bundle", bundle], typed,
            _banner(row) + f"Autoloader: kelpora.bundle cannot be read: {why}.\n" + shown + "Command: \n" + heap, 1)


def session(row, plugin_name, bundle, module_name=None, range_shown=None):
    """(title, host, arguments, typed, expected transcript, exit code) of one row
    (module_name: the bundle's ModuleName, when not ./Contents/ and the file's name;
    range_shown: the range as the autoloader names it, when not the table's)."""
    host = scenarios.RELEASES[row.host]
    banner = _banner(row)
    arguments = ["--series", row.series, "--bundle", bundle]
    if not row.served_by:
        typed, shown = _unknown(scenarios.RELEASES)
        heap = "AcPal heap: 0 blocks allocated, 0 not released.\n" if host.host_strings else ""
        return (f"series {row.series}: no file", str(row.host), arguments, typed + "CALLS\n",
                banner + f"Autoloader: kelpora.bundle has no component for AutoCAD {row.series} (Win64): "
                "nothing is loaded.\n" + shown +
                "Command: CALLS\nNo host calls since the last CALLS.\nCommand: \n" + heap, 0)

    year = row.served_by
    release = scenarios.RELEASES[year]
    arx = plugin_name(year)
    low, high = RANGES[year]
    typed, shown = _unknown(y for y in scenarios.RELEASES if y != year)
    # Both answers are short: the host string holds them inline, off the heap.
    heap = "AcPal heap: 0 blocks allocated, 0 not released.\n" if release.host_strings else ""
    init_calls = scenarios.INIT_CALLS.replace("{year}", str(year)).replace("{resource}", release.resource)
    range_shown = range_shown or releases.range_text(low, high)
    transcript = (
        banner +
        f"Autoloader: kelpora.bundle serves AutoCAD {row.series} with {module_name or './Contents/' + arx} "
        f"({range_shown}), "
        f"loaded on first use of DIZEZORARUV_{year}_RUN (dizezoraruv_{year}).\n"
        "Command: CALLS\nNo host calls since the last CALLS.\n" + shown +
        f"Command: dizezoraruv_{year}\n"
        f"{arx} loaded, API version {release.api} (release {release.release}).\n"
        f"{scenarios.PROMPT}lang\n语言已切换为中文。\n"
        f"Command: CALLS\n{init_calls}acedGetString(blanks not allowed)\n"
        f"Command: DIZEZORARUV_{year}_RUN\n{scenarios.PROMPT_ZH}lang\nLanguage changed to English.\n"
        f"Command: \n{arx} unloaded.\n{heap}")
    return (f"series {row.series}: {arx} on first use", str(row.host), arguments,
            "CALLS\n" + typed + f"dizezoraruv_{year} lang\nCALLS\nDIZEZORARUV_{year}_RUN lang\n", transcript, 0)


def load_refused(row, plugin_name, bundle, why, module_name=None, loads=None):
    """(host, arguments, typed, expected transcript, exit code) of a session whose bundle is read as made
    but whose module cannot be loaded at the first use of its command (module_name as for session; loads:
    the name of what the load opens, when not the file)."""
    host = scenarios.RELEASES[row.host]
    year = row.served_by
    arx = plugin_name(year)
    low, high = RANGES[year]
    heap = "AcPal heap: 0 blocks allocated, 0 not released.\n" if host.host_strings else ""
    return (str(row.host), ["--series", row.series, "--bundle", bundle], f"dizezoraruv_{year}\n",
            _banner(row) +
            f"Autoloader: kelpora.bundle serves AutoCAD {row.series} with {module_name or './Contents/' + arx} "
            f"({low} to {high}), "
            f"loaded on first use of DIZEZORARUV_{year}_RUN (dizezoraruv_{year}).\n"
            f"Command: dizezoraruv_{year}\n{loads or arx} cannot be loaded: {why}.\nCommand: \n" + heap, 0)
