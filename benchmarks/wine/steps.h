// Counting the instructions of one call, as the processor runs them: the call
// is single-stepped with the trap flag, and each step whose instruction lies
// in the module of the called code counts. What the module calls outside it
// (the stand-ins) is stepped through but not counted.
#pragma once

#include "benchmarks/wine/modules.h"

namespace bench {

struct Steps {
    long instructions;  // run inside the called code's module
    int lines;          // 64-byte lines of code those instructions lie in
};

// Single-steps one call of idle.
Steps stepCall(Idle idle);

}  // namespace bench
