// The one-shot release of the process working set (the RUN option).
#pragma once

#include <stdint.h>

// The working set of this process in bytes, or 0 when it cannot be read.
uint64_t workingSetBytes();

// Prints the Released line or the memory-now line; nothing when a measurement is 0.
void reportRelease(uint64_t bytesBefore, uint64_t bytesAfter);

// Trims the working set, reports what it released and the automatic-mode status.
void releaseNow();

// "\n<status>\n" for the current automatic mode, from the current catalogue.
void printAutoStatus();
