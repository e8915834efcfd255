"""The bundle's help file: one HTML page in English and Chinese.

Its option lines are printed by builds/help/help_texts, a native program
linked with the plug-in's own catalogue (messages/catalog.cpp), so they are
the lines of the command's HELP page, and so is the automatic mode's interval,
the plug-in's own constant (memory/auto.h); the rest of the page is written
once in builds/help/kelpora.html.in.
"""
import fcntl
import html
import string
import subprocess
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
SOURCE = REPO / "builds/help"
TOOL_TREE = REPO / "build/help"
# Where the bundle keeps it, and how PackageContents.xml names it.
PATH_IN_BUNDLE = "Contents/Help/kelpora.html"
LANGUAGES = ("en", "zh")


def help_texts():
    """({language: [option line]} as the catalogue has them, in the HELP page's order,
    the automatic mode's interval in milliseconds)."""
    # Builds side by side share the tree: one at a time configures, builds and
    # runs it, so that none relinks the program while another starts it.
    (TOOL_TREE.parent / "locks").mkdir(parents=True, exist_ok=True)
    with open(TOOL_TREE.parent / "locks/help.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (TOOL_TREE / "CMakeCache.txt").is_file():
            subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(TOOL_TREE), "-DCMAKE_CXX_COMPILER=clang++",
                            "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(TOOL_TREE)], check=True, stdout=subprocess.DEVNULL)
        out = subprocess.run([str(TOOL_TREE / "help_texts")], check=True, capture_output=True).stdout.decode("utf-8")
    lines, interval_ms = {language: [] for language in LANGUAGES}, None
    for row in out.splitlines():
        key, text = row.split("\t", 1)
        if key == "intervalMs":
            interval_ms = int(text)
        else:
            lines[key].append(text)
    return lines, interval_ms


def interval_words(interval_ms):
    """{language: the interval as the page's sentence in that language says it}."""
    seconds = f"{interval_ms / 1000:g}"
    return {"en": f"{seconds} second" + ("" if seconds == "1" else "s"), "zh": f"{seconds} 秒"}


def page(table, texts):
    """The page's bytes for the release table and what help_texts printed."""
    lines, interval_ms = texts
    template = string.Template((SOURCE / "kelpora.html.in").read_text(encoding="utf-8"))
    values = {"version": html.escape(table["version"]), "site": html.escape(table["site"])}
    for language in LANGUAGES:
        values[f"options_{language}"] = "\n".join(html.escape(line) for line in lines[language])
        values[f"interval_{language}"] = html.escape(interval_words(interval_ms)[language])
    return template.substitute(values).encode("utf-8")
