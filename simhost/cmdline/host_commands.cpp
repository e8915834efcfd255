// The host's own commands at "Command: ".
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "simhost/cmdline/host.h"
#include "simhost/text/text.h"

namespace sim {
namespace {
// The idle loop's turns are this far apart on the clock.
constexpr std::uint32_t idleStepMs = 10;

// IDLE runs the loop turn by turn, so its time is bounded: a day is 8.64 million turns.
constexpr std::int64_t longestIdleMs = 86400000;

// The Windows calls FAKE answers, each with the values its result type holds.
struct AnswerableCall {
    const char* name;
    std::int64_t low, high;
};
constexpr std::int64_t boolLow = -0x80000000LL, boolHigh = 0x7FFFFFFF;
const AnswerableCall answerableCalls[] = {
    {"GetTickCount", 0, 0xFFFFFFFF},
    {"IsIconic", boolLow, boolHigh},
    {"K32EmptyWorkingSet", boolLow, boolHigh},
    {"K32GetProcessMemoryInfo", 0, INT64_MAX},
    {"ShellExecuteW", INT64_MIN, INT64_MAX},
};

std::wstring range(std::int64_t low, std::int64_t high)
{
    return std::to_wstring(low) + L" to " + std::to_wstring(high);
}
}  // namespace

const Host::HostCommand Host::hostCommands[] = {
    {L"ARXLOAD", L"file.arx", L"loads an ObjectARX application", &Host::arxLoad},
    {L"ARXUNLOAD", L"[name]", L"unloads it (the last one loaded when no name is given)", &Host::arxUnload},
    {L"MINIMIZE", L"", L"minimises the main window", &Host::minimise},
    {L"RESTORE", L"", L"restores it", &Host::restore},
    {L"IDLE", L"ms", L"lets the message loop run idle for that long", &Host::idleFor},
    {L"CLOCK", L"ms | REAL", L"sets GetTickCount's clock, which only IDLE moves; REAL: Windows'", &Host::clock},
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
    const std::wstring value = unquoted(arguments);
    std::int64_t ms = 0;
    switch (parseNumber(value, 0, longestIdleMs, ms)) {
    case Number::Invalid: screen_.line(L"IDLE needs a time in milliseconds."); return;
    case Number::OutOfRange:
        screen_.line(L"IDLE: " + value + L" is out of range: " + range(0, longestIdleMs) + L" ms (a day).");
        return;
    case Number::Ok: break;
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
        return;
    }
    switch (parseNumber(value, 0, 0xFFFFFFFF, ms)) {
    case Number::Invalid: screen_.line(L"CLOCK needs a time in milliseconds, or REAL."); return;
    case Number::OutOfRange:
        screen_.line(L"CLOCK: " + value + L" is out of range: " + range(0, 0xFFFFFFFF) + L" ms.");
        return;
    case Number::Ok: break;
    }
    state().hostClock = true;
    state().tickMs = static_cast<std::uint32_t>(ms);
}

void Host::trims(const std::wstring&)
{
    collectRecords();
    std::wstring ticks;
    for (const std::uint32_t tick : idleTrims_) ticks += (ticks.empty() ? L"" : L", ") + std::to_wstring(tick);
    if (idleTrimCount_ == 0) screen_.line(L"Trims while idle: none.");
    else if (idleTrimCount_ == idleTrims_.size())
        screen_.line(L"Trims while idle: " + std::to_wstring(idleTrimCount_) + L" (at " + ticks + L" ms).");
    else
        screen_.line(L"Trims while idle: " + std::to_wstring(idleTrimCount_) + L" (the last " +
                     std::to_wstring(idleTrims_.size()) + L" at " + ticks + L" ms).");
    idleTrims_.clear();
    idleTrimCount_ = 0;
}

void Host::fake(const std::wstring& arguments)
{
    const std::vector<std::wstring> list = words(arguments);
    std::wstring known;
    for (const AnswerableCall& call : answerableCalls) {
        if (!known.empty()) known += &call == &answerableCalls[std::size(answerableCalls) - 1] ? L" and " : L", ";
        known += fromUtf8(call.name);
    }
    if (list.empty()) {
        screen_.line(L"FAKE needs a call: " + known + L".");
        return;
    }
    const AnswerableCall* call = nullptr;
    for (const AnswerableCall& candidate : answerableCalls)
        if (sameText(list[0], fromUtf8(candidate.name))) call = &candidate;
    if (call == nullptr) {
        screen_.line(L"FAKE: the host cannot answer " + list[0] + L"; it answers " + known + L".");
        return;
    }
    std::deque<std::int64_t> answers;
    for (std::size_t i = 1; i < list.size(); ++i) {
        std::int64_t value;
        switch (parseNumber(list[i], call->low, call->high, value)) {
        case Number::Invalid: screen_.line(L"FAKE: " + list[i] + L" is not a number."); return;
        case Number::OutOfRange:
            screen_.line(L"FAKE: " + list[i] + L" is out of range for " + fromUtf8(call->name) + L": " +
                         range(call->low, call->high) + L".");
            return;
        case Number::Ok: break;
        }
        answers.push_back(value);
    }
    state().nextAnswers[call->name] = std::move(answers);
}

void Host::calls(const std::wstring&)
{
    // The idle path reads CMDACTIVE on every turn: repeats are counted, not listed.
    collectRecords();
    if (callsDropped_ != 0) screen_.line(std::to_wstring(callsDropped_) + L" earlier host calls are not kept.");
    else if (callRuns_.empty()) screen_.line(L"No host calls since the last CALLS.");
    for (const CallRun& run : callRuns_)
        screen_.line(run.times == 1 ? run.call : run.call + L", " + std::to_wstring(run.times) + L" times");
    callRuns_.clear();
    callsDropped_ = 0;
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
    screen_.line(L"or its local name. Enter alone at Command: repeats the last command of an application.");
    // How the keys work depends on who edits the line: the host at a terminal, or nobody.
    if (input_.edits()) {
        screen_.line(L"At a prompt a space ends the answer at once, as Enter does. Esc cancels at once, at Command: and at");
        screen_.line(L"a prompt. Left, Right, Home, End, Backspace and Delete edit the line; Ctrl+U and Ctrl+W erase what");
        screen_.line(L"stands before the cursor, or the word before it; Up and Down recall the lines entered before;");
        screen_.line(L"function keys and Tab are dropped.");
    } else {
        screen_.line(L"At a prompt a space ends the answer as Enter does; Esc alone on a line cancels.");
        screen_.line(L"Arrow, Home, End and function keys do nothing here: what they send is dropped from the line.");
    }
    screen_.line(L"QUIT and EXIT work only at Command: (at an application's prompt they are its answer); Ctrl+D, the");
    screen_.line(L"end of input, ends anywhere.");
}

void Host::quit(const std::wstring&) { quitting_ = true; }

}  // namespace sim
