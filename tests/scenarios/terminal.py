#!/usr/bin/python3
"""The command line typed at a terminal: keys go to a pseudo-terminal, and a
terminal emulator (pyte) shows what the screen then holds.

By default scripts/demo runs on the pseudo-terminal as a user's shell leaves
it, under Wine: it must put the terminal in raw mode, have the host edit and
show each line, and set the terminal back however it ends (Ctrl+D, Ctrl+C, a
host that dies). --native runs the editing cases on the native host, with the
terminal in raw mode as the demo sets it: the same code, without Wine's start.
Each step waits for what the screen must show, the cursor's place included, so
a key that lands wrong fails there.
"""

import argparse
import dataclasses
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time
from pathlib import Path

import pyte

sys.dont_write_bytecode = True  # no __pycache__ in the tree
from scenarios import HOST_HELP_EDITED, HOST_HELP_END, HOST_HELP_START, PROMPT, PROMPT_ZH  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
import build_tmp  # noqa: E402
build_tmp.use_build_tmp()  # run by hand too: nothing in the system's temporary folder
COLUMNS, ROWS = 100, 50
STEP_LIMIT_S = 60  # a step that never shows what it must fails instead of blocking the run
START_LIMIT_S = 600  # the first "Command: " of a demo that builds the Windows side first

UP, DOWN, RIGHT, LEFT = "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"
HOME, END, DELETE, BACKSPACE = "\x1b[H", "\x1b[F", "\x1b[3~", "\x7f"
ESC, ENTER, CTRL_C, CTRL_D, CTRL_Z = "\x1b", "\r", "\x03", "\x04", "\x1a"
# Keys that edit nothing: F1, F5, Page Up, Insert, Tab, Ctrl+A, Ctrl+L, a bell,
# pasted-text brackets, a C1 control.
NO_TEXT = "\x1bOP\x1b[15~\x1b[5~\x1b[2~\t\x01\x0c\x07\x1b[200~\x1b[201~\u009b"

TO_ZH, TO_EN = "语言已切换为中文。", "Language changed to English."


@dataclasses.dataclass(frozen=True)
class Step:
    keys: str
    before: str     # the cursor's line up to the cursor, once the keys have taken effect
    after: str = ""  # the rest of that line


@dataclasses.dataclass(frozen=True)
class Case:
    name: str
    steps: tuple
    screen: str  # the screen from the first "Command: " on, until the host unloads the plug-in
    scrolls: bool = False  # the screen scrolls past that first "Command: ": only its last rows are left to compare


def typed(command, prompt=PROMPT):
    """A command typed at "Command: ", which then shows its prompt."""
    return Step(command + ENTER, prompt)


CASES = [
    Case("Left, Right, Home, End, Backspace and Delete edit the line; Enter ends it wherever the cursor is",
         (Step("HXEL", "Command: HXEL"),
          Step(LEFT * 3, "Command: H", "XEL"),
          Step(DELETE, "Command: H", "EL"),
          Step(RIGHT, "Command: HE", "L"),
          Step(END + "P", "Command: HELP"),
          Step(HOME + "X", "Command: X", "HELP"),
          Step(RIGHT + BACKSPACE, "Command: X", "ELP"),
          Step(LEFT + DELETE + LEFT + BACKSPACE + DELETE, "Command: ", "LP"),
          Step(HOME + "ZA" + RIGHT + ENTER, "Command: "),
          Step(CTRL_D, None)),
         """\
Command: ZALP
Unknown command "ZALP".
Command: """),
    Case("Up and Down recall the lines ended before, the line being typed last",
         (typed("dizezoraruv_2026"),
          Step("lang" + ENTER, "Command: "),
          Step(UP, "Command: lang"),
          Step(UP, "Command: dizezoraruv_2026"),
          Step(UP, "Command: dizezoraruv_2026"),
          Step(DOWN, "Command: lang"),
          Step(DOWN, "Command: "),
          Step("xy" + UP, "Command: lang"),
          Step(DOWN, "Command: xy"),
          Step(LEFT + UP + UP + DOWN + DOWN, "Command: xy"),
          Step(BACKSPACE * 2 + UP + UP + HOME + DELETE + "D" + ENTER, PROMPT_ZH),
          Step(UP + UP, PROMPT_ZH + "lang"),
          Step(ENTER, "Command: "),
          Step(CTRL_D, None)),
         f"""\
Command: dizezoraruv_2026
{PROMPT}lang
{TO_ZH}
Command: Dizezoraruv_2026
{PROMPT_ZH}lang
{TO_EN}
Command: """),
    Case("a space ends the answer at the plug-in's prompt at once, wherever the cursor is; at Command: the line goes on",
         (Step("dizezoraruv_2026 lang", "Command: dizezoraruv_2026 lang"),
          Step(ENTER, "Command: "),
          typed("dizezoraruv_2026", PROMPT_ZH),
          Step("la ", "Command: "),
          typed("dizezoraruv_2026"),
          Step("lang" + LEFT * 2 + " ", "Command: "),
          Step(CTRL_D, None)),
         f"""\
Command: dizezoraruv_2026 lang
{PROMPT}lang
{TO_ZH}
Command: dizezoraruv_2026
{PROMPT_ZH}la
{TO_EN}
Command: dizezoraruv_2026
{PROMPT}lang
{TO_ZH}
Command: """),
    Case("Esc cancels at once, at Command: and at the plug-in's prompt, and what was typed goes",
         (Step("abc" + LEFT + ESC, "Command: "),
          typed("dizezoraruv_2026"),
          Step("ru" + ESC, "Command: "),
          Step(CTRL_D, None)),
         f"""\
Command: *Cancel*
Command: dizezoraruv_2026
{PROMPT}
*Cancel*
Command: """),
    Case("Enter alone at Command: repeats the last command",
         (typed("dizezoraruv_2026"),
          Step("lang" + ENTER, "Command: "),
          Step(ENTER, PROMPT_ZH),
          Step("lang" + ENTER, "Command: "),
          Step(CTRL_D, None)),
         f"""\
Command: dizezoraruv_2026
{PROMPT}lang
{TO_ZH}
Command: dizezoraruv_2026
{PROMPT_ZH}lang
{TO_EN}
Command: """),
    Case("Ctrl+D ends at the plug-in's prompt too, and drops what was typed",
         (typed("dizezoraruv_2026"),
          Step("ru" + CTRL_D, None)),
         f"""\
Command: dizezoraruv_2026
{PROMPT}
*Cancel*
Command: """),
    Case("keys that are no text show nothing and leave the line as it was",
         (Step("a" + NO_TEXT + "b", "Command: ab"),
          Step(NO_TEXT + LEFT + NO_TEXT, "Command: a", "b"),
          Step(ENTER, "Command: "),
          Step(CTRL_D, None)),
         """\
Command: ab
Unknown command "AB".
Command: """),
    Case("the host's HELP says how keys edit the line here, not how piped lines are read",
         (Step("HELP" + ENTER, "Command: "),
          Step(CTRL_D, None)),
         "Command: HELP\n" + HOST_HELP_START + HOST_HELP_EDITED + HOST_HELP_END + "Command: "),
    Case("characters two columns wide are edited whole",
         (typed("dizezoraruv_2026"),
          Step("语x言", PROMPT + "语x言"),
          Step(LEFT + BACKSPACE, PROMPT + "语", "言"),
          Step(HOME + DELETE + "语", PROMPT + "语", "言"),
          Step(END + ENTER, "Command: "),
          Step(CTRL_D, None)),
         f"""\
Command: dizezoraruv_2026
{PROMPT}语言
{TO_ZH}
Command: """),
]


ROCKETS = "🚀" * 8
CASES.append(
    Case("characters the terminal draws two columns wide, 🚀 ⚡ ⌚ among them, are placed as it places them",
         (Step(ROCKETS + "⚡⌚", "Command: " + ROCKETS + "⚡⌚"),
          Step(HOME + "x", "Command: x", ROCKETS + "⚡⌚"),
          Step(END + LEFT + BACKSPACE, "Command: x" + ROCKETS, "⌚"),
          Step(LEFT * 3 + "y", "Command: x" + "🚀" * 5 + "y", "🚀" * 3 + "⌚"),
          Step(ENTER, "Command: "),
          Step(CTRL_D, None)),
         f"""\
Command: x{"🚀" * 5}y{"🚀" * 3}⌚
Unknown command "X{"🚀" * 5}Y{"🚀" * 3}⌚".
Command: """))


def _rows(text):
    """The rows of the screen that a line of narrow characters takes."""
    return [text[i:i + COLUMNS] for i in range(0, max(len(text), 1), COLUMNS)]


def _at(line, cursor):
    """The cursor's row, before and after the cursor, with the line after "Command: " and the cursor in it."""
    text = "Command: " + line
    offset = len("Command: ") + cursor
    row = offset // COLUMNS if offset < len(text) or offset % COLUMNS else offset // COLUMNS - 1
    start = row * COLUMNS
    return text[start:offset], text[offset:start + COLUMNS]


def _long_line_case():
    """A line wider than the terminal, typed on its bottom row and edited there:
    every redraw must leave one copy of the line, where it was, and the
    cursor in its place, though the screen scrolled under it."""
    typed = "".join(chr(ord("a") + i % 26) for i in range(2 * COLUMNS - 20))
    steps, line, cursor = [Step(ENTER * (ROWS + 5), "Command: ")], "", 0

    def step(keys, new_line, new_cursor):
        steps.append(Step(keys, *_at(new_line, new_cursor)))
        return new_line, new_cursor

    line, cursor = step(typed, typed, len(typed))
    line, cursor = step(LEFT * 5, line, cursor - 5)
    line, cursor = step("X", line[:cursor] + "X" + line[cursor:], cursor + 1)
    line, cursor = step(BACKSPACE * 2, line[:cursor - 2] + line[cursor:], cursor - 2)
    line, cursor = step(HOME, line, 0)
    line, cursor = step("Y" + RIGHT * 3, "Y" + line, 4)
    line, cursor = step(DELETE * 3, line[:cursor] + line[cursor + 3:], cursor)
    line, cursor = step(END + BACKSPACE, line[:-1], len(line) - 1)
    steps += [Step(ENTER, "Command: "), Step(CTRL_D, None)]
    rows = (["Command: "] * (ROWS + 6) + _rows("Command: " + line) + _rows(f'Unknown command "{line.upper()}".') +
            ["Command: "])
    return Case("a line wider than the terminal is edited on its bottom row as anywhere, its prompt kept",
                tuple(steps), "\n".join(rows), scrolls=True)


CASES.append(_long_line_case())


def _own_terminal():
    """In the child: the pseudo-terminal as its controlling terminal, and Ctrl+C
    and Ctrl+\\ as signals again. A shell that starts this run in the background
    ignores them, an ignored signal stays ignored across exec, and bash cannot
    trap a signal that was ignored when it started."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)


class Terminal:
    """A program on a pseudo-terminal of its own, which is its controlling
    terminal, so that Ctrl+C is a signal as at a shell; raw as the demo sets it."""

    def __init__(self, argv, raw=False, env=None):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        if raw:
            mode = termios.tcgetattr(self.slave)
            mode[3] &= ~(termios.ICANON | termios.ECHO)
            mode[6][termios.VMIN], mode[6][termios.VTIME] = 1, 0
            termios.tcsetattr(self.slave, termios.TCSANOW, mode)
        self.initial_mode = self.mode()
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.output = bytearray()
        self.process = subprocess.Popen(
            argv, cwd=ROOT, env=env, stdin=self.slave, stdout=self.slave, stderr=self.slave,
            start_new_session=True, preexec_fn=_own_terminal)

    def mode(self):
        """The terminal's mode as the program sees it; only the local flags
        (ICANON, ECHO, ISIG) and the input ones matter here."""
        mode = termios.tcgetattr(self.slave)
        return mode[0], mode[3]

    def send(self, keys):
        os.write(self.master, keys.encode("utf-8", "surrogateescape") if isinstance(keys, str) else keys)

    def pump(self, wait_s):
        ready, _, _ = select.select([self.master], [], [], wait_s)
        if ready:
            data = os.read(self.master, 65536)
            self.output += data
            self.stream.feed(data)

    def cursor_line(self):
        row = self.screen.buffer[self.screen.cursor.y]
        cells = [row[x].data for x in range(COLUMNS)]
        return "".join(cells[:self.screen.cursor.x]), "".join(cells[self.screen.cursor.x:]).rstrip()

    def lines(self):
        rows = ["".join(self.screen.buffer[y][x].data for x in range(COLUMNS)).rstrip() for y in range(ROWS)]
        while rows and not rows[-1]:
            rows.pop()
        return rows

    def wait_for(self, check, what, limit_s=STEP_LIMIT_S):
        """Until check() holds; fails at the deadline, and at once when the
        program has ended (a zombie too: poll reaps it) and its last output
        does not make check() hold."""
        deadline = time.monotonic() + limit_s
        while not check():
            if self.process.poll() is not None:
                self.drain()
                if check():
                    return
                raise AssertionError(f"the program ended (exit code {self.process.returncode}) before {what} came;"
                                     " the screen:\n" + "\n".join(self.lines()))
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} never came; the screen:\n" + "\n".join(self.lines()))
            self.pump(0.05)

    def drain(self):
        """What the program wrote and the screen has not shown yet."""
        self.pump(0.2)
        while select.select([self.master], [], [], 0)[0]:
            self.pump(0)

    def wait_line(self, before, after="", limit_s=STEP_LIMIT_S):
        self.wait_for(lambda: self.cursor_line() == (before, after), f"the line {before!r}|{after!r}", limit_s)

    def wait_start(self):
        self.wait_line("Command: ", limit_s=START_LIMIT_S)

    def finish(self):
        """The program's exit code, once it and every output are done."""
        deadline = time.monotonic() + STEP_LIMIT_S
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                self.process.kill()
                raise AssertionError("the program did not end; the screen:\n" + "\n".join(self.lines()))
            self.pump(0.05)
        self.drain()
        return self.process.returncode

    def hang_up(self):
        """The terminal closed, as its window is: the program's session gets SIGHUP."""
        os.close(self.master)
        self.master = None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.master is not None:
            os.close(self.master)
        os.close(self.slave)


def play(terminal, case):
    """Types the case's keys step by step; the screen from the first "Command: " on, and the exit code."""
    terminal.wait_start()
    opening = len(terminal.lines()) - 1
    for step in case.steps:
        terminal.send(step.keys)
        if step.before is not None:
            terminal.wait_line(step.before, step.after)
    code = terminal.finish()
    return terminal.lines()[opening:], code


def closing(arx):
    return f"\n{arx} unloaded.\nAcPal heap: 0 blocks allocated, 0 not released."


def compare(case, lines, code, arx):
    expected = [line.rstrip() for line in (case.screen + closing(arx)).split("\n")]
    if case.scrolls:
        expected = expected[-len(lines):]
    faults = []
    if lines != expected:
        faults.append("the screen:\n" + "\n".join(lines) + "\nnot:\n" + "\n".join(expected))
    if code != 0:
        faults.append(f"exit code {code}, not 0")
    return faults


def lflags(mode):
    return mode[1] & (termios.ICANON | termios.ECHO | termios.ISIG)


def session_processes(session, name):
    """The processes of that session whose command line holds the name."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            cmdline = (entry / "cmdline").read_bytes()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[3]) == session and fields[0] != "Z" and name.encode() in cmdline:
            found.append(int(entry.name))
    return found


def gone(session, name):
    deadline = time.monotonic() + STEP_LIMIT_S
    while session_processes(session, name):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def native_cases(build):
    host = [str(ROOT / build / "simhost/simhost_2026"), "--edit", str(ROOT / build / "kelpora_2026.so")]
    for case in CASES:
        terminal = Terminal(host, raw=True)
        try:
            lines, code = play(terminal, case)
            yield case.name, compare(case, lines, code, "kelpora_2026.so")
        except AssertionError as fault:
            yield case.name, [str(fault)]
        finally:
            terminal.close()
    yield DUMB.name, native_dumb(build)


# On a terminal that takes no escape sequence the line is edited by backspaces and blanks alone.
DUMB = Case("with TERM=dumb the line is edited as anywhere and no escape sequence is sent",
            (Step("abc" + LEFT * 2 + "X", "Command: aX", "bc"),
             Step(HOME + "Y" + END + BACKSPACE, "Command: YaXb"),
             Step(HOME + DELETE + ENTER, "Command: "),
             Step("dizezoraruv_2026" + ENTER, PROMPT),
             Step("ru" + ESC, "Command: "),
             Step(CTRL_D, None)),
            f"""\
Command: aXb
Unknown command "AXB".
Command: dizezoraruv_2026
{PROMPT}
*Cancel*
Command: """)


def native_dumb(build):
    host = [str(ROOT / build / "simhost/simhost_2026"), "--edit", str(ROOT / build / "kelpora_2026.so")]
    terminal = Terminal(host, raw=True, env={**os.environ, "TERM": "dumb"})
    try:
        lines, code = play(terminal, DUMB)
        faults = compare(DUMB, lines, code, "kelpora_2026.so")
        if b"\x1b" in terminal.output:
            at = terminal.output.index(b"\x1b")
            faults.append(f"an escape sequence was sent: {bytes(terminal.output[max(0, at - 20):at + 8])!r}")
        return faults
    except AssertionError as fault:
        return [str(fault)]
    finally:
        terminal.close()


DEMO = ["bash", "scripts/demo", "2026"]


def demo_case(case):
    """The case through scripts/demo: raw while the host runs, as it was after."""
    terminal = Terminal(DEMO)
    try:
        lines, code = play(terminal, case)
        faults = compare(case, lines, code, "kelpora_2026.arx")
        if terminal.mode() != terminal.initial_mode:
            faults.append("the terminal was not set back")
        return faults
    finally:
        terminal.close()


def leftovers(pid):
    """What a demo of that process id left in build/."""
    return sorted(str(path.relative_to(ROOT)) for path in (ROOT / "build").glob(f"demo*.{pid}*"))


# How a demo at its plug-in's prompt is ended, and the exit codes it may end
# with: at a closed terminal the host may see its input end (0) before the
# script's SIGHUP is handled (129).
ENDINGS = {
    "Ctrl+C": (130,),
    "a host that dies": (137,),
    "SIGTERM": (143,),
    "a closed terminal": (0, 129),
}


def demo_ends(ending):
    """A demo ended at its plug-in's prompt: its code, the terminal raw while it
    ran and set back after, the host gone, nothing of it left in build/."""
    terminal = Terminal(DEMO)
    demo = terminal.process.pid
    faults = []
    try:
        terminal.wait_start()
        if lflags(terminal.mode()) != termios.ISIG:
            faults.append(f"while the host runs the terminal's local flags are {lflags(terminal.mode()):#o}, not ISIG alone")
        terminal.send("dizezoraruv_2026" + ENTER + "ru")
        terminal.wait_line(PROMPT + "ru")
        # Ctrl+Z does not stop the demo: it is a key that the host drops.
        terminal.send(CTRL_Z + "n")
        terminal.wait_line(PROMPT + "run")
        hosts = session_processes(demo, "simhost.exe")
        if len(hosts) != 1:
            faults.append(f"{len(hosts)} host processes, not 1")
        if ending == "Ctrl+C":
            terminal.send(CTRL_C)
        elif ending == "a host that dies":
            for pid in hosts:
                os.kill(pid, signal.SIGKILL)
        elif ending == "SIGTERM":
            os.kill(demo, signal.SIGTERM)
        else:
            terminal.hang_up()
        if terminal.master is not None:
            code = terminal.finish()
            if terminal.mode() != terminal.initial_mode:
                faults.append("the terminal was not set back")
        else:
            try:
                code = terminal.process.wait(STEP_LIMIT_S)
            except subprocess.TimeoutExpired:
                code = None
        if code not in ENDINGS[ending]:
            faults.append(f"exit code {code}, not {' or '.join(map(str, ENDINGS[ending]))}; the screen:\n" +
                          "\n".join(terminal.lines()))
        if not gone(demo, "simhost.exe"):
            faults.append("the host still runs")
        if leftovers(demo):
            faults.append("left behind: " + ", ".join(leftovers(demo)))
        return faults
    except AssertionError as fault:
        return faults + [str(fault)]
    finally:
        terminal.close()


def demo_piped_ends():
    """A demo reading a pipe, not a terminal, ended by SIGTERM at its prompt:
    143, its host gone with it, nothing of it left in build/."""
    demo = subprocess.Popen(DEMO, cwd=ROOT, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)
    try:
        output = bytearray()
        deadline = time.monotonic() + START_LIMIT_S
        while b"Command: " not in output and demo.poll() is None and time.monotonic() < deadline:
            if select.select([demo.stdout], [], [], 0.1)[0]:
                output += os.read(demo.stdout.fileno(), 65536)
        if b"Command: " not in output:
            return ["no prompt came; the output:\n" + output.decode(errors="replace")]
        os.kill(demo.pid, signal.SIGTERM)
        try:
            code = demo.wait(STEP_LIMIT_S)
        except subprocess.TimeoutExpired:
            return [f"no end of the demo {STEP_LIMIT_S} s after SIGTERM"]
        faults = [] if code == 143 else [f"exit code {code}, not 143"]
        if not gone(demo.pid, "simhost.exe"):
            faults.append("the host still runs")
        if leftovers(demo.pid):
            faults.append("left behind: " + ", ".join(leftovers(demo.pid)))
        return faults
    finally:
        for pid in session_processes(demo.pid, "simhost.exe"):  # what a faulty demo left running
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if demo.poll() is None:
            demo.kill()
        demo.wait()
        demo.stdin.close()
        demo.stdout.close()


def demo_killed_outright():
    """A demo ended by SIGKILL cannot clean up: the next demo removes what it left."""
    terminal = Terminal(DEMO)
    demo = terminal.process.pid
    try:
        terminal.wait_start()
        os.kill(demo, signal.SIGKILL)
        terminal.process.wait()
        left = leftovers(demo)
        # Its host and key reader, orphans now, go as its terminal would end them
        # (unless its guard, which outlives it by a moment, has ended them first).
        for pid in session_processes(demo, ""):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # ended meanwhile, between the look and the kill
        if not left:
            return ["a demo ended by SIGKILL left nothing: the case shows nothing"]
        subprocess.run(["bash", "scripts/demo", "2026"], cwd=ROOT, input=b"QUIT\n", capture_output=True, timeout=300)
        return [f"the next demo left {', '.join(leftovers(demo))} in place"] if leftovers(demo) else []
    except AssertionError as fault:
        return [str(fault)]
    finally:
        terminal.close()


def demo_ends_early():
    """A demo that ends before its prompt (here at its argument) is reported
    as ended, at once, not when the wait for the prompt runs out."""
    terminal = Terminal(["bash", "scripts/demo", "1999"])
    started = time.monotonic()
    try:
        terminal.wait_start()
        return ["the prompt came from a demo of no release"]
    except AssertionError as fault:
        waited = time.monotonic() - started
        faults = [] if "the program ended (exit code 2)" in str(fault) else [f"not reported as ended: {fault}"]
        if waited > STEP_LIMIT_S / 2:
            faults.append(f"reported after {waited:.0f} s")
        return faults
    finally:
        terminal.close()


def wine_cases():
    for case in CASES:
        try:
            yield "scripts/demo: " + case.name, demo_case(case)
        except AssertionError as fault:
            yield "scripts/demo: " + case.name, [str(fault)]
    for ending in ENDINGS:
        yield f"scripts/demo: {ending} ends the demo and its host, and leaves nothing behind", demo_ends(ending)
    yield "scripts/demo: a demo that ends before its prompt is reported at once", demo_ends_early()
    yield "scripts/demo: SIGTERM ends a demo that reads a pipe and its host, and leaves nothing behind", \
        demo_piped_ends()
    yield "scripts/demo: what a demo ended by SIGKILL left, the next demo removes", demo_killed_outright()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--native", action="store_true", help="the native host, not scripts/demo under Wine")
    parser.add_argument("--build", default="build/native", help="the native build (with --native)")
    args = parser.parse_args()
    where = "native" if args.native else "wine"
    passed = failed = 0
    for name, faults in native_cases(args.build) if args.native else wine_cases():
        if faults:
            failed += 1
            print(f"FAIL {name}")
            for fault in faults:
                print("    " + fault.replace("\n", "\n    "))
        else:
            passed += 1
            print(f"ok   {name}")
    print(f"terminal {where}: {passed} passed, {failed} failed")
    if not passed + failed:
        print(f"terminal {where}: no case ran")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
