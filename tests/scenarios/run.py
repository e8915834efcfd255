#!/usr/bin/python3
"""Runs the scenario tables against the simulated AutoCAD host.

Every scenario runs once for every release, as one session of the host with the
release's deliverable loaded, and every cross load once; each transcript must be
exactly the one written in scenarios.py, and the host's exit code as stated.
The bundles of bundle_documents.py run once each, on the host of 2026.

By default the Windows host runs under Wine with the deliverables in dist/
(the prefix, WINEPREFIX, is made beforehand by scripts/lib/wine.sh). --native
runs the same scenarios on the native host with the native plug-in builds, for
a quick check of the host's command line; the cross loads are Windows only.
--bundle runs only the sessions of the bundle, on a bundle installed elsewhere
(tests/deploy/test_msi.py gives it the folder that the package installed).
"""

import argparse
import concurrent.futures
import dataclasses
import difflib
import fcntl
import os
import re
import signal
import struct
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the tree
ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder
sys.path.insert(0, str(ROOT / "builds"))
import bundle  # noqa: E402  (builds/bundle.py: the native bundle is made here)
import fixtures  # noqa: E402
import bundle_documents  # noqa: E402
import bundle_scenarios  # noqa: E402
import scenarios  # noqa: E402
SESSION_LIMIT_S = 300  # a hung session fails instead of blocking the run
# Nothing of this run sends SIGKILL. The prefix's Wine server does: Wine's
# exit path closes the process's connection to the server before it runs the
# C library's exit(), and the server kills a process still there half a
# second later. On a busy machine a host's exit() was seen waiting that long
# for the loader's lock, held by a thread of the host that was ending too.
KILLED = ("ended by SIGKILL from the prefix's Wine server: Wine's exit path had closed the host's connection to "
          "the server, and the host's exit() had not ended half a second later (a busy machine)")


@dataclasses.dataclass(frozen=True)
class Target:
    plugin_suffix: str
    plugin_dir: str

    def plugin_name(self, year):
        return f"kelpora_{year}{self.plugin_suffix}"

    def plugin_path(self, year):
        return f"{self.plugin_dir}/{self.plugin_name(year)}"


class WineTarget(Target):
    def __init__(self):
        super().__init__(".arx", "dist")
        self.bundle = "dist/kelpora.bundle"  # made by scripts/build
        self.wine = os.environ.get("KELPORA_WINE", "/usr/lib/wine/wine64")
        self.hosts = ROOT / "build/windows-hosts/hosts"

    def host_dir(self, host):
        return self.hosts.parent / "hosts-mixed" / host if "+" in host else self.hosts / host

    def command(self, host, arguments):
        return [self.wine, str(self.host_dir(host) / "simhost.exe"), *arguments]

    def prepare(self):
        # Other runs of this file prepare the same at the same time (the Wine
        # sessions, the installer's test) and may be running hosts on it: each
        # file is replaced whole, and only when it differs.
        # The 2020 host with the 2018 host DLLs beside its own.
        mixed = self.host_dir("2020+2018")
        wanted = {p.name: p for p in (self.hosts / "2020").iterdir() if p.is_file()}
        wanted.update((dll, self.hosts / "2018" / dll) for dll in ("ac1st22.dll", "acdb22.dll"))
        for name, origin in wanted.items():
            put(mixed / name, origin.read_bytes(), origin.stat().st_mode)
        for stale in (p for p in mixed.iterdir() if p.name not in wanted and not p.name.endswith(".new")):
            stale.unlink(missing_ok=True)
        # The 2026 deliverable with other bytes 2 to 5 in acrxGetApiVersion than it returns.
        image = bytearray((ROOT / "dist/kelpora_2026.arx").read_bytes())
        at = export_file_offset(image, b"acrxGetApiVersion") + 2
        image[at:at + 4] = struct.pack("<I", 0x180000)
        put(ROOT / scenarios.PATCHED_VERSION_FILE, bytes(image))
        # The 2026 deliverable calling removeGroup one slot too low (call [r8 + 144] made [r8 + 136]).
        image = (ROOT / "dist/kelpora_2026.arx").read_bytes()
        call = bytes.fromhex("41ff9090000000")
        assert image.count(call) == 1, "the removeGroup call is not where the fixture expects it"
        put(ROOT / scenarios.WRONG_SLOT_FILE, image.replace(call, bytes.fromhex("41ff9088000000")))
        # A module laid out as MSVC lays one out, built by the deliverables' toolchain, one build at a time.
        module = ROOT / "build/msvc-module"
        (ROOT / "build/locks").mkdir(parents=True, exist_ok=True)
        with open(ROOT / "build/locks/msvc-module.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not (module / "CMakeCache.txt").exists():
                subprocess.run(["cmake", "-S", ROOT / "tests/scenarios/msvc_module", "-B", module,
                                "--toolchain", ROOT / "builds/clang-msvc.cmake", "-DCMAKE_BUILD_TYPE=Release"],
                               check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--build", module], check=True, stdout=subprocess.DEVNULL)
        start_wine()


def start_wine():
    """One Wine server for every session, with Wine's helper programs, the
    desktop process first, running before any session (scripts/lib/wine.sh
    start_wine): a session that starts them gives them its standard error, and
    fifteen sessions that find no desktop each start one."""
    subprocess.run(["bash", "-c", ". scripts/lib/common.sh && . scripts/lib/packages.sh && . scripts/lib/wine.sh && "
                    "start_wine"], cwd=ROOT, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def export_file_offset(image, name):
    """Where the code of an export of a PE32+ image stands in the file."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    export_rva = struct.unpack_from("<I", image, optional + 112)[0]
    table = [struct.unpack_from("<8xIIxxxxI", image, optional + optional_size + 40 * i) for i in range(sections)]

    def offset(rva):
        for size, address, raw in table:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError(f"no section holds {rva:#x}")

    directory = offset(export_rva)
    count, functions, names, ordinals = struct.unpack_from("<IIII", image, directory + 24)
    for i in range(count):
        text = offset(struct.unpack_from("<I", image, offset(names) + 4 * i)[0])
        if image[text:text + len(name) + 1] == name + b"\0":
            ordinal = struct.unpack_from("<H", image, offset(ordinals) + 2 * i)[0]
            return offset(struct.unpack_from("<I", image, offset(functions) + 4 * ordinal)[0])
    raise ValueError(f"no export {name}")


class NativeTarget(Target):
    def __init__(self, build):
        super().__init__(".so", build)
        self.bundle = f"{build}/kelpora.bundle"

    def command(self, host, arguments):
        return [str(ROOT / self.plugin_dir / f"simhost/simhost_{host}"), *arguments]

    def prepare(self):
        # The bundle of the native modules that this build has.
        built = {int(p.stem[len("kelpora_"):]) for p in (ROOT / self.plugin_dir).glob("kelpora_*.so")}
        bundle.write_bundle(ROOT / self.bundle, ROOT / self.plugin_dir, ".so", built)


def put(path, data, mode=0o644):
    """The file made to hold data, replaced whole (a host that has it open keeps
    what it opened), and left alone when it holds it already."""
    try:
        if path.read_bytes() == data:
            return
    except FileNotFoundError:
        path.parent.mkdir(parents=True, exist_ok=True)
    fresh = path.with_name(f"{path.name}.{os.getpid()}.{threading.get_ident()}.new")
    fresh.write_bytes(data)
    fresh.chmod(mode & 0o7777)
    os.replace(fresh, path)


def fill(template, values):
    for key, value in values.items():
        template = template.replace("{" + key + "}", str(value))
    return template


def scenario_values(target, year, scenario):
    release = scenarios.RELEASES[year]
    heap = (f"AcPal heap: {2 * scenario.heap_answers} blocks allocated, 0 not released.\n"
            if release.host_strings else "")
    # The pieces that hold placeholders of their own go in first.
    return {
        "closing": scenarios.CLOSING, "init_calls": scenarios.INIT_CALLS,
        "help_en": scenarios.HELP_EN, "help_zh": scenarios.HELP_ZH,
        "prompt": scenarios.PROMPT, "prompt_zh": scenarios.PROMPT_ZH,
        "year": year, "api": release.api, "release": release.release, "resource": release.resource,
        "arx": target.plugin_name(year), "arx_path": target.plugin_path(year), "heap": heap,
        "a127": "a" * 127, "a128": "a" * 128, "site": scenarios.SITE,
    }


@dataclasses.dataclass
class Session:
    title: str
    command: list
    typed: str
    expected: str
    exit_code: int
    cwd: Path = ROOT
    quiet_stderr: bool = False
    env: dict = dataclasses.field(default_factory=dict)  # on top of the caller's
    # (what to do, the text to wait for): done once the host has printed that
    # text, before anything is typed.
    between: tuple = None
    # (the folder of the host's test pause, [(the file it makes, what to do, the file to make then)...]):
    # each change made where the host's load waits (KELPORA_TEST_LOAD_PAUSE), in turn.
    pauses: tuple = None


def session_tables(target, years, with_cross_loads):
    """The sessions to run, by the table they come from (its name)."""
    tables = {"scenarios.SCENARIOS": list(scenario_sessions(target, years)),
              "scenarios.BAD_INPUTS": list(bad_input_sessions(target, years)),
              "bundle_scenarios.AUTOLOADS": list(autoload_sessions(target, years)),
              **bundle_sessions(target)}
    if with_cross_loads:
        tables["scenarios.CROSS_LOADS"] = [
            Session(f"host {cross.host} loading {cross.argument}", target.command(cross.host, [cross.argument]), "",
                    cross.transcript, cross.exit_code) for cross in scenarios.CROSS_LOADS]
    return tables


def scenario_sessions(target, years):
    for scenario in scenarios.SCENARIOS:
        for year in years:
            values = scenario_values(target, year, scenario)
            yield Session(f"{year}: {scenario.name}",
                          target.command(str(year), [target.plugin_path(year)]),
                          fill(scenario.typed, values),
                          fill(scenarios.OPENING + scenario.transcript, values), 0)


def bad_input_sessions(target, years):
    words = scenarios.TARGET_WORDS["windows" if isinstance(target, WineTarget) else "native"]
    for bad in scenarios.BAD_INPUTS:
        if bad.windows_only and not isinstance(target, WineTarget):
            continue
        for year in (y for y in bad.years if y in years):
            source = ROOT / target.plugin_path(year)
            # Damaged copies live in the build tree: dist/ holds the deliverables alone.
            kind = "wine" if isinstance(target, WineTarget) else Path(target.plugin_dir).name
            argument, found = fixtures.make(bad.file, source, ROOT / "build/fixtures" / kind / "bad-inputs",
                                            isinstance(target, WineTarget))
            release = scenarios.RELEASES[year]
            values = {"astral64_outcome": words["astral64"], **words, **scenario_values(target, year, bad), **found,
                      "file": argument, "base": Path(argument).name, "astral63": "\U0001F600" * 63,
                      "astral64": "\U0001F600" * 64,
                      "empty_heap": "AcPal heap: 0 blocks allocated, 0 not released.\n" if release.host_strings else ""}
            yield Session(f"{year}: {bad.name}", target.command(str(year), [argument]), fill(bad.typed, values),
                          fill(_banner(year, release.release) + bad.transcript, values), bad.exit_code,
                          source.parent if bad.in_plugin_folder else ROOT)


def autoload_sessions(target, years):
    """Every series started with the bundle installed (bundle_scenarios.py)."""
    for row in bundle_scenarios.AUTOLOADS:
        if row.host in years:
            title, host, arguments, typed, expected, code = bundle_scenarios.session(row, target.plugin_name, target.bundle)
            yield Session(title, target.command(host, arguments), typed, expected, code)


def bundle_sessions(target):
    """The documents and layouts of bundle_documents.py, each as its own bundle: a table of each."""
    return {"bundle_documents.DOCUMENTS": list(document_sessions(target)),
            "bundle_documents.LAYOUTS": list(layout_sessions(target)),
            "bundle_documents.RANGES": list(range_sessions(target))}


# The one copy of each generated document, which every bundle of every run links
# to (bundle_documents.stored); the fault tests' copies of the tree pass theirs (--documents).
DOCUMENTS = ROOT / "build/fixtures/documents"
# --named: the bundles of other sessions are not made (a fault test runs one session of hundreds).
NAMED = None


def _wanted(title):
    return NAMED is None or NAMED in title


def _bundles(target):
    kind = "wine" if isinstance(target, WineTarget) else Path(target.plugin_dir).name
    return ROOT / "build/fixtures" / kind / "bundles"


def _bundle_sources(target):
    """What each bundle of bundle_documents.py is made from: the autoload row of
    its series, its folder, the installed bundle's document and the module."""
    row = next(r for r in bundle_scenarios.AUTOLOADS if r.series == bundle_documents.SERIES)
    folder = _bundles(target)
    text = (ROOT / target.bundle / "PackageContents.xml").read_text(encoding="utf-8")
    return row, folder, text, ROOT / target.plugin_path(bundle_documents.YEAR)


def document_sessions(target):
    docs = bundle_documents
    row, folder, text, module = _bundle_sources(target)
    docs.prune_store(DOCUMENTS)
    for document in docs.DOCUMENTS:
        title = f"bundle document: {document.name}"
        if not _wanted(title):
            continue
        bundle = str(docs.make_document(document, folder / "documents", text, module, DOCUMENTS))
        if document.accepted:
            _, host, arguments, typed, expected, code = bundle_scenarios.session(row, target.plugin_name, bundle)
        else:
            # The rule's refusals in its words on both hosts; a parser's in its own.
            host, arguments, typed, expected, code = bundle_scenarios.refused(
                row, bundle, "its PackageContents.xml is refused: " + (document.refusal or "{*}"))
        yield Session(title, target.command(host, arguments), typed, expected, code)


def range_sessions(target):
    docs = bundle_documents
    row, folder, text, module = _bundle_sources(target)
    for served in docs.RANGES:
        if not _wanted(f"bundle range: {served.name}"):
            continue
        bundle = str(docs.make_document(served, folder / "ranges", text, module, DOCUMENTS))
        case = row if served.shown else dataclasses.replace(row, served_by=0)
        _, host, arguments, typed, expected, code = bundle_scenarios.session(case, target.plugin_name, bundle,
                                                                        range_shown=served.shown)
        yield Session(f"bundle range: {served.name}", target.command(host, arguments), typed, expected, code)


def layout_sessions(target):
    docs = bundle_documents
    row, folder, text, module = _bundle_sources(target)
    for layout in docs.LAYOUTS:
        title = f"bundle layout: {layout.name}"
        if not _wanted(title):
            continue
        bundle, values, swap = docs.make_layout(layout, folder / "layouts", text, module, isinstance(target, WineTarget),
                                                DOCUMENTS)
        if layout.at_load:
            if isinstance(target, WineTarget):
                host, arguments, typed, expected, code = bundle_scenarios.load_refused(
                    row, target.plugin_name, bundle, layout.load_refusal, values["module"], values["loads"])
            else:
                _, host, arguments, typed, expected, code = bundle_scenarios.session(row, target.plugin_name, bundle)
            pause = Path(bundle).parent / "pause"
            pause.mkdir()
            at_check, at_compare = swap
            seen = "Z:" + str(pause).replace("/", "\\") if isinstance(target, WineTarget) else str(pause)
            yield Session(title, target.command(host, arguments), typed, expected, code,
                          env={"KELPORA_TEST_LOAD_PAUSE": seen},
                          pauses=(pause, [("checked", at_check, "load"), ("loaded", at_compare, "compare")]))
            continue
        if swap:
            host, arguments, typed, expected, code = bundle_scenarios.load_refused(
                row, target.plugin_name, bundle, fill(layout.load_refusal, values), values["module"],
                values["loads"])
            yield Session(title, target.command(host, arguments), typed, expected, code,
                          between=(swap, "loaded on first use"))
            continue
        if not layout.refusal:
            _, host, arguments, typed, expected, code = bundle_scenarios.session(row, target.plugin_name, bundle,
                                                                                 values["module"])
        else:
            host, arguments, typed, expected, code = bundle_scenarios.refused(row, bundle, fill(layout.refusal, values))
        yield Session(title, target.command(host, arguments), typed, expected, code)
    if isinstance(target, WineTarget):
        # MSXML 6 that does not start (its DLL disabled, as a prefix without it
        # would have it): a refusal in words and exit 1, not a crash.
        host, arguments, typed, expected, code = bundle_scenarios.refused(
            row, target.bundle, "its PackageContents.xml is refused: MSXML 6 is not available ({*})")
        overrides = ";".join(filter(None, [os.environ.get("WINEDLLOVERRIDES", ""), "msxml6=d"]))
        yield Session("bundle: MSXML 6 does not start", target.command(host, arguments), typed, expected, code,
                      env={"WINEDLLOVERRIDES": overrides})


def _banner(year, release):
    return f"AutoCAD {year} (simulated host, release {release}). HELP lists the host commands.\n"


# What a placeholder of an expected transcript stands for.
PLACEHOLDERS = {
    "{MB}": r"\d+\.\d\d",  # an amount that Windows measured, with two decimals
    # the report of a real trim: Windows may release a little between the two
    # measurements, or nothing
    "{MEASURED}": r"(?:Released memory: |memory now )\d+\.\d\d",
    "{*}": r"[^\n]*",  # the rest of a line in a parser's own words
}


def matches(expected, actual):
    pieces = re.split("(" + "|".join(re.escape(key) for key in PLACEHOLDERS) + ")", expected)
    pattern = "".join(PLACEHOLDERS.get(piece) or re.escape(piece) for piece in pieces)
    return re.fullmatch(pattern, actual, re.DOTALL) is not None


def execute(session):
    """Runs the session's host once: its exit code (None on a time-out), standard output and error."""
    # Output goes to files, not pipes: Wine's helper processes inherit the
    # handles and outlive the session, so a pipe would not end with it.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            # Typed text may hold bytes that are not UTF-8, written as surrogate escapes.
            # Wine reads the command line's bytes in the locale's character set:
            # UTF-8, whatever the caller's, so that a path of any name arrives whole.
            typed = session.typed.encode("utf-8", "surrogateescape")
            env = {**os.environ, "LC_ALL": "C.UTF-8", **session.env}
            if session.between:
                code = _run_between(session, typed, out, err, env)
            elif session.pauses:
                code = _run_paused(session, typed, out, err, env)
            else:
                done = subprocess.run(session.command, input=typed, stdout=out, stderr=err, cwd=session.cwd, env=env,
                                      timeout=SESSION_LIMIT_S)
                code = done.returncode
        except subprocess.TimeoutExpired:
            code = None
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def _run_between(session, typed, out, err, env):
    """The session's host, its input held back until it has printed the awaited
    text and the session's change is made: its exit code."""
    change, awaited = session.between
    with subprocess.Popen(session.command, stdin=subprocess.PIPE, stdout=out, stderr=err, cwd=session.cwd,
                          env=env) as host:
        deadline = time.monotonic() + SESSION_LIMIT_S
        while awaited.encode() not in Path(f"/proc/self/fd/{out.fileno()}").read_bytes():
            if host.poll() is not None or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        change()
        try:
            host.communicate(typed, timeout=max(1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            host.kill()
            host.wait()
            raise
        return host.returncode


def _run_paused(session, typed, out, err, env):
    """The session's host, each change made once its load has stopped at the
    change's pause and the host then let go on: its exit code."""
    folder, steps = session.pauses
    with subprocess.Popen(session.command, stdin=subprocess.PIPE, stdout=out, stderr=err, cwd=session.cwd,
                          env=env) as host:
        host.stdin.write(typed)
        host.stdin.close()
        deadline = time.monotonic() + SESSION_LIMIT_S
        for reached, change, answer in steps:
            while not (folder / reached).exists() and host.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)
            if not (folder / reached).exists():
                break  # the host ended, or never came there: its transcript says why
            change()
            (folder / answer).touch()
        try:
            host.wait(timeout=max(1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            host.kill()
            host.wait()
            raise
        return host.returncode


def run(session):
    try:
        code, stdout, stderr = execute(session)
    except OSError as error:
        return f"cannot start {session.command[0]}: {error.strerror}"
    if code is None:
        return f"no end within {SESSION_LIMIT_S} s\n{stdout.decode(errors='replace')}"
    actual = stdout.decode("utf-8", errors="replace")
    problems = []
    if not matches(session.expected, actual):
        diff = difflib.unified_diff(session.expected.splitlines(keepends=True), actual.splitlines(keepends=True),
                                    "expected", "seen")
        # Past the two headers, a changed line shows its control characters.
        problems.append("".join(repr(line)[1:-1] + "\n" if at > 1 and line[0] in "+-" else line
                                for at, line in enumerate(diff)))
    if code != session.exit_code:
        problems.append(f"exit code {code}, expected {session.exit_code}")
    # No session runs again: a host that Wine did not start, or killed, fails, named.
    if code == -signal.SIGKILL:
        problems.append(KILLED)
    elif problems and code not in (None, 0) and not stdout and not stderr:
        problems.append("the host never spoke: Wine ended before it started the host")
    # Every message of the native host is on its standard output, once; Wine
    # writes notes of its own on standard error.
    if session.quiet_stderr and stderr:
        problems.append("the host wrote to standard error:\n" + stderr.decode(errors="replace")[-2000:])
    if problems and stderr and not session.quiet_stderr:
        problems.append("standard error:\n" + stderr.decode(errors="replace")[-2000:])
    return "\n".join(problems)


def main():
    global DOCUMENTS, NAMED
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", action="store_true", help="the native host and plug-in builds")
    parser.add_argument("--build", default="build/native", help="the native build tree (default: build/native)")
    parser.add_argument("--years", help="releases to run, comma-separated (default: all)")
    parser.add_argument("--bundle", help="only the sessions of the bundle, this installed one (a Windows path)")
    parser.add_argument("--named", help="only the sessions whose title holds this text")
    parser.add_argument("--documents", type=Path, default=DOCUMENTS,
                        help="the folder of the generated documents' one copy each (default: build/fixtures/documents)")
    options = parser.parse_args()
    DOCUMENTS = options.documents.resolve()
    NAMED = options.named

    years = [int(y) for y in options.years.split(",")] if options.years else list(scenarios.RELEASES)
    target = NativeTarget(options.build) if options.native else WineTarget()
    target.prepare()
    if options.bundle:
        target.bundle = options.bundle
        tables = {"bundle_scenarios.AUTOLOADS": list(autoload_sessions(target, years))}
    else:
        tables = session_tables(target, years, with_cross_loads=not options.native and not options.years)
    label = "native" if options.native else "wine"
    # A table that gives no session here runs nothing, and would pass.
    empty = [table for table, listed in tables.items() if not listed]
    if empty and not options.named:
        print(f"{label}: no session of {', '.join(empty)} for {', '.join(map(str, years))}")
        return 1
    todo = [session for listed in tables.values() for session in listed]
    if options.named:
        todo = [session for session in todo if options.named in session.title]
        if not todo:
            print(f"{label}: no session's title holds '{options.named}'")
            return 1
    for session in todo:
        session.quiet_stderr = options.native

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for session, problem in zip(todo, pool.map(run, todo)):
            if problem:
                failures += 1
                print(f"FAIL {session.title}\n{problem}\n", flush=True)
    print(f"{label}: {len(todo) - failures} passed, {failures} failed")
    if failures:
        return 1
    # The bundles go with a run that passed (hundreds of MB, remade by the next
    # run in a second); those of a failed run stay, for its sessions by hand. A
    # run of an installed bundle made none, and leaves another run's alone.
    if not options.bundle:
        shutil.rmtree(_bundles(target), ignore_errors=True)
        bundle_documents.prune_store(DOCUMENTS, older_than_s=0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
