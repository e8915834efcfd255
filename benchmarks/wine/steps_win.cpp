// Single-stepping under Wine: with the trap flag set, the processor stops
// after each instruction; Wine hands the stop to a vectored exception handler
// as EXCEPTION_SINGLE_STEP with the address of the next instruction, and the
// handler sets the flag again in the context it resumes.
#include "benchmarks/wine/steps.h"

#include <cstdint>

namespace bench {
namespace {

constexpr DWORD trapFlag = 0x100;

struct Tracing {
    bool on = false;
    std::uintptr_t low = 0, high = 0;  // the module counted
    std::uintptr_t stop = 0;           // where stepping ends
    std::uintptr_t pending = 0;        // a counted instruction whose length is not yet known
    long instructions = 0;
    std::uintptr_t lines[64];
    int lineCount = 0;
};
Tracing tracing;

// The length of a branch, call or return from its bytes; 0 for any other
// instruction, whose length is the distance to the next one run.
unsigned branchLength(const unsigned char* code)
{
    const unsigned rex = (code[0] & 0xf0) == 0x40 ? 1 : 0;
    const unsigned char op = code[rex], modrm = code[rex + 1];
    if ((op >= 0x70 && op <= 0x7f) || op == 0xeb) return rex + 2;
    if (op == 0xe8 || op == 0xe9) return rex + 5;
    if (op == 0xc3) return rex + 1;
    if (op == 0x0f && modrm >= 0x80 && modrm <= 0x8f) return rex + 6;
    if (op == 0xff && (modrm == 0x15 || modrm == 0x25)) return rex + 6;  // through an import slot
    if (op == 0xff && (modrm & 0xc0) == 0xc0) return rex + 2;            // through a register
    return 0;
}

void touch(std::uintptr_t from, std::uintptr_t to)
{
    for (std::uintptr_t line = from >> 6; line <= (to - 1) >> 6; ++line) {
        bool seen = false;
        for (int i = 0; i < tracing.lineCount; ++i) seen = seen || tracing.lines[i] == line;
        if (!seen && tracing.lineCount < 64) tracing.lines[tracing.lineCount++] = line;
    }
}

// The counted instruction at `at` has run; `next` is the one to run now.
void finish(std::uintptr_t at, std::uintptr_t next)
{
    unsigned length = branchLength(reinterpret_cast<const unsigned char*>(at));
    if (length == 0) length = next > at && next - at <= 15 ? static_cast<unsigned>(next - at) : 1;
    touch(at, at + length);
}

LONG CALLBACK onStep(EXCEPTION_POINTERS* e)
{
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP || !tracing.on) return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* context = e->ContextRecord;
    const std::uintptr_t rip = context->Rip;
    if (tracing.pending) finish(tracing.pending, rip);
    tracing.pending = 0;
    if (rip == tracing.stop) {
        tracing.on = false;
        context->EFlags &= ~trapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (rip >= tracing.low && rip < tracing.high) {
        ++tracing.instructions;
        tracing.pending = rip;
    }
    context->EFlags |= trapFlag;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Where stepping ends: the first instruction of this function.
[[gnu::noinline]] void stepsEnd() { asm volatile(""); }

// The processor stops after the instruction that follows popfq, and after each one from then on.
[[gnu::always_inline]] inline void setTrapFlag()
{
    asm volatile("pushfq\n\torq $0x100, (%%rsp)\n\tpopfq" ::: "memory", "cc");
}

}  // namespace

Steps stepCall(Idle idle)
{
    static PVOID handler = AddVectoredExceptionHandler(1, onStep);
    if (!handler) fail("cannot add the exception handler that counts instructions");
    HMODULE module;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(idle), &module))
        fail("the idle function lies in no module");
    const auto base = reinterpret_cast<const BYTE*>(module);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    tracing = Tracing{};
    tracing.low = reinterpret_cast<std::uintptr_t>(base);
    tracing.high = tracing.low + nt->OptionalHeader.SizeOfImage;
    tracing.stop = reinterpret_cast<std::uintptr_t>(&stepsEnd);
    tracing.on = true;
    setTrapFlag();
    idle();
    stepsEnd();
    if (tracing.on) fail("single-stepping did not reach its end: the trap flag is not handed to the program");
    if (tracing.instructions == 0) fail("single-stepping counted no instruction of the idle function");
    return {tracing.instructions, tracing.lineCount};
}

}  // namespace bench
