// The simulated host's command line: "Command: ", the plug-in's prompts, the
// host's own commands, and the loading of ObjectARX applications.
//
// Input follows the AutoCAD command line: a space ends a command name or an
// answer as Enter does, and what follows it on the line is the next input. Host
// commands take the rest of their line as arguments. When the input is not typed
// at a console, it is echoed, so that the output reads as the command history.
#include <algorithm>
#include <cwctype>
#include <iterator>
#include <memory>

#include "builds/release.h"
#include "simhost/sim.h"
#include "simhost/terminal.h"

namespace sim {
namespace {

// Turns lines of input into commands and answers for the loaded plug-ins, and keeps the transcript
// readable. The loop in run takes a name from Input and hands it to execute, which tries the
// host's own table first and then the plug-ins' commands. A plug-in's output and its questions
// come back through printSink and answerSource in the shared state(), so run sets both before the
// first load. Screen and Input work as a pair: Input reports whether the terminal has shown a text
// already, and Screen decides from that where a line break is due. Text is wide inside and UTF-8
// at the terminal.
constexpr std::uint32_t idleStepMs = 10;
constexpr wchar_t escape = L'\x1b';

std::string toUtf8(const std::wstring& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
                const std::uint32_t low = static_cast<std::uint32_t>(text[i + 1]);
                // Where wchar_t has 16 bits, a surrogate pair is joined before encoding: D83D DE00
                // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. The extra
                // ++i steps over the low half, which would otherwise be encoded a second time.
                if (low >= 0xDC00 && low < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes hold 5 + 6 bits: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. The
            // longer forms below split the value in the same way, six bits to each following byte.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The reverse of the joining in toUtf8: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits give
// D83D and lower ten DE00. With a wider wchar_t the value is stored as one unit.
void appendCodePoint(std::wstring& out, std::uint32_t c)
{
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<wchar_t>(c);
    }
}

// Malformed bytes become U+FFFD, one for each byte that starts nothing valid.
std::wstring fromUtf8(const std::string& bytes)
{
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte's top bits tell the length: 110 means two bytes, 1110 three, 11110 four. A
        // byte that fits none, such as a continuation byte standing alone, gets length 0 and so
        // counts as malformed.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        std::uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // The length is checked against the end first, so that a sequence cut short by the end of
        // the input is never read past it.
        bool valid = length > 0 && i + length <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next >> 6) == 2;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += L'\xFFFD';
            // Only the lead byte is skipped, so that a good character after a broken one survives:
            // C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        appendCodePoint(out, c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Works unit by unit and so keeps the length; which letters change beyond ASCII depends on the C
// locale.
std::wstring upper(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

bool sameText(const std::wstring& a, const std::wstring& b) { return upper(a) == upper(b); }

std::wstring hex(std::uint32_t value)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring out;
    // The test comes after the first digit, so that zero gives "0x0" and not a bare "0x". Digits
    // come out lowest first, hence the insertion at the front.
    do out.insert(out.begin(), digits[value & 0xF]), value >>= 4;
    while (value != 0);
    return L"0x" + out;
}

std::wstring baseName(const std::wstring& path)
{
    const auto slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// What the user sees. The plug-in's text passes unchanged; the host's own
// messages each stand on a line of their own.
class Screen {
public:
    void write(const std::wstring& text)
    {
        if (text.empty()) return;
        // The Enter that ended an echoed input ends its line, unless what comes
        // next starts a line itself, as the plug-in's prompts and messages do.
        if (inputLineOpen_ && text[0] != L'\n') put(L"\n");
        inputLineOpen_ = false;
        put(text);
    }
    // Writes a break only when the cursor is not at the start of a line. The break itself begins
    // with a newline, so write adds no second one after an echoed input.
    void startLine()
    {
        if (!atLineStart_) write(L"\n");
    }
    void line(const std::wstring& text)
    {
        startLine();
        write(text + L"\n");
    }
    // Input that the screen does not show yet.
    void echo(const std::wstring& text)
    {
        if (text.empty()) return;
        put(text);
        inputLineOpen_ = true;
    }
    // The console has shown what the user typed, and the Enter that ended it.
    void typingShown()
    {
        atLineStart_ = true;
        inputLineOpen_ = false;
    }

private:
    // The text must not be empty, since its last character is read; write and echo both return
    // early on empty text. All output goes through here, which keeps atLineStart_ true to what was
    // really written.
    void put(const std::wstring& text)
    {
        terminal::write(toUtf8(text));
        atLineStart_ = text.back() == L'\n';
    }
    // The two flags differ: atLineStart_ tells where the cursor is, while inputLineOpen_ tells
    // that an echoed input still lacks the line break its Enter would have made.
    bool atLineStart_ = true;
    bool inputLineOpen_ = false;
};

// A Text token with empty text is a bare Enter and not the end of the input; End alone tells that
// no more lines will come.
struct Token {
    enum Kind { Text, Escape, End } kind;
    std::wstring text;
};

class Input {
public:
    Input(Screen& screen, bool echo) : screen_(screen), echo_(echo) {}

    // One command name or answer: up to a space or the end of the line.
    Token word(const std::function<void()>& whileWaiting = {})
    {
        // The callback is used only when a new line must be read; words left over from an earlier
        // line are returned without waiting.
        if (!fill(whileWaiting)) return {Token::End, L""};
        std::wstring text;
        const auto space = pending_.find(L' ');
        if (space == std::wstring::npos) {
            text.swap(pending_);
            hasPending_ = false;
        } else {
            text = pending_.substr(0, space);
            // hasPending_ stays true even when nothing follows the space. "LINE " thus gives
            // "LINE" and then an empty answer, as if Enter had been pressed at the next prompt.
            pending_.erase(0, space + 1);
        }
        return take(std::move(text));
    }

    // A whole line: the answer to a prompt that takes blanks.
    Token line()
    {
        if (!fill({})) return {Token::End, L""};
        hasPending_ = false;
        return take(std::move(pending_));
    }

    // What is left of the line: the arguments of a host command.
    std::wstring rest()
    {
        if (!hasPending_) return L"";
        hasPending_ = false;
        // The space that word() cut off is put back for display: for "IDLE 500" the screen has
        // "IDLE" and gets " 500". If the terminal showed the line as it was typed, the arguments
        // are there already.
        if (echo_ || !lastShown_) screen_.echo(L" " + pending_);
        return std::move(pending_);
    }

private:
    bool fill(const std::function<void()>& whileWaiting)
    {
        if (hasPending_) {
            // What remains of a line read earlier is no longer fresh, so take() will echo it at
            // the prompt that receives it.
            fresh_ = false;
            return true;
        }
        std::string bytes;
        if (!terminal::readLine(bytes, whileWaiting)) return false;
        // Removes what a CR LF line ending leaves behind; otherwise the last word of each such
        // line would end in a carriage return and match no command.
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
        pending_ = fromUtf8(bytes);
        hasPending_ = fresh_ = true;
        return true;
    }

    Token take(std::wstring text)
    {
        // A line typed at a console is on the screen already; the rest of a
        // line, taken at a later prompt, is not.
        lastShown_ = fresh_ && !echo_;
        if (lastShown_) screen_.typingShown();
        // Returns before the echo, so that the escape character itself is never sent to the
        // terminal, where it could start a control sequence.
        if (text.size() == 1 && text[0] == escape) return {Token::Escape, L""};
        if (!lastShown_) screen_.echo(text);
        return {Token::Text, std::move(text)};
    }

    Screen& screen_;
    const bool echo_;
    std::wstring pending_;
    // Needed beside pending_, because an empty pending_ may be a line that was entered empty or no
    // line at all.
    bool hasPending_ = false;
    bool fresh_ = false;
    bool lastShown_ = false;
};

// The names FAKE accepts, which are also the keys it uses in nextAnswers. The texts of FAKE list
// them from here, but the two lines in help() spell them out and must be changed along with this
// table.
const char* const answerableCalls[] = {"GetTickCount", "IsIconic", "K32EmptyWorkingSet", "K32GetProcessMemoryInfo",
                                       "ShellExecuteW"};

class Host {
public:
    explicit Host(bool echo) : input_(screen_, echo) {}
    int run(const std::vector<std::string>& applications);

private:
    // One row of the command table. HELP prints the rows in table order, and execute calls through
    // the member pointer, so a new host command needs a row and a method of this signature.
    struct HostCommand {
        const wchar_t* name;
        const wchar_t* arguments;
        const wchar_t* help;
        void (Host::*run)(const std::wstring& arguments);
    };
    static const HostCommand hostCommands[];

    // Waiting messages are handled before the plug-ins' idle work, so that the idle code sees the
    // state those messages leave, such as a window just minimised.
    void idleTurn()
    {
        pumpMessages();
        idle();
    }
    void execute(const std::wstring& name);
    Answer answerPrompt();

    bool load(const std::wstring& path);
    void unload(std::size_t index);

    void arxLoad(const std::wstring& arguments);
    void arxUnload(const std::wstring& arguments);
    void minimise(const std::wstring&) { minimiseMainWindow(); }
    void restore(const std::wstring&) { restoreMainWindow(); }
    void idleFor(const std::wstring& arguments);
    void clock(const std::wstring& arguments);
    void trims(const std::wstring&);
    void fake(const std::wstring& arguments);
    void calls(const std::wstring&);
    void help(const std::wstring&);
    void quit(const std::wstring&) { quitting_ = true; }

    int finish();

    // Declared before input_, which is built with a reference to it; members are initialised in
    // this order.
    Screen screen_;
    Input input_;
    std::vector<std::unique_ptr<Plugin>> applications_;
    std::wstring lastCommand_;
    std::size_t callsShown_ = 0;
    std::size_t trimsShown_ = 0;
    bool quitting_ = false;
};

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

// Both Esc and the end of the input cancel the prompt. A script that ends inside a command
// therefore does not leave the plug-in waiting, and run meets the end of input at its next prompt.
// No callback is passed, so no idle turns run while a plug-in waits for an answer.
Answer Host::answerPrompt()
{
    const Token token = state().promptAllowsBlanks ? input_.line() : input_.word();
    if (token.kind != Token::Text) return cancel();
    return typed(token.text);
}

int Host::run(const std::vector<std::string>& applications)
{
    state().printSink = [this](const std::wstring& text) { screen_.write(text); };
    state().answerSource = [this](const std::wstring&) { return answerPrompt(); };
    mainWindow();

    screen_.line(L"AutoCAD " KELPORA_YEAR_TEXT L" (simulated host, release " + std::to_wstring(KELPORA_API_RELEASE) +
                 L"). HELP lists the host commands.");
    bool allLoaded = true;
    // load() stands first in the expression, so that a failure does not stop the later files from
    // being loaded; the failure is remembered for the exit code.
    for (const std::string& path : applications) allLoaded = load(fromUtf8(path)) && allLoaded;

    // The message loop runs idle between commands; while the user is still to
    // type, only on the real clock, since the host's moves only by command.
    const std::function<void()> whileWaiting = [this] {
        if (!state().hostClock) idleTurn();
    };
    while (!quitting_) {
        // This turn comes before each prompt on either clock, so a plug-in gets idle time between
        // commands even when the host's clock stands still.
        idleTurn();
        screen_.startLine();
        screen_.write(L"Command: ");
        const Token token = input_.word(whileWaiting);
        if (token.kind == Token::End) break;
        if (token.kind == Token::Escape) {
            screen_.write(L"*Cancel*");
            continue;
        }
        if (token.text.empty()) {
            // Enter alone repeats the last command, as in AutoCAD.
            if (lastCommand_.empty()) continue;
            // Shows the repeated name as if it had been typed, since the empty input left nothing
            // in the history to tell what ran.
            screen_.echo(lastCommand_);
            execute(lastCommand_);
            continue;
        }
        execute(token.text);
    }
    const int code = finish();
    // The code from finish outranks a failed load: 3 for a heap fault, else 1 if a file given at
    // the start did not load, else 0.
    return code != 0 ? code : allLoaded ? 0 : 1;
}

void Host::execute(const std::wstring& name)
{
    // The underscore is dropped only for the host's table; runCommand receives the name as
    // entered. Since the table is searched first, a plug-in command named like a host command is
    // not reached.
    const std::wstring bare = !name.empty() && name[0] == L'_' ? name.substr(1) : name;
    for (const HostCommand& command : hostCommands) {
        if (sameText(bare, command.name)) {
            (this->*command.run)(input_.rest());
            return;
        }
    }
    // CMDACTIVE reads non-zero while the command runs.
    state().cmdActiveValue = 1;
    const bool known = runCommand(name);
    state().cmdActiveValue = 0;
    // Only a plug-in command that was found is remembered. After a command of the plug-in and then
    // TRIMS, Enter repeats the plug-in's command.
    if (known) lastCommand_ = name;
    else screen_.line(L"Unknown command \"" + upper(name) + L"\".");
}

bool Host::load(const std::wstring& path)
{
    const std::wstring name = baseName(path);
    for (const auto& application : applications_) {
        // Compared without folder or letter case, so the same file name from two folders counts as
        // one application; ARXUNLOAD finds an application by this name too.
        if (sameText(baseName(fromUtf8(application->path())), name)) {
            screen_.line(name + L" is already loaded.");
            return false;
        }
    }
    auto application = std::make_unique<Plugin>(toUtf8(path));
    if (!application->loadLibrary()) {
        screen_.line(name + L" cannot be loaded: " + fromUtf8(application->loadError()) + L".");
        return false;
    }
    std::wstring refusal;
    if (!application->exports("acrxEntryPoint") || !application->exports("acrxGetApiVersion")) {
        refusal = L"it does not export acrxEntryPoint and acrxGetApiVersion";
    } else {
        // The version is both returned and written in the export's code, as
        // AutoCAD may read it without calling.
        const std::uint32_t returned = application->apiVersion();
        const std::vector<std::uint8_t> code = application->apiVersionCode(6);
        // The four bytes are read lowest first: 00 00 18 00 gives 0x180000, release 24 in the
        // upper half. The last byte is widened to unsigned before its shift, because a value of
        // 0x80 or more would reach the sign bit of an int.
        const std::uint32_t written = code[2] | code[3] << 8 | code[4] << 16 | static_cast<std::uint32_t>(code[5]) << 24;
        const std::uint32_t ours = static_cast<std::uint32_t>(KELPORA_API_RELEASE) << 16;
        if (returned != written)
            refusal = L"acrxGetApiVersion returns " + hex(returned) + L" but bytes 2 to 5 of its code hold " + hex(written);
        else if (returned != ours)
            refusal = L"it is built for release " + std::to_wstring(returned >> 16) + L" (API version " + hex(returned) +
                      L"), and this host is AutoCAD " KELPORA_YEAR_TEXT L", release " +
                      std::to_wstring(KELPORA_API_RELEASE);
    }
    if (!refusal.empty()) {
        // A refused application never gets kInitAppMsg, so only its library is released here; one
        // that was started leaves through unload().
        application->unloadLibrary();
        screen_.line(name + L" refused: " + refusal + L".");
        return false;
    }
    const std::uint32_t version = application->apiVersion();
    // Sent before the "loaded" line, so whatever the plug-in prints while it starts appears above
    // that line.
    application->send(AcRx::kInitAppMsg);
    screen_.line(name + L" loaded, API version " + hex(version) + L" (release " + std::to_wstring(version >> 16) + L").");
    applications_.push_back(std::move(application));
    return true;
}

// The name is copied first, as the erase destroys the Plugin that holds the path. Later indexes
// move down by one, so a caller must not go on with an index it had before; the loop in arxUnload
// returns at once.
void Host::unload(std::size_t index)
{
    const std::wstring name = baseName(fromUtf8(applications_[index]->path()));
    applications_[index]->unload();
    applications_.erase(applications_.begin() + static_cast<std::ptrdiff_t>(index));
    screen_.line(name + L" unloaded.");
}

std::wstring unquoted(std::wstring text)
{
    while (!text.empty() && text.back() == L' ') text.pop_back();
    // One pair of quotes is removed, and only if both are there; trailing blanks go first, since
    // they would hide the closing quote.
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
    return text;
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
        // The name without its last extension, so that both "tool" and "tool.arx" match tool.arx.
        // Without a dot the search gives npos, and the stem is the whole name.
        const std::wstring stem = loaded.substr(0, loaded.find_last_of(L'.'));
        if (sameText(name, loaded) || sameText(name, stem)) {
            unload(i);
            return;
        }
    }
    screen_.line(name + L" is not loaded.");
}

// Base 0 takes the C notations: "0x10" is 16 and "010" is 8. The whole text must be used up, so
// "12ms" is refused. A number too large for 64 bits is clamped, and then fails the range checks in
// idleFor and clock.
bool parseNumber(const std::wstring& text, std::int64_t& value)
{
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    value = std::wcstoll(text.c_str(), &end, 0);
    return *end == L'\0';
}

// Runs of blanks and tabs count as one separator, so no empty word is returned and a blank text
// gives an empty list.
std::vector<std::wstring> words(const std::wstring& text)
{
    std::vector<std::wstring> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(L" \t", at);
        if (start == std::wstring::npos) break;
        const std::size_t end = text.find_first_of(L" \t", start);
        out.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        at = end == std::wstring::npos ? text.size() : end;
    }
    return out;
}

void Host::idleFor(const std::wstring& arguments)
{
    std::int64_t ms = 0;
    if (!parseNumber(unquoted(arguments), ms) || ms < 0 || ms > 0x7FFFFFFF) {
        screen_.line(L"IDLE needs a time in milliseconds.");
        return;
    }
    for (std::int64_t elapsed = 0; elapsed < ms; elapsed += idleStepMs) {
        idleTurn();
        // The last step is cut to what remains: 25 ms runs three turns and passes 10, 10 and 5.
        // Each turn comes before its time passes, so these turns see 0, 10 and 20 ms elapsed, and
        // the loop in run gives the turn at 25.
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
        // The range check has kept the value within 32 bits, the width of GetTickCount, so a start
        // just below 4294967295 can be set to watch a plug-in across the wrap to zero.
        state().tickMs = static_cast<std::uint32_t>(ms);
    } else {
        screen_.line(L"CLOCK needs a time in milliseconds, or REAL.");
    }
}

void Host::trims(const std::wstring&)
{
    std::wstring ticks;
    int count = 0;
    // The position moves past trims not made while idle as well, so that the next TRIMS does not
    // look at them again.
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
        // The addresses are compared, not the texts, which works because call comes from this same
        // table; the last name is joined with "and".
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
    // Answers are gathered here first, so that a word that is no number leaves the earlier answers
    // for the call as they were.
    std::deque<std::int64_t> answers;
    for (std::size_t i = 1; i < list.size(); ++i) {
        std::int64_t value;
        if (!parseNumber(list[i], value)) {
            screen_.line(L"FAKE: " + list[i] + L" is not a number.");
            return;
        }
        answers.push_back(value);
    }
    // Replaces the call's queue and does not add to it; a call given without answers thus drops
    // those still waiting.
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
        // Only neighbours are joined: A, A, B, A is listed as "A, 2 times", B, A, which keeps the
        // order of the calls visible.
        screen_.line(repeats == 1 ? call : call + L", " + std::to_wstring(repeats) + L" times");
        callsShown_ += repeats;
    }
}

void Host::help(const std::wstring&)
{
    screen_.line(L"Host commands (any letter case):");
    for (const HostCommand& command : hostCommands) {
        std::wstring usage = std::wstring(command.name) + L" " + command.arguments;
        // Pads to 28 columns so that the help texts line up; a longer usage still gets one blank
        // before its help.
        usage.resize(std::max<std::size_t>(usage.size() + 1, 28), L' ');
        screen_.line(L"  " + usage + command.help);
    }
    screen_.line(L"FAKE answers GetTickCount, IsIconic, K32EmptyWorkingSet (0 fails), K32GetProcessMemoryInfo (the");
    screen_.line(L"working set in bytes, 0 fails) and ShellExecuteW (32 or less fails); with no answer, it is Windows'.");
    screen_.line(L"Any other name runs a command of a loaded application, by its global name (also with a leading _)");
    screen_.line(L"or its local name. At a prompt a space ends the answer as Enter does; Esc alone on a line cancels.");
}

// Unloads from the last application loaded to the first, and reads the heap counters only
// afterwards, so that blocks a plug-in releases while unloading do not count as left over.
int Host::finish()
{
    while (!applications_.empty()) unload(applications_.size() - 1);
    screen_.startLine();
    int code = 0;
    if constexpr (KELPORA_PROMPT_ACSTRING) {
        const State& s = state();
        std::wstring report = L"AcPal heap: " + std::to_wstring(s.heapBlocksAllocated) + L" blocks allocated, " +
                              std::to_wstring(s.liveHeapBlocks) + L" not released";
        if (s.liveHeapBlocks != 0) report += L" (" + std::to_wstring(s.liveHeapBytes) + L" bytes)";
        report += L".";
        if (s.foreignHeapFrees != 0)
            report += L" acHeapFree was given " + std::to_wstring(s.foreignHeapFrees) + L" blocks it had not allocated.";
        screen_.line(report);
        // Either a block still held or a free of a block that was not allocated there makes the
        // run fail, even if every command went well.
        if (s.liveHeapBlocks != 0 || s.foreignHeapFrees != 0) code = 3;
    }
    return code;
}

const char usage[] =
    "usage: simhost [--echo | --no-echo] [file.arx ...]\n"
    "Loads each file, then reads commands from standard input until QUIT or its end.\n"
    "  --echo     echo what is read (the default unless the input is a console)\n"
    "  --no-echo  do not: the terminal shows what is typed\n";

}  // namespace

// The arguments must come without the program's name, since anything that does not begin with "--"
// and is not -h is taken for a file to load. Of --echo and --no-echo the last one given counts.
// Help returns 0 and an unknown option 2, both before a Host exists, so nothing has been loaded by
// then.
int hostMain(const std::vector<std::string>& args)
{
    bool echo = !terminal::showsTyping();
    std::vector<std::string> applications;
    for (const std::string& arg : args) {
        if (arg == "--echo") echo = true;
        else if (arg == "--no-echo") echo = false;
        else if (arg == "--help" || arg == "-h") return terminal::write(usage), 0;
        else if (arg.rfind("--", 0) == 0) return terminal::write(usage), 2;
        else applications.push_back(arg);
    }
    Host host(echo);
    return host.run(applications);
}

}  // namespace sim
