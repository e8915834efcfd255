// The host's own commands at "Command: ".
#include <algorithm>
#include <iterator>

#include "simhost/cmdline.h"
#include "simhost/text.h"

namespace sim {
namespace {
// The idle loop's turns are this far apart on the clock.
constexpr std::uint32_t idleStepMs = 10;

const char* const answerableCalls[] = {"GetTickCount", "IsIconic", "K32EmptyWorkingSet", "K32GetProcessMemoryInfo",
                                       "ShellExecuteW"};
}  // namespace

const Host::HostCommand Host::hostCommands[] = {
    {L"ARXLOAD", L"file.arx", L"loads an ObjectARX application", &Host::arxLoad},
    {L"ARXUNLOAD", L"[name]", L"unloads it (the last one loaded when no name is given)", &Host::arxUnload},
    {L"MINIMIZE", L"", L"minimises the main window", &Host::minimise},
    {L"RESTORE", L"", L"restores it", &Host::restore},
    {L"IDLE", L"ms", L"lets the message loop run idle for that long", &Host::idleFor},
    {L"CLOCK", L"ms | REAL", L"GetTickCount tells the host's clock, which only IDLE moves; REAL: Windows'", &Host::clock},
    {L"TRIMS", L"", L"lists the working-set trims made while idle since the last TRIMS", &Host::trims},
    {L"FAKE", L"call [answer ...]", L"the plug-in's next calls of a Windows function get these answers", &Host::fake},
    {L"CALLS", L"", L"lists the plug-in's calls of the host since the last CALLS", &Host::calls},
    {L"HELP", L"", L"lists these commands", &Host::help},
    {L"QUIT", L"", L"unloads every application and ends", &Host::quit},
    {L"EXIT", L"", L"the same as QUIT", &Host::quit},
};

const Host::HostCommand* Host::findHostCommand(const std::wstring& name)
{
    const std::wstring bare = !name.empty() && name[0] == L'_' ? name.substr(1) : name;
    for (const HostCommand& command : hostCommands)
        if (sameText(bare, command.name)) return &command;
    return nullptr;
}

void Host::arxLoad(const std::wstring& arguments)
{
    const std::wstring path = unquoted(arguments);
    if (path.empty()) screen_.line(L"ARXLOAD needs the file to load.");
    else load(path);
}

void Host::arxUnload(const std::wstring& arguments)
{
    const std::wstring name = unquoted(arguments);
    if (applications_.empty()) {
        screen_.line(L"No application is loaded.");
        return;
    }
    if (name.empty()) {
        unload(applications_.size() - 1);
        return;
    }
    for (std::size_t i = 0; i < applications_.size(); ++i) {
        const std::wstring loaded = baseName(fromUtf8(applications_[i]->path()));
        const std::wstring stem = loaded.substr(0, loaded.find_last_of(L'.'));
        if (sameText(name, loaded) || sameText(name, stem)) {
            unload(i);
            return;
        }
    }
    screen_.line(name + L" is not loaded.");
}

void Host::minimise(const std::wstring&) { minimiseMainWindow(); }

void Host::restore(const std::wstring&) { restoreMainWindow(); }

void Host::idleFor(const std::wstring& arguments)
{
    std::int64_t ms = 0;
    if (!parseNumber(unquoted(arguments), ms) || ms < 0 || ms > 0x7FFFFFFF) {
        screen_.line(L"IDLE needs a time in milliseconds.");
        return;
    }
    for (std::int64_t elapsed = 0; elapsed < ms; elapsed += idleStepMs) {
        idleTurn();
        passTime(static_cast<std::uint32_t>(std::min<std::int64_t>(idleStepMs, ms - elapsed)));
    }
}

void Host::clock(const std::wstring& arguments)
{
    const std::wstring value = unquoted(arguments);
    std::int64_t ms = 0;
    if (sameText(value, L"REAL")) {
        state().hostClock = false;
    } else if (parseNumber(value, ms) && ms >= 0 && ms <= 0xFFFFFFFF) {
        state().hostClock = true;
        state().tickMs = static_cast<std::uint32_t>(ms);
    } else {
        screen_.line(L"CLOCK needs a time in milliseconds, or REAL.");
    }
}

void Host::trims(const std::wstring&)
{
    std::wstring ticks;
    int count = 0;
    for (; trimsShown_ < state().trimLog.size(); ++trimsShown_) {
        const Trim& trim = state().trimLog[trimsShown_];
        if (!trim.idle) continue;
        ticks += (count++ ? L", " : L"") + std::to_wstring(trim.tickMs);
    }
    if (count == 0) screen_.line(L"Trims while idle: none.");
    else screen_.line(L"Trims while idle: " + std::to_wstring(count) + L" (at " + ticks + L" ms).");
}

void Host::fake(const std::wstring& arguments)
{
    const std::vector<std::wstring> list = words(arguments);
    std::wstring known;
    for (const char* call : answerableCalls) {
        if (!known.empty()) known += call == answerableCalls[std::size(answerableCalls) - 1] ? L" and " : L", ";
        known += fromUtf8(call);
    }
    if (list.empty()) {
        screen_.line(L"FAKE needs a call: " + known + L".");
        return;
    }
    const char* call = nullptr;
    for (const char* candidate : answerableCalls)
        if (sameText(list[0], fromUtf8(candidate))) call = candidate;
    if (call == nullptr) {
        screen_.line(L"FAKE: the host cannot answer " + list[0] + L"; it answers " + known + L".");
        return;
    }
    std::deque<std::int64_t> answers;
    for (std::size_t i = 1; i < list.size(); ++i) {
        std::int64_t value;
        if (!parseNumber(list[i], value)) {
            screen_.line(L"FAKE: " + list[i] + L" is not a number.");
            return;
        }
        answers.push_back(value);
    }
    state().nextAnswers[call] = std::move(answers);
}

void Host::calls(const std::wstring&)
{
    // The idle path reads CMDACTIVE on every turn: repeats are counted, not listed.
    const auto& calls = state().calls;
    if (callsShown_ == calls.size()) screen_.line(L"No host calls since the last CALLS.");
    while (callsShown_ < calls.size()) {
        const std::wstring& call = calls[callsShown_];
        std::size_t repeats = 1;
        while (callsShown_ + repeats < calls.size() && calls[callsShown_ + repeats] == call) ++repeats;
        screen_.line(repeats == 1 ? call : call + L", " + std::to_wstring(repeats) + L" times");
        callsShown_ += repeats;
    }
}

void Host::help(const std::wstring&)
{
    screen_.line(L"Host commands (any letter case):");
    for (const HostCommand& command : hostCommands) {
        std::wstring usage = std::wstring(command.name) + L" " + command.arguments;
        usage.resize(std::max<std::size_t>(usage.size() + 1, 28), L' ');
        screen_.line(L"  " + usage + command.help);
    }
    screen_.line(L"FAKE answers GetTickCount, IsIconic, K32EmptyWorkingSet (0 fails), K32GetProcessMemoryInfo (the");
    screen_.line(L"working set in bytes, 0 fails) and ShellExecuteW (32 or less fails); with no answer, it is Windows'.");
    screen_.line(L"Any other name runs a command of a loaded application, by its global name (also with a leading _)");
    screen_.line(L"or its local name. At a prompt a space ends the answer as Enter does; Esc alone on a line cancels.");
    screen_.line(L"Enter alone at Command: repeats the last command of an application. QUIT and EXIT work only at");
    screen_.line(L"Command: (at an application's prompt they are its answer); Ctrl+D, the end of input, ends anywhere.");
    screen_.line(L"Arrow, Home, End and function keys do nothing here: what they send is dropped from the line.");
}

void Host::quit(const std::wstring&) { quitting_ = true; }

}  // namespace sim
