"""Sessions of the simulated AutoCAD command line, each run once per release.

Each scenario is what a user types and the exact transcript they then see:
the host echoes what it reads, so the output reads as the command history.
Placeholders in braces are filled in per release from RELEASES (the year and
the values that follow from its row of builds/releases.json); {MB} stands for
any amount with two decimals, where a real measurement of the working set is
shown, and {MEASURED} for the report of a real trim: Windows may release a
little between the two measurements or nothing, so either report's words.
"""

import dataclasses
import json
from pathlib import Path

EXPECTED = Path(__file__).resolve().parents[1] / "expected"
TABLE = json.loads((Path(__file__).resolve().parents[2] / "builds/releases.json").read_text())
SITE = TABLE["site"]


def expected_page(name):
    """A page of tests/expected/ with the site filled in and {year} kept for the release."""
    return (EXPECTED / name).read_text(encoding="utf-8").replace("{site}", SITE)


@dataclasses.dataclass(frozen=True)
class Release:
    api: str             # API version, as the host shows it
    release: int         # the number in the host DLL names
    resource: str        # how the host records the resource argument of addCommand
    host_strings: bool   # the prompt's answer comes in the host's AcString (AcPal heap)


def _release(row):
    """What the host shows of a row's build: the host's release number is
    checked against AutoCAD's own elsewhere (tests/plugin/entry_test.cpp, the
    deliverables' check), so the sessions take the table's."""
    forms = TABLE["callForms"][row["forms"]]
    return Release(f"0x{row['release'] << 16:X}", row["release"],
                   "null module" if forms["commandResource"] == "moduleHandle" else "empty resource",
                   forms["prompt"] == "acstring")


RELEASES = {row["year"]: _release(row) for row in TABLE["releases"]}

PROMPT = "Option [RUN/AUTO/OFF/LANGUAGE/WEB/HELP] <RUN>: "
PROMPT_ZH = "选项 [运行(RUN)/自动(AUTO)/关闭(OFF)/语言(LANGUAGE)/网站(WEB)/帮助(HELP)] <RUN>: "

OPENING = """\
AutoCAD {year} (simulated host, release {release}). HELP lists the host commands.
{arx} loaded, API version {api} (release {release}).
"""

# The end of the input at "Command: ": the host unloads and, in the releases
# with host strings, accounts for the AcPal heap ({heap}).
CLOSING = "Command: \n{arx} unloaded.\n{heap}"

INIT_CALLS = """\
at(DynamicLinker)
unlockApplication(set)
at(DynamicLinker)
registerAppMDIAware(set)
at(ACAD_REGISTERED_COMMANDS)
addCommand(DIZEZORARUV_{year}_COMMANDS, DIZEZORARUV_{year}_RUN, dizezoraruv_{year}, flags 0, function set, \
context null, code -1, {resource}, out null)
acedRegisterOnIdleWinMsg
"""

# The help page, the same for both hosts and the native suites, with the status line after it.
HELP_EN = expected_page("help.en.txt") + "\nAutomatic mode: DISABLED\n"
HELP_ZH = expected_page("help.zh.txt") + "\n自动模式：已禁用\n"


# The host's own HELP: its commands, then how it reads what is typed, which
# depends on whether it edits the line itself (a terminal, scripts/demo) or
# reads whole lines (piped input, as here).
HOST_HELP_START = """\
Host commands (any letter case):
  ARXLOAD file.arx            loads an ObjectARX application
  ARXUNLOAD [name]            unloads it (the last one loaded when no name is given)
  MINIMIZE                    minimises the main window
  RESTORE                     restores it
  IDLE ms                     lets the message loop run idle for that long
  CLOCK ms | REAL             sets GetTickCount's clock, which only IDLE moves; REAL: Windows'
  TRIMS                       lists the working-set trims made while idle since the last TRIMS
  FAKE call [answer ...]      the plug-in's next calls of a Windows function get these answers
  CALLS                       lists the plug-in's calls of the host since the last CALLS
  HELP                        lists these commands
  QUIT                        unloads every application and ends
  EXIT                        the same as QUIT
FAKE answers GetTickCount, IsIconic, K32EmptyWorkingSet (0 fails), K32GetProcessMemoryInfo (the
working set in bytes, 0 fails) and ShellExecuteW (32 or less fails); with no answer, it is Windows'.
Any other name runs a command of a loaded application, by its global name (also with a leading _)
or its local name. Enter alone at Command: repeats the last command of an application.
"""
HOST_HELP_LINES = """\
At a prompt a space ends the answer as Enter does; Esc alone on a line cancels.
Arrow, Home, End and function keys do nothing here: what they send is dropped from the line.
"""
HOST_HELP_EDITED = """\
At a prompt a space ends the answer at once, as Enter does. Esc cancels at once, at Command: and at
a prompt. Left, Right, Home, End, Backspace and Delete edit the line; Ctrl+U and Ctrl+W erase what
stands before the cursor, or the word before it; Up and Down recall the lines entered before;
function keys and Tab are dropped.
"""
HOST_HELP_END = """\
QUIT and EXIT work only at Command: (at an application's prompt they are its answer); Ctrl+D, the
end of input, ends anywhere.
"""


@dataclasses.dataclass(frozen=True)
class Scenario:
    name: str
    typed: str        # standard input
    transcript: str   # standard output, from the first "Command: " on
    heap_answers: int  # answers of 20 characters or more: the host string holds them on the
                       # AcPal heap, as two blocks (the text and its UTF-8 copy)


SCENARIOS = [
    Scenario(
        "registration, both command names, help page in English, then in Chinese",
        typed="""\
CALLS
dizezoraruv_{year}
HELP
DIZEZORARUV_{year}_RUN
language
_dizezoraruv_{year}_run
h
Dizezoraruv_{year}
语言
""",
        transcript="""\
Command: CALLS
{init_calls}\
Command: dizezoraruv_{year}
{prompt}HELP
{help_en}\
Command: DIZEZORARUV_{year}_RUN
{prompt}language
语言已切换为中文。
Command: _dizezoraruv_{year}_run
{prompt_zh}h
{help_zh}\
Command: Dizezoraruv_{year}
{prompt_zh}语言
Language changed to English.
{closing}""",
        heap_answers=0,
    ),
    Scenario(
        "RUN: its report line and status line, measured by Windows or as the test says",
        typed="""\
FAKE K32GetProcessMemoryInfo 734003200 209715200
dizezoraruv_{year}

FAKE K32GetProcessMemoryInfo 400000000 400000000
dizezoraruv_{year} r
FAKE K32GetProcessMemoryInfo 209715200 734003200
dizezoraruv_{year} 运行
FAKE K32GetProcessMemoryInfo 0 209715200
dizezoraruv_{year} Ru
FAKE K32GetProcessMemoryInfo 1000001 1000000
dizezoraruv_{year} RUN
dizezoraruv_{year} run

lang
FAKE K32GetProcessMemoryInfo 734003200 209715200
dizezoraruv_{year} 运
""",
        transcript="""\
Command: FAKE K32GetProcessMemoryInfo 734003200 209715200
Command: dizezoraruv_{year}
{prompt}
[dizezoraruv_{year} run] Released memory: 500.00 MB.
Automatic mode: DISABLED
Command: FAKE K32GetProcessMemoryInfo 400000000 400000000
Command: dizezoraruv_{year}
{prompt}r
[dizezoraruv_{year} run] memory now 381.47 MB.
Automatic mode: DISABLED
Command: FAKE K32GetProcessMemoryInfo 209715200 734003200
Command: dizezoraruv_{year}
{prompt}运行
[dizezoraruv_{year} run] memory now 700.00 MB.
Automatic mode: DISABLED
Command: FAKE K32GetProcessMemoryInfo 0 209715200
Command: dizezoraruv_{year}
{prompt}Ru
Automatic mode: DISABLED
Command: FAKE K32GetProcessMemoryInfo 1000001 1000000
Command: dizezoraruv_{year}
{prompt}RUN
[dizezoraruv_{year} run] Released memory: 0.00 MB.
Automatic mode: DISABLED
Command: dizezoraruv_{year}
{prompt}run
[dizezoraruv_{year} run] {MEASURED} MB.
Automatic mode: DISABLED
Command: dizezoraruv_{year}
{prompt}lang
语言已切换为中文。
Command: FAKE K32GetProcessMemoryInfo 734003200 209715200
Command: dizezoraruv_{year}
{prompt_zh}运
[dizezoraruv_{year} run] Released memory: 500.00 MB.
自动模式：已禁用
{closing}""",
        heap_answers=0,
    ),
    Scenario(
        "a trim that Windows refuses: only the failure line, in English in both languages",
        typed="""\
FAKE K32EmptyWorkingSet 0
dizezoraruv_{year}
r
dizezoraruv_{year} 语言
FAKE K32EmptyWorkingSet 0
dizezoraruv_{year} 运
""",
        transcript="""\
Command: FAKE K32EmptyWorkingSet 0
Command: dizezoraruv_{year}
{prompt}r
Failed to empty memory.
Command: dizezoraruv_{year}
{prompt}语言
语言已切换为中文。
Command: FAKE K32EmptyWorkingSet 0
Command: dizezoraruv_{year}
{prompt_zh}运
Failed to empty memory.
{closing}""",
        heap_answers=0,
    ),
    # Both hosts keep the clock that IDLE moves unless told otherwise, so that
    # the same commands print the same times on both.
    Scenario(
        "the host's clock by default, from 100000 ms: trims at the times IDLE passes",
        typed="""\
dizezoraruv_{year} a
MINIMIZE
IDLE 5000
TRIMS
""",
        transcript="""\
Command: dizezoraruv_{year}
{prompt}a
Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.
Command: MINIMIZE
Command: IDLE 5000
Command: TRIMS
Trims while idle: 3 (at 100000, 102000, 104000 ms).
{closing}""",
        heap_answers=0,
    ),
    # IDLE's last turn comes short of its time, which the turn before the next
    # "Command: " reaches: 2000 ms after a trim is 1999 and 1, 2001 is 1995 and 6.
    Scenario(
        "IDLE of times off its 10 ms step: 1 ms under the 2000 ms interval, at it, and 1 ms over",
        typed="""\
dizezoraruv_{year} a
MINIMIZE
IDLE 1999
TRIMS
IDLE 1
TRIMS
IDLE 1995
IDLE 6
TRIMS
IDLE 2001
TRIMS
""",
        transcript="""\
Command: dizezoraruv_{year}
{prompt}a
Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.
Command: MINIMIZE
Command: IDLE 1999
Command: TRIMS
Trims while idle: 1 (at 100000 ms).
Command: IDLE 1
Command: TRIMS
Trims while idle: 1 (at 102000 ms).
Command: IDLE 1995
Command: IDLE 6
Command: TRIMS
Trims while idle: 1 (at 104001 ms).
Command: IDLE 2001
Command: TRIMS
Trims while idle: 1 (at 106001 ms).
{closing}""",
        heap_answers=0,
    ),
    Scenario(
        "automatic mode: trims while minimised and idle, at most once per 2000 ms, none after OFF",
        typed="""\
CLOCK 100000
dizezoraruv_{year} a
IDLE 3000
TRIMS
MINIMIZE
IDLE 5000
TRIMS
dizezoraruv_{year} AUTO
FAKE K32GetProcessMemoryInfo 734003200 209715200
dizezoraruv_{year} r
IDLE 990
TRIMS
IDLE 10
TRIMS
RESTORE
IDLE 5000
TRIMS
dizezoraruv_{year} OFF
MINIMIZE
IDLE 5000
TRIMS
dizezoraruv_{year} o
dizezoraruv_{year} a
TRIMS
""",
        transcript="""\
Command: CLOCK 100000
Command: dizezoraruv_{year}
{prompt}a
Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.
Command: IDLE 3000
Command: TRIMS
Trims while idle: none.
Command: MINIMIZE
Command: IDLE 5000
Command: TRIMS
Trims while idle: 3 (at 103000, 105000, 107000 ms).
Command: dizezoraruv_{year}
{prompt}AUTO
Automatic dizezoraruv mode is already enabled.
Command: FAKE K32GetProcessMemoryInfo 734003200 209715200
Command: dizezoraruv_{year}
{prompt}r
[dizezoraruv_{year} run] Released memory: 500.00 MB.
Automatic mode: ENABLED
Command: IDLE 990
Command: TRIMS
Trims while idle: none.
Command: IDLE 10
Command: TRIMS
Trims while idle: 1 (at 109000 ms).
Command: RESTORE
Command: IDLE 5000
Command: TRIMS
Trims while idle: none.
Command: dizezoraruv_{year}
{prompt}OFF
Automatic dizezoraruv mode disabled.
Command: MINIMIZE
Command: IDLE 5000
Command: TRIMS
Trims while idle: none.
Command: dizezoraruv_{year}
{prompt}o
Automatic dizezoraruv mode was not enabled.
Command: dizezoraruv_{year}
{prompt}a
Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.
Command: TRIMS
Trims while idle: 1 (at 119000 ms).
{closing}""",
        heap_answers=0,
    ),
    # The loop turns idle while a command waits for its answer, as AutoCAD's
    # does, with CMDACTIVE non-zero: no trim then, though the window is
    # minimised and the interval has passed. The turns after FAKE and CLOCK are
    # told the window is restored, so that the command starts with a trim due.
    Scenario(
        "automatic mode: no trim while a command waits for its answer, a trim once it has ended",
        typed="""\
dizezoraruv_{year} a
MINIMIZE
CALLS
FAKE IsIconic 0 0
CLOCK 102000
dizezoraruv_{year}
x
AUTO
CALLS
TRIMS
FAKE IsIconic 0 0
CLOCK 104000
dizezoraruv_{year}
OFF
TRIMS
""",
        transcript="""\
Command: dizezoraruv_{year}
{prompt}a
Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.
Command: MINIMIZE
Command: CALLS
{init_calls}\
acedGetString(blanks not allowed)
acedGetVar(CMDACTIVE)
Command: FAKE IsIconic 0 0
Command: CLOCK 102000
Command: dizezoraruv_{year}
{prompt}x
{prompt}AUTO
Automatic dizezoraruv mode is already enabled.
Command: CALLS
acedGetVar(CMDACTIVE)
acedGetString(blanks not allowed)
acedGetVar(CMDACTIVE)
acedGetString(blanks not allowed)
acedGetVar(CMDACTIVE), 2 times
Command: TRIMS
Trims while idle: 2 (at 100000, 102000 ms).
Command: FAKE IsIconic 0 0
Command: CLOCK 104000
Command: dizezoraruv_{year}
{prompt}OFF
Automatic dizezoraruv mode disabled.
Command: TRIMS
Trims while idle: none.
{closing}""",
        heap_answers=0,
    ),
    Scenario(
        "WEB: nothing when the shell starts the browser, the address with its language when it fails",
        typed="""\
FAKE ShellExecuteW 2
dizezoraruv_{year} web
FAKE ShellExecuteW 33
dizezoraruv_{year} w
FAKE ShellExecuteW 32
dizezoraruv_{year} 网站
dizezoraruv_{year} 语
FAKE ShellExecuteW 0
dizezoraruv_{year} 官网
FAKE ShellExecuteW 31
dizezoraruv_{year} 官
""",
        transcript="""\
Command: FAKE ShellExecuteW 2
Command: dizezoraruv_{year}
{prompt}web
Failed to open browser. Please visit: {site}?lang=en
Command: FAKE ShellExecuteW 33
Command: dizezoraruv_{year}
{prompt}w
Command: FAKE ShellExecuteW 32
Command: dizezoraruv_{year}
{prompt}网站
Failed to open browser. Please visit: {site}?lang=en
Command: dizezoraruv_{year}
{prompt}语
语言已切换为中文。
Command: FAKE ShellExecuteW 0
Command: dizezoraruv_{year}
{prompt_zh}官网
无法打开浏览器，请访问：{site}?lang=zh
Command: FAKE ShellExecuteW 31
Command: dizezoraruv_{year}
{prompt_zh}官
无法打开浏览器，请访问：{site}?lang=zh
{closing}""",
        heap_answers=0,
    ),
    Scenario(
        "cancel, answers that name no option bring the prompt back, long answers",
        typed="""\
dizezoraruv_{year}
\x1b
dizezoraruv_{year}
x
runs
运行中
\t\t
r\tu
a
dizezoraruv_{year} \t\toff\t
FAKE K32GetProcessMemoryInfo 734003200 209715200
dizezoraruv_{year}
{a127}
{a128}
dizezoraruv_{year}
""",
        transcript="""\
Command: dizezoraruv_{year}
{prompt}
*Cancel*
Command: dizezoraruv_{year}
{prompt}x
{prompt}runs
{prompt}运行中
{prompt}\t\t
{prompt}r\tu
{prompt}a
Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.
Command: dizezoraruv_{year}
{prompt}\t\toff\t
Automatic dizezoraruv mode disabled.
Command: FAKE K32GetProcessMemoryInfo 734003200 209715200
Command: dizezoraruv_{year}
{prompt}{a127}
{prompt}{a128}
[dizezoraruv_{year} run] Released memory: 500.00 MB.
Automatic mode: DISABLED
Command: dizezoraruv_{year}
{prompt}
*Cancel*
{closing}""",
        heap_answers=2,
    ),
    Scenario(
        "unload: the command is gone and nothing is printed; a new load is in English with automatic mode off",
        typed="""\
dizezoraruv_{year} AUTO
dizezoraruv_{year} LANGUAGE
ARXLOAD {arx_path}
CALLS
ARXUNLOAD
CALLS
dizezoraruv_{year}
DIZEZORARUV_{year}_RUN
ARXUNLOAD
ARXLOAD {arx_path}
CALLS
dizezoraruv_{year} HELP
QUIT
""",
        transcript="""\
Command: dizezoraruv_{year}
{prompt}AUTO
Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.
Command: dizezoraruv_{year}
{prompt}LANGUAGE
语言已切换为中文。
Command: ARXLOAD {arx_path}
{arx} is already loaded.
Command: CALLS
{init_calls}\
acedGetString(blanks not allowed), 2 times
Command: ARXUNLOAD
{arx} unloaded.
Command: CALLS
at(ACAD_REGISTERED_COMMANDS)
removeGroup(DIZEZORARUV_{year}_COMMANDS)
acedRemoveOnIdleWinMsg
Command: dizezoraruv_{year}
Unknown command "DIZEZORARUV_{year}".
Command: DIZEZORARUV_{year}_RUN
Unknown command "DIZEZORARUV_{year}_RUN".
Command: ARXUNLOAD
No application is loaded.
Command: ARXLOAD {arx_path}
{arx} loaded, API version {api} (release {release}).
Command: CALLS
{init_calls}\
Command: dizezoraruv_{year}
{prompt}HELP
{help_en}\
Command: QUIT
{arx} unloaded.
{heap}\
""",
        heap_answers=0,
    ),
    Scenario(
        "the host's HELP, for input read as whole lines",
        typed="HELP\n",
        transcript="Command: HELP\n" + HOST_HELP_START + HOST_HELP_LINES + HOST_HELP_END + "{closing}",
        heap_answers=0,
    ),
]


# A copy of the 2026 deliverable whose acrxGetApiVersion holds 0x180000 in
# bytes 2 to 5 of its code while it still returns 0x190000 (made by run.py).
PATCHED_VERSION_FILE = "build/wine-fixtures/kelpora_2026.arx"
# The 2026 deliverable whose call of removeGroup (vtable byte offset 144) is
# made to call the slot before it: the host's vtables serve only the host's slots.
WRONG_SLOT_FILE = "build/wine-fixtures/wrong-slot/kelpora_2026.arx"

# Deliverables loaded by the host of another release, a missing file, and the
# patched copy above. The
# host of a release holds only that release's host DLLs, so a deliverable that
# needs others does not load; 2021 and 2024 share theirs and their version.
# "2020+2018" is the 2020 host with the 2018 host DLLs added beside it: the
# 2018 deliverable then loads, and the host refuses it for its API version.
@dataclasses.dataclass(frozen=True)
class CrossLoad:
    host: str
    argument: str
    transcript: str   # standard output, with no input
    exit_code: int


def _banner(year, release):
    return f"AutoCAD {year} (simulated host, release {release}). HELP lists the host commands.\n"


_END = "Command: \n"
_HEAP = "AcPal heap: 0 blocks allocated, 0 not released.\n"

CROSS_LOADS = [
    CrossLoad("2024", "dist/kelpora_2026.arx", _banner(2024, 24) +
              "kelpora_2026.arx cannot be loaded: it needs AcPal.dll and acdb25.dll, which this host does not have.\n"
              + _END, 1),
    CrossLoad("2026", "dist/kelpora_2027.arx", _banner(2026, 25) +
              "kelpora_2027.arx cannot be loaded: it needs acdb26.dll, which this host does not have.\n"
              + _END + _HEAP, 1),
    CrossLoad("2027", "dist/kelpora_2026.arx", _banner(2027, 26) +
              "kelpora_2026.arx cannot be loaded: it needs acdb25.dll, which this host does not have.\n"
              + _END + _HEAP, 1),
    CrossLoad("2026", "dist/kelpora_2024.arx", _banner(2026, 25) +
              "kelpora_2024.arx cannot be loaded: it needs ac1st24.dll and acdb24.dll, which this host does not have.\n"
              + _END + _HEAP, 1),
    CrossLoad("2018", "dist/kelpora_2017.arx", _banner(2018, 22) +
              "kelpora_2017.arx cannot be loaded: it needs ac1st21.dll and acdb21.dll, which this host does not have.\n"
              + _END, 1),
    CrossLoad("2017", "dist/kelpora_2018.arx", _banner(2017, 21) +
              "kelpora_2018.arx cannot be loaded: it needs ac1st22.dll and acdb22.dll, which this host does not have.\n"
              + _END, 1),
    CrossLoad("2021", "dist/kelpora_2020.arx", _banner(2021, 24) +
              "kelpora_2020.arx cannot be loaded: it needs ac1st23.dll and acdb23.dll, which this host does not have.\n"
              + _END, 1),
    CrossLoad("2020+2018", "dist/kelpora_2018.arx", _banner(2020, 23) +
              "kelpora_2018.arx refused: it is built for release 22 (API version 0x160000), "
              "and this host is AutoCAD 2020, release 23.\n" + _END, 1),
    CrossLoad("2024", "dist/kelpora_2021.arx", _banner(2024, 24) +
              "kelpora_2021.arx loaded, API version 0x180000 (release 24).\n" + _END +
              "kelpora_2021.arx unloaded.\n", 0),
    CrossLoad("2021", "dist/kelpora_2024.arx", _banner(2021, 24) +
              "kelpora_2024.arx loaded, API version 0x180000 (release 24).\n" + _END +
              "kelpora_2024.arx unloaded.\n", 0),
    CrossLoad("2026", "dist/kelpora_1999.arx", _banner(2026, 25) +
              "kelpora_1999.arx cannot be loaded: there is no such file.\n" + _END + _HEAP, 1),
    CrossLoad("2026", PATCHED_VERSION_FILE, _banner(2026, 25) +
              "kelpora_2026.arx refused: acrxGetApiVersion returns 0x190000 but bytes 2 to 5 of its code hold "
              "0x180000.\n" + _END + _HEAP, 1),
    CrossLoad("2026", WRONG_SLOT_FILE, _banner(2026, 25) +
              "kelpora_2026.arx loaded, API version 0x190000 (release 25).\nCommand: ", 70),
]


# Files the host must refuse, and input it must refuse or read exactly. Each
# row runs natively and under Wine: {file} is the file the host is given, made
# by fixtures.py from the release's plug-in ({arx_path}: the plug-in itself),
# {base} its name; messages in braces that the two hosts word differently come
# from TARGET_WORDS. Text in typed that is not UTF-8 is written with Python's
# surrogate escapes ("\udcc0" is the byte C0).
@dataclasses.dataclass(frozen=True)
class BadInput:
    name: str
    file: str         # a fixture kind of fixtures.py, "arx" for the plug-in, or a path
    typed: str
    transcript: str   # standard output after the banner
    exit_code: int
    years: tuple = (2017, 2026)
    windows_only: bool = False
    in_plugin_folder: bool = False  # the host runs in the folder of the plug-in
    heap_answers: int = 0           # as in Scenario

_CANNOT = "{base} cannot be loaded: {why}.\nCommand: \n{empty_heap}"
_CUT = "the file is cut short: it ends at byte {cut_size}, its headers reach byte {reach}"

# What 64 characters outside the Basic Multilingual Plane are to the plug-in:
# on Windows 128 UTF-16 units, more than the 127 its buffer keeps, so the
# answer is cut and the default RUN runs; natively wchar_t is 32 bits, the
# same answer is 64 units, names no option and the prompt comes back. 63 of
# them are 126 units on Windows and name no option on either host.
TARGET_WORDS = {
    "native": {"not_module": "it is not a 64-bit shared object",
               "astral64": "{prompt}{astral64}\n{prompt}\n*Cancel*\n"},
    "windows": {"not_module": "it is not a 64-bit Windows DLL",
                "astral64": "{prompt}{astral64}\n[dizezoraruv_{year} run] Released memory: 500.00 MB.\n"
                            "Automatic mode: DISABLED\nCommand: *Cancel*\n"},
}

BAD_INPUTS = [
    BadInput("no such file", "missing", "", _CANNOT.replace("{why}", "there is no such file"), 1),
    BadInput("a folder", "folder", "", _CANNOT.replace("{why}", "it is not a file"), 1),
    BadInput("a named pipe, which no read may wait on", "fifo", "", _CANNOT.replace("{why}", "it is not a file"), 1),
    BadInput("an empty file", "empty", "", _CANNOT.replace("{why}", "{not_module}"), 1),
    BadInput("a text file", "text", "", _CANNOT.replace("{why}", "{not_module}"), 1),
    BadInput("cut to its first 100 bytes", "cut100", "", _CANNOT.replace("{why}", _CUT), 1),
    BadInput("cut to half its length", "cut_half", "", _CANNOT.replace("{why}", _CUT), 1),
    BadInput("one byte short", "cut_one", "", _CANNOT.replace("{why}", _CUT), 1),
    BadInput("cut to its DOS header", "cut_dos", "", _CANNOT.replace("{why}", _CUT), 1, windows_only=True),
    BadInput("cut one byte inside its NT headers", "cut_nt_one", "", _CANNOT.replace("{why}", _CUT), 1,
             windows_only=True),
    BadInput("cut where its NT headers end", "cut_nt", "", _CANNOT.replace("{why}", _CUT), 1, windows_only=True),
    BadInput("an import that no host DLL exports", "missing_import", "",
             _CANNOT.replace("{why}", "{missing_import}"), 1),
    BadInput("a module built as MSVC builds one: the UCRT's API sets, vcruntime140.dll, the CRT's entry point",
             "msvc_module", "", """\
MSVC-built module, init: static constructor of the 2026 module ran.
{base} loaded, API version {api} (release {release}).
Command: 
MSVC-built module, unload: static constructor of the 2026 module ran.
{base} unloaded.
{empty_heap}""", 0, years=(2026,), windows_only=True),
    BadInput("an MSVC-built module whose DLL is nowhere", "msvc_missing_dll", "",
             _CANNOT.replace("{why}", "it needs vcruntime149.dll, which this host does not have"), 1,
             years=(2026,), windows_only=True),
    BadInput("an MSVC-built module whose function its DLL does not export", "msvc_missing_function", "",
             _CANNOT.replace("{why}", "its DLLs do not export api-ms-win-crt-string-l1-1-0.dll wcslex"), 1,
             years=(2026,), windows_only=True),
    # Refused before the loader sees it: Wine's loader maps a program as a library.
    BadInput("a Windows program, not a DLL", "program", "",
             _CANNOT.replace("{why}", "it is a Windows program, not a DLL"), 1, windows_only=True),
    BadInput("a Windows image for another machine", "other_machine", "",
             _CANNOT.replace("{why}", "it is a Windows image for another machine (0x014C), not a 64-bit DLL"), 1,
             windows_only=True),
    BadInput("a negative PE header offset", "negative_lfanew", "",
             _CANNOT.replace("{why}", "its headers lie outside the file"), 1, windows_only=True),
    BadInput("an import table outside the file", "imports_outside", "",
             _CANNOT.replace("{why}", "its import table lies outside the file"), 1, windows_only=True),
    BadInput("names in the import table outside the file", "import_names_outside", "",
             _CANNOT.replace("{why}", "its import table lies outside the file"), 1, windows_only=True),
    # What the host reads of an import table is bounded: its entries (DLLs and functions), each name.
    BadInput("an import table of 100000 entries", "imports_at_limit", "",
             "{base} loaded, API version {api} (release {release}).\nCommand: \n{base} unloaded.\n{heap}", 0,
             windows_only=True),
    BadInput("an import table of 100001 entries", "imports_past_limit", "",
             _CANNOT.replace("{why}", "its import table has more than 100000 entries"), 1, windows_only=True),
    BadInput("an imported name of 4096 bytes", "import_name_at_limit", "",
             _CANNOT.replace("{why}", "its DLLs do not export kernel32.dll {long_name}"), 1, windows_only=True),
    BadInput("an imported name of 4097 bytes", "import_name_past_limit", "",
             _CANNOT.replace("{why}", "its import table has a name of more than 4096 bytes"), 1, windows_only=True),
    BadInput("a plug-in in a folder named é 中", "unicode_folder", "",
             "{arx} loaded, API version {api} (release {release}).\n{closing}", 0),
    BadInput("a bare file name in the current folder", "bare", "CALLS\n",
             "{arx} loaded, API version {api} (release {release}).\nCommand: CALLS\n{init_calls}{closing}", 0,
             in_plugin_folder=True),
    BadInput("numbers out of range or no number", "arx", """\
FAKE GetTickCount 4294967296
FAKE GetTickCount -1
FAKE IsIconic 2147483648
FAKE K32EmptyWorkingSet -2147483649
FAKE K32GetProcessMemoryInfo -1
FAKE ShellExecuteW 99999999999999999999
FAKE ShellExecuteW 12 0x
IDLE 86400001
IDLE -1
IDLE 1e3
CLOCK 4294967296
CLOCK -5
CLOCK soon
FAKE GetTickCount 4294967295
FAKE K32GetProcessMemoryInfo 9223372036854775807
CLOCK 4294967295
IDLE 0
""", """\
{arx} loaded, API version {api} (release {release}).
Command: FAKE GetTickCount 4294967296
FAKE: 4294967296 is out of range for GetTickCount: 0 to 4294967295.
Command: FAKE GetTickCount -1
FAKE: -1 is out of range for GetTickCount: 0 to 4294967295.
Command: FAKE IsIconic 2147483648
FAKE: 2147483648 is out of range for IsIconic: -2147483648 to 2147483647.
Command: FAKE K32EmptyWorkingSet -2147483649
FAKE: -2147483649 is out of range for K32EmptyWorkingSet: -2147483648 to 2147483647.
Command: FAKE K32GetProcessMemoryInfo -1
FAKE: -1 is out of range for K32GetProcessMemoryInfo: 0 to 9223372036854775807.
Command: FAKE ShellExecuteW 99999999999999999999
FAKE: 99999999999999999999 is out of range for ShellExecuteW: -9223372036854775808 to 9223372036854775807.
Command: FAKE ShellExecuteW 12 0x
FAKE: 0x is not a number.
Command: IDLE 86400001
IDLE: 86400001 is out of range: 0 to 86400000 ms (a day).
Command: IDLE -1
IDLE: -1 is out of range: 0 to 86400000 ms (a day).
Command: IDLE 1e3
IDLE needs a time in milliseconds.
Command: CLOCK 4294967296
CLOCK: 4294967296 is out of range: 0 to 4294967295 ms.
Command: CLOCK -5
CLOCK: -5 is out of range: 0 to 4294967295 ms.
Command: CLOCK soon
CLOCK needs a time in milliseconds, or REAL.
Command: FAKE GetTickCount 4294967295
Command: FAKE K32GetProcessMemoryInfo 9223372036854775807
Command: CLOCK 4294967295
Command: IDLE 0
{closing}""", 0, years=tuple(RELEASES)),
    BadInput("bytes that are not UTF-8 read as U+FFFD, never as a NUL or a surrogate", "arx",
             "\udcc0\udc80\n\udced\udca0\udc80\n\udcf4\udc90\udc80\udc80\n\udce4\udcb8x\n\x00\n"
             "dizezoraruv_{year}\nr\udcc0\udc80\nr\x00\nr\udced\udcb2\udc80\n\udce8\udcbf\n"
             "\udce8\udcbf\udcd0\udcd0\n\x1b\ndizezoraruv_{year} \udce8\udcbf\udc90\n", """\
{arx} loaded, API version {api} (release {release}).
Command: \ufffd\ufffd
Unknown command "\ufffd\ufffd".
Command: \ufffd\ufffd\ufffd
Unknown command "\ufffd\ufffd\ufffd".
Command: \ufffd\ufffd\ufffd\ufffd
Unknown command "\ufffd\ufffd\ufffd\ufffd".
Command: \ufffdx
Unknown command "\ufffdX".
Command: \ufffd
Unknown command "\ufffd".
Command: dizezoraruv_{year}
{prompt}r\ufffd\ufffd
{prompt}r\ufffd
{prompt}r\ufffd\ufffd\ufffd
{prompt}\ufffd
{prompt}\ufffd\ufffd\ufffd
{prompt}
*Cancel*
Command: dizezoraruv_{year}
{prompt}运
[dizezoraruv_{year} run] {MEASURED} MB.
Automatic mode: DISABLED
{closing}""", 0, years=tuple(RELEASES)),
    BadInput("answers outside the Basic Multilingual Plane: 16-bit units on Windows, 32-bit natively", "arx",
             "FAKE K32GetProcessMemoryInfo 734003200 209715200\ndizezoraruv_{year}\n{astral63}\n{astral64}\n\x1b\n",
             """\
{arx} loaded, API version {api} (release {release}).
Command: FAKE K32GetProcessMemoryInfo 734003200 209715200
Command: dizezoraruv_{year}
{prompt}{astral63}
{astral64_outcome}{closing}""", 0, years=tuple(RELEASES), heap_answers=2),
    # The host's own faults: numbers read in base 10 whatever their first digit,
    # typed control characters shown escaped, names resolved as AutoCAD
    # resolves them, a failed load said once on a line of its own.
    BadInput("numbers are decimal, with leading zeros too", "arx", """\
CLOCK 0100000
dizezoraruv_{year} a
MINIMIZE
IDLE 010
IDLE 01990
IDLE 10
TRIMS
FAKE K32GetProcessMemoryInfo 0734003200 0209715200
dizezoraruv_{year} r
IDLE 0x10
FAKE GetTickCount 010 0x10
""", """\
{arx} loaded, API version {api} (release {release}).
Command: CLOCK 0100000
Command: dizezoraruv_{year}
{prompt}a
Automatic dizezoraruv mode enabled. Will free memory when AutoCAD is minimized.
Command: MINIMIZE
Command: IDLE 010
Command: IDLE 01990
Command: IDLE 10
Command: TRIMS
Trims while idle: 2 (at 100000, 102000 ms).
Command: FAKE K32GetProcessMemoryInfo 0734003200 0209715200
Command: dizezoraruv_{year}
{prompt}r
[dizezoraruv_{year} run] Released memory: 500.00 MB.
Automatic mode: ENABLED
Command: IDLE 0x10
IDLE needs a time in milliseconds.
Command: FAKE GetTickCount 010 0x10
FAKE: 0x10 is not a number.
{closing}""", 0),
    BadInput("control characters and escape sequences in typed text are shown escaped", "arx",
             "ab\x07c\x7f\n\x1b]0;title\x07\n\x9b31mred\x1bc\n\x1b[31m\x1b\n"
             "dizezoraruv_{year}\nr\x1b\na\rb\n\x01\x1f\x1bx\n\x1b\n", """\
{arx} loaded, API version {api} (release {release}).
Command: ab^Gc^?
Unknown command "AB^GC^?".
Command: ^[]0;title^G
Unknown command "^[]0;TITLE^G".
Command: <U+009B>31mred^[c
Unknown command "<U+009B>31MRED^[C".
Command: *Cancel*
Command: dizezoraruv_{year}
{prompt}r^[
{prompt}a^Mb
{prompt}^A^_^[x
{prompt}
*Cancel*
{closing}""", 0),
    BadInput("'_' goes before a global name only, of the plug-in and of the host; answers reach the plug-in as typed",
             "arx", """\
_dizezoraruv_{year}
_DIZEZORARUV_{year}_RUN
_RUN
_
o
_trims
__TRIMS
_
_Quit
""", """\
{arx} loaded, API version {api} (release {release}).
Command: _dizezoraruv_{year}
Unknown command "_DIZEZORARUV_{year}".
Command: _DIZEZORARUV_{year}_RUN
{prompt}_RUN
{prompt}_
{prompt}o
Automatic dizezoraruv mode was not enabled.
Command: _trims
Trims while idle: none.
Command: __TRIMS
Unknown command "__TRIMS".
Command: _
Unknown command "_".
Command: _Quit
{arx} unloaded.
{empty_heap}""", 0),
    BadInput("a load that fails is reported once, on a line of its own", "arx", """\
ARXLOAD no/such/kelpora_1999.arx
dizezoraruv_{year} o
ARXLOAD "{arx_path}"
""", """\
{arx} loaded, API version {api} (release {release}).
Command: ARXLOAD no/such/kelpora_1999.arx
kelpora_1999.arx cannot be loaded: there is no such file.
Command: dizezoraruv_{year}
{prompt}o
Automatic dizezoraruv mode was not enabled.
Command: ARXLOAD "{arx_path}"
{arx} is already loaded.
{closing}""", 0),
]
