#!/usr/bin/python3
"""The check of the documents' prose against the release table
(check_releases.py): it passes on the tree as it is, and in a copy whose table
gained a release (AutoCAD 2028), or whose developer documents gained a count or
a last year, it names every place that no longer agrees."""
import json
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()
sys.path.insert(0, str(ROOT / "tests/readme"))
import check_releases  # noqa: E402

NEXT = {"year": 2028, "release": 27, "seriesMin": "R27.0", "seriesMax": "R27.0", "forms": "r2026"}
# What the next release makes stale: the file, and what the check must say of the place.
STALE = [
    ("README.md", "the Install table is not the release table's"),
    ("README.md", "'all seven', and the release table has eight files"),
    ("README.md", "'seven files', and the release table has eight files"),
    ("README.md", "'after 2027', and the table's last release is 2028"),
    ("docs/binary-interface.md", "the table of the files is not the release table's"),
    ("docs/adding-a-release.md", "'2027' in the example"),
    ("docs/adding-a-release.md", "'\"release\": 27' in the example"),
    ("docs/adding-a-release.md", "'0x1B0000' in the example"),
    ("docs/adding-a-release.md", "'{27, 0, 2028}' in the example"),
]
# Prose added to a developer document, and the start of what the check must say of it.
ADDED = [
    ("It builds the seven files.", "'seven files': a count or a last year of the releases"),
    ("It builds 7 deliverables.", "'7 deliverables': a count"),
    ("Nothing is built after\n2027.", "'after 2027': a count or a last year"),
    ("Nothing is built before 2017.", "'before 2017': a count or a last year"),
]


class ReleaseProse(unittest.TestCase):
    def copy(self):
        root = Path(tempfile.mkdtemp(prefix="release-prose."))
        self.addCleanup(shutil.rmtree, root, True)
        shutil.copy2(ROOT / "README.md", root)
        shutil.copytree(ROOT / "docs", root / "docs")
        (root / "builds").mkdir()
        shutil.copy2(ROOT / "builds/releases.json", root / "builds")
        return root

    def test_the_tree_as_it_is_agrees(self):
        self.assertEqual(check_releases.problems(ROOT), [])

    def test_a_release_added_to_the_table_makes_every_stale_place_fail(self):
        root = self.copy()
        table = json.loads((root / "builds/releases.json").read_text())
        table["releases"].append(NEXT)
        (root / "builds/releases.json").write_text(json.dumps(table))
        found = check_releases.problems(root)
        for path, said in STALE:
            with self.subTest(path=path, said=said):
                self.assertTrue(any(f.startswith(f"{path}:") and said in f for f in found), "\n".join(found))
        self.assertEqual(sum(f.startswith("README.md:") and "after 2027" in f for f in found), 2, "\n".join(found))

    def test_a_count_or_a_last_year_in_a_developer_document_fails(self):
        for prose, said in ADDED:
            with self.subTest(prose):
                root = self.copy()
                path = root / "docs/build.md"
                lines = path.read_text().count("\n")
                path.write_text(path.read_text() + prose + "\n")
                found = check_releases.problems(root)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(f"docs/build.md:{lines + 1}: {said}"), found)


if __name__ == "__main__":
    unittest.main()
