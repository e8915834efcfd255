// The command loop of the simulated host and its program arguments.
#include "simhost/cmdline/host.h"

#include "simhost/cmdline/terminal.h"
#include "simhost/text/text.h"

namespace sim {

namespace {
// What CALLS and TRIMS keep between two of them.
constexpr std::size_t callRunsKept = 1000;
constexpr std::size_t idleTrimsKept = 1000;
}  // namespace

void Host::idleTurn()
{
    pumpDueMessages();
    idle();
    collectRecords();
}

void Host::collectRecords()
{
    State& s = state();
    for (std::wstring& call : s.calls) {
        if (!callRuns_.empty() && callRuns_.back().call == call) {
            ++callRuns_.back().times;
            continue;
        }
        callRuns_.push_back({std::move(call), 1});
        if (callRuns_.size() > callRunsKept) {
            callsDropped_ += callRuns_.front().times;
            callRuns_.pop_front();
        }
    }
    for (const Trim& trim : s.trimLog) {
        if (!trim.idle) continue;
        ++idleTrimCount_;
        idleTrims_.push_back(trim.tickMs);
        if (idleTrims_.size() > idleTrimsKept) idleTrims_.pop_front();
    }
    s.calls.clear();
    s.trimLog.clear();
    s.printed.clear();
    s.prompts.clear();
    s.openedAddresses.clear();
    s.shellCalls.clear();
}

void Host::waitingTurn()
{
    // While the user is still to type, the loop runs idle only on the real
    // clock, since the host's moves only by command: on the host's, the
    // window's messages are still handled.
    if (state().hostClock) pumpMessages();
    else idleTurn();
}

Answer Host::answerPrompt()
{
    // AutoCAD's message loop goes idle while a command waits for its answer
    // too, with CMDACTIVE still non-zero. The turn also takes what the command
    // recorded so far, since a command may prompt without end (each answer
    // naming no option).
    idleTurn();
    const std::function<void()> whileWaiting = [this] { waitingTurn(); };
    const Token token = state().promptAllowsBlanks ? input_.line(whileWaiting) : input_.word(whileWaiting);
    if (token.kind != Token::Text) return cancel();
    return typed(token.text);
}

int Host::run(const std::vector<std::string>& applications)
{
    state().printSink = [this](const std::wstring& text) { screen_.write(text); };
    state().answerSource = [this](const std::wstring&) { return answerPrompt(); };
    mainWindow();

    screen_.line(banner());
    bool allLoaded = startAutoloader();
    for (const std::string& path : applications) allLoaded = load(fromUtf8(path)) && allLoaded;

    // The message loop runs idle between commands, and as the user types (waitingTurn).
    const std::function<void()> whileWaiting = [this] { waitingTurn(); };
    while (!quitting_) {
        idleTurn();
        screen_.startLine();
        screen_.write(L"Command: ");
        const Token token = input_.command(whileWaiting);
        if (token.kind == Token::End) break;
        if (token.kind == Token::Escape) {
            screen_.write(L"*Cancel*");
            continue;
        }
        if (token.text.empty()) {
            // Enter alone repeats the last command, as in AutoCAD.
            if (lastCommand_.empty()) continue;
            screen_.echo(lastCommand_);
            execute(lastCommand_);
            continue;
        }
        execute(token.text);
    }
    const int code = finish();
    return code != 0 ? code : allLoaded ? 0 : 1;
}

void Host::execute(const std::wstring& name)
{
    if (const HostCommand* command = findHostCommand(name)) {
        (this->*command->run)(input_.rest());
        return;
    }
    // CMDACTIVE reads non-zero while the command runs.
    state().cmdActiveValue = 1;
    const bool known = runCommand(name) || demandLoad(name);
    state().cmdActiveValue = 0;
    if (known) lastCommand_ = name;
    else screen_.line(L"Unknown command \"" + upper(name) + L"\".");
}

namespace {
const char usage[] =
    "usage: simhost [--echo | --no-echo | --edit] [--series RNN.N] [--bundle DIR ...] [file.arx ...]\n"
    "Loads each file, then reads commands from standard input until QUIT or its end.\n"
    "  --echo          echo what is read (the default unless the input is a console)\n"
    "  --no-echo       do not: the terminal shows what is typed\n"
    "  --edit          the input is the keys of a terminal in raw mode: edit and show each line\n"
    "  --series RNN.N  play the AutoCAD of that series (ACADVER), R24.1 for 2022\n"
    "  --bundle DIR    an installed NAME.bundle: its autoloader entries for the series\n";
}  // namespace

int hostMain(const HostRelease& release, const std::vector<std::string>& args)
{
    Typing typing = terminal::showsTyping() ? Typing::Shown : Typing::Echoed;
    std::vector<std::string> applications, bundles;
    std::string series;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool valued = arg == "--series" || arg == "--bundle";
        if (valued && i + 1 == args.size()) return terminal::write(usage), 2;
        if (arg == "--echo") typing = Typing::Echoed;
        else if (arg == "--no-echo") typing = Typing::Shown;
        else if (arg == "--edit") typing = Typing::Edited;
        else if (arg == "--series") series = args[++i];
        else if (arg == "--bundle") bundles.push_back(args[++i]);
        else if (arg == "--help" || arg == "-h") return terminal::write(usage), 0;
        else if (arg.rfind("--", 0) == 0) return terminal::write(usage), 2;
        else applications.push_back(arg);
    }
    Host host(typing, release);
    if (!series.empty() || !bundles.empty()) {
        Series parsed = seriesOfYear(release.year);
        if (!series.empty() && (!parseSeries(fromUtf8(series), parsed) || !parsed.hasMinor))
            return terminal::write("simhost: --series takes a release series such as R24.1\n"), 2;
        host.startAs(parsed, std::move(bundles));
    }
    return host.run(applications);
}

}  // namespace sim