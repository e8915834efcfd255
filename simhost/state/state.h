// The simulated AutoCAD host's one process-wide State: what a test tells the
// host and Windows to answer, and what the host saw the plug-in do. A test
// scripts it before it acts and reads it afterwards.
#pragma once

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
    bool cmdActiveWritten = true;                 // false: acedGetVar answers the status alone
    std::intptr_t shellResult = 42;
    // The next answers of the named Windows calls, one per call, before the
    // defaults above (natively) or the real call (in the Windows host).
    std::map<std::string, std::deque<std::int64_t>> nextAnswers;
    bool hostClock = true;                        // Windows host: GetTickCount answers tickMs, not Windows' clock

    // What the host saw.
    std::vector<std::wstring> calls;              // host calls, in order, with their arguments
    std::wstring printed;                         // everything acutPrintf printed
    std::vector<std::wstring> prompts;            // every prompt text shown
    std::vector<Command> commands;                // the command stack
    std::vector<AcedOnIdleMsgFn> idleCallbacks;
    int trims = 0;                                // K32EmptyWorkingSet calls
    int measurementsTaken = 0;
    int cmdActiveReads = 0;
    int iconicChecks = 0;                         // IsIconic calls
    int clockReads = 0;                           // GetTickCount calls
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

// Takes the next scripted answer of a Windows call, if one is waiting.
bool takeAnswer(const std::string& call, std::int64_t& value);

}  // namespace sim
