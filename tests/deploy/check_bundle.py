#!/usr/bin/python3
"""Check of the autoloader bundle, read as AutoCAD reads it.

    check_bundle.py [DIST]      (default: dist/ of the repository)

Parses DIST/kelpora.bundle/PackageContents.xml with an XML parser and checks
the package's identity (a ProductCode of its AppVersion, the UpgradeCode of
every version), that the series ranges are AutoCAD's (tests/autocad_series.py)
and cover the release table's first series to its last with no gap and no
overlap, that the bundle holds exactly its files, that each module is the same
bytes as its file in DIST, that each Commands block names exactly the group,
the global and the local name that the file carries for its command, the
licence, and the help file: its option lines are those of the command's HELP
page, in both languages, and it has the sections a user looks for. Prints one
line per fault and exits 1 if any.
"""
import html.parser
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder
sys.dont_write_bytecode = True  # no __pycache__ in the tree
sys.path.insert(0, str(REPO / "builds"))
sys.path.insert(0, str(REPO / "tests"))
import autocad_series  # noqa: E402
import releases  # noqa: E402
from autocad_series import SERIES, key  # noqa: E402

TABLE = releases.load()
WEBSITE = TABLE["site"]

# The series the files must serve without a gap: the table's first to its last.
FIRST = min((row["seriesMin"] for row in TABLE["releases"]), key=key)
LAST = max((row["seriesMax"] for row in TABLE["releases"]), key=key)
# The same for every version, so that a newer kelpora is an upgrade of an older one.
UPGRADE_CODE = "{4810CCF6-B5F4-4356-8587-0A0BF3D3D0C9}"
# The code of the first version: a change of how codes are derived shows here.
FIRST_PRODUCT_CODE = ("1.0.0", "{9B899A71-3712-5C4B-9041-BD3B429334D3}")
GUID = re.compile(r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}")
HELP_FILE = "Contents/Help/kelpora.html"
# The section headings of the help file, in each language (the element's lang).
HELP_SECTIONS = {
    "en": ["Options", "Automatic mode", "Install", "Uninstall"],
    "zh-Hans": ["选项", "自动模式", "安装", "卸载"],
}
# The HELP page the command prints in that language, of which the help file repeats the options.
HELP_PAGES = {"en": "help.en.txt", "zh-Hans": "help.zh.txt"}
# How each language's section states the automatic mode's interval, which must
# be the plug-in's own (autoIntervalMs in memory/auto.h), in seconds.
INTERVAL_SENTENCES = {"en": re.compile(r"at most once every (\d+(?:\.\d+)?) seconds?\b"),
                      "zh-Hans": re.compile(r"最多每 (\d+(?:\.\d+)?) 秒一次")}


def plugin_interval_s():
    """The plug-in's interval between automatic trims, in seconds, as memory/auto.h defines it."""
    match = re.search(r"constexpr uint32_t autoIntervalMs = (\d+);", (REPO / "memory/auto.h").read_text())
    return int(match[1]) / 1000 if match else None
# The shapes of the names a file registers its command under.
NAME_SHAPES = {
    "GroupName": re.compile(r"DIZEZORARUV_\d{4}_COMMANDS"),
    "Global": re.compile(r"DIZEZORARUV_\d{4}_RUN"),
    "Local": re.compile(r"dizezoraruv_\d{4}"),
}
MODULE = re.compile(r"\./Contents/(kelpora_(\d{4})\.arx)")


def wide_strings(data):
    """Every NUL-terminated UTF-16LE string of printable ASCII in a file."""
    return {m.group(1).decode("utf-16-le") for m in re.finditer(rb"((?:[\x20-\x7e]\x00){4,})\x00\x00", data)}


def check_identity(root, version):
    """A ProductCode that is the version's own and no other version's; the one UpgradeCode."""
    code, faults = root.get("ProductCode", ""), []
    if not GUID.fullmatch(code):
        return [f"ApplicationPackage ProductCode {code!r} is not a GUID in braces, upper case"]
    if code != releases.product_code(version):
        faults.append(f"ApplicationPackage ProductCode is {code}, not that of version {version}")
    major, minor, patch = (int(n) for n in version.split("."))
    others = {f"{major + 1}.0.0", f"{major}.{minor + 1}.0", f"{major}.{minor}.{patch + 1}"}
    if code in {releases.product_code(v) for v in others} or code == UPGRADE_CODE:
        faults.append(f"ApplicationPackage ProductCode {code} is also that of another version")
    if releases.product_code(FIRST_PRODUCT_CODE[0]) != FIRST_PRODUCT_CODE[1]:
        faults.append(f"the ProductCode of version {FIRST_PRODUCT_CODE[0]} is no longer {FIRST_PRODUCT_CODE[1]}")
    if root.get("UpgradeCode") != UPGRADE_CODE:
        faults.append(f"ApplicationPackage UpgradeCode is {root.get('UpgradeCode')!r}, expected {UPGRADE_CODE}")
    return faults


def check_package(root, version):
    faults = []
    if root.tag != "ApplicationPackage":
        return [f"the root element is {root.tag}, not ApplicationPackage"]
    want = {"SchemaVersion": "1.0", "AppVersion": version, "HelpFile": "./" + HELP_FILE}
    for name, value in want.items():
        if root.get(name) != value:
            faults.append(f"ApplicationPackage {name} is {root.get(name)!r}, expected {value!r}")
    faults += check_identity(root, version)
    for name in ("Name", "Description"):
        if not root.get(name):
            faults.append(f"ApplicationPackage has no {name}")
    company = root.findall("CompanyDetails")
    if len(company) != 1 or company[0].get("URL") != WEBSITE or not company[0].get("Name"):
        faults.append(f"CompanyDetails must be one element with a Name and URL {WEBSITE!r}")
    return faults


def components(root):
    """[(year, module name, series min, series max, entry)], faults."""
    found, faults = [], []
    for i, block in enumerate(root.findall("Components"), 1):
        requirements, entries = block.findall("RuntimeRequirements"), block.findall("ComponentEntry")
        if len(requirements) != 1 or len(entries) != 1:
            faults.append(f"Components {i}: needs one RuntimeRequirements and one ComponentEntry")
            continue
        r, entry = requirements[0], entries[0]
        match = MODULE.fullmatch(entry.get("ModuleName", ""))
        if not match:
            faults.append(f"Components {i}: ModuleName {entry.get('ModuleName')!r} is not ./Contents/kelpora_YYYY.arx")
            continue
        where = match[1]
        if (r.get("OS"), r.get("Platform")) != ("Win64", "AutoCAD*"):
            faults.append(f"{where}: OS {r.get('OS')!r} Platform {r.get('Platform')!r}, expected Win64 and AutoCAD*")
        if entry.get("LoadOnCommandInvocation") != "True" or not entry.get("AppName"):
            faults.append(f"{where}: needs an AppName and LoadOnCommandInvocation=\"True\"")
        low, high = r.get("SeriesMin", ""), r.get("SeriesMax", "")
        if low not in SERIES or high not in SERIES or key(low) > key(high):
            faults.append(f"{where}: the range {low!r} to {high!r} is not one of AutoCAD series")
            continue
        description = f"kelpora for AutoCAD {releases.range_text(low, high)}"
        if entry.get("AppDescription") != description:
            faults.append(f"{where}: AppDescription {entry.get('AppDescription')!r}, expected {description!r}")
        found.append((int(match[2]), match[1], low, high, entry))
    return found, faults


def check_ranges(found):
    faults = []
    for series in SERIES:
        serving = [name for _, name, low, high, _ in found if key(low) <= key(series) <= key(high)]
        year = releases.file_for(series, TABLE)
        expected = [f"kelpora_{year}.arx"] if year else []
        if len(serving) > 1:
            faults.append(f"ranges: {series} is served by {' and '.join(serving)} (overlap)")
        elif key(FIRST) <= key(series) <= key(LAST) and not serving:
            faults.append(f"ranges: no file serves {series} (AutoCAD {SERIES[series]}), a gap")
        elif serving != expected:
            faults.append(f"ranges: {series} is served by {serving or 'nothing'}, expected {expected or 'nothing'}")
    return faults


def check_files(bundle, names):
    """The bundle holds its package file, the licence, the help file and the named modules, and nothing else."""
    expected = sorted(["PackageContents.xml", "LICENSE.txt", HELP_FILE] + [f"Contents/{n}" for n in set(names)])
    present = sorted(p.relative_to(bundle).as_posix() for p in bundle.rglob("*") if p.is_file())
    faults = [f"files: {name} is missing" for name in expected if name not in present]
    faults += [f"files: {name} is not of the bundle" for name in present if name not in expected]
    licence = bundle / "LICENSE.txt"
    if licence.is_file() and licence.read_bytes() != (REPO / "LICENSE").read_bytes():
        faults.append("LICENSE.txt: differs from the repository's LICENSE")
    return faults


def check_modules(bundle, dist, found):
    faults = []
    names = [name for _, name, *_ in found]
    expected = sorted(f"kelpora_{year}.arx" for year in releases.ranges(TABLE))
    if sorted(names) != expected:
        faults.append(f"components: modules {sorted(names)}, expected one for each of {expected}")
    faults += check_files(bundle, names)
    for year, name, _, _, entry in found:
        module, original = bundle / "Contents" / name, dist / name
        if not module.is_file() or not original.is_file():
            faults.append(f"{name}: missing in the bundle or in {dist}")
            continue
        data = module.read_bytes()
        if data != original.read_bytes():
            faults.append(f"{name}: the bundle's copy differs from {original}")
        faults += check_commands(name, entry, wide_strings(data))
        if WEBSITE not in wide_strings(data):
            faults.append(f"{name}: does not carry the package's web address {WEBSITE}")
    return faults


def check_commands(name, entry, strings):
    """The Commands block names what the file registers: its one name of each shape."""
    blocks = entry.findall("Commands")
    listed = blocks[0].findall("Command") if len(blocks) == 1 else []
    if len(listed) != 1:
        return [f"{name}: needs one Commands block with one Command, as the file registers one command"]
    stated = {"GroupName": blocks[0].get("GroupName"), "Global": listed[0].get("Global"), "Local": listed[0].get("Local")}
    faults = []
    for attribute, shape in NAME_SHAPES.items():
        in_file = sorted(s for s in strings if shape.fullmatch(s))
        if in_file != [stated[attribute]]:
            faults.append(f"{name}: Commands {attribute} is {stated[attribute]!r}, the file carries {in_file}")
    return faults


class HelpSections(html.parser.HTMLParser):
    """{lang: ([h2 heading], [lines of the options block])} of a help page's sections."""

    def __init__(self):
        super().__init__()
        self.sections, self.lang, self.into = {}, None, None
        self.texts = {}  # {lang: all the section's text}

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "section":
            self.lang = attributes.get("lang")
            self.sections[self.lang] = ([], [])
            self.texts[self.lang] = ""
        elif self.lang and tag == "h2":
            self.into = self.sections[self.lang][0]
            self.into.append("")
        elif self.lang and tag == "pre" and attributes.get("class") == "options":
            self.into = self.sections[self.lang][1]
            self.into.append("")

    def handle_endtag(self, tag):
        if tag in ("h2", "pre"):
            self.into = None
        elif tag == "section":
            self.lang = None

    def handle_data(self, data):
        if self.lang:
            self.texts[self.lang] += data
        if self.into is not None:
            self.into[-1] += data


def help_page_options(name):
    """The option lines of the HELP page the command prints (tests/expected/), as the page indents them."""
    text = (REPO / "tests/expected" / name).read_text(encoding="utf-8").replace("{site}", WEBSITE)
    block = text.split("\n\n")[2].splitlines()[1:]  # title, description, then the options
    return [line.strip() for line in block]


def check_help(bundle):
    page = bundle / HELP_FILE
    if not page.is_file():
        return []  # check_files names it
    parser = HelpSections()
    parser.feed(page.read_text(encoding="utf-8"))
    faults = []
    for lang, headings in HELP_SECTIONS.items():
        if lang not in parser.sections:
            faults.append(f"help: no section in {lang}")
            continue
        seen, options = parser.sections[lang]
        seen = [h.strip() for h in seen]
        faults += [f"help ({lang}): no section {h!r}" for h in headings if h not in seen]
        lines = [line.strip() for line in "".join(options).strip().splitlines()]
        expected = help_page_options(HELP_PAGES[lang])
        if lines != expected:
            faults.append(f"help ({lang}): the option lines {lines} are not those of the HELP page {expected}")
        stated = [float(n) for n in INTERVAL_SENTENCES[lang].findall(" ".join(parser.texts[lang].split()))]
        if plugin_interval_s() is None:
            faults.append("memory/auto.h: no constexpr uint32_t autoIntervalMs = N; to compare the help file with")
        elif stated != [plugin_interval_s()]:
            faults.append(f"help ({lang}): the automatic mode's interval is stated as {stated} s, "
                          f"the plug-in's is {plugin_interval_s()} s (memory/auto.h)")
    return faults


def check_bundle(dist):
    bundle = dist / "kelpora.bundle"
    try:
        root = ET.parse(bundle / "PackageContents.xml").getroot()
    except (OSError, ET.ParseError) as error:
        return [f"PackageContents.xml: {error}"]
    version = TABLE["version"]
    found, faults = components(root)
    return (autocad_series.unknown(TABLE) + check_package(root, version) + faults + check_ranges(found) + check_modules(bundle, dist, found) +
            check_help(bundle))


def main(argv):
    dist = Path(argv[1]) if len(argv) > 1 else REPO / "dist"
    if not (dist / "kelpora.bundle").is_dir():
        print(f"check_bundle.py: no bundle in {dist}/ yet; run scripts/build first.", file=sys.stderr)
        return 1
    faults = check_bundle(dist)
    for fault in faults:
        print(fault)
    print(f"FAILED: {dist}/kelpora.bundle does not pass" if faults else f"ok: {dist}/kelpora.bundle passes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
