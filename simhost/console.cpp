// The host's command line, system variables, idle loop and string heap.
#include <algorithm>
#include <cstring>
#include <map>

#include "simhost/sim.h"

namespace sim {

State& state()
{
    static State s;
    return s;
}

void reset() { state() = State{}; }

Answer typed(std::wstring text) { return Answer{RTNORM, std::move(text), false}; }
Answer cancel() { return Answer{RTCAN, L"", false}; }
Answer status(int result) { return Answer{result, L"", false}; }

void idle(int turns)
{
    for (int i = 0; i < turns; ++i) {
        const std::vector<AcedOnIdleMsgFn> callbacks = state().idleCallbacks;
        state().idling = true;
        for (AcedOnIdleMsgFn callback : callbacks) callback();
        state().idling = false;
    }
}

bool takeAnswer(const std::string& call, std::int64_t& value)
{
    const auto found = state().nextAnswers.find(call);
    if (found == state().nextAnswers.end() || found->second.empty()) return false;
    value = found->second.front();
    found->second.pop_front();
    return true;
}

void recordTrim() { state().trimLog.push_back({clockMs(), state().idling}); }

void recordShellCall(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                     const wchar_t* directory, int showCommand)
{
    const auto text = [](const wchar_t* s) { return std::wstring(s ? s : L"(null)"); };
    state().openedAddresses.push_back(text(file));
    state().shellCalls.push_back(L"owner " + std::wstring(owner ? L"set" : L"null") + L", verb " + text(verb) +
                                 L", parameters " + text(parameters) + L", directory " + text(directory) +
                                 L", show " + std::to_wstring(showCommand));
}

namespace {

Answer nextAnswer(const wchar_t* prompt, int allowBlanks)
{
    State& s = state();
    s.prompts.push_back(prompt ? prompt : L"");
    s.promptAllowsBlanks = allowBlanks != 0;
    if (s.printSink) s.printSink(s.prompts.back());
    Answer answer;
    if (s.answerSource) {
        answer = s.answerSource(s.prompts.back());
    } else if (s.answers.empty()) {
        answer = cancel();
    } else {
        answer = s.answers.front();
        s.answers.pop_front();
    }
    // With blanks not allowed a space ends the answer, as Enter does.
    if (!allowBlanks) {
        const auto space = answer.text.find(L' ');
        if (space != std::wstring::npos) answer.text.resize(space);
    }
    return answer;
}

std::wstring name(const wchar_t* s) { return s ? s : L"(null)"; }

#if KELPORA_PROMPT_ACSTRING
// The size of every block the heap gave and has not taken back.
std::map<void*, std::size_t>& liveBlocks()
{
    static std::map<void*, std::size_t> blocks;
    return blocks;
}
#endif

}  // namespace

}  // namespace sim

using sim::state;

extern "C" int acutPrintf(const wchar_t* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::wstring text = sim::formatHost(format ? format : L"", args);
    va_end(args);
    state().printed += text;
    if (state().printSink) state().printSink(text);
    return static_cast<int>(text.size());
}

#if KELPORA_PROMPT_ACSTRING
extern "C" void* acHeapAlloc(std::size_t bytes)
{
    void* block = sim::heapAllocate(bytes);
    if (!block) return nullptr;
    sim::liveBlocks()[block] = bytes;
    ++state().liveHeapBlocks;
    ++state().heapBlocksAllocated;
    state().liveHeapBytes += bytes;
    return block;
}

extern "C" void acHeapFree(void* block)
{
    if (!block) return;
    const auto found = sim::liveBlocks().find(block);
    // Releasing a block of another heap would corrupt it: count it instead.
    if (found == sim::liveBlocks().end()) {
        ++state().foreignHeapFrees;
        return;
    }
    --state().liveHeapBlocks;
    state().liveHeapBytes -= found->second;
    sim::liveBlocks().erase(found);
    sim::heapRelease(block);
}

extern "C" int acedGetString(int allowBlanks, const wchar_t* prompt, AcString& result)
{
    const sim::Answer answer = sim::nextAnswer(prompt, allowBlanks);
    if (answer.result == RTNORM && !answer.noText) {
        const std::size_t bytes = (answer.text.size() + 1) * sizeof(wchar_t);
        auto text = static_cast<wchar_t*>(acHeapAlloc(bytes));
        std::memcpy(text, answer.text.c_str(), bytes);
        result.adopt(text);
    }
    return answer.result;
}
#else
extern "C" int acedGetString(int allowBlanks, const wchar_t* prompt, wchar_t* result, std::size_t resultLength)
{
    const sim::Answer answer = sim::nextAnswer(prompt, allowBlanks);
    if (answer.result != RTNORM || resultLength == 0) return answer.result;
    // An answer that does not fit is cut to the buffer and reported as such.
    const std::size_t n = std::min(answer.text.size(), resultLength - 1);
    std::copy_n(answer.text.begin(), n, result);
    result[n] = L'\0';
    return n < answer.text.size() ? RTINPUTTRUNCATED : RTNORM;
}
#endif

extern "C" int acedGetVar(const wchar_t* name, resbuf* result)
{
    state().calls.push_back(L"acedGetVar(" + sim::name(name) + L")");
    if (sim::name(name) != L"CMDACTIVE") return RTERROR;
    ++state().cmdActiveReads;
    result->restype = state().cmdActiveType;
    if (state().cmdActiveType == RTLONG) result->resval.rlong = state().cmdActiveValue;
    else result->resval.rint = static_cast<short>(state().cmdActiveValue);
    return state().cmdActiveStatus;
}

extern "C" HWND adsw_acadMainWnd() { return sim::mainWindow(); }

extern "C" AcedIdleResult acedRegisterOnIdleWinMsg(AcedOnIdleMsgFn fn)
{
    state().calls.push_back(L"acedRegisterOnIdleWinMsg");
    auto& callbacks = state().idleCallbacks;
    if (std::find(callbacks.begin(), callbacks.end(), fn) != callbacks.end()) return false;
    callbacks.push_back(fn);
    return true;
}

extern "C" AcedIdleResult acedRemoveOnIdleWinMsg(AcedOnIdleMsgFn fn)
{
    state().calls.push_back(L"acedRemoveOnIdleWinMsg");
    auto& callbacks = state().idleCallbacks;
    const auto found = std::find(callbacks.begin(), callbacks.end(), fn);
    if (found == callbacks.end()) return false;
    callbacks.erase(found);
    return true;
}
