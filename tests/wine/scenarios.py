"""Sessions of the simulated AutoCAD command line, each run once per release.

Each scenario is what a user types and the exact transcript they then see:
the host echoes what it reads, so the output reads as the command history.
Placeholders in braces are filled in per release from RELEASES (the year and
the values written out there); {MB} stands for any amount with two decimals,
where a real measurement of the working set is shown.
"""

import dataclasses


@dataclasses.dataclass(frozen=True)
class Release:
    api: str             # API version, as the host shows it
    release: int         # the number in the host DLL names
    resource: str        # how the host records the resource argument of addCommand
    host_strings: bool   # the prompt's answer comes in the host's AcString (AcPal heap)


RELEASES = {
    2017: Release("0x150000", 21, "null module", False),
    2018: Release("0x160000", 22, "empty resource", False),
    2020: Release("0x170000", 23, "empty resource", False),
    2021: Release("0x180000", 24, "empty resource", False),
    2024: Release("0x180000", 24, "empty resource", False),
    2026: Release("0x190000", 25, "empty resource", True),
    2027: Release("0x1A0000", 26, "empty resource", True),
}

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

HELP_EN = """\
=== DIZEZORARUV_{year} Command Help ===

Description:
  Automatically frees memory when AutoCAD is minimized to improve performance.

Options:
  RUN      - Run memory freeing once immediately
  AUTO     - Enable automatic memory freeing when AutoCAD is minimized
  OFF      - Disable automatic memory freeing
  LANGUAGE - Switch language (English/Chinese)
  HELP     - Show this help information
  WEB      - Open https://kelpora.com/ in your browser

Shortcuts:
Examples:
  DIZEZORARUV_{year} RUN      - RUN      - Free memory once
  DIZEZORARUV_{year} AUTO     - AUTO     - Enable automatic mode
  DIZEZORARUV_{year} LANGUAGE - LANGUAGE - Switch language
  DIZEZORARUV_{year} WEB      - Open the official website

Automatic mode: DISABLED
"""

HELP_ZH = """\
=== DIZEZORARUV 命令帮助 ===

说明:
  当 AutoCAD 最小化时自动释放内存以提高性能。

选项:
  运行  - 立即运行一次内存释放
  自动  - 启用自动内存释放（当 AutoCAD 最小化时）
  关闭  - 禁用自动内存释放
  语言  - 切换语言（英文/中文）
  帮助  - 显示此帮助信息
  网站/官网 - 在浏览器中打开 https://kelpora.com/

快捷键:
示例:
  DIZEZORARUV_{year} RUN      - 运行  - 释放一次内存
  DIZEZORARUV_{year} AUTO     - 自动  - 启用自动模式
  DIZEZORARUV_{year} LANGUAGE - 语言  - 切换语言
  DIZEZORARUV_{year} WEB      - 打开官方网站

自动模式：已禁用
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
[dizezoraruv_{year} run] memory now {MB} MB.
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
Failed to open browser. Please visit: https://kelpora.com/?lang=en
Command: FAKE ShellExecuteW 33
Command: dizezoraruv_{year}
{prompt}w
Command: FAKE ShellExecuteW 32
Command: dizezoraruv_{year}
{prompt}网站
Failed to open browser. Please visit: https://kelpora.com/?lang=en
Command: dizezoraruv_{year}
{prompt}语
语言已切换为中文。
Command: FAKE ShellExecuteW 0
Command: dizezoraruv_{year}
{prompt_zh}官网
无法打开浏览器，请访问：https://kelpora.com/?lang=zh
Command: FAKE ShellExecuteW 31
Command: dizezoraruv_{year}
{prompt_zh}官
无法打开浏览器，请访问：https://kelpora.com/?lang=zh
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
