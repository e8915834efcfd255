// Fuzzes whole sessions: the plug-in loaded into the simulated host and driven
// as a user and Windows would drive it (commands, answers of any length and
// content, the host's result codes, idle turns, minimise and restore, the
// clock, CMDACTIVE, failed measurements, trims and browsers, other host
// messages, unload and reload, a host that writes no zero after an answer),
// every step compared with session_model: what it printed, prompted, trimmed
// and opened, the host calls in order and the Windows calls counted.
// The sanitizers see to reads and writes; a difference aborts with its step.
//
// With KELPORA_SESSION_SCRIPT set to a file, the same input is also written
// there as a session for the host's command line, to be run by both hosts
// (wine_sessions.py): the Windows file then meets the same random sessions.
// KELPORA_SESSION_SCRIPTS does the same for many inputs in one process (a
// start under the sanitizers is slow), each to the file listed for it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "session_model.h"
#include "simhost/simhost.h"
#include "simhost/text/text.h"

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}
    bool empty() const { return at_ == end_; }
    std::uint8_t next() { return at_ == end_ ? 0 : *at_++; }
    std::uint32_t next32() { return next() | next() << 8 | next() << 16 | static_cast<std::uint32_t>(next()) << 24; }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

// Units that make keywords and their parts, the blanks, a zero, lone
// surrogates, a character beyond the 16-bit plane, and anything else.
const wchar_t alphabet[] = {L'R', L'U', L'N', L'A', L'T', L'O', L'F', L'L', L'G', L'E', L'H', L'P', L'W', L'B',
                            L'r', L'u', L'n', L'a', L'o', L'f', L'l', L'e', L'h', L'w', L'b', L' ', L'\t', L'\0',
                            L'运', L'行', L'自', L'动', L'关', L'闭', L'语', L'言', L'帮', L'助', L'网', L'站', L'官',
                            static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0x1F600),
                            L'\u3000', L'x', L'%'};

model::Answer nextAnswer(Bytes& in)
{
    const std::uint8_t kind = in.next();
    if (kind < 8) {
        const int codes[] = {model::cancelled, model::failed, model::truncated, -5000, 0, 5101, model::normal,
                             static_cast<int>(in.next32())};
        return {codes[kind], L"", false};
    }
    if (kind < 12) return {model::normal, L"", true};
    // Lengths cluster around the 127 units the plug-in keeps.
    const std::uint8_t l = in.next();
    const std::size_t length = l < 64 ? l % 12 : l < 192 ? 120 + l % 16 : l * 2u;
    std::wstring text;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = in.next();
        text += c < 240 ? alphabet[c % std::size(alphabet)] : static_cast<wchar_t>(c << 8 | in.next());
    }
    return {model::normal, text, false};
}

[[noreturn]] void differs(const char* what, int step)
{
    std::fprintf(stderr, "step %d: %s differs from the statement of the behaviour\n", step, what);
    std::abort();
}

std::wstring commandName(std::uint8_t index)
{
    const std::wstring year = std::to_wstring(KELPORA_YEAR);
    // The first four name the command, as AutoCAD resolves names; '_' before the local name names nothing.
    const std::wstring names[] = {L"dizezoraruv_" + year, L"DIZEZORARUV_" + year + L"_RUN",
                                  L"_dizezoraruv_" + year + L"_run", L"Dizezoraruv_" + year,
                                  L"dizezoraruv_" + year + L"x", L"_dizezoraruv_" + year};
    return names[index % std::size(names)];
}
constexpr std::uint8_t knownNames = 4;

const std::uint64_t measurementSizes[] = {0, 1, 1048576, 209715200, 734003200, 1ull << 40};
constexpr std::size_t measurementsKept = 8;
constexpr std::size_t answersPerCommand = 64;  // then the host cancels

// The steps of a session as the input spells them; the driver takes each.
template <class Driver>
void play(Bytes& in, Driver& d)
{
    d.load();
    while (!in.empty()) {
        d.step();
        switch (in.next() % 15) {
        case 14: d.misbehave(); break;
        case 0: case 1: case 2: d.command(in.next()); break;
        case 3: {
            const int turns = 1 + in.next() % 64;
            const std::uint32_t stepMs = in.next() % 4 * 500u;
            d.idle(turns, stepMs);
            break;
        }
        case 4: d.minimise(true); break;
        case 5: d.minimise(false); break;
        case 6: {
            const short types[] = {model::shortValue, model::longValue, 5001, 0};
            const std::int32_t values[] = {0, 1, 65536, -1};
            const std::uint8_t b = in.next();
            d.cmdActive(b & 1 ? model::normal : model::failed, types[b >> 1 & 3], values[b >> 3 & 3]);
            break;
        }
        case 7:
            if (in.next() & 1) d.clock(in.next32());
            else d.clockAhead(in.next() * 100u);
            break;
        case 8: d.measurement(measurementSizes[in.next() % std::size(measurementSizes)]); break;
        case 9: d.toggleTrim(); break;
        case 10: d.shellResult(static_cast<std::int8_t>(in.next())); break;
        case 11: d.reload(); break;
        case 12: d.toggleLoad(); break;
        default: d.message(3 + in.next() % 200); break;
        }
    }
    d.end();
}

// The plug-in in this process on the simulated host, each step checked against the model.
class Session {
public:
    explicit Session(Bytes& in)
        : in_(in), plugin_(KELPORA_PLUGIN_PATH),
          expected_(KELPORA_YEAR, KELPORA_PROMPT_ACSTRING, KELPORA_COMMAND_RESOURCE_MODULE)
    {
    }

    void load()
    {
        sim::reset();
        loadPlugin();
    }
    void step() { ++step_; }
    void misbehave()
    {
        // No zero after a buffer answer, or short host strings on the heap.
        sim::state().unterminatedAnswers = !sim::state().unterminatedAnswers;
        sim::state().answersOnHeap = !sim::state().answersOnHeap;
    }
    void command(std::uint8_t name);
    void idle(int turns, std::uint32_t stepMs);
    void minimise(bool on) { sim::state().minimised = on; }
    void cmdActive(int status, short type, std::int32_t value)
    {
        sim::state().cmdActiveStatus = status;
        sim::state().cmdActiveType = type;
        sim::state().cmdActiveValue = value;
    }
    void clock(std::uint32_t ms) { sim::state().tickMs = ms; }
    void clockAhead(std::uint32_t ms) { sim::state().tickMs += ms; }
    void measurement(std::uint64_t bytes)
    {
        measurements_.push_back(bytes);
        if (measurements_.size() > measurementsKept) measurements_.pop_front();
    }
    void toggleTrim() { sim::state().trimSucceeds = !sim::state().trimSucceeds; }
    void shellResult(std::intptr_t result) { sim::state().shellResult = result; }
    void reload()
    {
        if (expected_.loaded()) unloadPlugin();
        loadPlugin();
    }
    void toggleLoad()
    {
        if (expected_.loaded()) unloadPlugin();
        else loadPlugin();
    }
    void message(int code)
    {
        // Messages the host may send that the plug-in only acknowledges.
        if (expected_.loaded() && plugin_.send(code) != AcRx::kRetOK) differs("the reply", step_);
        check({}, expected_.loaded());
    }
    void end()
    {
        if (expected_.loaded()) unloadPlugin();
    }

private:
    void loadPlugin();
    void unloadPlugin();
    void check(const model::Outcome& outcome, bool registered);
    model::World world();

    Bytes& in_;
    sim::Plugin plugin_;
    model::Plugin expected_;
    std::deque<std::uint64_t> measurements_;
    int step_ = 0;
};

model::World Session::world()
{
    const sim::State& s = sim::state();
    model::World w;
    w.minimised = s.minimised;
    w.trimSucceeds = s.trimSucceeds;
    w.shellResult = s.shellResult;
    w.cmdActiveStatus = s.cmdActiveStatus;
    w.cmdActiveType = s.cmdActiveType;
    w.cmdActiveValue = s.cmdActiveValue;
    w.tick = s.tickMs;
    w.measurements = measurements_;
    w.steadyBytes = s.steadyWorkingSet;
    w.unterminated = s.unterminatedAnswers && !KELPORA_PROMPT_ACSTRING;
    return w;
}

void Session::check(const model::Outcome& outcome, bool registered)
{
    sim::State& s = sim::state();
    if (s.printed != outcome.printed) differs("the text printed", step_);
    if (s.prompts != outcome.prompts) differs("the prompts", step_);
    if (s.openedAddresses != outcome.opened) differs("the address opened", step_);
    if (s.calls != outcome.calls) differs("the host calls", step_);
    if (s.iconicChecks != outcome.iconicChecks) differs("the IsIconic calls", step_);
    if (s.clockReads != outcome.clockReads) differs("the GetTickCount calls", step_);
    if (s.cmdActiveReads != static_cast<int>(std::count(outcome.calls.begin(), outcome.calls.end(), L"acedGetVar(CMDACTIVE)")))
        differs("the CMDACTIVE reads", step_);
    if (s.measurementsTaken != outcome.measurements) differs("the measurements", step_);
    int trims = 0;
    for (const sim::Trim& trim : s.trimLog) trims += !trim.idle;
    if (trims != outcome.trims) differs("the trims of RUN", step_);
    if ((s.commands.size() == 1) != registered || s.commands.size() > 1) differs("the command stack", step_);
    if ((s.idleCallbacks.size() == 1) != registered || s.idleCallbacks.size() > 1) differs("the idle hook", step_);
    if (s.liveHeapBlocks != 0 || s.foreignHeapFrees != 0) differs("the AcPal heap", step_);
    // What a step recorded is checked and dropped: a session of any length holds as much as one step.
    s.printed.clear();
    s.prompts.clear();
    s.openedAddresses.clear();
    s.shellCalls.clear();
    s.trimLog.clear();
    s.calls.clear();
    s.iconicChecks = s.clockReads = s.cmdActiveReads = s.measurementsTaken = 0;
}

void Session::loadPlugin()
{
    if (!plugin_.load()) differs("loading", step_);
    check(expected_.load(), true);
}

void Session::unloadPlugin()
{
    plugin_.unload();
    check(expected_.unload(), false);
}

void Session::command(std::uint8_t name)
{
    // The answers come from the input as the prompts come; once the input
    // ends, the host cancels.
    std::vector<model::Answer> given;
    sim::state().answerSource = [&](const std::wstring&) {
        model::Answer a = in_.empty() || given.size() > answersPerCommand ? model::Answer{model::cancelled, L"", false}
                                                                          : nextAnswer(in_);
        given.push_back(a);
        return sim::Answer{a.result, a.text, a.noText};
    };
    sim::state().measurements.clear();
    for (const std::uint64_t bytes : measurements_) sim::state().measurements.push_back({bytes != 0, bytes});
    model::World w = world();
    const bool known = name % 6 < knownNames && expected_.loaded();
    if (sim::runCommand(commandName(name)) != known) differs("whether the command runs", step_);
    const model::Outcome outcome = known ? expected_.command(given, w) : model::Outcome{};
    if (outcome.answersTaken != given.size()) differs("the number of prompts", step_);
    measurements_ = w.measurements;
    sim::state().answerSource = nullptr;
    check(outcome, expected_.loaded());
}

void Session::idle(int turns, std::uint32_t stepMs)
{
    std::vector<std::uint32_t> expected;
    model::Outcome outcome;
    for (int i = 0; i < turns; ++i) {
        model::World w = world();
        if (expected_.idleTurn(w, outcome)) expected.push_back(w.tick);
        sim::idle();
        sim::state().tickMs += stepMs;
    }
    std::vector<std::uint32_t> seen;
    for (const sim::Trim& trim : sim::state().trimLog)
        if (trim.idle) seen.push_back(trim.tickMs);
    if (seen != expected) differs("the trims while idle", step_);
    check(outcome, expected_.loaded());
}

// The same steps as a session of the host's command line: what the command
// line can say (commands and answers, idle time, the window, the clock, the
// answers of Windows calls, loads and unloads), with CALLS and TRIMS to show
// the host's record. Every measurement, trim and shell call is answered by
// FAKE, and the clock is the host's, so that both hosts see the same; the
// main window is each host's own. "{arx}" stands for the plug-in's path.
class Script {
public:
    explicit Script(Bytes& in) : in_(in), model_(KELPORA_YEAR, KELPORA_PROMPT_ACSTRING, KELPORA_COMMAND_RESOURCE_MODULE) {}

    void load()
    {
        model_.load();
        line(L"CLOCK " + std::to_wstring(world_.tick));
    }
    void step() {}
    void misbehave() {}
    void command(std::uint8_t name);
    void idle(int turns, std::uint32_t stepMs)
    {
        // The host's idle turns are 10 ms apart.
        const std::uint32_t ms = static_cast<std::uint32_t>(turns) * std::max<std::uint32_t>(stepMs, 10);
        line(L"IDLE " + std::to_wstring(ms));
        world_.tick += ms;
        line(L"TRIMS");
        line(L"CALLS");
    }
    void minimise(bool on) { line(on ? L"MINIMIZE" : L"RESTORE"); }
    void cmdActive(int, short, std::int32_t) {}  // the host's own: 1 while a command runs
    void clock(std::uint32_t ms)
    {
        world_.tick = ms;
        line(L"CLOCK " + std::to_wstring(ms));
    }
    void clockAhead(std::uint32_t ms) { clock(world_.tick + ms); }
    void measurement(std::uint64_t bytes)
    {
        world_.measurements.push_back(bytes);
        if (world_.measurements.size() > measurementsKept) world_.measurements.pop_front();
    }
    void toggleTrim() { world_.trimSucceeds = !world_.trimSucceeds; }
    void shellResult(std::intptr_t result) { world_.shellResult = result; }
    void reload()
    {
        if (model_.loaded()) line(L"ARXUNLOAD");
        arxLoad();
    }
    void toggleLoad()
    {
        if (model_.loaded()) {
            line(L"ARXUNLOAD");
            model_.unload();
        } else {
            arxLoad();
        }
    }
    void message(int) {}
    void end()
    {
        line(L"TRIMS");
        line(L"CALLS");
    }

    const std::string& text() const { return text_; }

private:
    void line(const std::wstring& text) { text_ += sim::toUtf8(text) + "\n"; }
    void arxLoad()
    {
        line(L"ARXLOAD {arx}");
        model_.load();
    }
    static model::Answer typable(model::Answer answer);

    Bytes& in_;
    model::Plugin model_;
    model::World world_{.tick = 100000, .steadyBytes = 268435456};
    std::string text_;
};

// An answer as a line can hold it: a space ends it, Esc alone is a cancel and
// Enter alone an empty answer; a zero and a lone surrogate cannot be typed
// (the host reads U+FFFD), nor can Esc, CR and LF inside a line. Beyond the
// Basic Multilingual Plane the hosts count units apart (32-bit wchar_t
// natively, 16-bit on Windows), so such a character stays only in answers
// that are short in either count: 19 units, which the host string holds in place.
model::Answer Script::typable(model::Answer answer)
{
    if (answer.result == model::cancelled) return answer;
    if (answer.result != model::normal || answer.noText) return {model::normal, L"", false};
    std::wstring text = answer.text.substr(0, answer.text.find(L' '));
    std::size_t units = 0;
    for (wchar_t& c : text) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u == 0 || (u >= 0xD800 && u < 0xE000)) c = L'\xFFFD';
        else if (c == L'\x1b' || c == L'\r' || c == L'\n') c = L'x';
        units += u >= 0x10000 ? 2 : 1;
    }
    if (units > 19)
        for (wchar_t& c : text)
            if (static_cast<std::uint32_t>(c) >= 0x10000) c = L'x';
    return {model::normal, text, false};
}

void Script::command(std::uint8_t name)
{
    // What Windows would answer is answered: every measurement (the steady
    // size after those the session chose), the trim, the shell.
    std::wstring sizes;
    for (const std::uint64_t bytes : world_.measurements) sizes += L" " + std::to_wstring(bytes);
    for (int i = 0; i < 2; ++i) sizes += L" " + std::to_wstring(world_.steadyBytes);
    line(L"FAKE K32GetProcessMemoryInfo" + sizes);
    line(world_.trimSucceeds ? L"FAKE K32EmptyWorkingSet 1" : L"FAKE K32EmptyWorkingSet 0");
    line(L"FAKE ShellExecuteW " + std::to_wstring(world_.shellResult));
    line(commandName(name));
    if (name % 6 >= knownNames || !model_.loaded()) return;
    std::vector<model::Answer> given;
    while (true) {
        const model::Answer a = in_.empty() || given.size() > answersPerCommand
                                    ? model::Answer{model::cancelled, L"", false}
                                    : typable(nextAnswer(in_));
        given.push_back(a);
        line(a.result == model::cancelled ? L"\x1b" : a.text);
        if (model_.endsPrompt(a, world_)) break;
    }
    model_.command(given, world_);
}

}  // namespace

// Where this input's script goes: KELPORA_SESSION_SCRIPT, or the files that
// KELPORA_SESSION_SCRIPTS gives for the input's FNV-1a hash (lines of "hash
// path"; libFuzzer may run an input more than once, so the order would not do).
std::vector<std::string> scriptPaths(const std::uint8_t* data, std::size_t size)
{
    if (const char* path = std::getenv("KELPORA_SESSION_SCRIPT")) return {path};
    static const std::map<std::uint64_t, std::vector<std::string>> listed = [] {
        std::map<std::uint64_t, std::vector<std::string>> paths;
        const char* list = std::getenv("KELPORA_SESSION_SCRIPTS");
        std::ifstream in(list ? list : "");
        std::uint64_t hash = 0;
        std::string path;
        while (in >> std::hex >> hash && std::getline(in >> std::ws, path)) paths[hash].push_back(path);
        return paths;
    }();
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3u;
    const auto found = listed.find(hash);
    return found == listed.end() ? std::vector<std::string>() : found->second;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    Session session(in);
    play(in, session);
    for (const std::string& path : scriptPaths(data, size)) {
        Bytes again(data, size);
        Script script(again);
        play(again, script);
        std::ofstream out(path, std::ios::binary);
        out << script.text();
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::abort();
        }
    }
    return 0;
}
