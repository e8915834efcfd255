// The simulated AutoCAD host: what it is told to do and what it saw the plug-in do.
//
// The plug-in is loaded as a real module and driven through its exports, as
// AutoCAD would drive it. The host API functions and, natively, the Windows
// calls of the plug-in are served from one process-wide State, which a test
// scripts before it acts and reads afterwards.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/arx.h"

namespace sim {

// One answer at the option prompt.
struct Answer {
    int result = RTNORM;
    std::wstring text;
    bool noText = false;  // string releases: RTNORM, but the host string holds no text
};
Answer typed(std::wstring text);
Answer cancel();
Answer status(int result);

// One working-set measurement: failed, or a size in bytes.
struct Measurement {
    bool ok = true;
    std::uint64_t bytes = 0;
};

enum class Entry { Present, Missing, WrongClass, NoClass, DerivedClass };

struct Command {
    std::wstring group, globalName, localName;
    AcRxFunctionPtr function;
};

struct State {
    // What the host is told.
    std::deque<Answer> answers;                   // none left: the prompt is cancelled
    std::function<Answer(const std::wstring& prompt)> answerSource;  // replaces answers when set
    std::function<void(const std::wstring&)> printSink;             // echo of every print
    Entry linkerEntry = Entry::Present;
    Entry stackEntry = Entry::Present;

    // Windows, as the plug-in sees it.
    std::deque<Measurement> measurements;         // none left: steadyWorkingSet
    std::uint64_t steadyWorkingSet = 256ull << 20;
    bool trimSucceeds = true;
    bool minimised = false;
    std::uint32_t tickMs = 100000;
    int cmdActiveStatus = RTNORM;
    short cmdActiveType = RTSHORT;
    std::int32_t cmdActiveValue = 0;
    std::intptr_t shellResult = 42;

    // What the host saw.
    std::vector<std::wstring> calls;              // host calls, in order, with their arguments
    std::wstring printed;                         // everything acutPrintf printed
    std::vector<std::wstring> prompts;            // every prompt text shown
    std::vector<Command> commands;                // the command stack
    std::vector<AcedOnIdleMsgFn> idleCallbacks;
    int trims = 0;                                // K32EmptyWorkingSet calls
    int measurementsTaken = 0;
    int cmdActiveReads = 0;
    std::vector<std::wstring> openedAddresses;    // ShellExecuteW files
    std::vector<std::wstring> shellCalls;         // verb, parameters, directory, show, owner
    int liveHeapBlocks = 0;                       // AcPal heap blocks not yet freed
};

State& state();
// Back to a host that has seen nothing, with no plug-in loaded.
void reset();

// Prints the way the host's acutPrintf does: %s takes a wide string, numbers as printf.
std::wstring formatHost(const wchar_t* format, std::va_list args);

// The plug-in module and its two exports.
class Plugin {
public:
    explicit Plugin(std::string path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool loadLibrary();          // loading alone: no message is sent
    void unloadLibrary();
    bool loaded() const { return module_ != nullptr; }

    AcRx::AppRetCode send(int message);
    std::uint32_t apiVersion() const;
    // The first bytes of the acrxGetApiVersion export's code.
    std::vector<std::uint8_t> apiVersionCode(std::size_t count) const;

    // What AutoCAD does: load the library and send init; send unload and free it.
    bool load();
    void unload();

private:
    void* symbol(const char* name) const;
    std::string path_;
    void* module_ = nullptr;
    void* appId_ = nullptr;
};

// Runs a registered command by name as the host's command line would: a global
// name (optionally with a leading '_') or a local name, in any letter case.
// Returns false for a name that no registered command has.
bool runCommand(const std::wstring& name);

// The handle adsw_acadMainWnd gives: the window whose minimised state the test sets.
HWND mainWindow();

// One idle turn of the host's message loop.
void idle(int turns = 1);

}  // namespace sim
