// The floors of the idle benchmark: the least an idle callback that does the
// plug-in's job must do on each path, in a module of their own, so that a call
// of one crosses a module boundary and its Windows and host calls go to the
// same stand-ins as the plug-in's. For the benchmark under Wine they are built
// as the deliverable is (same compiler, target and options: a DLL whose calls
// go through its import table); for the native view as the native plug-in is.
//
// Under -Os functions are packed with no alignment, so where the code falls
// against the processor's fetch and cache-line boundaries is chance, and the
// same bytes at two addresses differ by half. Each floor therefore exists in
// a copy at every byte of a 64-byte line, copy k at offset k (where the
// compiler aligns functions itself, natively, at its own alignment): the
// benchmark holds the plug-in against the copy at its own offset, and shows
// the fastest of the copies at 4-byte steps beside it. One translation unit,
// one .text section: the copies stay in the order written here.
#include "platform/arx.h"

#if defined(_WIN32)
#define KELPORA_FLOOR extern "C" __declspec(dllexport)
#else
#define KELPORA_FLOOR extern "C" __attribute__((visibility("default")))
#endif

// Each copy tests its own flag and keeps its own stamp, as the plug-in's one
// callback has its own. Non-static, so the compiler cannot take them for constants.
extern "C" {
uint8_t floorOff[64];  // the flag, mode off
uint8_t floorOn[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // the flag, mode on
uint32_t floorStamp[64];  // the last trim's tick, 0 for none
}

namespace {

bool commandRunning(const resbuf& value)
{
    if (value.restype == RTSHORT) return value.resval.rint != 0;
    if (value.restype == RTLONG) return value.resval.rlong != 0;
    return false;
}

}  // namespace

// A pad of k bytes from a 64-byte boundary, then floor copy k. The pads are never run.
#define KELPORA_PAD(name, k) \
    [[gnu::naked, gnu::aligned(64)]] void pad_##name##_##k() { asm(".skip " #k ", 0xcc"); }

#define KELPORA_FLOORS(k)                                                                    \
    KELPORA_PAD(empty, k)                                                                    \
    KELPORA_FLOOR void floorEmpty##k() {}                                                    \
    KELPORA_PAD(flag, k)                                                                     \
    KELPORA_FLOOR void floorFlag##k()                                                        \
    {                                                                                        \
        if (floorOff[k]) asm volatile("");                                                   \
    }                                                                                        \
    KELPORA_PAD(window, k)                                                                   \
    KELPORA_FLOOR void floorWindow##k()                                                      \
    {                                                                                        \
        if (!floorOn[k]) return;                                                             \
        if (IsIconic(adsw_acadMainWnd())) asm volatile("");                                  \
    }                                                                                        \
    KELPORA_PAD(full, k)                                                                     \
    KELPORA_FLOOR void floorFull##k()                                                        \
    {                                                                                        \
        if (!floorOn[k]) return;                                                             \
        if (!IsIconic(adsw_acadMainWnd())) return;                                           \
        resbuf value;                                                                        \
        if (acedGetVar(L"CMDACTIVE", &value) == RTNORM && commandRunning(value)) return;     \
        const uint32_t now = GetTickCount();                                                 \
        if (floorStamp[k] != 0 && now - floorStamp[k] < 2000) return;                        \
        floorStamp[k] = now;                                                                 \
        K32EmptyWorkingSet(GetCurrentProcess());                                             \
    }

KELPORA_FLOORS(0) KELPORA_FLOORS(1) KELPORA_FLOORS(2) KELPORA_FLOORS(3)
KELPORA_FLOORS(4) KELPORA_FLOORS(5) KELPORA_FLOORS(6) KELPORA_FLOORS(7)
KELPORA_FLOORS(8) KELPORA_FLOORS(9) KELPORA_FLOORS(10) KELPORA_FLOORS(11)
KELPORA_FLOORS(12) KELPORA_FLOORS(13) KELPORA_FLOORS(14) KELPORA_FLOORS(15)
KELPORA_FLOORS(16) KELPORA_FLOORS(17) KELPORA_FLOORS(18) KELPORA_FLOORS(19)
KELPORA_FLOORS(20) KELPORA_FLOORS(21) KELPORA_FLOORS(22) KELPORA_FLOORS(23)
KELPORA_FLOORS(24) KELPORA_FLOORS(25) KELPORA_FLOORS(26) KELPORA_FLOORS(27)
KELPORA_FLOORS(28) KELPORA_FLOORS(29) KELPORA_FLOORS(30) KELPORA_FLOORS(31)
KELPORA_FLOORS(32) KELPORA_FLOORS(33) KELPORA_FLOORS(34) KELPORA_FLOORS(35)
KELPORA_FLOORS(36) KELPORA_FLOORS(37) KELPORA_FLOORS(38) KELPORA_FLOORS(39)
KELPORA_FLOORS(40) KELPORA_FLOORS(41) KELPORA_FLOORS(42) KELPORA_FLOORS(43)
KELPORA_FLOORS(44) KELPORA_FLOORS(45) KELPORA_FLOORS(46) KELPORA_FLOORS(47)
KELPORA_FLOORS(48) KELPORA_FLOORS(49) KELPORA_FLOORS(50) KELPORA_FLOORS(51)
KELPORA_FLOORS(52) KELPORA_FLOORS(53) KELPORA_FLOORS(54) KELPORA_FLOORS(55)
KELPORA_FLOORS(56) KELPORA_FLOORS(57) KELPORA_FLOORS(58) KELPORA_FLOORS(59)
KELPORA_FLOORS(60) KELPORA_FLOORS(61) KELPORA_FLOORS(62) KELPORA_FLOORS(63)
