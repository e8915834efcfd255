// What the benchmark's stand-ins answer, set by the benchmark between cases.
#pragma once

#include <cstdint>

#include "platform/arx.h"

namespace bench {
extern bool minimised;            // IsIconic of the main window
extern std::uint32_t tickMs;      // GetTickCount, advanced by tickStepMs on each call
extern std::uint32_t tickStepMs;
extern long trims;                // K32EmptyWorkingSet calls
}  // namespace bench
