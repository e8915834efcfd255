// The idle callback of a shipped deliverable, timed under Wine the way the host
// calls it: the real .arx loaded by the Windows loader, its host imports bound
// to the simulated host in this program (to load it and switch it with its own
// command) and the imports of its idle path to stand-ins that only count; then
// the callback it registered is called in a tight loop, against floors built as
// the deliverable is (benchmarks/floors.cpp) and called the same way.
//
//   idle_wine ARX FLOORS_DLL [--rounds N] [--filter REGEX] [--counts]
//
// First one call of each path, and of its floor, is single-stepped and its
// instructions counted (steps_win.cpp): the file must run no more on any path
// than the floor does, or the run fails. --counts stops there.
//
// Then the timing. A round passes over every case a few times, in a new order
// each pass, one short batch per case and pass; a case's figure in the round is
// its best batch, so that a load on the machine that comes and goes meets every
// case alike and the quietest moments count. A path's ratio in a round is its
// time over that round's time of the floor's copy at the callback's own offset
// in its 64-byte line, which has the same placement to contend with; the
// fastest copy at 4-byte steps is shown beside it. Every batch is checked to
// have made exactly the calls its path makes, and none of the simulated host's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "benchmarks/wine/modules.h"
#include "benchmarks/wine/rounds.h"

namespace {

using bench::Counts;
using bench::fail;
using bench::Idle;
using bench::Mode;
using bench::Subject;
using bench::Setup;

constexpr int floorCopies = 64;  // one at every byte of a 64-byte line
constexpr int copyStep = 4;      // the copies timed besides the one at the callback's offset

// A path of the idle callback, and the floor it is held against.
struct Path {
    const char* name;
    Setup setup;
    Counts perCall;  // what one call of the path and of its floor must call
    const char* floor;
    const char* floorWhat;
    double goal;
};

// Off runs minimised: a flag test that failed would show in the counts.
// The goal is against the floor's copy at the callback's own offset, so that
// placement, which the shipped file does not choose, is the same on both sides.
const Path paths[] = {
    {"off", {Mode::Off, true, 0}, {}, "Flag", "flag test", 1.10},
    {"on, restored", {Mode::Auto, false, 0}, {1, 1, 0, 0, 0, 0}, "Window", "flag, window test", 1.10},
    {"on, minimised, throttled", {Mode::Auto, true, 0}, {1, 1, 1, 1, 0, 0}, "Full",
     "flag, window, CMDACTIVE, clock", 1.10},
    {"on, minimised, expired", {Mode::Auto, true, 2000}, {1, 1, 1, 1, 1, 1}, "Full", "the same and the trim", 1.10},
};
constexpr int pathCount = sizeof paths / sizeof paths[0];

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Of the subjects at these indices, the one with the least median time (or the most).
std::size_t fastest(const std::vector<Subject>& subjects, const std::vector<std::size_t>& among, bool slowest = false)
{
    std::size_t chosen = among.front();
    for (std::size_t k : among)
        if ((median(subjects[k].nsPerCall) < median(subjects[chosen].nsPerCall)) != slowest) chosen = k;
    return chosen;
}

unsigned lineOffset(Idle idle) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(idle) & 63); }

struct Options {
    std::string arx, floors;
    int rounds = 21;
    std::optional<std::regex> filter;
    bool countsOnly = false;
};

Options parse(int argc, char** argv)
{
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            o.rounds = std::atoi(argv[++i]);
            if (o.rounds < 1) fail("--rounds takes a number of at least 1");
        } else if (arg == "--filter" && i + 1 < argc) {
            try {
                o.filter = std::regex(argv[++i], std::regex::icase);
            } catch (const std::regex_error&) {
                fail(std::string("--filter: not a regular expression: ") + argv[i]);
            }
        } else if (arg == "--counts") {
            o.countsOnly = true;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) fail("usage: idle_wine ARX FLOORS_DLL [--rounds N] [--filter REGEX] [--counts]");
    o.arx = positional[0];
    o.floors = positional[1];
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const Options options = parse(argc, argv);

    std::vector<int> chosen;
    for (int p = 0; p < pathCount; ++p)
        if (!options.filter || std::regex_search(paths[p].name, *options.filter)) chosen.push_back(p);
    if (chosen.empty()) fail("--filter matches none of the paths: off, on, restored, minimised, throttled, expired");

    const HMODULE floors = bench::loadFloors(options.floors);
    sim::Plugin plugin(options.arx);
    const Idle onIdle = bench::loadPlugin(plugin);
    const HMODULE program = GetModuleHandleW(nullptr);
    const HMODULE pluginModule = GetModuleHandleA(options.arx.c_str());
    bench::checkPlacement(program, pluginModule, floors);

    auto floorCopy = [&](const std::string& name, int k) {
        const auto f = reinterpret_cast<Idle>(GetProcAddress(floors, ("floor" + name + std::to_string(k)).c_str()));
        if (!f) fail(options.floors + " lacks floor" + name + std::to_string(k));
        return f;
    };

    const unsigned own = lineOffset(onIdle);
    // The copies timed: every copyStep-th, and the one at the callback's offset.
    std::vector<int> timedCopies;
    for (int k = 0; k < floorCopies; k += copyStep) timedCopies.push_back(k);
    if (own % copyStep) timedCopies.push_back(static_cast<int>(own));

    // First the copies of the empty call; then per chosen path, the plug-in and its floor's copies.
    std::vector<Subject> subjects;
    std::vector<std::size_t> emptyAt;
    for (int k = 0; k < floorCopies; k += copyStep) {
        emptyAt.push_back(subjects.size());
        subjects.push_back({"empty call copy " + std::to_string(k), floorCopy("Empty", k), {Mode::Off, false, 0}, {},
                            false, 0, {}});
    }
    std::vector<std::size_t> pluginAt(pathCount), sameAt(pathCount);
    std::vector<std::vector<std::size_t>> steppedAt(pathCount);  // the copies at copyStep steps
    for (int p : chosen) {
        pluginAt[p] = subjects.size();
        subjects.push_back({paths[p].name, onIdle, paths[p].setup, paths[p].perCall, true, 0, {}});
        for (int k : timedCopies) {
            if (k == static_cast<int>(own)) sameAt[p] = subjects.size();
            if (k % copyStep == 0) steppedAt[p].push_back(subjects.size());
            subjects.push_back({std::string(paths[p].floor) + " floor copy " + std::to_string(k),
                                floorCopy(paths[p].floor, k), paths[p].setup, paths[p].perCall, false, 0, {}});
        }
    }

    std::printf("Idle callback of %s under Wine, called as the host calls it (onIdle at +0x%02x of its 64-byte line)\n",
                options.arx.c_str(), own);
    std::printf("Floors: %s, built as the deliverable is, a copy at every offset of a 64-byte line\n",
                options.floors.c_str());
    std::printf("Loaded at %p (this program, with the stand-ins), %p (plug-in), %p (floors)\n\n",
                static_cast<void*>(program), static_cast<void*>(pluginModule), static_cast<void*>(floors));

    // The instructions of one call, the file's and its floor's at the same offset;
    // every timed copy of the floor runs as many (the same code, placed elsewhere).
    std::printf("Instructions of one call, counted by single-stepping it (those of the plug-in or the floors' DLL;\n"
                "the stand-ins they call are not counted), and the 64-byte lines of code they lie in\n");
    std::printf("%-25s %5s %6s   %5s %6s   %s\n", "path", "file", "floor", "lines", "floor's", "");
    // The counter itself, on the one function whose count the code shows at a glance: a return.
    if (const long ret = bench::countSteps(subjects[emptyAt.front()]).instructions; ret != 1)
        fail("single-stepping counted " + std::to_string(ret) + " instructions in the empty call, not 1");
    bool over = false;
    for (int p : chosen) {
        const bench::Steps mine = bench::countSteps(subjects[pluginAt[p]]);
        const bench::Steps floor = bench::countSteps(subjects[sameAt[p]]);
        for (std::size_t k : steppedAt[p])
            if (bench::countSteps(subjects[k]).instructions != floor.instructions)
                fail(subjects[k].name + " runs another number of instructions than the copy at +" +
                     std::to_string(own));
        const bool within = mine.instructions <= floor.instructions;
        over = over || !within;
        std::printf("%-25s %5ld %6ld   %5d %6d     %s\n", paths[p].name, mine.instructions, floor.instructions,
                    mine.lines, floor.lines, within ? "no more than the floor" : "MORE than the floor");
    }
    if (options.countsOnly || over) {
        if (over) std::printf("\nThe file runs more instructions than the floor on a path: not the least code.\n");
        return over ? 1 : 0;
    }

    for (Subject& s : subjects) bench::calibrate(s);
    std::mt19937 random(17);
    for (int r = 0; r < options.rounds; ++r) bench::timeRound(subjects, random);

    std::printf("\nTime per call: %d rounds of %d passes over %zu cases in random order; a case's figure in a round is "
                "its best pass.\nThe ratio is to the floor's copy at the callback's offset, +0x%02x; the fastest of "
                "the copies at +0x00 to +0x3c is shown beside it.\n",
                options.rounds, bench::passesPerRound, subjects.size(), own);
    std::printf("%-25s %7s   %-31s %7s   %-17s %-16s %7s %5s %5s %7s\n", "path", "ns/call", "floor, same offset",
                "ns/call", "ratio min/med/max", "goal", "fastest", "at", "ratio", "slowest");
    for (int p : chosen) {
        const Subject& mine = subjects[pluginAt[p]];
        const Subject& same = subjects[sameAt[p]];
        const Subject& floor = subjects[fastest(subjects, steppedAt[p])];
        const Subject& slowest = subjects[fastest(subjects, steppedAt[p], true)];
        std::vector<double> ratios, fastestRatios;
        for (int r = 0; r < options.rounds; ++r) {
            ratios.push_back(mine.nsPerCall[r] / same.nsPerCall[r]);
            fastestRatios.push_back(mine.nsPerCall[r] / floor.nsPerCall[r]);
        }
        const double mid = median(ratios);
        std::printf("%-25s %7.2f   %-31s %7.2f   %4.2f %4.2f %4.2f    <= %.2f %-8s %7.2f +0x%02x %5.2f %7.2f\n",
                    paths[p].name, median(mine.nsPerCall), paths[p].floorWhat, median(same.nsPerCall),
                    *std::min_element(ratios.begin(), ratios.end()), mid,
                    *std::max_element(ratios.begin(), ratios.end()), paths[p].goal,
                    mid <= paths[p].goal ? "met" : "NOT met", median(floor.nsPerCall), lineOffset(floor.idle),
                    median(fastestRatios), median(slowest.nsPerCall));
    }
    std::printf("\nFor scale: an empty call across the module boundary, %.2f ns (the fastest of its copies).\n",
                median(subjects[fastest(subjects, emptyAt)].nsPerCall));
    return 0;
}
