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

Answer promptAnswer(const wchar_t* prompt, int allowBlanks)
{
    State& s = state();
    s.prompts.push_back(prompt ? prompt : L"");
    s.promptAllowsBlanks = allowBlanks != 0;
    s.calls.push_back(std::wstring(L"acedGetString(blanks ") + (allowBlanks ? L"allowed" : L"not allowed") + L")");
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

int writeAnswer(const Answer& answer, wchar_t* buffer, std::size_t length)
{
    if (answer.result != RTNORM || length == 0) return answer.result;
    // A host that fills the whole buffer and writes no null, on request; a
    // well-behaved one cuts an answer that does not fit and says so.
    if (state().unterminatedAnswers) {
        for (std::size_t i = 0; i < length; ++i) buffer[i] = i < answer.text.size() ? answer.text[i] : L'x';
        return RTNORM;
    }
    const std::size_t n = std::min(answer.text.size(), length - 1);
    std::copy_n(answer.text.begin(), n, buffer);
    buffer[n] = L'\0';
    return n < answer.text.size() ? RTINPUTTRUNCATED : RTNORM;
}

namespace {
std::wstring name(const wchar_t* s) { return s ? s : L"(null)"; }

// The size of every block the heap gave and has not taken back.
std::map<void*, std::size_t>& liveBlocks()
{
    static std::map<void*, std::size_t> blocks;
    return blocks;
}
}  // namespace

int print(const wchar_t* format, std::va_list args)
{
    const std::wstring text = formatHost(format ? format : L"", args);
    state().printed += text;
    if (state().printSink) state().printSink(text);
    return static_cast<int>(text.size());
}

void* heapAlloc(std::size_t bytes)
{
    void* block = heapAllocate(bytes);
    if (!block) return nullptr;
    liveBlocks()[block] = bytes;
    ++state().liveHeapBlocks;
    ++state().heapBlocksAllocated;
    state().liveHeapBytes += bytes;
    return block;
}

void heapFree(void* block)
{
    if (!block) return;
    const auto found = liveBlocks().find(block);
    // Releasing a block of another heap would corrupt it: count it instead.
    if (found == liveBlocks().end()) {
        ++state().foreignHeapFrees;
        return;
    }
    --state().liveHeapBlocks;
    state().liveHeapBytes -= found->second;
    liveBlocks().erase(found);
    heapRelease(block);
}

int getVar(const wchar_t* variable, resbuf* result)
{
    state().calls.push_back(L"acedGetVar(" + name(variable) + L")");
    if (name(variable) != L"CMDACTIVE") return RTERROR;
    ++state().cmdActiveReads;
    // The host writes the whole record, as AutoCAD may: a plug-in whose resbuf
    // is smaller than the host's has its neighbours overwritten.
    std::memset(result, 0xA5, sizeof *result);
    result->rbnext = nullptr;
    result->restype = state().cmdActiveType;
    if (state().cmdActiveType == RTLONG) result->resval.rlong = state().cmdActiveValue;
    else result->resval.rint = static_cast<short>(state().cmdActiveValue);
    return state().cmdActiveStatus;
}

#if KELPORA_PROMPT_ACSTRING
}  // namespace sim

// The host's side of its string: text of up to 19 characters in place, longer
// text (or, on request, any) on the AcPal heap with a UTF-8 copy beside it, as
// AutoCAD may hand it back either way.
struct AcStringLayout {
    static void fill(AcString& s, const std::wstring& text, bool onHeap)
    {
        const std::size_t n = text.size();
        if (!onHeap && n < std::size(s.inline_)) {
            std::copy_n(text.c_str(), n + 1, s.inline_);
            s.length_ = static_cast<std::uint32_t>(n);
            return;
        }
        auto heapText = static_cast<wchar_t*>(sim::heapAlloc((n + 1) * sizeof(wchar_t)));
        std::copy_n(text.c_str(), n + 1, heapText);
        auto utf8 = static_cast<char*>(sim::heapAlloc(n + 1));
        for (std::size_t i = 0; i <= n; ++i) utf8[i] = static_cast<char>(text.c_str()[i] < 0x80 ? text.c_str()[i] : '?');
        s.heap_ = {heapText, utf8, n + 1};
        s.length_ = AcString::bufferMode | static_cast<std::uint32_t>(n);
    }
    // Buffer mode with no text: kwszPtr() is null.
    static void empty(AcString& s)
    {
        s.heap_ = {nullptr, nullptr, 0};
        s.length_ = AcString::bufferMode;
    }
};

namespace sim {

int getString(const wchar_t* prompt, int allowBlanks, AcString& result)
{
    const Answer answer = promptAnswer(prompt, allowBlanks);
    if (answer.result != RTNORM) return answer.result;
    if (answer.noText) AcStringLayout::empty(result);
    else AcStringLayout::fill(result, answer.text, state().answersOnHeap);
    return answer.result;
}
#endif

bool registerIdle(AcedOnIdleMsgFn fn)
{
    state().calls.push_back(L"acedRegisterOnIdleWinMsg");
    auto& callbacks = state().idleCallbacks;
    if (std::find(callbacks.begin(), callbacks.end(), fn) != callbacks.end()) return false;
    callbacks.push_back(fn);
    return true;
}

bool removeIdle(AcedOnIdleMsgFn fn)
{
    state().calls.push_back(L"acedRemoveOnIdleWinMsg");
    auto& callbacks = state().idleCallbacks;
    const auto found = std::find(callbacks.begin(), callbacks.end(), fn);
    if (found == callbacks.end()) return false;
    // On request, one more idle turn as the callback goes: what it does then
    // shows what the plug-in had already undone.
    if (state().idleTurnAtRemoval) {
        state().idling = true;
        fn();
        state().idling = false;
    }
    callbacks.erase(found);
    return true;
}

}  // namespace sim
