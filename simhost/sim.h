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
#include <map>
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

// One working-set trim the plug-in asked for: when, and whether from the idle callback.
struct Trim {
    std::uint32_t tickMs;
    bool idle;
};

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
    // The next answers of the named Windows calls, one per call, before the
    // defaults above (natively) or the real call (in the Windows host).
    std::map<std::string, std::deque<std::int64_t>> nextAnswers;
    bool hostClock = false;                       // Windows host: GetTickCount answers tickMs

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
    int heapBlocksAllocated = 0;
    std::size_t liveHeapBytes = 0;
    int foreignHeapFrees = 0;                     // acHeapFree of a block the heap never gave
    std::vector<Trim> trimLog;                    // every K32EmptyWorkingSet call, in order
    bool idling = false;                          // inside an idle turn
    bool promptAllowsBlanks = false;              // the prompt being answered takes blanks

    // How the host misbehaves or varies, on request.
    bool answersOnHeap = false;                   // host strings: short answers on the heap too
    bool unterminatedAnswers = false;             // buffer form: the whole buffer filled, no null
    bool idleTurnAtRemoval = false;               // one more idle turn as the idle callback goes
};

State& state();
// Back to a host that has seen nothing, with no plug-in loaded.
void reset();

// The host API as both bindings serve it: the native one (abi_posix.cpp), for a
// plug-in built by this compiler, and the Windows one (abi_win.cpp), for the
// deliverables' MSVC ABI. Each call is recorded in State::calls where it matters.

// The host's objects in its registry, and the classes of its runtime.
enum class HostObject { None, Linker, Stack };
enum class HostClass { None, Object, Linker, Stack, DerivedLinker, DerivedStack, Other };
constexpr int hostClassCount = 7;
HostObject registryAt(const wchar_t* key);
// The class the object reports, as the test set it up; None for no class.
HostClass classOf(HostObject object);
bool derives(HostClass cls, HostClass base);
bool unlockApplication(void* appId);
bool registerAppMDIAware(void* appId);
Acad::ErrorStatus addCommand(const wchar_t* groupName, const wchar_t* globalName, const wchar_t* localName,
                             int commandFlags, AcRxFunctionPtr function, const void* uiContext, int functionCode,
                             const std::wstring& resource, const void* commandOut);
Acad::ErrorStatus removeGroup(const wchar_t* groupName);

int print(const wchar_t* format, std::va_list args);
// The next answer at a prompt, cut at a space when blanks are not allowed.
Answer promptAnswer(const wchar_t* prompt, int allowBlanks);
// The buffer form: the answer into the buffer, with the host's result.
int writeAnswer(const Answer& answer, wchar_t* buffer, std::size_t length);
#if KELPORA_PROMPT_ACSTRING
int getString(const wchar_t* prompt, int allowBlanks, AcString& result);
#endif
int getVar(const wchar_t* name, resbuf* result);
bool registerIdle(AcedOnIdleMsgFn fn);
bool removeIdle(AcedOnIdleMsgFn fn);
void* heapAlloc(std::size_t bytes);
void heapFree(void* block);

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

    bool exports(const char* name) const { return symbol(name) != nullptr; }
    const std::string& path() const { return path_; }
    // Why the last loadLibrary failed, in words for the user.
    const std::string& loadError() const { return loadError_; }
    // The imports that no DLL of the host exports, in words for the user, or
    // empty. A loader may bind them to stubs that fail when called, so a file
    // with any must get no message.
    const std::string& importError() const { return importError_; }

private:
    void* symbol(const char* name) const;
    std::string path_;
    std::string loadError_;
    std::string importError_;
    void* module_ = nullptr;
    void* appId_ = nullptr;
};

// Runs a registered command by name as the host's command line would: a global
// name (optionally with a leading '_') or a local name, in any letter case.
// Returns false for a name that no registered command has.
bool runCommand(const std::wstring& name);

// The handle adsw_acadMainWnd gives: the window whose minimised state the test sets.
// In the Windows host it is a real top-level window.
HWND mainWindow();
void minimiseMainWindow();
void restoreMainWindow();
bool mainWindowMinimised();
// Handles the window messages that are waiting, as the host's message loop does.
void pumpMessages();
// What GetTickCount tells the plug-in now.
std::uint32_t clockMs();
// Lets time pass for the message loop: the host clock is advanced at once; on the
// real clock the host waits, handling window messages meanwhile.
void passTime(std::uint32_t ms);

// One idle turn of the host's message loop.
void idle(int turns = 1);

// Takes the next scripted answer of a Windows call, if one is waiting.
bool takeAnswer(const std::string& call, std::int64_t& value);
// Notes a trim at the present clock.
void recordTrim();
// Notes what the plug-in asked the shell to open, and how.
void recordShellCall(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                     const wchar_t* directory, int showCommand);

// The AcPal heap's own storage, under the host's accounting in acHeapAlloc and acHeapFree.
void* heapAllocate(std::size_t bytes);
void heapRelease(void* block);

// The release a host program simulates. Only the program's main is built for one
// year; the rest of the host is built once for all releases of the same call forms.
struct HostRelease {
    int year;
    int apiRelease;
};

// The simulated command line: runs until QUIT or the end of input; returns the exit code.
int hostMain(const HostRelease& release, const std::vector<std::string>& args);

}  // namespace sim
