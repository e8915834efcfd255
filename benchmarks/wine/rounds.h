// Timing in rounds: the cases of the benchmark, each timed in short batches,
// in a new order each pass, and checked to have made exactly its path's calls.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "benchmarks/wine/modules.h"
#include "benchmarks/wine/standins.h"
#include "benchmarks/wine/steps.h"

namespace bench {

constexpr int passesPerRound = 8;

enum class Mode { Off, Auto };

// What the stand-ins answer, and the plug-in's mode, while a case runs.
struct Setup {
    Mode mode;
    bool minimised;
    std::uint32_t tickStepMs;
};

// One thing timed: the plug-in on a path, or one copy of a floor.
struct Subject {
    std::string name;
    Idle idle;
    Setup setup;
    Counts perCall;
    bool plugin;
    long batch = 0;                 // calls per batch, calibrated once
    std::vector<double> nsPerCall;  // one per round
};

// Chooses the calls per batch, once, so that a batch lasts a fraction of a millisecond.
void calibrate(Subject& s);

// Single-steps one call of the case, prepared as for a batch, and checks that
// it made its path's calls.
Steps countSteps(const Subject& s);

// One round: a few passes over every case in random order, one batch each;
// each case's best batch goes to its nsPerCall.
void timeRound(std::vector<Subject>& subjects, std::mt19937& random);

}  // namespace bench
