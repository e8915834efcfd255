// Timing the cases of the idle benchmark under Wine.
#include "benchmarks/wine/rounds.h"

#include <algorithm>

namespace bench {
namespace {

constexpr double batchSeconds = 0.0002;

// What the simulated host has seen: a batch must leave it as it was.
struct HostRecord {
    std::size_t calls, printed, shellCalls;
    int trims, measurements;
    bool operator==(const HostRecord&) const = default;
};
HostRecord hostRecord()
{
    const sim::State& s = sim::state();
    return {s.calls.size(), s.printed.size(), s.shellCalls.size(), s.trims, s.measurementsTaken};
}

std::wstring commandName() { return L"dizezoraruv_" + std::to_wstring(KELPORA_YEAR); }

Mode pluginMode = Mode::Off;

// Switches automatic mode with the plug-in's own command, as a user would.
void switchPlugin(Mode mode)
{
    if (mode == pluginMode) return;
    sim::state().answers = {sim::typed(mode == Mode::Auto ? L"AUTO" : L"OFF")};
    if (!sim::runCommand(commandName()))
        fail("the plug-in registered no command dizezoraruv_" + std::to_string(KELPORA_YEAR));
    sim::state().printed.clear();
    pluginMode = mode;
}

void prepare(const Subject& s)
{
    if (s.plugin) switchPlugin(s.setup.mode);
    bench::world.minimised = s.setup.minimised;
    bench::world.tickStepMs = s.setup.tickStepMs;
    // Past the first trim after a switch, which starts the throttle's window.
    for (int i = 0; i < 100; ++i) s.idle();
}

double seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return static_cast<double>(to.QuadPart - from.QuadPart) / frequency;
}

// One batch: seconds for n calls, each checked to have made the path's calls.
double timeBatch(const Subject& s, long n)
{
    const HostRecord before = hostRecord();
    bench::clearCounts();
    const Idle idle = s.idle;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (long i = 0; i < n; ++i) idle();
    QueryPerformanceCounter(&end);
    const Counts& c = bench::counts;
    const Counts& p = s.perCall;
    const Counts expected = {p.mainWindow * n, p.isIconic * n, p.getVar * n,
                             p.tickCount * n, p.currentProcess * n, p.trims * n};
    if (!(c == expected))
        fail(s.name + " made other calls than its path: " + std::to_string(c.isIconic) + " IsIconic, " +
             std::to_string(c.getVar) + " acedGetVar, " + std::to_string(c.tickCount) + " GetTickCount, " +
             std::to_string(c.trims) + " trims in " + std::to_string(n) + " calls");
    if (!(hostRecord() == before)) fail(s.name + " called the simulated host while it was timed");
    return seconds(start, end);
}

}  // namespace

void calibrate(Subject& s)
{
    prepare(s);
    long n = 1000;
    while (timeBatch(s, n) < batchSeconds && n < (1L << 30)) n *= 2;
    s.batch = n;
}

Steps countSteps(const Subject& s)
{
    prepare(s);
    bench::clearCounts();
    const Steps steps = bench::stepCall(s.idle);
    if (!(bench::counts == s.perCall)) fail(s.name + " made other calls than its path while it was single-stepped");
    return steps;
}

void timeRound(std::vector<Subject>& subjects, std::mt19937& random)
{
    std::vector<std::size_t> order(subjects.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<double> best(subjects.size(), 1e300);
    for (int pass = 0; pass < passesPerRound; ++pass) {
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t i : order) {
            prepare(subjects[i]);
            best[i] = std::min(best[i], timeBatch(subjects[i], subjects[i].batch));
        }
    }
    for (std::size_t i = 0; i < subjects.size(); ++i)
        subjects[i].nsPerCall.push_back(best[i] * 1e9 / static_cast<double>(subjects[i].batch));
}

}  // namespace bench
