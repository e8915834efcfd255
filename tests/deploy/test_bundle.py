#!/usr/bin/python3
"""The bundle check accepts the bundle as built and rejects one with a fault
put in, as an administrator's mistake or a build fault would put it.

    KELPORA_DIST=DIST test_bundle.py      (default: dist/ of the repository)
"""
import os
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from mutation_check import Checks  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "builds"))
import check_bundle  # noqa: E402
import help_page  # noqa: E402
import releases  # noqa: E402

TABLE = releases.load()
SITE = TABLE["site"]
CODE = releases.product_code(TABLE["version"])
# The automatic mode's interval as the help file states it in each language.
INTERVAL = help_page.interval_words(round(check_bundle.plugin_interval_s() * 1000))

CHECKER = Path(__file__).with_name("check_bundle.py")
DIST = Path(os.environ.get("KELPORA_DIST", Path(__file__).resolve().parents[2] / "dist"))
XML = "kelpora.bundle/PackageContents.xml"
HELP = "kelpora.bundle/Contents/Help/kelpora.html"

# file in DIST, text or bytes replaced (once), replacement, what the checker must say
MUTATIONS = (
    (XML, 'SeriesMin="R24.3" SeriesMax="R24.3"', 'SeriesMin="R24.2" SeriesMax="R24.3"', "R24.2 is served by kelpora_2021.arx and kelpora_2024.arx"),
    (XML, 'SeriesMin="R23.0" SeriesMax="R23.1"', 'SeriesMin="R23.1" SeriesMax="R23.1"', "no file serves R23.0"),
    (XML, 'SeriesMin="R21.0" SeriesMax="R21.0"', 'SeriesMin="R20.1" SeriesMax="R21.0"', "R20.1 is served by"),
    (XML, 'SeriesMin="R26.0" SeriesMax="R26.0"', 'SeriesMin="R26.0" SeriesMax="R26.1"', "range"),
    (XML, 'Platform="AutoCAD*" SeriesMin="R22.0"', 'Platform="ACLT" SeriesMin="R22.0"', "Platform 'ACLT'"),
    (XML, 'Local="dizezoraruv_2026"', 'Local="dizezoraruv_2025"', "Commands Local is 'dizezoraruv_2025'"),
    (XML, 'GroupName="DIZEZORARUV_2017_COMMANDS"', 'GroupName="DIZEZORARUV_COMMANDS"', "Commands GroupName"),
    (XML, 'Global="DIZEZORARUV_2020_RUN"', 'Global="DIZEZORARUV_2020"', "Commands Global"),
    (XML, "./Contents/kelpora_2018.arx", "./Contents/kelpora_2017.arx", "modules"),
    (XML, 'kelpora_2027.arx" LoadOnCommandInvocation="True"', 'kelpora_2027.arx" LoadOnCommandInvocation="False"',
     "LoadOnCommandInvocation"),
    (XML, 'AppDescription="kelpora for AutoCAD R21.0"', 'AppDescription="kelpora for AutoCAD R21.0 to R21.0"',
     "AppDescription 'kelpora for AutoCAD R21.0 to R21.0'"),
    (XML, 'AppDescription="kelpora for AutoCAD R24.0 to R24.2"', 'AppDescription="kelpora for AutoCAD R24.0"',
     "AppDescription 'kelpora for AutoCAD R24.0'"),
    (XML, f'URL="{SITE}"', 'URL="https://example.com/"', "CompanyDetails"),
    # the code of another version, the code fixed for good before versions had their own, a new UpgradeCode
    (XML, f'ProductCode="{CODE}"', f'ProductCode="{releases.product_code("1.0.1")}"', "not that of version"),
    (XML, f'ProductCode="{CODE}"', 'ProductCode="{1C23AECF-B65A-4ECD-B557-DA097E18D002}"', "not that of version"),
    (XML, 'UpgradeCode="{4810CCF6', 'UpgradeCode="{5810CCF6', "UpgradeCode"),
    (XML, 'HelpFile="./Contents/Help/kelpora.html"', 'HelpFile="./Contents/kelpora.html"', "HelpFile"),
    # the help file: an option line that drifted from the catalogue's, in each language; a section left out
    (HELP, b"AUTO     - Enable automatic memory freeing when AutoCAD is minimized",
     b"AUTO     - Enable automatic memory freeing", "help (en): the option lines"),
    (HELP, "关闭  - 禁用自动内存释放".encode(), "关闭  - 关闭".encode(), "help (zh-Hans): the option lines"),
    (HELP, "<h2>卸载</h2>".encode(), "<h3>卸载</h3>".encode(), "help (zh-Hans): no section '卸载'"),
    # the interval of automatic mode stated otherwise than the plug-in's, in each language
    (HELP, f"once every {INTERVAL['en']}".encode(), b"once every 7 seconds", "help (en): the automatic mode's interval"),
    (HELP, f"最多每 {INTERVAL['zh']}一次".encode(), "最多每 7 秒一次".encode(),
     "help (zh-Hans): the automatic mode's interval"),
    (HELP, b'<section id="en" lang="en">', b'<section id="en" lang="de">', "help: no section in en"),
    ("kelpora.bundle/LICENSE.txt", b"MIT License", b"ISC License", "LICENSE.txt: differs"),
    (XML, "</ApplicationPackage>", "</ApplicationPackag>", "PackageContents.xml"),
    ("kelpora.bundle/Contents/kelpora_2024.arx", "[dizezoraruv_2024 run]".encode("utf-16-le"),
     "[dizezoraruv_2024 RUN]".encode("utf-16-le"), "the bundle's copy differs"),
)


class CheckBundle(Checks, unittest.TestCase):
    CHECKER, DIST, MUTATIONS = CHECKER, DIST, MUTATIONS

    def test_rejects_a_missing_or_a_stray_file(self):
        # (file removed, or None; file added, or None; what the checker must say)
        for removed, added, point in ((HELP, None, "files: Contents/Help/kelpora.html is missing"),
                                      ("kelpora.bundle/LICENSE.txt", None, "files: LICENSE.txt is missing"),
                                      (None, "kelpora.bundle/Contents/old.arx", "files: Contents/old.arx is not")):
            with self.subTest(point=point), tempfile.TemporaryDirectory() as tmp:
                dist = Path(tmp) / "dist"
                shutil.copytree(self.DIST, dist)
                if removed:
                    (dist / removed).unlink()
                if added:
                    (dist / added).write_bytes(b"MZ")
                result = self.run_checker(dist)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(point, result.stdout)


if __name__ == "__main__":
    unittest.main()
